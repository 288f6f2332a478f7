// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// `EventTrigger`: a component that wires any UI event of its game object to stored callbacks without a handler
// class of its own. It implements every handler interface of the dispatch; for each delivered event it invokes,
// in list order, the callbacks of the entries whose kind matches. Main thread.
#pragma once

#include <cstdint>

#include "Managed/KorvaEngine/CoreModule/ScriptBehaviour.h"
#include "Platform/Velmir/VelmirObject.h"

struct VelmirImage;
struct VelmirList;

namespace KorvaEngine::Events
{
struct KorvaEvent;
}

namespace KorvaUI
{
struct UiEvent;

inline constexpr char kEventTriggerMenuPath[] = "Event/Event Trigger";
inline constexpr char kEventTriggerDelegatesObsoleteText[] = "Please use triggers instead (KorvaUpgradable) -> triggers";
// The kind a new entry starts with (the click).
inline constexpr int32_t kTriggerEntryDefaultKind = 4;

// "Korva.UI.TriggerEntry": one stored wiring.
struct TriggerEntry : VelmirObject
{
    int32_t kindId;                          // TriggerEventKind: the handler kind's slot
    KorvaEngine::Events::KorvaEvent* action; // TriggerCallback: KorvaEvent`1<UiEvent>

    void Construct();
};

// "Korva.UI.EventTrigger".
struct EventTrigger : KorvaEngine::ScriptBehaviour
{
    VelmirList* m_Triggers; // List<TriggerEntry>, stored; former key "delegates"

    /// The list, created empty when it was never set.
    VelmirList* get_triggers();
    void set_triggers(VelmirList* value) { m_Triggers = value; }
    /// Invokes every entry of the kind in list order (the length read once); a callback's exception leaves.
    void Execute(int32_t kindId, UiEvent* record);
    template <int32_t Kind> void Handle(UiEvent* record) { Execute(Kind, record); }
};

void RegisterUIEventTriggerClasses(VelmirImage* image);
} // namespace KorvaUI
