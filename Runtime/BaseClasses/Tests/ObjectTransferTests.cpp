// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The serialized forms of the object model's base classes, checked through a describing transfer that records
// every field in order.
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/BaseClasses/Tests/GameObjectTestWorld.h"
#include "Runtime/BaseClasses/Tests/ObjectTestWorld.h"
#include "Runtime/Serialize/Transfer/SerializeEngineTypes.h"
#include "Runtime/Serialize/Transfer/Tests/RecordingTransfer.h"
#include "Runtime/Serialize/Transfer/Tests/StoredFieldsReadTransfer.h"

namespace
{
using Names = std::vector<std::string>;

// Checks the stored layout of game objects, components, references and managers in both
// directions. For writing, this helper runs an object through a recording transfer, which yields a
// flat list of fields with names, types, depths and flags, starting with a root called "Base" at
// depth 0. For reading, tests fill a transfer with values keyed by dotted field paths, run an
// object through it and inspect the resulting state. Instance IDs serve as the m_FileID of a
// reference there, so the referenced objects must exist before the read.
template <class T> RecordingTransfer DescribeObject(T& object, TransferFlags flags = kNoTransferFlags)
{
    RecordingTransfer transfer(flags);
    TransferObjectAsRoot(object, transfer);
    return transfer;
}
} // namespace

TEST_F(GameObjectTest, SerializedFormListsComponentsLayerNameTagAndActiveFlag)
{
    GameObject* gameObject = MakeGameObject("Hero");
    RecordingTransfer transfer = DescribeObject(*gameObject);
    const RecordingTransfer::Field& root = transfer.fields[0];
    EXPECT_EQ(root.name, "Base");
    EXPECT_EQ(root.type, "GameObject");
    EXPECT_EQ(root.version, 6);
    // The names are compared in sequence, so reordering the fields fails here just as adding or
    // removing one does.
    EXPECT_EQ(transfer.ChildNames("Base", 0), Names({"m_Component", "m_Layer", "m_Name", "m_Tag", "m_IsActive"}));

    struct Expected
    {
        const char* name;
        int depth;
        const char* type;
        TransferMetaFlags metaFlags;
    };
    // Depth follows nesting: the pair sits at 3, its reference at 4 and the two IDs at 5. The
    // align flag on Array at depth 2 shows up on its parent m_Component as
    // kAnyChildAlignsMetaFlag.
    const Expected expected[] = {
        {"m_Component", 1, "vector", 65 | kAnyChildAlignsMetaFlag},
        {"Array", 2, "Array", kAlignBytesMetaFlag},
        {"data", 3, "ComponentPair", 0},
        {"component", 4, "PPtr<Component>", 0},
        {"m_FileID", 5, "int", kHiddenMetaFlag},
        {"m_PathID", 5, "SInt64", kHiddenMetaFlag},
        {"m_Layer", 1, "unsigned int", 0},
        {"m_Name", 1, "string", kAnyChildAlignsMetaFlag},
        {"m_Tag", 1, "UInt16", 0},
        {"m_IsActive", 1, "bool", 0},
    };
    for (const Expected& field : expected)
    {
        SCOPED_TRACE(field.name);
        const RecordingTransfer::Field* found = transfer.Find(field.name, field.depth);
        // Stops the test at the first field not found, since the next lines dereference it.
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->type, field.type);
        EXPECT_EQ(found->metaFlags, field.metaFlags);
    }
}

TEST_F(GameObjectTest, DuplicationLeavesOutComponentListAndGameObjectLink)
{
    GameObject* gameObject = MakeGameObject("Hero");
    TestComponent* component = AddComponent<TestComponent>(gameObject, "a");

    // The write side drops the component list and the read side below drops the link back, so a
    // duplicate takes neither reference from the stored data.
    RecordingTransfer gameObjectTransfer = DescribeObject(*gameObject, kDuplicateWriteFlags);
    EXPECT_EQ(gameObjectTransfer.ChildNames("Base", 0), Names({"m_Layer", "m_Name", "m_Tag", "m_IsActive"}));

    RecordingTransfer componentTransfer = DescribeObject(*component);
    EXPECT_EQ(componentTransfer.fields[0].type, "TestComponent");
    EXPECT_EQ(componentTransfer.ChildNames("Base", 0), Names({"m_GameObject"}));
    const RecordingTransfer::Field* link = componentTransfer.Find("m_GameObject", 1);
    EXPECT_EQ(link->type, "PPtr<GameObject>");
    EXPECT_EQ(link->metaFlags, kStrongReferenceMetaFlag | kHiddenMetaFlag);
    EXPECT_EQ(componentTransfer.ChildNames("m_GameObject", 1), Names({"m_FileID", "m_PathID"}));

    RecordingTransfer duplicated = DescribeObject(*component, kDuplicateReadFlags);
    // TestComponent adds no fields of its own, so without the link nothing is left under the root.
    EXPECT_TRUE(duplicated.ChildNames("Base", 0).empty());
}

