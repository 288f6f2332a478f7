// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Cooking convex and triangle meshes, loading them back, the remap table, and refusing damaged bytes.
#include <cstring>

#include <gtest/gtest.h>

#include "Platform/PhysicsKit/KitCooking.h"
#include "Platform/PhysicsKit/Tests/KitTestWorld.h"

namespace physkit_test
{
namespace
{
// Adds a cooking object to the shared test world. The base KitTestWorld is built first, so its
// foundation already exists when the constructor body hands it to createCooking.
struct CookingWorld : KitTestWorld
{
    CookingWorld() { cooking = createCooking(kKitVersion, *foundation, CookingParams()); }
    // A derived destructor body runs before the base destructor, so the cooking object is released
    // while the foundation it was created from still stands.
    ~CookingWorld() { cooking->release(); }
    Cooking* cooking = nullptr;
};

// A unit cube's corners plus points inside it, which the hull drops.
const Vec3 kCubeCloud[] = {{-0.5f, -0.5f, -0.5f}, {0.5f, -0.5f, -0.5f}, {-0.5f, 0.5f, -0.5f}, {0.5f, 0.5f, -0.5f},
                           {-0.5f, -0.5f, 0.5f},  {0.5f, -0.5f, 0.5f},  {-0.5f, 0.5f, 0.5f},  {0.5f, 0.5f, 0.5f},
                           {0.0f, 0.0f, 0.0f},    {0.1f, -0.2f, 0.3f}};

// A 2 × 2 quad in the y = 0 plane made of four input triangles: 0 and 3 are real, 1 repeats a vertex and
// 2 has no area, so cleaning keeps input triangles 0 and 3.
const Vec3 kQuadPoints[] = {{-1, 0, -1}, {1, 0, -1}, {1, 0, 1}, {-1, 0, 1}, {0, 0, 0}};
// Three indices per triangle. Input triangle 2 is 0, 4, 2, that is (-1,0,-1), (0,0,0), (1,0,1):
// three points on the diagonal, hence no area. It is also the sole user of point 4. Triangles 0
// and 3 are both wound so that their normal points to +y.
const uint32_t kQuadTriangles[] = {0, 2, 1, 0, 0, 2, 0, 4, 2, 0, 3, 2};

ConvexMeshDesc cubeDesc()
{
    // The descriptor points at the constant array, with a count of 10 and a stride of one Vec3 in
    // bytes.
    ConvexMeshDesc desc;
    desc.points = BoundedData{kCubeCloud, uint32_t(std::size(kCubeCloud)), sizeof(Vec3)};
    return desc;
}

TriangleMeshDesc quadDesc()
{
    TriangleMeshDesc desc;
    desc.points = BoundedData{kQuadPoints, uint32_t(std::size(kQuadPoints)), sizeof(Vec3)};
    // The count is in triangles, not indices: 4 triangles of 3 indices, 12 bytes apart, cover the
    // 12 entries of the array.
    desc.triangles = BoundedData{kQuadTriangles, 4, 3 * sizeof(uint32_t)};
    return desc;
}
} // namespace

TEST(KitCooking, ConvexMeshCooksLoadsBackAndRestsOnTheFloor)
{
    CookingWorld w;
    ByteOutputStream out;
    ASSERT_TRUE(w.cooking->cookConvexMesh(cubeDesc(), out));
    ByteInputStream in(out.getData(), out.getSize());
    ConvexMesh* mesh = w.physics->createConvexMesh(in);
    ASSERT_NE(mesh, nullptr);
    // Ten points go in and the eight corners stay. Six square faces split into two triangles each
    // give the 12 below.
    EXPECT_EQ(mesh->getNbVertices(), 8u);
    EXPECT_EQ(mesh->getNbTriangles(), 12u);
    EXPECT_EQ(w.physics->getNbConvexMeshes(), 1u);

    // Half extents of 0.5 around y = -0.5 put the top of the floor at y = 0, so resting heights
    // below equal the distance from body centre to its underside.
    w.addStaticBox(Vec3(0, -0.5f, 0), Vec3(5, 0.5f, 5));
    RigidDynamic* body = w.physics->createRigidDynamic(Transform(Vec3(0, 2, 0)));
    // The scale belongs to the geometry, not the mesh: the same unit cube becomes a block 2 wide
    // in x and 1 in y and z.
    body->createShape(ConvexMeshGeometry(mesh, MeshScale{Vec3(2, 1, 1)}), *w.material);
    mesh->release(); // the shape keeps it alive
    // Has to follow createShape, since the inertia is worked out from the attached shape, scale
    // included.
    EXPECT_TRUE(RigidBodyExt::setMassAndUpdateInertia(*body, 2.0f));
    const Vec3 inertia = body->getMassSpaceInertiaTensor();
    // A solid box has inertia m/12 × (sum of the squares of the other two sides): 2/12 × 2 = 0.333
    // about x, and 2/12 × (4 + 1) = 0.833 about y. An ignored scale would give 0.333 for both.
    EXPECT_NEAR(inertia.x, 2.0f / 12.0f * (1 + 1), 1e-3f); // 2 × 1 × 1 block of 2 kg
    EXPECT_NEAR(inertia.y, 2.0f / 12.0f * (4 + 1), 1e-3f);
    w.scene->addActor(*body);
    w.actors.push_back(body);
    ASSERT_TRUE(w.step(120));
    EXPECT_NEAR(body->getGlobalPose().p.y, 0.5f, 0.002f);
    // The width of 2 shows that the mesh scale reaches the world bounds too, and that the block
    // landed without turning about y or z.
    const Bounds3 bounds = body->getWorldBounds();
    EXPECT_NEAR(bounds.maximum.x - bounds.minimum.x, 2.0f, 1e-3f);
}

TEST(KitCooking, TriangleMeshCleansLoadsBackAndMapsFacesToInputTriangles)
{
    CookingWorld w;
    ByteOutputStream out;
    ASSERT_TRUE(w.cooking->cookTriangleMesh(quadDesc(), out));
    ByteInputStream in(out.getData(), out.getSize());
    TriangleMesh* mesh = w.physics->createTriangleMesh(in);
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->getNbTriangles(), 2u);
    EXPECT_EQ(mesh->getNbVertices(), 4u) << "the centre vertex is only used by the dropped triangle";
    // Indexed by cooked triangle, it yields the input triangle that one came from. Cooked triangle
    // 1 maps to 3 because inputs 1 and 2 were dropped before it.
    const uint32_t* remap = mesh->getTrianglesRemap();
    ASSERT_NE(remap, nullptr);
    EXPECT_EQ(remap[0], 0u);
    EXPECT_EQ(remap[1], 3u);

