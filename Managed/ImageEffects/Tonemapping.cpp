// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/ImageEffects/Tonemapping.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Managed/ImageEffects/EffectMarkers.h"
#include "Managed/ImageEffects/EffectMessages.h"
#include "Managed/ImageEffects/EffectRegistration.h"
#include "Managed/ImageEffects/EffectShaderProperties.h"
#include "Managed/KorvaEngine/CoreModule/AnimationCurve.h"
#include "Managed/KorvaEngine/CoreModule/Attributes.h"
#include "Managed/KorvaEngine/CoreModule/DebugLog.h"
#include "Managed/KorvaEngine/CoreModule/Mathf.h"
#include "Managed/KorvaEngine/CoreModule/Rendering.h"
#include "Managed/KorvaEngine/CoreModule/Vector4.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirString.h"

namespace KorvaEngine::ImageEffects
{
namespace
{
// Draws the tone-mapped image in one of two ways. Each frame first goes through the resource
// check, which obtains the material and, for the user curve, its texture. Operators 0 to 4 then
// send an exposure or a freshly baked curve and finish in one draw. Any other value first measures
// the image and blends the result into a 1 x 1 texture kept between frames, and the final pass
// reads that texture. The material carries the parameters from step to step, so they have to be
// set before the draw that uses them. OnDisable drops everything that was kept.
constexpr int32_t kToneCurveWidth = 256;
constexpr int32_t kToneCurveFormat = 5; // ARGB32
constexpr int32_t kToneBilinearFilter = 1;
constexpr int32_t kToneClampWrap = 1;
constexpr int32_t kToneHalfFloatFormat = 2;
constexpr int32_t kToneSingleChannelHalfFormat = 13;
// Lower bound for the exposure, the key value and the adaptation rate.
constexpr float kToneMinimum = 0.001f;
// The bake's step: 1/255 as a float, accumulated, which visits exactly 256 values from 0 to 1.
constexpr float kToneBakeStep = 1.0f / 255.0f;
// The final pass of each fixed operator 0 to 4.
constexpr int32_t kToneFixedPasses[5] = {6, 4, 5, 8, 7};
constexpr int32_t kToneUserCurveOperator = 1;
constexpr int32_t kToneHalfExposureOperator = 4;
constexpr int32_t kToneAdaptiveOperator = 5;
constexpr int32_t kToneAdaptiveReducedOperator = 6;
// The smallest square the adaptive operators measure in: smaller sizes would leave the reduction chain empty.
constexpr int32_t kToneMinimumAdaptiveSize = 2;
} // namespace

// Sets this effect's own defaults before the base's. Operator 3 draws pass 8, and the white point
// 2 reaches the shader as its square, 4.
void Tonemapping::Construct()
{
    operatorKind = 3;
    adaptiveSize = 256;
    exposure = 1.5f;
    keyValue = 0.4f;
    whitePoint = 2.0f;
    adaptationRate = 1.5f;
    luminanceFormat = kToneHalfFloatFormat;
    PostProcessEffectBase::Construct();
}

// Runs at the start of every frame through CallPrepareResources, so an operator changed between
// frames gets its resources before they are used. The effect needs HDR render textures; where they
// are absent the check fails and the frame is copied.
bool Tonemapping::PrepareResources()
{
    VerifySupport(false, true);
    tonemapMaterial = ObtainMaterialOrDisable(tonemapShader, tonemapMaterial);
    // Made the first time the user curve is selected, then kept when the operator changes, until
    // OnDisable.
    if (!Object::op_Implicit(curveTexture) && operatorKind == kToneUserCurveOperator)
    {
        curveTexture = Texture2D::New(kToneCurveWidth, 1, kToneCurveFormat, false, true);
        curveTexture->set_filterMode(kToneBilinearFilter);
        // Clamping makes a lookup past the curve's last key read the last column; a repeating
        // texture would start again at the first, which is black in the default curve.
        curveTexture->set_wrapMode(kToneClampWrap);
        curveTexture->set_hideFlags(kEffectOwnedHideFlags);
    }
    return FinishResourceCheck();
}

// Needs `curveTexture` to exist, which PrepareResources sees to while operator 1 is selected. The
// curve from time 0 to its last key is spread over the 256 columns, and the returned scale brings
// a value in the curve's own units to 0..1: a last key at 2 gives 0.5.
float Tonemapping::UpdateCurveTexture()
{
    if (responseCurve == nullptr || VelmirArrayGetLength(responseCurve->get_keys()) == 0)
    {
        VelmirArray* keys = VelmirArrayNew(GetCoreModuleClasses().keyframe, 2);
        auto* key = static_cast<Keyframe*>(VelmirArrayAddressAt(keys, sizeof(Keyframe), 0));
        key[0].Construct(0.0f, 0.0f);
        key[1].Construct(2.0f, 1.0f);
        // Stored in the field, so the default stays as the user's curve and later frames do not
        // build it again.
        responseCurve = AnimationCurve::New(keys);
    }
    float range = 1.0f;
    const int32_t keyCount = responseCurve->get_length();
    if (keyCount > 0)
        range = responseCurve->GetKey(keyCount - 1).get_time();
    for (float t = 0.0f; t <= 1.0f; t += kToneBakeStep)
    {
        // With a range of 2, column 128 has t of about 0.502 and samples the curve at about 1.004.
        // The grey value goes into all three colour channels.
        const float c = responseCurve->Evaluate(t * range);
        curveTexture->SetPixel(static_cast<int32_t>(std::floor(t * 255.0f)), 0, Color(c, c, c, 1.0f));
    }
    // Once, after the last pixel: the changes take effect together.
    curveTexture->Apply();
    return 1.0f / range;
}

// The adaptation's memory lives in this texture, so it is made again only when it is gone. The
// caller uses the result to choose the adaptation pass that needs no earlier content.
bool Tonemapping::EnsureAdaptationTexture()
{
    if (Object::op_Implicit(adaptedLuminance))
        return false;
    // The format is decided here and kept in the field, so the temporaries of later frames match
    // the kept texture.
    luminanceFormat = SystemInfo::SupportsRenderTextureFormat(kToneSingleChannelHalfFormat) ? kToneSingleChannelHalfFormat
                                                                                            : kToneHalfFloatFormat;
    adaptedLuminance = RenderTexture::New(1, 1, 0, luminanceFormat, RenderTexture::kReadWriteDefault);
    adaptedLuminance->set_hideFlags(kEffectOwnedHideFlags);
    return true;
}

// With the fields at null, the next frame builds what it needs again, and the adaptation starts
// afresh instead of from an old luminance.
void Tonemapping::OnDisable()
{
    DestroyImmediateIfAlive(adaptedLuminance);
    adaptedLuminance = nullptr;
    DestroyImmediateIfAlive(tonemapMaterial);
    tonemapMaterial = nullptr;
    DestroyImmediateIfAlive(curveTexture);
    curveTexture = nullptr;
}

void Tonemapping::AdaptToLuminance(RenderTexture* source)
{
    // Has to come before the temporaries, which take the `luminanceFormat` chosen in here.
    const bool fresh = EnsureAdaptationTexture();
    // Below 2 the chain would be empty and the adaptation would read no texture at all: the size is kept at 2.
    adaptiveSize = std::max(adaptiveSize, kToneMinimumAdaptiveSize);
    RenderTexture* square = RenderTexture::GetTemporary(adaptiveSize, adaptiveSize, 0, luminanceFormat);
    Graphics::Blit(source, square);
    const int32_t size = square->get_width();
    // Rounded down, so sizes that are not powers of two also end at 1: 100 gives 6 steps with
    // edges 50, 25, 12, 6, 3 and 1. The default 256 gives 8.
    const auto count = static_cast<int32_t>(Mathf::Log(static_cast<float>(size), 2.0f));
    std::vector<RenderTexture*> chain;
    for (int32_t i = 0; i < count; ++i)
    {
        const int32_t edge = size / (1 << (i + 1));
        chain.push_back(RenderTexture::GetTemporary(edge, edge, 0, luminanceFormat));
    }
    // The luminance pass fills the first chain texture from the square; this relies on the chain
    // having at least one element, hence the minimum size above.
    Graphics::Blit(square, chain.front(), tonemapMaterial, kTonemapLuminancePass);
    // Each step draws one texture into the next, smaller one, so the last ends up holding the
    // average. Operator 6 uses its own reduction pass, operator 5 a plain copy.
    for (size_t i = 0; i + 1 < chain.size(); ++i)
    {
        if (operatorKind == kToneAdaptiveReducedOperator)
            Graphics::Blit(chain[i], chain[i + 1], tonemapMaterial, kTonemapReducePass);
        else if (operatorKind == kToneAdaptiveOperator)
            Graphics::Blit(chain[i], chain[i + 1]);
    }
    adaptationRate = Mathf::Max(adaptationRate, kToneMinimum);
    tonemapMaterial->SetFloat(ShaderProperties::kAdaptationSpeed, adaptationRate);
    // The adaptation pass reads the texture's previous content.
    adaptedLuminance->MarkRestoreExpected();
    // A texture just made has no earlier luminance to blend with, so its first draw uses the pass
    // for that case.
    Graphics::Blit(chain.back(), adaptedLuminance, tonemapMaterial, fresh ? kTonemapFirstAdaptPass : kTonemapAdaptPass);
    keyValue = Mathf::Max(keyValue, kToneMinimum);
    tonemapMaterial->SetVector(ShaderProperties::kHdrParameters, Vector4(keyValue, keyValue, keyValue, whitePoint * whitePoint));
    tonemapMaterial->SetTexture(ShaderProperties::kSmallTexture, adaptedLuminance);
    // Only after the adaptation has read the last chain texture. The adapted texture is not
    // released here, as the final pass and the next frame read it.
    for (RenderTexture* element : chain)
        RenderTexture::ReleaseTemporary(element);
    RenderTexture::ReleaseTemporary(square);
}

void Tonemapping::OnRenderImage(RenderTexture* source, RenderTexture* destination)
{
    if (!CallPrepareResources())
    {
        Graphics::Blit(source, destination);
        return;
    }
    // At least the minimum; a NaN (it compares false) becomes the minimum too.
    exposure = Mathf::Max(exposure, kToneMinimum);
    // The bounds also protect the index into the five-entry pass table. Negative values and those
    // above 4 go on to the measuring below.
    if (operatorKind >= 0 && operatorKind <= kToneHalfExposureOperator)
    {
        if (operatorKind == kToneUserCurveOperator)
        {
            // The bake runs while the argument is evaluated, so the texture bound on the next line
            // already holds this frame's curve.
            tonemapMaterial->SetFloat(ShaderProperties::kRangeScale, UpdateCurveTexture());
            tonemapMaterial->SetTexture(ShaderProperties::kCurveTexture, curveTexture);
        }
        else
            tonemapMaterial->SetFloat(ShaderProperties::kExposure,
                                      operatorKind == kToneHalfExposureOperator ? 0.5f * exposure : exposure);
        Graphics::Blit(source, destination, tonemapMaterial, kToneFixedPasses[operatorKind]);
        return;
    }
    // Runs for unknown operators too, before the choice below logs the error and copies the image,
    // in every such frame.
    AdaptToLuminance(source);
    if (operatorKind == kToneAdaptiveReducedOperator)
        Graphics::Blit(source, destination, tonemapMaterial, kTonemapAdaptiveReducedPass);
    else if (operatorKind == kToneAdaptiveOperator)
        Graphics::Blit(source, destination, tonemapMaterial, kTonemapAdaptivePass);
    else
    {
        DebugLog::LogError(reinterpret_cast<VelmirObject*>(VelmirStringNew(EffectMessages::kUnknownToneOperator)));
        Graphics::Blit(source, destination);
    }
}

namespace
{
// A named constant, because C++ does not accept a string literal as a template argument and the
// menu path is passed as one.
constexpr char kTonemappingMenu[] = "Image Effects/Color Adjustments/Tonemapping";
} // namespace

VelmirClass* RegisterTonemapping(VelmirImage* image, VelmirClass* base)
{
    const CoreModuleClasses& core = GetCoreModuleClasses();
    const EffectTypes t;
    using T = Tonemapping;
    VelmirClass* klass = AddEffectClass(image, "Tonemapping", base, sizeof(T));
    // The fields are listed in the order of the struct. The private ones are what the effect makes
    // or chooses itself. The LDR marker is added straight after RenderImage because OnRenderImage
    // is the method that carries it.
    EffectClassBuilder<T>(klass)
        .Field("operatorKind", t.intType, &T::operatorKind)
        .Field("adaptiveSize", t.intType, &T::adaptiveSize)
        .Field("responseCurve", VelmirClassGetType(core.animationCurve), &T::responseCurve)
        .PrivateField("curveTexture", t.texture2D, &T::curveTexture)
        .Field("exposure", t.floatType, &T::exposure)
        .Field("keyValue", t.floatType, &T::keyValue)
        .Field("whitePoint", t.floatType, &T::whitePoint)
        .Field("adaptationRate", t.floatType, &T::adaptationRate)
        .Field("tonemapShader", t.shader, &T::tonemapShader)
        .PrivateField("tonemapMaterial", t.material, &T::tonemapMaterial)
        .PrivateField("adaptedLuminance", t.renderTexture, &T::adaptedLuminance)
        .PrivateField("luminanceFormat", t.intType, &T::luminanceFormat)
        .Constructor()
        .ResourceCheck()
        .Method<&T::UpdateCurveTexture>("UpdateCurveTexture", t.floatType, {}, kEffectMethod)
        .Method<&T::EnsureAdaptationTexture>("EnsureAdaptationTexture", t.boolType, {}, kEffectMethod)
        .Message<&T::OnDisable>("OnDisable")
        .RenderImage()
        .Attribute(core.imageEffectTransformsToLDR)
        .RunInEditMode()
        .RequireCamera()
        .Menu<kTonemappingMenu>();
    return klass;
}
} // namespace KorvaEngine::ImageEffects