TEST_F(GameObjectTest, BehaviourAddsAlignedEnabledByte)
{
    GameObject* gameObject = MakeGameObject("Hero");
    TestBehaviour* behaviour = AddComponent<TestBehaviour>(gameObject, "b");
    RecordingTransfer transfer = DescribeObject(*behaviour);
    EXPECT_EQ(transfer.ChildNames("Base", 0), Names({"m_GameObject", "m_Enabled"}));
    const RecordingTransfer::Field* enabled = transfer.Find("m_Enabled", 1);
    EXPECT_EQ(enabled->type, "UInt8");
    EXPECT_EQ(enabled->metaFlags, 257u | kAlignBytesMetaFlag);
    // The alignment of m_Enabled is passed up to the root, which carries no other flag.
    EXPECT_EQ(transfer.fields[0].metaFlags, kAnyChildAlignsMetaFlag);
}

TEST(PPtr, SerializedFormIsFileAndPathIDWithReferenceFlags)
{
    // The ID needs no object behind it, because describing the reference writes out only its form.
    PPtr<TestThing> reference(-40);
    RecordingTransfer transfer;
    // Transferred directly and not as a root object, so m_Target takes depth 0 and its two IDs
    // depth 1.
    transfer.Transfer(reference, "m_Target");
    EXPECT_EQ(transfer.fields[0].type, "PPtr<TestThing>");
    EXPECT_EQ(transfer.ChildNames("m_Target", 0), Names({"m_FileID", "m_PathID"}));
    EXPECT_EQ(transfer.Find("m_FileID", 1)->type, "int");
    EXPECT_EQ(transfer.Find("m_PathID", 1)->type, "SInt64");
    EXPECT_EQ(transfer.Find("m_FileID", 1)->metaFlags, 0x800001u);
    EXPECT_EQ(transfer.Find("m_PathID", 1)->metaFlags, 0x800001u);
}

TEST(NamedObject, SerializedFormIsTheNameAsString)
{
    TestAsset* asset = CreateTestObject<TestAsset>();
    asset->SetName("Rock");
    RecordingTransfer transfer = DescribeObject(*asset);
    EXPECT_EQ(transfer.fields[0].type, "TestAsset");
    EXPECT_EQ(transfer.ChildNames("Base", 0), Names({"m_Name"}));
    EXPECT_EQ(transfer.Find("m_Name", 1)->type, "string");
    EXPECT_EQ(transfer.Find("m_Name", 1)->metaFlags, kHiddenMetaFlag | kAnyChildAlignsMetaFlag);
    // Created without a fixture, so the test has to delete it itself.
    DeleteObjectInstance(asset);
}

TEST(GameManager, ManagersSerializeNoFieldsOfTheirOwn)
{
    TestGlobalManager* manager = CreateTestObject<TestGlobalManager>();
    RecordingTransfer transfer = DescribeObject(*manager);
    // The single entry is the root itself.
    ASSERT_EQ(transfer.fields.size(), 1u);
    EXPECT_EQ(transfer.fields[0].name, "Base");
    EXPECT_EQ(transfer.fields[0].type, "TestGlobalManager");
    DeleteObjectInstance(manager);
}

TEST_F(GameObjectTest, ReadingResolvesComponentsAndRejectsOtherClasses)
{
    GameObject* gameObject = CreateOwned<GameObject>();
    TestComponent* component = CreateOwned<TestComponent>();
    GameObject* notAComponent = CreateOwned<GameObject>();

    StoredFieldsReadTransfer transfer;
    // Selects the current layout, where each list element holds its reference under "component".
    transfer.versions["Base"] = 6;
    transfer.values["Base.m_Component.Array.data[0].component.m_FileID"] = component->GetInstanceID();
    // Refers to an existing object that is not a component. The entry keeps its place in the list
    // but reads as null with type index 0, so the count is still 2.
    transfer.values["Base.m_Component.Array.data[1].component.m_FileID"] = notAComponent->GetInstanceID();
    transfer.values["Base.m_Layer"] = 9;
    transfer.values["Base.m_Tag"] = 5;
    transfer.values["Base.m_IsActive"] = 1;
    transfer.strings["Base.m_Name"] = "Loaded";
    TransferObjectAsRoot(*gameObject, transfer);

    // Must hold before the entries are accessed by index.
    ASSERT_EQ(gameObject->GetComponentCount(), 2);
    EXPECT_EQ(gameObject->GetComponentAtIndex(0), component);
    EXPECT_EQ(gameObject->GetComponentTypeIndexAtIndex(0), TypeOf<TestComponent>()->runtimeTypeIndex);
    EXPECT_EQ(gameObject->GetComponentAtIndex(1), nullptr);
    EXPECT_EQ(gameObject->GetComponentTypeIndexAtIndex(1), 0u);
    EXPECT_EQ(gameObject->GetLayer(), 9u);
    EXPECT_EQ(gameObject->GetTag(), 5);
    EXPECT_TRUE(gameObject->IsSelfActive());
    EXPECT_STREQ(gameObject->GetName(), "Loaded");
}

