// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The markers of the effects: each effect's add-component menu path and whether it asks for a camera on its game
// object (the markers a class carries itself; a base's own markers are not repeated), and the fields' editing ranges.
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

class EffectMarkersTest : public EffectsTest
{
protected:
    // The class's own marker of `markerClass`, made by its initializer; null when the class has none.
    static VelmirObject* MarkerOf(VelmirClass* klass, VelmirClass* markerClass)
    {
        void* iterator = nullptr;
        while (const VelmirAttribute* attribute = VelmirClassGetAttributes(klass, &iterator))
            if (VelmirAttributeGetClass(attribute) == markerClass)
                return VelmirAttributeCreateInstance(attribute, nullptr);
        return nullptr;
    }
};

TEST_F(EffectMarkersTest, EachEffectHasItsMenuPathAndCameraRequirement)
{
    const auto& classes = GetImageEffectsClasses();
    const struct
    {
        VelmirClass* klass;
        const char* path;
        bool requiresCamera;
    } cases[] = {
        {classes.antialiasing, "Image Effects/Other/Antialiasing", true},
        {classes.bloomOptimized, "Image Effects/Bloom and Glow/Bloom (Optimized)", true},
        {classes.blurOptimized, "Image Effects/Blur/Blur (Optimized)", true},
        {classes.coneTapBlur, "Image Effects/Blur/Blur", false},
        {classes.cameraMotionBlur, "Image Effects/Camera/Camera Motion Blur", true},
        {classes.colorCorrectionCurves, "Image Effects/Color Adjustments/Color Correction (Curves, Saturation)", false},
        {classes.colorCorrectionLookup, "Image Effects/Color Adjustments/Color Correction (3D Lookup Texture)", false},
        // The ramp's camera comes from its single-shader base.
        {classes.colorCorrectionRamp, "Image Effects/Color Adjustments/Color Correction (Ramp)", false},
    };
    for (const auto& c : cases)
    {
        ASSERT_NE(c.klass, nullptr);
        SCOPED_TRACE(VelmirClassGetName(c.klass));
        auto* menu = static_cast<KorvaEngine::ComponentMenuPath*>(MarkerOf(c.klass, GetCoreModuleClasses().componentMenuPath));
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(VelmirStringToUTF8(menu->m_ComponentMenu), c.path);
        auto* required =
            static_cast<KorvaEngine::RequiredComponents*>(MarkerOf(c.klass, GetCoreModuleClasses().requiredComponents));
        EXPECT_EQ(required != nullptr, c.requiresCamera);
        if (required != nullptr)
        {
            EXPECT_EQ(required->m_Type0, VelmirTypeGetObject(VelmirClassGetType(GetCoreModuleClasses().camera)));
        }
    }
}
TEST_F(EffectMarkersTest, BlurFieldsCarryTheirEditingRanges)
{
    const auto& classes = GetImageEffectsClasses();
    const struct
    {
        VelmirClass* klass;
        const char* field;
        float min;
        float max;
    } cases[] = {
        {classes.bloomOptimized, "threshold", 0.0f, 1.5f},     {classes.bloomOptimized, "intensity", 0.0f, 2.5f},
        {classes.bloomOptimized, "blurSize", 0.25f, 5.5f},     {classes.bloomOptimized, "blurIterations", 1.0f, 4.0f},
        {classes.blurOptimized, "downsample", 0.0f, 2.0f},     {classes.blurOptimized, "blurSize", 0.0f, 10.0f},
        {classes.blurOptimized, "blurIterations", 1.0f, 4.0f}, {classes.coneTapBlur, "iterations", 0.0f, 10.0f},
        {classes.coneTapBlur, "blurSpread", 0.0f, 1.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(VelmirClassGetName(c.klass)) + "." + c.field);
        const VelmirField* field = VelmirClassGetFieldFromName(c.klass, c.field);
        ASSERT_NE(field, nullptr);
        KorvaEngine::RangeAttribute* range = nullptr;
        void* iterator = nullptr;
        while (const VelmirAttribute* attribute = VelmirFieldGetAttributes(field, &iterator))
            if (VelmirAttributeGetClass(attribute) == GetCoreModuleClasses().rangeAttribute)
                range = static_cast<KorvaEngine::RangeAttribute*>(VelmirAttributeCreateInstance(attribute, nullptr));
        ASSERT_NE(range, nullptr);
        EXPECT_EQ(range->min, c.min);
        EXPECT_EQ(range->max, c.max);
    }
    // Fields without a range carry none.
    void* iterator = nullptr;
    EXPECT_EQ(VelmirFieldGetAttributes(VelmirClassGetFieldFromName(classes.bloomOptimized, "resolution"), &iterator), nullptr);
}
} // namespace
} // namespace EffectsTests
