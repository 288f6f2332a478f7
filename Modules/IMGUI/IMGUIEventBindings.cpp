// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Modules/IMGUI/IMGUIEventBindings.h"

#include <string>

#include "Modules/IMGUI/GUIManager.h"
#include "Modules/IMGUI/GUIStyleBindings.h"
#include "Modules/IMGUI/GUIStyleResources.h"
#include "Modules/IMGUI/IMGUIModule.h"
#include "Runtime/Input/GUIEventData.h"
#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingBindingConventions.h"
#include "Runtime/Scripting/ScriptingBindings.h"

namespace
{
// Connects script calls on events and GUI utilities to native event records and per-display GUI
// state. Property reads and PopEvent unwrap the script object to its GUIEventData and work on that
// record directly. Making a record current installs it in the state of the display stored in the
// record and then remembers that display, so later changed-flag writes and GetScriptGUIState reach
// the same state. States are looked up through the GUI manager on each call, so no state pointer
// is held here across the manager's shutdown. The copy buffer is one process-wide string,
// independent of displays and events.
std::string s_GUISystemCopyBuffer;

// The display whose GUI pass the scripts are in: the one their master event was last made current on.
int s_GUIEventBindingsDisplay = 0;

// Null both for an index outside 0 to kGUIDisplayCount - 1 and while no manager exists. Scripts
// can store any index in a record, so callers must test the result.
GUIState* GUIEventBindingsStateFor(int displayIndex)
{
    GUIManager* manager = GetGUIManagerPtr();
    if (manager == nullptr || displayIndex < 0 || displayIndex >= kGUIDisplayCount)
        return nullptr;
    return &manager->GetGUIState(displayIndex);
}

// The reference is to the script event's own record, so writes through it change what the script
// sees. It must not be kept past the call, since DestroyScriptGUIEvent frees the record.
GUIEventData& GUIEventSelf(ScriptingObjectPtr self)
{
    return ScriptingGetNativeSelf<GUIEventData>(self);
}

// Nothing on this side lists the created records: the script side must hand this same pointer back
// to EventInternalDestroy.
void* EventInternalCreate(int32_t displayIndex)
{
    return CreateScriptGUIEvent(displayIndex);
}

void EventInternalDestroy(void* pointer)
{
    DestroyScriptGUIEvent(static_cast<GUIEventData*>(pointer));
}

// Answers the stored type untouched. EventGetType passes the same record through its display's GUI
// state, so the two can differ for one event.
int32_t EventGetRawType(ScriptingObjectPtr self)
{
    return GUIEventSelf(self).type;
}

int32_t EventGetType(ScriptingObjectPtr self)
{
    return GetScriptGUIEventType(GUIEventSelf(self));
}

void EventGetMousePosition(ScriptingObjectPtr self, Vector2f* out)
{
    *out = GUIEventSelf(self).mousePosition;
}

int32_t EventGetModifiers(ScriptingObjectPtr self)
{
    return GUIEventSelf(self).modifiers;
}

int16_t EventGetCharacter(ScriptingObjectPtr self)
{
    // The value crosses as 16 raw bits, so units from 0x8000 up turn negative on the way: 0xAC00
    // becomes -21504.
    return static_cast<int16_t>(GUIEventSelf(self).character);
}

int32_t EventGetKeyCode(ScriptingObjectPtr self)
{
    return GUIEventSelf(self).keyCode;
}

// Changes only the field. A display on which the record is already current keeps it, and the new
// display gets it at the next SetScriptGUIEventCurrent, while EventGetType uses the new index at
// once.
void EventSetDisplayIndex(ScriptingObjectPtr self, int32_t displayIndex)
{
    GUIEventSelf(self).displayIndex = displayIndex;
}

ScriptingStringPtr EventGetCommandName(ScriptingObjectPtr self)
{
    const char* name = GUIEventSelf(self).commandName;
    // A record without a command reads as an empty string, so ScriptingStringNew is not given
    // null.
    return ScriptingStringNew(name != nullptr ? name : "");
}

bool EventPopEvent(ScriptingObjectPtr event)
{
    return GetGUIEventManager().PopFront(&GUIEventSelf(event));
}

void EventInternalSetNativeEvent(void* pointer)
{
    SetScriptGUIEventCurrent(static_cast<GUIEventData*>(pointer));
}

// Both read the display being dispatched.
int32_t GUIUtilityGetGUIDepth()
{
    GUIManager* manager = GetGUIManagerPtr();
    return manager != nullptr ? manager->GetCurrentGUIState().onGUIDepth : 0;
}

float GUIUtilityGetPixelsPerPoint()
{
    GUIManager* manager = GetGUIManagerPtr();
    // Without a manager one point counts as one pixel, which leaves script scaling by this value
    // neutral.
    return manager != nullptr ? manager->GetPixelsPerPoint() : 1.0f;
}

void GUISetChanged(bool value)
{
    // Uses the remembered display, not the manager's current state as the depth binding does.
    // Without a manager the write is dropped.
    if (GUIState* state = GUIEventBindingsStateFor(s_GUIEventBindingsDisplay))
        state->changed = value;
}

// The native pass is closed by the manager once OnGUI returns; the scripts' exit has nothing left to release.
void GUIUtilityInternalExitGUI() {}

ScriptingStringPtr GUIUtilityGetSystemCopyBuffer()
{
    return ScriptingStringNew(GetGUISystemCopyBuffer());
}

void GUIUtilitySetSystemCopyBuffer(ScriptingStringPtr value)
{
    ScriptingStringArgument text(value);
    // The setter copies the characters before this statement ends, so the pointer need not outlive
    // the converted string.
    SetGUISystemCopyBuffer(text.ToCoreString().c_str());
}

// No operation of this system creates windows: every window rectangle is empty and moving one does nothing.
void GUILayoutUtilityGetWindowRect(int32_t, Rectf* out)
{
    *out = Rectf(0.0f, 0.0f, 0.0f, 0.0f);
}

void GUILayoutUtilityMoveWindow(int32_t, const Rectf*) {}

// The casts erase each signature, so the compiler cannot notice a parameter list that no longer
// matches its script declaration: change both together. The entries ending in _Injected pass their
// struct through a pointer instead of by value.
const ScriptingBinding kIMGUIBindings[] = {
    {"KorvaEngine.Event::Internal_Create", reinterpret_cast<const void*>(&EventInternalCreate)},
    {"KorvaEngine.Event::Internal_Destroy", reinterpret_cast<const void*>(&EventInternalDestroy)},
    {"KorvaEngine.Event::get_rawType", reinterpret_cast<const void*>(&EventGetRawType)},
    {"KorvaEngine.Event::get_type", reinterpret_cast<const void*>(&EventGetType)},
    {"KorvaEngine.Event::get_mousePosition_Injected", reinterpret_cast<const void*>(&EventGetMousePosition)},
    {"KorvaEngine.Event::get_modifiers", reinterpret_cast<const void*>(&EventGetModifiers)},
    {"KorvaEngine.Event::get_character", reinterpret_cast<const void*>(&EventGetCharacter)},
    {"KorvaEngine.Event::get_keyCode", reinterpret_cast<const void*>(&EventGetKeyCode)},
    {"KorvaEngine.Event::set_displayIndex", reinterpret_cast<const void*>(&EventSetDisplayIndex)},
    {"KorvaEngine.Event::get_commandName", reinterpret_cast<const void*>(&EventGetCommandName)},
    {"KorvaEngine.Event::PopEvent", reinterpret_cast<const void*>(&EventPopEvent)},
    {"KorvaEngine.Event::Internal_SetNativeEvent", reinterpret_cast<const void*>(&EventInternalSetNativeEvent)},
    {"KorvaEngine.GUIUtility::get_guiDepth", reinterpret_cast<const void*>(&GUIUtilityGetGUIDepth)},
    {"KorvaEngine.GUIUtility::get_pixelsPerPoint", reinterpret_cast<const void*>(&GUIUtilityGetPixelsPerPoint)},
    {"KorvaEngine.GUIUtility::Internal_ExitGUI", reinterpret_cast<const void*>(&GUIUtilityInternalExitGUI)},
    {"KorvaEngine.GUI::set_changed", reinterpret_cast<const void*>(&GUISetChanged)},
    {"KorvaEngine.GUIUtility::get_systemCopyBuffer", reinterpret_cast<const void*>(&GUIUtilityGetSystemCopyBuffer)},
    {"KorvaEngine.GUIUtility::set_systemCopyBuffer", reinterpret_cast<const void*>(&GUIUtilitySetSystemCopyBuffer)},
    {"KorvaEngine.GUILayoutUtility::Internal_GetWindowRect_Injected",
     reinterpret_cast<const void*>(&GUILayoutUtilityGetWindowRect)},
    {"KorvaEngine.GUILayoutUtility::Internal_MoveWindow_Injected", reinterpret_cast<const void*>(&GUILayoutUtilityMoveWindow)},
};
} // namespace

