// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/UI/LayoutGroups.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/CoreModuleRegistration.h"
#include "Managed/KorvaEngine/CoreModule/GameObject.h"
#include "Managed/KorvaEngine/CoreModule/RectOffset.h"
#include "Managed/UI/CanvasRebuildRegistry.h"
#include "Managed/UI/Layout.h"
#include "Managed/UI/UIAssembly.h"
#include "Managed/UI/UIContainers.h"
#include "Managed/UI/UIManaged.h"
#include "Managed/UI/UiClassRegistration.h"
#include "Platform/Velmir/BaseLibrary/VelmirBaseLibrary.h"
#include "Platform/Velmir/BaseLibrary/VelmirCollections.h"
#include "Platform/Velmir/BaseLibrary/VelmirGenerics.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirRegistration.h"

namespace KorvaUI
{
using KorvaEngine::RectTransform;
using KorvaEngine::Vector2;

namespace
{
// Measures a group's children and places them in a row, a column or a grid, then registers these
// classes with the Velmir runtime. The width inputs step collects the children into
// m_LaidOutChildren, and later steps reuse that list, so it has to run first. Each compute step
// stores per-axis totals, which the linear arrange step reads back to divide the real size among
// the children. Setters and callbacks only call MarkForRelayout, which requests a rebuild at once
// or, during a running rebuild, through a DeferredRelayout coroutine.
float GroupAxis(Vector2 v, int32_t axis)
{
    return axis == 0 ? v.x : v.y;
}

float GroupRectSize(RectTransform* rect, int32_t axis)
{
    const KorvaEngine::Rect r = rect->get_rect();
    return axis == 0 ? r.m_Width : r.m_Height;
}

// Minimum when the value is below it, else the maximum when above it, else the value.
float GroupClamp(float value, float minimum, float maximum)
{
    // The minimum is tested first, so it wins when the limits cross: value 50 with minimum 80 and
    // maximum 60 gives 80. std::clamp requires ordered limits, and the cross-axis placement can
    // pass limits that are not.
    if (value < minimum)
        return minimum;
    if (value > maximum)
        return maximum;
    return value;
}

int32_t GroupClampInt(int32_t value, int32_t minimum, int32_t maximum)
{
    // The same order as the float version, so a lower limit of 1 holds even if the upper limit is
    // smaller.
    if (value < minimum)
        return minimum;
    if (value > maximum)
        return maximum;
    return value;
}

// Counts the lines needed for a number of children, rounding up. The small subtraction keeps a
// float quotient just above a whole number from adding a line: 6 by 3 gives 2, while 7 by 3 gives
// 3. Zero children give 0, so callers that divide by the result must handle that case.
int32_t GroupCeilCount(int32_t count, int32_t per)
{
    return static_cast<int32_t>(std::ceil(static_cast<float>(count) / static_cast<float>(per) - 0.001f));
}

// Columns (or rows) that fit an extent under the Free rule; every child in one line when a cell plus its gap
// takes no room.
int32_t GroupFreeCells(float extent, float margins, float cell, float gap)
{
    // This also keeps the division below away from a zero or negative divisor.
    if (cell + gap <= 0.0f)
        return std::numeric_limits<int32_t>::max();
    // One gap is added to the extent because n cells have only n - 1 gaps. Extent 340, margins 20,
    // cell 100 and gap 10 give 330 / 110 = 3 cells. The 0.001 keeps an exact fit from being
    // rounded down to 2, and the result is at least 1 even when no cell fits.
    return std::max(1, static_cast<int32_t>(std::floor((extent - margins + gap + 0.001f) / (cell + gap))));
}

// Shared by the simple setters: a relayout is requested only when the value differs from the
// stored one. The field and the value must have the same type T, which is why enum settings are
// passed as int32_t.
template <typename T> void GroupAssign(LayoutGroupBase* group, T& field, T value)
{
    if (AssignValueIfChanged(field, value))
        group->MarkForRelayout();
}

} // namespace

// ---- LayoutGroupBase ---------------------------------------------------------------------------------------------

void LayoutGroupBase::Construct()
{
    // The margins exist before any base construction runs and again afterwards should it have dropped them.
    m_Margins = KorvaEngine::RectOffset::New();
    // The list is created once and then cleared and refilled on each collection.
    m_LaidOutChildren = NewUiList(KorvaEngine::GetCoreModuleClasses().rectTransform);
    if (m_Margins == nullptr)
        m_Margins = KorvaEngine::RectOffset::New();
}

void LayoutGroupBase::set_margins(KorvaEngine::RectOffset* value)
{
    // This compares the object and not its contents, so assigning the RectOffset already held
    // requests no relayout.
    if (m_Margins == value)
        return;
    m_Margins = value;
    MarkForRelayout();
}

void LayoutGroupBase::set_childPlacement(int32_t value)
{
    GroupAssign(this, m_ChildPlacement, value);
}

RectTransform* LayoutGroupBase::get_OwnRect()
{
    // Refreshes the cached pointer when it is unset or its object is gone.
    if (!IsAlive(m_OwnRect))
        m_OwnRect = LayoutCalls::AsRect(get_transform());
    return m_OwnRect;
}

// Rebuilds the list of children that take part in the layout. Sibling order is kept, and that
// order decides placement later.
void LayoutGroupBase::CollectChildren()
{
    UiListClear(m_LaidOutChildren);
    RectTransform* own = get_OwnRect();
    // A pooled list is borrowed for the component queries and returned after the loop, so no new
    // list is needed for each child.
    VelmirList* scratch = ListRecycler::Get(ListKind::Component);
    const int32_t count = own->get_childCount();
    for (int32_t i = 0; i < count; ++i)
    {
        RectTransform* child = LayoutCalls::AsRect(own->GetChild(i));
        // Children without a rect and inactive ones take no space. The null test comes first
        // because the second test dereferences the child.
        if (child == nullptr || !NullCheck(child->get_gameObject())->get_activeInHierarchy())
            continue;
        LayoutCalls::FillImplementations(child, GetUILayoutClasses().exemption, scratch);
        // A child without exemption components is included. Otherwise one component that does not
        // exclude it is enough to keep it, so a child is left out only if all of its exemption
        // components exclude it.
        bool include = scratch->_size == 0;
        for (int32_t e = 0; e < scratch->_size && !include; ++e)
            include = !LayoutCalls::ExcludeFromLayout(UiListItem(scratch, e));
        if (include)
            UiListAddObject(m_LaidOutChildren, child);
    }
    ListRecycler::Release(ListKind::Component, scratch);
    // Claims on children of the previous round are dropped here, before the arrange steps add new
    // ones. A child that has left the list thereby loses its claim.
    m_DrivenProps.Clear();
}

// One axis is written at a time, so storing the heights leaves the width totals from the earlier
// step intact.
void LayoutGroupBase::StoreAxisTotals(float minimum, float ideal, float stretch, int32_t axis)
{
    (axis == 0 ? m_SumMinimum.x : m_SumMinimum.y) = minimum;
    (axis == 0 ? m_SumIdeal.x : m_SumIdeal.y) = ideal;
    (axis == 0 ? m_SumStretch.x : m_SumStretch.y) = stretch;
}

// Reads the placement as a cell in a 3 by 3 table, with the column as the remainder and the row as
// the quotient. The result is 0, 0.5 or 1. Placement 5 gives column 2, so 1.0 on the x axis, and
// row 1, so 0.5 on the y axis.
float LayoutGroupBase::PlacementFactor(int32_t axis)
{
    return axis == 0 ? static_cast<float>(m_ChildPlacement % 3) * 0.5f : static_cast<float>(m_ChildPlacement / 3) * 0.5f;
}

float LayoutGroupBase::MarginSum(int32_t axis)
{
    return static_cast<float>(axis == 0 ? m_Margins->get_horizontal() : m_Margins->get_vertical());
}

// Finds where content starts, measured from the left or top edge. The required size excludes
// margins because they are added here. Size 200, margins of 10 on both sides, content 80 and
// factor 0.5 give 10 + (200 - 100) * 0.5 = 60. If the content is too large the surplus is
// negative, and a centred or end placement moves the start back.
float LayoutGroupBase::StartOffsetFor(int32_t axis, float requiredWithoutMargins)
{
    const float size = GroupRectSize(get_OwnRect(), axis);
    const float start = static_cast<float>(axis == 0 ? m_Margins->get_left() : m_Margins->get_top());
    return start + (size - (requiredWithoutMargins + MarginSum(axis))) * PlacementFactor(axis);
}

void LayoutGroupBase::PlaceChild(RectTransform* child, int32_t axis, float position)
{
    // The list was filled in an earlier step, so a child may have been destroyed since then; it is
    // skipped.
    if (!IsAlive(child))
        return;
    // Only the position is claimed, since the child keeps its own size: its current sizeDelta is
    // passed back as the size.
    m_DrivenProps.Add(this, child, axis == 0 ? kDrivenPlaceX : kDrivenPlaceY);
    child->SetInsetAndSizeFromParentEdge(axis == 0 ? KorvaEngine::kRectEdgeLeft : KorvaEngine::kRectEdgeTop, position,
                                         GroupAxis(child->get_sizeDelta(), axis));
}

void LayoutGroupBase::PlaceChildSized(RectTransform* child, int32_t axis, float position, float size)
{
    if (!IsAlive(child))
        return;
    // Claims both position and size, because the group decides both for this child.
    m_DrivenProps.Add(this, child, axis == 0 ? kDrivenPlaceSizeX : kDrivenPlaceSizeY);
    child->SetInsetAndSizeFromParentEdge(axis == 0 ? KorvaEngine::kRectEdgeLeft : KorvaEngine::kRectEdgeTop, position, size);
}

// Looks at the direct parent only. The group counts as a root if there is no live parent or if the
// parent carries no container component.
bool LayoutGroupBase::IsRootGroup()
{
    RectTransform* own = get_OwnRect();
    KorvaEngine::Transform* parent = own->get_parent();
    if (!IsAlive(parent))
        return true;
    VelmirList* scratch = ListRecycler::Get(ListKind::Component);
    LayoutCalls::FillImplementations(parent, GetUILayoutClasses().container, scratch);
    const bool root = scratch->_size == 0;
    ListRecycler::Release(ListKind::Component, scratch);
    return root;
}

void LayoutGroupBase::MarkForRelayout()
{
    if (!CallIsActive(this))
        return;
    // While a layout rebuild is running, the request is postponed to a later frame by a coroutine
    // and is not added to the running pass. The active check above applies to both branches.
    if (!CanvasRebuildRegistry::IsRebuildingLayout())
        LayoutRebuildTask::RequestRebuild(get_OwnRect());
    else
        StartCoroutine(static_cast<VelmirObject*>(DeferredRelayout::New(get_OwnRect())));
}

void LayoutGroupBase::OnDisable()
{
    // Claims are released first, then the rebuild is requested directly and not through
    // MarkForRelayout, whose active check could drop it.
    m_DrivenProps.Clear();
    LayoutRebuildTask::RequestRebuild(get_OwnRect());
}

void LayoutGroupBase::OnRectTransformDimensionsChange()
{
    // A nested group can be resized by its parent group while that group places its children.
    // Restricting the request to root groups keeps such a resize from asking for another rebuild.
    if (IsRootGroup())
        MarkForRelayout();
}

// ---- LinearLayoutGroup -------------------------------------------------------------------------------------------

void LinearLayoutGroup::Construct()
{
    LayoutGroupBase::Construct();
    // By default the group sizes its children and lets them share spare room on both axes.
    m_ExpandWidth = true;
    m_ExpandHeight = true;
    m_SizeChildWidth = true;
    m_SizeChildHeight = true;
}

void LinearLayoutGroup::set_gap(float value)
{
    GroupAssign(this, m_Gap, value);
}
void LinearLayoutGroup::set_expandWidth(bool value)
{
    GroupAssign(this, m_ExpandWidth, value);
}
void LinearLayoutGroup::set_expandHeight(bool value)
{
    GroupAssign(this, m_ExpandHeight, value);
}
void LinearLayoutGroup::set_sizeChildWidth(bool value)
{
    GroupAssign(this, m_SizeChildWidth, value);
}
void LinearLayoutGroup::set_sizeChildHeight(bool value)
{
    GroupAssign(this, m_SizeChildHeight, value);
}

// Returns the minimum, ideal and stretch that the group uses for one child. The compute and
// arrange steps both call it with the same flags, so the stored totals match the sizes handed out
// later.
LinearLayoutGroup::ChildSizes LinearLayoutGroup::ChildSizesOnAxis(RectTransform* child, int32_t axis, bool sizeChild, bool expand)
{
    ChildSizes sizes{};
    if (sizeChild)
        sizes = {LayoutQuery::MinimumSize(child, axis), LayoutQuery::IdealSize(child, axis),
                 LayoutQuery::StretchSize(child, axis)};
    else
    {
        // A child the group may not size counts as rigid: its current size is both minimum and
        // ideal, with no stretch.
        const float current = GroupAxis(child->get_sizeDelta(), axis);
        sizes = {current, current, 0.0f};
    }
    // Expanding raises the stretch to at least 1, so a child that asks for none still gets a
    // share. A child with stretch 3 keeps 3.
    if (expand)
        sizes.stretch = std::max(sizes.stretch, 1.0f);
    return sizes;
}

// Adds the children up along the stacking axis and takes the largest on the other axis. The totals
// include margins, and a group without children reports just its margins.
void LinearLayoutGroup::ComputeAxisTotals(int32_t axis, bool isVertical)
{
    const float margins = MarginSum(axis);
    const bool sizeChild = axis == 0 ? m_SizeChildWidth : m_SizeChildHeight;
    const bool expand = axis == 0 ? m_ExpandWidth : m_ExpandHeight;
    // True when the axis lies across the stacking direction: axis 0 in a vertical group, axis 1 in
    // a horizontal one.
    const bool crossAxis = isVertical != (axis == 1);
    float minimum = margins;
    float ideal = margins;
    float stretch = 0.0f;
    const int32_t count = m_LaidOutChildren->_size;
    for (int32_t i = 0; i < count; ++i)
    {
        const ChildSizes child =
            ChildSizesOnAxis(static_cast<RectTransform*>(UiListItem(m_LaidOutChildren, i)), axis, sizeChild, expand);
        if (crossAxis)
        {
            // Margins are added to each child before comparing, because the running maximum
            // already includes them. With margins 20 and children of 50 and 80 the result is 100.
            minimum = std::max(child.minimum + margins, minimum);
            ideal = std::max(child.ideal + margins, ideal);
            stretch = std::max(child.stretch, stretch);
        }
        else
        {
            minimum += child.minimum + m_Gap;
            ideal += child.ideal + m_Gap;
            stretch += child.stretch;
        }
    }
    // The loop adds a gap after each child, including the last, so one is taken off again. Three
    // children of 50 with gap 10 and margins 20 give 20 + 180 - 10 = 190. Without children no gap
    // was added, so none is removed.
    if (!crossAxis && count > 0)
    {
        minimum -= m_Gap;
        ideal -= m_Gap;
    }
    // Keeps the ideal total from falling below the minimum; the arrange step relies on this when
    // it divides by their difference.
    ideal = std::max(minimum, ideal);
    StoreAxisTotals(minimum, ideal, stretch, axis);
}

// Turns the stored totals into child positions. It needs the totals of the same axis to be up to
// date, and it reads the group's actual size, which may differ from what the group asked for.
void LinearLayoutGroup::PlaceChildrenOnAxis(int32_t axis, bool isVertical)
{
    const float size = GroupRectSize(get_OwnRect(), axis);
    const float factor = PlacementFactor(axis);
    const float margins = MarginSum(axis);
    const bool sizeChild = axis == 0 ? m_SizeChildWidth : m_SizeChildHeight;
    const bool expand = axis == 0 ? m_ExpandWidth : m_ExpandHeight;
    const bool crossAxis = isVertical != (axis == 1);
    const int32_t count = m_LaidOutChildren->_size;
    if (crossAxis)
    {
        const float inner = size - margins;
        for (int32_t i = 0; i < count; ++i)
        {
            auto* child = static_cast<RectTransform*>(UiListItem(m_LaidOutChildren, i));
            const ChildSizes sizes = ChildSizesOnAxis(child, axis, sizeChild, expand);
            // Across the stacking direction each child is handled alone. It gets the inner size,
            // but not less than its minimum, and not more than its ideal unless it stretches. With
            // an inner size of 100, a child with minimum 20 and ideal 60 gets 60, or 100 if it
            // stretches.
            const float required = GroupClamp(inner, sizes.minimum, sizes.stretch > 0.0f ? size : sizes.ideal);
            const float offset = StartOffsetFor(axis, required);
            if (sizeChild)
                PlaceChildSized(child, axis, offset, required);
            else
                PlaceChild(child, axis, offset + (required - GroupAxis(child->get_sizeDelta(), axis)) * factor);
        }
        return;
    }
    const float minimumTotal = SumMinimum(axis);
    const float idealTotal = SumIdeal(axis);
    const float stretchTotal = SumStretch(axis);
    float position = static_cast<float>(axis == 0 ? m_Margins->get_left() : m_Margins->get_top());
    // Spare room that no child will take goes around the block as a whole. The margins are
    // subtracted because the stored total includes them and StartOffsetFor adds them again.
    if (stretchTotal == 0.0f && idealTotal < size)
        position = StartOffsetFor(axis, idealTotal - margins);
    float t = 0.0f;
    // How far the children grow from minimum towards ideal. With a minimum total of 100, an ideal
    // total of 200 and a size of 150, t is 0.5. Below the minimum it stays 0, so the children
    // overflow and do not shrink further. The equality test above avoids dividing by zero.
    if (minimumTotal != idealTotal)
        t = std::clamp((size - minimumTotal) / (idealTotal - minimumTotal), 0.0f, 1.0f);
    float share = 0.0f;
    // Room beyond the ideal total per unit of stretch: size 300, ideal total 200 and stretch total
    // 2 give 50. This can be nonzero only once t has reached its end or minimum and ideal are
    // equal.
    if (size > idealTotal && stretchTotal > 0.0f)
        share = (size - idealTotal) / stretchTotal;
    for (int32_t i = 0; i < count; ++i)
    {
        auto* child = static_cast<RectTransform*>(UiListItem(m_LaidOutChildren, i));
        const ChildSizes sizes = ChildSizesOnAxis(child, axis, sizeChild, expand);
        // Example: minimum 40, ideal 80, stretch 1, t 1 and share 25 give 40 + 40 + 25 = 105.
        const float childSize = sizes.minimum + (sizes.ideal - sizes.minimum) * t + sizes.stretch * share;
        if (sizeChild)
            PlaceChildSized(child, axis, position, childSize);
        else
            PlaceChild(child, axis, position + (childSize - GroupAxis(child->get_sizeDelta(), axis)) * factor);
        // Advances by the slot and not by the child's own size, so the following children line up
        // with the totals computed earlier.
        position += childSize + m_Gap;
    }
}

// ---- GridLayoutGroup ---------------------------------------------------------------------------------------------

void GridLayoutGroup::Construct()
{
    LayoutGroupBase::Construct();
    m_CellExtent = Vector2{100.0f, 100.0f};
    // Starts at a valid count, since the fixed rules divide by it.
    m_FixedCount = 2;
}

void GridLayoutGroup::set_firstCorner(int32_t value)
{
    GroupAssign(this, m_FirstCorner, value);
}
void GridLayoutGroup::set_fillAxis(int32_t value)
{
    GroupAssign(this, m_FillAxis, value);
}
void GridLayoutGroup::set_cellExtent(Vector2 value)
{
    // Both components are compared directly, so a change in either one is enough to request a
    // relayout.
    if (m_CellExtent.x == value.x && m_CellExtent.y == value.y)
        return;
    m_CellExtent = value;
    MarkForRelayout();
}
void GridLayoutGroup::set_cellGap(Vector2 value)
{
    if (m_CellGap.x == value.x && m_CellGap.y == value.y)
        return;
    m_CellGap = value;
    MarkForRelayout();
}
void GridLayoutGroup::set_countRule(int32_t value)
{
    GroupAssign(this, m_CountRule, value);
}
void GridLayoutGroup::set_fixedCount(int32_t value)
{
    // Raised to at least 1 before the comparison, so assigning 0 while 1 is stored changes nothing
    // and requests no relayout.
    GroupAssign(this, m_FixedCount, std::max(1, value));
}

// Collects the children for the whole round, then derives the width from a column count. The
// height step and both arrange steps reuse the list filled here.
void GridLayoutGroup::ComputeWidthInputs()
{
    CollectChildren();
    const int32_t count = m_LaidOutChildren->_size;
    float minimum = 0.0f;
    float ideal = 0.0f;
    if (m_CountRule == kGridFixedColumns)
        minimum = ideal = static_cast<float>(FixedCountInUse());
    else if (m_CountRule == kGridFixedRows)
        minimum = ideal = static_cast<float>(GroupCeilCount(count, FixedCountInUse()));
    else
    {
        minimum = 1.0f;
        // Under the free rule the group can shrink to one column but would like a roughly square
        // grid: 10 children give an ideal of 4 columns.
        ideal = std::ceil(std::sqrt(static_cast<float>(count)));
    }
    const float cw = m_CellExtent.x;
    const float gx = m_CellGap.x;
    const float mh = MarginSum(0);
    // One gap too many is counted by the product and taken off again. Three columns of 100 with
    // gap 10 and margins 20 give 330 + 20 - 10 = 340. The stretch total is -1, and PlaceCells
    // never reads it.
    StoreAxisTotals((cw + gx) * minimum + mh - gx, (cw + gx) * ideal + mh - gx, -1.0f, 0);
}

// Under the free rule the row count depends on the group's current width, so the width has to be
// settled before this step runs.
void GridLayoutGroup::ComputeHeightInputs()
{
    const int32_t count = m_LaidOutChildren->_size;
    int32_t rows = 0;
    if (m_CountRule == kGridFixedColumns)
        rows = GroupCeilCount(count, FixedCountInUse());
    else if (m_CountRule == kGridFixedRows)
        rows = FixedCountInUse();
    else
    {
        // The same rule as the arrange pass: a cell plus its gap without room puts every child in one row.
        const int32_t columns = GroupFreeCells(GroupRectSize(get_OwnRect(), 0), MarginSum(0), m_CellExtent.x, m_CellGap.x);
        // The column count is at least 1, so the division is defined. Seven children in three
        // columns give 3 rows.
        rows = static_cast<int32_t>(std::ceil(static_cast<float>(count) / static_cast<float>(columns)));
    }
    const float h = (m_CellExtent.y + m_CellGap.y) * static_cast<float>(rows) + MarginSum(1) - m_CellGap.y;
    // Minimum and ideal are equal because the number of rows is already decided at this point.
    StoreAxisTotals(h, h, -1.0f, 1);
}

// The two passes do different work: the first only fixes anchors and cell size, and the second
// positions children on both axes, since a cell's place depends on the final width and height
// together.
void GridLayoutGroup::PlaceCells(int32_t axis)
{
    const int32_t count = m_LaidOutChildren->_size;
    if (axis == 0)
    {
        for (int32_t i = 0; i < count; ++i)
        {
            auto* child = static_cast<RectTransform*>(UiListItem(m_LaidOutChildren, i));
            // Each child is claimed in full and pinned to one anchor point, so its sizeDelta
            // equals the cell size and does not vary with the parent.
            m_DrivenProps.Add(this, child, kDrivenCellAll);
            child->set_anchorMin(Vector2{0.0f, 1.0f});
            child->set_anchorMax(Vector2{0.0f, 1.0f});
            child->set_sizeDelta(m_CellExtent);
        }
        return;
    }
    // Nothing to place; a fixed count over no children would also leave a zero line count to divide by below.
    if (count == 0)
        return;
    const float cw = m_CellExtent.x;
    const float ch = m_CellExtent.y;
    const float gx = m_CellGap.x;
    const float gy = m_CellGap.y;
    int32_t cellsX = 1;
    int32_t cellsY = 1;
    if (m_CountRule == kGridFixedColumns)
    {
        cellsX = FixedCountInUse();
        // The other dimension follows from the child count. It cannot be 0 here because an empty
        // list has already returned.
        cellsY = GroupCeilCount(count, cellsX);
    }
    else if (m_CountRule == kGridFixedRows)
    {
        cellsY = FixedCountInUse();
        cellsX = GroupCeilCount(count, cellsY);
    }
    else
    {
        // Both counts come from the room available, and the child count plays no part yet. The
        // clamps below cut them down to the cells in use.
        cellsX = GroupFreeCells(GroupRectSize(get_OwnRect(), 0), MarginSum(0), cw, gx);
        cellsY = GroupFreeCells(GroupRectSize(get_OwnRect(), 1), MarginSum(1), ch, gy);
    }
    // The corner value packs two choices: the remainder selects mirrored columns and the quotient
    // mirrored rows. Value 3 mirrors both.
    const int32_t cornerX = m_FirstCorner % 2;
    const int32_t cornerY = m_FirstCorner / 2;
    int32_t perLine = 0;
    int32_t usedX = 0;
    int32_t usedY = 0;
    if (m_FillAxis == kGridAlongRows)
    {
        // Filling along rows, a line is one row of cellsX cells. The used counts may be smaller
        // than the grid: 5 children with 3 columns and room for 4 rows use 3 columns and 2 rows,
        // so alignment works on the occupied block and not on empty cells.
        perLine = cellsX;
        usedX = GroupClampInt(cellsX, 1, count);
        usedY = GroupClampInt(cellsY, 1, static_cast<int32_t>(std::ceil(static_cast<float>(count) / static_cast<float>(cellsX))));
    }
    else
    {
        // The same calculation with the axes swapped, a line now being one column of cellsY cells.
        perLine = cellsY;
        usedY = GroupClampInt(cellsY, 1, count);
        usedX = GroupClampInt(cellsX, 1, static_cast<int32_t>(std::ceil(static_cast<float>(count) / static_cast<float>(cellsY))));
    }
    // The size of the used block without margins, as StartOffsetFor expects: 3 columns of 100 with
    // gap 10 give 320.
    const float requiredX = static_cast<float>(usedX) * cw + static_cast<float>(usedX - 1) * gx;
    const float requiredY = static_cast<float>(usedY) * ch + static_cast<float>(usedY - 1) * gy;
    const float startX = StartOffsetFor(0, requiredX);
    const float startY = StartOffsetFor(1, requiredY);
    for (int32_t i = 0; i < count; ++i)
    {
        // Splits the index into a line and a place within it. With 3 cells per row, child 4 lands
        // in column 1, row 1. When perLine is the largest int, the quotient stays 0 and all
        // children share one line.
        int32_t column = m_FillAxis == kGridAlongRows ? i % perLine : i / perLine;
        int32_t row = m_FillAxis == kGridAlongRows ? i / perLine : i % perLine;
        // Mirrors within the used block: with 3 used columns, column 0 becomes 2. Using cellsX
        // here would push children out into unused columns.
        if (cornerX == 1)
            column = usedX - 1 - column;
        if (cornerY == 1)
            row = usedY - 1 - row;
        auto* child = static_cast<RectTransform*>(UiListItem(m_LaidOutChildren, i));
        // Both axes are set in this one pass, which also claims position and size on each axis.
        PlaceChildSized(child, 0, startX + (cw + gx) * static_cast<float>(column), cw);
        PlaceChildSized(child, 1, startY + (ch + gy) * static_cast<float>(row), ch);
    }
}

// ---- DeferredRelayout --------------------------------------------------------------------------------------------

DeferredRelayout* DeferredRelayout::New(RectTransform* rect)
{
    // The routine is allocated as a managed object because StartCoroutine takes one; the rect is
    // kept for the later step.
    auto* routine = static_cast<DeferredRelayout*>(VelmirObjectNew(GetUILayoutClasses().deferredRelayout));
    routine->m_Rect = rect;
    return routine;
}

bool DeferredRelayout::MoveNext()
{
    // The first step yields; the step on the next frame requests the rebuild.
    if (m_State == 0)
    {
        m_State = 1;
        return true;
    }
    if (m_State == 1)
    {
        // The state advances before the request, so any further call falls through to false and
        // the rebuild is requested just once.
        m_State = 2;
        LayoutRebuildTask::RequestRebuild(m_Rect);
    }
    return false;
}

void DeferredRelayout::Reset()
{
    RaiseRoutineReset();
}

// ---- registration ------------------------------------------------------------------------------------------------

namespace
{
// Registers the horizontal or the vertical class from one template. It looks up the linear group
// as parent, so that class must be registered before this is called.
template <bool IsVertical>
void RegisterStackGroup(VelmirImage* image, VelmirClass*& klass, const char* name, void (*menu)(VelmirObject*))
{
    using namespace KorvaEngine;
    const UILayoutClasses& l = GetUILayoutClasses();
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    using G = StackLayoutGroup<IsVertical>;
    // The stack types add no fields of their own, so the managed instance size can be taken from
    // either type.
    static_assert(sizeof(G) == sizeof(LinearLayoutGroup));
    klass =
        VelmirImageAddClass(image, {.nameSpace = kUINamespace, .name = name, .parent = l.linearLayoutGroup, .size = sizeof(G)});
    VelmirClassBuilder(klass)
        .template Method<&G::ComputeWidthInputs>("ComputeWidthInputs", voidType, {}, kVirtual)
        .template Method<&G::ComputeHeightInputs>("ComputeHeightInputs", voidType, {}, kVirtual)
        .template Method<&G::ArrangeWidths>("ArrangeWidths", voidType, {}, kVirtual)
        .template Method<&G::ArrangeHeights>("ArrangeHeights", voidType, {}, kVirtual)
        .ClassAttribute(GetCoreModuleClasses().componentMenuPath, menu);
}
} // namespace

// Registers base classes before derived ones and enums before the fields that use them, because
// each later step reads handles stored by an earlier one.
void RegisterUILayoutGroupClasses(VelmirImage* image)
{
    using namespace KorvaEngine;
    UILayoutClasses& l = GetUILayoutClassesForLoading();
    const UIClasses& u = GetUIClasses();
    const CoreModuleClasses& c = GetCoreModuleClasses();
    const VelmirBaseClasses& base = VelmirGetBaseClasses();
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    const VelmirType* boolType = VelmirCorlibType(kVelmirCorlibBoolean);
    const VelmirType* floatType = VelmirCorlibType(kVelmirCorlibSingle);
    const VelmirType* intType = VelmirCorlibType(kVelmirCorlibInt32);
    const VelmirType* v2 = VelmirClassGetType(c.vector2);
    const VelmirType* rectType = VelmirClassGetType(c.rectTransform);
    const VelmirType* offsetType = VelmirClassGetType(c.rectOffset);
    constexpr uint32_t kAbstract = kVelmirTypeAttributePublic | kVelmirTypeAttributeAbstract;

    // Marked abstract: only the width inputs step has a body here, and the other three layout
    // steps are left to derived classes.
    l.layoutGroupBase = VelmirImageAddClass(image, {.nameSpace = kUINamespace,
                                                    .name = "LayoutGroupBase",
                                                    .parent = u.uiComponentBase,
                                                    .size = sizeof(LayoutGroupBase),
                                                    .flags = kAbstract});
    using B = LayoutGroupBase;
    // The builder has a name because the chain is interrupted: AddUiProperties needs it to add the
    // shared size properties before the interfaces follow.
    VelmirClassBuilder layoutGroupBaseBuilder(l.layoutGroupBase);
    layoutGroupBaseBuilder.Field("m_Margins", offsetType, &B::m_Margins, kStored)
        .Attribute(c.serializeField)
        .Field("m_ChildPlacement", intType, &B::m_ChildPlacement, kStored)
        .Attribute(c.serializeField)
        .Field("m_OwnRect", rectType, &B::m_OwnRect, kTransient)
        .Field("m_DrivenProps", VelmirClassGetType(c.drivenRectTransformTracker), &B::m_DrivenProps, kTransient)
        .Field("m_SumMinimum", v2, &B::m_SumMinimum, kTransient)
        .Field("m_SumIdeal", v2, &B::m_SumIdeal, kTransient)
        .Field("m_SumStretch", v2, &B::m_SumStretch, kTransient)
        .Field("m_LaidOutChildren", VelmirClassGetType(VelmirGenericInstanceGet(base.list, {rectType})), &B::m_LaidOutChildren,
               kTransient)
        .Method<&B::Construct>(".ctor", voidType, {}, kCoreConstructor)
        .Method<&B::get_margins>("get_margins", offsetType, {}, kAccessor)
        .Method<&B::set_margins>("set_margins", voidType, {{offsetType, "value"}}, kAccessor)
        .Method<&B::get_childPlacement>("get_childPlacement", intType, {}, kAccessor)
        .Method<&B::set_childPlacement>("set_childPlacement", voidType, {{intType, "value"}}, kAccessor)
        .Method<&B::ComputeWidthInputs>("ComputeWidthInputs", voidType, {}, kVirtual)
        .AbstractMethod("ComputeHeightInputs", voidType, {})
        .AbstractMethod("ArrangeWidths", voidType, {})
        .AbstractMethod("ArrangeHeights", voidType, {})
        .Method<&B::get_minimumWidth>("get_minimumWidth", floatType, {}, kVirtualAccessor)
        .Method<&B::get_idealWidth>("get_idealWidth", floatType, {}, kVirtualAccessor)
        .Method<&B::get_stretchWidth>("get_stretchWidth", floatType, {}, kVirtualAccessor)
        .Method<&B::get_minimumHeight>("get_minimumHeight", floatType, {}, kVirtualAccessor)
        .Method<&B::get_idealHeight>("get_idealHeight", floatType, {}, kVirtualAccessor)
        .Method<&B::get_stretchHeight>("get_stretchHeight", floatType, {}, kVirtualAccessor)
        .Method<&B::get_sourcePriority>("get_sourcePriority", intType, {}, kVirtualAccessor)
        .Method<&B::MarkForRelayout>("MarkForRelayout", voidType, {}, kProtectedVirtual)
        .Method<&B::OnEnable>("OnEnable", voidType, {}, kProtectedVirtual)
        .Method<&B::OnDisable>("OnDisable", voidType, {}, kProtectedVirtual)
        .Method<&B::OnDidApplyAnimationProperties>("OnDidApplyAnimationProperties", voidType, {}, kProtectedVirtual)
        .Method<&B::OnRectTransformDimensionsChange>("OnRectTransformDimensionsChange", voidType, {}, kProtectedVirtual)
        .Method<&B::OnTransformChildrenChanged>("OnTransformChildrenChanged", voidType, {}, kProtectedVirtual)
        .Property("margins", "get_margins", "set_margins")
        .Property("childPlacement", "get_childPlacement", "set_childPlacement");
    AddUiProperties(layoutGroupBaseBuilder, kSizeSourceProperties)
        .Implements(l.sizeSource)
        .Implements(l.arranger)
        .Implements(l.container)
        .ClassAttribute(c.requiredComponents, &RequireRectTransform);

    l.linearLayoutGroup = VelmirImageAddClass(image, {.nameSpace = kUINamespace,
                                                      .name = "LinearLayoutGroup",
                                                      .parent = l.layoutGroupBase,
                                                      .size = sizeof(LinearLayoutGroup),
                                                      .flags = kAbstract});
    using L = LinearLayoutGroup;
    // The constructor entry binds LinearLayoutGroup::Construct, which runs the base construction
    // itself before setting its own defaults.
    VelmirClassBuilder(l.linearLayoutGroup)
        .Field("m_Gap", floatType, &L::m_Gap, kStored)
        .Attribute(c.serializeField)
        .Field("m_ExpandWidth", boolType, &L::m_ExpandWidth, kStored)
        .Attribute(c.serializeField)
        .Field("m_ExpandHeight", boolType, &L::m_ExpandHeight, kStored)
        .Attribute(c.serializeField)
        .Field("m_SizeChildWidth", boolType, &L::m_SizeChildWidth, kStored)
        .Attribute(c.serializeField)
        .Field("m_SizeChildHeight", boolType, &L::m_SizeChildHeight, kStored)
        .Attribute(c.serializeField)
        .Method<&L::Construct>(".ctor", voidType, {}, kCoreConstructor)
        .Method<&L::get_gap>("get_gap", floatType, {}, kAccessor)
        .Method<&L::set_gap>("set_gap", voidType, {{floatType, "value"}}, kAccessor)
        .Method<&L::get_expandWidth>("get_expandWidth", boolType, {}, kAccessor)
        .Method<&L::set_expandWidth>("set_expandWidth", voidType, {{boolType, "value"}}, kAccessor)
        .Method<&L::get_expandHeight>("get_expandHeight", boolType, {}, kAccessor)
        .Method<&L::set_expandHeight>("set_expandHeight", voidType, {{boolType, "value"}}, kAccessor)
        .Method<&L::get_sizeChildWidth>("get_sizeChildWidth", boolType, {}, kAccessor)
        .Method<&L::set_sizeChildWidth>("set_sizeChildWidth", voidType, {{boolType, "value"}}, kAccessor)
        .Method<&L::get_sizeChildHeight>("get_sizeChildHeight", boolType, {}, kAccessor)
        .Method<&L::set_sizeChildHeight>("set_sizeChildHeight", voidType, {{boolType, "value"}}, kAccessor)
        .Property("gap", "get_gap", "set_gap")
        .Property("expandWidth", "get_expandWidth", "set_expandWidth")
        .Property("expandHeight", "get_expandHeight", "set_expandHeight")
        .Property("sizeChildWidth", "get_sizeChildWidth", "set_sizeChildWidth")
        .Property("sizeChildHeight", "get_sizeChildHeight", "set_sizeChildHeight");

    // Both calls write their class handle through a reference into the table and differ only in
    // direction, name and menu entry.
    RegisterStackGroup<false>(image, l.horizontalLayoutGroup, "HorizontalLayoutGroup",
                              &InitOrderedComponentMenu<kHorizontalGroupMenuPath, kHorizontalGroupMenuOrder>);
    RegisterStackGroup<true>(image, l.verticalLayoutGroup, "VerticalLayoutGroup",
                             &InitOrderedComponentMenu<kVerticalGroupMenuPath, kVerticalGroupMenuOrder>);

    l.gridCorner = AddUiEnum(image, "GridCorner",
                             {{"TopLeft", kGridTopLeft},
                              {"TopRight", kGridTopRight},
                              {"BottomLeft", kGridBottomLeft},
                              {"BottomRight", kGridBottomRight}});
    l.gridFillAxis = AddUiEnum(image, "GridFillAxis", {{"AlongRows", kGridAlongRows}, {"AlongColumns", kGridAlongColumns}});
    l.gridCountRule = AddUiEnum(image, "GridCountRule",
                                {{"Free", kGridFree}, {"FixedColumns", kGridFixedColumns}, {"FixedRows", kGridFixedRows}});
    // The enum types are fetched after the enums are added, ready for the field and accessor
    // signatures of the grid.
    const VelmirType* cornerType = VelmirClassGetType(l.gridCorner);
    const VelmirType* fillType = VelmirClassGetType(l.gridFillAxis);
    const VelmirType* ruleType = VelmirClassGetType(l.gridCountRule);
    l.gridLayoutGroup = VelmirImageAddClass(
        image,
        {.nameSpace = kUINamespace, .name = "GridLayoutGroup", .parent = l.layoutGroupBase, .size = sizeof(GridLayoutGroup)});
    using G = GridLayoutGroup;
    // The grid overrides all four layout steps itself, and its six settings are all serialized.
    VelmirClassBuilder(l.gridLayoutGroup)
        .Field("m_FirstCorner", cornerType, &G::m_FirstCorner, kStored)
        .Attribute(c.serializeField)
        .Field("m_FillAxis", fillType, &G::m_FillAxis, kStored)
        .Attribute(c.serializeField)
        .Field("m_CellExtent", v2, &G::m_CellExtent, kStored)
        .Attribute(c.serializeField)
        .Field("m_CellGap", v2, &G::m_CellGap, kStored)
        .Attribute(c.serializeField)
        .Field("m_CountRule", ruleType, &G::m_CountRule, kStored)
        .Attribute(c.serializeField)
        .Field("m_FixedCount", intType, &G::m_FixedCount, kStored)
        .Attribute(c.serializeField)
        .Method<&G::Construct>(".ctor", voidType, {}, kCoreConstructor)
        .Method<&G::get_firstCorner>("get_firstCorner", cornerType, {}, kAccessor)
        .Method<&G::set_firstCorner>("set_firstCorner", voidType, {{cornerType, "value"}}, kAccessor)
        .Method<&G::get_fillAxis>("get_fillAxis", fillType, {}, kAccessor)
        .Method<&G::set_fillAxis>("set_fillAxis", voidType, {{fillType, "value"}}, kAccessor)
        .Method<&G::get_cellExtent>("get_cellExtent", v2, {}, kAccessor)
        .Method<&G::set_cellExtent>("set_cellExtent", voidType, {{v2, "value"}}, kAccessor)
        .Method<&G::get_cellGap>("get_cellGap", v2, {}, kAccessor)
        .Method<&G::set_cellGap>("set_cellGap", voidType, {{v2, "value"}}, kAccessor)
        .Method<&G::get_countRule>("get_countRule", ruleType, {}, kAccessor)
        .Method<&G::set_countRule>("set_countRule", voidType, {{ruleType, "value"}}, kAccessor)
        .Method<&G::get_fixedCount>("get_fixedCount", intType, {}, kAccessor)
        .Method<&G::set_fixedCount>("set_fixedCount", voidType, {{intType, "value"}}, kAccessor)
        .Method<&G::ComputeWidthInputs>("ComputeWidthInputs", voidType, {}, kVirtual)
        .Method<&G::ComputeHeightInputs>("ComputeHeightInputs", voidType, {}, kVirtual)
        .Method<&G::ArrangeWidths>("ArrangeWidths", voidType, {}, kVirtual)
        .Method<&G::ArrangeHeights>("ArrangeHeights", voidType, {}, kVirtual)
        .Property("firstCorner", "get_firstCorner", "set_firstCorner")
        .Property("fillAxis", "get_fillAxis", "set_fillAxis")
        .Property("cellExtent", "get_cellExtent", "set_cellExtent")
        .Property("cellGap", "get_cellGap", "set_cellGap")
        .Property("countRule", "get_countRule", "set_countRule")
        .Property("fixedCount", "get_fixedCount", "set_fixedCount")
        .ClassAttribute(c.componentMenuPath, &InitOrderedComponentMenu<kGridGroupMenuPath, kGridGroupMenuOrder>);

    l.deferredRelayout =
        VelmirImageAddClass(image, {.nameSpace = kUINamespace, .name = "DeferredRelayout", .size = sizeof(DeferredRelayout)});
    using D = DeferredRelayout;
    // The rect and state are registered as private fields, so the runtime knows the reference the
    // routine holds between frames.
    VelmirClassBuilder(l.deferredRelayout)
        .Field("m_Rect", rectType, &D::m_Rect, kVelmirFieldAttributePrivate)
        .Field("m_State", intType, &D::m_State, kVelmirFieldAttributePrivate);
    // Adds the routine members for DeferredRelayout, the type whose MoveNext drives the two steps.
    AddUiRoutineMembers<DeferredRelayout>(l.deferredRelayout);
}
} // namespace KorvaUI
