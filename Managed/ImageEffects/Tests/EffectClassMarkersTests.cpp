// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// What the assembly declares about the effect classes themselves: the add-component menu path, the camera they
// require, whether they run in edit mode, their fields in the order scene data stores them and the editor's
// slider limits of those fields.
#include <string>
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
using KorvaEngine::ImageEffects::ImageEffectsClasses;

// The markers a class declares itself (inherited ones are read from its base's row).
struct ClassMarkers
{
    // Kept apart from the text, so a class without the marker differs from one whose marker has an
    // empty path.
    bool hasMenu = false;
    std::string menu;
    bool requiresCamera = false;
    bool runsInEditMode = false;
};

// Walks the attributes of the class and compares each one's class with the known marker classes.
// Attributes of other kinds are skipped, and a marker that is not found leaves its default of
// false.
ClassMarkers MarkersOf(VelmirClass* klass)
{
    const KorvaEngine::CoreModuleClasses& core = GetCoreModuleClasses();
    ClassMarkers markers;
    // Holds the position of the walk between calls; it has to start as null, and the walk ends
    // when null is returned.
    void* iterator = nullptr;
    while (const VelmirAttribute* attribute = VelmirClassGetAttributes(klass, &iterator))
    {
        VelmirClass* attributeClass = VelmirAttributeGetClass(attribute);
        // The presence of this marker is the whole answer, so no instance is created for it.
        if (attributeClass == core.runInEditMode)
            markers.runsInEditMode = true;
        else if (attributeClass == core.componentMenuPath)
        {
            // The path is an argument of the attribute, so an instance has to be created before it
            // can be read.
            auto* menu = static_cast<KorvaEngine::ComponentMenuPath*>(VelmirAttributeCreateInstance(attribute, nullptr));
            markers.hasMenu = true;
            markers.menu = VelmirStringToUTF8(menu->m_ComponentMenu);
        }
        else if (attributeClass == core.requiredComponents)
        {
            auto* required = static_cast<KorvaEngine::RequiredComponents*>(VelmirAttributeCreateInstance(attribute, nullptr));
            // Compares type objects by identity and looks only at the first required type. The
            // result is assigned, not combined, so with several such attributes the last one
            // visited decides.
            markers.requiresCamera = required->m_Type0 == VelmirTypeGetObject(VelmirClassGetType(core.camera));
        }
    }
    return markers;
}

// Collects the names in the order the runtime lists the fields, without sorting, because that
// order is what the caller checks.
std::vector<std::string> FieldNamesOf(VelmirClass* klass)
{
    std::vector<std::string> names;
    void* iterator = nullptr;
    while (VelmirField* field = VelmirClassGetFields(klass, &iterator))
        if (VelmirFieldGetParent(field) == klass)
            names.emplace_back(VelmirFieldGetName(field));
    return names;
}

