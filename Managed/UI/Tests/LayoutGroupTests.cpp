// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Layout groups over real rects: stacking totals and shares, expand, block placement, the cross axis, empty
// groups, exemptions, the grid's counts, corners and degenerate cells, and a change during the layout passes.
#include <gtest/gtest.h>

#include <vector>

#include "Managed/KorvaEngine/CoreModule/RectOffset.h"
#include "Managed/UI/CanvasRebuildRegistry.h"
#include "Managed/UI/Layout.h"
#include "Managed/UI/LayoutGroups.h"
#include "Managed/UI/Tests/LayoutTestWorld.h"
#include "Managed/UI/UIAssembly.h"
#include "Managed/UI/UIContainers.h"
#include "Platform/Velmir/BaseLibrary/VelmirCollections.h"
#include "Runtime/BaseClasses/GameObject.h"

namespace UITests
{
namespace
{
using KorvaUI::GridLayoutGroup;
using KorvaUI::HorizontalLayoutGroup;
using KorvaUI::LayoutElement;
using KorvaUI::LayoutRebuildTask;

class LayoutGroupTest : public LayoutTest
{
protected:
    LayoutElement* AddElement(GameObject* object, float minimum, float ideal, float stretch, int axis = 0)
    {
        auto* element = Add<LayoutElement>(*object, KorvaUI::GetUILayoutClasses().layoutElement);
        if (axis == 0)
        {
            element->set_minimumWidth(minimum);
            element->set_idealWidth(ideal);
            element->set_stretchWidth(stretch);
        }
        else
        {
            element->set_minimumHeight(minimum);
            element->set_idealHeight(ideal);
            element->set_stretchHeight(stretch);
        }
        return element;
    }
    HorizontalLayoutGroup* MakeRow(float width, float height, std::vector<GameObject*>& children, int count)
    {
        m_Group = MakeSizedRect("Row", nullptr, width, height);
        auto* group = Add<HorizontalLayoutGroup>(*m_Group, KorvaUI::GetUILayoutClasses().horizontalLayoutGroup);
        group->set_gap(10.0f);
        group->set_expandWidth(false);
        for (int i = 0; i < count; ++i)
        {
            children.push_back(MakeRect("Child", m_Group));
            AddElement(children.back(), 50.0f, 100.0f, 0.0f);
        }
        return group;
    }
    void Rebuild() { LayoutRebuildTask::RebuildNow(ScriptRect(m_Group)); }
    GameObject* m_Group = nullptr;
};

TEST_F(LayoutGroupTest, HorizontalStackingSharesBetweenMinimumIdealAndStretch)
{
    std::vector<GameObject*> children;
    HorizontalLayoutGroup* group = MakeRow(300.0f, 100.0f, children, 3);
    Rebuild();
    EXPECT_EQ(group->get_minimumWidth(), 170.0f);
    EXPECT_EQ(group->get_idealWidth(), 320.0f);
    const float expectedLeft[3] = {0.0f, 103.33f, 206.67f};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_NEAR(Size(children[i]).x, 93.33f, 0.01f) << i;
        EXPECT_NEAR(LeftInset(children[i]), expectedLeft[i], 0.01f) << i;
    }

    // Expand on: every child's stretch is at least 1 and the surplus above the ideal total is shared.
    group->set_expandWidth(true);
    NativeRect(m_Group)->SetSizeDelta(Vector2f(400.0f, 100.0f));
    Rebuild();
    for (GameObject* child : children)
        EXPECT_NEAR(Size(child).x, 126.67f, 0.01f);

