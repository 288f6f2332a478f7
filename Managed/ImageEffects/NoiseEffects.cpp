// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/ImageEffects/NoiseEffects.h"

#include <cmath>

#include "Managed/ImageEffects/EffectMarkers.h"
#include "Managed/ImageEffects/EffectMessages.h"
#include "Managed/ImageEffects/EffectRegistration.h"
#include "Managed/ImageEffects/EffectShaderProperties.h"
#include "Managed/KorvaEngine/CoreModule/Attributes.h"
#include "Managed/KorvaEngine/CoreModule/DebugLog.h"
#include "Managed/KorvaEngine/CoreModule/Mathf.h"
#include "Managed/KorvaEngine/CoreModule/Random.h"
#include "Managed/KorvaEngine/CoreModule/Rendering.h"
#include "Managed/KorvaEngine/CoreModule/Screen.h"
#include "Managed/KorvaEngine/CoreModule/Time.h"
#include "Managed/KorvaEngine/CoreModule/Transform.h"
#include "Managed/KorvaEngine/CoreModule/Vector4.h"
#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirString.h"

namespace KorvaEngine::ImageEffects
{
// Draws two noise effects over the camera image and registers their classes. NoiseAndGrain covers
// the image with a grid of quads, each showing a randomly chosen texel of a noise texture, either
// straight into the destination or through a smaller texture that is composited afterwards.
// NoiseAndScratches does its work in one full-screen draw, with two pattern textures shifted by
// random offsets. It also manages its own materials and checks support at start, while
// NoiseAndGrain leaves that to the common base.
float NoiseAndGrain::TileCount = 64.0f;

namespace
{
constexpr int32_t kNoiseRepeatWrap = 0;
constexpr float kNoiseQuadDepth = 0.1f;
// Keeps the reduced texture from shrinking to nothing at common sizes: at 0.99 a 1920 by 1080
// image still gets 19 by 10 pixels.
constexpr float kGrainMostSoftness = 0.99f;

Vector4 NoiseVector(Vector3 value)
{
    return Vector4(value.x, value.y, value.z, 0.0f);
}
} // namespace

void NoiseAndGrain::Construct()
{
    overallScale = 0.25f;
    baseIntensity = 0.5f;
    shadowIntensity = 1.0f;
    highlightIntensity = 1.0f;
    midTone = 0.2f;
    advancedGrain = false;
    grainSoftness = 0.0f;
    monochrome = false;
    channelIntensities = Vector3(1.0f, 1.0f, 1.0f);
    channelTiling = Vector3(64.0f, 64.0f, 64.0f);
    monoTiling = 64.0f;
    noiseFilterMode = 1;
    PostProcessEffectBase::Construct();
}

bool NoiseAndGrain::PrepareResources()
{
    VerifySupport(false);
    noiseMaterial = ObtainMaterialOrDisable(noiseShader, noiseMaterial);
    // The advanced material is obtained only under the same condition that OnRenderImage tests
    // before using it. The two conditions must stay alike, or the advanced branch could meet a
    // null material.
    if (advancedGrain && computeCapable)
        advancedNoiseMaterial = ObtainMaterialOrDisable(advancedNoiseShader, advancedNoiseMaterial);
    return FinishResourceCheck();
}

// Takes only the width from the noise argument; the texture that is sampled must already be set on
// the material by the caller. The target stays the active render texture afterwards.
void NoiseAndGrain::DrawNoiseQuadGrid(RenderTexture* source, RenderTexture* target, Material* material, Texture2D* noise,
                                      int32_t pass)
{
    RenderTexture::SetActive(target);
    // Set by hand because no Blit is involved here, and before SetPass, which applies the
    // material's properties for the draw.
    material->SetTexture(ShaderProperties::kMainTexture, source);
    const float noiseSize = static_cast<float>(noise->get_width());
    // TileCount acts as the tile's width in source pixels, not as a number of tiles: 1920 / 64
    // gives 30 tiles across.
    const float tiles = static_cast<float>(source->get_width()) / TileCount;
    const float aspect = static_cast<float>(source->get_width()) / static_cast<float>(source->get_height());
    const float stepX = 1.0f / tiles;
    // Scaling by the aspect makes the tiles square in pixels. At 1920 by 1080 stepX is 0.0333 and
    // stepY 0.0593, each 64 pixels.
    const float stepY = stepX * aspect;
    const float texel = (1.0f / noiseSize) * (noiseSize / static_cast<float>(noise->get_width()));
    GL::PushMatrix();
    // Puts the corners of the target at (0, 0) and (1, 1), which is why the loops below run from 0
    // to 1.
    GL::LoadOrtho();
    material->SetPass(pass);
    GL::Begin(GL::kQuads);
    // The last row or column may reach past 1 and is cut off at the edge: 1080 / 64 is 16.9, so 17
    // rows are drawn and no strip stays bare.
    for (float x = 0.0f; x < 1.0f; x += stepX)
        for (float y = 0.0f; y < 1.0f; y += stepY)
        {
            // Two named draws, x first, fix the order in which random numbers are used; as call
            // arguments their order would be unspecified.
            const float r1 = Random::Range(0.0f, 1.0f);
            const float r2 = Random::Range(0.0f, 1.0f);
            // Snaps to the corner of a texel: with a 64-wide texture, 0.3 becomes 19 / 64 = 0.297.
            // The width serves for both axes, so the snapping fits a square texture.
            const float u = std::floor(r1 * noiseSize) / noiseSize;
            const float v = std::floor(r2 * noiseSize) / noiseSize;
            const float corners[4][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};
            for (const auto& corner : corners)
            {
                // Coordinate set 0 spans one noise texel, set 1 the whole tile from 0 to 1.
                GL::MultiTexCoord2(0, u + corner[0] * texel, v + corner[1] * texel);
                GL::MultiTexCoord2(1, corner[0], corner[1]);
                GL::Vertex3(x + corner[0] * stepX, y + corner[1] * stepY, kNoiseQuadDepth);
            }
        }
    GL::End();
    GL::PopMatrix();
}

// Chooses between two routes, with the pass numbers supplied by the caller because the two
// materials number their passes differently. Softness comes from drawing the grain at reduced size
// and letting the composite stretch it: 0.5 turns 1920 by 1080 into 960 by 540.
void NoiseAndGrain::DrawGrain(RenderTexture* source, RenderTexture* destination, Material* material, int32_t directPass,
                              int32_t softPass, int32_t compositePass)
{
    if (grainSoftness > Mathf::Epsilon)
    {
        const float kept = 1.0f - grainSoftness;
        RenderTexture* soft = RenderTexture::GetTemporary(static_cast<int32_t>(kept * static_cast<float>(source->get_width())),
                                                          static_cast<int32_t>(kept * static_cast<float>(source->get_height())));
        DrawNoiseQuadGrid(source, soft, material, noiseTexture, softPass);
        // Replaces the noise texture on the material, so it must follow the grid draw that samples
        // the noise. OnRenderImage sets the noise texture again on the next frame, before anything
        // reads the released temporary.
        material->SetTexture(ShaderProperties::kNoiseTexture, soft);
        Graphics::Blit(source, destination, material, compositePass);
        RenderTexture::ReleaseTemporary(soft);
        return;
    }
    DrawNoiseQuadGrid(source, destination, material, noiseTexture, directPass);
}

void NoiseAndGrain::OnRenderImage(RenderTexture* source, RenderTexture* destination)
{
    // The resource check and the texture test are both made before deciding, so a missing noise
    // texture gets its own warning even when the resources fail too. The image is copied through
    // in either case, and the warning repeats on each such frame.
    const bool ready = CallPrepareResources();
    const bool noNoise = Object::op_Equality(noiseTexture, nullptr);
    if (!ready || noNoise)
    {
        Graphics::Blit(source, destination);
        if (noNoise)
            DebugLog::LogWarning(reinterpret_cast<VelmirObject*>(VelmirStringNew(EffectMessages::kMissingNoiseTexture)),
                                 get_transform());
        return;
    }
    // Stored back into the field, so a script reads the limited value.
    grainSoftness = Mathf::Clamp(grainSoftness, 0.0f, kGrainMostSoftness);
    const Vector3 channels = monochrome ? Vector3(1.0f, 1.0f, 1.0f) : channelIntensities;
    // The middle grey with the two slopes on either side of it: 0.2 sends 0.2, 1.25 and -5. Finite
    // slopes need a midTone strictly between 0 and 1.
    const Vector3 midGrey(midTone, 1.0f / (1.0f - midTone), -1.0f / midTone);
    // The overall scale multiplies all three intensities; the defaults give 0.125, 0.25 and 0.25.
    const Vector3 amounts(baseIntensity * overallScale, shadowIntensity * overallScale, highlightIntensity * overallScale);
    if (advancedGrain && computeCapable)
    {
        Material* material = NullCheck(advancedNoiseMaterial);
        // The frame number gives the shader a value that changes with each frame. As a float it
        // stays exact up to 16777216.
        material->SetFloat(ShaderProperties::kFrameTime, static_cast<float>(Time::get_frameCount()));
        material->SetTexture(ShaderProperties::kNoiseTexture, noiseTexture);
        material->SetVector(ShaderProperties::kChannelIntensities, NoiseVector(channels));
        material->SetVector(ShaderProperties::kMidGrey, NoiseVector(midGrey));
        material->SetVector(ShaderProperties::kNoiseAmount, NoiseVector(amounts));
        // Passes 0 and 2 are the coloured direct and soft passes, 1 and 3 their monochrome
        // partners, and 4 composites both soft ones.
        DrawGrain(source, destination, material, monochrome ? 1 : 0, monochrome ? 3 : 2, 4);
        return;
    }
    // Both modes are written to the texture object on every frame, so a changed filter setting
    // takes effect at once, and other users of the same texture see it too. The advanced branch
    // leaves them untouched.
    noiseTexture->set_wrapMode(kNoiseRepeatWrap);
    noiseTexture->set_filterMode(noiseFilterMode);
    Material* material = NullCheck(noiseMaterial);
    material->SetTexture(ShaderProperties::kNoiseTexture, noiseTexture);
    material->SetVector(ShaderProperties::kChannelIntensities, NoiseVector(channels));
    // Monochrome uses one tiling for the three channels, and intensities of 1 above, so the
    // channels read the same noise and no colour appears.
    material->SetVector(ShaderProperties::kChannelTiling,
                        NoiseVector(monochrome ? Vector3(monoTiling, monoTiling, monoTiling) : channelTiling));
    material->SetVector(ShaderProperties::kMidGrey, NoiseVector(midGrey));
    material->SetVector(ShaderProperties::kNoiseAmount, NoiseVector(amounts));
    // This material has the composite in pass 1 and the soft pass in 2, and there is no separate
    // monochrome pass: the equal channel values above do that work.
    DrawGrain(source, destination, material, 0, 2, 1);
}

void NoiseAndScratches::Construct()
{
    monochrome = true;
    colourGrainUnsupported = false;
    grainMin = 0.1f;
    grainMax = 0.2f;
    grainScale = 2.0f;
    scratchMin = 0.05f;
    scratchMax = 0.25f;
    scratchRate = 10.0f;
    scratchWobble = 0.01f;
    scratchTimer = 0.0f;
    scratchOffsetX = 0.0f;
    scratchOffsetY = 0.0f;
}

// Registered as the Start message. Missing image effect support, a missing shader or an
// unsupported base shader disables the component, while an unsupported colour shader only sets a
// flag that makes GetActiveMaterial fall back to the base material. The null test must come before
// the support queries, which are made on the shaders themselves.
void NoiseAndScratches::CheckOnStartNoise()
{
    if (!SystemInfo::SupportsImageEffects())
    {
        set_enabled(false);
        return;
    }
    if (Object::op_Equality(baseGrainShader, nullptr) || Object::op_Equality(colourGrainShader, nullptr))
    {
        DebugLog::Log(reinterpret_cast<VelmirObject*>(VelmirStringNew(EffectMessages::kMissingNoiseShaders)));
        set_enabled(false);
        return;
    }
    if (!baseGrainShader->get_isSupported())
    {
        set_enabled(false);
        return;
    }
    if (!colourGrainShader->get_isSupported())
        colourGrainUnsupported = true;
}

// Creates the materials on first use, and again after OnDisable has destroyed them. Both are made
// even in monochrome mode, so switching to colour later needs no further setup; with colour
// unsupported, the second is never created and the base material is returned.
Material* NoiseAndScratches::GetActiveMaterial()
{
    if (Object::op_Equality(baseGrainMaterial, nullptr))
    {
        baseGrainMaterial = Material::New(baseGrainShader);
        baseGrainMaterial->set_hideFlags(HideFlags::HideAndDontSave);
    }
    if (Object::op_Equality(colourGrainMaterial, nullptr))
    {
        if (colourGrainUnsupported)
            return baseGrainMaterial;
        colourGrainMaterial = Material::New(colourGrainShader);
        colourGrainMaterial->set_hideFlags(HideFlags::HideAndDontSave);
    }
    // The flag is tested again because a colour material may already exist when it is set.
    return !colourGrainUnsupported && !monochrome ? colourGrainMaterial : baseGrainMaterial;
}

// The loop works on copies of the pointers, so the fields keep referring to the destroyed
// materials. The engine's equality test in GetActiveMaterial is what notices this and makes new
// ones.
void NoiseAndScratches::OnDisable()
{
    for (Material* material : {baseGrainMaterial, colourGrainMaterial})
        DestroyImmediateIfAlive(material);
}

// Has to run before the frame's arithmetic: the lower limits of 1 for scratchRate and 0.1 for
// grainScale keep the divisions by them finite. Each minimum and maximum is limited on its own,
// with no ordering imposed between the two.
void NoiseAndScratches::ClampSettings()
{
    grainMin = Mathf::Clamp(grainMin, 0.0f, 5.0f);
    grainMax = Mathf::Clamp(grainMax, 0.0f, 5.0f);
    scratchMin = Mathf::Clamp(scratchMin, 0.0f, 5.0f);
    scratchMax = Mathf::Clamp(scratchMax, 0.0f, 5.0f);
    scratchRate = Mathf::Clamp(scratchRate, 1.0f, 30.0f);
    scratchWobble = Mathf::Clamp(scratchWobble, 0.0f, 1.0f);
    grainScale = Mathf::Clamp(grainScale, 0.1f, 50.0f);
}

void NoiseAndScratches::OnRenderImage(RenderTexture* source, RenderTexture* destination)
{
    ClampSettings();
    // Scratches hold their place until the timer runs out; the constructor's 0 makes the first
    // frame choose one. With rate 10 the wait is 0 to 0.2 seconds, 0.1 on average, so about ten
    // places per second if frames are short enough.
    if (scratchTimer <= 0.0f)
    {
        scratchTimer = 2.0f * Random::get_value() / scratchRate;
        scratchOffsetX = Random::get_value();
        scratchOffsetY = Random::get_value();
    }
    scratchTimer -= Time::get_deltaTime();
    Material* material = GetActiveMaterial();
    material->SetTexture(ShaderProperties::kGrainTexture, grainPattern);
    material->SetTexture(ShaderProperties::kScratchTexture, scratchPattern);
    const float screenWidth = static_cast<float>(Screen::get_width());
    const float screenHeight = static_cast<float>(Screen::get_height());
    const float scale = 1.0f / grainScale;
    // Drawn anew on each frame, so the grain never rests. Separate variables keep the order of the
    // random draws fixed.
    const float r1 = Random::get_value();
    const float r2 = Random::get_value();
    // The first two values shift the pattern, the last two say how often it repeats. A 1920 by
    // 1080 screen with a 256-pixel square pattern and grainScale 2 gives 3.75 by 2.11, so one
    // pattern texel covers two screen pixels.
    material->SetVector(ShaderProperties::kGrainOffsetScale,
                        Vector4(r1, r2, screenWidth / static_cast<float>(NullCheck(grainPattern)->get_width()) * scale,
                                screenHeight / static_cast<float>(grainPattern->get_height()) * scale));
    const float r3 = Random::get_value();
    const float r4 = Random::get_value();
    // The held place plus a small shake on each frame, at most 0.01 per axis by default. The
    // repeat count has no scale factor: a 256-pixel pattern on a 1920-wide screen repeats 7.5
    // times.
    material->SetVector(ShaderProperties::kScratchOffsetScale,
                        Vector4(scratchOffsetX + r3 * scratchWobble, scratchOffsetY + r4 * scratchWobble,
                                screenWidth / static_cast<float>(NullCheck(scratchPattern)->get_width()),
                                screenHeight / static_cast<float>(scratchPattern->get_height())));
    // New strengths are picked for each frame between the two limits, which makes the noise
    // flicker. Equal limits give a steady strength.
    const float grain = Random::Range(grainMin, grainMax);
    const float scratch = Random::Range(scratchMin, scratchMax);
    material->SetVector(ShaderProperties::kIntensity, Vector4(grain, scratch, 0.0f, 0.0f));
    Graphics::Blit(source, destination, material);
}

namespace
{
constexpr char kNoiseAndGrainMenu[] = "Image Effects/Noise/Noise And Grain (Filmic)";
constexpr char kNoiseAndScratchesMenu[] = "Image Effects/Noise/Noise and Scratches";
// The editor's ranges of the scratches' settings, the limits ClampSettings enforces.
constexpr FieldRange kScratchesIntensityRange{0.0f, 5.0f};
constexpr FieldRange kScratchesGrainScaleRange{0.1f, 50.0f};
constexpr FieldRange kScratchesRateRange{1.0f, 30.0f};
constexpr FieldRange kScratchesWobbleRange{0.0f, 1.0f};
} // namespace

// Registers both classes, but only NoiseAndGrain derives from the given base. TileCount is
// registered by its address, so the runtime and DrawNoiseQuadGrid share a single variable across
// all instances.
NoiseEffectClasses RegisterNoiseEffects(VelmirImage* image, VelmirClass* base)
{
    const CoreModuleClasses& core = GetCoreModuleClasses();
    const EffectTypes t;
    NoiseEffectClasses classes;

    using G = NoiseAndGrain;
    classes.noiseAndGrain = AddEffectClass(image, "NoiseAndGrain", base, sizeof(G));
    EffectClassBuilder<G>(classes.noiseAndGrain)
        .StaticField("TileCount", t.floatType, &G::TileCount, kVelmirFieldAttributePrivate | kVelmirFieldAttributeStatic)
        .Field("overallScale", t.floatType, &G::overallScale)
        .Field("baseIntensity", t.floatType, &G::baseIntensity)
        .Field("shadowIntensity", t.floatType, &G::shadowIntensity)
        .Field("highlightIntensity", t.floatType, &G::highlightIntensity)
        .Field("midTone", t.floatType, &G::midTone)
        .Field("advancedGrain", t.boolType, &G::advancedGrain)
        .Field("grainSoftness", t.floatType, &G::grainSoftness)
        .Field("monochrome", t.boolType, &G::monochrome)
        .Field("channelIntensities", t.vector3, &G::channelIntensities)
        .Field("channelTiling", t.vector3, &G::channelTiling)
        .Field("monoTiling", t.floatType, &G::monoTiling)
        .Field("noiseFilterMode", t.intType, &G::noiseFilterMode)
        .Field("noiseTexture", t.texture2D, &G::noiseTexture)
        .Field("noiseShader", t.shader, &G::noiseShader)
        .PrivateField("noiseMaterial", t.material, &G::noiseMaterial)
        .Field("advancedNoiseShader", t.shader, &G::advancedNoiseShader)
        .PrivateField("advancedNoiseMaterial", t.material, &G::advancedNoiseMaterial)
        .Constructor()
        .ResourceCheck()
        .RenderImage()
        .Method<&G::DrawNoiseQuadGrid>("DrawNoiseQuadGrid", t.voidType,
                                       {{t.renderTexture, "source"},
                                        {t.renderTexture, "target"},
                                        {t.material, "material"},
                                        {t.texture2D, "noise"},
                                        {t.intType, "pass"}},
                                       kEffectMessage | kVelmirMethodAttributeStatic)
        .RunInEditMode()
        .RequireCamera()
        .Menu<kNoiseAndGrainMenu>();

    using S = NoiseAndScratches;
    // The parent is the plain script behaviour, which is why this class registers its own start
    // check and material cleanup and has no resource check. The message name Start is mapped to a
    // method with a different C++ name.
    classes.noiseAndScratches = AddEffectClass(image, "NoiseAndScratches", core.scriptBehaviour, sizeof(S));
    EffectClassBuilder<S>(classes.noiseAndScratches)
        .Field("monochrome", t.boolType, &S::monochrome)
        .PrivateField("colourGrainUnsupported", t.boolType, &S::colourGrainUnsupported)
        .Field("grainMin", t.floatType, &S::grainMin)
        .Range<kScratchesIntensityRange>()
        .Field("grainMax", t.floatType, &S::grainMax)
        .Range<kScratchesIntensityRange>()
        .Field("grainScale", t.floatType, &S::grainScale)
        .Range<kScratchesGrainScaleRange>()
        .Field("scratchMin", t.floatType, &S::scratchMin)
        .Range<kScratchesIntensityRange>()
        .Field("scratchMax", t.floatType, &S::scratchMax)
        .Range<kScratchesIntensityRange>()
        .Field("scratchRate", t.floatType, &S::scratchRate)
        .Range<kScratchesRateRange>()
        .Field("scratchWobble", t.floatType, &S::scratchWobble)
        .Range<kScratchesWobbleRange>()
        .Field("grainPattern", t.texture, &S::grainPattern)
        .Field("scratchPattern", t.texture, &S::scratchPattern)
        .Field("baseGrainShader", t.shader, &S::baseGrainShader)
        .Field("colourGrainShader", t.shader, &S::colourGrainShader)
        .PrivateField("baseGrainMaterial", t.material, &S::baseGrainMaterial)
        .PrivateField("colourGrainMaterial", t.material, &S::colourGrainMaterial)
        .PrivateField("scratchTimer", t.floatType, &S::scratchTimer)
        .PrivateField("scratchOffsetX", t.floatType, &S::scratchOffsetX)
        .PrivateField("scratchOffsetY", t.floatType, &S::scratchOffsetY)
        .Constructor()
        .Message<&S::CheckOnStartNoise>("Start")
        .Method<&S::GetActiveMaterial>("GetActiveMaterial", t.material, {}, kEffectMethod)
        .Message<&S::OnDisable>("OnDisable")
        .Method<&S::ClampSettings>("ClampSettings", t.voidType, {}, kEffectMethod)
        .RenderImage()
        .RunInEditMode()
        .RequireCamera()
        .Menu<kNoiseAndScratchesMenu>();
    return classes;
}
} // namespace KorvaEngine::ImageEffects
