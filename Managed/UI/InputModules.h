// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Input modules turn raw input (read through an `InputSource`) into UI events. `InputModuleBase` links to the
// event system on its game object, keeps reusable records and sends pointer-exit and pointer-enter along the
// hierarchy; `PointerInputModuleBase` tracks one `PointerEvent` per pointer id, the three mouse buttons, the drag
// threshold and the drag sequence. `StandaloneInputModule` (touches, mouse, navigation with submit and cancel) and
// the obsolete `TouchInputModule` build their press and release logic on them. The event system chooses and
// drives the modules through Tick, IsSupported, WantsActivation, OnActivated, OnDeactivated and Process.
// Main thread, inside the event system's per-frame step.
#pragma once

#include <cstdint>

#include "Managed/KorvaEngine/CoreModule/Input.h"
#include "Managed/KorvaEngine/CoreModule/Vector2.h"
#include "Managed/UI/EventData.h"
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
struct EventSystem;
struct InputSource;

enum PressTransition : int32_t
{
    kPressOnly = 0,
    kReleaseOnly = 1,
    kPressAndRelease = 2,
    kNoChange = 3,
};

inline constexpr float kDefaultMoveDeadZone = 0.6f;
inline constexpr int32_t kMouseLeftId = -1;
inline constexpr int32_t kMouseRightId = -2;
inline constexpr int32_t kMouseMiddleId = -3;
// Presses on the same target closer than this (unscaled seconds) count as one streak.
inline constexpr float kClickStreakWindow = 0.3f;

// "Korva.UI.MouseButtonFrameData".
struct MouseButtonFrameData : VelmirObject
{
    int32_t pressState; // PressTransition
    PointerEvent* buttonRecord;

    bool WasPressed() { return pressState == kPressOnly || pressState == kPressAndRelease; }
    bool WasReleased() { return pressState == kReleaseOnly || pressState == kPressAndRelease; }
};

// "Korva.UI.ButtonRecord".
struct ButtonRecord : VelmirObject
{
    int32_t button; // PointerButton
    MouseButtonFrameData* frameData;
};

// "Korva.UI.MouseSnapshot".
struct MouseSnapshot : VelmirObject
{
    VelmirList* buttons; // List<ButtonRecord>

    static MouseSnapshot* New();
    bool AnyPressed();
    bool AnyReleased();
    /// The first entry of the button; a new one (with empty frame data) when there is none.
    ButtonRecord* ButtonRecordFor(int32_t button);
    void StoreButtonRecord(int32_t button, int32_t pressState, PointerEvent* record);
};

// "Korva.UI.InputModuleBase" (abstract).
struct InputModuleBase : UiComponentBase
{
    VelmirList* m_RaycastResultCache; // List<RaycastResult>
    AxisEvent* m_AxisEvent;
    EventSystem* m_EventSystem;
    UiEvent* m_BaseEvent;
    InputSource* m_SourceOverride;
    InputSource* m_DefaultInput;

    void Construct();
    /// `sourceOverride` when set; else the game object's component of exactly the InputSource class (subclasses
    /// are passed over), added when there is none.
    InputSource* get_source();
    InputSource* get_sourceOverride() { return m_SourceOverride; }
    void set_sourceOverride(InputSource* value) { m_SourceOverride = value; }
    EventSystem* get_eventSystem() { return m_EventSystem; }

    AxisEvent* MakeAxisEvent(float x, float y, float deadZone);
    UiEvent* MakeUiEvent();
    bool IsPointerOverUi(int32_t) { return false; }
    bool WantsActivation();
    void OnDeactivated() {}
    void OnActivated() {}
    void Tick() {}
    bool IsSupported() { return true; }
    void OnEnable();
    void OnDisable();

    /// The first entry whose game object is alive; an empty result when none is.
    static RaycastResult FirstHit(VelmirList* results);
    /// None when x² + y² < deadZone²; else the larger component decides, ties going vertical.
    static int32_t ClassifyMove(float x, float y, float deadZone);
    static int32_t ClassifyMove(float x, float y) { return ClassifyMove(x, y, kDefaultMoveDeadZone); }
    /// The nearest object that is an ancestor (or self) of both; null when either is null or there is none.
    static KorvaEngine::GameObject* CommonAncestor(KorvaEngine::GameObject* a, KorvaEngine::GameObject* b);
    /// Exit events from the old hover target up to (not including) the common ancestor, then enter events from
    /// the new one up to it.
    void UpdateEnterExit(PointerEvent* record, KorvaEngine::GameObject* newTarget);

    // The virtual operations, so that subclasses' overrides run.
    static void CallProcess(InputModuleBase* module);
    static bool CallIsPointerOverUi(InputModuleBase* module, int32_t pointerId);
    static bool CallWantsActivation(InputModuleBase* module);
    static void CallOnDeactivated(InputModuleBase* module);
    static void CallOnActivated(InputModuleBase* module);
    static void CallTick(InputModuleBase* module);
    static bool CallIsSupported(InputModuleBase* module);
    static VelmirString* CallToString(InputModuleBase* module);
};

// "Korva.UI.PointerInputModuleBase" (abstract).
struct PointerInputModuleBase : InputModuleBase
{
    VelmirList* m_PointerRecords; // List<PointerEvent>: the pointer map, one record per pointer id
    MouseSnapshot* m_MouseState;

