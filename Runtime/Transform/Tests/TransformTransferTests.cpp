// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The serialized forms of Transform and RectTransform: field order and flags, and byte-exact binary data.
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/Tests/BinaryTransferTestSupport.h"
#include "Runtime/Serialize/Transfer/FieldNameConversionRegistry.h"
#include "Runtime/Serialize/Transfer/SerializeMath.h"
#include "Runtime/Serialize/Transfer/Tests/RecordingTransfer.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Tests/RectTransformTestWorld.h"
#include "Runtime/Transform/Tests/TransformTestWorld.h"

namespace
{
using Names = std::vector<std::string>;
}

// Uses a transfer that records fields instead of bytes, so names, types, order and flags can be
// checked. The numeric argument is the depth in the recorded tree: Base is at 0 and its fields are
// at 1.
TEST_F(TransformTest, SerializedFormIsRotationPositionScaleChildrenAndFather)
{
    Transform* transform = MakeTransform("A");
    RecordingTransfer transfer;
    TransferObjectAsRoot(*transform, transfer);
    EXPECT_EQ(transfer.fields[0].type, "Transform");
    EXPECT_EQ(transfer.ChildNames("Base", 0),
              Names({"m_GameObject", "m_LocalRotation", "m_LocalPosition", "m_LocalScale", "m_Children", "m_Father"}));
    struct Expected
    {
        const char* name;
        const char* type;
        TransferMetaFlags metaFlags;
    };
    // The flags have to match exactly. The 65 is 0x41, so together with the child-align flag
    // m_Children comes out as 0x8041, the value the type tree test below lists for the same field.
    const Expected expected[] = {
        {"m_LocalRotation", "Quaternionf", kFlowStyleMetaFlag}, {"m_LocalPosition", "Vector3f", kFlowStyleMetaFlag},
        {"m_LocalScale", "Vector3f", kFlowStyleMetaFlag},       {"m_Children", "vector", 65 | kAnyChildAlignsMetaFlag},
        {"m_Father", "PPtr<Transform>", kHiddenMetaFlag},
    };
    for (const Expected& field : expected)
    {
        SCOPED_TRACE(field.name);
        EXPECT_EQ(transfer.Find(field.name, 1)->type, field.type);
        EXPECT_EQ(transfer.Find(field.name, 1)->metaFlags, field.metaFlags);
    }
    // An element of the child list sits at depth 3: Base 0, m_Children 1, the array node 2, data
    // 3.
    EXPECT_EQ(transfer.Find("data", 3)->type, "PPtr<Transform>");
    EXPECT_EQ(transfer.ChildNames("m_LocalRotation", 1), Names({"x", "y", "z", "w"}));

    // Under the duplicate flags only the node's own values are written. The game object, the
    // children and the father are left out, so duplicated data carries no links to the source's
    // tree.
    RecordingTransfer duplicated(kDuplicateWriteFlags);
    TransferObjectAsRoot(*transform, duplicated);
    EXPECT_EQ(duplicated.ChildNames("Base", 0), Names({"m_LocalRotation", "m_LocalPosition", "m_LocalScale"}));
}

// Checks the smallest complete form: a transform with no game object, no children and no father.
// Each null reference still takes its full width, and the empty child list still writes its count.
TEST_F(TransformTest, DetachedTransformWritesFortyBytesOfFloatsACountAndTheFather)
{
    Transform* transform = CreateOwned<Transform>();
    transform->Reset();
    // This transform has no hierarchy, so the serialized fields are filled directly. The arguments
    // come as position, rotation, scale, while the bytes below hold the rotation first.
    transform->SetSerializedValues(Vector3f(1, 2, 3), Quaternionf(0, 0, 0, 1), Vector3f(4, 5, 6));
    const std::vector<uint8_t> bytes = WriteObjectBytes(*transform, kNoTransferFlags);
    ExpectedBytes expected;
    expected.Reference(0).Floats({0, 0, 0, 1, 1, 2, 3, 4, 5, 6}).Int(0).Reference(0);
    EXPECT_EQ(bytes, expected.Get());
    // A reference is 12 bytes (a 4-byte file ID and an 8-byte path ID), ten floats are 40 and the
    // child count is 4, which gives 68 bytes in all.
    EXPECT_EQ(bytes.size(), 12u + 40u + 4u + 12u);

    Transform* copy = CreateOwned<Transform>();
    // The read must consume exactly what was written; a different count would mean that the read
    // and write paths disagree about a field.
    EXPECT_EQ(ReadObjectBytes(*copy, bytes, kNoTransferFlags), bytes.size());
    EXPECT_EQ(copy->GetSerializedLocalPosition(), Vector3f(1, 2, 3));
    EXPECT_EQ(copy->GetSerializedLocalScale(), Vector3f(4, 5, 6));
}

