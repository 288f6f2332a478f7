// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/GfxDevice/SinglePassStereoSupport.h"

namespace
{
ISinglePassStereoImpl s_DefaultStereoImpl;
}

SinglePassStereoSupport::SinglePassStereoSupport()
    : m_EyeViewports{}, m_EyeScissors{}, m_ActiveEye(kStereoscopicEyeNone), m_Enabled(0), m_Impl(&s_DefaultStereoImpl),
      m_Device(nullptr)
{
    for (auto& eye : m_EyeMatrices)
    {
        for (Matrix4x4f& m : eye)
            m = Matrix4x4f::identity;
    }
}

void SinglePassStereoSupport::Initialize(GfxDevice* device, ISinglePassStereoImpl* impl)
{
    m_Device = device;
    m_Impl = impl != nullptr ? impl : &s_DefaultStereoImpl;
}

void SinglePassStereoSupport::BeforeDrawCall()
{
    m_Impl->UpdateStereoConstants(m_Enabled != 0 ? m_ActiveEye : kStereoscopicEyeNone);
}

void SinglePassStereoSupport::DispatchDraw()
{
    m_Impl->DrawWithInstanceFactor(1);
}
