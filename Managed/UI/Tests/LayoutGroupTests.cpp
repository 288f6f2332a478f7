// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Layout groups over real rects: defaults and the former placement key, stacking totals and shares, expand,
// block placement, positioning without sizing, the vertical column, the cross axis (also larger than the rect),
// empty groups, exemptions, the grid's counts, fill order, corners, placement and degenerate cells, the engine
// messages that request a rebuild, and a change during the layout passes.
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
#include "Runtime/Serialize/Transfer/FieldNameConversionRegistry.h"

namespace UITests
{
namespace
{
using KorvaUI::GridLayoutGroup;
using KorvaUI::HorizontalLayoutGroup;
using KorvaUI::LayoutElement;
using KorvaUI::LayoutRebuildTask;
using KorvaUI::VerticalLayoutGroup;

// Drives the layout groups through the script API and checks the sizes and offsets that end up on
// the native rects. A test builds one group under m_Group, sets its options, calls Rebuild and
// reads the result back with Size, LeftInset and TopInset. LayoutElement components supply the
// children's minimum, ideal and stretch values to rows and columns, while grids size their
// children from the cell extent. The last two tests watch the layout queue of
// CanvasRebuildRegistry instead, where the number of waiting requests is the result.
class LayoutGroupTest : public LayoutTest
{
protected:
    // Adds a fresh LayoutElement on each call and fills just one axis: 0 sets the widths, any
    // other value the heights. An object can therefore carry several elements, and a child with
    // sizes on both axes takes two calls. The new element is returned so that a test can change it
    // later.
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
    // Builds a root row with gap 10 and `count` children of minimum 50, ideal 100 and stretch 0,
    // appending them to `children`. Width expansion is turned off so that the sizes follow from
    // those numbers alone; height expansion keeps its default of on, so tests of the cross axis
    // turn it off themselves. A count of 0 gives an empty row.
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
    // Lays out m_Group at once instead of waiting for a queued rebuild, so the assertions can
    // follow directly. MakeRow, MakeGrid or the test itself must have set m_Group first.
    void Rebuild() { LayoutRebuildTask::RebuildNow(ScriptRect(m_Group)); }
    GameObject* m_Group = nullptr;
};

TEST_F(LayoutGroupTest, NewGroupsStartWithTheirDefaultsAndReadTheFormerPlacementKey)
{
    auto* row = Add<HorizontalLayoutGroup>(*MakeRect("Row"), KorvaUI::GetUILayoutClasses().horizontalLayoutGroup);
    // An assertion that stops the test, because the next lines dereference the margins.
    ASSERT_NE(row->get_margins(), nullptr);
    EXPECT_EQ(row->get_margins()->get_horizontal(), 0);
    EXPECT_EQ(row->get_margins()->get_vertical(), 0);
    EXPECT_EQ(row->get_childPlacement(), 0);
    EXPECT_EQ(row->get_gap(), 0.0f);
    EXPECT_TRUE(row->get_expandWidth());
    EXPECT_TRUE(row->get_expandHeight());
    EXPECT_TRUE(row->get_sizeChildWidth());
    EXPECT_TRUE(row->get_sizeChildHeight());
    EXPECT_EQ(row->get_sourcePriority(), 0);
    auto* grid = Add<GridLayoutGroup>(*MakeRect("Grid"), KorvaUI::GetUILayoutClasses().gridLayoutGroup);
    EXPECT_EQ(grid->get_firstCorner(), KorvaUI::kGridTopLeft);
    EXPECT_EQ(grid->get_fillAxis(), KorvaUI::kGridAlongRows);
    // The parentheses around the Vector2 are needed: the preprocessor does not treat braces as
    // grouping, so the comma inside them would otherwise split the macro's arguments.
    EXPECT_EQ(grid->get_cellExtent(), (KorvaEngine::Vector2{100.0f, 100.0f}));
    EXPECT_EQ(grid->get_cellGap(), (KorvaEngine::Vector2{0.0f, 0.0f}));
    EXPECT_EQ(grid->get_countRule(), KorvaUI::kGridFree);
    EXPECT_EQ(grid->get_fixedCount(), 2);
    for (const char* className : {"HorizontalLayoutGroup", "VerticalLayoutGroup", "GridLayoutGroup"})
    {
        SCOPED_TRACE(className);
        // The lookup goes by concrete class name, so the conversion has to be found for the three
        // groups separately. Exactly one row is expected, and the size is asserted before rows[0]
        // is read.
        const auto rows = FindFieldNameConversions(className, "m_ChildPlacement");
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_STREQ(rows[0].oldName, "m_Alignment");
    }
}

TEST_F(LayoutGroupTest, HorizontalStackingSharesBetweenMinimumIdealAndStretch)
{
    std::vector<GameObject*> children;
    HorizontalLayoutGroup* group = MakeRow(300.0f, 100.0f, children, 3);
    // The width of 300 lies between the minimum total 3 x 50 + 2 x 10 = 170 and the ideal total
    // 320. Each child gets the same fraction of the way from minimum to ideal: (300 - 170) / (320
    // - 170) = 0.8667, so 50 + 0.8667 x 50 = 93.33. The next child starts one width plus one gap
    // later, at 103.33.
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
    // At 400 the row exceeds its ideal total of 320 by 80. With equal stretch the three children
    // get 26.67 each on top of their ideal 100, which gives 126.67.
    NativeRect(m_Group)->SetSizeDelta(Vector2f(400.0f, 100.0f));
    Rebuild();
    for (GameObject* child : children)
        EXPECT_NEAR(Size(child).x, 126.67f, 0.01f);

    // Expand off, nothing stretching and room to spare: the block is placed by the child placement.
    group->set_expandWidth(false);
    group->set_childPlacement(1);
    // The children stay at 100 and the block at 320, which leaves 500 - 320 = 180. Placement 1
    // centres horizontally, so half of that, 90, lies before the first child.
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
    // A second element on the same child supplies the heights; the one from MakeRow holds the
    // widths. With nothing stretching, the child takes its ideal 40 of the 100 available, and
    // middle placement puts (100 - 40) / 2 = 30 above it.
    LayoutElement* element = AddElement(children[0], 20.0f, 40.0f, 0.0f, 1);
    Rebuild();
    EXPECT_NEAR(Size(children[0]).y, 40.0f, 0.001f);
    EXPECT_NEAR(TopInset(children[0]), 30.0f, 0.001f);

    element->set_stretchHeight(1.0f);
    Rebuild();
    EXPECT_NEAR(Size(children[0]).y, 100.0f, 0.001f);
    // The stretch goes back to 0 before expansion is switched on, so that the full height of 100
    // can come from the group's expandHeight alone.
    element->set_stretchHeight(0.0f);
    group->set_expandHeight(true);
    Rebuild();
    EXPECT_NEAR(Size(children[0]).y, 100.0f, 0.001f);
}

TEST_F(LayoutGroupTest, WithoutChildSizingChildrenKeepTheirSizeAndAreOnlyPlaced)
{
    std::vector<GameObject*> children;
    HorizontalLayoutGroup* group = MakeRow(300.0f, 100.0f, children, 3);
    group->set_sizeChildWidth(false);
    group->set_sizeChildHeight(false);
    group->set_expandHeight(false);
    group->set_childPlacement(5); // middle-right
    // With child sizing off, the 40 x 20 set here must survive the rebuild, although the elements
    // from MakeRow still ask for an ideal width of 100. The block then starts at 300 - 140 = 160,
    // and the children sit (100 - 20) / 2 = 40 from the top.
    for (GameObject* child : children)
        NativeRect(child)->SetSizeDelta(Vector2f(40.0f, 20.0f));
    Rebuild();
    // The block of 3 x 40 + 2 x 10 = 140 ends at the right edge; each child is centred in the height.
    const float expectedLeft[3] = {160.0f, 210.0f, 260.0f};
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(Size(children[i]), Vector2f(40.0f, 20.0f));
        EXPECT_NEAR(LeftInset(children[i]), expectedLeft[i], 0.001f);
        EXPECT_NEAR(TopInset(children[i]), 40.0f, 0.001f);
    }
}

TEST_F(LayoutGroupTest, VerticalGroupStacksDownwardsAndCentresAcross)
{
    m_Group = MakeSizedRect("Column", nullptr, 200.0f, 300.0f);
    auto* group = Add<VerticalLayoutGroup>(*m_Group, KorvaUI::GetUILayoutClasses().verticalLayoutGroup);
    group->set_gap(10.0f);
    group->set_expandHeight(false);
    group->set_expandWidth(false);
    group->set_childPlacement(1); // upper-centre
    // The margins object is edited in place rather than replaced through the group. The explicit
    // Rebuild further down reads the new values, so the test does not depend on this edit
    // requesting a layout.
    group->get_margins()->set_top(4);
    group->get_margins()->set_bottom(6);
    std::vector<GameObject*> children;
    for (int i = 0; i < 3; ++i)
    {
        children.push_back(MakeRect("Child", m_Group));
        AddElement(children.back(), 45.0f, 90.0f, 0.0f, 1);
        AddElement(children.back(), 20.0f, 50.0f, 0.0f, 0);
    }
    Rebuild();
    // Heights: minimum 3 x 45 + 20 + 10 = 165, ideal 3 x 90 + 20 + 10 = 300 = the rect: every child at its ideal.
    EXPECT_EQ(group->get_minimumHeight(), 165.0f);
    EXPECT_EQ(group->get_idealHeight(), 300.0f);
    // Across the column, the ideal is the widest child and not a sum: three children of 50 still
    // give 50. Centring then leaves (200 - 50) / 2 = 75 on the left.
    EXPECT_EQ(group->get_idealWidth(), 50.0f);
    const float expectedTop[3] = {4.0f, 104.0f, 204.0f};
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        // The first child starts below the top margin of 4, and each following one lies a height
        // plus a gap further down: 4 + 90 + 10 = 104, then 204. The bottom margin of 6 fills the
        // rest up to 300.
        EXPECT_NEAR(Size(children[i]).y, 90.0f, 0.001f);
        EXPECT_NEAR(TopInset(children[i]), expectedTop[i], 0.001f);
        EXPECT_NEAR(Size(children[i]).x, 50.0f, 0.001f);
        EXPECT_NEAR(LeftInset(children[i]), 75.0f, 0.001f);
    }
}

