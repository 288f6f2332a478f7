// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/ImageEffects/OptimizedBlurEffects.h"

#include "Managed/ImageEffects/EffectShaderProperties.h"
#include "Managed/ImageEffects/EffectMarkers.h"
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
    int32_t firstBlurPass;
    int32_t iterations;
};

Vector4 OptimizedBlurVector(const OptimizedBlurSchedule& schedule, int32_t iteration)
{
    const float step = schedule.spread + static_cast<float>(iteration);
    return Vector4(step, schedule.negatedSecond ? -step : 0.0f, schedule.third, schedule.fourth);
}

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
    source->set_filterMode(kOptimizedBlurLinearFilter);
    const int32_t format = source->get_format();
    RenderTexture* first = OptimizedBlurTemporary(width, height, format);
    Graphics::Blit(source, first, material, schedule.downsamplePass);
    for (int32_t i = 0; i < schedule.iterations; ++i)
    {
        material->SetVector(ShaderProperties::kBlurParameter, OptimizedBlurVector(schedule, i));
        RenderTexture* second = OptimizedBlurTemporary(width, height, format);
        Graphics::Blit(first, second, material, schedule.firstBlurPass);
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
    PostProcessEffectBase::Construct();
}

bool BloomOptimized::PrepareResources()
{
    return PrepareSingleMaterial(shader, material);
}

void BloomOptimized::OnDisable()
{
    DestroyImmediateIfAlive(material);
}

void BloomOptimized::OnRenderImage(RenderTexture* source, RenderTexture* destination)
{
    if (!CallPrepareResources())
    {
        Graphics::Blit(source, destination);
        return;
    }
    const int32_t divisor = resolution != 0 ? 2 : 4;
    const float widthFactor = resolution != 0 ? 1.0f : 0.5f;
    const OptimizedBlurSchedule schedule{blurSize * widthFactor, false, threshold, intensity, 1, blurType == 0 ? 2 : 4, blurIterations};
    RenderTexture* blurred = RunOptimizedBlur(material, source, source->get_width() / divisor, source->get_height() / divisor, schedule);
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
    const float widthFactor = 1.0f / static_cast<float>(1 << downsample);
    const OptimizedBlurSchedule schedule{blurSize * widthFactor, true, 0.0f, 0.0f, 0, blurType == 0 ? 1 : 3, blurIterations};
    RenderTexture* blurred = RunOptimizedBlur(material, source, source->get_width() >> downsample, source->get_height() >> downsample, schedule);
    Graphics::Blit(blurred, destination);
    RenderTexture::ReleaseTemporary(blurred);
}

namespace
{
constexpr char kBloomOptimizedMenu[] = "Image Effects/Bloom and Glow/Bloom (Optimized)";
constexpr char kBlurOptimizedMenu[] = "Image Effects/Blur/Blur (Optimized)";
} // namespace

OptimizedBlurClasses RegisterOptimizedBlurEffects(VelmirImage* image, VelmirClass* base)
{
    const CoreModuleClasses& core = GetCoreModuleClasses();
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    const VelmirType* boolType = VelmirCorlibType(kVelmirCorlibBoolean);
    const VelmirType* floatType = VelmirCorlibType(kVelmirCorlibSingle);
    const VelmirType* intType = VelmirCorlibType(kVelmirCorlibInt32);
    const VelmirType* shaderType = VelmirClassGetType(core.shader);
    const VelmirType* materialType = VelmirClassGetType(core.material);
    const VelmirType* renderTexture = VelmirClassGetType(core.renderTexture);
    constexpr uint32_t kField = kVelmirFieldAttributePublic;
    constexpr uint32_t kPrivateField = kVelmirFieldAttributePrivate;
    constexpr uint32_t kCtor =
        kVelmirMethodAttributePublic | kVelmirMethodAttributeHideBySig | kVelmirMethodAttributeSpecialName | kVelmirMethodAttributeRTSpecialName;
    constexpr uint32_t kOverride = kVelmirMethodAttributePublic | kVelmirMethodAttributeHideBySig | kVelmirMethodAttributeVirtual;
    constexpr uint32_t kMessage = kVelmirMethodAttributePrivate | kVelmirMethodAttributeHideBySig;

    OptimizedBlurClasses classes;
    classes.bloomOptimized = VelmirImageAddClass(image, {.nameSpace = kImageEffectsNamespace, .name = "BloomOptimized", .parent = base,
                                                         .size = sizeof(BloomOptimized), .flags = kVelmirTypeAttributePublic});
    using Bloom = BloomOptimized;
    VelmirClassBuilder(classes.bloomOptimized)
        .Field("threshold", floatType, &Bloom::threshold, kField)
        .Field("intensity", floatType, &Bloom::intensity, kField)
        .Field("blurSize", floatType, &Bloom::blurSize, kField)
        .Field("resolution", intType, &Bloom::resolution, kField)
        .Field("blurIterations", intType, &Bloom::blurIterations, kField)
        .Field("blurType", intType, &Bloom::blurType, kField)
        .Field("shader", shaderType, &Bloom::shader, kField)
        .Field("material", materialType, &Bloom::material, kPrivateField)
        .Method<&Bloom::Construct>(".ctor", voidType, {}, kCtor)
        .Method<&Bloom::PrepareResources>("PrepareResources", boolType, {}, kOverride)
        .Method<&Bloom::OnDisable>("OnDisable", voidType, {}, kMessage)
        .Method<&Bloom::OnRenderImage>("OnRenderImage", voidType, {{renderTexture, "source"}, {renderTexture, "destination"}}, kMessage)
        .ClassAttribute(core.requiredComponents, &RequireCameraMarker)
        .ClassAttribute(core.componentMenuPath, &MenuPathMarker<kBloomOptimizedMenu>);

    classes.blurOptimized = VelmirImageAddClass(image, {.nameSpace = kImageEffectsNamespace, .name = "BlurOptimized", .parent = base,
                                                        .size = sizeof(BlurOptimized), .flags = kVelmirTypeAttributePublic});
    using Blur = BlurOptimized;
    VelmirClassBuilder(classes.blurOptimized)
        .Field("downsample", intType, &Blur::downsample, kField)
        .Field("blurSize", floatType, &Blur::blurSize, kField)
        .Field("blurIterations", intType, &Blur::blurIterations, kField)
        .Field("blurType", intType, &Blur::blurType, kField)
        .Field("shader", shaderType, &Blur::shader, kField)
        .Field("material", materialType, &Blur::material, kPrivateField)
        .Method<&Blur::Construct>(".ctor", voidType, {}, kCtor)
        .Method<&Blur::PrepareResources>("PrepareResources", boolType, {}, kOverride)
        .Method<&Blur::OnDisable>("OnDisable", voidType, {}, kMessage)
        .Method<&Blur::OnRenderImage>("OnRenderImage", voidType, {{renderTexture, "source"}, {renderTexture, "destination"}}, kMessage)
        .ClassAttribute(core.requiredComponents, &RequireCameraMarker)
        .ClassAttribute(core.componentMenuPath, &MenuPathMarker<kBlurOptimizedMenu>);
    return classes;
}
} // namespace KorvaEngine::ImageEffects
