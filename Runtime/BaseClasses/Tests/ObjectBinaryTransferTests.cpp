// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Byte-exact binary forms of the object model's base classes, and reading them back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/BaseClasses/Tests/BinaryTransferTestSupport.h"
#include "Runtime/BaseClasses/Tests/GameObjectTestWorld.h"
#include "Runtime/BaseClasses/Tests/ObjectTestWorld.h"
#include "Runtime/Serialize/Transfer/TypeTree.h"
#include "Runtime/Serialize/Transfer/TypeTreeBuildTransfer.h"

TEST_F(GameObjectTest, BinaryFormIsComponentsLayerNameTagAndActiveByte)
{
    GameObject* gameObject = MakeGameObject("Hero");
    TestComponent* component = AddComponent<TestComponent>(gameObject, "a");
    TestBehaviour* behaviour = AddComponent<TestBehaviour>(gameObject, "b");
    gameObject->SetLayer(3);
    gameObject->SetTag(5);

    const std::vector<uint8_t> bytes = WriteObjectBytes(*gameObject, kNoTransferFlags);
    ExpectedBytes expected;
    expected.Int(2).Reference(component->GetInstanceID()).Reference(behaviour->GetInstanceID());
    expected.Int(3).String("Hero").UInt16(5).UInt8(1);
    EXPECT_EQ(bytes, expected.Get());

    GameObject* copy = CreateOwned<GameObject>();
    EXPECT_EQ(ReadObjectBytes(*copy, bytes, kNoTransferFlags), bytes.size());
    ASSERT_EQ(copy->GetComponentCount(), 2);
    EXPECT_EQ(copy->GetComponentAtIndex(0), component);
    EXPECT_EQ(copy->GetComponentAtIndex(1), behaviour);
    EXPECT_EQ(copy->GetComponentTypeIndexAtIndex(1), TypeOf<TestBehaviour>()->runtimeTypeIndex);
    EXPECT_EQ(copy->GetLayer(), 3u);
    EXPECT_STREQ(copy->GetName(), "Hero");
    EXPECT_EQ(copy->GetTag(), 5);
    EXPECT_TRUE(copy->IsSelfActive());
}

TEST_F(GameObjectTest, DuplicationBytesLeaveOutTheHierarchyLinks)
{
    GameObject* gameObject = MakeGameObject("Hero", false);
    TestBehaviour* behaviour = AddComponent<TestBehaviour>(gameObject, "b");
    behaviour->SetEnabled(false);

    EXPECT_EQ(WriteObjectBytes(*gameObject, kDuplicateWriteFlags),
              ExpectedBytes().Int(0).String("Hero").UInt16(0).UInt8(0).Get());
    // The enabled byte is padded to 4; the game-object link is left out.
    const std::vector<uint8_t> behaviourBytes = WriteObjectBytes(*behaviour, kDuplicateWriteFlags);
    EXPECT_EQ(behaviourBytes, ExpectedBytes().UInt8(0).Align().Get());

    TestBehaviour* copy = CreateOwned<TestBehaviour>();
    ReadObjectBytes(*copy, behaviourBytes, kDuplicateReadFlags);
    EXPECT_FALSE(copy->GetEnabled());
    EXPECT_EQ(copy->GetGameObjectPtr(), nullptr);
}

TEST_F(GameObjectTest, BehaviourBytesAreTheLinkThenThePaddedEnabledByte)
{
    GameObject* gameObject = MakeGameObject("Hero");
    TestBehaviour* behaviour = AddComponent<TestBehaviour>(gameObject, "b");
    const std::vector<uint8_t> bytes = WriteObjectBytes(*behaviour, kNoTransferFlags);
    EXPECT_EQ(bytes, ExpectedBytes().Reference(gameObject->GetInstanceID()).UInt8(1).Align().Get());
    ASSERT_EQ(bytes.size(), 16u);

    TestBehaviour* copy = CreateOwned<TestBehaviour>();
    EXPECT_EQ(ReadObjectBytes(*copy, bytes, kNoTransferFlags), 16u);
    EXPECT_EQ(copy->GetGameObjectPtr(), gameObject);
    EXPECT_TRUE(copy->GetEnabled());
}

