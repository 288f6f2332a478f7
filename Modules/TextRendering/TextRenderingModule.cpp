// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Modules/TextRendering/TextRenderingModule.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstdint>

#include "Modules/TextRendering/Public/Font.h"
#include "Modules/TextRendering/TextGenerator/TextMeshGenerator.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Modules/ModuleInterfaces.h"
#include "Runtime/Modules/PlayerLoopCallbacks.h"
#include "Runtime/Modules/RuntimeModuleRegistry.h"
#include "Runtime/Resources/BuiltinResourceManager.h"
#include "Runtime/Utilities/EngineCallbacks.h"

namespace TextRendering
{
namespace
{
using EntryList = dynamic_array<TextMeshCacheEntry*>;

// The cache array: 0 before first use, kBusy while one caller creates it, then its address.
constexpr uintptr_t kCacheBusy = 1;
// Holds one of three states: 0, kCacheBusy, or the list's address, which is greater than 1. Code
// that needs a usable list therefore tests for a value above kCacheBusy, not for non-zero.
std::atomic<uintptr_t> s_CacheWord{0};
TextRenderingModule* s_Module = nullptr;
InstanceID s_BuiltinFontID = kInstanceIDNone;

// Creates the list on first use without a lock. The caller that swaps 0 for kCacheBusy allocates
// it and publishes the address, and the others yield and read the word again until the address
// appears. The release store pairs with the acquire load, so whoever sees the address also sees a
// constructed list.
EntryList& Cache()
{
    for (;;)
    {
        const uintptr_t word = s_CacheWord.load(std::memory_order_acquire);
        if (word > kCacheBusy)
            return *reinterpret_cast<EntryList*>(word);
        // Declared inside the loop because a failed exchange overwrites it with the value found.
        // The weak form may also fail for no reason, which only costs another turn.
        uintptr_t expected = 0;
        if (word == 0 && s_CacheWord.compare_exchange_weak(expected, kCacheBusy, std::memory_order_acq_rel))
        {
            EntryList* list = KORVA_NEW(EntryList, kMemFont)(kMemFont);
            s_CacheWord.store(reinterpret_cast<uintptr_t>(list), std::memory_order_release);
            return *list;
        }
        sched_yield();
    }
}

// Without a time manager each call yields 0, so entries stamped in that state have an age of 0 and
// do not expire.
int CurrentFrame()
{
    const TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetFrameCount() : 0;
}

// Deletes the entry but leaves its pointer in the list, so the caller must erase or clear that
// slot itself.
void DestroyEntry(TextMeshCacheEntry* entry)
{
    if (entry->mesh != nullptr && GetTextMeshWriter().destroy != nullptr)
        GetTextMeshWriter().destroy(entry->mesh);
    KORVA_DELETE(entry, kMemFont);
}

// Remembers the instance ID instead of the pointer and resolves it on each call, so a font that no
// longer exists gives null and not a stale pointer. While no ID has been found, each call repeats
// the resource lookup.
Font* BuiltinFont()
{
    if (s_BuiltinFontID == kInstanceIDNone)
        s_BuiltinFontID = GetBuiltinResourceManager().GetResourceInstanceID(TypeOf<Font>(), "Arial.ttf");
    if (s_BuiltinFontID == kInstanceIDNone)
        return nullptr;
    Object* object = InstanceIDToObject(s_BuiltinFontID);
    return object != nullptr && object->Is<Font>() ? static_cast<Font*>(object) : nullptr;
}

bool SameText(const TextMeshCacheEntry& entry, const uint16_t* text, int length)
{
    return static_cast<int>(entry.text.size()) == length && std::equal(entry.text.begin(), entry.text.end(), text);
}

// Reads its whole input from the entry, so the entry's key fields and text must be set before the
// call. It fills in the text rectangle and then, through FillMesh, the mesh and the cursors.
void Generate(TextMeshCacheEntry& entry, Font& font)
{
    const int length = static_cast<int>(entry.text.size());
    // Declared before the generator, which keeps a reference to it, so that it is destroyed after
    // the generator. Three characters need 4 × 3 + 4 = 16 vertices, and an empty text still gets
    // 4.
    dynamic_array<UIVertex> vertices(kMemTempAlloc);
    vertices.resize_initialized(4 * static_cast<size_t>(length) + 4, UIVertex());
    TextMeshSettings settings;
    settings.color = entry.color;
    settings.size = entry.fontSize;
    // FLT_MAX as the bottom limit means that the height cuts off no lines; only the wrapping width
    // shapes the text.
    settings.extents = Vector2f(entry.wrapWidth, FLT_MAX);
    settings.richText = entry.richText;
    settings.fontStyle = entry.fontStyle;
    settings.scaleFactor = 1.0f;
    settings.lineSpacing = entry.lineSpacing;
    settings.pixelsPerUnit = entry.pixelsPerUnit;
    settings.sizeRatio = 1.0f;
    settings.alignment = entry.alignment;
    settings.tabSize = static_cast<int>(entry.tabSize);
    settings.snapToPixels = entry.snapToPixels;
    settings.keepOverflowingLines = false;
    settings.alignByGeometry = false;
    TextMeshGenerator generator(entry.text.data(), length, font, settings, vertices);
    generator.Setup();
    generator.Layout(nullptr);
    // Must come before FillMesh, which takes the mesh bounds from this rectangle.
    entry.textRect = generator.GetTextRect();
    generator.FillMesh(entry);
}
} // namespace

// Looks for an entry with the same inputs and lays the text out only when there is none. The cache
// keeps ownership of the result: the pointer is good until the entry ages out or the cache is
// cleared, so callers should ask again and not store it. Returns null only when neither the given
// font nor the built-in one is available.
TextMeshCacheEntry* TextRenderingModule::GetTextMesh(const uint16_t* text, int length, Font* font, int anchor, int alignment,
                                                     bool richText, bool snapToPixels, ColorRGBA32 color,
                                                     uint64_t fontSizeAndStyle, float wrapWidth, float tabSize, float lineSpacing,
                                                     float pixelsPerUnit, int keepFrames)
{
    if (font == nullptr)
        font = BuiltinFont();
    if (font == nullptr)
        return nullptr;
    // Alignment 3 means "follow the anchor's column": anchor 7 gives 7 % 3 = 1, centred. It is
    // resolved before the search so that the key holds the final value.
    if (anchor >= 0 && anchor <= 8 && alignment == 3)
        alignment = anchor % 3;
    // The low 32 bits hold the size and the high 32 bits the style: 0x0000000200000018 is size 24
    // with style 2.
    const int requestedSize = static_cast<int>(static_cast<uint32_t>(fontSizeAndStyle));
    const int requestedStyle = static_cast<int>(static_cast<uint32_t>(fontSizeAndStyle >> 32));
    int fontSize = 0;
    int fontStyle = 0;
    // A font that is not dynamic keeps size and style at 0, so requests that differ only in these
    // share one entry. The size limit is applied before the search too, so that an oversized
    // request finds the entry it created earlier.
    if (font->IsDynamic())
    {
        fontSize = std::min(requestedSize, kMaxFontSize);
        fontStyle = requestedStyle;
    }
    length = std::max(length, 0);
    const InstanceID fontID = font->GetInstanceID();
    const int frame = CurrentFrame();

    EntryList& cache = Cache();
    for (TextMeshCacheEntry* entry : cache)
    {
        // Anchor 9 is a wildcard that accepts an entry with any anchor and alignment. The text is
        // compared last, after the cheap fields have ruled out most candidates. keepFrames is not
        // part of the key, so a hit keeps the lifetime set by the call that created the entry.
        if (entry->fontID != fontID || (anchor != 9 && (entry->anchor != anchor || entry->alignment != alignment)) ||
            entry->wrapWidth != wrapWidth || entry->tabSize != tabSize || entry->lineSpacing != lineSpacing ||
            entry->fontSize != fontSize || entry->pixelsPerUnit != pixelsPerUnit || entry->fontStyle != fontStyle ||
            entry->richText != richText || entry->snapToPixels != snapToPixels || !(entry->color == color) ||
            !SameText(*entry, text, length))
            continue;
        entry->lastUsedFrame = frame;
        return entry;
    }

    // Reached only on a miss, so repeated calls served from the cache do not repeat the warning.
    if (!font->IsDynamic() && (requestedSize != 0 || requestedStyle != 0))
        KORVA_WARNING("Font size and style overrides are only supported for dynamic fonts.");
    TextMeshCacheEntry* entry = KORVA_NEW(TextMeshCacheEntry, kMemFont)();
    entry->fontID = fontID;
    entry->snapToPixels = snapToPixels;
    entry->wrapWidth = wrapWidth;
    entry->alignment = alignment;
    entry->lineSpacing = lineSpacing;
    entry->tabSize = tabSize;
    entry->richText = richText;
    // The wildcard is not stored: the entry gets anchor 0, a real position that GetTextOffset can
    // place.
    entry->anchor = anchor == 9 ? 0 : anchor;
    entry->fontSize = fontSize;
    entry->pixelsPerUnit = pixelsPerUnit;
    entry->fontStyle = fontStyle;
    entry->color = color;
    entry->text.assign(text, text + length);
    entry->keepFrames = keepFrames;
    Generate(*entry, *font);
    entry->lastUsedFrame = frame;
    cache.push_back(entry);
    return entry;
}

// Anchors 0 to 8 form a 3 × 3 grid, read row by row from the top left. Only the height of the text
// is used, because the layout has already aligned the lines around x = 0. With anchor 5, a
// rectangle at (10, 20) of 100 × 50 and text 30 high, the column is 2 and the row 1, giving x =
// 110 and y = 20 + (50 - 30) / 2 = 30. Any other anchor gives a zero offset before snapping.
Vector2f GetTextOffset(const TextMeshCacheEntry& entry, const Rectf& r)
{
    const float h = entry.textRect.height;
    Vector2f offset(0, 0);
    if (entry.anchor >= 0 && entry.anchor <= 8)
    {
        const int column = entry.anchor % 3;
        const int row = entry.anchor / 3;
        offset.x = column == 0 ? r.x : (column == 1 ? r.x + r.width / 2.0f : r.x + r.width);
        offset.y = row == 0 ? r.y : (row == 1 ? r.y + (r.height - h) / 2.0f : r.y + r.height - h);
    }
    // Rounds halves upwards, also below zero: 2.5 becomes 3 and -2.5 becomes -2.
    if (entry.snapToPixels)
        offset = Vector2f(std::floor(offset.x + 0.5f), std::floor(offset.y + 0.5f));
    return offset;
}

Vector2f TextRenderingModule::GetCursorPosition(const TextMeshCacheEntry& entry, const Rectf& rect, int index)
{
    if (entry.cursors.empty())
        return GetTextOffset(entry, rect);
    index = std::max(index, 0);
    // An index equal to the text length is allowed: it is the position after the last character.
    index = std::min(index, static_cast<int>(entry.text.size()));
    // Index 16383 would need 4 × 16383 + 4 = 65536 vertices, one more than the limit, so it falls
    // back to 16382. The 64-bit product cannot overflow for a large index.
    if (4 * static_cast<int64_t>(index) + 4 > 65535)
        index = kMaxTextMeshCharacters;
    // A text cut by the layout has fewer cursors than characters.
    index = std::min(index, static_cast<int>(entry.cursors.size()) - 1);
    const Vector2f offset = GetTextOffset(entry, rect);
    return Vector2f(entry.cursors[index].x + offset.x, entry.cursors[index].y + offset.y);
}

// Binary search for the cursor nearest to the point, first by line and then by x. A point above
// the first line gives 0, and one below the last line gives the last cursor.
int TextRenderingModule::GetCursorIndex(const TextMeshCacheEntry& entry, const Rectf& rect, const Vector2f& position)
{
    const int n = static_cast<int>(entry.cursors.size());
    if (n == 0)
        return 0;
    const Vector2f offset = GetTextOffset(entry, rect);
    const float dx = position.x - offset.x;
    const float dy = position.y - offset.y;
    // Stays 0 when the font is gone. The search then goes by y alone and ends at the last cursor
    // whose y is not below the point.
    float lineHeight = 0.0f;
    Object* object = InstanceIDToObject(entry.fontID);
    if (object != nullptr && object->Is<Font>())
    {
        const Font& font = *static_cast<Font*>(object);
        lineHeight = font.GetLineSpacing();
        // Scales the line spacing to the entry's size: spacing 20 at font size 16 becomes 40 for
        // an entry of size 32.
        if (entry.fontSize != 0 && font.GetFontSize() != 0)
            lineHeight =
                lineHeight * static_cast<float>(std::min(entry.fontSize, kMaxFontSize)) / static_cast<float>(font.GetFontSize());
    }
    if (entry.snapToPixels)
        lineHeight = std::floor(lineHeight + 0.5f);

    // Cursors are ordered by line, then by x.
    const dynamic_array<Vector2f>& cursors = entry.cursors;
    int lo = 0;
    int hi = n - 1;
    int k = n - 1;
    for (;;)
    {
        const int mid = (lo + hi) / 2;
        const float o = cursors[mid].y;
        bool goRight = o <= dy - lineHeight; // the cursor's line lies above the point
        if (!goRight)
        {
            k = mid - 1;
            if (o <= dy)
            {
                // The cursor owns the span between the midpoints to its two neighbours. With
                // cursors at x = 0, 10 and 20, dx = 14 lies between 5 and 15 and returns index 1,
                // while 16 moves right and returns 2. A neighbour on another line is replaced by
                // ±10000, so the ends of a line also catch points well outside it.
                const float t = cursors[mid].x;
                const Vector2f& following = mid + 1 < n ? cursors[mid + 1] : cursors[mid];
                const float next = following.y == o ? following.x : 10000.0f;
                // lo + hi below 2 means mid is 0, which has no predecessor, so the cursor stands
                // in for its own neighbour and index -1 is not read.
                const Vector2f& preceding = lo + hi < 2 ? cursors[0] : cursors[mid - 1];
                const float prev = preceding.y == o ? preceding.x : -10000.0f;
                if (dx > (t + next) / 2.0f)
                    goRight = true;
                else if (dx >= (t + prev) / 2.0f)
                    return mid;
            }
        }
        if (goRight)
        {
            k = hi;
            if (mid >= hi)
                break;
            lo = mid + 1;
            continue;
        }
        if (lo >= mid)
            break;
        hi = k;
    }
    // k is -1 when the search runs off the left end, hence the lower bound.
    return std::max(k, 0);
}

void TextRenderingModule::ClearCache()
{
    ClearTextMeshCache();
}

// Returns how many leading characters fit. A sum equal to the width still fits: advances of 5, 5
// and 5 give 2 for a width of 12 and also for 10. A character with a zero advance ends the count
// with -1, so callers must handle that apart from a count.
int TextRenderingModule::GetCharacterCountInWidth(Font* font, const uint16_t* characters, int count, int size, int style,
                                                  float width)
{
    if (font == nullptr || characters == nullptr || count <= 0)
        return 0;
    font->CacheCharacters(characters, count, 0, 0, nullptr, 1.0f);
    float sum = 0.0f;
    for (int i = 0; i < count; ++i)
    {
        const float advance = font->GlyphAdvance(characters[i], size, style, nullptr, 1.0f);
        if (advance == 0.0f)
            return -1;
        sum += advance;
        if (width < sum)
            return i;
    }
    return count;
}

// An entry with keepFrames 2 last used in frame 10 survives frame 12 (2 < 2 is false) and goes in
// frame 13.
void AgeTextMeshCache()
{
    // Returns early so that ageing does not create the list through Cache().
    if (s_CacheWord.load(std::memory_order_acquire) <= kCacheBusy)
        return;
    EntryList& cache = Cache();
    const int frame = CurrentFrame();
    // Runs backwards so that erasing an element shifts only those already visited.
    for (size_t i = cache.size(); i-- > 0;)
    {
        TextMeshCacheEntry* entry = cache[i];
        if (entry->keepFrames < frame - entry->lastUsedFrame)
        {
            DestroyEntry(entry);
            cache.erase(cache.begin() + i);
        }
    }
}

// Destroys the entries but keeps the list for reuse. Entry pointers handed out by GetTextMesh are
// invalid afterwards.
void ClearTextMeshCache()
{
    if (s_CacheWord.load(std::memory_order_acquire) <= kCacheBusy)
        return;
    EntryList& cache = Cache();
    for (TextMeshCacheEntry* entry : cache)
        DestroyEntry(entry);
    cache.clear();
}

size_t GetTextMeshCacheSize()
{
    return s_CacheWord.load(std::memory_order_acquire) > kCacheBusy ? Cache().size() : 0;
}

// A second call without a cleanup in between does nothing, so the module and its callbacks are not
// set up twice.
void StartTextRenderingModule()
{
    if (s_Module != nullptr)
        return;
    s_Module = KORVA_NEW(TextRenderingModule, kMemFont)();
    SetTextRenderingModule(s_Module);
    PlayerLoopCallbacks::Get().cachedDataCleanup = &AgeTextMeshCache;
    CallbackArray<>& integrated = EngineCallbacks::Get().loadedSceneIntegrated;
    if (!integrated.IsRegistered(&ClearTextMeshCache))
        integrated.Register(&ClearTextMeshCache);
    // The entries' meshes are objects: they go with their entries before the engine deletes every object, which
    // would otherwise leave the cache pointing at freed meshes for its own clean-up.
    CallbackArray<>& objectCleanup = EngineCallbacks::Get().objectCleanupBegins;
    if (!objectCleanup.IsRegistered(&ClearTextMeshCache))
        objectCleanup.Register(&ClearTextMeshCache);
    // A device cleanup drops the cached meshes, and a device recreation rebuilds the font
    // textures. Texts are laid out again as they are next requested.
    GetGfxDeviceCleanupCallbacks().Register(&ClearTextMeshCache);
    GetGfxDeviceRecreateCallbacks().Register(&RebuildAllFontTextures);
}

void CleanupTextRenderingModule()
{
    if (s_Module != nullptr)
    {
        GetGfxDeviceCleanupCallbacks().Unregister(&ClearTextMeshCache);
        GetGfxDeviceRecreateCallbacks().Unregister(&RebuildAllFontTextures);
        EngineCallbacks::Get().objectCleanupBegins.Unregister(&ClearTextMeshCache);
        // The slot holds a single function, so it is emptied only if it still holds ours; another
        // owner's function stays.
        if (PlayerLoopCallbacks::Get().cachedDataCleanup == &AgeTextMeshCache)
            PlayerLoopCallbacks::Get().cachedDataCleanup = nullptr;
        SetTextRenderingModule(nullptr);
        KORVA_DELETE(s_Module, kMemFont);
        s_Module = nullptr;
    }
    // The entries must go before the list, since deleting a list of raw pointers would not destroy
    // what they point to. This part also runs when the module was not started.
    ClearTextMeshCache();
    // Setting the word back to 0 lets a later Cache() build a new list and makes ageing or
    // clearing return early until then.
    const uintptr_t word = s_CacheWord.exchange(0, std::memory_order_acq_rel);
    if (word > kCacheBusy)
        KORVA_DELETE(reinterpret_cast<EntryList*>(word), kMemFont);
    s_BuiltinFontID = kInstanceIDNone;
}

// Only stores the two functions; the module object is created when initialize is called.
void RegisterTextRenderingModule()
{
    RuntimeModule& module = GetStaticRuntimeModule(kRuntimeModuleTextRendering);
    module.initialize = &StartTextRenderingModule;
    module.cleanup = &CleanupTextRenderingModule;
}
} // namespace TextRendering
