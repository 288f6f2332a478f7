// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/ImageEffects/ContrastEffects.h"

#include <algorithm>
#include <cmath>

#include "Managed/ImageEffects/EffectMarkers.h"
#include "Managed/ImageEffects/EffectRegistration.h"
#include "Managed/ImageEffects/EffectShaderProperties.h"
#include "Managed/KorvaEngine/CoreModule/Attributes.h"
#include "Managed/KorvaEngine/CoreModule/Color.h"
#include "Managed/KorvaEngine/CoreModule/Rendering.h"
#include "Managed/KorvaEngine/CoreModule/Time.h"
#include "Managed/KorvaEngine/CoreModule/Vector4.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirException.h"

namespace KorvaEngine::ImageEffects
{
namespace
{
// Crease shading's blur step: 1/512 of the image per unit of spread.
constexpr float kCreaseBlurUnit = 1.0f / 512.0f;

// Blurs `input` once vertically and once horizontally (the separable blur's offsets vector set before each pass)
// into a new temporary of the same size, releasing `input`; the caller releases the result.
RenderTexture* ContrastSeparableBlur(Material* blur, RenderTexture* input, int32_t width, int32_t height, Vector4 vertical,
                                     Vector4 horizontal)
{
    // The vector must change between the two blits, as both use the same material. Each temporary
    // is released only after the pass that reads it, and `input` is no longer the caller's to use
    // once this returns.
    blur->SetVector(ShaderProperties::kOffsets, vertical);
    RenderTexture* across = RenderTexture::GetTemporary(width, height, 0);
    Graphics::Blit(input, across, blur);
    RenderTexture::ReleaseTemporary(input);
    blur->SetVector(ShaderProperties::kOffsets, horizontal);
    RenderTexture* result = RenderTexture::GetTemporary(width, height, 0);
    Graphics::Blit(across, result, blur);
    RenderTexture::ReleaseTemporary(across);
    return result;
}
} // namespace

void ContrastEnhance::Construct()
{
    intensity = 0.5f;
    threshold = 0.0f;
    blurSpread = 1.0f;
    PostProcessEffectBase::Construct();
}

bool ContrastEnhance::PrepareResources()
{
    // The support check comes before the materials are obtained. Each material field is passed in
    // and overwritten with the result, so the current material is offered for reuse whenever this
    // runs again.
    VerifySupport(false);
    compositeMaterial = ObtainMaterialOrDisable(compositeShader, compositeMaterial);
    blurMaterial = ObtainMaterialOrDisable(blurShader, blurMaterial);
    return FinishResourceCheck();
}

void ContrastEnhance::OnRenderImage(RenderTexture* source, RenderTexture* destination)
{
    if (!CallPrepareResources())
    {
        // The image still has to reach the destination when the effect cannot run, so it is copied
        // unchanged.
        Graphics::Blit(source, destination);
        return;
    }
    const int32_t width = source->get_width();
    const int32_t height = source->get_height();
    // The image shrinks in two halving steps, so the quarter-size image is sampled from the
    // half-size one and not directly from the source. A 1920 x 1080 source gives 960 x 540 and
    // then 480 x 270.
    RenderTexture* half = RenderTexture::GetTemporary(width / 2, height / 2, 0);
    Graphics::Blit(source, half);
    RenderTexture* quarter = RenderTexture::GetTemporary(width / 4, height / 4, 0);
    Graphics::Blit(half, quarter);
    RenderTexture::ReleaseTemporary(half);
    // Both offsets are in texels of the quarter-size image; its width is read before the texture goes back.
    const float quarterHeight = static_cast<float>(quarter->get_height());
    // With a spread of 1 on a 480 x 270 image the offsets are 1/270 vertically and 1/480
    // horizontally, one texel each way.
    const float quarterWidth = static_cast<float>(quarter->get_width());
    RenderTexture* blurred = ContrastSeparableBlur(NullCheck(blurMaterial), quarter, width / 4, height / 4,
                                                   Vector4(0.0f, blurSpread / quarterHeight, 0.0f, 0.0f),
                                                   Vector4(blurSpread / quarterWidth, 0.0f, 0.0f, 0.0f));
    Material* composite = NullCheck(compositeMaterial);
    // The composite pass reads both the untouched source and the blurred copy, so `blurred` may
    // only be released after the blit.
    composite->SetTexture(ShaderProperties::kBlurredTexture, blurred);
    composite->SetFloat(ShaderProperties::kIntensity, intensity);
    composite->SetFloat(ShaderProperties::kThreshold, threshold);
    Graphics::Blit(source, destination, composite);
    RenderTexture::ReleaseTemporary(blurred);
}

void ContrastStretch::Construct()
{
    adaptationSpeed = 0.02f;
    minimumLimit = 0.2f;
    maximumLimit = 0.6f;
    // Only the array of two slots is made here; OnEnable creates the textures in them.
    adaptationTextures = VelmirArrayNew(GetCoreModuleClasses().renderTexture, 2);
    currentAdaptationIndex = 0;
}

Material* ContrastStretch::LazyMaterial(Material*& material, Shader* shader)
{
    // A destroyed material compares equal to null, so the materials that OnDisable destroys are
    // built again at the next use even though their pointers are not cleared there. `material` is
    // a reference, so the new object lands in the caller's own pointer.
    if (Object::op_Equality(material, nullptr))
    {
        material = Material::New(shader);
        material->set_hideFlags(HideFlags::HideAndDontSave);
    }
    return material;
}

RenderTexture* ContrastStretch::AdaptationTexture(int32_t index)
{
    // The index is 0 or 1, as AdaptStatistics keeps it, and the slot holds a live texture only
    // between OnEnable and OnDisable.
    return *static_cast<RenderTexture**>(
        VelmirArrayAddressAt(adaptationTextures, sizeof(RenderTexture*), static_cast<uintptr_t>(index)));
}

void ContrastStretch::Start()
{
    if (!SystemInfo::SupportsImageEffects())
    {
        set_enabled(false);
        return;
    }
    // An empty reference is the script's null-reference error, raised into the message dispatch.
    for (Shader* shader : {adaptationShader, applyShader, luminanceShader, reduceShader})
        if (!NullCheck(shader)->get_isSupported())
        {
            set_enabled(false);
            return;
        }
}

void ContrastStretch::OnEnable()
{
    for (uintptr_t i = 0; i < 2; ++i)
    {
        auto** slot = static_cast<RenderTexture**>(VelmirArrayAddressAt(adaptationTextures, sizeof(RenderTexture*), i));
        // Only an empty or destroyed slot is filled, so a texture that is still alive keeps the
        // adaptation state it holds.
        if (!Object::op_Implicit(*slot))
        {
            *slot = RenderTexture::New(1, 1, 0, RenderTexture::kDefaultFormat, RenderTexture::kReadWriteDefault);
            (*slot)->set_hideFlags(HideFlags::HideAndDontSave);
        }
    }
}

void ContrastStretch::OnDisable()
{
    for (uintptr_t i = 0; i < 2; ++i)
    {
        auto** slot = static_cast<RenderTexture**>(VelmirArrayAddressAt(adaptationTextures, sizeof(RenderTexture*), i));
        // The slots are cleared so that OnEnable creates fresh textures. The adapted state is lost
        // with the old ones, and adaptation starts over after the effect is enabled again.
        Object::DestroyImmediate(*slot);
        *slot = nullptr;
    }
    for (Material* material : {adaptationMaterial, applyMaterial, luminanceMaterial, reduceMaterial})
        DestroyImmediateIfAlive(material);
}

float ContrastStretch::AdaptationLerp(float speed, float deltaTime)
{
    // Raising to 30 * deltaTime makes the speed a rate per 1/30 second, so the pace hardly depends
    // on the frame rate. At speed 0.02 a frame of 1/30 s gives 0.02, and one of 1/60 s gives 1 -
    // 0.98^0.5, about 0.01005.
    const float lerp = 1.0f - std::pow(1.0f - speed, 30.0f * deltaTime);
    // The lower limit keeps the adaptation moving when the step would be tiny. At 1/120 s and
    // speed 0.02 the formula gives about 0.005, which is raised to 0.01, so at high frame rates
    // slow speeds all act alike. A deltaTime of 0 also yields 0.01.
    return std::clamp(lerp, 0.01f, 1.0f);
}

void ContrastStretch::AdaptStatistics(Texture* current)
{
    // The two textures swap roles each frame, 0 to 1 and back to 0, because the pass reads the
    // previous state while it writes the new one and cannot use one texture for both.
    const int32_t previous = currentAdaptationIndex;
    currentAdaptationIndex = (previous + 1) % 2;
    const float lerp = AdaptationLerp(adaptationSpeed, Time::get_deltaTime());
    Material* material = GetAdaptationMaterial();
    material->SetTexture(ShaderProperties::kCurrentTexture, current);
    material->SetVector(ShaderProperties::kAdaptParameters, Vector4(lerp, minimumLimit, maximumLimit, 0.0f));
    RenderTexture* target = AdaptationTexture(currentAdaptationIndex);
    // The target is made current first because the clear acts on the current render target. It
    // then starts as opaque black before the material draws the new state into it.
    Graphics::SetRenderTarget(target);
    GL::Clear(false, true, Color(0.0f, 0.0f, 0.0f, 1.0f));
    Graphics::Blit(AdaptationTexture(previous), target, material);
}

void ContrastStretch::OnRenderImage(RenderTexture* source, RenderTexture* destination)
{
    RenderTexture* current = RenderTexture::GetTemporary(source->get_width(), source->get_height(), 0);
    Graphics::Blit(source, current, GetLuminanceMaterial());
    // Halves the luminance image until a single texel is left. From 1920 x 1080 the sizes run 960
    // x 540, 480 x 270 and on to 15 x 8, 7 x 4, 3 x 2 and 1 x 1, ten passes in all.
    while (current->get_width() > 1 || current->get_height() > 1)
    {
        const int32_t width = current->get_width();
        const int32_t height = current->get_height();
        // A side that has reached 1 stays at 1, since halving it would give 0. A 4 x 1 image
        // therefore goes to 2 x 1 and then to 1 x 1.
        RenderTexture* next = RenderTexture::GetTemporary(width < 2 ? 1 : width / 2, height < 2 ? 1 : height / 2, 0);
        Graphics::Blit(current, next, GetReduceMaterial());
        RenderTexture::ReleaseTemporary(current);
        current = next;
    }
    // This must run before the apply pass is set up, because it flips currentAdaptationIndex and
    // the apply pass needs the texture just written.
    AdaptStatistics(current);
    Material* apply = GetApplyMaterial();
    apply->SetTexture(ShaderProperties::kAdaptationTexture, AdaptationTexture(currentAdaptationIndex));
    Graphics::Blit(source, destination, apply);
    RenderTexture::ReleaseTemporary(current);
}

void CreaseShading::Construct()
{
    intensity = 0.5f;
    softness = 1;
    spread = 1.0f;
    PostProcessEffectBase::Construct();
}

bool CreaseShading::PrepareResources()
{
    // The argument is true here and false in ContrastEnhance, so the two effects ask the base for
    // different support.
    VerifySupport(true);
    blurMaterial = ObtainMaterialOrDisable(blurShader, blurMaterial);
    depthFetchMaterial = ObtainMaterialOrDisable(depthFetchShader, depthFetchMaterial);
    creaseApplyMaterial = ObtainMaterialOrDisable(creaseApplyShader, creaseApplyMaterial);
    return FinishResourceCheck();
}

void CreaseShading::OnRenderImage(RenderTexture* source, RenderTexture* destination)
{
    if (!CallPrepareResources())
    {
        Graphics::Blit(source, destination);
        return;
    }
    const int32_t width = source->get_width();
    const int32_t height = source->get_height();
    // Computed in floating point, since integer division would turn 1920 / 1080 into 1. It serves
    // to make the horizontal blur step match the vertical one in pixels.
    const float aspect = static_cast<float>(width) / static_cast<float>(height);
    RenderTexture* sharp = RenderTexture::GetTemporary(width, height, 0);
    RenderTexture* blurred = RenderTexture::GetTemporary(width / 2, height / 2, 0);
    Graphics::Blit(source, sharp, NullCheck(depthFetchMaterial));
    Graphics::Blit(sharp, blurred);
    // Each round hands `blurred` to the helper, which releases it and returns a new texture, so
    // exactly one is left to release at the end. With softness 0 or below, the plain half-size
    // copy is used. At 1920 x 1080 and spread 1 the step is 1080 / 512 pixels vertically and 1920
    // / 512 / 1.778 horizontally, about 2.1 both ways.
    for (int32_t i = 0; i < softness; ++i)
        blurred = ContrastSeparableBlur(NullCheck(blurMaterial), blurred, width / 2, height / 2,
                                        Vector4(0.0f, spread * kCreaseBlurUnit, 0.0f, 0.0f),
                                        Vector4(spread * kCreaseBlurUnit / aspect, 0.0f, 0.0f, 0.0f));
    Material* apply = NullCheck(creaseApplyMaterial);
    // Both textures stay bound to the material during the final blit, so they are released only
    // after it.
    apply->SetTexture(ShaderProperties::kSharpDepthTexture, sharp);
    apply->SetTexture(ShaderProperties::kBlurredDepthTexture, blurred);
    apply->SetFloat(ShaderProperties::kIntensity, intensity);
    Graphics::Blit(source, destination, apply);
    RenderTexture::ReleaseTemporary(sharp);
    RenderTexture::ReleaseTemporary(blurred);
}

namespace
{
constexpr char kContrastEnhanceMenu[] = "Image Effects/Color Adjustments/Contrast Enhance (Unsharp Mask)";
constexpr char kContrastStretchMenu[] = "Image Effects/Color Adjustments/Contrast Stretch";
constexpr char kCreaseShadingMenu[] = "Image Effects/Edge Detection/Crease Shading";
constexpr FieldRange kContrastUnitRange{0.0f, 1.0f};
constexpr FieldRange kContrastThresholdRange{0.0f, 0.999f};
// These limits hold in the editor only. A script may store other values, and only the result of
// AdaptationLerp is clamped.
constexpr FieldRange kContrastAdaptationSpeedRange{0.0001f, 1.0f};
} // namespace

ContrastEffectClasses RegisterContrastEffects(VelmirImage* image, VelmirClass* base)
{
    const CoreModuleClasses& core = GetCoreModuleClasses();
    const EffectTypes t;
    // The adaptation textures are held in a runtime array, so the field needs the class of a
    // one-dimensional array of render textures as its type.
    const VelmirType* renderTextureArray = VelmirClassGetType(VelmirArrayClassGet(core.renderTexture, 1));
    ContrastEffectClasses classes;

    using E = ContrastEnhance;
    classes.contrastEnhance = AddEffectClass(image, "ContrastEnhance", base, sizeof(E));
    EffectClassBuilder<E>(classes.contrastEnhance)
        .Field("intensity", t.floatType, &E::intensity)
        .Range<kContrastUnitRange>()
        .Field("threshold", t.floatType, &E::threshold)
        .Range<kContrastThresholdRange>()
        .PrivateField("blurMaterial", t.material, &E::blurMaterial)
        .PrivateField("compositeMaterial", t.material, &E::compositeMaterial)
        .Field("blurSpread", t.floatType, &E::blurSpread)
        .Range<kContrastUnitRange>()
        .Field("blurShader", t.shader, &E::blurShader)
        .Field("compositeShader", t.shader, &E::compositeShader)
        .Constructor()
        .ResourceCheck()
        .RenderImage()
        .RequireCamera()
        .Menu<kContrastEnhanceMenu>();

    using S = ContrastStretch;
    // The parent is ScriptBehaviour and not `base`, so this effect has no inherited resource check
    // and registers its own Start, OnEnable and OnDisable messages.
    classes.contrastStretch = AddEffectClass(image, "ContrastStretch", core.scriptBehaviour, sizeof(S));
    EffectClassBuilder<S>(classes.contrastStretch)
        .Field("adaptationSpeed", t.floatType, &S::adaptationSpeed)
        .Range<kContrastAdaptationSpeedRange>()
        .Field("minimumLimit", t.floatType, &S::minimumLimit)
        .Range<kContrastUnitRange>()
        .Field("maximumLimit", t.floatType, &S::maximumLimit)
        .Range<kContrastUnitRange>()
        .PrivateField("adaptationTextures", renderTextureArray, &S::adaptationTextures)
        .PrivateField("currentAdaptationIndex", t.intType, &S::currentAdaptationIndex)
        .Field("luminanceShader", t.shader, &S::luminanceShader)
        .PrivateField("luminanceMaterial", t.material, &S::luminanceMaterial)
        .Field("reduceShader", t.shader, &S::reduceShader)
        .PrivateField("reduceMaterial", t.material, &S::reduceMaterial)
        .Field("adaptationShader", t.shader, &S::adaptationShader)
        .PrivateField("adaptationMaterial", t.material, &S::adaptationMaterial)
        .Field("applyShader", t.shader, &S::applyShader)
        .PrivateField("applyMaterial", t.material, &S::applyMaterial)
        .Constructor()
        .Message<&S::Start>("Start")
        .Message<&S::OnEnable>("OnEnable")
        .Message<&S::OnDisable>("OnDisable")
        .RenderImage()
        .Method<&S::AdaptStatistics>("AdaptStatistics", t.voidType, {{t.texture, "current"}}, kEffectMessage)
        .Menu<kContrastStretchMenu>();

    using C = CreaseShading;
    classes.creaseShading = AddEffectClass(image, "CreaseShading", base, sizeof(C));
    // None of the three settings has an editor range, so intensity and spread reach the materials
    // exactly as entered.
    EffectClassBuilder<C>(classes.creaseShading)
        .Field("intensity", t.floatType, &C::intensity)
        .Field("softness", t.intType, &C::softness)
        .Field("spread", t.floatType, &C::spread)
        .Field("blurShader", t.shader, &C::blurShader)
        .PrivateField("blurMaterial", t.material, &C::blurMaterial)
        .Field("depthFetchShader", t.shader, &C::depthFetchShader)
        .PrivateField("depthFetchMaterial", t.material, &C::depthFetchMaterial)
        .Field("creaseApplyShader", t.shader, &C::creaseApplyShader)
        .PrivateField("creaseApplyMaterial", t.material, &C::creaseApplyMaterial)
        .Constructor()
        .ResourceCheck()
        .RenderImage()
        .RequireCamera()
        .Menu<kCreaseShadingMenu>();
    return classes;
}
} // namespace KorvaEngine::ImageEffects
