// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Serialize/SerializedFile/SerializedAssetFile.h"
#include "Runtime/Serialize/SerializedFile/SerializedAssetFileWriter.h"
#include "Runtime/Serialize/SerializedFile/SerializedFileFormat.h"
#include "Runtime/Serialize/SerializedFile/Tests/SerializedFileTestSupport.h"
#include "Runtime/Serialize/Transfer/TypeTree.h"
#include "Runtime/Serialize/Transfer/TypeTreeBuildTransfer.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Builds small serialized files, opens them and reads single objects back, checking the values,
// the out parameters, the log and the read mode kept on the type entry. Most tests go through a
// writer and WriteAndOpen; one lays out its metadata by hand to get an older format version. A
// type entry starts undecided, and the first read that may compare the stored layout with the
// running one settles it as binary or guided. Byte order counts as well: a big-endian file goes
// through its type tree even when the layouts are equal. An opened file has to be released by the
// test.
class SerializedAssetFileObjectsTest : public SerializedFileTest
{
protected:
    // The script class name function is set through a free function and would outlive the test
    // that set it. Clearing it here also covers a test that left early at a failed ASSERT.
    void TearDown() override
    {
        SetScriptClassNameFunction(nullptr);
        SerializedFileTest::TearDown();
    }

    // Returns an open file that the caller has to Release, or null if opening failed. The checks
    // are EXPECT because ASSERT works only in functions returning void, so callers test the
    // pointer themselves before using it.
    SerializedAssetFile* WriteAndOpen(const SerializedAssetFileWriter& writer, TransferFlags options = kNoTransferFlags)
    {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        EXPECT_TRUE(writer.Write(bytes));
        // Starts at 99 so that a result the open call never wrote fails the comparison below.
        int result = 99;
        SerializedAssetFile* file = OpenBytes(std::vector<uint8_t>(bytes.begin(), bytes.end()), &result, options);
        EXPECT_EQ(result, kSerializedFileOpenOK);
        return file;
    }

    /// A file holding objects 5 ("first", 17, 1.5) and 9 ("second", -4, 0.25) of the test class.
    SerializedAssetFile* OpenTwoObjects(TransferFlags options = kNoTransferFlags)
    {
        SerializedAssetFileWriter writer(kMemSerialization);
        SerializedFileTestObject first(kMemBaseObject);
        first.m_Value = 17;
        first.m_Scale = 1.5f;
        first.m_Name = "first";
        SerializedFileTestObject second(kMemBaseObject);
        second.m_Value = -4;
        second.m_Scale = 0.25f;
        second.m_Name = "second";
        // Both objects are of one class and share one type entry, which is why the tests look at
        // GetTypes()[0] for either of them. The IDs go in ascending order, the order an object
        // table must have to be opened.
        EXPECT_TRUE(writer.AddObject(5, first));
        EXPECT_TRUE(writer.AddObject(9, second));
        return WriteAndOpen(writer, options);
    }

    /// Data `bytes` of `size` under a type entry of class `type` (tree from the test class, or none).
    SerializedAssetFile* OpenOneObject(const Type* type, const std::vector<uint8_t>& bytes, bool withTree)
    {
        SerializedAssetFileWriter writer(kMemSerialization);
        writer.SetHasTypeTrees(withTree);
        TypeTree tree(kMemTypeTree);
        BuildTestObjectTree(tree);
        SerializedType entry;
        // The class may be unregistered or null, so a test can store the bytes under a class other
        // than that of the object it reads them into.
        entry.m_Type = type;
        // The entry only points at the local tree, so the tree has to live until the write below
        // is done. It does, since both happen in this function.
        entry.m_StoredTypeTree = &tree;
        const int32_t index = writer.AddType(entry);
        EXPECT_TRUE(writer.AddObjectData(1, index, bytes.data(), static_cast<uint32_t>(bytes.size())));
        return WriteAndOpen(writer, kTransferBuiltinResource); // no engine-version check for files without trees
    }
};

