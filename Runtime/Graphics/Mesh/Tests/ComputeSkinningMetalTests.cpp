// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The skinning compute shader on the Metal device (our Metal-shaped layer on lavapipe), against the CPU kernels;
// a skinned buffer drawn as a vertex stream is read after the counter the device keeps in front of its data.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderPropertyNames.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/MetalCaps.h"
#include "Runtime/GfxDevice/metal/MetalShell.h"
#include "Runtime/Graphics/Mesh/ComputeSkinning.h"
#include "Runtime/Graphics/Mesh/Tests/ComputeSkinningTestCases.h"
#include "Runtime/Utilities/FastPropertyName.h"

namespace
{
class ComputeSkinningMetalTest : public testing::Test
{
protected:
    void SetUp() override
    {
        InitializeFastPropertyNames();
        ResetGraphicsCaps();
        ResetMetalCaps();
        InstallHeadlessMetalShell(metal::DeviceProfile());
        m_Device = CreateGfxDeviceMetal();
        ASSERT_NE(m_Device, nullptr);
        SetGfxDevice(m_Device);
        SetRealGfxDevice(m_Device);
        ASSERT_TRUE(InstallComputeSkinning());
        ASSERT_EQ(GetGraphicsCaps().hasComputeSkinning, 1);
    }
    void TearDown() override
    {
        if (m_Device != nullptr)
        {
            for (GfxBuffer* buffer : m_Buffers)
            {
                const ComputeBufferID id{buffer->GetDesc().computeBufferID};
                m_Device->DeleteBuffer(buffer);
                m_Device->FreeComputeBufferID(id);
            }
            UninstallComputeSkinning();
            EXPECT_EQ(GetGraphicsCaps().hasComputeSkinning, 0);
            SetGfxDevice(nullptr);
            SetRealGfxDevice(nullptr);
            KORVA_DELETE(m_Device, kMemGfxDevice);
        }
        RemoveHeadlessMetalShell();
        ResetMetalCaps();
        ResetGraphicsCaps();
        CleanupFastPropertyNames();
    }

    GfxDeviceMetal* m_Device = nullptr;
    std::vector<GfxBuffer*> m_Buffers;
};
} // namespace

TEST_F(ComputeSkinningMetalTest, EveryKernelSkinsLikeTheCPUKernels)
{
    ExpectEveryKernelSkinsLikeTheCPUKernels(*m_Device, m_Buffers);
}
