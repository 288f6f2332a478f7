// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/GfxDevice/metal/Tests/GfxDeviceMetalDrawTests.h"

#include "Runtime/GfxDevice/metal/MetalCaps.h"

namespace
{
// Runs indirect draws on a device profile without GPU support for them, so that the device reads
// the draw arguments on the CPU and issues an ordinary draw. The profile override is the one thing
// that differs from the base fixture, whose helpers set up target, programs and geometry. The
// tests cover arguments the GPU wrote just before, indexed draws, and indices kept in a compute
// buffer.
class GfxDeviceMetalCpuIndirectTests : public GfxDeviceMetalDrawTests
{
protected:
    metal::DeviceProfile Profile() const override
    {
        metal::DeviceProfile profile;
        profile.featureSets = {5, 1}; // no feature set 4: no indirect draws on the GPU
        return profile;
    }
};

TEST_F(GfxDeviceMetalCpuIndirectTests, WithoutGpuIndirectDrawsTheArgumentsAreReadAfterTheGpuWroteThem)
{
    ASSERT_EQ(GetMetalCaps().hasIndirectDraw, 0);
    // The vertex count starts at 0 and becomes 3 only through the counter copy below. Arguments
    // read too early would draw nothing and leave the pixel in the clear colour.
    m_Buffers.push_back(MakeIndirectArguments(*m_Device, 78, {0, 1, 0, 0}));
    GfxBufferDesc counterDesc;
    counterDesc.size = 4;
    counterDesc.target = 0x10; // a counter
    counterDesc.computeBufferID = 79;
    GfxBuffer* counter = m_Device->CreateBuffer(counterDesc);
    m_Device->InitializeBuffer(counter, nullptr, 0);
    m_Buffers.push_back(counter);
    m_Device->SetComputeBufferCounterValue(ComputeBufferID{79}, 3);
    SetColorTarget(m_Target);
    m_Device->Clear(1, ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
    // The GPU writes the vertex count (3) into the arguments; the CPU read waits for that.
    m_Device->CopyComputeBufferCount(ComputeBufferID{79}, ComputeBufferID{78}, 0);
    GpuProgram* programs[6] = {nullptr, m_Vertex, m_Fragment, nullptr, nullptr, nullptr};
    m_Device->SetShadersThreadable(programs, nullptr, nullptr);
    GfxBuffer* vertices = MakeVertices(kDrawClockwise);
    const uint32_t stride = 12;
    m_Device->DrawBuffersIndirect(nullptr, 0, &vertices, &stride, 1, m_Declaration, ComputeBufferID{78}, 0);
    EXPECT_EQ(m_Device->GetRenderContext().renderEncoder->DrawCount(), 1);
    EXPECT_EQ(ReadPixels(m_Target)[40 * 64 + 32], kDrawBlue);
}

TEST_F(GfxDeviceMetalCpuIndirectTests, AnIndexedDrawReadsItsIndexAndInstanceCountsOnTheCpu)
{
    // Five words for an indexed draw: the index count 3 and the instance count 1 come first. The
    // index size of 2 bytes is given to the draw call instead.
    m_Buffers.push_back(MakeIndirectArguments(*m_Device, 80, {3, 1, 0, 0, 0}));
    GfxBuffer* indices = MakeIndices({0, 1, 2});
    ClearTargetAndBindTheTriangleProgram();
    GfxBuffer* vertices = MakeVertices(kDrawClockwise);
    const uint32_t stride = 12;
    m_Device->DrawBuffersIndirect(indices, 2, &vertices, &stride, 1, m_Declaration, ComputeBufferID{80}, 0);
    EXPECT_EQ(m_Device->GetRenderContext().renderEncoder->DrawCount(), 1);
    EXPECT_EQ(ReadPixels(m_Target)[40 * 64 + 32], kDrawBlue);
}

TEST_F(GfxDeviceMetalCpuIndirectTests, AnIndexBufferThatIsAlsoAComputeBufferIsReadAfterItsCounter)
{
    m_Buffers.push_back(MakeIndirectArguments(*m_Device, 87, {3, 1, 0, 0, 0}));
    DrawThroughComputeIndices(kDrawClockwise, 88, 87);
}
} // namespace
