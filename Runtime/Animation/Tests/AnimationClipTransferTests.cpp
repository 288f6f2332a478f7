// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Animation/Kinora/ClipMotion.h"
#include "Runtime/Animation/Kinora/ClipMuscleBuild.h"
#include "Runtime/Animation/Kinora/StreamedClip.h"
#include "Runtime/Animation/Kinora/ValueArray.h"
#include "Runtime/Animation/Tests/AnimationAssetTestWorld.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Serialize/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialize/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialize/Transfer/BlockMemoryCacheWriter.h"
#include "Runtime/Serialize/Transfer/Tests/TransferTestSupport.h"
#include "Runtime/Serialize/Transfer/Tests/TypeTreeReadTestSupport.h"
#include "Runtime/Serialize/Transfer/TypeTreeBuildTransfer.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Serializes the clip in memory and returns the bytes. The stream has to be initialized before the
// transfer and finished before the bytes are taken, so that everything still held by the writer
// reaches the memory. Equal clips give equal bytes, which the tests use to compare whole clips.
std::vector<uint8_t> WriteClip(AnimationClip& clip, TransferFlags flags = kNoTransferFlags)
{
    BlockMemoryCacheWriter memory(kMemSerialization);
    BinaryWriteTransfer transfer(flags);
    transfer.GetStream().Init(memory);
    clip.TransferVirtual(transfer);
    transfer.GetStream().Finish();
    return WrittenBytes(memory);
}

// Reads the bytes into an existing clip and returns the position where reading ended. Callers
// compare it with the byte count: a smaller or larger value means that reading and writing
// disagree on the layout. The flags must match those used for writing, since they can change which
// fields are present.
uint64_t ReadClip(AnimationClip& clip, const std::vector<uint8_t>& bytes, TransferFlags flags = kNoTransferFlags)
{
    BlockedBytes blocks(bytes, 256);
    // The data is handed out in blocks of 256 bytes, so a longer clip also exercises reads that go
    // on from one block to the next.
    BinaryReadTransfer transfer(flags);
    transfer.GetStream().Init(blocks.Provider(), 0, bytes.size());
    clip.TransferVirtual(transfer);
    return transfer.GetStream().End();
}

// Keeps the clips made through MakeClip and deletes them after the test, also when a fatal
// assertion ended it early.
class AnimationClipTransferTest : public testing::Test
{
protected:
    void TearDown() override
    {
        for (Object* object : m_Objects)
            DeleteObjectInstance(object);
    }
    AnimationClip* MakeClip()
    {
        AnimationClip* clip = CreateAnimationTestObject<AnimationClip>();
        m_Objects.push_back(clip);
        return clip;
    }

private:
    std::vector<Object*> m_Objects;
};

// A clip with a key in every curve kind, an event and a binding.
void FillClip(AnimationClip& clip)
{
    clip.SetName("Landing");
    AnimationCurveQuat rotation(kMemAnimation);
    rotation.AddKey(KeyframeTpl<Quaternionf>(0.0f, Quaternionf(0, 0, 0, 1)));
    // A rotation of unit length, since 0.6 squared plus 0.8 squared is 1. The tests look for its y
    // and w after reading.
    rotation.AddKey(KeyframeTpl<Quaternionf>(0.5f, Quaternionf(0, 0.6f, 0, 0.8f)));
    clip.AddRotationCurve(rotation, core::string("Body"));
    AnimationCurveVec3 vector(kMemAnimation);
    // One vector curve serves as position, euler and scale curve. The differing paths Body, Head
    // and Feet tell the lists apart if a transfer mixes them up.
    vector.AddKey(KeyframeTpl<Vector3f>(0.25f, Vector3f(1, 2, 3)));
    clip.AddPositionCurve(vector, core::string("Body"));
    clip.AddEulerCurve(vector, core::string("Head"));
    clip.AddScaleCurve(vector, core::string("Feet"));
    AnimationCurve floats(kMemAnimation);
    floats.AddKey(Keyframe(1.0f, 0.5f));
    clip.AddFloatCurve(floats, core::string("Head"), GetTypeRegistry().GetOrCreateUnregisteredType(95), core::string("Blink"),
                       kInstanceIDNone);
    // Reference curves, events and bindings are written straight into the clip's arrays, and
    // nothing here refreshes the cached range. The range is not part of what these tests check.
    PPtrCurve& references = clip.m_PPtrCurves.emplace_back();
    references.curve.push_back(PPtrKeyframe{0.5f, {}});
    references.attribute = core::string("m_Sprite");
    AnimationEvent& event = clip.m_Events.emplace_back();
    event.time = 0.75f;
    event.functionName = core::string("OnLand");
    GenericBinding& binding = clip.m_ClipBindingConstant.genericBindings.emplace_back();
    binding.path = 77;
    binding.typeID = 4;
    clip.m_SampleRate = 30.0f;
}
} // namespace

