// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Automatic layout over stand-in style bindings: the size and placement sweeps of groups and scroll groups,
// the options, the per-id layout states, and the layout the GUI frame entries run.
#include "Managed/KorvaEngine/IMGUIModule/GUILayout.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "Managed/KorvaEngine/CoreModule/Rect.h"
#include "Managed/KorvaEngine/CoreModule/RectOffset.h"
#include "Managed/KorvaEngine/CoreModule/Tests/CoreModuleTestWorld.h"
#include "Managed/KorvaEngine/IMGUIModule/GUIEvents.h"
#include "Managed/KorvaEngine/IMGUIModule/GUIStyles.h"
#include "Managed/KorvaEngine/IMGUIModule/IMGUIModule.h"
#include "Managed/KorvaEngine/IMGUIModule/Tests/IMGUITestBindings.h"
#include "Platform/Velmir/BaseLibrary/VelmirCollections.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirString.h"

namespace GUILayoutTests
{
namespace
{
using IMGUITestBindings::FakeStyleOf;
using KorvaEngine::GUILayoutEntry;
using KorvaEngine::GUILayoutGroup;
using KorvaEngine::GUILayoutUtility;
using KorvaEngine::GUIScrollGroup;
using KorvaEngine::GUIStyle;
using KorvaEngine::kGUIEventKindLayout;
using KorvaEngine::kGUIEventKindRepaint;

// The order is left, right, top, bottom, so the brace lists in the tests read that way: {0, 4, 0,
// 0} is a right edge of 4. Edges left out are 0.
struct Sides
{
    int32_t left, right, top, bottom;
};

// Builders for the objects under test. The style, entry and group builders allocate the managed
// object and run its Construct before a field is touched, so values set afterwards are not
// overwritten by the constructor.
class GUILayoutTest : public IMGUITestBindings::IMGUIScriptTest
{
protected:
    static GUIStyle* NewStyle(Sides margin = {}, Sides padding = {})
    {
        auto* style = static_cast<GUIStyle*>(VelmirObjectNew(KorvaEngine::GetIMGUIModuleClasses().guiStyle));
        style->Construct();
        IMGUITestBindings::FakeStyle& record = FakeStyleOf(style);
        // The offset kind picks the row of the record and the edge picks the column, which keeps
        // the two sets of sides apart.
        for (const auto& [index, sides] :
             {std::pair{KorvaEngine::kGUIStyleOffsetMargin, margin}, std::pair{KorvaEngine::kGUIStyleOffsetPadding, padding}})
        {
            record.offsets[index][0] = sides.left;
            record.offsets[index][1] = sides.right;
            record.offsets[index][2] = sides.top;
            record.offsets[index][3] = sides.bottom;
        }
        return style;
    }
    // The heights come last and default to a fixed 10, so tests of the width sweep can leave them
    // out. Without a style the entry takes part with no margins.
    static GUILayoutEntry* NewEntry(float minW, float maxW, GUIStyle* style = nullptr, float minH = 10.0f, float maxH = 10.0f)
    {
        auto* entry = static_cast<GUILayoutEntry*>(VelmirObjectNew(KorvaEngine::GetIMGUIModuleClasses().guiLayoutEntry));
        entry->Construct(minW, maxW, minH, maxH, style);
        return entry;
    }
    static GUILayoutGroup* NewGroup(bool vertical)
    {
        auto* group = static_cast<GUILayoutGroup*>(VelmirObjectNew(KorvaEngine::GetIMGUIModuleClasses().guiLayoutGroup));
        group->Construct();
        group->isVertical = vertical;
        return group;
    }
    static VelmirObject* Boxed(float value) { return VelmirValueBox(VelmirGetCorlibClass(kVelmirCorlibSingle), &value); }
    // Builds the managed array that ApplyOptions takes and keeps the order of the list, which
    // matters because later options act on what earlier ones have set. The element size is that of
    // a reference, since option is a pointer, and not that of the LayoutOption object.
    static VelmirArray* Options(std::initializer_list<KorvaEngine::LayoutOption*> options)
    {
        VelmirArray* array = VelmirArrayNew(KorvaEngine::GetIMGUIModuleClasses().layoutOption, options.size());
        size_t i = 0;
        for (KorvaEngine::LayoutOption* option : options)
            *static_cast<KorvaEngine::LayoutOption**>(VelmirArrayAddressAt(array, sizeof(option), i++)) = option;
        return array;
    }
};
} // namespace

TEST_F(GUILayoutTest, AnEmptyGroupSpansItsPadding)
{
    GUILayoutGroup* group = NewGroup(true);
    // With no children only the padding is left: 4 + 6 = 10 across and 2 + 3 = 5 down. Minimum and
    // maximum agree because nothing in the group can grow.
    group->set_style(NewStyle({}, {4, 6, 2, 3}));
    group->CalcWidth();
    group->CalcHeight();
    EXPECT_EQ(group->minWidth, 10.0f);
    EXPECT_EQ(group->maxWidth, 10.0f);
    EXPECT_EQ(group->minHeight, 5.0f);
    EXPECT_EQ(group->maxHeight, 5.0f);
}

TEST_F(GUILayoutTest, TheGapBetweenTwoChildrenIsTheLargerMargin)
{
    GUILayoutGroup* row = NewGroup(false);
    row->spacing = 2.0f;
    row->Add(NewEntry(50.0f, 50.0f, NewStyle({0, 4, 0, 0})));
    row->Add(NewEntry(50.0f, 50.0f, NewStyle({6, 0, 0, 0})));
    row->CalcWidth();
    // 50 + 50, the spacing of 2, and 6 as the larger of the facing margins 4 and 6. Adding both
    // margins would give 112.
    EXPECT_EQ(row->childMinWidth, 108.0f);
    EXPECT_EQ(row->childMaxWidth, 108.0f);
}

// The three cases cover the ways a row shares out its width: more than the maximum without
// stretch, more than the maximum with stretch, and a width between minimum and maximum.
TEST_F(GUILayoutTest, ChildrenGrowToTheirMaximumThenByStretchWeight)
{
    struct Case
    {
        int32_t firstStretch;
        float width;
        float firstWidth, secondWidth;
    };
    // At 300 nobody stretches, so both children stop at 100 and the other 100 stays unused. At 400
    // the surplus over 200 goes to the only weighted child: 100 + 200 = 300. At 150 the row is
    // halfway between 100 and 200, so each child is halfway through its own range: 50 + 25 = 75.
    for (const Case& c : {Case{0, 300.0f, 100.0f, 100.0f}, Case{1, 400.0f, 300.0f, 100.0f}, Case{0, 150.0f, 75.0f, 75.0f}})
    {
        GUILayoutGroup* row = NewGroup(false);
        GUILayoutEntry* first = NewEntry(50.0f, 100.0f);
        GUILayoutEntry* second = NewEntry(50.0f, 100.0f);
        row->Add(first);
        row->Add(second);
        // Set before CalcWidth, because that sweep gathers the children's stretch weights for the
        // later SetHorizontal.
        first->stretchWidth = c.firstStretch;
        row->CalcWidth();
        EXPECT_EQ(row->childMinWidth, 100.0f);
        EXPECT_EQ(row->childMaxWidth, 200.0f);
        row->SetHorizontal(0.0f, c.width);
        EXPECT_EQ(first->rect.m_Width, c.firstWidth) << c.width;
        EXPECT_EQ(second->rect.m_Width, c.secondWidth) << c.width;
        // With neither spacing nor margins the second child starts exactly where the first one
        // ends.
        EXPECT_EQ(second->rect.m_XMin, c.firstWidth) << c.width;
    }
}

// The two inputs are needed together. Rounding halves up would also turn 3.5 into 4 but would turn
// 2.5 into 3, and cutting off the fraction would turn 3.5 into 3.
TEST_F(GUILayoutTest, PlacementsRoundHalvesToEven)
{
    for (const auto& [x, placed] : {std::pair{2.5f, 2.0f}, std::pair{3.5f, 4.0f}})
    {
        GUILayoutGroup* row = NewGroup(false);
        GUILayoutEntry* child = NewEntry(10.0f, 10.0f);
        row->Add(child);
        row->CalcWidth();
        row->SetHorizontal(x, 10.0f);
        EXPECT_EQ(child->rect.m_XMin, placed) << x;
    }
}

// The option on one axis decides what CalcWidth does with the children's horizontal margins. The
// group has no style in either half, so the difference comes from the option alone.
TEST_F(GUILayoutTest, AWidthOptionKeepsMarginsAsideAHeightOptionMakesThemPadding)
{
    GUILayoutGroup* fixedWidth = NewGroup(true);
    fixedWidth->ApplyOptions(Options({KorvaEngine::LayoutOptions::Width(100.0f)}));
    EXPECT_TRUE(fixedWidth->widthOptionGiven);
    EXPECT_FALSE(fixedWidth->heightOptionGiven);
    fixedWidth->Add(NewEntry(50.0f, 50.0f, NewStyle({5, 7, 0, 0})));
    fixedWidth->CalcWidth();
    // The child's margins of 5 and 7 are handed on as the group's own margins, and the group's
    // width is exactly the 100 asked for. The fixed width also leaves no stretch.
    EXPECT_EQ(fixedWidth->layoutMargin->get_left(), 5);
    EXPECT_EQ(fixedWidth->layoutMargin->get_right(), 7);
    EXPECT_EQ(fixedWidth->minWidth, 100.0f);
    EXPECT_EQ(fixedWidth->stretchWidth, 0);

    GUILayoutGroup* fixedHeight = NewGroup(true);
    fixedHeight->ApplyOptions(Options({KorvaEngine::LayoutOptions::Height(40.0f)}));
    EXPECT_TRUE(fixedHeight->heightOptionGiven);
    fixedHeight->Add(NewEntry(50.0f, 50.0f, NewStyle({5, 7, 0, 0})));
    fixedHeight->CalcWidth();
    // Here the margins move inside the group: nothing is left outside, and the minimum becomes 50
    // + 5 + 7 = 62.
    EXPECT_EQ(fixedHeight->layoutMargin->get_left(), 0);
    EXPECT_EQ(fixedHeight->layoutMargin->get_right(), 0);
    EXPECT_EQ(fixedHeight->minWidth, 62.0f);
    // CalcHeight has not run, so the 40 comes straight from applying the option.
    EXPECT_EQ(fixedHeight->minHeight, 40.0f);
}

TEST_F(GUILayoutTest, SizeOptionsKeepTheRangeOrderedAndEndStretching)
{
    auto option = [](int32_t kind, float value)
    { return KorvaEngine::LayoutOption::New(kind, VelmirValueBox(VelmirGetCorlibClass(kVelmirCorlibSingle), &value)); };
    // A stretch weight is boxed as an Int32, while the sizes are boxed as Single.
    int32_t weight = 3;
    GUILayoutEntry* entry = NewEntry(0.0f, 0.0f);
    entry->stretchWidth = 1;
    entry->stretchHeight = 1;
    // Options act in array order, and the latest one wins a conflict. The minimum of 30 comes
    // first, then the maximum of 20 pulls it down, which leaves 20..20 and clears the width's
    // stretch. The minimum height of 50 lifts the maximum from 10 to 50, and the weight of 3
    // replaces the old stretch of 1.
    entry->ApplyOptions(
        Options({option(KorvaEngine::kLayoutOptionMinWidth, 30.0f), option(KorvaEngine::kLayoutOptionMaxWidth, 20.0f),
                 option(KorvaEngine::kLayoutOptionMinHeight, 50.0f),
                 KorvaEngine::LayoutOption::New(KorvaEngine::kLayoutOptionStretchHeight,
                                                VelmirValueBox(VelmirGetCorlibClass(kVelmirCorlibInt32), &weight))}));
    EXPECT_EQ(entry->minWidth, 20.0f);
    EXPECT_EQ(entry->maxWidth, 20.0f);
    EXPECT_EQ(entry->stretchWidth, 0);
    EXPECT_EQ(entry->minHeight, 50.0f);
    EXPECT_EQ(entry->maxHeight, 50.0f);
    EXPECT_EQ(entry->stretchHeight, 3);
    // A null array is accepted and leaves the earlier sizes as they are.
    entry->ApplyOptions(nullptr);
    EXPECT_EQ(entry->minWidth, 20.0f);
}

TEST_F(GUILayoutTest, AScrollGroupLaysWideContentOutInFullAndKeepsItsOwnWidth)
{
    auto* scroll = static_cast<GUIScrollGroup*>(VelmirObjectNew(KorvaEngine::GetIMGUIModuleClasses().guiScrollGroup));
    scroll->Construct();
    EXPECT_TRUE(scroll->allowHorizontalScroll);
    GUILayoutEntry* content = NewEntry(500.0f, 500.0f);
    scroll->Add(content);
    scroll->CalcWidth();
    // The sweep keeps the content's real minimum of 500 aside in calcMinWidth and lowers the
    // group's own minimum to 32. A parent may therefore make the group narrower than its content.
    EXPECT_EQ(scroll->calcMinWidth, 500.0f);
    EXPECT_EQ(scroll->minWidth, 32.0f);
    // 300 is less than the 500 kept by CalcWidth, so the horizontal bar is needed. The content is
    // placed at its full 500, which becomes the client width, and the group's rectangle goes back
    // to the 300 it was given.
    scroll->SetHorizontal(0.0f, 300.0f);
    EXPECT_TRUE(scroll->needsHorizontalScrollbar);
    EXPECT_EQ(content->rect.m_Width, 500.0f);
    EXPECT_EQ(scroll->rect.m_Width, 300.0f);
    EXPECT_EQ(scroll->clientWidth, 500.0f);
}

TEST_F(GUILayoutTest, AnEmptyTopLevelLaysOutToNothing)
{
    MakeCurrentEvent(kGUIEventKindLayout);
    GUILayoutUtility::BeginLayout(5);
    GUILayoutGroup* top = GUILayoutUtility::get_currentState()->topLevel;
    // The size is capped at the group's maximum, and without children that maximum is 0 on both
    // axes, however large the screen is.
    GUILayoutUtility::PerformLayout();
    EXPECT_EQ(top->rect.m_Width, 0.0f);
    EXPECT_EQ(top->rect.m_Height, 0.0f);
}

// Groups are built on the Layout event and found again by the events that follow it, so the
// rectangles worked out during Layout are still there for Repaint.
TEST_F(GUILayoutTest, ALayoutEventGivesTheIdFreshGroupsOtherEventsReuseThem)
{
    MakeCurrentEvent(kGUIEventKindLayout);
    GUILayoutUtility::BeginLayout(5);
    GUILayoutGroup* top = GUILayoutUtility::get_currentState()->topLevel;
    GUILayoutUtility::BeginLayout(6);
    EXPECT_NE(GUILayoutUtility::get_currentState()->topLevel, top);

    MakeCurrentEvent(kGUIEventKindRepaint);
    // Id 6 was current until here, so getting the same group back shows that it was kept under id
    // 5 and not merely left selected.
    GUILayoutUtility::BeginLayout(5);
    EXPECT_EQ(GUILayoutUtility::get_currentState()->topLevel, top);
    MakeCurrentEvent(kGUIEventKindLayout);
    GUILayoutUtility::BeginLayout(5);
    EXPECT_NE(GUILayoutUtility::get_currentState()->topLevel, top);
}

TEST_F(GUILayoutTest, EndingAPassLaysOutOnlyOnLayoutEventsAndReselectsTheBehaviourState)
{
    for (const int32_t type : {kGUIEventKindRepaint, kGUIEventKindLayout})
    {
        // The pass begins on a Layout event in both rounds, which gives it fresh groups each time.
        // The event is switched only just before EndGUI, because the event current at that moment
        // decides whether the layout runs.
        MakeCurrentEvent(kGUIEventKindLayout);
        KorvaEngine::GUIUtility::BeginGUI(0, 42, 1);
        GUILayoutGroup* top = GUILayoutUtility::get_currentState()->topLevel;
        GUILayoutEntry* child = NewEntry(50.0f, 50.0f);
        top->Add(child);
        // A window's pass selects another state in between; the end of the pass comes back to the behaviour's.
        if (type == kGUIEventKindRepaint)
            GUILayoutUtility::SelectIDList(7, false);

        MakeCurrentEvent(type);
        KorvaEngine::GUIUtility::EndGUI(KorvaEngine::kGUILayoutPerform);
        EXPECT_EQ(GUILayoutUtility::get_currentState()->topLevel, top) << type;
        // The child has a fixed width of 50 but starts with an empty rectangle, so a width of 0
        // proves that no layout has touched it.
        EXPECT_EQ(child->rect.m_Width, type == kGUIEventKindLayout ? 50.0f : 0.0f) << type;
    }
    // One exit for each of the two rounds: the pass is closed whether or not a layout ran.
    EXPECT_EQ(IMGUITestBindings::s_ExitCalls, 2);
}

TEST_F(GUILayoutTest, EndingAPassClosesItEvenWhenTheLayoutRaises)
{
    MakeCurrentEvent(kGUIEventKindLayout);
    KorvaEngine::GUIUtility::BeginGUI(0, 42, 1);
    // A window group holds groups only: a plain entry there makes the layout raise.
    GUILayoutUtility::get_currentState()->windowGroup->Add(NewEntry(1.0f, 1.0f));
    std::optional<CoreModuleTests::Raised> raised =
        CoreModuleTests::CatchManaged([] { KorvaEngine::GUIUtility::EndGUI(KorvaEngine::kGUILayoutPerform); });
    // The exception has to reach the caller as well, so closing the pass must not swallow it. The
    // assertion stops the test before an empty optional is read.
    ASSERT_TRUE(raised.has_value());
    EXPECT_EQ(raised->className, "System.InvalidCastException");
    EXPECT_EQ(IMGUITestBindings::s_ExitCalls, 1);
}

TEST_F(GUILayoutTest, AForcedWindowOnALayoutEventIsFixedToTheGivenSize)
{
    IMGUITestBindings::s_GUIDepth = 1;
    MakeCurrentEvent(kGUIEventKindLayout);
    KorvaEngine::GUI::CallWindowDelegate(nullptr, 3, 42, nullptr, 1, 120.0f, 80.0f, GUIStyle::get_none());
    // The window's state is kept apart from a behaviour's state with the same id, so it is looked
    // up with the window flag. The test runs no layout itself: the 120 by 80 was already applied
    // during the window call.
    GUILayoutGroup* window = GUILayoutUtility::SelectIDList(3, true)->topLevel;
    EXPECT_EQ(window->windowId, 3);
    EXPECT_EQ(window->rect.m_Width, 120.0f);
    EXPECT_EQ(window->rect.m_Height, 80.0f);
}

// Both rounds use the same two children and differ only in the group's padding, which switches
// between handing the margins outward and turning them into padding.
TEST_F(GUILayoutTest, AVerticalGroupTakesItsWidestChildAndPlacesEachBetweenMarginsOrPaddings)
{
    for (const bool styled : {false, true})
    {
        GUILayoutGroup* column = NewGroup(true);
        if (styled)
            column->set_style(NewStyle({}, {5, 1, 0, 0}));
        GUILayoutEntry* narrow = NewEntry(50.0f, 80.0f, NewStyle({4, 2, 0, 0}));
        GUILayoutEntry* stretching = NewEntry(30.0f, 60.0f, NewStyle({6, 8, 0, 0}));
        column->Add(narrow);
        column->Add(stretching);
        column->CalcWidth();
        // The widest child with its margins, less the smallest left and right margins: max(56, 44) - 6 and
        // max(86, 74) - 6.
        EXPECT_EQ(column->childMinWidth, 50.0f) << styled;
        // The same rule gives both ends of the range: 50 + 4 + 2 = 56 and 80 + 4 + 2 = 86 for the
        // narrow child, each less the shared margins 4 + 2.
        EXPECT_EQ(column->childMaxWidth, 80.0f) << styled;
        // Unstyled, those margins are kept aside; styled, the larger of margin and padding pads each side.
        EXPECT_EQ(column->layoutMargin->get_left(), styled ? 0 : 4) << styled;
        EXPECT_EQ(column->layoutMargin->get_right(), styled ? 0 : 2) << styled;
        // Styled, the left side takes max(5, 4) = 5 and the right side max(1, 2) = 2, so 7 is
        // added to both 50 and 80.
        EXPECT_EQ(column->minWidth, styled ? 57.0f : 50.0f) << styled;
        EXPECT_EQ(column->maxWidth, styled ? 87.0f : 80.0f) << styled;

        // Changed only after CalcWidth, so the ranges checked above do not include it.
        // SetHorizontal reads the weight from the child itself.
        stretching->stretchWidth = 1;
        column->SetHorizontal(10.0f, 100.0f);
        EXPECT_EQ(narrow->rect.m_XMin, styled ? 15.0f : 10.0f) << styled;
        EXPECT_EQ(narrow->rect.m_Width, 80.0f) << styled; // clamped to its maximum
        // Unstyled, the child is moved in only by what its margin exceeds the group's: 10 + (6 -
        // 4) = 12, with 100 - 2 - (8 - 2) = 92 left for it. Styled, the larger of margin and
        // padding counts on each side: 10 + 6 = 16 and 100 - 6 - 8 = 86.
        EXPECT_EQ(stretching->rect.m_XMin, styled ? 16.0f : 12.0f) << styled;
        EXPECT_EQ(stretching->rect.m_Width, styled ? 86.0f : 92.0f) << styled; // a stretching child is not clamped
    }
}

TEST_F(GUILayoutTest, AVerticalGroupStacksHeightsAHorizontalGroupTakesTheTallest)
{
    GUILayoutGroup* column = NewGroup(true);
    column->spacing = 2.0f;
    GUILayoutEntry* top = NewEntry(10.0f, 10.0f, NewStyle({0, 0, 0, 4}));
    GUILayoutEntry* below = NewEntry(10.0f, 10.0f, NewStyle({0, 0, 6, 0}), 20.0f, 30.0f);
    column->Add(top);
    column->Add(below);
    column->CalcHeight();
    EXPECT_EQ(column->childMinHeight, 38.0f); // 10 + 2 + 20 + 2 + 6 - 2
    // The same sum with the lower child at its maximum: 10 + 2 + 30 + 2 + 6 - 2 = 48. Given 100,
    // neither child stretches, so both stop at their maximum and the rest stays empty.
    EXPECT_EQ(column->childMaxHeight, 48.0f);
    column->SetVertical(0.0f, 100.0f);
    EXPECT_EQ(top->rect.m_YMin, 0.0f);
    EXPECT_EQ(top->rect.m_Height, 10.0f);
    EXPECT_EQ(below->rect.m_YMin, 18.0f); // after the spacing and the larger facing margin
    EXPECT_EQ(below->rect.m_Height, 30.0f);

    GUILayoutGroup* row = NewGroup(false);
    GUILayoutEntry* low = NewEntry(10.0f, 10.0f, NewStyle({0, 0, 3, 1}));
    GUILayoutEntry* tall = NewEntry(10.0f, 10.0f, NewStyle({0, 0, 5, 7}), 20.0f, 30.0f);
    row->Add(low);
    row->Add(tall);
    row->CalcHeight();
    EXPECT_EQ(row->childMinHeight, 20.0f); // margins are not added across a row
    EXPECT_EQ(row->childMaxHeight, 30.0f);
    // The smallest margin on each side becomes the row's own: min(3, 5) = 3 above and min(1, 7) =
    // 1 below.
    EXPECT_EQ(row->layoutMargin->get_top(), 3);
    EXPECT_EQ(row->layoutMargin->get_bottom(), 1);
    row->SetVertical(5.0f, 50.0f);
    EXPECT_EQ(low->rect.m_YMin, 5.0f);
    EXPECT_EQ(low->rect.m_Height, 10.0f);
    // The tall child's top margin exceeds the row's by 5 - 3 = 2, so it starts at 5 + 2 = 7. Of
    // the 50 given, 50 - 2 - (7 - 1) = 42 is available, which its maximum cuts to 30.
    EXPECT_EQ(tall->rect.m_YMin, 7.0f);
    EXPECT_EQ(tall->rect.m_Height, 30.0f);
}

TEST_F(GUILayoutTest, TheStyleFixesTheSizeAndAddsItsOwnStretch)
{
    GUIStyle* fixed = NewStyle();
    FakeStyleOf(fixed).fixedWidth = 70.0f;
    GUIStyle* stretching = NewStyle();
    FakeStyleOf(stretching).stretchWidth = true;
    struct Case
    {
        GUIStyle* style;
        VelmirArray* options;
        float minWidth, maxWidth;
        int32_t stretchWidth;
    };
    const Case cases[] = {
        {fixed, nullptr, 70.0f, 70.0f, 0},
        // One from the style's stretch flag before the sweep, then the child's 2 and the style's 1 again.
        {stretching, nullptr, 50.0f, 80.0f, 4},
        // A maximum given beforehand ends the stretching and stays above the minimum.
        {stretching, Options({KorvaEngine::LayoutOption::New(KorvaEngine::kLayoutOptionMaxWidth, Boxed(60.0f))}), 50.0f, 60.0f,
         0},
    };
    for (const Case& c : cases)
    {
        GUILayoutGroup* column = NewGroup(true);
        // The style comes before the options, so that an option acts on the stretch the style has
        // already set.
        column->set_style(c.style);
        column->ApplyOptions(c.options);
        GUILayoutEntry* child = NewEntry(50.0f, 80.0f);
        child->stretchWidth = 2;
        column->Add(child);
        column->CalcWidth();
        EXPECT_EQ(column->minWidth, c.minWidth) << c.maxWidth;
        // The expected maximum differs in every case, so it also serves to tell the cases apart in
        // a failure message.
        EXPECT_EQ(column->maxWidth, c.maxWidth) << c.maxWidth;
        EXPECT_EQ(column->stretchWidth, c.stretchWidth) << c.maxWidth;
    }
}

TEST_F(GUILayoutTest, ASpaceTakesItsSizeWithoutSpacingOrMargins)
{
    GUILayoutGroup* row = NewGroup(false);
    row->spacing = 2.0f;
    GUILayoutEntry* first = NewEntry(50.0f, 50.0f, NewStyle({0, 4, 0, 0}));
    // The shared space style is what makes this entry a space; nothing else in its construction
    // differs from an ordinary entry.
    GUILayoutEntry* space = NewEntry(20.0f, 20.0f, GUILayoutUtility::get_spaceStyle());
    GUILayoutEntry* last = NewEntry(50.0f, 50.0f, NewStyle({6, 0, 0, 0}));
    for (GUILayoutEntry* child : {first, space, last})
        row->Add(child);
    row->CalcWidth();
    EXPECT_EQ(row->childMinWidth, 128.0f); // 50 + 2 + 20 + 50 + 2 + 6 - 2
    row->SetHorizontal(0.0f, 128.0f);
    // The first child's 50 and the spacing of 2 that follows it. Its right margin of 4 is not
    // applied in front of a space.
    EXPECT_EQ(space->rect.m_XMin, 52.0f);
    EXPECT_EQ(space->rect.m_Width, 20.0f);
    EXPECT_EQ(last->rect.m_XMin, 80.0f); // the margin before the space still counts against the next child's
}

TEST_F(GUILayoutTest, AScrollGroupTooLowForItsContentMakesRoomForTheVerticalBar)
{
    auto* scroll = static_cast<GUIScrollGroup*>(VelmirObjectNew(KorvaEngine::GetIMGUIModuleClasses().guiScrollGroup));
    scroll->Construct();
    scroll->verticalScrollbar = NewStyle({1, 0, 0, 0});
    FakeStyleOf(scroll->verticalScrollbar).fixedWidth = 15.0f;
    GUILayoutEntry* content = NewEntry(50.0f, 50.0f, nullptr, 200.0f, 200.0f);
    // The stretch makes the content follow the width it is offered. Without it the content would
    // stay at 50 and the room taken by the bar would not show.
    content->stretchWidth = 1;
    scroll->Add(content);
    scroll->CalcWidth();
    scroll->SetHorizontal(0.0f, 100.0f);
    EXPECT_EQ(content->rect.m_Width, 100.0f);
    scroll->CalcHeight();
    EXPECT_EQ(scroll->calcMinHeight, 200.0f);
    EXPECT_EQ(scroll->minHeight, 32.0f);

    // The width is settled before the height is known, so the horizontal sweep has to be repeated
    // here. 80 is less than the content's 200, the bar takes 15 + 1, and the content is laid out
    // again at 100 - 16 = 84.
    scroll->SetVertical(0.0f, 80.0f);
    EXPECT_EQ(content->rect.m_Width, 84.0f); // 100 less the bar's width and margin
    EXPECT_EQ(scroll->clientWidth, 84.0f);
    // The repeated sweep narrows only the content: the group keeps the full 100, with the bar
    // inside it.
    EXPECT_EQ(scroll->rect.m_Width, 100.0f);
    EXPECT_EQ(content->rect.m_Height, 200.0f);
    EXPECT_EQ(scroll->rect.m_Height, 80.0f);
    EXPECT_EQ(scroll->clientHeight, 200.0f);
    // The 84 left beside the vertical bar still exceeds the content's minimum of 50, so one bar
    // does not bring on the other.
    EXPECT_FALSE(scroll->needsHorizontalScrollbar);
}

TEST_F(GUILayoutTest, TheBehaviourLayoutFitsTheScreenInPointsUpToItsMaximumLayoutToScreenFillsIt)
{
    IMGUITestBindings::s_PixelsPerPoint = 2.0f;
    struct Case
    {
        void (*layout)();
        float width, height;
    };
    // PerformLayout takes the smaller of screen and group maximum on each axis: min(400, 300) =
    // 300 and min(300, 10) = 10. LayoutToScreen ignores the group's maximum and gives it the whole
    // screen.
    for (const Case& c :
         {Case{&GUILayoutUtility::PerformLayout, 300.0f, 10.0f}, Case{&GUILayoutUtility::LayoutToScreen, 400.0f, 300.0f}})
    {
        MakeCurrentEvent(kGUIEventKindLayout);
        GUILayoutUtility::BeginLayout(5);
        GUILayoutGroup* top = GUILayoutUtility::get_currentState()->topLevel;
        top->Add(NewEntry(50.0f, 300.0f));
        c.layout();
        EXPECT_EQ(top->rect.m_Width, c.width) << c.width;
        EXPECT_EQ(top->rect.m_Height, c.height) << c.width;
    }
}

TEST_F(GUILayoutTest, LayoutToScreenWithoutATopLevelOnlyLogs)
{
    GUILayoutUtility::get_currentState()->topLevel = nullptr;
    // A window list the layout would refuse shows that nothing else runs.
    GUILayoutUtility::get_currentState()->windowGroup->Add(NewEntry(1.0f, 1.0f));
    // The missing top level is noticed before the windows are laid out. Otherwise the plain entry
    // in the window group would raise, as it does at the end of a GUI pass.
    EXPECT_FALSE(CoreModuleTests::CatchManaged([] { GUILayoutUtility::LayoutToScreen(); }).has_value());
    const std::vector<CoreModuleTests::ManagedLogLine>& log = CoreModuleTests::RecordedManagedLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].type, 0);
    EXPECT_EQ(log[0].text, KorvaEngine::GUILayoutTexts::kNoTopLevel);
}

