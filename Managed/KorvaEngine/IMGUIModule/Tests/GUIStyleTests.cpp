// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The script styles and skins over stand-in style bindings: cached offset wrappers over the native record,
// release of the native records by finalisation, the new skin's contents and making a skin current.
#include "Managed/KorvaEngine/IMGUIModule/GUIStyles.h"

#include <gtest/gtest.h>

#include "Managed/KorvaEngine/CoreModule/RectOffset.h"
#include "Managed/KorvaEngine/IMGUIModule/GUIEvents.h"
#include "Managed/KorvaEngine/IMGUIModule/GUILayout.h"
#include "Managed/KorvaEngine/IMGUIModule/IMGUIModule.h"
#include "Managed/KorvaEngine/IMGUIModule/Tests/IMGUITestBindings.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirInternalCall.h"
#include "Platform/Velmir/VelmirString.h"

namespace GUIStyleTests
{
namespace
{
using IMGUITestBindings::FakeStyleOf;
using KorvaEngine::GUISkin;
using KorvaEngine::GUIStyle;
using KorvaEngine::GUIStyleState;

// Stands in for the engine's creation call and leaves the object untouched, so a skin built here
// gets no native object from it.
void GUIStyleTestsCreateScriptableObject(VelmirObject*) {}

class GUIStyleTest : public IMGUITestBindings::IMGUIScriptTest
{
protected:
    static GUIStyle* NewStyle()
    {
        // Allocation and construction are two steps: VelmirObjectNew only yields an object of the
        // class, and Construct then gives the style the native record that FakeStyleOf looks up.
        auto* style = static_cast<GUIStyle*>(VelmirObjectNew(KorvaEngine::GetIMGUIModuleClasses().guiStyle));
        style->Construct();
        return style;
    }
    static GUISkin* NewSkin()
    {
        VelmirAddInternalCall("KorvaEngine.ScriptableObject::CreateScriptableObject",
                              reinterpret_cast<const void*>(&GUIStyleTestsCreateScriptableObject));
        auto* skin = static_cast<GUISkin*>(VelmirObjectNew(KorvaEngine::GetIMGUIModuleClasses().guiSkin));
        skin->Construct();
        return skin;
    }
};
} // namespace

TEST_F(GUIStyleTest, MarginAndPaddingAreOneWrapperEachOverTheStyleOwnOffsets)
{
    GUIStyle* style = NewStyle();
    // Index 0 is the left edge and index 3 the bottom one. Different values in different slots of
    // the two records show a mix-up of margin and padding, or of the edges.
    FakeStyleOf(style).offsets[KorvaEngine::kGUIStyleOffsetMargin][0] = 3;
    FakeStyleOf(style).offsets[KorvaEngine::kGUIStyleOffsetPadding][3] = 9;
    KorvaEngine::RectOffset* margin = style->get_margin();
    // Equal pointers from two calls show that the wrapper is cached; a fresh wrapper on each call
    // would also compare unequal here.
    EXPECT_EQ(style->get_margin(), margin);
    EXPECT_EQ(style->get_padding(), style->get_padding());
    EXPECT_NE(style->get_padding(), margin);
    EXPECT_EQ(margin->get_left(), 3);
    EXPECT_EQ(style->get_padding()->get_bottom(), 9);
    // The wrapper writes through to the style's record and never frees it.
    margin->set_right(5);
    // Right is index 1, so the 5 set through the wrapper has to appear in the margin record of the
    // style itself, not in a copy.
    EXPECT_EQ(FakeStyleOf(style).offsets[KorvaEngine::kGUIStyleOffsetMargin][1], 5);
    EXPECT_EQ(margin->m_SourceStyle, style);
}

TEST_F(GUIStyleTest, FinalisingAStyleFreesItsRecordOnce)
{
    GUIStyle* style = NewStyle();
    GUIStyle::Finalize(style);
    // The first call nulls m_Ptr, and the second has to take that as already released; freeing
    // again would bring the counter to 2.
    GUIStyle::Finalize(style);
    EXPECT_EQ(IMGUITestBindings::s_FreedStyles, 1);
    EXPECT_EQ(style->m_Ptr, nullptr);
}

TEST_F(GUIStyleTest, OnlyAFreeStandingStateFreesItsRecord)
{
    // No source style is set on this state, so it owns its record and finalising it must free that
    // record.
    auto* free = static_cast<GUIStyleState*>(VelmirObjectNew(KorvaEngine::GetIMGUIModuleClasses().guiStyleState));
    free->Construct();
    ASSERT_NE(free->m_Ptr, nullptr);
    GUIStyleState::Finalize(free);
    EXPECT_EQ(IMGUITestBindings::s_FreedStates, 1);
    EXPECT_EQ(free->m_Ptr, nullptr);

    auto* owned = static_cast<GUIStyleState*>(VelmirObjectNew(KorvaEngine::GetIMGUIModuleClasses().guiStyleState));
    owned->Construct();
    // The source style is set by hand after Construct, so the state still has a record but counts
    // as part of a style. Finalising it must then leave the record alone.
    owned->m_SourceStyle = NewStyle();
    GUIStyleState::Finalize(owned);
    // The count of 1 still comes from the free-standing state above; the owned one adds nothing.
    EXPECT_EQ(IMGUITestBindings::s_FreedStates, 1);
    EXPECT_NE(owned->m_Ptr, nullptr);
}

TEST_F(GUIStyleTest, ANewSkinHasOneEmptyCustomStyleAndDefaultSelectionSettings)
{
    GUISkin* skin = NewSkin();
    ASSERT_NE(skin->m_CustomStyles, nullptr);
    ASSERT_EQ(VelmirArrayGetLength(skin->m_CustomStyles), 1u);
    // The array holds references, so the address of element 0 is read as a pointer to a GUIStyle
    // pointer. The slot exists but is null, which is different from an array of length 0.
    EXPECT_EQ(*static_cast<GUIStyle**>(VelmirArrayAddressAt(skin->m_CustomStyles, sizeof(GUIStyle*), 0)), nullptr);
    EXPECT_EQ(skin->m_Styles, nullptr);
    const KorvaEngine::TextSelectionSettings& settings = *skin->m_Settings;
    EXPECT_TRUE(settings.doubleClickSelectsWord);
    EXPECT_TRUE(settings.tripleClickSelectsLine);
    EXPECT_EQ(settings.cursorFlashSpeed, -1.0f);
    EXPECT_EQ(settings.cursorColor.r, 1.0f);
    // Red is 0.5 and blue 1.0, so swapped colour channels would fail here.
    EXPECT_EQ(settings.selectionColor.r, 0.5f);
    EXPECT_EQ(settings.selectionColor.b, 1.0f);
}

TEST_F(GUIStyleTest, MakingASkinWithoutFontCurrentClearsTheDefaultFont)
{
    GUISkin* skin = NewSkin();
    // Only the address matters. Starting from a non-null font makes the clearing visible, as a
    // null one would look the same before and after.
    int previousFont = 0;
    IMGUITestBindings::s_DefaultFont = &previousFont;
    skin->MakeCurrent();
    EXPECT_EQ(GUISkin::current, skin);
    EXPECT_EQ(IMGUITestBindings::s_DefaultFont, nullptr);
}

TEST_F(GUIStyleTest, TheSharedEmptyStyleAndTheSpaceStyleAreMadeOnce)
{
    GUIStyle* none = GUIStyle::get_none();
    EXPECT_EQ(GUIStyle::get_none(), none);
    EXPECT_TRUE(GUIStyle::showKeyboardFocus);

    GUIStyle* space = KorvaEngine::GUILayoutUtility::get_spaceStyle();
    // The shared style is changed on purpose: the next get_spaceStyle call must return the same
    // object with stretchWidth set back to false, so the reset happens on each call and not just
    // at creation.
    FakeStyleOf(space).stretchWidth = true;
    EXPECT_EQ(KorvaEngine::GUILayoutUtility::get_spaceStyle(), space);
    EXPECT_FALSE(FakeStyleOf(space).stretchWidth);
}

TEST_F(GUIStyleTest, TheTextFormNamesTheStyle)
{
    GUIStyle* style = NewStyle();
    FakeStyleOf(style).name = "box";
    EXPECT_EQ(VelmirStringToUTF8(style->ToString()), "GUIStyle 'box'");
}
} // namespace GUIStyleTests

