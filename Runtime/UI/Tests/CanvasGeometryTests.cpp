// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Canvas geometry on the null device: the bytes written into the canvas's vertex and index buffers, the vertex
// layouts and the reuse of the buffers.
#include <cstring>

#include <gtest/gtest.h>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/UI/Canvas/Canvas.h"
#include "Runtime/UI/CanvasGroup/CanvasGroup.h"
#include "Runtime/UI/CanvasRenderer/CanvasRenderer.h"
#include "Runtime/UI/Tests/UITestEnvironment.h"

namespace
{
// An overlay canvas over the 1024 x 768 test screen with quads of one material placed by the test.
class CanvasGeometryTest : public testing::Test
{
protected:
    void SetUp() override
    {
        canvas = CreateTestCanvas("Canvas", UI::kRenderModeScreenSpaceOverlay);
        // All quads share this one material, which lets them merge into a single batch.
        material = KORVA_NEW(Material, kMemBaseObject)(kMemBaseObject);
        Object::AllocateAndRegisterInstanceID(material);
        mesh = CreateUITestQuadMesh("Quad", 1);
    }
    // Destroying the canvas takes its child quads along, so nothing uses the material and the mesh
    // when they go.
    void TearDown() override
    {
        DestroyUITestObject(canvas->GetGameObjectPtr());
        DeleteObjectInstance(material);
        DestroyUITestMesh(mesh);
    }
    // A quad renderer whose lower left corner sits at canvas pixel (x, y).
    UI::CanvasRenderer* AddQuad(float x, float y, const ColorRGBAf& color = ColorRGBAf(1, 1, 1, 1))
    {
        GameObject* object = CreateUITestObject("Quad", canvas->GetGameObjectPtr());
        TransformOf(object)->SetPosition(Vector3f(x, y, 0));
        UI::CanvasRenderer* renderer = AddTestCanvasRenderer(object);
        renderer->SetMesh(mesh);
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(material, 0);
        renderer->SetColor(color);
        return renderer;
    }
    // The buffers may be read only after FinishCanvasGeometry, since UpdateCanvas can leave the
    // writing to a pending job.
    void Update()
    {
        canvas->UpdateCanvas(false);
        UI::FinishCanvasGeometry(canvas->GetGeometryState());
    }
    // The cast relies on the null device, whose buffers keep their bytes in m_Data. Call it again
    // after each Update, because a bigger buffer may have replaced the old one.
    const std::vector<uint8_t>& VertexBytes()
    {
        return static_cast<GfxBufferNull*>(canvas->GetGeometryState().buffers->GetVertexBuffer())->m_Data;
    }
    // Reads 16-bit indices from the start of the buffer. The count is not checked against the
    // buffer's size, so it must not exceed what was written.
    std::vector<uint16_t> Indices(size_t count)
    {
        const std::vector<uint8_t>& bytes =
            static_cast<GfxBufferNull*>(canvas->GetGeometryState().buffers->GetIndexBuffer())->m_Data;
        std::vector<uint16_t> indices(count);
        std::memcpy(indices.data(), bytes.data(), count * 2);
        return indices;
    }
    // The position is at the start of each vertex. The default stride of 24 is 12 bytes of
    // position, 4 of colour and 8 of uv0, so vertex 4 starts at byte 96.
    Vector3f PositionOf(size_t vertex, uint32_t stride = 24)
    {
        Vector3f p;
        std::memcpy(&p, VertexBytes().data() + vertex * stride, sizeof(p));
        return p;
    }

    UI::Canvas* canvas = nullptr;
    Material* material = nullptr;
    Mesh* mesh = nullptr;
};
} // namespace

TEST_F(CanvasGeometryTest, OverlappingQuadsFillOneSubBatch)
{
    AddQuad(100, 100);
    AddQuad(105, 105);
    Update();
    const UI::CanvasBatchData& batches = canvas->GetBatchData();
    ASSERT_EQ(batches.batches.size(), 1u);
    ASSERT_EQ(batches.usedSubBatches, 1);
    EXPECT_EQ(batches.subBatches[0].range.vertexCount, 8u);
    EXPECT_EQ(batches.subBatches[0].range.indexCount, 12u);
    // The second quad's indices are shifted by the four vertices before it: 0, 1, 2 become 4, 5,
    // 6.
    EXPECT_EQ(Indices(12), (std::vector<uint16_t>{0, 1, 2, 2, 3, 0, 4, 5, 6, 6, 7, 4}));
    // Canvas space: the canvas's own centre (512, 384) is its origin.
    const Vector3f corner = PositionOf(4);
    EXPECT_NEAR(corner.x, 105.0f - 512.0f, 1e-3f);
    EXPECT_NEAR(corner.y, 105.0f - 384.0f, 1e-3f);
    // The colour follows the 12 bytes of position, and alpha is its fourth byte.
    EXPECT_EQ(VertexBytes()[12 + 3], 255); // opaque white
}

