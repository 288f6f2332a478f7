// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/UI/EventTrigger.h"

#include <utility>

#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/CoreModuleRegistration.h"
#include "Managed/KorvaEngine/CoreModule/Events.h"
#include "Managed/KorvaEngine/CoreModule/GameObject.h"
#include "Managed/UI/EventData.h"
#include "Managed/UI/EventDispatch.h"
#include "Managed/UI/UIAssembly.h"
#include "Managed/UI/UIManaged.h"
#include "Platform/Velmir/BaseLibrary/VelmirBaseLibrary.h"
#include "Platform/Velmir/BaseLibrary/VelmirCollections.h"
#include "Platform/Velmir/BaseLibrary/VelmirGenerics.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirRegistration.h"

namespace KorvaUI
{
// Gives the entry its own event object at once, so listeners can be added to a new entry without a
// null test. The default kind can be changed later, as Execute compares it at each delivery.
void TriggerEntry::Construct()
{
    kindId = kTriggerEntryDefaultKind;
    action = KorvaEngine::Events::KorvaEvent::New(GetUIClasses().triggerCallback);
}

// The new list is stored before it is returned, so entries a caller adds to it take effect. After
// set_triggers(nullptr) the next call starts again with an empty list.
VelmirList* EventTrigger::get_triggers()
{
    if (m_Triggers == nullptr)
        m_Triggers = NewUiList(GetUIClasses().triggerEntry);
    return m_Triggers;
}

// Handle<Kind> arrives here with its compile-time kind. Callbacks may edit the trigger list while
// it is being walked, and the local pointer keeps the walk on the same list even if one replaces
// it through set_triggers.
void EventTrigger::Execute(int32_t kindId, UiEvent* record)
{
    VelmirList* triggers = get_triggers();
    // Entries that a callback appends lie beyond this count and wait for the next event.
    const int32_t count = triggers->_size;
    for (int32_t i = 0; i < count; ++i)
    {
        // A callback may also shrink the list. With three entries, if the first callback removes
        // two, the size is 1 when i is 1, and the call ends in an exception instead of reading
        // past the end.
        if (i >= triggers->_size)
            VelmirBaseRaise(VelmirGetBaseClasses().argumentOutOfRangeException, "Index was out of range.", "index");
        auto* entry = static_cast<TriggerEntry*>(UiListItem(triggers, i));
        if (entry == nullptr || entry->kindId != kindId || entry->action == nullptr)
            continue;
        // The event takes its single argument through an array of slots, which holds the record's
        // reference itself.
        void* slots[] = {record};
        entry->action->Invoke(slots);
    }
}

namespace
{
// Registers the handler operation of each kind over the one template, then declares the interfaces.
template <int32_t... Kinds> void TriggerAddHandlers(VelmirClassBuilder& builder, std::integer_sequence<int32_t, Kinds...>)
{
    // Method name and parameter type are read from the handler interface, so each implementation
    // matches the interface it is meant to fill. The comma folds expand in sequence, from kind 0
    // upwards, with the methods ahead of the interfaces.
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    (builder.Method<&EventTrigger::Handle<Kinds>>(
         VelmirMethodGetName(EventDispatch::HandlerMethodOf(static_cast<HandlerKind>(Kinds))), voidType,
         {{VelmirMethodGetParam(EventDispatch::HandlerMethodOf(static_cast<HandlerKind>(Kinds)), 0), "eventData"}},
         KorvaEngine::kCoreMethod | kVelmirMethodAttributeVirtual),
     ...);
    (builder.Implements(EventDispatch::InterfaceOf(static_cast<HandlerKind>(Kinds))), ...);
}
} // namespace

// The order follows the dependencies: the enum and the callback type come before the entry that
// has them as fields, and the entry comes before the list type the component stores. The component
// class itself must already be present in `u`.
void RegisterUIEventTriggerClasses(VelmirImage* image)
{
    using namespace KorvaEngine;
    UIClasses& u = GetUIClassesForLoading();
    const CoreModuleClasses& c = GetCoreModuleClasses();
    const Events::EventClasses& e = Events::GetEventClasses();
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    const VelmirType* uiEventType = VelmirClassGetType(u.uiEvent);
    constexpr uint32_t kSerializable = kVelmirTypeAttributePublic | kVelmirTypeAttributeSerializable;

    u.triggerEventKind =
        VelmirImageAddClass(image, {.nameSpace = kUINamespace, .name = "TriggerEventKind", .kind = kVelmirClassKindEnum});
    // The enum values are the handler kinds' own numbers. Execute compares an entry's stored
    // number directly with the template argument of Handle, so the two numberings must agree.
    for (int32_t kind = 0; kind < kHandlerKindCount; ++kind)
        VelmirEnumAddMember(u.triggerEventKind, EventDispatch::KindName(static_cast<HandlerKind>(kind)), kind);
    // The callback is the engine's one-argument event over UiEvent.
    u.triggerCallback = VelmirGenericInstanceGet(e.korvaEvent[1], {uiEventType});

    u.triggerEntry = VelmirImageAddClass(
        image, {.nameSpace = kUINamespace, .name = "TriggerEntry", .size = sizeof(TriggerEntry), .flags = kSerializable});
    // The managed names differ from the C++ ones: `eventID` is kindId and `callback` is action.
    // Code that finds fields by name needs the managed spelling.
    VelmirClassBuilder(u.triggerEntry)
        .Field("eventID", VelmirClassGetType(u.triggerEventKind), &TriggerEntry::kindId)
        .Field("callback", VelmirClassGetType(u.triggerCallback), &TriggerEntry::action)
        .Method<&TriggerEntry::Construct>(".ctor", voidType, {}, kCoreConstructor);

    const VelmirType* listType =
        VelmirClassGetType(VelmirGenericInstanceGet(VelmirGetBaseClasses().list, {VelmirClassGetType(u.triggerEntry)}));
    VelmirClassBuilder builder(u.eventTrigger);
    // `delegates` is an alias of `triggers`: both pairs of accessors are bound to the same C++
    // functions and so work on the same list, with the older names marked obsolete.
    builder.Field("m_Triggers", listType, &EventTrigger::m_Triggers, kVelmirFieldAttributePrivate)
        .Attribute(c.serializeField)
        .Method<&EventTrigger::get_triggers>("get_triggers", listType, {}, kCoreSpecialMethod)
        .Method<&EventTrigger::set_triggers>("set_triggers", voidType, {{listType, "value"}}, kCoreSpecialMethod)
        .Method<&EventTrigger::get_triggers>("get_delegates", listType, {}, kCoreSpecialMethod)
        .Attribute(u.obsoleteNote, &InitObsoleteNote<kEventTriggerDelegatesObsoleteText, true>)
        .Method<&EventTrigger::set_triggers>("set_delegates", voidType, {{listType, "value"}}, kCoreSpecialMethod)
        .Attribute(u.obsoleteNote, &InitObsoleteNote<kEventTriggerDelegatesObsoleteText, true>)
        .Method<&EventTrigger::Execute>("Execute", voidType,
                                        {{VelmirClassGetType(u.triggerEventKind), "id"}, {uiEventType, "eventData"}})
        .Property("triggers", "get_triggers", "set_triggers")
        .Property("delegates", "get_delegates", "set_delegates")
        .ClassAttribute(c.componentMenuPath, &InitComponentMenu<kEventTriggerMenuPath>);
    // Adds one method and one interface for each kind from 0 to kHandlerKindCount - 1, so a new
    // handler kind is picked up here without an edit.
    TriggerAddHandlers(builder, std::make_integer_sequence<int32_t, kHandlerKindCount>{});
}
} // namespace KorvaUI
