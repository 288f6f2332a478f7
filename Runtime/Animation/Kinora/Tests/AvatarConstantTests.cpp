// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Animation/Kinora/AvatarConstant.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Animation/Kinora/RuntimeAllocator.h"
#include "Runtime/Serialize/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialize/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialize/Transfer/BlockMemoryCacheWriter.h"
#include "Runtime/Serialize/Transfer/FieldNameConversionRegistry.h"
#include "Runtime/Serialize/Transfer/Tests/TransferTestSupport.h"
#include "Runtime/Serialize/Transfer/Tests/TypeTreeReadTestSupport.h"
#include "Runtime/Serialize/Transfer/TypeTree.h"
#include "Runtime/Serialize/Transfer/TypeTreeBuildTransfer.h"
#include "Runtime/Serialize/Transfer/TypeTreeReadTransfer.h"
#include "Runtime/Testing/LogCapture.h"

namespace KinoraTests
{
namespace
{
using namespace kinora;
using kinora::memory::ChainedAllocator;

// Round-trips an AvatarConstant through the binary and type-tree transfers, then checks how
// damaged counts and older stored versions are read. MakeAvatar builds the sample, WriteAvatar
// turns a constant into bytes and ReadAvatar turns bytes back into a new constant. StoredAvatar
// adds a type tree to the bytes, so a test can rename fields or lower a version and read through
// that edited layout. Writing changes its argument: null pointers are filled with default records
// from the allocator first. The records come from a ChainedAllocator local to the test and are not
// freed one by one.
std::vector<uint8_t> WriteAvatar(AvatarConstant& constant, RuntimeBaseAllocator& allocator)
{
    BlockMemoryCacheWriter memory(kMemSerialization);
    BinaryWriteTransfer writer;
    writer.SetUserAllocator(&allocator);
    writer.GetStream().Init(memory);
    constant.Transfer(writer);
    writer.GetStream().Finish();
    return WrittenBytes(memory);
}

AvatarConstant* ReadAvatar(const std::vector<uint8_t>& bytes, RuntimeBaseAllocator& allocator)
{
    AvatarConstant* constant = AllocAvatarConstant(allocator);
    BlockedBytes source(bytes, 256);
    BinaryReadTransfer reader;
    // The reader needs the allocator before Transfer runs, because the arrays and records behind
    // the constant's pointers are created while reading.
    reader.SetUserAllocator(&allocator);
    reader.GetStream().Init(source.Provider(), 0, bytes.size());
    constant->Transfer(reader);
    reader.GetStream().End();
    return constant;
}

/// A humanoid avatar of three nodes with one joint axes, a pose, hands and index arrays.
AvatarConstant* MakeAvatar(RuntimeBaseAllocator& allocator)
{
    AvatarConstant* constant = AllocAvatarConstant(allocator);
    Skeleton* skeleton = AllocSkeleton(3, 1, allocator);
    for (int i = 0; i < 3; ++i)
    {
        // The parents are -1, 0 and 1, which makes a single chain. Node 1 alone refers to the one
        // axes entry, index 0; the others hold -1.
        skeleton->m_Node[i] = {i - 1, i == 1 ? 0 : -1};
        skeleton->m_ID[i] = 1000u + static_cast<uint32_t>(i);
    }
    skeleton->m_AxesArray[0].m_Length = 2.5f;
    skeleton->m_AxesArray[0].m_Sgn = float4(-1, 1, -1, 1);
    constant->m_AvatarSkeleton.Set(skeleton);
    SkeletonPose* pose = AllocSkeletonPose(*skeleton, allocator);
    pose->m_X[2].t = float4(1, 2, 3, 0);
    // A unit quaternion: 0.6 squared plus 0.8 squared is 1.
    pose->m_X[1].q = float4(0, 0.6f, 0, 0.8f);
    constant->m_AvatarSkeletonPose.Set(pose);
    // The allocator returns raw memory, so placement new has to run the constructor; it sets the
    // defaults, such as -1 for the bone indices that are not assigned below.
    Human* human = new (allocator.Allocate(sizeof(Human), 16)) Human();
    human->m_HumanBoneIndex[kHips] = 0;
    human->m_HumanBoneIndex[kJaw] = 2;
    human->m_HasLeftHand = 1;
    human->m_Scale = 1.75f;
    Hand* hand = new (allocator.Allocate(sizeof(Hand), 8)) Hand();
    hand->m_HandBoneIndex[14] = 2;
    human->m_LeftHand.Set(hand);
    human->m_Skeleton.Set(AllocSkeleton(2, 0, allocator));
    constant->m_Human.Set(human);
    // Human node 0 maps to avatar node 0 and human node 1 to avatar node 2. Avatar node 1 stays
    // unmapped on purpose, so that a rebuilt reverse index is {0, -1, 1} and shows a gap.
    int32_t* indices = static_cast<int32_t*>(allocator.Allocate(sizeof(int32_t) * 2, 4));
    indices[0] = 0;
    indices[1] = 2;
    constant->m_HumanSkeletonIndexCount = 2;
    constant->m_HumanSkeletonIndexArray.Set(indices);
    // A bone index of 0 or more makes the version 1 upgrade derive root-motion data; tests of the
    // other branch set it to -1.
    constant->m_RootMotionBoneIndex = 1;
    return constant;
}

// Equal bytes alone would also result if the writer left a field out both times, so single values
// from each part of the sample are compared as well.
TEST(AvatarConstant, BinaryWriteReadWriteIsByteIdentical)
{
    ChainedAllocator allocator(kMemAnimation);
    AvatarConstant* original = MakeAvatar(allocator);
    const std::vector<uint8_t> first = WriteAvatar(*original, allocator);
    AvatarConstant* copy = ReadAvatar(first, allocator);
    EXPECT_EQ(WriteAvatar(*copy, allocator), first);
    EXPECT_EQ(copy->m_AvatarSkeleton->m_NodeCount, 3u);
    EXPECT_EQ(copy->m_AvatarSkeleton->m_Node[2].m_ParentId, 1);
    EXPECT_EQ(copy->m_AvatarSkeleton->m_ID[2], 1002u);
    EXPECT_EQ(copy->m_AvatarSkeleton->m_AxesArray[0].m_Length, 2.5f);
    EXPECT_EQ(copy->m_AvatarSkeletonPose->m_X[2].t, float4(1, 2, 3, 0));
    EXPECT_EQ(copy->m_Human->m_LeftHand->m_HandBoneIndex[14], 2);
    EXPECT_EQ(copy->m_Human->m_HumanBoneIndex[kJaw], 2);
    EXPECT_EQ(copy->m_Human->m_Scale, 1.75f);
    EXPECT_EQ(copy->m_HumanSkeletonIndexArray[1], 2);
    EXPECT_EQ(copy->m_RootMotionBoneIndex, 1);
}

// Sizes are measured as a difference from an empty constant. Null pointers are written as default
// records, so the fixed part is the same on both sides and what remains is the array elements.
TEST(AvatarConstant, StreamFormsOfAxesAndTransformsKeepTheirSizes)
{
    // A skeleton's axes take 76 bytes and a pose's transforms 40 each in the stream.
    ChainedAllocator allocator(kMemAnimation);
    AvatarConstant* empty = AllocAvatarConstant(allocator);
    const size_t emptySize = WriteAvatar(*empty, allocator).size();
    AvatarConstant* withAxes = AllocAvatarConstant(allocator);
    // With zero nodes, the two axes are the sole difference: 2 * 76 = 152 bytes.
    withAxes->m_AvatarSkeleton.Set(AllocSkeleton(0, 2, allocator));
    EXPECT_EQ(WriteAvatar(*withAxes, allocator).size(), emptySize + 2 * 76);
    AvatarConstant* withPose = AllocAvatarConstant(allocator);
    // This skeleton just gives the pose its length and is not attached to the constant; otherwise
    // its nodes and IDs would add to the measured size. The pose adds 3 * 40 = 120 bytes.
    Skeleton* three = AllocSkeleton(3, 0, allocator);
    withPose->m_DefaultPose.Set(AllocSkeletonPose(*three, allocator));
    EXPECT_EQ(WriteAvatar(*withPose, allocator).size(), emptySize + 3 * 40);
}

// A generic avatar has no human, yet the stream has no way to say so: the reader gets a human with
// an empty skeleton, no hands and bone indices of -1. Code that tells generic from humanoid
// avatars after a read cannot rely on the pointer being null.
TEST(AvatarConstant, ANullHumanIsWrittenAsADefaultHumanAndReadsBackNonNull)
{
    ChainedAllocator allocator(kMemAnimation);
    AvatarConstant* generic = AllocAvatarConstant(allocator);
    const std::vector<uint8_t> bytes = WriteAvatar(*generic, allocator);
    ASSERT_FALSE(generic->m_Human.IsNull()); // filled before it was written
    AvatarConstant* copy = ReadAvatar(bytes, allocator);
    ASSERT_FALSE(copy->m_Human.IsNull());
    ASSERT_FALSE(copy->m_Human->m_Skeleton.IsNull());
    EXPECT_EQ(copy->m_Human->m_Skeleton->m_NodeCount, 0u);
    EXPECT_EQ(copy->m_Human->m_HasLeftHand, 0);
    EXPECT_EQ(copy->m_Human->m_HasRightHand, 0);
    EXPECT_EQ(copy->m_Human->m_HumanBoneIndex[3], -1);
    EXPECT_EQ(copy->m_RootMotionBoneIndex, -1);
    EXPECT_EQ(copy->m_RootMotionBoneX, xform());
}

// Byte layout of a default constant: avatar skeleton 12, two poses 4 + 4, name IDs 4, then the Human: root 40,
// skeleton 12, pose 4, two hands of 4 + 60, and its bone index count.
constexpr size_t kDefaultHumanBoneCountOffset = 12 + 4 + 4 + 4 + 40 + 12 + 4 + 64 + 64;

// A fixed array is stored as a count followed by its elements. When the stored count is above the
// capacity, the reader must still consume the surplus elements, or each later field would be read
// from the wrong place. The offset used here adds up to 208.
TEST(AvatarConstant, AStaticVectorStoredWithSurplusKeepsItsCapacityAndStaysInStep)
{
    ChainedAllocator allocator(kMemAnimation);
    AvatarConstant* generic = AllocAvatarConstant(allocator);
    std::vector<uint8_t> bytes = WriteAvatar(*generic, allocator);
    int32_t count;
    std::memcpy(&count, bytes.data() + kDefaultHumanBoneCountOffset, 4);
    // Guards the hand-computed offset: if a field before the bone indices changes size, the test
    // stops here instead of patching unrelated bytes.
    ASSERT_EQ(count, 25);
    // 27 stored bone indices: two more after the 25.
    count = 27;
    std::memcpy(bytes.data() + kDefaultHumanBoneCountOffset, &count, 4);
    const int32_t surplus[2] = {7, 8};
    // 208 + 4 + 25 * 4 = 312, the first byte after the 25 stored indices, so 7 and 8 become
    // elements 25 and 26.
    const size_t end = kDefaultHumanBoneCountOffset + 4 + 25 * 4;
    bytes.insert(bytes.begin() + static_cast<ptrdiff_t>(end), reinterpret_cast<const uint8_t*>(surplus),
                 reinterpret_cast<const uint8_t*>(surplus) + sizeof(surplus));
    AvatarConstant* copy = ReadAvatar(bytes, allocator);
    // The last slot still has its own value, so the surplus did not spill into the array. The
    // mass, the twist and the root-motion index lie after it in the stream and would be 8 bytes
    // off if the surplus had not been skipped.
    EXPECT_EQ(copy->m_Human->m_HumanBoneIndex[24], -1);
    EXPECT_FLOAT_EQ(copy->m_Human->m_HumanBoneMass[kHips], 12.0f / 82.5f);
    EXPECT_EQ(copy->m_Human->m_ArmTwist, 0.5f);
    EXPECT_EQ(copy->m_RootMotionBoneIndex, -1);
}

// A bad count must be reported and must not drive an allocation, and the constant must stay usable
// afterwards. Offset 0 is the node count of the avatar skeleton, the first field in the stream.
TEST(AvatarConstant, DamagedCountsTakeTheCorruptedPathAndLeaveValidRecords)
{
    struct Case
    {
        const char* name;
        size_t offset;
        int32_t count;
        const char* message;
    };
    const Case cases[] = {
        {"a node count far beyond the data", 0, 0x7FFFFFF0, "exceeds the"},
        {"a negative node count", 0, -3, "Negative element count -3"},
        {"a huge bone index count", kDefaultHumanBoneCountOffset, 0x40000000, "exceeds the"},
        {"a negative bone index count", kDefaultHumanBoneCountOffset, -1, "Negative element count -1"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A fresh allocator for each case keeps the block total at the end free of memory from
        // earlier cases.
        ChainedAllocator allocator(kMemAnimation);
        AvatarConstant* generic = AllocAvatarConstant(allocator);
        std::vector<uint8_t> bytes = WriteAvatar(*generic, allocator);
        // The count alone is overwritten and the buffer keeps its length, so the large counts
        // claim far more elements than there are bytes left.
        std::memcpy(bytes.data() + c.offset, &c.count, 4);
        LogCapture log;
        AvatarConstant* copy = ReadAvatar(bytes, allocator);
        EXPECT_TRUE(log.Contains(c.message)) << log.Text();
        ASSERT_FALSE(copy->m_AvatarSkeleton.IsNull());
        // The count and the pointer have to agree: either zero nodes and a null array, or some
        // nodes and an array. A nonzero count over a null array would break loops over the nodes.
        EXPECT_EQ(copy->m_AvatarSkeleton->m_NodeCount == 0, copy->m_AvatarSkeleton->m_Node.IsNull());
        ASSERT_FALSE(copy->m_Human.IsNull());
        // Nothing near the stored count was allocated.
        size_t blockBytes = 0;
        // Sums the capacity of the whole block chain, including what the written constant used.
        // Honouring 0x40000000 four-byte indices would take 4 GiB, against the 64 KiB limit
        // checked here.
        for (const ChainedAllocator::Block* block = allocator.GetFirstBlock(); block != nullptr; block = block->next)
            blockBytes += block->capacity;
        EXPECT_LT(blockBytes, 64u * 1024u);
    }
}

// m_Node and m_ID are stored with separate counts but share m_NodeCount in memory. If the ID count
// is the larger, the node array has to grow with it, or m_Node would be shorter than the count
// says.
TEST(AvatarConstant, ANodeIdCountAboveTheNodesGrowsTheNodeArray)
{
    ChainedAllocator allocator(kMemAnimation);
    AvatarConstant* generic = AllocAvatarConstant(allocator);
    std::vector<uint8_t> bytes = WriteAvatar(*generic, allocator);
    // m_Node stays empty; m_ID (at 4) claims two nodes, whose identifiers follow.
    const int32_t two = 2;
    std::memcpy(bytes.data() + 4, &two, 4);
    const uint32_t ids[2] = {11, 12};
    // The empty skeleton is three counts of 4 bytes, so the IDs go in at 8, right after their own
    // count and before the axes count.
    bytes.insert(bytes.begin() + 8, reinterpret_cast<const uint8_t*>(ids), reinterpret_cast<const uint8_t*>(ids) + sizeof(ids));
    AvatarConstant* copy = ReadAvatar(bytes, allocator);
    ASSERT_EQ(copy->m_AvatarSkeleton->m_NodeCount, 2u);
    EXPECT_EQ(copy->m_AvatarSkeleton->m_ID[1], 12u);
    EXPECT_EQ(copy->m_AvatarSkeleton->m_Node[1].m_ParentId, -1); // a node array of the shared count
}

// Calls the upgrade directly on constants in memory. Version 1 derives the root-motion skeleton,
// pose and indices as well as the reverse index, while version 3 changes nothing.
TEST(AvatarConstant, OlderVersionsDeriveRootMotionAndReverseIndices)
{
    ChainedAllocator allocator(kMemAnimation);
    AvatarConstant* version1 = MakeAvatar(allocator);
    ASSERT_TRUE(UpgradeStoredAvatarConstant(*version1, 1, allocator));
    ASSERT_FALSE(version1->m_RootMotionSkeleton.IsNull());
    EXPECT_EQ(version1->m_RootMotionSkeleton->m_NodeCount, 3u);
    EXPECT_EQ(version1->m_RootMotionSkeleton->m_ID[2], 1002u);
    EXPECT_EQ(version1->m_RootMotionSkeletonPose->m_X[2].t, float4(1, 2, 3, 0));
    ASSERT_EQ(version1->m_RootMotionSkeletonIndexCount, 3u);
    // The root-motion skeleton has the same three nodes as the avatar here, so its index array
    // maps node 2 to 2.
    EXPECT_EQ(version1->m_RootMotionSkeletonIndexArray[2], 2);
    // Reverse index: avatar node 0 <- human node 0, avatar node 2 <- human node 1, node 1 unmapped.
    ASSERT_EQ(version1->m_HumanSkeletonReverseIndexCount, 3u);
    EXPECT_EQ(version1->m_HumanSkeletonReverseIndexArray[0], 0);
    EXPECT_EQ(version1->m_HumanSkeletonReverseIndexArray[1], -1);
    EXPECT_EQ(version1->m_HumanSkeletonReverseIndexArray[2], 1);

    // With a bone index of -1 there is nothing to derive, and the upgrade still reports success.
    AvatarConstant* withoutBone = MakeAvatar(allocator);
    withoutBone->m_RootMotionBoneIndex = -1;
    ASSERT_TRUE(UpgradeStoredAvatarConstant(*withoutBone, 1, allocator));
    EXPECT_TRUE(withoutBone->m_RootMotionSkeleton.IsNull());
    EXPECT_EQ(withoutBone->m_RootMotionSkeletonIndexCount, 0u);

    // The sample has a root-motion bone and a human index array, so the empty results come from
    // the version check and not from lacking input.
    AvatarConstant* current = MakeAvatar(allocator);
    ASSERT_TRUE(UpgradeStoredAvatarConstant(*current, 3, allocator));
    EXPECT_TRUE(current->m_RootMotionSkeleton.IsNull());
    EXPECT_EQ(current->m_HumanSkeletonReverseIndexCount, 0u);
}

// The shift needs both version 1 and a stored count of 24. The two calls that fail one condition
// come first and must leave the array untouched, because the third changes it in place.
TEST(AvatarConstant, Version1HumansWith24BonesGainTheUpperChestSlot)
{
    Human human;
    // Imitates an array read from 24 stored entries: slots 0 to 23 hold 100 to 123 and slot 24 has
    // its default.
    for (int i = 0; i < kHumanBoneCount; ++i)
        human.m_HumanBoneIndex[i] = i == 24 ? -1 : 100 + i;
    int32_t before[kHumanBoneCount];
    std::memcpy(before, human.m_HumanBoneIndex, sizeof(before));
    UpgradeStoredHuman(human, 1, 25);
    EXPECT_EQ(std::memcmp(before, human.m_HumanBoneIndex, sizeof(before)), 0);
    UpgradeStoredHuman(human, 2, 24);
    EXPECT_EQ(std::memcmp(before, human.m_HumanBoneIndex, sizeof(before)), 0);
    UpgradeStoredHuman(human, 1, 24);
    // Slot 9 is the inserted one. Entries up to 8 stay, and entries 9 to 23 each move up by one,
    // so 109 goes from slot 9 to 10 and 123 from slot 23 to 24.
    EXPECT_EQ(human.m_HumanBoneIndex[8], 108);
    EXPECT_EQ(human.m_HumanBoneIndex[9], -1);
    EXPECT_EQ(human.m_HumanBoneIndex[10], 109);
    EXPECT_EQ(human.m_HumanBoneIndex[24], 123);
}

TEST(AvatarConstant, OldFieldNamesAreRegisteredAndDefaultAxesHaveNoLimits)
{
    RegisterAvatarConstantFieldNames();
    const auto skeletonNames = FindFieldNameConversions("AvatarConstant", "m_AvatarSkeleton");
    ASSERT_EQ(skeletonNames.size(), 1u);
    EXPECT_STREQ(skeletonNames[0].oldName, "m_Skeleton");
    EXPECT_EQ(FindFieldNameConversions("AvatarConstant", "m_AvatarSkeletonPose").size(), 1u);
    const Axes axes;
    EXPECT_EQ(axes.m_Type, 3u);
    EXPECT_EQ(axes.m_Length, 1.0f);
    // The minimum is above the maximum, an inverted range that stands for no limit at all.
    EXPECT_EQ(axes.m_Limit.m_Min, float4(1, 1, 1, 1));
    EXPECT_EQ(axes.m_Limit.m_Max, float4(-1, -1, -1, -1));
}
/// The stored layout of a constant (its type tree, every pointer filled first) and its bytes.
struct StoredAvatar
{
    TypeTree tree{kMemTypeTree};
    std::vector<uint8_t> bytes;

    StoredAvatar(AvatarConstant& constant, RuntimeBaseAllocator& allocator)
    {
        // The write has to come before the tree is built. It fills the null pointers, and the
        // build transfer, which gets no allocator, then descends through them to describe their
        // targets.
        bytes = WriteAvatar(constant, allocator);
        TypeTreeBuildTransfer build(tree, kNoTransferFlags, &constant, static_cast<int32_t>(sizeof(constant)));
        build.Transfer(constant, "Base");
    }
    // Searches the direct children of the root by name and returns a null iterator if there is no
    // match. Nested fields are reached from the result through FirstChild.
    TypeTreeIterator Child(const char* name) const
    {
        for (TypeTreeIterator child = tree.Root().FirstChild(); !child.IsNull(); child = child.Next())
            if (std::strcmp(child.Name(), name) == 0)
                return child;
        return TypeTreeIterator();
    }
    // Reads by the stored tree, so names and versions edited in it after construction decide how
    // the bytes are matched and upgraded. The result lives as long as the allocator.
    AvatarConstant* Read(RuntimeBaseAllocator& allocator) const
    {
        AvatarConstant* constant = AllocAvatarConstant(allocator);
        StoredReader reader(tree.Root(), bytes);
        reader->SetUserAllocator(&allocator);
        reader->Transfer(*constant, "Base");
        return constant;
    }
};

class AvatarConstantTypeTree : public TypeTreeReadTest
{
};

TEST_F(AvatarConstantTypeTree, DescribesOffsetPtrsVectorsAndVersions)
{
    ChainedAllocator allocator(kMemAnimation);
    AvatarConstant* original = MakeAvatar(allocator);
    StoredAvatar stored(*original, allocator);
    EXPECT_STREQ(stored.tree.Root().Type(), "AvatarConstant");
    EXPECT_EQ(stored.tree.Root().GetNode().m_Version, 3);
    const TypeTreeIterator skeleton = stored.Child("m_AvatarSkeleton");
    ASSERT_FALSE(skeleton.IsNull());
    EXPECT_STREQ(skeleton.Type(), "OffsetPtr");
    EXPECT_STREQ(skeleton.FirstChild().Name(), "data");
    EXPECT_STREQ(skeleton.FirstChild().Type(), "Skeleton");
    // The child of the pointer node is its data node, which carries the type and the version of
    // the target. The human has its own version, 2, separate from the constant's 3.
    const TypeTreeIterator human = stored.Child("m_Human").FirstChild();
    EXPECT_STREQ(human.Type(), "Human");
    EXPECT_EQ(human.GetNode().m_Version, 2);
    EXPECT_STREQ(stored.Child("m_RootMotionBoneX").FirstChild().Type(), "float3");
    // The mask tests a single bit, so other flags on the node do not affect the result.
    EXPECT_EQ(stored.Child("m_RootMotionBoneX").FirstChild().GetNode().m_MetaFlag & 0x200000, 0x200000);

    // Read back through the stored layout: the same constant.
    AvatarConstant* copy = stored.Read(allocator);
    EXPECT_EQ(WriteAvatar(*copy, allocator), stored.bytes);
}

// Renaming two nodes in the tree imitates data saved under the old field names. The bytes need no
// change, since names are held in the tree alone.
TEST_F(AvatarConstantTypeTree, OldFieldNamesFillTheAvatarSkeletonAndPose)
{
    // The conversions must be registered before the read; the reader uses them to match m_Skeleton
    // and m_SkeletonPose to the present fields.
    RegisterAvatarConstantFieldNames();
    ChainedAllocator allocator(kMemAnimation);
    AvatarConstant* original = MakeAvatar(allocator);
    StoredAvatar stored(*original, allocator);
    stored.tree.SetName(stored.Child("m_AvatarSkeleton"), "m_Skeleton");
    stored.tree.SetName(stored.Child("m_AvatarSkeletonPose"), "m_SkeletonPose");
    AvatarConstant* copy = stored.Read(allocator);
    ASSERT_FALSE(copy->m_AvatarSkeleton.IsNull());
    EXPECT_EQ(copy->m_AvatarSkeleton->m_NodeCount, 3u);
    EXPECT_EQ(copy->m_AvatarSkeleton->m_ID[1], 1001u);
    ASSERT_FALSE(copy->m_AvatarSkeletonPose.IsNull());
    EXPECT_EQ(copy->m_AvatarSkeletonPose->m_X[2].t, float4(1, 2, 3, 0));
}

// Runs the same upgrade through a type-tree read, where the version comes from the root node. The
// bytes keep the current layout in all four cases, so the version number alone selects the
// upgrade.
TEST_F(AvatarConstantTypeTree, StoredVersionsOneAndTwoAreUpgradedOnRead)
{
    ChainedAllocator allocator(kMemAnimation);
    struct Case
    {
        const char* name;
        uint16_t version;
        int32_t rootMotionBone;
        bool derivesRootMotion;
        bool rebuildsReverseIndex;
    };
    const Case cases[] = {
        {"version 1 with a root-motion bone", 1, 1, true, true},
        {"version 1 without a root-motion bone", 1, -1, false, true},
        {"version 2", 2, 1, false, true},
        {"version 3", 3, 1, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AvatarConstant* original = MakeAvatar(allocator);
        // Has to be set before StoredAvatar is made, because its constructor captures the bytes.
        original->m_RootMotionBoneIndex = c.rootMotionBone;
        StoredAvatar stored(*original, allocator);
        stored.tree.EditNode(stored.tree.Root()).m_Version = c.version;
        AvatarConstant* copy = stored.Read(allocator);
        // Counts are compared, not null pointers: the write filled the pointers, so a skeleton
        // that was not derived still reads back as an empty record.
        EXPECT_EQ(copy->m_RootMotionSkeletonIndexCount, c.derivesRootMotion ? 3u : 0u);
        if (c.derivesRootMotion)
        {
            EXPECT_EQ(copy->m_RootMotionSkeleton->m_NodeCount, 3u);
            EXPECT_EQ(copy->m_RootMotionSkeletonIndexArray[1], 1);
        }
        EXPECT_EQ(copy->m_HumanSkeletonReverseIndexCount, c.rebuildsReverseIndex ? 3u : 0u);
        if (c.rebuildsReverseIndex)
            EXPECT_EQ(copy->m_HumanSkeletonReverseIndexArray[2], 1);
    }
}
TEST_F(AvatarConstantTypeTree, AVersion1HumanWith24BonesIsShiftedOnRead)
{
    ChainedAllocator allocator(kMemAnimation);
    AvatarConstant* constant = AllocAvatarConstant(allocator);
    // Called for its side effect and not its bytes: the loop below needs a human that is not null.
    WriteAvatar(*constant, allocator); // fills every target
    for (int i = 0; i < kHumanBoneCount; ++i)
        constant->m_Human->m_HumanBoneIndex[i] = 100 + i;
    StoredAvatar stored(*constant, allocator);
    // 24 stored bone indices (100..123) under a version-1 Human.
    const int32_t count = 24;
    std::memcpy(stored.bytes.data() + kDefaultHumanBoneCountOffset, &count, 4);
    // 208 + 4 + 24 * 4 = 308, where the 25th index (124) starts. Its four bytes are removed to
    // match the lowered count; left in place, they would be read as the start of the next field.
    const size_t last = kDefaultHumanBoneCountOffset + 4 + 24 * 4;
    stored.bytes.erase(stored.bytes.begin() + static_cast<ptrdiff_t>(last),
                       stored.bytes.begin() + static_cast<ptrdiff_t>(last + 4));
    // The human's version is lowered and the root's stays at 3, so the bone shift runs without the
    // upgrade of the constant.
    stored.tree.EditNode(stored.Child("m_Human").FirstChild()).m_Version = 1;
    AvatarConstant* copy = stored.Read(allocator);
    EXPECT_EQ(copy->m_Human->m_HumanBoneIndex[8], 108);
    EXPECT_EQ(copy->m_Human->m_HumanBoneIndex[9], -1);
    EXPECT_EQ(copy->m_Human->m_HumanBoneIndex[10], 109);
    EXPECT_EQ(copy->m_Human->m_HumanBoneIndex[24], 123);
    EXPECT_FLOAT_EQ(copy->m_Human->m_HumanBoneMass[kHips], 12.0f / 82.5f); // the masses stay
}
} // namespace
} // namespace KinoraTests