const char* GetGUISystemCopyBuffer()
{
    // Points into the static string, so the next SetGUISystemCopyBuffer may invalidate it. Copy
    // the text to keep it.
    return s_GUISystemCopyBuffer.c_str();
}

void SetGUISystemCopyBuffer(const char* text)
{
    // Assigning a null char pointer to a std::string is undefined, hence the substitution.
    s_GUISystemCopyBuffer = text != nullptr ? text : "";
}

GUIEventData* CreateScriptGUIEvent(int displayIndex)
{
    // Plain new pairs with the plain delete in DestroyScriptGUIEvent; change the allocator in both
    // or neither.
    return new GUIEventData(displayIndex);
}

void DestroyScriptGUIEvent(GUIEventData* event)
{
    if (event == nullptr)
        return;
    // All displays are told, not just event->displayIndex, because one record can be current on
    // several. Made current on display 0, then given index 2 and made current again, it is held by
    // both 0 and 2, and skipping 0 would leave a dangling pointer there.
    if (GUIManager* manager = GetGUIManagerPtr())
        for (int d = 0; d < kGUIDisplayCount; ++d)
            manager->GetGUIState(d).ForgetScriptEvent(*event);
    // Comes last because ForgetScriptEvent takes a reference to the live record.
    delete event;
}

