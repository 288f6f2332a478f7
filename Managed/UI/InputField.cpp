// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/UI/InputField.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

#include "Managed/KorvaEngine/CoreModule/Application.h"
#include "Managed/KorvaEngine/CoreModule/Behaviour.h"
#include "Managed/KorvaEngine/CoreModule/Color32.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/CoreModuleRegistration.h"
#include "Managed/KorvaEngine/CoreModule/Events.h"
#include "Managed/KorvaEngine/CoreModule/GameObject.h"
#include "Managed/KorvaEngine/CoreModule/Input.h"
#include "Managed/KorvaEngine/CoreModule/Mesh.h"
#include "Managed/KorvaEngine/CoreModule/Quaternion.h"
#include "Managed/KorvaEngine/CoreModule/Rendering.h"
#include "Managed/KorvaEngine/CoreModule/Screen.h"
#include "Managed/KorvaEngine/CoreModule/Time.h"
#include "Managed/KorvaEngine/CoreModule/Transform.h"
#include "Managed/KorvaEngine/IMGUIModule/GUIEvents.h"
#include "Managed/KorvaEngine/IMGUIModule/IMGUIModule.h"
#include "Managed/KorvaEngine/TextRenderingModule/TextGeneration.h"
#include "Managed/KorvaEngine/TextRenderingModule/TextRenderingModule.h"
#include "Managed/KorvaEngine/UIModule/Canvas.h"
#include "Managed/KorvaEngine/UIModule/UIModule.h"
#include "Managed/UI/CanvasRebuildRegistry.h"
#include "Managed/UI/ControlTexts.h"
#include "Managed/UI/EventData.h"
#include "Managed/UI/EventDispatch.h"
#include "Managed/UI/EventSystem.h"
#include "Managed/UI/Graphic.h"
#include "Managed/UI/InputModules.h"
#include "Managed/UI/Layout.h"
#include "Managed/UI/Text.h"
#include "Managed/UI/UIAssembly.h"
#include "Managed/UI/UIManaged.h"
#include "Managed/UI/VertexHelper.h"
#include "Platform/Velmir/BaseLibrary/VelmirBaseLibrary.h"
#include "Platform/Velmir/BaseLibrary/VelmirCollections.h"
#include "Platform/Velmir/BaseLibrary/VelmirDelegate.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirString.h"

namespace KorvaUI
{
namespace
{
struct InputFieldMethods
{
    const VelmirMethod* refreshLabel = nullptr;
    const VelmirMethod* queueCursorRebuild = nullptr;
    const VelmirMethod* refreshCursorMaterial = nullptr;
    const VelmirMethod* appendChar = nullptr;
    const VelmirMethod* appendText = nullptr;
    const VelmirMethod* handleDeselect = nullptr;
    const VelmirMethod* labelSetContent = nullptr;
    const VelmirMethod* handleSelect = nullptr;
};
InputFieldMethods s_InputFieldMethods;
VelmirClass* s_InputFieldValidatorClass = nullptr;
VelmirClass* s_InputFieldEditEndClass = nullptr;
VelmirClass* s_InputFieldValueChangedClass = nullptr;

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

void InputFieldRemoveAll(std::u16string& text, std::u16string_view what)
{
    for (size_t at = text.find(what); at != std::u16string::npos; at = text.find(what, at))
        text.erase(at, what.size());
}

InputSource* InputFieldSource()
{
    EventSystem* system = EventSystem::get_current();
    if (!IsAlive(system) || !IsAlive(system->get_activeModule()))
        return nullptr;
    return system->get_activeModule()->get_source();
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
    if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) ||
        (c >= 0x400 && c <= 0x42F))
        return kInputUpper;
    if ((c >= u'a' && c <= u'z') || (c >= 0xDF && c <= 0xFF && c != 0xF7) || (c >= 0x3AC && c <= 0x3CE) ||
        (c >= 0x430 && c <= 0x45F) || c == 0xB5)
        return kInputLower;
    if (c >= 0x100 && c <= 0x17F && c != 0x138 && c != 0x149)
    {
        // Latin Extended-A alternates upper/lower; the run 0x139..0x148 and 0x179..0x17E start one later.
        const bool shifted = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
        if (c == 0x178)
            return kInputUpper;
        if (c == 0x17F)
            return kInputLower;
        return ((c & 1) == 0) != shifted ? kInputUpper : kInputLower;
    }
    if (c == 0xAA || c == 0xBA || (c >= 0x5D0 && c <= 0x5EA) || (c >= 0x620 && c <= 0x64A) || (c >= 0x3041 && c <= 0x30FF) ||
        (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7A3))
        return kInputCaseless;
    return kInputNotLetter;
}

