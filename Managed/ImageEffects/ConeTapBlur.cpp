// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/ImageEffects/ConeTapBlur.h"

#include "Managed/ImageEffects/EffectMarkers.h"
#include "Managed/ImageEffects/ImageEffectsAssembly.h"
#include "Managed/ImageEffects/PostProcessEffectBase.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/Rendering.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirRegistration.h"

namespace KorvaEngine::ImageEffects
{
// Blurs the camera image by shrinking it, running a chain of four-tap passes between temporary
// textures and stretching the result over the destination. Start decides once whether the effect
// can run and switches it off otherwise. The draws all go through GetMaterial, which creates the
// shared material on demand, so disabling one instance may destroy it while others are still
// drawing. Registration clears the shared pointer before it describes the class to the runtime.
Material* Blur::s_SharedMaterial = nullptr;

void Blur::Construct()
{
    iterations = 3;
    blurSpread = 0.6f;
}

Material* Blur::GetMaterial()
{
    // The comparison also counts a destroyed material as null, which is how the pointer left
    // behind by OnDisable leads to a rebuild. After that the shared material uses the shader of
    // whichever instance asked first.
    if (Object::op_Equality(s_SharedMaterial, nullptr))
    {
        s_SharedMaterial = Material::New(shader);
        s_SharedMaterial->set_hideFlags(kEffectOwnedHideFlags);
    }
    return s_SharedMaterial;
}

void Blur::Start()
{
    if (!SystemInfo::SupportsImageEffects())
    {
        set_enabled(false);
        return;
    }
    // The shader is tested first so that GetMaterial is not asked to build a material from a
    // missing one. Passing this test usually means the shared material already exists before the
    // first frame.
    if (Object::op_Implicit(shader) && NullCheck(GetMaterial()->get_shader())->get_isSupported())
        return;
    set_enabled(false);
}

void Blur::OnDisable()
{
    if (Object::op_Implicit(s_SharedMaterial))
        Object::DestroyImmediate(s_SharedMaterial);
}

void Blur::DownSample4x(RenderTexture* source, RenderTexture* destination)
{
    // The number of taps passed below must match this array.
    const Vector2 taps[] = {{-1.0f, -1.0f}, {-1.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, -1.0f}};
    Graphics::BlitMultiTap(source, destination, GetMaterial(), taps, 4);
}

void Blur::FourTapCone(RenderTexture* source, RenderTexture* destination, int32_t iteration)
{
    // With the default spread of 0.6 the offsets of the first three iterations are 0.5, 1.1 and
    // 1.7. A spread of 0 keeps every pass at 0.5.
    const float off = 0.5f + static_cast<float>(iteration) * blurSpread;
    const Vector2 taps[] = {{-off, -off}, {-off, off}, {off, off}, {off, -off}};
    Graphics::BlitMultiTap(source, destination, GetMaterial(), taps, 4);
}

void Blur::OnRenderImage(RenderTexture* source, RenderTexture* destination)
{
    // Integer division rounds down: 1920 x 1080 becomes 480 x 270, and a width of 1023 becomes
    // 255.
    const int32_t width = NullCheck(source)->get_width() / 4;
    const int32_t height = source->get_height() / 4;
    RenderTexture* first = RenderTexture::GetTemporary(width, height, 0);
    DownSample4x(source, first);
    for (int32_t i = 0; i < iterations; ++i)
    {
        // `first` always holds the newest image. It is released only after the pass that reads it,
        // so two temporaries are held during a pass and one between passes. With zero iterations
        // the down-sampled image goes straight to the final copy.
        RenderTexture* second = RenderTexture::GetTemporary(width, height, 0);
        FourTapCone(first, second, i);
        RenderTexture::ReleaseTemporary(first);
        first = second;
    }
    Graphics::Blit(first, destination);
    RenderTexture::ReleaseTemporary(first);
}

namespace
{
constexpr char kConeTapBlurMenu[] = "Image Effects/Blur/Blur";
constexpr FieldRange kConeTapIterationsRange{0.0f, 10.0f};
constexpr FieldRange kConeTapSpreadRange{0.0f, 1.0f};
} // namespace

VelmirClass* RegisterConeTapBlur(VelmirImage* image)
{
    // The static outlives a reload of the script domain, so an old pointer left here would reach
    // the comparison in GetMaterial as if it were a current object.
    Blur::s_SharedMaterial = nullptr;
    const CoreModuleClasses& core = GetCoreModuleClasses();
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    const VelmirType* renderTexture = VelmirClassGetType(core.renderTexture);
    VelmirClass* klass = VelmirImageAddClass(image, {.nameSpace = kImageEffectsNamespace,
                                                     .name = "Blur",
                                                     .parent = core.scriptBehaviour,
                                                     .size = sizeof(Blur),
                                                     .flags = kVelmirTypeAttributePublic});
    constexpr uint32_t kMessage = kVelmirMethodAttributePrivate | kVelmirMethodAttributeHideBySig;
    // The static field is registered by address, so the runtime and the C++ code use the same
    // slot. Each range attribute applies to the field added just before it.
    VelmirClassBuilder(klass)
        .Field("iterations", VelmirCorlibType(kVelmirCorlibInt32), &Blur::iterations, kVelmirFieldAttributePublic)
        .Attribute(core.rangeAttribute, &RangeMarker<kConeTapIterationsRange>)
        .Field("blurSpread", VelmirCorlibType(kVelmirCorlibSingle), &Blur::blurSpread, kVelmirFieldAttributePublic)
        .Attribute(core.rangeAttribute, &RangeMarker<kConeTapSpreadRange>)
        .Field("shader", VelmirClassGetType(core.shader), &Blur::shader, kVelmirFieldAttributePublic)
        .StaticField("sharedMaterial", VelmirClassGetType(core.material), &Blur::s_SharedMaterial,
                     kVelmirFieldAttributePrivate | kVelmirFieldAttributeStatic)
        .Method<&Blur::Construct>(".ctor", voidType, {},
                                  kVelmirMethodAttributePublic | kVelmirMethodAttributeHideBySig |
                                      kVelmirMethodAttributeSpecialName | kVelmirMethodAttributeRTSpecialName)
        .Method<&Blur::Start>("Start", voidType, {}, kMessage)
        .Method<&Blur::OnDisable>("OnDisable", voidType, {}, kMessage)
        .Method<&Blur::OnRenderImage>("OnRenderImage", voidType, {{renderTexture, "source"}, {renderTexture, "destination"}},
                                      kMessage)
        .ClassAttribute(core.componentMenuPath, &MenuPathMarker<kConeTapBlurMenu>);
    return klass;
}
} // namespace KorvaEngine::ImageEffects