// Each row is checked against the markers the class declares itself. Grayscale therefore expects
// no camera requirement, although the base it is built on has one in its own row.
TEST_F(EffectsTest, EachEffectClassCarriesItsMenuCameraAndEditModeMarkers)
{
    struct Case
    {
        const char* what;
        // A pointer to member, so the table can name a class slot without reading it; the slot is
        // read inside the loop.
        VelmirClass* ImageEffectsClasses::*klass;
        const char* menu; // null: no menu marker; empty: kept out of the menu
        bool requiresCamera;
        bool runsInEditMode;
    };
    const Case cases[] = {
        // The one-shader base requires the camera for every effect on it and hides itself from the menu.
        {"SingleShaderEffectBase", &ImageEffectsClasses::singleShaderEffectBase, "", true, false},
        {"QuadDrawingHelper", &ImageEffectsClasses::quadDrawingHelper, nullptr, true, true},
        {"Grayscale", &ImageEffectsClasses::grayscale, "Image Effects/Color Adjustments/Grayscale", false, true},
        {"SepiaTone", &ImageEffectsClasses::sepiaTone, "Image Effects/Color Adjustments/Sepia Tone", false, true},
        {"Twirl", &ImageEffectsClasses::twirl, "Image Effects/Displacement/Twirl", false, true},
        {"Vortex", &ImageEffectsClasses::vortex, "Image Effects/Displacement/Vortex", false, true},
        {"MotionBlur", &ImageEffectsClasses::motionBlur, "Image Effects/Blur/Motion Blur (Color Accumulation)", true, true},
        {"ContrastEnhance", &ImageEffectsClasses::contrastEnhance,
         "Image Effects/Color Adjustments/Contrast Enhance (Unsharp Mask)", true, false},
        // Not on an effect base and without a camera requirement of its own.
        {"ContrastStretch", &ImageEffectsClasses::contrastStretch, "Image Effects/Color Adjustments/Contrast Stretch", false,
         false},
        {"CreaseShading", &ImageEffectsClasses::creaseShading, "Image Effects/Edge Detection/Crease Shading", true, false},
        {"DepthOfField", &ImageEffectsClasses::depthOfField, "Image Effects/Camera/Depth of Field (Lens Blur, Scatter, DX11)",
         true, false},
        {"Fisheye", &ImageEffectsClasses::fisheye, "Image Effects/Displacement/Fisheye", true, true},
        {"ScreenOverlay", &ImageEffectsClasses::screenOverlay, "Image Effects/Other/Screen Overlay", true, true},
        {"EdgeDetection", &ImageEffectsClasses::edgeDetection, "Image Effects/Edge Detection/Edge Detection", true, true},
    };
    for (const Case& c : cases)
    {
        // Adds the class name to a failure message, which would otherwise not tell which row
        // failed.
        SCOPED_TRACE(c.what);
        VelmirClass* klass = GetImageEffectsClasses().*c.klass;
        // A class that was not found must stop the test here, since the calls below take the
        // pointer.
        ASSERT_NE(klass, nullptr);
        // Catches a row whose slot holds a different class than its label says.
        EXPECT_STREQ(VelmirClassGetName(klass), c.what);
        const ClassMarkers markers = MarkersOf(klass);
        EXPECT_EQ(markers.hasMenu, c.menu != nullptr);
        // The comparison needs a real string, so rows with a null menu check only that the marker
        // is absent.
        if (c.menu != nullptr)
        {
            EXPECT_EQ(markers.menu, c.menu);
        }
        EXPECT_EQ(markers.requiresCamera, c.requiresCamera);
        EXPECT_EQ(markers.runsInEditMode, c.runsInEditMode);
    }
}