TEST_F(LayoutGroupTest, ACrossBlockLargerThanTheRectStartsBeforeItsEdgeWhenCentred)
{
    std::vector<GameObject*> children;
    HorizontalLayoutGroup* group = MakeRow(300.0f, 100.0f, children, 1);
    group->set_expandHeight(false);
    group->set_childPlacement(4); // middle-centre
    // Minimum and ideal are both 150, so the child cannot shrink to the row's height of 100. The
    // space left over is negative, and centring halves it as usual: (100 - 150) / 2 = -25, which
    // is 25 above the top edge.
    AddElement(children[0], 150.0f, 150.0f, 0.0f, 1);
    Rebuild();
    EXPECT_NEAR(Size(children[0]).y, 150.0f, 0.001f);
    EXPECT_NEAR(TopInset(children[0]), -25.0f, 0.001f);
}

TEST_F(LayoutGroupTest, EmptyGroupReportsItsMarginsAndExemptionsCountWhenDisabledAndInactiveChildrenNever)
{
    std::vector<GameObject*> children;
    HorizontalLayoutGroup* group = MakeRow(300.0f, 100.0f, children, 0);
    group->get_margins()->set_left(5);
    group->get_margins()->set_right(7);
    group->get_margins()->set_top(1);
    group->get_margins()->set_bottom(2);
    Rebuild();
    // Without children the totals are the bare margins, 5 + 7 = 12 across and 1 + 2 = 3 down. No
    // gap is added or taken away, unlike in an empty grid.
    EXPECT_EQ(group->get_minimumWidth(), 12.0f);
    EXPECT_EQ(group->get_idealWidth(), 12.0f);
    EXPECT_EQ(group->get_stretchWidth(), 0.0f);
    EXPECT_EQ(group->get_minimumHeight(), 3.0f);

    GameObject* excluded = MakeRect("Excluded", m_Group);
    LayoutElement* exemption = AddElement(excluded, 10.0f, 10.0f, 0.0f);
    // The exemption is set and its component then disabled. The child must still be left out, so
    // the flag has to be read from disabled components as well.
    exemption->set_excludeFromLayout(true);
    exemption->set_enabled(false);
    GameObject* included = MakeRect("Included", m_Group);
    // Two elements disagree here: one asks for exclusion, the other does not. The child is laid
    // out, so a single element that does not exclude it is enough to keep it in the group.
    AddElement(included, 10.0f, 10.0f, 0.0f)->set_excludeFromLayout(true);
    AddElement(included, 10.0f, 10.0f, 0.0f);
    // An inactive child takes no part either.
    MakeRect("Inactive", m_Group)->Deactivate(kDeactivateNormal);
    Rebuild();
    // One entry must remain from the three children, and it is asserted before index 0 is read.
    // The next check compares object identity, so it also shows which child was kept.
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
    // Creates a root grid with `count` plain children that carry no LayoutElement. The grid keeps
    // its defaults, so unless a test changes them the cells are 100 x 100 without a gap, the rule
    // is Free and the fixed count is 2.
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
    // The rect's width of 250 holds two cells of 100, so seven children need four rows. The height
    // totals thus depend on the actual width, while the minimum and ideal widths come from the
    // number of children and not from the rect.
    GridFixture made = MakeGrid(250.0f, 1000.0f, 7);
    made.grid->set_firstCorner(KorvaUI::kGridTopRight);
    Rebuild();
    EXPECT_EQ(made.grid->get_minimumWidth(), 100.0f); // one column
    EXPECT_EQ(made.grid->get_idealWidth(), 300.0f);   // ceil(sqrt(7)) = 3 columns
    EXPECT_EQ(made.grid->get_stretchWidth(), -1.0f);
    EXPECT_EQ(made.grid->get_minimumHeight(), 400.0f); // 2 columns fit 250: 4 rows
    // Starting at the top right mirrors the columns inside the used block of 200, not inside the
    // rect of 250: the first child is at 100 and the second at 0.
    EXPECT_EQ(LeftInset(made.children[0]), 100.0f);
    EXPECT_EQ(TopInset(made.children[0]), 0.0f);
    EXPECT_EQ(LeftInset(made.children[1]), 0.0f);
    EXPECT_EQ(TopInset(made.children[1]), 0.0f);
    // The seventh child is alone in the fourth row, 3 x 100 below the top.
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
    // The setter raises 0 and negative counts to 1, so the getter never shows them here.
    EXPECT_EQ(made.grid->get_fixedCount(), 1);
    made.grid->set_fixedCount(-4);
    EXPECT_EQ(made.grid->get_fixedCount(), 1);
    // A stored count below 1 (data written without the setter) counts as 1.
    made.grid->m_FixedCount = 0;
    Rebuild();
    // One row for five children means five columns, 5 x 100 = 500 wide and a single cell high.
    EXPECT_EQ(made.grid->get_minimumWidth(), 500.0f);
    EXPECT_EQ(made.grid->get_minimumHeight(), 100.0f);

    // No room per cell under the Free rule: one row holds every child, in the size pass too.
    made.grid->set_countRule(KorvaUI::kGridFree);
    // With a cell width of 0 and a gap of 0, a column takes no room, so dividing the width by it
    // gives no usable count. The height must still come out as one row of 100, with all children
    // at the top.
    made.grid->set_cellExtent(KorvaEngine::Vector2{0.0f, 100.0f});
    Rebuild();
    EXPECT_EQ(made.grid->get_minimumHeight(), 100.0f);
    for (GameObject* child : made.children)
        EXPECT_EQ(TopInset(child), 0.0f);
}

