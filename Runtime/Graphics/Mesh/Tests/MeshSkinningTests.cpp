// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// What skinning asks of a mesh: the bone-index check and its cache, per-bone bounds (bind poses, zero weights,
// blend-shape extremes), and blend-shape channel lookups.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "Runtime/BaseClasses/Tests/BinaryTransferTestSupport.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/Tests/MeshTestSupport.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// The tests build small meshes, typically through the fixture's three vertices on the x axis, then
// ask for derived skinning data and compare both the answers and the captured log text. Vertices,
// weights and bind poses go in first, because the mesh works out its largest bone index and its
// bone bounds on demand and keeps them until an input changes. Several tests therefore change an
// input halfway and ask again. The last test instead passes meshes through WriteObjectBytes and
// ReadObjectBytes to see which skin data survives loading.
constexpr const char* kBoneIndexError = "Bone index is not within the number of bones.";

struct MeshSkinningTest : testing::Test
{
    // A new mesh for each test keeps one test's cached bone check and bounds out of the next.
    void SetUp() override { mesh = NewTestMesh("Skinned"); }
    void TearDown() override { DestroyTestObject(mesh); }

    // Three vertices at x = 0, 1, 2; vertex i is skinned fully to bones[i].
    void SetSkin(const std::vector<int32_t>& bones, const std::vector<float>& firstWeights = {1, 1, 1})
    {
        // The x values differ so that, under identity bind poses, a bone's box shows which
        // vertices reached it.
        const Vector3f positions[3] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(2, 0, 0)};
        mesh->SetVertices(positions, 3);
        std::vector<BoneWeights4> weights(3);
        // Slots 1 to 3 hold weight 0 and bone 0, so every vertex names bone 0 there without adding
        // to its bounds.
        for (size_t i = 0; i < 3; ++i)
            weights[i] = {{firstWeights[i], 0, 0, 0}, {bones[i], 0, 0, 0}};
        mesh->SetBoneWeights(weights.data(), 3);
    }
    // The number of bind poses is the number of bones that indices are checked against: the
    // largest index must be below count.
    void SetPoses(int count)
    {
        std::vector<Matrix4x4f> poses(static_cast<size_t>(count), Matrix4x4f::identity);
        mesh->SetBindPoses(poses.data(), static_cast<uint32_t>(count));
    }
    Mesh* mesh = nullptr;
};

// A failure is reported at the line in here, not at the caller; the printed values tell which box
// it was. Boxes that should be empty are tested with IsValid instead.
void ExpectBox(const MinMaxAABB& box, const Vector3f& min, const Vector3f& max)
{
    EXPECT_NEAR(box.m_Min.x, min.x, 1e-6f);
    EXPECT_NEAR(box.m_Min.y, min.y, 1e-6f);
    EXPECT_NEAR(box.m_Min.z, min.z, 1e-6f);
    EXPECT_NEAR(box.m_Max.x, max.x, 1e-6f);
    EXPECT_NEAR(box.m_Max.y, max.y, 1e-6f);
    EXPECT_NEAR(box.m_Max.z, max.z, 1e-6f);
}
} // namespace

