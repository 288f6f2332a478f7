// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The script side of the immediate-mode GUI's frame protocol: Event (one native GUI event record each; the
// current and the master event), the static entry points of GUIUtility and GUI the engine calls around every
// behaviour's OnGUI, GUITargetAttribute (the displays a behaviour's OnGUI draws on) and GUIAbortException (the
// quiet way out of a GUI pass). Styles and skins are in GUIStyles.h. Main thread only.
#pragma once

#include <cstdint>

#include "Managed/KorvaEngine/CoreModule/DateTimeData.h"
#include "Managed/KorvaEngine/CoreModule/Vector2.h"
#include "Managed/KorvaEngine/IMGUIModule/GUIStyles.h"
#include "Platform/Velmir/VelmirObject.h"

struct VelmirDelegate;
struct VelmirException;
struct VelmirString;

namespace KorvaEngine
{
// Event types as Event.type and rawType give them.
enum GUIEventKind : int32_t
{
    kGUIEventKindMouseDown = 0,
    kGUIEventKindMouseUp = 1,
    kGUIEventKindMouseDrag = 3,
    kGUIEventKindKeyDown = 4,
    kGUIEventKindKeyUp = 5,
    kGUIEventKindRepaint = 7,
    kGUIEventKindLayout = 8,
    kGUIEventKindIgnore = 11,
    kGUIEventKindUsed = 12,
    kGUIEventKindCommandValidate = 13,
    kGUIEventKindCommandExecute = 14,
    kGUIEventKindMouseContext = 16,
    kGUIEventKindMouseEnterView = 20,
    kGUIEventKindMouseLeaveView = 21,
};

// What EndGUI does with a Layout event, by the value BeginGUI had as its use-layout flag.
inline constexpr int32_t kGUILayoutPerform = 1;
inline constexpr int32_t kGUILayoutToScreen = 2;

// The runtime's wrapper of an exception raised by a method it invoked; the abort test looks through it.
inline constexpr const char kGUIInvocationWrapperClass[] = "System.Reflection.TargetInvocationException";

// The modifier bit that does not take part in event equality.
inline constexpr int32_t kGUIEventIgnoredModifier = 32;

struct Event : VelmirObject
{
    void* m_Ptr; // the native record; 0 after release

    static Event* s_Current;
    static Event* s_MasterEvent;

    void Construct() { Construct(0); }
    void Construct(int32_t displayIndex);
    static void Finalize(VelmirObject* object);

    static Event* get_current() { return s_Current; }
    static void set_current(Event* value) { s_Current = value; }
    /// Creates the master event on first use, points it at the display and makes it current, natively too.
    static void Internal_MakeMasterEventCurrent(int32_t displayIndex);

    int32_t get_rawType();
    int32_t get_type();
    Vector2 get_mousePosition();
    int32_t get_modifiers();
    char16_t get_character();
    int32_t get_keyCode();
    VelmirString* get_commandName();
    void set_displayIndex(int32_t value);
    bool get_isKey();
    bool get_isMouse();
    /// Takes the oldest queued GUI input event into `outEvent`; false when the queue is empty.
    static bool PopEvent(Event* outEvent);

    int32_t GetHashCode();
    bool Equals(VelmirObject* other);
    /// The event for a reader: its type by name, then what the type carries (key, character, modifiers, mouse
    /// position or command name). Modifier sets print as their flag names, key codes as numbers.
    VelmirString* ToString();
};

struct GUITargetAttribute : VelmirObject
{
    int32_t displayMask;

    void Construct(int32_t mask) { displayMask = mask; }
    /// The display mask of the first attribute of exactly this class on the named instance method of `type`
    /// (public or not, its own or a base's; inherited attributes included); -1 when there is no such method or
    /// attribute.
    static int32_t GetGUITargetAttrValue(VelmirObject* type, VelmirString* methodName);
};

struct GUIUtility
{
    static int32_t s_SkinMode;
    static int32_t s_OriginalID;
    static VelmirDelegate* s_TakeCapture;
    static VelmirDelegate* s_ReleaseCapture;
    static VelmirDelegate* s_ProcessEvent;
    static VelmirDelegate* s_EndContainer;
    static bool s_GUIIsExiting;

