// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/ImageEffects/AmbientOcclusion.h"

#include <algorithm>
#include <cmath>

#include "Managed/ImageEffects/EffectMarkers.h"
#include "Managed/ImageEffects/EffectRegistration.h"
#include "Managed/ImageEffects/EffectShaderProperties.h"
#include "Managed/ImageEffects/PostProcessEffectBase.h"
#include "Managed/KorvaEngine/CoreModule/Attributes.h"
#include "Managed/KorvaEngine/CoreModule/Camera.h"
#include "Managed/KorvaEngine/CoreModule/Rendering.h"
#include "Managed/KorvaEngine/CoreModule/Vector4.h"
#include "Platform/Velmir/VelmirException.h"

namespace KorvaEngine::ImageEffects
{
namespace
{
// The camera's depth-texture mode bit of the depth-and-normals texture.
constexpr int32_t kOcclusionDepthNormalsBit = 2;
constexpr float kOcclusionDegreesToRadians = 0.017453292f;

Camera* OcclusionCamera(Component* component)
{
    // Without a camera there is nothing to ask: the script error of a null reference.
    return NullCheck(
        static_cast<Camera*>(component->GetComponent(VelmirTypeGetObject(VelmirClassGetType(GetCoreModuleClasses().camera)))));
}
} // namespace

// The defaults lie inside the limits that OnRenderImage clamps to; a downsampleFactor of 2
// estimates a 1920 x 1080 image at 960 x 540.
void ScreenSpaceAmbientOcclusion::Construct()
{
    occlusionRadius = 0.4f;
    sampleSet = 1;
    occlusionStrength = 1.5f;
    blurWidth = 2;
    downsampleFactor = 2;
    attenuation = 1.0f;
    minDepthDelta = 0.01f;
}

Material* ScreenSpaceAmbientOcclusion::CreateOcclusionMaterial(Shader* shader)
{
    if (!Object::op_Implicit(shader))
        return nullptr;
    Material* material = Material::New(shader);
    material->set_hideFlags(HideFlags::HideAndDontSave);
    return material;
}

void ScreenSpaceAmbientOcclusion::DestroyOcclusionMaterial(Material* material)
{
    DestroyImmediateIfAlive(material);
}

// May run repeatedly: Start calls it, then OnRenderImage on each supported frame, and an existing
// material ends it at once. An unsupported shader leaves the field as it was, which is why Start
// tests the material afterwards.
void ScreenSpaceAmbientOcclusion::CreateOcclusionMaterials()
{
    if (Object::op_Implicit(occlusionMaterial))
        return;
    if (!NullCheck(occlusionShader)->get_isSupported())
        return;
    occlusionMaterial = CreateOcclusionMaterial(occlusionShader);
    // Bound once per material; OnRenderImage does not bind it again and only reads the texture's
    // size for the noise scale.
    occlusionMaterial->SetTexture(ShaderProperties::kRandomTexture, randomNormals);
}

void ScreenSpaceAmbientOcclusion::Start()
{
    if (SystemInfo::SupportsImageEffects() && SystemInfo::SupportsRenderTextureFormat(kDepthRenderTextureFormat))
    {
        CreateOcclusionMaterials();
        // The pass count guards the fixed pass numbers: estimates 0..2, blur 3 and composite 4
        // make five, and a shader with another count turns the component off.
        if (Object::op_Implicit(occlusionMaterial) && occlusionMaterial->get_passCount() == kOcclusionShaderPassCount)
        {
            occlusionSupported = true;
            return;
        }
    }
    occlusionSupported = false;
    set_enabled(false);
}

void ScreenSpaceAmbientOcclusion::OnEnable()
{
    Camera* camera = OcclusionCamera(this);
    // Or-ing the bit in keeps modes already requested: a camera at 1 becomes 3. OnDisable leaves
    // the bit set.
    camera->set_depthTextureMode(camera->get_depthTextureMode() | kOcclusionDepthNormalsBit);
}

void ScreenSpaceAmbientOcclusion::OnDisable()
{
    // The helper receives a copy of the pointer, so the field is not cleared;
    // CreateOcclusionMaterials accordingly tests it with op_Implicit and not against null.
    DestroyOcclusionMaterial(occlusionMaterial);
}

// Draws in two blits, estimate and composite, or in four when the blur adds one per axis between
// them. Each temporary is released after its last read, and at the composite the local occlusion
// holds the one still left, whether or not the blur ran.
void ScreenSpaceAmbientOcclusion::OnRenderImage(RenderTexture* source, RenderTexture* destination)
{
    if (!occlusionSupported || !NullCheck(occlusionShader)->get_isSupported())
    {
        set_enabled(false);
        // The destination is still this frame's image: without the copy the chain would show whatever the pooled
        // target held before.
        Graphics::Blit(source, destination);
        return;
    }
    // OnDisable destroys the material and Start has already run by then, so a component that is
    // enabled again gets its new material here.
    CreateOcclusionMaterials();
    // The clamped values are written back to the fields, so later reads see them too. The lower
    // limit of 1 also keeps the target size below from being divided by zero.
    downsampleFactor = std::clamp(downsampleFactor, 1, 6);
    occlusionRadius = std::clamp(occlusionRadius, 0.05f, 1.0f);
    minDepthDelta = std::clamp(minDepthDelta, 0.00001f, 0.5f);
    occlusionStrength = std::clamp(occlusionStrength, 0.5f, 4.0f);
    attenuation = std::clamp(attenuation, 0.2f, 2.0f);
    blurWidth = std::clamp(blurWidth, 0, 4);

    const int32_t width = source->get_width();
    const int32_t height = source->get_height();
    RenderTexture* occlusion = RenderTexture::GetTemporary(width / downsampleFactor, height / downsampleFactor, 0);
    Camera* camera = OcclusionCamera(this);
    const float farPlane = camera->get_farClipPlane();
    // Half the height of the far plane: a 60 degree field of view with the far plane at 1000 gives
    // tan(30 degrees) * 1000 = 577.35, and an aspect of 2 makes the corner (1154.7, 577.35, 1000).
    const float y = std::tan(camera->get_fieldOfView() * kOcclusionDegreesToRadians * 0.5f) * farPlane;
    Material* material = NullCheck(occlusionMaterial);
    material->SetVector(ShaderProperties::kFarCorner, Vector4(y * camera->get_aspect(), y, farPlane, 0.0f));
    // Without a noise texture a size of 1 x 1 is used, which keeps the divisions below defined.
    int32_t noiseWidth = 1;
    int32_t noiseHeight = 1;
    if (Object::op_Implicit(randomNormals))
    {
        noiseWidth = randomNormals->get_width();
        noiseHeight = randomNormals->get_height();
    }
    // How often the noise texture fits into the estimate: 960 x 540 with 64 x 64 noise gives 15
    // and 8.4375. The size is taken from the occlusion target and not the source, so the scale
    // follows the downsampling.
    material->SetVector(ShaderProperties::kNoiseScale,
                        Vector4(static_cast<float>(occlusion->get_width()) / static_cast<float>(noiseWidth),
                                static_cast<float>(occlusion->get_height()) / static_cast<float>(noiseHeight), 0.0f, 0.0f));
    // The clamp keeps attenuation within 0.2..2, so its reciprocal lies within 0.5..5.
    material->SetVector(ShaderProperties::kOcclusionParameters,
                        Vector4(occlusionRadius, minDepthDelta, 1.0f / attenuation, occlusionStrength));
    const bool blur = blurWidth > 0;
    Graphics::Blit(blur ? nullptr : source, occlusion, material, sampleSet);
    if (blur)
    {
        // The blur targets have full size, so the first blur pass also enlarges a reduced
        // estimate. The offset is a step along one axis as a fraction of the image: a blurWidth of
        // 2 on 1920 pixels gives about 0.00104.
        RenderTexture* across = RenderTexture::GetTemporary(width, height, 0);
        material->SetVector(ShaderProperties::kOffsets,
                            Vector4(static_cast<float>(blurWidth) / static_cast<float>(width), 0.0f, 0.0f, 0.0f));
        material->SetTexture(ShaderProperties::kOcclusionTexture, occlusion);
        Graphics::Blit(nullptr, across, material, kOcclusionBlurPass);
        RenderTexture::ReleaseTemporary(occlusion);
        RenderTexture* down = RenderTexture::GetTemporary(width, height, 0);
        material->SetVector(ShaderProperties::kOffsets,
                            Vector4(0.0f, static_cast<float>(blurWidth) / static_cast<float>(height), 0.0f, 0.0f));
        // The binding has to change here, since the texture bound for the first pass has just been
        // released.
        material->SetTexture(ShaderProperties::kOcclusionTexture, across);
        Graphics::Blit(source, down, material, kOcclusionBlurPass);
        RenderTexture::ReleaseTemporary(across);
        occlusion = down;
    }
    material->SetTexture(ShaderProperties::kOcclusionTexture, occlusion);
    Graphics::Blit(source, destination, material, kOcclusionCompositePass);
    RenderTexture::ReleaseTemporary(occlusion);
}

namespace
{
constexpr char kAmbientOcclusionMenu[] = "Image Effects/Rendering/Screen Space Ambient Occlusion";
// The editor's ranges, the limits each frame clamps the fields to.
constexpr FieldRange kOcclusionRadiusRange{0.05f, 1.0f};
constexpr FieldRange kOcclusionStrengthRange{0.5f, 4.0f};
constexpr FieldRange kOcclusionBlurWidthRange{0.0f, 4.0f};
constexpr FieldRange kOcclusionDownsampleRange{1.0f, 6.0f};
constexpr FieldRange kOcclusionAttenuationRange{0.2f, 2.0f};
constexpr FieldRange kOcclusionDepthDeltaRange{0.00001f, 0.5f};
} // namespace

VelmirClass* RegisterAmbientOcclusion(VelmirImage* image)
{
    const CoreModuleClasses& core = GetCoreModuleClasses();
    const EffectTypes t;
    using O = ScreenSpaceAmbientOcclusion;
    // The parent is the plain script behaviour class, so no resource check is registered below;
    // Start settles the support instead.
    VelmirClass* klass = AddEffectClass(image, "ScreenSpaceAmbientOcclusion", core.scriptBehaviour, sizeof(O));
    EffectClassBuilder<O>(klass)
        .Field("occlusionRadius", t.floatType, &O::occlusionRadius)
        .Range<kOcclusionRadiusRange>()
        .Field("sampleSet", t.intType, &O::sampleSet)
        .Field("occlusionStrength", t.floatType, &O::occlusionStrength)
        .Range<kOcclusionStrengthRange>()
        .Field("blurWidth", t.intType, &O::blurWidth)
        .Range<kOcclusionBlurWidthRange>()
        .Field("downsampleFactor", t.intType, &O::downsampleFactor)
        .Range<kOcclusionDownsampleRange>()
        .Field("attenuation", t.floatType, &O::attenuation)
        .Range<kOcclusionAttenuationRange>()
        .Field("minDepthDelta", t.floatType, &O::minDepthDelta)
        .Range<kOcclusionDepthDeltaRange>()
        .Field("occlusionShader", t.shader, &O::occlusionShader)
        .PrivateField("occlusionMaterial", t.material, &O::occlusionMaterial)
        .Field("randomNormals", t.texture2D, &O::randomNormals)
        .PrivateField("occlusionSupported", t.boolType, &O::occlusionSupported)
        .Constructor()
        .Message<&O::CreateOcclusionMaterials>("CreateOcclusionMaterials")
        .Message<&O::Start>("Start")
        .Message<&O::OnEnable>("OnEnable")
        .Message<&O::OnDisable>("OnDisable")
        .RenderImage()
        .Attribute(core.imageEffectOpaque)
        .RunInEditMode()
        .RequireCamera()
        .Menu<kAmbientOcclusionMenu>();
    return klass;
}
} // namespace KorvaEngine::ImageEffects
