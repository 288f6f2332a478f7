// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/UI/InputModules.h"

#include <cmath>
#include <sstream>
#include <string>

#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/CoreModuleRegistration.h"
#include "Managed/KorvaEngine/CoreModule/GameObject.h"
#include "Managed/KorvaEngine/CoreModule/Mathf.h"
#include "Managed/KorvaEngine/CoreModule/Time.h"
#include "Managed/KorvaEngine/CoreModule/Transform.h"
#include "Managed/UI/EventDispatch.h"
#include "Managed/UI/EventSystem.h"
#include "Managed/UI/UIAssembly.h"
#include "Managed/UI/UIContainers.h"
#include "Managed/UI/UIEngineQueries.h"
#include "Managed/UI/UIManaged.h"
#include "Platform/Velmir/BaseLibrary/VelmirCollections.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirString.h"
#include "Runtime/Application/InputAxisNames.h"

namespace KorvaUI
{
namespace
{
using KorvaEngine::GameObject;
using KorvaEngine::Transform;
using KorvaEngine::Vector2;

// Only the phases tested here are named. Any other phase value counts as a touch in progress,
// neither pressed nor released, unless its pointer record is new.
constexpr int32_t kTouchPhaseBegan = 0;
constexpr int32_t kTouchPhaseEnded = 3;
constexpr int32_t kTouchPhaseCanceled = 4;
constexpr int32_t kTouchTypeIndirect = 1;
constexpr int32_t kCursorLocked = 1;

// Managed methods as found on the base classes. The static Call wrappers of InputModuleBase
// dispatch through them, so an override in a subclass runs.
struct ModuleMethods
{
    const VelmirMethod* process = nullptr;
    const VelmirMethod* isPointerOverUi = nullptr;
    const VelmirMethod* wantsActivation = nullptr;
    const VelmirMethod* onDeactivated = nullptr;
    const VelmirMethod* onActivated = nullptr;
    const VelmirMethod* tick = nullptr;
    const VelmirMethod* isSupported = nullptr;
    const VelmirMethod* toString = nullptr;
};
// Stays all null until RegisterInputModuleMethods fills it, so that must run before any of the
// Call wrappers.
ModuleMethods s_ModuleMethods;

bool ModuleCursorLocked()
{
    return UiCursorLockState() == kCursorLocked;
}

// Callers compare against a squared threshold or against zero, so no square root is needed.
float ModuleSquaredLength(Vector2 v)
{
    return v.x * v.x + v.y * v.y;
}

Vector2 ModuleSubtract(Vector2 a, Vector2 b)
{
    return Vector2{a.x - b.x, a.y - b.y};
}

// Finds an item by reference identity, not by managed equality. Gives -1 when it is absent, which
// callers must test before removing by index.
int32_t ModuleIndexOf(VelmirList* list, VelmirObject* item)
{
    for (int32_t i = 0; i < list->_size; ++i)
        if (UiListItem(list, i) == item)
            return i;
    return -1;
}

VelmirObject* ModuleTypeObject(VelmirClass* klass)
{
    return VelmirTypeGetObject(VelmirClassGetType(klass));
}
} // namespace

// The button list starts empty; ButtonRecordFor adds an entry the first time a button is asked
// for.
MouseSnapshot* MouseSnapshot::New()
{
    auto* snapshot = static_cast<MouseSnapshot*>(VelmirObjectNew(GetUIClasses().mouseSnapshot));
    snapshot->buttons = NewUiList(GetUIClasses().buttonRecord);
    return snapshot;
}

bool MouseSnapshot::AnyPressed()
{
    for (int32_t i = 0; i < buttons->_size; ++i)
        if (static_cast<ButtonRecord*>(UiListItem(buttons, i))->frameData->WasPressed())
            return true;
    return false;
}

bool MouseSnapshot::AnyReleased()
{
    for (int32_t i = 0; i < buttons->_size; ++i)
        if (static_cast<ButtonRecord*>(UiListItem(buttons, i))->frameData->WasReleased())
            return true;
    return false;
}

ButtonRecord* MouseSnapshot::ButtonRecordFor(int32_t button)
{
    for (int32_t i = 0; i < buttons->_size; ++i)
    {
        auto* entry = static_cast<ButtonRecord*>(UiListItem(buttons, i));
        if (entry->button == button)
            return entry;
    }
    // Reached only when no entry has this button, so the list holds at most one entry per button
    // and later frames reuse it.
    auto* entry = static_cast<ButtonRecord*>(VelmirObjectNew(GetUIClasses().buttonRecord));
    entry->button = button;
    entry->frameData = static_cast<MouseButtonFrameData*>(VelmirObjectNew(GetUIClasses().mouseButtonFrameData));
    UiListAddObject(buttons, entry);
    return entry;
}

// Overwrites the button's existing frame data in place, so a reference to it shows the new frame
// after the next ReadMouse.
void MouseSnapshot::StoreButtonRecord(int32_t button, int32_t pressState, PointerEvent* record)
{
    MouseButtonFrameData* data = ButtonRecordFor(button)->frameData;
    data->pressState = pressState;
    data->buttonRecord = record;
}

// The Construct of each derived module calls its base's first, so this cache exists before any
// pointer state is made.
void InputModuleBase::Construct()
{
    m_RaycastResultCache = NewUiList(GetUIClasses().raycastResult);
}

InputSource* InputModuleBase::get_source()
{
    // The override is tested on every call, so setting or destroying it takes effect at once,
    // while the default below is looked up once and kept.
    if (IsAlive(m_SourceOverride))
        return m_SourceOverride;
    if (m_DefaultInput == nullptr)
    {
        VelmirClass* sourceClass = GetUIClasses().inputSource;
        VelmirList* components = ListRecycler::Get(ListKind::Component);
        NullCheck(get_gameObject())->GetComponentsInternal(ModuleTypeObject(sourceClass), false, false, true, false, components);
        for (int32_t i = 0; i < components->_size && m_DefaultInput == nullptr; ++i)
        {
            auto* candidate = static_cast<InputSource*>(UiListItem(components, i));
            // The component query also yields subclasses of the input source, hence the exact
            // class comparison.
            if (IsAlive(candidate) && VelmirObjectGetClass(candidate) == sourceClass)
                m_DefaultInput = candidate;
        }
        // The list is borrowed from a shared pool. The loop has no early return, so it is handed
        // back on the normal path whether or not a candidate was found.
        ListRecycler::Release(ListKind::Component, components);
        if (m_DefaultInput == nullptr)
            m_DefaultInput = static_cast<InputSource*>(NullCheck(get_gameObject())->AddComponent(ModuleTypeObject(sourceClass)));
    }
    return m_DefaultInput;
}

// Made on first use and then reused: each call resets and overwrites the same record, so a caller
// must finish with one result, including its used flag, before asking for the next.
AxisEvent* InputModuleBase::MakeAxisEvent(float x, float y, float deadZone)
{
    if (m_AxisEvent == nullptr)
        m_AxisEvent = static_cast<AxisEvent*>(UiEvent::NewOf(GetUIClasses().axisEvent, m_EventSystem));
    m_AxisEvent->CallReset();
    m_AxisEvent->moveAmount = Vector2{x, y};
    m_AxisEvent->navDirection = ClassifyMove(x, y, deadZone);
    return m_AxisEvent;
}

// Shares one record between callers in the same way as MakeAxisEvent. The reset clears what an
// earlier handler left, so the used flag read after a dispatch belongs to that dispatch.
UiEvent* InputModuleBase::MakeUiEvent()
{
    if (m_BaseEvent == nullptr)
        m_BaseEvent = UiEvent::NewOf(GetUIClasses().uiEvent, m_EventSystem);
    m_BaseEvent->CallReset();
    return m_BaseEvent;
}

bool InputModuleBase::WantsActivation()
{
    return get_enabled() && NullCheck(get_gameObject())->get_activeInHierarchy();
}

// Links the module to its event system. The other methods use m_EventSystem mostly without a
// check, so they rely on this having run first.
void InputModuleBase::OnEnable()
{
    m_EventSystem =
        static_cast<EventSystem*>(NullCheck(get_gameObject())->GetComponent(ModuleTypeObject(GetUIClasses().eventSystem)));
    NullCheck(m_EventSystem)->RefreshModuleList();
}

void InputModuleBase::OnDisable()
{
    NullCheck(m_EventSystem)->RefreshModuleList();
}

// Returns a copy, which lets callers clear the shared result cache straight afterwards. The list
// order decides, so the hits must arrive with the preferred one first.
RaycastResult InputModuleBase::FirstHit(VelmirList* results)
{
    for (int32_t i = 0; i < results->_size; ++i)
    {
        const RaycastResult& result = *static_cast<RaycastResult*>(VelmirListAddressAt(results, i));
        if (IsAlive(result.m_GameObject))
            return result;
    }
    return RaycastResult{};
}

int32_t InputModuleBase::ClassifyMove(float x, float y, float deadZone)
{
    // With the default dead zone 0.6 the limit is 0.36: (0.5, 0.3) gives 0.34 and no direction,
    // while (0.5, 0.4) gives 0.41 and goes on to become a move to the right.
    if (x * x + y * y < deadZone * deadZone)
        return kNavigationNone;
    if (std::fabs(x) > std::fabs(y))
        return x > 0.0f ? kNavigationRight : kNavigationLeft;
    return y > 0.0f ? kNavigationUp : kNavigationDown;
}

// For each object from a upwards, walks the whole chain above b. The first match is the nearest
// shared one because the outer walk starts at a itself. Objects in separate hierarchies have none.
GameObject* InputModuleBase::CommonAncestor(GameObject* a, GameObject* b)
{
    if (!IsAlive(a) || !IsAlive(b))
        return nullptr;
    for (Transform* t1 = a->get_transform(); IsAlive(t1); t1 = t1->get_parent())
        for (Transform* t2 = b->get_transform(); IsAlive(t2); t2 = t2->get_parent())
            if (SameObject(t1, t2))
                return t1->get_gameObject();
    return nullptr;
}

// Keeps enteredObject and hoveredList in step. With Canvas holding PanelA (holding ButtonA) and
// PanelB, a move from ButtonA to PanelB sends exit to ButtonA and PanelA and enter to PanelB;
// Canvas hears nothing because it stays hovered.
void InputModuleBase::UpdateEnterExit(PointerEvent* record, GameObject* newTarget)
{
    // Without two live ends there is no common ancestor to stop at, so everything recorded as
    // hovered gets its exit. The list is used because a destroyed entered object can no longer be
    // walked upwards.
    if (!IsAlive(newTarget) || !IsAlive(record->enteredObject))
    {
        for (int32_t i = 0; i < record->hoveredList->_size; ++i)
            EventDispatch::Execute<PointerExitHandler>(static_cast<GameObject*>(UiListItem(record->hoveredList, i)), record);
        UiListClear(record->hoveredList);
        if (!IsAlive(newTarget))
        {
            record->enteredObject = nullptr;
            return;
        }
    }
    // The usual case of a pointer resting on one object: no events are sent.
    if (SameObject(record->enteredObject, newTarget) && IsAlive(newTarget))
        return;
    GameObject* root = CommonAncestor(record->enteredObject, newTarget);
    Transform* rootTransform = IsAlive(root) ? root->get_transform() : nullptr;
    if (IsAlive(record->enteredObject))
        for (Transform* t = record->enteredObject->get_transform(); IsAlive(t); t = t->get_parent())
        {
            // The shared ancestor and everything above it stay hovered, so they get no exit and
            // remain in the list.
            if (rootTransform != nullptr && SameObject(t, rootTransform))
                break;
            GameObject* left = t->get_gameObject();
            EventDispatch::Execute<PointerExitHandler>(left, record);
            // Each object that was left is taken out of the list as well, or a later full exit
            // would send it a second exit event.
            const int32_t at = ModuleIndexOf(record->hoveredList, left);
            if (at >= 0)
                UiListRemoveAt(record->hoveredList, at);
        }
    // Set between the exits and the enters, so enter handlers that read the record already see the
    // new target.
    record->enteredObject = newTarget;
    // When the new target is itself the common ancestor, as in moving from a child to its parent,
    // the loop ends at once and no enter is sent. With no common ancestor, enters go all the way
    // to the top of the hierarchy.
    if (IsAlive(newTarget))
        for (Transform* t = newTarget->get_transform(); IsAlive(t) && !SameObject(t->get_gameObject(), root); t = t->get_parent())
        {
            GameObject* entered = t->get_gameObject();
            EventDispatch::Execute<PointerEnterHandler>(entered, record);
            UiListAddObject(record->hoveredList, entered);
        }
}

// Goes through the managed method instead of the C++ one of the same name. These structs have no
// C++ virtual functions, so a direct call would miss a subclass's override.
void InputModuleBase::CallProcess(InputModuleBase* module)
{
    CallManaged(s_ModuleMethods.process, module);
}
bool InputModuleBase::CallIsPointerOverUi(InputModuleBase* module, int32_t pointerId)
{
    // The argument is passed by address, so the parameter has to stay alive until the call
    // returns, which it does here.
    return CallManagedValue<bool>(s_ModuleMethods.isPointerOverUi, module, {&pointerId});
}
bool InputModuleBase::CallWantsActivation(InputModuleBase* module)
{
    return CallManagedValue<bool>(s_ModuleMethods.wantsActivation, module);
}
void InputModuleBase::CallOnDeactivated(InputModuleBase* module)
{
    CallManaged(s_ModuleMethods.onDeactivated, module);
}
void InputModuleBase::CallOnActivated(InputModuleBase* module)
{
    CallManaged(s_ModuleMethods.onActivated, module);
}
void InputModuleBase::CallTick(InputModuleBase* module)
{
    CallManaged(s_ModuleMethods.tick, module);
}
bool InputModuleBase::CallIsSupported(InputModuleBase* module)
{
    return CallManagedValue<bool>(s_ModuleMethods.isSupported, module);
}
VelmirString* InputModuleBase::CallToString(InputModuleBase* module)
{
    return reinterpret_cast<VelmirString*>(CallManaged(s_ModuleMethods.toString, module));
}

void PointerInputModuleBase::Construct()
{
    InputModuleBase::Construct();
    m_PointerRecords = NewUiList(GetUIClasses().pointerEvent);
    m_MouseState = MouseSnapshot::New();
}

// The result tells whether the record is new, not whether one was found: an existing record gives
// false with a non-null record. ReadTouch and ReadMouse use this to seed the position of a new
// pointer.
bool PointerInputModuleBase::LookupPointer(int32_t id, PointerEvent** outRecord, bool create)
{
    *outRecord = LastPointerEvent(id);
    if (*outRecord != nullptr || !create)
        return false;
    PointerEvent* record = PointerEvent::New(m_EventSystem);
    record->pointerKey = id;
    UiListAddObject(m_PointerRecords, record);
    *outRecord = record;
    return true;
}

// Matches on the pointer key, not on the record itself. After this the same id gets a fresh
// record, with no press, drag or hover state carried over.
void PointerInputModuleBase::ForgetPointer(PointerEvent* record)
{
    for (int32_t i = 0; i < m_PointerRecords->_size; ++i)
        if (static_cast<PointerEvent*>(UiListItem(m_PointerRecords, i))->pointerKey == record->pointerKey)
        {
            UiListRemoveAt(m_PointerRecords, i);
            return;
        }
}

PointerEvent* PointerInputModuleBase::LastPointerEvent(int32_t id)
{
    for (int32_t i = 0; i < m_PointerRecords->_size; ++i)
    {
        auto* record = static_cast<PointerEvent*>(UiListItem(m_PointerRecords, i));
        if (record->pointerKey == id)
            return record;
    }
    return nullptr;
}

// Turns one touch into its pointer record for this frame. The record persists between frames, so
// its old position gives the delta, and position must be overwritten only after the delta has been
// taken.
PointerEvent* PointerInputModuleBase::ReadTouch(const KorvaEngine::Touch& touch, bool* outPressed, bool* outReleased)
{
    PointerEvent* record = nullptr;
    const bool created = LookupPointer(touch.m_FingerId, &record, true);
    record->CallReset();
    *outPressed = created || touch.m_Phase == kTouchPhaseBegan;
    *outReleased = touch.m_Phase == kTouchPhaseCanceled || touch.m_Phase == kTouchPhaseEnded;
    // A new record has no earlier position, so it starts at the touch's own.
    if (created)
        record->position = touch.m_Position;
    // A press starts with no movement. Otherwise a finger going from (100, 200) to (105, 198)
    // gives a delta of (5, -2).
    record->delta = *outPressed ? Vector2{0.0f, 0.0f} : ModuleSubtract(touch.m_Position, record->position);
    record->position = touch.m_Position;
    record->button = kPointerButtonLeft;
    // A cancelled touch counts as released but gets an empty raycast, so the release step sees no
    // object under the finger to click or drop on.
    if (touch.m_Phase == kTouchPhaseCanceled)
        record->pointerCurrentRaycast = RaycastResult{};
    else
    {
        m_EventSystem->CollectRaycastHits(record, m_RaycastResultCache);
        record->pointerCurrentRaycast = FirstHit(m_RaycastResultCache);
        // The cache is shared by all pointers of the module and is emptied after each raycast, so
        // hits of one pointer do not reach the next.
        UiListClear(m_RaycastResultCache);
    }
    return record;
}

// Fills the left record from the input source, raycasts once, copies the result to the right and
// middle records, then stores the three button states. The id argument is ignored. The returned
// snapshot is the module's own and changes with the next call.
MouseSnapshot* PointerInputModuleBase::ReadMouse(int32_t)
{
    InputSource* input = get_source();
    PointerEvent* left = nullptr;
    const bool created = LookupPointer(kMouseLeftId, &left, true);
    left->CallReset();
    const Vector2 mouse = input->CallMousePosition();
    // Makes the first delta zero; otherwise the first frame would report a jump from the new
    // record's initial position.
    if (created)
        left->position = mouse;
    if (ModuleCursorLocked())
    {
        // A locked cursor points at nothing: the position lies off screen and the delta is zero,
        // so the first frame after unlocking measures its delta from (-1, -1).
        left->position = Vector2{-1.0f, -1.0f};
        left->delta = Vector2{0.0f, 0.0f};
    }
    else
    {
        left->delta = ModuleSubtract(mouse, left->position);
        left->position = mouse;
    }
    left->scrollAmount = input->CallMouseScrollDelta();
    left->button = kPointerButtonLeft;
    m_EventSystem->CollectRaycastHits(left, m_RaycastResultCache);
    left->pointerCurrentRaycast = FirstHit(m_RaycastResultCache);
    UiListClear(m_RaycastResultCache);

    // Comes after the raycast, so the three buttons share one position and one hit result and no
    // further raycasts are made.
    PointerEvent* right = nullptr;
    LookupPointer(kMouseRightId, &right, true);
    CopyPointer(left, right);
    right->button = kPointerButtonRight;
    PointerEvent* middle = nullptr;
    LookupPointer(kMouseMiddleId, &middle, true);
    CopyPointer(left, middle);
    middle->button = kPointerButtonMiddle;

    // All three states are stored on every read, before HandleMouse or RunFakeTouchPass looks at
    // the snapshot, so no button keeps a state from an earlier frame.
    m_MouseState->StoreButtonRecord(kPointerButtonLeft, ButtonFrameState(0), left);
    m_MouseState->StoreButtonRecord(kPointerButtonRight, ButtonFrameState(1), right);
    m_MouseState->StoreButtonRecord(kPointerButtonMiddle, ButtonFrameState(2), middle);
    return m_MouseState;
}

// Copies only what the three buttons have in common. Press target, click count and drag state stay
// separate, so a right press does not disturb a left drag.
void PointerInputModuleBase::CopyPointer(PointerEvent* from, PointerEvent* to)
{
    to->position = from->position;
    to->delta = from->delta;
    to->scrollAmount = from->scrollAmount;
    to->pointerCurrentRaycast = from->pointerCurrentRaycast;
    to->enteredObject = from->enteredObject;
}

int32_t PointerInputModuleBase::ButtonFrameState(int32_t button)
{
    InputSource* input = get_source();
    const bool down = input->CallGetMouseButtonDown(button);
    const bool up = input->CallGetMouseButtonUp(button);
    // A quick click can go down and up within one frame. This is tested first so that both the
    // press step and the release step run for it.
    if (down && up)
        return kPressAndRelease;
    if (down)
        return kPressOnly;
    if (up)
        return kReleaseOnly;
    return kNoChange;
}

bool PointerInputModuleBase::PassesDragThreshold(Vector2 pressPosition, Vector2 currentPosition, float threshold,
                                                 bool useThreshold)
{
    if (!useThreshold)
        return true;
    // Compares squares: with a threshold of 10, a move of (6, 8) gives 36 + 64 = 100, which equals
    // 10 squared and so starts the drag.
    return ModuleSquaredLength(ModuleSubtract(pressPosition, currentPosition)) >= threshold * threshold;
}

// A locked cursor counts as being over nothing, so locking it sends exit to everything hovered.
void PointerInputModuleBase::UpdateHover(PointerEvent* record)
{
    GameObject* target = ModuleCursorLocked() ? nullptr : record->pointerCurrentRaycast.m_GameObject;
    UpdateEnterExit(record, target);
}

// Needs the drag target chosen by RunPressStep. Crossing the threshold sends begin-drag, and the
// same call goes on to the first drag event. The threshold is not tested again while isDragging is
// set.
void PointerInputModuleBase::UpdateDrag(PointerEvent* record)
{
    if (!record->IsMoving() || ModuleCursorLocked() || !IsAlive(record->draggedObject))
        return;
    if (!record->isDragging &&
        PassesDragThreshold(record->pressPoint, record->position, static_cast<float>(m_EventSystem->get_dragThresholdPixels()),
                            record->dragThresholdOn))
    {
        EventDispatch::Execute<BeginDragHandler>(record->draggedObject, record);
        record->isDragging = true;
    }
    if (!record->isDragging)
        return;
    // Dragging a parent, such as a scrolling list grabbed by a button inside it, takes the press
    // away from the child. The child gets its pointer-up now, and the cleared press target and
    // clickPending stop the release from becoming a click.
    if (!SameObject(record->m_PressedObject, record->draggedObject))
    {
        EventDispatch::Execute<PointerUpHandler>(record->m_PressedObject, record);
        record->clickPending = false;
        record->set_pressedObject(nullptr);
        record->rawPressedObject = nullptr;
    }
    EventDispatch::Execute<DragHandler>(record->draggedObject, record);
}

bool PointerInputModuleBase::IsPointerOverUi(int32_t pointerId)
{
    PointerEvent* record = LastPointerEvent(pointerId);
    return record != nullptr && IsAlive(record->enteredObject);
}

// Run when a module is deactivated. The exits must come before the list is cleared, because the
// records hold what each pointer was hovering.
void PointerInputModuleBase::ResetPointers()
{
    UiEvent* base = MakeUiEvent();
    for (int32_t i = 0; i < m_PointerRecords->_size; ++i)
        UpdateEnterExit(static_cast<PointerEvent*>(UiListItem(m_PointerRecords, i)), nullptr);
    UiListClear(m_PointerRecords);
    m_EventSystem->SelectObject(nullptr, base);
}

// Clears the selection when the object that would take a select event under the pointer is not the
// selected one, as when pressing beside a selected field. Pressing inside the selected object
// keeps it.
void PointerInputModuleBase::DropStaleSelection(GameObject* underPointer, PointerEvent* record)
{
    if (!SameObject(EventDispatch::FindHandlerObject<SelectHandler>(underPointer), m_EventSystem->get_currentSelection()))
        m_EventSystem->SelectObject(nullptr, record);
}

std::string PointerInputModuleBase::PointerLines()
{
    std::string lines;
    for (int32_t i = 0; i < m_PointerRecords->_size; ++i)
    {
        auto* record = static_cast<PointerEvent*>(UiListItem(m_PointerRecords, i));
        lines += "Pointer: " + std::to_string(record->pointerKey) + "\n" + record->Text() + "\n";
    }
    return lines;
}

VelmirString* PointerInputModuleBase::ToString()
{
    return NewUiText("Pointer input module of type: " + UiClassName(this) + "\n\n" + PointerLines());
}

// Starts a press: resets the drag state, drops a stale selection, finds the press target, counts
// the click streak and prepares a possible drag. RunReleaseStep and UpdateDrag depend on the
// fields set here.
void PointerInputModuleBase::RunPressStep(PointerEvent* record, bool enterOnPress, PointerEvent** inputPointer)
{
    GameObject* under = record->pointerCurrentRaycast.m_GameObject;
    record->clickPending = true;
    record->delta = Vector2{0.0f, 0.0f};
    record->isDragging = false;
    // Set before the drag target hears of the possible drag below, so a handler may turn the
    // threshold off for this press and the choice holds.
    record->dragThresholdOn = true;
    record->pressPoint = record->position;
    record->pointerPressRaycast = record->pointerCurrentRaycast;
    DropStaleSelection(under, record);
    // A finger has no hover before it lands, so enter events have to be sent here for the pressed
    // object to be entered before its pointer-down.
    if (enterOnPress && !SameObject(record->enteredObject, under))
    {
        UpdateEnterExit(record, under);
        record->enteredObject = under;
    }
    // The press target: the first object up the hierarchy that takes the down event, else the click handler.
    GameObject* newPress = EventDispatch::ExecuteUpward<PointerDownHandler>(under, record);
    if (newPress == nullptr)
        newPress = EventDispatch::FindHandlerObject<PointerClickHandler>(under);
    const float now = KorvaEngine::Time::get_unscaledTime();
    if (SameObject(newPress, record->previousPressed))
    {
        // A second press 0.2 seconds after the first on the same target makes the streak 2; one
        // after 0.3 seconds or more starts again at 1. Unscaled time keeps this independent of the
        // game's time scale.
        record->clickStreak = now - record->lastClickTime < kClickStreakWindow ? record->clickStreak + 1 : 1;
        record->lastClickTime = now;
    }
    else
        record->clickStreak = 1;
    record->set_pressedObject(newPress);
    record->rawPressedObject = under;
    record->lastClickTime = now;
    // Only a candidate at this point: isDragging stays false until UpdateDrag sees enough
    // movement. The early event lets the handler prepare before that.
    record->draggedObject = EventDispatch::FindHandlerObject<DragHandler>(under);
    if (record->draggedObject != nullptr)
        EventDispatch::Execute<InitializePotentialDragHandler>(record->draggedObject, record);
    *inputPointer = record;
}

// Ends a press in a fixed order: pointer-up, then click or drop, then end-drag, then hover. The
// press and drag fields are cleared only after the events that need them.
void PointerInputModuleBase::RunReleaseStep(PointerEvent* record, bool touch, PointerEvent** inputPointer)
{
    GameObject* under = record->pointerCurrentRaycast.m_GameObject;
    EventDispatch::Execute<PointerUpHandler>(record->m_PressedObject, record);
    GameObject* clickTarget = EventDispatch::FindHandlerObject<PointerClickHandler>(under);
    // A click needs the press target to be the click handler still under the pointer and
    // clickPending not cleared by a drag. Otherwise an active drag drops on what lies under the
    // pointer, so one release gives a click or a drop, not both.
    if (SameObject(record->m_PressedObject, clickTarget) && record->clickPending)
        EventDispatch::Execute<PointerClickHandler>(record->m_PressedObject, record);
    else if (IsAlive(record->draggedObject) && record->isDragging)
        EventDispatch::ExecuteUpward<DropHandler>(under, record);
    record->clickPending = false;
    record->set_pressedObject(nullptr);
    record->rawPressedObject = nullptr;
    // Sent after the drop, so the drop handler runs while the drag is still marked active on the
    // record.
    if (IsAlive(record->draggedObject) && record->isDragging)
        EventDispatch::Execute<EndDragHandler>(record->draggedObject, record);
    record->isDragging = false;
    record->draggedObject = nullptr;
    if (touch)
    {
        // A lifted finger leaves every object it was over.
        EventDispatch::ExecuteUpward<PointerExitHandler>(record->enteredObject, record);
        record->enteredObject = nullptr;
    }
    else if (!SameObject(under, record->enteredObject))
    {
        // The mouse stays: its hover moves to what is under it now.
        UpdateEnterExit(record, nullptr);
        UpdateEnterExit(record, under);
    }
    *inputPointer = record;
}

// Both flags can be true, for instance when a touch is first seen in its ended phase. The press
// step then runs first, so the release has a target to work on.
void PointerInputModuleBase::HandleTouchPress(PointerEvent* record, bool pressed, bool released, PointerEvent** inputPointer)
{
    if (pressed)
        RunPressStep(record, true, inputPointer);
    if (released)
        RunReleaseStep(record, true, inputPointer);
}

// Handles each direct touch in full before the next one. Indirect touches are skipped but still
// count in the result, so they too keep the standalone module from processing the mouse.
bool PointerInputModuleBase::RunTouchPass(PointerEvent** inputPointer)
{
    InputSource* input = get_source();
    const int32_t count = input->CallTouchCount();
    for (int32_t i = 0; i < count; ++i)
    {
        const KorvaEngine::Touch touch = input->CallGetTouch(i);
        if (touch.m_Type == kTouchTypeIndirect)
            continue;
        bool pressed = false;
        bool released = false;
        PointerEvent* record = ReadTouch(touch, &pressed, &released);
        HandleTouchPress(record, pressed, released, inputPointer);
        // A released finger gets no further hover or drag, and its record is dropped so that a new
        // touch with the same finger id starts afresh.
        if (!released)
        {
            UpdateHover(record);
            UpdateDrag(record);
        }
        else
            ForgetPointer(record);
    }
    return count > 0;
}

void StandaloneInputModule::Construct()
{
    PointerInputModuleBase::Construct();
    m_HorizontalAxis = NewUiText(kInputHorizontalAxisName);
    m_VerticalAxis = NewUiText(kInputVerticalAxisName);
    m_SubmitButton = NewUiText(kInputSubmitAxisName);
    m_CancelButton = NewUiText(kInputCancelAxisName);
    // Ten actions a second is one repeat each 0.1 seconds; the repeat delay makes the first repeat
    // wait 0.5 seconds.
    m_InputActionsPerSecond = 10.0f;
    m_RepeatDelay = 0.5f;
}

bool StandaloneInputModule::IgnoresInputWithoutFocus()
{
    const int32_t family = UiOperatingSystemFamily();
    return family >= 1 && family <= 3;
}

// Lack of focus matters only when IgnoresInputWithoutFocus agrees; elsewhere the module goes on
// processing input while unfocused.
bool StandaloneInputModule::HasNoFocus()
{
    return !m_EventSystem->get_hasFocus() && IgnoresInputWithoutFocus();
}

void StandaloneInputModule::Tick()
{
    if (HasNoFocus())
    {
        // Ends a running drag when focus is lost, since the release may never be seen. Clearing
        // the pointer afterwards keeps the end event from being sent again on the next tick.
        if (m_InputPointerEvent != nullptr && IsAlive(m_InputPointerEvent->draggedObject) && m_InputPointerEvent->isDragging)
            EventDispatch::Execute<EndDragHandler>(m_InputPointerEvent->draggedObject, m_InputPointerEvent);
        m_InputPointerEvent = nullptr;
        return;
    }
    // The old position is saved before the new one is read. WantsActivation compares the two to
    // see whether the mouse moved, so it depends on this running each frame.
    m_LastMousePosition = m_MousePosition;
    m_MousePosition = get_source()->CallMousePosition();
}

bool StandaloneInputModule::IsSupported()
{
    InputSource* input = get_source();
    return m_ForceModuleActive || input->CallMousePresent() || input->CallTouchSupported();
}

bool StandaloneInputModule::WantsActivation()
{
    if (!InputModuleBase::WantsActivation())
        return false;
    InputSource* input = get_source();
    // Any one sign of use is enough: submit or cancel pressed, a navigation axis off zero, mouse
    // movement since the last tick, a left press or a touch.
    return m_ForceModuleActive || input->CallGetButtonDown(m_SubmitButton) || input->CallGetButtonDown(m_CancelButton) ||
           !KorvaEngine::Mathf::Approximately(input->CallGetAxisRaw(m_HorizontalAxis), 0.0f) ||
           !KorvaEngine::Mathf::Approximately(input->CallGetAxisRaw(m_VerticalAxis), 0.0f) ||
           ModuleSquaredLength(ModuleSubtract(m_MousePosition, m_LastMousePosition)) > 0.0f || input->CallGetMouseButtonDown(0) ||
           input->CallTouchCount() > 0;
}

void StandaloneInputModule::OnActivated()
{
    if (HasNoFocus())
        return;
    // Both positions are set to the same point, so movement from before activation does not count
    // as new.
    m_MousePosition = get_source()->CallMousePosition();
    m_LastMousePosition = m_MousePosition;
    // A live current selection is kept; the initial selection is only the fallback.
    GameObject* toSelect = m_EventSystem->get_currentSelection();
    if (!IsAlive(toSelect))
        toSelect = m_EventSystem->get_initialSelection();
    m_EventSystem->SelectObject(toSelect, MakeUiEvent());
}

// Keyboard and axis input goes first, in the order update-selected, move, submit or cancel, and
// each is skipped once an earlier handler has used its event. Pointers are processed after that
// whatever the outcome.
void StandaloneInputModule::Process()
{
    if (HasNoFocus())
        return;
    bool used = SendUpdateSelected();
    if (m_EventSystem->get_navigationEnabled())
    {
        if (!used)
            used = SendNavigationMove();
        if (!used)
            SendSubmitAndCancel();
    }
    // Touches take precedence: while any touch exists the mouse is not processed.
    if (!RunTouchPass(&m_InputPointerEvent) && get_source()->CallMousePresent())
        HandleMouse(0);
}

bool StandaloneInputModule::SendUpdateSelected()
{
    GameObject* selected = m_EventSystem->get_currentSelection();
    if (!IsAlive(selected))
        return false;
    UiEvent* record = MakeUiEvent();
    EventDispatch::Execute<UpdateSelectedHandler>(selected, record);
    return record->get_isUsed();
}

// Submit and cancel pressed in the same frame are both sent and share one record, so the result is
// true when either was used.
bool StandaloneInputModule::SendSubmitAndCancel()
{
    GameObject* selected = m_EventSystem->get_currentSelection();
    if (!IsAlive(selected))
        return false;
    UiEvent* record = MakeUiEvent();
    InputSource* input = get_source();
    if (input->CallGetButtonDown(m_SubmitButton))
        EventDispatch::Execute<SubmitHandler>(selected, record);
    if (input->CallGetButtonDown(m_CancelButton))
        EventDispatch::Execute<CancelHandler>(selected, record);
    return record->get_isUsed();
}

Vector2 StandaloneInputModule::ReadMoveAxes()
{
    InputSource* input = get_source();
    Vector2 move{input->CallGetAxisRaw(m_HorizontalAxis), input->CallGetAxisRaw(m_VerticalAxis)};
    auto snap = [](float value) { return value < 0.0f ? -1.0f : (value > 0.0f ? 1.0f : 0.0f); };
    // In the frame the axis button goes down, a small reading such as 0.2 becomes a full 1, so the
    // first press passes the 0.6 dead zone instead of being lost.
    if (input->CallGetButtonDown(m_HorizontalAxis))
        move.x = snap(move.x);
    if (input->CallGetButtonDown(m_VerticalAxis))
        move.y = snap(move.y);
    return move;
}

// Sends at most one move per call and limits the rate while an axis is held. With the defaults,
// holding right moves at once, again after 0.5 seconds and then every 0.1 seconds.
bool StandaloneInputModule::SendNavigationMove()
{
    const float now = KorvaEngine::Time::get_unscaledTime();
    const Vector2 move = ReadMoveAxes();
    if (KorvaEngine::Mathf::Approximately(move.x, 0.0f) && KorvaEngine::Mathf::Approximately(move.y, 0.0f))
    {
        // Letting go resets the count, so the next hold gets the long first delay again.
        m_ConsecutiveMoveCount = 0;
        return false;
    }
    InputSource* input = get_source();
    const bool immediate = input->CallGetButtonDown(m_HorizontalAxis) || input->CallGetButtonDown(m_VerticalAxis);
    // A positive dot product means within 90 degrees of the last move. Right after right gives 1
    // and is similar; up after right gives 0 and is not, so the count restarts at 1.
    const bool similar = move.x * m_LastMoveVector.x + move.y * m_LastMoveVector.y > 0.0f;
    if (!immediate)
    {
        // The long delay applies only between the first and second move in one direction. Later
        // repeats and changes of direction wait 1 / 10 = 0.1 seconds, and a fresh button press
        // skips the wait altogether.
        const float wait = similar && m_ConsecutiveMoveCount == 1 ? m_RepeatDelay : 1.0f / m_InputActionsPerSecond;
        if (!(now > m_PrevActionTime + wait))
            return false;
    }
    AxisEvent* record = MakeAxisEvent(move.x, move.y, kDefaultMoveDeadZone);
    if (record->navDirection == kNavigationNone)
        m_ConsecutiveMoveCount = 0;
    else
    {
        // Time, direction and count are updated only when a move was really sent, so input inside
        // the dead zone does not delay the next move.
        EventDispatch::Execute<MoveHandler>(m_EventSystem->get_currentSelection(), record);
        m_ConsecutiveMoveCount = similar ? m_ConsecutiveMoveCount + 1 : 1;
        m_PrevActionTime = now;
        m_LastMoveVector = move;
    }
    return record->get_isUsed();
}

void StandaloneInputModule::HandleMouseButton(MouseButtonFrameData* frameData)
{
    // The mouse's hover is kept by UpdateHover: no enter on press.
    if (frameData->WasPressed())
        RunPressStep(frameData->buttonRecord, false, &m_InputPointerEvent);
    if (frameData->WasReleased())
        RunReleaseStep(frameData->buttonRecord, false, &m_InputPointerEvent);
}

void StandaloneInputModule::HandleMouse(int32_t id)
{
    MouseSnapshot* mouse = ReadMouse(id);
    MouseButtonFrameData* left = mouse->ButtonRecordFor(kPointerButtonLeft)->frameData;
    // Taken from the raycast before any press or release handler runs, so it is the object under
    // the mouse at the start of the pass.
    m_CurrentFocusedObject = left->buttonRecord->pointerCurrentRaycast.m_GameObject;
    HandleMouseButton(left);
    // Comes after the left press and release. Hover is updated for the left record alone, so one
    // mouse does not send its enter and exit events three times.
    UpdateHover(left->buttonRecord);
    UpdateDrag(left->buttonRecord);
    for (int32_t button : {kPointerButtonRight, kPointerButtonMiddle})
    {
        MouseButtonFrameData* data = mouse->ButtonRecordFor(button)->frameData;
        HandleMouseButton(data);
        UpdateDrag(data->buttonRecord);
    }
    PointerEvent* record = left->buttonRecord;
    // Scroll is read from the left record, which ReadMouse filled from the input source. The
    // squared length is nonzero for scrolling in either direction on either axis.
    if (!KorvaEngine::Mathf::Approximately(ModuleSquaredLength(record->scrollAmount), 0.0f))
    {
        GameObject* target = EventDispatch::FindHandlerObject<ScrollHandler>(record->pointerCurrentRaycast.m_GameObject);
        EventDispatch::ExecuteUpward<ScrollHandler>(target, record);
    }
}

void TouchInputModule::Construct()
{
    PointerInputModuleBase::Construct();
}

// Without touch support the left mouse button stands in for a finger, and WantsActivation, Process
// and ToString all switch on this.
bool TouchInputModule::UsesFakeInput()
{
    return !get_source()->CallTouchSupported();
}

// Unlike the standalone module's Tick, this goes on recording the mouse position after focus is
// lost; only the drag is ended and the pointer dropped.
void TouchInputModule::Tick()
{
    if (!m_EventSystem->get_hasFocus())
    {
        if (m_InputPointerEvent != nullptr && IsAlive(m_InputPointerEvent->draggedObject) && m_InputPointerEvent->isDragging)
            EventDispatch::Execute<EndDragHandler>(m_InputPointerEvent->draggedObject, m_InputPointerEvent);
        m_InputPointerEvent = nullptr;
    }
    m_LastMousePosition = m_MousePosition;
    m_MousePosition = get_source()->CallMousePosition();
}

bool TouchInputModule::IsSupported()
{
    return m_ForceModuleActive || get_source()->CallTouchSupported();
}

bool TouchInputModule::WantsActivation()
{
    if (!InputModuleBase::WantsActivation())
        return false;
    // The forced flag replaces only the input tests: a disabled module or an inactive game object
    // has already been turned away above.
    if (m_ForceModuleActive)
        return true;
    InputSource* input = get_source();
    if (UsesFakeInput())
        return input->CallGetMouseButtonDown(0) ||
               ModuleSquaredLength(ModuleSubtract(m_MousePosition, m_LastMousePosition)) > 0.0f;
    return input->CallTouchCount() > 0;
}

void TouchInputModule::Process()
{
    if (UsesFakeInput())
        RunFakeTouchPass();
    else
        RunTouchPass(&m_InputPointerEvent);
}

// Runs the left mouse record through the touch steps, so hover begins on press and ends on release
// as it does for a finger.
void TouchInputModule::RunFakeTouchPass()
{
    MouseSnapshot* mouse = ReadMouse(0);
    MouseButtonFrameData* left = mouse->ButtonRecordFor(kPointerButtonLeft)->frameData;
    if (left->WasPressed())
        left->buttonRecord->delta = Vector2{0.0f, 0.0f};
    HandleTouchPress(left->buttonRecord, left->WasPressed(), left->WasReleased(), &m_InputPointerEvent);
    // Hover and drag are followed only while the button is held, since a finger that is not
    // touching has no position. On the frame of the release this is false, so the exit just sent
    // is not undone.
    if (get_source()->CallGetMouseButton(0))
    {
        UpdateHover(left->buttonRecord);
        UpdateDrag(left->buttonRecord);
    }
}

VelmirString* TouchInputModule::ToString()
{
    std::string text = UsesFakeInput() ? "Input: Faked\n" : "Input: Touch\n";
    if (UsesFakeInput())
    {
        // The record exists only after ReadMouse has run once, so before that the text holds just
        // the heading.
        if (PointerEvent* record = LastPointerEvent(kMouseLeftId))
            text += record->Text();
    }
    else
        text += PointerLines();
    return NewUiText(text);
}
} // namespace KorvaUI

namespace KorvaUI
{
// Looks the methods up by managed name and argument count, so a renamed managed method must be
// changed here too.
void RegisterInputModuleMethods()
{
    const UIClasses& u = GetUIClasses();
    ModuleMethods& m = s_ModuleMethods;
    // Emptied first, so a repeated registration leaves no pointer from the earlier one.
    m = ModuleMethods{};
    m.process = FindUiMethod(u.inputModuleBase, "Process", 0);
    m.isPointerOverUi = FindUiMethod(u.inputModuleBase, "IsPointerOverUi", 1);
    m.wantsActivation = FindUiMethod(u.inputModuleBase, "WantsActivation", 0);
    m.onDeactivated = FindUiMethod(u.inputModuleBase, "OnDeactivated", 0);
    m.onActivated = FindUiMethod(u.inputModuleBase, "OnActivated", 0);
    m.tick = FindUiMethod(u.inputModuleBase, "Tick", 0);
    m.isSupported = FindUiMethod(u.inputModuleBase, "IsSupported", 0);
    // Looked up on the root object class, because ToString is declared there and the modules
    // override it.
    m.toString = FindUiMethod(VelmirGetCorlibClass(kVelmirCorlibObject), "ToString", 0);
}
} // namespace KorvaUI
