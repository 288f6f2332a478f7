// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Stand-in native bindings for the immediate-mode GUI's script side: events, the frame entry points, styles
// (with their offsets), the screen and the window queries. Each fake records what the tests look at.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Managed/KorvaEngine/CoreModule/Rect.h"
#include "Managed/KorvaEngine/CoreModule/Tests/CoreModuleTestWorld.h"
#include "Managed/KorvaEngine/CoreModule/Vector2.h"

struct VelmirObject;

namespace KorvaEngine
{
struct Event;
}

namespace IMGUITestBindings
{
// The stand-in native event: the fields the bindings read.
struct FakeGUIEvent
{
    int32_t type = 11;
    KorvaEngine::Vector2 mousePosition{};
    int32_t modifiers = 0;
    int32_t keyCode = 0;
    int32_t displayIndex = 0;
    char16_t character = 0;
    std::string commandName;
};

// The stand-in native style: the fields the bindings read, and its four offsets (left, right, top, bottom).
struct FakeStyle
{
    std::string name;
    int32_t offsets[4][4] = {};
    float fixedWidth = 0.0f;
    float fixedHeight = 0.0f;
    bool stretchWidth = false;
    bool stretchHeight = false;
};

// One style drawing the scripts asked for.
struct FakeStyleDraw
{
    VelmirObject* style = nullptr;
    float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;
    std::string text;
};

extern std::vector<FakeGUIEvent*> s_FakeEvents;
extern std::vector<FakeStyleDraw> s_StyleDraws;
extern std::vector<FakeStyle*> s_FakeStyles;
extern std::vector<void*> s_NativeCurrent;
extern int s_ExitCalls;
extern bool s_Changed;
extern int s_GUIDepth;
extern std::string s_FakeCopyBuffer;
extern int s_ScreenWidth;
extern int s_ScreenHeight;
extern float s_PixelsPerPoint;
extern int s_FreedStyles;
extern int s_FreedStates;
extern void* s_DefaultFont;
extern VelmirObject* s_DefaultSkin;    // what the default-skin query answers; GC-visible only while a test holds it
extern KorvaEngine::Rect s_WindowRect; // what the window-rectangle query answers for every id
// Each window move the layout asked for: the id and the rectangle.
extern std::vector<std::pair<int32_t, KorvaEngine::Rect>> s_WindowMoves;

FakeGUIEvent& FakeOf(KorvaEngine::Event* event);
/// Registers every stand-in and resets what they recorded (screen 800 × 600, one pixel per point).
void Register();
/// Frees the stand-in events and styles.
void Release();
/// The stand-in record behind a script style.
FakeStyle& FakeStyleOf(VelmirObject* style);

// A fresh runtime with "KorvaEngine.IMGUIModule.dll" open over the stand-ins.
class IMGUIScriptTest : public CoreModuleTests::CoreModuleTest
{
protected:
    void SetUp() override;
    void TearDown() override;
    /// A new script event of that type, made current.
    static KorvaEngine::Event* MakeCurrentEvent(int32_t type);
};
} // namespace IMGUITestBindings