TEST_F(AnimationClipTransferTest, EveryCurveKindRoundTripsAndRewritesIdentically)
{
    AnimationClip* clip = MakeClip();
    FillClip(*clip);
    const std::vector<uint8_t> bytes = WriteClip(*clip);
    EXPECT_EQ(clip->GetMuscleClip(), nullptr); // writing leaves the clip as it was

    AnimationClip* read = MakeClip();
    EXPECT_EQ(ReadClip(*read, bytes), bytes.size());
    EXPECT_STREQ(read->GetName(), "Landing");
    ASSERT_EQ(read->m_RotationCurves.size(), 1u);
    EXPECT_EQ(read->m_RotationCurves[0].curve.m_Curve[1].value.y, 0.6f);
    EXPECT_EQ(read->m_EulerCurves[0].path, core::string("Head"));
    EXPECT_EQ(read->m_FloatCurves[0].type->persistentTypeID, 95);
    EXPECT_EQ(read->m_PPtrCurves[0].attribute, core::string("m_Sprite"));
    EXPECT_EQ(read->m_Events[0].functionName, core::string("OnLand"));
    EXPECT_EQ(read->m_ClipBindingConstant.genericBindings[0].path, 77u);
    EXPECT_EQ(read->m_SampleRate, 30.0f);
    // A read clip has a muscle clip object even though the written one had none; its recorded size
    // is 0.
    ASSERT_NE(read->GetMuscleClip(), nullptr);
    EXPECT_EQ(read->GetMuscleClipSize(), 0u);
    // Writing the read clip again has to give the same bytes. This covers the fields not compared
    // one by one, and shows that the empty muscle clip is stored just like a missing one.
    EXPECT_EQ(WriteClip(*read), bytes);
}

TEST_F(AnimationClipTransferTest, CompressedRotationsAreStoredCompressedUnlessCollectingUnusedAssets)
{
    AnimationClip* clip = MakeClip();
    FillClip(*clip);
    // With this set, the rotation curves go through the compressed list when the clip is written,
    // and are unpacked from it when it is read.
    clip->m_Compressed = true;
    const std::vector<uint8_t> bytes = WriteClip(*clip);
    AnimationClip* read = MakeClip();
    EXPECT_EQ(ReadClip(*read, bytes), bytes.size());
    ASSERT_EQ(read->m_RotationCurves.size(), 1u);
    EXPECT_EQ(read->m_RotationCurves[0].curve.m_Curve[1].time, 0.5f);
    // Compression loses a little precision, so the value is compared within 0.002, while the key
    // time of 0.5 comes back exactly.
    EXPECT_NEAR(read->m_RotationCurves[0].curve.m_Curve[1].value.w, 0.8f, 0.002f);

    // Under the unused-asset walk the compressed list is neither written nor read: 4 bytes (its empty count) less.
    const std::vector<uint8_t> walked = WriteClip(*clip, kTransferUnusedAssetCollection);
    // The clip to compare with has the same content but no rotation curves, and is written without
    // the flag. Its compressed list is thus present but empty, so the two sizes differ only by
    // that list's count.
    const std::vector<uint8_t> plain = [&]
    {
        AnimationClip* empty = MakeClip();
        FillClip(*empty);
        empty->m_RotationCurves.clear();
        empty->m_Compressed = true;
        return WriteClip(*empty);
    }();
    EXPECT_EQ(walked.size() + 4, plain.size());
    AnimationClip* readWalked = MakeClip();
    readWalked->m_Compressed = true;
    // The same flag is needed here as for writing. Without it the reader would take the next 4
    // bytes for the count of the compressed list, and every later field would be read from the
    // wrong place.
    EXPECT_EQ(ReadClip(*readWalked, walked, kTransferUnusedAssetCollection), walked.size());
    EXPECT_TRUE(readWalked->m_RotationCurves.empty());
}

