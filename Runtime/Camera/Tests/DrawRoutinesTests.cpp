// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Procedural draws: quads emulated with the shared index buffer, the 16-bit limit and instancing support.
#include "Runtime/Camera/DrawRoutines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// A null device that records the procedural draws it is asked for.
class ProceduralDrawDevice : public GfxDeviceRecording
{
public:
    // Calls reach the log as text: "null topology vertices instances" for plain draws, and
    // "indexed topology indices instances buffer baseVertex" for indexed ones.
    ProceduralDrawDevice() : GfxDeviceRecording(kGfxRendererNull) {}
    void DrawNullGeometry(int topology, int vertexCount, int instanceCount) override
    {
        draws.push_back("null " + std::to_string(topology) + " " + std::to_string(vertexCount) + " " +
                        std::to_string(instanceCount));
    }
    void DrawIndexedNullGeometry(int topology, GfxBuffer* indexBuffer, int indexCount, int instanceCount, int baseVertex) override
    {
        draws.push_back("indexed " + std::to_string(topology) + " " + std::to_string(indexCount) + " " +
                        std::to_string(instanceCount) + (indexBuffer != nullptr ? " buffer" : " none") + " " +
                        std::to_string(baseVertex));
    }
    std::vector<std::string> draws;
};

class DrawRoutinesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The tests switch single caps on and off in a global structure, so each one starts from
        // the defaults and TearDown restores them.
        ResetGraphicsCaps();
        m_Device = KORVA_NEW(ProceduralDrawDevice, kMemGfxDevice)();
        SetGfxDevice(m_Device);
        SetRealGfxDevice(m_Device);
    }
    void TearDown() override
    {
        // Both global pointers are cleared before the device is deleted, so neither is left
        // pointing at freed memory.
        SetGfxDevice(nullptr);
        SetRealGfxDevice(nullptr);
        KORVA_DELETE(m_Device, kMemGfxDevice);
        ResetGraphicsCaps();
    }

    ProceduralDrawDevice* m_Device = nullptr;
};
} // namespace

TEST_F(DrawRoutinesTest, QuadsWithoutQuadTopologyDrawAsIndexedTriangles)
{
    GetGraphicsCaps().hasNativeQuad = 0;
    LogCapture log;
    // Six vertices hold one whole quad, 6 / 4 = 1, and the other two are dropped. That quad
    // becomes two triangles with 6 indices. Three vertices give no quad at all, so nothing is
    // drawn and nothing is logged.
    DrawProcedural(kPrimitiveQuads, 6, 1); // one whole quad
    DrawProcedural(kPrimitiveQuads, 3, 1); // not a quad
    ASSERT_EQ(m_Device->draws.size(), 1u);
    EXPECT_EQ(m_Device->draws[0], "indexed " + std::to_string(kPrimitiveTriangles) + " 6 1 buffer 0");
    EXPECT_EQ(log.Text(), "");
    GetGraphicsCaps().hasNativeQuad = 1;
    // With native quads the vertex count goes through as it is: 6 stays 6 and is not cut to whole
    // quads.
    DrawProcedural(kPrimitiveQuads, 6, 1);
    DrawProcedural(kPrimitiveTriangles, 9, 1);
    ASSERT_EQ(m_Device->draws.size(), 3u);
    EXPECT_EQ(m_Device->draws[1], "null " + std::to_string(kPrimitiveQuads) + " 6 1");
    EXPECT_EQ(m_Device->draws[2], "null " + std::to_string(kPrimitiveTriangles) + " 9 1");
}

TEST_F(DrawRoutinesTest, MoreQuadsThanSixteenBitIndicesReachNeedThirtyTwoBitIndices)
{
    GetGraphicsCaps().hasNativeQuad = 0;
    GetGraphicsCaps().has32BitIndexBuffer = 0;
    {
        LogCapture log;
        // 65540 vertices are 16385 quads. Their last vertex is 65539, beyond the 65535 a 16-bit
        // index can reach, so the draw is refused with an error.
        DrawProcedural(kPrimitiveQuads, 65540, 1);
        EXPECT_TRUE(log.Contains("Too much quads for DrawProcedural (platform does not support 32bits index buffer)"));
    }
    EXPECT_TRUE(m_Device->draws.empty());
    // The last vertex is now 65535, exactly the highest 16-bit index. Six indices per quad make
    // 16384 * 6 = 98304.
    DrawProcedural(kPrimitiveQuads, 65536, 1); // 16384 quads still fit
    ASSERT_EQ(m_Device->draws.size(), 1u);
    EXPECT_EQ(m_Device->draws[0], "indexed " + std::to_string(kPrimitiveTriangles) + " 98304 1 buffer 0");
}

TEST_F(DrawRoutinesTest, InstancedDrawsNeedInstancingSupport)
{
    GetGraphicsCaps().hasInstancing = 0;
    {
        LogCapture log;
        // An instance count above one is what asks for instancing here; without support the whole
        // draw is refused, not reduced to one instance.
        DrawProcedural(kPrimitiveTriangles, 3, 2);
        EXPECT_TRUE(log.Contains("Can't do instanced Graphics.DrawProcedural"));
    }
    EXPECT_TRUE(m_Device->draws.empty());
    GetGraphicsCaps().hasInstancing = 1;
    DrawProcedural(kPrimitiveTriangles, 3, 2);
    ASSERT_EQ(m_Device->draws.size(), 1u);
}
