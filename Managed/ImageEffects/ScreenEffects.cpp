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
// A separate bit from the plain depth one, so a camera already at 1 that is asked for this ends at
// 1 | 2 = 3 and keeps both textures.
constexpr int32_t kEdgeDepthNormalsBit = 2;

} // namespace

// Sets the effect's own defaults first and runs the base constructor last, the order in which C#
// runs field initialisers. The other two effects do the same.
void Fisheye::Construct()
{
    horizontalStrength = 0.05f;
    verticalStrength = 0.05f;
    PostProcessEffectBase::Construct();
}

// The answer comes from `supported`, not from the material pointer, which is why OnRenderImage
// still null-checks the material after a successful check.
bool Fisheye::PrepareResources()
{
    return PrepareSingleMaterial(fisheyeShader, fisheyeMaterial);
}

void Fisheye::OnRenderImage(RenderTexture* source, RenderTexture* destination)
{
    // Goes through the virtual call, so a derived class's own resource check is honoured. On
    // failure the image is still copied; otherwise `destination` would receive nothing from this
    // effect.
    if (!CallPrepareResources())
    {
        Graphics::Blit(source, destination);
        return;
    }
    // Both sides are converted before dividing, as integer division would turn 1920 / 1080 into 1
    // instead of about 1.778.
    const float aspect = static_cast<float>(source->get_width()) / static_cast<float>(source->get_height());
    // Only the horizontal strength is scaled by the aspect. With the defaults at 1920 x 1080, x =
    // 0.05 * 1.778 * 0.15625, about 0.0139, and y = 0.05 * 0.15625, about 0.0078.
    const float x = horizontalStrength * aspect * kFisheyeBulge;
    const float y = verticalStrength * kFisheyeBulge;
    NullCheck(fisheyeMaterial)->SetVector(ShaderProperties::kFisheyeStrength, Vector4(x, y, x, y));
    Graphics::Blit(source, destination, fisheyeMaterial);
}

void ScreenOverlay::Construct()
{
    // Passes count from 0, so the default selects the shader's fourth pass.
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
    // Read as a 2 x 2 matrix, these four values are the identity.
    material->SetVector(ShaderProperties::kUVTransform, Vector4(1.0f, 0.0f, 0.0f, 1.0f));
    material->SetFloat(ShaderProperties::kIntensity, overlayIntensity);
    material->SetTexture(ShaderProperties::kOverlayTexture, overlayTexture);
    // Runs the single pass `blendPass`. The value is not clamped here, so it has to be a pass the
    // overlay shader really has.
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
    // Kept equal to the default edgeMode, so a fresh object does not look as if its mode had just
    // changed.
    appliedEdgeMode = 3;
    PostProcessEffectBase::Construct();
}

bool EdgeDetection::PrepareResources()
{
    // Depth support is demanded whatever the mode, including 4, which requests no depth texture.
    VerifySupport(true);
    edgeMaterial = ObtainMaterialOrDisable(edgeShader, edgeMaterial);
    // The camera is looked up only when the mode has changed, not on every frame. Changing
    // edgeMode from 3 to 1 makes one request for the depth-normals bit, and later frames find both
    // fields at 1.
    if (edgeMode != appliedEdgeMode)
        RequestDepthTextures();
    // Stored after the request, so if a missing camera raises there, the old value stays and the
    // next check tries again.
    appliedEdgeMode = edgeMode;
    return FinishResourceCheck();
}

void EdgeDetection::RequestDepthTextures()
{
    auto* camera = static_cast<Camera*>(GetComponent(VelmirTypeGetObject(VelmirClassGetType(GetCoreModuleClasses().camera))));
    // Zero means nothing to request. Mode 4, or a value outside 0 to 3, leaves it at zero and
    // returns before the camera is needed, so such a mode works even when the lookup finds none.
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

// A scene that stores mode 1 would otherwise differ from the constructor's 3, and the first check
// would repeat the request OnEnable makes for that mode.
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
    // The normal sensitivity fills both y and w, while z is a constant 1.
    material->SetVector(ShaderProperties::kSensitivity, Vector4(depthSensitivity, normalSensitivity, 1.0f, normalSensitivity));
    material->SetFloat(ShaderProperties::kBackgroundFade, edgesOnlyBlend);
    material->SetFloat(ShaderProperties::kSampleDistance, sampleDistance);
    material->SetVector(ShaderProperties::kBackgroundColour,
                        Vector4(backgroundColour.r, backgroundColour.g, backgroundColour.b, backgroundColour.a));
    material->SetFloat(ShaderProperties::kExponent, edgeExponent);
    material->SetFloat(ShaderProperties::kThreshold, luminanceThreshold);
    // The mode doubles as the pass index, so the order of the shader's passes and the mode numbers
    // in RequestDepthTextures must change together.
    Graphics::Blit(source, destination, material, edgeMode);
}