TEST_F(AnimationClipTransferTest, ADamagedMuscleClipIsNotUsed)
{
    AnimationClip* clip = MakeClip();
    clip->SetName("BarCatch");
    std::vector<uint8_t> bytes = WriteClip(*clip);
    // The muscle clip's image size, then its index array: point entry 20 at a value that does not exist.
    AnimationClip* probe = MakeClip();
    // The written clip has no muscle clip to edit. Reading its bytes creates an empty one in the
    // probe, which can then be altered and written out again.
    ReadClip(*probe, bytes);
    probe->GetMuscleClip()->m_IndexArray[20] = 5;
    const std::vector<uint8_t> damaged = WriteClip(*probe);

    AnimationClip* read = MakeClip();
    LogCapture log;
    // Reading does not fail on the bad index. It logs one message with the clip's name and the
    // cause, after which GetUsableMuscleClip answers null.
    ReadClip(*read, damaged);
    EXPECT_EQ(
        log.Messages(),
        "Animation Clip BarCatch has a damaged muscle clip (a human curve index is outside the value array); it is not used.\n");
    EXPECT_EQ(read->GetUsableMuscleClip(), nullptr);
}

// The fixture for reads that follow a stored type tree. It keeps no list of objects, so its tests
// delete their clips themselves.
class AnimationClipTypeTree : public TypeTreeReadTest
{
};

TEST_F(AnimationClipTypeTree, StoredLayoutReadsTheClipBack)
{
    AnimationClip* clip = CreateAnimationTestObject<AnimationClip>();
    FillClip(*clip);
    TypeTree tree(kMemTypeTree);
    // The tree is built by running the clip's own transfer function over it, so it describes the
    // current layout, which carries version 6.
    TypeTreeBuildTransfer build(tree, kNoTransferFlags, clip, static_cast<int32_t>(sizeof(AnimationClip)));
    clip->TransferVirtual(build);
    EXPECT_EQ(tree.Root().GetNode().m_Version, 6);
    const std::vector<uint8_t> bytes = WriteClip(*clip);

    AnimationClip* read = CreateAnimationTestObject<AnimationClip>();
    {
        // The braces end the reader's life before the clip it filled is written or deleted.
        StoredReader reader(tree.Root(), bytes);
        read->TransferVirtual(*reader);
    }
    EXPECT_EQ(WriteClip(*read), bytes);
    DeleteObjectInstance(read);
    DeleteObjectInstance(clip);
}

TEST_F(AnimationClipTypeTree, OlderVersionsRenameMotionCurvesAndReadTheClipKind)
{
    AnimationClip* clip = CreateAnimationTestObject<AnimationClip>();
    const Type* animator = GetTypeRegistry().GetOrCreateUnregisteredType(kAnimatorClassID);
    AnimationCurve curve(kMemAnimation);
    // Only the first of these three curves may be renamed. The second differs in the case of its
    // first letter, and the third has the right attribute on a type that is not the animator.
    clip->AddFloatCurve(curve, core::string(), animator, core::string("MotionQ.w"), kInstanceIDNone);
    clip->AddFloatCurve(curve, core::string(), animator, core::string("motionQ.w"), kInstanceIDNone);
    clip->AddFloatCurve(curve, core::string(), TypeOf<AnimationClip>(), core::string("MotionQ.w"), kInstanceIDNone);
    TypeTree tree(kMemTypeTree);
    TypeTreeBuildTransfer build(tree, kNoTransferFlags, clip, static_cast<int32_t>(sizeof(AnimationClip)));
    clip->TransferVirtual(build);
    // The bytes are written once and used for every row. Only the version in the tree changes, so
    // any difference in the read clip comes from the version handling.
    const std::vector<uint8_t> bytes = WriteClip(*clip);

    struct Case
    {
        int version;
        const char* attribute;
        bool legacy; // m_AnimationType is not stored: version 5 and older read it as 1, the legacy kind
    };
    // Version 6 changes nothing, version 5 makes the clip legacy, and version 4 also turns
    // MotionQ.w into RootQ.w. The rename thus applies to older data than the legacy reading does.
    for (const Case c : {Case{6, "MotionQ.w", false}, Case{5, "MotionQ.w", true}, Case{4, "RootQ.w", true}})
    {
        SCOPED_TRACE(c.version);
        tree.EditNode(tree.Root()).m_Version = static_cast<uint16_t>(c.version);
        AnimationClip* read = CreateAnimationTestObject<AnimationClip>();
        {
            StoredReader reader(tree.Root(), bytes);
            read->TransferVirtual(*reader);
        }
        EXPECT_EQ(read->m_FloatCurves[0].attribute, core::string(c.attribute));
        EXPECT_EQ(read->m_FloatCurves[1].attribute, core::string("motionQ.w"));
        EXPECT_EQ(read->m_FloatCurves[2].attribute, core::string("MotionQ.w"));
        EXPECT_EQ(read->IsLegacy(), c.legacy);
        DeleteObjectInstance(read);
    }
    DeleteObjectInstance(clip);
}