void SetScriptGUIEventCurrent(GUIEventData* event)
{
    if (event == nullptr)
        return;
    GUIState* state = GUIEventBindingsStateFor(event->displayIndex);
    if (state == nullptr)
    {
        // A null state has two causes. Only a bad index is reported; a missing manager just means
        // the module is not running.
        if (GetGUIManagerPtr() != nullptr)
            KORVA_ERROR("Ignoring a GUI event for display %d: displays are 0 to %d", event->displayIndex, kGUIDisplayCount - 1);
        // Leaves before the remembered display changes: after display 1, an event for display 8 is
        // refused and scripts stay on 1.
        return;
    }
    // A record current on another display stays current there; each display keeps its own pointer.
    state->SetScriptEvent(*event);
    // Reached only with a checked index, so the remembered display stays in range and its lookup
    // fails only when there is no manager.
    s_GUIEventBindingsDisplay = event->displayIndex;
}

int GetScriptGUIEventType(const GUIEventData& event)
{
    const GUIState* state = GUIEventBindingsStateFor(event.displayIndex);
    // With no state to filter by, for example for display -1, the stored type is answered as it
    // is.
    return state != nullptr ? state->GetEventType(event) : event.type;
}

void RegisterIMGUIBindings()
{
    RegisterBindings(kIMGUIBindings);
    RegisterGUIStyleBindings();
    RegisterGUIStyleResourceBindings();
}

GUIState* GetScriptGUIState()
{
    // The state belongs to the manager. Fetch it again when needed, as it goes away with
    // CleanupIMGUIModule.
    return GUIEventBindingsStateFor(s_GUIEventBindingsDisplay);
}
