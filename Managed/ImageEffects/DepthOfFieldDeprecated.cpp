// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/ImageEffects/DepthOfFieldDeprecated.h"

#include <algorithm>

#include "Managed/ImageEffects/EffectMarkers.h"
#include "Managed/ImageEffects/EffectRegistration.h"
#include "Managed/ImageEffects/EffectShaderProperties.h"
#include "Managed/ImageEffects/QuadDrawing.h"
#include "Managed/KorvaEngine/CoreModule/Attributes.h"
#include "Managed/KorvaEngine/CoreModule/Camera.h"
#include "Managed/KorvaEngine/CoreModule/Color.h"
#include "Managed/KorvaEngine/CoreModule/Mathf.h"
#include "Managed/KorvaEngine/CoreModule/Rendering.h"
#include "Managed/KorvaEngine/CoreModule/Transform.h"
#include "Managed/KorvaEngine/CoreModule/Vector4.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirException.h"

namespace KorvaEngine::ImageEffects
{
// Draws a depth of field from a focus depth measured afresh on each rendered frame. OnRenderImage
// first has the resources checked, then fills work textures at a medium and a low resolution,
// blurs them, merges both into the defocus buffer and composites that with the source. With
// foreground blur on, the same buffers are refilled for a second round that ends in the
// destination. The helpers share state through fields: aspect and texelScale must be set before a
// blur, and the work textures exist only between AllocateWorkTextures and ReleaseWorkTextures.
// Bokeh sprites are added after the image they go onto is complete.
int32_t DepthOfFieldDeprecated::DownsamplePass = 6;
// Enters the bokeh look twice: it widens the low-resolution blur through `boost` in OnRenderImage
// and enlarges the sprites in AddBokeh, so a change here moves both together.
float DepthOfFieldDeprecated::BokehBlurBoost = 2.0f;

namespace
{
// Main shader passes.
constexpr int32_t kOldFocusBackgroundPass = 0;
constexpr int32_t kOldFocusShowForegroundPass = 1;
constexpr int32_t kOldFocusShowBackgroundPass = 2;
constexpr int32_t kOldFocusPreparePass = 3;
constexpr int32_t kOldFocusForegroundPass = 4;
constexpr int32_t kOldFocusForegroundToSourcePass = 5;
constexpr int32_t kOldFocusBokehAddPass = 8;
constexpr int32_t kOldFocusBokehMarksPass = 11;
// Blur shader passes.
constexpr int32_t kOldBlurLowBackgroundPass = 0;
// These index the passes of blurShader, a separate numbering from the main shader's: pass 1 here
// and pass 1 above are unrelated, so each constant goes only with its own material.
constexpr int32_t kOldBlurLowForegroundPass = 1;
constexpr int32_t kOldBlurMediumForegroundPass = 2;
constexpr int32_t kOldBlurDefocusPass = 3;
constexpr int32_t kOldBlurMediumPass = 4;
constexpr int32_t kOldFocusHalfFloatFormat = 2;
constexpr int32_t kOldFocusBilinear = 1;
constexpr int32_t kOldFocusPoint = 0;
// A bit in bokehTargets, not a value to compare with: 2 and 3 both contain it, 1 does not.
constexpr int32_t kOldFocusBokehTargetBit = 2;
constexpr float kOldFocusMinimumSmoothness = 0.1f;
// Blur offsets are scaled by this fixed step and not by the real texel size, so a spread covers
// the same share of the image at any resolution: 1.75 gives 1.75 / 512, about 0.0034.
constexpr float kOldFocusTexelScale = 1.0f / 512.0f;

// Takes the pointer by reference so that the caller's field is cleared too; a second call then
// finds null and releases nothing, which lets optional buffers go through the same loop as the
// others.
void OldFocusRelease(RenderTexture*& texture)
{
    if (Object::op_Implicit(texture))
        RenderTexture::ReleaseTemporary(texture);
    texture = nullptr;
}
} // namespace

// With these defaults the foreground round is off, as it needs qualityMode 2 or more, and so are
// the bokeh stages, as bokehTargets 1 lacks the tested bit. The applied curves, focusDepth01,
// aspect and texelScale are only starting values that OnRenderImage overwrites before it draws
// with them.
void DepthOfFieldDeprecated::Construct()
{
    qualityMode = 1;
    resolutionLevel = 4;
    simpleMode = true;
    focusDistance = 1.0f;
    smoothness = 0.5f;
    nearCurve = 1.0f;
    farCurve = 1.0f;
    appliedNearCurve = 2.0f;
    appliedFarCurve = 2.0f;
    focusDepth01 = 0.1f;
    blurIterations = 2;
    blurSpread = 1.75f;
    foregroundExtrude = 1.15f;
    bokehTargets = 1;
    aspect = 1.25f;
    texelScale = kOldFocusTexelScale;
    bokehSupported = true;
    bokehSize = 2.4f;
    bokehStrength = 0.15f;
    bokehContrastThreshold = 0.1f;
    bokehLuminanceThreshold = 0.55f;
    bokehDownscale = 1;
    PostProcessEffectBase::Construct();
}

// The lookup result is cached in cameraRef and repeated only when that reference no longer tests
// as valid, so callers may ask for the camera on every frame.
Camera* DepthOfFieldDeprecated::FindCamera()
{
    if (!Object::op_Implicit(cameraRef))
        cameraRef = static_cast<Camera*>(GetComponent(VelmirTypeGetObject(VelmirClassGetType(GetCoreModuleClasses().camera))));
    return cameraRef;
}

// The current material is passed in and the result stored back in the same field, so the fields
// stay the single place the drawing code reads. The bokeh material is requested only while bokeh
// is enabled and supported, which is why AddBokeh tests for it before use.
void DepthOfFieldDeprecated::CreateEffectMaterials()
{
    blurMaterial = ObtainMaterialOrDisable(blurShader, blurMaterial);
    depthOfFieldMaterial = ObtainMaterialOrDisable(depthOfFieldShader, depthOfFieldMaterial);
    // An empty bokeh shader reference is the script's null-reference error, raised into the message dispatch.
    bokehSupported = NullCheck(bokehShader)->get_isSupported();
    if (bokehEnabled && bokehSupported && Object::op_Implicit(bokehShader))
        bokehMaterial = ObtainMaterialOrDisable(bokehShader, bokehMaterial);
}

bool DepthOfFieldDeprecated::PrepareResources()
{
    VerifySupport(true);
    CreateEffectMaterials();
    return FinishResourceCheck();
}

void DepthOfFieldDeprecated::OnEnable()
{
    Camera* camera = FindCamera();
    // The flag is OR-ed into the camera's mode so that modes already requested by others on the
    // same camera stay set.
    camera->set_depthTextureMode(camera->get_depthTextureMode() | 1);
}

void DepthOfFieldDeprecated::OnDisable()
{
    // The grid meshes live in a cache outside this object; AddBokeh asks the cache for them at
    // each draw and keeps no pointer that could outlast this release.
    ScreenQuadMeshCache::ReleaseMeshes();
}

// Together with LowDivider this turns resolutionLevel into a pair of dividers, medium then low:
// level 2 gives 1 and 2, level 3 gives 2 and 2, level 4 gives 2 and 4, and any other value gives 1
// and 1.
int32_t DepthOfFieldDeprecated::MediumDivider()
{
    return resolutionLevel == 3 || resolutionLevel == 4 ? 2 : 1;
}

// Builds on the medium divider, so the low buffer is never larger than the medium one. At level 4
// a 1920x1080 source gets a 960x540 medium and a 480x270 low buffer.
int32_t DepthOfFieldDeprecated::LowDivider(int32_t medium)
{
    return resolutionLevel == 2 || resolutionLevel == 4 ? 2 * medium : medium;
}

// Places a point on the camera's view axis and projects it, so the result follows the camera's
// current transform and clip planes. With near 1, far 101 and distance 11 the point lies 10 ahead
// of the camera, and a depth of 10 over the range of 100 gives 0.1.
float DepthOfFieldDeprecated::WorldDistanceToDepth01(float distance)
{
    Camera* camera = FindCamera();
    Transform* transform = camera->get_transform();
    const float near = camera->get_nearClipPlane();
    const Vector3 point = transform->get_forward() * (distance - near) + transform->get_position();
    return camera->WorldToViewportPoint(point).z / (camera->get_farClipPlane() - near);
}

// Stricter than bokehEnabled alone, which is what AllocateWorkTextures tests: whenever this holds,
// both bokeh buffers have been allocated, so the stages can use them without a null test.
bool DepthOfFieldDeprecated::BokehStagesRun() const
{
    return bokehEnabled && (bokehTargets & kOldFocusBokehTargetBit) != 0;
}

void DepthOfFieldDeprecated::AllocateWorkTextures(bool blurForeground, RenderTexture* source, int32_t medium, int32_t low)
{
    const int32_t width = source->get_width();
    const int32_t height = source->get_height();
    // Stays null without foreground blur; the filter-mode step below and ReleaseWorkTextures both
    // test for that.
    foregroundBuffer = blurForeground ? RenderTexture::GetTemporary(width, height, 0) : nullptr;
    mediumBuffer = RenderTexture::GetTemporary(width / medium, height / medium, 0);
    defocusBuffer = RenderTexture::GetTemporary(width / medium, height / medium, 0);
    lowBuffer = RenderTexture::GetTemporary(width / low, height / low, 0);
    bokehBuffer = bokehMarkBuffer = nullptr;
    if (bokehEnabled)
    {
        // The divisor comes from scene data: below 1 it would divide by zero, so it is kept at 1.
        bokehDownscale = std::max(bokehDownscale, 1);
        // Multiplies the low divider, so the bokeh buffers are at most as large as the low buffer:
        // low 4 with bokehDownscale 2 divides the source by 8, giving 240x135 for 1920x1080.
        const int32_t divisor = bokehDownscale * low;
        bokehBuffer = RenderTexture::GetTemporary(width / divisor, height / divisor, 0, kOldFocusHalfFloatFormat);
        bokehMarkBuffer = RenderTexture::GetTemporary(width / divisor, height / divisor, 0, kOldFocusHalfFloatFormat);
        bokehBuffer->set_filterMode(kOldFocusBilinear);
        bokehMarkBuffer->set_filterMode(kOldFocusBilinear);
        // A temporary texture may come with old contents, so the marks start cleared. This leaves
        // the marks buffer as the active render target.
        RenderTexture::SetActive(bokehMarkBuffer);
        GL::Clear(false, true, Color(0.0f, 0.0f, 0.0f, 0.0f));
    }
    for (RenderTexture* texture : {source, defocusBuffer, mediumBuffer, lowBuffer})
        texture->set_filterMode(kOldFocusBilinear);
    if (Object::op_Implicit(foregroundBuffer))
        foregroundBuffer->set_filterMode(kOldFocusBilinear);
}

// Works through pointers to the fields so that each one is nulled as it is released and no pooled
// texture stays reachable after the frame.
void DepthOfFieldDeprecated::ReleaseWorkTextures()
{
    for (RenderTexture** texture : {&foregroundBuffer, &defocusBuffer, &mediumBuffer, &lowBuffer, &bokehBuffer, &bokehMarkBuffer})
        OldFocusRelease(*texture);
}

void DepthOfFieldDeprecated::DownsampleTo(RenderTexture* from, RenderTexture* to)
{
    // The inverse size is that of the target and stays on the shared material after the blit,
    // replacing the source's value set in OnRenderImage.
    depthOfFieldMaterial->SetVector(
        ShaderProperties::kInverseSize,
        Vector4(1.0f / static_cast<float>(to->get_width()), 1.0f / static_cast<float>(to->get_height()), 0.0f, 0.0f));
    Graphics::Blit(from, to, depthOfFieldMaterial, DownsamplePass);
}

// Blurs in four steps, vertical, horizontal and the two diagonals, bouncing between `to` and
// `tmp`. `from` is read only by the first blit, before `to` is written, so both may be the same
// texture. The even number of steps leaves the result in `to`; `tmp` must be a different texture
// from both.
void DepthOfFieldDeprecated::HexBlur(RenderTexture* from, RenderTexture* to, int32_t pass, float spread, RenderTexture* tmp)
{
    const float s = spread * texelScale;
    // Dividing by the aspect makes both steps equal in pixels. For spread 1.75 at 1920x1080, s is
    // about 0.00342 of the height and sx about 0.00192 of the width, each roughly 3.7 pixels.
    const float sx = spread / aspect * texelScale;
    blurMaterial->SetVector(ShaderProperties::kOffsets, Vector4(0.0f, s, 0.0f, 0.0f));
    Graphics::Blit(from, tmp, blurMaterial, pass);
    blurMaterial->SetVector(ShaderProperties::kOffsets, Vector4(sx, 0.0f, 0.0f, 0.0f));
    Graphics::Blit(tmp, to, blurMaterial, pass);
    blurMaterial->SetVector(ShaderProperties::kOffsets, Vector4(sx, s, 0.0f, 0.0f));
    Graphics::Blit(to, tmp, blurMaterial, pass);
    blurMaterial->SetVector(ShaderProperties::kOffsets, Vector4(sx, -s, 0.0f, 0.0f));
    Graphics::Blit(tmp, to, blurMaterial, pass);
}

// Iterations select one of three patterns and are not a loop count: 1 or less draws one vertical
// and horizontal pair, 2 draws the four hexagonal steps, and 3 or more adds one further pair, so
// 10 looks like 3. Each path ends in `to`, and `from` may equal `to` because the first blit goes
// into the temporary.
void DepthOfFieldDeprecated::BlurBuffer(RenderTexture* from, RenderTexture* to, int32_t iterations, int32_t pass, float spread)
{
    const float s = spread * texelScale;
    const float sx = spread / aspect * texelScale;
    RenderTexture* tmp = RenderTexture::GetTemporary(to->get_width(), to->get_height(), 0);
    if (iterations <= 1)
    {
        blurMaterial->SetVector(ShaderProperties::kOffsets, Vector4(0.0f, s, 0.0f, 0.0f));
        Graphics::Blit(from, tmp, blurMaterial, pass);
        blurMaterial->SetVector(ShaderProperties::kOffsets, Vector4(sx, 0.0f, 0.0f, 0.0f));
        Graphics::Blit(tmp, to, blurMaterial, pass);
    }
    else
    {
        HexBlur(from, to, pass, spread, tmp);
        if (iterations >= 3)
        {
            blurMaterial->SetVector(ShaderProperties::kOffsets, Vector4(0.0f, s, 0.0f, 0.0f));
            Graphics::Blit(to, tmp, blurMaterial, pass);
            blurMaterial->SetVector(ShaderProperties::kOffsets, Vector4(sx, 0.0f, 0.0f, 0.0f));
            Graphics::Blit(tmp, to, blurMaterial, pass);
        }
    }
    RenderTexture::ReleaseTemporary(tmp);
}

void DepthOfFieldDeprecated::BlurForegroundBuffer(RenderTexture* from, RenderTexture* to, int32_t iterations, int32_t pass,
                                                  float spread)
{
    // The passes read the sharp taps of `from` while writing `to`: when they are one texture, the taps come from
    // a copy.
    RenderTexture* taps = from;
    if (from == to)
    {
        taps = RenderTexture::GetTemporary(from->get_width(), from->get_height(), 0);
        Graphics::Blit(from, taps);
    }
    // Must be bound before BlurBuffer, whose passes draw with the same material.
    blurMaterial->SetTexture(ShaderProperties::kTapHigh, taps);
    BlurBuffer(from, to, iterations, pass, spread);
    if (taps != from)
        RenderTexture::ReleaseTemporary(taps);
}

// Draws one set of grid meshes into the cleared `work`, with the shader reading `marks`, then
// blits `work` onto `target`. Without a bokeh material it returns early and leaves the target as
// it was.
void DepthOfFieldDeprecated::AddBokeh(RenderTexture* marks, RenderTexture* work, RenderTexture* target)
{
    if (!Object::op_Implicit(bokehMaterial))
        return;
    VelmirArray* meshes = ScreenQuadMeshCache::GetGridMeshes(work->get_width(), work->get_height());
    RenderTexture::SetActive(work);
    // `work` is reused by the foreground round; without the clear the background sprites would be
    // drawn onto the target a second time.
    GL::Clear(false, true, Color(0.0f, 0.0f, 0.0f, 0.0f));
    GL::PushMatrix();
    GL::LoadIdentity();
    // Point sampling keeps neighbouring marks from blending while the sprites read them; the
    // bilinear mode is put back at the end, as the buffer had it on entry.
    marks->set_filterMode(kOldFocusPoint);
    const float ratio = static_cast<float>(marks->get_width()) / static_cast<float>(marks->get_height());
    // Clip space is 2 wide, so the first term is one texel of `marks`. At width 480, size 2.4,
    // spread 1.75 and boost 2 the sum is 0.0042 + 0.0164, about 0.0206; times the ratio 480 / 270
    // the vertical scale is about 0.0366, the same length in pixels.
    const float scale = 2.0f / static_cast<float>(marks->get_width()) + bokehSize * blurSpread * BokehBlurBoost * texelScale;
    bokehMaterial->SetTexture(ShaderProperties::kBokehSource, marks);
    bokehMaterial->SetTexture(ShaderProperties::kMainTexture, bokehShapeTexture);
    bokehMaterial->SetVector(ShaderProperties::kBokehScale, Vector4(scale, scale * ratio, 0.5f, 0.5f * ratio));
    bokehMaterial->SetFloat(ShaderProperties::kIntensity, bokehStrength);
    // Comes after the parameters and just before the draws, because DrawMeshNow takes no material
    // and uses the pass that was last set.
    bokehMaterial->SetPass(0);
    for (uintptr_t i = 0; meshes != nullptr && i < VelmirArrayGetLength(meshes); ++i)
    {
        auto* mesh = *static_cast<Object**>(VelmirArrayAddressAt(meshes, sizeof(Object*), i));
        // Array entries whose mesh is gone are skipped and the remaining ones still drawn.
        if (Object::op_Implicit(mesh))
            Graphics::DrawMeshNow(mesh, Matrix4x4::get_identity());
    }
    GL::PopMatrix();
    Graphics::Blit(work, target, depthOfFieldMaterial, kOldFocusBokehAddPass);
    marks->set_filterMode(kOldFocusBilinear);
}

void DepthOfFieldDeprecated::OnRenderImage(RenderTexture* source, RenderTexture* destination)
{
    // Runs before anything is allocated, so this exit has no textures to release; the image passes
    // through unchanged.
    if (!CallPrepareResources())
    {
        Graphics::Blit(source, destination);
        return;
    }
    // Simple mode multiplies by smoothness and then takes the reciprocal, so a smoothness of zero
    // would end in a division by zero. The raised value is written back to the field.
    smoothness = std::max(smoothness, kOldFocusMinimumSmoothness);
    // Also written back, which keeps AllocateWorkTextures and BokehStagesRun in agreement for the
    // whole frame.
    bokehEnabled = bokehEnabled && bokehSupported;
    const float boost = bokehEnabled ? BokehBlurBoost : 1.0f;
    bool blurForeground = qualityMode >= 2;
    Camera* camera = FindCamera();
    const float near = camera->get_nearClipPlane();
    const float far = camera->get_farClipPlane();
    const float range01 = focusRange / (far - near);
    const bool targeted = Object::op_Implicit(focusTarget);
    const float targetDepth = targeted ? camera->WorldToViewportPoint(focusTarget->get_position()).z / far : 0.0f;
    if (simpleMode)
    {
        focusDepth01 = targeted ? targetDepth : WorldDistanceToDepth01(focusDistance);
        // Both sides share one curve that grows with the focus depth: depth 0.2 with smoothness
        // 0.5 gives 0.1, and the shader receives its reciprocal, 10. Advanced mode hands its two
        // curves over as they are.
        appliedNearCurve = appliedFarCurve = focusDepth01 * smoothness;
    }
    else
    {
        focusDepth01 = targeted ? targetDepth : WorldDistanceToDepth01(focusDistanceAdvanced);
        appliedNearCurve = nearCurve;
        appliedFarCurve = farCurve;
    }
    // Foreground blur is dropped when focusDistance does not lie beyond the near plane, which also
    // saves the full-size buffer and the second round.
    if (blurForeground)
        blurForeground = focusDistance > near + Mathf::Epsilon;
    aspect = static_cast<float>(source->get_width()) / static_cast<float>(source->get_height());
    texelScale = kOldFocusTexelScale;
    depthOfFieldMaterial->SetFloat(ShaderProperties::kForegroundExtrude, foregroundExtrude);
    depthOfFieldMaterial->SetVector(ShaderProperties::kFocusCurveParameters,
                                    Vector4(simpleMode ? 1.0f / appliedNearCurve : appliedNearCurve,
                                            simpleMode ? 1.0f / appliedFarCurve : appliedFarCurve, range01 * 0.5f, focusDepth01));
    depthOfFieldMaterial->SetVector(
        ShaderProperties::kInverseSize,
        Vector4(1.0f / static_cast<float>(source->get_width()), 1.0f / static_cast<float>(source->get_height()), 0.0f, 0.0f));
    const int32_t medium = MediumDivider();
    AllocateWorkTextures(blurForeground, source, medium, LowDivider(medium));

    // The source's preparation reads the source: it is drawn into a copy that goes back into the source.
    RenderTexture* prepared = RenderTexture::GetTemporary(source->get_width(), source->get_height(), 0, source->get_format());
    Graphics::Blit(source, prepared, depthOfFieldMaterial, kOldFocusPreparePass);
    Graphics::Blit(prepared, source);
    RenderTexture::ReleaseTemporary(prepared);

    // The medium buffer has to be filled and blurred first, as both branches below derive the low
    // buffer from it.
    DownsampleTo(source, mediumBuffer);
    BlurBuffer(mediumBuffer, mediumBuffer, 1, kOldBlurMediumPass, blurSpread);
    if (BokehStagesRun())
    {
        depthOfFieldMaterial->SetVector(ShaderProperties::kBokehThresholds,
                                        Vector4(bokehContrastThreshold, bokehLuminanceThreshold, 0.95f, 0.0f));
        // Marks are taken from the medium image before the composite; the low buffer is then a
        // plain copy with a blur widened by the boost, so that it suits the sprites added later.
        Graphics::Blit(mediumBuffer, bokehMarkBuffer, depthOfFieldMaterial, kOldFocusBokehMarksPass);
        Graphics::Blit(mediumBuffer, lowBuffer);
        BlurBuffer(lowBuffer, lowBuffer, blurIterations, kOldBlurLowBackgroundPass, blurSpread * boost);
    }
    else
    {
        DownsampleTo(mediumBuffer, lowBuffer);
        BlurBuffer(lowBuffer, lowBuffer, blurIterations, kOldBlurLowBackgroundPass, blurSpread);
    }
    blurMaterial->SetTexture(ShaderProperties::kTapLow, lowBuffer);
    blurMaterial->SetTexture(ShaderProperties::kTapMedium, mediumBuffer);
    // Drawn without a source texture: the pass gets its input from the two taps bound just above.
    Graphics::Blit(nullptr, defocusBuffer, blurMaterial, kOldBlurDefocusPass);
    if (BokehStagesRun())
        AddBokeh(bokehMarkBuffer, bokehBuffer, defocusBuffer);
    depthOfFieldMaterial->SetTexture(ShaderProperties::kTapLowBackground, defocusBuffer);
    depthOfFieldMaterial->SetTexture(ShaderProperties::kTapMedium, mediumBuffer);
    // With foreground blur the result is only intermediate and goes to the full-size buffer, since
    // the second round still has to read it; otherwise this blit finishes the frame.
    Graphics::Blit(source, blurForeground ? foregroundBuffer : destination, depthOfFieldMaterial,
                   showFocus ? kOldFocusShowBackgroundPass : kOldFocusBackgroundPass);
    if (blurForeground)
    {
        // From here `source` no longer holds the camera image but the output of this pass, which
        // feeds both the down-sample below and the final composite.
        Graphics::Blit(foregroundBuffer, source, depthOfFieldMaterial, kOldFocusForegroundToSourcePass);
        DownsampleTo(source, mediumBuffer);
        BlurForegroundBuffer(mediumBuffer, mediumBuffer, 1, kOldBlurMediumForegroundPass, blurSpread);
        if (BokehStagesRun())
        {
            // The contrast threshold is halved for the foreground, so 0.1 becomes 0.05 and weaker
            // contrasts pass; the new marks replace the background's, which have already been
            // drawn.
            depthOfFieldMaterial->SetVector(ShaderProperties::kBokehThresholds,
                                            Vector4(bokehContrastThreshold * 0.5f, bokehLuminanceThreshold, 0.0f, 0.0f));
            Graphics::Blit(mediumBuffer, bokehMarkBuffer, depthOfFieldMaterial, kOldFocusBokehMarksPass);
            Graphics::Blit(mediumBuffer, lowBuffer);
            BlurForegroundBuffer(lowBuffer, lowBuffer, blurIterations, kOldBlurLowForegroundPass, blurSpread * boost);
        }
        else
            BlurForegroundBuffer(mediumBuffer, lowBuffer, blurIterations, kOldBlurLowForegroundPass, blurSpread);
        // The defocus buffer's background content was consumed by the composite above, so it can
        // carry the foreground blur now. The medium tap needs no new binding: it still points at
        // mediumBuffer, which holds the foreground version.
        Graphics::Blit(lowBuffer, defocusBuffer);
        depthOfFieldMaterial->SetTexture(ShaderProperties::kTapLowForeground, defocusBuffer);
        Graphics::Blit(source, destination, depthOfFieldMaterial,
                       showFocus ? kOldFocusShowForegroundPass : kOldFocusForegroundPass);
        // Follows the composite because that blit writes the destination and would cover sprites
        // drawn earlier.
        if (BokehStagesRun())
            AddBokeh(bokehMarkBuffer, bokehBuffer, destination);
    }
    ReleaseWorkTextures();
}

namespace
{
// A named array because a string literal cannot be a template argument, as Menu needs here.
constexpr char kDepthOfFieldDeprecatedMenu[] = "Image Effects/Camera/Depth of Field (deprecated)";
} // namespace

// Describes the struct to the runtime through its size and member pointers, so the registered
// layout follows the struct. The entries marked private are the values the effect computes or
// obtains itself; the plain ones are settings, though OnRenderImage may still adjust smoothness
// and bokehEnabled, and AllocateWorkTextures bokehDownscale.
VelmirClass* RegisterDepthOfFieldDeprecated(VelmirImage* image, VelmirClass* base)
{
    const CoreModuleClasses& core = GetCoreModuleClasses();
    const EffectTypes t;
    using D = DepthOfFieldDeprecated;
    VelmirClass* klass = AddEffectClass(image, "DepthOfFieldDeprecated", base, sizeof(D));
    EffectClassBuilder<D>(klass)
        .StaticField("DownsamplePass", t.intType, &D::DownsamplePass, kVelmirFieldAttributePrivate | kVelmirFieldAttributeStatic)
        .StaticField("BokehBlurBoost", t.floatType, &D::BokehBlurBoost,
                     kVelmirFieldAttributePrivate | kVelmirFieldAttributeStatic)
        .Field("qualityMode", t.intType, &D::qualityMode)
        .Field("resolutionLevel", t.intType, &D::resolutionLevel)
        .Field("simpleMode", t.boolType, &D::simpleMode)
        .Field("focusDistance", t.floatType, &D::focusDistance)
        .Field("smoothness", t.floatType, &D::smoothness)
        .Field("focusDistanceAdvanced", t.floatType, &D::focusDistanceAdvanced)
        .Field("nearCurve", t.floatType, &D::nearCurve)
        .Field("farCurve", t.floatType, &D::farCurve)
        .PrivateField("appliedNearCurve", t.floatType, &D::appliedNearCurve)
        .PrivateField("appliedFarCurve", t.floatType, &D::appliedFarCurve)
        .PrivateField("focusDepth01", t.floatType, &D::focusDepth01)
        .Field("focusTarget", VelmirClassGetType(core.transform), &D::focusTarget)
        .Field("focusRange", t.floatType, &D::focusRange)
        .Field("blurIterations", t.intType, &D::blurIterations)
        .Field("blurSpread", t.floatType, &D::blurSpread)
        .Field("foregroundExtrude", t.floatType, &D::foregroundExtrude)
        .Field("blurShader", t.shader, &D::blurShader)
        .PrivateField("blurMaterial", t.material, &D::blurMaterial)
        .Field("depthOfFieldShader", t.shader, &D::depthOfFieldShader)
        .PrivateField("depthOfFieldMaterial", t.material, &D::depthOfFieldMaterial)
        .Field("showFocus", t.boolType, &D::showFocus)
        .Field("bokehTargets", t.intType, &D::bokehTargets)
        .PrivateField("aspect", t.floatType, &D::aspect)
        .PrivateField("texelScale", t.floatType, &D::texelScale)
        .Field("bokehEnabled", t.boolType, &D::bokehEnabled)
        .PrivateField("bokehSupported", t.boolType, &D::bokehSupported)
        .Field("bokehShader", t.shader, &D::bokehShader)
        .Field("bokehShapeTexture", t.texture2D, &D::bokehShapeTexture)
        .Field("bokehSize", t.floatType, &D::bokehSize)
        .Field("bokehStrength", t.floatType, &D::bokehStrength)
        .Field("bokehContrastThreshold", t.floatType, &D::bokehContrastThreshold)
        .Field("bokehLuminanceThreshold", t.floatType, &D::bokehLuminanceThreshold)
        .Field("bokehDownscale", t.intType, &D::bokehDownscale)
        .PrivateField("bokehMaterial", t.material, &D::bokehMaterial)
        .PrivateField("cameraRef", VelmirClassGetType(core.camera), &D::cameraRef)
        .PrivateField("foregroundBuffer", t.renderTexture, &D::foregroundBuffer)
        .PrivateField("mediumBuffer", t.renderTexture, &D::mediumBuffer)
        .PrivateField("defocusBuffer", t.renderTexture, &D::defocusBuffer)
        .PrivateField("lowBuffer", t.renderTexture, &D::lowBuffer)
        .PrivateField("bokehBuffer", t.renderTexture, &D::bokehBuffer)
        .PrivateField("bokehMarkBuffer", t.renderTexture, &D::bokehMarkBuffer)
        .Constructor()
        .ResourceCheck()
        .Method<&D::CreateEffectMaterials>("CreateEffectMaterials", t.voidType, {}, kEffectMethod)
        .Message<&D::OnEnable>("OnEnable")
        .Message<&D::OnDisable>("OnDisable")
        .RenderImage()
        .RunInEditMode()
        .RequireCamera()
        .Menu<kDepthOfFieldDeprecatedMenu>();
    return klass;
}
} // namespace KorvaEngine::ImageEffects
