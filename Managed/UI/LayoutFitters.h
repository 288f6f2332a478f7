// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Fitters that resize the rect they sit on. `AspectRatioFitter` keeps a width-to-height ratio: one side derived
// from the other, or the largest rect of the ratio inside the parent (`FitInside`), or the smallest covering it
// (`CoverParent`); it applies its rule directly on every change (on enable: on the next frame). `ContentSizeFitter`
// sizes each axis to the minimum or ideal size the layout query resolves for its object, inside the layout
// rebuild's arrange passes. Both are self-arrangers, so they run before a group on the same object. Main thread.
#pragma once

#include <cstdint>

#include "Managed/KorvaEngine/CoreModule/Transform.h"
#include "Managed/UI/UiComponentBase.h"

struct VelmirImage;

namespace KorvaUI
{
inline constexpr char kContentSizeFitterMenuPath[] = "Layout/Content Size Fitter";
inline constexpr char kAspectRatioFitterMenuPath[] = "Layout/Aspect Ratio Fitter";
inline constexpr int32_t kContentSizeFitterMenuOrder = 141;
inline constexpr int32_t kAspectRatioFitterMenuOrder = 142;

enum AspectMode : int32_t
{
    kAspectNone = 0,
    kAspectWidthDrivesHeight = 1,
    kAspectHeightDrivesWidth = 2,
    kAspectFitInside = 3,
    kAspectCoverParent = 4,
};
enum FitMode : int32_t
{
    kFitFree = 0,
    kFitUseMinimum = 1,
    kFitUseIdeal = 2,
};

// "Korva.UI.AspectRatioFitter".
struct AspectRatioFitter : UiComponentBase
{
    int32_t m_AspectMode;
    float m_AspectRatio;
    bool m_PendingUpdate;
    KorvaEngine::RectTransform* m_OwnRect;
    KorvaEngine::DrivenRectTransformTracker m_DrivenProps;

    void Construct();
    int32_t get_aspectMode() { return m_AspectMode; }
    void set_aspectMode(int32_t value);
    float get_aspectRatio() { return m_AspectRatio; }
    void set_aspectRatio(float value);
    KorvaEngine::RectTransform* get_OwnRect();
    void OnEnable() { m_PendingUpdate = true; }
    void Update();
    void OnDisable();
    void OnRectTransformDimensionsChange() { UpdateRect(); }
    void ArrangeWidths() {}
    void ArrangeHeights() {}
    void UpdateRect();
    float SizeDeltaFor(float size, int32_t axis);
};

// "Korva.UI.ContentSizeFitter".
struct ContentSizeFitter : UiComponentBase
{
    int32_t m_HorizontalFit;
    int32_t m_VerticalFit;
    KorvaEngine::RectTransform* m_OwnRect;
    KorvaEngine::DrivenRectTransformTracker m_DrivenProps;

    int32_t get_horizontalFit() { return m_HorizontalFit; }
    void set_horizontalFit(int32_t value);
    int32_t get_verticalFit() { return m_VerticalFit; }
    void set_verticalFit(int32_t value);
    KorvaEngine::RectTransform* get_OwnRect();
    /// Active only: a layout rebuild request for the own rect.
    void SetDirty();
    void OnEnable() { SetDirty(); }
    void OnRectTransformDimensionsChange() { SetDirty(); }
    void OnDisable();
    void ArrangeWidths();
    void ArrangeHeights() { FitAxis(1); }
    void FitAxis(int32_t axis);
};

void RegisterUILayoutFitterClasses(VelmirImage* image);
} // namespace KorvaUI
