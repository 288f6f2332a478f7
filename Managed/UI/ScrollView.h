// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// `ScrollRect`: moves a content rect inside a viewport by dragging, the scroll wheel, scrollbars or a normalized
// position. Two boxes in the view rect's local space (view and content; a content smaller than the view counts
// as filling it around its pivot) drive the edge correction: none (`Free`), a spring that resists dragging past
// the edges and returns with critically damped smoothing (`Spring`), or a hard clamp (`Hard`). After a drag the
// content keeps moving with decaying momentum until its speed drops below 1 unit per second. The view drives up
// to two scrollbars, can hide them and grow the viewport into their place (only when the viewport and the bars
// are direct children), and reports its normalized position whenever a box or the content moved. Motion runs in
// the late update on unscaled time; layout runs as a container arranger and a canvas rebuild element.
// Main thread.
#pragma once

#include <cstdint>

#include "Managed/KorvaEngine/CoreModule/Bounds.h"
#include "Managed/KorvaEngine/CoreModule/Transform.h"
#include "Managed/KorvaEngine/CoreModule/Vector2.h"
#include "Managed/UI/UiComponentBase.h"

struct VelmirArray;
struct VelmirImage;

namespace KorvaEngine
{
namespace Events
{
struct KorvaEvent;
}
} // namespace KorvaEngine

namespace KorvaUI
{
struct PointerEvent;
struct Scrollbar;

inline constexpr char kScrollRectMenuPath[] = "UI/Scroll Rect";
inline constexpr int32_t kScrollRectMenuOrder = 37;
inline constexpr char kScrollRectMarkerText[] = "Scroll view position";

enum ScrollEdgeBehaviour : int32_t
{
    kEdgeFree = 0,
    kEdgeSpring = 1,
    kEdgeHard = 2,
};
enum ScrollbarShowMode : int32_t
{
    kBarAlways = 0,
    kBarHideWhenUnneeded = 1,
    kBarHideAndGrowViewport = 2,
};

// "Korva.UI.ScrollRect".
struct ScrollRect : UiComponentBase
{
    KorvaEngine::RectTransform* m_ScrolledContent;
    bool m_AllowHorizontal;
    bool m_AllowVertical;
    int32_t m_EdgeBehaviour;
    float m_SpringTime;
    bool m_KeepsMomentum;
    float m_MomentumDecay;
    float m_WheelFactor;
    KorvaEngine::RectTransform* m_ViewportRect;
    Scrollbar* m_HorizontalBar;
    Scrollbar* m_VerticalBar;
    int32_t m_HorizontalBarMode;
    int32_t m_VerticalBarMode;
    float m_HorizontalBarGap;
    float m_VerticalBarGap;
    KorvaEngine::Events::KorvaEvent* m_ScrollPositionChanged;
    KorvaEngine::Vector2 m_DragStartCursor;
    KorvaEngine::Vector2 m_DragStartContentPos;
    KorvaEngine::RectTransform* m_ViewRectCache;
    KorvaEngine::Bounds m_ContentBox;
    KorvaEngine::Bounds m_ViewBox;
    KorvaEngine::Vector2 m_Speed;
    bool m_IsDragging;
    KorvaEngine::Vector2 m_LastContentPos;
    KorvaEngine::Bounds m_LastContentBox;
    KorvaEngine::Bounds m_LastViewBox;
    bool m_LayoutSeen;
    bool m_HorizontalBarGrowsView;
    bool m_VerticalBarGrowsView;
    float m_HorizontalBarThickness;
    float m_VerticalBarThickness;
    KorvaEngine::RectTransform* m_OwnRectCache;
    KorvaEngine::RectTransform* m_HorizontalBarRect;
    KorvaEngine::RectTransform* m_VerticalBarRect;
    KorvaEngine::DrivenRectTransformTracker m_DrivenProps;

