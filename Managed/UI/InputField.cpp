// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/UI/InputField.h"

#include <algorithm>

#include "Managed/KorvaEngine/CoreModule/Application.h"
#include "Managed/KorvaEngine/CoreModule/Events.h"
#include "Managed/KorvaEngine/CoreModule/Screen.h"
#include "Managed/UI/ControlTexts.h"
#include "Managed/UI/EventSystem.h"
#include "Managed/UI/InputFieldInternal.h"
#include "Managed/UI/InputModules.h"
#include "Managed/UI/Layout.h"
#include "Managed/UI/Text.h"
#include "Managed/UI/UIManaged.h"
#include "Platform/Velmir/BaseLibrary/VelmirDelegate.h"
#include "Platform/Velmir/VelmirString.h"

namespace KorvaUI
{
// The label refresh is called through this table, and the label's handlers are created from its
// entries as well.
InputFieldMethods s_InputFieldMethods;
VelmirClass* s_InputFieldValidatorClass = nullptr;
VelmirClass* s_InputFieldEditEndClass = nullptr;
VelmirClass* s_InputFieldValueChangedClass = nullptr;

// Null and the empty string both come out empty, so a caller that has to tell them apart must test
// the pointer first, as set_textValue does.
std::u16string InputFieldText(const VelmirString* text)
{
    if (text == nullptr)
        return {};
    return std::u16string(VelmirStringGetChars(text), static_cast<size_t>(text->m_Length));
}

VelmirString* InputFieldString(const std::u16string& text)
{
    return VelmirStringNewUTF16(text.data(), static_cast<int32_t>(text.size()));
}

// Null when no live event system or input module exists. Callers need a fallback, as
// CompositionLength has.
InputSource* InputFieldSource()
{
    EventSystem* system = EventSystem::get_current();
    if (!IsAlive(system) || !IsAlive(system->get_activeModule()))
        return nullptr;
    return system->get_activeModule()->get_source();
}

namespace
{
// One pass from left to right: the search goes on where the match was removed, so a match formed
// with earlier characters stays. Removing "ab" from "aabb" leaves "ab". `what` must not be empty,
// since an empty match would end neither the search nor the loop.
void InputFieldRemoveAll(std::u16string& text, std::u16string_view what)
{
    for (size_t at = text.find(what); at != std::u16string::npos; at = text.find(what, at))
        text.erase(at, what.size());
}

// Letters by category over the Latin, Greek and Cyrillic blocks of the basic plane; other letters of scripts
// without case count as caseless letters. Enough for name entry without a full character database.
enum InputFieldLetterKind
{
    kInputNotLetter,
    kInputUpper,
    kInputLower,
    kInputCaseless,
};

InputFieldLetterKind InputFieldLetter(char16_t c)
{
    // The values left out inside the ranges are the multiplication sign (0xD7) and an unassigned
    // Greek position (0x3A2); the lower-case test leaves out the division sign (0xF7) in the same
    // way.
    if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) ||
        (c >= 0x400 && c <= 0x42F))
        return kInputUpper;
    if ((c >= u'a' && c <= u'z') || (c >= 0xDF && c <= 0xFF && c != 0xF7) || (c >= 0x3AC && c <= 0x3CE) ||
        (c >= 0x430 && c <= 0x45F) || c == 0xB5)
        return kInputLower;
    // 0x138 and 0x149 have no partner in the alternation and end up as not a letter.
    if (c >= 0x100 && c <= 0x17F && c != 0x138 && c != 0x149)
    {
        // Latin Extended-A alternates upper/lower; the run 0x139..0x148 and 0x179..0x17E start one later.
        const bool shifted = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
        // These two break the alternation: 0x178 is the capital of 0xFF, which lies in another
        // block, and 0x17F is a lower-case letter without a capital beside it.
        if (c == 0x178)
            return kInputUpper;
        if (c == 0x17F)
            return kInputLower;
        // Even codes are capitals, or odd ones in the shifted runs: 0x100 is even and unshifted,
        // 0x139 odd and shifted, and both count as upper case.
        return ((c & 1) == 0) != shifted ? kInputUpper : kInputLower;
    }
    if (c == 0xAA || c == 0xBA || (c >= 0x5D0 && c <= 0x5EA) || (c >= 0x620 && c <= 0x64A) || (c >= 0x3041 && c <= 0x30FF) ||
        (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7A3))
        return kInputCaseless;
    return kInputNotLetter;
}