TEST_F(GUILayoutTest, AWindowGroupIsLaidOutInItsWindowAndMovesIt)
{
    IMGUITestBindings::s_WindowRect = KorvaEngine::Rect(10.0f, 20.0f, 300.0f, 40.0f);
    GUILayoutGroup* window = NewGroup(true);
    // Marks the group as a window, so that its starting rectangle is asked for by windowId and the
    // result is sent back as a move of that window.
    window->isWindow = true;
    window->windowId = 3;
    window->Add(NewEntry(50.0f, 200.0f));
    GUILayoutGroup* windows = NewGroup(true);
    windows->Add(window);
    // Any value other than 0 will do: it makes the reset by LayoutFreeGroup visible.
    windows->cursor = 2;
    GUILayoutUtility::LayoutFreeGroup(windows);
    EXPECT_EQ(windows->cursor, 0);
    // The window's own size, kept within what the contents allow: width 300 down to 200, height 40 to 10.
    ASSERT_EQ(IMGUITestBindings::s_WindowMoves.size(), 1u);
    EXPECT_EQ(IMGUITestBindings::s_WindowMoves[0].first, 3);
    const KorvaEngine::Rect moved = IMGUITestBindings::s_WindowMoves[0].second;
    // Only the size is fitted to the contents; the window's position stays where it was.
    EXPECT_EQ(moved.m_XMin, 10.0f);
    EXPECT_EQ(moved.m_YMin, 20.0f);
    EXPECT_EQ(moved.m_Width, 200.0f);
    EXPECT_EQ(moved.m_Height, 10.0f);
}