    void Construct();
    // Plain properties.
    KorvaEngine::RectTransform* get_ScrolledContent() { return m_ScrolledContent; }
    void set_ScrolledContent(KorvaEngine::RectTransform* value) { m_ScrolledContent = value; }
    KorvaEngine::Vector2 get_Speed() { return m_Speed; }
    void set_Speed(KorvaEngine::Vector2 value) { m_Speed = value; }
    // Properties with side effects.
    KorvaEngine::RectTransform* get_ViewportRect() { return m_ViewportRect; }
    void set_ViewportRect(KorvaEngine::RectTransform* value);
    int32_t get_HorizontalBarMode() { return m_HorizontalBarMode; }
    void set_HorizontalBarMode(int32_t value);
    int32_t get_VerticalBarMode() { return m_VerticalBarMode; }
    void set_VerticalBarMode(int32_t value);
    float get_HorizontalBarGap() { return m_HorizontalBarGap; }
    void set_HorizontalBarGap(float value);
    float get_VerticalBarGap() { return m_VerticalBarGap; }
    void set_VerticalBarGap(float value);
    Scrollbar* get_HorizontalBar() { return m_HorizontalBar; }
    void set_HorizontalBar(Scrollbar* value);
    Scrollbar* get_VerticalBar() { return m_VerticalBar; }
    void set_VerticalBar(Scrollbar* value);
    /// Resolved once (the viewport, else the own rect) and kept.
    KorvaEngine::RectTransform* get_ViewRect();
    KorvaEngine::RectTransform* get_OwnRect();
    KorvaEngine::Vector2 get_ScrollPosition();
    void set_ScrollPosition(KorvaEngine::Vector2 value);
    float get_HorizontalScrollPosition() { return ScrollPositionOnAxis(0); }
    void set_HorizontalScrollPosition(float value) { CallSetScrollPositionOnAxis(value, 0); }
    float get_VerticalScrollPosition() { return ScrollPositionOnAxis(1); }
    void set_VerticalScrollPosition(float value) { CallSetScrollPositionOnAxis(value, 1); }
    float ScrollPositionOnAxis(int32_t axis);
    /// Virtual: moves the content so the axis reads `value`; within 0.01 local units nothing happens.
    void SetScrollPositionOnAxis(float value, int32_t axis);
    /// Virtual: the content's anchored position on the allowed axes.
    void MoveContentTo(KorvaEngine::Vector2 position);
    void HaltMotion() { m_Speed = KorvaEngine::Vector2{0.0f, 0.0f}; }
    void OnHorizontalBarMoved(float value) { CallSetScrollPositionOnAxis(value, 0); }
    void OnVerticalBarMoved(float value) { CallSetScrollPositionOnAxis(value, 1); }
    /// Active and enabled, with a content rect.
    bool IsActive();
    void MarkForRelayout();
    void MarkForRelayoutAndRecache();

    // ILayoutSizeSource: no opinion on anything.
    void ComputeWidthInputs() {}
    void ComputeHeightInputs() {}
    float NoSize() { return -1.0f; }
    int32_t get_sourcePriority() { return -1; }
    void ArrangeWidths();
    void ArrangeHeights();
    void LayOutScrollbars();

    void Rebuild(int32_t pass);
    KorvaEngine::Transform* GetTransform() { return get_transform(); }
    void LayoutRebuildFinished() {}
    void GraphicRebuildFinished() {}

    void OnEnable();
    void OnDisable();
    void OnRectTransformDimensionsChange() { MarkForRelayout(); }
    void LateUpdate();

    void HandleInitializePotentialDrag(PointerEvent* record);
    void HandleBeginDrag(PointerEvent* record);
    void HandleDrag(PointerEvent* record);
    void HandleEndDrag(PointerEvent* record);
    void HandleScroll(PointerEvent* record);

    void RefreshBoxes();
    KorvaEngine::Bounds ContentBoxInViewSpace();
    static void FitContentToView(KorvaEngine::Bounds viewBox, KorvaEngine::Vector2 pivot, KorvaEngine::Vector3& size,
                                 KorvaEngine::Vector3& centre);
    KorvaEngine::Vector2 EdgeCorrection(KorvaEngine::Vector2 delta);
    static float ElasticStretch(float overshoot, float viewSize);
    void EnsureLayoutDone();
    void RememberFrame();
    void SyncScrollbars(KorvaEngine::Vector2 offset);
    void RefreshCachedParts();
    bool NeedsScroll(int32_t axis);
    void RefreshBarVisibility();
    void ListenToBars(bool listen);

    void CallSetScrollPositionOnAxis(float value, int32_t axis);
    void CallMoveContentTo(KorvaEngine::Vector2 position);
};

void RegisterUIScrollViewClasses(VelmirImage* image);
} // namespace KorvaUI
