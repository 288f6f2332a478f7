// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/UI/CanvasScaler.h"

#include <algorithm>
#include <cmath>

#include "Managed/KorvaEngine/CoreModule/Application.h"
#include "Managed/KorvaEngine/CoreModule/Attributes.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/CoreModuleRegistration.h"
#include "Managed/KorvaEngine/CoreModule/FieldMarkers.h"
#include "Managed/KorvaEngine/CoreModule/Screen.h"
#include "Managed/KorvaEngine/UIModule/Canvas.h"
#include "Managed/KorvaEngine/UIModule/UIModule.h"
#include "Managed/UI/Layout.h"
#include "Managed/UI/UIAssembly.h"
#include "Managed/UI/UIManaged.h"
#include "Platform/Velmir/BaseLibrary/VelmirBaseLibrary.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirRegistration.h"

namespace KorvaUI
{
using KorvaEngine::Vector2;

namespace
{
// The inspector's tooltips of the stored fields, and the balance's editing range.
constexpr char kScaleModeHint[] = "Determines how UI elements in the Canvas are scaled.";
// Three policies pass this value on unchanged; the physical one first rescales it by units per
// inch and sprite DPI.
constexpr char kReferencePixelsPerUnitHint[] =
    "If a sprite has this 'Pixels Per Unit' setting, then one pixel in the sprite will cover one unit in the UI.";
constexpr char kScaleFactorHint[] = "Scales all UI elements in the Canvas by this factor.";
constexpr char kReferenceResolutionHint[] =
    "The resolution the UI layout is designed for. If the screen resolution is larger, the UI will be scaled up, and if "
    "it's smaller, the UI will be scaled down. This is done in accordance with the Screen Match Mode.";
constexpr char kScreenMatchModeHint[] =
    "A mode used to scale the canvas area if the aspect ratio of the current resolution doesn't fit the reference "
    "resolution.";
// Read by the log blend alone: 0 follows the width ratio, 1 the height ratio.
constexpr char kWidthHeightBalanceHint[] =
    "Determines if the scaling is using the width or height as reference, or a mix in between.";
// ScreenRelativeFactor clamps the balance again, so a value that did not come through the editor
// is held to 0..1 too.
constexpr KorvaEngine::FieldRange kWidthHeightBalanceRange{0.0f, 1.0f};
constexpr char kPhysicalUnitHint[] = "The physical unit to specify positions and sizes in.";
constexpr char kFallbackScreenDpiHint[] = "The DPI to assume if the screen DPI is not known.";
constexpr char kDefaultSpriteDpiHint[] = "The pixels per inch to use for sprites that have a 'Pixels Per Unit' setting "
                                         "that matches the 'Reference Pixels Per Unit' setting.";
// In world space this value becomes the canvas's scale factor, in place of scaleFactor.
constexpr char kDynamicPixelsPerUnitHint[] =
    "The amount of pixels per unit to use for dynamically created bitmaps in the UI, such as Text.";

// Filled by RegisterUICanvasScalerClasses, which therefore has to run before a scaler is enabled.
const VelmirMethod* s_ScalerHandle = nullptr;
// Slot 0 is picked by render mode; the others are found at scaleMode + 1, so their order must
// agree with the mode values.
const VelmirMethod* s_ScalerPolicies[4] = {}; // world space, fixed, screen relative, physical

constexpr int32_t kScalerWorldSpace = 2;

float ScalerLog2(float value)
{
    // A quotient of natural logarithms taken in double and then narrowed: 2 gives 1 and 0.5 gives
    // -1. Zero gives minus infinity and a negative value gives NaN.
    return static_cast<float>(std::log(static_cast<double>(value)) / std::log(2.0));
}

// Names the canvas class as the required component. The type is looked up when the attribute is
// filled, since GetUIModuleClasses() holds null until its assembly is opened.
void ScalerRequireCanvas(VelmirObject* attribute)
{
    static_cast<KorvaEngine::RequiredComponents*>(attribute)->m_Type0 =
        VelmirTypeGetObject(VelmirClassGetType(KorvaEngine::GetUIModuleClasses().canvas));
}
} // namespace

void CanvasScaler::Construct()
{
    // Sets the fields directly, without the setters' limits. scaleMode, screenMatchMode,
    // widthHeightBalance and canvas are not touched and keep the value they were allocated with.
    referencePixelsPerUnit = 100.0f;
    scaleFactor = 1.0f;
    referenceResolution = Vector2{800.0f, 600.0f};
    physicalUnit = kUnitPoints;
    fallbackScreenDpi = 96.0f;
    defaultSpriteDpi = 96.0f;
    dynamicPixelsPerUnit = 1.0f;
    // The applied values start at 1 and 100, the same pair OnDisable restores, so the Apply
    // methods take a new canvas to be at these values and skip writing them.
    appliedScaleFactor = 1.0f;
    appliedReferencePixelsPerUnit = 100.0f;
}

void CanvasScaler::set_scaleFactor(float value)
{
    // Keeps the factor positive: 0 and -3 both become 0.01, and so does NaN, because std::max
    // returns its first argument when the comparison is false. A direct write to the public field
    // skips this limit.
    scaleFactor = std::max(0.01f, value);
}

void CanvasScaler::set_defaultSpriteDpi(float value)
{
    // The floor of 1 keeps the division in HandlePhysicalUnitScale away from zero.
    defaultSpriteDpi = std::max(1.0f, value);
}

void CanvasScaler::set_referenceResolution(Vector2 value)
{
    // Both components are divisors in ScreenRelativeFactor, so values nearer zero than 1e-5 are
    // pushed out to it with their sign kept: 0.000001 becomes 1e-5, -0.000001 becomes -1e-5, and
    // 800 passes unchanged.
    const auto awayFromZero = [](float c)
    {
        // Negative zero has its sign bit set but equals 0, so it becomes +1e-5 like plain zero.
        if (c > -1e-5f && c < 1e-5f)
            return std::signbit(c) && c != 0.0f ? -1e-5f : 1e-5f;
        return c;
    };
    referenceResolution = Vector2{awayFromZero(value.x), awayFromZero(value.y)};
}

void CanvasScaler::OnEnable()
{
    // Looked up at each enable, as the canvas on this object may have changed while the scaler was
    // disabled. Handle and the Apply methods test the result with IsAlive before using it.
    canvas = static_cast<KorvaEngine::Canvas*>(
        GetComponent(VelmirTypeGetObject(VelmirClassGetType(KorvaEngine::GetUIModuleClasses().canvas))));
    CallHandle();
}

void CanvasScaler::OnDisable()
{
    // Gives the canvas neutral values and records them as applied, so the next enable writes the
    // computed scale again wherever it differs from them.
    ApplyScaleFactor(1.0f);
    ApplyReferencePixelsPerUnit(100.0f);
}

void CanvasScaler::Handle()
{
    // A nested canvas is left alone; scaling is applied at the root. IsAlive comes first because
    // the second test dereferences the canvas.
    if (!IsAlive(canvas) || !canvas->get_isRootCanvas())
        return;
    if (canvas->get_renderMode() == kScalerWorldSpace)
    {
        CallManaged(s_ScalerPolicies[0], this);
        return;
    }
    // A stored mode outside the enum changes nothing. The check also keeps the index inside the
    // table, since slot 0 belongs to world space and the modes are shifted by one.
    if (scaleMode >= kScaleFixedPixelScale && scaleMode <= kScalePhysicalUnitScale)
        CallManaged(s_ScalerPolicies[scaleMode + 1], this);
}

void CanvasScaler::HandleWorldSpace()
{
    ApplyScaleFactor(dynamicPixelsPerUnit);
    ApplyReferencePixelsPerUnit(referencePixelsPerUnit);
}

void CanvasScaler::HandleFixedPixelScale()
{
    ApplyScaleFactor(scaleFactor);
    ApplyReferencePixelsPerUnit(referencePixelsPerUnit);
}

// Works on the ratios of screen to reference size along each axis. 1920x1080 against 800x600 gives
// 2.4 and 1.8: the smaller-ratio mode returns 1.8, the larger-ratio mode 2.4, and the log blend a
// value from 1.8 to 2.4 set by the balance.
float CanvasScaler::ScreenRelativeFactor(Vector2 screen, Vector2 reference, int32_t matchMode, float balance)
{
    switch (matchMode)
    {
    case kMatchLogBlend:
    {
        // Blending logarithms treats doubling and halving as equal opposites: 1600x300 against
        // 800x600 has ratios 2 and 0.5, logarithms 1 and -1, so a balance of 0.5 gives m = 0 and a
        // factor of 1, where a plain average of the ratios would give 1.25.
        const float a = ScalerLog2(screen.x / reference.x);
        const float b = ScalerLog2(screen.y / reference.y);
        const float m = a + (b - a) * std::clamp(balance, 0.0f, 1.0f);
        return std::pow(2.0f, m);
    }
    case kMatchSmallerRatio:
        // With the smaller ratio the whole reference area fits on the screen, and the other axis
        // may have room to spare.
        return std::min(screen.x / reference.x, screen.y / reference.y);
    case kMatchLargerRatio:
        // With the larger ratio the reference area covers the screen and may run past it: at 2.4,
        // a 1920x1080 screen holds 800x450 units of an 800x600 layout.
        return std::max(screen.x / reference.x, screen.y / reference.y);
    default:
        return 0.0f;
    }
}

void CanvasScaler::HandleScreenRelativeScale()
{
    // This size stays in use when the canvas targets display 0 or an index the display list does
    // not have.
    Vector2 screen{static_cast<float>(KorvaEngine::Screen::get_width()), static_cast<float>(KorvaEngine::Screen::get_height())};
    const int32_t display = canvas->get_targetDisplay();
    VelmirArray* displays = KorvaEngine::Display::get_displays();
    // Negative indexes are ruled out before the cast to unsigned, where -1 would turn into a huge
    // number.
    if (displays != nullptr && display > 0 && static_cast<uintptr_t>(display) < displays->m_Length)
    {
        // The array holds references, so the slot address is a pointer to a pointer.
        auto* target = *static_cast<KorvaEngine::Display**>(VelmirArrayAddressAt(displays, sizeof(void*), display));
        screen = Vector2{static_cast<float>(target->get_renderingWidth()), static_cast<float>(target->get_renderingHeight())};
    }
    ApplyScaleFactor(ScreenRelativeFactor(screen, referenceResolution, screenMatchMode, widthHeightBalance));
    ApplyReferencePixelsPerUnit(referencePixelsPerUnit);
}

float CanvasScaler::UnitsPerInch(int32_t unit)
{
    switch (unit)
    {
    case kUnitCentimeters:
        return 2.54f;
    case kUnitMillimeters:
        return 25.4f;
    case kUnitInches:
        return 1.0f;
    case kUnitPoints:
        return 72.0f;
    case kUnitPicas:
        return 6.0f;
    default:
        // An unknown unit is treated like inches.
        return 1.0f;
    }
}

void CanvasScaler::HandlePhysicalUnitScale()
{
    float dpi = KorvaEngine::Screen::get_dpi();
    // Zero stands for a screen that cannot tell its DPI; without the fallback the scale factor
    // would become 0.
    if (dpi == 0.0f)
        dpi = fallbackScreenDpi;
    const float unitsPerInch = UnitsPerInch(physicalUnit);
    // Pixels per unit: at 96 DPI in points, 96 / 72 gives a factor of about 1.333, so 72 units
    // span one inch.
    ApplyScaleFactor(dpi / unitsPerInch);
    // With the defaults, 100 * 72 / 96 gives 75. A 96-pixel sprite whose own setting is 100 then
    // covers 72 units, which is one inch.
    ApplyReferencePixelsPerUnit(referencePixelsPerUnit * unitsPerInch / defaultSpriteDpi);
}

void CanvasScaler::ApplyScaleFactor(float value)
{
    // An exact comparison is enough, because a repeated Handle with unchanged input computes the
    // same float; the canvas property is then not written again.
    if (value == appliedScaleFactor)
        return;
    if (IsAlive(canvas))
        canvas->set_scaleFactor(value);
    appliedScaleFactor = value;
}

void CanvasScaler::ApplyReferencePixelsPerUnit(float value)
{
    if (value == appliedReferencePixelsPerUnit)
        return;
    if (IsAlive(canvas))
        canvas->set_referencePixelsPerUnit(value);
    appliedReferencePixelsPerUnit = value;
}

void CanvasScaler::CallHandle()
{
    // Goes through the handle rather than calling Handle directly, so an override in a managed
    // subclass runs.
    CallManaged(s_ScalerHandle, this);
}

void RegisterUICanvasScalerClasses(VelmirImage* image)
{
    using namespace KorvaEngine;
    UILayoutClasses& l = GetUILayoutClassesForLoading();
    const UIClasses& u = GetUIClasses();
    const CoreModuleClasses& c = GetCoreModuleClasses();
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    const VelmirType* floatType = VelmirCorlibType(kVelmirCorlibSingle);
    const VelmirType* v2 = VelmirClassGetType(c.vector2);
    constexpr uint32_t kStored = kVelmirFieldAttributePublic;
    // For state that describes the live canvas. It is marked not serialized, so a stored scaler
    // does not carry applied values for a canvas it has not touched.
    constexpr uint32_t kTransient = kVelmirFieldAttributePrivate | kVelmirFieldAttributeNotSerialized;
    constexpr uint32_t kAccessor = kCoreSpecialMethod;
    constexpr uint32_t kProtectedVirtual =
        kVelmirMethodAttributeFamily | kVelmirMethodAttributeHideBySig | kVelmirMethodAttributeVirtual;

    // The enums come first because their types are needed for the fields and accessors of the
    // class.
    l.scaleMode = AddUiEnum(image, "ScaleMode",
                            {{"FixedPixelScale", kScaleFixedPixelScale},
                             {"ScreenRelativeScale", kScaleScreenRelativeScale},
                             {"PhysicalUnitScale", kScalePhysicalUnitScale}});
    l.screenMatchMode =
        AddUiEnum(image, "ScreenMatchMode",
                  {{"LogBlend", kMatchLogBlend}, {"SmallerRatio", kMatchSmallerRatio}, {"LargerRatio", kMatchLargerRatio}});
    l.physicalUnit = AddUiEnum(image, "PhysicalUnit",
                               {{"Centimeters", kUnitCentimeters},
                                {"Millimeters", kUnitMillimeters},
                                {"Inches", kUnitInches},
                                {"Points", kUnitPoints},
                                {"Picas", kUnitPicas}});
    const VelmirType* modeType = VelmirClassGetType(l.scaleMode);
    const VelmirType* matchType = VelmirClassGetType(l.screenMatchMode);
    const VelmirType* unitType = VelmirClassGetType(l.physicalUnit);

    // The size is that of the C++ struct, so instances made by the runtime have room for the
    // members bound below. The parent class must be registered before this point.
    l.canvasScaler = VelmirImageAddClass(
        image, {.nameSpace = kUINamespace, .name = "CanvasScaler", .parent = u.uiComponentBase, .size = sizeof(CanvasScaler)});
    using S = CanvasScaler;
    // An Attribute call belongs to the Field before it, so a field and its hint have to move
    // together.
    VelmirClassBuilder(l.canvasScaler)
        .Field("scaleMode", modeType, &S::scaleMode, kStored)
        .Attribute(c.hintAttribute, &KorvaEngine::HintMarker<kScaleModeHint>)
        .Field("referencePixelsPerUnit", floatType, &S::referencePixelsPerUnit, kStored)
        .Attribute(c.hintAttribute, &KorvaEngine::HintMarker<kReferencePixelsPerUnitHint>)
        .Field("scaleFactor", floatType, &S::scaleFactor, kStored)
        .Attribute(c.hintAttribute, &KorvaEngine::HintMarker<kScaleFactorHint>)
        .Field("referenceResolution", v2, &S::referenceResolution, kStored)
        .Attribute(c.hintAttribute, &KorvaEngine::HintMarker<kReferenceResolutionHint>)
        .Field("screenMatchMode", matchType, &S::screenMatchMode, kStored)
        .Attribute(c.hintAttribute, &KorvaEngine::HintMarker<kScreenMatchModeHint>)
        .Field("widthHeightBalance", floatType, &S::widthHeightBalance, kStored)
        .Attribute(c.rangeAttribute, &KorvaEngine::RangeMarker<kWidthHeightBalanceRange>)
        .Attribute(c.hintAttribute, &KorvaEngine::HintMarker<kWidthHeightBalanceHint>)
        .Field("physicalUnit", unitType, &S::physicalUnit, kStored)
        .Attribute(c.hintAttribute, &KorvaEngine::HintMarker<kPhysicalUnitHint>)
        .Field("fallbackScreenDpi", floatType, &S::fallbackScreenDpi, kStored)
        .Attribute(c.hintAttribute, &KorvaEngine::HintMarker<kFallbackScreenDpiHint>)
        .Field("defaultSpriteDpi", floatType, &S::defaultSpriteDpi, kStored)
        .Attribute(c.hintAttribute, &KorvaEngine::HintMarker<kDefaultSpriteDpiHint>)
        .Field("dynamicPixelsPerUnit", floatType, &S::dynamicPixelsPerUnit, kStored)
        .Attribute(c.hintAttribute, &KorvaEngine::HintMarker<kDynamicPixelsPerUnitHint>)
        .Field("canvas", VelmirClassGetType(GetUIModuleClasses().canvas), &S::canvas, kTransient)
        .Field("appliedScaleFactor", floatType, &S::appliedScaleFactor, kTransient)
        .Field("appliedReferencePixelsPerUnit", floatType, &S::appliedReferencePixelsPerUnit, kTransient)
        .Method<&S::Construct>(".ctor", voidType, {}, kCoreConstructor)
        .Method<&S::get_scaleMode>("get_ScaleMode", modeType, {}, kAccessor)
        .Method<&S::set_scaleMode>("set_ScaleMode", voidType, {{modeType, "value"}}, kAccessor)
        .Method<&S::get_referencePixelsPerUnit>("get_ReferencePixelsPerUnit", floatType, {}, kAccessor)
        .Method<&S::set_referencePixelsPerUnit>("set_ReferencePixelsPerUnit", voidType, {{floatType, "value"}}, kAccessor)
        .Method<&S::get_scaleFactor>("get_ScaleFactor", floatType, {}, kAccessor)
        .Method<&S::set_scaleFactor>("set_ScaleFactor", voidType, {{floatType, "value"}}, kAccessor)
        .Method<&S::get_referenceResolution>("get_ReferenceResolution", v2, {}, kAccessor)
        .Method<&S::set_referenceResolution>("set_ReferenceResolution", voidType, {{v2, "value"}}, kAccessor)
        .Method<&S::get_screenMatchMode>("get_ScreenMatchMode", matchType, {}, kAccessor)
        .Method<&S::set_screenMatchMode>("set_ScreenMatchMode", voidType, {{matchType, "value"}}, kAccessor)
        .Method<&S::get_widthHeightBalance>("get_WidthHeightBalance", floatType, {}, kAccessor)
        .Method<&S::set_widthHeightBalance>("set_WidthHeightBalance", voidType, {{floatType, "value"}}, kAccessor)
        .Method<&S::get_physicalUnit>("get_PhysicalUnit", unitType, {}, kAccessor)
        .Method<&S::set_physicalUnit>("set_PhysicalUnit", voidType, {{unitType, "value"}}, kAccessor)
        .Method<&S::get_fallbackScreenDpi>("get_FallbackScreenDpi", floatType, {}, kAccessor)
        .Method<&S::set_fallbackScreenDpi>("set_FallbackScreenDpi", voidType, {{floatType, "value"}}, kAccessor)
        .Method<&S::get_defaultSpriteDpi>("get_DefaultSpriteDpi", floatType, {}, kAccessor)
        .Method<&S::set_defaultSpriteDpi>("set_DefaultSpriteDpi", voidType, {{floatType, "value"}}, kAccessor)
        .Method<&S::get_dynamicPixelsPerUnit>("get_DynamicPixelsPerUnit", floatType, {}, kAccessor)
        .Method<&S::set_dynamicPixelsPerUnit>("set_DynamicPixelsPerUnit", voidType, {{floatType, "value"}}, kAccessor)
        .Method<&S::OnEnable>("OnEnable", voidType, {}, kProtectedVirtual)
        .Method<&S::OnDisable>("OnDisable", voidType, {}, kProtectedVirtual)
        .Method<&S::Update>("Update", voidType, {}, kProtectedVirtual)
        .Method<&S::Handle>("Handle", voidType, {}, kProtectedVirtual)
        .Method<&S::HandleWorldSpace>("HandleWorldSpace", voidType, {}, kProtectedVirtual)
        .Method<&S::HandleFixedPixelScale>("HandleFixedPixelScale", voidType, {}, kProtectedVirtual)
        .Method<&S::HandleScreenRelativeScale>("HandleScreenRelativeScale", voidType, {}, kProtectedVirtual)
        .Method<&S::HandlePhysicalUnitScale>("HandlePhysicalUnitScale", voidType, {}, kProtectedVirtual)
        .Method<&S::ApplyScaleFactor>("ApplyScaleFactor", voidType, {{floatType, "value"}}, kProtectedVirtual)
        .Method<&S::ApplyReferencePixelsPerUnit>("ApplyReferencePixelsPerUnit", voidType, {{floatType, "value"}},
                                                 kProtectedVirtual)
        .Property("ScaleMode", "get_ScaleMode", "set_ScaleMode")
        .Property("ReferencePixelsPerUnit", "get_ReferencePixelsPerUnit", "set_ReferencePixelsPerUnit")
        .Property("ScaleFactor", "get_ScaleFactor", "set_ScaleFactor")
        .Property("ReferenceResolution", "get_ReferenceResolution", "set_ReferenceResolution")
        .Property("ScreenMatchMode", "get_ScreenMatchMode", "set_ScreenMatchMode")
        .Property("WidthHeightBalance", "get_WidthHeightBalance", "set_WidthHeightBalance")
        .Property("PhysicalUnit", "get_PhysicalUnit", "set_PhysicalUnit")
        .Property("FallbackScreenDpi", "get_FallbackScreenDpi", "set_FallbackScreenDpi")
        .Property("DefaultSpriteDpi", "get_DefaultSpriteDpi", "set_DefaultSpriteDpi")
        .Property("DynamicPixelsPerUnit", "get_DynamicPixelsPerUnit", "set_DynamicPixelsPerUnit")
        .ClassAttribute(c.requiredComponents, &ScalerRequireCanvas)
        .ClassAttribute(c.componentMenuPath, &InitOrderedComponentMenu<kCanvasScalerMenuPath, kCanvasScalerMenuOrder>);
    // The lookups need the methods added above and match them by name, so a policy renamed there
    // has to be renamed here as well.
    s_ScalerHandle = FindUiMethod(l.canvasScaler, "Handle", 0);
    s_ScalerPolicies[0] = FindUiMethod(l.canvasScaler, "HandleWorldSpace", 0);
    s_ScalerPolicies[1] = FindUiMethod(l.canvasScaler, "HandleFixedPixelScale", 0);
    s_ScalerPolicies[2] = FindUiMethod(l.canvasScaler, "HandleScreenRelativeScale", 0);
    s_ScalerPolicies[3] = FindUiMethod(l.canvasScaler, "HandlePhysicalUnitScale", 0);
}
} // namespace KorvaUI
