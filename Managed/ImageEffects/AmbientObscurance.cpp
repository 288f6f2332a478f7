// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/ImageEffects/AmbientObscurance.h"

#include "Managed/ImageEffects/EffectMarkers.h"
#include "Managed/ImageEffects/EffectRegistration.h"
#include "Managed/ImageEffects/EffectShaderProperties.h"
#include "Managed/KorvaEngine/CoreModule/Attributes.h"
#include "Managed/KorvaEngine/CoreModule/Camera.h"
#include "Managed/KorvaEngine/CoreModule/Matrix4x4.h"
#include "Managed/KorvaEngine/CoreModule/Rendering.h"
#include "Platform/Velmir/VelmirException.h"

namespace KorvaEngine::ImageEffects
{
// Sets the effect's defaults, draws it over an image and registers the class with its fields and
// messages. OnRenderImage first has the resources prepared and copies the image unchanged if that
// fails; otherwise it hands the material its parameters and runs estimate, optional upsample, blur
// and composite through temporary targets. The obscurance material is the state these steps share:
// PrepareResources fills it, OnRenderImage draws with it and OnDisable destroys it.
void ScreenSpaceAmbientObscurance::Construct()
{
    obscuranceIntensity = 0.5f;
    sampleRadius = 0.2f;
    blurRepeats = 1;
    blurStep = 1.25f;
    downsampleShift = 0;
    // The component's own fields are set before the base part is constructed, the order in which
    // C# runs field initializers ahead of a base constructor.
    PostProcessEffectBase::Construct();
}

bool ScreenSpaceAmbientObscurance::PrepareResources()
{
    VerifySupport(true);
    obscuranceMaterial = ObtainMaterialOrDisable(obscuranceShader, obscuranceMaterial);
    return FinishResourceCheck();
}

void ScreenSpaceAmbientObscurance::OnDisable()
{
    DestroyImmediateIfAlive(obscuranceMaterial);
    // Clearing the pointer makes the next PrepareResources start from null instead of handing on a
    // destroyed material.
    obscuranceMaterial = nullptr;
}

// P00 and P11 must be nonzero, as they are divisors. For a symmetric projection with P00 = 0.5,
// P11 = 1 and P02 = P12 = 0 the result is (-4, -2, 2, 1): a 0..1 coordinate scaled by the first
// pair and offset by the second spans 2 to -2 on one axis and 1 to -1 on the other.
Vector4 ScreenSpaceAmbientObscurance::ProjectionInfo(const Matrix4x4& projection)
{
    const float p00 = projection.get_Item(0, 0);
    const float p11 = projection.get_Item(1, 1);
    return Vector4(-2.0f / p00, -2.0f / p11, (1.0f - projection.get_Item(0, 2)) / p00, (1.0f + projection.get_Item(1, 2)) / p11);
}

void ScreenSpaceAmbientObscurance::OnRenderImage(RenderTexture* source, RenderTexture* destination)
{
    if (!CallPrepareResources())
    {
        Graphics::Blit(source, destination);
        return;
    }
    auto* camera = static_cast<Camera*>(GetComponent(VelmirTypeGetObject(VelmirClassGetType(GetCoreModuleClasses().camera))));
    const Matrix4x4 projection = NullCheck(camera)->get_projectionMatrix();
    const Matrix4x4 inverse = projection.get_inverse();
    const Vector4 info = ProjectionInfo(projection);
    Material* material = NullCheck(obscuranceMaterial);
    // Each eye has its own projection and so its own vector; the camera's single vector and the
    // inverse are set below in both cases.
    if (camera->get_stereoEnabled())
    {
        const auto eye = [camera](int32_t index)
        { return camera->GetStereoProjectionMatrix(static_cast<Camera::StereoscopicEye>(index)); };
        material->SetVector(ShaderProperties::kProjectionInfoLeft, ProjectionInfo(eye(0)));
        material->SetVector(ShaderProperties::kProjectionInfoRight, ProjectionInfo(eye(1)));
    }
    material->SetVector(ShaderProperties::kProjectionInfo, info);
    material->SetMatrix(ShaderProperties::kInverseProjection, inverse);
    material->SetTexture(ShaderProperties::kRandomTexture, noiseTexture);
    material->SetFloat(ShaderProperties::kRadius, sampleRadius);
    material->SetFloat(ShaderProperties::kRadiusSquared, sampleRadius * sampleRadius);
    material->SetFloat(ShaderProperties::kIntensity, obscuranceIntensity);
    material->SetFloat(ShaderProperties::kBlurFilterDistance, blurStep);

    const int32_t width = source->get_width();
    const int32_t height = source->get_height();
    // The shift count wraps at 32 as a 32-bit shift does, so any stored value is defined.
    const int32_t shift = downsampleShift & 31;
    RenderTexture* estimate = RenderTexture::GetTemporary(width >> shift, height >> shift);
    Graphics::Blit(source, estimate, material, kObscuranceEstimatePass);
    // A reduced estimate is brought to full size before the blur: with a shift of 1, a 1920 x 1080
    // source is estimated at 960 x 540 and enlarged here. With 0 the estimate already has full
    // size and the step is skipped.
    if (downsampleShift > 0)
    {
        RenderTexture* full = RenderTexture::GetTemporary(width, height);
        Graphics::Blit(estimate, full, material, kObscuranceUpsamplePass);
        RenderTexture::ReleaseTemporary(estimate);
        estimate = full;
    }
    // Zero repeats skip the blur. Each turn blurs along x into a second target and along y into a
    // new estimate, releasing each input once it has been read, so one temporary is held when the
    // loop ends.
    for (int32_t i = 0; i < blurRepeats; ++i)
    {
        material->SetVector(ShaderProperties::kAxis, Vector4(1.0f, 0.0f, 0.0f, 0.0f));
        RenderTexture* across = RenderTexture::GetTemporary(width, height);
        Graphics::Blit(estimate, across, material, kObscuranceBlurPass);
        RenderTexture::ReleaseTemporary(estimate);
        material->SetVector(ShaderProperties::kAxis, Vector4(0.0f, 1.0f, 0.0f, 0.0f));
        estimate = RenderTexture::GetTemporary(width, height);
        Graphics::Blit(across, estimate, material, kObscuranceBlurPass);
        RenderTexture::ReleaseTemporary(across);
    }
    material->SetTexture(ShaderProperties::kObscuranceTexture, estimate);
    Graphics::Blit(source, destination, material, kObscuranceCompositePass);
    RenderTexture::ReleaseTemporary(estimate);
}

namespace
{
// A named array with static storage, because a string literal cannot itself be the template
// argument that Menu takes.
constexpr char kAmbientObscuranceMenu[] = "Image Effects/Rendering/Screen Space Ambient Obscurance";
constexpr FieldRange kObscuranceIntensityRange{0.0f, 3.0f};
constexpr FieldRange kObscuranceRadiusRange{0.1f, 3.0f};
constexpr FieldRange kObscuranceBlurRepeatsRange{0.0f, 3.0f};
constexpr FieldRange kObscuranceBlurStepRange{0.0f, 5.0f};
constexpr FieldRange kObscuranceDownsampleRange{0.0f, 1.0f};
} // namespace

VelmirClass* RegisterAmbientObscurance(VelmirImage* image, VelmirClass* base)
{
    const CoreModuleClasses& core = GetCoreModuleClasses();
    const EffectTypes t;
    using A = ScreenSpaceAmbientObscurance;
    // The size covers the inherited part too, since the struct derives from the effect base.
    VelmirClass* klass = AddEffectClass(image, "ScreenSpaceAmbientObscurance", base, sizeof(A));
    EffectClassBuilder<A>(klass)
        .Field("obscuranceIntensity", t.floatType, &A::obscuranceIntensity)
        .Range<kObscuranceIntensityRange>()
        .Field("sampleRadius", t.floatType, &A::sampleRadius)
        .Range<kObscuranceRadiusRange>()
        .Field("blurRepeats", t.intType, &A::blurRepeats)
        .Range<kObscuranceBlurRepeatsRange>()
        .Field("blurStep", t.floatType, &A::blurStep)
        .Range<kObscuranceBlurStepRange>()
        .Field("downsampleShift", t.intType, &A::downsampleShift)
        .Range<kObscuranceDownsampleRange>()
        .Field("noiseTexture", t.texture2D, &A::noiseTexture)
        .Field("obscuranceShader", t.shader, &A::obscuranceShader)
        .PrivateField("obscuranceMaterial", t.material, &A::obscuranceMaterial)
        .Constructor()
        .ResourceCheck()
        .Message<&A::OnDisable>("OnDisable")
        .RenderImage()
        .Attribute(core.imageEffectOpaque)
        .RunInEditMode()
        .RequireCamera()
        .Menu<kAmbientObscuranceMenu>();
    return klass;
}
} // namespace KorvaEngine::ImageEffects
