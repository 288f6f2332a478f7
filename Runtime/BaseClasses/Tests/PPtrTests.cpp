// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/Tests/ObjectTestWorld.h"
#include "Runtime/Serialize/Json/JsonWriteTransfer.h"
#include "Runtime/Utilities/BasicString.h"

// Checks how PPtr turns a stored instance ID into an object and how that ID is written to and read
// from a LocalFileReference. The fake persistent store is set up before the references are used
// and records the requests it gets, so the tests can tell an answer found in memory from one the
// store had to give. Objects the tests create or load are deleted by the tests themselves.
TEST(PPtr, NullReferenceDereferencesToNullWithoutLookup)
{
    FakePersistentObjectStore store;
    PPtr<TestThing> reference;
    EXPECT_EQ(static_cast<TestThing*>(reference), nullptr);
    reference = static_cast<TestThing*>(nullptr);
    EXPECT_EQ(reference.GetInstanceID(), 0);
    EXPECT_EQ(static_cast<TestThing*>(reference), nullptr);
    EXPECT_TRUE(store.calls.empty());
}

TEST(PPtr, ReferenceToDestroyedRuntimeObjectGivesNullAndLoadsNothing)
{
    FakePersistentObjectStore store;
    TestThing* thing = CreateTestObject<TestThing>();
    PPtr<TestThing> reference = thing;
    EXPECT_EQ(reference.GetInstanceID(), thing->GetInstanceID());
    EXPECT_EQ(static_cast<TestThing*>(reference), thing);
    EXPECT_EQ(reference->GetInstanceID(), thing->GetInstanceID());
    // The reference outlives its object here. The conversion has to look the ID up again at each
    // use, since a remembered pointer would now dangle.
    DeleteObjectInstance(thing);
    EXPECT_EQ(static_cast<TestThing*>(reference), nullptr);
    EXPECT_TRUE(store.calls.empty());
}

TEST(PPtr, ReferenceToFileObjectLoadsItOnFirstUse)
{
    FakePersistentObjectStore store;
    store.fileObjects.push_back({320, TypeOf<TestAsset>(), 5});
    PPtr<TestAsset> reference(320);
    TestAsset* asset = reference;
    ASSERT_NE(asset, nullptr);
    EXPECT_EQ(asset->GetInstanceID(), 320);
    EXPECT_EQ(static_cast<TestAsset*>(reference), asset);
    // Two conversions but one request: the second finds the object the first one loaded.
    EXPECT_EQ(store.calls.size(), 1u);
    DeleteObjectInstance(asset);
}

TEST(PPtr, ComparesByInstanceID)
{
    EXPECT_TRUE(PPtr<TestThing>(-20) == PPtr<TestThing>(-20));
    EXPECT_FALSE(PPtr<TestThing>(-20) == PPtr<TestThing>(-22));
    // IDs compare as signed numbers, so -22 sorts before -20.
    EXPECT_TRUE(PPtr<TestThing>(-22) < PPtr<TestThing>(-20));
}

TEST(PPtr, WithoutFileReferencesTheInstanceIDIsWrittenAndReadBack)
{
    FakePersistentObjectStore store;
    const LocalFileReference written = InstanceIDToSerializedReference(-48, false);
    // The whole instance ID travels in the file ID field, sign included, and the path ID stays 0.
    EXPECT_EQ(written.m_FileID, -48);
    EXPECT_EQ(written.m_PathID, 0);
    // The path ID is ignored on reading.
    const LocalFileReference read = {-48, 0x1122334455667788};
    EXPECT_EQ(SerializedReferenceToInstanceID(read, false), -48);
    EXPECT_TRUE(store.calls.empty());
}

TEST(PPtr, WithFileReferencesThePersistentManagerTranslates)
{
    FakePersistentObjectStore store;
    store.fileObjects.push_back({410, TypeOf<TestAsset>(), 9});
    const LocalFileReference written = InstanceIDToSerializedReference(410, true);
    // The ID 410 becomes file 1 and path 9, the path being the third value of the entry added
    // above.
    EXPECT_EQ(written.m_FileID, 1);
    EXPECT_EQ(written.m_PathID, 9);
    EXPECT_EQ(SerializedReferenceToInstanceID(written, true), 410);
    // Null references stay {0, 0} and 0 without asking.
    const LocalFileReference none = InstanceIDToSerializedReference(0, true);
    EXPECT_EQ(none.m_FileID, 0);
    EXPECT_EQ(none.m_PathID, 0);
    EXPECT_EQ(SerializedReferenceToInstanceID(none, true), 0);
    // One request for writing 410 and one for reading it back; the null pair adds none.
    EXPECT_EQ(store.calls.size(), 2u);
}

TEST(PPtr, DirectReferenceOfTheWrongClassResolvesToNull)
{
    TestAsset* asset = CreateTestObject<TestAsset>();
    TestThingA* thing = CreateTestObject<TestThingA>();
    // The object exists but is no TestThing, so the class check has to turn it into null instead
    // of a wrongly typed pointer. The two checks below show that a derived class passes.
    EXPECT_EQ(ResolveDirectReference<TestThing>(asset->GetInstanceID(), false), nullptr);
    EXPECT_EQ(ResolveDirectReference<TestThing>(thing->GetInstanceID(), false), thing);
    EXPECT_EQ(ResolveDirectReference<NamedObject>(asset->GetInstanceID(), false), asset);
    EXPECT_EQ(ResolveDirectReference<TestThing>(0, false), nullptr);
    DeleteObjectInstance(asset);
    DeleteObjectInstance(thing);
}

TEST(PPtr, JsonFormIsTheFileIDAndPathIDPairInEitherNumbering)
{
    FakePersistentObjectStore store;
    store.fileObjects.push_back({410, TypeOf<TestAsset>(), 9});
    struct Case
    {
        TransferFlags flags;
        TransferMetaFlags metaFlags;
        const char* expected;
    };
    // The same reference gives three forms: the bare instance ID without file references, the
    // translated pair with them, and the path ID as 16 hex digits, lowest byte first, so 9 becomes
    // 09 followed by seven zero bytes.
    const Case cases[] = {
        {kNoTransferFlags, kNoMetaFlags, R"({"p":{"m_FileID":410,"m_PathID":0}})"},
        {kTransferFileReferences, kNoMetaFlags, R"({"p":{"m_FileID":1,"m_PathID":9}})"},
        {kTransferFileReferences, kHex64MetaFlag, R"({"p":{"m_FileID":1,"m_PathID":"0900000000000000"}})"},
    };
    for (const Case& c : cases)
    {
        PPtr<TestAsset> reference(410);
        JsonWriteTransfer transfer(c.flags);
        transfer.Transfer(reference, "p", c.metaFlags);
        core::string json;
        transfer.OutputToString(json, 0);
        EXPECT_STREQ(json.c_str(), c.expected);
    }
}
