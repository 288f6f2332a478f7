// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// `CanvasScaler`: sits beside a root canvas and decides, on enable and every frame, the canvas's scale factor and
// reference pixels per unit: a fixed factor, a factor from the screen size against a reference resolution, or a
// factor that keeps elements at a physical size. Values reach the canvas only when they differ exactly from the
// last ones pushed (which start at 1 and 100), so an unchanged result costs no call into the canvas. A scaler
// on a nested canvas does nothing. Main thread.
#pragma once

#include <cstdint>

#include "Managed/KorvaEngine/CoreModule/Vector2.h"
#include "Managed/UI/UiComponentBase.h"

struct VelmirImage;

namespace KorvaEngine
{
struct Canvas;
}

namespace KorvaUI
{
inline constexpr char kCanvasScalerMenuPath[] = "Layout/Canvas Scaler";
inline constexpr int32_t kCanvasScalerMenuOrder = 101;

enum ScaleMode : int32_t
{
    kScaleFixedPixelScale = 0,
    kScaleScreenRelativeScale = 1,
    kScalePhysicalUnitScale = 2,
};
enum ScreenMatchMode : int32_t
{
    kMatchLogBlend = 0,
    kMatchSmallerRatio = 1,
    kMatchLargerRatio = 2,
};
enum PhysicalUnit : int32_t
{
    kUnitCentimeters = 0,
    kUnitMillimeters = 1,
    kUnitInches = 2,
    kUnitPoints = 3,
    kUnitPicas = 4,
};

// "Korva.UI.CanvasScaler".
struct CanvasScaler : UiComponentBase
{
    int32_t scaleMode;
    float referencePixelsPerUnit;
    float scaleFactor;
    KorvaEngine::Vector2 referenceResolution;
    int32_t screenMatchMode;
    float widthHeightBalance;
    int32_t physicalUnit;
    float fallbackScreenDpi;
    float defaultSpriteDpi;
    float dynamicPixelsPerUnit;
    KorvaEngine::Canvas* canvas;
    float appliedScaleFactor;
    float appliedReferencePixelsPerUnit;

    void Construct();
    int32_t get_scaleMode() { return scaleMode; }
    void set_scaleMode(int32_t value) { scaleMode = value; }
    float get_referencePixelsPerUnit() { return referencePixelsPerUnit; }
    void set_referencePixelsPerUnit(float value) { referencePixelsPerUnit = value; }
    float get_scaleFactor() { return scaleFactor; }
    /// Stores at least 0.01.
    void set_scaleFactor(float value);
    KorvaEngine::Vector2 get_referenceResolution() { return referenceResolution; }
    /// A component within ±1e-5 of zero becomes ±1e-5 (zero counts as positive), so the ratios never divide by 0.
    void set_referenceResolution(KorvaEngine::Vector2 value);
    int32_t get_screenMatchMode() { return screenMatchMode; }
    void set_screenMatchMode(int32_t value) { screenMatchMode = value; }
    float get_widthHeightBalance() { return widthHeightBalance; }
    void set_widthHeightBalance(float value) { widthHeightBalance = value; }
    int32_t get_physicalUnit() { return physicalUnit; }
    void set_physicalUnit(int32_t value) { physicalUnit = value; }
    float get_fallbackScreenDpi() { return fallbackScreenDpi; }
    void set_fallbackScreenDpi(float value) { fallbackScreenDpi = value; }
    float get_defaultSpriteDpi() { return defaultSpriteDpi; }
    /// Stores at least 1.
    void set_defaultSpriteDpi(float value);
    float get_dynamicPixelsPerUnit() { return dynamicPixelsPerUnit; }
    void set_dynamicPixelsPerUnit(float value) { dynamicPixelsPerUnit = value; }

    void OnEnable();
    void OnDisable();
    void Update() { CallHandle(); }
    void Handle();
    void HandleWorldSpace();
    void HandleFixedPixelScale();
    void HandleScreenRelativeScale();
    void HandlePhysicalUnitScale();
    void ApplyScaleFactor(float value);
    void ApplyReferencePixelsPerUnit(float value);

    /// The scale factor the screen-relative rule gives for a screen size.
    static float ScreenRelativeFactor(KorvaEngine::Vector2 screen, KorvaEngine::Vector2 reference, int32_t matchMode,
                                      float balance);
    /// Units per inch of a physical unit; 1 outside the table.
    static float UnitsPerInch(int32_t unit);

    void CallHandle();
};

void RegisterUICanvasScalerClasses(VelmirImage* image);
} // namespace KorvaUI