char16_t InputFieldToUpper(char16_t c)
{
    if ((c >= u'a' && c <= u'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7) || (c >= 0x3B1 && c <= 0x3CB && c != 0x3C2) ||
        (c >= 0x430 && c <= 0x44F))
        return static_cast<char16_t>(c - 0x20);
    if (c >= 0x450 && c <= 0x45F)
        return static_cast<char16_t>(c - 0x50);
    if (c == 0xFF)
        return 0x178;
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
    InputSource* source = InputFieldSource();
    VelmirString* composition = source != nullptr ? source->get_compositionString() : KorvaEngine::Input::get_compositionString();
    return composition != nullptr ? composition->m_Length : 0;
}

int32_t InputField::ClampIndex(int32_t index)
{
    const int32_t length = m_Value != nullptr ? m_Value->m_Length : 0;
    return std::clamp(index, 0, length);
}

void InputField::set_cursorIndex(int32_t value)
{
    set_selectionAnchor(value);
    set_selectionFocus(value);
}

void InputField::set_selectionAnchor(int32_t value)
{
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
    const int32_t from = std::min(get_AnchorPos(), get_FocusPos());
    const int32_t to = std::max(get_AnchorPos(), get_FocusPos());
    const std::u16string value = Value();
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
    std::u16string v = InputFieldText(value);
    InputFieldRemoveAll(v, kInputStrippedTextA);
    if (m_LineMode == kLineOneLine)
    {
        InputFieldRemoveAll(v, u"\n");
        InputFieldRemoveAll(v, kInputStrippedTextB);
    }
    if (m_CharValidator == nullptr && m_CharFilter == kFilterNone)
    {
        if (m_MaxLength > 0 && static_cast<int32_t>(v.size()) > m_MaxLength)
            v.resize(static_cast<size_t>(m_MaxLength));
        StoreValue(v);
    }
    else
    {
        StoreValue(u"");
        m_FocusIndex = m_AnchorIndex = static_cast<int32_t>(v.size());
        const size_t n = m_MaxLength > 0 ? std::min(v.size(), static_cast<size_t>(m_MaxLength)) : v.size();
        std::u16string built;
        for (size_t i = 0; i < n; ++i)
        {
            const char16_t c = Validate(static_cast<int32_t>(built.size()), v[i]);
            if (c != 0)
            {
                built.push_back(c);
                StoreValue(built);
            }
        }
    }
    SetKeyboardText(Value());
    const int32_t length = m_Value->m_Length;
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
    if (m_ContentKind != kContentAnyText && m_ContentKind != kContentAutoCorrectText)
        MakeUserDefined();
    ApplyWrapRule();
}

void InputField::set_inputType(int32_t value)
{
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
    return platform == 8 || platform == 11 || platform == 31 ? m_HideNativeInput : true;
}

void InputField::MakeUserDefined()
{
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
    if (m_ContentKind >= 0 && m_ContentKind <= kContentSecretDigits)
    {
        const Preset& preset = kPresets[m_ContentKind];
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
    if (IsAlive(m_LabelText))
        m_LabelText->set_HorizontalOverflow(m_LineMode == kLineOneLine ? 1 : 0);
}

char16_t InputField::FilterChar(VelmirString* textObject, int32_t pos, char16_t ch)
{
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
        const bool dashSelected = leadingDash && ((anchor == 0 && focus > 0) || (focus == 0 && anchor > 0));
        if (pos == 0 && leadingDash && !dashSelected)
            return 0;
        if (ch >= u'0' && ch <= u'9')
            return ch;
        if (ch == u'.')
            return m_CharFilter == kFilterDecimalChars && !InputFieldHas(text, u'.') ? u'.' : 0;
        if (ch == u'-')
            return pos == 0 || anchor == 0 || focus == 0 ? u'-' : 0;
        return 0;
    }
    case kFilterAlphaNumChars:
        return (ch >= u'A' && ch <= u'Z') || (ch >= u'a' && ch <= u'z') || (ch >= u'0' && ch <= u'9') ? ch : 0;
    case kFilterNameChars:
    {
        const InputFieldLetterKind kind = InputFieldLetter(ch);
        const char16_t before = pos > 0 && pos <= length ? text[static_cast<size_t>(pos - 1)] : 0;
        if (kind != kInputNotLetter)
        {
            if (kind == kInputLower && (pos == 0 || before == u' '))
                return InputFieldToUpper(ch);
            if (kind == kInputUpper && pos > 0 && before != u' ' && before != u'\'')
                return InputFieldToLower(ch);
            return ch;
        }
        if (ch == u'\'' && InputFieldHas(text, u'\''))
            return 0;
        if (ch == u' ' || ch == u'\'')
        {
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
            if (text.empty())
                return ch;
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

char16_t InputField::Validate(int32_t pos, char16_t c)
{
    if (m_CharValidator != nullptr)
    {
        int32_t index = pos;
        void* slots[] = {m_Value, &index, &c};
        VelmirException* exception = nullptr;
        VelmirObject* result = VelmirDelegateInvoke(m_CharValidator, slots, &exception);
        if (exception != nullptr)
            VelmirRaiseException(exception);
        return result != nullptr ? *static_cast<const char16_t*>(VelmirObjectUnbox(result)) : char16_t{0};
    }
    if (m_CharFilter != kFilterNone)
        return FilterChar(m_Value, pos, c);
    return c;
}

// ---- editing -----------------------------------------------------------------------------------------------------

void InputField::InsertChar(char16_t c)
{
    if (m_IsReadOnly)
        return;
    const int32_t lengthBefore = m_Value->m_Length;
    const bool hadSelection = HasSelection();
    DeleteSelection();
    if (m_MaxLength > 0 && m_Value->m_Length >= m_MaxLength)
    {
        // The selection is gone: report it like any other deletion.
        if (hadSelection && m_Value->m_Length != lengthBefore)
        {
            RaiseValueChanged();
            CallManaged(s_InputFieldMethods.refreshLabel, this);
        }
        return;
    }
    std::u16string value = Value();
    value.insert(static_cast<size_t>(ClampIndex(m_AnchorIndex)), 1, c);
    StoreValue(value);
    const int32_t next = get_AnchorPos() + 1;
    m_AnchorIndex = ClampIndex(next);
    m_FocusIndex = ClampIndex(next);
    RaiseValueChanged();
}

void InputField::DeleteSelection()
{
    if (m_IsReadOnly || !HasSelection())
        return;
    const int32_t anchor = get_AnchorPos();
    const int32_t focus = get_FocusPos();
    std::u16string value = Value();
    const int32_t length = static_cast<int32_t>(value.size());
    const int32_t from = std::clamp(std::min(anchor, focus), 0, length);
    const int32_t to = std::clamp(std::max(anchor, focus), 0, length);
    value.erase(static_cast<size_t>(from), static_cast<size_t>(to - from));
    StoreValue(value);
    if (anchor < focus)
        set_FocusPos(anchor);
    else
        set_AnchorPos(focus);
}

void InputField::DeleteBackward()
{
    if (m_IsReadOnly)
        return;
    if (!HasSelection())
    {
        const int32_t anchor = get_AnchorPos();
        if (anchor <= 0)
            return;
        std::u16string value = Value();
        if (anchor - 1 < static_cast<int32_t>(value.size()))
            value.erase(static_cast<size_t>(anchor - 1), 1);
        StoreValue(value);
        m_AnchorIndex = ClampIndex(anchor - 1);
        m_FocusIndex = ClampIndex(anchor - 1);
    }
    else
    {
        DeleteSelection();
    }
    RaiseValueChanged();
    CallManaged(s_InputFieldMethods.refreshLabel, this);
}

void InputField::DeleteForward()
{
    if (m_IsReadOnly)
        return;
    if (!HasSelection())
    {
        const int32_t anchor = get_AnchorPos();
        if (anchor >= m_Value->m_Length)
            return;
        std::u16string value = Value();
        value.erase(static_cast<size_t>(anchor), 1);
        StoreValue(value);
    }
    else
    {
        DeleteSelection();
    }
    RaiseValueChanged();
    CallManaged(s_InputFieldMethods.refreshLabel, this);
}

void InputField::AppendChar(char16_t c)
{
    if (m_IsReadOnly || m_Value->m_Length > kInputTypingLimit || !EditsInPlace())
        return;
    const int32_t pos = std::min(get_selectionFocus(), get_selectionAnchor());
    const char16_t accepted = Validate(pos, c);
    if (accepted != 0)
        InsertChar(accepted);
}

void InputField::AppendText(VelmirString* text)
{
    if (m_IsReadOnly || !EditsInPlace())
        return;
    for (char16_t c : InputFieldText(text))
    {
        if (c >= u' ' || c == u'\t' || c == u'\n' || c == u'\r')
            CallManaged(s_InputFieldMethods.appendChar, this, {&c});
    }
}

void InputField::SelectAllText()
{
    m_AnchorIndex = ClampIndex(m_Value->m_Length);
    m_FocusIndex = 0;
}

void InputField::MoveToStart(bool shift)
{
    if (shift)
    {
        m_FocusIndex = 0;
    }
    else
    {
        m_AnchorIndex = 0;
        m_FocusIndex = ClampIndex(get_AnchorPos());
    }
    CallManaged(s_InputFieldMethods.refreshLabel, this);
}

void InputField::MoveToEnd(bool shift)
{
    const int32_t length = m_Value->m_Length;
    if (shift)
    {
        m_FocusIndex = ClampIndex(length);
    }
    else
    {
        m_AnchorIndex = ClampIndex(length);
        m_FocusIndex = ClampIndex(get_AnchorPos());
    }
    CallManaged(s_InputFieldMethods.refreshLabel, this);
}

void InputField::MoveCursorLeft(bool shift, bool word)
{
    if (!HasSelection() || shift)
    {
        const int32_t p = word ? PreviousWordStart() : get_FocusPos() - 1;
        if (!shift)
            m_AnchorIndex = ClampIndex(p);
        m_FocusIndex = ClampIndex(p);
        return;
    }
    const int32_t p = std::min(get_AnchorPos(), get_FocusPos());
    m_FocusIndex = ClampIndex(p);
    m_AnchorIndex = ClampIndex(p);
}

void InputField::MoveCursorRight(bool shift, bool word)
{
    if (!HasSelection() || shift)
    {
        const int32_t p = word ? NextWordStart() : get_FocusPos() + 1;
        if (!shift)
            m_AnchorIndex = ClampIndex(p);
        m_FocusIndex = ClampIndex(p);
        return;
    }
    const int32_t p = std::max(get_AnchorPos(), get_FocusPos());
    m_FocusIndex = ClampIndex(p);
    m_AnchorIndex = ClampIndex(p);
}

void InputField::MoveCursorUp(bool shift, bool toLineStart)
{
    if (HasSelection() && !shift)
        m_AnchorIndex = m_FocusIndex = ClampIndex(std::min(get_AnchorPos(), get_FocusPos()));
    const int32_t p = get_isMultiLine() ? IndexAboveCursor(get_FocusPos(), toLineStart) : 0;
    if (!shift)
        m_AnchorIndex = ClampIndex(p);
    m_FocusIndex = ClampIndex(p);
}

void InputField::MoveCursorDown(bool shift, bool toLineEnd)
{
    if (HasSelection() && !shift)
        m_AnchorIndex = m_FocusIndex = ClampIndex(std::max(get_AnchorPos(), get_FocusPos()));
    const int32_t p = get_isMultiLine() ? IndexBelowCursor(get_FocusPos(), toLineEnd) : m_Value->m_Length;
    m_FocusIndex = ClampIndex(p);
    if (!shift)
        m_AnchorIndex = ClampIndex(p);
}

int32_t InputField::NextWordStart()
{
    const std::u16string value = Value();
    const int32_t length = static_cast<int32_t>(value.size());
    if (get_FocusPos() + 1 >= length)
        return length;
    const size_t at = value.find_first_of(kInputWordBreakChars, static_cast<size_t>(get_FocusPos() + 1));
    return at == std::u16string::npos ? length : static_cast<int32_t>(at) + 1;
}

int32_t InputField::PreviousWordStart()
{
    if (get_FocusPos() - 2 < 0)
        return 0;
    const std::u16string value = Value();
    const size_t at = value.find_last_of(kInputWordBreakChars, static_cast<size_t>(get_FocusPos() - 2));
    return at == std::u16string::npos ? 0 : static_cast<int32_t>(at) + 1;
}

void InputField::RaiseValueChanged()
{
    KorvaEngine::UISystemProfilerApi::AddMarker(NewUiText(kInputValueMarkerText), this);
    if (m_ValueChanged == nullptr)
        return;
    void* slots[] = {m_Value};
    m_ValueChanged->Invoke(slots);
}

void InputField::RaiseEditEnd()
{
    KorvaEngine::UISystemProfilerApi::AddMarker(NewUiText(kInputEditEndMarkerText), this);
    if (m_EditEnded == nullptr)
        return;
    void* slots[] = {m_Value};
    m_EditEnded->Invoke(slots);
}

VelmirString* InputField::get_ClipboardText()
{
    return KorvaEngine::GUIUtility::get_systemCopyBuffer();
}

void InputField::set_ClipboardText(VelmirString* value)
{
    KorvaEngine::GUIUtility::set_systemCopyBuffer(value);
}

// ---- editing periods ---------------------------------------------------------------------------------------------

bool InputField::EditsInPlace()
{
    return !KorvaEngine::TouchScreenKeyboard::get_isSupported();
}

void InputField::SetKeyboardText(const std::u16string& text)
{
    if (m_TouchKeyboard != nullptr)
        m_TouchKeyboard->set_text(InputFieldString(text));
}

void InputField::ActivateEditing()
{
    if (!IsAlive(m_LabelText) || !IsAlive(m_LabelText->get_FontAsset()) || !CallIsActive(this) || !CallCanInteract())
        return;
    if (m_HasFocus && m_TouchKeyboard != nullptr && !m_TouchKeyboard->get_active())
    {
        m_TouchKeyboard->set_active(true);
        m_TouchKeyboard->set_text(m_Value);
    }
    m_ActivatePending = true;
}

void InputField::BeginEditing()
{
    EventSystem* system = EventSystem::get_current();
    if (!IsAlive(system))
        return;
    if (!SameObject(system->get_currentSelection(), get_gameObject()))
        system->SelectObject(get_gameObject());
    InputSource* source = InputFieldSource();
    if (!EditsInPlace())
    {
        if (source != nullptr && source->get_touchSupported())
            KorvaEngine::TouchScreenKeyboard::set_hideInput(get_hideMobileInput());
        m_TouchKeyboard =
            KorvaEngine::TouchScreenKeyboard::Open(m_Value, m_KeyboardKind, m_InputKind == kInputAutoCorrect, get_isMultiLine(),
                                                   m_InputKind == kInputMasked, false, NewUiText(""), m_MaxLength);
        MoveToEnd(false);
    }
    else
    {
        if (source != nullptr)
            source->set_imeCompositionMode(1);
        SelectAllText();
    }
    m_HasFocus = true;
    m_TextAtActivation = m_Value;
    m_EditCancelled = false;
    ShowCursorNow();
    CallManaged(s_InputFieldMethods.refreshLabel, this);
}

void InputField::EndEditing()
{
    if (!m_HasFocus)
        return;
    m_PressLatched = false;
    m_HasFocus = false;
    if (IsAlive(m_HintGraphic))
        m_HintGraphic->set_enabled(m_Value == nullptr || m_Value->m_Length == 0);
    if (IsAlive(m_LabelText) && CallCanInteract())
    {
        if (m_EditCancelled)
            set_textValue(m_TextAtActivation);
        RaiseEditEnd();
        m_FocusIndex = m_AnchorIndex = 0;
    }
    // The keyboard belongs to this editing period: it closes with it whatever the field's state.
    if (m_TouchKeyboard != nullptr)
    {
        m_TouchKeyboard->set_active(false);
        m_TouchKeyboard = nullptr;
    }
    if (InputSource* source = InputFieldSource())
        source->set_imeCompositionMode(0);
    CallManaged(s_InputFieldMethods.queueCursorRebuild, this);
}

int32_t InputField::FeedEvent(KorvaEngine::Event* event)
{
    return ProcessKey(event->get_keyCode(), event->get_modifiers(), event->get_character());
}

int32_t InputField::ProcessKey(int32_t keyCode, int32_t modifiers, char16_t character)
{
    const bool shift = (modifiers & 1) != 0;
    const bool control = (modifiers & 2) != 0;
    const bool alt = (modifiers & 4) != 0;
    const bool shortcut = control && !shift && !alt;
    const bool word = control;
    switch (keyCode)
    {
    case 8:
        DeleteBackward();
        return kKeepEditing;
    case 127:
        DeleteForward();
        return kKeepEditing;
    case 13:
    case 271:
        if (m_LineMode != kLineMultiLineEnterBreaks)
            return kFinishEditing;
        break;
    case 27:
        m_EditCancelled = true;
        return kFinishEditing;
    case 97:
        if (shortcut)
        {
            SelectAllText();
            return kKeepEditing;
        }
        break;
    case 99:
    case 120:
        if (shortcut)
        {
            set_ClipboardText(m_InputKind == kInputMasked ? NewUiText("") : InputFieldString(SelectionText()));
            if (keyCode == 120)
            {
                DeleteSelection();
                RaiseValueChanged();
                CallManaged(s_InputFieldMethods.refreshLabel, this);
            }
            return kKeepEditing;
        }
        break;
    case 118:
        if (shortcut)
        {
            VelmirString* pasted = get_ClipboardText();
            CallManaged(s_InputFieldMethods.appendText, this, {pasted});
            return kKeepEditing;
        }
        break;
    case 276:
        MoveCursorLeft(shift, word);
        return kKeepEditing;
    case 275:
        MoveCursorRight(shift, word);
        return kKeepEditing;
    case 273:
        MoveCursorUp(shift, true);
        return kKeepEditing;
    case 274:
        MoveCursorDown(shift, true);
        return kKeepEditing;
    case 278:
        MoveToStart(shift);
        return kKeepEditing;
    case 279:
        MoveToEnd(shift);
        return kKeepEditing;
    default:
        break;
    }
    char16_t c = character;
    if (m_LineMode == kLineOneLine)
    {
        if (c == u'\t' || c == u'\n' || c == u'\r')
            return kKeepEditing;
        if (c == 3)
            c = u'\n';
    }
    else if (c == u'\r' || c == 3)
    {
        c = u'\n';
    }
    const bool insertable = c != 127 && (c == u'\t' || c == u'\n' ||
                                         (c != 0 && IsAlive(m_LabelText) && IsAlive(m_LabelText->get_FontAsset()) &&
                                          m_LabelText->get_FontAsset()->HasCharacter(c)));
    if (insertable)
        CallManaged(s_InputFieldMethods.appendChar, this, {&c});
    if (c == 0 && CompositionLength() > 0)
        CallManaged(s_InputFieldMethods.refreshLabel, this);
    return kKeepEditing;
}

void InputField::PullKeyboardSelection()
{
    const KorvaEngine::RangeInt selection = m_TouchKeyboard->get_selection();
    const int32_t end = selection.start + selection.length;
    bool changed = false;
    if (get_AnchorPos() != selection.start)
    {
        m_AnchorIndex = ClampIndex(selection.start);
        changed = true;
    }
    if (end != get_FocusPos())
    {
        m_FocusIndex = ClampIndex(end);
        changed = true;
    }
    if (changed)
    {
        m_BlinkEpoch = KorvaEngine::Time::get_unscaledTime();
        CallManaged(s_InputFieldMethods.refreshLabel, this);
    }
}

void InputField::ShowCursorNow()
{
    if (!m_HasFocus)
        return;
    m_CursorShown = true;
    m_BlinkEpoch = KorvaEngine::Time::get_unscaledTime();
    EnsureBlinking();
}

void InputField::EnsureBlinking()
{
    if (!m_HasFocus)
        return;
    if (m_BlinkFrequency <= 0.0f)
    {
        m_CursorShown = true;
        return;
    }
    if (m_BlinkRoutine != nullptr)
        return;
    auto* routine = static_cast<InputBlinkRoutine*>(VelmirObjectNew(GetUILayoutClasses().inputBlinkRoutine));
    routine->m_Field = this;
    m_BlinkRoutine = StartCoroutine(static_cast<VelmirObject*>(routine));
}

bool InputField::BlinkStep()
{
    if (!m_HasFocus || m_BlinkFrequency <= 0.0f)
    {
        m_BlinkRoutine = nullptr;
        return false;
    }
    const float period = 1.0f / m_BlinkFrequency;
    // The remainder keeps the dividend's sign, as fmod does.
    const bool on = std::fmod(KorvaEngine::Time::get_unscaledTime() - m_BlinkEpoch, period) < period * 0.5f;
    if (on != m_CursorShown)
    {
        m_CursorShown = on;
        if (!HasSelection())
            CallManaged(s_InputFieldMethods.queueCursorRebuild, this);
    }
    return true;
}

bool InputBlinkRoutine::MoveNext()
{
    if (m_Finished)
        return false;
    if (!m_Started)
    {
        m_Started = true;
        m_Field->m_CursorShown = true;
        return true;
    }
    m_Finished = !m_Field->BlinkStep();
    return !m_Finished;
}

void InputBlinkRoutine::Reset()
{
    RaiseRoutineReset();
}

void InputField::UpdateFromKeyboard()
{
    const std::u16string keyboardText = InputFieldText(m_TouchKeyboard->get_text());
    const std::u16string value = Value();
    if (keyboardText != value)
    {
        if (m_IsReadOnly)
        {
            SetKeyboardText(value);
            return;
        }
        StoreValue(u"");
        std::u16string built;
        for (char16_t c : keyboardText)
        {
            if (c == u'\r' || c == 3)
                c = u'\n';
            c = Validate(static_cast<int32_t>(built.size()), c);
            if (c == u'\n' && m_LineMode == kLineMultiLineEnterEnds)
            {
                SetKeyboardText(built);
                CallManaged(s_InputFieldMethods.handleDeselect, this, {nullptr});
                return;
            }
            if (c != 0)
            {
                built.push_back(c);
                StoreValue(built);
            }
        }
        if (m_MaxLength > 0 && static_cast<int32_t>(built.size()) > m_MaxLength)
        {
            built.resize(static_cast<size_t>(m_MaxLength));
            StoreValue(built);
        }
        if (m_TouchKeyboard->get_canGetSelection())
        {
            PullKeyboardSelection();
        }
        else
        {
            m_FocusIndex = m_AnchorIndex = ClampIndex(static_cast<int32_t>(built.size()));
        }
        if (built != keyboardText)
            SetKeyboardText(built);
        RaiseValueChanged();
        CallManaged(s_InputFieldMethods.refreshLabel, this);
    }
    else if (m_HideNativeInput)
    {
        if (m_TouchKeyboard->get_canSetSelection())
            m_TouchKeyboard->set_selection({get_AnchorPos(), get_FocusPos() - get_AnchorPos()});
    }
    else if (m_TouchKeyboard->get_canGetSelection())
    {
        PullKeyboardSelection();
    }
}

void InputField::LateUpdate()
{
    if (m_ActivatePending)
    {
        m_ActivatePending = false;
        if (!m_HasFocus)
        {
            BeginEditing();
            return;
        }
    }
    if (EditsInPlace() || !m_HasFocus)
        return;
    if (m_TouchKeyboard != nullptr)
    {
        if (m_TouchKeyboard->get_status() != 0)
        {
            if (!m_IsReadOnly)
                set_textValue(m_TouchKeyboard->get_text());
            if (m_TouchKeyboard->get_status() == 2)
                m_EditCancelled = true;
        }
        else
        {
            UpdateFromKeyboard();
            if (!m_HasFocus || m_TouchKeyboard == nullptr)
                return;
            const int32_t status = m_TouchKeyboard->get_status();
            if (status == 0)
                return;
            if (status == 2)
                m_EditCancelled = true;
        }
    }
    CallManaged(s_InputFieldMethods.handleDeselect, this, {nullptr});
}

// ---- handlers ----------------------------------------------------------------------------------------------------

void InputField::HandleSelect(UiEvent* record)
{
    Selectable::HandleSelect(record);
    if (KorvaEngine::Application::get_platform() != 31)
        ActivateEditing();
}

void InputField::HandleDeselect(UiEvent* record)
{
    EndEditing();
    Selectable::HandleDeselect(record);
}

void InputField::HandlePointerClick(PointerEvent* record)
{
    if (record->button == 0)
        ActivateEditing();
}

void InputField::HandleSubmit(UiEvent*)
{
    if (CallIsActive(this) && CallCanInteract() && !m_HasFocus)
        m_ActivatePending = true;
}

bool InputField::CanDrag(PointerEvent* record)
{
    return CallIsActive(this) && CallCanInteract() && record->button == 0 && IsAlive(m_LabelText) &&
           (m_TouchKeyboard == nullptr || m_HideNativeInput);
}

void InputField::HandlePointerDown(PointerEvent* record)
{
    if (!CanDrag(record))
        return;
    if (EventSystem* system = EventSystem::get_current())
        system->SelectObject(get_gameObject(), record);
    const bool hadFocus = m_HasFocus;
    Selectable::HandlePointerDown(record);
    if (!EditsInPlace() && (m_TouchKeyboard == nullptr || !m_TouchKeyboard->get_active()))
    {
        CallManaged(s_InputFieldMethods.handleSelect, this, {record});
        return;
    }
    if (hadFocus)
    {
        KorvaEngine::Vector2 local{0.0f, 0.0f};
        KorvaEngine::RectTransformUtility::ScreenPointToLocalPointInRectangle(m_LabelText->get_OwnRectTransform(),
                                                                              record->position, record->get_pressCamera(), local);
        const int32_t index = ClampIndex(CharIndexAtPoint(local) + m_VisibleStart);
        m_AnchorIndex = m_FocusIndex = index;
    }
    CallManaged(s_InputFieldMethods.refreshLabel, this);
    record->MarkUsed();
}

void InputField::HandleBeginDrag(PointerEvent* record)
{
    if (CanDrag(record))
        m_Dragging = true;
}

void InputField::HandleEndDrag(PointerEvent* record)
{
    if (CanDrag(record))
        m_Dragging = false;
}

void InputField::HandleDrag(PointerEvent* record)
{
    if (!CanDrag(record))
        return;
    KorvaEngine::RectTransform* labelRect = m_LabelText->get_OwnRectTransform();
    KorvaEngine::Vector2 local{0.0f, 0.0f};
    KorvaEngine::RectTransformUtility::ScreenPointToLocalPointInRectangle(labelRect, record->position, record->get_pressCamera(),
                                                                          local);
    m_FocusIndex = ClampIndex(m_VisibleStart + CharIndexAtPoint(local));
    CallManaged(s_InputFieldMethods.queueCursorRebuild, this);
    m_DragOutside = !KorvaEngine::RectTransformUtility::PointInRectangle(record->position, labelRect, record->get_pressCamera());
    if (m_DragOutside && m_DragScrollRoutine == nullptr)
    {
        auto* routine = static_cast<InputDragScrollRoutine*>(VelmirObjectNew(GetUILayoutClasses().inputDragScrollRoutine));
        routine->m_Field = this;
        routine->m_Event = record;
        m_DragScrollRoutine = StartCoroutine(static_cast<VelmirObject*>(routine));
    }
    record->MarkUsed();
}

bool InputField::DragScrollStep(PointerEvent* record)
{
    if (!m_Dragging || !m_DragOutside)
    {
        m_DragScrollRoutine = nullptr;
        return false;
    }
    KorvaEngine::RectTransform* labelRect = m_LabelText->get_OwnRectTransform();
    KorvaEngine::Vector2 local{0.0f, 0.0f};
    KorvaEngine::RectTransformUtility::ScreenPointToLocalPointInRectangle(labelRect, record->position, record->get_pressCamera(),
                                                                          local);
    const KorvaEngine::Rect rect = labelRect->get_rect();
    if (get_isMultiLine())
    {
        if (local.y > rect.m_YMin + rect.m_Height)
            MoveCursorUp(true, true);
        else if (local.y < rect.m_YMin)
            MoveCursorDown(true, true);
    }
    else if (local.x < rect.m_XMin)
    {
        MoveCursorLeft(true, false);
    }
    else if (local.x > rect.m_XMin + rect.m_Width)
    {
        MoveCursorRight(true, false);
    }
    CallManaged(s_InputFieldMethods.refreshLabel, this);
    return true;
}

bool InputDragScrollRoutine::MoveNext()
{
    if (m_Finished)
        return false;
    const float now = KorvaEngine::Time::get_realtimeSinceStartup();
    if (now < m_WaitUntil)
        return true;
    if (!m_Field->DragScrollStep(m_Event))
    {
        m_Finished = true;
        return false;
    }
    m_WaitUntil = now + (m_Field->get_isMultiLine() ? kInputDragStepMultiLine : kInputDragStepOneLine);
    return true;
}

void InputDragScrollRoutine::Reset()
{
    RaiseRoutineReset();
}

void InputField::HandleUpdateSelected(UiEvent* record)
{
    if (!m_HasFocus)
        return;
    if (m_EventScratch == nullptr && KorvaEngine::GetIMGUIModuleClasses().event != nullptr)
    {
        m_EventScratch = static_cast<KorvaEngine::Event*>(VelmirObjectNew(KorvaEngine::GetIMGUIModuleClasses().event));
        m_EventScratch->Construct();
    }
    bool consumed = false;
    while (m_EventScratch != nullptr && KorvaEngine::Event::PopEvent(m_EventScratch))
    {
        const int32_t type = m_EventScratch->get_rawType();
        if (type == KorvaEngine::kGUIEventKindKeyDown)
        {
            consumed = true;
            if (FeedEvent(m_EventScratch) == kFinishEditing)
            {
                EndEditing();
                break;
            }
        }
        else if ((type == KorvaEngine::kGUIEventKindCommandValidate || type == KorvaEngine::kGUIEventKindCommandExecute) &&
                 VelmirStringToUTF8(m_EventScratch->get_commandName()) == kInputSelectAllCommand)
        {
            SelectAllText();
            consumed = true;
        }
    }
    if (consumed)
        CallManaged(s_InputFieldMethods.refreshLabel, this);
    record->MarkUsed();
}

void InputField::ApplyStateVisuals(int32_t state, bool instant)
{
    if (m_PressLatched)
        state = kStateHighlighted;
    else if (state == kStatePressed)
        m_PressLatched = true;
    Selectable::ApplyStateVisuals(state, instant);
}

// ---- display -----------------------------------------------------------------------------------------------------

void InputField::RefreshLabel()
{
    if (!IsAlive(m_LabelText) || !IsAlive(m_LabelText->get_FontAsset()) || m_RefreshingLabel)
        return;
    m_RefreshingLabel = true;
    std::u16string full = Value();
    InputSource* source = InputFieldSource();
    const std::u16string composition =
        InputFieldText(source != nullptr ? source->get_compositionString() : KorvaEngine::Input::get_compositionString());
    if (!composition.empty())
        full.insert(static_cast<size_t>(ClampIndex(m_AnchorIndex)), composition);
    std::u16string shown = full;
    if (m_InputKind == kInputMasked)
        shown.assign(full.size(), m_MaskChar);
    const bool empty = full.empty();
    if (IsAlive(m_HintGraphic))
        m_HintGraphic->set_enabled(empty);
    if (!m_HasFocus)
    {
        m_VisibleStart = 0;
        m_VisibleEnd = m_Value->m_Length;
    }
    if (!empty)
    {
        KorvaEngine::Rect rect = m_LabelText->get_OwnRectTransform()->get_rect();
        KorvaEngine::TextGenerationSettings settings =
            m_LabelText->BuildGenerationSettings(KorvaEngine::Vector2{rect.m_Width, rect.m_Height});
        settings.generateOutOfBounds = true;
        if (m_LabelGenerator == nullptr)
        {
            m_LabelGenerator = static_cast<KorvaEngine::TextGenerator*>(
                VelmirObjectNew(KorvaEngine::GetTextRenderingModuleClasses().textGenerator));
            m_LabelGenerator->_ctor();
        }
        m_LabelGenerator->PopulateWithErrors(InputFieldString(shown), settings, get_gameObject());
        FitVisibleRange(get_FocusPos());
        const int32_t length = static_cast<int32_t>(shown.size());
        const int32_t start = std::clamp(m_VisibleStart, 0, length);
        shown =
            shown.substr(static_cast<size_t>(start), static_cast<size_t>(std::max(0, std::min(m_VisibleEnd, length) - start)));
        ShowCursorNow();
    }
    VelmirString* content = InputFieldString(shown);
    CallManaged(s_InputFieldMethods.labelSetContent, m_LabelText, {content});
    CallManaged(s_InputFieldMethods.queueCursorRebuild, this);
    m_RefreshingLabel = false;
}

namespace
{
KorvaEngine::UILineInfo InputFieldLine(KorvaEngine::TextGenerator* generator, int32_t index)
{
    VelmirList* lines = generator->get_lines();
    return *static_cast<const KorvaEngine::UILineInfo*>(
        VelmirArrayAddressAt(lines->_items, sizeof(KorvaEngine::UILineInfo), static_cast<uintptr_t>(index)));
}

VelmirObject* InputFieldType(VelmirClass* klass)
{
    return VelmirTypeGetObject(VelmirClassGetType(klass));
}

KorvaEngine::UICharInfo InputFieldChar(KorvaEngine::TextGenerator* generator, int32_t index)
{
    VelmirList* characters = generator->get_characters();
    return *static_cast<const KorvaEngine::UICharInfo*>(
        VelmirArrayAddressAt(characters->_items, sizeof(KorvaEngine::UICharInfo), static_cast<uintptr_t>(index)));
}
} // namespace

void InputField::FitVisibleRange(int32_t caretPos)
{
    KorvaEngine::TextGenerator* generator = m_LabelGenerator;
    const int32_t lineCount = generator->get_lineCount();
    if (lineCount < 1)
        return;
    const KorvaEngine::Rect extents = generator->get_rectExtents();
    if (get_isMultiLine())
    {
        const float height = extents.m_Height;
        const auto line = [&](int32_t l) { return InputFieldLine(generator, l); };
        const auto bottom = [&](int32_t l)
        {
            const KorvaEngine::UILineInfo info = line(l);
            return info.topY - static_cast<float>(info.height) + (l == lineCount - 1 ? info.leading : 0.0f);
        };
        const int32_t caretLine = LineOfChar(caretPos, generator);
        int32_t first = 0;
        float b = 0.0f;
        if (caretPos > m_VisibleEnd)
        {
            m_VisibleEnd = LineEndIndex(generator, caretLine);
            b = bottom(caretLine);
            first = caretLine;
        }
        else
        {
            if (caretPos < m_VisibleStart)
                m_VisibleStart = LineStartIndex(generator, caretLine);
            first = LineOfChar(m_VisibleStart, generator);
            const float top = line(first).topY;
            b = bottom(first);
            int32_t last = first;
            while (last < lineCount - 1)
            {
                b = bottom(last + 1);
                if (top - b > height)
                    break;
                ++last;
            }
            m_VisibleEnd = LineEndIndex(generator, last);
        }
        while (first > 0 && line(first - 1).topY - b <= height)
            --first;
        m_VisibleStart = LineStartIndex(generator, first);
        return;
    }
    const float width = extents.m_Width;
    const int32_t visible = generator->get_characterCountVisible();
    const auto charWidth = [&](int32_t i) { return InputFieldChar(generator, i).charWidth; };
    float sum = 0.0f;
    if (m_VisibleEnd > visible)
        m_VisibleEnd = visible;
    if (caretPos > m_VisibleEnd || (caretPos == m_VisibleEnd && m_VisibleStart > 0))
    {
        m_VisibleEnd = caretPos;
        m_VisibleStart = caretPos;
        for (int32_t i = caretPos - 1; i >= 0; --i)
        {
            if (sum + charWidth(i) > width)
                break;
            sum += charWidth(i);
            m_VisibleStart = i;
        }
    }
    else
    {
        if (caretPos < m_VisibleStart)
            m_VisibleStart = caretPos;
        m_VisibleEnd = m_VisibleStart;
    }
    while (m_VisibleEnd < visible)
    {
        sum += charWidth(m_VisibleEnd);
        if (sum > width)
            break;
        ++m_VisibleEnd;
    }
}

int32_t InputField::IndexAboveCursor(int32_t pos, bool toLineStart)
{
    KorvaEngine::TextGenerator* generator = m_LabelGenerator;
    if (generator == nullptr || pos >= generator->get_characterCount())
        return 0;
    const float x = InputFieldChar(generator, pos).cursorPos.x;
    const int32_t line = LineOfChar(pos, generator);
    if (line <= 0)
        return toLineStart ? 0 : pos;
    const int32_t end = InputFieldLine(generator, line).startCharIdx - 1;
    for (int32_t i = InputFieldLine(generator, line - 1).startCharIdx; i < end; ++i)
        if (InputFieldChar(generator, i).cursorPos.x >= x)
            return i;
    return end;
}

int32_t InputField::IndexBelowCursor(int32_t pos, bool toLineEnd)
{
    KorvaEngine::TextGenerator* generator = m_LabelGenerator;
    if (generator == nullptr || pos >= generator->get_characterCountVisible())
        return m_Value->m_Length;
    const float x = InputFieldChar(generator, pos).cursorPos.x;
    const int32_t line = LineOfChar(pos, generator);
    if (line + 1 >= generator->get_lineCount())
        return toLineEnd ? m_Value->m_Length : pos;
    const int32_t end = LineEndIndex(generator, line + 1);
    for (int32_t i = InputFieldLine(generator, line + 1).startCharIdx; i < end; ++i)
        if (InputFieldChar(generator, i).cursorPos.x >= x)
            return i;
    return end;
}

int32_t InputField::LineAtPoint(KorvaEngine::Vector2 point, KorvaEngine::TextGenerator* generator)
{
    if (!get_isMultiLine())
        return 0;
    const float y = point.y * m_LabelText->get_PixelsPerUnit();
    float previousBottom = 0.0f;
    const int32_t lineCount = generator->get_lineCount();
    for (int32_t i = 0; i < lineCount; ++i)
    {
        const KorvaEngine::UILineInfo line = InputFieldLine(generator, i);
        const float top = line.topY;
        const float bottom = top - static_cast<float>(line.height);
        if (y > top)
            return y > top - (top - previousBottom) / 2.0f ? i - 1 : i;
        if (y > bottom)
            return i;
        previousBottom = bottom;
    }
    return lineCount;
}

int32_t InputField::CharIndexAtPoint(KorvaEngine::Vector2 point)
{
    KorvaEngine::TextGenerator* generator = m_LabelText->get_MeshTextGenerator();
    if (generator->get_lineCount() == 0)
        return 0;
    const int32_t line = LineAtPoint(point, generator);
    if (line < 0)
        return 0;
    const int32_t visible = generator->get_characterCountVisible();
    if (line >= generator->get_lineCount())
        return visible;
    const float pixelsPerUnit = m_LabelText->get_PixelsPerUnit();
    const int32_t end = LineEndIndex(generator, line);
    for (int32_t i = InputFieldLine(generator, line).startCharIdx; i < end && i < visible; ++i)
    {
        const KorvaEngine::UICharInfo info = InputFieldChar(generator, i);
        const float x = info.cursorPos.x / pixelsPerUnit;
        const float width = info.charWidth / pixelsPerUnit;
        if (point.x - x < x + width - point.x)
            return i;
    }
    return end;
}

bool InputField::IsSelectionShown()
{
    const int32_t anchor = get_AnchorPos();
    const int32_t focus = get_FocusPos();
    return !(m_VisibleStart > anchor || m_VisibleStart > focus || m_VisibleEnd < anchor || m_VisibleEnd < focus);
}

int32_t InputField::LineOfChar(int32_t pos, KorvaEngine::TextGenerator* generator)
{
    const int32_t lineCount = generator->get_lineCount();
    for (int32_t i = 0; i < lineCount - 1; ++i)
        if (InputFieldLine(generator, i + 1).startCharIdx > pos)
            return i;
    return lineCount - 1;
}

int32_t InputField::LineStartIndex(KorvaEngine::TextGenerator* generator, int32_t line)
{
    const int32_t clamped = std::clamp(line, 0, generator->get_lineCount() - 1);
    return InputFieldLine(generator, clamped).startCharIdx;
}

int32_t InputField::LineEndIndex(KorvaEngine::TextGenerator* generator, int32_t line)
{
    line = std::max(line, 0);
    if (line + 1 < generator->get_lineCount())
        return InputFieldLine(generator, line + 1).startCharIdx - 1;
    return generator->get_characterCountVisible();
}

float InputField::get_idealWidth()
{
    if (!IsAlive(m_LabelText))
        return 0.0f;
    return m_LabelText->get_LayoutTextGenerator()->GetPreferredWidth(
               m_Value, m_LabelText->BuildGenerationSettings(KorvaEngine::Vector2{0.0f, 0.0f})) /
           m_LabelText->get_PixelsPerUnit();
}

float InputField::get_idealHeight()
{
    if (!IsAlive(m_LabelText))
        return 0.0f;
    const float width = m_LabelText->get_OwnRectTransform()->get_rect().m_Width;
    return m_LabelText->get_LayoutTextGenerator()->GetPreferredHeight(
               m_Value, m_LabelText->BuildGenerationSettings(KorvaEngine::Vector2{width, 0.0f})) /
           m_LabelText->get_PixelsPerUnit();
}

// ---- caret and selection -----------------------------------------------------------------------------------------

void InputField::QueueCursorRebuild()
{
    CanvasRebuildRegistry::TryRegisterForGraphicRebuild(this);
}

void InputField::Rebuild(int32_t pass)
{
    if (pass == kRebuildPassLateBeforeRender)
        BuildCursorGeometry();
}

void InputField::RefreshCursorMaterial()
{
    if (!IsAlive(m_LabelText) || !IsAlive(m_CursorRenderer))
        return;
    KorvaEngine::Material* material =
        GraphicModifiers::ModifyRenderMaterial(m_LabelText, UiGraphic::get_SharedDefaultUiMaterial());
    if (m_CursorRenderer->get_materialCount() < 1)
        m_CursorRenderer->set_materialCount(1);
    m_CursorRenderer->SetMaterial(material, 0);
    m_CursorRenderer->SetTexture(KorvaEngine::Texture2D::get_whiteTexture());
}

void InputField::BuildCursorGeometry()
{
    if (!get_hideMobileInput())
        return;
    if (!IsAlive(m_CursorRenderer) && IsAlive(m_LabelText))
    {
        using namespace KorvaEngine;
        auto* caret = static_cast<GameObject*>(VelmirObjectNew(GetCoreModuleClasses().gameObject));
        caret->Construct(NewUiText(VelmirStringToUTF8(NullCheck(get_transform())->get_name()) + kInputCaretNameSuffix));
        m_CursorRect = static_cast<RectTransform*>(caret->AddComponent(InputFieldType(GetCoreModuleClasses().rectTransform)));
        m_CursorRenderer = static_cast<CanvasRenderer*>(caret->AddComponent(InputFieldType(GetUIModuleClasses().canvasRenderer)));
        caret->set_hideFlags(static_cast<HideFlags>(kInputCaretHideFlags));
        NullCheck(caret->get_transform())->SetParent(NullCheck(m_LabelText->get_transform())->get_parent(), true);
        NullCheck(caret->get_transform())->SetAsFirstSibling();
        caret->set_layer(NullCheck(get_gameObject())->get_layer());
        RefreshCursorMaterial();
        auto* element = static_cast<LayoutElement*>(caret->AddComponent(InputFieldType(GetUILayoutClasses().layoutElement)));
        element->set_excludeFromLayout(true);
        SyncCursorRect();
    }
    if (!IsAlive(m_CursorRenderer))
        return;
    if (m_CursorMesh == nullptr)
        m_CursorMesh = KorvaEngine::Mesh::New();
    FillCursorMesh(m_CursorMesh);
    m_CursorRenderer->SetMesh(m_CursorMesh);
}

void InputField::SyncCursorRect()
{
    if (!IsAlive(m_LabelText) || !IsAlive(m_CursorRect))
        return;
    using namespace KorvaEngine;
    RectTransform* label = m_LabelText->get_OwnRectTransform();
    RectTransform* caret = m_CursorRect;
    const bool differs = Vector3::op_Inequality(caret->get_localPosition(), label->get_localPosition()) ||
                         Quaternion::op_Inequality(caret->get_localRotation(), label->get_localRotation()) ||
                         Vector3::op_Inequality(caret->get_localScale(), label->get_localScale()) ||
                         Vector2::op_Inequality(caret->get_anchorMin(), label->get_anchorMin()) ||
                         Vector2::op_Inequality(caret->get_anchorMax(), label->get_anchorMax()) ||
                         Vector2::op_Inequality(caret->get_anchoredPosition(), label->get_anchoredPosition()) ||
                         Vector2::op_Inequality(caret->get_sizeDelta(), label->get_sizeDelta()) ||
                         Vector2::op_Inequality(caret->get_pivot(), label->get_pivot());
    if (!differs)
        return;
    caret->set_localPosition(label->get_localPosition());
    caret->set_localRotation(label->get_localRotation());
    caret->set_localScale(label->get_localScale());
    caret->set_anchorMin(label->get_anchorMin());
    caret->set_anchorMax(label->get_anchorMax());
    caret->set_anchoredPosition(label->get_anchoredPosition());
    caret->set_sizeDelta(label->get_sizeDelta());
    caret->set_pivot(label->get_pivot());
}

void InputField::FillCursorMesh(KorvaEngine::Mesh* mesh)
{
    VertexHelper* buffer = VertexHelper::New();
    if (m_HasFocus && IsAlive(m_LabelText))
    {
        const KorvaEngine::Vector2 offset = m_LabelText->SnapPointToPixels(KorvaEngine::Vector2{0.0f, 0.0f});
        if (!HasSelection())
            BuildCaretQuad(buffer, offset);
        else
            BuildSelectionQuads(buffer, offset);
    }
    buffer->WriteToMesh(mesh);
    buffer->Dispose();
}

namespace
{
// One quad of four corners (lower left first, counter-clockwise) in one colour, moved by the offset.
void InputFieldAppendQuad(VertexHelper* buffer, const KorvaEngine::Vector3 (&corners)[4], KorvaEngine::Color32 color,
                          KorvaEngine::Vector2 offset)
{
    const int32_t first = buffer->VertexCount();
    for (const KorvaEngine::Vector3& corner : corners)
    {
        KorvaEngine::UIVertex vertex = KorvaEngine::UIVertex::get_simpleVert();
        vertex.position = {corner.x + offset.x, corner.y + offset.y, corner.z};
        vertex.color = color;
        vertex.uv0 = {0.0f, 0.0f};
        buffer->AppendRecord(vertex);
    }
    buffer->AppendTriangle(first, first + 1, first + 2);
    buffer->AppendTriangle(first + 2, first + 3, first);
}
} // namespace

void InputField::BuildCaretQuad(VertexHelper* buffer, KorvaEngine::Vector2 offset)
{
    if (!m_CursorShown || !IsAlive(m_LabelText))
        return;
    const float thickness = static_cast<float>(m_CursorThickness);
    const int32_t p = std::max(0, get_AnchorPos() - m_VisibleStart);
    KorvaEngine::TextGenerator* generator = m_LabelText->get_MeshTextGenerator();
    if (generator == nullptr || generator->get_lineCount() == 0)
        return;
    const float pixelsPerUnit = m_LabelText->get_PixelsPerUnit();
    float x = p < generator->get_characterCount() ? InputFieldChar(generator, p).cursorPos.x : 0.0f;
    x /= pixelsPerUnit;
    const KorvaEngine::Rect rect = m_LabelText->get_OwnRectTransform()->get_rect();
    x = std::min(x, rect.m_XMin + rect.m_Width);
    const KorvaEngine::UILineInfo line = InputFieldLine(generator, LineOfChar(p, generator));
    const float top = line.topY / pixelsPerUnit;
    const float height = static_cast<float>(line.height) / pixelsPerUnit;
    const KorvaEngine::Vector3 corners[4] = {
        {x, top - height, 0.0f}, {x + thickness, top - height, 0.0f}, {x + thickness, top, 0.0f}, {x, top, 0.0f}};
    InputFieldAppendQuad(buffer, corners, KorvaEngine::Color32::op_Implicit(get_cursorColor()), offset);
    // The input method's window follows the caret.
    if (InputSource* source = InputFieldSource())
        source->set_compositionCursorPos(KorvaEngine::Vector2{x, static_cast<float>(KorvaEngine::Screen::get_height()) - top});
}

void InputField::BuildSelectionQuads(VertexHelper* buffer, KorvaEngine::Vector2 offset)
{
    if (!IsAlive(m_LabelText))
        return;
    const int32_t a = std::max(0, get_AnchorPos() - m_VisibleStart);
    const int32_t b = std::max(0, get_FocusPos() - m_VisibleStart);
    KorvaEngine::TextGenerator* generator = m_LabelText->get_MeshTextGenerator();
    if (generator == nullptr || generator->get_lineCount() == 0)
        return;
    const float pixelsPerUnit = m_LabelText->get_PixelsPerUnit();
    const KorvaEngine::Rect rect = m_LabelText->get_OwnRectTransform()->get_rect();
    const float right = rect.m_XMin + rect.m_Width;
    const KorvaEngine::Color32 color = KorvaEngine::Color32::op_Implicit(m_HighlightColor);
    int32_t start = std::min(a, b);
    const int32_t last = std::max(a, b) - 1;
    int32_t line = LineOfChar(start, generator);
    int32_t lineEnd = LineEndIndex(generator, line);
    const int32_t count = generator->get_characterCount();
    for (int32_t cur = start; cur <= last && cur < count; ++cur)
    {
        if (cur != lineEnd && cur != last)
            continue;
        const KorvaEngine::UICharInfo s = InputFieldChar(generator, start);
        const KorvaEngine::UICharInfo e = InputFieldChar(generator, cur);
        const KorvaEngine::UILineInfo info = InputFieldLine(generator, line);
        const KorvaEngine::Vector2 p0{s.cursorPos.x / pixelsPerUnit, info.topY / pixelsPerUnit};
        KorvaEngine::Vector2 p1{(e.cursorPos.x + e.charWidth) / pixelsPerUnit,
                                p0.y - static_cast<float>(info.height) / pixelsPerUnit};
        // An end past either edge of the label stops at that edge.
        if (p1.x > right)
            p1.x = right;
        else if (p1.x < rect.m_XMin)
            p1.x = rect.m_XMin;
        const KorvaEngine::Vector3 corners[4] = {{p0.x, p1.y, 0.0f}, {p1.x, p1.y, 0.0f}, {p1.x, p0.y, 0.0f}, {p0.x, p0.y, 0.0f}};
        InputFieldAppendQuad(buffer, corners, color, offset);
        start = cur + 1;
        ++line;
        lineEnd = LineEndIndex(generator, line);
    }
}

void InputField::OnEnable()
{
    Selectable::OnEnable();
    if (m_Value == nullptr)
        m_Value = NewUiText("");
    m_VisibleStart = 0;
    m_VisibleEnd = m_Value->m_Length;
    RefreshCursorMaterial();
    if (!IsAlive(m_LabelText))
        return;
    AddLabelHandlers();
    CallManaged(s_InputFieldMethods.refreshLabel, this);
}

void InputField::OnDisable()
{
    m_BlinkRoutine = nullptr;
    // Editing ends (with its edit-end event) while the caret mesh still exists.
    EndEditing();
    RemoveLabelHandlers();
    CanvasRebuildRegistry::UnregisterFromRebuild(this);
    if (IsAlive(m_CursorRenderer))
        m_CursorRenderer->Clear();
    if (m_CursorMesh != nullptr)
    {
        KorvaEngine::Object::DestroyImmediate(m_CursorMesh);
        m_CursorMesh = nullptr;
    }
    Selectable::OnDisable();
}

// ---- registration ------------------------------------------------------------------------------------------------

void RegisterUIInputFieldClasses(VelmirImage* image)
{
    using namespace KorvaEngine;
    UILayoutClasses& l = GetUILayoutClassesForLoading();
    const UIClasses& u = GetUIClasses();
    const CoreModuleClasses& c = GetCoreModuleClasses();
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    const VelmirType* boolType = VelmirCorlibType(kVelmirCorlibBoolean);
    const VelmirType* intType = VelmirCorlibType(kVelmirCorlibInt32);
    const VelmirType* floatType = VelmirCorlibType(kVelmirCorlibSingle);
    const VelmirType* charType = VelmirCorlibType(kVelmirCorlibChar);
    const VelmirType* stringType = VelmirCorlibType(kVelmirCorlibString);
    const VelmirType* colorType = VelmirClassGetType(c.color);
    const VelmirType* uiEventType = VelmirClassGetType(u.uiEvent);
    const VelmirType* pointerType = VelmirClassGetType(u.pointerEvent);
    constexpr uint32_t kStored = kVelmirFieldAttributePrivate;
    constexpr uint32_t kRuntime = kVelmirFieldAttributePrivate | kVelmirFieldAttributeNotSerialized;
    constexpr uint32_t kAccessor = kCoreSpecialMethod;
    constexpr uint32_t kVirtual = kCoreMethod | kVelmirMethodAttributeVirtual;
    constexpr uint32_t kVirtualAccessor = kCoreSpecialMethod | kVelmirMethodAttributeVirtual;
    constexpr uint32_t kProtectedVirtual =
        kVelmirMethodAttributeFamily | kVelmirMethodAttributeHideBySig | kVelmirMethodAttributeVirtual;

    s_InputFieldEditEndClass = AddUiValueEvent(image, "InputFieldEditEndEvent", stringType);
    s_InputFieldValueChangedClass = AddUiValueEvent(image, "InputFieldValueChangedEvent", stringType);
    s_InputFieldValidatorClass =
        VelmirDelegateTypeRegister(image,
                                   {.nameSpace = kUINamespace,
                                    .name = "InputFieldCharValidator",
                                    .flags = kVelmirTypeAttributePublic | kVelmirTypeAttributeSealed},
                                   charType, {{stringType, "text"}, {intType, "charIndex"}, {charType, "addedChar"}});
    const VelmirType* contentType = VelmirClassGetType(AddUiEnum(image, "InputContentKind",
                                                                 {{"AnyText", 0},
                                                                  {"AutoCorrectText", 1},
                                                                  {"WholeNumber", 2},
                                                                  {"FractionalNumber", 3},
                                                                  {"LettersDigits", 4},
                                                                  {"PersonName", 5},
                                                                  {"MailAddress", 6},
                                                                  {"Secret", 7},
                                                                  {"SecretDigits", 8},
                                                                  {"UserDefined", 9}}));
    const VelmirType* inputKindType =
        VelmirClassGetType(AddUiEnum(image, "InputKind", {{"PlainInput", 0}, {"AutoCorrectInput", 1}, {"MaskedInput", 2}}));
    const VelmirType* lineType = VelmirClassGetType(
        AddUiEnum(image, "InputLineMode", {{"OneLine", 0}, {"MultiLineEnterEnds", 1}, {"MultiLineEnterBreaks", 2}}));
    const VelmirType* filterType = VelmirClassGetType(AddUiEnum(
        image, "InputCharFilter",
        {{"NoFilter", 0}, {"IntegerChars", 1}, {"DecimalChars", 2}, {"AlphaNumChars", 3}, {"NameChars", 4}, {"MailChars", 5}}));
    l.inputBlinkRoutine =
        VelmirImageAddClass(image, {.nameSpace = kUINamespace, .name = "InputBlinkRoutine", .size = sizeof(InputBlinkRoutine)});
    l.inputDragScrollRoutine = VelmirImageAddClass(
        image, {.nameSpace = kUINamespace, .name = "InputDragScrollRoutine", .size = sizeof(InputDragScrollRoutine)});
    l.inputField = VelmirImageAddClass(
        image, {.nameSpace = kUINamespace, .name = "InputField", .parent = u.selectable, .size = sizeof(InputField)});
    const VelmirType* editEndType = VelmirClassGetType(s_InputFieldEditEndClass);
    const VelmirType* valueChangedType = VelmirClassGetType(s_InputFieldValueChangedClass);
    const VelmirType* validatorType = VelmirClassGetType(s_InputFieldValidatorClass);
    const VelmirType* objectType = VelmirCorlibType(kVelmirCorlibObject);
    // The GUI event class comes from the GUI module's assembly, which every host of this library opens.
    VelmirClass* guiEvent = KorvaEngine::GetIMGUIModuleClasses().event;
    const VelmirType* eventType = guiEvent != nullptr ? VelmirClassGetType(guiEvent) : objectType;
    const VelmirType* textType = VelmirClassGetType(u.text);
    const VelmirType* graphicType = VelmirClassGetType(u.uiGraphic);
    using R = InputBlinkRoutine;
    VelmirClassBuilder(l.inputBlinkRoutine)
        .Field("m_Field", VelmirClassGetType(l.inputField), &R::m_Field, kVelmirFieldAttributePrivate)
        .Field("m_Started", boolType, &R::m_Started, kVelmirFieldAttributePrivate)
        .Field("m_Finished", boolType, &R::m_Finished, kVelmirFieldAttributePrivate);
    AddUiRoutineMembers<InputBlinkRoutine>(l.inputBlinkRoutine);
    using D = InputDragScrollRoutine;
    VelmirClassBuilder(l.inputDragScrollRoutine)
        .Field("m_Field", VelmirClassGetType(l.inputField), &D::m_Field, kVelmirFieldAttributePrivate)
        .Field("m_Event", pointerType, &D::m_Event, kVelmirFieldAttributePrivate)
        .Field("m_WaitUntil", floatType, &D::m_WaitUntil, kVelmirFieldAttributePrivate)
        .Field("m_Finished", boolType, &D::m_Finished, kVelmirFieldAttributePrivate);
    AddUiRoutineMembers<InputDragScrollRoutine>(l.inputDragScrollRoutine);
    using F = InputField;
    VelmirClassBuilder(l.inputField)
        .Field("m_LabelText", textType, &F::m_LabelText, kStored)
        .Attribute(c.serializeField)
        .Field("m_HintGraphic", graphicType, &F::m_HintGraphic, kStored)
        .Attribute(c.serializeField)
        .Field("m_ContentKind", contentType, &F::m_ContentKind, kStored)
        .Attribute(c.serializeField)
        .Field("m_InputKind", inputKindType, &F::m_InputKind, kStored)
        .Attribute(c.serializeField)
        .Field("m_MaskChar", charType, &F::m_MaskChar, kStored)
        .Attribute(c.serializeField)
        .Field("m_KeyboardKind", intType, &F::m_KeyboardKind, kStored)
        .Attribute(c.serializeField)
        .Field("m_LineMode", lineType, &F::m_LineMode, kStored)
        .Attribute(c.serializeField)
        .Field("m_HideNativeInput", boolType, &F::m_HideNativeInput, kStored)
        .Attribute(c.serializeField)
        .Field("m_CharFilter", filterType, &F::m_CharFilter, kStored)
        .Attribute(c.serializeField)
        .Field("m_MaxLength", intType, &F::m_MaxLength, kStored)
        .Attribute(c.serializeField)
        .Field("m_EditEnded", editEndType, &F::m_EditEnded, kStored)
        .Attribute(c.serializeField)
        .Field("m_ValueChanged", valueChangedType, &F::m_ValueChanged, kStored)
        .Attribute(c.serializeField)
        .Field("m_CharValidator", validatorType, &F::m_CharValidator, kStored)
        .Attribute(c.serializeField)
        .Field("m_CursorColor", colorType, &F::m_CursorColor, kStored)
        .Attribute(c.serializeField)
        .Field("m_UseCursorColor", boolType, &F::m_UseCursorColor, kStored)
        .Attribute(c.serializeField)
        .Field("m_HighlightColor", colorType, &F::m_HighlightColor, kStored)
        .Attribute(c.serializeField)
        .Field("m_Value", stringType, &F::m_Value, kStored)
        .Attribute(c.serializeField)
        .Field("m_BlinkFrequency", floatType, &F::m_BlinkFrequency, kStored)
        .Attribute(c.serializeField)
        .Field("m_CursorThickness", intType, &F::m_CursorThickness, kStored)
        .Attribute(c.serializeField)
        .Field("m_IsReadOnly", boolType, &F::m_IsReadOnly, kStored)
        .Attribute(c.serializeField)
        .Field("m_TouchKeyboard", objectType, &F::m_TouchKeyboard, kRuntime)
        .Field("m_BlinkRoutine", objectType, &F::m_BlinkRoutine, kRuntime)
        .Field("m_DragScrollRoutine", objectType, &F::m_DragScrollRoutine, kRuntime)
        .Field("m_TextAtActivation", stringType, &F::m_TextAtActivation, kRuntime)
        .Field("m_EventScratch", objectType, &F::m_EventScratch, kRuntime)
        .Field("m_LabelGeometryHandler", objectType, &F::m_LabelGeometryHandler, kRuntime)
        .Field("m_LabelRefreshHandler", objectType, &F::m_LabelRefreshHandler, kRuntime)
        .Field("m_LabelMaterialHandler", objectType, &F::m_LabelMaterialHandler, kRuntime)
        .Field("m_LabelGenerator", objectType, &F::m_LabelGenerator, kRuntime)
        .Field("m_CursorRect", objectType, &F::m_CursorRect, kRuntime)
        .Field("m_CursorRenderer", objectType, &F::m_CursorRenderer, kRuntime)
        .Field("m_CursorMesh", objectType, &F::m_CursorMesh, kRuntime)
        .Method<&F::Construct>(".ctor", voidType, {}, kCoreConstructor)
        .Method<&F::get_textValue>("get_textValue", stringType, {}, kAccessor)
        .Method<&F::set_textValue>("set_textValue", voidType, {{stringType, "value"}}, kAccessor)
        .Method<&F::get_textLabel>("get_textLabel", textType, {}, kAccessor)
        .Method<&F::set_textLabel>("set_textLabel", voidType, {{textType, "value"}}, kAccessor)
        .Method<&F::get_hintGraphic>("get_hintGraphic", graphicType, {}, kAccessor)
        .Method<&F::set_hintGraphic>("set_hintGraphic", voidType, {{graphicType, "value"}}, kAccessor)
        .Method<&F::get_blinkFrequency>("get_blinkFrequency", floatType, {}, kAccessor)
        .Method<&F::set_blinkFrequency>("set_blinkFrequency", voidType, {{floatType, "value"}}, kAccessor)
        .Method<&F::get_characterLimit>("get_characterLimit", intType, {}, kAccessor)
        .Method<&F::set_characterLimit>("set_characterLimit", voidType, {{intType, "value"}}, kAccessor)
        .Method<&F::get_contentKind>("get_contentKind", contentType, {}, kAccessor)
        .Method<&F::set_contentKind>("set_contentKind", voidType, {{contentType, "value"}}, kAccessor)
        .Method<&F::get_lineMode>("get_lineMode", lineType, {}, kAccessor)
        .Method<&F::set_lineMode>("set_lineMode", voidType, {{lineType, "value"}}, kAccessor)
        .Method<&F::get_inputType>("get_inputType", inputKindType, {}, kAccessor)
        .Method<&F::set_inputType>("set_inputType", voidType, {{inputKindType, "value"}}, kAccessor)
        .Method<&F::get_keyboardType>("get_keyboardType", intType, {}, kAccessor)
        .Method<&F::set_keyboardType>("set_keyboardType", voidType, {{intType, "value"}}, kAccessor)
        .Method<&F::get_validation>("get_validation", filterType, {}, kAccessor)
        .Method<&F::set_validation>("set_validation", voidType, {{filterType, "value"}}, kAccessor)
        .Method<&F::get_isReadOnly>("get_isReadOnly", boolType, {}, kAccessor)
        .Method<&F::set_isReadOnly>("set_isReadOnly", voidType, {{boolType, "value"}}, kAccessor)
        .Method<&F::get_asteriskChar>("get_asteriskChar", charType, {}, kAccessor)
        .Method<&F::set_asteriskChar>("set_asteriskChar", voidType, {{charType, "value"}}, kAccessor)
        .Method<&F::get_hideMobileInput>("get_hideMobileInput", boolType, {}, kAccessor)
        .Method<&F::set_hideMobileInput>("set_hideMobileInput", voidType, {{boolType, "value"}}, kAccessor)
        .Method<&F::get_cursorColor>("get_cursorColor", colorType, {}, kAccessor)
        .Method<&F::set_cursorColor>("set_cursorColor", voidType, {{colorType, "value"}}, kAccessor)
        .Method<&F::get_useCursorColor>("get_useCursorColor", boolType, {}, kAccessor)
        .Method<&F::set_useCursorColor>("set_useCursorColor", voidType, {{boolType, "value"}}, kAccessor)
        .Method<&F::get_selectionColor>("get_selectionColor", colorType, {}, kAccessor)
        .Method<&F::set_selectionColor>("set_selectionColor", voidType, {{colorType, "value"}}, kAccessor)
        .Method<&F::get_cursorThickness>("get_cursorThickness", intType, {}, kAccessor)
        .Method<&F::set_cursorThickness>("set_cursorThickness", voidType, {{intType, "value"}}, kAccessor)
        .Method<&F::get_onEditEnd>("get_onEditEnd", editEndType, {}, kAccessor)
        .Method<&F::set_onEditEnd>("set_onEditEnd", voidType, {{editEndType, "value"}}, kAccessor)
        .Method<&F::get_onValueChanged>("get_onValueChanged", valueChangedType, {}, kAccessor)
        .Method<&F::set_onValueChanged>("set_onValueChanged", voidType, {{valueChangedType, "value"}}, kAccessor)
        .Method<&F::get_onValueChanged>("get_onValueChange", valueChangedType, {}, kAccessor)
        .Attribute(u.obsoleteNote, &InitObsoleteNote<kInputValueChangeObsoleteText, false>)
        .Method<&F::set_onValueChanged>("set_onValueChange", voidType, {{valueChangedType, "value"}}, kAccessor)
        .Attribute(u.obsoleteNote, &InitObsoleteNote<kInputValueChangeObsoleteText, false>)
        .Method<&F::get_onValidateInput>("get_onValidateInput", validatorType, {}, kAccessor)
        .Method<&F::set_onValidateInput>("set_onValidateInput", voidType, {{validatorType, "value"}}, kAccessor)
        .Method<&F::get_touchKeyboard>("get_touchKeyboard", VelmirClassGetType(c.touchScreenKeyboard), {}, kAccessor)
        .Method<&F::get_hasFocus>("get_hasFocus", boolType, {}, kAccessor)
        .Method<&F::get_isMultiLine>("get_isMultiLine", boolType, {}, kAccessor)
        .Method<&F::get_editCancelled>("get_editCancelled", boolType, {}, kAccessor)
        .Method<&F::get_cursorIndex>("get_cursorIndex", intType, {}, kAccessor)
        .Method<&F::set_cursorIndex>("set_cursorIndex", voidType, {{intType, "value"}}, kAccessor)
        .Method<&F::get_selectionAnchor>("get_selectionAnchor", intType, {}, kAccessor)
        .Method<&F::set_selectionAnchor>("set_selectionAnchor", voidType, {{intType, "value"}}, kAccessor)
        .Method<&F::get_selectionFocus>("get_selectionFocus", intType, {}, kAccessor)
        .Method<&F::set_selectionFocus>("set_selectionFocus", voidType, {{intType, "value"}}, kAccessor)
        .Method<&F::RefreshLabel>("RefreshLabel", voidType, {}, kVirtual)
        .Method<&F::QueueCursorRebuild>("QueueCursorRebuild", voidType, {}, kVirtual)
        .Method<&F::RefreshCursorMaterial>("RefreshCursorMaterial", voidType, {}, kVirtual)
        .Method<&F::AppendChar>("AppendChar", voidType, {{charType, "input"}}, kProtectedVirtual)
        .Method<&F::AppendText>("AppendText", voidType, {{stringType, "input"}}, kProtectedVirtual)
        .Method<&F::ActivateEditing>("ActivateEditing", voidType, {})
        .Method<&F::EndEditing>("EndEditing", voidType, {})
        .Method<&F::FeedEvent>("FeedEvent", intType, {{eventType, "event"}})
        .Method<&F::Rebuild>("Rebuild", voidType, {{VelmirClassGetType(u.rebuildPass), "executing"}}, kVirtual)
        .Method<&F::GetTransform>("GetTransform", VelmirClassGetType(c.transform), {}, kVirtual)
        .Method<&F::LayoutRebuildFinished>("LayoutRebuildFinished", voidType, {}, kVirtual)
        .Method<&F::GraphicRebuildFinished>("GraphicRebuildFinished", voidType, {}, kVirtual)
        .Method<&F::LateUpdate>("LateUpdate", voidType, {}, kProtectedVirtual)
        .Method<&F::OnEnable>("OnEnable", voidType, {}, kProtectedVirtual)
        .Method<&F::OnDisable>("OnDisable", voidType, {}, kProtectedVirtual)
        .Method<&F::ComputeWidthInputs>("ComputeWidthInputs", voidType, {}, kVirtual)
        .Method<&F::ComputeHeightInputs>("ComputeHeightInputs", voidType, {}, kVirtual)
        .Method<&F::get_minimumWidth>("get_minimumWidth", floatType, {}, kVirtualAccessor)
        .Method<&F::get_minimumHeight>("get_minimumHeight", floatType, {}, kVirtualAccessor)
        .Method<&F::get_idealWidth>("get_idealWidth", floatType, {}, kVirtualAccessor)
        .Method<&F::get_idealHeight>("get_idealHeight", floatType, {}, kVirtualAccessor)
        .Method<&F::get_stretchWidth>("get_stretchWidth", floatType, {}, kVirtualAccessor)
        .Method<&F::get_stretchHeight>("get_stretchHeight", floatType, {}, kVirtualAccessor)
        .Method<&F::get_sourcePriority>("get_sourcePriority", intType, {}, kVirtualAccessor)
        .Method<&F::HandleSelect>("HandleSelect", voidType, {{uiEventType, "eventData"}}, kVirtual)
        .Method<&F::HandleDeselect>("HandleDeselect", voidType, {{uiEventType, "eventData"}}, kVirtual)
        .Method<&F::HandlePointerClick>("HandlePointerClick", voidType, {{pointerType, "eventData"}}, kVirtual)
        .Method<&F::HandleSubmit>("HandleSubmit", voidType, {{uiEventType, "eventData"}}, kVirtual)
        .Method<&F::HandlePointerDown>("HandlePointerDown", voidType, {{pointerType, "eventData"}}, kVirtual)
        .Method<&F::HandleBeginDrag>("HandleBeginDrag", voidType, {{pointerType, "eventData"}}, kVirtual)
        .Method<&F::HandleDrag>("HandleDrag", voidType, {{pointerType, "eventData"}}, kVirtual)
        .Method<&F::HandleEndDrag>("HandleEndDrag", voidType, {{pointerType, "eventData"}}, kVirtual)
        .Method<&F::HandleUpdateSelected>("HandleUpdateSelected", voidType, {{uiEventType, "eventData"}}, kVirtual)
        .Method<&F::ApplyStateVisuals>("ApplyStateVisuals", voidType, {{intType, "state"}, {boolType, "instant"}},
                                       kProtectedVirtual)
        .Property("textValue", "get_textValue", "set_textValue")
        .Property("textLabel", "get_textLabel", "set_textLabel")
        .Property("hintGraphic", "get_hintGraphic", "set_hintGraphic")
        .Property("blinkFrequency", "get_blinkFrequency", "set_blinkFrequency")
        .Property("characterLimit", "get_characterLimit", "set_characterLimit")
        .Property("contentKind", "get_contentKind", "set_contentKind")
        .Property("lineMode", "get_lineMode", "set_lineMode")
        .Property("inputType", "get_inputType", "set_inputType")
        .Property("keyboardType", "get_keyboardType", "set_keyboardType")
        .Property("validation", "get_validation", "set_validation")
        .Property("isReadOnly", "get_isReadOnly", "set_isReadOnly")
        .Property("asteriskChar", "get_asteriskChar", "set_asteriskChar")
        .Property("hideMobileInput", "get_hideMobileInput", "set_hideMobileInput")
        .Property("cursorColor", "get_cursorColor", "set_cursorColor")
        .Property("useCursorColor", "get_useCursorColor", "set_useCursorColor")
        .Property("selectionColor", "get_selectionColor", "set_selectionColor")
        .Property("cursorThickness", "get_cursorThickness", "set_cursorThickness")
        .Property("onEditEnd", "get_onEditEnd", "set_onEditEnd")
        .Property("onValueChanged", "get_onValueChanged", "set_onValueChanged")
        .Property("onValueChange", "get_onValueChange", "set_onValueChange")
        .Property("onValidateInput", "get_onValidateInput", "set_onValidateInput")
        .Property("touchKeyboard", "get_touchKeyboard", nullptr)
        .Property("hasFocus", "get_hasFocus", nullptr)
        .Property("isMultiLine", "get_isMultiLine", nullptr)
        .Property("editCancelled", "get_editCancelled", nullptr)
        .Property("cursorIndex", "get_cursorIndex", "set_cursorIndex")
        .Property("selectionAnchor", "get_selectionAnchor", "set_selectionAnchor")
        .Property("selectionFocus", "get_selectionFocus", "set_selectionFocus")
        .Property("minimumWidth", "get_minimumWidth", nullptr)
        .Property("minimumHeight", "get_minimumHeight", nullptr)
        .Property("idealWidth", "get_idealWidth", nullptr)
        .Property("idealHeight", "get_idealHeight", nullptr)
        .Property("stretchWidth", "get_stretchWidth", nullptr)
        .Property("stretchHeight", "get_stretchHeight", nullptr)
        .Property("sourcePriority", "get_sourcePriority", nullptr)
        .Implements(l.sizeSource)
        .Implements(u.canvasElement)
        .Implements(EventDispatch::InterfaceOf(HandlerKind::PointerClick))
        .Implements(EventDispatch::InterfaceOf(HandlerKind::Submit))
        .Implements(EventDispatch::InterfaceOf(HandlerKind::UpdateSelected))
        .Implements(EventDispatch::InterfaceOf(HandlerKind::BeginDrag))
        .Implements(EventDispatch::InterfaceOf(HandlerKind::Drag))
        .Implements(EventDispatch::InterfaceOf(HandlerKind::EndDrag))
        .ClassAttribute(c.requiredComponents, &RequireRectTransform)
        .ClassAttribute(c.componentMenuPath, &InitOrderedComponentMenu<kInputFieldMenuPath, kInputFieldMenuOrder>);

    InputFieldMethods& m = s_InputFieldMethods;
    m.refreshLabel = FindUiMethod(l.inputField, "RefreshLabel", 0);
    m.queueCursorRebuild = FindUiMethod(l.inputField, "QueueCursorRebuild", 0);
    m.refreshCursorMaterial = FindUiMethod(l.inputField, "RefreshCursorMaterial", 0);
    m.appendChar = FindUiMethod(l.inputField, "AppendChar", 1);
    m.appendText = FindUiMethod(l.inputField, "AppendText", 1);
    m.handleDeselect = FindUiMethod(l.inputField, "HandleDeselect", 1);
    m.labelSetContent = FindUiMethod(u.text, "set_Content", 1);
    m.handleSelect = FindUiMethod(l.inputField, "HandleSelect", 1);
}
} // namespace KorvaUI