// Scene data depends on the order of the fields, so inserting, renaming or moving one in an effect
// class must fail here and be a deliberate change.
TEST_F(EffectsTest, EffectFieldsAreDeclaredInSceneDataOrder)
{
    struct Case
    {
        const char* what;
        VelmirClass* ImageEffectsClasses::*klass;
        // Only the fields the class itself declares. An empty list, as for SepiaTone, states that
        // it adds none to its base.
        std::vector<std::string> fields;
    };
    const Case cases[] = {
        {"SingleShaderEffectBase", &ImageEffectsClasses::singleShaderEffectBase, {"effectShader", "effectMaterial"}},
        {"Grayscale", &ImageEffectsClasses::grayscale, {"rampTexture", "rampShift"}},
        {"SepiaTone", &ImageEffectsClasses::sepiaTone, {}},
        {"Twirl", &ImageEffectsClasses::twirl, {"distortionRadius", "distortionAngle", "distortionCentre"}},
        {"Vortex", &ImageEffectsClasses::vortex, {"distortionRadius", "distortionAngle", "distortionCentre"}},
        {"MotionBlur", &ImageEffectsClasses::motionBlur, {"trailAmount", "softenTrail", "accumulationBuffer"}},
        {"ContrastEnhance",
         &ImageEffectsClasses::contrastEnhance,
         {"intensity", "threshold", "blurMaterial", "compositeMaterial", "blurSpread", "blurShader", "compositeShader"}},
        {"ContrastStretch",
         &ImageEffectsClasses::contrastStretch,
         {"adaptationSpeed", "minimumLimit", "maximumLimit", "adaptationTextures", "currentAdaptationIndex", "luminanceShader",
          "luminanceMaterial", "reduceShader", "reduceMaterial", "adaptationShader", "adaptationMaterial", "applyShader",
          "applyMaterial"}},
        {"CreaseShading",
         &ImageEffectsClasses::creaseShading,
         {"intensity", "softness", "spread", "blurShader", "blurMaterial", "depthFetchShader", "depthFetchMaterial",
          "creaseApplyShader", "creaseApplyMaterial"}},
        {"DepthOfField",
         &ImageEffectsClasses::depthOfField,
         {"visualizeFocus",    "focalLength",    "focalSize",     "aperture",          "focalTransform",
          "maxBlurSize",       "highResolution", "blurType",      "blurSampleCount",   "nearBlur",
          "foregroundOverlap", "focusShader",    "focusMaterial", "bokehShader",       "bokehMaterial",
          "bokehThreshold",    "spawnHeuristic", "bokehTexture",  "bokehScale",        "bokehIntensity",
          "focalDistance",     "drawArguments",  "bokehPoints",   "internalBlurWidth", "focusCamera"}},
        {"Fisheye",
         &ImageEffectsClasses::fisheye,
         {"horizontalStrength", "verticalStrength", "fisheyeShader", "fisheyeMaterial"}},
        {"ScreenOverlay",
         &ImageEffectsClasses::screenOverlay,
         {"blendPass", "overlayIntensity", "overlayTexture", "overlayShader", "overlayMaterial"}},
        {"EdgeDetection",
         &ImageEffectsClasses::edgeDetection,
         {"edgeMode", "depthSensitivity", "normalSensitivity", "luminanceThreshold", "edgeExponent", "sampleDistance",
          "edgesOnlyBlend", "backgroundColour", "edgeShader", "edgeMaterial", "appliedEdgeMode"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Comparing the complete lists catches a missing, an additional and a swapped field alike.
        EXPECT_EQ(FieldNamesOf(GetImageEffectsClasses().*c.klass), c.fields);
    }
}
// "min..max" for each field of the class that carries a range marker, in field order.
std::vector<std::string> FieldRangesOf(VelmirClass* klass)
{
    std::vector<std::string> ranges;
    void* fields = nullptr;
    while (VelmirField* field = VelmirClassGetFields(klass, &fields))
    {
        // A range on an inherited field is reported for the base class only.
        if (VelmirFieldGetParent(field) != klass)
            continue;
        // Starts again as null for each field, since every field has an attribute walk of its own.
        void* attributes = nullptr;
        while (const VelmirAttribute* attribute = VelmirFieldGetAttributes(field, &attributes))
            if (VelmirAttributeGetClass(attribute) == GetCoreModuleClasses().rangeAttribute)
            {
                // The limits are arguments of the attribute and can be read only from an instance.
                auto* range = static_cast<KorvaEngine::RangeAttribute*>(VelmirAttributeCreateInstance(attribute, nullptr));
                // The field name goes in front, so a limit on the wrong field is noticed too: -1
                // and 1 on rampShift give "rampShift -1..1".
                ranges.push_back(std::string(VelmirFieldGetName(field)) + " " + testing::PrintToString(range->min) + ".." +
                                 testing::PrintToString(range->max));
            }
    }
    return ranges;
}

// Compares the limits as text, with the fields in declaration order. Fields without a range marker
// leave no entry, so a new slider on a listed class fails the test just as a changed limit does.
TEST_F(EffectsTest, SliderLimitsAreMarkedOnTheirFields)
{
    struct Case
    {
        const char* what;
        VelmirClass* ImageEffectsClasses::*klass;
        // Empty means that no field of the class may carry a range marker, which is checked like
        // any other expectation.
        std::vector<std::string> ranges;
    };
    const Case cases[] = {
        {"ContrastEnhance", &ImageEffectsClasses::contrastEnhance, {"intensity 0..1", "threshold 0..0.999", "blurSpread 0..1"}},
        {"ContrastStretch",
         &ImageEffectsClasses::contrastStretch,
         {"adaptationSpeed 0.0001..1", "minimumLimit 0..1", "maximumLimit 0..1"}},
        {"CreaseShading", &ImageEffectsClasses::creaseShading, {}},
        {"Grayscale", &ImageEffectsClasses::grayscale, {"rampShift -1..1"}},
        // Twirl's angle has a slider; Vortex's has none.
        {"Twirl", &ImageEffectsClasses::twirl, {"distortionAngle 0..360"}},
        {"Vortex", &ImageEffectsClasses::vortex, {}},
        {"MotionBlur", &ImageEffectsClasses::motionBlur, {"trailAmount 0..0.92"}},
        {"Fisheye", &ImageEffectsClasses::fisheye, {"horizontalStrength 0..1.5", "verticalStrength 0..1.5"}},
        {"EdgeDetection", &ImageEffectsClasses::edgeDetection, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FieldRangesOf(GetImageEffectsClasses().*c.klass), c.ranges);
    }
}
} // namespace
} // namespace EffectsTests
