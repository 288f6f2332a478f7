// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The text rendering module: the text-mesh cache (reuse, ageing, keys), cursor queries, characters in a width,
// the fallback font names and the module's installation. Static test font: advance 6, line spacing 12.
#include <gtest/gtest.h>

#include <string>

#include "Modules/TextRendering/Public/FontFallbackNames.h"
#include "Modules/TextRendering/Tests/TextTestSupport.h"
#include "Modules/TextRendering/TextGenerator/TextMeshGenerator.h"
#include "Modules/TextRendering/TextRenderingModule.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Input/Tests/TimeManagerTestWorld.h"
#include "Runtime/Modules/ModuleInterfaces.h"
#include "Runtime/Modules/PlayerLoopCallbacks.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Utilities/EngineCallbacks.h"

using namespace TextRendering;

namespace
{
// Checks the text-mesh cache, the cursor and width queries built on it, and the hooks that empty
// it. Tests ask TextRenderingModule::GetTextMesh for entries, move time on with RunFrame and call
// AgeTextMeshCache themselves, which makes the moment of ageing explicit. The cache is global and
// not part of a module object, so tear-down clears it before the font and time manager go. A
// derived fixture installs a recording mesh writer, which shows what an entry's mesh is given and
// whether each mesh is destroyed with its entry.
class TextMeshCacheTest : public testing::Test
{
protected:
    void TearDown() override { ClearTextMeshCache(); }

    // The defaults give upper left text, with an alignment of 3 that is taken from the anchor, and
    // an entry that may go unused for 5 frames. A literal passed as text lives only until the call
    // ends, so a later hit has to match by content.
    TextMeshCacheEntry* Get(const std::u16string& text, int anchor = 0, int alignment = 3,
                            ColorRGBA32 color = {255, 255, 255, 255}, int keepFrames = 5, uint64_t sizeAndStyle = 0)
    {
        return m_Module.GetTextMesh(reinterpret_cast<const uint16_t*>(text.data()), static_cast<int>(text.size()), m_Font.get(),
                                    anchor, alignment, false, true, color, sizeAndStyle, 0.0f, 16.0f, 1.0f, 1.0f, keepFrames);
    }

    TimeManagerTestWorld m_Time;
    ScopedTestFont m_Font{NewStaticTestFont()};
    TextRenderingModule m_Module;
};
} // namespace

TEST_F(TextMeshCacheTest, TheSameTextIsLaidOutOnce)
{
    TextMeshCacheEntry* first = Get(u"Hello");
    ASSERT_NE(first, nullptr);
    // Moves the frame counter, so that the check on lastUsedFrame shows a hit renewing the entry
    // and not just its creation.
    m_Time.RunFrame(0.02);
    EXPECT_EQ(Get(u"Hello"), first);
    EXPECT_EQ(first->lastUsedFrame, m_Time.Time().GetFrameCount());
    EXPECT_EQ(GetTextMeshCacheSize(), 1u);
    // One before each letter and one after the last.
    EXPECT_EQ(first->cursors.size(), 6u);
    EXPECT_EQ(first->textRect, Rectf(0, 0, 30, 10));

    // A different letter, colour or anchor each makes a separate entry, hence four in all.
    EXPECT_NE(Get(u"Hellp"), first);
    EXPECT_NE(Get(u"Hello", 0, 3, ColorRGBA32(1, 2, 3, 4)), first);
    EXPECT_NE(Get(u"Hello", 2, 3), first);
    EXPECT_EQ(GetTextMeshCacheSize(), 4u);
}

TEST_F(TextMeshCacheTest, AnchorNineMatchesAnyAnchorAndAlignment)
{
    TextMeshCacheEntry* centred = Get(u"Hi", 4, 3);
    ASSERT_NE(centred, nullptr);
    // Anchors run row by row through a 3 x 3 grid, so 4 is the middle column and gives centred
    // lines.
    EXPECT_EQ(centred->alignment, 1); // from the anchor
    EXPECT_EQ(Get(u"Hi", 9, 0), centred);
    // With no entry to match, 9 cannot be stored as an anchor and becomes 0.
    TextMeshCacheEntry* fresh = Get(u"Other", 9, 0);
    EXPECT_EQ(fresh->anchor, 0);
}

