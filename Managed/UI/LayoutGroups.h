// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Layout groups: components that size and place the child rects of their object. Each is a size source (the
// totals of its children plus its margins, priority 0) and a container arranger. `LayoutGroupBase` holds the
// margins, the placement of the children block (a text-anchor value 0..8, row-major from upper-left), the laid-out
// children and the totals. `HorizontalLayoutGroup` / `VerticalLayoutGroup` stack the children in a row or column:
// below the ideal total every child is interpolated between its minimum and ideal size by one common factor,
// above it the surplus goes by stretch weight. `GridLayoutGroup` puts them in equal cells.
//
// A change while the rebuild registry runs its layout passes is requested on the next frame (`DeferredRelayout`),
// so a running rebuild is never re-entered. Main thread.
#pragma once

#include <cstdint>

#include "Managed/KorvaEngine/CoreModule/Transform.h"
#include "Managed/KorvaEngine/CoreModule/Vector2.h"
#include "Managed/UI/UiComponentBase.h"

struct VelmirImage;
struct VelmirList;

namespace KorvaEngine
{
struct RectOffset;
}

namespace KorvaUI
{
inline constexpr char kHorizontalGroupMenuPath[] = "Layout/Horizontal Layout Group";
inline constexpr char kVerticalGroupMenuPath[] = "Layout/Vertical Layout Group";
inline constexpr char kGridGroupMenuPath[] = "Layout/Grid Layout Group";
inline constexpr int32_t kHorizontalGroupMenuOrder = 150;
inline constexpr int32_t kVerticalGroupMenuOrder = 151;
inline constexpr int32_t kGridGroupMenuOrder = 152;

// Driven-property sets the groups report.
inline constexpr int32_t kDrivenPlaceX = 0x0F02;
inline constexpr int32_t kDrivenPlaceY = 0x0F04;
inline constexpr int32_t kDrivenPlaceSizeX = 0x1F02;
inline constexpr int32_t kDrivenPlaceSizeY = 0x2F04;
inline constexpr int32_t kDrivenCellAll = 0x3F06;

// "Korva.UI.LayoutGroupBase" (abstract).
struct LayoutGroupBase : UiComponentBase
{
    KorvaEngine::RectOffset* m_Margins;
    int32_t m_ChildPlacement; // former key "m_Alignment"
    KorvaEngine::RectTransform* m_OwnRect;
    KorvaEngine::DrivenRectTransformTracker m_DrivenProps;
    KorvaEngine::Vector2 m_SumMinimum;
    KorvaEngine::Vector2 m_SumIdeal;
    KorvaEngine::Vector2 m_SumStretch;
    VelmirList* m_LaidOutChildren; // List<RectTransform>

    void Construct();
    KorvaEngine::RectOffset* get_margins() { return m_Margins; }
    void set_margins(KorvaEngine::RectOffset* value);
    int32_t get_childPlacement() { return m_ChildPlacement; }
    void set_childPlacement(int32_t value);
    KorvaEngine::RectTransform* get_OwnRect();
    VelmirList* get_LaidOutChildren() { return m_LaidOutChildren; }
    float SumMinimum(int32_t axis) { return axis == 0 ? m_SumMinimum.x : m_SumMinimum.y; }
    float SumIdeal(int32_t axis) { return axis == 0 ? m_SumIdeal.x : m_SumIdeal.y; }
    float SumStretch(int32_t axis) { return axis == 0 ? m_SumStretch.x : m_SumStretch.y; }

    // ILayoutSizeSource.
    void ComputeWidthInputs() { CollectChildren(); }
    float get_minimumWidth() { return m_SumMinimum.x; }
    float get_idealWidth() { return m_SumIdeal.x; }
    float get_stretchWidth() { return m_SumStretch.x; }
    float get_minimumHeight() { return m_SumMinimum.y; }
    float get_idealHeight() { return m_SumIdeal.y; }
    float get_stretchHeight() { return m_SumStretch.y; }
    int32_t get_sourcePriority() { return 0; }

    void CollectChildren();
    void StoreAxisTotals(float minimum, float ideal, float stretch, int32_t axis);
    /// (value mod 3) × 0.5 on axis 0, (value div 3) × 0.5 on any other axis.
    float PlacementFactor(int32_t axis);
    /// Where a block of `requiredWithoutMargins` starts on the axis; before the start margin when it is larger
    /// than the rect and placed centre or end.
    float StartOffsetFor(int32_t axis, float requiredWithoutMargins);
    /// Places the child from the parent's left (axis 0) or top edge at `position`, keeping its size.
    void PlaceChild(KorvaEngine::RectTransform* child, int32_t axis, float position);
    void PlaceChildSized(KorvaEngine::RectTransform* child, int32_t axis, float position, float size);
    float MarginSum(int32_t axis);
    bool IsRootGroup();
    /// Usable only: a rebuild request now, or on the next frame while the layout passes run.
    void MarkForRelayout();