// The test object's data: 4 bytes value, 4 bytes scale, string "ab" (4 + 2 + 2 padding).
std::vector<uint8_t> TestObjectBytes(size_t extra)
{
    ByteBuilder data;
    // Align pads to a multiple of four: 4 + 4 + 4 + 2 gives 14 bytes, padded to 16. The extra
    // zeros come after that, so extra = 4 makes 20 bytes, of which a read of the test class takes
    // 16.
    data.Put(int32_t(3)).Put(2.0f).Put(int32_t(2)).Put('a').Put('b').Align().Zeros(extra);
    return data.Get();
}
} // namespace

TEST_F(SerializedAssetFileObjectsTest, ObjectsReadBackThroughTheBinaryReadWhenTheLayoutIsUnchanged)
{
    SerializedAssetFile* file = OpenTwoObjects();
    ASSERT_NE(file, nullptr);
    // Reads 9 before 5, so a read that depended on table order, or on where the read before it had
    // stopped, would give wrong values.
    for (int64_t localID : {9, 5})
    {
        SCOPED_TRACE(localID);
        SerializedFileTestObject object(kMemBaseObject);
        TypeTree* tree = nullptr;
        // Starts as the opposite of the expected value, so the check below also shows that
        // ReadObject wrote it.
        bool guided = true;
        LogCapture log;
        file->ReadObject(localID, 1, true, &tree, &guided, object);
        EXPECT_TRUE(log.Text().empty()) << log.Text();
        EXPECT_FALSE(guided);
        // The caller gets the type entry's own tree, the same pointer and not a copy, for both
        // objects.
        EXPECT_EQ(tree, file->GetTypes()[0].m_StoredTypeTree);
        EXPECT_TRUE(object.IsPersistent());
        EXPECT_EQ(object.m_LastReadFlags, kTransferSerializedFileOption | kTransferFileReferences | kTransferOnLoadingThread);
        EXPECT_EQ(object.m_Value, localID == 5 ? 17 : -4);
        EXPECT_FLOAT_EQ(object.m_Scale, localID == 5 ? 1.5f : 0.25f);
        EXPECT_STREQ(object.m_Name.c_str(), localID == 5 ? "first" : "second");
        EXPECT_EQ(object.GetHideFlags(), 0u);
    }
    // The mode is undecided when a file has been opened. The reads above compared the stored tree
    // with the running layout, found them equal and left the answer on the shared entry.
    EXPECT_EQ(file->GetTypes()[0].m_ReadMode, kSerializedTypeReadBinary);

    // Mode 0 leaves out the loading-thread flag; persistent false clears the bit.
    SerializedFileTestObject object(kMemBaseObject);
    // The bit has to be on beforehand. It is off on a fresh object, so a read that never touched
    // it would pass as well.
    object.SetIsPersistent(true);
    TypeTree* tree = nullptr;
    bool guided = false;
    file->ReadObject(5, 0, false, &tree, &guided, object);
    EXPECT_EQ(object.m_LastReadFlags, kTransferSerializedFileOption | kTransferFileReferences);
    EXPECT_FALSE(object.IsPersistent());
    file->Release();
}

// For an ID that is not in the table ReadObject sets guided to false and does nothing else: the
// tree pointer, the object's value and its persistent bit stay as the caller had them. No layout
// is compared either, so the type's read mode remains undecided.
TEST_F(SerializedAssetFileObjectsTest, UnknownLocalIDLeavesEverythingButTheFlag)
{
    SerializedAssetFile* file = OpenTwoObjects();
    ASSERT_NE(file, nullptr);
    SerializedFileTestObject object(kMemBaseObject);
    object.m_Value = 99;
    TypeTree marker(kMemTypeTree);
    // Points at a real tree and not at null, so a ReadObject that cleared the pointer for an
    // unknown ID would be noticed.
    TypeTree* tree = &marker;
    bool guided = true;
    file->ReadObject(6, 1, true, &tree, &guided, object);
    EXPECT_FALSE(guided);
    EXPECT_EQ(tree, &marker);
    EXPECT_EQ(object.m_Value, 99);
    EXPECT_FALSE(object.IsPersistent());
    EXPECT_EQ(file->GetTypes()[0].m_ReadMode, kSerializedTypeReadUndecided);
    file->Release();
}

