// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Serialize/SerializedFile/SerializedAssetFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/TypeRegistry.h"

#include "Runtime/Serialize/SerializedFile/ExternalFileReference.h"
#include "Runtime/Serialize/SerializedFile/SerializedAssetFileWriter.h"
#include "Runtime/Serialize/SerializedFile/SerializedFileFormat.h"
#include "Runtime/Serialize/SerializedFile/Tests/SerializedFileTestSupport.h"
#include "Runtime/Serialize/Transfer/TypeTree.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Opens serialized files of format versions 8 to 17 and checks the result code, the tables read
// and the messages logged. Some files come from SerializedAssetFileWriter; others are metadata put
// together field by field and passed to MakeFileBytes. Order, width and padding of the fields
// depend on the version, so hand-built metadata has to fit the version number given with it. The
// tests of damaged files change one thing in a file that would otherwise open, which ties the
// refusal to that change.
class SerializedAssetFileTest : public SerializedFileTest
{
protected:
    /// Metadata of a version 17 file with one type entry (class `classID`, no tree) and one object of 4
    /// bytes at data position 0, in the given byte order.
    static std::vector<uint8_t> SmallMetadata17(bool bigEndian, int32_t classID = kTestObjectClassID)
    {
        ByteBuilder m(bigEndian);
        // The text has to be the running engine's version. The file holds an object and no type
        // trees, and such a file is refused under another version unless it is opened as a builtin
        // resource.
        m.Text(kSerializedFileEngineVersion).Put(uint32_t(9)).Put(uint8_t(0));
        m.Put(int32_t(1)).Put(classID).Put(uint8_t(0)).Put(int16_t(-1)).Words(0, 0, 0, 0);
        // The object count ends at offset 45, and Align moves on to 48 for the 64-bit local ID.
        // The offsets used by the tests of damaged fields depend on this padding.
        m.Put(int32_t(1)).Align().Put(int64_t(1)).Put(uint32_t(0)).Put(uint32_t(4)).Put(uint32_t(0));
        m.Put(int32_t(0)).Put(int32_t(0)).Text("");
        return m.Get();
    }
    // Header words are big-endian even when the metadata is little-endian, so the top byte goes
    // first: 17 is written as 00 00 00 11 in hex. Four bytes must exist from the offset on.
    static void PatchWord(std::vector<uint8_t>& bytes, size_t offset, uint32_t bigEndianValue)
    {
        for (int i = 0; i < 4; ++i)
            bytes[offset + i] = static_cast<uint8_t>(bigEndianValue >> (24 - 8 * i));
    }
    // For tests that need just the result code. A refused file comes back as null and there is
    // nothing to release; an opened one is released at once.
    int OpenResult(const std::vector<uint8_t>& bytes, TransferFlags options = kNoTransferFlags)
    {
        int result = 99;
        if (SerializedAssetFile* file = OpenBytes(bytes, &result, options))
            file->Release();
        return result;
    }
};

// A file with every table filled, written by the writer in one byte order.
std::vector<uint8_t> WriteFullFile(bool bigEndian)
{
    SerializedAssetFileWriter writer(kMemSerialization);
    writer.SetBigEndian(bigEndian);
    TypeTree tree(kMemTypeTree);
    BuildTestObjectTree(tree);

    SerializedType plain;
    plain.m_Type = TypeOf<SerializedFileTestObject>();
    plain.m_StoredTypeTree = &tree;
    // A single word that is not zero, away from the start, shows on reading back that the hash
    // words keep both their places and their byte order.
    plain.m_TypeHash[2] = 0xABCD;
    const int32_t plainIndex = writer.AddType(plain);

    ExternalFileReference shared;
    shared.m_Path = "shared.assets";
    shared.m_Type = 3;
    shared.m_GUID.data[1] = 77;
    // The first external reference gets ID 1, because file ID 0 in a reference means the file
    // itself. GetExternalReference counts from 0, so ID 1 is found there at index 0.
    EXPECT_EQ(writer.AddExternalReference(shared), 1);
    SerializedType script;
    script.m_Type = TypeOf<SerializedFileTestScript>();
    // The path ID does not fit in 32 bits. If the upper half were lost, 0x100000005 would read
    // back as 5.
    script.m_ScriptIndex = writer.AddScriptType(LocalFileReference{1, 0x100000005ll});
    script.m_ScriptID[0] = 0x11223344;
    const int32_t scriptIndex = writer.AddType(script);

    const uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // A negative ID, a small one and one beyond 32 bits, in ascending order as signed numbers. An
    // unsigned comparison would put -3 last.
    EXPECT_TRUE(writer.AddObjectData(-3, plainIndex, bytes, 4));
    EXPECT_TRUE(writer.AddObjectData(2, scriptIndex, bytes, 8));
    EXPECT_TRUE(writer.AddObjectData(0x7FFFFFFFFFll, plainIndex, bytes, 5));
    dynamic_array<uint8_t> file(kMemTempAlloc);
    EXPECT_TRUE(writer.Write(file));
    return std::vector<uint8_t>(file.begin(), file.end());
}
} // namespace