TEST_F(AnimationClipTransferTest, BuiltMuscleClipReadsBackUsableWithItsImageSize)
{
    AnimationClip* clip = MakeClip();
    clip->m_UseHighQualityCurve = false;
    AnimationCurve regular(kMemAnimation);
    // Gives five evenly spaced keys from 0 to 1 in steps of 0.25, with values 0 to 4. The second
    // curve has just two keys, at 0 and 0.5, so the build gets two differently shaped curves.
    for (int i = 0; i <= 4; ++i)
        regular.AddKey(Keyframe(static_cast<float>(i) * 0.25f, static_cast<float>(i)));
    clip->AddFloatCurve(regular, "", nullptr, "m_Value", 0);
    AnimationCurve streamed(kMemAnimation);
    streamed.AddKey(Keyframe(0.0f, 1.0f));
    streamed.AddKey(Keyframe(0.5f, 3.0f));
    clip->AddFloatCurve(streamed, "a/b", nullptr, "m_Speed", 0);
    // Curves alone give no muscle clip; it has to be built before writing, or the test would store
    // an empty one.
    clip->EnsureMuscleClip();
    ASSERT_TRUE(clip->HasUsableMuscleClip());
    const std::vector<uint8_t> bytes = WriteClip(*clip);

    AnimationClip* read = MakeClip();
    LogCapture log;
    EXPECT_EQ(ReadClip(*read, bytes), bytes.size());
    EXPECT_EQ(log.Text(), "");
    ASSERT_TRUE(read->HasUsableMuscleClip());
    EXPECT_EQ(read->GetMuscleClipSize(), clip->GetMuscleClipSize());
    // The size is checked in two ways: the value after reading equals the builder's, and measuring
    // the read muscle clip again gives the same number.
    EXPECT_EQ(kinora::MeasureClipMuscleConstantImage(*read->GetMuscleClip()), read->GetMuscleClipSize());
    EXPECT_EQ(WriteClip(*read), bytes);
}

TEST_F(AnimationClipTransferTest, AMuscleClipReadBackIsUsed)
{
    // A clip of one muscle curve: its human curve index counts the clip's values, which its bindings' value
    // description (empty in a built clip) does not list.
    AnimationClip* clip = MakeClip();
    clip->SetName("Bend");
    AnimationCurve curve(kMemAnimation);
    // Both keys have the value 1, so the curve is constant over its second of length.
    curve.AddKey(KeyframeTpl<float>(0.0f, 1.0f));
    curve.AddKey(KeyframeTpl<float>(1.0f, 1.0f));
    clip->AddFloatCurve(curve, "", GetTypeRegistry().GetOrCreateUnregisteredType(kAnimatorClassID), "Left Forearm Stretch", 0);
    clip->EnsureMuscleClip();
    ASSERT_NE(clip->GetUsableMuscleClip(), nullptr);
    // Guards the setup: without a human curve in the built clip, the read below would not reach
    // the check of human curve indices.
    ASSERT_TRUE(kinora::HasHumanCurves(*clip->GetUsableMuscleClip()));

    AnimationClip* read = MakeClip();
    LogCapture log;
    ReadClip(*read, WriteClip(*clip));
    // An empty log shows that the index check accepted the clip. If it counted the values in the
    // bindings instead, a valid muscle clip would be reported as damaged.
    EXPECT_EQ(log.Messages(), "");
    ASSERT_NE(read->GetUsableMuscleClip(), nullptr);
    EXPECT_TRUE(kinora::HasHumanCurves(*read->GetUsableMuscleClip()));
}