// The id alone does not name a state, since windows and behaviours each have their own set.
// Selecting one makes its groups the current ones without creating them again.
TEST_F(GUILayoutTest, WindowsAndBehavioursKeepSeparateStatesById)
{
    KorvaEngine::LayoutStateCache* behaviour = GUILayoutUtility::SelectIDList(3, false);
    KorvaEngine::LayoutStateCache* window = GUILayoutUtility::SelectIDList(3, true);
    EXPECT_NE(behaviour, window);
    // The groups are compared, not the state objects, because selecting a state makes the current
    // state refer to the cached state's groups.
    EXPECT_EQ(GUILayoutUtility::get_currentState()->topLevel, window->topLevel);
    EXPECT_EQ(GUILayoutUtility::SelectIDList(3, false), behaviour);
    EXPECT_EQ(GUILayoutUtility::get_currentState()->topLevel, behaviour->topLevel);
    EXPECT_EQ(GUILayoutUtility::get_currentState()->groupStack, behaviour->groupStack);
    EXPECT_EQ(GUILayoutUtility::get_currentState()->windowGroup, behaviour->windowGroup);
    // A new state's group stack holds its top level; a Layout event starts the stack again at the new top level.
    ASSERT_EQ(behaviour->groupStack->_size, 1);
    // The list holds references, so the address returned is that of the slot and has to be read
    // once more to reach the group.
    EXPECT_EQ(*static_cast<GUILayoutGroup**>(VelmirListAddressAt(behaviour->groupStack, 0)), behaviour->topLevel);
    MakeCurrentEvent(kGUIEventKindLayout);
    GUILayoutUtility::BeginLayout(3);
    ASSERT_EQ(behaviour->groupStack->_size, 1);
    EXPECT_EQ(*static_cast<GUILayoutGroup**>(VelmirListAddressAt(behaviour->groupStack, 0)), behaviour->topLevel);
    // The fresh top level must arrive in both the cached state and the current one. If they
    // differed, later events for this id would find groups other than those laid out.
    EXPECT_EQ(GUILayoutUtility::get_currentState()->topLevel, behaviour->topLevel);
}