TEST_F(SerializedAssetFileObjectsTest, ObjectTableQueries)
{
    SerializedAssetFile* file = OpenTwoObjects();
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(file->HasObject(5));
    EXPECT_FALSE(file->HasObject(7));
    EXPECT_EQ(file->GetTypeOfObject(9), TypeOf<SerializedFileTestObject>());
    EXPECT_EQ(file->GetTypeOfObject(10), nullptr);
    EXPECT_EQ(file->GetHighestLocalID(), 9);
    const Type* type = nullptr;
    // Object 5 has no script, which GetObjectInfo reports as file ID -1 and path ID 0. The fives
    // put in first show that both fields are really written.
    LocalFileReference script{5, 5};
    MemLabelId label = kMemDefault;
    EXPECT_FALSE(file->GetObjectInfo(4, &type, &script, &label));
    ASSERT_TRUE(file->GetObjectInfo(5, &type, &script, &label));
    EXPECT_EQ(type, TypeOf<SerializedFileTestObject>());
    EXPECT_EQ(script.m_FileID, -1);
    EXPECT_EQ(script.m_PathID, 0);
    EXPECT_EQ(label, kMemSerialization);
    file->Release();

    // Only classes with a factory are listed; an empty table has highest ID 0.
    SerializedAssetFileWriter writer(kMemSerialization);
    SerializedType unknown;
    // ID 7777 gets a type object but has no factory. Its object 2 is therefore in the table and
    // yet missing from the list of creatable objects.
    unknown.m_Type = GetTypeRegistry().GetOrCreateUnregisteredType(7777);
    SerializedType known;
    known.m_Type = TypeOf<SerializedFileTestObject>();
    const int32_t unknownIndex = writer.AddType(unknown);
    const int32_t knownIndex = writer.AddType(known);
    // "abcd" is not a complete object of the test class. It need not be, as the objects of this
    // file are listed by class and not read.
    ASSERT_TRUE(writer.AddObjectData(1, knownIndex, "abcd", 4));
    ASSERT_TRUE(writer.AddObjectData(2, unknownIndex, "abcd", 4));
    ASSERT_TRUE(writer.AddObjectData(3, knownIndex, "abcd", 4));
    file = WriteAndOpen(writer);
    ASSERT_NE(file, nullptr);
    dynamic_array<int64_t> ids(kMemTempAlloc);
    // An ID put in first shows that ListCreatableObjects appends: 100 stays in front, then come 1
    // and 3.
    ids.push_back(100);
    file->ListCreatableObjects(ids);
    EXPECT_EQ(std::vector<int64_t>(ids.begin(), ids.end()), (std::vector<int64_t>{100, 1, 3}));
    file->Release();

    SerializedAssetFileWriter empty(kMemSerialization);
    file = WriteAndOpen(empty);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->GetHighestLocalID(), 0);
    file->Release();
}