TEST_F(GridLayoutTest, FillingAlongColumnsFromTheBottomLeftAndPlacingTheBlock)
{
    GridFixture made = MakeGrid(250.0f, 250.0f, 3);
    made.grid->set_fillAxis(KorvaUI::kGridAlongColumns);
    made.grid->set_firstCorner(KorvaUI::kGridBottomLeft);
    Rebuild();
    // 2 x 2 cells fit; a column is filled first, from the bottom.
    const struct
    {
        float left;
        float top;
    } upperLeft[3] = {{0.0f, 100.0f}, {0.0f, 0.0f}, {100.0f, 100.0f}};
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        // The first child sits in the lower row, which starts 100 from the top because the used
        // block is 200 high. The second goes above it, and the third opens the next column at the
        // bottom again.
        EXPECT_EQ(LeftInset(made.children[i]), upperLeft[i].left);
        EXPECT_EQ(TopInset(made.children[i]), upperLeft[i].top);
    }
    // The 200 x 200 block of used cells placed lower-right in the 250 x 250 rect.
    made.grid->set_childPlacement(8);
    // Three cells occupy two columns and two rows, so the block leaves 250 - 200 = 50 free on both
    // axes. Lower-right placement moves the whole block by that amount and keeps the order inside
    // it.
    Rebuild();
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(LeftInset(made.children[i]), upperLeft[i].left + 50.0f);
        EXPECT_EQ(TopInset(made.children[i]), upperLeft[i].top + 50.0f);
    }
}

