// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// What the effects' classes declare beside their code: their base, their menu path, whether they run in edit mode,
// the camera they require, the stage marker on their render callback, their class statics and the editor's ranges
// and hints of their fields.
#include <string>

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

// The class's attribute of `attributeClass`, made by its initializer; null when the class has none.
VelmirObject* MarkerEffectAttribute(VelmirClass* klass, VelmirClass* attributeClass)
{
    void* iterator = nullptr;
    while (const VelmirAttribute* attribute = VelmirClassGetAttributes(klass, &iterator))
        if (VelmirAttributeGetClass(attribute) == attributeClass)
            return VelmirAttributeCreateInstance(attribute, nullptr);
    return nullptr;
}

// The field's attribute of `attributeClass`, made by its initializer; null when the field or the attribute is missing.
VelmirObject* MarkerFieldAttribute(VelmirClass* klass, const char* fieldName, VelmirClass* attributeClass)
{
    const VelmirField* field = VelmirClassGetFieldFromName(klass, fieldName);
    if (field == nullptr)
        return nullptr;
    void* iterator = nullptr;
    while (const VelmirAttribute* attribute = VelmirFieldGetAttributes(field, &iterator))
        if (VelmirAttributeGetClass(attribute) == attributeClass)
            return VelmirAttributeCreateInstance(attribute, nullptr);
    return nullptr;
}

const VelmirMethod* MarkerRenderCallback(VelmirClass* klass)
{
    void* iterator = nullptr;
    while (const VelmirMethod* method = VelmirClassGetMethods(klass, &iterator))
        if (std::string(VelmirMethodGetName(method)) == "OnRenderImage")
            return method;
    return nullptr;
}

enum class MarkerStage
{
    Default,
    Opaque,
    ToLowRange
};

class EffectClassMarkersTest : public EffectsTest
{
};

TEST_F(EffectClassMarkersTest, EachEffectDeclaresItsBaseMenuModeCameraAndStage)
{
    const KorvaEngine::CoreModuleClasses& core = GetCoreModuleClasses();
    const auto& effects = GetImageEffectsClasses();
    VelmirClass* const base = effects.postProcessEffectBase;
    const struct
    {
        VelmirClass* klass;
        VelmirClass* parent;
        const char* menu;
        bool editMode;
        MarkerStage stage;
    } cases[] = {
        {effects.tiltShift, base, "Image Effects/Camera/Tilt Shift (Lens Blur)", false, MarkerStage::Default},
        {effects.vignette, base, "Image Effects/Camera/Vignette and Chromatic Aberration", true, MarkerStage::Default},
        {effects.globalFog, base, "Image Effects/Rendering/Global Fog", true, MarkerStage::Opaque},
        {effects.noiseAndGrain, base, "Image Effects/Noise/Noise And Grain (Filmic)", true, MarkerStage::Default},
        {effects.noiseAndScratches, core.scriptBehaviour, "Image Effects/Noise/Noise and Scratches", true, MarkerStage::Default},
        {effects.ambientObscurance, base, "Image Effects/Rendering/Screen Space Ambient Obscurance", true, MarkerStage::Opaque},
        {effects.ambientOcclusion, core.scriptBehaviour, "Image Effects/Rendering/Screen Space Ambient Occlusion", true,
         MarkerStage::Opaque},
        {effects.tonemapping, base, "Image Effects/Color Adjustments/Tonemapping", true, MarkerStage::ToLowRange},
        {effects.depthOfFieldDeprecated, base, "Image Effects/Camera/Depth of Field (deprecated)", true, MarkerStage::Default},
    };
    for (const auto& c : cases)
    {
        ASSERT_NE(c.klass, nullptr);
        SCOPED_TRACE(VelmirClassGetName(c.klass));
        EXPECT_EQ(VelmirClassGetParent(c.klass), c.parent);
        auto* menu = static_cast<KorvaEngine::ComponentMenuPath*>(MarkerEffectAttribute(c.klass, core.componentMenuPath));
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(VelmirStringToUTF8(menu->m_ComponentMenu), c.menu);
        EXPECT_EQ(VelmirClassHasAttribute(c.klass, core.runInEditMode), c.editMode);
        auto* required = static_cast<KorvaEngine::RequiredComponents*>(MarkerEffectAttribute(c.klass, core.requiredComponents));
        ASSERT_NE(required, nullptr);
        EXPECT_EQ(required->m_Type0, VelmirTypeGetObject(VelmirClassGetType(core.camera)));
        const VelmirMethod* render = MarkerRenderCallback(c.klass);
        ASSERT_NE(render, nullptr);
        EXPECT_EQ(VelmirMethodHasAttribute(render, core.imageEffectOpaque), c.stage == MarkerStage::Opaque);
        EXPECT_EQ(VelmirMethodHasAttribute(render, core.imageEffectTransformsToLDR), c.stage == MarkerStage::ToLowRange);
    }
}