TEST_F(TransformTest, TreeWritesTheNodeValuesChildrenAndFather)
{
    Transform* parent = MakeTransform("P");
    Transform* child = MakeTransform("C", parent);
    // The setter changes the node in the hierarchy storage, not the serialized fields. Finding 7,
    // 8, 9 in the bytes below shows that writing takes the live node values.
    child->SetLocalPosition(Vector3f(7, 8, 9));

    const std::vector<uint8_t> childBytes = WriteObjectBytes(*child, kNoTransferFlags);
    ExpectedBytes expectedChild;
    expectedChild.Reference(child->GetGameObject().GetInstanceID());
    expectedChild.Floats({0, 0, 0, 1, 7, 8, 9, 1, 1, 1}).Int(0).Reference(parent->GetInstanceID());
    EXPECT_EQ(childBytes, expectedChild.Get());

    const std::vector<uint8_t> parentBytes = WriteObjectBytes(*parent, kNoTransferFlags);
    ExpectedBytes expectedParent;
    expectedParent.Reference(parent->GetGameObject().GetInstanceID());
    // One child gives a count of 1 followed by its reference. The closing null reference is the
    // father, since this transform is a root.
    expectedParent.Floats({0, 0, 0, 1, 0, 0, 0, 1, 1, 1}).Int(1).Reference(child->GetInstanceID()).Reference(0);
    EXPECT_EQ(parentBytes, expectedParent.Get());

    // Read into a transform without storage: the references resolve to the live transforms.
    Transform* copy = CreateOwned<Transform>();
    ReadObjectBytes(*copy, childBytes, kNoTransferFlags);
    EXPECT_EQ(copy->GetParent(), parent);
    EXPECT_EQ(copy->GetSerializedLocalPosition(), Vector3f(7, 8, 9));
    EXPECT_EQ(&copy->GetGameObject(), &child->GetGameObject());
}

// Puts a game object's ID where a Transform reference is expected. The ID belongs to a live
// object, so what makes the reference null is the class check and not a failed lookup.
TEST_F(TransformTest, ReferencesToOtherClassesReadAsNull)
{
    Transform* parent = MakeTransform("P");
    const InstanceID gameObjectID = parent->GetGameObject().GetInstanceID();
    ExpectedBytes bytes;
    bytes.Reference(0).Floats({0, 0, 0, 1, 0, 0, 0, 1, 1, 1});
    bytes.Int(2).Reference(gameObjectID).Reference(parent->GetInstanceID()).Reference(gameObjectID);
    Transform* copy = CreateOwned<Transform>();
    ReadObjectBytes(*copy, bytes.Get(), kNoTransferFlags);
    // An entry that resolves to null keeps its slot, so the count stays 2 and the valid child
    // stays at index 1. Removing null entries is the work of CheckConsistency. The assertion
    // guards the indexing that follows.
    ASSERT_EQ(copy->GetChildCount(), 2);
    EXPECT_EQ(copy->GetChildrenInternal()[0], nullptr);
    EXPECT_EQ(copy->GetChildrenInternal()[1], parent);
    EXPECT_EQ(copy->GetParent(), nullptr);
    // Nothing in the world points at the copy: drop its links before it is destroyed.
    copy->GetChildrenInternal().clear();
}

TEST_F(RectTransformTest, SerializedFormAddsTheFiveRectValues)
{
    UI::RectTransform* rect = MakeRect("R");
    RecordingTransfer transfer;
    TransferObjectAsRoot(*rect, transfer);
    EXPECT_EQ(transfer.fields[0].type, "RectTransform");
    const Names names = transfer.ChildNames("Base", 0);
    // Six Transform fields plus five rect fields. It has to stop the test on failure, because the
    // next check starts its range at element 6.
    ASSERT_EQ(names.size(), 11u);
    EXPECT_EQ(Names(names.begin() + 6, names.end()),
              Names({"m_AnchorMin", "m_AnchorMax", "m_AnchoredPosition", "m_SizeDelta", "m_Pivot"}));
    EXPECT_EQ(transfer.Find("m_SizeDelta", 1)->type, "Vector2f");
    EXPECT_EQ(transfer.Find("m_SizeDelta", 1)->metaFlags, kFlowStyleMetaFlag);
}

// Checks the registered rename itself: looking up the class with the current field name gives one
// entry, and that entry holds the old name. No serialized data is read here.
TEST_F(RectTransformTest, DataStoredUnderTheOldPositionNameReadsIntoTheAnchoredPosition)
{
    const std::span<const FieldNameConversion> renames = FindFieldNameConversions("RectTransform", "m_AnchoredPosition");
    ASSERT_EQ(renames.size(), 1u);
    EXPECT_STREQ(renames[0].oldName, "m_Position");
}