TEST_F(MeshSkinningTest, BoneFiveNeedsSixBindPoses)
{
    SetSkin({0, 5, 2});
    SetPoses(5);
    {
        LogCapture log;
        EXPECT_TRUE(mesh->GetCachedBonesAABB().empty());
        EXPECT_TRUE(log.Contains(kBoneIndexError)) << log.Text();
        // The failed check still leaves the largest index it found, so a caller can learn that 5 +
        // 1 = 6 poses are needed.
        EXPECT_EQ(mesh->GetMaxBoneIndex(), 5);
        // Asked again while the cache is empty: the error again.
        log.Clear();
        EXPECT_TRUE(mesh->GetCachedBonesAABB().empty());
        EXPECT_TRUE(log.Contains(kBoneIndexError)) << log.Text();
    }
    // A sixth pose makes index 5 valid without touching the weights; the next request must build
    // the bounds instead of returning the earlier empty result.
    SetPoses(6);
    LogCapture log;
    const dynamic_array<MinMaxAABB>& bounds = mesh->GetCachedBonesAABB();
    EXPECT_EQ(log.Text(), "");
    // Stops the test here on a wrong size, since bounds[5] below would otherwise read past the
    // end.
    ASSERT_EQ(bounds.size(), 6u);
    ExpectBox(bounds[0], Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    ExpectBox(bounds[5], Vector3f(1, 0, 0), Vector3f(1, 0, 0));
    ExpectBox(bounds[2], Vector3f(2, 0, 0), Vector3f(2, 0, 0));
    EXPECT_FALSE(bounds[1].IsValid()) << "a bone no vertex uses stays empty";
}

TEST_F(MeshSkinningTest, ANegativeBoneIndexFailsEveryCheckUntilTheWeightsChange)
{
    SetSkin({0, -1, 1});
    EXPECT_FALSE(mesh->VerifyBoneIndices(100));
    // -2 records that a scan met a negative index, while -1 means that no scan result is held.
    EXPECT_EQ(mesh->GetMaxBoneIndex(), -2);
    // Every non-negative int below the maximum would pass with this count, so only the remembered
    // negative index can make it fail.
    EXPECT_FALSE(mesh->VerifyBoneIndices(std::numeric_limits<int>::max())) << "the cached result, without a rescan";
    SetPoses(4);
    {
        LogCapture log;
        EXPECT_TRUE(mesh->GetCachedBonesAABB().empty());
        EXPECT_TRUE(log.Contains(kBoneIndexError)) << log.Text();
    }
    SetSkin({0, 3, 1});
    // GetMaxBoneIndex only reports what is cached and does not scan, so it gives -1 until
    // VerifyBoneIndices runs on the next line.
    EXPECT_EQ(mesh->GetMaxBoneIndex(), -1) << "new weights are scanned again";
    EXPECT_TRUE(mesh->VerifyBoneIndices(4));
    // The count is exclusive: with largest index 3, four bones are enough and three are not. This
    // answer comes after a passing check, so a pass for one count must not be reused for a smaller
    // one.
    EXPECT_FALSE(mesh->VerifyBoneIndices(3));
    EXPECT_EQ(mesh->GetMaxBoneIndex(), 3);
    // The four poses set before the weights changed still apply, hence four boxes, including one
    // for the unused bone 2.
    EXPECT_EQ(mesh->GetCachedBonesAABB().size(), 4u);
}

TEST_F(MeshSkinningTest, WithoutBoneWeightsTheLargestIndexIsZero)
{
    const Vector3f positions[2] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0)};
    mesh->SetVertices(positions, 2);
    EXPECT_TRUE(mesh->GetBoneWeights4().empty());
    // A mesh without weights counts as using bone 0, so one bone satisfies the check.
    EXPECT_TRUE(mesh->VerifyBoneIndices(1));
    EXPECT_EQ(mesh->GetMaxBoneIndex(), 0);
    LogCapture log;
    EXPECT_TRUE(mesh->GetCachedBonesAABB().empty()) << "no bind poses, nothing to bound";
    // Index 0 is not below a bone count of 0, yet no error is expected: having no bind poses is a
    // normal state, not a bad index.
    EXPECT_EQ(log.Text(), "");
}

TEST_F(MeshSkinningTest, BoundsAreInBoneSpaceAndSkipWeightsThatAreNotPositive)
{
    // Vertex 1 has all four weights 0 (and bone 1 in every slot): bone 1 stays empty. Vertex 2's NaN weight on
    // bone 1 counts as not positive.
    SetSkin({0, 1, 0}, {1, 0, 1});
    // The view belongs to the mesh, so the weights are copied out before they are edited and
    // handed back.
    std::vector<BoneWeights4> weights(mesh->GetBoneWeights4().begin(), mesh->GetBoneWeights4().end());
    weights[1] = {{0, 0, 0, 0}, {1, 1, 1, 1}};
    weights[2] = {{1, std::nanf(""), 0, 0}, {0, 1, 0, 0}};
    mesh->SetBoneWeights(weights.data(), 3);
    Matrix4x4f poses[2];
    // Bone 0 holds vertices 0 and 2, at (0, 0, 0) and (2, 0, 0). Its pose adds 10 to y, which
    // gives a box from (0, 10, 0) to (2, 10, 0). Had the NaN weight counted, bone 1 would hold a
    // valid box at x = 2.
    poses[0].SetTranslate(Vector3f(0, 10, 0));
    poses[1] = Matrix4x4f::identity;
    mesh->SetBindPoses(poses, 2);
    const dynamic_array<MinMaxAABB>& bounds = mesh->GetCachedBonesAABB();
    ASSERT_EQ(bounds.size(), 2u);
    ExpectBox(bounds[0], Vector3f(0, 10, 0), Vector3f(2, 10, 0));
    EXPECT_FALSE(bounds[1].IsValid());
}

