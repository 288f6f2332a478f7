// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// What the effect classes declare beside their code: their base, their add-component menu path, the camera they
// require, whether they run in edit mode, the stage marker on their render callback, their fields in the order scene
// data stores them, their class statics and the editor's ranges and hints of their fields. Only the markers a class
// carries itself are read; a base's own markers are checked on the base's row, not repeated on the classes below it.
#include <cstdint>
#include <iterator>
#include <ostream>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "Managed/ImageEffects/ImageEffectsAssembly.h"
#include "Managed/ImageEffects/Tests/EffectsTestWorld.h"
#include "Managed/KorvaEngine/CoreModule/Attributes.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/InternalUtilities.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirString.h"

namespace EffectsTests
{
namespace
{
using KorvaEngine::GetCoreModuleClasses;
using KorvaEngine::ImageEffects::GetImageEffectsClasses;

// The class's own marker of `markerClass`, made by its initializer; null when the class has none.
VelmirObject* OwnClassMarker(VelmirClass* klass, VelmirClass* markerClass)
{
    void* iterator = nullptr;
    while (const VelmirAttribute* attribute = VelmirClassGetAttributes(klass, &iterator))
        if (VelmirAttributeGetClass(attribute) == markerClass)
            return VelmirAttributeCreateInstance(attribute, nullptr);
    return nullptr;
}

// The field's marker of `markerClass`, made by its initializer; null when the field has none.
VelmirObject* OwnFieldMarker(const VelmirField* field, VelmirClass* markerClass)
{
    void* iterator = nullptr;
    while (const VelmirAttribute* attribute = VelmirFieldGetAttributes(field, &iterator))
        if (VelmirAttributeGetClass(attribute) == markerClass)
            return VelmirAttributeCreateInstance(attribute, nullptr);
    return nullptr;
}

// The fields the class declares itself (not its bases'), in declaration order.
std::vector<VelmirField*> OwnFields(VelmirClass* klass)
{
    std::vector<VelmirField*> fields;
    void* iterator = nullptr;
    while (VelmirField* field = VelmirClassGetFields(klass, &iterator))
        if (VelmirFieldGetParent(field) == klass)
            fields.push_back(field);
    return fields;
}

// The class's own render callback; null when it declares none.
const VelmirMethod* OwnRenderCallback(VelmirClass* klass)
{
    void* iterator = nullptr;
    while (const VelmirMethod* method = VelmirClassGetMethods(klass, &iterator))
        if (std::string(VelmirMethodGetName(method)) == "OnRenderImage")
            return method;
    return nullptr;
}

// Where the engine runs a class's render callback, as its stage markers say.
enum class DeclaredStage
{
    NoRenderCallback,
    Default,
    Opaque,
    ToLowRange,
};

DeclaredStage StageOf(VelmirClass* klass)
{
    const KorvaEngine::CoreModuleClasses& core = GetCoreModuleClasses();
    const VelmirMethod* render = OwnRenderCallback(klass);
    if (render == nullptr)
        return DeclaredStage::NoRenderCallback;
    const bool opaque = VelmirMethodHasAttribute(render, core.imageEffectOpaque);
    const bool toLowRange = VelmirMethodHasAttribute(render, core.imageEffectTransformsToLDR);
    EXPECT_FALSE(opaque && toLowRange) << "a render callback carries both stage markers";
    return opaque ? DeclaredStage::Opaque : toLowRange ? DeclaredStage::ToLowRange : DeclaredStage::Default;
}

void PrintTo(DeclaredStage stage, std::ostream* out)
{
    constexpr const char* kNames[] = {"no render callback", "default stage", "opaque stage", "to-low-range stage"};
    *out << kNames[static_cast<int>(stage)];
}

// One field's editor slider limits.
struct DeclaredRange
{
    std::string field;
    float min;
    float max;
    bool operator==(const DeclaredRange&) const = default;
};

void PrintTo(const DeclaredRange& range, std::ostream* out)
{
    *out << range.field << " " << testing::PrintToString(range.min) << ".." << testing::PrintToString(range.max);
}

// The range marker of each of the class's own fields that carries one, in field order.
std::vector<DeclaredRange> OwnFieldRanges(VelmirClass* klass)
{
    std::vector<DeclaredRange> ranges;
    for (const VelmirField* field : OwnFields(klass))
        if (auto* range = static_cast<KorvaEngine::RangeAttribute*>(OwnFieldMarker(field, GetCoreModuleClasses().rangeAttribute)))
            ranges.push_back({VelmirFieldGetName(field), range->min, range->max});
    return ranges;
}

// (field, hint) for each of the class's own fields that carries a hint marker, in field order.
std::vector<std::pair<std::string, std::string>> OwnFieldHints(VelmirClass* klass)
{
    std::vector<std::pair<std::string, std::string>> hints;
    for (const VelmirField* field : OwnFields(klass))
        if (auto* hint = static_cast<KorvaEngine::HintAttribute*>(OwnFieldMarker(field, GetCoreModuleClasses().hintAttribute)))
            hints.emplace_back(VelmirFieldGetName(field), VelmirStringToUTF8(hint->hint));
    return hints;
}

class EffectMarkersTest : public EffectsTest
{
};

TEST_F(EffectMarkersTest, EachEffectClassDeclaresItsBaseMenuCameraEditModeAndStage)
{
    const KorvaEngine::CoreModuleClasses& core = GetCoreModuleClasses();
    const auto& effects = GetImageEffectsClasses();
    VelmirClass* const behaviour = core.scriptBehaviour;
    VelmirClass* const postProcessBase = effects.postProcessEffectBase;
    VelmirClass* const singleShaderBase = effects.singleShaderEffectBase;
    using enum DeclaredStage;
    const struct
    {
        const char* name;
        VelmirClass* klass;
        VelmirClass* parent;
        const char* menu; // null: no menu marker; empty: kept out of the menu
        bool requiresCamera;
        bool runsInEditMode;
        DeclaredStage stage;
    } cases[] = {
        // The one-shader base requires the camera for every effect on it and hides itself from the menu.
        {"SingleShaderEffectBase", singleShaderBase, behaviour, "", true, false, NoRenderCallback},
        {"PostProcessEffectBase", postProcessBase, behaviour, nullptr, false, false, NoRenderCallback},
        {"Grayscale", effects.grayscale, singleShaderBase, "Image Effects/Color Adjustments/Grayscale", false, true, Default},
        {"SepiaTone", effects.sepiaTone, singleShaderBase, "Image Effects/Color Adjustments/Sepia Tone", false, true, Default},
        {"Twirl", effects.twirl, singleShaderBase, "Image Effects/Displacement/Twirl", false, true, Default},
        {"Vortex", effects.vortex, singleShaderBase, "Image Effects/Displacement/Vortex", false, true, Default},
        // The ramp's camera comes from its single-shader base.
        {"ColorCorrectionRamp", effects.colorCorrectionRamp, singleShaderBase,
         "Image Effects/Color Adjustments/Color Correction (Ramp)", false, false, Default},
        {"BloomOptimized", effects.bloomOptimized, postProcessBase, "Image Effects/Bloom and Glow/Bloom (Optimized)", true, false,
         Default},
        {"BlurOptimized", effects.blurOptimized, postProcessBase, "Image Effects/Blur/Blur (Optimized)", true, false, Default},
        {"Blur", effects.coneTapBlur, behaviour, "Image Effects/Blur/Blur", false, false, Default},
        {"Antialiasing", effects.antialiasing, postProcessBase, "Image Effects/Other/Antialiasing", true, false, Default},
        {"QuadDrawingHelper", effects.quadDrawingHelper, behaviour, nullptr, true, true, NoRenderCallback},
        {"ContrastEnhance", effects.contrastEnhance, postProcessBase,
         "Image Effects/Color Adjustments/Contrast Enhance (Unsharp Mask)", true, false, Default},
        // Not on an effect base and without a camera requirement of its own.
        {"ContrastStretch", effects.contrastStretch, behaviour, "Image Effects/Color Adjustments/Contrast Stretch", false, false,
         Default},
        {"CreaseShading", effects.creaseShading, postProcessBase, "Image Effects/Edge Detection/Crease Shading", true, false,
         Default},
        {"Fisheye", effects.fisheye, postProcessBase, "Image Effects/Displacement/Fisheye", true, true, Default},
        {"ScreenOverlay", effects.screenOverlay, postProcessBase, "Image Effects/Other/Screen Overlay", true, true, Default},
        {"EdgeDetection", effects.edgeDetection, postProcessBase, "Image Effects/Edge Detection/Edge Detection", true, true,
         Opaque},
        {"TiltShift", effects.tiltShift, postProcessBase, "Image Effects/Camera/Tilt Shift (Lens Blur)", true, false, Default},
        {"VignetteAndChromaticAberration", effects.vignette, postProcessBase,
         "Image Effects/Camera/Vignette and Chromatic Aberration", true, true, Default},
        {"MotionBlur", effects.motionBlur, singleShaderBase, "Image Effects/Blur/Motion Blur (Color Accumulation)", true, true,
         Default},
        {"NoiseAndGrain", effects.noiseAndGrain, postProcessBase, "Image Effects/Noise/Noise And Grain (Filmic)", true, true,
         Default},
        {"NoiseAndScratches", effects.noiseAndScratches, behaviour, "Image Effects/Noise/Noise and Scratches", true, true,
         Default},
        {"ColorCorrectionLookup", effects.colorCorrectionLookup, postProcessBase,
         "Image Effects/Color Adjustments/Color Correction (3D Lookup Texture)", false, false, Default},
        {"ColorCorrectionCurves", effects.colorCorrectionCurves, postProcessBase,
         "Image Effects/Color Adjustments/Color Correction (Curves, Saturation)", false, false, Default},
        {"ScreenSpaceAmbientObscurance", effects.ambientObscurance, postProcessBase,
         "Image Effects/Rendering/Screen Space Ambient Obscurance", true, true, Opaque},
        {"ScreenSpaceAmbientOcclusion", effects.ambientOcclusion, behaviour,
         "Image Effects/Rendering/Screen Space Ambient Occlusion", true, true, Opaque},
        {"GlobalFog", effects.globalFog, postProcessBase, "Image Effects/Rendering/Global Fog", true, true, Opaque},
        {"Tonemapping", effects.tonemapping, postProcessBase, "Image Effects/Color Adjustments/Tonemapping", true, true,
         ToLowRange},
        {"CameraMotionBlur", effects.cameraMotionBlur, postProcessBase, "Image Effects/Camera/Camera Motion Blur", true, false,
         Default},
        {"DepthOfField", effects.depthOfField, postProcessBase, "Image Effects/Camera/Depth of Field (Lens Blur, Scatter, DX11)",
         true, false, Default},
        {"DepthOfFieldDeprecated", effects.depthOfFieldDeprecated, postProcessBase,
         "Image Effects/Camera/Depth of Field (deprecated)", true, true, Default},
    };
    static_assert(std::size(cases) == sizeof(KorvaEngine::ImageEffects::ImageEffectsClasses) / sizeof(VelmirClass*),
                  "every class of the assembly has a row");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.klass, nullptr);
        EXPECT_STREQ(VelmirClassGetName(c.klass), c.name);
        EXPECT_EQ(VelmirClassGetParent(c.klass), c.parent);
        auto* menu = static_cast<KorvaEngine::ComponentMenuPath*>(OwnClassMarker(c.klass, core.componentMenuPath));
        EXPECT_EQ(menu != nullptr, c.menu != nullptr);
        if (menu != nullptr && c.menu != nullptr)
        {
            EXPECT_EQ(VelmirStringToUTF8(menu->m_ComponentMenu), c.menu);
        }
        auto* required = static_cast<KorvaEngine::RequiredComponents*>(OwnClassMarker(c.klass, core.requiredComponents));
        EXPECT_EQ(required != nullptr, c.requiresCamera);
        if (required != nullptr)
        {
            EXPECT_EQ(required->m_Type0, VelmirTypeGetObject(VelmirClassGetType(core.camera)));
        }
        EXPECT_EQ(VelmirClassHasAttribute(c.klass, core.runInEditMode), c.runsInEditMode);
        EXPECT_EQ(StageOf(c.klass), c.stage);
    }
}

