// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Modules/IMGUI/GUIStyleBindings.h"

#include <string>

#include "Modules/IMGUI/GUIManager.h"
#include "Modules/IMGUI/GUIStyleDrawing.h"
#include "Modules/IMGUI/IMGUIEventBindings.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Input/GUIEventData.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingBindingConventions.h"
#include "Runtime/Scripting/ScriptingBindings.h"
#include "Runtime/Scripting/ScriptingWrapper.h"
#include "Runtime/Serialize/Scripting/GUIStyleRecord.h"

namespace
{
// Answers calls from the scripts' style classes by finding the native record behind a wrapper and
// reading, changing, drawing or freeing it. The table near the end pairs each script name with its
// function, and registering that table makes them reachable. Creation and cleanup share one
// counter of live records. Drawing goes through a renderer that has to be set beforehand, and
// passes the style on to DrawGUIStyle together with the scripts' current GUI state.
InstanceID s_GUIStyleDefaultFont = kInstanceIDNone;
int s_GUIStyleLiveRecords = 0;
GUIStyleRenderer* s_GUIStyleBindingsRenderer = nullptr;

// Returns a reference to the wrapper's own record, not a copy, so the setters below change what
// later draws read.
GUIStyle& GUIStyleSelf(ScriptingObjectPtr self)
{
    return ScriptingGetNativeSelf<GUIStyle>(self);
}

void* GUIStyleInternalCreate(ScriptingObjectPtr)
{
    // Each record made here must come back through GUIStyleInternalDestroy, which lowers the count
    // and frees with the same memory label.
    ++s_GUIStyleLiveRecords;
    return KORVA_NEW(GUIStyle, kMemDefault)();
}

void GUIStyleInternalDestroy(void* record)
{
    // Null leaves before the count is touched, so destroying nothing keeps the count right.
    if (record == nullptr)
        return;
    --s_GUIStyleLiveRecords;
    KORVA_DELETE(static_cast<GUIStyle*>(record), kMemDefault);
}

// Indices outside border (0) .. overflow (3) give no record; the offset wrapper then raises on first use.
void* GUIStyleGetRectOffsetPtr(ScriptingObjectPtr self, int32_t index)
{
    GUIStyle& style = GUIStyleSelf(self);
    if (index < 0 || index >= GUIStyle::kOffsetCount)
        return nullptr;
    // The address points into the style record itself, so it is valid only while that style lives.
    return &style.offsets[index];
}

ScriptingStringPtr GUIStyleGetName(ScriptingObjectPtr self)
{
    return ScriptingStringNew(GUIStyleSelf(self).name.c_str());
}

// Zero means the width is not fixed: DrawGUIStyle then keeps the width of the position it is
// given.
float GUIStyleGetFixedWidth(ScriptingObjectPtr self)
{
    return GUIStyleSelf(self).fixedWidth;
}

float GUIStyleGetFixedHeight(ScriptingObjectPtr self)
{
    return GUIStyleSelf(self).fixedHeight;
}

bool GUIStyleGetStretchWidth(ScriptingObjectPtr self)
{
    return GUIStyleSelf(self).stretchWidth;
}

void GUIStyleSetStretchWidth(ScriptingObjectPtr self, bool value)
{
    GUIStyleSelf(self).stretchWidth = value;
}

bool GUIStyleGetStretchHeight(ScriptingObjectPtr self)
{
    return GUIStyleSelf(self).stretchHeight;
}

void GUIStyleSetDefaultFont(ScriptingObjectPtr font)
{
    // Only the instance ID is kept, so this variable holds no reference to the script object. A
    // null font clears the default.
    s_GUIStyleDefaultFont = font != nullptr ? GetInstanceIDFromScriptingWrapper(font) : kInstanceIDNone;
}

// Draws the style on repaint events of the scripts' display only: the other events lay out and handle input.
void GUIStyleInternalDraw(ScriptingObjectPtr self, const Rectf* position, ScriptingStringPtr text, ScriptingObjectPtr image,
                          bool isHover, bool isActive, bool on, bool hasKeyboardFocus)
{
    GUIState* state = GetScriptGUIState();
    // The state must be tested before its event is read. Without a renderer the call quietly draws
    // nothing.
    if (state == nullptr || s_GUIStyleBindingsRenderer == nullptr || position == nullptr ||
        state->currentEvent->type != kGUIEventRepaint)
        return;
    // The content's text, ended by a zero as drawing expects it.
    std::u16string content;
    // The copy goes by length because script text need not be read up to a zero. Null text leaves
    // the string empty, which drawing treats as having no text.
    if (text != nullptr)
        content.assign(ScriptingStringChars(text), static_cast<size_t>(ScriptingStringLength(text)));
    GUIStyleContent drawContent;
    // The pointer borrows the buffer of the local string, which must stay alive and unchanged
    // until DrawGUIStyle returns.
    drawContent.text = content.c_str();
    drawContent.image = image != nullptr ? GetInstanceIDFromScriptingWrapper(image) : kInstanceIDNone;
    GUIStyleDrawFlags flags;
    flags.isHover = isHover;
    flags.isActive = isActive;
    flags.on = on;
    flags.hasKeyboardFocus = hasKeyboardFocus;
    DrawGUIStyle(GUIStyleSelf(self), *state, *position, drawContent, flags, *s_GUIStyleBindingsRenderer);
}

void* GUIStyleStateInit(ScriptingObjectPtr)
{
    // Styles and style states share this counter: one of each gives 2, and freeing either gives 1.
    ++s_GUIStyleLiveRecords;
    return KORVA_NEW(GUIStyleState, kMemDefault)();
}

// Unlike GUIStyleInternalDestroy, this takes the wrapper and looks the record up, so the wrapper
// must still refer to it when called.
void GUIStyleStateCleanup(ScriptingObjectPtr self)
{
    --s_GUIStyleLiveRecords;
    KORVA_DELETE(&ScriptingGetNativeSelf<GUIStyleState>(self), kMemDefault);
}

// The casts erase the signatures, so the compiler cannot check a function against its script
// declaration. Change parameters on both sides together.
const ScriptingBinding kGUIStyleBindings[] = {
    {"KorvaEngine.GUIStyle::Internal_Create", reinterpret_cast<const void*>(&GUIStyleInternalCreate)},
    {"KorvaEngine.GUIStyle::Internal_Destroy", reinterpret_cast<const void*>(&GUIStyleInternalDestroy)},
    {"KorvaEngine.GUIStyle::GetRectOffsetPtr", reinterpret_cast<const void*>(&GUIStyleGetRectOffsetPtr)},
    {"KorvaEngine.GUIStyle::get_name", reinterpret_cast<const void*>(&GUIStyleGetName)},
    {"KorvaEngine.GUIStyle::get_fixedWidth", reinterpret_cast<const void*>(&GUIStyleGetFixedWidth)},
    {"KorvaEngine.GUIStyle::get_fixedHeight", reinterpret_cast<const void*>(&GUIStyleGetFixedHeight)},
    {"KorvaEngine.GUIStyle::get_stretchWidth", reinterpret_cast<const void*>(&GUIStyleGetStretchWidth)},
    {"KorvaEngine.GUIStyle::set_stretchWidth", reinterpret_cast<const void*>(&GUIStyleSetStretchWidth)},
    {"KorvaEngine.GUIStyle::get_stretchHeight", reinterpret_cast<const void*>(&GUIStyleGetStretchHeight)},
    {"KorvaEngine.GUIStyle::SetDefaultFont", reinterpret_cast<const void*>(&GUIStyleSetDefaultFont)},
    {"KorvaEngine.GUIStyle::Internal_Draw_Injected", reinterpret_cast<const void*>(&GUIStyleInternalDraw)},
    {"KorvaEngine.GUIStyleState::Init", reinterpret_cast<const void*>(&GUIStyleStateInit)},
    {"KorvaEngine.GUIStyleState::Cleanup", reinterpret_cast<const void*>(&GUIStyleStateCleanup)},
};
} // namespace

InstanceID GetGUIStyleDefaultFont()
{
    return s_GUIStyleDefaultFont;
}

int GetLiveGUIStyleRecordCount()
{
    return s_GUIStyleLiveRecords;
}

void SetGUIStyleBindingsRenderer(GUIStyleRenderer* renderer)
{
    s_GUIStyleBindingsRenderer = renderer;
}

void RegisterGUIStyleBindings()
{
    RegisterBindings(kGUIStyleBindings);
}
