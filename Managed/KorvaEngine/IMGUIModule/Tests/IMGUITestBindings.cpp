// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/KorvaEngine/IMGUIModule/Tests/IMGUITestBindings.h"

#include "Managed/KorvaEngine/CoreModule/Rect.h"
#include "Managed/KorvaEngine/IMGUIModule/GUIEvents.h"
#include "Managed/KorvaEngine/IMGUIModule/IMGUIModule.h"
#include "Platform/Velmir/VelmirInternalCall.h"
#include "Platform/Velmir/VelmirRuntime.h"
#include "Platform/Velmir/VelmirString.h"

namespace IMGUITestBindings
{
// Stands in for the native side of the GUI script classes, with functions that read and write the
// shared variables below. Register adds those functions to the runtime by name and resets recorded
// values; after that a test sets an answer, runs script code and looks at what was recorded. A
// fake finds its record through a native pointer kept inside the script object. The records are
// owned by two vectors, so they outlive the script's own destroy calls until Release deletes them.
// The fixture ties this together: SetUp opens the module and registers, TearDown releases last.
std::vector<FakeGUIEvent*> s_FakeEvents;
// Also holds the records that back stand-alone offsets (see FakeOffsetCreate), so its size can
// exceed the number of styles created.
std::vector<FakeStyle*> s_FakeStyles;
// Gets one entry per Internal_SetNativeEvent call, in call order and with null kept, so a test can
// check both the last pointer and the number of switches.
std::vector<void*> s_NativeCurrent;
int s_ExitCalls = 0;
// Starts true, so a script that writes false leaves a visible trace.
bool s_Changed = true;
int s_GUIDepth = 0;
std::vector<FakeStyleDraw> s_StyleDraws;
std::string s_FakeCopyBuffer;
int s_ScreenWidth = 800;
int s_ScreenHeight = 600;
float s_PixelsPerPoint = 1.0f;
// Counts destroy calls, not deleted records: the memory stays until Release.
int s_FreedStyles = 0;
int s_FreedStates = 0;
void* s_DefaultFont = nullptr;
VelmirObject* s_DefaultSkin = nullptr;
KorvaEngine::Rect s_WindowRect(0.0f, 0.0f, 0.0f, 0.0f);
std::vector<std::pair<int32_t, KorvaEngine::Rect>> s_WindowMoves;

// Valid only for an event whose m_Ptr came from FakeCreate, since the cast checks nothing. The
// reference stays good until Release.
FakeGUIEvent& FakeOf(KorvaEngine::Event* event)
{
    return *static_cast<FakeGUIEvent*>(event->m_Ptr);
}

FakeStyle& FakeStyleOf(VelmirObject* style)
{
    // The native pointer is read from byte 16 of the script object, so the style class must keep
    // it at that position. An object at 0x1000 has its pointer read from 0x1010.
    return **reinterpret_cast<FakeStyle**>(reinterpret_cast<char*>(style) + 16);
}

namespace
{

void* FakeCreate(int32_t displayIndex)
{
    // Each record is allocated on its own because the script event keeps the raw address; growing
    // a vector of values would move the records and leave that address dangling.
    s_FakeEvents.push_back(new FakeGUIEvent{});
    s_FakeEvents.back()->displayIndex = displayIndex;
    return s_FakeEvents.back();
}
// Does nothing because s_FakeEvents owns the record; deleting it here would make Release delete it
// a second time.
void FakeDestroy(void*) {}
// Answers both get_type and get_rawType, so the two cannot differ in a test.
int32_t FakeType(KorvaEngine::Event* self)
{
    return FakeOf(self).type;
}
void FakeMouse(KorvaEngine::Event* self, KorvaEngine::Vector2* out)
{
    *out = FakeOf(self).mousePosition;
}
int32_t FakeModifiers(KorvaEngine::Event* self)
{
    return FakeOf(self).modifiers;
}
int32_t FakeKeyCode(KorvaEngine::Event* self)
{
    return FakeOf(self).keyCode;
}
char16_t FakeCharacter(KorvaEngine::Event* self)
{
    return FakeOf(self).character;
}
// Builds a string on each call. A command name that was never set is passed on as empty text, not
// as null.
VelmirString* FakeCommandName(KorvaEngine::Event* self)
{
    return VelmirStringNew(FakeOf(self).commandName.c_str());
}
void FakeSetDisplay(KorvaEngine::Event* self, int32_t display)
{
    FakeOf(self).displayIndex = display;
}
void FakeSetNative(void* pointer)
{
    s_NativeCurrent.push_back(pointer);
}
void FakeExitGUI()
{
    ++s_ExitCalls;
}
void FakeSetChanged(bool value)
{
    s_Changed = value;
}
int32_t FakeGUIDepth()
{
    return s_GUIDepth;
}
VelmirString* FakeGetCopyBuffer()
{
    return VelmirStringNew(s_FakeCopyBuffer.c_str());
}
void FakeSetCopyBuffer(VelmirString* value)
{
    // Null is stored as empty text, so a later read cannot tell the two apart.
    s_FakeCopyBuffer = value != nullptr ? VelmirStringToUTF8(value) : "";
}

// The offset record a style hands out is one row of its offsets; the RectOffset bindings read it in place.
int32_t* FakeSides(VelmirObject* offset)
{
    // Same position as in FakeStyleOf, but the pointer found there leads to four integers in the
    // order left, right, top, bottom, not to a FakeStyle.
    return static_cast<int32_t*>(*reinterpret_cast<void**>(reinterpret_cast<char*>(offset) + 16));
}
int32_t FakeLeft(VelmirObject* self)
{
    return FakeSides(self)[0];
}
int32_t FakeRight(VelmirObject* self)
{
    return FakeSides(self)[1];
}
int32_t FakeTop(VelmirObject* self)
{
    return FakeSides(self)[2];
}
int32_t FakeBottom(VelmirObject* self)
{
    return FakeSides(self)[3];
}
// The setters write straight into the row, so a change made through an offset taken from a style
// changes that style's record too.
void FakeSetLeft(VelmirObject* self, int32_t value)
{
    FakeSides(self)[0] = value;
}
void FakeSetRight(VelmirObject* self, int32_t value)
{
    FakeSides(self)[1] = value;
}
void FakeSetTop(VelmirObject* self, int32_t value)
{
    FakeSides(self)[2] = value;
}
void FakeSetBottom(VelmirObject* self, int32_t value)
{
    FakeSides(self)[3] = value;
}
// Sums the two sides on each call, so it follows the setters: left 3 and right 5 give 8.
int32_t FakeHorizontal(VelmirObject* self)
{
    return FakeSides(self)[0] + FakeSides(self)[1];
}
int32_t FakeVertical(VelmirObject* self)
{
    return FakeSides(self)[2] + FakeSides(self)[3];
}
// An offset without a style still needs four zeroed integers that something owns, so it borrows
// row 0 of a new FakeStyle.
void* FakeOffsetCreate()
{
    FakeStyle* holder = new FakeStyle{};
    s_FakeStyles.push_back(holder);
    // Points inside the holder, so it must not be deleted by itself; Release frees the whole
    // holder.
    return holder->offsets[0];
}
void FakeOffsetDestroy(void*) {}

void* FakeStyleCreate(VelmirObject*)
{
    s_FakeStyles.push_back(new FakeStyle{});
    return s_FakeStyles.back();
}
// The record is kept, so a test can still read it after the script has destroyed the style.
void FakeStyleDestroy(void*)
{
    ++s_FreedStyles;
}
void* FakeStyleOffset(VelmirObject* self, int32_t index)
{
    // The index picks one of four rows and must be 0 to 3. Index 2 gives the address 32 bytes
    // after row 0 (two rows of four 4-byte integers).
    return FakeStyleOf(self).offsets[index];
}
VelmirString* FakeStyleName(VelmirObject* self)
{
    return VelmirStringNew(FakeStyleOf(self).name.c_str());
}
float FakeFixedWidth(VelmirObject* self)
{
    return FakeStyleOf(self).fixedWidth;
}
float FakeFixedHeight(VelmirObject* self)
{
    return FakeStyleOf(self).fixedHeight;
}
bool FakeStretchWidth(VelmirObject* self)
{
    return FakeStyleOf(self).stretchWidth;
}
void FakeSetStretchWidth(VelmirObject* self, bool value)
{
    FakeStyleOf(self).stretchWidth = value;
}
bool FakeStretchHeight(VelmirObject* self)
{
    return FakeStyleOf(self).stretchHeight;
}
void FakeSetDefaultFont(void* font)
{
    s_DefaultFont = font;
}
void FakeStyleDrawCall(VelmirObject* self, const KorvaEngine::Rect* position, VelmirString* text, VelmirObject*, bool, bool, bool,
                       bool)
{
    // The rectangle's numbers are copied, so later changes to it do not alter the recording. Null
    // text is recorded as an empty string.
    s_StyleDraws.push_back({self, position->m_XMin, position->m_YMin, position->m_Width, position->m_Height,
                            text != nullptr ? VelmirStringToUTF8(text) : std::string()});
}
// One record shared by all style states; its address serves as the native pointer and its content
// is not read here.
int s_FakeStateRecord = 0;
void* FakeStateInit(VelmirObject*)
{
    return &s_FakeStateRecord;
}
void FakeStateCleanup(VelmirObject*)
{
    ++s_FreedStates;
}
int32_t FakeScreenWidth()
{
    return s_ScreenWidth;
}
int32_t FakeScreenHeight()
{
    return s_ScreenHeight;
}
float FakePixelsPerPoint()
{
    return s_PixelsPerPoint;
}
// The window id is ignored; the rectangle goes out through the pointer, as the _Injected bindings
// expect.
void FakeWindowRect(int32_t, KorvaEngine::Rect* out)
{
    *out = s_WindowRect;
}
void FakeMoveWindow(int32_t id, KorvaEngine::Rect* rect)
{
    s_WindowMoves.emplace_back(id, *rect);
}
VelmirObject* FakeDefaultSkin(int32_t)
{
    return s_DefaultSkin;
}
} // namespace

// Leaves s_FakeEvents and s_FakeStyles alone: they own their records, and clearing them here would
// lose the only list Release can free them from.
void Register()
{
    // The cast to a plain pointer drops the signature, so the compiler cannot check it. A fake's
    // parameters and result must match what the binding's caller passes and expects.
    const struct
    {
        const char* name;
        const void* function;
    } bindings[] = {
        {"KorvaEngine.Event::Internal_Create", reinterpret_cast<const void*>(&FakeCreate)},
        {"KorvaEngine.Event::Internal_Destroy", reinterpret_cast<const void*>(&FakeDestroy)},
        {"KorvaEngine.Event::get_type", reinterpret_cast<const void*>(&FakeType)},
        {"KorvaEngine.Event::get_rawType", reinterpret_cast<const void*>(&FakeType)},
        {"KorvaEngine.Event::get_mousePosition_Injected", reinterpret_cast<const void*>(&FakeMouse)},
        {"KorvaEngine.Event::get_modifiers", reinterpret_cast<const void*>(&FakeModifiers)},
        {"KorvaEngine.Event::get_keyCode", reinterpret_cast<const void*>(&FakeKeyCode)},
        {"KorvaEngine.Event::get_character", reinterpret_cast<const void*>(&FakeCharacter)},
        {"KorvaEngine.Event::get_commandName", reinterpret_cast<const void*>(&FakeCommandName)},
        {"KorvaEngine.Event::set_displayIndex", reinterpret_cast<const void*>(&FakeSetDisplay)},
        {"KorvaEngine.Event::Internal_SetNativeEvent", reinterpret_cast<const void*>(&FakeSetNative)},
        {"KorvaEngine.GUIUtility::Internal_ExitGUI", reinterpret_cast<const void*>(&FakeExitGUI)},
        {"KorvaEngine.GUIUtility::get_guiDepth", reinterpret_cast<const void*>(&FakeGUIDepth)},
        {"KorvaEngine.GUI::set_changed", reinterpret_cast<const void*>(&FakeSetChanged)},
        {"KorvaEngine.GUIUtility::get_systemCopyBuffer", reinterpret_cast<const void*>(&FakeGetCopyBuffer)},
        {"KorvaEngine.GUIUtility::set_systemCopyBuffer", reinterpret_cast<const void*>(&FakeSetCopyBuffer)},
        {"KorvaEngine.GUIUtility::get_pixelsPerPoint", reinterpret_cast<const void*>(&FakePixelsPerPoint)},
        {"KorvaEngine.Screen::get_width", reinterpret_cast<const void*>(&FakeScreenWidth)},
        {"KorvaEngine.Screen::get_height", reinterpret_cast<const void*>(&FakeScreenHeight)},
        {"KorvaEngine.RectOffset::InternalCreate", reinterpret_cast<const void*>(&FakeOffsetCreate)},
        {"KorvaEngine.RectOffset::InternalDestroy", reinterpret_cast<const void*>(&FakeOffsetDestroy)},
        {"KorvaEngine.RectOffset::get_left", reinterpret_cast<const void*>(&FakeLeft)},
        {"KorvaEngine.RectOffset::get_right", reinterpret_cast<const void*>(&FakeRight)},
        {"KorvaEngine.RectOffset::get_top", reinterpret_cast<const void*>(&FakeTop)},
        {"KorvaEngine.RectOffset::get_bottom", reinterpret_cast<const void*>(&FakeBottom)},
        {"KorvaEngine.RectOffset::set_left", reinterpret_cast<const void*>(&FakeSetLeft)},
        {"KorvaEngine.RectOffset::set_right", reinterpret_cast<const void*>(&FakeSetRight)},
        {"KorvaEngine.RectOffset::set_top", reinterpret_cast<const void*>(&FakeSetTop)},
        {"KorvaEngine.RectOffset::set_bottom", reinterpret_cast<const void*>(&FakeSetBottom)},
        {"KorvaEngine.RectOffset::get_horizontal", reinterpret_cast<const void*>(&FakeHorizontal)},
        {"KorvaEngine.RectOffset::get_vertical", reinterpret_cast<const void*>(&FakeVertical)},
        {"KorvaEngine.GUIStyle::Internal_Create", reinterpret_cast<const void*>(&FakeStyleCreate)},
        {"KorvaEngine.GUIStyle::Internal_Destroy", reinterpret_cast<const void*>(&FakeStyleDestroy)},
        {"KorvaEngine.GUIStyle::GetRectOffsetPtr", reinterpret_cast<const void*>(&FakeStyleOffset)},
        {"KorvaEngine.GUIStyle::get_name", reinterpret_cast<const void*>(&FakeStyleName)},
        {"KorvaEngine.GUIStyle::get_fixedWidth", reinterpret_cast<const void*>(&FakeFixedWidth)},
        {"KorvaEngine.GUIStyle::get_fixedHeight", reinterpret_cast<const void*>(&FakeFixedHeight)},
        {"KorvaEngine.GUIStyle::get_stretchWidth", reinterpret_cast<const void*>(&FakeStretchWidth)},
        {"KorvaEngine.GUIStyle::set_stretchWidth", reinterpret_cast<const void*>(&FakeSetStretchWidth)},
        {"KorvaEngine.GUIStyle::get_stretchHeight", reinterpret_cast<const void*>(&FakeStretchHeight)},
        {"KorvaEngine.GUIStyle::SetDefaultFont", reinterpret_cast<const void*>(&FakeSetDefaultFont)},
        {"KorvaEngine.GUIStyle::Internal_Draw_Injected", reinterpret_cast<const void*>(&FakeStyleDrawCall)},
        {"KorvaEngine.GUIStyleState::Init", reinterpret_cast<const void*>(&FakeStateInit)},
        {"KorvaEngine.GUIStyleState::Cleanup", reinterpret_cast<const void*>(&FakeStateCleanup)},
        {"KorvaEngine.GUILayoutUtility::Internal_GetWindowRect_Injected", reinterpret_cast<const void*>(&FakeWindowRect)},
        {"KorvaEngine.GUILayoutUtility::Internal_MoveWindow_Injected", reinterpret_cast<const void*>(&FakeMoveWindow)},
        {"KorvaEngine.GUIUtility::Internal_GetDefaultSkin", reinterpret_cast<const void*>(&FakeDefaultSkin)},
    };
    for (const auto& binding : bindings)
        VelmirAddInternalCall(binding.name, binding.function);
    // These values repeat the initial ones at the definitions above; change both together, or the
    // first test will start from a different state than later ones.
    s_NativeCurrent.clear();
    s_ExitCalls = 0;
    s_Changed = true;
    s_GUIDepth = 0;
    s_StyleDraws.clear();
    s_ScreenWidth = 800;
    s_ScreenHeight = 600;
    s_PixelsPerPoint = 1.0f;
    s_FreedStyles = 0;
    s_FreedStates = 0;
    s_DefaultFont = nullptr;
    // A skin from an earlier test belongs to that test's runtime, so its pointer must not carry
    // over.
    s_DefaultSkin = nullptr;
    s_WindowRect = KorvaEngine::Rect(0.0f, 0.0f, 0.0f, 0.0f);
    s_WindowMoves.clear();
}

void IMGUIScriptTest::SetUp()
{
    KorvaEngine::RegisterIMGUIModuleAssembly();
    CoreModuleTest::SetUp();
    // A failure here ends SetUp before Register and skips the test body, but TearDown still runs.
    ASSERT_NE(VelmirDomainAssemblyOpen(VelmirDomainGet(), KorvaEngine::kIMGUIModuleAssembly), nullptr);
    Register();
}

void IMGUIScriptTest::TearDown()
{
    // Done while the runtime is still up, so that no current event is left referring to a record
    // Release is about to delete.
    KorvaEngine::Event::set_current(nullptr);
    CoreModuleTest::TearDown();
    // Comes last, so script objects that still hold record addresses during the base tear-down do
    // not point at freed memory.
    Release();
}

KorvaEngine::Event* IMGUIScriptTest::MakeCurrentEvent(int32_t type)
{
    auto* event = static_cast<KorvaEngine::Event*>(VelmirObjectNew(KorvaEngine::GetIMGUIModuleClasses().event));
    // Must come before FakeOf, which follows the native pointer that construction obtains.
    event->Construct();
    FakeOf(event).type = type;
    KorvaEngine::Event::set_current(event);
    return event;
}

void Release()
{
    for (FakeGUIEvent* event : s_FakeEvents)
        delete event;
    // Emptying the list makes a second Release harmless.
    s_FakeEvents.clear();
    for (FakeStyle* style : s_FakeStyles)
        delete style;
    s_FakeStyles.clear();
}
} // namespace IMGUITestBindings