TEST_F(SerializedAssetFileTest, WrittenFileReadsBackWithTheSameTablesInBothByteOrders)
{
    for (bool bigEndian : {false, true})
    {
        SCOPED_TRACE(bigEndian);
        int result = 99;
        SerializedAssetFile* file = OpenBytes(WriteFullFile(bigEndian), &result);
        ASSERT_EQ(result, kSerializedFileOpenOK);
        EXPECT_EQ(file->IsBigEndian(), bigEndian);
        EXPECT_TRUE(file->HasTypeTrees());
        EXPECT_EQ(file->GetTargetPlatform(), 9);
        EXPECT_EQ(file->GetOptions(), kTransferSerializedFileOption);

        const auto& types = file->GetTypes();
        ASSERT_EQ(types.size(), 2u);
        EXPECT_EQ(types[0].m_Type, TypeOf<SerializedFileTestObject>());
        EXPECT_EQ(types[0].m_TypeHash[2], 0xABCDu);
        EXPECT_EQ(types[0].m_ScriptIndex, -1);
        // Opening does not compare any layouts; the mode is settled when an object is read.
        EXPECT_EQ(types[0].m_ReadMode, kSerializedTypeReadUndecided);
        TypeTree expected(kMemTypeTree);
        BuildTestObjectTree(expected);
        ASSERT_NE(types[0].m_StoredTypeTree, nullptr);
        EXPECT_TRUE(TypeTreeEqual(types[0].m_StoredTypeTree->Root(), expected.Root()));
        EXPECT_EQ(types[1].GetClassID(), kScriptBehaviourClassID);
        EXPECT_EQ(types[1].m_ScriptIndex, 0);
        EXPECT_EQ(types[1].m_ScriptID[0], 0x11223344u);

        const auto& objects = file->GetObjects();
        ASSERT_EQ(objects.size(), 3u);
        EXPECT_EQ(objects[0].m_LocalID, -3);
        EXPECT_EQ(objects[1].m_LocalID, 2);
        EXPECT_EQ(objects[2].m_LocalID, 0x7FFFFFFFFFll);
        EXPECT_EQ(objects[1].m_ByteSize, 8u);
        EXPECT_EQ(objects[1].m_TypeIndex, 1u);
        // Sizes are kept as given, 5 bytes included, while each start has to lie on the alignment.
        for (const SerializedObjectEntry& object : objects)
            EXPECT_EQ(object.m_ByteStart % kSerializedObjectAlignment, 0u);

        ASSERT_EQ(file->GetScriptTypes().size(), 1u);
        EXPECT_EQ(file->GetScriptTypes()[0].m_FileID, 1);
        EXPECT_EQ(file->GetScriptTypes()[0].m_PathID, 0x100000005ll);
        ASSERT_EQ(file->GetExternalReferenceCount(), 1);
        EXPECT_STREQ(file->GetExternalReference(0).m_Path.c_str(), "shared.assets");
        EXPECT_EQ(file->GetExternalReference(0).m_Type, 3);
        EXPECT_EQ(file->GetExternalReference(0).m_GUID.data[1], 77u);
        file->Release();
    }
}

// Objects of one script share its row, and type entries name rows by a 16-bit index: a file takes 32 768 scripts, the
// next one is refused rather than wrapped onto row -32 768.
TEST_F(SerializedAssetFileTest, ScriptsShareTheirRowAndAFileTakesNoMoreThanItsIndexNames)
{
    SerializedAssetFileWriter writer(kMemSerialization);
    EXPECT_EQ(writer.AddScriptType(LocalFileReference{0, 7}), 0);
    EXPECT_EQ(writer.AddScriptType(LocalFileReference{1, 7}), 1) << "another file's script";
    EXPECT_EQ(writer.AddScriptType(LocalFileReference{0, 7}), 0) << "the same script again";
    // Rows 0 and 1 are taken, so the 32766 path IDs from 8 to 32773 fill rows 2 to 32767. That is
    // the highest row a signed 16-bit index can name.
    for (int64_t pathID = 8; pathID < 8 + 32766; ++pathID)
        ASSERT_GE(writer.AddScriptType(LocalFileReference{0, pathID}), 0);
    LogCapture log;
    // Path ID 1 is new and would need row 32768. The refusal is a return value of -1 and one
    // logged line; the rows already given out can still be looked up, as the last check shows with
    // path ID 8.
    EXPECT_EQ(writer.AddScriptType(LocalFileReference{0, 1}), -1);
    EXPECT_EQ(log.Text(), "A serialized file holds at most 32768 script types\n");
    EXPECT_EQ(writer.AddScriptType(LocalFileReference{0, 8}), 2) << "a script already in the file still has its row";
}

// Each case overwrites one word of the header: the metadata size at offset 0, the file size at 4,
// the version at 8, the data offset at 12 or the endianness byte at 16. A version above 17 has a
// result code of its own, so a caller can tell a newer file from a damaged one.
TEST_F(SerializedAssetFileTest, HeaderChecksGiveTheirResultCodes)
{
    const std::vector<uint8_t> data(4, 0xAA);
    const std::vector<uint8_t> valid = MakeFileBytes(17, false, SmallMetadata17(false), data);
    const uint32_t fileSize = static_cast<uint32_t>(valid.size());
    struct Case
    {
        const char* name;
        size_t offset; // header word to patch
        uint32_t value;
        int expected;
    };
    // The first case writes the version that is already there and proves that the unpatched file
    // opens. In the last one the word 02 00 00 00 puts the 2 into the byte at offset 16 and zeros
    // into the three bytes after it.
    const Case cases[] = {
        {"valid", 8, 17, kSerializedFileOpenOK},
        {"metadata size all ones", 0, 0xFFFFFFFFu, kSerializedFileOpenInvalid},
        {"metadata past the file", 0, fileSize, kSerializedFileOpenInvalid},
        {"version 1", 8, 1, kSerializedFileOpenInvalid},
        {"version 18", 8, 18, kSerializedFileOpenTooNew},
        {"version far too new", 8, 0x7FFFFFFF, kSerializedFileOpenTooNew},
        {"data offset at the file size", 12, fileSize, kSerializedFileOpenInvalid}, // the object then lies outside
        {"data offset past the file size", 12, fileSize + 1, kSerializedFileOpenInvalid},
        {"file size past the file", 4, fileSize + 1, kSerializedFileOpenInvalid},
        {"file size 0", 4, 0, kSerializedFileOpenInvalid},
        {"file size all ones", 4, 0xFFFFFFFFu, kSerializedFileOpenInvalid},
        {"endianness 2", 16, 0x02000000, kSerializedFileOpenInvalid},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Patches a fresh copy each time, so damage from one case does not carry over into the
        // next.
        std::vector<uint8_t> bytes = valid;
        PatchWord(bytes, c.offset, c.value);
        EXPECT_EQ(OpenResult(bytes), c.expected);
    }

    // The header takes 20 bytes, so a file of 19 is too short to hold one.
    EXPECT_EQ(OpenResult(std::vector<uint8_t>(valid.begin(), valid.begin() + 19)), kSerializedFileOpenInvalid);
    int result = 99;
    // A file that does not exist gives the same code as a damaged one, together with a null
    // pointer.
    EXPECT_EQ(OpenFile("missing", &result), nullptr);
    EXPECT_EQ(result, kSerializedFileOpenInvalid);
}