TEST_F(MeshSkinningTest, BlendShapeDeltasOfEveryFrameWidenTheBounds)
{
    SetSkin({0, 0, 0});
    SetPoses(1);
    BlendShapeData& shapes = mesh->GetBlendShapeData();
    // Two frames move vertex 2 up by 3 and down by 1; a delta for a vertex the mesh lacks is ignored.
    BlendShapeVertex up, down, stray;
    up.vertex = Vector3f(0, 3, 0);
    up.index = 2;
    down.vertex = Vector3f(0, -1, 0);
    down.index = 2;
    stray.vertex = Vector3f(100, 100, 100);
    stray.index = 7;
    // Only the delta array is filled, with no frame or channel referring to it, so the bounds must
    // come from the deltas themselves, whatever the channel weights.
    shapes.vertices.push_back(up);
    shapes.vertices.push_back(down);
    shapes.vertices.push_back(stray);
    const dynamic_array<MinMaxAABB>& bounds = mesh->GetCachedBonesAABB();
    ASSERT_EQ(bounds.size(), 1u);
    // Vertex 2 rests at (2, 0, 0) and reaches (2, 3, 0) and (2, -1, 0); vertices 0 and 1 stay at y
    // = 0. The two deltas are applied separately: their sum would reach only y = 2. The stray
    // index 7 is beyond the three vertices, or the box would grow to about 100.
    ExpectBox(bounds[0], Vector3f(0, -1, 0), Vector3f(2, 3, 0));
}

TEST_F(MeshSkinningTest, BoneWeightsStoredInOtherFormatsAreReadThroughConversion)
{
    SetSkin({0, 1, 2});
    // Fills the cache with largest index 2, so that the channel change below has something to
    // drop.
    EXPECT_TRUE(mesh->VerifyBoneIndices(3));
    // Indices in 16 bits, as a stored mesh may hold them: bone 7 on vertex 2.
    mesh->AddChannelWithFormat(kShaderChannelBlendIndices, kChannelFormatUInt16, 4);
    EXPECT_EQ(mesh->GetMaxBoneIndex(), -1) << "a channel change drops the cached check";
    StrideIterator<uint16_t> indices =
        mesh->GetVertexData().GetCheckedChannel<uint16_t>(kShaderChannelBlendIndices, kChannelFormatUInt16, 4);
    ASSERT_NE(indices.pointer, nullptr);
    // Only the first of the four components is written, stepping by the channel's stride, which
    // gives bones 0, 1 and 7. The weights are left as SetSkin stored them.
    for (uint16_t v = 0; v < 3; ++v)
        (&indices[v])[0] = v == 2 ? 7 : v;
    const dynamic_array<BoneWeights4>& view = mesh->GetBoneWeights4();
    ASSERT_EQ(view.size(), 3u);
    EXPECT_EQ(view[2].boneIndex[0], 7);
    EXPECT_EQ(view[2].weight[0], 1.0f);
    EXPECT_FALSE(mesh->VerifyBoneIndices(7));
    EXPECT_TRUE(mesh->VerifyBoneIndices(8));
}

TEST_F(MeshSkinningTest, BoneIndicesWithoutWeightsFollowTheirFirstBoneFully)
{
    const Vector3f positions[3] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(2, 0, 0)};
    mesh->SetVertices(positions, 3);
    mesh->AddChannelWithFormat(kShaderChannelBlendIndices, kChannelFormatUInt32, 1);
    // Precondition of the test: with a weight channel present, the weights would be read from it
    // instead of being implied.
    ASSERT_FALSE(mesh->GetVertexData().HasChannel(kShaderChannelBlendWeights));
    StrideIterator<uint32_t> indices =
        mesh->GetVertexData().GetCheckedChannel<uint32_t>(kShaderChannelBlendIndices, kChannelFormatUInt32, 1);
    ASSERT_NE(indices.pointer, nullptr);
    // No vertex is given a bone equal to its own number, so a view that returned vertex numbers
    // would fail.
    const uint32_t bones[3] = {2, 0, 1};
    for (uint32_t v = 0; v < 3; ++v)
        indices[v] = bones[v];
    const dynamic_array<BoneWeights4>& view = mesh->GetBoneWeights4();
    ASSERT_EQ(view.size(), 3u);
    for (uint32_t v = 0; v < 3; ++v)
    {
        EXPECT_EQ(view[v].boneIndex[0], static_cast<int32_t>(bones[v])) << v;
        EXPECT_EQ(view[v].weight[0], 1.0f) << v;
        EXPECT_EQ(view[v].weight[1] + view[v].weight[2] + view[v].weight[3], 0.0f) << v;
    }
    // For one influence the result is a plain int32_t per vertex, without weights, which is why
    // the pointer is cast to that and not to BoneWeights4.
    const auto* single = static_cast<const int32_t*>(mesh->GetSkinInfluences(1));
    ASSERT_NE(single, nullptr) << "the skinning of one bone per vertex gets its indices";
    EXPECT_EQ(single[0], 2);
    EXPECT_FALSE(mesh->VerifyBoneIndices(2));
    EXPECT_TRUE(mesh->VerifyBoneIndices(3));
}

