// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The built-in mesh drawing the mesh library installs for the deferred passes: every submesh drawn with the
// given world matrix, and nothing (no message) for a mesh the built-in resources do not hold.
#include "Runtime/Graphics/Mesh/BuiltinMeshDrawing.h"

#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Camera/RenderLoops/DeferredLights.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/Tests/MeshTestSupport.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
constexpr uint32_t kBuiltinDrawPositions = 1u << kShaderChannelVertex;

TEST(BuiltinMeshDrawing, EverySubmeshDrawsWithTheWorldMatrix)
{
    DrawNotingDevice device;
    Mesh* mesh = NewTestMesh("Volume");
    std::vector<Vector3f> positions;
    for (int i = 0; i < 9; ++i)
        positions.push_back(Vector3f(static_cast<float>(i), static_cast<float>(i % 3), 0));
    mesh->SetVertices(positions.data(), 9);
    mesh->SetSubMeshCount(3, false);
    for (uint32_t s = 0; s < 3; ++s)
    {
        const uint32_t triangle[3] = {3 * s, 3 * s + 1, 3 * s + 2};
        ASSERT_TRUE(mesh->SetIndicesWithBounds(triangle, 3, s, kMeshTopologyTriangles, true, 0));
    }
    Matrix4x4f matrix;
    matrix.SetTranslate(Vector3f(1, 2, 3));
    ASSERT_TRUE(DrawMeshWithMatrix(device, *mesh, matrix, kBuiltinDrawPositions));
    ASSERT_EQ(device.draws.size(), 3u);
    for (const DrawNotingDevice::Draw& draw : device.draws)
    {
        EXPECT_TRUE(draw.indexed);
        EXPECT_EQ(draw.indexCount, 3u);
    }
    EXPECT_EQ(device.GetWorldMatrix().GetPosition(), Vector3f(1, 2, 3));

    // A mesh without vertices draws nothing.
    Mesh* empty = NewTestMesh("Empty");
    device.draws.clear();
    EXPECT_FALSE(DrawMeshWithMatrix(device, *empty, matrix, kBuiltinDrawPositions));
    EXPECT_TRUE(device.draws.empty());
    DestroyTestObject(empty);
    DestroyTestObject(mesh);
}

// Through the functions mesh class registration installed.
TEST(BuiltinMeshDrawing, AMeshTheBuiltinResourcesLackIsNotDrawnAndNotReported)
{
    DrawNotingDevice device;
    LogCapture log;
    for (const char* name : {"icosphere.fbx", "pyramid.fbx", "Cube.fbx", "NoSuchMesh.fbx"})
    {
        SCOPED_TRACE(name);
        EXPECT_FALSE(HasBuiltinMesh(name)) << "the deferred passes draw quads instead";
        EXPECT_FALSE(DrawBuiltinMesh(name, Matrix4x4f::identity, static_cast<int>(kBuiltinDrawPositions)));
    }
    EXPECT_TRUE(device.draws.empty());
    EXPECT_EQ(log.Text(), "");
}
} // namespace
