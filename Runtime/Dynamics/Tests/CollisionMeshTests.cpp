// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Collision mesh data and cooking: what a mesh's usage flags cook and in which order, extraction with and
// without welding, meshes that keep no CPU data, cooked bytes round trips, convex failures and the fast cooker.
#include "Runtime/Dynamics/CollisionMesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "Platform/PhysicsKit/KitCooking.h"
#include "Platform/PhysicsKit/KitGeometry.h"
#include "Platform/PhysicsKit/KitPhysics.h"
#include "Runtime/Dynamics/PhysicsKitSetup.h"
#include "Runtime/Dynamics/PhysicsModule.h"
#include "Runtime/Dynamics/Tests/PhysicsScriptingTestWorld.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Modules/ModuleInterfaces.h"
#include "Runtime/Testing/LogCapture.h"

namespace PhysicsScriptingTests
{
namespace
{
// A cube of 8 corners whose first corner is stored twice (vertex 8 repeats vertex 0).
class TestMesh : public CollisionMeshSource
{
public:
    // The bits of the corner number choose the signs of x, y and z: corner 5 is binary 101 and
    // lands at (1, -1, 1).
    TestMesh()
    {
        for (int i = 0; i < 8; ++i)
            positions.push_back(Vector3f(i & 1 ? 1.0f : -1.0f, i & 2 ? 1.0f : -1.0f, i & 4 ? 1.0f : -1.0f));
        positions.push_back(positions[0]);
        // Twelve triangles, two per face. The first one uses vertex 8 where the others use 0, so
        // welding visibly changes an index.
        indices = {8, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4, 2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
    }
    int32_t GetInstanceID() const override { return 4242; }
    uint32_t GetVertexCount() const override { return static_cast<uint32_t>(positions.size()); }
    bool IsReadable() const override { return readable; }
    // Writes one entry per vertex without any check, so the caller must provide room for
    // GetVertexCount() positions.
    void GetVertexPositions(Vector3f* out) const override
    {
        for (size_t i = 0; i < positions.size(); ++i)
            out[i] = positions[i];
    }
    // Appends without clearing, so indices already in the array stay in front.
    void GetTriangles(dynamic_array<uint32_t>& out) const override
    {
        for (uint32_t index : indices)
            out.push_back(index);
    }
    uint32_t GetCollisionUsage() const override { return usage; }
    int32_t GetOwnerInstanceID() const override { return 0; }
    core::string GetMeshName() const override { return core::string("Crate"); }
    // An empty path shows up as a pair of quotes with nothing between them in the log text checked
    // further down.
    core::string GetAssetPath() const override { return core::string(); }
    CollisionMeshData& GetCollisionMeshData() override { return collision; }

    std::vector<Vector3f> positions;
    std::vector<uint32_t> indices;
    bool readable = true;
    uint32_t usage = 0;
    CollisionMeshData collision;
};

// The module, with a note of every cook it is asked for.
class RecordingModule : public PhysicsModule
{
public:
    // The request is noted before the real cook runs, so one that fails is counted as well, and
    // the caller still gets a real mesh.
    PhysicsMesh CookMesh(const CollisionMeshSource& mesh, bool convex, uint32_t cookingFlags, const Matrix4x4f& transform,
                         uint32_t transformFlags, float skinWidth) override
    {
        cooks.push_back({convex, cookingFlags});
        return PhysicsModule::CookMesh(mesh, convex, cookingFlags, transform, transformFlags, skinWidth);
    }
    struct Cook
    {
        bool convex;
        uint32_t flags;
    };
    std::vector<Cook> cooks;
};

// Puts the recording module in place of the installed one for the length of a test, so cooks
// requested through the module interface are noted on their way to the kit.
class CollisionMeshTest : public PhysicsScriptingTest
{
protected:
    void SetUp() override
    {
        PhysicsScriptingTest::SetUp();
        // The base SetUp runs first, so the module saved here is the one in place once that setup
        // is done.
        m_Module = GetPhysicsModule();
        SetPhysicsModule(&m_Recording);
    }
    void TearDown() override
    {
        // The recording module is a member and dies with the fixture, so the saved module has to
        // return before the base class tears down.
        SetPhysicsModule(m_Module);
        PhysicsScriptingTest::TearDown();
    }
    physkit::Physics& Kit() { return *GetPhysicsKit().physics; }