TEST_F(SerializedAssetFileTest, DataOffsetEqualToTheFileSizeIsAcceptedInVersion9)
{
    // Version 9, an old-form type tree, no objects: only the placement is checked.
    const std::vector<uint8_t> metadata = ByteBuilder()
                                              .Text(kSerializedFileEngineVersion)
                                              .Put(uint32_t(9))
                                              .Put(int32_t(1))
                                              .Put(int32_t(kTestObjectClassID))
                                              .Text("int")
                                              .Text("Base")
                                              .Put(int32_t(4))
                                              .Put(int32_t(0))
                                              .Put(int32_t(0))
                                              .Put(int32_t(1))
                                              .Put(int32_t(0))
                                              .Put(int32_t(0))
                                              .Put(int32_t(0))
                                              .Put(int32_t(0))
                                              .Put(int32_t(0))
                                              .Text("")
                                              .Get();
    std::vector<uint8_t> bytes = MakeFileBytes(9, false, metadata, {});
    const uint32_t fileSize = static_cast<uint32_t>(bytes.size());
    // With no objects there is nothing that could lie outside the data, so an offset equal to the
    // file size just means an empty data part. One byte further lies past the end and is refused.
    // The version 17 file of the header test fails at the same offset because it has an object of
    // 4 bytes.
    PatchWord(bytes, 12, fileSize);
    EXPECT_EQ(OpenResult(bytes), kSerializedFileOpenOK);
    PatchWord(bytes, 12, fileSize + 1);
    EXPECT_EQ(OpenResult(bytes), kSerializedFileOpenInvalid);
}

TEST_F(SerializedAssetFileTest, FilesOf4GBOrMoreAreTooLarge)
{
    // Sparse files: only the length matters here.
    for (uint64_t length : {kSerializedFileMaxSize, kSerializedFileMaxSize + 1})
    {
        SCOPED_TRACE(length);
        WriteFile("huge", {});
        // The added length reads as zeros. A file let through by the size check therefore has a
        // header of zeros and ends up as invalid, which tells the two lengths apart.
        std::filesystem::resize_file(std::string(PathOf("huge").c_str()), length);
        LogCapture log;
        int result = 99;
        EXPECT_EQ(OpenFile("huge", &result), nullptr);
        if (length > kSerializedFileMaxSize)
        {
            EXPECT_EQ(result, kSerializedFileOpenTooLarge);
            EXPECT_TRUE(log.Contains(("Serialized file size of 4.00 GB (4294967296 bytes) exceeds maximum. File name: " +
                                      std::string(PathOf("huge").c_str()) +
                                      ".  Serialized files over 4.00 GB (4294967295 bytes) cannot be loaded by the "
                                      "player.  Some likely ways to reduce this are utilizing asset bundles")
                                         .c_str()))
                << log.Text();
        }
        else
        {
            EXPECT_EQ(result, kSerializedFileOpenInvalid); // a zero header
        }
    }
}

TEST_F(SerializedAssetFileTest, EveryTruncationOfTheMetadataIsInvalid)
{
    // The header claims a shorter metadata: every cut must be refused without reading past it.
    const std::vector<uint8_t> full = WriteFullFile(false);
    // Reads the header's first word by hand, top byte first, as header words are big-endian in
    // this little-endian file too.
    const uint32_t metadataSize = (uint32_t(full[0]) << 24) | (uint32_t(full[1]) << 16) | (uint32_t(full[2]) << 8) | full[3];
    for (uint32_t cut = 0; cut < metadataSize; ++cut)
    {
        SCOPED_TRACE(cut);
        std::vector<uint8_t> bytes = full;
        // Only the claimed size shrinks; the bytes behind the cut are still in the file. A reader
        // that went by the file's length would find them and open the file, so success here means
        // that the claimed size was ignored.
        PatchWord(bytes, 0, cut);
        LogCapture log;
        // ASSERT stops at the first cut that is not refused, and the trace names it.
        ASSERT_EQ(OpenResult(bytes), kSerializedFileOpenInvalid);
    }
}

// The values aim at the limits of each field. A size of 5 is one byte more than the data holds,
// and type index 1 is one past the single entry. A start of -2 is 4294967294 unsigned; adding the
// size 4 in 32 bits wraps to 2, which would seem to lie within the 4 data bytes, so the range
// check must not wrap.
TEST_F(SerializedAssetFileTest, CorruptCountsAndFieldsAreInvalid)
{
    struct Case
    {
        const char* name;
        size_t metadataOffset; // of the little-endian int32 to replace in SmallMetadata17
        int32_t value;
    };
    // SmallMetadata17: text 9, platform 4, flag 1, type count at 14, class at 18, stripped 22, script index 23,
    // hash 25, object count at 41, local ID at 48, byte start 56, size 60, type index 64, script types 68.
    const Case cases[] = {
        {"negative type count", 14, -1},       {"huge type count", 14, 0x7FFFFFFF},    {"negative object count", 41, -5},
        {"huge object count", 41, 0x10000000}, {"type index out of range", 64, 1},     {"object past the data", 60, 5},
        {"object start wraps", 56, -2},        {"negative script type count", 68, -1}, {"huge external count", 72, 0x7FFFFFFF},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> metadata = SmallMetadata17(false);
        // Copied bytewise because offsets such as 14 and 41 are not aligned for an int32.
        std::memcpy(metadata.data() + c.metadataOffset, &c.value, 4);
        EXPECT_EQ(OpenResult(MakeFileBytes(17, false, metadata, std::vector<uint8_t>(4))), kSerializedFileOpenInvalid);
    }
    // The same metadata without a change opens, so the refusals above come from the replaced
    // values.
    EXPECT_EQ(OpenResult(MakeFileBytes(17, false, SmallMetadata17(false), std::vector<uint8_t>(4))), kSerializedFileOpenOK);
}

