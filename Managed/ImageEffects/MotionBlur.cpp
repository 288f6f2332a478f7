// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/ImageEffects/MotionBlur.h"

#include "Managed/ImageEffects/EffectMarkers.h"
#include "Managed/ImageEffects/EffectRegistration.h"
#include "Managed/ImageEffects/EffectShaderProperties.h"
#include "Managed/ImageEffects/PostProcessEffectBase.h"
#include "Managed/KorvaEngine/CoreModule/Attributes.h"
#include "Managed/KorvaEngine/CoreModule/Mathf.h"
#include "Managed/KorvaEngine/CoreModule/Rendering.h"

namespace KorvaEngine::ImageEffects
{
namespace
{
// Blends each frame into an accumulation buffer that outlives the frame, then shows that buffer.
// OnRenderImage creates the buffer on demand, may soften its old contents, blends the new image
// over them and copies the result out; OnDisable destroys it together with the base's material.
// The limit here bounds the trail both in the per-frame clamp and in the range marked on the
// field.
constexpr float kMotionBlurLongestTrail = 0.92f;
} // namespace

void MotionBlur::Construct()
{
    trailAmount = 0.8f;
    softenTrail = false;
}

void MotionBlur::OnDisable()
{
    ReleaseEffectMaterial();
    DestroyImmediateIfAlive(accumulationBuffer);
}

void MotionBlur::OnRenderImage(RenderTexture* source, RenderTexture* destination)
{
    const int32_t width = source->get_width();
    const int32_t height = source->get_height();
    // OnDisable leaves the field pointing at a destroyed buffer, so the test goes through the
    // engine's equality and not a plain pointer comparison. It must come first, since the size
    // queries need a live object.
    if (Object::op_Equality(accumulationBuffer, nullptr) || accumulationBuffer->get_width() != width ||
        accumulationBuffer->get_height() != height)
    {
        DestroyImmediateIfAlive(accumulationBuffer);
        accumulationBuffer =
            RenderTexture::New(width, height, 0, RenderTexture::kDefaultFormat, RenderTexture::kReadWriteDefault);
        // The flags keep the buffer out of saved scenes and out of automatic unloading, so the
        // component has to destroy it itself, here on a size change and in OnDisable.
        accumulationBuffer->set_hideFlags(HideFlags::HideAndDontSave);
        // Seeds the new buffer with the current frame, so the first blend does not mix in
        // undefined contents.
        Graphics::Blit(source, accumulationBuffer);
    }
    // Runs before the blend, so only the old trail is softened and the new frame goes in sharp. A
    // 1920 by 1080 buffer passes through 480 by 270.
    if (softenTrail)
    {
        // Down to a quarter and back up: the two filtered copies soften the kept image.
        RenderTexture* quarter = RenderTexture::GetTemporary(width / 4, height / 4, 0);
        accumulationBuffer->MarkRestoreExpected();
        Graphics::Blit(accumulationBuffer, quarter);
        Graphics::Blit(quarter, accumulationBuffer);
        RenderTexture::ReleaseTemporary(quarter);
    }
    trailAmount = Mathf::Clamp(trailAmount, 0.0f, kMotionBlurLongestTrail);
    Material* material = GetEffectMaterial();
    material->SetTexture(ShaderProperties::kMainTexture, accumulationBuffer);
    // The weight of the new frame: the default trail 0.8 sends 0.2, and the longest trail 0.92
    // still sends 0.08, so new images keep arriving and the picture cannot freeze.
    material->SetFloat(ShaderProperties::kAccumulationWeight, 1.0f - trailAmount);
    // The next draw blends over what the buffer already holds, so its old contents must be kept
    // and not discarded.
    accumulationBuffer->MarkRestoreExpected();
    Graphics::Blit(source, accumulationBuffer, material);
    Graphics::Blit(accumulationBuffer, destination);
}

namespace
{
constexpr char kMotionBlurMenu[] = "Image Effects/Blur/Motion Blur (Color Accumulation)";
constexpr FieldRange kMotionBlurTrailRange{0.0f, kMotionBlurLongestTrail};
} // namespace

// The attribute after trailAmount belongs to that field. The method names given as text are the
// engine's message names and must stay as they are for the methods to be called.
VelmirClass* RegisterMotionBlur(VelmirImage* image, VelmirClass* base)
{
    const CoreModuleClasses& core = GetCoreModuleClasses();
    const EffectTypes t;
    using M = MotionBlur;
    VelmirClass* klass = AddEffectClass(image, "MotionBlur", base, sizeof(M));
    VelmirClassBuilder(klass)
        .Field("trailAmount", t.floatType, &M::trailAmount, kEffectField)
        .Attribute(core.rangeAttribute, &RangeMarker<kMotionBlurTrailRange>)
        .Field("softenTrail", t.boolType, &M::softenTrail, kEffectField)
        .Field("accumulationBuffer", t.renderTexture, &M::accumulationBuffer, kEffectPrivateField)
        .Method<&M::Construct>(".ctor", t.voidType, {}, kEffectCtor)
        .Method<&M::OnDisable>("OnDisable", t.voidType, {}, kVelmirMethodAttributeFamily | kVelmirMethodAttributeVirtual)
        .Method<&M::OnRenderImage>("OnRenderImage", t.voidType, {{t.renderTexture, "source"}, {t.renderTexture, "destination"}},
                                   kEffectMessage)
        .ClassAttribute(core.runInEditMode)
        .ClassAttribute(core.requiredComponents, &RequireCameraMarker)
        .ClassAttribute(core.componentMenuPath, &MenuPathMarker<kMotionBlurMenu>);
    return klass;
}
} // namespace KorvaEngine::ImageEffects