    static void BeginGUI(int32_t skinMode, int32_t instanceID, int32_t useGUILayout);
    /// Always closes the native pass, even when the layout raises.
    static void EndGUI(int32_t layoutType);
    static bool EndGUIFromException(VelmirException* exception);
    static bool EndContainerGUIFromException(VelmirException* exception);
    static bool ProcessEvent(int32_t instanceID, void* nativeEventPtr);
    static void TakeCapture();
    static void RemoveCapture();
    static void ResetGlobalState();
    /// The built-in skin when the engine's answer is exactly a GUISkin, else null.
    static GUISkin* GetDefaultSkin();
    /// Raises System.ArgumentException outside a GUI pass.
    static void CheckOnGUI();
    static void SetGUIExiting(bool value) { s_GUIIsExiting = value; }
    /// True only for GUIAbortException itself, after unwrapping invocation wrappers that have an inner exception.
    static bool IsGUIAbort(VelmirException* exception);
    static bool ShouldRethrowException(VelmirException* exception) { return IsGUIAbort(exception); }
    static int32_t get_guiDepth();
    static float get_pixelsPerPoint();
    /// The system copy buffer (the clipboard the text controls copy to and paste from).
    static VelmirString* get_systemCopyBuffer();
    static void set_systemCopyBuffer(VelmirString* value);
};

struct Texture;

// What a control shows: a text, an image and a tooltip. Three scratch contents serve the controls that take a
// bare text or image; they are cleared at the end of every GUI pass.
struct GUIContent : VelmirObject
{
    VelmirString* m_Text;
    Texture* m_Image;
    VelmirString* m_Tooltip;

    static GUIContent* s_Text;
    static GUIContent* s_Image;
    static GUIContent* s_TextImage;
    static GUIContent* none;

    /// Text and tooltip empty, no image.
    void Construct();
    void Construct(VelmirString* text);
    void Construct(VelmirString* text, Texture* image, VelmirString* tooltip);
    VelmirString* get_text() { return m_Text; }
    void set_text(VelmirString* value) { m_Text = value; }
    Texture* get_image() { return m_Image; }
    void set_image(Texture* value) { m_Image = value; }
    VelmirString* get_tooltip() { return m_Tooltip; }
    void set_tooltip(VelmirString* value) { m_Tooltip = value; }
    /// Creates the shared contents (the loader calls it once the class exists).
    static void InitializeStatics();
    static void ClearStaticCache();
};

// The control kinds whose hints GUI keeps, in the order of its hint slots.
inline constexpr int kGUIControlKindCount = 7;

struct GUI
{
    static int32_t s_HotTextField;
    /// Per control kind, the runtime's string hash of its name (GUIEventTexts::kControlKinds).
    static int32_t s_ControlHints[kGUIControlKindCount];
    static DateTimeData s_NextScrollStepTime;
    static GUISkin* s_Skin;
    static VelmirObject* s_ScrollViewStates; // a System.Collections.Stack

    /// The class's initial state (the loader calls it once the class exists): the control-kind hints, the next
    /// scroll step time at the local time now and an empty scroll view stack.
    static void InitializeStatics();
    static void SetNextScrollStepTime(DateTimeData value) { s_NextScrollStepTime = value; }

    static GUISkin* get_skin();
    static void set_skin(GUISkin* value);
    /// A null or destroyed skin is replaced by the default skin; the result becomes current (MakeCurrent).
    static void DoSetSkin(GUISkin* value);
    static void set_changed(bool value);
    /// Draws the current skin's box style over `position` with `text` on repaint events; other events do nothing.
    static void Box(Rect position, VelmirString* text);
    /// Runs a window's contents in the window's layout state with the given skin (fixed to width × height on a
    /// Layout event with `forceRect`), lays it out on a Layout event and restores the previous skin afterwards.
    static void CallWindowDelegate(VelmirDelegate* func, int32_t id, int32_t instanceID, GUISkin* skin, int32_t forceRect,
                                   float width, float height, GUIStyle* style);
};

// The fixed texts of the GUI frame protocol.
struct GUIEventTexts
{
    static constexpr const char kKeyTemplate[] = "Event: {0} | modifiers {1} | key code {2}";
    static constexpr const char kCharacterLabel[] = "Event: ";
    static constexpr const char kCharacterCodeLabel[] = " | character ";
    static constexpr const char kCharacterModifiersLabel[] = " | modifiers ";
    static constexpr const char kCharacterKeyLabel[] = " | key code ";
    static constexpr const char kMouseTemplate[] = "Event: {0} at {1} | modifiers {2}";
    static constexpr const char kCommandTemplate[] = "Event: {0} | command {1}";
    static constexpr const char kOnlyInsideOnGUI[] = "You can only call GUI functions from inside OnGUI.";
    static constexpr const char* const kControlKinds[kGUIControlKindCount] = {"Box",        "Button", "RepeatButton", "Toggle",
                                                                              "ChoiceGrid", "Slider", "Window"};
    // The names of GUI's hint slots, by control kind.
    static constexpr const char* const kControlHintSlots[kGUIControlKindCount] = {
        "s_BoxHint", "s_ButtonHint", "s_RepeatButtonHint", "s_ToggleHint", "s_ChoiceGridHint", "s_SliderHint", "s_WindowHint"};
};
} // namespace KorvaEngine
