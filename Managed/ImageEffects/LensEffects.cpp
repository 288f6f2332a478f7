// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/ImageEffects/LensEffects.h"

#include <cmath>
#include <limits>

#include "Managed/ImageEffects/EffectMarkers.h"
#include "Managed/ImageEffects/EffectRegistration.h"
#include "Managed/ImageEffects/EffectShaderProperties.h"
#include "Managed/KorvaEngine/CoreModule/Attributes.h"
#include "Managed/KorvaEngine/CoreModule/Mathf.h"
#include "Managed/KorvaEngine/CoreModule/Rendering.h"
#include "Managed/KorvaEngine/CoreModule/Vector4.h"
#include "Platform/Velmir/VelmirException.h"

namespace KorvaEngine::ImageEffects
{
namespace
{
// Draws two lens effects over the camera image and registers their classes. Each OnRenderImage
// first asks CallPrepareResources whether its materials are usable and otherwise copies the source
// unchanged. TiltShift blurs in one pass, or at reduced size with a composite pass after it.
// VignetteAndChromaticAberration runs an optional vignette pass, fed by an optional half-size
// blur, and then the aberration pass, which writes the destination. Temporaries live within a
// single call, and settings travel to the shaders through material properties set just before each
// draw.
constexpr int32_t kLensBilinearFilter = 1;
constexpr int32_t kLensClampWrap = 1;
// Follows the blur passes in the same shader: quality levels 0 to 3 with two shapes each take
// passes 0 to 7.
constexpr int32_t kTiltShiftCompositePass = 8;
// The vignette blur's step: 1/512 of the image per unit of spread.
constexpr float kVignetteBlurUnit = 1.0f / 512.0f;
} // namespace

// Sets the defaults first and then runs the base constructor. With these values the blur is pass
// 4, drawn straight into the destination.
void TiltShift::Construct()
{
    shapeMode = 0;
    qualityLevel = 2;
    blurArea = 1.0f;
    maxBlurRadius = 5.0f;
    downsampleShift = 0;
    PostProcessEffectBase::Construct();
}

bool TiltShift::PrepareResources()
{
    return PrepareSingleMaterial(tiltShiftShader, tiltShiftMaterial);
}

void TiltShift::OnRenderImage(RenderTexture* source, RenderTexture* destination)
{
    if (!CallPrepareResources())
    {
        Graphics::Blit(source, destination);
        return;
    }
    Material* material = NullCheck(tiltShiftMaterial);
    // The larger of the radius and 0: a negative or NaN radius sends 0.
    material->SetFloat(ShaderProperties::kBlurSize, Mathf::Max(maxBlurRadius, 0.0f));
    material->SetFloat(ShaderProperties::kBlurArea, blurArea);
    source->set_filterMode(kLensBilinearFilter);
    RenderTexture* target = destination;
    // Without downsampling the blur goes straight to the destination and no temporary exists. With
    // a shift of 1, a 1920 by 1080 source is blurred at 960 by 540.
    if (downsampleShift > 0)
    {
        // A setting of 32 becomes a shift of 0: the temporary is then full size, yet the composite
        // pass still runs, because the tests look at the setting and not at the masked count.
        const int32_t shift = downsampleShift & 31; // the shift count is taken modulo 32
        target =
            RenderTexture::GetTemporary(source->get_width() >> shift, source->get_height() >> shift, 0, source->get_format());
        NullCheck(target)->set_filterMode(kLensBilinearFilter);
    }
    // Quality picks a pair of passes and the shape picks one of the pair: quality 2 gives pass 4
    // for shape 0 and pass 5 for any other shape.
    const int32_t pass = 2 * qualityLevel + (shapeMode != 0 ? 1 : 0);
    Graphics::Blit(source, target, material, pass);
    if (downsampleShift > 0)
    {
        // The composite reads the sharp source as its input and the reduced blur through this
        // property, so the blur must be finished before this point.
        material->SetTexture(ShaderProperties::kBlurredTexture, target);
        Graphics::Blit(source, destination, material, kTiltShiftCompositePass);
    }
    // The target differs from the destination just when it was taken as a temporary. The
    // destination belongs to the caller and must not be released here.
    if (Object::op_Inequality(target, destination))
        RenderTexture::ReleaseTemporary(target);
}

void VignetteAndChromaticAberration::Construct()
{
    aberrationMode = 0;
    vignetteIntensity = 0.036f;
    chromaticAberration = 0.2f;
    axialAberrationAmount = 0.5f;
    vignetteBlur = 0.0f;
    vignetteBlurSpread = 0.75f;
    luminanceWeight = 0.25f;
    aberrationBlurDistance = 2.5f;
    PostProcessEffectBase::Construct();
}

// Obtains all three materials whatever the settings are, since the blur and vignette can be
// switched on between frames while the aberration material is needed in every frame.
bool VignetteAndChromaticAberration::PrepareResources()
{
    VerifySupport(false);
    vignetteMaterial = ObtainMaterialOrDisable(vignetteShader, vignetteMaterial);
    separableBlurMaterial = ObtainMaterialOrDisable(separableBlurShader, separableBlurMaterial);
    aberrationMaterial = ObtainMaterialOrDisable(aberrationShader, aberrationMaterial);
    return FinishResourceCheck();
}

// Maps 0 to 0, 0.5 to 1 and the default intensity 0.036 to about 0.037, rising steeply towards 1.
// A value of exactly 1 divides by zero, and the resulting infinity is replaced by the largest
// float. Values above 1 come out negative: 2 gives -2.
float VignetteAndChromaticAberration::VignetteStrength(float value)
{
    const float strength = 1.0f / (1.0f - value) - 1.0f;
    return std::isinf(strength) && strength > 0.0f ? std::numeric_limits<float>::max() : strength;
}

void VignetteAndChromaticAberration::OnRenderImage(RenderTexture* source, RenderTexture* destination)
{
    if (!CallPrepareResources())
    {
        Graphics::Blit(source, destination);
        return;
    }
    const int32_t width = source->get_width();
    const int32_t height = source->get_height();
    // The casts keep the fraction: 1920 by 1080 gives 1.78, where integer division would give 1.
    const float aspect = static_cast<float>(width) / static_cast<float>(height);
    // A NaN counts as zero: the comparisons below are false for it.
    const bool blur = vignetteBlur > 0.0f || vignetteBlur < 0.0f;
    // The vignette pass is also needed for blur alone, because that pass is what mixes the blurred
    // copy into the image. If both settings are zero, the aberration reads the source directly.
    const bool prepass = blur || vignetteIntensity > 0.0f || vignetteIntensity < 0.0f;
    RenderTexture* full = nullptr;
    RenderTexture* half = nullptr;
    if (prepass)
    {
        const int32_t format = source->get_format();
        full = RenderTexture::GetTemporary(width, height, 0, format);
        if (blur)
        {
            half = RenderTexture::GetTemporary(width / 2, height / 2, 0, format);
            // Pass 0 of the aberration material serves as the plain reduction to half size; its
            // passes 1 and 2 do the aberration itself at the end.
            Graphics::Blit(source, half, NullCheck(aberrationMaterial), 0);
            Material* separable = NullCheck(separableBlurMaterial);
            // Two rounds of a vertical and then a horizontal blur. Each draw needs a target other
            // than its input, so the two half-size temporaries alternate, and each is released
            // only after the draw that reads it. After the loop, half holds the result and is
            // still owned here.
            for (int i = 0; i < 2; ++i)
            {
                separable->SetVector(ShaderProperties::kOffsets,
                                     Vector4(0.0f, vignetteBlurSpread * kVignetteBlurUnit, 0.0f, 0.0f));
                RenderTexture* across = RenderTexture::GetTemporary(width / 2, height / 2, 0, format);
                Graphics::Blit(half, across, separable);
                RenderTexture::ReleaseTemporary(half);
                // Texture coordinates run from 0 to 1 on both axes, so dividing by the aspect
                // gives the same distance in pixels. With spread 0.75 at 1920 by 1080 the steps
                // are 0.00146 down and 0.00082 across, about 1.6 full-size pixels each.
                separable->SetVector(ShaderProperties::kOffsets,
                                     Vector4(vignetteBlurSpread * kVignetteBlurUnit / aspect, 0.0f, 0.0f, 0.0f));
                half = RenderTexture::GetTemporary(width / 2, height / 2, 0, format);
                Graphics::Blit(across, half, separable);
                RenderTexture::ReleaseTemporary(across);
            }
        }
        Material* vignette = NullCheck(vignetteMaterial);
        vignette->SetFloat(ShaderProperties::kIntensity, VignetteStrength(vignetteIntensity));
        vignette->SetFloat(ShaderProperties::kVignetteBlur, VignetteStrength(vignetteBlur));
        // Without blur, half is null here and the blur strength sent above is 0.
        vignette->SetTexture(ShaderProperties::kVignetteTexture, half);
        Graphics::Blit(source, full, vignette, 0);
    }
    Material* aberration = NullCheck(aberrationMaterial);
    aberration->SetFloat(ShaderProperties::kChromaticAberration, chromaticAberration);
    aberration->SetFloat(ShaderProperties::kAxialAberration, axialAberrationAmount);
    aberration->SetVector(ShaderProperties::kBlurDistance, Vector4(-aberrationBlurDistance, aberrationBlurDistance, 0.0f, 0.0f));
    // The floor of Epsilon keeps the division finite for a weight of zero or less. The default
    // weight 0.25 sends 4.
    aberration->SetFloat(ShaderProperties::kLuminance, 1.0f / Mathf::Max(Mathf::Epsilon, luminanceWeight));
    RenderTexture* input = prepass ? full : source;
    // Clamping stops samples shifted past the border from wrapping round to the opposite edge.
    // Without the prepass this changes the wrap mode of the source itself.
    input->set_wrapMode(kLensClampWrap);
    Graphics::Blit(input, destination, aberration, aberrationMode == 1 ? 2 : 1);
    // Released only after the last draw that reads them. Both variables are null if the prepass
    // was skipped, and half is also null if there was no blur.
    RenderTexture::ReleaseTemporary(full);
    RenderTexture::ReleaseTemporary(half);
}

namespace
{
// The menu paths are named arrays because they are passed as template arguments, which a pointer
// to a string literal cannot be.
constexpr char kTiltShiftMenu[] = "Image Effects/Camera/Tilt Shift (Lens Blur)";
constexpr char kVignetteMenu[] = "Image Effects/Camera/Vignette and Chromatic Aberration";
// These ranges only mark the fields. OnRenderImage sends the blur area as it is and accepts a
// shift above 1, so values set by script are not held to them.
constexpr FieldRange kTiltShiftBlurAreaRange{0.0f, 15.0f};
constexpr FieldRange kTiltShiftBlurRadiusRange{0.0f, 25.0f};
constexpr FieldRange kTiltShiftDownsampleRange{0.0f, 1.0f};
} // namespace

// Each Range call applies to the field named just before it, so the order within the chain
// matters. Only the vignette effect is marked to run in edit mode.
LensEffectClasses RegisterLensEffects(VelmirImage* image, VelmirClass* base)
{
    const EffectTypes t;
    LensEffectClasses classes;

    using T = TiltShift;
    classes.tiltShift = AddEffectClass(image, "TiltShift", base, sizeof(T));
    EffectClassBuilder<T>(classes.tiltShift)
        .Field("shapeMode", t.intType, &T::shapeMode)
        .Field("qualityLevel", t.intType, &T::qualityLevel)
        .Field("blurArea", t.floatType, &T::blurArea)
        .Range<kTiltShiftBlurAreaRange>()
        .Field("maxBlurRadius", t.floatType, &T::maxBlurRadius)
        .Range<kTiltShiftBlurRadiusRange>()
        .Field("downsampleShift", t.intType, &T::downsampleShift)
        .Range<kTiltShiftDownsampleRange>()
        .Field("tiltShiftShader", t.shader, &T::tiltShiftShader)
        .PrivateField("tiltShiftMaterial", t.material, &T::tiltShiftMaterial)
        .Constructor()
        .ResourceCheck()
        .RenderImage()
        .RequireCamera()
        .Menu<kTiltShiftMenu>();

    using V = VignetteAndChromaticAberration;
    classes.vignette = AddEffectClass(image, "VignetteAndChromaticAberration", base, sizeof(V));
    EffectClassBuilder<V>(classes.vignette)
        .Field("aberrationMode", t.intType, &V::aberrationMode)
        .Field("vignetteIntensity", t.floatType, &V::vignetteIntensity)
        .Field("chromaticAberration", t.floatType, &V::chromaticAberration)
        .Field("axialAberrationAmount", t.floatType, &V::axialAberrationAmount)
        .Field("vignetteBlur", t.floatType, &V::vignetteBlur)
        .Field("vignetteBlurSpread", t.floatType, &V::vignetteBlurSpread)
        .Field("luminanceWeight", t.floatType, &V::luminanceWeight)
        .Field("aberrationBlurDistance", t.floatType, &V::aberrationBlurDistance)
        .Field("vignetteShader", t.shader, &V::vignetteShader)
        .Field("separableBlurShader", t.shader, &V::separableBlurShader)
        .Field("aberrationShader", t.shader, &V::aberrationShader)
        .PrivateField("vignetteMaterial", t.material, &V::vignetteMaterial)
        .PrivateField("separableBlurMaterial", t.material, &V::separableBlurMaterial)
        .PrivateField("aberrationMaterial", t.material, &V::aberrationMaterial)
        .Constructor()
        .ResourceCheck()
        .RenderImage()
        .RunInEditMode()
        .RequireCamera()
        .Menu<kVignetteMenu>();
    return classes;
}
} // namespace KorvaEngine::ImageEffects