// Maps by the fixed distance of each block; characters without a rule come back unchanged. The
// final sigma (0x3C2) is left out because 0x20 below it lies the unassigned 0x3A2.
char16_t InputFieldToUpper(char16_t c)
{
    if ((c >= u'a' && c <= u'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7) || (c >= 0x3B1 && c <= 0x3CB && c != 0x3C2) ||
        (c >= 0x430 && c <= 0x44F))
        return static_cast<char16_t>(c - 0x20);
    if (c >= 0x450 && c <= 0x45F)
        return static_cast<char16_t>(c - 0x50);
    if (c == 0xFF)
        return 0x178;
    // In this block a capital comes directly before its small letter, so one step back is enough;
    // InputFieldLetter decides which of the two `c` is.
    if (c >= 0x100 && c <= 0x17F && InputFieldLetter(c) == kInputLower && c != 0x17F)
        return static_cast<char16_t>(c - 1);
    return c;
}

char16_t InputFieldToLower(char16_t c)
{
    if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x391 && c <= 0x3AB && c != 0x3A2) ||
        (c >= 0x410 && c <= 0x42F))
        return static_cast<char16_t>(c + 0x20);
    if (c >= 0x400 && c <= 0x40F)
        return static_cast<char16_t>(c + 0x50);
    if (c == 0x178)
        return 0xFF;
    if (c >= 0x100 && c <= 0x17F && InputFieldLetter(c) == kInputUpper && c != 0x130)
        return static_cast<char16_t>(c + 1);
    return c;
}

bool InputFieldHas(const std::u16string& text, char16_t c)
{
    return text.find(c) != std::u16string::npos;
}
} // namespace

void InputField::Construct()
{
    m_MaskChar = u'*';
    m_EditEnded = KorvaEngine::Events::KorvaEvent::New(s_InputFieldEditEndClass);
    m_ValueChanged = KorvaEngine::Events::KorvaEvent::New(s_InputFieldValueChangedClass);
    m_CursorColor = {50.0f / 255.0f, 50.0f / 255.0f, 50.0f / 255.0f, 1.0f};
    m_HighlightColor = {168.0f / 255.0f, 206.0f / 255.0f, 1.0f, 192.0f / 255.0f};
    // Starts as an empty string and not as null, which set_textValue treats as a different value.
    m_Value = NewUiText("");
    m_BlinkFrequency = 0.85f;
    m_CursorThickness = 1;
    m_TextAtActivation = NewUiText("");
    Selectable::Construct();
    ApplyWrapRule();
}

// ---- indices -----------------------------------------------------------------------------------------------------

int32_t InputField::CompositionLength()
{
    // Asks the active module's input source first and the engine's own input otherwise. No
    // composition string counts as length 0, which lets the cursor setters below work.
    InputSource* source = InputFieldSource();
    VelmirString* composition = source != nullptr ? source->get_compositionString() : KorvaEngine::Input::get_compositionString();
    return composition != nullptr ? composition->m_Length : 0;
}

int32_t InputField::ClampIndex(int32_t index)
{
    // The upper bound is the length itself, the position behind the last character. A null value
    // allows just 0.
    const int32_t length = m_Value != nullptr ? m_Value->m_Length : 0;
    return std::clamp(index, 0, length);
}

// Moves both ends to the same place, which clears the selection. During a composition both setters
// ignore the call.
void InputField::set_cursorIndex(int32_t value)
{
    set_selectionAnchor(value);
    set_selectionFocus(value);
}

void InputField::set_selectionAnchor(int32_t value)
{
    // While composed text is pending the ends must not move, so the new value is dropped and not
    // kept for later.
    if (CompositionLength() == 0)
        m_AnchorIndex = ClampIndex(value);
}

void InputField::set_selectionFocus(int32_t value)
{
    if (CompositionLength() == 0)
        m_FocusIndex = ClampIndex(value);
}