    RigidStatic* ground = w.physics->createRigidStatic(Transform());
    ground->createShape(TriangleMeshGeometry(mesh), *w.material);
    // From here the shape's reference keeps the mesh alive; the remap pointer taken above is still
    // read after the raycast and depends on that.
    mesh->release();
    w.scene->addActor(*ground);
    w.actors.push_back(ground);
    HitBuffer<RaycastHit> hit;
    // The ray starts 1 above the quad at x = -0.5, z = 0.5, clear of the diagonal x = z that the
    // two kept triangles share, so the expected face is unambiguous.
    ASSERT_TRUE(w.scene->raycast(Vec3(-0.5f, 1, 0.5f), Vec3(0, -1, 0), 5.0f, hit,
                                 HitFlag::kDefault | HitFlag::kUV | HitFlag::kMeshBothSides));
    EXPECT_NEAR(hit.block.distance, 1.0f, 1e-4f);
    // The face index counts cooked triangles, so it must be below 2 before it may index the remap
    // table.
    ASSERT_LT(hit.block.faceIndex, 2u);
    EXPECT_EQ(remap[hit.block.faceIndex], 3u) << "x < z lies in input triangle 3";
    // Together these three bounds say that u and v are barycentric coordinates of a point inside
    // the hit triangle.
    EXPECT_GE(hit.block.u, 0.0f);
    EXPECT_GE(hit.block.v, 0.0f);
    EXPECT_LE(hit.block.u + hit.block.v, 1.0f);

    // Placed at x > z, over the other kept triangle (input 0), so the ray and the ball between
    // them cover both halves of the quad.
    RigidDynamic* ball = w.addDynamicSphere(Vec3(0.5f, 1, -0.5f), 0.25f);
    ASSERT_TRUE(w.step(90));
    EXPECT_NEAR(ball->getGlobalPose().p.y, 0.25f, 0.002f) << "the mesh carries a body";
}

TEST(KitCooking, DisabledCleaningKeepsEveryTriangleAndAnIdentityRemap)
{
    CookingWorld w;
    CookingParams params;
    params.meshPreprocessParams = MeshPreprocessingFlag::kDisableCleanMesh;
    w.cooking->setParams(params);
    // Cooks and creates in one call, with no stream in between. The parameters set just before
    // apply to this cook.
    TriangleMesh* mesh = w.cooking->createTriangleMesh(quadDesc(), *w.physics);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->getNbTriangles(), 4u);
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(mesh->getTrianglesRemap()[i], i);
    mesh->release();
    // The struct still carries kDisableCleanMesh, so the second mesh differs from the first by the
    // missing remap table alone. Callers of getTrianglesRemap have to expect null.
    params.suppressTriangleMeshRemapTable = true;
    w.cooking->setParams(params);
    mesh = w.cooking->createTriangleMesh(quadDesc(), *w.physics);
    EXPECT_EQ(mesh->getTrianglesRemap(), nullptr);
    mesh->release();
}