TEST_F(EffectMarkersTest, EffectFieldsAreDeclaredInSceneDataOrder)
{
    const auto& effects = GetImageEffectsClasses();
    const struct
    {
        const char* what;
        VelmirClass* klass;
        std::vector<std::string> fields;
    } cases[] = {
        {"SingleShaderEffectBase", effects.singleShaderEffectBase, {"effectShader", "effectMaterial"}},
        {"Grayscale", effects.grayscale, {"rampTexture", "rampShift"}},
        {"SepiaTone", effects.sepiaTone, {}},
        {"Twirl", effects.twirl, {"distortionRadius", "distortionAngle", "distortionCentre"}},
        {"Vortex", effects.vortex, {"distortionRadius", "distortionAngle", "distortionCentre"}},
        {"MotionBlur", effects.motionBlur, {"trailAmount", "softenTrail", "accumulationBuffer"}},
        {"ContrastEnhance",
         effects.contrastEnhance,
         {"intensity", "threshold", "blurMaterial", "compositeMaterial", "blurSpread", "blurShader", "compositeShader"}},
        {"ContrastStretch",
         effects.contrastStretch,
         {"adaptationSpeed", "minimumLimit", "maximumLimit", "adaptationTextures", "currentAdaptationIndex", "luminanceShader",
          "luminanceMaterial", "reduceShader", "reduceMaterial", "adaptationShader", "adaptationMaterial", "applyShader",
          "applyMaterial"}},
        {"CreaseShading",
         effects.creaseShading,
         {"intensity", "softness", "spread", "blurShader", "blurMaterial", "depthFetchShader", "depthFetchMaterial",
          "creaseApplyShader", "creaseApplyMaterial"}},
        {"DepthOfField",
         effects.depthOfField,
         {"visualizeFocus",    "focalLength",    "focalSize",     "aperture",          "focalTransform",
          "maxBlurSize",       "highResolution", "blurType",      "blurSampleCount",   "nearBlur",
          "foregroundOverlap", "focusShader",    "focusMaterial", "bokehShader",       "bokehMaterial",
          "bokehThreshold",    "spawnHeuristic", "bokehTexture",  "bokehScale",        "bokehIntensity",
          "focalDistance",     "drawArguments",  "bokehPoints",   "internalBlurWidth", "focusCamera"}},
        {"Fisheye", effects.fisheye, {"horizontalStrength", "verticalStrength", "fisheyeShader", "fisheyeMaterial"}},
        {"ScreenOverlay",
         effects.screenOverlay,
         {"blendPass", "overlayIntensity", "overlayTexture", "overlayShader", "overlayMaterial"}},
        {"EdgeDetection",
         effects.edgeDetection,
         {"edgeMode", "depthSensitivity", "normalSensitivity", "luminanceThreshold", "edgeExponent", "sampleDistance",
          "edgesOnlyBlend", "backgroundColour", "edgeShader", "edgeMaterial", "appliedEdgeMode"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<std::string> names;
        for (const VelmirField* field : OwnFields(c.klass))
            names.emplace_back(VelmirFieldGetName(field));
        EXPECT_EQ(names, c.fields);
    }
}

TEST_F(EffectMarkersTest, ClassStaticsHoldTheirConstants)
{
    const auto& effects = GetImageEffectsClasses();
    const struct
    {
        VelmirClass* klass;
        const char* field;
        std::variant<float, int32_t> value;
    } cases[] = {
        {effects.noiseAndGrain, "TileCount", 64.0f},
        {effects.depthOfFieldDeprecated, "DownsamplePass", int32_t{6}},
        {effects.depthOfFieldDeprecated, "BokehBlurBoost", 2.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(VelmirClassGetName(c.klass)) + "." + c.field);
        VelmirField* field = VelmirClassGetFieldFromName(c.klass, c.field);
        ASSERT_NE(field, nullptr);
        ASSERT_NE(VelmirFieldGetFlags(field) & kVelmirFieldAttributeStatic, 0u);
        void* address = VelmirFieldGetStaticAddress(field);
        ASSERT_NE(address, nullptr);
        std::visit([address](auto expected) { EXPECT_EQ(*static_cast<decltype(expected)*>(address), expected); }, c.value);
    }
}

TEST_F(EffectMarkersTest, RangedFieldsCarryTheirEditorLimits)
{
    const auto& effects = GetImageEffectsClasses();
    const struct
    {
        const char* what;
        VelmirClass* klass;
        std::vector<DeclaredRange> ranges; // every own field with a range, in field order
    } cases[] = {
        {"BloomOptimized",
         effects.bloomOptimized,
         {{"threshold", 0.0f, 1.5f}, {"intensity", 0.0f, 2.5f}, {"blurSize", 0.25f, 5.5f}, {"blurIterations", 1.0f, 4.0f}}},
        {"BlurOptimized",
         effects.blurOptimized,
         {{"downsample", 0.0f, 2.0f}, {"blurSize", 0.0f, 10.0f}, {"blurIterations", 1.0f, 4.0f}}},
        {"Blur", effects.coneTapBlur, {{"iterations", 0.0f, 10.0f}, {"blurSpread", 0.0f, 1.0f}}},
        {"ContrastEnhance",
         effects.contrastEnhance,
         {{"intensity", 0.0f, 1.0f}, {"threshold", 0.0f, 0.999f}, {"blurSpread", 0.0f, 1.0f}}},
        {"ContrastStretch",
         effects.contrastStretch,
         {{"adaptationSpeed", 0.0001f, 1.0f}, {"minimumLimit", 0.0f, 1.0f}, {"maximumLimit", 0.0f, 1.0f}}},
        {"CreaseShading", effects.creaseShading, {}},
        {"Grayscale", effects.grayscale, {{"rampShift", -1.0f, 1.0f}}},
        // Twirl's angle has a slider; Vortex's has none.
        {"Twirl", effects.twirl, {{"distortionAngle", 0.0f, 360.0f}}},
        {"Vortex", effects.vortex, {}},
        {"MotionBlur", effects.motionBlur, {{"trailAmount", 0.0f, 0.92f}}},
        {"Fisheye", effects.fisheye, {{"horizontalStrength", 0.0f, 1.5f}, {"verticalStrength", 0.0f, 1.5f}}},
        {"EdgeDetection", effects.edgeDetection, {}},
        {"TiltShift",
         effects.tiltShift,
         {{"blurArea", 0.0f, 15.0f}, {"maxBlurRadius", 0.0f, 25.0f}, {"downsampleShift", 0.0f, 1.0f}}},
        {"VignetteAndChromaticAberration", effects.vignette, {}},
        {"GlobalFog", effects.globalFog, {{"heightFogDensity", 0.001f, 10.0f}}},
        {"NoiseAndScratches",
         effects.noiseAndScratches,
         {{"grainMin", 0.0f, 5.0f},
          {"grainMax", 0.0f, 5.0f},
          {"grainScale", 0.1f, 50.0f},
          {"scratchMin", 0.0f, 5.0f},
          {"scratchMax", 0.0f, 5.0f},
          {"scratchRate", 1.0f, 30.0f},
          {"scratchWobble", 0.0f, 1.0f}}},
        {"ScreenSpaceAmbientObscurance",
         effects.ambientObscurance,
         {{"obscuranceIntensity", 0.0f, 3.0f},
          {"sampleRadius", 0.1f, 3.0f},
          {"blurRepeats", 0.0f, 3.0f},
          {"blurStep", 0.0f, 5.0f},
          {"downsampleShift", 0.0f, 1.0f}}},
        {"ScreenSpaceAmbientOcclusion",
         effects.ambientOcclusion,
         {{"occlusionRadius", 0.05f, 1.0f},
          {"occlusionStrength", 0.5f, 4.0f},
          {"blurWidth", 0.0f, 4.0f},
          {"downsampleFactor", 1.0f, 6.0f},
          {"attenuation", 0.2f, 2.0f},
          {"minDepthDelta", 0.00001f, 0.5f}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(OwnFieldRanges(c.klass), c.ranges);
    }
    // A field without a range carries no marker at all.
    void* iterator = nullptr;
    EXPECT_EQ(VelmirFieldGetAttributes(VelmirClassGetFieldFromName(effects.bloomOptimized, "resolution"), &iterator), nullptr);
}

TEST_F(EffectMarkersTest, HintedFieldsCarryTheirEditorHints)
{
    const struct
    {
        const char* what;
        VelmirClass* klass;
        std::vector<std::pair<std::string, std::string>> hints; // every own field with a hint, in field order
    } cases[] = {
        // The fog's density has a range instead of a hint.
        {"GlobalFog",
         GetImageEffectsClasses().globalFog,
         {{"applyDistanceFog", "Apply distance-based fog?"},
          {"excludeFarPlane", "Exclude far plane pixels from distance-based fog? (Skybox or clear color)"},
          {"radialDistance", "Distance fog is based on radial distance from camera when checked"},
          {"applyHeightFog", "Apply height-based fog?"},
          {"fogTopY", "Fog top Y coordinate"},
          {"startOffset", "Push fog away from the camera by this amount"}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(OwnFieldHints(c.klass), c.hints);
    }
}
} // namespace
} // namespace EffectsTests
