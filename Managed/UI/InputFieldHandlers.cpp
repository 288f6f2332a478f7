// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The input field's event handlers: selection, pointer clicks and drags (with the drag scroll), submit and
// the per-frame selected update.
#include "Managed/UI/InputField.h"

#include "Managed/KorvaEngine/CoreModule/Application.h"
#include "Managed/KorvaEngine/CoreModule/Screen.h"
#include "Managed/KorvaEngine/CoreModule/Time.h"
#include "Managed/KorvaEngine/IMGUIModule/GUIEvents.h"
#include "Managed/KorvaEngine/IMGUIModule/IMGUIModule.h"
#include "Managed/KorvaEngine/UIModule/Canvas.h"
#include "Managed/UI/ControlTexts.h"
#include "Managed/UI/EventSystem.h"
#include "Managed/UI/InputFieldInternal.h"
#include "Managed/UI/InputModules.h"
#include "Managed/UI/Layout.h"
#include "Managed/UI/Text.h"
#include "Managed/UI/UIManaged.h"
#include "Platform/Velmir/VelmirString.h"

namespace KorvaUI
{
// Turns selection, pointer and key events into focus, cursor and selection changes on an input
// field. A press on a focused field sets both ends of the selection, a drag moves the focus end
// alone, and a drag that leaves the label starts a coroutine that calls DragScrollStep until the
// drag ends or comes back inside. Key events arrive through HandleUpdateSelected, which drains the
// GUI event queue while the field has focus. Redraws go through the method table that registration
// fills.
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
    // Submit only raises a flag and does not activate the field itself. A field that already has
    // focus is left alone.
    if (CallIsActive(this) && CallCanInteract() && !m_HasFocus)
        m_ActivatePending = true;
}

bool InputField::CanDrag(PointerEvent* record)
{
    // The live label check lets HandlePointerDown and HandleDrag use m_LabelText without a test of
    // their own. While a touch keyboard exists, drags count only if the native input is hidden.
    return CallIsActive(this) && CallCanInteract() && record->button == 0 && IsAlive(m_LabelText) &&
           (m_TouchKeyboard == nullptr || m_HideNativeInput);
}

void InputField::HandlePointerDown(PointerEvent* record)
{
    if (!CanDrag(record))
        return;
    if (EventSystem* system = EventSystem::get_current())
        system->SelectObject(get_gameObject(), record);
    // Read after the selection call but before the base handler, so only focus held at this point
    // lets the press place the cursor.
    const bool hadFocus = m_HasFocus;
    Selectable::HandlePointerDown(record);
    if (!EditsInPlace() && (m_TouchKeyboard == nullptr || !m_TouchKeyboard->get_active()))
    {
        // With no in-place editing and no active keyboard, the press runs the select handler again
        // and returns without marking the event used.
        CallManaged(s_InputFieldMethods.handleSelect, this, {record});
        return;
    }
    if (hadFocus)
    {
        KorvaEngine::Vector2 local{0.0f, 0.0f};
        KorvaEngine::RectTransformUtility::ScreenPointToLocalPointInRectangle(m_LabelText->get_OwnRectTransform(),
                                                                              record->position, record->get_pressCamera(), local);
        // CharIndexAtPoint counts from the first visible character, so the scroll offset is added
        // before clamping: with m_VisibleStart 5 and a hit at 3 the index is 8. Equal anchor and
        // focus leave nothing selected.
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
    // The null test keeps one routine per field; DragScrollStep clears the pointer when the
    // routine stops, so a later drag can start another. The routine holds this event record and
    // reads its position anew at each step.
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
        // Local y grows upwards: with m_YMin -20 and height 40, y 25 moves up and y -25 moves
        // down. A pointer outside only to the left or right moves nothing here, yet the routine
        // keeps running.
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
    // Counted from now rather than from the old deadline, so a late frame brings one step and not
    // a burst.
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
    // One event object is created on first use and then reused. Without the event class it stays
    // null and the loop is skipped.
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
            // Finishing stops the loop at once, so later events stay in the queue.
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
    // The first pressed state passes through and sets the latch; while it is set, any later state
    // is shown as highlighted.
    if (m_PressLatched)
        state = kStateHighlighted;
    else if (state == kStatePressed)
        m_PressLatched = true;
    Selectable::ApplyStateVisuals(state, instant);
}
} // namespace KorvaUI