TEST_F(CanvasGeometryTest, TintAndGroupAlphaReachTheVertexColour)
{
    AddTestCanvasGroup(canvas->GetGameObjectPtr(), 0.5f);
    AddQuad(0, 0, ColorRGBAf(128.0f / 255.0f, 1, 1, 1));
    Update();
    EXPECT_EQ(VertexBytes()[12], 128); // red: gamma space leaves it as it is
    // 0.5 * 255 is 127.5, which is rounded up to 128.
    EXPECT_EQ(VertexBytes()[15], 128); // alpha: 0.5 of the canvas's group
}

// Counted in the totals (the buffers are sized for it) but drawn by nothing.
TEST_F(CanvasGeometryTest, AnInvisibleElementIsCountedButGivesNoInput)
{
    AddQuad(0, 0, ColorRGBAf(1, 1, 1, 0));
    AddQuad(300, 0);
    Update();
    // Both quads count here, 2 * 4 vertices, while the sub-batch below covers only the visible
    // one's 4.
    EXPECT_EQ(canvas->GetRendererData().vertexTotal, 8);
    const UI::CanvasBatchData& batches = canvas->GetBatchData();
    ASSERT_EQ(batches.usedSubBatches, 1);
    EXPECT_EQ(batches.subBatches[0].range.vertexCount, 4u);
    EXPECT_NEAR(PositionOf(0).x, 300.0f - 512.0f, 1e-3f) << "the visible quad comes first";
}

TEST_F(CanvasGeometryTest, TransparentCanvasEnsuresItsBuffersButBuildsNothing)
{
    UI::CanvasGroup* group = AddTestCanvasGroup(canvas->GetGameObjectPtr(), 0.0f);
    AddQuad(0, 0);
    Update();
    EXPECT_TRUE(canvas->GetBatchData().batches.empty());
    EXPECT_EQ(canvas->GetGeometryState().pending, nullptr); // no job scheduled
    ASSERT_NE(canvas->GetGeometryState().buffers, nullptr);
    // Room for the quad's 4 vertices is kept although its alpha is zero and no batch exists.
    EXPECT_EQ(canvas->GetGeometryState().buffers->GetVertexBuffer()->GetDesc().size, 4u * 24u);
    (void)group;
}

TEST_F(CanvasGeometryTest, BuffersAreReusedWhileBigEnoughAndNeverShrink)
{
    UI::CanvasRenderer* first = AddQuad(0, 0);
    AddQuad(50, 0);
    Update();
    const UI::CanvasBuffers* buffers = canvas->GetGeometryState().buffers;
    // Two quads of 6 indices at 2 bytes each.
    EXPECT_EQ(buffers->GetIndexBuffer()->GetDesc().size, 24u);
    // One quad is left and needs 96 bytes, but the 192-byte vertex buffer stays.
    first->SetMesh(nullptr);
    Update();
    EXPECT_EQ(canvas->GetGeometryState().buffers, buffers);
    EXPECT_EQ(buffers->GetVertexBuffer()->GetDesc().size, 8u * 24u);
    AddQuad(100, 0);
    AddQuad(150, 0);
    Update();
    // The first renderer still has no mesh, so three quads count. They need 288 bytes, more than
    // the 192 at hand, and the new buffer is exactly that big.
    EXPECT_EQ(canvas->GetGeometryState().buffers->GetVertexBuffer()->GetDesc().size, 3u * 4u * 24u);
}

TEST_F(CanvasGeometryTest, ChannelsSetTheStrideAndMask)
{
    struct Case
    {
        int32_t channels;
        uint32_t stride;
        uint32_t mask;
    };
    // Bit 8 adds the 12-byte normal: 24 + 12 = 36, and the mask gains 0x02. Bits 1 and 16 add 24
    // bytes more for 60, and with all five bits the stride is 76.
    for (const Case& c : {Case{0, 24, 0x19}, Case{8, 36, 0x1b}, Case{31, 76, 0xff}, Case{25, 60, 0x3f}})
    {
        SCOPED_TRACE(c.channels);
        EXPECT_EQ(UI::GetCanvasVertexStride(c.channels), c.stride);
        EXPECT_EQ(UI::GetCanvasVertexChannelMask(c.channels), c.mask);
    }
    canvas->SetAdditionalShaderChannels(8);
    AddQuad(10, 20);
    Update();
    // Position, then the normal (0, 0, -1) of a mesh without normals, then the colour.
    float normal[3];
    std::memcpy(normal, VertexBytes().data() + 12, sizeof(normal));
    EXPECT_EQ(normal[2], -1.0f);
    // With the normal the stride is 36, and the default 24 would read from the middle of a vertex.
    // The mesh's second vertex lies 10 above its corner: 20 + 10 - 384 = -354.
    EXPECT_NEAR(PositionOf(1, 36).y, 30.0f - 384.0f, 1e-3f);
}