TEST_F(MeshSkinningTest, BlendShapeChannelsAreFoundByIndexAndNameHash)
{
    BlendShapeData& shapes = mesh->GetBlendShapeData();
    const char* names[] = {"smile", "blink", "smile"};
    // The hashes are set by hand and not computed from the names, so the lookup is shown to
    // compare the stored value. Channels 0 and 2 share 11 to make a duplicate.
    const uint32_t hashes[] = {11, 22, 11};
    for (int i = 0; i < 3; ++i)
    {
        MeshBlendShapeChannel channel;
        channel.name.Assign(names[i], kMemGeometry);
        channel.nameHash = hashes[i];
        shapes.channels.push_back(channel);
    }
    EXPECT_EQ(mesh->GetBlendShapeChannelCount(), 3);
    EXPECT_STREQ(mesh->GetBlendShapeChannelName(1), "blink");
    // Valid indices are 0 to 2. One past the end and a negative index both give an empty string,
    // not null, so the result can be used without a null check.
    EXPECT_STREQ(mesh->GetBlendShapeChannelName(3), "");
    EXPECT_STREQ(mesh->GetBlendShapeChannelName(-1), "");
    EXPECT_EQ(mesh->GetBlendShapeChannelIndex(11), 0) << "the first channel with the hash";
    EXPECT_EQ(mesh->GetBlendShapeChannelIndex(22), 1);
    EXPECT_EQ(mesh->GetBlendShapeChannelIndex(33), -1);
}

TEST_F(MeshSkinningTest, StoredSkinsThatReachOutsideTheirArraysAreDroppedWithAnError)
{
    // A sound skin to start from: three vertices, two bones, and one delta on vertex 2, the last
    // one, used by one frame in one channel.
    SetSkin({0, 1, 1});
    SetPoses(2);
    BlendShapeVertex delta;
    delta.index = 2;
    BlendShapeData& shapes = mesh->GetBlendShapeData();
    shapes.vertices.push_back(delta);
    MeshBlendShape frame;
    frame.vertexCount = 1;
    shapes.shapes.push_back(frame);
    MeshBlendShapeChannel channel;
    channel.frameCount = 1;
    shapes.channels.push_back(channel);
    shapes.fullWeights.push_back(100.0f);
    // One row per kind of damage. The last two fields are the bind pose and channel counts
    // expected after loading; the two are dropped independently of each other.
    struct Case
    {
        const char* what;
        void (*damage)(Mesh&);
        const char* error; // "" when the stored data is sound
        size_t bindPoses, channels;
    };
    const Case cases[] = {
        {"sound", [](Mesh&) {}, "", 2, 1},
        {"a NaN bind pose",
         [](Mesh& m)
         {
             // One NaN entry in the second pose costs both poses, while the blend shape channel
             // stays.
             std::vector<Matrix4x4f> poses(2, Matrix4x4f::identity);
             poses[1].Get(0, 3) = std::nanf("");
             m.SetBindPoses(poses.data(), 2);
         },
         "stored bind poses are not finite; the mesh is drawn unskinned", 0, 1},
        {"a delta of a vertex the mesh lacks", [](Mesh& m) { m.GetBlendShapeData().vertices[0].index = 3; },
         "stored blend shapes reach outside the mesh; they are dropped", 2, 0},
        {"a frame past the deltas", [](Mesh& m) { m.GetBlendShapeData().shapes[0].vertexCount = 2; },
         "stored blend shapes reach outside the mesh; they are dropped", 2, 0},
        {"a channel past the frames", [](Mesh& m) { m.GetBlendShapeData().channels[0].frameIndex = 1; },
         "stored blend shapes reach outside the mesh; they are dropped", 2, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Mesh* source = NewTestMesh("Source");
        // The damage is done to a loaded duplicate, so the fixture's mesh stays sound for the next
        // case.
        ReadObjectBytes(*source, WriteObjectBytes(*mesh, kNoTransferFlags), kNoTransferFlags);
        c.damage(*source);
        Mesh* copy = NewTestMesh("Copy");
        {
            LogCapture log;
            // The error has to appear while these bytes are written and read; the damage itself
            // was done before the capture began.
            ReadObjectBytes(*copy, WriteObjectBytes(*source, kNoTransferFlags), kNoTransferFlags);
            if (c.error[0] == '\0')
                EXPECT_EQ(log.Text(), "");
            else
                EXPECT_TRUE(log.Contains(c.error)) << log.Text();
        }
        // These are EXPECT checks, so a failing case still destroys both meshes and the remaining
        // cases still run.
        EXPECT_EQ(copy->GetBindPoses().size(), c.bindPoses);
        EXPECT_EQ(static_cast<size_t>(copy->GetBlendShapeChannelCount()), c.channels);
        EXPECT_EQ(copy->GetVertexCount(), 3u) << "the geometry stays";
        DestroyTestObject(copy);
        DestroyTestObject(source);
    }
}
