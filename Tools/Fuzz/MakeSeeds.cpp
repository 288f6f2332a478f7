// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Writes the seed corpora of the fuzz harnesses into FOLDER/<harness>/ (scripts/run-fuzz.sh --seeds runs it
// into Tools/Fuzz/corpus): small valid inputs built with the engine's own writers and the archive test
// writer, so that fuzzing starts from data every loader accepts. Not a harness: it only writes files.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

#include "Platform/iOS/Media/ClipFormat.h"
#include "Runtime/GfxDevice/ShaderKeywords.h"
#include "Runtime/GfxDevice/ShaderPropertyNames.h"
#include "Runtime/GfxDevice/ShaderTags.h"
#include "Runtime/GfxDevice/TextureFormat.h"
#include "Runtime/Graphics/Sprites/SpriteRenderData.h"
#include "Runtime/Graphics/Textures/Image.h"
#include "Runtime/Serialize/Json/JsonWriteTransfer.h"
#include "Runtime/Serialize/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialize/Transfer/BlockMemoryCacheWriter.h"
#include "Runtime/Serialize/Transfer/MemoryCacherReadBlocks.h"
#include "Runtime/Serialize/Transfer/TypeTree.h"
#include "Runtime/Serialize/Transfer/TypeTreeBuildTransfer.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/Tests/ArchiveTestWriter.h"
#include "Tools/DataBuilder/DataBuilder.h"
#include "Tools/Fuzz/FuzzGraphicsRecords.h"
#include "Tools/Fuzz/FuzzProbe.h"
#include "Tools/Fuzz/FuzzSupport.h"

