// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/ImageEffects/QuadDrawing.h"

#include <cmath>
#include <string>
#include <vector>

#include "Managed/ImageEffects/ImageEffectsAssembly.h"
#include "Managed/ImageEffects/PostProcessEffectBase.h"
#include "Managed/ImageEffects/Tests/DrawingStandIns.h"
#include "Managed/ImageEffects/Tests/EffectsTestWorld.h"
#include "Managed/KorvaEngine/CoreModule/Camera.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/Matrix4x4.h"
#include "Managed/KorvaEngine/CoreModule/Mesh.h"
#include "Managed/KorvaEngine/CoreModule/Rendering.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirInternalCall.h"

namespace EffectsTests
{
namespace
{
using KorvaEngine::GetCoreModuleClasses;
using KorvaEngine::Mesh;
using KorvaEngine::Object;
using namespace KorvaEngine::ImageEffects;

// Checks the quad drawing helpers and the two screen grid mesh caches by the calls they make. The
// functions below take the place of the mesh natives and write a line per call into DrawingCalls,
// which the tests compare in order with the expected text. Destroyed objects are read from the
// world's own call record instead. The caches are static and outlive a test, so the fixture
// empties them before and after each one.
int s_QuadTestNative = 0;
// The mesh natives add their lines to the drawing stand-ins' (DrawingStandIns.h): "CreateMesh", "Channel C count N",
// "Indices N submesh S topology T" (the world records the destroys).
std::vector<const void*> s_QuadTestCreatedMeshes;
std::vector<std::vector<float>> s_QuadTestFirstPositions; // the first vertex position handed to each mesh
void QuadTestCreateMesh(Object* mesh)
{
    // A mesh counts as alive while this pointer is not null. The address of one shared int is
    // enough for that, since the functions here never read through it. The reuse test sets the
    // pointer to null to mimic a destroyed mesh.
    mesh->m_CachedPtr = &s_QuadTestNative;
    // Kept in order of creation, so index 0 is the first mesh of the first grid built in a test.
    // Rebuilt meshes are added behind the old ones.
    s_QuadTestCreatedMeshes.push_back(mesh);
    DrawingCalls().push_back("CreateMesh");
}
bool QuadTestCanAccess(const void*)
{
    return true;
}
void QuadTestChannel(const void*, int32_t channel, int32_t, int32_t, VelmirArray* values, int32_t count)
{
    DrawingCalls().push_back("Channel " + std::to_string(channel) + " count " + std::to_string(count));
    // Texture coordinates come through the same function on other channels. The count test keeps
    // an empty array from being indexed.
    if (channel == Mesh::kChannelVertex && count > 0)
    {
        // Element 0 is a Vector3, read as three floats in the order x, y, z.
        const auto* first = static_cast<const float*>(VelmirArrayAddressAt(values, sizeof(KorvaEngine::Vector3), 0));
        s_QuadTestFirstPositions.push_back({first[0], first[1], first[2]});
    }
}
bool QuadTestIndices(const void*, int32_t submesh, int32_t topology, VelmirArray*, int32_t count, bool, int32_t)
{
    DrawingCalls().push_back("Indices " + std::to_string(count) + " submesh " + std::to_string(submesh) + " topology " +
                             std::to_string(topology));
    return true;
}
// Drops the static pointers without destroying the meshes, so no DestroyImmediate call gets into
// the record. The cell count is reset along with them so that the two always agree.
template <GridCellShape Shape> void QuadTestForgetCache()
{
    ScreenGridMeshCache<Shape>::gridMeshes = nullptr;
    ScreenGridMeshCache<Shape>::gridCellCount = 0;
}

class QuadDrawingTest : public EffectFrameTest
{
protected:
    void SetUp() override
    {
        EffectFrameTest::SetUp();
        // The casts remove all type checking, so the parameter lists of these functions must match
        // what the engine classes call under these names. A mismatch would show only at run time.
        VelmirAddInternalCall("KorvaEngine.Mesh::Internal_Create", reinterpret_cast<const void*>(&QuadTestCreateMesh));
        VelmirAddInternalCall("KorvaEngine.Mesh::get_canAccess", reinterpret_cast<const void*>(&QuadTestCanAccess));
        VelmirAddInternalCall("KorvaEngine.Mesh::SetArrayForChannelImpl", reinterpret_cast<const void*>(&QuadTestChannel));
        VelmirAddInternalCall("KorvaEngine.Mesh::SetIndicesImpl", reinterpret_cast<const void*>(&QuadTestIndices));
        RegisterDrawingStandIns();
        s_QuadTestCreatedMeshes.clear();
        s_QuadTestFirstPositions.clear();
        // The size fixes the width of the border: one texel is 1/256 = 0.003906 across and 1/128 =
        // 0.007812 up.
        SetTextureSize(destination, 256, 128);
        // The camera plane test finds this value again in its "Projection 0.75" line, and the
        // aspect in the width of its plane.
        DeviceAnswers().projection.m00 = 0.75f;
        DeviceAnswers().aspect = 1.5f;
        QuadTestForgetCache<GridCellShape::kQuad>();
        QuadTestForgetCache<GridCellShape::kTriangle>();
        material = static_cast<KorvaEngine::Material*>(NewLiveWrapper(GetCoreModuleClasses().material));
    }

