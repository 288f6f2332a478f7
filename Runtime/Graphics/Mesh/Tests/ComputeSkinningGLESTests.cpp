// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The skinning compute shader on a live OpenGL ES 3.1 device (Mesa llvmpipe), against the CPU kernels.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESTestSupport.h"
#include "Runtime/Graphics/Mesh/ComputeSkinning.h"
#include "Runtime/Graphics/Mesh/Tests/ComputeSkinningTestCases.h"

namespace
{
// Brings up a live GLES 3.1 device with compute skinning installed and hands it to the shared test
// cases, which put the buffers they create into m_Buffers. TearDown releases those buffers, then
// the skinning, then the device, since the first two need a live device.
class ComputeSkinningGLESTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Device = std::make_unique<ScopedLiveGLESDevice>(ScopedLiveGLESDevice::kES31);
        ASSERT_NE(m_Device->Get(), nullptr);
        ASSERT_TRUE(InstallComputeSkinning());
        ASSERT_EQ(GetGraphicsCaps().hasComputeSkinning, 1);
    }
    void TearDown() override
    {
        for (GfxBuffer* buffer : m_Buffers)
        {
            // The ID is copied out first because the buffer, and its description with it, is gone
            // after DeleteBuffer.
            const ComputeBufferID id{buffer->GetDesc().computeBufferID};
            Device().DeleteBuffer(buffer);
            Device().FreeComputeBufferID(id);
        }
        // Also reached when an ASSERT in SetUp fails, as gtest then skips the test body but still
        // runs TearDown.
        UninstallComputeSkinning();
        EXPECT_EQ(GetGraphicsCaps().hasComputeSkinning, 0);
        m_Device.reset();
    }
    GfxDeviceGLES& Device() { return **m_Device; }

    std::unique_ptr<ScopedLiveGLESDevice> m_Device;
    std::vector<GfxBuffer*> m_Buffers;
};
} // namespace

TEST_F(ComputeSkinningGLESTest, EveryKernelSkinsLikeTheCPUKernels)
{
    ExpectEveryKernelSkinsLikeTheCPUKernels(Device(), m_Buffers);
}