    void OnEnable() { MarkForRelayout(); }
    void OnDisable();
    void OnDidApplyAnimationProperties() { MarkForRelayout(); }
    void OnRectTransformDimensionsChange();
    void OnTransformChildrenChanged() { MarkForRelayout(); }
};

// "Korva.UI.LinearLayoutGroup" (abstract): the shared stacking of the horizontal and vertical groups.
struct LinearLayoutGroup : LayoutGroupBase
{
    float m_Gap;
    bool m_ExpandWidth;
    bool m_ExpandHeight;
    bool m_SizeChildWidth;
    bool m_SizeChildHeight;

    void Construct();
    float get_gap() { return m_Gap; }
    void set_gap(float value);
    bool get_expandWidth() { return m_ExpandWidth; }
    void set_expandWidth(bool value);
    bool get_expandHeight() { return m_ExpandHeight; }
    void set_expandHeight(bool value);
    bool get_sizeChildWidth() { return m_SizeChildWidth; }
    void set_sizeChildWidth(bool value);
    bool get_sizeChildHeight() { return m_SizeChildHeight; }
    void set_sizeChildHeight(bool value);

    struct ChildSizes
    {
        float minimum;
        float ideal;
        float stretch;
    };
    ChildSizes ChildSizesOnAxis(KorvaEngine::RectTransform* child, int32_t axis, bool sizeChild, bool expand);
    void ComputeAxisTotals(int32_t axis, bool isVertical);
    void PlaceChildrenOnAxis(int32_t axis, bool isVertical);
};

// "Korva.UI.HorizontalLayoutGroup" / "Korva.UI.VerticalLayoutGroup".
template <bool IsVertical> struct StackLayoutGroup : LinearLayoutGroup
{
    void ComputeWidthInputs()
    {
        CollectChildren();
        ComputeAxisTotals(0, IsVertical);
    }
    void ComputeHeightInputs() { ComputeAxisTotals(1, IsVertical); }
    void ArrangeWidths() { PlaceChildrenOnAxis(0, IsVertical); }
    void ArrangeHeights() { PlaceChildrenOnAxis(1, IsVertical); }
};
using HorizontalLayoutGroup = StackLayoutGroup<false>;
using VerticalLayoutGroup = StackLayoutGroup<true>;

enum GridCorner : int32_t
{
    kGridTopLeft = 0,
    kGridTopRight = 1,
    kGridBottomLeft = 2,
    kGridBottomRight = 3,
};
enum GridFillAxis : int32_t
{
    kGridAlongRows = 0,
    kGridAlongColumns = 1,
};
enum GridCountRule : int32_t
{
    kGridFree = 0,
    kGridFixedColumns = 1,
    kGridFixedRows = 2,
};

// "Korva.UI.GridLayoutGroup".
struct GridLayoutGroup : LayoutGroupBase
{
    int32_t m_FirstCorner;
    int32_t m_FillAxis;
    KorvaEngine::Vector2 m_CellExtent;
    KorvaEngine::Vector2 m_CellGap;
    int32_t m_CountRule;
    int32_t m_FixedCount;

    void Construct();
    int32_t get_firstCorner() { return m_FirstCorner; }
    void set_firstCorner(int32_t value);
    int32_t get_fillAxis() { return m_FillAxis; }
    void set_fillAxis(int32_t value);
    KorvaEngine::Vector2 get_cellExtent() { return m_CellExtent; }
    void set_cellExtent(KorvaEngine::Vector2 value);
    KorvaEngine::Vector2 get_cellGap() { return m_CellGap; }
    void set_cellGap(KorvaEngine::Vector2 value);
    int32_t get_countRule() { return m_CountRule; }
    void set_countRule(int32_t value);
    int32_t get_fixedCount() { return m_FixedCount; }
    /// Stores at least 1.
    void set_fixedCount(int32_t value);
    /// The fixed count in use: a stored value below 1 (data written without the setter) counts as 1.
    int32_t FixedCountInUse() { return m_FixedCount < 1 ? 1 : m_FixedCount; }

    void ComputeWidthInputs();
    void ComputeHeightInputs();
    void ArrangeWidths() { PlaceCells(0); }
    void ArrangeHeights() { PlaceCells(1); }
    void PlaceCells(int32_t axis);
};

// "Korva.UI.DeferredRelayout": yields one frame, then requests the rebuild of its rect.
struct DeferredRelayout : VelmirObject
{
    KorvaEngine::RectTransform* m_Rect;
    int32_t m_State; // 0 waiting, 1 done

    static DeferredRelayout* New(KorvaEngine::RectTransform* rect);
    bool MoveNext();
    VelmirObject* get_Current() { return nullptr; }
    /// Raises NotSupportedException.
    void Reset();
    void Dispose() { m_State = 1; }
};

void RegisterUILayoutGroupClasses(VelmirImage* image);
} // namespace KorvaUI