TEST_F(EffectClassMarkersTest, ClassStaticsHoldTheirConstants)
{
    const auto& effects = GetImageEffectsClasses();
    const auto staticAddress = [](VelmirClass* klass, const char* name) -> void*
    {
        VelmirField* field = VelmirClassGetFieldFromName(klass, name);
        if (field == nullptr || (VelmirFieldGetFlags(field) & kVelmirFieldAttributeStatic) == 0)
            return nullptr;
        return VelmirFieldGetStaticAddress(field);
    };
    auto* tileCount = static_cast<float*>(staticAddress(effects.noiseAndGrain, "TileCount"));
    ASSERT_NE(tileCount, nullptr);
    EXPECT_EQ(*tileCount, 64.0f);
    auto* downsamplePass = static_cast<int32_t*>(staticAddress(effects.depthOfFieldDeprecated, "DownsamplePass"));
    ASSERT_NE(downsamplePass, nullptr);
    EXPECT_EQ(*downsamplePass, 6);
    auto* bokehBoost = static_cast<float*>(staticAddress(effects.depthOfFieldDeprecated, "BokehBlurBoost"));
    ASSERT_NE(bokehBoost, nullptr);
    EXPECT_EQ(*bokehBoost, 2.0f);
}
TEST_F(EffectClassMarkersTest, RangedFieldsCarryTheirEditorLimits)
{
    const KorvaEngine::CoreModuleClasses& core = GetCoreModuleClasses();
    const auto& effects = GetImageEffectsClasses();
    const struct
    {
        VelmirClass* klass;
        const char* field;
        float min;
        float max;
    } cases[] = {
        {effects.tiltShift, "blurArea", 0.0f, 15.0f},
        {effects.tiltShift, "maxBlurRadius", 0.0f, 25.0f},
        {effects.tiltShift, "downsampleShift", 0.0f, 1.0f},
        {effects.globalFog, "heightFogDensity", 0.001f, 10.0f},
        {effects.noiseAndScratches, "grainMin", 0.0f, 5.0f},
        {effects.noiseAndScratches, "grainMax", 0.0f, 5.0f},
        {effects.noiseAndScratches, "grainScale", 0.1f, 50.0f},
        {effects.noiseAndScratches, "scratchMin", 0.0f, 5.0f},
        {effects.noiseAndScratches, "scratchMax", 0.0f, 5.0f},
        {effects.noiseAndScratches, "scratchRate", 1.0f, 30.0f},
        {effects.noiseAndScratches, "scratchWobble", 0.0f, 1.0f},
        {effects.ambientObscurance, "obscuranceIntensity", 0.0f, 3.0f},
        {effects.ambientObscurance, "sampleRadius", 0.1f, 3.0f},
        {effects.ambientObscurance, "blurRepeats", 0.0f, 3.0f},
        {effects.ambientObscurance, "blurStep", 0.0f, 5.0f},
        {effects.ambientObscurance, "downsampleShift", 0.0f, 1.0f},
        {effects.ambientOcclusion, "occlusionRadius", 0.05f, 1.0f},
        {effects.ambientOcclusion, "occlusionStrength", 0.5f, 4.0f},
        {effects.ambientOcclusion, "blurWidth", 0.0f, 4.0f},
        {effects.ambientOcclusion, "downsampleFactor", 1.0f, 6.0f},
        {effects.ambientOcclusion, "attenuation", 0.2f, 2.0f},
        {effects.ambientOcclusion, "minDepthDelta", 0.00001f, 0.5f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(VelmirClassGetName(c.klass)) + "." + c.field);
        auto* range = static_cast<KorvaEngine::RangeAttribute*>(MarkerFieldAttribute(c.klass, c.field, core.rangeAttribute));
        ASSERT_NE(range, nullptr);
        EXPECT_EQ(range->min, c.min);
        EXPECT_EQ(range->max, c.max);
    }
    // Fields without an editor range carry none.
    for (const char* field : {"sampleSet", "occlusionShader"})
        EXPECT_EQ(MarkerFieldAttribute(effects.ambientOcclusion, field, core.rangeAttribute), nullptr) << field;
    for (const char* field : {"vignetteIntensity", "vignetteBlur", "luminanceWeight"})
        EXPECT_EQ(MarkerFieldAttribute(effects.vignette, field, core.rangeAttribute), nullptr) << field;
}

TEST_F(EffectClassMarkersTest, GlobalFogFieldsCarryTheirEditorHints)
{
    const KorvaEngine::CoreModuleClasses& core = GetCoreModuleClasses();
    const struct
    {
        const char* field;
        const char* hint;
    } cases[] = {
        {"applyDistanceFog", "Apply distance-based fog?"},
        {"excludeFarPlane", "Exclude far plane pixels from distance-based fog? (Skybox or clear color)"},
        {"radialDistance", "Distance fog is based on radial distance from camera when checked"},
        {"applyHeightFog", "Apply height-based fog?"},
        {"fogTopY", "Fog top Y coordinate"},
        {"startOffset", "Push fog away from the camera by this amount"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.field);
        auto* hint = static_cast<KorvaEngine::HintAttribute*>(
            MarkerFieldAttribute(GetImageEffectsClasses().globalFog, c.field, core.hintAttribute));
        ASSERT_NE(hint, nullptr);
        EXPECT_EQ(VelmirStringToUTF8(hint->hint), c.hint);
    }
    EXPECT_EQ(MarkerFieldAttribute(GetImageEffectsClasses().globalFog, "heightFogDensity", core.hintAttribute), nullptr);
}
} // namespace
} // namespace EffectsTests