TEST_F(SerializedAssetFileTest, ObjectTablesOutOfAscendingOrderAreRefusedWithTheFileNamed)
{
    // Two objects of 4 bytes each; their local IDs in the given order.
    const auto metadata = [](int64_t first, int64_t second)
    {
        ByteBuilder m;
        m.Text(kSerializedFileEngineVersion).Put(uint32_t(9)).Put(uint8_t(0));
        m.Put(int32_t(1)).Put(int32_t(kTestObjectClassID)).Put(uint8_t(0)).Put(int16_t(-1)).Words(0, 0, 0, 0);
        m.Put(int32_t(2)).Align().Put(first).Put(uint32_t(0)).Put(uint32_t(4)).Put(uint32_t(0));
        // The second object starts at 4, right behind the first. The byte ranges are thus in order
        // in each case, and the local IDs alone decide the result.
        m.Align().Put(second).Put(uint32_t(4)).Put(uint32_t(4)).Put(uint32_t(0));
        m.Put(int32_t(0)).Put(int32_t(0)).Text("");
        return m.Get();
    };
    EXPECT_EQ(OpenResult(MakeFileBytes(17, false, metadata(5, 9), std::vector<uint8_t>(8))), kSerializedFileOpenOK);
    // The first pair descends and the second repeats an ID. Both are refused, so the order has to
    // be strictly ascending and a local ID can name no more than one object.
    for (const auto& ids : {std::pair<int64_t, int64_t>{9, 5}, {7, 7}})
    {
        SCOPED_TRACE(ids.first);
        LogCapture log;
        EXPECT_EQ(OpenResult(MakeFileBytes(17, false, metadata(ids.first, ids.second), std::vector<uint8_t>(8))),
                  kSerializedFileOpenInvalid);
        EXPECT_TRUE(log.Contains("/file\" is not in ascending order of local IDs")) << log.Text();
    }
}