    // Expand off, nothing stretching and room to spare: the block is placed by the child placement.
    group->set_expandWidth(false);
    group->set_childPlacement(1);
    NativeRect(m_Group)->SetSizeDelta(Vector2f(500.0f, 100.0f));
    Rebuild();
    EXPECT_NEAR(LeftInset(children[0]), 90.0f, 0.001f);
    EXPECT_NEAR(Size(children[0]).x, 100.0f, 0.001f);
}

TEST_F(LayoutGroupTest, CrossAxisTakesIdealOrEverythingWhenStretching)
{
    std::vector<GameObject*> children;
    HorizontalLayoutGroup* group = MakeRow(300.0f, 100.0f, children, 1);
    group->set_expandHeight(false);
    group->set_childPlacement(3); // middle-left
    LayoutElement* element = AddElement(children[0], 20.0f, 40.0f, 0.0f, 1);
    Rebuild();
    EXPECT_NEAR(Size(children[0]).y, 40.0f, 0.001f);
    EXPECT_NEAR(TopInset(children[0]), 30.0f, 0.001f);

    element->set_stretchHeight(1.0f);
    Rebuild();
    EXPECT_NEAR(Size(children[0]).y, 100.0f, 0.001f);
    element->set_stretchHeight(0.0f);
    group->set_expandHeight(true);
    Rebuild();
    EXPECT_NEAR(Size(children[0]).y, 100.0f, 0.001f);
}

TEST_F(LayoutGroupTest, EmptyGroupReportsItsMarginsAndExemptionsCountWhenDisabled)
{
    std::vector<GameObject*> children;
    HorizontalLayoutGroup* group = MakeRow(300.0f, 100.0f, children, 0);
    group->get_margins()->set_left(5);
    group->get_margins()->set_right(7);
    group->get_margins()->set_top(1);
    group->get_margins()->set_bottom(2);
    Rebuild();
    EXPECT_EQ(group->get_minimumWidth(), 12.0f);
    EXPECT_EQ(group->get_idealWidth(), 12.0f);
    EXPECT_EQ(group->get_stretchWidth(), 0.0f);
    EXPECT_EQ(group->get_minimumHeight(), 3.0f);

    GameObject* excluded = MakeRect("Excluded", m_Group);
    LayoutElement* exemption = AddElement(excluded, 10.0f, 10.0f, 0.0f);
    exemption->set_excludeFromLayout(true);
    exemption->set_enabled(false);
    GameObject* included = MakeRect("Included", m_Group);
    AddElement(included, 10.0f, 10.0f, 0.0f)->set_excludeFromLayout(true);
    AddElement(included, 10.0f, 10.0f, 0.0f);
    Rebuild();
    ASSERT_EQ(group->get_LaidOutChildren()->_size, 1);
    EXPECT_EQ(KorvaUI::UiListItem(group->get_LaidOutChildren(), 0), reinterpret_cast<VelmirObject*>(ScriptRect(included)));
}

struct GridFixture
{
    GridLayoutGroup* grid;
    std::vector<GameObject*> children;
};

class GridLayoutTest : public LayoutGroupTest
{
protected:
    GridFixture MakeGrid(float width, float height, int count)
    {
        GridFixture made{};
        m_Group = MakeSizedRect("Grid", nullptr, width, height);
        made.grid = Add<GridLayoutGroup>(*m_Group, KorvaUI::GetUILayoutClasses().gridLayoutGroup);
        for (int i = 0; i < count; ++i)
            made.children.push_back(MakeRect("Cell", m_Group));
        return made;
    }
};

TEST_F(GridLayoutTest, FreeRuleCountsColumnsAndFirstCornerMirrors)
{
    GridFixture made = MakeGrid(250.0f, 1000.0f, 7);
    made.grid->set_firstCorner(KorvaUI::kGridTopRight);
    Rebuild();
    EXPECT_EQ(made.grid->get_minimumWidth(), 100.0f); // one column
    EXPECT_EQ(made.grid->get_idealWidth(), 300.0f);   // ceil(sqrt(7)) = 3 columns
    EXPECT_EQ(made.grid->get_stretchWidth(), -1.0f);
    EXPECT_EQ(made.grid->get_minimumHeight(), 400.0f); // 2 columns fit 250: 4 rows
    EXPECT_EQ(LeftInset(made.children[0]), 100.0f);
    EXPECT_EQ(TopInset(made.children[0]), 0.0f);
    EXPECT_EQ(LeftInset(made.children[1]), 0.0f);
    EXPECT_EQ(TopInset(made.children[1]), 0.0f);
    EXPECT_EQ(TopInset(made.children[6]), 300.0f);
    EXPECT_EQ(Size(made.children[6]), Vector2f(100.0f, 100.0f));
}

TEST_F(GridLayoutTest, FixedCountsAndDegenerateCells)
{
    GridFixture made = MakeGrid(250.0f, 1000.0f, 5);
    made.grid->set_countRule(KorvaUI::kGridFixedRows);
    made.grid->set_fixedCount(2);
    Rebuild();
    EXPECT_EQ(made.grid->get_minimumWidth(), 300.0f); // ceil(2.5 - 0.001) = 3 columns

    made.grid->set_fixedCount(0);
    EXPECT_EQ(made.grid->get_fixedCount(), 1);
    made.grid->set_fixedCount(-4);
    EXPECT_EQ(made.grid->get_fixedCount(), 1);
    // A stored count below 1 (data written without the setter) counts as 1.
    made.grid->m_FixedCount = 0;
    Rebuild();
    EXPECT_EQ(made.grid->get_minimumWidth(), 500.0f);
    EXPECT_EQ(made.grid->get_minimumHeight(), 100.0f);

    // No room per cell under the Free rule: one row holds every child, in the size pass too.
    made.grid->set_countRule(KorvaUI::kGridFree);
    made.grid->set_cellExtent(KorvaEngine::Vector2{0.0f, 100.0f});
    Rebuild();
    EXPECT_EQ(made.grid->get_minimumHeight(), 100.0f);
    for (GameObject* child : made.children)
        EXPECT_EQ(TopInset(child), 0.0f);
}

TEST_F(LayoutGroupTest, ChangeDuringLayoutPassesIsRequestedOnTheNextFrame)
{
    std::vector<GameObject*> children;
    HorizontalLayoutGroup* group = MakeRow(300.0f, 100.0f, children, 2);
    KorvaUI::CanvasRebuildRegistry* registry = KorvaUI::CanvasRebuildRegistry::Instance();
    registry->RunRebuild();
    registry->inLayoutPasses = true;
    group->set_gap(20.0f);
    registry->inLayoutPasses = false;
    EXPECT_EQ(registry->layoutQueue->get_Count(), 0);
    Frame(0.1);
    EXPECT_EQ(registry->layoutQueue->get_Count(), 1);
}
} // namespace
} // namespace UITests
