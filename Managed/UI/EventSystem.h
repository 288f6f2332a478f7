// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// `EventSystem`: the scene component that routes UI input. It keeps the selected object, chooses once per frame
// which input module on its own game object runs and runs it, and answers which UI objects lie under a pointer
// by asking every registered raycaster and sorting their answers into one order (`CompareHits`). Several event
// systems may be enabled; they live in one static list in enabling order, and only the first, `current`, works.
// Main thread (engine messages).
#pragma once

#include <cstdint>
#include <string>

#include "Managed/UI/UiComponentBase.h"

struct VelmirImage;
struct VelmirList;
struct VelmirString;

namespace KorvaEngine
{
struct GameObject;
}

namespace KorvaUI
{
struct InputModuleBase;
struct PointerEvent;
struct RaycastResult;
struct UiEvent;

inline constexpr char kEventSystemMenuPath[] = "Event/Event System";
inline constexpr char kLastSelectedObsoleteText[] = "lastSelectedGameObject is no longer supported";

// "Korva.UI.EventSystem".
struct EventSystem : UiComponentBase
{
    VelmirList* m_ModuleList; // List<InputModuleBase>
    InputModuleBase* m_ActiveModule;
    KorvaEngine::GameObject* m_InitialSelection; // stored; former key "m_Selected"
    bool m_NavigationEnabled;                    // stored
    int32_t m_DragThresholdPixels;               // stored
    KorvaEngine::GameObject* m_CurrentSelection;
    bool m_HasFocus;
    bool m_SelectionInProgress;
    UiEvent* m_CachedEvent;

    /// The first enabled event system, or null.
    static EventSystem* get_current();
    /// Moves a listed system to the front; a system that is not listed changes nothing.
    static void set_current(EventSystem* value);
    /// The list of enabled systems (List<EventSystem>), created on first use.
    static VelmirList* Systems();
    /// Forgets the list (the assembly's loader, for a new domain).
    static void Reset();

    void Construct();
    InputModuleBase* get_activeModule() { return m_ActiveModule; }
    KorvaEngine::GameObject* get_initialSelection() { return m_InitialSelection; }
    void set_initialSelection(KorvaEngine::GameObject* value) { m_InitialSelection = value; }
    KorvaEngine::GameObject* get_currentSelection() { return m_CurrentSelection; }
    bool get_navigationEnabled() { return m_NavigationEnabled; }
    void set_navigationEnabled(bool value) { m_NavigationEnabled = value; }
    int32_t get_dragThresholdPixels() { return m_DragThresholdPixels; }
    void set_dragThresholdPixels(int32_t value) { m_DragThresholdPixels = value; }
    bool get_hasFocus() { return m_HasFocus; }
    bool get_selectionInProgress() { return m_SelectionInProgress; }
    KorvaEngine::GameObject* get_lastSelectedGameObject() { return nullptr; }

    /// Fills the module list with the game object's active input modules, in component order.
    void RefreshModuleList();
    /// Re-entrant calls (from a select or deselect handler) log an error and change nothing.
    void SelectObject(KorvaEngine::GameObject* selected, UiEvent* record);
    void SelectObject(KorvaEngine::GameObject* selected);
    /// Clears, fills from every active registered raycaster and sorts the results.
    void CollectRaycastHits(PointerEvent* record, VelmirList* results);
    /// False without a current module; else the module's answer.
    bool IsPointerOverUi(int32_t pointerId);
    bool IsPointerOverUi() { return IsPointerOverUi(-1); }
    /// Negative when `left` sorts first.
    static int32_t CompareHits(const RaycastResult& left, const RaycastResult& right);

    void OnEnable();
    void OnDisable();
    void Update();
    void OnApplicationFocus(bool hasFocus) { m_HasFocus = hasFocus; }
    VelmirString* ToString();

private:
    void SwitchModule(InputModuleBase* module);
};

void RegisterUIEventSystemClasses();
} // namespace KorvaUI
