// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The writer of cached text meshes that the mesh library installs for text layout: a new hidden mesh with
// positions, colours and uv0, one submesh per material and the given bounds; a second write reuses the mesh.
#include "Runtime/Graphics/Mesh/TextMeshWriter.h"

#include <gtest/gtest.h>

#include <vector>

#include "Modules/TextRendering/TextGenerator/TextMeshGenerator.h"
#include "Runtime/Graphics/Mesh/Mesh.h"

namespace
{
using TextRendering::GetTextMeshWriter;
using TextRendering::TextMeshContent;

// Two quads: the first in material 0, the second in material 2 (material 1 unused).
struct TextMeshWriterFixture : testing::Test
{
    void SetUp() override
    {
        for (int i = 0; i < 8; ++i)
        {
            // Each value follows from the index, so a misplaced vertex shows: vertex 3 sits at (3,
            // -3, 0) with alpha 43 and u 0.3.
            UIVertex vertex;
            vertex.position = Vector3f(static_cast<float>(i), static_cast<float>(-i), 0.0f);
            vertex.color = ColorRGBA32(10, 20, 30, static_cast<uint8_t>(40 + i));
            vertex.uv0 = Vector2f(0.1f * static_cast<float>(i), 0.5f);
            vertices.push_back(vertex);
        }
        const uint16_t first[] = {0, 1, 2, 2, 3, 0};
        const uint16_t third[] = {4, 5, 6, 6, 7, 4};
        // A list's place in the array is its submesh number, so the empty lists[1] still counts
        // among the three submeshes.
        lists[0].assign(first, first + 6);
        lists[2].assign(third, third + 6);
        // The content holds bare pointers into the fixture's members, so this address is taken
        // after the last push_back, which could have moved the storage.
        content.vertices = vertices.data();
        content.vertexCount = 8;
        content.indexLists = lists;
        content.subMeshCount = 3;
        // This box spans x 0 to 10 and y -6 to 0, the vertices x 0 to 7 and y -7 to 0, so bounds
        // recomputed from the positions would fail the checks below.
        content.boundsCenter = Vector3f(5, -3, 0);
        content.boundsExtent = Vector3f(5, 3, 0);
    }
    std::vector<UIVertex> vertices;
    dynamic_array<uint16_t> lists[TextRendering::kMaxTextMeshMaterials];
    TextMeshContent content;
};

TEST_F(TextMeshWriterFixture, MeshClassRegistrationInstallsTheWriter)
{
    EXPECT_NE(GetTextMeshWriter().write, nullptr);
    EXPECT_NE(GetTextMeshWriter().destroy, nullptr);
}

TEST_F(TextMeshWriterFixture, WritesVerticesSubmeshesBoundsAndHideFlags)
{
    Mesh* mesh = GetTextMeshWriter().write(nullptr, content);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->GetHideFlags(), 61u);
    EXPECT_NE(mesh->GetDirtyFlags() & kMeshSecondBufferHint, 0);
    ASSERT_EQ(mesh->GetVertexCount(), 8u);
    std::vector<Vector3f> positions(8);
    mesh->ExtractVertexArray(positions.data());
    std::vector<ColorRGBA32> colors(8);
    mesh->ExtractColorArray32(colors.data());
    std::vector<float> uvs(16);
    mesh->ExtractUVArray(0, uvs.data(), 2);
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ(positions[i].x, static_cast<float>(i));
        EXPECT_EQ(positions[i].y, static_cast<float>(-i));
        EXPECT_EQ(colors[i].a, 40 + i);
        EXPECT_FLOAT_EQ(uvs[2 * i], 0.1f * static_cast<float>(i));
    }
    const uint32_t channels = mesh->GetVertexData().GetChannelMask();
    // An equality, not a test for set bits: an additional channel such as normals fails it too.
    EXPECT_EQ(channels, (1u << kShaderChannelVertex) | (1u << kShaderChannelColor) | (1u << kShaderChannelTexCoord0));
    ASSERT_EQ(mesh->GetSubMeshCount(), 3u);
    dynamic_array<uint32_t> indices(kMemTempAlloc);
    mesh->GetIndices(indices, 2, true);
    EXPECT_EQ(std::vector<uint32_t>(indices.begin(), indices.end()), (std::vector<uint32_t>{4, 5, 6, 6, 7, 4}));
    // The array still holds submesh 2's six indices, so an empty result also shows that the call
    // replaces old contents.
    mesh->GetIndices(indices, 1, true);
    EXPECT_TRUE(indices.empty());
    EXPECT_EQ(mesh->GetLocalAABB().GetCenter(), Vector3f(5, -3, 0));
    EXPECT_EQ(mesh->GetLocalAABB().GetExtent(), Vector3f(5, 3, 0));

    // A second text into the same mesh replaces everything.
    content.vertexCount = 4;
    // Submesh 0 uses only vertices 0 to 3 and stays valid with four vertices; submesh 2 needs 4 to
    // 7 and has to go with them.
    content.subMeshCount = 1;
    Mesh* again = GetTextMeshWriter().write(mesh, content);
    EXPECT_EQ(again, mesh);
    EXPECT_EQ(mesh->GetVertexCount(), 4u);
    EXPECT_EQ(mesh->GetSubMeshCount(), 1u);

    // The ID is read while the mesh exists, because the pointer may not be dereferenced after
    // destroy.
    const InstanceID id = mesh->GetInstanceID();
    GetTextMeshWriter().destroy(mesh);
    EXPECT_EQ(InstanceIDToObject(id), nullptr);
}
} // namespace