TEST(KitCooking, DamagedOrWrongBytesAreRefused)
{
    CookingWorld w;
    ByteOutputStream convex, triangles;
    ASSERT_TRUE(w.cooking->cookConvexMesh(cubeDesc(), convex));
    ASSERT_TRUE(w.cooking->cookTriangleMesh(quadDesc(), triangles));
    // One damaged input: the bytes, the loader they go to (convexKind picks the convex one) and a
    // piece of the error text expected.
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        bool convexKind;
        const char* error;
    };
    std::vector<uint8_t> goodTriangles(triangles.getData(), triangles.getData() + triangles.getSize());
    std::vector<uint8_t> badMagic = goodTriangles;
    // Flipping all eight bits changes the byte whatever its value was.
    badMagic[0] ^= 0xFF;
    std::vector<uint8_t> cut(goodTriangles.begin(), goodTriangles.end() - 5);
    std::vector<uint8_t> badIndex = goodTriangles;
    const uint32_t outOfRange = 99;
    // Skips the 24-byte header and four 12-byte vertices, landing at byte 72 on the first index of
    // the first triangle. The mesh has 4 vertices, so 99 is out of range.
    std::memcpy(badIndex.data() + 24 + 4 * 12, &outOfRange, 4);
    std::vector<uint8_t> hugeCount = goodTriangles;
    const uint32_t huge = 0xFFFFFFFF;
    // The vertex count sits at byte 12. At 12 bytes per vertex this count would wrap in 32-bit
    // arithmetic, so the loader has to judge the count itself.
    std::memcpy(hugeCount.data() + 12, &huge, 4);
    // The remap table follows the header (24 bytes), the vertices and the triangles.
    uint32_t vertexCount = 0, triangleCount = 0, inputTriangles = 0;
    std::memcpy(&vertexCount, goodTriangles.data() + 12, 4);
    std::memcpy(&triangleCount, goodTriangles.data() + 16, 4);
    std::memcpy(&inputTriangles, goodTriangles.data() + 20, 4);
    // With no remap table the offset computed below would not land on a remap entry.
    ASSERT_GT(inputTriangles, 0u) << "the quad keeps its remap table";
    std::vector<uint8_t> remapPastInput = goodTriangles;
    const uint32_t pastInput = 999999;
    // Vertices and triangles both take 12 bytes: 24 + 12 × (4 + 2) + 4 × (2 - 1) = 100, the last
    // remap entry.
    std::memcpy(remapPastInput.data() + 24 + 12 * (vertexCount + triangleCount) + 4 * (triangleCount - 1), &pastInput, 4);
    std::vector<uint8_t> fewerInputs = goodTriangles;
    const uint32_t oneInput = 1;
    // Cleaning can drop triangles but not add them, so 1 input for 2 cooked triangles contradicts
    // itself.
    std::memcpy(fewerInputs.data() + 20, &oneInput, 4);
    std::vector<uint8_t> firstVersion = goodTriangles;
    // Bytes 4 to 7 hold the format version; the constant is reused here just for its value 1.
    std::memcpy(firstVersion.data() + 4, &oneInput, 4);
    const Case cases[] = {
        {"bad magic", badMagic, false, "does not hold a cooked mesh"},
        {"cut short", cut, false, "cut short"},
        {"index out of range", badIndex, false, "vertex index 99"},
        {"huge count", hugeCount, false, "implausible counts"},
        {"wrong kind", goodTriangles, true, "expected version"},
        {"empty", {}, false, "does not hold a cooked mesh"},
        {"remap entry past the input triangles", remapPastInput, false, "input triangle 999999 of 4"},
        {"fewer input triangles than cooked ones", fewerInputs, false, "implausible counts (4 vertices, 2 triangles, 1 input"},
        {"format of version 1 (remap without its input count)", firstVersion, false, "of version 1 and kind 2"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ByteInputStream in(c.bytes.data(), uint32_t(c.bytes.size()));
        if (c.convexKind)
            EXPECT_EQ(w.physics->createConvexMesh(in), nullptr);
        else
            EXPECT_EQ(w.physics->createTriangleMesh(in), nullptr);
        EXPECT_TRUE(w.errors.contains(c.error));
    }
}

TEST(KitCooking, ConvexInputThatSpansNoVolumeOrExceedsTheLimitFails)
{
    CookingWorld w;
    // All five points lie in the plane y = 0, so their hull has no volume.
    const Vec3 flat[] = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}, {0.5f, 0, 0.5f}};
    ConvexMeshDesc desc;
    desc.points = BoundedData{flat, 5, sizeof(Vec3)};
    ByteOutputStream out;
    EXPECT_FALSE(w.cooking->cookConvexMesh(desc, out));
    // A refused cook leaves the stream empty, which also lets the same stream serve the second
    // attempt below.
    EXPECT_EQ(out.getSize(), 0u);
    std::vector<Vec3> sphere;
    for (int i = 0; i < 40; ++i)
        for (int j = 0; j < 20; ++j)
        {
            // The half step keeps b between 4.5 and 175.5 degrees, off the poles where all 40
            // points of a ring would coincide. That leaves 800 distinct points on a sphere, each a
            // hull vertex, far above 256.
            const float a = 6.2831853f * float(i) / 40.0f, b = 3.14159265f * (float(j) + 0.5f) / 20.0f;
            sphere.emplace_back(std::cos(a) * std::sin(b), std::cos(b), std::sin(a) * std::sin(b));
        }
    desc.points = BoundedData{sphere.data(), uint32_t(sphere.size()), sizeof(Vec3)};
    EXPECT_FALSE(w.cooking->cookConvexMesh(desc, out));
    EXPECT_TRUE(w.errors.contains("more than the limit of 256"));
}
} // namespace physkit_test