TEST_F(TextMeshCacheTest, EntriesUnusedForLongerThanTheirFramesAreDropped)
{
    TextMeshCacheEntry* kept = Get(u"kept");
    // Used once, at frame 0 of the loop's count. At frame 5 it has been unused for 5 frames and
    // stays; at frame 6 it goes.
    Get(u"dropped");
    for (int frame = 1; frame <= 12; ++frame)
    {
        m_Time.RunFrame(0.02);
        // Renews "kept" at frames 5 and 10, each time before ageing runs and just within its
        // limit.
        if (frame % 5 == 0)
        {
            EXPECT_EQ(Get(u"kept"), kept);
        }
        AgeTextMeshCache();
        SCOPED_TRACE(frame);
        EXPECT_EQ(GetTextMeshCacheSize(), frame <= 5 ? 2u : 1u); // unused 6 frames with 5 to keep: gone
    }
    EXPECT_EQ(Get(u"kept"), kept);
}

TEST_F(TextMeshCacheTest, StaticFontsRefuseSizeAndStyleOverrides)
{
    LogCapture log;
    TextMeshCacheEntry* entry = Get(u"A", 0, 3, {255, 255, 255, 255}, 5, PackFontSizeAndStyle(20, kFontStyleBold));
    EXPECT_TRUE(log.Contains("Font size and style overrides are only supported for dynamic fonts."));
    // The refused override is stored as 0 and 0, the same as a request without one.
    EXPECT_EQ(entry->fontSize, 0);
    EXPECT_EQ(entry->fontStyle, 0);
    log.Clear();
    // Asking again with the same override finds the entry and logs nothing, so a text drawn each
    // frame does not flood the log.
    EXPECT_EQ(Get(u"A", 0, 3, {255, 255, 255, 255}, 5, PackFontSizeAndStyle(20, kFontStyleBold)), entry);
    EXPECT_FALSE(log.Contains("overrides"));
}

TEST_F(TextMeshCacheTest, DynamicFontsKeepTheirSizeUpTo500AndTheirStyle)
{
    ScopedTestFont dynamic(NewDynamicTestFont(kDejaVuSansPath, 16));
    ASSERT_NE(dynamic.get(), nullptr);
    LogCapture log;
    // An empty text: the key is what matters here, not rasterising glyphs at 500 pixels.
    const std::u16string text = u"";
    // Calls the module directly because Get is tied to the static font. Size 900 is cut to 500,
    // the style is kept, and a length of 0 still yields an entry.
    TextMeshCacheEntry* entry =
        m_Module.GetTextMesh(reinterpret_cast<const uint16_t*>(text.data()), 0, dynamic.get(), 0, 3, false, true,
                             {255, 255, 255, 255}, PackFontSizeAndStyle(900, kFontStyleBold), 0.0f, 16.0f, 1.0f, 1.0f, 5);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->fontSize, 500);
    EXPECT_EQ(entry->fontStyle, kFontStyleBold);
    EXPECT_FALSE(log.Contains("overrides"));
}