    // The caches are emptied before the world is torn down, so they hold no pointer to its objects
    // when the next test begins.
    void TearDown() override
    {
        QuadTestForgetCache<GridCellShape::kQuad>();
        QuadTestForgetCache<GridCellShape::kTriangle>();
        EffectFrameTest::TearDown();
    }

    // The objects destroyed at once since SetUp (or the last ClearCalls), in order.
    static std::vector<const void*> Destroyed() { return CallObjects("DestroyImmediate"); }

    static std::vector<std::string> Vertices()
    {
        std::vector<std::string> vertices;
        // A search from the end that may only match at position 0 is a prefix test. The 7
        // characters cut off are "Vertex " with its space.
        for (const std::string& call : DrawingCalls())
            if (call.rfind("Vertex ", 0) == 0)
                vertices.push_back(call.substr(7));
        return vertices;
    }

    KorvaEngine::Material* material = nullptr;
};

TEST_F(QuadDrawingTest, BorderFrameDrawsOneTexelColumnsAndRowsWithEveryPass)
{
    // Each drawing form, the helper's and the base's, draws the same frame.
    for (const bool fromBase : {false, true})
    {
        SCOPED_TRACE(fromBase ? "PostProcessEffectBase" : "QuadDrawingHelper");
        // Registering again also starts an empty call list, so the second form is not compared
        // together with the lines of the first.
        RegisterDrawingStandIns();
        if (fromBase)
            PostProcessEffectBase::DrawBorderFrame(destination, material);
        else
            QuadDrawingHelper::DrawBorderFrame(destination, material);
        // An entry gives the texture coordinate and then the position. The left column runs from x
        // 0 to 0.003906 and the right one from 1 - 0.003906 = 0.9961 to 1. The rows use 0.007812
        // and 1 - 0.007812 = 0.9922 in the same way. The second texture coordinate is 1 at the
        // lower edge of a quad and 0 at its upper edge.
        const std::vector<std::string> frame = {
            // left column, right column, bottom row, top row
            "0,1 0,0,0.1",      "1,1 0.003906,0,0.1", "1,0 0.003906,1,0.1", "0,0 0,1,0.1",
            "0,1 0.9961,0,0.1", "1,1 1,0,0.1",        "1,0 1,1,0.1",        "0,0 0.9961,1,0.1",
            "0,1 0,0,0.1",      "1,1 1,0,0.1",        "1,0 1,0.007812,0.1", "0,0 0,0.007812,0.1",
            "0,1 0,0.9922,0.1", "1,1 1,0.9922,0.1",   "1,0 1,1,0.1",        "0,0 0,1,0.1"};
        // Target and matrix are set once around the loop. The 16 vertices of the four quads then
        // repeat within one Begin and End for each of the two passes.
        std::vector<std::string> expected = {"SetActive", "Push", "Ortho"};
        for (int pass = 0; pass < 2; ++pass)
        {
            expected.push_back("Pass " + std::to_string(pass));
            expected.push_back("Begin 7");
            for (const std::string& vertex : frame)
                expected.push_back("Vertex " + vertex);
            expected.push_back("End");
        }
        expected.push_back("Pop");
        EXPECT_EQ(DrawingCalls(), expected);
    }
}

TEST_F(QuadDrawingTest, CameraAlignedPlaneFillsTheViewAtTheDistance)
{
    auto* camera = static_cast<KorvaEngine::Camera*>(NewLiveWrapper(GetCoreModuleClasses().camera));
    // A single pass keeps the expected list down to one quad.
    DrawingPassCount() = 1;
    // Unlike the other drawings, this one loads the identity and the camera's projection instead
    // of an orthographic matrix. Its positions are therefore in view space, where the plane lies
    // at z = -10 for distance 10.
    QuadDrawingHelper::DrawCameraAlignedPlane(10.0f, source, destination, material, camera);
    // 60 degrees, aspect 1.5, distance 10: half height 10 tan 30 = 5.774, half width 8.660.
    const std::vector<std::string> expected = {"SetActive",
                                               "Push",
                                               "Identity",
                                               "Projection 0.75",
                                               "Pass 0",
                                               "Begin 7",
                                               "Vertex 0,1 -8.66,-5.774,-10",
                                               "Vertex 1,1 8.66,-5.774,-10",
                                               "Vertex 1,0 8.66,5.774,-10",
                                               "Vertex 0,0 -8.66,5.774,-10",
                                               "End",
                                               "Pop"};
    EXPECT_EQ(DrawingCalls(), expected);
}

TEST_F(QuadDrawingTest, QuadDrawsTheRectangleWithEveryPass)
{
    DrawingPassCount() = 3;
    // The arguments are the two x values followed by the two y values, so the rectangle spans 0.25
    // to 0.75 across and 0.1 to 0.5 up.
    QuadDrawingHelper::DrawQuad(0.25f, 0.75f, 0.1f, 0.5f, source, destination, material);
    EXPECT_EQ(std::count(DrawingCalls().begin(), DrawingCalls().end(), "Begin 7"), 3);
    const std::vector<std::string> quad = {"0,1 0.25,0.1,0.1", "1,1 0.75,0.1,0.1", "1,0 0.75,0.5,0.1", "0,0 0.25,0.5,0.1"};
    std::vector<std::string> expected;
    for (int pass = 0; pass < 3; ++pass)
        expected.insert(expected.end(), quad.begin(), quad.end());
    // Three passes of four corners give 12 vertices, in the same order each time.
    EXPECT_EQ(Vertices(), expected);
    EXPECT_EQ(DrawingCalls().front(), "SetActive");
    EXPECT_EQ(DrawingCalls().back(), "Pop");
}

TEST_F(QuadDrawingTest, QuadGridOf130By100BuildsTwoMeshes)
{
    // The grid has 130 * 100 = 13000 cells. A quad takes 4 vertices and 6 indices, so the first
    // mesh holds 10833 * 4 = 43332 vertices and 10833 * 6 = 64998 indices. The remaining 2167
    // quads go into the second.
    VelmirArray* meshes = ScreenQuadMeshCache::GetGridMeshes(130, 100);
    ASSERT_NE(meshes, nullptr);
    ASSERT_EQ(VelmirArrayGetLength(meshes), 2u);
    // Positions, indices, first and second texture coordinates, per mesh: 10833 and 2167 quads.
    const std::vector<std::string> expected = {"CreateMesh",
                                               "Channel 0 count 43332",
                                               "Indices 64998 submesh -1 topology 0",
                                               "Channel 4 count 43332",
                                               "Channel 5 count 43332",
                                               "CreateMesh",
                                               "Channel 0 count 8668",
                                               "Indices 13002 submesh -1 topology 0",
                                               "Channel 4 count 8668",
                                               "Channel 5 count 8668"};
    EXPECT_EQ(DrawingCalls(), expected);
    ASSERT_EQ(s_QuadTestFirstPositions.size(), 2u);
    // Cells are numbered along the rows, and the numbering carries on across meshes. The second
    // mesh starts with cell 10833 = 83 * 130 + 43, which is column 43 of row 83. Scaling to the
    // range -1 to 1 gives x = -0.338 and y = 0.66.
    EXPECT_EQ(s_QuadTestFirstPositions[1],
              (std::vector<float>{2.0f * 43.0f / 130.0f - 1.0f, 2.0f * 83.0f / 100.0f - 1.0f, 1.0f}));
    EXPECT_EQ(ScreenQuadMeshCache::gridCellCount, 13000);
    // Both meshes are the effects' own: hide flags 52.
    int hidden = 0;
    for (const RecordedCall& call : Calls())
        if (call.name == "SetHideFlags" && call.numbers == std::vector<float>{52.0f})
            ++hidden;
    EXPECT_EQ(hidden, 2);
}

TEST_F(QuadDrawingTest, TriangleGridHoldsTwiceTheCellsPerMesh)
{
    // A triangle cell takes 3 vertices and 3 indices, half the indices of a quad, so all 13000
    // cells fit into one mesh with 39000 of each.
    VelmirArray* meshes = ScreenTriangleMeshCache::GetGridMeshes(130, 100);
    ASSERT_EQ(VelmirArrayGetLength(meshes), 1u);
    const std::vector<std::string> expected = {"CreateMesh", "Channel 0 count 39000", "Indices 39000 submesh -1 topology 0",
                                               "Channel 4 count 39000", "Channel 5 count 39000"};
    EXPECT_EQ(DrawingCalls(), expected);
    // 21666 triangles of three vertices fill one mesh: 64998 vertices.
    RegisterDrawingStandIns();
    // One cell more than a full mesh holds: the last triangle spills into a second mesh of 3
    // vertices.
    ScreenTriangleMeshCache::GetGridMeshes(21667, 1);
    EXPECT_EQ(std::count(DrawingCalls().begin(), DrawingCalls().end(), "Channel 0 count 64998"), 1);
    EXPECT_EQ(std::count(DrawingCalls().begin(), DrawingCalls().end(), "Channel 0 count 3"), 1);
}

TEST_F(QuadDrawingTest, SameSizeReusesTheMeshesAndADestroyedMeshRebuildsAll)
{
    VelmirArray* first = ScreenQuadMeshCache::GetGridMeshes(130, 100);
    // Empties the call list, so that the next request can be shown to touch no mesh at all.
    RegisterDrawingStandIns();
    EXPECT_EQ(ScreenQuadMeshCache::GetGridMeshes(130, 100), first);
    EXPECT_TRUE(DrawingCalls().empty());
    EXPECT_TRUE(ScreenQuadMeshCache::AreMeshesValid());

    // One mesh destroyed from outside: the cache is no longer valid and the next request builds both again,
    // destroying the one still alive.
    auto* destroyedOutside = static_cast<Object*>(const_cast<void*>(s_QuadTestCreatedMeshes[0]));
    // The record keeps const pointers, hence the cast above. The mesh object itself stays, and
    // only its native side is gone.
    destroyedOutside->m_CachedPtr = nullptr;
    EXPECT_FALSE(ScreenQuadMeshCache::AreMeshesValid());
    ClearCalls();
    VelmirArray* rebuilt = ScreenQuadMeshCache::GetGridMeshes(130, 100);
    EXPECT_NE(rebuilt, first);
    // Only the second mesh is destroyed, because the first is already dead. The list has grown to
    // four by now, but index 1 still names the old mesh.
    EXPECT_EQ(Destroyed(), (std::vector<const void*>{s_QuadTestCreatedMeshes[1]}));
    EXPECT_EQ(std::count(DrawingCalls().begin(), DrawingCalls().end(), "CreateMesh"), 2);
}

TEST_F(QuadDrawingTest, ANewSizeDestroysTheMeshesOfTheOldOne)
{
    ScreenQuadMeshCache::GetGridMeshes(130, 100);
    // A copy is needed because the next request appends its own mesh to the same vector.
    const std::vector<const void*> old = s_QuadTestCreatedMeshes;
    ScreenQuadMeshCache::GetGridMeshes(64, 64);
    EXPECT_EQ(Destroyed(), old);
    EXPECT_EQ(ScreenQuadMeshCache::gridCellCount, 4096);
    // 64 * 64 = 4096 quads are fewer than the 10833 that fill a mesh, so one is enough.
    EXPECT_EQ(VelmirArrayGetLength(ScreenQuadMeshCache::gridMeshes), 1u);
}

TEST_F(QuadDrawingTest, EmptyGridStoresAnEmptyArrayAndReleaseEmptiesTheCache)
{
    // Zero columns make zero cells. The caller gets an array of length 0 instead of null and can
    // loop over it without a special case.
    VelmirArray* empty = ScreenQuadMeshCache::GetGridMeshes(0, 64);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(VelmirArrayGetLength(empty), 0u);
    EXPECT_TRUE(DrawingCalls().empty());

    ScreenQuadMeshCache::GetGridMeshes(8, 8);
    const std::vector<const void*> built = s_QuadTestCreatedMeshes;
    ScreenQuadMeshCache::ReleaseMeshes();
    EXPECT_EQ(Destroyed(), built);
    // Release leaves null here, not an empty array, and a null array counts as not valid.
    EXPECT_EQ(ScreenQuadMeshCache::gridMeshes, nullptr);
    EXPECT_FALSE(ScreenQuadMeshCache::AreMeshesValid());
    ScreenQuadMeshCache::ReleaseMeshes(); // nothing left: nothing happens
    // The destroy record was not cleared in between, so an unchanged size shows that the second
    // release destroyed nothing.
    EXPECT_EQ(Destroyed().size(), built.size());
}

TEST_F(QuadDrawingTest, LogNoticeLogsItsLine)
{
    auto* helper = static_cast<QuadDrawingHelper*>(NewLiveWrapper(GetImageEffectsClasses().quadDrawingHelper));
    helper->LogNotice();
    ASSERT_EQ(LogLines().size(), 1u);
    // Only the text is compared, not the number logged with it.
    EXPECT_EQ(LogLines()[0].second, "The quad drawing helper draws image effect geometry with immediate-mode quads.");
    EXPECT_TRUE(DrawingCalls().empty());
}
} // namespace
} // namespace EffectsTests