std::u16string InputField::SelectionText()
{
    // The focus may lie before the anchor when the selection was made backwards. In "hello" anchor
    // 4 and focus 1 give "ell", the same as 1 and 4.
    const int32_t from = std::min(get_AnchorPos(), get_FocusPos());
    const int32_t to = std::max(get_AnchorPos(), get_FocusPos());
    const std::u16string value = Value();
    // A start behind the text would make substr throw, so it yields an empty selection; an end
    // behind the text is cut to its length below.
    if (from == to || from >= static_cast<int32_t>(value.size()))
        return {};
    return value.substr(static_cast<size_t>(from),
                        static_cast<size_t>(std::min<int32_t>(to, static_cast<int32_t>(value.size())) - from));
}

std::u16string InputField::Value()
{
    return InputFieldText(m_Value);
}

void InputField::StoreValue(const std::u16string& value)
{
    m_Value = InputFieldString(value);
}

// ---- properties --------------------------------------------------------------------------------------------------

void InputField::set_textValue(VelmirString* value)
{
    // Ordinal equality; none and the empty text differ.
    if ((value == nullptr) == (m_Value == nullptr) && (value == nullptr || InputFieldText(value) == Value()))
        return;
    // The stripping comes before the limit and the validation, so removed characters take no room
    // from the ones that stay.
    std::u16string v = InputFieldText(value);
    InputFieldRemoveAll(v, kInputStrippedTextA);
    if (m_LineMode == kLineOneLine)
    {
        InputFieldRemoveAll(v, u"\n");
        InputFieldRemoveAll(v, kInputStrippedTextB);
    }
    // With nothing to check per character the text is stored in one go, cut to the limit; a limit
    // of 0 means none.
    if (m_CharValidator == nullptr && m_CharFilter == kFilterNone)
    {
        if (m_MaxLength > 0 && static_cast<int32_t>(v.size()) > m_MaxLength)
            v.resize(static_cast<size_t>(m_MaxLength));
        StoreValue(v);
    }
    else
    {
        // Validation needs the text as it grows: Validate hands m_Value to the validator or the
        // filter, so the value starts empty and is stored again after each accepted character.
        // With the decimal filter on an enabled field "1.2.3" becomes "1.23", because the second
        // point finds the first one.
        StoreValue(u"");
        // Written directly, past the composition test in the setters. The ends may lie behind the
        // finished text if characters are refused; the check further down pulls them back.
        m_FocusIndex = m_AnchorIndex = static_cast<int32_t>(v.size());
        // The limit counts characters read, not accepted: with limit 3 and the integer filter
        // "1a23" yields "12", since the 3 is not reached.
        const size_t n = m_MaxLength > 0 ? std::min(v.size(), static_cast<size_t>(m_MaxLength)) : v.size();
        std::u16string built;
        for (size_t i = 0; i < n; ++i)
        {
            // A result of 0 drops the character; other results are stored even if they differ from
            // the input. The position is the end of the accepted text, not the index in `v`.
            const char16_t c = Validate(static_cast<int32_t>(built.size()), v[i]);
            if (c != 0)
            {
                built.push_back(c);
                StoreValue(built);
            }
        }
    }
    // The keyboard receives the cleaned text, so it does not keep characters that the field
    // refused.
    SetKeyboardText(Value());
    const int32_t length = m_Value->m_Length;
    // An anchor behind the end takes the focus with it and clears the selection; otherwise a focus
    // behind the end moves alone. This comes before the event, so listeners find both indices
    // inside the text.
    if (m_AnchorIndex > length)
        m_AnchorIndex = m_FocusIndex = length;
    else if (m_FocusIndex > length)
        m_FocusIndex = length;
    RaiseValueChanged();
    CallManaged(s_InputFieldMethods.refreshLabel, this);
}

void InputField::set_textLabel(Text* value)
{
    if (SameObject(m_LabelText, value))
        return;
    // Has to run while m_LabelText still holds the old label, because it unsubscribes from that
    // field; afterwards the old label would keep calling this input field.
    RemoveLabelHandlers();
    m_LabelText = value;
    ApplyWrapRule();
    AddLabelHandlers();
}