TEST_F(SerializedAssetFileTest, ObjectTablesWhoseByteRangesOverlapAreRefusedWithTheObjectsNamed)
{
    // Two objects, local IDs 5 and 9, with the given byte starts and sizes in 12 bytes of data.
    const auto metadata = [](uint32_t firstStart, uint32_t firstSize, uint32_t secondStart, uint32_t secondSize)
    {
        ByteBuilder m;
        m.Text(kSerializedFileEngineVersion).Put(uint32_t(9)).Put(uint8_t(0));
        m.Put(int32_t(1)).Put(int32_t(kTestObjectClassID)).Put(uint8_t(0)).Put(int16_t(-1)).Words(0, 0, 0, 0);
        // The local IDs are always 5 and 9, in valid order, so the byte ranges alone decide
        // whether the file opens.
        m.Put(int32_t(2)).Align().Put(int64_t(5)).Put(firstStart).Put(firstSize).Put(uint32_t(0));
        m.Align().Put(int64_t(9)).Put(secondStart).Put(secondSize).Put(uint32_t(0));
        m.Put(int32_t(0)).Put(int32_t(0)).Text("");
        return m.Get();
    };
    struct Case
    {
        const char* name;
        uint32_t firstStart, firstSize, secondStart, secondSize;
        bool accepted;
    };
    // A range ends before its start plus size, so 0 to 4 and 4 to 8 touch without overlapping.
    // Starts need not rise with the local IDs, and an object of size 0 covers no byte and can
    // share a start. In the fifth case the ranges are 6 to 10 and 4 to 12: the object later in the
    // table starts first, and the overlap must be found all the same.
    const Case cases[] = {
        {"back to back", 0, 4, 4, 4, true},
        {"in reverse order of their starts", 8, 4, 0, 8, true},
        {"an empty object at another's start", 0, 4, 0, 0, true},
        {"the second starts inside the first", 0, 8, 4, 8, false},
        {"the first starts inside the second (the damaged level)", 6, 4, 4, 8, false},
        {"the same range", 4, 4, 4, 4, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LogCapture log;
        EXPECT_EQ(OpenResult(MakeFileBytes(17, false, metadata(c.firstStart, c.firstSize, c.secondStart, c.secondSize),
                                           std::vector<uint8_t>(12))),
                  c.accepted ? kSerializedFileOpenOK : kSerializedFileOpenInvalid);
        // One check for both outcomes: the message has to appear for a refused file and must be
        // absent for an accepted one.
        EXPECT_EQ(log.Contains("overlap in the file's data"), !c.accepted) << log.Text();
    }
    // Runs a refused case again for the text alone, which has to name both objects by their local
    // IDs. The result code was checked in the loop.
    LogCapture log;
    OpenResult(MakeFileBytes(17, false, metadata(0, 8, 4, 8), std::vector<uint8_t>(12)));
    EXPECT_TRUE(log.Contains("the objects 5 and 9 of \"")) << log.Text();
}

TEST_F(SerializedAssetFileTest, OtherBuildTargetsAndMissingTypesAreRefusedWithTheirMessages)
{
    std::vector<uint8_t> metadata = SmallMetadata17(true);
    // The version text takes bytes 0 to 8 and the platform bytes 9 to 12. In big-endian order the
    // low byte comes last, so changing this one byte is enough.
    metadata[12] = 4; // big-endian platform 9 -> 4
    LogCapture log;
    EXPECT_EQ(OpenResult(MakeFileBytes(17, true, metadata, std::vector<uint8_t>(4))), kSerializedFileOpenInvalid);
    EXPECT_TRUE(log.Contains("The file can not be loaded because it was created for another build target that is not "
                             "compatible with this platform.\nPlease make sure to build AssetBundles using the build "
                             "target platform that it is used by.\nFile's Build target is: 4\n"))
        << log.Text();

    // Zero types: refused up to version 15, accepted from 16.
    for (uint32_t version : {15u, 16u})
    {
        SCOPED_TRACE(version);
        ByteBuilder m;
        // Zero types, objects, script types and external references, so the version decides the
        // outcome. No padding is needed, because no 64-bit ID follows a count.
        m.Text(kSerializedFileEngineVersion).Put(uint32_t(9)).Put(uint8_t(1)).Put(int32_t(0)).Put(int32_t(0));
        m.Put(int32_t(0)).Put(int32_t(0)).Text("");
        // The capture is shared by all checks of this test. Without clearing, the message from
        // version 15 would still be found when version 16 is checked.
        log.Clear();
        const int expected = version == 15 ? kSerializedFileOpenInvalid : kSerializedFileOpenOK;
        EXPECT_EQ(OpenResult(MakeFileBytes(version, false, m.Get(), {})), expected);
        EXPECT_EQ(log.Contains("Unable to load type information from this file."), version == 15) << log.Text();
    }
}

TEST_F(SerializedAssetFileTest, Version14LocalIDsAreAligned)
{
    // The version text "x\n2" puts the object's local ID at metadata offset 37; it is read from offset 40.
    ByteBuilder m;
    // The text takes 4 bytes with its closing zero, then come 4 for the platform, 1 for the flag,
    // 4 for the type count, 4 for the class and 16 for the hash: 33, and 37 after the object
    // count. The ending "\n2" also gets the file past the engine version check, though "x" is no
    // engine version.
    m.Text("x\n2").Put(uint32_t(9)).Put(uint8_t(0)).Put(int32_t(1)).Put(int32_t(kTestObjectClassID)).Words(1, 2, 3, 4);
    m.Put(int32_t(1));
    ASSERT_EQ(m.Size(), 37u);
    // A version 14 object names its stored type in 32 bits, then its class and script index in 16
    // bits each. The stripped byte that version 15 puts behind them is absent.
    m.Align().Put(int64_t(0x123456789ll)).Put(uint32_t(0)).Put(uint32_t(4)).Put(uint32_t(kTestObjectClassID));
    m.Put(int16_t(kTestObjectClassID)).Put(int16_t(-1)).Put(int32_t(0)).Put(int32_t(0)).Text("");
    int result = 99;
    SerializedAssetFile* file = OpenBytes(MakeFileBytes(14, false, m.Get(), std::vector<uint8_t>(4)), &result);
    ASSERT_EQ(result, kSerializedFileOpenOK);
    EXPECT_TRUE(file->HasObject(0x123456789ll));
    EXPECT_EQ(file->GetTypeOfObject(0x123456789ll), TypeOf<SerializedFileTestObject>());
    EXPECT_EQ(file->GetTypes()[0].m_TypeHash[3], 4u);
    file->Release();
}

TEST_F(SerializedAssetFileTest, EngineVersionIsCheckedOnlyForFilesWithoutTypeTreesHoldingObjects)
{
    struct Case
    {
        const char* versionText;
        bool hasTypeTrees;
        TransferFlags options;
        bool opens;
    };
    // Without a newline the text has to match exactly, letter case included. A text ending in
    // "\n2" passes even behind another version, as 7.2.10f1 shows, while "\n3" fails behind the
    // right one. The last two cases have a wrong version and open all the same, one for its type
    // trees and one for its option.
    const Case cases[] = {
        {"7.2.11f1", false, 0, true},    {"7.2.11f1\n2", false, 0, true},
        {"7.2.10f1\n2", false, 0, true}, {"7.2.11f1\n3", false, 0, false},
        {"7.2.11f2", false, 0, false},   {"7.2.11F1", false, 0, false},
        {"7.2.11f2", true, 0, true},     {"7.2.11f2", false, kTransferBuiltinResource, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.versionText);
        ByteBuilder m;
        m.Text(c.versionText).Put(uint32_t(9)).Put(uint8_t(c.hasTypeTrees ? 1 : 0));
        m.Put(int32_t(1)).Put(int32_t(kTestObjectClassID)).Put(uint8_t(0)).Put(int16_t(-1)).Words(0, 0, 0, 0);
        // The flag and the tree have to agree: with flag 1 the reader expects a tree right behind
        // the type entry, with flag 0 the object count.
        if (c.hasTypeTrees)
        {
            TypeTree tree(kMemTypeTree);
            BuildTestObjectTree(tree);
            m.Tree(tree);
        }
        // The length of the text and the optional tree move this point, so the padding before the
        // local ID differs from case to case.
        m.Put(int32_t(1)).Align().Put(int64_t(1)).Put(uint32_t(0)).Put(uint32_t(4)).Put(uint32_t(0));
        m.Put(int32_t(0)).Put(int32_t(0)).Text("");
        LogCapture log;
        const int result = OpenResult(MakeFileBytes(17, false, m.Get(), std::vector<uint8_t>(4)), c.options);
        EXPECT_EQ(result, c.opens ? kSerializedFileOpenOK : kSerializedFileOpenInvalid);
        // The message quotes the whole stored text, with the newline and what follows it, and not
        // just the version in front.
        const std::string message = "Invalid serialized file version. File: \"" + std::string(PathOf("file").c_str()) +
                                    "\". Expected version: 7.2.11f1. Actual version: " + c.versionText + ".";
        EXPECT_EQ(log.Contains(message.c_str()), !c.opens) << log.Text();
    }

    // Without objects nothing is checked.
    ByteBuilder m;
    m.Text("other").Put(uint32_t(9)).Put(uint8_t(0)).Put(int32_t(0)).Put(int32_t(0)).Put(int32_t(0)).Put(int32_t(0)).Text("");
    EXPECT_EQ(OpenResult(MakeFileBytes(17, false, m.Get(), {})), kSerializedFileOpenOK);
}

TEST_F(SerializedAssetFileTest, Version15ObjectsSplitTheirTypeByScriptIndexAndMustAgreeOnStripping)
{
    // Two objects of stored type 114 with script indices 0 and 1, then a third with index 1 again.
    auto metadata = [](uint8_t thirdStripped)
    {
        ByteBuilder m;
        m.Text(kSerializedFileEngineVersion).Put(uint32_t(9)).Put(uint8_t(0));
        // The stored entry names no script. In this version the objects carry the script index,
        // and the stripped flag too, so the reader has to bring them together into type entries.
        m.Put(int32_t(1)).Put(int32_t(kScriptBehaviourClassID)).Words(5, 6, 7, 8).Words(0, 0, 0, 1);
        m.Put(int32_t(3));
        const int16_t scripts[3] = {0, 1, 1};
        const uint8_t stripped[3] = {0, 0, thirdStripped};
        // An entry takes 8 + 4 + 4 + 4 + 2 + 2 + 1 = 25 bytes, so the next one has to be aligned
        // anew. The starts 0, 4 and 8 fill the 12 data bytes without overlapping.
        for (int i = 0; i < 3; ++i)
            m.Align()
                .Put(int64_t(i + 1))
                .Put(uint32_t(4 * i))
                .Put(uint32_t(4))
                .Put(uint32_t(kScriptBehaviourClassID))
                .Put(int16_t(kScriptBehaviourClassID))
                .Put(scripts[i])
                .Put(stripped[i]);
        // Script rows 0 and 1 with path IDs 11 and 12. The 64-bit path ID is aligned like a local
        // ID, hence the Align within each row.
        m.Put(int32_t(2)).Put(int32_t(0)).Align().Put(int64_t(11)).Put(int32_t(0)).Align().Put(int64_t(12));
        m.Put(int32_t(0)).Text("");
        return m.Get();
    };
    int result = 99;
    SerializedAssetFile* file = OpenBytes(MakeFileBytes(15, false, metadata(0), std::vector<uint8_t>(12)), &result);
    ASSERT_EQ(result, kSerializedFileOpenOK);
    // One stored entry becomes two. The first object gives the stored one its script index 0, the
    // second needs index 1 and gets an entry of its own, and the third finds that entry and shares
    // it.
    ASSERT_EQ(file->GetTypes().size(), 2u);
    EXPECT_EQ(file->GetTypes()[0].m_ScriptIndex, 0);
    EXPECT_EQ(file->GetTypes()[1].m_ScriptIndex, 1);
    EXPECT_EQ(file->GetTypes()[1].GetClassID(), kScriptBehaviourClassID);
    EXPECT_EQ(file->GetObjects()[1].m_TypeIndex, 1u);
    EXPECT_EQ(file->GetObjects()[2].m_TypeIndex, 1u);
    const Type* type = nullptr;
    LocalFileReference script;
    MemLabelId label = kMemDefault;
    // Follows the whole chain: object 3 has type entry 1, that names script row 1, and the row
    // holds path ID 12.
    ASSERT_TRUE(file->GetObjectInfo(3, &type, &script, &label));
    EXPECT_EQ(script.m_PathID, 12);
    EXPECT_EQ(label, kMemSerialization);
    file->Release();

    LogCapture log;
    // Now object 3 is stripped while object 2, which has the same class and script index, is not.
    // They would share one type entry, and an entry cannot be both, so the file is refused.
    EXPECT_EQ(OpenResult(MakeFileBytes(15, false, metadata(1), std::vector<uint8_t>(12))), kSerializedFileOpenInvalid);
    EXPECT_TRUE(log.Contains(("Invalid serialized file. File: \"" + std::string(PathOf("file").c_str()) + "\"").c_str()))
        << log.Text();
}

TEST_F(SerializedAssetFileTest, OldFileWithMetadataAtTheEndAndRecursiveTrees)
{
    // Version 8: the metadata follows the data; type trees in the old recursive form.
    auto metadata = [](bool bigEndian)
    {
        ByteBuilder m(bigEndian);
        m.Text(kSerializedFileEngineVersion).Put(uint32_t(9)).Put(int32_t(1)).Put(int32_t(kTestObjectClassID));
        // A node's children follow it directly, and its last integer is the number of them: 1 for
        // "Base" and 0 for "m_Value". A wrong count would make the reader take the fields behind
        // the tree for a node, or the other way round.
        m.Text("SerializedFileTestObject")
            .Text("Base")
            .Put(int32_t(4))
            .Put(int32_t(0))
            .Put(int32_t(0))
            .Put(int32_t(1))
            .Put(int32_t(0))
            .Put(int32_t(1));
        m.Text("SInt32")
            .Text("m_Value")
            .Put(int32_t(4))
            .Put(int32_t(1))
            .Put(int32_t(0))
            .Put(int32_t(1))
            .Put(int32_t(0))
            .Put(int32_t(0));
        m.Put(int32_t(0)); // skipped
        // Local IDs have 32 bits in this version, so the object needs no alignment, unlike the
        // version 14 entries above.
        m.Put(int32_t(1))
            .Put(int32_t(7))
            .Put(uint32_t(20))
            .Put(uint32_t(4))
            .Put(uint32_t(kTestObjectClassID))
            .Put(int16_t(kTestObjectClassID))
            .Put(int16_t(0));
        // One external reference: an empty text, four GUID words, the type and then the path. The
        // last empty text closes the metadata.
        m.Put(int32_t(1)).Text("").Words(1, 2, 3, 4).Put(int32_t(0)).Text("other.assets").Text("");
        return m.Get();
    };
    for (bool bigEndian : {false, true})
    {
        SCOPED_TRACE(bigEndian);
        int result = 99;
        SerializedAssetFile* file =
            OpenBytes(MakeFileBytes(8, bigEndian, metadata(bigEndian), std::vector<uint8_t>(4, 9)), &result);
        ASSERT_EQ(result, kSerializedFileOpenOK);
        EXPECT_EQ(file->IsBigEndian(), bigEndian);
        ASSERT_EQ(file->GetObjects().size(), 1u);
        EXPECT_EQ(file->GetObjects()[0].m_LocalID, 7);
        // The start comes back exactly as it is stored in the object entry.
        EXPECT_EQ(file->GetObjects()[0].m_ByteStart, 20u);
        EXPECT_EQ(file->GetTypeOfObject(7), TypeOf<SerializedFileTestObject>());
        const TypeTree* tree = file->GetTypes()[0].m_StoredTypeTree;
        ASSERT_NE(tree, nullptr);
        EXPECT_STREQ(tree->Root().FirstChild().Type(), "int"); // "SInt32" of the old form reads as "int"
        EXPECT_EQ(tree->Root().FirstChild().GetNode().m_ByteSize, 4);
        ASSERT_EQ(file->GetExternalReferenceCount(), 1);
        EXPECT_STREQ(file->GetExternalReference(0).m_Path.c_str(), "other.assets");
        EXPECT_EQ(file->GetExternalReference(0).m_GUID.data[3], 4u);
        file->Release();
    }

    // Metadata size 0 is invalid for old files.
    std::vector<uint8_t> bytes = MakeFileBytes(8, false, metadata(false), std::vector<uint8_t>(4, 9));
    // Changes nothing but the claimed metadata size. The metadata itself is still at the end of
    // the file and must not be picked up without it.
    PatchWord(bytes, 0, 0);
    EXPECT_EQ(OpenResult(bytes), kSerializedFileOpenInvalid);
}

TEST_F(SerializedAssetFileTest, OldScriptObjectsTakeTheirScriptFromTheirData)
{
    // Version 10: a script behaviour's script reference is read from its data after the fields before it.
    auto metadata = [](const char* scriptFieldName)
    {
        ByteBuilder m;
        m.Text(kSerializedFileEngineVersion).Put(uint32_t(9)).Put(int32_t(1)).Put(int32_t(kScriptBehaviourClassID));
        TypeTree tree(kMemTypeTree);
        tree.SetType(tree.Root(), "ScriptBehaviour");
        tree.SetName(tree.Root(), "Base");
        TypeTreeIterator flag = tree.AddChildNode(tree.Root());
        tree.SetType(flag, "UInt8");
        tree.SetName(flag, "m_Enabled");
        tree.EditNode(flag).m_ByteSize = 1;
        tree.EditNode(flag).m_MetaFlag = 0x4000;
        TypeTreeIterator script = tree.AddChildNode(tree.Root());
        tree.SetType(script, "PPtr<ScriptAsset>");
        // The field name is a parameter because the reader looks for the script reference by name.
        // Under "m_Other" the same bytes are no longer recognised.
        tree.SetName(script, scriptFieldName);
        tree.EditNode(script).m_ByteSize = 8;
        m.Tree(tree).Put(int32_t(0));
        m.Put(int32_t(1))
            .Put(int32_t(1))
            .Put(uint32_t(0))
            .Put(uint32_t(12))
            .Put(uint32_t(kScriptBehaviourClassID))
            .Put(int16_t(kScriptBehaviourClassID))
            .Put(int16_t(0));
        m.Put(int32_t(0)).Text("");
        return m.Get();
    };
    // The enabled byte and its three padding bytes fill the first 4 bytes, so the reference starts
    // at offset 4 and not at 1: file ID 2, then path ID -40 in 32 bits. In all 12 bytes, the size
    // given in the object entry.
    const std::vector<uint8_t> data = ByteBuilder().Put(uint32_t(1)).Put(int32_t(2)).Put(int32_t(-40)).Get();
    int result = 99;
    SerializedAssetFile* file = OpenBytes(MakeFileBytes(10, false, metadata("m_Script"), data), &result);
    ASSERT_EQ(result, kSerializedFileOpenOK);
    // The metadata of this version stores no script table. The reader builds it from the reference
    // found in the object's data and points the type entry at row 0.
    ASSERT_EQ(file->GetScriptTypes().size(), 1u);
    EXPECT_EQ(file->GetScriptTypes()[0].m_FileID, 2);
    EXPECT_EQ(file->GetScriptTypes()[0].m_PathID, -40);
    EXPECT_EQ(file->GetTypes()[0].m_ScriptIndex, 0);
    file->Release();

    LogCapture log;
    // The object is a script behaviour, so failing to find its script makes the whole file invalid
    // and not just the one object.
    EXPECT_EQ(OpenResult(MakeFileBytes(10, false, metadata("m_Other"), data)), kSerializedFileOpenInvalid);
    EXPECT_TRUE(log.Contains("Script extraction failure")) << log.Text();
}

TEST_F(SerializedAssetFileTest, ObjectTypesAreRemappedAfterReading)
{
    SerializedAssetFileWriter writer(kMemSerialization);
    ExternalFileReference resources;
    resources.m_Path = kDefaultResourcesPath;
    writer.AddExternalReference(resources);
    ExternalFileReference byGUID;
    byGUID.m_Path = "elsewhere";
    // This reference has another path, so only its GUID can show that it means the builtin
    // resources. Both ways of recognising them are tested.
    byGUID.m_GUID.data[2] = 14;
    writer.AddExternalReference(byGUID);

    SerializedType builtinScript;
    builtinScript.m_Type = TypeOf<SerializedFileTestScript>();
    builtinScript.m_ScriptIndex = writer.AddScriptType(LocalFileReference{1, kBuiltinScriptLocalID});
    SerializedType guidScript = builtinScript;
    // File IDs count the external references from 1 in the order they were added: 1 is the one
    // known by its path, 2 the one known by its GUID.
    guidScript.m_ScriptIndex = writer.AddScriptType(LocalFileReference{2, kBuiltinScriptLocalID});
    SerializedType otherScript = builtinScript;
    // Points into the same file as the first script but at another local ID. It has to stay a
    // script behaviour, so the file alone is not enough for the remapping.
    otherScript.m_ScriptIndex = writer.AddScriptType(LocalFileReference{1, 12001});
    SerializedType replaced;
    replaced.m_Type = GetTypeRegistry().GetOrCreateUnregisteredType(9301);
    const int32_t indices[] = {writer.AddType(builtinScript), writer.AddType(guidScript), writer.AddType(otherScript),
                               writer.AddType(replaced)};
    // The object with local ID i + 1 gets type i. The table is ordered by local ID, so
    // GetObjects()[i] below is the object of that type.
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(writer.AddObjectData(i + 1, indices[i], "abcd", 4));
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    ASSERT_TRUE(writer.Write(bytes));

    int result = 99;
    SerializedAssetFile* file = OpenBytes(std::vector<uint8_t>(bytes.begin(), bytes.end()), &result);
    ASSERT_EQ(result, kSerializedFileOpenOK);
    EXPECT_EQ(file->GetTypes()[file->GetObjects()[0].m_TypeIndex].GetClassID(), kBuiltinScriptClassID);
    EXPECT_EQ(file->GetTypes()[file->GetObjects()[1].m_TypeIndex].GetClassID(), kBuiltinScriptClassID);
    EXPECT_EQ(file->GetTypes()[file->GetObjects()[2].m_TypeIndex].GetClassID(), kScriptBehaviourClassID);
    // Class 9301 is not left as an unregistered type: on opening, its object gets the registered
    // type with the replacement's ID.
    EXPECT_EQ(file->GetTypeOfObject(4), GetTypeRegistry().FindTypeByPersistentID(kTestReplacementClassID));
    EXPECT_EQ(file->GetTypes()[file->GetObjects()[3].m_TypeIndex].m_ScriptIndex, -1);
    file->Release();
}

TEST_F(SerializedAssetFileTest, FindOrAddTypeReusesEntriesOnlyUnderAHintOfTheSameClass)
{
    int result = 99;
    SerializedAssetFile* file = OpenBytes(MakeFileBytes(17, false, SmallMetadata17(false), std::vector<uint8_t>(4)), &result);
    ASSERT_NE(file, nullptr);
    const Type* object = TypeOf<SerializedFileTestObject>();
    EXPECT_EQ(file->FindOrAddType(object, false, -1, -1), 0);
    EXPECT_EQ(file->FindOrAddType(object, false, -1, 0), 0);
    // The one stored entry has this flag false, so asking with true matches nothing and adds entry
    // 1. With the hint 1 that entry is then found again.
    EXPECT_EQ(file->FindOrAddType(object, true, -1, -1), 1);
    EXPECT_EQ(file->FindOrAddType(object, true, -1, 1), 1);
    // A hint of another class never finds an existing entry.
    EXPECT_EQ(file->FindOrAddType(TypeOf<SerializedFileTestScript>(), false, -1, 0), 2);
    // Entry 2 would fit, but the hint points at entry 0, which is of another class, so one more
    // entry is added. A caller that wants an entry reused has to pass -1 or the index of an entry
    // of the same class.
    EXPECT_EQ(file->FindOrAddType(TypeOf<SerializedFileTestScript>(), false, -1, 0), 3);
    // A null class is allowed and gives an entry whose class ID is -1.
    EXPECT_EQ(file->FindOrAddType(nullptr, false, -1, -1), 4);
    EXPECT_EQ(file->GetTypes()[4].GetClassID(), -1);
    file->Release();
}

TEST_F(SerializedAssetFileTest, ExternalReferencesKeepTheirAddressesWhileTheListGrows)
{
    // The file is made directly and not opened from bytes; adding references needs no loaded
    // content. Release is still what gives it back.
    SerializedAssetFile* file = KORVA_NEW(SerializedAssetFile, kMemSerialization)(kMemSerialization);
    ExternalFileReference reference;
    reference.m_Path = "first";
    file->AddExternalReference(reference);
    // This pointer is held while the list grows. Storage that moved its entries when growing, as a
    // plain vector does, would leave it dangling, so new entries have to go into further blocks.
    const ExternalFileReference* first = &file->GetExternalReference(0);
    // Adds the indices 1 to 2 * kExternalReferenceBlockSize + 2. With the first entry that is
    // three more than two blocks hold, so the list has to grow more than once.
    for (int i = 1; i < 2 * kExternalReferenceBlockSize + 3; ++i)
    {
        // The same local object is refilled in each round, so the list has to keep copies. Path
        // and type both repeat the index, which lets the checks below tell whether an entry is in
        // its place.
        reference.m_Path = core::string(std::to_string(i).c_str());
        reference.m_Type = i;
        file->AddExternalReference(reference);
    }
    EXPECT_EQ(file->GetExternalReferenceCount(), 2 * kExternalReferenceBlockSize + 3);
    EXPECT_EQ(&file->GetExternalReference(0), first);
    EXPECT_STREQ(first->m_Path.c_str(), "first");
    EXPECT_STREQ(file->GetExternalReference(2000).m_Path.c_str(), "2000");
    EXPECT_EQ(file->GetExternalReference(2 * kExternalReferenceBlockSize + 2).m_Type, 2 * kExternalReferenceBlockSize + 2);
    file->Release();
}
