// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Editing the text: inserting and deleting, moving the caret, the clipboard, and the editing period from
// activation to its end (keys, the on-screen keyboard, the caret blink).
#include "Managed/UI/InputField.h"

#include <algorithm>
#include <cmath>

#include "Managed/KorvaEngine/CoreModule/Events.h"
#include "Managed/KorvaEngine/CoreModule/GameObject.h"
#include "Managed/KorvaEngine/CoreModule/Screen.h"
#include "Managed/KorvaEngine/CoreModule/Time.h"
#include "Managed/KorvaEngine/IMGUIModule/GUIEvents.h"
#include "Managed/KorvaEngine/UIModule/Canvas.h"
#include "Managed/UI/ControlTexts.h"
#include "Managed/UI/EventSystem.h"
#include "Managed/UI/InputFieldInternal.h"
#include "Managed/UI/Layout.h"
#include "Managed/UI/Text.h"
#include "Managed/UI/UIManaged.h"
#include "Platform/Velmir/VelmirString.h"

namespace KorvaUI
{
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
} // namespace KorvaUI