TEST_F(TextMeshCacheTest, CursorPositionsAndIndices)
{
    // "AB\nC": cursors (0,0) (6,0) (12,0) on the first line, (0,12) (6,12) on the second.
    TextMeshCacheEntry* entry = Get(u"AB\nC");
    ASSERT_NE(entry, nullptr);
    const Rectf rect(100, 200, 300, 50);
    const struct
    {
        int index;
        // Indices outside the text are clamped: -3 acts as 0 and 99 as the last cursor, 4. Index 3
        // is C, just after the line break, so it gives the start of the second line: 200 + 12.
        Vector2f expected;
    } positions[] = {{0, {100, 200}}, {-3, {100, 200}}, {1, {106, 200}}, {3, {100, 212}}, {99, {106, 212}}};
    for (const auto& c : positions)
    {
        SCOPED_TRACE(c.index);
        const Vector2f position = m_Module.GetCursorPosition(*entry, rect, c.index);
        EXPECT_FLOAT_EQ(position.x, c.expected.x);
        EXPECT_FLOAT_EQ(position.y, c.expected.y);
    }
    const struct
    {
        const char* name;
        Vector2f point;
        // The nearer edge of a glyph wins: 104 is 4 into A, past its middle at 3, so cursor 1; 107
        // is 1 into B, so still 1. Right of the first line gives 2, before the line break and not
        // after it. Below the text the last cursor is returned whatever x is, though 101 lies
        // nearer to cursor 3.
        int expected;
    } indices[] = {
        {"left of the first line", {90, 205}, 0},  {"on A's right half", {104, 205}, 1},
        {"on B's left half", {107, 205}, 1},       {"right of the first line", {180, 205}, 2},
        {"left of the second line", {50, 215}, 3}, {"right of the last line", {180, 215}, 4},
        {"below everything", {101, 400}, 4},
    };
    for (const auto& c : indices)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(m_Module.GetCursorIndex(*entry, rect, c.point), c.expected);
    }
}

TEST_F(TextMeshCacheTest, TextOffsetFollowsTheAnchor)
{
    // Filled by hand, as the offset needs only the rectangle, the anchor and the snapping flag.
    TextMeshCacheEntry entry;
    entry.textRect = Rectf(0, 0, 20, 10);
    entry.snapToPixels = true;
    const Rectf rect(10, 20, 101, 50);
    // In x only the box counts, since the lines are already aligned around 0: left 10, middle 10 +
    // 50.5 snapped to 61, right 111. In y the text height is taken off: the middle is 20 + (50 -
    // 10) / 2 = 40 and the bottom 20 + 40 = 60.
    const Vector2f expected[] = {{10, 20}, {61, 20}, {111, 20}, {10, 40}, {61, 40}, {111, 40}, {10, 60}, {61, 60}, {111, 60}};
    for (int anchor = 0; anchor < 9; ++anchor)
    {
        SCOPED_TRACE(anchor);
        entry.anchor = anchor;
        const Vector2f offset = GetTextOffset(entry, rect);
        EXPECT_FLOAT_EQ(offset.x, expected[anchor].x);
        EXPECT_FLOAT_EQ(offset.y, expected[anchor].y);
    }
    entry.anchor = 12;
    // An anchor outside 0 to 8 drops even the rectangle's own x of 10.
    EXPECT_FLOAT_EQ(GetTextOffset(entry, rect).x, 0.0f);
}

TEST_F(TextMeshCacheTest, CharactersInAWidth)
{
    const std::u16string text = u"ABCD";
    const uint16_t* units = reinterpret_cast<const uint16_t*>(text.data());
    const struct
    {
        float width;
        // A character counts once its whole advance fits, and an exact fit is enough: 5.9 gives 0
        // and 6 gives 1. The text length is the upper limit.
        int expected;
    } cases[] = {{0.0f, 0}, {5.9f, 0}, {6.0f, 1}, {13.0f, 2}, {24.0f, 4}, {1000.0f, 4}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.width);
        EXPECT_EQ(m_Module.GetCharacterCountInWidth(m_Font.get(), units, 4, 0, 0, c.width), c.expected);
    }
    const std::u16string unknown = u"\u2603A";
    // Callers must expect a negative result: with an unknown character in front, a width of 0
    // gives -1, where known text gives 0.
    EXPECT_EQ(m_Module.GetCharacterCountInWidth(m_Font.get(), reinterpret_cast<const uint16_t*>(unknown.data()), 2, 0, 0, 0.0f),
              -1);
}

TEST(TextRenderingModule, StartInstallsTheInterfaceAndTheAgeingHook)
{
    StartTextRenderingModule();
    EXPECT_NE(GetTextRenderingModule(), nullptr);
    EXPECT_EQ(PlayerLoopCallbacks::Get().cachedDataCleanup, &AgeTextMeshCache);
    // Start and cleanup form a pair. The hook is process-wide state, so leaving it installed would
    // carry over into other tests.
    CleanupTextRenderingModule();
    EXPECT_EQ(GetTextRenderingModule(), nullptr);
    EXPECT_EQ(PlayerLoopCallbacks::Get().cachedDataCleanup, nullptr);
}

