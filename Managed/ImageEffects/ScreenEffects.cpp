// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/ImageEffects/ScreenEffects.h"

#include "Managed/ImageEffects/EffectMarkers.h"
#include "Managed/ImageEffects/EffectRegistration.h"
#include "Managed/ImageEffects/EffectShaderProperties.h"
#include "Managed/KorvaEngine/CoreModule/Attributes.h"
#include "Managed/KorvaEngine/CoreModule/Camera.h"
#include "Managed/KorvaEngine/CoreModule/Rendering.h"
#include "Managed/KorvaEngine/CoreModule/Vector4.h"
#include "Platform/Velmir/VelmirException.h"

namespace KorvaEngine::ImageEffects
{
namespace
{
// The fisheye's bulge per unit of strength.
constexpr float kFisheyeBulge = 0.15625f;
// Depth-texture mode bits the edge modes ask for.
constexpr int32_t kEdgeDepthBit = 1;
constexpr int32_t kEdgeDepthNormalsBit = 2;

} // namespace

void Fisheye::Construct()
{
    horizontalStrength = 0.05f;
    verticalStrength = 0.05f;
    PostProcessEffectBase::Construct();
}

bool Fisheye::PrepareResources()
{
    return PrepareSingleMaterial(fisheyeShader, fisheyeMaterial);
}

void Fisheye::OnRenderImage(RenderTexture* source, RenderTexture* destination)
{
    if (!CallPrepareResources())
    {
        Graphics::Blit(source, destination);
        return;
    }
    const float aspect = static_cast<float>(source->get_width()) / static_cast<float>(source->get_height());
    const float x = horizontalStrength * aspect * kFisheyeBulge;
    const float y = verticalStrength * kFisheyeBulge;
    NullCheck(fisheyeMaterial)->SetVector(ShaderProperties::kFisheyeStrength, Vector4(x, y, x, y));
    Graphics::Blit(source, destination, fisheyeMaterial);
}

void ScreenOverlay::Construct()
{
    blendPass = 3;
    overlayIntensity = 1.0f;
    PostProcessEffectBase::Construct();
}

bool ScreenOverlay::PrepareResources()
{
    return PrepareSingleMaterial(overlayShader, overlayMaterial);
}

void ScreenOverlay::OnRenderImage(RenderTexture* source, RenderTexture* destination)
{
    if (!CallPrepareResources())
    {
        Graphics::Blit(source, destination);
        return;
    }
    Material* material = NullCheck(overlayMaterial);
    material->SetVector(ShaderProperties::kUVTransform, Vector4(1.0f, 0.0f, 0.0f, 1.0f));
    material->SetFloat(ShaderProperties::kIntensity, overlayIntensity);
    material->SetTexture(ShaderProperties::kOverlayTexture, overlayTexture);
    Graphics::Blit(source, destination, material, blendPass);
}

void EdgeDetection::Construct()
{
    edgeMode = 3;
    depthSensitivity = 1.0f;
    normalSensitivity = 1.0f;
    luminanceThreshold = 0.2f;
    edgeExponent = 1.0f;
    sampleDistance = 1.0f;
    edgesOnlyBlend = 0.0f;
    backgroundColour = Color(1.0f, 1.0f, 1.0f, 1.0f);
    appliedEdgeMode = 3;
    PostProcessEffectBase::Construct();
}

bool EdgeDetection::PrepareResources()
{
    VerifySupport(true);
    edgeMaterial = ObtainMaterialOrDisable(edgeShader, edgeMaterial);
    if (edgeMode != appliedEdgeMode)
        RequestDepthTextures();
    appliedEdgeMode = edgeMode;
    return FinishResourceCheck();
}

void EdgeDetection::RequestDepthTextures()
{
    auto* camera = static_cast<Camera*>(GetComponent(VelmirTypeGetObject(VelmirClassGetType(GetCoreModuleClasses().camera))));
    int32_t bit = 0;
    if (edgeMode == 0 || edgeMode == 1)
        bit = kEdgeDepthNormalsBit;
    else if (edgeMode == 2 || edgeMode == 3)
        bit = kEdgeDepthBit;
    if (bit == 0)
        return;
    // Without a camera there is nothing to ask: the script error of a null reference.
    NullCheck(camera)->set_depthTextureMode(camera->get_depthTextureMode() | bit);
}

void EdgeDetection::Start()
{
    appliedEdgeMode = edgeMode;
}

void EdgeDetection::OnEnable()
{
    RequestDepthTextures();
}

void EdgeDetection::OnRenderImage(RenderTexture* source, RenderTexture* destination)
{
    if (!CallPrepareResources())
    {
        Graphics::Blit(source, destination);
        return;
    }
    Material* material = NullCheck(edgeMaterial);
    material->SetVector(ShaderProperties::kSensitivity, Vector4(depthSensitivity, normalSensitivity, 1.0f, normalSensitivity));
    material->SetFloat(ShaderProperties::kBackgroundFade, edgesOnlyBlend);
    material->SetFloat(ShaderProperties::kSampleDistance, sampleDistance);
    material->SetVector(ShaderProperties::kBackgroundColour,
                        Vector4(backgroundColour.r, backgroundColour.g, backgroundColour.b, backgroundColour.a));
    material->SetFloat(ShaderProperties::kExponent, edgeExponent);
    material->SetFloat(ShaderProperties::kThreshold, luminanceThreshold);
    Graphics::Blit(source, destination, material, edgeMode);
}

namespace
{
constexpr char kFisheyeMenu[] = "Image Effects/Displacement/Fisheye";
constexpr char kScreenOverlayMenu[] = "Image Effects/Other/Screen Overlay";
constexpr char kEdgeDetectionMenu[] = "Image Effects/Edge Detection/Edge Detection";
} // namespace

ScreenEffectClasses RegisterScreenEffects(VelmirImage* image, VelmirClass* base)
{
    const CoreModuleClasses& core = GetCoreModuleClasses();
    const EffectTypes t;
    const std::initializer_list<VelmirParameterDefinition> renderImage = {{t.renderTexture, "source"},
                                                                          {t.renderTexture, "destination"}};
    ScreenEffectClasses classes;

    using F = Fisheye;
    classes.fisheye = AddEffectClass(image, "Fisheye", base, sizeof(F));
    VelmirClassBuilder(classes.fisheye)
        .Field("horizontalStrength", t.floatType, &F::horizontalStrength, kEffectField)
        .Field("verticalStrength", t.floatType, &F::verticalStrength, kEffectField)
        .Field("fisheyeShader", t.shader, &F::fisheyeShader, kEffectField)
        .Field("fisheyeMaterial", t.material, &F::fisheyeMaterial, kEffectPrivateField)
        .Method<&F::Construct>(".ctor", t.voidType, {}, kEffectCtor)
        .Method<&F::PrepareResources>("PrepareResources", t.boolType, {}, kEffectOverride)
        .Method<&F::OnRenderImage>("OnRenderImage", t.voidType, renderImage, kEffectMessage)
        .ClassAttribute(core.runInEditMode)
        .ClassAttribute(core.requiredComponents, &RequireCameraMarker)
        .ClassAttribute(core.componentMenuPath, &MenuPathMarker<kFisheyeMenu>);

    using O = ScreenOverlay;
    classes.screenOverlay = AddEffectClass(image, "ScreenOverlay", base, sizeof(O));
    VelmirClassBuilder(classes.screenOverlay)
        .Field("blendPass", t.intType, &O::blendPass, kEffectField)
        .Field("overlayIntensity", t.floatType, &O::overlayIntensity, kEffectField)
        .Field("overlayTexture", t.texture2D, &O::overlayTexture, kEffectField)
        .Field("overlayShader", t.shader, &O::overlayShader, kEffectField)
        .Field("overlayMaterial", t.material, &O::overlayMaterial, kEffectPrivateField)
        .Method<&O::Construct>(".ctor", t.voidType, {}, kEffectCtor)
        .Method<&O::PrepareResources>("PrepareResources", t.boolType, {}, kEffectOverride)
        .Method<&O::OnRenderImage>("OnRenderImage", t.voidType, renderImage, kEffectMessage)
        .ClassAttribute(core.runInEditMode)
        .ClassAttribute(core.requiredComponents, &RequireCameraMarker)
        .ClassAttribute(core.componentMenuPath, &MenuPathMarker<kScreenOverlayMenu>);

    using D = EdgeDetection;
    classes.edgeDetection = AddEffectClass(image, "EdgeDetection", base, sizeof(D));
    VelmirClassBuilder(classes.edgeDetection)
        .Field("edgeMode", t.intType, &D::edgeMode, kEffectField)
        .Field("depthSensitivity", t.floatType, &D::depthSensitivity, kEffectField)
        .Field("normalSensitivity", t.floatType, &D::normalSensitivity, kEffectField)
        .Field("luminanceThreshold", t.floatType, &D::luminanceThreshold, kEffectField)
        .Field("edgeExponent", t.floatType, &D::edgeExponent, kEffectField)
        .Field("sampleDistance", t.floatType, &D::sampleDistance, kEffectField)
        .Field("edgesOnlyBlend", t.floatType, &D::edgesOnlyBlend, kEffectField)
        .Field("backgroundColour", t.colour, &D::backgroundColour, kEffectField)
        .Field("edgeShader", t.shader, &D::edgeShader, kEffectField)
        .Field("edgeMaterial", t.material, &D::edgeMaterial, kEffectPrivateField)
        .Field("appliedEdgeMode", t.intType, &D::appliedEdgeMode, kEffectPrivateField)
        .Method<&D::Construct>(".ctor", t.voidType, {}, kEffectCtor)
        .Method<&D::PrepareResources>("PrepareResources", t.boolType, {}, kEffectOverride)
        .Method<&D::RequestDepthTextures>("RequestDepthTextures", t.voidType, {}, kEffectMethod)
        .Method<&D::Start>("Start", t.voidType, {}, kEffectMessage)
        .Method<&D::OnEnable>("OnEnable", t.voidType, {}, kEffectMessage)
        .Method<&D::OnRenderImage>("OnRenderImage", t.voidType, renderImage, kEffectMessage)
        .Attribute(core.imageEffectOpaque)
        .ClassAttribute(core.runInEditMode)
        .ClassAttribute(core.requiredComponents, &RequireCameraMarker)
        .ClassAttribute(core.componentMenuPath, &MenuPathMarker<kEdgeDetectionMenu>);
    return classes;
}
} // namespace KorvaEngine::ImageEffects
