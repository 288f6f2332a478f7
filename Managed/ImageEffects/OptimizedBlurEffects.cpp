// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/ImageEffects/OptimizedBlurEffects.h"

#include "Managed/ImageEffects/EffectMarkers.h"
#include "Managed/ImageEffects/EffectRegistration.h"
#include "Managed/ImageEffects/EffectShaderProperties.h"
#include "Managed/ImageEffects/ImageEffectsAssembly.h"
#include "Managed/KorvaEngine/CoreModule/Attributes.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/Rendering.h"
#include "Managed/KorvaEngine/CoreModule/Vector4.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirString.h"

namespace KorvaEngine::ImageEffects
{
namespace
{
// Shrinks the camera image into a temporary target and blurs it with pairs of passes, for a bloom
// that is composited over the source and a plain blur that is copied out. Each render method first
// calls CallPrepareResources and passes the image through unchanged when it returns false.
// Otherwise it packs its settings into a schedule, and RunOptimizedBlur returns one temporary that
// the render method must release after its last read. The registration function exposes both
// classes and their field ranges to the script runtime.
constexpr int32_t kOptimizedBlurLinearFilter = 1;

// One effect's blur: the spread s, whether the vector's second component is -(s + i), its last two components and
// the passes.
struct OptimizedBlurSchedule
{
    float spread;
    bool negatedSecond;
    float third;
    float fourth;
    int32_t downsamplePass;
    // The second pass of a pair is this index plus one, so 2 selects passes 2 and 3.
    int32_t firstBlurPass;
    // Zero or less skips the blur loop, and the result is then just the down-sampled image.
    int32_t iterations;
};

Vector4 OptimizedBlurVector(const OptimizedBlurSchedule& schedule, int32_t iteration)
{
    // Spread 0.5 in iteration 2 gives a step of 2.5, so the vector starts (2.5, 0) for bloom and
    // (2.5, -2.5) for blur.
    const float step = schedule.spread + static_cast<float>(iteration);
    return Vector4(step, schedule.negatedSecond ? -step : 0.0f, schedule.third, schedule.fourth);
}

// The caller owns the returned target and must pass it to ReleaseTemporary.
RenderTexture* OptimizedBlurTemporary(int32_t width, int32_t height, int32_t format)
{
    RenderTexture* temporary = RenderTexture::GetTemporary(width, height, 0, format);
    NullCheck(temporary)->set_filterMode(kOptimizedBlurLinearFilter);
    return temporary;
}

// Down-samples `source` into a width x height temporary and blurs it; the caller releases the returned temporary.
RenderTexture* RunOptimizedBlur(Material* material, RenderTexture* source, int32_t width, int32_t height,
                                const OptimizedBlurSchedule& schedule)
{
    // A missing shader disables the effect but leaves it supported for this frame: the null material raises here,
    // before any temporary is taken.
    NullCheck(material)->SetVector(ShaderProperties::kBlurParameter, OptimizedBlurVector(schedule, 0));
    // Set before the down-sampling blit reads the source; the source keeps this mode afterwards.
    source->set_filterMode(kOptimizedBlurLinearFilter);
    const int32_t format = source->get_format();
    RenderTexture* first = OptimizedBlurTemporary(width, height, format);
    Graphics::Blit(source, first, material, schedule.downsamplePass);
    // At the top of each iteration `first` holds the newest image; both passes run through
    // `second` and end in `first` again.
    for (int32_t i = 0; i < schedule.iterations; ++i)
    {
        material->SetVector(ShaderProperties::kBlurParameter, OptimizedBlurVector(schedule, i));
        RenderTexture* second = OptimizedBlurTemporary(width, height, format);
        Graphics::Blit(first, second, material, schedule.firstBlurPass);
        // Released before the next target is requested, so the loop holds at most two temporaries
        // at a time.
        RenderTexture::ReleaseTemporary(first);
        first = OptimizedBlurTemporary(width, height, format);
        Graphics::Blit(second, first, material, schedule.firstBlurPass + 1);
        RenderTexture::ReleaseTemporary(second);
    }
    return first;
}
} // namespace

void BloomOptimized::Construct()
{
    threshold = 0.25f;
    intensity = 0.75f;
    blurSize = 1.0f;
    resolution = 0;
    blurIterations = 1;
    blurType = 0;
    // Sets the support flags and creates the list that CreateOwnedMaterial adds to.
    PostProcessEffectBase::Construct();
}

bool BloomOptimized::PrepareResources()
{
    return PrepareSingleMaterial(shader, material);
}

void BloomOptimized::OnDisable()
{
    // The pointer is passed by value, so the field still holds the old address afterwards; later
    // uses have to test it for being alive.
    DestroyImmediateIfAlive(material);
}

void BloomOptimized::OnRenderImage(RenderTexture* source, RenderTexture* destination)
{
    if (!CallPrepareResources())
    {
        Graphics::Blit(source, destination);
        return;
    }
    // A 1920 x 1080 source is blurred at 480 x 270 for resolution 0, else at 960 x 540; the
    // integer division drops any remainder.
    const int32_t divisor = resolution != 0 ? 2 : 4;
    // Halving the spread at quarter size keeps its reach in source pixels: 0.5 texel of a
    // quarter-size image and 1 texel of a half-size one both span 2. The per-iteration growth is
    // not scaled.
    const float widthFactor = resolution != 0 ? 1.0f : 0.5f;
    // Threshold and intensity travel in the last two vector components, so they are set again with
    // every iteration's step.
    const OptimizedBlurSchedule schedule{blurSize * widthFactor, false,         threshold, intensity, 1,
                                         blurType == 0 ? 2 : 4,  blurIterations};
    RenderTexture* blurred =
        RunOptimizedBlur(material, source, source->get_width() / divisor, source->get_height() / divisor, schedule);
    // Pass 0 combines the source with this texture, so the temporary can be released only after
    // the blit below.
    material->SetTexture(ShaderProperties::kBloomTexture, blurred);
    Graphics::Blit(source, destination, material, 0);
    RenderTexture::ReleaseTemporary(blurred);
}

void BlurOptimized::Construct()
{
    downsample = 1;
    blurSize = 3.0f;
    blurIterations = 2;
    blurType = 0;
    PostProcessEffectBase::Construct();
}

bool BlurOptimized::PrepareResources()
{
    return PrepareSingleMaterial(shader, material);
}

void BlurOptimized::OnDisable()
{
    DestroyImmediateIfAlive(material);
}

void BlurOptimized::OnRenderImage(RenderTexture* source, RenderTexture* destination)
{
    if (!CallPrepareResources())
    {
        Graphics::Blit(source, destination);
        return;
    }
    const int32_t shift = downsample & 31; // the shift count is taken modulo 32, as a 32-bit shift does
    // Shift 2 gives 0.25, shrinking the spread along with the image. The unsigned literal keeps a
    // shift of 31 well defined.
    const float widthFactor = 1.0f / static_cast<float>(1u << shift);
    // With the defaults, blurSize 3 and shift 1 give a spread of 1.5, so the two iterations step
    // by 1.5 and 2.5.
    const OptimizedBlurSchedule schedule{blurSize * widthFactor, true, 0.0f, 0.0f, 0, blurType == 0 ? 1 : 3, blurIterations};
    RenderTexture* blurred =
        RunOptimizedBlur(material, source, source->get_width() >> shift, source->get_height() >> shift, schedule);
    // No material is needed here, since the blurred image replaces the source instead of being
    // mixed with it.
    Graphics::Blit(blurred, destination);
    RenderTexture::ReleaseTemporary(blurred);
}

namespace
{
constexpr char kBloomOptimizedMenu[] = "Image Effects/Bloom and Glow/Bloom (Optimized)";
constexpr char kBlurOptimizedMenu[] = "Image Effects/Blur/Blur (Optimized)";
// The ranges are template arguments of the builder calls below, so they must be compile-time
// constants. OnRenderImage does not clamp to them.
constexpr FieldRange kBloomThresholdRange{0.0f, 1.5f};
constexpr FieldRange kBloomIntensityRange{0.0f, 2.5f};
constexpr FieldRange kBloomBlurSizeRange{0.25f, 5.5f};
constexpr FieldRange kBlurIterationsRange{1.0f, 4.0f}; // both effects
constexpr FieldRange kBlurDownsampleRange{0.0f, 2.0f};
constexpr FieldRange kBlurSizeRange{0.0f, 10.0f};
} // namespace

OptimizedBlurClasses RegisterOptimizedBlurEffects(VelmirImage* image, VelmirClass* base)
{
    const EffectTypes t;

    OptimizedBlurClasses classes;
    using Bloom = BloomOptimized;
    classes.bloomOptimized = AddEffectClass(image, "BloomOptimized", base, sizeof(Bloom));
    // A Range call names no field and belongs to the Field call just before it, so keep the two
    // together when reordering.
    EffectClassBuilder<Bloom>(classes.bloomOptimized)
        .Field("threshold", t.floatType, &Bloom::threshold)
        .Range<kBloomThresholdRange>()
        .Field("intensity", t.floatType, &Bloom::intensity)
        .Range<kBloomIntensityRange>()
        .Field("blurSize", t.floatType, &Bloom::blurSize)
        .Range<kBloomBlurSizeRange>()
        .Field("resolution", t.intType, &Bloom::resolution)
        .Field("blurIterations", t.intType, &Bloom::blurIterations)
        .Range<kBlurIterationsRange>()
        .Field("blurType", t.intType, &Bloom::blurType)
        .Field("shader", t.shader, &Bloom::shader)
        .PrivateField("material", t.material, &Bloom::material)
        .Constructor()
        .ResourceCheck()
        .Message<&Bloom::OnDisable>("OnDisable")
        .RenderImage()
        .RequireCamera()
        .Menu<kBloomOptimizedMenu>();

    using Blur = BlurOptimized;
    classes.blurOptimized = AddEffectClass(image, "BlurOptimized", base, sizeof(Blur));
    EffectClassBuilder<Blur>(classes.blurOptimized)
        .Field("downsample", t.intType, &Blur::downsample)
        .Range<kBlurDownsampleRange>()
        .Field("blurSize", t.floatType, &Blur::blurSize)
        .Range<kBlurSizeRange>()
        .Field("blurIterations", t.intType, &Blur::blurIterations)
        .Range<kBlurIterationsRange>()
        .Field("blurType", t.intType, &Blur::blurType)
        .Field("shader", t.shader, &Blur::shader)
        .PrivateField("material", t.material, &Blur::material)
        .Constructor()
        .ResourceCheck()
        .Message<&Blur::OnDisable>("OnDisable")
        .RenderImage()
        .RequireCamera()
        .Menu<kBlurOptimizedMenu>();
    return classes;
}
} // namespace KorvaEngine::ImageEffects