TEST_F(GUILayoutTest, TheSpacingOptionSetsAGroupsSpacingAndTheStyleAnEntrysStretch)
{
    int32_t spacing = 7;
    VelmirArray* options = Options({KorvaEngine::LayoutOption::New(
        KorvaEngine::kLayoutOptionSpacing, VelmirValueBox(VelmirGetCorlibClass(kVelmirCorlibInt32), &spacing))});
    GUILayoutGroup* group = NewGroup(false);
    group->ApplyOptions(options);
    // The option carries an Int32 while the group keeps its spacing as a float. Spacing is not a
    // size, so neither size flag is set.
    EXPECT_EQ(group->spacing, 7.0f);
    EXPECT_FALSE(group->widthOptionGiven);
    EXPECT_FALSE(group->heightOptionGiven);

    struct Case
    {
        float fixedWidth;
        bool stretchWidth;
        int32_t expected;
    };
    // A fixed width beats the stretch flag: with 5 the entry does not stretch even though the
    // style asks for it. The height has no fixed size and stretches in all three cases, so the
    // axes are judged separately.
    for (const Case& c : {Case{0.0f, true, 1}, Case{5.0f, true, 0}, Case{0.0f, false, 0}})
    {
        GUIStyle* style = NewStyle();
        FakeStyleOf(style).fixedWidth = c.fixedWidth;
        FakeStyleOf(style).stretchWidth = c.stretchWidth;
        FakeStyleOf(style).stretchHeight = true;
        // Built only after the record is filled in, because the entry takes its stretch from the
        // style during construction.
        GUILayoutEntry* entry = NewEntry(0.0f, 0.0f, style);
        EXPECT_EQ(entry->stretchWidth, c.expected) << c.fixedWidth << c.stretchWidth;
        EXPECT_EQ(entry->stretchHeight, 1);
    }
}