void InputField::AddLabelHandlers()
{
    if (!IsAlive(m_LabelText))
        return;
    VelmirClass* action = VelmirGetBaseClasses().action;
    // The three delegates are created together on first use and then kept, so that removal can
    // pass the same objects that were added.
    if (m_LabelGeometryHandler == nullptr)
    {
        m_LabelGeometryHandler = VelmirDelegateCreate(action, this, s_InputFieldMethods.queueCursorRebuild);
        m_LabelRefreshHandler = VelmirDelegateCreate(action, this, s_InputFieldMethods.refreshLabel);
        m_LabelMaterialHandler = VelmirDelegateCreate(action, this, s_InputFieldMethods.refreshCursorMaterial);
    }
    // Removed first so that enabling twice never subscribes twice.
    RemoveLabelHandlers();
    m_LabelText->AddGeometryDirtiedHandler(m_LabelGeometryHandler);
    m_LabelText->AddGeometryDirtiedHandler(m_LabelRefreshHandler);
    m_LabelText->AddMaterialDirtiedHandler(m_LabelMaterialHandler);
}

void InputField::RemoveLabelHandlers()
{
    // The first delegate stands for all three: while it is null, nothing has been subscribed.
    if (!IsAlive(m_LabelText) || m_LabelGeometryHandler == nullptr)
        return;
    m_LabelText->RemoveGeometryDirtiedHandler(m_LabelGeometryHandler);
    m_LabelText->RemoveGeometryDirtiedHandler(m_LabelRefreshHandler);
    m_LabelText->RemoveMaterialDirtiedHandler(m_LabelMaterialHandler);
}

void InputField::set_blinkFrequency(float value)
{
    if (AssignValueIfChanged(m_BlinkFrequency, value))
        EnsureBlinking();
}

void InputField::set_characterLimit(int32_t value)
{
    // Negative limits become 0, which set_textValue reads as no limit. Text already stored is not
    // shortened by this setter.
    if (!AssignValueIfChanged(m_MaxLength, std::max(0, value)))
        return;
    CallManaged(s_InputFieldMethods.refreshLabel, this);
    if (m_TouchKeyboard != nullptr)
        m_TouchKeyboard->set_characterLimit(value);
}

void InputField::set_contentKind(int32_t value)
{
    if (AssignValueIfChanged(m_ContentKind, value))
        ApplyContentKind();
}

void InputField::set_lineMode(int32_t value)
{
    if (!AssignValueIfChanged(m_LineMode, value))
        return;
    // The two excluded kinds leave the line mode open in their presets, so a change does not
    // contradict them. The other presets fix it, and a field that departs from its preset becomes
    // user-defined.
    if (m_ContentKind != kContentAnyText && m_ContentKind != kContentAutoCorrectText)
        MakeUserDefined();
    ApplyWrapRule();
}

void InputField::set_inputType(int32_t value)
{
    // The input kind is part of each preset, so changing it on its own takes the field out of its
    // named content kind. The keyboard and validation setters follow the same rule.
    if (AssignValueIfChanged(m_InputKind, value))
        MakeUserDefined();
}

void InputField::set_keyboardType(int32_t value)
{
    if (AssignValueIfChanged(m_KeyboardKind, value))
        MakeUserDefined();
}

void InputField::set_validation(int32_t value)
{
    if (AssignValueIfChanged(m_CharFilter, value))
        MakeUserDefined();
}

void InputField::set_asteriskChar(char16_t value)
{
    if (AssignValueIfChanged(m_MaskChar, value))
        CallManaged(s_InputFieldMethods.refreshLabel, this);
}

KorvaEngine::Color InputField::get_cursorColor()
{
    // The field's own colour counts when it is switched on or when no live label can supply one;
    // otherwise the cursor takes the label's tint.
    if (m_UseCursorColor || !IsAlive(m_LabelText))
        return m_CursorColor;
    return m_LabelText->get_TintColor();
}

void InputField::set_cursorColor(KorvaEngine::Color value)
{
    if (KorvaEngine::Color::op_Equality(m_CursorColor, value))
        return;
    m_CursorColor = value;
    QueueCursorRebuild();
}