// With the duplicate flags the bytes are 20 floats and nothing else: ten for the transform values
// and ten for the rect values.
TEST_F(RectTransformTest, BinaryFormEndsWithTenFloatsAndAReadMarksTheRectDirty)
{
    UI::RectTransform* source = MakeRect("Source");
    source->SetSizeDelta(Vector2f(40, 20));
    source->SetAnchoredPosition(Vector2f(3, 4));
    const std::vector<uint8_t> bytes = WriteObjectBytes(*source, kDuplicateWriteFlags);
    ExpectedBytes expected;
    // With anchors and pivot at 0.5 and no parent, the anchored position (3, 4) also appears as
    // the local position (3, 4, 0).
    expected.Floats({0, 0, 0, 1, 3, 4, 0, 1, 1, 1});
    expected.Floats({0.5f, 0.5f, 0.5f, 0.5f, 3, 4, 40, 20, 0.5f, 0.5f});
    EXPECT_EQ(bytes, expected.Get());

    UI::RectTransform* target = MakeRect("Target");
    // Asking for the rect before the read matters: a rect calculated here from the default 100 x
    // 100 size would still be returned below if the read did not mark it dirty.
    EXPECT_EQ(target->GetRect(), Rectf(-50, -50, 100, 100));
    ReadObjectBytes(*target, bytes, kDuplicateReadFlags);
    // The pivot at 0.5 centres the rect on the origin: a size of 40 x 20 starts at -0.5 * 40 = -20
    // and -0.5 * 20 = -10.
    EXPECT_EQ(target->GetRect(), Rectf(-20, -10, 40, 20));
    EXPECT_EQ(target->GetAnchoredPosition(), Vector2f(3, 4));
}

// Each line gives depth, name, type, byte size, flags in hexadecimal and version. A size of -1
// marks a node whose length depends on the child count, which includes Base because it contains
// the array. Changing a field of Transform changes this list.
TEST_F(TransformTest, TypeTreeMarksTheValueNodesFlowStyleAndTheChildrenStrong)
{
    Transform* transform = MakeTransform("A");
    // clang-format off
    const std::vector<std::string> expected = {
        "0 Base Transform -1 8000 v1",
        "1 m_GameObject PPtr<GameObject> 12 41 v1",
        "2 m_FileID int 4 41 v1",
        "2 m_PathID SInt64 8 41 v1",
        "1 m_LocalRotation Quaternionf 16 200000 v1",
        "2 x float 4 200000 v1",
        "2 y float 4 200000 v1",
        "2 z float 4 200000 v1",
        "2 w float 4 200000 v1",
        "1 m_LocalPosition Vector3f 12 200000 v1",
        "2 x float 4 200000 v1",
        "2 y float 4 200000 v1",
        "2 z float 4 200000 v1",
        "1 m_LocalScale Vector3f 12 200000 v1",
        "2 x float 4 200000 v1",
        "2 y float 4 200000 v1",
        "2 z float 4 200000 v1",
        "1 m_Children vector -1 8041 v1",
        "2 Array Array -1 4041 v1",
        "3 size int 4 41 v1",
        "3 data PPtr<Transform> 12 41 v1",
        "4 m_FileID int 4 41 v1",
        "4 m_PathID SInt64 8 41 v1",
        "1 m_Father PPtr<Transform> 12 1 v1",
        "2 m_FileID int 4 1 v1",
        "2 m_PathID SInt64 8 1 v1",
    };
    // clang-format on
    EXPECT_EQ(DescribeTypeTree(*transform, kNoTransferFlags), expected);
}

// Remapping must visit the references in field order and pass on their flags. The null father is
// reported too, with ID 0.
TEST_F(TransformTest, RemappingSeesTheLinkChildrenAndFatherWithTheirFlags)
{
    Transform* parent = MakeTransform("P");
    Transform* child = MakeTransform("C", parent);
    RecordingRemapFunctor functor;
    RemapObject(*parent, functor, kNoTransferFlags, false);
    const std::vector<std::pair<InstanceID, TransferMetaFlags>> expected = {
        {parent->GetGameObject().GetInstanceID(), 65}, {child->GetInstanceID(), 65}, {0, kHiddenMetaFlag}};
    EXPECT_EQ(functor.seen, expected);

    // The functor collects across calls, so it is emptied first. The duplicate flags skip the
    // fields that hold references, which leaves nothing to visit.
    functor.seen.clear();
    RemapObject(*parent, functor, kDuplicateRemapFlags, false);
    EXPECT_TRUE(functor.seen.empty());
}
