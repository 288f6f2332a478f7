// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/UI/EventDispatch.h"

#include <cstring>
#include <iterator>
#include <string>

#include "Managed/KorvaEngine/CoreModule/Behaviour.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/CoreModuleRegistration.h"
#include "Managed/KorvaEngine/CoreModule/GameObject.h"
#include "Managed/KorvaEngine/CoreModule/Transform.h"
#include "Managed/UI/EventData.h"
#include "Managed/UI/UIAssembly.h"
#include "Managed/UI/UIContainers.h"
#include "Managed/UI/UIManaged.h"
#include "Platform/Velmir/BaseLibrary/VelmirBaseLibrary.h"
#include "Platform/Velmir/BaseLibrary/VelmirCollections.h"
#include "Platform/Velmir/BaseLibrary/VelmirGenerics.h"
#include "Platform/Velmir/BaseLibrary/VelmirReflection.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirRegistration.h"

namespace KorvaUI
{
namespace
{
// Delivers UI events to components by table: a handler kind is the index of a row in a constant
// table and of the interface and method looked up for it at registration. Execution gathers a
// target's live handlers into a pooled list and calls each one inside a guard, while the upward
// forms repeat the question along the parents. Registration has to run before any dispatch,
// because it fills the shared state that every delivery reads, and it needs the core and event
// record classes to exist already. The pools are made on first use and dropped when registration
// runs again.
enum class DispatchRecord
{
    // Has no class of its own to check, so the record goes to the handler as it is, even when
    // null.
    Base,
    Pointer,
    Axis,
};

struct DispatchKindInfo
{
    const char* kindName;
    const char* interfaceName;
    const char* methodName;
    DispatchRecord record;
};

// Row order must match HandlerKind, since the kind's value is the index: HandlerKind::PointerDown
// is 2 and reads the third row. A row in the wrong place would call another kind's method.
constexpr DispatchKindInfo kDispatchKinds[] = {
    {"PointerEnter", "PointerEnterHandler", "HandlePointerEnter", DispatchRecord::Pointer},
    {"PointerExit", "PointerExitHandler", "HandlePointerExit", DispatchRecord::Pointer},
    {"PointerDown", "PointerDownHandler", "HandlePointerDown", DispatchRecord::Pointer},
    {"PointerUp", "PointerUpHandler", "HandlePointerUp", DispatchRecord::Pointer},
    {"PointerClick", "PointerClickHandler", "HandlePointerClick", DispatchRecord::Pointer},
    {"InitializePotentialDrag", "InitializePotentialDragHandler", "HandleInitializePotentialDrag", DispatchRecord::Pointer},
    {"BeginDrag", "BeginDragHandler", "HandleBeginDrag", DispatchRecord::Pointer},
    {"Drag", "DragHandler", "HandleDrag", DispatchRecord::Pointer},
    {"EndDrag", "EndDragHandler", "HandleEndDrag", DispatchRecord::Pointer},
    {"Drop", "DropHandler", "HandleDrop", DispatchRecord::Pointer},
    {"Scroll", "ScrollHandler", "HandleScroll", DispatchRecord::Pointer},
    {"UpdateSelected", "UpdateSelectedHandler", "HandleUpdateSelected", DispatchRecord::Base},
    {"Select", "SelectHandler", "HandleSelect", DispatchRecord::Base},
    {"Deselect", "DeselectHandler", "HandleDeselect", DispatchRecord::Base},
    {"Move", "MoveHandler", "HandleMove", DispatchRecord::Axis},
    {"Submit", "SubmitHandler", "HandleSubmit", DispatchRecord::Base},
    {"Cancel", "CancelHandler", "HandleCancel", DispatchRecord::Base},
};
// Catches a kind added without a row, but compares only the counts; two swapped rows still
// compile.
static_assert(std::size(kDispatchKinds) == kHandlerKindCount);

// Both arrays are indexed by kind and hold null until registration fills them.
struct DispatchState
{
    VelmirClass* eventHandler = nullptr;
    VelmirClass* interfaces[kHandlerKindCount] = {};
    const VelmirMethod* methods[kHandlerKindCount] = {};
    VelmirClass* handlerListClass = nullptr; // List<EventHandler>
    VelmirClass* chainListClass = nullptr;   // List<Transform>
};
DispatchState s_Dispatch;

// The pools of handler lists and of chain lists: static storage the collector scans, made on first use.
ObjectPool* s_DispatchHandlerLists = nullptr;
ObjectPool* s_DispatchChainLists = nullptr;

// The callback both pools use to empty their lists. Execute and HasHandler depend on it, because
// CollectHandlers only appends and a leftover entry would count as a handler of the next target.
void DispatchClearList(VelmirObject* list)
{
    UiListClear(static_cast<VelmirList*>(list));
}

// Takes the pool pointer by reference so that the new pool lands in the static variable. After a
// Reset the next borrow builds a pool for the list class registered by then.
ObjectPool* DispatchPool(ObjectPool*& pool, VelmirClass* listClass)
{
    if (pool == nullptr)
        pool = ObjectPool::New(listClass, nullptr, &DispatchClearList);
    return pool;
}

// A list borrowed from a pool for one scope; returned on every way out.
class DispatchBorrowedList
{
public:
    // The list's initialiser uses m_Pool, which works because m_Pool is declared before m_List;
    // members are initialised in declaration order.
    DispatchBorrowedList(ObjectPool*& pool, VelmirClass* listClass)
        : m_Pool(DispatchPool(pool, listClass)), m_List(static_cast<VelmirList*>(m_Pool->Get()))
    {
    }
    ~DispatchBorrowedList()
    {
        // A destructor is noexcept by default, so an exception leaving Release would end the
        // process; the guard stops it here. The list returns to the pool it came from, even if
        // Reset has cleared the static pointer meanwhile.
        RunGuarded([this] { m_Pool->Release(m_List); });
    }
    // A copy would release the same list twice.
    DispatchBorrowedList(const DispatchBorrowedList&) = delete;
    DispatchBorrowedList& operator=(const DispatchBorrowedList&) = delete;
    VelmirList* Get() const { return m_List; }

private:
    ObjectPool* m_Pool;
    VelmirList* m_List;
};

// Null means that a plain UiEvent is enough. Registration reads null the same way, so the pointer
// and axis classes must be loaded before it runs.
VelmirClass* DispatchRecordClass(DispatchRecord record)
{
    const UIClasses& u = GetUIClasses();
    switch (record)
    {
    case DispatchRecord::Pointer:
        return u.pointerEvent;
    case DispatchRecord::Axis:
        return u.axisEvent;
    case DispatchRecord::Base:
        break;
    }
    return nullptr;
}

void DispatchInvoke(VelmirObject* handler, UiEvent* record, HandlerKind kind)
{
    const int slot = static_cast<int>(kind);
    // Runs inside Execute's guard. A Move event sent with a PointerEvent record therefore fails
    // once per handler, and Execute still returns true.
    if (VelmirClass* wanted = DispatchRecordClass(kDispatchKinds[slot].record))
        record = EventDispatch::CastEvent(record, wanted);
    CallManaged(s_Dispatch.methods[slot], handler, {record});
}
} // namespace

bool EventDispatch::Execute(KorvaEngine::GameObject* target, UiEvent* record, HandlerKind kind)
{
    DispatchBorrowedList handlers(s_DispatchHandlerLists, s_Dispatch.handlerListClass);
    // Liveness is judged once, before the first call: a component that an earlier handler disables
    // is still called in this round.
    CollectHandlers(target, handlers.Get(), kind);
    // The length is read again on every step: a handler may add handlers to the object meanwhile.
    for (int32_t i = 0; i < handlers.Get()->_size; ++i)
    {
        VelmirObject* handler = UiListItem(handlers.Get(), i);
        RunGuarded([&] { DispatchInvoke(handler, record, kind); });
    }
    // Counts the handlers found, not those that succeeded: two handlers that both throw still give
    // true, which stops ExecuteUpward at this object.
    return handlers.Get()->_size > 0;
}

KorvaEngine::GameObject* EventDispatch::ExecuteUpward(KorvaEngine::GameObject* root, UiEvent* record, HandlerKind kind)
{
    DispatchBorrowedList chain(s_DispatchChainLists, s_Dispatch.chainListClass);
    BuildParentChain(root, chain.Get());
    for (int32_t i = 0; i < chain.Get()->_size; ++i)
    {
        KorvaEngine::GameObject* gameObject = static_cast<KorvaEngine::Transform*>(UiListItem(chain.Get(), i))->get_gameObject();
        // The walk goes on only when no handler was found, so no handler runs on more than one
        // object. With a handler on the parent but none on the root, the root gives false, the
        // parent is returned and the grandparent is not asked.
        if (Execute(gameObject, record, kind))
            return gameObject;
    }
    return nullptr;
}

KorvaEngine::GameObject* EventDispatch::FindHandlerObject(KorvaEngine::GameObject* root, HandlerKind kind)
{
    if (!IsAlive(root))
        return nullptr;
    // Reads the parents directly without a chain list, as no handler runs that could change the
    // hierarchy. An inactive object has no live handlers, but the search still moves on to its
    // parent.
    for (KorvaEngine::Transform* t = root->get_transform(); IsAlive(t); t = t->get_parent())
    {
        KorvaEngine::GameObject* gameObject = t->get_gameObject();
        if (HasHandler(gameObject, kind))
            return gameObject;
    }
    return nullptr;
}

bool EventDispatch::HasHandler(KorvaEngine::GameObject* gameObject, HandlerKind kind)
{
    DispatchBorrowedList handlers(s_DispatchHandlerLists, s_Dispatch.handlerListClass);
    // Uses the same collection as Execute, so both agree on whether an object has a handler.
    CollectHandlers(gameObject, handlers.Get(), kind);
    return handlers.Get()->_size != 0;
}

void EventDispatch::CollectHandlers(KorvaEngine::GameObject* gameObject, VelmirList* results, HandlerKind kind)
{
    // Checked before the target, so a null list raises even when the object is dead or inactive.
    if (results == nullptr)
        VelmirBaseRaise(VelmirGetCorlibClass(kVelmirCorlibArgumentNullException), "The handler list must not be null.",
                        "results");
    if (!IsAlive(gameObject) || !gameObject->get_activeInHierarchy())
        return;
    // Components go into a list of their own, so that results receives only those that pass the
    // handler test.
    VelmirList* components = ListRecycler::Get(ListKind::Component);
    // Gives the component list back on normal return and also when the query or a handler test
    // throws.
    struct ReleaseComponents
    {
        VelmirList* list;
        ~ReleaseComponents()
        {
            RunGuarded([this] { ListRecycler::Release(ListKind::Component, list); });
        }
    } release{components};
    // Asks for the base component type, so the kind is decided afterwards, one component at a
    // time, in IsLiveHandler.
    VelmirObject* componentType = VelmirTypeGetObject(VelmirClassGetType(KorvaEngine::GetCoreModuleClasses().component));
    gameObject->GetComponentsInternal(componentType, false, false, true, false, components);
    for (int32_t i = 0; i < components->_size; ++i)
    {
        auto* component = static_cast<KorvaEngine::Component*>(UiListItem(components, i));
        if (IsLiveHandler(component, kind))
            UiListAddObject(results, component);
    }
}

bool EventDispatch::IsLiveHandler(KorvaEngine::Component* component, HandlerKind kind)
{
    if (component == nullptr)
        return false;
    VelmirClass* klass = VelmirObjectGetClass(component);
    if (!VelmirClassIsSubclassOf(klass, s_Dispatch.interfaces[static_cast<int>(kind)], true))
        return false;
    // Only behaviours have an enabled state to ask, and this test is what makes the cast below
    // valid. Other components count as live once they implement the interface.
    if (VelmirClassHasParent(klass, KorvaEngine::GetCoreModuleClasses().behaviour))
        return static_cast<KorvaEngine::Behaviour*>(component)->get_isActiveAndEnabled();
    return true;
}

UiEvent* EventDispatch::CastEvent(UiEvent* record, VelmirClass* wanted)
{
    // A record of a subclass of the wanted class passes too; a null record does not.
    if (record != nullptr && VelmirClassHasParent(VelmirObjectGetClass(record), wanted))
        return record;
    const std::string message =
        "Invalid type: " + UiClassName(record) + " passed to event expecting " + VelmirReflectionFullName(wanted);
    VelmirBaseRaise(VelmirGetCorlibClass(kVelmirCorlibArgumentException), message.c_str(), "data");
}

void EventDispatch::BuildParentChain(KorvaEngine::GameObject* root, VelmirList* chain)
{
    // Cleared before the root is tested, so a dead root leaves an empty chain and not the previous
    // one.
    UiListClear(NullCheck(chain));
    if (!IsAlive(root))
        return;
    for (KorvaEngine::Transform* t = root->get_transform(); IsAlive(t); t = t->get_parent())
        UiListAddObject(chain, t);
}

// Valid kinds are 0 to 16; Count, 17, is the size of the array and not a slot. The result is null
// before registration.
VelmirClass* EventDispatch::InterfaceOf(HandlerKind kind)
{
    return s_Dispatch.interfaces[static_cast<int>(kind)];
}

const VelmirMethod* EventDispatch::HandlerMethodOf(HandlerKind kind)
{
    return s_Dispatch.methods[static_cast<int>(kind)];
}

// Reads the constant table, so it works before registration too.
const char* EventDispatch::KindName(HandlerKind kind)
{
    return kDispatchKinds[static_cast<int>(kind)].kindName;
}

ObjectPool* EventDispatch::ChainListPool()
{
    return DispatchPool(s_DispatchChainLists, s_Dispatch.chainListClass);
}

void EventDispatch::Reset()
{
    s_DispatchHandlerLists = nullptr;
    s_DispatchChainLists = nullptr;
}

namespace
{
// The managed entry points take the kind as a HandlerKind enum value.
struct DispatchEntryPoints
{
    // The kind arrives as a plain integer, the enum's underlying value. These wrappers also have
    // one overload per name, so registration can take their addresses, which the overloaded names
    // in EventDispatch would leave ambiguous.
    static bool Execute(KorvaEngine::GameObject* target, UiEvent* record, int32_t kind)
    {
        return EventDispatch::Execute(target, record, static_cast<HandlerKind>(kind));
    }
    static KorvaEngine::GameObject* ExecuteUpward(KorvaEngine::GameObject* root, UiEvent* record, int32_t kind)
    {
        return EventDispatch::ExecuteUpward(root, record, static_cast<HandlerKind>(kind));
    }
    static KorvaEngine::GameObject* FindHandlerObject(KorvaEngine::GameObject* root, int32_t kind)
    {
        return EventDispatch::FindHandlerObject(root, static_cast<HandlerKind>(kind));
    }
    static bool HasHandler(KorvaEngine::GameObject* gameObject, int32_t kind)
    {
        return EventDispatch::HasHandler(gameObject, static_cast<HandlerKind>(kind));
    }
};
} // namespace

void RegisterUIDispatchClasses(VelmirImage* image)
{
    using namespace KorvaEngine;
    UIClasses& u = GetUIClassesForLoading();
    const CoreModuleClasses& c = GetCoreModuleClasses();
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    const VelmirType* boolType = VelmirCorlibType(kVelmirCorlibBoolean);
    const VelmirType* gameObjectType = VelmirClassGetType(c.gameObject);
    const VelmirType* uiEventType = VelmirClassGetType(u.uiEvent);
    // Classes and pools are dropped together, because an existing pool would go on making lists of
    // the old list class.
    s_Dispatch = DispatchState{};
    EventDispatch::Reset();

    // Created before the loop, since each handler interface is declared as implementing it.
    s_Dispatch.eventHandler =
        VelmirImageAddClass(image, {.nameSpace = kUINamespace, .name = "EventHandler", .kind = kVelmirClassKindInterface});
    u.eventHandler = s_Dispatch.eventHandler;
    u.handlerKind = VelmirImageAddClass(image, {.nameSpace = kUINamespace, .name = "HandlerKind", .kind = kVelmirClassKindEnum});
    for (int slot = 0; slot < kHandlerKindCount; ++slot)
    {
        const DispatchKindInfo& info = kDispatchKinds[slot];
        VelmirClass* recordClass = DispatchRecordClass(info.record);
        // Gives the managed signature the same record type that DispatchInvoke checks: slot 14,
        // Move, takes an AxisEvent, while slot 15, Submit, takes a UiEvent.
        const VelmirType* recordType = recordClass != nullptr ? VelmirClassGetType(recordClass) : uiEventType;
        VelmirClass* handler = VelmirImageAddClass(
            image, {.nameSpace = kUINamespace, .name = info.interfaceName, .kind = kVelmirClassKindInterface});
        VelmirClassBuilder(handler)
            .AbstractMethod(info.methodName, voidType, {{recordType, "eventData"}})
            .Implements(s_Dispatch.eventHandler);
        s_Dispatch.interfaces[slot] = handler;
        // The lookup finds the method only after the builder above has added it; 1 is its
        // parameter count.
        s_Dispatch.methods[slot] = FindUiMethod(handler, info.methodName, 1);
        // The managed enum value equals the slot, which lets the entry points cast it straight to
        // HandlerKind.
        VelmirEnumAddMember(u.handlerKind, info.kindName, slot);
    }
    // The element type is the shared base interface, so one list class and one pool serve all the
    // kinds.
    s_Dispatch.handlerListClass =
        VelmirGenericInstanceGet(VelmirGetBaseClasses().list, {VelmirClassGetType(s_Dispatch.eventHandler)});
    s_Dispatch.chainListClass = VelmirGenericInstanceGet(VelmirGetBaseClasses().list, {VelmirClassGetType(c.transform)});

    const VelmirType* kindType = VelmirClassGetType(u.handlerKind);
    // Abstract and sealed together are how a static class appears in metadata: it can be neither
    // created nor derived from.
    u.eventDispatch = VelmirImageAddClass(
        image, {.nameSpace = kUINamespace,
                .name = "EventDispatch",
                .flags = kVelmirTypeAttributePublic | kVelmirTypeAttributeAbstract | kVelmirTypeAttributeSealed});
    using D = DispatchEntryPoints;
    VelmirClassBuilder(u.eventDispatch)
        .Method<&D::Execute>("Execute", boolType, {{gameObjectType, "target"}, {uiEventType, "eventData"}, {kindType, "kind"}})
        .Method<&D::ExecuteUpward>("ExecuteUpward", gameObjectType,
                                   {{gameObjectType, "root"}, {uiEventType, "eventData"}, {kindType, "kind"}})
        .Method<&D::FindHandlerObject>("FindHandlerObject", gameObjectType, {{gameObjectType, "root"}, {kindType, "kind"}})
        .Method<&D::HasHandler>("HasHandler", boolType, {{gameObjectType, "go"}, {kindType, "kind"}});
}
} // namespace KorvaUI