namespace GUIStyleTests
{
TEST_F(GUIStyleTest, ANullSkinIsReplacedByTheDefaultSkinOnlyWhenItIsASkin)
{
    GUISkin* skin = NewSkin();
    IMGUITestBindings::s_DefaultSkin = skin;
    KorvaEngine::GUI::DoSetSkin(nullptr);
    EXPECT_EQ(KorvaEngine::GUI::s_Skin, skin);
    EXPECT_EQ(GUISkin::current, skin);

    // An answer of another class is no skin: nothing is made current.
    GUISkin::current = nullptr;
    // A style is a live managed object, so a null check alone would let it through; the answer has
    // to be tested by its class before it is used as a skin.
    IMGUITestBindings::s_DefaultSkin = NewStyle();
    KorvaEngine::GUI::DoSetSkin(nullptr);
    EXPECT_EQ(KorvaEngine::GUI::s_Skin, nullptr);
    EXPECT_EQ(GUISkin::current, nullptr);
    IMGUITestBindings::s_DefaultSkin = nullptr;
}

TEST_F(GUIStyleTest, APassBeginsWithTheDefaultSkin)
{
    // Two skins are made, this one as the default and another as the leftover, so the pointer
    // comparison below tells which of them the pass starts with.
    GUISkin* skin = NewSkin();
    IMGUITestBindings::s_DefaultSkin = skin;
    // A skin the previous pass set is dropped.
    KorvaEngine::GUI::s_Skin = NewSkin();
    KorvaEngine::GUIUtility::BeginGUI(0, 42, 0);
    EXPECT_EQ(KorvaEngine::GUI::s_Skin, skin);
    EXPECT_EQ(GUISkin::current, skin);
    IMGUITestBindings::s_DefaultSkin = nullptr;
}

TEST_F(GUIStyleTest, ABoxDrawsTheSkinsBoxStyleOnRepaintOnly)
{
    GUISkin* skin = NewSkin();
    skin->m_box = NewStyle();
    KorvaEngine::GUI::s_Skin = skin;
    // A depth of 1 stands for being inside a GUI pass; outside one, asking for the current skin
    // raises an exception.
    IMGUITestBindings::s_GUIDepth = 1;
    const KorvaEngine::Rect box(10.0f, 10.0f, 200.0f, 60.0f);
    MakeCurrentEvent(KorvaEngine::kGUIEventKindLayout);
    KorvaEngine::GUI::Box(box, VelmirStringNew("GUI"));
    // The Layout event must leave the draw list empty, so the single entry counted further down
    // can only come from the Repaint call.
    EXPECT_TRUE(IMGUITestBindings::s_StyleDraws.empty());

    MakeCurrentEvent(KorvaEngine::kGUIEventKindRepaint);
    KorvaEngine::GUI::Box(box, VelmirStringNew("GUI"));
    ASSERT_EQ(IMGUITestBindings::s_StyleDraws.size(), 1u);
    const IMGUITestBindings::FakeStyleDraw& draw = IMGUITestBindings::s_StyleDraws[0];
    // The draw must name the very style object placed in m_box and carry the rectangle and text
    // unchanged, with no margin or padding applied to the position.
    EXPECT_EQ(draw.style, skin->m_box);
    EXPECT_EQ(draw.x, 10.0f);
    EXPECT_EQ(draw.y, 10.0f);
    EXPECT_EQ(draw.width, 200.0f);
    EXPECT_EQ(draw.height, 60.0f);
    EXPECT_EQ(draw.text, "GUI");
    KorvaEngine::GUI::s_Skin = nullptr;
}
} // namespace GUIStyleTests