// A scene that finished loading and a device clean-up each empty the cache; shutdown leaves the device alone.
TEST_F(TextMeshCacheTest, ALoadedSceneAndTheDeviceCleanupEmptyTheCache)
{
    StartTextRenderingModule();
    EXPECT_TRUE(GetGfxDeviceRecreateCallbacks().IsRegistered(&RebuildAllFontTextures));
    // Made through the fixture's own module, not the installed one; the hooks still reach it
    // because both use the same cache.
    ASSERT_NE(Get(u"scene"), nullptr);
    EngineCallbacks::Get().loadedSceneIntegrated.Invoke();
    // Checked before the next Get, so that each event is shown to empty the cache by itself.
    EXPECT_EQ(GetTextMeshCacheSize(), 0u);

    ASSERT_NE(Get(u"device"), nullptr);
    GetGfxDeviceCleanupCallbacks().Invoke();
    EXPECT_EQ(GetTextMeshCacheSize(), 0u);

    CleanupTextRenderingModule();
    // Cleanup has to take back each registration, or a later device event would still call into
    // the text module.
    EXPECT_FALSE(GetGfxDeviceCleanupCallbacks().IsRegistered(&ClearTextMeshCache));
    EXPECT_FALSE(GetGfxDeviceRecreateCallbacks().IsRegistered(&RebuildAllFontTextures));
}

TEST(TextRenderingModule, DefaultFallbackNamesStartWithArialAndEndWithLastResort)
{
    const dynamic_array<core::string>& names = GetDefaultFallbackFontNames();
    // Stops the test before names[8] could read past the end of a shorter list.
    ASSERT_GT(names.size(), 10u);
    EXPECT_EQ(names.front(), core::string("Arial"));
    EXPECT_EQ(names[8], core::string("Nirmala UI"));
    EXPECT_EQ(names.back(), core::string("LastResort"));
}

namespace
{
// A mesh writer that records what it is handed and counts the meshes alive.
struct RecordedTextMesh
{
    uint32_t vertexCount = 0;
    uint32_t subMeshCount = 0;
    size_t firstListSize = 0;
    Vector3f center{0, 0, 0};
    Vector3f extent{0, 0, 0};
    int writes = 0;
};
// Static because the writer consists of plain function pointers, which cannot carry a fixture
// along.
int s_LiveTextMeshes = 0;
RecordedTextMesh* s_LastTextMesh = nullptr;

// Follows the writer's contract: a null mesh asks for a new one, any other is overwritten, and the
// returned handle is what the entry keeps. The handle is really a RecordedTextMesh and may only be
// cast back, not used as a Mesh.
Mesh* RecordTextMesh(Mesh* mesh, const TextMeshContent& content)
{
    RecordedTextMesh* record = reinterpret_cast<RecordedTextMesh*>(mesh);
    if (record == nullptr)
    {
        record = new RecordedTextMesh;
        ++s_LiveTextMeshes;
    }
    record->vertexCount = content.vertexCount;
    record->subMeshCount = content.subMeshCount;
    // Stores sizes and values only, so the record does not depend on the content after the call.
    record->firstListSize = content.indexLists[0].size();
    record->center = content.boundsCenter;
    record->extent = content.boundsExtent;
    ++record->writes;
    s_LastTextMesh = record;
    return reinterpret_cast<Mesh*>(record);
}

void DestroyRecordedTextMesh(Mesh* mesh)
{
    delete reinterpret_cast<RecordedTextMesh*>(mesh);
    // Balances the increment made on creation, so a count of 0 means no mesh leaked.
    --s_LiveTextMeshes;
}

class TextMeshEntryTest : public TextMeshCacheTest
{
protected:
    void SetUp() override
    {
        s_LiveTextMeshes = 0;
        // Must come before the first Get, so that each entry of the test gets its mesh from this
        // writer. The count is reset because statics outlive a test.
        SetTextMeshWriter(TextMeshWriter{&RecordTextMesh, &DestroyRecordedTextMesh});
    }
    void TearDown() override
    {
        // The order matters: entries have to go while the matching destroy function is still
        // installed.
        ClearTextMeshCache();
        SetTextMeshWriter(TextMeshWriter{});
    }
};
} // namespace

