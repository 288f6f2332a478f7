// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// `EventDispatch` delivers one UI event to the components of a game object. An event has a handler kind; every
// component that implements the kind's handler interface (and, when it is a behaviour, is active and enabled)
// receives it, in component order. Input modules and the event system never call handlers themselves: they call
// `Execute` on one object, `ExecuteUpward` to bubble an event up the hierarchy until an object takes it, and
// `FindHandlerObject` to find the object that would take it.
//
// Handlers' exceptions never leave the dispatch: each is logged through the engine's exception log and the
// remaining handlers still run. Every hierarchy walk borrows its own chain list from a pool, so a walk started
// from inside a handler cannot change the list an outer walk is reading. Main thread.
#pragma once

#include <cstdint>

#include "Platform/Velmir/VelmirObject.h"

struct VelmirClass;
struct VelmirImage;
struct VelmirList;
struct VelmirMethod;

namespace KorvaEngine
{
struct Component;
struct GameObject;
} // namespace KorvaEngine

namespace KorvaUI
{
struct UiEvent;

// The handler kinds, in slot order; each has one interface with one operation taking the event record.
enum class HandlerKind : int32_t
{
    PointerEnter,
    PointerExit,
    PointerDown,
    PointerUp,
    PointerClick,
    InitializePotentialDrag,
    BeginDrag,
    Drag,
    EndDrag,
    Drop,
    Scroll,
    UpdateSelected,
    Select,
    Deselect,
    Move,
    Submit,
    Cancel,
    Count,
};
inline constexpr int kHandlerKindCount = static_cast<int>(HandlerKind::Count);

// Typed forms: `EventDispatch::Execute<PointerDownHandler>(target, record)`.
template <HandlerKind Kind> struct HandlerOf
{
    static constexpr HandlerKind kKind = Kind;
};
using PointerEnterHandler = HandlerOf<HandlerKind::PointerEnter>;
using PointerExitHandler = HandlerOf<HandlerKind::PointerExit>;
using PointerDownHandler = HandlerOf<HandlerKind::PointerDown>;
using PointerUpHandler = HandlerOf<HandlerKind::PointerUp>;
using PointerClickHandler = HandlerOf<HandlerKind::PointerClick>;
using InitializePotentialDragHandler = HandlerOf<HandlerKind::InitializePotentialDrag>;
using BeginDragHandler = HandlerOf<HandlerKind::BeginDrag>;
using DragHandler = HandlerOf<HandlerKind::Drag>;
using EndDragHandler = HandlerOf<HandlerKind::EndDrag>;
using DropHandler = HandlerOf<HandlerKind::Drop>;
using ScrollHandler = HandlerOf<HandlerKind::Scroll>;
using UpdateSelectedHandler = HandlerOf<HandlerKind::UpdateSelected>;
using SelectHandler = HandlerOf<HandlerKind::Select>;
using DeselectHandler = HandlerOf<HandlerKind::Deselect>;
using MoveHandler = HandlerOf<HandlerKind::Move>;
using SubmitHandler = HandlerOf<HandlerKind::Submit>;
using CancelHandler = HandlerOf<HandlerKind::Cancel>;

struct EventDispatch
{
    /// Delivers the event to every live handler of the kind on the target; true when there was at least one
    /// (also when handlers threw). A null or inactive target: false.
    static bool Execute(KorvaEngine::GameObject* target, UiEvent* record, HandlerKind kind);
    /// The first object from the root up whose Execute returned true; null when none did.
    static KorvaEngine::GameObject* ExecuteUpward(KorvaEngine::GameObject* root, UiEvent* record, HandlerKind kind);
    /// The first object from the root up with a live handler of the kind; nothing is called. Null for a null root.
    static KorvaEngine::GameObject* FindHandlerObject(KorvaEngine::GameObject* root, HandlerKind kind);
    static bool HasHandler(KorvaEngine::GameObject* gameObject, HandlerKind kind);
    /// Appends the object's live handlers in component order; a null list raises ArgumentNullException.
    static void CollectHandlers(KorvaEngine::GameObject* gameObject, VelmirList* results, HandlerKind kind);
    /// Implements the kind's interface and, for a behaviour, is active and enabled.
    static bool IsLiveHandler(KorvaEngine::Component* component, HandlerKind kind);
    /// The record when it is of `wanted`; else raises ArgumentException naming both types.
    static UiEvent* CastEvent(UiEvent* record, VelmirClass* wanted);
    /// Clears the list, then the root's transform and each parent up to the top; nothing for a null root.
    static void BuildParentChain(KorvaEngine::GameObject* root, VelmirList* chain);

    template <class Handler> static bool Execute(KorvaEngine::GameObject* target, UiEvent* record)
    {
        return Execute(target, record, Handler::kKind);
    }
    template <class Handler> static KorvaEngine::GameObject* ExecuteUpward(KorvaEngine::GameObject* root, UiEvent* record)
    {
        return ExecuteUpward(root, record, Handler::kKind);
    }
    template <class Handler> static KorvaEngine::GameObject* FindHandlerObject(KorvaEngine::GameObject* root)
    {
        return FindHandlerObject(root, Handler::kKind);
    }
    template <class Handler> static bool HasHandler(KorvaEngine::GameObject* gameObject)
    {
        return HasHandler(gameObject, Handler::kKind);
    }

    /// The interface class of a kind ("Korva.UI.PointerDownHandler", ...), its one operation and the kind's name.
    static VelmirClass* InterfaceOf(HandlerKind kind);
    static const VelmirMethod* HandlerMethodOf(HandlerKind kind);
    static const char* KindName(HandlerKind kind);
    /// The pool of chain lists the hierarchy walks borrow from (created on first use); for diagnostics and tests.
    static struct ObjectPool* ChainListPool();
    /// Forgets the pools (the assembly's loader, for a new domain).
    static void Reset();
};

void RegisterUIDispatchClasses(VelmirImage* image);
} // namespace KorvaUI
