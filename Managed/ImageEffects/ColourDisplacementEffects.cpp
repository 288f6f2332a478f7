// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/ImageEffects/ColourDisplacementEffects.h"

#include "Managed/ImageEffects/EffectBlitUtility.h"
#include "Managed/ImageEffects/EffectRegistration.h"
#include "Managed/ImageEffects/EffectShaderProperties.h"
#include "Managed/ImageEffects/ImageEffectsAssembly.h"
#include "Managed/KorvaEngine/CoreModule/Attributes.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/Rendering.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirString.h"

namespace KorvaEngine::ImageEffects
{
// Draws each effect by taking the material from GetEffectMaterial, writing the effect's fields
// into it where it has some, and blitting source into destination. The fields are written again at
// every draw, so a value changed by a script or in the editor shows in the next image. Twirl and
// Vortex run the same inherited drawing code and only start from different defaults. The
// registration at the end describes the classes to the runtime, under the field names that scene
// data uses.
void Grayscale::Construct()
{
    rampShift = 0.0f;
}

void Grayscale::OnRenderImage(RenderTexture* source, RenderTexture* destination)
{
    Material* material = GetEffectMaterial();
    // Both properties must be set before the blit, which draws with whatever the material holds at
    // that moment. The shift is passed on as it stands, so a script can go beyond the editor's -1
    // to 1.
    material->SetTexture(ShaderProperties::kRampTexture, rampTexture);
    material->SetFloat(ShaderProperties::kRampOffset, rampShift);
    Graphics::Blit(source, destination, material);
}

void ColorCorrectionRamp::OnRenderImage(RenderTexture* source, RenderTexture* destination)
{
    Material* material = GetEffectMaterial();
    material->SetTexture(ShaderProperties::kRampTexture, rampTexture);
    Graphics::Blit(source, destination, material);
}

void SepiaTone::OnRenderImage(RenderTexture* source, RenderTexture* destination)
{
    Graphics::Blit(source, destination, GetEffectMaterial());
}

void RotationDistortionEffect::OnRenderImage(RenderTexture* source, RenderTexture* destination)
{
    // The three fields go to the helper unchecked. Both Twirl and Vortex arrive here, so a change
    // to this call alters both effects.
    EffectBlitUtility::RenderRotationDistortion(GetEffectMaterial(), source, destination, distortionAngle, distortionCentre,
                                                distortionRadius);
}

void Twirl::Construct()
{
    distortionRadius = Vector2(0.3f, 0.3f);
    distortionAngle = 50.0f;
    // Half of the width and half of the height in normalised coordinates, which puts the centre in
    // the middle of the image at any resolution.
    distortionCentre = Vector2(0.5f, 0.5f);
}

void Vortex::Construct()
{
    distortionRadius = Vector2(0.4f, 0.4f);
    distortionAngle = 50.0f;
    distortionCentre = Vector2(0.5f, 0.5f);
}

namespace
{
constexpr char kGrayscaleMenu[] = "Image Effects/Color Adjustments/Grayscale";
constexpr char kRampMenu[] = "Image Effects/Color Adjustments/Color Correction (Ramp)";
constexpr char kSepiaMenu[] = "Image Effects/Color Adjustments/Sepia Tone";
constexpr char kTwirlMenu[] = "Image Effects/Displacement/Twirl";
constexpr char kVortexMenu[] = "Image Effects/Displacement/Vortex";
// The ranges and menu paths are template arguments below, so they have to stay compile-time
// constants at namespace scope.
constexpr FieldRange kGrayscaleShiftRange{-1.0f, 1.0f};
constexpr FieldRange kTwirlAngleRange{0.0f, 360.0f};
} // namespace

ColourDisplacementClasses RegisterColourDisplacementEffects(VelmirImage* image, VelmirClass* base)
{
    const EffectTypes t;
    const VelmirType* vector2 = VelmirClassGetType(GetCoreModuleClasses().vector2);

    ColourDisplacementClasses classes;
    classes.grayscale = AddEffectClass(image, "Grayscale", base, sizeof(Grayscale));
    // Range belongs to the field added just before it, so the order of the calls in these chains
    // matters.
    EffectClassBuilder<Grayscale>(classes.grayscale)
        .Field("rampTexture", t.texture, &Grayscale::rampTexture)
        .Field("rampShift", t.floatType, &Grayscale::rampShift)
        .Range<kGrayscaleShiftRange>()
        .Constructor()
        .RenderImage()
        .RunInEditMode()
        .Menu<kGrayscaleMenu>();

    classes.colorCorrectionRamp = AddEffectClass(image, "ColorCorrectionRamp", base, sizeof(ColorCorrectionRamp));
    // There is no Constructor call because the struct declares no Construct of its own. Unlike the
    // other four effects, this one is not marked to run in edit mode.
    EffectClassBuilder<ColorCorrectionRamp>(classes.colorCorrectionRamp)
        .Field("rampTexture", t.texture, &ColorCorrectionRamp::rampTexture)
        .RenderImage()
        .Menu<kRampMenu>();

    classes.sepiaTone = AddEffectClass(image, "SepiaTone", base, sizeof(SepiaTone));
    EffectClassBuilder<SepiaTone>(classes.sepiaTone).RenderImage().RunInEditMode().Menu<kSepiaMenu>();

    // Twirl and Vortex each declare the shared fields and drawing, as the scene data names them per class.
    classes.twirl = AddEffectClass(image, "Twirl", base, sizeof(Twirl));
    EffectClassBuilder<Twirl>(classes.twirl)
        .Field("distortionRadius", vector2, &Twirl::distortionRadius)
        .Field("distortionAngle", t.floatType, &Twirl::distortionAngle)
        .Range<kTwirlAngleRange>()
        .Field("distortionCentre", vector2, &Twirl::distortionCentre)
        .Constructor()
        .RenderImage()
        .RunInEditMode()
        .Menu<kTwirlMenu>();
    classes.vortex = AddEffectClass(image, "Vortex", base, sizeof(Vortex));
    // The angle has no Range here, while Twirl limits its own to 0 to 360 in the editor.
    EffectClassBuilder<Vortex>(classes.vortex)
        .Field("distortionRadius", vector2, &Vortex::distortionRadius)
        .Field("distortionAngle", t.floatType, &Vortex::distortionAngle)
        .Field("distortionCentre", vector2, &Vortex::distortionCentre)
        .Constructor()
        .RenderImage()
        .RunInEditMode()
        .Menu<kVortexMenu>();
    return classes;
}
} // namespace KorvaEngine::ImageEffects
