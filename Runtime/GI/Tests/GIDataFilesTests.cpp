// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/File/FileAccessor.h"
#include "Runtime/File/FilePathEntry.h"
#include "Runtime/File/FileSystem.h"
#include "Runtime/File/MemoryFileSystem.h"
#include "Runtime/GI/GIDataFiles.h"
#include "Runtime/GI/GIDataStore.h"
#include "Runtime/GI/GIGeoStream.h"
#include "Runtime/GI/Tests/GITestFileSystem.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Little-endian bytes of a GI file under construction.
class GIFileBytes
{
public:
    // The number writers copy the value's own memory, so the bytes are little-endian because the
    // machine running the test is. Each returns the object, which lets a whole file be written as
    // one chain.
    GIFileBytes& U32(uint32_t value) { return Raw(&value, 4); }
    GIFileBytes& I32(int32_t value) { return Raw(&value, 4); }
    GIFileBytes& U16(uint16_t value) { return Raw(&value, 2); }
    // Written without the terminating zero, as the four-letter tags of the texture files need.
    GIFileBytes& Text(const char* text) { return Raw(text, std::strlen(text)); }
    GIFileBytes& Fill(size_t count, uint8_t value)
    {
        bytes.insert(bytes.end(), count, static_cast<char>(value));
        return *this;
    }
    // A block is an eight-byte header followed by its data: the type in two bytes, two zero bytes,
    // then the length in four.
    GIFileBytes& Block(uint16_t type, int32_t length, uint8_t fill)
    {
        U16(type).U16(0).I32(length);
        // A negative length still goes into the header but brings no data. That is how the tests
        // build a damaged header without asking Fill for a huge count.
        return Fill(static_cast<size_t>(length > 0 ? length : 0), fill);
    }
    GIFileBytes& Raw(const void* data, size_t size)
    {
        bytes.append(static_cast<const char*>(data), size);
        return *this;
    }
    std::string bytes;
};

// The low byte of the constant is zero, so the argument replaces it. It is the first byte in
// memory and so becomes the sub-folder: 0x3f gives "3f/3f7766…". Each test uses its own value.
Hash128 GIFileTestHash(uint8_t firstByte)
{
    Hash128 hash;
    hash.u64[0] = 0x1122334455667700ull | firstByte;
    hash.u64[1] = 0x0123456789abcdefull;
    return hash;
}

// GI files live under "mem:/GI/Level".
class GIDataFilesTest : public testing::Test
{
protected:
    void SetUp() override { m_FileSystem.Begin(); }
    void TearDown() override { m_FileSystem.End(); }
    // Writes one file under the name the readers will look for. The caller supplies the full
    // ending: "iws", "rsc" and "rpc" files are read with ".neo" behind it, while "vis", "ecm",
    // "pos", "rgb" and "caw" files have no platform part.
    static void Put(const Hash128& hash, const char* extension, const std::string& bytes)
    {
        const core::string relative = BuildGIFileRelativePath(hash, core::string(extension));
        const core::string path = core::string(kFolder) + "/" + relative;
        // The folders are made from the outermost inwards, since each needs its parent. This is
        // repeated for each file, and a folder that is already there does no harm.
        for (const core::string& folder :
             {core::string("mem:/GI"), core::string(kFolder), core::string(kFolder) + "/" + relative.substr(0, 2)})
            FilePathEntry(folder.c_str()).CreateDirectory();
        FileAccessor file;
        uint64_t written = 0;
        ASSERT_TRUE(file.OpenPath(path.c_str(), kFileModeWrite, 0));
        ASSERT_TRUE(file.Write(bytes.size(), bytes.data(), written));
        // Closed here so that a read right after Put finds the complete file.
        file.Close();
    }
    static constexpr const char* kFolder = "mem:/GI/Level";
    GITestFileSystem m_FileSystem;
};

// A framed "iws" file of version `version` with blocks of `lengths`.
std::string FramedInputWorkspace(uint32_t version, std::initializer_list<int32_t> lengths)
{
    GIFileBytes file;
    // The header is 4 + 4 + 16 = 24 bytes. The cut positions used in the failure cases below are
    // counted from that.
    file.U32(kGIFileMagic).U32(version).Fill(16, 0xEE);
    // The fill value is the block's number counted from one, and an empty block uses one up as
    // well. Lengths 4, 0, 8, 2 therefore give 1s in the first block, 3s in the third and 4s in the
    // fourth, and a reader that mixes up blocks is caught.
    uint8_t fill = 1;
    for (int32_t length : lengths)
        file.Block(7, length, fill++);
    return file.bytes;
}
} // namespace