TEST_F(GridLayoutTest, EmptyGridsUnderEveryRuleReportTheirMarginsLessOneGap)
{
    GridFixture made = MakeGrid(250.0f, 250.0f, 0);
    // The gap has to be non-zero to show the effect: n cells have n - 1 gaps, so zero cells give
    // 110 x 0 - 10 = -10. The Free rule still counts one column, which gives 100, and the fixed
    // rules use the default count of 2, which gives 2 x 110 - 10 = 210.
    made.grid->set_cellGap(KorvaEngine::Vector2{10.0f, 10.0f});
    struct Case
    {
        int32_t rule;
        int32_t fill;
        float minimumWidth;
        float minimumHeight;
    };
    // w(n) = 110 n - 10 columns wide, h(n) = 110 n - 10 rows high.
    const Case cases[] = {
        {KorvaUI::kGridFree, KorvaUI::kGridAlongRows, 100.0f, -10.0f},
        {KorvaUI::kGridFixedColumns, KorvaUI::kGridAlongColumns, 210.0f, -10.0f},
        {KorvaUI::kGridFixedRows, KorvaUI::kGridAlongRows, -10.0f, 210.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.rule);
        made.grid->set_countRule(c.rule);
        made.grid->set_fillAxis(c.fill);
        Rebuild();
        EXPECT_EQ(made.grid->get_minimumWidth(), c.minimumWidth);
        EXPECT_EQ(made.grid->get_minimumHeight(), c.minimumHeight);
        EXPECT_EQ(made.grid->get_LaidOutChildren()->_size, 0);
    }
}

