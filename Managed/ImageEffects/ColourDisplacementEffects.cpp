// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/ImageEffects/ColourDisplacementEffects.h"

#include "Managed/ImageEffects/EffectBlitUtility.h"
#include "Managed/ImageEffects/EffectShaderProperties.h"
#include "Managed/ImageEffects/EffectMarkers.h"
#include "Managed/ImageEffects/ImageEffectsAssembly.h"
#include "Managed/KorvaEngine/CoreModule/Attributes.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/Rendering.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirString.h"

namespace KorvaEngine::ImageEffects
{
void Grayscale::Construct()
{
    rampShift = 0.0f;
}

void Grayscale::OnRenderImage(RenderTexture* source, RenderTexture* destination)
{
    Material* material = GetEffectMaterial();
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
    EffectBlitUtility::RenderRotationDistortion(GetEffectMaterial(), source, destination, distortionAngle, distortionCentre, distortionRadius);
}

void Twirl::Construct()
{
    distortionRadius = Vector2(0.3f, 0.3f);
    distortionAngle = 50.0f;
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
constexpr uint32_t kColourDisplacementField = kVelmirFieldAttributePublic;
constexpr uint32_t kColourDisplacementCtor =
    kVelmirMethodAttributePublic | kVelmirMethodAttributeHideBySig | kVelmirMethodAttributeSpecialName | kVelmirMethodAttributeRTSpecialName;
constexpr uint32_t kColourDisplacementMessage = kVelmirMethodAttributePrivate | kVelmirMethodAttributeHideBySig;

VelmirClass* AddColourDisplacementClass(VelmirImage* image, const char* name, VelmirClass* parent, uint32_t size)
{
    return VelmirImageAddClass(image, {.nameSpace = kImageEffectsNamespace, .name = name, .parent = parent, .size = size,
                                       .flags = kVelmirTypeAttributePublic});
}
} // namespace

ColourDisplacementClasses RegisterColourDisplacementEffects(VelmirImage* image, VelmirClass* base)
{
    const CoreModuleClasses& core = GetCoreModuleClasses();
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    const VelmirType* floatType = VelmirCorlibType(kVelmirCorlibSingle);
    const VelmirType* vector2 = VelmirClassGetType(core.vector2);
    const VelmirType* renderTexture = VelmirClassGetType(core.renderTexture);
    const VelmirType* texture = VelmirClassGetType(core.texture);
    const std::initializer_list<VelmirParameterDefinition> renderImageParameters = {{renderTexture, "source"}, {renderTexture, "destination"}};

    ColourDisplacementClasses classes;
    classes.grayscale = AddColourDisplacementClass(image, "Grayscale", base, sizeof(Grayscale));
    VelmirClassBuilder(classes.grayscale)
        .Field("rampTexture", texture, &Grayscale::rampTexture, kColourDisplacementField)
        .Field("rampShift", floatType, &Grayscale::rampShift, kColourDisplacementField)
        .Method<&Grayscale::Construct>(".ctor", voidType, {}, kColourDisplacementCtor)
        .Method<&Grayscale::OnRenderImage>("OnRenderImage", voidType, renderImageParameters, kColourDisplacementMessage)
        .ClassAttribute(core.runInEditMode)
        .ClassAttribute(core.componentMenuPath, &MenuPathMarker<kGrayscaleMenu>);

    classes.colorCorrectionRamp = AddColourDisplacementClass(image, "ColorCorrectionRamp", base, sizeof(ColorCorrectionRamp));
    VelmirClassBuilder(classes.colorCorrectionRamp)
        .Field("rampTexture", texture, &ColorCorrectionRamp::rampTexture, kColourDisplacementField)
        .Method<&ColorCorrectionRamp::OnRenderImage>("OnRenderImage", voidType, renderImageParameters, kColourDisplacementMessage)
        .ClassAttribute(core.componentMenuPath, &MenuPathMarker<kRampMenu>);

    classes.sepiaTone = AddColourDisplacementClass(image, "SepiaTone", base, sizeof(SepiaTone));
    VelmirClassBuilder(classes.sepiaTone)
        .Method<&SepiaTone::OnRenderImage>("OnRenderImage", voidType, renderImageParameters, kColourDisplacementMessage)
        .ClassAttribute(core.runInEditMode)
        .ClassAttribute(core.componentMenuPath, &MenuPathMarker<kSepiaMenu>);

    // Twirl and Vortex each declare the shared fields and drawing, as the scene data names them per class.
    classes.twirl = AddColourDisplacementClass(image, "Twirl", base, sizeof(Twirl));
    VelmirClassBuilder(classes.twirl)
        .Field("distortionRadius", vector2, &Twirl::distortionRadius, kColourDisplacementField)
        .Field("distortionAngle", floatType, &Twirl::distortionAngle, kColourDisplacementField)
        .Field("distortionCentre", vector2, &Twirl::distortionCentre, kColourDisplacementField)
        .Method<&Twirl::Construct>(".ctor", voidType, {}, kColourDisplacementCtor)
        .Method<&Twirl::OnRenderImage>("OnRenderImage", voidType, renderImageParameters, kColourDisplacementMessage)
        .ClassAttribute(core.runInEditMode)
        .ClassAttribute(core.componentMenuPath, &MenuPathMarker<kTwirlMenu>);
    classes.vortex = AddColourDisplacementClass(image, "Vortex", base, sizeof(Vortex));
    VelmirClassBuilder(classes.vortex)
        .Field("distortionRadius", vector2, &Vortex::distortionRadius, kColourDisplacementField)
        .Field("distortionAngle", floatType, &Vortex::distortionAngle, kColourDisplacementField)
        .Field("distortionCentre", vector2, &Vortex::distortionCentre, kColourDisplacementField)
        .Method<&Vortex::Construct>(".ctor", voidType, {}, kColourDisplacementCtor)
        .Method<&Vortex::OnRenderImage>("OnRenderImage", voidType, renderImageParameters, kColourDisplacementMessage)
        .ClassAttribute(core.runInEditMode)
        .ClassAttribute(core.componentMenuPath, &MenuPathMarker<kVortexMenu>);
    return classes;
}
} // namespace KorvaEngine::ImageEffects