TEST(GIDataFilePathTest, SubFolderIsTheFirstTwoHexDigits)
{
    // The hash is written in memory order, so the number 0x112233445566770a appears as
    // 0a77665544332211. The second half is turned round in the same way.
    EXPECT_EQ(BuildGIFileRelativePath(GIFileTestHash(0x0a), core::string("vis")),
              core::string("0a/0a77665544332211efcdab8967452301.vis"));
    struct Case
    {
        int platform;
        const char* name;
    };
    // Platform -1, which the reads below pass, gives "neo" just as 5 does; this is why their files
    // end in ".neo". Both 2 and the out-of-list 9 give "nil".
    for (const Case& c : {Case{-1, "neo"}, Case{0, "ref"}, Case{1, "sse"}, Case{2, "nil"}, Case{5, "neo"}, Case{9, "nil"}})
        EXPECT_STREQ(GetGIPlatformName(c.platform), c.name) << c.platform;
}

TEST_F(GIDataFilesTest, InputWorkspaceIsLookedForWithThePlatformEnding)
{
    const Hash128 hash = GIFileTestHash(0x3f);
    // The contents are valid but the name lacks the platform ending, so the read has to fail on
    // the name alone.
    Put(hash, "iws", FramedInputWorkspace(17, {4, 0, 8, 2}));
    GIFramedObject* workspace = nullptr;
    LogCapture log;
    EXPECT_FALSE(ReadGIInputWorkspace(workspace, kFolder, hash, -1, false));
    EXPECT_EQ(workspace, nullptr);
    EXPECT_EQ(log.Messages(), "Failed opening GI file at relative path: '3f/3f77665544332211efcdab8967452301.iws.neo'. Absolute "
                              "path: 'mem:/GI/Level/3f/3f77665544332211efcdab8967452301.iws.neo'.\n\n");

    Put(hash, "iws.neo", FramedInputWorkspace(17, {4, 0, 8, 2}));
    // The capture still holds the message of the failed read, which would spoil the check for an
    // empty log.
    log.Clear();
    ASSERT_TRUE(ReadGIInputWorkspace(workspace, kFolder, hash, -1, false));
    EXPECT_EQ(log.Messages(), "");
    ASSERT_EQ(workspace->blockCount, 4);
    // Index 15 is the last of the 16 header bytes, so the whole header was taken over.
    EXPECT_EQ(workspace->header[15], 0xEE);
    EXPECT_EQ(workspace->blocks[0].length, 4);
    // The last byte of the four-byte block is checked, to show that the data was read to its end.
    EXPECT_EQ(static_cast<uint8_t*>(workspace->blocks[0].data)[3], 1);
    // A block of length 0 keeps its place in the list but gets no memory, so a caller has to look
    // at the pointer before using the data.
    EXPECT_EQ(workspace->blocks[1].data, nullptr);
    EXPECT_EQ(static_cast<uint8_t*>(workspace->blocks[3].data)[1], 4);
    // A successful read hands the object to the caller, who gives it back with the release
    // function for its type.
    ReleaseGIFramedObject(workspace);
}