TEST_F(TextMeshEntryTest, AnEntryGetsAMeshOfItsQuadsMaterialsAndTextRectangle)
{
    TextMeshCacheEntry* entry = Get(u"Hello");
    ASSERT_NE(entry, nullptr);
    ASSERT_NE(entry->mesh, nullptr);
    const RecordedTextMesh& mesh = *reinterpret_cast<RecordedTextMesh*>(entry->mesh);
    EXPECT_EQ(mesh.vertexCount, 4u * 5 + 4);
    EXPECT_EQ(mesh.subMeshCount, 1u);
    EXPECT_EQ(mesh.firstListSize, 6u * 5);
    // Centre and extent are each half the rectangle's size, 30 / 2 and 10 / 2, with no depth.
    EXPECT_EQ(mesh.center, Vector3f(15, 5, 0)); // text rectangle (0, 0, 30, 10)
    EXPECT_EQ(mesh.extent, Vector3f(15, 5, 0));
    EXPECT_EQ(entry->cursors.size(), 6u);
    EXPECT_EQ(s_LiveTextMeshes, 1);

    const std::u16string tagged = u"<material=2>A</material>";
    // Bypasses Get, which passes false for rich text. Using material 2 gives three sub-meshes, 0
    // to 2.
    TextMeshCacheEntry* rich =
        m_Module.GetTextMesh(reinterpret_cast<const uint16_t*>(tagged.data()), static_cast<int>(tagged.size()), m_Font.get(), 0,
                             3, true, true, ColorRGBA32(255, 255, 255, 255), 0, 0.0f, 4.0f, 1.0f, 1.0f, 5);
    ASSERT_NE(rich, nullptr);
    EXPECT_EQ(reinterpret_cast<RecordedTextMesh*>(rich->mesh)->subMeshCount, 3u);
    ClearTextMeshCache();
    EXPECT_EQ(s_LiveTextMeshes, 0);
}

TEST_F(TextMeshEntryTest, TheEntriesAndTheirMeshesGoBeforeTheEngineDeletesEveryObject)
{
    StartTextRenderingModule();
    ASSERT_NE(Get(u"Hello"), nullptr);
    ASSERT_EQ(s_LiveTextMeshes, 1);
    // Stands in for the engine's announcement. The meshes have to go at this point, since
    // afterwards the entries would point at objects already deleted.
    EngineCallbacks::Get().objectCleanupBegins.Invoke();
    EXPECT_EQ(GetTextMeshCacheSize(), 0u);
    EXPECT_EQ(s_LiveTextMeshes, 0);
    CleanupTextRenderingModule();
    EXPECT_FALSE(EngineCallbacks::Get().objectCleanupBegins.IsRegistered(&ClearTextMeshCache));
}

TEST_F(TextMeshEntryTest, AgedEntriesTakeTheirMeshesAlongOverAThousandFramesOfChangingText)
{
    for (int frame = 0; frame < 1000; ++frame)
    {
        // The digit changes each frame and the letter every ten: frame 123 gives "Score 3M". The
        // 260 texts repeat only after 260 frames, long after the earlier entry has aged away, so
        // each frame lays out a new text.
        const std::u16string text = u"Score " + std::u16string(1, static_cast<char16_t>(u'0' + frame % 10)) +
                                    std::u16string(1, static_cast<char16_t>(u'A' + (frame / 10) % 26));
        ASSERT_NE(Get(text, 0, 3, {255, 255, 255, 255}, 2), nullptr);
        m_Time.RunFrame(0.02);
        AgeTextMeshCache();
        // With 2 frames to keep, the entry just made and the one before it survive ageing, so 3
        // leaves one to spare.
        ASSERT_LE(s_LiveTextMeshes, 3) << frame;
        // Equal counts show that neither a mesh outlives its entry nor an entry goes without a
        // mesh.
        ASSERT_EQ(static_cast<size_t>(s_LiveTextMeshes), GetTextMeshCacheSize());
    }
}