// After a binary read ReadObject compares the bytes taken with the stored size and words its
// message by the class of the type entry: registered, unregistered or none. The object read into
// is of the test class in each case, so 16 bytes are taken, while the stored size is 16, 20 or 24.
TEST_F(SerializedAssetFileObjectsTest, SizeMismatchesAreReportedByClass)
{
    struct Case
    {
        const char* name;
        const Type* type;
        size_t extra;
        const char* message; // empty: no message
    };
    const Case cases[] = {
        {"exact", TypeOf<SerializedFileTestObject>(), 0, ""},
        {"builtin", TypeOf<SerializedFileTestObject>(), 4,
         "Mismatched serialization in the builtin class 'SerializedFileTestObject'. (Read 16 bytes but expected 20 bytes)"},
        {"unregistered", GetTypeRegistry().GetOrCreateUnregisteredType(7777), 8,
         "Mismatched serialization in the unknown class with type id '7777'. (Read 16 bytes but expected 24 bytes)"},
        {"no class", nullptr, 4, "Mismatched serialization in an unknown class. (Read 16 bytes but expected 20 bytes)"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SerializedAssetFile* file = OpenOneObject(c.type, TestObjectBytes(c.extra), false);
        ASSERT_NE(file, nullptr);
        SerializedFileTestObject object(kMemBaseObject);
        TypeTree* tree = nullptr;
        bool guided = true;
        LogCapture log;
        file->ReadObject(1, 1, true, &tree, &guided, object);
        EXPECT_FALSE(guided);
        // The file was written without trees, so there is no layout to compare or to hand back.
        // The size check is what remains to notice that a class has changed.
        EXPECT_EQ(tree, nullptr);
        // The object keeps what was read.
        EXPECT_EQ(object.m_Value, 3);
        EXPECT_STREQ(object.m_Name.c_str(), "ab");
        if (c.message[0] == '\0')
            EXPECT_TRUE(log.Text().empty()) << log.Text();
        else
            EXPECT_TRUE(log.Contains(c.message)) << log.Text();
        file->Release();
    }
}

TEST_F(SerializedAssetFileObjectsTest, ReadingPastTheStoredSizeIsCaughtByTheStream)
{
    // 12 bytes stored: the string's characters lie past the object. Its count is more than the bytes left, so
    // the string reads as empty with an error naming the file, the read ends at the stored size and no
    // mismatch follows.
    std::vector<uint8_t> bytes = TestObjectBytes(0);
    // Keeps the value, the scale and the string's count of 2. These take all 12 bytes, which is
    // why the message speaks of 0 bytes left.
    bytes.resize(12);
    SerializedAssetFile* file = OpenOneObject(TypeOf<SerializedFileTestObject>(), bytes, false);
    ASSERT_NE(file, nullptr);
    SerializedFileTestObject object(kMemBaseObject);
    TypeTree* tree = nullptr;
    bool guided = false;
    LogCapture log;
    file->ReadObject(1, 1, true, &tree, &guided, object);
    EXPECT_TRUE(log.Contains("/file' exceeds the 0 bytes left")) << log.Text();
    EXPECT_FALSE(log.Contains("Mismatched serialization")) << log.Text();
    EXPECT_EQ(object.m_Value, 3);
    EXPECT_TRUE(object.m_Name.empty());
    file->Release();
}

// Script behaviours have a mismatch message of their own, which names the script if the function
// set below can tell it. The test script reads one 4-byte integer where two are stored, so both
// rounds report 4 bytes against 8.
TEST_F(SerializedAssetFileObjectsTest, ScriptBehaviourMismatchNamesTheScriptWhenItIsKnown)
{
    const std::vector<uint8_t> bytes = ByteBuilder().Put(int32_t(5)).Put(int32_t(6)).Get();
    for (bool known : {false, true})
    {
        SCOPED_TRACE(known);
        // The plus turns the first lambda into a plain function pointer. The two lambdas have
        // different types, and without it the conditional would have no common type to convert
        // them to.
        SetScriptClassNameFunction(known ? +[](Object&, core::string& name) {
            name = "Game.Jumper";
            return true;
        }
                                         : +[](Object&, core::string&) { return false; });
        SerializedAssetFile* file = OpenOneObject(TypeOf<SerializedFileTestScript>(), bytes, false);
        ASSERT_NE(file, nullptr);
        SerializedFileTestScript script(kMemBaseObject);
        TypeTree* tree = nullptr;
        bool guided = false;
        LogCapture log;
        file->ReadObject(1, 1, true, &tree, &guided, script);
        // The mismatch is reported but does not undo the read: the script keeps the first of the
        // two stored integers.
        EXPECT_EQ(script.m_Value, 5);
        const std::string message = std::string("A script behaviour (") +
                                    (known ? "probably Game.Jumper?" : "script unknown or not yet loaded") +
                                    ") has a different serialization layout when loading. (Read 4 bytes but expected 8 "
                                    "bytes)\nDid you #ifdef KORVA_EDITOR a section of your serialized properties in any "
                                    "of your scripts?";
        EXPECT_TRUE(log.Contains(message.c_str())) << log.Text();
        file->Release();
    }
}

// The option given when the file is opened reaches the read flags of its objects and makes
// ReadObject set their hide flags to 63. The same objects from a file opened without it have hide
// flags 0.
TEST_F(SerializedAssetFileObjectsTest, ObjectsOfBuiltinResourceFilesGetHideFlags63)
{
    SerializedAssetFile* file = OpenTwoObjects(kTransferBuiltinResource);
    ASSERT_NE(file, nullptr);
    SerializedFileTestObject object(kMemBaseObject);
    TypeTree* tree = nullptr;
    bool guided = false;
    file->ReadObject(9, 1, true, &tree, &guided, object);
    EXPECT_EQ(object.GetHideFlags(), 63u);
    // Masked because other read flags are set beside this one.
    EXPECT_EQ(object.m_LastReadFlags & kTransferBuiltinResource, kTransferBuiltinResource);
    EXPECT_EQ(object.m_Value, -4);
    file->Release();
}

// Swapped data is read by way of the type tree, and this file has none. ReadObject then leaves the
// object's values alone and logs nothing, but still marks it persistent, so the persistent bit
// does not tell whether any data was read.
TEST_F(SerializedAssetFileObjectsTest, BigEndianFileWithoutTypeTreesReadsNothing)
{
    SerializedAssetFileWriter writer(kMemSerialization);
    writer.SetBigEndian(true);
    writer.SetHasTypeTrees(false);
    SerializedType entry;
    entry.m_Type = TypeOf<SerializedFileTestObject>();
    // These bytes are little-endian although the file is big-endian. It makes no difference here,
    // since the object's data is not read.
    const std::vector<uint8_t> bytes = TestObjectBytes(0);
    ASSERT_TRUE(writer.AddObjectData(1, writer.AddType(entry), bytes.data(), static_cast<uint32_t>(bytes.size())));
    SerializedAssetFile* file = WriteAndOpen(writer, kTransferBuiltinResource);
    ASSERT_NE(file, nullptr);
    SerializedFileTestObject object(kMemBaseObject);
    object.m_Value = 41;
    TypeTree* tree = nullptr;
    bool guided = true;
    LogCapture log;
    file->ReadObject(1, 1, true, &tree, &guided, object);
    EXPECT_FALSE(guided);
    EXPECT_EQ(object.m_Value, 41);
    EXPECT_TRUE(object.IsPersistent());
    EXPECT_TRUE(log.Text().empty()) << log.Text();
    file->Release();
}

TEST_F(SerializedAssetFileObjectsTest, GenerateTypeTreeForObjectReplacesTheTreeContent)
{
    TypeTree tree(kMemTypeTree);
    // Gives the tree an old name and an old child node. If generating added to the content instead
    // of replacing it, the node count would no longer equal that of a fresh tree.
    tree.SetName(tree.Root(), "stale");
    tree.AddChildNode(tree.Root());
    SerializedFileTestObject object(kMemBaseObject);
    GenerateTypeTreeForObject(object, tree, kNoTransferFlags);
    TypeTree expected(kMemTypeTree);
    BuildTestObjectTree(expected);
    EXPECT_TRUE(TypeTreeEqual(tree.Root(), expected.Root()));
    EXPECT_EQ(tree.GetNodeCount(), expected.GetNodeCount());
    EXPECT_STREQ(tree.Root().Name(), "Base");
    EXPECT_STREQ(tree.Root().Type(), "SerializedFileTestObject");
}

namespace
{
// The test class as an older build stored it: an extra leading field, no scale.
struct OldTestObjectLayout
{
    // Returns the running class's name, so that the two trees differ in their fields and not in
    // their root type.
    static const char* GetTypeString() { return "SerializedFileTestObject"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // The order of these calls is the stored order and has to agree with OldLayoutBytes, which
        // writes the same fields by hand.
        transfer.Transfer(m_Old, "m_Old");
        transfer.Transfer(m_Value, "m_Value");
        transfer.Transfer(m_Name, "m_Name");
    }
    int32_t m_Old = 77;
    int32_t m_Value = 12;
    core::string m_Name = "xyz";
};

// The old layout's data: in big-endian order by hand, little-endian through the binary write transfer.
std::vector<uint8_t> OldLayoutBytes(bool bigEndian, size_t extra)
{
    ByteBuilder data(bigEndian);
    // One chain serves both byte orders; just the order of bytes within the integers changes. 4 +
    // 4 + 4 + 3 gives 15 bytes, padded to 16, and extra = 8 makes 24.
    data.Put(int32_t(77)).Put(int32_t(12)).Put(int32_t(3)).Put('x').Put('y').Put('z').Align().Zeros(extra);
    return data.Get();
}
} // namespace

// The stored layout has m_Old in front and no scale, so reading it in the running order would take
// 77 for the value. The guided read follows the stored tree instead: m_Old is passed over, m_Value
// gets 12 and m_Name gets "xyz", in either byte order.
TEST_F(SerializedAssetFileObjectsTest, ChangedLayoutsAndBigEndianFilesTakeTheGuidedRead)
{
    OldTestObjectLayout old;
    TypeTree oldTree(kMemTypeTree);
    TypeTreeBuildTransfer build(oldTree, kNoTransferFlags, &old, sizeof(old));
    // Gives the root the name "Base", the name it also has in a generated tree. One tree serves
    // both rounds, because it describes the layout and not the byte order.
    build.Transfer(old, "Base");

    for (bool bigEndian : {false, true})
    {
        SCOPED_TRACE(bigEndian);
        SerializedAssetFileWriter writer(kMemSerialization);
        writer.SetBigEndian(bigEndian);
        SerializedType entry;
        entry.m_Type = TypeOf<SerializedFileTestObject>();
        entry.m_StoredTypeTree = &oldTree;
        const int32_t index = writer.AddType(entry);
        // The second object carries 8 bytes more than the guided read takes: no message for a short read.
        for (int64_t localID : {1, 2})
        {
            const std::vector<uint8_t> bytes = OldLayoutBytes(bigEndian, localID == 2 ? 8 : 0);
            ASSERT_TRUE(writer.AddObjectData(localID, index, bytes.data(), static_cast<uint32_t>(bytes.size())));
        }
        SerializedAssetFile* file = WriteAndOpen(writer);
        ASSERT_NE(file, nullptr);
        for (int64_t localID : {1, 2})
        {
            SerializedFileTestObject object(kMemBaseObject);
            object.m_Scale = 9.0f;
            TypeTree* tree = nullptr;
            bool guided = false;
            LogCapture log;
            file->ReadObject(localID, 1, true, &tree, &guided, object);
            EXPECT_TRUE(log.Text().empty()) << log.Text();
            EXPECT_TRUE(guided);
            EXPECT_EQ(tree, file->GetTypes()[0].m_StoredTypeTree);
            // The object is reset once for a guided read. That reset leaves the scale alone, or
            // the 9.0 set above would be gone.
            EXPECT_EQ(object.m_Resets, 1);
            EXPECT_EQ(object.m_Value, 12);
            EXPECT_FLOAT_EQ(object.m_Scale, 9.0f); // not stored: kept
            EXPECT_STREQ(object.m_Name.c_str(), "xyz");
            EXPECT_TRUE(object.IsPersistent());
            TransferFlags expected = kTransferSerializedFileOption | kTransferFileReferences | kTransferOnLoadingThread;
            // The object sees in its flags that its data is being swapped. This is the one
            // difference between the rounds.
            if (bigEndian)
                expected |= kTransferSwapByteOrder;
            EXPECT_EQ(object.m_LastReadFlags, expected);
        }
        EXPECT_EQ(file->GetTypes()[0].m_ReadMode, kSerializedTypeReadGuided);
        file->Release();
    }
}

// The read mode records how the layouts compare, not which path a read takes. Equal layouts give
// the binary mode, and the byte order alone then sends this read through the tree. Code that wants
// to know how an object was read has to look at guided.
TEST_F(SerializedAssetFileObjectsTest, BigEndianFilesUseTheGuidedReadEvenForAnUnchangedLayout)
{
    SerializedAssetFileWriter writer(kMemSerialization);
    writer.SetBigEndian(true);
    TypeTree tree(kMemTypeTree);
    BuildTestObjectTree(tree);
    SerializedType entry;
    entry.m_Type = TypeOf<SerializedFileTestObject>();
    entry.m_StoredTypeTree = &tree;
    // The builder is told to write big-endian, so -8 is stored as FF FF FF F8 in hex. The string
    // makes 4 + 4 + 4 + 1 = 13 bytes, padded to 16.
    const std::vector<uint8_t> bytes = ByteBuilder(true).Put(int32_t(-8)).Put(0.5f).Put(int32_t(1)).Put('q').Align().Get();
    ASSERT_TRUE(writer.AddObjectData(4, writer.AddType(entry), bytes.data(), static_cast<uint32_t>(bytes.size())));
    SerializedAssetFile* file = WriteAndOpen(writer);
    ASSERT_NE(file, nullptr);
    SerializedFileTestObject object(kMemBaseObject);
    TypeTree* stored = nullptr;
    bool guided = false;
    file->ReadObject(4, 1, true, &stored, &guided, object);
    EXPECT_TRUE(guided);
    EXPECT_EQ(file->GetTypes()[0].m_ReadMode, kSerializedTypeReadBinary); // equal layout, swapped data
    EXPECT_EQ(object.m_Value, -8);
    EXPECT_FLOAT_EQ(object.m_Scale, 0.5f);
    EXPECT_STREQ(object.m_Name.c_str(), "q");
    file->Release();
}

TEST_F(SerializedAssetFileObjectsTest, TypesTakenFromObjectEntriesAlwaysUseTheGuidedRead)
{
    // Version 15: the type entry is stored under class -1, so it takes its class from the object entry and
    // may not be compared, although its tree equals the running one.
    TypeTree tree(kMemTypeTree);
    BuildTestObjectTree(tree);
    const std::vector<uint8_t> data = TestObjectBytes(0);
    ByteBuilder m;
    m.Text(kSerializedFileEngineVersion).Put(uint32_t(9)).Put(uint8_t(1));
    m.Put(int32_t(1)).Put(int32_t(-1)).Words(0, 0, 0, 0).Words(0, 0, 0, 0).Tree(tree);
    // One object with local ID 1 at data position 0. Its 32-bit type field is all ones, that is
    // -1, and so leads to the type entry stored under class -1; the class it really has follows in
    // 16 bits.
    m.Put(int32_t(1)).Align().Put(int64_t(1)).Put(uint32_t(0)).Put(uint32_t(data.size())).Put(uint32_t(0xFFFFFFFFu));
    m.Put(int16_t(kTestObjectClassID)).Put(int16_t(-1)).Put(uint8_t(0));
    m.Put(int32_t(0)).Put(int32_t(0)).Text("");
    int result = 99;
    SerializedAssetFile* file = OpenBytes(MakeFileBytes(15, false, m.Get(), data), &result);
    ASSERT_EQ(result, kSerializedFileOpenOK);
    EXPECT_EQ(file->GetTypes()[0].m_CompareAllowed, 0);
    EXPECT_EQ(file->GetTypeOfObject(1), TypeOf<SerializedFileTestObject>());
    SerializedFileTestObject object(kMemBaseObject);
    TypeTree* stored = nullptr;
    bool guided = false;
    file->ReadObject(1, 1, true, &stored, &guided, object);
    EXPECT_TRUE(guided);
    // Since comparing is not allowed, no read can settle the mode. It stays undecided and the
    // object is read by the tree, which gives the right values whether or not the layouts agree.
    EXPECT_EQ(file->GetTypes()[0].m_ReadMode, kSerializedTypeReadUndecided);
    EXPECT_EQ(object.m_Value, 3);
    EXPECT_STREQ(object.m_Name.c_str(), "ab");
    file->Release();
}