TEST_F(GIDataFilesTest, FramedFilesFailWithTheirMessages)
{
    struct Case
    {
        const char* name;
        std::string bytes;
        const char* log;
    };
    // The closing line that each case shares. A case adds just what is logged before it, which for
    // the wrong version is nothing.
    const char* failed = "Failed reading from: '5b/5b77665544332211efcdab8967452301.iws.neo'.\n\n";
    GIFileBytes wrongMagic;
    // The version and the size are right, so the magic number is the one thing that can make this
    // file fail.
    wrongMagic.U32(0x12345678).U32(17).Fill(16, 0);
    // The cut positions follow from the layout. At 36 the header (24) and the first block (8 + 4)
    // are complete, and a header claiming 2^30 bytes is put behind them. The empty second block
    // ends at 44, so a cut at 50 leaves six of the eight header bytes of the third block.
    const Case cases[] = {
        {"version 16", FramedInputWorkspace(16, {4, 0, 0, 0}), ""},
        {"wrong magic", wrongMagic.bytes, "ReadInputWorkspace failed : invalid data format\n"},
        {"truncated header", std::string("\x74\x51\x10", 3), "ReadInputWorkspace failed : invalid data format\n"},
        {"negative block length", FramedInputWorkspace(17, {4, -8}), "ReadInputWorkspace failed : corrupt data\n"},
        {"block beyond the file",
         FramedInputWorkspace(17, {4, 0, 0, 0}).substr(0, 36) + GIFileBytes().U16(1).U16(0).I32(1 << 30).bytes,
         "ReadInputWorkspace failed : corrupt data\n"},
        {"cut inside a block", FramedInputWorkspace(17, {4, 0, 8, 2}).substr(0, 50),
         "ReadInputWorkspace failed : corrupt data\n"},
    };
    const Hash128 hash = GIFileTestHash(0x5b);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Put(hash, "iws.neo", c.bytes);
        // A made-up address that is not null and is not followed. It shows that a failed read sets
        // the pointer to null instead of leaving the caller's old value.
        GIFramedObject* workspace = reinterpret_cast<GIFramedObject*>(16);
        LogCapture log;
        EXPECT_FALSE(ReadGIInputWorkspace(workspace, kFolder, hash, -1, false));
        EXPECT_EQ(workspace, nullptr);
        EXPECT_EQ(log.Messages(), std::string(c.log) + failed);
    }
}

TEST_F(GIDataFilesTest, SystemCoreLoadsOnlyItsSectionFourBlock)
{
    GIFileBytes core;
    // Four blocks with types 1 to 4, each with its own fill value, so that the checks can tell
    // which of them were loaded.
    core.U32(kGIFileMagic).U32(37).Fill(48, 3).Block(1, 8, 0xA0).Block(2, 16, 0xA8).Block(3, 4, 0xA4).Block(4, 12, 0xA1);
    const Hash128 hash = GIFileTestHash(0x77);
    Put(hash, "rsc.neo", core.bytes);
    GIFramedObject* object = nullptr;
    ASSERT_TRUE(ReadGIRadSystemCore(object, kFolder, hash, -1, false));
    EXPECT_NE(object->blocks[0].data, nullptr);
    // The second and fourth blocks are passed over: no data is kept for them. The reader still has
    // to step over their bytes, or the third block's 0xA4 would not be found.
    EXPECT_EQ(object->blocks[1].data, nullptr);
    EXPECT_EQ(static_cast<uint8_t*>(object->blocks[2].data)[0], 0xA4);
    EXPECT_EQ(object->blocks[3].data, nullptr);
    // A skipped block keeps its length of 12 while its data is null, so a length above zero does
    // not promise data.
    EXPECT_EQ(object->blocks[3].length, 12);
    ReleaseGIFramedObject(object);
}

TEST_F(GIDataFilesTest, TexelMapsPositionsAndTextures)
{
    const Hash128 hash = GIFileTestHash(0x10);
    // A width of 0 and a height of 5 make no values. The read still succeeds and keeps the height,
    // with a null value pointer, so an empty map is not an error.
    Put(hash, "ecm", GIFileBytes().I32(0).I32(5).bytes);
    GITexelMap* map = nullptr;
    ASSERT_TRUE(ReadGITexelMap(map, kFolder, hash, false));
    EXPECT_EQ(map->values, nullptr);
    EXPECT_EQ(map->height, 5);
    ReleaseGITexelMap(map);

    // A count of zero is valid too and gives an object with an empty list rather than a null
    // pointer.
    Put(hash, "pos", GIFileBytes().U32(0).bytes);
    ProbeSetPositions* positions = nullptr;
    ASSERT_TRUE(ReadGIProbeSetPositions(positions, kFolder, hash, false));
    EXPECT_TRUE(positions->positions.empty());
    ReleaseProbeSetPositions(positions);

    GIFileBytes texture;
    // The FORM length covers what follows it: 4 for "RTEX", 12 for the version chunk, 8 for the
    // empty unknown chunk, 8 for the BODY header and 24 for its contents, 56 in all.
    texture.Text("FORM").U32(4 + 12 + 8 + 8 + 24).Text("RTEX").Text("VERS").U32(4).U32(1);
    // The BODY length is 16 bytes for four integers plus 8 for the texels: width 2 and height 1
    // make two texels of four bytes. The integers 7 and 9 end up in the extra fields.
    texture.Text("XTRA").U32(0).Text("BODY").U32(16 + 8).I32(2).I32(1).I32(7).I32(9).U32(0xAABBCCDD).U32(0x11223344);
    Put(hash, "rgb", texture.bytes);
    GIRGBXTexture* rgbx = nullptr;
    LogCapture log;
    ASSERT_TRUE(ReadGIRGBXTexture(rgbx, kFolder, hash, false));
    // An unknown chunk is reported and skipped by its length, and the read goes on to the BODY
    // behind it.
    EXPECT_EQ(log.Text(), "Unknown block : XTRA\n");
    EXPECT_EQ(rgbx->width, 2);
    EXPECT_EQ(rgbx->extra[1], 9);
    ASSERT_EQ(rgbx->texels.size(), 2u);
    EXPECT_EQ(rgbx->texels[1], 0x11223344u);
    ReleaseGIRGBXTexture(rgbx);
}

