// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/UI/EventSystem.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "Managed/KorvaEngine/CoreModule/Camera.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/CoreModuleRegistration.h"
#include "Managed/KorvaEngine/CoreModule/GameObject.h"
#include "Managed/UI/EventData.h"
#include "Managed/UI/EventDispatch.h"
#include "Managed/UI/InputModules.h"
#include "Managed/UI/Raycasters.h"
#include "Managed/UI/UIAssembly.h"
#include "Managed/UI/UIEngineQueries.h"
#include "Managed/UI/UIManaged.h"
#include "Platform/Velmir/BaseLibrary/VelmirBaseLibrary.h"
#include "Platform/Velmir/BaseLibrary/VelmirCollections.h"
#include "Platform/Velmir/BaseLibrary/VelmirGenerics.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirString.h"

namespace KorvaUI
{
namespace
{
// The enabled event systems in enabling order: static storage the collector scans.
VelmirList* s_EventSystems = nullptr;

// SelectObject swaps the `%s` for the object's text with a plain string replace, not a printf
// call. The marker has to stay in the text: without it `find` gives npos and `replace` throws
// std::out_of_range.
constexpr char kEventSystemReentrantText[] = "Attempting to select %s while already selecting an object.";
constexpr char kEventSystemNoModuleText[] = "No input module is active.";

// Compares instead of subtracting because CompareHits passes INT32_MIN for a module that is gone,
// and a difference such as 5 - INT32_MIN would overflow.
int32_t EventSystemCompareInts(int32_t left, int32_t right)
{
    return left < right ? -1 : (left > right ? 1 : 0);
}

// Three-way float comparison in which NaN is below every number and equal to itself.
int32_t EventSystemCompareFloats(float left, float right)
{
    // With a NaN on either side this test and the next two are false, so the code after them runs
    // for NaN input alone.
    if (left < right)
        return -1;
    if (left > right)
        return 1;
    if (left == right)
        return 0;
    // Left is NaN here: two NaNs tie with 0, and NaN against a number gives -1. If left is a
    // number, right must be the NaN, and the final return gives 1.
    if (std::isnan(left))
        return std::isnan(right) ? 0 : -1;
    return 1;
}

// Linear search by wrapper address, giving the first match or -1. The list itself must not be
// null, as its size is read at once.
int32_t EventSystemIndexOf(VelmirList* list, VelmirObject* item)
{
    for (int32_t i = 0; i < list->_size; ++i)
        if (UiListItem(list, i) == item)
            return i;
    return -1;
}
} // namespace

// Hands out the shared list itself, not a copy. Its order has meaning, since entry 0 is the
// current system, so whoever changes the list also decides which system works.
VelmirList* EventSystem::Systems()
{
    if (s_EventSystems == nullptr)
        s_EventSystems = NewUiList(GetUIClasses().eventSystem);
    return s_EventSystems;
}

// Drops the reference without touching the systems. The next Systems() call starts an empty list,
// and a system enters that one through its next OnEnable.
void EventSystem::Reset()
{
    s_EventSystems = nullptr;
}

EventSystem* EventSystem::get_current()
{
    VelmirList* systems = Systems();
    return systems->_size > 0 ? static_cast<EventSystem*>(UiListItem(systems, 0)) : nullptr;
}

// Works by removing the entry, appending it and rotating the last place to the front. With [A, B,
// C] and value C the list goes [A, B], [A, B, C], [C, A, B]; the others keep their relative order,
// so they still take over in enabling order.
void EventSystem::set_current(EventSystem* value)
{
    VelmirList* systems = Systems();
    const int32_t at = EventSystemIndexOf(systems, value);
    // An unlisted system is one that is not enabled. Putting it in front would make Update on the
    // enabled systems return at once, and no input would be handled.
    if (at < 0)
        return;
    UiListRemoveAt(systems, at);
    // Insert at the front: append, then shift everything one place up.
    UiListAddObject(systems, value);
    // The address is taken after the append, because adding an element may move the list's
    // storage.
    auto** items = static_cast<VelmirObject**>(VelmirListAddressAt(systems, 0));
    std::rotate(items, items + systems->_size - 1, items + systems->_size);
}

// Sets the starting values of a new component. Focus is assumed until OnApplicationFocus reports
// otherwise; navigation and the drag threshold are stored fields, so these are their defaults.
void EventSystem::Construct()
{
    m_ModuleList = NewUiList(GetUIClasses().inputModuleBase);
    m_NavigationEnabled = true;
    m_DragThresholdPixels = 10;
    m_HasFocus = true;
}

// Refills the same list object in place. The order that results is also the priority in Update,
// where the first suitable module wins.
void EventSystem::RefreshModuleList()
{
    if (m_ModuleList == nullptr)
        m_ModuleList = NewUiList(GetUIClasses().inputModuleBase);
    UiListClear(m_ModuleList);
    VelmirObject* moduleType = VelmirTypeGetObject(VelmirClassGetType(GetUIClasses().inputModuleBase));
    NullCheck(get_gameObject())->GetComponentsInternal(moduleType, false, false, true, false, m_ModuleList);
    // Goes backwards so that a removal moves just the entries already examined. In [A, B, C] with
    // B inactive, i = 1 removes B, C slides to index 1, and the loop goes on with A at index 0.
    for (int32_t i = m_ModuleList->_size - 1; i >= 0; --i)
    {
        auto* module = static_cast<InputModuleBase*>(UiListItem(m_ModuleList, i));
        // The liveness test comes first, since CallIsActive needs an object that still exists.
        if (!IsAlive(module) || !CallIsActive(module))
            UiListRemoveAt(m_ModuleList, i);
    }
}

// Sends deselect to the old object, stores the new one, then sends select to it, with the same
// record for both. Handlers run inside this call, which is why the in-progress flag guards the
// whole sequence.
void EventSystem::SelectObject(KorvaEngine::GameObject* selected, UiEvent* record)
{
    if (m_SelectionInProgress)
    {
        std::string message = kEventSystemReentrantText;
        message.replace(message.find("%s"), 2, EventObjectText(selected));
        LogUiError(message, this);
        return;
    }
    // Raised before the equality test, so from here on each way out passes through the guard
    // below.
    m_SelectionInProgress = true;
    // The destructor lowers the flag on the early return, at the normal end and when an exception
    // unwinds from a handler. A flag left up would make later selections end in the error branch
    // above.
    struct ClearFlag
    {
        bool& flag;
        ~ClearFlag() { flag = false; }
    } clearFlag{m_SelectionInProgress};
    // Selecting the object that is already selected sends no events.
    if (SameObject(selected, m_CurrentSelection))
        return;
    // The field still holds the old object here, so a deselect handler that reads the current
    // selection sees what is being left; a select handler sees the new one.
    EventDispatch::Execute<DeselectHandler>(m_CurrentSelection, record);
    m_CurrentSelection = selected;
    EventDispatch::Execute<SelectHandler>(m_CurrentSelection, record);
}

// Calls without a record share one lazily created event. It is not reset in between, so a handler
// should not treat it as its own private copy.
void EventSystem::SelectObject(KorvaEngine::GameObject* selected)
{
    if (m_CachedEvent == nullptr)
        m_CachedEvent = UiEvent::NewOf(GetUIClasses().uiEvent, this);
    SelectObject(selected, m_CachedEvent);
}

// Each live, active raycaster appends its hits to the same list, and the sort then merges them
// into one front-to-back order. Old contents of `results` are discarded first.
void EventSystem::CollectRaycastHits(PointerEvent* record, VelmirList* results)
{
    UiListClear(NullCheck(results));
    VelmirList* raycasters = RaycasterRegistry::Raycasters();
    // The size is read again on each pass, so the loop bound follows the registry if a raycaster
    // changes it while it runs.
    for (int32_t i = 0; i < raycasters->_size; ++i)
    {
        auto* raycaster = static_cast<RaycasterBase*>(UiListItem(raycasters, i));
        if (!IsAlive(raycaster))
            continue;
        if (CallIsActive(raycaster))
            RaycasterBase::CallRaycast(raycaster, record, results);
    }
    // Zero or one hit is already in order.
    if (results->_size < 2)
        return;
    // A stable merge sort: it stays within the list even for an inconsistent order.
    auto* items = static_cast<RaycastResult*>(VelmirListAddressAt(results, 0));
    // Stability matters for ties: hits that CompareHits calls equal stay in the order in which the
    // raycasters added them.
    std::stable_sort(items, items + results->_size,
                     [](const RaycastResult& a, const RaycastResult& b) { return CompareHits(a, b) < 0; });
    // The sort moves elements through a raw address, past the list's own methods, so the version
    // that marks a changed list is raised by hand.
    ++results->_version;
}

// Goes from coarse to fine: properties of the two raycasters first, then those of the hits. The
// first criterion that differs decides. Larger values win for camera depth, sort order, render
// order, layer, order in layer and depth; smaller ones win for distance and index.
int32_t EventSystem::CompareHits(const RaycastResult& left, const RaycastResult& right)
{
    // Two hits from one raycaster share its camera and priorities, so the module criteria are
    // skipped for them.
    if (!SameObject(left.module, right.module))
    {
        KorvaEngine::Camera* leftCamera = IsAlive(left.module) ? RaycasterBase::CallRaycastCamera(left.module) : nullptr;
        KorvaEngine::Camera* rightCamera = IsAlive(right.module) ? RaycasterBase::CallRaycastCamera(right.module) : nullptr;
        // Camera depth counts when both raycasters have a live camera. With depths 1 (left) and 2
        // (right) the result is 1, so the right hit comes first.
        if (IsAlive(leftCamera) && IsAlive(rightCamera))
        {
            const float leftDepth = leftCamera->get_depth();
            const float rightDepth = rightCamera->get_depth();
            if (leftDepth != rightDepth)
                return leftDepth < rightDepth ? 1 : -1;
        }
        // A raycaster that is gone gets the lowest priority and sorts last. The arguments are
        // swapped below for descending order: left 5 against right INT32_MIN gives -1, so left
        // leads.
        const int32_t leftSort = IsAlive(left.module) ? RaycasterBase::CallSortOrderPriority(left.module) : INT32_MIN;
        const int32_t rightSort = IsAlive(right.module) ? RaycasterBase::CallSortOrderPriority(right.module) : INT32_MIN;
        if (leftSort != rightSort)
            return EventSystemCompareInts(rightSort, leftSort);
        const int32_t leftRender = IsAlive(left.module) ? RaycasterBase::CallRenderOrderPriority(left.module) : INT32_MIN;
        const int32_t rightRender = IsAlive(right.module) ? RaycasterBase::CallRenderOrderPriority(right.module) : INT32_MIN;
        if (leftRender != rightRender)
            return EventSystemCompareInts(rightRender, leftRender);
    }
    // The raw layer ids merely tell whether the layers differ; the order comes from
    // UiSortingLayerValue, as an id need not follow the layer order.
    if (left.sortingLayer != right.sortingLayer)
        return EventSystemCompareInts(UiSortingLayerValue(right.sortingLayer), UiSortingLayerValue(left.sortingLayer));
    if (left.sortingOrder != right.sortingOrder)
        return EventSystemCompareInts(right.sortingOrder, left.sortingOrder);
    if (left.depth != right.depth)
        return EventSystemCompareInts(right.depth, left.depth);
    // The nearer hit comes first. NaN also enters this branch, because it is unequal to itself,
    // and the float comparison gives it a fixed place in front.
    if (left.distance != right.distance)
        return EventSystemCompareFloats(left.distance, right.distance);
    // Last resort: the lower index leads, and equal indices leave the order to the stable sort.
    return EventSystemCompareFloats(left.index, right.index);
}

// Runs no raycast of its own but passes the question to the active module. The overload without an
// argument asks for pointer -1.
bool EventSystem::IsPointerOverUi(int32_t pointerId)
{
    if (!IsAlive(m_ActiveModule))
        return false;
    return InputModuleBase::CallIsPointerOverUi(m_ActiveModule, pointerId);
}

// Appends at the end, so the first system enabled stays current. There is one entry per call and
// OnDisable takes one out, so the two messages must stay paired.
void EventSystem::OnEnable()
{
    UiListAddObject(Systems(), this);
}

void EventSystem::OnDisable()
{
    if (m_ActiveModule != nullptr)
    {
        // The field is emptied before the callback, so a module that asks for the active module
        // while being deactivated gets null, and the field stays empty even if the callback
        // throws.
        InputModuleBase* module = m_ActiveModule;
        m_ActiveModule = nullptr;
        if (IsAlive(module))
            InputModuleBase::CallOnDeactivated(module);
    }
    VelmirList* systems = Systems();
    // Removing entry 0 promotes the next system: with [A, B], disabling A makes B current.
    const int32_t at = EventSystemIndexOf(systems, this);
    if (at >= 0)
        UiListRemoveAt(systems, at);
}

// Deactivates the old module before activating the new one, so the two are not active together.
// The field changes last: during both callbacks `activeModule` still returns the old module.
void EventSystem::SwitchModule(InputModuleBase* module)
{
    if (module == m_ActiveModule)
        return;
    if (IsAlive(m_ActiveModule))
        InputModuleBase::CallOnDeactivated(m_ActiveModule);
    if (IsAlive(module))
        InputModuleBase::CallOnActivated(module);
    m_ActiveModule = module;
}

// One frame has four steps: tick the modules, let the first one that asks take over, fall back to
// a supported one if none is active, and process the active module if nothing changed.
void EventSystem::Update()
{
    // Several systems may be enabled, and each gets this message; those that are not current stop
    // here, so input is handled once per frame.
    if (!SameObject(get_current(), this))
        return;
    if (m_ModuleList == nullptr)
        return;
    // Inactive modules are ticked too, ahead of the choice below, so that their answer about
    // activation can rest on this frame's state.
    for (int32_t i = 0; i < m_ModuleList->_size; ++i)
    {
        auto* module = static_cast<InputModuleBase*>(UiListItem(m_ModuleList, i));
        if (IsAlive(module))
            InputModuleBase::CallTick(module);
    }
    bool changed = false;
    for (int32_t i = 0; i < m_ModuleList->_size; ++i)
    {
        auto* module = static_cast<InputModuleBase*>(UiListItem(m_ModuleList, i));
        if (IsAlive(module) && InputModuleBase::CallIsSupported(module) && InputModuleBase::CallWantsActivation(module))
        {
            // The search ends at the first module that wants activation, even if it is the active
            // one. With modules [A, B] both asking, A keeps running and B waits; if just B asks, B
            // replaces A. If none asks, the active module stays.
            if (module != m_ActiveModule)
            {
                SwitchModule(module);
                changed = true;
            }
            break;
        }
    }
    // Nobody asked and nothing is active: take the first supported module without its asking, so
    // that a fresh system does not stay idle.
    if (m_ActiveModule == nullptr)
        for (int32_t i = 0; i < m_ModuleList->_size; ++i)
        {
            auto* module = static_cast<InputModuleBase*>(UiListItem(m_ModuleList, i));
            if (IsAlive(module) && InputModuleBase::CallIsSupported(module))
            {
                SwitchModule(module);
                changed = true;
                break;
            }
        }
    // The frame in which the module changes only activates it.
    if (!changed && IsAlive(m_ActiveModule))
        InputModuleBase::CallProcess(m_ActiveModule);
}

// Builds a diagnostic text from the selection and the active module's own description. A null
// string from the module counts as empty.
VelmirString* EventSystem::ToString()
{
    std::string text = "Selected: " + EventObjectText(m_CurrentSelection) + "\n\n\n";
    if (IsAlive(m_ActiveModule))
    {
        VelmirString* moduleText = InputModuleBase::CallToString(m_ActiveModule);
        text += moduleText != nullptr ? VelmirStringToUTF8(moduleText) : std::string();
    }
    else
        text += kEventSystemNoModuleText;
    return NewUiText(text);
}

// Describes EventSystem to the managed runtime. The classes read from `u` here, such as the input
// module and the raycast result, must already exist, since their types go straight into the
// signatures.
void RegisterUIEventSystemClasses()
{
    using namespace KorvaEngine;
    UIClasses& u = GetUIClassesForLoading();
    const CoreModuleClasses& c = GetCoreModuleClasses();
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    const VelmirType* boolType = VelmirCorlibType(kVelmirCorlibBoolean);
    const VelmirType* intType = VelmirCorlibType(kVelmirCorlibInt32);
    const VelmirType* stringType = VelmirCorlibType(kVelmirCorlibString);
    const VelmirType* gameObjectType = VelmirClassGetType(c.gameObject);
    const VelmirType* systemType = VelmirClassGetType(u.eventSystem);
    const VelmirType* moduleType = VelmirClassGetType(u.inputModuleBase);
    const VelmirType* resultType = VelmirClassGetType(u.raycastResult);
    const VelmirType* resultListType = VelmirClassGetType(VelmirGenericInstanceGet(VelmirGetBaseClasses().list, {resultType}));
    const VelmirType* moduleListType = VelmirClassGetType(VelmirGenericInstanceGet(VelmirGetBaseClasses().list, {moduleType}));
    constexpr uint32_t kMessage = kVelmirMethodAttributeFamily | kVelmirMethodAttributeHideBySig | kVelmirMethodAttributeVirtual;
    constexpr uint32_t kStored = kVelmirFieldAttributePrivate; // private fields stored by the script serializer
    // A list from an earlier load must not survive into this one; Systems() makes a new one on
    // demand.
    s_EventSystems = nullptr;

    using E = EventSystem;
    using SelectWithRecord = void (E::*)(GameObject*, UiEvent*);
    using SelectAlone = void (E::*)(GameObject*);
    using OverPointer = bool (E::*)(int32_t);
    using OverLeft = bool (E::*)();
    // Order matters in the chain: an Attribute call belongs to the member declared just before it,
    // and a Property names its accessors by string, so those strings must match the Method
    // entries. Overloaded methods need the casts to pick one C++ function. A null setter name
    // makes the property read-only.
    VelmirClassBuilder(u.eventSystem)
        .Field("m_ModuleList", moduleListType, &E::m_ModuleList,
               kVelmirFieldAttributePrivate | kVelmirFieldAttributeNotSerialized)
        .Field("m_ActiveModule", moduleType, &E::m_ActiveModule,
               kVelmirFieldAttributePrivate | kVelmirFieldAttributeNotSerialized)
        .Field("m_InitialSelection", gameObjectType, &E::m_InitialSelection, kStored)
        .Attribute(c.serializeField)
        .Field("m_NavigationEnabled", boolType, &E::m_NavigationEnabled, kStored)
        .Attribute(c.serializeField)
        .Field("m_DragThresholdPixels", intType, &E::m_DragThresholdPixels, kStored)
        .Attribute(c.serializeField)
        .Field("m_CurrentSelection", gameObjectType, &E::m_CurrentSelection,
               kVelmirFieldAttributePrivate | kVelmirFieldAttributeNotSerialized)
        .Field("m_HasFocus", boolType, &E::m_HasFocus, kVelmirFieldAttributePrivate | kVelmirFieldAttributeNotSerialized)
        .Field("m_SelectionInProgress", boolType, &E::m_SelectionInProgress,
               kVelmirFieldAttributePrivate | kVelmirFieldAttributeNotSerialized)
        .Field("m_CachedEvent", VelmirClassGetType(u.uiEvent), &E::m_CachedEvent,
               kVelmirFieldAttributePrivate | kVelmirFieldAttributeNotSerialized)
        .StaticField("s_EventSystems", VelmirClassGetType(VelmirGenericInstanceGet(VelmirGetBaseClasses().list, {systemType})),
                     &s_EventSystems, kCoreStaticField)
        .Method<&E::Construct>(".ctor", voidType, {}, kCoreConstructor)
        .Method<&E::get_current>("get_current", systemType, {}, kCoreSpecialMethod)
        .Method<&E::set_current>("set_current", voidType, {{systemType, "value"}}, kCoreSpecialMethod)
        .Method<&E::get_activeModule>("get_activeModule", moduleType, {}, kCoreSpecialMethod)
        .Method<&E::get_initialSelection>("get_initialSelection", gameObjectType, {}, kCoreSpecialMethod)
        .Method<&E::set_initialSelection>("set_initialSelection", voidType, {{gameObjectType, "value"}}, kCoreSpecialMethod)
        .Method<&E::get_currentSelection>("get_currentSelection", gameObjectType, {}, kCoreSpecialMethod)
        .Method<&E::get_navigationEnabled>("get_navigationEnabled", boolType, {}, kCoreSpecialMethod)
        .Method<&E::set_navigationEnabled>("set_navigationEnabled", voidType, {{boolType, "value"}}, kCoreSpecialMethod)
        .Method<&E::get_dragThresholdPixels>("get_dragThresholdPixels", intType, {}, kCoreSpecialMethod)
        .Method<&E::set_dragThresholdPixels>("set_dragThresholdPixels", voidType, {{intType, "value"}}, kCoreSpecialMethod)
        .Method<&E::get_hasFocus>("get_hasFocus", boolType, {}, kCoreSpecialMethod)
        .Method<&E::get_selectionInProgress>("get_selectionInProgress", boolType, {}, kCoreSpecialMethod)
        .Method<&E::get_lastSelectedGameObject>("get_lastSelectedGameObject", gameObjectType, {}, kCoreSpecialMethod)
        .Attribute(u.obsoleteNote, &InitObsoleteNote<kLastSelectedObsoleteText, false>)
        .Method<&E::RefreshModuleList>("RefreshModuleList", voidType, {})
        .Method<static_cast<SelectWithRecord>(&E::SelectObject)>(
            "SelectObject", voidType, {{gameObjectType, "selected"}, {VelmirClassGetType(u.uiEvent), "pointer"}})
        .Method<static_cast<SelectAlone>(&E::SelectObject)>("SelectObject", voidType, {{gameObjectType, "selected"}})
        .Method<&E::CollectRaycastHits>("CollectRaycastHits", voidType,
                                        {{VelmirClassGetType(u.pointerEvent), "eventData"}, {resultListType, "raycastResults"}})
        .Method<static_cast<OverPointer>(&E::IsPointerOverUi)>("IsPointerOverUi", boolType, {{intType, "pointerId"}})
        .Method<static_cast<OverLeft>(&E::IsPointerOverUi)>("IsPointerOverUi", boolType, {})
        .Method<&E::OnEnable>("OnEnable", voidType, {}, kMessage)
        .Method<&E::OnDisable>("OnDisable", voidType, {}, kMessage)
        .Method<&E::Update>("Update", voidType, {}, kMessage)
        .Method<&E::OnApplicationFocus>("OnApplicationFocus", voidType, {{boolType, "hasFocus"}}, kMessage)
        .Method<&E::ToString>("ToString", stringType, {}, kCoreOverride)
        .Property("current", "get_current", "set_current")
        .Property("activeModule", "get_activeModule", nullptr)
        .Property("initialSelection", "get_initialSelection", "set_initialSelection")
        .Property("currentSelection", "get_currentSelection", nullptr)
        .Property("navigationEnabled", "get_navigationEnabled", "set_navigationEnabled")
        .Property("dragThresholdPixels", "get_dragThresholdPixels", "set_dragThresholdPixels")
        .Property("hasFocus", "get_hasFocus", nullptr)
        .Property("selectionInProgress", "get_selectionInProgress", nullptr)
        .Property("lastSelectedGameObject", "get_lastSelectedGameObject", nullptr)
        .ClassAttribute(c.componentMenuPath, &InitComponentMenu<kEventSystemMenuPath>);
}
} // namespace KorvaUI