void InputField::set_useCursorColor(bool value)
{
    if (AssignValueIfChanged(m_UseCursorColor, value))
        QueueCursorRebuild();
}

void InputField::set_selectionColor(KorvaEngine::Color value)
{
    if (KorvaEngine::Color::op_Equality(m_HighlightColor, value))
        return;
    m_HighlightColor = value;
    QueueCursorRebuild();
}

void InputField::set_cursorThickness(int32_t value)
{
    if (AssignValueIfChanged(m_CursorThickness, value))
        QueueCursorRebuild();
}

bool InputField::get_hideMobileInput()
{
    const int32_t platform = KorvaEngine::Application::get_platform();
    // The stored setting matters on three platform values; on the others the answer is true
    // whatever was set.
    return platform == 8 || platform == 11 || platform == 31 ? m_HideNativeInput : true;
}

void InputField::MakeUserDefined()
{
    // Goes through the setter, so the wrap rule is applied again as well.
    if (m_ContentKind != kContentUserDefined)
        set_contentKind(kContentUserDefined);
}

void InputField::ApplyContentKind()
{
    struct Preset
    {
        int32_t lineMode; // -1: unchanged
        int32_t inputKind;
        int32_t keyboard;
        int32_t filter;
    };
    // Indexed directly by the content kind: the rows must stay in the order of the kind values,
    // and a new kind before the last one needs its row at the same place.
    static constexpr Preset kPresets[] = {
        {-1, kInputPlain, 0, kFilterNone},
        {-1, kInputAutoCorrect, 0, kFilterNone},
        {kLineOneLine, kInputPlain, 4, kFilterIntegerChars},
        {kLineOneLine, kInputPlain, 2, kFilterDecimalChars},
        {kLineOneLine, kInputPlain, 1, kFilterAlphaNumChars},
        {kLineOneLine, kInputPlain, 6, kFilterNameChars},
        {kLineOneLine, kInputPlain, 7, kFilterMailChars},
        {kLineOneLine, kInputMasked, 0, kFilterNone},
        {kLineOneLine, kInputMasked, 4, kFilterIntegerChars},
    };
    // A kind outside the table keeps the current settings; just the wrap rule is applied again.
    if (m_ContentKind >= 0 && m_ContentKind <= kContentSecretDigits)
    {
        const Preset& preset = kPresets[m_ContentKind];
        // The fields are written directly. The public setters would call MakeUserDefined and so
        // replace the kind that is being applied.
        if (preset.lineMode >= 0)
            m_LineMode = preset.lineMode;
        m_InputKind = preset.inputKind;
        m_KeyboardKind = preset.keyboard;
        m_CharFilter = preset.filter;
    }
    ApplyWrapRule();
}

void InputField::ApplyWrapRule()
{
    // Without a live label this does nothing, which is why set_textLabel applies the rule again to
    // a new one.
    if (IsAlive(m_LabelText))
        m_LabelText->set_HorizontalOverflow(m_LineMode == kLineOneLine ? 1 : 0);
}