    IPhysics* m_Module = nullptr;
    RecordingModule m_Recording;
};

TEST_F(CollisionMeshTest, UsageFlagsCookTheTriangleMeshThenTheConvexMeshOnce)
{
    TestMesh mesh;
    mesh.usage = kCollisionMeshWantsConvex | kCollisionMeshWantsTriangles;
    // Meshes are counted relative to these starting numbers, because the kit's totals are not
    // known to be zero here.
    const uint32_t triangles = Kit().getNbTriangleMeshes(), convexes = Kit().getNbConvexMeshes();
    {
        // The inner block ends the life of the data before the counts are compared again, which
        // puts the destructor's release under test.
        CollisionMeshData data;
        // Marking only takes effect once a mesh exists: here the flag stays false, while the same
        // call after cooking sets it.
        data.MarkStale();
        EXPECT_FALSE(data.m_Stale) << "nothing cooked yet";
        data.CookIfNeeded(mesh);
        ASSERT_EQ(m_Recording.cooks.size(), 2u);
        EXPECT_FALSE(m_Recording.cooks[0].convex);
        EXPECT_TRUE(m_Recording.cooks[1].convex);
        EXPECT_EQ(m_Recording.cooks[0].flags, 14u);
        ASSERT_NE(data.m_TriangleMesh, nullptr);
        ASSERT_NE(data.m_ConvexMesh, nullptr);
        EXPECT_EQ(Kit().getNbTriangleMeshes(), triangles + 1);
        EXPECT_EQ(Kit().getNbConvexMeshes(), convexes + 1);

        // The usage flags still ask for both meshes, but both are already held, so the list of
        // cooks stays at two.
        data.CookIfNeeded(mesh);
        EXPECT_EQ(m_Recording.cooks.size(), 2u) << "a second call cooks nothing";
        data.MarkStale();
        EXPECT_TRUE(data.m_Stale);
    }
    EXPECT_EQ(Kit().getNbTriangleMeshes(), triangles) << "the destructor released both";
    EXPECT_EQ(Kit().getNbConvexMeshes(), convexes);

    CollisionMeshData empty;
    // Releasing data that was never cooked leaves it usable, as the convex cook below on the same
    // object shows.
    empty.Release();
    EXPECT_EQ(empty.m_TriangleMesh, nullptr);
    // With only the convex flag set, the triangle mesh must stay null; one kind is not cooked as a
    // by-product of the other.
    mesh.usage = kCollisionMeshWantsConvex;
    empty.CookIfNeeded(mesh);
    EXPECT_EQ(empty.m_TriangleMesh, nullptr);
    EXPECT_NE(empty.m_ConvexMesh, nullptr);
}

TEST_F(CollisionMeshTest, ExtractionWeldsOnlyWithOptionBitZeroClear)
{
    TestMesh mesh;
    dynamic_array<Vector3f> positions(kMemTempAlloc);
    dynamic_array<uint32_t> indices(kMemTempAlloc);
    dynamic_array<int32_t> remap(kMemTempAlloc);
    // Welding turns nine vertices into eight. The remap keeps one entry per source vertex, so
    // entry 8 points to 0 and the first index changes from 8 to 0.
    ASSERT_TRUE(ExtractMeshForCooking(mesh, positions, indices, remap, 0));
    EXPECT_EQ(positions.size(), 8u) << "the repeated corner merged";
    ASSERT_EQ(remap.size(), 9u);
    EXPECT_EQ(remap[8], 0);
    EXPECT_EQ(indices[0], 0u);

    // The arrays are emptied so that nothing from the welded run can pass for a result of the
    // second one, above all the remap, which has to stay empty.
    positions.clear();
    indices.clear();
    remap.clear();
    ASSERT_TRUE(ExtractMeshForCooking(mesh, positions, indices, remap, kExtractWithoutWelding));
    EXPECT_EQ(positions.size(), 9u);
    EXPECT_EQ(indices[0], 8u) << "as stored";
    EXPECT_TRUE(remap.empty());

    TestMesh empty;
    // Only the positions are removed and the indices remain, so the vertex count of zero is what
    // makes extraction return false.
    empty.positions.clear();
    LogCapture log;
    EXPECT_FALSE(ExtractMeshForCooking(empty, positions, indices, remap, 0));
    EXPECT_TRUE(log.Text().empty()) << "an empty mesh is no error";
}

TEST_F(CollisionMeshTest, AnIndexOutsideTheVerticesSkipsWeldingAndTheKitRefusesTheMesh)
{
    TestMesh mesh;
    // Valid indices run from 0 to 8. One bad entry is enough to give up welding for the whole
    // mesh, yet extraction itself still succeeds.
    mesh.indices[4] = 99;
    dynamic_array<Vector3f> positions(kMemTempAlloc);
    dynamic_array<uint32_t> indices(kMemTempAlloc);
    dynamic_array<int32_t> remap(kMemTempAlloc);
    ASSERT_TRUE(ExtractMeshForCooking(mesh, positions, indices, remap, 0));
    EXPECT_EQ(positions.size(), 9u) << "welding needs every index in range";
    EXPECT_TRUE(remap.empty());
    LogCapture log;
    // The bad index passes through extraction and is turned down only at the cook, which reports
    // it as a null mesh.
    EXPECT_TRUE(GetPhysicsModule()->CookMesh(mesh, false, 0, Matrix4x4f::identity, 0, 0.0f).IsNull());
}

TEST_F(CollisionMeshTest, AMeshWithoutCpuDataIsNamedAndNotCooked)
{
    TestMesh mesh;
    mesh.readable = false;
    mesh.usage = kCollisionMeshWantsTriangles;
    LogCapture log;
    CollisionMeshData data;
    // The call returns nothing, so a mesh pointer left null and the logged message are the only
    // signs that cooking was refused.
    data.CookIfNeeded(mesh);
    EXPECT_EQ(data.m_TriangleMesh, nullptr);
    EXPECT_TRUE(log.Contains("CollisionMeshData couldn't be created because the mesh has been marked as non-accessible. "
                             "Mesh asset path \"\" Mesh name \"Crate\""))
        << log.Text();
}

TEST_F(CollisionMeshTest, CookedBytesLoadBackAndTheCookingParametersAreRestored)
{
    TestMesh mesh;
    physkit::Cooking& cooking = *GetPhysicsKit().cooking;
    // Taken by value, so later changes to the shared cooking object cannot alter what the end of
    // the test compares with.
    const physkit::CookingParams before = cooking.getParams();
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    for (bool convex : {false, true})
    {
        SCOPED_TRACE(convex);
        ASSERT_TRUE(GetPhysicsModule()->CookMeshData(mesh, convex, 8, bytes));
        ASSERT_FALSE(bytes.empty());
        PhysicsMesh loaded =
            GetPhysicsModule()->CreateMeshFromCookedData(convex, bytes.data(), static_cast<uint32_t>(bytes.size()));
        // Exactly one of the two pointers is set, and the kind requested decides which; the bytes
        // must be loaded as the kind they were cooked for.
        EXPECT_EQ(loaded.convexMesh != nullptr, convex);
        EXPECT_EQ(loaded.triangleMesh != nullptr, !convex);
        if (loaded.triangleMesh != nullptr)
            EXPECT_EQ(loaded.triangleMesh->getNbTriangles(), 12u);
        // A mesh made from bytes belongs to the caller, here the test, which has to hand it back.
        GetPhysicsModule()->ReleasePhysicsMesh(loaded);
    }
    // This cook passes its own flags and a skin width of 0.1. The cooking object is shared, so
    // values left behind would affect later cooks.
    PhysicsMesh cooked = GetPhysicsModule()->CookMesh(mesh, false, 4, Matrix4x4f::identity, 0, 0.1f);
    EXPECT_NE(cooked.triangleMesh, nullptr);
    GetPhysicsModule()->ReleasePhysicsMesh(cooked);
    const physkit::CookingParams after = cooking.getParams();
    EXPECT_EQ(after.skinWidth, before.skinWidth);
    EXPECT_EQ(after.meshPreprocessParams, before.meshPreprocessParams);
    EXPECT_EQ(after.meshCookingHint, before.meshCookingHint);

    // Without bytes the stream makes its own zeroed buffer, which is no cooked mesh.
    LogCapture log;
    EXPECT_TRUE(GetPhysicsModule()->CreateMeshFromCookedData(false, nullptr, 64).IsNull());
}

// The given matrix moves the vertices only when the transform flags ask for it, for both kinds of mesh.
TEST_F(CollisionMeshTest, TransformFlagsMoveTheVerticesByTheGivenMatrix)
{
    TestMesh mesh;
    Matrix4x4f shift;
    shift.SetTranslate(Vector3f(10, 0, 0));
    struct Case
    {
        bool convex;
        uint32_t transformFlags;
        float largestX;
    };
    // The cube reaches x = 1 and the matrix shifts by 10, so flag 1 must give 11 and flag 0 must
    // ignore the matrix and give 1.
    const Case kCases[] = {{false, 0, 1.0f}, {false, 1, 11.0f}, {true, 0, 1.0f}, {true, 1, 11.0f}};
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(testing::Message() << "convex " << c.convex << ", flags " << c.transformFlags);
        PhysicsMesh cooked = GetPhysicsModule()->CookMesh(mesh, c.convex, 0, shift, c.transformFlags, 0.0f);
        ASSERT_FALSE(cooked.IsNull());
        const physkit::Vec3* vertices = c.convex ? cooked.convexMesh->getVertices() : cooked.triangleMesh->getVertices();
        const uint32_t count = c.convex ? cooked.convexMesh->getNbVertices() : cooked.triangleMesh->getNbVertices();
        // Must hold before the first vertex is read below, since the search for the largest x
        // starts from it.
        ASSERT_GT(count, 0u);
        float largestX = vertices[0].x;
        for (uint32_t i = 1; i < count; ++i)
            largestX = std::max(largestX, vertices[i].x);
        EXPECT_NEAR(largestX, c.largestX, 1e-4f);
        GetPhysicsModule()->ReleasePhysicsMesh(cooked);
    }
}

TEST_F(CollisionMeshTest, AFlatConvexMeshFailsWithTheMeshName)
{
    TestMesh mesh;
    // With all corners at y = 0 the hull has no volume, so no convex mesh can be built from it.
    for (Vector3f& p : mesh.positions)
        p.y = 0.0f; // every corner in one plane
    LogCapture log;
    PhysicsMesh cooked = GetPhysicsModule()->CookMesh(mesh, true, 0, Matrix4x4f::identity, 0, 0.0f);
    EXPECT_TRUE(cooked.IsNull());
    EXPECT_TRUE(
        log.Contains("Failed to create Convex Mesh from source mesh \"Crate\". Source mesh is likely have too many smooth "
                     "surface regions."))
        << log.Text();
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    // The array starts with one byte so that the check for emptiness proves the failed cook
    // cleared it.
    bytes.push_back(1);
    EXPECT_FALSE(GetPhysicsModule()->CookMeshData(mesh, true, 0, bytes));
    EXPECT_TRUE(bytes.empty()) << "a failure empties the caller's bytes";
}

TEST_F(CollisionMeshTest, TheFastCookerNeedsAFoundation)
{
    LogCapture log;
    // A missing foundation gives a null result and a log message, so callers have to test the
    // pointer before using it.
    EXPECT_EQ(CreateFastCooker(nullptr), nullptr);
    EXPECT_TRUE(log.Contains("Could not initialize FastCooker because PxFoundation is null."));
    physkit::Cooking* cooker = CreateFastCooker(GetPhysicsKit().foundation);
    ASSERT_NE(cooker, nullptr);
    EXPECT_EQ(cooker->getParams().targetPlatform, 3u);
    EXPECT_EQ(cooker->getParams().meshCookingHint, 1u);
    EXPECT_EQ(cooker->getParams().meshPreprocessParams, 0u);
    EXPECT_FALSE(cooker->getParams().suppressTriangleMeshRemapTable);
    // The release sets the caller's pointer to null, so the second call below passes null and has
    // nothing left to release.
    ReleaseFastCooker(cooker);
    EXPECT_EQ(cooker, nullptr);
    ReleaseFastCooker(cooker);
}
} // namespace
} // namespace PhysicsScriptingTests