TEST_F(GameObjectTest, ReferencesUnderFileReferencesGoThroughThePersistentManager)
{
    FakePersistentObjectStore store;
    GameObject* gameObject = MakeGameObject("Hero");
    TestComponent* component = AddComponent<TestComponent>(gameObject, "a");
    store.fileObjects.push_back({gameObject->GetInstanceID(), TypeOf<GameObject>(), 0x0102030405060708});

    const std::vector<uint8_t> bytes = WriteObjectBytes(*component, kTransferFileReferences);
    EXPECT_EQ(bytes, ExpectedBytes().Int(1).Int64(0x0102030405060708).Get());

    TestComponent* copy = CreateOwned<TestComponent>();
    ReadObjectBytes(*copy, bytes, kTransferFileReferences);
    EXPECT_EQ(copy->GetGameObjectPtr(), gameObject);
    EXPECT_EQ(store.calls.back(), "FileReferenceToInstanceID 1 72623859790382856");
}

TEST_F(GameObjectTest, ReferencesWithoutAFileReferenceWriteTwelveZeroBytesUnderFileReferences)
{
    FakePersistentObjectStore store;
    GameObject* gameObject = MakeGameObject("Loose");
    TestComponent* component = AddComponent<TestComponent>(gameObject, "a");
    EXPECT_EQ(WriteObjectBytes(*component, kTransferFileReferences), std::vector<uint8_t>(12, 0));
    EXPECT_EQ(store.calls.back(), "InstanceIDToFileReference " + std::to_string(gameObject->GetInstanceID()));
}

TEST_F(GameObjectTest, ReferencesReadWithoutFileReferencesTakeTheFirstFourBytesAndDropThePathID)
{
    GameObject* gameObject = MakeGameObject("Hero");
    const std::vector<uint8_t> bytes = ExpectedBytes().Int(gameObject->GetInstanceID()).Int64(0x0102030405060708).Get();
    TestComponent* copy = CreateOwned<TestComponent>();
    EXPECT_EQ(ReadObjectBytes(*copy, bytes, kNoTransferFlags), 12u);
    EXPECT_EQ(copy->GetGameObjectPtr(), gameObject);
}

TEST(NamedObject, BinaryFormIsTheNameAndReadsBack)
{
    TestAsset* asset = CreateTestObject<TestAsset>();
    asset->SetName("Rock5");
    const std::vector<uint8_t> bytes = WriteObjectBytes(*asset, kNoTransferFlags);
    EXPECT_EQ(bytes, ExpectedBytes().String("Rock5").Get());
    EXPECT_EQ(bytes.size(), 12u);

    TestAsset* copy = CreateTestObject<TestAsset>();
    EXPECT_EQ(ReadObjectBytes(*copy, bytes, kNoTransferFlags), 12u);
    EXPECT_STREQ(copy->GetName(), "Rock5");
    DeleteObjectInstance(copy);
    DeleteObjectInstance(asset);
}

TEST(GameManager, ManagersWriteNoBytes)
{
    TestGlobalManager* manager = CreateTestObject<TestGlobalManager>();
    EXPECT_TRUE(WriteObjectBytes(*manager, kNoTransferFlags).empty());
    DeleteObjectInstance(manager);
}

TEST_F(GameObjectTest, TypeTreeHasTheVersionSizesAndInheritedFlagsOfTheGameObjectForm)
{
    GameObject* gameObject = MakeGameObject("Hero");
    // clang-format off
    const std::vector<std::string> expected = {
        "0 Base GameObject -1 8000 v6",
        "1 m_Component vector -1 8041 v1",
        "2 Array Array -1 4041 v1",
        "3 size int 4 41 v1",
        "3 data ComponentPair 12 41 v1",
        "4 component PPtr<Component> 12 41 v1",
        "5 m_FileID int 4 41 v1",
        "5 m_PathID SInt64 8 41 v1",
        "1 m_Layer unsigned int 4 0 v1",
        "1 m_Name string -1 8000 v1",
        "2 Array Array -1 4001 v1",
        "3 size int 4 1 v1",
        "3 data char 1 1 v1",
        "1 m_Tag UInt16 2 0 v1",
        "1 m_IsActive bool 1 0 v1",
    };
    // clang-format on
    EXPECT_EQ(DescribeTypeTree(*gameObject, kNoTransferFlags), expected);
}