TEST_F(GUILayoutTest, TheTextFormsListTheRectanglesAndRangesOfTheTree)
{
    GUIStyle* style = NewStyle();
    FakeStyleOf(style).name = "label";
    GUILayoutGroup* column = NewGroup(true);
    GUILayoutEntry* entry = NewEntry(50.0f, 80.0f, style);
    entry->stretchWidth = 1;
    entry->SetHorizontal(1.0f, 50.0f);
    entry->SetVertical(2.0f, 10.0f);
    column->Add(entry);
    // The rectangles are written as start and end, not as start and size: x 1 with width 50 reads
    // 1..51, and y 2 with height 10 reads 2..12. The stretch mark follows only the axis that has a
    // weight.
    EXPECT_EQ(VelmirStringToUTF8(entry->ToString()), "label GUILayoutEntry x 1..51 y 2..12 | w 50..80 (stretch) | h 10..10");
    // No sweep has run on the column, so its line shows the values it was constructed with,
    // including the child minimum height of 100. The child appears one level deeper, indented by
    // four spaces.
    EXPECT_EQ(VelmirStringToUTF8(column->ToString()), " GUILayoutGroup x 0..0 y 0..0 | w 0..0 | h 0..0 | child min h 100 [\n"
                                                      "    label GUILayoutEntry x 1..51 y 2..12 | w 50..80 (stretch) | h 10..10\n"
                                                      "]");
    // The indent level is static and shared by all entries, so writing a group must put it back,
    // or the next text would start indented.
    EXPECT_EQ(GUILayoutEntry::indentLevel, 0);
}
} // namespace GUILayoutTests
