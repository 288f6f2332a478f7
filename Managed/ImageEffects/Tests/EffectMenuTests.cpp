// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The class markers of the effects: each effect's add-component menu path and whether it asks for a camera on its
// game object (the markers a class carries itself; a base's own markers are not repeated).
#include <string>

#include "Managed/ImageEffects/ImageEffectsAssembly.h"
#include "Managed/ImageEffects/Tests/EffectsTestWorld.h"
#include "Managed/KorvaEngine/CoreModule/Attributes.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirString.h"

namespace EffectsTests
{
namespace
{
using KorvaEngine::GetCoreModuleClasses;
using KorvaEngine::ImageEffects::GetImageEffectsClasses;

class EffectMenuTest : public EffectsTest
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

TEST_F(EffectMenuTest, EachEffectHasItsMenuPathAndCameraRequirement)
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
} // namespace
} // namespace EffectsTests