TEST_F(GIDataFilesTest, LengthsBeyondTheFileAreRefusedBeforeAllocating)
{
    const Hash128 hash = GIFileTestHash(0x20);
    struct Case
    {
        const char* extension;
        std::string bytes;
    };
    // The values aim at the size arithmetic. 40000 × 40000 is 1.6 billion values, which still fits
    // 32 bits, but at four bytes each the size is 6.4 billion and does not. The next pair
    // overflows 32 bits in the product itself. The large "vis" length is positive and has to be
    // compared with the eight bytes that are there.
    const Case cases[] = {
        {"vis", GIFileBytes().I32(-4).bytes},
        {"vis", GIFileBytes().I32(0x7FFFFFF0).Fill(8, 0).bytes},
        {"ecm", GIFileBytes().I32(40000).I32(40000).bytes},
        {"ecm", GIFileBytes().I32(0x7FFFFFFF).I32(0x7FFFFFFF).bytes},
        {"pos", GIFileBytes().U32(0xFFFFFFFF).bytes},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.extension);
        Put(hash, c.extension, c.bytes);
        LogCapture log;
        GIVisibilityData* visibility = nullptr;
        GITexelMap* map = nullptr;
        ProbeSetPositions* positions = nullptr;
        // One reader runs for each case, chosen by the ending. The other two pointers keep their
        // null, so the check below can demand null from all three.
        const bool read = std::strcmp(c.extension, "vis") == 0   ? ReadGIVisibilityData(visibility, kFolder, hash, false)
                          : std::strcmp(c.extension, "ecm") == 0 ? ReadGITexelMap(map, kFolder, hash, false)
                                                                 : ReadGIProbeSetPositions(positions, kFolder, hash, false);
        EXPECT_FALSE(read);
        EXPECT_TRUE(visibility == nullptr && map == nullptr && positions == nullptr);
        EXPECT_EQ(log.Messages(),
                  "Failed reading from: '20/2077665544332211efcdab8967452301." + std::string(c.extension) + "'.\n\n");
    }
}

TEST_F(GIDataFilesTest, SilentReadsOfDamagedFilesReturnNothing)
{
    const Hash128 hash = GIFileTestHash(0x30);
    Put(hash, "vis", GIFileBytes().I32(-1).bytes);
    GIVisibilityData* visibility = reinterpret_cast<GIVisibilityData*>(16);
    LogCapture log;
    // With the last argument true, a damaged file counts as success and nothing is logged. A
    // caller that reads silently therefore has to test the pointer, not the result.
    EXPECT_TRUE(ReadGIVisibilityData(visibility, kFolder, hash, true));
    EXPECT_EQ(visibility, nullptr);
    EXPECT_EQ(log.Messages(), "");
}