TEST_F(GameObjectTest, TypeTreeOfABehaviourAlignsAfterTheEnabledByte)
{
    GameObject* gameObject = MakeGameObject("Hero");
    TestBehaviour* behaviour = AddComponent<TestBehaviour>(gameObject, "b");
    // clang-format off
    const std::vector<std::string> expected = {
        "0 Base TestBehaviour 13 8000 v1",
        "1 m_GameObject PPtr<GameObject> 12 41 v1",
        "2 m_FileID int 4 41 v1",
        "2 m_PathID SInt64 8 41 v1",
        "1 m_Enabled UInt8 1 4101 v1",
    };
    // clang-format on
    EXPECT_EQ(DescribeTypeTree(*behaviour, kNoTransferFlags), expected);
}

TEST(PPtr, TypeTreeOfAReferenceCarriesTheReferenceFlagsOnBothFields)
{
    PPtr<TestThing> reference;
    TypeTree tree(kMemTypeTree);
    TypeTreeBuildTransfer transfer(tree, kNoTransferFlags, &reference, sizeof(reference));
    transfer.Transfer(reference, "m_Target");
    ASSERT_EQ(tree.GetNodeCount(), 3u);
    const TypeTreeIterator target = tree.Root();
    EXPECT_STREQ(target.Type(), "PPtr<TestThing>");
    EXPECT_EQ(target.GetNode().m_ByteSize, 12);
    for (TypeTreeIterator field = target.FirstChild(); !field.IsNull(); field = field.Next())
    {
        SCOPED_TRACE(field.Name());
        EXPECT_EQ(field.GetNode().m_MetaFlag, 0x800001);
    }
}

TEST_F(GameObjectTest, RemappingVisitsComponentsAndRefreshesTheirTypeIndices)
{
    GameObject* gameObject = MakeGameObject("Hero");
    TestComponent* component = AddComponent<TestComponent>(gameObject, "a");
    TestBehaviour* replacement = CreateOwned<TestBehaviour>();

    RecordingRemapFunctor look;
    look.remap = {{component->GetInstanceID(), replacement->GetInstanceID()}};
    RemapObject(*gameObject, look, kNoTransferFlags, false);
    ASSERT_EQ(look.seen.size(), 1u);
    EXPECT_EQ(look.seen[0].first, component->GetInstanceID());
    EXPECT_EQ(look.seen[0].second, 65u);
    EXPECT_EQ(gameObject->GetComponentAtIndex(0), component);

    RecordingRemapFunctor rewrite;
    rewrite.remap = look.remap;
    RemapObject(*gameObject, rewrite, kNoTransferFlags, true);
    EXPECT_EQ(gameObject->GetComponentAtIndex(0), replacement);
    EXPECT_EQ(gameObject->GetComponentTypeIndexAtIndex(0), TypeOf<TestBehaviour>()->runtimeTypeIndex);
    // Put the real component back so that the fixture tears the world down as it built it.
    rewrite.remap = {{replacement->GetInstanceID(), component->GetInstanceID()}};
    RemapObject(*gameObject, rewrite, kNoTransferFlags, true);
    EXPECT_EQ(gameObject->GetComponentAtIndex(0), component);
}

TEST_F(GameObjectTest, RemappingAComponentLinkToAnotherClassStoresNull)
{
    GameObject* gameObject = MakeGameObject("Hero");
    TestComponent* component = CreateOwned<TestComponent>();
    TestComponent* notAGameObject = CreateOwned<TestComponent>();
    RecordingRemapFunctor functor;
    functor.remap = {{0, gameObject->GetInstanceID()}};
    RemapObject(*component, functor, kNoTransferFlags, true);
    EXPECT_EQ(component->GetGameObjectPtr(), gameObject);
    EXPECT_EQ(functor.seen[0].second, 65u);

    functor.remap = {{gameObject->GetInstanceID(), notAGameObject->GetInstanceID()}};
    RemapObject(*component, functor, kNoTransferFlags, true);
    EXPECT_EQ(component->GetGameObjectPtr(), nullptr);

    // Duplication's remap pass leaves the link out.
    functor.seen.clear();
    RemapObject(*component, functor, kDuplicateRemapFlags, true);
    EXPECT_TRUE(functor.seen.empty());
}
