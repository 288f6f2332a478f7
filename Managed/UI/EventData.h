// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The records that travel with UI events: `UsableEvent` (can be marked used), `UiEvent` (bound to an event
// system: select, deselect, submit, cancel and update-selected events), `AxisEvent` (navigation moves),
// `PointerEvent` (one per pointer, kept and updated by the input modules every frame) and `RaycastResult` (a value
// record of one raycast hit). Input modules create and reuse the records; raycasters fill raycast results; the
// dispatch hands the records to handlers. Main thread.
#pragma once

#include <cstdint>
#include <string>

#include "Managed/KorvaEngine/CoreModule/Vector2.h"
#include "Managed/KorvaEngine/CoreModule/Vector3.h"
#include "Platform/Velmir/VelmirObject.h"

struct VelmirImage;
struct VelmirList;
struct VelmirString;

namespace KorvaEngine
{
struct Camera;
struct GameObject;
struct Object;
} // namespace KorvaEngine

namespace KorvaUI
{
struct EventSystem;
struct InputModuleBase;
struct RaycasterBase;

enum NavigationDirection : int32_t
{
    kNavigationLeft = 0,
    kNavigationUp = 1,
    kNavigationRight = 2,
    kNavigationDown = 3,
    kNavigationNone = 4,
};

enum PointerButton : int32_t
{
    kPointerButtonLeft = 0,
    kPointerButtonRight = 1,
    kPointerButtonMiddle = 2,
};

// "Korva.UI.RaycastResult", a value record; empty = every field zero or null.
struct RaycastResult
{
    KorvaEngine::GameObject* m_GameObject;
    RaycasterBase* module;
    float distance;
    float index; // the result list's length when the result was appended
    int32_t depth;
    int32_t sortingLayer;
    int32_t sortingOrder;
    KorvaEngine::Vector3 worldPosition;
    KorvaEngine::Vector3 worldNormal;
    KorvaEngine::Vector2 screenPoint;

    KorvaEngine::GameObject* get_gameObject() { return m_GameObject; }
    void set_gameObject(KorvaEngine::GameObject* value) { m_GameObject = value; }
    /// The module and then the game object are alive.
    bool get_hasHit();
    /// Every field zero or null, except the normal, which points up.
    void Clear();
    /// The empty text for a result without hit; else the labelled values.
    VelmirString* ToString();
    std::string Text();
};

// "Korva.UI.UsableEvent".
struct UsableEvent : VelmirObject
{
    bool m_Used;

    void Reset() { m_Used = false; }
    void MarkUsed() { m_Used = true; }
    bool get_isUsed() { return m_Used; }
    /// The virtual Reset, so that subclasses' overrides run.
    void CallReset();
};

// "Korva.UI.UiEvent".
struct UiEvent : UsableEvent
{
    EventSystem* m_EventSystem;

    /// A new record of `klass` (UiEvent or a subclass) bound to the event system.
    static UiEvent* NewOf(VelmirClass* klass, EventSystem* eventSystem);
    void Construct(EventSystem* eventSystem);
    /// Both raise NullReferenceException for a record without event system.
    InputModuleBase* get_activeModule();
    KorvaEngine::GameObject* get_selection();
    /// Selects through the event system with this record.
    void set_selection(KorvaEngine::GameObject* value);
};

// "Korva.UI.AxisEvent".
struct AxisEvent : UiEvent
{
    KorvaEngine::Vector2 moveAmount;
    int32_t navDirection; // NavigationDirection
};

// "Korva.UI.PointerEvent".
struct PointerEvent : UiEvent
{
    KorvaEngine::GameObject* enteredObject;
    KorvaEngine::GameObject* m_PressedObject;
    KorvaEngine::GameObject* previousPressed;
    KorvaEngine::GameObject* rawPressedObject;
    KorvaEngine::GameObject* draggedObject;
    RaycastResult pointerCurrentRaycast;
    RaycastResult pointerPressRaycast;
    VelmirList* hoveredList; // List<GameObject>
    bool clickPending;
    int32_t pointerKey;
    KorvaEngine::Vector2 position;
    KorvaEngine::Vector2 delta;
    KorvaEngine::Vector2 pressPoint;
    KorvaEngine::Vector3 m_WorldPosition; // obsolete; nothing in the event system writes it
    KorvaEngine::Vector3 m_WorldNormal;   // obsolete; nothing in the event system writes it
    float lastClickTime;
    int32_t clickStreak;
    KorvaEngine::Vector2 scrollAmount;
    bool dragThresholdOn;
    bool isDragging;
    int32_t button; // PointerButton

    static PointerEvent* New(EventSystem* eventSystem);
    void Construct(EventSystem* eventSystem);
    KorvaEngine::GameObject* get_pressedObject() { return m_PressedObject; }
    /// Equal values (engine-object equality) change nothing; else the old value becomes `previousPressed`.
    void set_pressedObject(KorvaEngine::GameObject* value);
    bool IsMoving();
    bool HasScroll();
    /// The raycaster's camera of the current (press) raycast; null without raycaster.
    KorvaEngine::Camera* get_enterCamera();
    KorvaEngine::Camera* get_pressCamera();
    KorvaEngine::Vector3 get_worldPosition() { return m_WorldPosition; }
    void set_worldPosition(KorvaEngine::Vector3 value) { m_WorldPosition = value; }
    KorvaEngine::Vector3 get_worldNormal() { return m_WorldNormal; }
    void set_worldNormal(KorvaEngine::Vector3 value) { m_WorldNormal = value; }
    VelmirString* ToString();
    std::string Text();
};

inline constexpr char kPointerWorldPositionObsoleteText[] =
    "Use either pointerCurrentRaycast.worldPosition or pointerPressRaycast.worldPosition";
inline constexpr char kPointerWorldNormalObsoleteText[] =
    "Use either pointerCurrentRaycast.worldNormal or pointerPressRaycast.worldNormal";

/// Text of an engine object for the records' texts: its name, or "Null".
std::string EventObjectText(KorvaEngine::Object* object);

void RegisterUIEventDataClasses(VelmirImage* image);
} // namespace KorvaUI