TEST_F(GIDataFilesTest, PagedStreamServesSmallReadsFromAlignedPages)
{
    // 3 pages of bytes whose value is their offset modulo 251.
    std::string bytes(3 * 4096 + 100, '\0');
    // 251 does not divide 4096: the pattern moves on by 4096 % 251 = 80 from one page to the next.
    // Data taken from the wrong page at the right offset would therefore show a different value.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i % 251);
    FilePathEntry("mem:/GI").CreateDirectory();
    {
        // The writer has its own block, so it is closed and gone before the file is opened for
        // reading.
        FileAccessor writer;
        uint64_t written = 0;
        ASSERT_TRUE(writer.OpenPath("mem:/GI/paged", kFileModeWrite, 0));
        ASSERT_TRUE(writer.Write(bytes.size(), bytes.data(), written));
        writer.Close();
    }
    FileAccessor file;
    ASSERT_TRUE(file.OpenPath("mem:/GI/paged", kFileModeRead, 0));
    KorvaGeoStream stream(file);
    uint8_t value[4] = {};
    // Empty requests touch nothing.
    EXPECT_EQ(stream.Read(value, 0, 4), 0u);
    // Read takes the element size and then the count, and returns whole elements, not bytes.
    // Either of them being zero makes the request empty.
    EXPECT_EQ(stream.Read(value, 4, 0), 0u);
    EXPECT_EQ(stream.GetPageLength(), 0);
    EXPECT_TRUE(stream.IsOk());
    EXPECT_FALSE(stream.IsEof());

    // Inside the first page: the page is loaded once.
    ASSERT_EQ(stream.Read(value, 4, 1), 1u);
    // The small read fetched a full page of 4096 bytes, although four were asked for.
    EXPECT_EQ(stream.GetPageStart(), 0);
    EXPECT_EQ(stream.GetPageLength(), 4096);
    EXPECT_FALSE(stream.IsEof());
    // Crossing the boundary at 4096: served from the file, the page stays.
    stream.Seek(4094);
    ASSERT_EQ(stream.Read(value, 1, 4), 4u);
    // 4094 % 251 is 78 and 4097 % 251 is 81, so bytes from both sides of the boundary arrived in
    // order.
    EXPECT_EQ(value[0], 4094 % 251);
    EXPECT_EQ(value[3], 4097 % 251);
    EXPECT_EQ(stream.GetPageStart(), 0);
    // The position is now 4098, past the loaded page of 0 to 4095, while the file itself goes on
    // to 12388. A true result here does not mean that the file has been read to its end.
    EXPECT_TRUE(stream.IsEof());
    // A seek outside the page: the next small read loads the page at the aligned offset below.
    stream.Seek(9000);
    ASSERT_EQ(stream.Read(value, 2, 2), 2u);
    // 9000 / 4096 is 2 and a remainder, so the page starts at 2 × 4096 = 8192.
    EXPECT_EQ(stream.GetPageStart(), 8192);
    EXPECT_EQ(value[0], 9000 % 251);
    // Two elements of two bytes move the position from 9000 to 9004.
    EXPECT_EQ(stream.Tell(), 9004);
    // The last page holds 100 bytes: a read at the exact end fails.
    stream.Seek(3 * 4096 + 100);
    EXPECT_EQ(stream.Read(value, 4, 1), 0u);
    // The page at 12288 was loaded although the read failed, and its length is what the file had
    // left rather than 4096.
    EXPECT_EQ(stream.GetPageLength(), 100);
    // A read that comes up short clears the good state, unlike the empty requests at the start.
    EXPECT_FALSE(stream.IsOk());
    file.Close();
}

namespace
{
// The width and height are the first 8 of the 48 header bytes, so 40 bytes of padding follow. The
// store reports half of each as the output size: 64 × 32 here becomes 32 × 16.
std::string SystemCoreFile(int32_t width, int32_t height)
{
    GIFileBytes core;
    core.U32(kGIFileMagic).U32(37).I32(width).I32(height).Fill(40, 0).Block(1, 4, 1).Block(2, 0, 0).Block(3, 4, 3).Block(4, 0, 0);
    return core.bytes;
}

// The smallest texture that can be read: its BODY holds the four integers, all zero, and no
// texels. The FORM length is 4 + 12 + 8 + 16 = 40.
std::string TextureFile()
{
    GIFileBytes texture;
    texture.Text("FORM").U32(4 + 12 + 8 + 16).Text("RTEX").Text("VERS").U32(4).U32(1);
    texture.Text("BODY").U32(16).I32(0).I32(0).I32(0).I32(0);
    return texture.bytes;
}

// The store's files of one system: "rsc", "rgb" and optionally "ecm".
class GIDataStoreTest : public GIDataFilesTest
{
protected:
    // LoadSystemCore needs the three files together. Leaving out the texel map gives a load that
    // gets part of the way and then fails.
    void PutSystemCore(const Hash128& hash, bool withTexelMap)
    {
        Put(hash, "rsc.neo", SystemCoreFile(64, 32));
        Put(hash, "rgb", TextureFile());
        if (withTexelMap)
            Put(hash, "ecm", GIFileBytes().I32(1).I32(1).U32(7).bytes);
    }
    // GoogleTest makes a new fixture object for each test, so each one starts with an empty store.
    GIDataStore m_Store;
};
} // namespace

