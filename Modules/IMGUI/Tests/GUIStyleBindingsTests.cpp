// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The native side of the script styles: records made and freed through the bindings, offsets handed out in
// place, the style fields the layout reads, the window queries that answer an empty rectangle and the reports
// of a missing built-in font or skin.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Modules/IMGUI/GUIManager.h"
#include "Modules/IMGUI/GUIStyleBindings.h"
#include "Modules/IMGUI/GUIStyleDrawing.h"
#include "Modules/IMGUI/GUIStyleResources.h"
#include "Modules/IMGUI/IMGUIEventBindings.h"
#include "Modules/IMGUI/IMGUIModule.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Scripting/ScriptingBindings.h"
#include "Runtime/Serialize/Scripting/GUIStyleRecord.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Maps the full script name of a binding to its native function. The hook fills it during
// registration, and the tests then call the functions through it as the scripts would, with no
// script runtime in between.
std::map<std::string, const void*> s_GUIStyleBindingsSeen;

void GUIStyleBindingsRecord(const char* name, const void* function)
{
    s_GUIStyleBindingsSeen[name] = function;
}

// The caller supplies the function type and nothing checks the cast, so the type has to match the
// binding's signature exactly. An unregistered name gives null, which is why the tests assert the
// result before calling it.
template <typename Function> Function GUIStyleBindingsFind(const char* name)
{
    const auto found = s_GUIStyleBindingsSeen.find(name);
    return found != s_GUIStyleBindingsSeen.end() ? reinterpret_cast<Function>(const_cast<void*>(found->second)) : nullptr;
}

// A stand-in wrapper: the native pointer at the wrapper's cached-pointer offset.
struct GUIStyleBindingsWrapper
{
    // Two pointers of padding put the native pointer at byte 16 on a 64-bit build. The bindings
    // read it at a fixed offset, so the order and size of these fields must not change.
    void* header[2] = {};
    void* native = nullptr;
};

// Records the backgrounds the scripts' style drawing asks for; every texture exists.
class GUIStyleBindingsRenderer : public GUIStyleRenderer
{
public:
    std::vector<Rectf> backgrounds;

    bool TextureExists(InstanceID) override { return true; }
    Vector2f TextureSize(InstanceID) override { return Vector2f(8.0f, 8.0f); }
    GUITextLayout LayoutText(const GUIStyle&, const Rectf&, const char16_t*, float, const ColorRGBA32&, float) override
    {
        // An empty layout is enough, since these tests look at backgrounds and not at text.
        return GUITextLayout{};
    }
    void DrawTexture(const Rectf& rect, InstanceID, const ColorRGBA32&, const RectOffset&) override
    {
        backgrounds.push_back(rect);
    }
    void DrawText(const GUIStyle&, const Rectf&) override {}
    void SetClipMatrix(const Matrix4x4f&) override {}
};

class GUIStyleBindingsTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The hook has to be in place before the registration call that it records. Both run once
        // for the whole suite, and the map keeps its entries for all tests.
        AddBindingHook(&GUIStyleBindingsRecord);
        RegisterIMGUIBindings();
    }
};
} // namespace

TEST_F(GUIStyleBindingsTest, AStyleRecordHandsOutItsOffsetsAndFieldsAndIsFreedOnce)
{
    using Create = void* (*)(ScriptingObjectPtr);
    using Destroy = void (*)(void*);
    using OffsetPtr = void* (*)(ScriptingObjectPtr, int32_t);
    using ReadFloat = float (*)(ScriptingObjectPtr);
    using WriteBool = void (*)(ScriptingObjectPtr, bool);
    using ReadBool = bool (*)(ScriptingObjectPtr);
    const auto create = GUIStyleBindingsFind<Create>("KorvaEngine.GUIStyle::Internal_Create");
    const auto destroy = GUIStyleBindingsFind<Destroy>("KorvaEngine.GUIStyle::Internal_Destroy");
    const auto offsetPtr = GUIStyleBindingsFind<OffsetPtr>("KorvaEngine.GUIStyle::GetRectOffsetPtr");
    const auto fixedWidth = GUIStyleBindingsFind<ReadFloat>("KorvaEngine.GUIStyle::get_fixedWidth");
    const auto setStretch = GUIStyleBindingsFind<WriteBool>("KorvaEngine.GUIStyle::set_stretchWidth");
    const auto stretch = GUIStyleBindingsFind<ReadBool>("KorvaEngine.GUIStyle::get_stretchWidth");
    ASSERT_TRUE(create && destroy && offsetPtr && fixedWidth && setStretch && stretch);

    // The count covers the records of the whole process, so the test compares against the value
    // found at the start and not against 0.
    const int before = GetLiveGUIStyleRecordCount();
    GUIStyleBindingsWrapper wrapper;
    wrapper.native = create(nullptr);
    ASSERT_NE(wrapper.native, nullptr);
    EXPECT_EQ(GetLiveGUIStyleRecordCount(), before + 1);
    auto* record = static_cast<GUIStyle*>(wrapper.native);
    auto* self = reinterpret_cast<ScriptingObjectPtr>(&wrapper);
    for (int32_t index = 0; index < GUIStyle::kOffsetCount; ++index)
        EXPECT_EQ(offsetPtr(self, index), &record->offsets[index]) << index;
    // An index one past the end or below zero answers null instead of an address outside the
    // array.
    EXPECT_EQ(offsetPtr(self, GUIStyle::kOffsetCount), nullptr);
    EXPECT_EQ(offsetPtr(self, -1), nullptr);
    // The field is written natively and read through the binding. The stretch flag below goes both
    // ways through the bindings.
    record->fixedWidth = 12.5f;
    EXPECT_EQ(fixedWidth(self), 12.5f);
    setStretch(self, true);
    EXPECT_TRUE(stretch(self));
    destroy(wrapper.native);
    // Destroying null does nothing, so the count falls by one, back to where it began.
    destroy(nullptr);
    EXPECT_EQ(GetLiveGUIStyleRecordCount(), before);
}