TEST_F(LayoutGroupTest, EngineMessagesRequestTheRebuildOfTheEnclosingRoot)
{
    KorvaUI::CanvasRebuildRegistry* registry = KorvaUI::CanvasRebuildRegistry::Instance();
    const auto queued = [registry] { return registry->layoutQueue->get_Count(); };
    std::vector<GameObject*> children;
    HorizontalLayoutGroup* outer = MakeRow(300.0f, 100.0f, children, 1);
    auto* inner = Add<VerticalLayoutGroup>(*children[0], KorvaUI::GetUILayoutClasses().verticalLayoutGroup);
    // Runs whatever building the hierarchy has queued. From this zero on, each count can be put
    // down to the message sent just before it, which is also why the queue is run again between
    // the steps.
    registry->RunRebuild();
    ASSERT_EQ(queued(), 0);

    // A new child of the inner group.
    MakeRect("Grandchild", children[0]);
    EXPECT_EQ(queued(), 1);
    registry->RunRebuild();
    // A resize matters only to a group that is not laid out by a parent group.
    inner->OnRectTransformDimensionsChange();
    // The outer row lays out the inner group and may resize it as part of that, so the inner
    // group's own resize must not queue another layout.
    EXPECT_EQ(queued(), 0);
    outer->OnRectTransformDimensionsChange();
    EXPECT_EQ(queued(), 1);
    registry->RunRebuild();
    // Disabling the inner group requests the rebuild even though it is no longer usable.
    inner->set_enabled(false);
    EXPECT_EQ(queued(), 1);
}

TEST_F(LayoutGroupTest, ChangeDuringLayoutPassesIsRequestedOnTheNextFrame)
{
    std::vector<GameObject*> children;
    HorizontalLayoutGroup* group = MakeRow(300.0f, 100.0f, children, 2);
    KorvaUI::CanvasRebuildRegistry* registry = KorvaUI::CanvasRebuildRegistry::Instance();
    registry->RunRebuild();
    // Sets the flag by hand to imitate a change that arrives while the registry is running its
    // layout passes. The gap goes from 10 to 20, and the request must not enter the queue at that
    // point.
    registry->inLayoutPasses = true;
    group->set_gap(20.0f);
    registry->inLayoutPasses = false;
    EXPECT_EQ(registry->layoutQueue->get_Count(), 0);
    // The request was held back, not lost: advancing one frame puts it in the queue. The flag has
    // to be cleared before this, or the change would still count as made during the passes.
    Frame(0.1);
    EXPECT_EQ(registry->layoutQueue->get_Count(), 1);
}
} // namespace
} // namespace UITests