namespace
{
// Set by main before the first seed function runs. Write puts it in front of every path, so
// calling a seed function earlier would aim its files at the filesystem root.
std::string s_Folder;

// A literal with its zero bytes, without the terminating one.
template <size_t N> std::string Bytes(const char (&text)[N])
{
    // N counts the terminating zero, so N - 1 is the number of bytes written in the literal. The
    // length has to be passed, because the constructor without it stops at the first zero byte:
    // "a\0b\nc" has N = 6 and gives 5 bytes, not the single "a".
    return std::string(text, N - 1);
}

// Every seed reaches the disk through here. The folder made for a harness is left as it is when it
// already exists, so several seeds can share one harness and the program can run again over an old
// corpus, replacing seeds of the same name.
void Write(const std::string& harness, const std::string& name, const std::string& bytes)
{
    // mkdir makes one level only, so s_Folder must exist by now; main creates it before the first
    // seed.
    const std::string folder = s_Folder + "/" + harness;
    ::mkdir(folder.c_str(), 0755);
    // Binary and truncating: seeds hold zero bytes and raw numbers, and a shorter seed must not
    // keep the end of a longer one from an earlier run.
    std::ofstream file(folder + "/" + name, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Serializes any type with a Transfer method into one contiguous string. The writer fills memory
// in blocks, so the result is read back through a block reader instead of being copied from a
// single pointer.
template <class T> std::string BinaryBytes(T& value)
{
    BlockMemoryCacheWriter memory(kMemSerialization);
    BinaryWriteTransfer writer;
    writer.GetStream().Init(memory);
    writer.Transfer(value, "Base");
    // The stream is finished before the length is taken, as that length sizes both the string and
    // the reader.
    writer.GetStream().Finish();
    std::string bytes(memory.GetLength(), '\0');
    MemoryCacherReadBlocks reader(memory.GetBlocks(), static_cast<int32_t>(memory.GetLength()), memory.GetBlockSize());
    // Copies the whole range from position 0 across the block borders into the string, which
    // already has its full size.
    reader.ReadDirect(bytes.data(), 0, bytes.size());
    return bytes;
}

// Takes the same steps as BinaryBytes, for the probe alone. The root name "Base" is the one
// ProbeTree uses, so that the tree and the data describe the same root.
std::string ProbeBytes(FuzzProbe& probe)
{
    BlockMemoryCacheWriter memory(kMemSerialization);
    BinaryWriteTransfer writer;
    writer.GetStream().Init(memory);
    writer.Transfer(probe, "Base");
    writer.GetStream().Finish();
    std::string bytes(memory.GetLength(), '\0');
    MemoryCacherReadBlocks reader(memory.GetBlocks(), static_cast<int32_t>(memory.GetLength()), memory.GetBlockSize());
    reader.ReadDirect(bytes.data(), 0, bytes.size());
    return bytes;
}

// Runs the probe through a transfer that records its fields as a type tree instead of writing
// their values, then returns the tree as a blob. A guided-read seed puts this blob straight in
// front of the bytes from ProbeBytes.
std::string ProbeTree(FuzzProbe& probe)
{
    TypeTree tree(kMemTypeTree);
    TypeTreeBuildTransfer build(tree, kNoTransferFlags, &probe, static_cast<int32_t>(sizeof(FuzzProbe)));
    build.Transfer(probe, "Base");
    dynamic_array<uint8_t> blob(kMemTypeTree);
    tree.WriteBlob(blob, false);
    return std::string(blob.begin(), blob.end());
}

// The first byte of each seed picks how the harness reads the rest: 0 goes with a type tree
// followed by data, 2 with data alone.
void SerializedObjectSeeds()
{
    FuzzProbe probe = FuzzProbe::Sample();
    const std::string tree = ProbeTree(probe);
    const std::string bytes = ProbeBytes(probe);
    // The byte is built with the count constructor because a "\0" literal would convert to an
    // empty string, and the tree would then begin where the mode byte belongs.
    Write("fuzz_serialized_object", "guided-read", std::string(1, '\0') + tree + bytes);
    Write("fuzz_serialized_object", "binary-read", std::string(1, '\2') + bytes);
    // A default-constructed probe, so the same pair of tree and data is also seeded without the
    // sample values.
    FuzzProbe empty;
    Write("fuzz_serialized_object", "guided-read-empty", std::string(1, '\0') + ProbeTree(empty) + ProbeBytes(empty));
}

// Seeds one document produced by the engine's own writer and one typed by hand, for spellings that
// the sample probe need not produce.
void JsonSeeds()
{
    FuzzProbe probe = FuzzProbe::Sample();
    JsonWriteTransfer writer(kNoTransferFlags);
    // The probe's Transfer is called on the writer directly, without the "Base" name given in the
    // binary seeds.
    probe.Transfer(writer);
    core::string text;
    writer.OutputToString(text, 0);
    Write("fuzz_json", "probe", std::string(text.c_str(), text.size()));
    Write("fuzz_json", "literals", "{\"m_Float\": NaN, \"m_Double\": -Infinity, \"m_Ints\": null, \"m_Names\": [\"\\u00e9\"]}");
}

// Covers the archive layouts with small payloads. The second argument of MakePayload differs from
// call to call, from 1 to 7.
void ArchiveSeeds()
{
    using namespace ArchiveTest;
    // The five blocks hold 300 + 500 + 400 + 600 + 700 = 2500 bytes, so they end at 300, 800,
    // 1200, 1800 and 2500. Each has its own flag value, which makes one archive pass through five
    // block variants.
    const std::vector<Block> blocks = {{MakePayload(300, 1), 0x00},
                                       {MakePayload(500, 2), 0x01},
                                       {MakePayload(400, 3), 0x02},
                                       {MakePayload(600, 4), 0x03},
                                       {MakePayload(700, 5), 0x41}};
    // Offsets and sizes count bytes of the joined blocks. "level0" covers 250 to 1150 and so
    // crosses two block borders; "data" is empty; "tail" ends at 2500, exactly where the blocks
    // end, and shares bytes 2000 to 2150 with the entry before it. Changing a block size means
    // checking these ranges again.
    const std::vector<Node> nodes = {{0, 250, 4, "globalgamemanagers"},
                                     {250, 900, 4, "level0"},
                                     {0, 0, 1, "data"},
                                     {1150, 1000, 0, "data/shared.resource"},
                                     {2000, 500, 0, "tail"}};
    Write("fuzz_archive", "fs", FSArchive(blocks, nodes));
    FSOptions infoAtEnd;
    // Same blocks and nodes as the first seed, so the two files differ only through these options.
    infoAtEnd.flags = 0x80 | 0x40 | 0x02;
    Write("fuzz_archive", "fs-info-at-end-lz4", FSArchive(blocks, nodes, infoAtEnd));
    Write("fuzz_archive", "layout", LayoutArchive({{MakePayload(800, 6), 0x00}}, {{0, 800, 4, "level0"}}));
    // The two entries cover 0 to 100 and 100 to 150, which is why the payload appends exactly 150
    // bytes after the directory.
    const std::string directory = LegacyDirectory({{0, 100, 0, "globalgamemanagers"}, {100, 50, 0, "level0"}});
    const std::string payload = directory + MakePayload(150, 7);
    // The stored and the unpacked size are the same number here, since nothing is compressed.
    Write("fuzz_archive", "legacy-raw",
          LegacyArchive("KorvaRaw", 3, static_cast<uint32_t>(payload.size()), static_cast<uint32_t>(payload.size()), payload));
    // The compression covers the directory and the data together, so the stored size is that of
    // the packed string while the unpacked size stays that of the payload.
    const std::string packed = CompressLzma(payload);
    Write("fuzz_archive", "legacy-web",
          LegacyArchive("KorvaWeb", 3, static_cast<uint32_t>(packed.size()), static_cast<uint32_t>(payload.size()), packed));
}

// The first byte: piece size - 1 in the low 7 bits, the top bit for a response to HEAD.
void HttpResponseSeeds()
{
    // 0x0f means pieces of 16 bytes. The hex escape ends at the H because H is not a hex digit; a
    // text starting with a letter from A to F would be swallowed by the escape.
    Write("fuzz_http_response", "sized", "\x0fHTTP/1.1 200 OK\r\nContent-Length: 5\r\nX-A: 1\r\n\r\nhello");
    // Pieces of 4 bytes, so chunk headers and line ends are split between pieces. The body has a
    // chunk extension (;x=y) and a trailer field after the last chunk.
    Write("fuzz_http_response", "chunked",
          "\x03HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3;x=y\r\nabc\r\n0\r\nT: v\r\n\r\n");
    // Pieces of 128 bytes. An interim 100 response comes before the final one, which has no length
    // and therefore ends when the connection closes.
    Write("fuzz_http_response", "interim-then-close",
          "\x7fHTTP/1.1 100 Continue\r\n\r\nHTTP/1.0 302 Found\r\nLocation: /next\r\n\r\nbody until close");
    // The top bit alone: a response to HEAD in pieces of 1 byte. It announces 100 bytes and
    // carries none, which is valid for HEAD only.
    Write("fuzz_http_response", "head", "\x80HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n");
}

// Seeds for the parsers of plain text and zero-separated strings. Bytes wraps the literals with
// embedded zeros, since those would otherwise be cut at the first one.
void TextSeeds()
{
    Write("fuzz_boot_config", "built", kBootConfigText);
    Write("fuzz_boot_config", "options", "gfx-enable-gfx-jobs=1\njob-worker-count=4\n# comment\nkey = spaced value \nflag\n");
    // Each record gives the length of its key and value ahead of them: in "i 5 2" the key count
    // has 5 bytes and the value 42 has 2. The text value in "t 4 5" is 5 bytes with a zero and a
    // newline inside, so only its length tells where it ends.
    Write("fuzz_user_defaults", "every-kind",
          std::string("KorvaUserDefaults 1\ni 5 2\ncount42\nr 4 23\nrealB4.9406564584124654e-324\nt 4 5\nname") +
              Bytes("a\0b\nc") + "\n");
    // The literal is split before the 5 because "\05" would be read as one octal escape; adjacent
    // literals are joined only after escapes are decoded. The arguments include a lone "-" and a
    // "-3" that looks like an option.
    Write("fuzz_command_line", "player",
          Bytes("-batchmode\0-logFile\0out.txt\0-frames\0"
                "5\0-\0-3\0"));
    // Split for the same reason before 5.0.0a1. The last string mixes ASCII with UTF-8 sequences
    // of two and four bytes.
    Write("fuzz_text", "versions",
          Bytes("7.2.11f1\0"
                "5.0.0a1\0h\xC3\xA9llo \xF0\x9F\x98\x80"));
    // A run of operations, with a zero closing each path. One path lacks the mem: prefix that the
    // others carry.
    Write("fuzz_memory_file_system", "operations",
          Bytes("\0mem:/a/b.txt\0\5hello\2mem:/a/c\0\x08mem:/a/b.txt\0\4mem:/a/b.txt\0mem:/d.txt\0"
                "\x05mem:/d.txt\0mem:/e.txt\0\x16mem:/\0\x0a/etc/passwd\0\x03mem:/a\0\x01mem:/e.txt\0\x09"));
}

// A minimal TrueType font of our own: glyph 0 empty, glyph 1 a rectangle mapped from 'A' (cmap format 4),
// 1000 units per em; with a family name "Korva Seed" when `named`. Tables in tag order, 4-byte aligned.
class BigEndianWriter
{
public:
    // Writes the low 16 bits, high byte first, and drops the rest. Negative values are therefore
    // passed in two's complement: 0xFF38 is -200.
    void U16(uint32_t value)
    {
        m_Bytes.push_back(static_cast<char>((value >> 8) & 0xFF));
        m_Bytes.push_back(static_cast<char>(value & 0xFF));
    }
    // High half first, so 0x00010000 becomes the bytes 00 01 00 00.
    void U32(uint32_t value)
    {
        U16(value >> 16);
        U16(value & 0xFFFF);
    }
    // Takes exactly four characters, so the tag must have at least that many.
    void Tag(const char* tag) { m_Bytes.append(tag, 4); }
    void Pad()
    {
        // Adds nothing when the size is already a multiple of 4; 34 bytes grow to 36.
        while (m_Bytes.size() % 4 != 0)
            m_Bytes.push_back('\0');
    }
    // A mutable reference, used both to copy a finished table out and to append raw bytes that
    // need no byte swapping.
    std::string& Bytes() { return m_Bytes; }

private:
    std::string m_Bytes;
};

// Builds each table on its own, then writes the directory and the table bodies in one go. The
// tables depend on each other: loca needs the length of glyf, head fixes the offset format of
// loca, and hhea gives the number of metrics in hmtx. A new glyph means changing maxp, loca, hmtx
// and cmap together.
std::string TinyTrueTypeFont(bool named)
{
    std::vector<std::pair<const char*, std::string>> tables;
    BigEndianWriter cmap;
    cmap.U16(0);
    cmap.U16(1);
    cmap.U16(3);
    cmap.U16(1);
    // The subtable starts at 12: 4 bytes of header and 8 for the single encoding record.
    cmap.U32(12);
    // Sixteen values, matching the length field of 32 bytes. The first segment holds only 0x41
    // with delta 0xFFC0: 0x41 + 0xFFC0 = 0x10001, which is glyph 1 modulo 65536. The second is the
    // closing 0xFFFF segment that format 4 requires; its delta of 1 wraps to glyph 0.
    for (uint32_t value : {4u, 32u, 0u, 4u, 4u, 1u, 0u, 0x41u, 0xFFFFu, 0u, 0x41u, 0xFFFFu, 0xFFC0u, 1u, 0u, 0u})
        cmap.U16(value);
    tables.emplace_back("cmap", cmap.Bytes());

    BigEndianWriter glyf; // glyph 1: one clockwise contour of four on-curve points
    for (uint32_t value : {1u, 100u, 0u, 500u, 700u, 3u, 0u})
        glyf.U16(value);
    // Flag 1 marks an on-curve point with neither short nor repeated coordinates, so each delta
    // below takes 16 bits.
    for (int i = 0; i < 4; ++i)
        glyf.Bytes().push_back('\x01');
    // Four x deltas, then four y deltas: the points are (100,0), (100,700), (500,700) and (500,0),
    // which agrees with the bounding box above.
    for (uint32_t value : {100u, 0u, 400u, 0u, 0u, 700u, 0u, 0xFD44u /* -700 */})
        glyf.U16(value);
    glyf.Pad();
    // Taken after padding: 14 + 4 + 16 = 34 bytes become 36. The value must be even because loca
    // stores half of it.
    const uint32_t glyphLength = static_cast<uint32_t>(glyf.Bytes().size());
    tables.emplace_back("glyf", glyf.Bytes());

    BigEndianWriter head;
    head.U32(0x00010000);
    head.U32(0x00010000);
    head.U32(0);
    head.U32(0x5F0F3CF5);
    head.U16(0x000B);
    head.U16(1000);
    for (int i = 0; i < 4; ++i)
        head.U32(0); // created, modified
    // The last two zeros select short loca offsets and the glyph data format; loca below relies on
    // the first of them.
    for (uint32_t value : {0u, 0u, 600u, 700u, 0u, 8u, 2u, 0u, 0u})
        head.U16(value);
    tables.emplace_back("head", head.Bytes());

    BigEndianWriter hhea;
    hhea.U32(0x00010000);
    // The final 2 is the number of full metric records, which must match the two pairs in hmtx.
    for (uint32_t value : {800u, 0xFF38u /* -200 */, 0u, 600u, 0u, 0u, 600u, 1u, 0u, 0u, 0u, 0u, 0u, 0u, 0u, 2u})
        hhea.U16(value);
    tables.emplace_back("hhea", hhea.Bytes());

    BigEndianWriter hmtx;
    // Advance and left bearing for each glyph; the bearing of glyph 1 equals its xMin of 100.
    for (uint32_t value : {500u, 0u, 600u, 100u})
        hmtx.U16(value);
    tables.emplace_back("hmtx", hmtx.Bytes());

    BigEndianWriter loca;
    // One more entry than there are glyphs, in units of 2 bytes: 0, 0, 18. Glyph 0 spans nothing
    // and is empty, glyph 1 spans bytes 0 to 36.
    for (uint32_t value : {0u, 0u, glyphLength / 2})
        loca.U16(value);
    loca.Pad();
    tables.emplace_back("loca", loca.Bytes());

    BigEndianWriter maxp;
    maxp.U32(0x00010000);
    for (uint32_t value : {2u, 4u, 1u, 0u, 0u, 2u, 0u, 0u, 0u, 0u, 0u, 0u, 0u, 0u})
        maxp.U16(value);
    tables.emplace_back("maxp", maxp.Bytes());

    if (named)
    {
        const std::string family = "Korva Seed";
        BigEndianWriter name;
        // The string data begins at 18, after a 6-byte header and one 12-byte record. The family
        // name is stored as UTF-16, so its 10 characters take 20 bytes.
        for (uint32_t value : {0u, 1u, 18u, 3u, 1u, 0x409u, 1u, static_cast<uint32_t>(2 * family.size()), 0u})
            name.U16(value);
        for (char c : family)
            name.U16(static_cast<uint8_t>(c));
        name.Pad();
        tables.emplace_back("name", name.Bytes());
    }

    BigEndianWriter post;
    post.U32(0x00030000);
    post.U32(0);
    post.U16(0xFF9C); // -100
    post.U16(50);
    for (int i = 0; i < 5; ++i)
        post.U32(0);
    tables.emplace_back("post", post.Bytes());

    BigEndianWriter font;
    const uint32_t count = static_cast<uint32_t>(tables.size());
    font.U32(0x00010000);
    font.U16(count);
    font.U16(128); // search range for 8..15 tables
    font.U16(3);
    font.U16(count * 16 - 128);
    // The directory has a 12-byte header and 16 bytes per table, so the first table lies at 140
    // with eight tables and at 156 with nine.
    uint32_t offset = 12 + 16 * count;
    for (const auto& [tag, bytes] : tables)
    {
        font.Tag(tag);
        font.U32(0); // checksums are not checked by the loader
        font.U32(offset);
        font.U32(static_cast<uint32_t>(bytes.size()));
        // Each length is rounded up to 4 for the next offset: the 54 bytes of head take up 56. The
        // length field keeps the unrounded size.
        offset += static_cast<uint32_t>((bytes.size() + 3) / 4 * 4);
    }
    // Same order and same rounding as the loop above, or the offsets would point into other
    // tables. Padding the whole font works here because the first table already starts on a
    // multiple of 4.
    for (const auto& [tag, bytes] : tables)
    {
        font.Bytes() += bytes;
        font.Pad();
    }
    return font.Bytes();
}

// Small clips of the media layer's container: frames only, and frames with a stereo and a mono track.
void VideoClipSeeds()
{
    media::Clip clip;
    clip.width = 4;
    clip.height = 2;
    // Each frame is 4 * 2 * 4 = 32 bytes of one value: 0, then 40, then 80.
    for (uint8_t frame = 0; frame < 3; ++frame)
        clip.frames.emplace_back(std::vector<uint8_t>(clip.width * clip.height * 4, static_cast<uint8_t>(frame * 40)));
    std::vector<uint8_t> bytes;
    std::string error;
    // A clip that cannot be encoded leaves no seed behind, instead of a partial one.
    if (media::EncodeClip(clip, bytes, error))
        Write("fuzz_video_clip", "frames-only", std::string(bytes.begin(), bytes.end()));
    // The same clip object goes on with its three frames and gains the alpha flag and the audio.
    clip.flags = media::kClipHasAlpha;
    media::ClipAudioTrack stereo;
    stereo.channels = 2;
    stereo.sampleRate = 8000;
    stereo.language = "eng";
    // Six samples over two channels make three per channel, as many as the mono track has at half
    // the rate.
    stereo.samples = {0.0f, 0.5f, -0.5f, 1.0f, 0.25f, -1.0f};
    media::ClipAudioTrack mono;
    mono.channels = 1;
    mono.sampleRate = 4000;
    mono.samples = {0.1f, 0.2f, 0.3f};
    clip.audioTracks = {stereo, mono};
    if (media::EncodeClip(clip, bytes, error))
        Write("fuzz_video_clip", "frames-and-audio", std::string(bytes.begin(), bytes.end()));
}

void FontSeeds()
{
    Write("fuzz_font", "tiny-named", TinyTrueTypeFont(true));
    Write("fuzz_font", "tiny-unnamed", TinyTrueTypeFont(false));
}
// A shader with one pass whose vertex program is entry 0 of an OpenGL ES 3 program blob (renderer kind 11, mode
// bits 2-6), and that blob alone (mode bit 0).
void ShaderSeeds()
{
    // This entry fills the program blob, and the parsed form further down refers to it. The
    // program type 5, the blob index and the renderer kind have to agree in both places.
    ShaderBlobEntry entry;
    entry.programType = 5;
    entry.keywords = {"FOG_LINEAR", "KORVA_SEED"};
    entry.code.assign(48, 'c');
    // Bits 0 and 3, the first numbers of the two channel pairs on the next line.
    entry.sourceChannelMask = 0x9;
    entry.channels = {{0, 0}, {3, 2}};
    ShaderBlobEntryConstantBuffer loose;
    loose.params.push_back(ShaderBlobEntryParam{"_Color", 0, 1, 4, 0, 0, 0});
    ShaderBlobEntryConstantBuffer perMaterial;
    perMaterial.name = "PerMaterial";
    perMaterial.size = 96;
    perMaterial.params.push_back(ShaderBlobEntryParam{"_Matrix", 0, 4, 4, 1, 0, 16});
    entry.constantBuffers = {loose, perMaterial};
    entry.bindings.push_back(ShaderBlobEntryBinding{"_MainTex", 0, 0, 2, 0});
    const std::vector<uint8_t> programBlob = BuildShaderProgramBlob({WriteSubProgramBlobEntry(entry)});

    ShaderFuzzRecord record;
    record.parsedForm.m_Name = "Seed/Colour";
    SerializedProperty colour;
    colour.m_Name = "_Color";
    colour.m_Description = "Colour";
    colour.m_DefValue[0] = colour.m_DefValue[3] = 1.0f;
    record.parsedForm.m_PropInfo.m_Props.push_back(colour);
    SerializedPass pass;
    // The mask bit and the index into m_Programs name the same program slot, 1.
    pass.m_Name = "FORWARD";
    pass.m_ProgramMask = 1u << 1;
    SerializedSubProgram program;
    program.m_GpuProgramType = 5;
    // The blob has a single entry, so 0 is the only index that finds one.
    program.m_BlobIndex = 0;
    program.m_Channels.Bind(0, 0);
    program.AddVectorParam(core::string("_Color"), 0, 0, 0, 4);
    pass.m_Programs[1].m_SubPrograms.push_back(program);
    SerializedSubShader subShader;
    subShader.m_Passes.push_back(pass);
    record.parsedForm.m_SubShaders.push_back(subShader);
    AddShaderBlobPlatform(record.container, GetShaderCompilerPlatform(11), programBlob);
    // The mode byte is 11 << 2 = 44: kind 11 in bits 2 to 6 with bit 0 clear. It matches the
    // platform under which the blob was stored on the line before.
    Write("fuzz_shader", "stored-shader", std::string(1, static_cast<char>(11 << 2)) + BinaryBytes(record));
    Write("fuzz_shader", "program-blob", std::string(1, '\1') + std::string(programBlob.begin(), programBlob.end()));
}

// A triangle with positions and normals, one submesh, two bones and a blend shape, skinned by four bones per vertex
// with normals (mode 6) and by two bones with tangents (mode 13).
void MeshSeeds()
{
    MeshFuzzRecord record;
    // Gives the vertex data its storage for three vertices with two channels; the copy below needs
    // that in place.
    record.vertexData.Resize(3, (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal), 0, VertexStreamsLayout(),
                             GetDefaultChannelFormats());
    // Six floats per vertex, the position and then the normal (0, 0, 1), so the copy relies on
    // both channels being interleaved in one stream.
    const float vertices[18] = {0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 1};
    // Bounded by the smaller of the two sizes, so the copy stays inside both buffers if the layout
    // changes.
    std::memcpy(record.vertexData.GetData(), vertices, std::min(sizeof(vertices), record.vertexData.GetDataSize()));
    record.bounds = AABB(Vector3f(0.5f, 0.5f, 0), Vector3f(0.5f, 0.5f, 0));
    SubMesh subMesh;
    subMesh.indexCount = 3;
    subMesh.vertexCount = 3;
    record.subMeshes.push_back(subMesh);
    const uint16_t indices[3] = {0, 1, 2};
    // Three 16-bit indices are 6 bytes.
    record.indexBuffer.assign(reinterpret_cast<const uint8_t*>(indices), reinterpret_cast<const uint8_t*>(indices) + 6);
    Matrix4x4f moved;
    moved.SetTranslate(Vector3f(1, 2, 3));
    // Two bind poses, so the bone indices in the weights below may only be 0 or 1.
    record.bindPoses.push_back(Matrix4x4f::identity);
    record.bindPoses.push_back(moved);
    BlendShapeVertex delta;
    delta.index = 1;
    delta.vertex = Vector3f(0, 1, 0);
    // One delta for vertex 1, one shape that owns it, one channel with one frame and one full
    // weight: the counts have to stay in step.
    record.shapes.vertices.push_back(delta);
    MeshBlendShape shape;
    shape.vertexCount = 1;
    record.shapes.shapes.push_back(shape);
    MeshBlendShapeChannel channel;
    channel.frameCount = 1;
    record.shapes.channels.push_back(channel);
    record.shapes.fullWeights.push_back(1.0f);
    // Weights first, then bone indices. Vertex 0 follows bone 0, vertex 1 is shared half and half,
    // vertex 2 follows bone 1; each set of weights sums to 1.
    const BoneWeights4 weights[3] = {
        {{1, 0, 0, 0}, {0, 0, 0, 0}}, {{0.5f, 0.5f, 0, 0}, {0, 1, 0, 0}}, {{1, 0, 0, 0}, {1, 0, 0, 0}}};
    record.influences.assign(reinterpret_cast<const uint8_t*>(weights),
                             reinterpret_cast<const uint8_t*>(weights) + sizeof(weights));
    const std::string bytes = BinaryBytes(record);
    // Both seeds carry the same mesh and differ only in the mode byte. The escapes are octal, so
    // '\15' is 13.
    Write("fuzz_mesh", "skinned-triangle", std::string(1, '\6') + bytes);
    Write("fuzz_mesh", "two-bones-tangents", std::string(1, '\15') + bytes);
}
// Compressed records: a skinned triangle with every list (texture coordinates in two channels by the layout word,
// normals, tangents, byte-range colours, two- and four-bone weights), and a bare one by the fallback layout rule.
void CompressedMeshSeeds()
{
    const float positions[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const float uv[9] = {0, 0, 1, 0, 0, 1, 0, 0.5f, 1}; // TexCoord0 (2 per vertex), then TexCoord1 (1 per vertex)
    // Only x and y are stored. The third component follows from unit length, and its sign comes
    // from the separate list: (0.6, 0) leaves 0.8 in size.
    const float normals[6] = {0, 0, 0.6f, 0, 0, 0.6f};
    const uint32_t normalSigns[3] = {1, 0, 1};
    const float tangents[6] = {1, 0, 0, 1, 0.6f, 0};
    // Two signs per tangent, against one per normal.
    const uint32_t tangentSigns[6] = {0, 1, 0, 0, 1, 1};
    const float colors[12] = {1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 0.5f};
    // Weights count in 31sts and the bones are listed to match. The first vertex has 31 on one
    // bone, the second 15 + 16 = 31 on two, the third 12 + 9 + 6 = 27, which leaves 4 for a fourth
    // bone that has no weight stored. That makes 1 + 2 + 4 = 7 bone indices for 6 weights.
    const uint32_t weights[6] = {31, 15, 16, 12, 9, 6};
    const uint32_t bones[7] = {0, 0, 1, 0, 1, 2, 3};
    const uint16_t triangle[3] = {0, 1, 2};
    CompressedMesh record;
    // Three floats per vertex, 12 bytes apart, for three vertices, at 20 bits each. The
    // coordinates on the next line are packed as one run of 9 instead, because their component
    // count changes between channels.
    record.m_Vertices.PackFloats(positions, 3, 12, 3, 20, false);
    record.m_UV.PackFloats(uv, 9, 0, 1, 16, true);
    // Four bits per channel: 5 is the present bit 4 plus 1, and 4 is the present bit plus 0, the
    // low bits being the component count less one.
    record.m_UVInfo = 0x45; // TexCoord0 present with 2 components, TexCoord1 present with 1
    record.m_Normals.PackFloats(normals, 2, 8, 3, 10, false);
    record.m_NormalSigns.PackInts(normalSigns, 3);
    record.m_Tangents.PackFloats(tangents, 2, 8, 3, 10, false);
    record.m_TangentSigns.PackInts(tangentSigns, 6);
    record.m_FloatColors.PackFloats(colors, 4, 16, 3, 8, false);
    record.m_Weights.PackInts(weights, 6);
    record.m_BoneIndices.PackInts(bones, 7);
    record.m_Triangles.PackInts(triangle, 3);
    Write("fuzz_compressed_mesh", "skinned-triangle", BinaryBytes(record));

    CompressedMesh bare;
    bare.m_Vertices.PackFloats(positions, 3, 12, 3, 10, false);
    // Takes only the first 6 floats, two per vertex, and leaves m_UVInfo at its default so that
    // the fallback rule applies.
    bare.m_UV.PackFloats(uv, 6, 0, 1, 8, true);
    bare.m_Triangles.PackInts(triangle, 3);
    Write("fuzz_compressed_mesh", "fallback-uv-layout", BinaryBytes(bare));
}

// A sprite's render data with a quad mesh (mode 0) and an atlas entry (mode 1), each followed by two skin records.
void SpriteRenderDataSeeds()
{
    SpriteRenderData data;
    data.textureRect = Rectf(0, 0, 32, 32);
    data.settingsRaw = kSpriteSettingPacked;
    const SpriteVertex vertices[4] = {{Vector3f(0, 0, 0), Vector2f(0, 0)},
                                      {Vector3f(1, 0, 0), Vector2f(1, 0)},
                                      {Vector3f(0, 1, 0), Vector2f(0, 1)},
                                      {Vector3f(1, 1, 0), Vector2f(1, 1)}};
    // Two triangles that share the edge between vertices 1 and 2.
    const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    data.BuildFromLegacyArrays(vertices, 4, indices, 6);
    const BoneWeights4 skin[2] = {{{1, 0, 0, 0}, {0, 0, 0, 0}}, {{0.5f, 0.5f, 0, 0}, {0, 1, 0, 0}}};
    // The skin records are appended as raw memory after the serialized data, and both seeds use
    // the same tail.
    const std::string tail(reinterpret_cast<const char*>(skin), sizeof(skin));
    Write("fuzz_sprite_render_data", "quad", std::string(1, '\0') + BinaryBytes(data) + tail);
    SpriteAtlasData entry;
    entry.textureRect = Rectf(8, 8, 16, 16);
    Write("fuzz_sprite_render_data", "atlas-entry", std::string(1, '\1') + BinaryBytes(entry) + tail);
}

// Stored image blocks of a few layouts: the six header fields, then the images with a ramp in their bytes.
void TextureSeeds()
{
    struct Layout
    {
        const char* name;
        int32_t width, height;
        TextureFormat format;
        int32_t mipCount, imageCount;
    };
    // The chains vary on purpose of coverage: 4x4 with three levels runs down to 1x1, 4x2 with two
    // stops at 2x1, and the 8x8 DXT1 image has levels smaller than its 4x4 blocks.
    const Layout layouts[] = {
        {"rgba32-full-chain", 4, 4, kTexFormatRGBA32, 3, 1},
        {"rgb24-odd", 3, 5, kTexFormatRGB24, 1, 1},
        {"argb4444-two-images", 4, 2, kTexFormatARGB4444, 2, 2},
        {"rgba-half", 2, 2, kTexFormatRGBAHalf, 2, 1},
        {"dxt1-mips", 8, 8, kTexFormatDXT1, 4, 1},
    };
    for (const Layout& layout : layouts)
    {
        // The size of one image with all its levels, computed by the engine so that the header
        // agrees with its own layout rules. The pixel loop multiplies it by the image count.
        const int32_t imageSize =
            static_cast<int32_t>(CalculateMipChainSize(layout.width, layout.height, layout.format, layout.mipCount));
        const int32_t fields[6] = {layout.width,    layout.height,     static_cast<int32_t>(layout.format),
                                   layout.mipCount, layout.imageCount, imageSize};
        std::string bytes(reinterpret_cast<const char*>(fields), sizeof(fields));
        // The values wrap at 256: byte 6 is 222 and byte 7 is 259 - 256 = 3. As 37 is odd, all 256
        // values occur before the ramp repeats.
        for (int32_t i = 0; i < imageSize * layout.imageCount; ++i)
            bytes.push_back(static_cast<char>(i * 37));
        Write("fuzz_texture", layout.name, bytes);
    }
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: korva_fuzz_seeds FOLDER\n");
        return 2;
    }
    // Comes before the first seed, as the seed functions use engine types and memory labels.
    FuzzInitialize();
    s_Folder = argv[1];
    ::mkdir(s_Folder.c_str(), 0755);
    SerializedObjectSeeds();
    JsonSeeds();
    ArchiveSeeds();
    TextSeeds();
    HttpResponseSeeds();
    FontSeeds();
    // These three set up the property names, keywords and shader tags, and run before ShaderSeeds,
    // which builds keywords and named properties.
    InitializeFastPropertyNames();
    ShaderKeywordMap::Initialize();
    InitShaderTagIDs();
    ShaderSeeds();
    MeshSeeds();
    CompressedMeshSeeds();
    SpriteRenderDataSeeds();
    TextureSeeds();
    VideoClipSeeds();
    return 0;
}
