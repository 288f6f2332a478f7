// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Geometry/VertexWelding.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
struct Mesh
{
    // A default member initializer cannot use plain parentheses, so the allocator label is passed
    // through a temporary.
    dynamic_array<Vector3f> positions = dynamic_array<Vector3f>(kMemTempAlloc);
    dynamic_array<uint32_t> indices = dynamic_array<uint32_t>(kMemTempAlloc);
    dynamic_array<int32_t> remap = dynamic_array<int32_t>(kMemTempAlloc);
};

std::vector<uint32_t> Indices(const Mesh& mesh)
{
    // Copied to a standard vector so that whole lists can be compared in one expectation.
    return std::vector<uint32_t>(mesh.indices.begin(), mesh.indices.end());
}

TEST(VertexWelding, AnEmptyMeshMergesNothing)
{
    Mesh mesh;
    EXPECT_FALSE(WeldVertices(mesh.positions, mesh.indices, mesh.remap));
    EXPECT_TRUE(mesh.remap.empty());
}

TEST(VertexWelding, EqualPositionsMergeIntoTheFirstAndIndicesFollow)
{
    // Vertex 3 repeats vertex 1, so it maps to 1, and vertex 4 moves down into slot 3. The index
    // list 0 1 2 3 2 4 therefore becomes 0 1 2 1 2 3.
    Mesh mesh;
    for (const Vector3f& p : {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(1, 0, 0), Vector3f(0, 0, 1)})
        mesh.positions.push_back(p);
    for (uint32_t i : {0u, 1u, 2u, 3u, 2u, 4u})
        mesh.indices.push_back(i);
    EXPECT_TRUE(WeldVertices(mesh.positions, mesh.indices, mesh.remap));
    ASSERT_EQ(mesh.positions.size(), 4u);
    EXPECT_EQ(mesh.positions[3], Vector3f(0, 0, 1));
    EXPECT_EQ(Indices(mesh), (std::vector<uint32_t>{0, 1, 2, 1, 2, 3}));
    EXPECT_EQ(std::vector<int32_t>(mesh.remap.begin(), mesh.remap.end()), (std::vector<int32_t>{0, 1, 2, 1, 3}));
}

TEST(VertexWelding, DistinctPositionsStayInOrderUnchanged)
{
    Mesh mesh;
    // Many positions, so that hash chains hold more than one vertex.
    for (int i = 0; i < 300; ++i)
        mesh.positions.push_back(Vector3f(static_cast<float>(i % 17), static_cast<float>(i / 17), 0.5f));
    // Indices run backwards, so a rewrite that merely counted upwards would be noticed.
    for (uint32_t i = 0; i < 300; ++i)
        mesh.indices.push_back(299 - i);
    const std::vector<uint32_t> before = Indices(mesh);
    EXPECT_FALSE(WeldVertices(mesh.positions, mesh.indices, mesh.remap));
    EXPECT_EQ(mesh.positions.size(), 300u);
    // The grid is 17 wide, so vertex 18 is column 1 of row 1, and no two vertices share a place.
    EXPECT_EQ(mesh.positions[18], Vector3f(1, 1, 0.5f));
    EXPECT_EQ(Indices(mesh), before);
    // The remap is filled in as the identity even when the call returns false.
    for (int32_t i = 0; i < 300; ++i)
        EXPECT_EQ(mesh.remap[static_cast<size_t>(i)], i);
}
} // namespace
