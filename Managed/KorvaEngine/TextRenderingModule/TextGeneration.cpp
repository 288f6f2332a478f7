// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/KorvaEngine/TextRenderingModule/TextGeneration.h"

#include <atomic>
#include <string>

#include "Managed/KorvaEngine/CoreModule/Binding.h"
#include "Managed/KorvaEngine/CoreModule/DebugLog.h"
#include "Managed/KorvaEngine/CoreModule/Mathf.h"
#include "Managed/KorvaEngine/TextRenderingModule/TextRenderingModule.h"
#include "Platform/Velmir/BaseLibrary/VelmirCollections.h"
#include "Platform/Velmir/BaseLibrary/VelmirDelegate.h"
#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirString.h"

namespace KorvaEngine
{
namespace
{
// Messages of the settings validation and of PopulateWithErrors.
constexpr char kTextSizeStyleWarning[] =
    "Font size and style overrides are only supported for dynamic fonts; the font's own size and no style are used.";
constexpr char kTextBestFitWarning[] = "Best fit is only supported for dynamic fonts; it is turned off.";
constexpr char kTextSizeError[] = "The font is not dynamic: its size cannot be changed.";
constexpr char kTextStyleError[] = "The font is not dynamic: its style cannot be changed.";

// All four channels, alpha included, must be approximately equal.
bool TextColorApproximately(const Color& a, const Color& b)
{
    return Mathf::Approximately(a.r, b.r) && Mathf::Approximately(a.g, b.g) && Mathf::Approximately(a.b, b.b) &&
           Mathf::Approximately(a.a, b.a);
}

bool TextVectorApproximately(const Vector2& a, const Vector2& b)
{
    return Mathf::Approximately(a.x, b.x) && Mathf::Approximately(a.y, b.y);
}

// A live font or null: a destroyed font counts as none.
Font* TextLiveFont(Font* font)
{
    // op_Implicit tests more than the pointer: a wrapper whose native object is gone gives false.
    // Callers can then use a simple null check.
    return Object::op_Implicit(font) ? font : nullptr;
}

// Replaces the static delegate by compare-and-swap until no other thread changed it meanwhile.
template <typename Change> void TextReplaceEvent(VelmirDelegate*& field, Change change)
{
    // Gives atomic access to an ordinary static field, which lets the field keep its plain pointer
    // type.
    std::atomic_ref<VelmirDelegate*> slot(field);
    VelmirDelegate* current = slot.load(std::memory_order_acquire);
    for (;;)
    {
        // Computed from the value just read. change can run several times for one call, so it must
        // do nothing but build the new delegate.
        VelmirDelegate* replacement = change(current);
        // On failure the exchange stores the field's present value in current, so the next round
        // builds on the other thread's change instead of overwriting it. The weak form may also
        // fail for no reason, which the loop absorbs.
        if (slot.compare_exchange_weak(current, replacement, std::memory_order_acq_rel, std::memory_order_acquire))
            return;
    }
}

// Calls a delegate with one object argument; an exception goes on to the caller.
void TextInvokeWithFont(VelmirDelegate* listeners, Font* font)
{
    void* arguments[] = {font}; // a reference argument's slot holds the reference itself
    // The invocation reports a script exception through this pointer instead of raising it, so it
    // has to be checked and raised again here.
    VelmirException* exception = nullptr;
    VelmirDelegateInvoke(listeners, arguments, &exception);
    if (exception != nullptr)
        VelmirRaiseException(exception);
}
} // namespace

// Starts from a zeroed vertex, so position and texture coordinates are zero and only normal,
// tangent and colour need setting.
UIVertex UIVertex::get_simpleVert()
{
    UIVertex vertex{};
    vertex.normal = Vector3(0.0f, 0.0f, -1.0f);
    vertex.tangent = s_DefaultTangent;
    vertex.color = s_DefaultColor;
    return vertex;
}

// Decides whether PopulateWithError may reuse its last result. Floats are compared approximately,
// integers and flags exactly, and fonts by object equality. generateOutOfBounds is not compared,
// so changing it alone does not cause a new generation. A new setting that affects the result has
// to be added here, or stale text would be returned.
bool TextGenerationSettings::Equals(const TextGenerationSettings& other) const
{
    return TextColorApproximately(color, other.color) && fontSize == other.fontSize &&
           Mathf::Approximately(scaleFactor, other.scaleFactor) && resizeTextMinSize == other.resizeTextMinSize &&
           resizeTextMaxSize == other.resizeTextMaxSize && Mathf::Approximately(lineSpacing, other.lineSpacing) &&
           fontStyle == other.fontStyle && richText == other.richText && textAnchor == other.textAnchor &&
           alignByGeometry == other.alignByGeometry && resizeTextForBestFit == other.resizeTextForBestFit &&
           updateBounds == other.updateBounds && horizontalOverflow == other.horizontalOverflow &&
           verticalOverflow == other.verticalOverflow && TextVectorApproximately(generationExtents, other.generationExtents) &&
           TextVectorApproximately(pivot, other.pivot) && Object::op_Equality(font, other.font);
}

// --- Font -----------------------------------------------------------------------------------------------------

void Font::add_textureRebuilt(VelmirDelegate* value)
{
    // Combining yields a new delegate and leaves the current one as it is, so the step can be
    // repeated if the exchange fails.
    TextReplaceEvent(textureRebuilt, [value](VelmirDelegate* current) { return VelmirDelegateCombine(current, value); });
}

void Font::remove_textureRebuilt(VelmirDelegate* value)
{
    TextReplaceEvent(textureRebuilt, [value](VelmirDelegate* current) { return VelmirDelegateRemove(current, value); });
}

// Runs the static event first and the font's own callback second. An exception from a listener
// leaves this method at once, so the callback is then not called.
void Font::InvokeTextureRebuilt_Internal(Font* font)
{
    // The field is read once into a local, so a listener removed by another thread after this
    // point cannot turn the tested pointer into null.
    if (VelmirDelegate* listeners = textureRebuilt)
        TextInvokeWithFont(listeners, font);
    // Checked after the event, so listeners are called even for a null font, and before the first
    // access to the font's fields.
    if (font == nullptr)
        VelmirRaiseNullReferenceException();
    if (font->m_FontTextureRebuildCallback != nullptr)
        TextInvokeWithFont(font->m_FontTextureRebuildCallback, font);
}

Object* Font::get_material()
{
    static Binding<Object*(Font*)> s_Binding("KorvaEngine.Font::get_material()");
    return s_Binding(this);
}

bool Font::get_dynamic()
{
    static Binding<bool(Font*)> s_Binding("KorvaEngine.Font::get_dynamic()");
    return s_Binding(this);
}

int32_t Font::get_fontSize()
{
    static Binding<int32_t(Font*)> s_Binding("KorvaEngine.Font::get_fontSize()");
    return s_Binding(this);
}

bool Font::HasCharacter(char16_t c)
{
    static Binding<bool(Font*, char16_t)> s_Binding("KorvaEngine.Font::HasCharacter(System.Char)");
    return s_Binding(this, c);
}

// --- TextGenerator --------------------------------------------------------------------------------------------

void TextGenerator::_ctor(int32_t initialCapacity)
{
    static Binding<void*()> s_Create("KorvaEngine.TextGenerator::Internal_Create()");
    m_Ptr = s_Create();
    const TextRenderingModuleClasses& classes = GetTextRenderingModuleClasses();
    m_Verts = VelmirListNew(classes.uiVertexList, (initialCapacity + 1) * 4);
    m_Characters = VelmirListNew(classes.uiCharInfoList, initialCapacity + 1);
    m_Lines = VelmirListNew(classes.uiLineInfoList, 20);
}

void TextGenerator::_ctor()
{
    _ctor(kDefaultInitialCapacity);
}

void TextGenerator::Dispose()
{
    static Binding<void(void*)> s_Destroy("KorvaEngine.TextGenerator::Internal_Destroy(System.IntPtr)");
    // Makes repeated calls harmless: the handle is cleared after the first destruction.
    if (m_Ptr == nullptr)
        return;
    s_Destroy(m_Ptr);
    m_Ptr = nullptr;
}

// Returns a copy adjusted to what the font supports and adds the matching error bits to
// *corrections, which the caller must have initialised. A dynamic font gets its settings back
// unchanged. With no live font the values are reset as well, but without warnings or error bits.
TextGenerationSettings TextGenerator::ValidatedSettings(const TextGenerationSettings& settings, uint32_t* corrections) const
{
    TextGenerationSettings validated = settings;
    // Kept as null for a destroyed font, so get_dynamic is never called on one.
    Font* font = TextLiveFont(settings.font);
    if (font != nullptr && font->get_dynamic())
        return validated;
    // Corrections made for a live font are reported as errors too (a size change, also by best fit, is error 1;
    // a style change error 2), so PopulateWithErrors tells the caller that the text is not what it asked for.
    if (validated.fontSize != 0 || validated.fontStyle != 0)
    {
        // Size 14 with style 0 sets only the size bit; size 14 with style 2 sets both, but logs a
        // single warning.
        if (font != nullptr)
        {
            DebugLog::LogWarning(VelmirStringNew(kTextSizeStyleWarning), font);
            *corrections |= (validated.fontSize != 0 ? kTextGenerationCustomSizeOnNonDynamicFont : 0u) |
                            (validated.fontStyle != 0 ? kTextGenerationCustomStyleOnNonDynamicFont : 0u);
        }
        validated.fontSize = 0;
        validated.fontStyle = 0;
    }
    // Tested separately from the size, because best fit picks a size of its own even when fontSize
    // is 0.
    if (validated.resizeTextForBestFit)
    {
        if (font != nullptr)
        {
            DebugLog::LogWarning(VelmirStringNew(kTextBestFitWarning), font);
            *corrections |= kTextGenerationCustomSizeOnNonDynamicFont;
        }
        validated.resizeTextForBestFit = false;
    }
    return validated;
}

// Makes the native call and returns its error bits. It neither reads nor updates the cached state;
// that is left to PopulateWithError.
uint32_t TextGenerator::PopulateInternal(VelmirString* text, const TextGenerationSettings& s)
{
    static Binding<bool(TextGenerator*, VelmirString*, Font*, Color*, int32_t, float, float, int32_t, bool, bool, int32_t,
                        int32_t, int32_t, int32_t, bool, int32_t, float, float, float, float, bool, bool, uint32_t*)>
        s_Populate("KorvaEngine.TextGenerator::Populate_Internal_Injected(System.String,KorvaEngine.Font,KorvaEngine.Color&,"
                   "System.Int32,System.Single,System.Single,KorvaEngine.FontStyle,System.Boolean,System.Boolean,System.Int32,"
                   "System.Int32,KorvaEngine.VerticalWrapMode,KorvaEngine.HorizontalWrapMode,System.Boolean,"
                   "KorvaEngine.TextAnchor,System.Single,System.Single,System.Single,System.Single,System.Boolean,"
                   "System.Boolean,System.UInt32&)");
    Font* font = TextLiveFont(s.font);
    // Returned before the native call, so a missing or destroyed font costs no generation and logs
    // nothing.
    if (font == nullptr)
        return kTextGenerationNoFont;
    // The binding takes a non-const pointer, while s is const, so it gets a copy.
    Color color = s.color;
    uint32_t errors = 0;
    // The argument order is fixed by the signature string above. Many neighbours share a type, so
    // a swapped pair would compile without complaint.
    s_Populate(this, text, font, &color, s.fontSize, s.scaleFactor, s.lineSpacing, s.fontStyle, s.richText,
               s.resizeTextForBestFit, s.resizeTextMinSize, s.resizeTextMaxSize, s.verticalOverflow, s.horizontalOverflow,
               s.updateBounds, s.textAnchor, s.generationExtents.x, s.generationExtents.y, s.pivot.x, s.pivot.y,
               s.generateOutOfBounds, s.alignByGeometry, &errors);
    return errors;
}

// Central step behind Populate, PopulateWithErrors and the preferred sizes. It keeps one
// generation: an equal request returns the stored error bits, and any other replaces it.
uint32_t TextGenerator::PopulateWithError(VelmirString* text, const TextGenerationSettings& settings)
{
    // The same pointer matches at once, which also covers two nulls. Otherwise both must be
    // non-null and equal in length before the characters are compared, so the comparison never
    // runs past the shorter string.
    const bool sameText =
        m_LastString == text ||
        (m_LastString != nullptr && text != nullptr && VelmirStringGetLength(m_LastString) == VelmirStringGetLength(text) &&
         std::char_traits<char16_t>::compare(VelmirStringGetChars(m_LastString), VelmirStringGetChars(text),
                                             static_cast<size_t>(VelmirStringGetLength(text))) == 0);
    // m_HasGenerated is tested first, because before the first generation and after Invalidate the
    // stored values must not count as a match.
    if (m_HasGenerated && sameText && m_LastSettings.Equals(settings))
        return m_LastValid;
    m_LastString = text;
    m_HasGenerated = true;
    // The three lists still hold the previous generation, so each has to be fetched again at its
    // next read.
    m_CachedVerts = false;
    m_CachedCharacters = false;
    m_CachedLines = false;
    // The unadjusted settings are stored. If the validated ones were kept, a request with size 14
    // for a font that is not dynamic would never equal the stored size 0 and would generate and
    // warn every time.
    m_LastSettings = settings;
    uint32_t corrections = 0;
    const TextGenerationSettings validated = ValidatedSettings(settings, &corrections);
    m_LastValid = PopulateInternal(text, validated);
    // Corrections are added to the native bits, so a request that was altered counts as failed
    // even if the native side reported nothing.
    if (m_LastValid != kTextGenerationNoFont)
        m_LastValid |= corrections;
    return m_LastValid;
}

bool TextGenerator::Populate(VelmirString* text, TextGenerationSettings settings)
{
    return PopulateWithError(text, settings) == 0;
}

// Logs one error for each of the two font restrictions and returns false for any error. A missing
// font therefore fails without a message from here. A cached failure is logged again on every
// call.
bool TextGenerator::PopulateWithErrors(VelmirString* text, TextGenerationSettings settings, Object* context)
{
    const uint32_t errors = PopulateWithError(text, settings);
    if (errors == 0)
        return true;
    if ((errors & kTextGenerationCustomSizeOnNonDynamicFont) != 0)
        DebugLog::LogError(VelmirStringNew(kTextSizeError), context);
    if ((errors & kTextGenerationCustomStyleOnNonDynamicFont) != 0)
        DebugLog::LogError(VelmirStringNew(kTextStyleError), context);
    return false;
}

// Drops only the claim that a generation exists. The lists and their filled marks stay as they are
// until the next populate call.
void TextGenerator::Invalidate()
{
    m_HasGenerated = false;
}

// Changes its own copy of the settings and generates with them, so the generator afterwards holds
// this layout. A caller that needs the vertices of its original settings must populate again.
float TextGenerator::GetPreferredWidth(VelmirString* text, TextGenerationSettings settings)
{
    settings.horizontalOverflow = 1;
    settings.verticalOverflow = 1;
    settings.updateBounds = true;
    PopulateWithError(text, settings);
    return get_rectExtents().m_Width;
}

// Unlike the width query it keeps the caller's horizontal mode, so the height is measured for the
// line layout the caller asked for.
float TextGenerator::GetPreferredHeight(VelmirString* text, TextGenerationSettings settings)
{
    settings.verticalOverflow = 1;
    settings.updateBounds = true;
    PopulateWithError(text, settings);
    return get_rectExtents().m_Height;
}

Rect TextGenerator::get_rectExtents()
{
    static Binding<void(TextGenerator*, Rect*)> s_Binding(
        "KorvaEngine.TextGenerator::get_rectExtents_Injected(KorvaEngine.Rect&)");
    // Zeroed first, so the extents are 0 if the native side writes nothing.
    Rect result{};
    s_Binding(this, &result);
    return result;
}

int32_t TextGenerator::get_characterCount()
{
    static Binding<int32_t(TextGenerator*)> s_Binding("KorvaEngine.TextGenerator::get_characterCount()");
    return s_Binding(this);
}

// One less than the native count; a count of 0 therefore gives -1, which callers must expect.
int32_t TextGenerator::get_characterCountVisible()
{
    return get_characterCount() - 1;
}

int32_t TextGenerator::get_lineCount()
{
    static Binding<int32_t(TextGenerator*)> s_Binding("KorvaEngine.TextGenerator::get_lineCount()");
    return s_Binding(this);
}

// Fills a list supplied by the caller and leaves m_CachedVerts alone. get_verts uses it with the
// generator's own list.
void TextGenerator::GetVertices(VelmirList* vertices)
{
    static Binding<void(TextGenerator*, VelmirObject*)> s_Binding(
        "KorvaEngine.TextGenerator::GetVerticesInternal(System.Object)");
    s_Binding(this, vertices);
}

void TextGenerator::GetCharacters(VelmirList* characters)
{
    static Binding<void(TextGenerator*, VelmirObject*)> s_Binding(
        "KorvaEngine.TextGenerator::GetCharactersInternal(System.Object)");
    s_Binding(this, characters);
}

void TextGenerator::GetLines(VelmirList* lines)
{
    static Binding<void(TextGenerator*, VelmirObject*)> s_Binding("KorvaEngine.TextGenerator::GetLinesInternal(System.Object)");
    s_Binding(this, lines);
}

// Fetches the vertices on the first read after a generation and returns the same list object each
// time. The list is refilled in place, so a caller that keeps it will see later generations appear
// in it.
VelmirList* TextGenerator::get_verts()
{
    if (!m_CachedVerts)
    {
        GetVertices(m_Verts);
        // Set after the fill, so that if the fetch raises an exception the next read tries again.
        m_CachedVerts = true;
    }
    return m_Verts;
}

// Has its own mark, so reading the characters does not fetch vertices or lines.
VelmirList* TextGenerator::get_characters()
{
    if (!m_CachedCharacters)
    {
        GetCharacters(m_Characters);
        m_CachedCharacters = true;
    }
    return m_Characters;
}

// Follows the same pattern for lines; PopulateWithError clears this mark together with the other
// two.
VelmirList* TextGenerator::get_lines()
{
    if (!m_CachedLines)
    {
        GetLines(m_Lines);
        m_CachedLines = true;
    }
    return m_Lines;
}
} // namespace KorvaEngine