TEST_F(GIDataStoreTest, MissingTexelMapLeavesNoRecordAndNoHash)
{
    const Hash128 hash = GIFileTestHash(0x40);
    PutSystemCore(hash, false);
    LogCapture log;
    // Two of the three files are good, but the load is all or nothing: what was already read is
    // dropped again, and the hash enters neither the new nor the loaded list.
    EXPECT_FALSE(m_Store.LoadSystemCore(kFolder, hash));
    EXPECT_TRUE(log.Contains("Failed opening GI file at relative path: '40/4077665544332211efcdab8967452301.ecm'."));
    EXPECT_EQ(m_Store.FindSystem(hash), nullptr);
    EXPECT_EQ(m_Store.GetNewlyLoadedSystems().size(), 0u);
    EXPECT_EQ(m_Store.GetLoadedSystems().size(), 0u);
}

TEST_F(GIDataStoreTest, MissingSystemCoreKeepsTheInputWorkspaceOnly)
{
    const Hash128 hash = GIFileTestHash(0x41);
    Put(hash, "iws.neo", FramedInputWorkspace(17, {4, 0, 8, 2}));
    // Loaded first, so that a record for this hash exists before the failing load. A failed system
    // core may take back just its own part of the record, not the workspace already in it.
    ASSERT_TRUE(m_Store.LoadInputWorkspace(kFolder, hash));
    LogCapture log;
    EXPECT_FALSE(m_Store.LoadSystemCore(kFolder, hash));
    const RadiosityData* data = m_Store.FindSystem(hash);
    ASSERT_NE(data, nullptr);
    EXPECT_NE(data->inputWorkspace, nullptr);
    EXPECT_EQ(data->systemCore, nullptr);
    EXPECT_EQ(data->texelMap, nullptr);
    EXPECT_EQ(m_Store.GetNewlyLoadedSystems().size(), 0u);
    ASSERT_NE(m_Store.FindInputWorkspace(hash), nullptr);
    // FindInputWorkspace returns a pointer to the stored pointer, hence the dereference. Both ways
    // lead to the same object.
    EXPECT_EQ(*m_Store.FindInputWorkspace(hash), data->inputWorkspace);
}

TEST_F(GIDataStoreTest, CommitsKeepAHashOnceAndUnloadsWhatIsNotRequested)
{
    const Hash128 first = GIFileTestHash(0x42);
    const Hash128 second = GIFileTestHash(0x43);
    PutSystemCore(first, true);
    PutSystemCore(second, true);
    ASSERT_TRUE(m_Store.LoadSystemCore(kFolder, first));
    // Moves the hash from the new list to the loaded one. Loading the same system again puts it on
    // the new list once more, and the second commit has to merge it: the result is two hashes, not
    // three.
    m_Store.CommitNewlyLoaded();
    ASSERT_TRUE(m_Store.LoadSystemCore(kFolder, first));
    ASSERT_TRUE(m_Store.LoadSystemCore(kFolder, second));
    m_Store.CommitNewlyLoaded();
    EXPECT_EQ(m_Store.GetLoadedSystems().size(), 2u);
    EXPECT_EQ(m_Store.GetNewlyLoadedSystems().size(), 0u);

    SortedHashSet same;
    // Pushed in descending order on purpose of the check: the set sorts its keys, so the order of
    // the calls must not matter when it is compared with the loaded systems.
    same.PushKey(second);
    same.PushKey(first);
    m_Store.UnloadSystemsNotIn(same);
    EXPECT_NE(m_Store.FindSystem(first), nullptr);
    SortedHashSet onlySecond;
    onlySecond.PushKey(second);
    // The set lists what to keep, so the system missing from it goes, both as a record and from
    // the loaded list.
    m_Store.UnloadSystemsNotIn(onlySecond);
    EXPECT_EQ(m_Store.FindSystem(first), nullptr);
    EXPECT_NE(m_Store.FindSystem(second), nullptr);
    EXPECT_EQ(m_Store.GetLoadedSystems().size(), 1u);

    // The callback is asked whether a system is still in use. It says no for each one, so the
    // remaining system is unloaded and its hash goes too.
    m_Store.PurgeUnusedSystems([](const Hash128&, void*) { return false; }, nullptr);
    EXPECT_EQ(m_Store.FindSystem(second), nullptr);
    EXPECT_EQ(m_Store.GetLoadedSystems().size(), 0u);
}