    void Construct();
    /// True when a record was made (with `create`); `*outRecord` is the record or null.
    bool LookupPointer(int32_t id, PointerEvent** outRecord, bool create);
    void ForgetPointer(PointerEvent* record);
    PointerEvent* LastPointerEvent(int32_t id);
    PointerEvent* ReadTouch(const KorvaEngine::Touch& touch, bool* outPressed, bool* outReleased);
    MouseSnapshot* ReadMouse(int32_t id);
    MouseSnapshot* ReadMouse() { return ReadMouse(0); }
    static void CopyPointer(PointerEvent* from, PointerEvent* to);
    int32_t ButtonFrameState(int32_t button);
    static bool PassesDragThreshold(KorvaEngine::Vector2 pressPosition, KorvaEngine::Vector2 currentPosition, float threshold,
                                    bool useThreshold);
    void UpdateHover(PointerEvent* record);
    void UpdateDrag(PointerEvent* record);
    bool IsPointerOverUi(int32_t pointerId);
    void ResetPointers();
    void DropStaleSelection(KorvaEngine::GameObject* underPointer, PointerEvent* record);
    VelmirString* ToString();
    std::string PointerLines();

    /// The press and release steps of one pointer: touches enter on press and leave everything on release; the
    /// mouse's hover is kept by UpdateHover instead.
    void RunPressStep(PointerEvent* record, bool enterOnPress, PointerEvent** inputPointer);
    void RunReleaseStep(PointerEvent* record, bool touch, PointerEvent** inputPointer);
    /// The press and release step of one touch, shared by the touch passes of both modules.
    void HandleTouchPress(PointerEvent* record, bool pressed, bool released, PointerEvent** inputPointer);
    /// The touch pass of both modules: true when there was a touch.
    bool RunTouchPass(PointerEvent** inputPointer);
};

inline constexpr char kStandaloneMobileObsoleteText[] =
    "allowActivationOnMobileDevice has been deprecated. Use forceModuleActive instead (KorvaUpgradable) -> forceModuleActive";
inline constexpr char kStandaloneModeObsoleteText[] =
    "Mode is no longer needed on input module as it handles both mouse and keyboard simultaneously.";
inline constexpr char kStandaloneAutoSelectObsoleteText[] =
    "This method is no longer checked, overriding it with return true does nothing!";
inline constexpr char kTouchModuleObsoleteText[] =
    "TouchInputModule is no longer required as Touch input is now handled in StandaloneInputModule.";
inline constexpr char kTouchStandaloneObsoleteText[] =
    "allowActivationOnStandalone has been deprecated. Use forceModuleActive instead (KorvaUpgradable) -> forceModuleActive";

// "Korva.UI.StandaloneInputModule".
struct StandaloneInputModule : PointerInputModuleBase
{
    float m_PrevActionTime;
    KorvaEngine::Vector2 m_LastMoveVector;
    int32_t m_ConsecutiveMoveCount;
    KorvaEngine::Vector2 m_LastMousePosition;
    KorvaEngine::Vector2 m_MousePosition;
    KorvaEngine::GameObject* m_CurrentFocusedObject;
    PointerEvent* m_InputPointerEvent;
    VelmirString* m_HorizontalAxis; // stored
    VelmirString* m_VerticalAxis;   // stored
    VelmirString* m_SubmitButton;   // stored
    VelmirString* m_CancelButton;   // stored
    float m_InputActionsPerSecond;  // stored
    float m_RepeatDelay;            // stored
    bool m_ForceModuleActive;       // stored; former key "m_AllowActivationOnMobileDevice"

    void Construct();
    bool IgnoresInputWithoutFocus();
    void Tick();
    bool IsSupported();
    bool WantsActivation();
    void OnActivated();
    void OnDeactivated() { ResetPointers(); }
    void Process();
    bool SendUpdateSelected();
    bool SendSubmitAndCancel();
    KorvaEngine::Vector2 ReadMoveAxes();
    bool SendNavigationMove();
    void HandleMouse(int32_t id);
    void HandleMouse() { HandleMouse(0); }
    void HandleMouseButton(MouseButtonFrameData* frameData);
    KorvaEngine::GameObject* get_currentFocusedObject() { return m_CurrentFocusedObject; }
    int32_t get_inputMode() { return 0; }
    bool ShouldActivateModule() { return false; }
    bool get_allowActivationOnMobileDevice() { return m_ForceModuleActive; }
    void set_allowActivationOnMobileDevice(bool value) { m_ForceModuleActive = value; }

private:
    bool HasNoFocus();
};

// "Korva.UI.TouchInputModule" (obsolete).
struct TouchInputModule : PointerInputModuleBase
{
    KorvaEngine::Vector2 m_LastMousePosition;
    KorvaEngine::Vector2 m_MousePosition;
    PointerEvent* m_InputPointerEvent;
    bool m_ForceModuleActive; // stored; former key "m_AllowActivationOnStandalone"

    void Construct();
    bool UsesFakeInput();
    void Tick();
    bool IsSupported();
    bool WantsActivation();
    void Process();
    void OnDeactivated() { ResetPointers(); }
    VelmirString* ToString();
    bool get_allowActivationOnStandalone() { return m_ForceModuleActive; }
    void set_allowActivationOnStandalone(bool value) { m_ForceModuleActive = value; }

private:
    void RunFakeTouchPass();
};

inline constexpr char kStandaloneMenuPath[] = "Event/Standalone Input Module";
inline constexpr char kTouchMenuPath[] = "Event/Touch Input Module";

void RegisterUIInputModuleClasses(VelmirImage* image);
/// Finds the modules' virtual methods once their classes are registered.
void RegisterInputModuleMethods();
} // namespace KorvaUI
