// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Automatic layout over stand-in style bindings: the size and placement sweeps of groups and scroll groups,
// the options, the per-id layout states, and the layout the GUI frame entries run.
#include "Managed/KorvaEngine/IMGUIModule/GUILayout.h"

#include <gtest/gtest.h>

#include <initializer_list>

#include "Managed/KorvaEngine/CoreModule/RectOffset.h"
#include "Managed/KorvaEngine/IMGUIModule/GUIEvents.h"
#include "Managed/KorvaEngine/IMGUIModule/GUIStyles.h"
#include "Managed/KorvaEngine/IMGUIModule/IMGUIModule.h"
#include "Managed/KorvaEngine/IMGUIModule/Tests/IMGUITestBindings.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirCorlib.h"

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

struct Sides
{
    int32_t left, right, top, bottom;
};

class GUILayoutTest : public IMGUITestBindings::IMGUIScriptTest
{
protected:
    static GUIStyle* NewStyle(Sides margin = {}, Sides padding = {})
    {
        auto* style = static_cast<GUIStyle*>(VelmirObjectNew(KorvaEngine::GetIMGUIModuleClasses().guiStyle));
        style->Construct();
        IMGUITestBindings::FakeStyle& record = FakeStyleOf(style);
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
    static GUILayoutEntry* NewEntry(float minW, float maxW, GUIStyle* style = nullptr)
    {
        auto* entry = static_cast<GUILayoutEntry*>(VelmirObjectNew(KorvaEngine::GetIMGUIModuleClasses().guiLayoutEntry));
        entry->Construct(minW, maxW, 10.0f, 10.0f, style);
        return entry;
    }
    static GUILayoutGroup* NewGroup(bool vertical)
    {
        auto* group = static_cast<GUILayoutGroup*>(VelmirObjectNew(KorvaEngine::GetIMGUIModuleClasses().guiLayoutGroup));
        group->Construct();
        group->isVertical = vertical;
        return group;
    }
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
    EXPECT_EQ(row->childMinWidth, 108.0f);
    EXPECT_EQ(row->childMaxWidth, 108.0f);
}

TEST_F(GUILayoutTest, ChildrenGrowToTheirMaximumThenByStretchWeight)
{
    struct Case
    {
        int32_t firstStretch;
        float width;
        float firstWidth, secondWidth;
    };
    for (const Case& c : {Case{0, 300.0f, 100.0f, 100.0f}, Case{1, 400.0f, 300.0f, 100.0f}, Case{0, 150.0f, 75.0f, 75.0f}})
    {
        GUILayoutGroup* row = NewGroup(false);
        GUILayoutEntry* first = NewEntry(50.0f, 100.0f);
        GUILayoutEntry* second = NewEntry(50.0f, 100.0f);
        row->Add(first);
        row->Add(second);
        first->stretchWidth = c.firstStretch;
        row->CalcWidth();
        EXPECT_EQ(row->childMinWidth, 100.0f);
        EXPECT_EQ(row->childMaxWidth, 200.0f);
        row->SetHorizontal(0.0f, c.width);
        EXPECT_EQ(first->rect.m_Width, c.firstWidth) << c.width;
        EXPECT_EQ(second->rect.m_Width, c.secondWidth) << c.width;
        EXPECT_EQ(second->rect.m_XMin, c.firstWidth) << c.width;
    }
}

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

TEST_F(GUILayoutTest, AWidthOptionKeepsMarginsAsideAHeightOptionMakesThemPadding)
{
    GUILayoutGroup* fixedWidth = NewGroup(true);
    fixedWidth->ApplyOptions(Options({KorvaEngine::LayoutOptions::Width(100.0f)}));
    EXPECT_TRUE(fixedWidth->widthOptionGiven);
    EXPECT_FALSE(fixedWidth->heightOptionGiven);
    fixedWidth->Add(NewEntry(50.0f, 50.0f, NewStyle({5, 7, 0, 0})));
    fixedWidth->CalcWidth();
    EXPECT_EQ(fixedWidth->layoutMargin->get_left(), 5);
    EXPECT_EQ(fixedWidth->layoutMargin->get_right(), 7);
    EXPECT_EQ(fixedWidth->minWidth, 100.0f);
    EXPECT_EQ(fixedWidth->stretchWidth, 0);

    GUILayoutGroup* fixedHeight = NewGroup(true);
    fixedHeight->ApplyOptions(Options({KorvaEngine::LayoutOptions::Height(40.0f)}));
    EXPECT_TRUE(fixedHeight->heightOptionGiven);
    fixedHeight->Add(NewEntry(50.0f, 50.0f, NewStyle({5, 7, 0, 0})));
    fixedHeight->CalcWidth();
    EXPECT_EQ(fixedHeight->layoutMargin->get_left(), 0);
    EXPECT_EQ(fixedHeight->layoutMargin->get_right(), 0);
    EXPECT_EQ(fixedHeight->minWidth, 62.0f);
    EXPECT_EQ(fixedHeight->minHeight, 40.0f);
}

TEST_F(GUILayoutTest, SizeOptionsKeepTheRangeOrderedAndEndStretching)
{
    auto option = [](int32_t kind, float value)
    { return KorvaEngine::LayoutOption::New(kind, VelmirValueBox(VelmirGetCorlibClass(kVelmirCorlibSingle), &value)); };
    int32_t weight = 3;
    GUILayoutEntry* entry = NewEntry(0.0f, 0.0f);
    entry->stretchWidth = 1;
    entry->stretchHeight = 1;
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
    EXPECT_EQ(scroll->calcMinWidth, 500.0f);
    EXPECT_EQ(scroll->minWidth, 32.0f);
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
    GUILayoutUtility::PerformLayout();
    EXPECT_EQ(top->rect.m_Width, 0.0f);
    EXPECT_EQ(top->rect.m_Height, 0.0f);
}

TEST_F(GUILayoutTest, ALayoutEventGivesTheIdFreshGroupsOtherEventsReuseThem)
{
    MakeCurrentEvent(kGUIEventKindLayout);
    GUILayoutUtility::BeginLayout(5);
    GUILayoutGroup* top = GUILayoutUtility::get_currentState()->topLevel;
    GUILayoutUtility::BeginLayout(6);
    EXPECT_NE(GUILayoutUtility::get_currentState()->topLevel, top);

    MakeCurrentEvent(kGUIEventKindRepaint);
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
        EXPECT_EQ(child->rect.m_Width, type == kGUIEventKindLayout ? 50.0f : 0.0f) << type;
    }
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
    ASSERT_TRUE(raised.has_value());
    EXPECT_EQ(raised->className, "System.InvalidCastException");
    EXPECT_EQ(IMGUITestBindings::s_ExitCalls, 1);
}

TEST_F(GUILayoutTest, AForcedWindowOnALayoutEventIsFixedToTheGivenSize)
{
    IMGUITestBindings::s_GUIDepth = 1;
    MakeCurrentEvent(kGUIEventKindLayout);
    KorvaEngine::GUI::CallWindowDelegate(nullptr, 3, 42, nullptr, 1, 120.0f, 80.0f, GUIStyle::get_none());
    GUILayoutGroup* window = GUILayoutUtility::SelectIDList(3, true)->topLevel;
    EXPECT_EQ(window->windowId, 3);
    EXPECT_EQ(window->rect.m_Width, 120.0f);
    EXPECT_EQ(window->rect.m_Height, 80.0f);
}
} // namespace GUILayoutTests