TEST_F(GUIStyleBindingsTest, TheDefaultFontIsClearedByANullFontAndWindowsAreEmpty)
{
    using SetFont = void (*)(ScriptingObjectPtr);
    using WindowRect = void (*)(int32_t, Rectf*);
    const auto setFont = GUIStyleBindingsFind<SetFont>("KorvaEngine.GUIStyle::SetDefaultFont");
    const auto windowRect = GUIStyleBindingsFind<WindowRect>("KorvaEngine.GUILayoutUtility::Internal_GetWindowRect_Injected");
    ASSERT_TRUE(setFont && windowRect);
    setFont(nullptr);
    EXPECT_EQ(GetGUIStyleDefaultFont(), kInstanceIDNone);
    // The rectangle starts with values other than zero, so the check shows that the binding wrote
    // all four.
    Rectf rect(1.0f, 2.0f, 3.0f, 4.0f);
    windowRect(7, &rect);
    EXPECT_EQ(rect, Rectf(0.0f, 0.0f, 0.0f, 0.0f));
}

TEST_F(GUIStyleBindingsTest, AMissingBuiltinFontAndSkinAreReportedAndAnswerNull)
{
    using GetSkin = ScriptingObjectPtr (*)(int32_t);
    const auto getSkin = GUIStyleBindingsFind<GetSkin>("KorvaEngine.GUIUtility::Internal_GetDefaultSkin");
    ASSERT_NE(getSkin, nullptr);
    // Releases whatever an earlier test may have loaded, so that the lookups below start without a
    // cached font or skin.
    CleanupGUIStyleResources();
    LogCapture log;
    EXPECT_EQ(GetGUIDefaultFont(), nullptr);
    EXPECT_EQ(log.Messages(), "Couldn't load default font or font material!\n");
    // Clearing the capture lets the skin's message be compared without the font's in front of it.
    log.Clear();
    EXPECT_EQ(getSkin(0), nullptr);
    EXPECT_EQ(log.Messages(), "Failed to find default skin in editor resources!\n");
    EXPECT_EQ(GetGUIDefaultSkin(), nullptr);
}

TEST_F(GUIStyleBindingsTest, AStyleDrawsOnTheScriptsDisplayOnRepaintOnly)
{
    using Draw = void (*)(ScriptingObjectPtr, const Rectf*, ScriptingStringPtr, ScriptingObjectPtr, bool, bool, bool, bool);
    const auto draw = GUIStyleBindingsFind<Draw>("KorvaEngine.GUIStyle::Internal_Draw_Injected");
    ASSERT_NE(draw, nullptr);
    // The module has to run first because the GUI state used below belongs to the manager it
    // creates.
    StartIMGUIModule();
    GUIStyleBindingsRenderer renderer;
    // The bindings keep a pointer to this local renderer, so it is taken back before the test
    // ends.
    SetGUIStyleBindingsRenderer(&renderer);
    // The scripts' display is the one whose event was made current last: display 0 here, whatever ran before.
    GUIEventData* scriptEvent = CreateScriptGUIEvent(0);
    SetScriptGUIEventCurrent(scriptEvent);
    GUIState& state = GetGUIManagerPtr()->GetGUIState(0);
    // This refers to the display's current event itself, so changing its type below changes what
    // the draw binding sees.
    GUIEventData& event = *state.currentEvent;
    state.clipState.Begin(event);

    GUIStyle style;
    // The renderer reports every texture as existing, so the id just has to be set for a
    // background to be drawn.
    style.states[kGUIStyleStateNormal].background.instanceID = 42;
    GUIStyleBindingsWrapper wrapper;
    // The style lives on the stack and the wrapper merely points to it, so it must not go to the
    // destroy binding.
    wrapper.native = &style;
    auto* self = reinterpret_cast<ScriptingObjectPtr>(&wrapper);
    const Rectf box(10.0f, 10.0f, 200.0f, 60.0f);
    event.type = kGUIEventLayout;
    draw(self, &box, nullptr, nullptr, false, false, false, false);
    EXPECT_TRUE(renderer.backgrounds.empty());
    event.type = kGUIEventRepaint;
    draw(self, &box, nullptr, nullptr, false, false, false, false);
    // The size is asserted before the first element is read. A count of 1 also shows that the
    // layout call added nothing.
    ASSERT_EQ(renderer.backgrounds.size(), 1u);
    EXPECT_EQ(renderer.backgrounds[0], box);

    // Without a renderer nothing is drawn.
    SetGUIStyleBindingsRenderer(nullptr);
    draw(self, &box, nullptr, nullptr, false, false, false, false);
    EXPECT_EQ(renderer.backgrounds.size(), 1u);
    // The order matters: End still works on the event and on state owned by the manager, so it
    // comes before the script event and the module are torn down.
    state.clipState.End(event);
    DestroyScriptGUIEvent(scriptEvent);
    CleanupIMGUIModule();
}