namespace
{
// Named arrays are needed because a string literal cannot itself be a template argument of Menu.
constexpr char kFisheyeMenu[] = "Image Effects/Displacement/Fisheye";
constexpr char kScreenOverlayMenu[] = "Image Effects/Other/Screen Overlay";
constexpr char kEdgeDetectionMenu[] = "Image Effects/Edge Detection/Edge Detection";
constexpr FieldRange kFisheyeStrengthRange{0.0f, 1.5f};
} // namespace

// `base` becomes the parent of all three classes, so it has to be registered before this runs.
ScreenEffectClasses RegisterScreenEffects(VelmirImage* image, VelmirClass* base)
{
    const CoreModuleClasses& core = GetCoreModuleClasses();
    const EffectTypes t;
    ScreenEffectClasses classes;

    using F = Fisheye;
    classes.fisheye = AddEffectClass(image, "Fisheye", base, sizeof(F));
    // Fields are added in the struct's declaration order, and each Range follows the field it
    // limits. A field added to the struct needs its entry at the matching place here.
    EffectClassBuilder<F>(classes.fisheye)
        .Field("horizontalStrength", t.floatType, &F::horizontalStrength)
        .Range<kFisheyeStrengthRange>()
        .Field("verticalStrength", t.floatType, &F::verticalStrength)
        .Range<kFisheyeStrengthRange>()
        .Field("fisheyeShader", t.shader, &F::fisheyeShader)
        .PrivateField("fisheyeMaterial", t.material, &F::fisheyeMaterial)
        .Constructor()
        .ResourceCheck()
        .RenderImage()
        .RunInEditMode()
        .RequireCamera()
        .Menu<kFisheyeMenu>();

    using O = ScreenOverlay;
    classes.screenOverlay = AddEffectClass(image, "ScreenOverlay", base, sizeof(O));
    EffectClassBuilder<O>(classes.screenOverlay)
        .Field("blendPass", t.intType, &O::blendPass)
        .Field("overlayIntensity", t.floatType, &O::overlayIntensity)
        .Field("overlayTexture", t.texture2D, &O::overlayTexture)
        .Field("overlayShader", t.shader, &O::overlayShader)
        .PrivateField("overlayMaterial", t.material, &O::overlayMaterial)
        .Constructor()
        .ResourceCheck()
        .RenderImage()
        .RunInEditMode()
        .RequireCamera()
        .Menu<kScreenOverlayMenu>();

    using D = EdgeDetection;
    classes.edgeDetection = AddEffectClass(image, "EdgeDetection", base, sizeof(D));
    // edgeMode is registered without a Range, so the registration does not limit it to the modes
    // RequestDepthTextures knows.
    EffectClassBuilder<D>(classes.edgeDetection)
        .Field("edgeMode", t.intType, &D::edgeMode)
        .Field("depthSensitivity", t.floatType, &D::depthSensitivity)
        .Field("normalSensitivity", t.floatType, &D::normalSensitivity)
        .Field("luminanceThreshold", t.floatType, &D::luminanceThreshold)
        .Field("edgeExponent", t.floatType, &D::edgeExponent)
        .Field("sampleDistance", t.floatType, &D::sampleDistance)
        .Field("edgesOnlyBlend", t.floatType, &D::edgesOnlyBlend)
        .Field("backgroundColour", t.colour, &D::backgroundColour)
        .Field("edgeShader", t.shader, &D::edgeShader)
        .PrivateField("edgeMaterial", t.material, &D::edgeMaterial)
        .PrivateField("appliedEdgeMode", t.intType, &D::appliedEdgeMode)
        .Constructor()
        .ResourceCheck()
        .Method<&D::RequestDepthTextures>("RequestDepthTextures", t.voidType, {}, kEffectMethod)
        .Message<&D::Start>("Start")
        .Message<&D::OnEnable>("OnEnable")
        .RenderImage()
        .Attribute(core.imageEffectOpaque)
        .RunInEditMode()
        .RequireCamera()
        .Menu<kEdgeDetectionMenu>();
    return classes;
}
} // namespace KorvaEngine::ImageEffects