TEST_F(GIDataStoreTest, WorkBuffersNeedTheThreeKitObjects)
{
    const Hash128 hash = GIFileTestHash(0x44);
    PutSystemCore(hash, true);
    Put(hash, "iws.neo", FramedInputWorkspace(17, {4, 0, 8, 2}));
    ASSERT_TRUE(m_Store.LoadSystemCore(kFolder, hash));
    ASSERT_TRUE(m_Store.LoadInputWorkspace(kFolder, hash));
    RadiosityData* data = m_Store.FindSystem(hash);
    // The system core and the input workspace are there but the material data is not. The request
    // gives null and creates nothing, so a later request can still succeed.
    EXPECT_EQ(data->GetAlbedoBuffer(), nullptr);
    EXPECT_EQ(data->albedoTextureData, nullptr);
    int width = 0, height = 0;
    // The output size needs the system core alone and is available before the work buffers are.
    ASSERT_TRUE(data->GetOutputSize(width, height));
    EXPECT_EQ(width, 32);
    EXPECT_EQ(height, 16);

    GIFileBytes material;
    material.U32(kGIFileMagic).U32(12).Fill(16, 0).Block(1, 4, 1).Block(2, 4, 2);
    // The third object. From here on the buffers can be made, and the record found earlier is
    // still the one in use.
    Put(hash, "caw", material.bytes);
    ASSERT_TRUE(m_Store.LoadMaterialData(kFolder, hash));
    uint8_t* albedo = data->GetAlbedoTextureData();
    ASSERT_NE(albedo, nullptr);
    // The last byte of 32 × 16 × 4 = 2048 is read to show that the buffer has its full size and
    // starts out zeroed. The emission below has 8 bytes a texel and ends at 4096.
    EXPECT_EQ(albedo[32 * 16 * 4 - 1], 0);
    EXPECT_EQ(data->GetEmissiveTextureData()[32 * 16 * 8 - 1], 0);
    // The second request returns the same address: the buffer is made once and then kept, so
    // pointers handed out earlier stay good.
    EXPECT_EQ(data->GetAlbedoTextureData(), albedo);
}

TEST_F(GIDataStoreTest, ProbeSetWithoutPositionsIsRemoved)
{
    const Hash128 hash = GIFileTestHash(0x45);
    GIFileBytes core;
    // A probe set core has a 192-byte header and five blocks, which are complete here, so the
    // missing positions are the one reason for the failure.
    core.U32(kGIFileMagic).U32(40).Fill(192, 0);
    for (uint16_t i = 1; i <= 5; ++i)
        core.Block(i, 4, static_cast<uint8_t>(i));
    Put(hash, "rpc.neo", core.bytes);
    LogCapture log;
    EXPECT_FALSE(m_Store.LoadProbeSet(kFolder, hash));
    // The core that was read is removed again, so no half-filled probe set can be found.
    EXPECT_EQ(m_Store.FindProbeSet(hash), nullptr);
    // A count of one and 16 bytes for that position. The second attempt succeeds with the same
    // hash, as the failed one left nothing in its way.
    Put(hash, "pos", GIFileBytes().U32(1).Fill(16, 0).bytes);
    ASSERT_TRUE(m_Store.LoadProbeSet(kFolder, hash));
    EXPECT_EQ(m_Store.FindProbeSet(hash)->positions->positions.size(), 1u);
    // One entry after two attempts: the failed load did not put its hash on the list.
    EXPECT_EQ(m_Store.GetNewlyLoadedProbeSets().size(), 1u);
}