char16_t InputField::FilterChar(VelmirString* textObject, int32_t pos, char16_t ch)
{
    // Returns the character to insert, possibly changed in case, or 0 to refuse it. A disabled
    // field lets each character through unfiltered.
    if (m_CharFilter == kFilterNone || !get_enabled())
        return ch;
    const std::u16string text = InputFieldText(textObject);
    const int32_t length = static_cast<int32_t>(text.size());
    switch (m_CharFilter)
    {
    case kFilterIntegerChars:
    case kFilterDecimalChars:
    {
        const bool leadingDash = !text.empty() && text[0] == u'-';
        const int32_t anchor = get_AnchorPos();
        const int32_t focus = get_FocusPos();
        // The dash counts as selected when one end of the selection is at 0 and the other behind
        // it; typing then replaces it.
        const bool dashSelected = leadingDash && ((anchor == 0 && focus > 0) || (focus == 0 && anchor > 0));
        // Nothing may go before a minus sign: with "-5" and the cursor at 0 a 3 is refused, but
        // with both characters selected it is accepted.
        if (pos == 0 && leadingDash && !dashSelected)
            return 0;
        if (ch >= u'0' && ch <= u'9')
            return ch;
        if (ch == u'.')
            return m_CharFilter == kFilterDecimalChars && !InputFieldHas(text, u'.') ? u'.' : 0;
        // A minus is also accepted when the selection reaches back to the start, because the typed
        // character then lands at position 0.
        if (ch == u'-')
            return pos == 0 || anchor == 0 || focus == 0 ? u'-' : 0;
        return 0;
    }
    case kFilterAlphaNumChars:
        return (ch >= u'A' && ch <= u'Z') || (ch >= u'a' && ch <= u'z') || (ch >= u'0' && ch <= u'9') ? ch : 0;
    case kFilterNameChars:
    {
        const InputFieldLetterKind kind = InputFieldLetter(ch);
        // 0 stands for no character before, at the start or with a position behind the text.
        const char16_t before = pos > 0 && pos <= length ? text[static_cast<size_t>(pos - 1)] : 0;
        if (kind != kInputNotLetter)
        {
            // Each word gets a capital: "john smith" typed in order becomes "John Smith".
            if (kind == kInputLower && (pos == 0 || before == u' '))
                return InputFieldToUpper(ch);
            // Capitals inside a word become small, except after an apostrophe: "McDonald" turns
            // into "Mcdonald", while "O'Neil" stays.
            if (kind == kInputUpper && pos > 0 && before != u' ' && before != u'\'')
                return InputFieldToLower(ch);
            return ch;
        }
        // One apostrophe is allowed in the whole text.
        if (ch == u'\'' && InputFieldHas(text, u'\''))
            return 0;
        if (ch == u' ' || ch == u'\'')
        {
            // A space or apostrophe may not touch another one on either side, so double spaces
            // cannot arise when typing at the end or in the middle.
            if (pos > 0 && (before == u' ' || before == u'\''))
                return 0;
            if (pos < length && (text[static_cast<size_t>(pos)] == u' ' || text[static_cast<size_t>(pos)] == u'\''))
                return 0;
            return ch;
        }
        return 0;
    }
    case kFilterMailChars:
    {
        if ((ch >= u'A' && ch <= u'Z') || (ch >= u'a' && ch <= u'z') || (ch >= u'0' && ch <= u'9'))
            return ch;
        if (ch == u'@' && !InputFieldHas(text, u'@'))
            return ch;
        if (std::u16string_view(kInputMailSymbolChars).find(ch) != std::u16string_view::npos)
            return ch;
        if (ch == u'.')
        {
            // Returning early also protects the clamps below, whose upper bound would be -1 for an
            // empty text.
            if (text.empty())
                return ch;
            // The clamps keep both reads inside the text. When typing at the end both land on the
            // last character, so a second point after "a." is refused.
            const char16_t before = text[static_cast<size_t>(std::clamp(pos, 0, length - 1))];
            const char16_t after = text[static_cast<size_t>(std::clamp(pos + 1, 0, length - 1))];
            return before == u'.' || after == u'.' ? 0 : ch;
        }
        return 0;
    }
    default:
        return 0;
    }
}

// A custom validator replaces the built-in filter completely; the two are not combined. With
// neither, the character passes unchanged.
char16_t InputField::Validate(int32_t pos, char16_t c)
{
    if (m_CharValidator != nullptr)
    {
        int32_t index = pos;
        // The string goes in as the object itself, the index and the character as addresses of
        // local values, so the order and kinds must match the delegate's parameters.
        void* slots[] = {m_Value, &index, &c};
        VelmirException* exception = nullptr;
        VelmirObject* result = VelmirDelegateInvoke(m_CharValidator, slots, &exception);
        // An exception from the validator is raised again for the caller, so the character is
        // neither accepted nor refused.
        if (exception != nullptr)
            VelmirRaiseException(exception);
        // The result comes back boxed; a null result counts as 0 and refuses the character.
        return result != nullptr ? *static_cast<const char16_t*>(VelmirObjectUnbox(result)) : char16_t{0};
    }
    if (m_CharFilter != kFilterNone)
        return FilterChar(m_Value, pos, c);
    return c;
}
} // namespace KorvaUI
