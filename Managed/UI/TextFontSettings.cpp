// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/UI/TextFontSettings.h"

#include <algorithm>

#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/CoreModuleRegistration.h"
#include "Managed/KorvaEngine/TextRenderingModule/TextGeneration.h"
#include "Managed/KorvaEngine/TextRenderingModule/TextRenderingModule.h"
#include "Managed/UI/Text.h"
#include "Managed/UI/UIAssembly.h"
#include "Managed/UI/UIContainers.h"
#include "Managed/UI/UIManaged.h"
#include "Platform/Velmir/BaseLibrary/VelmirBaseLibrary.h"
#include "Platform/Velmir/BaseLibrary/VelmirCollections.h"
#include "Platform/Velmir/BaseLibrary/VelmirDelegate.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirRegistration.h"

namespace KorvaUI
{
namespace
{
// Class statics: static storage the collector scans, forgotten with the domain. The tracked texts are one list
// of pairs (font, its IndexedUniqueList of texts): fonts in use are few, and a font's wrapper is one object for
// the font's life.
VelmirList* s_TrackedFonts = nullptr;
VelmirDelegate* s_RebuiltListener = nullptr; // the subscribed Action<Font>, null while unsubscribed
// Resolved once by RegisterUIFontTextureTrackerClasses, and Track builds its delegate from it, so
// that registration has to run before the first text is tracked. Reset leaves it alone because the
// registration assigns it again.
const VelmirMethod* s_OnRebuiltMethod = nullptr;

// Returns the index of the font's own slot, which is an even number, or -1 when the font has no
// entry. With the list [A, textsOfA, B, textsOfB] the result for B is 2, and its texts sit at 3.
// Fonts are compared by pointer, which works because a font keeps one wrapper object.
int32_t FontTrackerFind(KorvaEngine::Font* font)
{
    // The null test covers calls that come before the first Track has created the list. The step
    // of two keeps the walk on font slots, so a set of texts is never compared with a font.
    for (int32_t i = 0; s_TrackedFonts != nullptr && i < s_TrackedFonts->_size; i += 2)
        if (UiListItem(s_TrackedFonts, i) == font)
            return i;
    return -1;
}

// `entry` must be a non-negative result of FontTrackerFind, or the index at which Track has just
// appended a pair. There is no check for -1 here, so callers test for it first.
IndexedUniqueList* FontTrackerSetAt(int32_t entry)
{
    return static_cast<IndexedUniqueList*>(UiListItem(s_TrackedFonts, entry + 1));
}
} // namespace

// ---- TextFontSettings ----------------------------------------------------------------------------------------

TextFontSettings* TextFontSettings::Default()
{
    // Only the defaults that differ from zero are assigned below. Font, style, best fit,
    // alignment, both overflow modes and geometry alignment rely on a new object starting zeroed.
    auto* settings = static_cast<TextFontSettings*>(VelmirObjectNew(GetUIClasses().textFontSettings));
    settings->m_FontSize = 14;
    settings->m_MinSize = 10;
    settings->m_MaxSize = 40;
    settings->m_RichText = true;
    settings->m_LineSpacing = 1.0f;
    return settings;
}

// The setters store what they are given, so this is where the size ranges are enforced. A stored
// size of 14 with a minimum of 20 and a maximum of 10 becomes 14, 14 and 14; a stored size of 500
// with 10 and 40 becomes 300, 10 and 300.
void TextFontSettings::OnAfterDeserialize()
{
    // The size has to be clamped first because it is a bound of the next two clamps. std::clamp
    // requires its low bound not to exceed its high bound; a raw size of -5 or 500 would break
    // that for the minimum or the maximum.
    m_FontSize = std::clamp(m_FontSize, 0, kMaxFontSize);
    m_MinSize = std::clamp(m_MinSize, 0, m_FontSize);
    m_MaxSize = std::clamp(m_MaxSize, m_FontSize, kMaxFontSize);
}

// ---- FontTextureTracker --------------------------------------------------------------------------------------

void FontTextureTracker::Track(Text* text)
{
    // The entry is chosen by the font the text has at this moment. Untrack reads the font again in
    // the same way, so a text that changes its font must be untracked before the new font is
    // stored and tracked after.
    KorvaEngine::Font* font = text != nullptr ? text->get_FontAsset() : nullptr;
    if (font == nullptr)
        return;
    // The list is created on first use, with element type object because fonts and sets of texts
    // alternate in it.
    if (s_TrackedFonts == nullptr)
        s_TrackedFonts = NewUiList(VelmirGetCorlibClass(kVelmirCorlibObject));
    int32_t entry = FontTrackerFind(font);
    if (entry < 0)
    {
        // An empty list means that no font is tracked, so nothing is subscribed yet. This also
        // holds after the last Untrack, which empties the list but keeps it, so the next Track
        // comes through here again and subscribes a new delegate.
        if (s_TrackedFonts->_size == 0)
        {
            // The delegate has no target object because OnFontTextureRebuilt is registered as a
            // static method.
            s_RebuiltListener =
                VelmirDelegateCreate(KorvaEngine::GetTextRenderingModuleClasses().fontAction, nullptr, s_OnRebuiltMethod);
            KorvaEngine::Font::add_textureRebuilt(s_RebuiltListener);
        }
        // The size before the two additions is the index the font is about to get. The font must
        // be added first and its set directly after it, since FontTrackerSetAt expects the set at
        // `entry + 1`.
        entry = s_TrackedFonts->_size;
        UiListAddObject(s_TrackedFonts, font);
        UiListAddObject(s_TrackedFonts, IndexedUniqueList::New());
    }
    // Reached for a new entry and for an existing one; a text that is already in the set is not
    // added again.
    FontTrackerSetAt(entry)->AddIfAbsent(text);
}

// Does nothing for a null text, a text without a font, or a font without an entry, so an unmatched
// call is harmless. The text is looked up under its current font only, not under one it had
// earlier.
void FontTextureTracker::Untrack(Text* text)
{
    KorvaEngine::Font* font = text != nullptr ? text->get_FontAsset() : nullptr;
    const int32_t entry = font != nullptr ? FontTrackerFind(font) : -1;
    if (entry < 0)
        return;
    IndexedUniqueList* texts = FontTrackerSetAt(entry);
    texts->Remove(text);
    // Other texts still use this font, so the pair and the subscription stay.
    if (texts->get_Count() != 0)
        return;
    // The set goes before the font because removing the higher index leaves the lower one valid.
    // In [A, textsOfA, B, textsOfB] with entry 0, removing A first would move its set to 0 and B
    // to 1, and the second removal at 1 would then take out B.
    UiListRemoveAt(s_TrackedFonts, entry + 1);
    UiListRemoveAt(s_TrackedFonts, entry);
    // The stored listener is the delegate that was added, and it is needed to take the
    // subscription back. Clearing it afterwards keeps the rule that it is null while unsubscribed.
    if (s_TrackedFonts->_size == 0 && s_RebuiltListener != nullptr)
    {
        KorvaEngine::Font::remove_textureRebuilt(s_RebuiltListener);
        s_RebuiltListener = nullptr;
    }
}

// Runs through the delegate that Track subscribes. The event is raised for any font, so a font
// without an entry is an ordinary case and ends here.
void FontTextureTracker::OnFontTextureRebuilt(KorvaEngine::Font* font)
{
    const int32_t entry = font != nullptr ? FontTrackerFind(font) : -1;
    if (entry < 0)
        return;
    // A text may untrack itself while it regenerates: walk a snapshot of the set.
    IndexedUniqueList* texts = FontTrackerSetAt(entry);
    // The list is borrowed from the recycler and has to go back at the end. Because the walk uses
    // this copy, a text that is untracked by an earlier text's callback is still called in this
    // round, and one tracked during the round is not.
    VelmirList* snapshot = ListRecycler::Get(ListKind::Component);
    for (int32_t i = 0; i < texts->get_Count(); ++i)
        UiListAddObject(snapshot, texts->get_Item(i));
    for (int32_t i = 0; i < snapshot->_size; ++i)
    {
        auto* text = static_cast<Text*>(UiListItem(snapshot, i));
        // Each text runs under its own guard, so an exception in one neither stops the loop nor
        // skips the release of the snapshot below.
        RunGuarded([text] { text->OnFontTextureRebuilt(); }, text);
    }
    ListRecycler::Release(ListKind::Component, snapshot);
}

// A null font is never stored by Track, so it finds no entry and gives false.
bool FontTextureTracker::IsTracked(KorvaEngine::Font* font, Text* text)
{
    const int32_t entry = FontTrackerFind(font);
    return entry >= 0 && FontTrackerSetAt(entry)->Contains(text);
}

int32_t FontTextureTracker::TrackedFontCount()
{
    // Each font takes two items of the list, so six items mean three fonts. The list may exist and
    // be empty, which also gives 0.
    return s_TrackedFonts != nullptr ? s_TrackedFonts->_size / 2 : 0;
}

// Only clears the pointers: no text is notified and remove_textureRebuilt is not called. To end
// tracking within a running domain, use Untrack.
void FontTextureTracker::Reset()
{
    s_TrackedFonts = nullptr;
    s_RebuiltListener = nullptr;
}

void RegisterUITextFontSettingsClasses(VelmirImage* image)
{
    using namespace KorvaEngine;
    // The class handle is written into this table, where Default later reads it to create records.
    // It must therefore be set before anyone asks for a default record.
    UIClasses& u = GetUIClassesForLoading();
    const CoreModuleClasses& c = GetCoreModuleClasses();
    const TextRenderingModuleClasses& t = GetTextRenderingModuleClasses();
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    const VelmirType* boolType = VelmirCorlibType(kVelmirCorlibBoolean);
    const VelmirType* intType = VelmirCorlibType(kVelmirCorlibInt32);
    const VelmirType* floatType = VelmirCorlibType(kVelmirCorlibSingle);
    const VelmirType* fontType = VelmirClassGetType(t.font);

    u.textFontSettings = VelmirImageAddClass(image, {.nameSpace = kUINamespace,
                                                     .name = "TextFontSettings",
                                                     .size = sizeof(TextFontSettings),
                                                     .flags = kVelmirTypeAttributePublic | kVelmirTypeAttributeSerializable});
    using S = TextFontSettings;
    // The fields are private in the metadata, and the serializeField attribute after each one
    // marks it as stored.
    constexpr uint32_t kStored = kVelmirFieldAttributePrivate;
    constexpr uint32_t kAccessor = kCoreSpecialMethod;
    // The Field calls follow the declaration order of the struct, which is the stored order, so a
    // new field needs the same position in both. Properties refer to their accessors by name, so
    // renaming an accessor means changing its Property call too. The interface at the end goes
    // with the two serialization callbacks, through which OnAfterDeserialize gets to clamp loaded
    // data.
    VelmirClassBuilder(u.textFontSettings)
        .Field("m_Font", fontType, &S::m_Font, kStored)
        .Attribute(c.serializeField)
        .Field("m_FontSize", intType, &S::m_FontSize, kStored)
        .Attribute(c.serializeField)
        .Field("m_FontStyle", intType, &S::m_FontStyle, kStored)
        .Attribute(c.serializeField)
        .Field("m_BestFit", boolType, &S::m_BestFit, kStored)
        .Attribute(c.serializeField)
        .Field("m_MinSize", intType, &S::m_MinSize, kStored)
        .Attribute(c.serializeField)
        .Field("m_MaxSize", intType, &S::m_MaxSize, kStored)
        .Attribute(c.serializeField)
        .Field("m_Alignment", intType, &S::m_Alignment, kStored)
        .Attribute(c.serializeField)
        .Field("m_AlignByGeometry", boolType, &S::m_AlignByGeometry, kStored)
        .Attribute(c.serializeField)
        .Field("m_RichText", boolType, &S::m_RichText, kStored)
        .Attribute(c.serializeField)
        .Field("m_HorizontalOverflow", intType, &S::m_HorizontalOverflow, kStored)
        .Attribute(c.serializeField)
        .Field("m_VerticalOverflow", intType, &S::m_VerticalOverflow, kStored)
        .Attribute(c.serializeField)
        .Field("m_LineSpacing", floatType, &S::m_LineSpacing, kStored)
        .Attribute(c.serializeField)
        .Method<&S::Default>("Default", VelmirClassGetType(u.textFontSettings), {}, kCoreMethod | kVelmirMethodAttributeStatic)
        .Method<&S::get_font>("get_font", fontType, {}, kAccessor)
        .Method<&S::set_font>("set_font", voidType, {{fontType, "value"}}, kAccessor)
        .Method<&S::get_fontSize>("get_fontSize", intType, {}, kAccessor)
        .Method<&S::set_fontSize>("set_fontSize", voidType, {{intType, "value"}}, kAccessor)
        .Method<&S::get_fontStyle>("get_fontStyle", intType, {}, kAccessor)
        .Method<&S::set_fontStyle>("set_fontStyle", voidType, {{intType, "value"}}, kAccessor)
        .Method<&S::get_bestFit>("get_bestFit", boolType, {}, kAccessor)
        .Method<&S::set_bestFit>("set_bestFit", voidType, {{boolType, "value"}}, kAccessor)
        .Method<&S::get_minSize>("get_minSize", intType, {}, kAccessor)
        .Method<&S::set_minSize>("set_minSize", voidType, {{intType, "value"}}, kAccessor)
        .Method<&S::get_maxSize>("get_maxSize", intType, {}, kAccessor)
        .Method<&S::set_maxSize>("set_maxSize", voidType, {{intType, "value"}}, kAccessor)
        .Method<&S::get_alignment>("get_alignment", intType, {}, kAccessor)
        .Method<&S::set_alignment>("set_alignment", voidType, {{intType, "value"}}, kAccessor)
        .Method<&S::get_alignByGeometry>("get_alignByGeometry", boolType, {}, kAccessor)
        .Method<&S::set_alignByGeometry>("set_alignByGeometry", voidType, {{boolType, "value"}}, kAccessor)
        .Method<&S::get_richText>("get_richText", boolType, {}, kAccessor)
        .Method<&S::set_richText>("set_richText", voidType, {{boolType, "value"}}, kAccessor)
        .Method<&S::get_horizontalOverflow>("get_horizontalOverflow", intType, {}, kAccessor)
        .Method<&S::set_horizontalOverflow>("set_horizontalOverflow", voidType, {{intType, "value"}}, kAccessor)
        .Method<&S::get_verticalOverflow>("get_verticalOverflow", intType, {}, kAccessor)
        .Method<&S::set_verticalOverflow>("set_verticalOverflow", voidType, {{intType, "value"}}, kAccessor)
        .Method<&S::get_lineSpacing>("get_lineSpacing", floatType, {}, kAccessor)
        .Method<&S::set_lineSpacing>("set_lineSpacing", voidType, {{floatType, "value"}}, kAccessor)
        .Method<&S::OnBeforeSerialize>("OnBeforeSerialize", voidType, {}, kCoreOverride)
        .Method<&S::OnAfterDeserialize>("OnAfterDeserialize", voidType, {}, kCoreOverride)
        .Property("font", "get_font", "set_font")
        .Property("fontSize", "get_fontSize", "set_fontSize")
        .Property("fontStyle", "get_fontStyle", "set_fontStyle")
        .Property("bestFit", "get_bestFit", "set_bestFit")
        .Property("minSize", "get_minSize", "set_minSize")
        .Property("maxSize", "get_maxSize", "set_maxSize")
        .Property("alignment", "get_alignment", "set_alignment")
        .Property("alignByGeometry", "get_alignByGeometry", "set_alignByGeometry")
        .Property("richText", "get_richText", "set_richText")
        .Property("horizontalOverflow", "get_horizontalOverflow", "set_horizontalOverflow")
        .Property("verticalOverflow", "get_verticalOverflow", "set_verticalOverflow")
        .Property("lineSpacing", "get_lineSpacing", "set_lineSpacing")
        .Implements(c.iSerializationCallbackReceiver);
}

// Needs the text class to be registered already, because Track and Untrack take it as their
// parameter type. That is why the tracker is not registered together with the settings record.
void RegisterUIFontTextureTrackerClasses(VelmirImage* image)
{
    using namespace KorvaEngine;
    UIClasses& u = GetUIClassesForLoading();
    const TextRenderingModuleClasses& t = GetTextRenderingModuleClasses();
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    const VelmirType* fontType = VelmirClassGetType(t.font);
    // Pointers left from an earlier domain are dropped before the two statics are registered below
    // as fields of the new class.
    FontTextureTracker::Reset();
    // Abstract together with sealed is how the metadata expresses a static class.
    u.fontTextureTracker = VelmirImageAddClass(
        image, {.nameSpace = kUINamespace,
                .name = "FontTextureTracker",
                .flags = kVelmirTypeAttributePublic | kVelmirTypeAttributeAbstract | kVelmirTypeAttributeSealed});
    const VelmirType* textType = VelmirClassGetType(u.text);
    constexpr uint32_t kStatic = kCoreMethod | kVelmirMethodAttributeStatic;
    // Registering both statics lets the collector see the font list and the listener, which are
    // otherwise referenced only from native variables. IsTracked, TrackedFontCount and Reset are
    // not registered and stay native.
    VelmirClassBuilder(u.fontTextureTracker)
        .StaticField("s_TrackedFonts", VelmirCorlibType(kVelmirCorlibObject), &s_TrackedFonts, kCoreStaticField)
        .StaticField("s_RebuiltListener", VelmirClassGetType(t.fontAction), &s_RebuiltListener, kCoreStaticField)
        .Method<&FontTextureTracker::Track>("Track", voidType, {{textType, "t"}}, kStatic)
        .Method<&FontTextureTracker::Untrack>("Untrack", voidType, {{textType, "t"}}, kStatic)
        .Method<&FontTextureTracker::OnFontTextureRebuilt>("OnFontTextureRebuilt", voidType, {{fontType, "font"}}, kStatic);
    // Looks the method up by name and parameter count, so it must follow the builder call that
    // adds it and match it in both.
    s_OnRebuiltMethod = FindUiMethod(u.fontTextureTracker, "OnFontTextureRebuilt", 1);
}
} // namespace KorvaUI