TEST_F(GameObjectTest, VersionFourComponentPairsAreAppendedWithTheirOwnTypeIndex)
{
    GameObject* gameObject = CreateOwned<GameObject>();
    TestComponentDerived* component = CreateOwned<TestComponentDerived>();

    StoredFieldsReadTransfer transfer;
    // In this layout each element is a pair of "first", a class ID, and "second", the reference.
    transfer.versions["Base"] = 4;
    transfer.values["Base.m_Component.Array.data[0].first"] = 114; // a class ID that is not trusted
    // A null reference adds no entry in this version, so only the second pair arrives and it
    // becomes index 0.
    transfer.values["Base.m_Component.Array.data[0].second.m_FileID"] = 0;
    transfer.values["Base.m_Component.Array.data[1].first"] = 4;
    transfer.values["Base.m_Component.Array.data[1].second.m_FileID"] = component->GetInstanceID();
    TransferObjectAsRoot(*gameObject, transfer);

    ASSERT_EQ(gameObject->GetComponentCount(), 1);
    EXPECT_EQ(gameObject->GetComponentAtIndex(0), component);
    // The index comes from the referenced object's own class and not from the 4 stored beside it.
    EXPECT_EQ(gameObject->GetComponentTypeIndexAtIndex(0), TypeOf<TestComponentDerived>()->runtimeTypeIndex);
    // No m_IsActive was supplied, and the game object stays inactive.
    EXPECT_FALSE(gameObject->IsSelfActive());
}

TEST_F(GameObjectTest, VersionThreeMakesPersistentGameObjectsActive)
{
    for (bool persistent : {false, true})
    {
        SCOPED_TRACE(persistent ? "persistent" : "run-time");
        GameObject* gameObject = CreateOwned<GameObject>();
        gameObject->SetIsPersistent(persistent);
        StoredFieldsReadTransfer transfer;
        transfer.versions["Base"] = 3;
        // Stored as inactive in both rounds. The run-time object keeps that value, while the
        // persistent one becomes active regardless of it.
        transfer.values["Base.m_IsActive"] = 0;
        TransferObjectAsRoot(*gameObject, transfer);
        EXPECT_EQ(gameObject->IsSelfActive(), persistent);
        // Cleared so that the later deletion is not handled as that of a persistent object.
        gameObject->SetIsPersistent(false);
    }
}

TEST_F(GameObjectTest, ComponentLinkToAnotherClassReadsAsNull)
{
    GameObject* gameObject = CreateOwned<GameObject>();
    TestComponent* component = CreateOwned<TestComponent>();
    TestComponent* other = CreateOwned<TestComponent>();

    StoredFieldsReadTransfer transfer;
    transfer.values["Base.m_GameObject.m_FileID"] = gameObject->GetInstanceID();
    TransferObjectAsRoot(*component, transfer);
    // Establishes a valid link first, so the null after the second read shows that the old pointer
    // was replaced and not merely never set.
    EXPECT_EQ(component->GetGameObjectPtr(), gameObject);

    // Names a live object of the wrong class: a component where a game object is needed.
    transfer.values["Base.m_GameObject.m_FileID"] = other->GetInstanceID();
    TransferObjectAsRoot(*component, transfer);
    EXPECT_EQ(component->GetGameObjectPtr(), nullptr);
}

// A read can set the own active flag after the cached answer was filled: only the awake after a file read recomputes
// it, and the game object then joins the active list its tag selects.
TEST_F(GameObjectTest, AwakeningAfterAFileReadRecomputesTheCachedActiveState)
{
    for (int32_t mode : {kAwakeModeCreatedOrCloned, kAwakeModeFromFile})
    {
        SCOPED_TRACE(mode);
        GameObject* gameObject = CreateOwned<GameObject>();
        // This query is needed for the test: it fills the cache with "inactive" before the read
        // changes the flag underneath it.
        EXPECT_FALSE(gameObject->IsActiveInHierarchy());
        StoredFieldsReadTransfer transfer;
        transfer.versions["Base"] = 6;
        // The tag decides which active list the object joins, here the tagged one.
        transfer.values["Base.m_Tag"] = 3;
        transfer.values["Base.m_IsActive"] = 1;
        TransferObjectAsRoot(*gameObject, transfer);

        gameObject->AwakeAfterLoad(mode);

        const bool fromFile = mode == kAwakeModeFromFile;
        // After kAwakeModeCreatedOrCloned the cached "inactive" is still returned, although the
        // object's own flag now says active.
        EXPECT_EQ(gameObject->IsActiveInHierarchy(), fromFile);
        const GameObjectList& tagged = GameObject::GetActiveGameObjects(kActiveTaggedList);
        // A game object that has just become active is expected at the end of the list. The null
        // test comes first because the list may be empty.
        EXPECT_EQ(tagged.GetLast() != nullptr && tagged.GetLast()->GetOwner() == gameObject, fromFile);
    }
}
