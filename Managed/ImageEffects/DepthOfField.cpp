// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/ImageEffects/DepthOfField.h"

#include <algorithm>

#include "Managed/ImageEffects/EffectMarkers.h"
#include "Managed/ImageEffects/EffectRegistration.h"
#include "Managed/ImageEffects/EffectShaderProperties.h"
#include "Managed/KorvaEngine/CoreModule/Attributes.h"
#include "Managed/KorvaEngine/CoreModule/Camera.h"
#include "Managed/KorvaEngine/CoreModule/ComputeBuffer.h"
#include "Managed/KorvaEngine/CoreModule/Rendering.h"
#include "Managed/KorvaEngine/CoreModule/Transform.h"
#include "Managed/KorvaEngine/CoreModule/Vector4.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirString.h"

namespace KorvaEngine::ImageEffects
{
namespace
{
// The kFocus passes index into focusMaterial and the kBokeh passes into bokehMaterial. Both sets
// start from 0, so a number used with the wrong material still compiles and simply runs another
// pass. The values have to follow the order of the passes in the two shaders.
constexpr int32_t kFocusCocPass = 0;
constexpr int32_t kFocusAxisBlurPass = 2;
constexpr int32_t kFocusForegroundApplyPass = 3;
constexpr int32_t kFocusForegroundCocPass = 4;
constexpr int32_t kFocusBoxBlurPass = 5;
constexpr int32_t kFocusDownsamplePass = 6;
constexpr int32_t kFocusScatterCompositePass = 9;
constexpr int32_t kFocusDiscBlurPass = 11;
constexpr int32_t kFocusDiscCompositePass = 12;
constexpr int32_t kFocusWidenedCocPass = 13;
constexpr int32_t kFocusBrightPass = 15;
constexpr int32_t kFocusDisplayPass = 16;
constexpr int32_t kFocusFewTapBlurPass = 17;
constexpr int32_t kFocusFewTapCompositePass = 18;
constexpr int32_t kFocusColourBlurPass = 19;
constexpr int32_t kFocusCopyPass = 20;
constexpr int32_t kFocusVerticalBoxPass = 21;
constexpr int32_t kBokehAppendPass = 0;
constexpr int32_t kBokehHalfSpritePass = 1;
constexpr int32_t kBokehFullSpritePass = 2;
constexpr int32_t kFocusScatterType = 1;
constexpr int32_t kFocusLinearFilter = 1;
constexpr int32_t kFocusPointTopology = 5;
constexpr int32_t kFocusArgumentsBufferType = 256;
constexpr int32_t kFocusCountedBufferType = 2;
constexpr float kFocusMinimumBlur = 0.1f;
constexpr float kFocusMaximumSize = 2.0f;

// Asks for depth 0 and the format of `like`, so a chain of blits keeps the precision of the image
// it started from. The caller has to hand the texture back with ReleaseTemporary.
RenderTexture* FocusTemporary(int32_t width, int32_t height, RenderTexture* like)
{
    return RenderTexture::GetTemporary(width, height, 0, like->get_format());
}

// The shift rounds down: 1920 x 1081 gives 960 x 540. Code that needs the real ratio between the
// two sizes therefore divides the widths instead of assuming 2.
RenderTexture* FocusHalfSize(RenderTexture* source)
{
    return FocusTemporary(source->get_width() >> 1, source->get_height() >> 1, source);
}

// Accepts null, which ScatterHalfSize relies on: its third texture exists only while nearBlur is
// set.
void FocusRelease(RenderTexture* texture)
{
    if (Object::op_Implicit(texture))
        RenderTexture::ReleaseTemporary(texture);
}
} // namespace

// internalBlurWidth and focalDistance get starting values here, but OnRenderImage recomputes both
// each frame before anything reads them. The other values are defaults for the settings.
void DepthOfField::Construct()
{
    focalLength = 10.0f;
    focalSize = 0.05f;
    aperture = 0.5f;
    maxBlurSize = 2.0f;
    blurSampleCount = 2;
    foregroundOverlap = 1.0f;
    bokehThreshold = 0.5f;
    spawnHeuristic = 0.0875f;
    bokehScale = 1.2f;
    bokehIntensity = 2.5f;
    focalDistance = 10.0f;
    internalBlurWidth = 1.0f;
    PostProcessEffectBase::Construct();
}

Camera* DepthOfField::FindCamera()
{
    // Tests with op_Implicit and not against nullptr, because a destroyed engine object can leave
    // a non-null pointer behind. Such a camera is looked up again; a live one is reused without
    // the GetComponent call.
    if (!Object::op_Implicit(focusCamera))
        focusCamera = static_cast<Camera*>(GetComponent(VelmirTypeGetObject(VelmirClassGetType(GetCoreModuleClasses().camera))));
    // A game object whose camera was removed: the script error of a null reference, not a call through null.
    return NullCheck(focusCamera);
}

// Obtains what the current settings need and keeps it in fields, so repeated calls don't create
// the buffers again. The scatter resources are made only once blurType asks for them; without
// compute support bokehMaterial isn't obtained here, and OnRenderImage falls back to DiscBlur when
// there is none.
bool DepthOfField::PrepareResources()
{
    VerifySupport(true);
    focusMaterial = ObtainMaterialOrDisable(focusShader, focusMaterial);
    if (computeCapable && blurType == kFocusScatterType)
    {
        bokehMaterial = ObtainMaterialOrDisable(bokehShader, bokehMaterial);
        if (drawArguments == nullptr)
        {
            // One element of 16 bytes, which is the four int32 values of an indirect draw: vertex
            // count, instance count, first vertex, first instance.
            drawArguments = ComputeBuffer::New(1, 16, kFocusArgumentsBufferType);
            VelmirArray* arguments = VelmirArrayNew(VelmirGetCorlibClass(kVelmirCorlibInt32), 4);
            *static_cast<int32_t*>(VelmirArrayAddressAt(arguments, sizeof(int32_t), 1)) = 1;
            drawArguments->SetData(arguments);
        }
        if (bokehPoints == nullptr)
            bokehPoints = ComputeBuffer::New(kBokehPointCapacity, kBokehPointBytes, kFocusCountedBufferType);
    }
    return FinishResourceCheck();
}

void DepthOfField::OnEnable()
{
    Camera* camera = FindCamera();
    // Adds its bit with an OR, so depth modes already requested on this camera stay on.
    camera->set_depthTextureMode(camera->get_depthTextureMode() | 1);
}

void DepthOfField::OnDisable()
{
    // Compute buffers are released explicitly, as they hold GPU memory. Clearing the fields
    // matters as much: PrepareResources creates a buffer only when its field is null, so a stale
    // pointer would be used again after the component is re-enabled.
    for (ComputeBuffer** buffer : {&drawArguments, &bokehPoints})
    {
        if (*buffer != nullptr)
            (*buffer)->Release();
        *buffer = nullptr;
    }
    DestroyImmediateIfAlive(focusMaterial);
    focusMaterial = nullptr;
    DestroyImmediateIfAlive(bokehMaterial);
    bokehMaterial = nullptr;
}

// Turns a distance from the camera into a fraction of the clip range by projecting a point on the
// view axis. With near 0.3, far 1000 and distance 10, the point lies 9.7 ahead of the camera and
// the result is 9.7 / 999.7, about 0.0097.
float DepthOfField::FocalDistanceOf(float distance)
{
    Camera* camera = FindCamera();
    Transform* transform = camera->get_transform();
    const float near = camera->get_nearClipPlane();
    const Vector3 point = transform->get_position() + transform->get_forward() * (distance - near);
    return camera->WorldToViewportPoint(point).z / (camera->get_farClipPlane() - near);
}

// Runs a pass over a texture and leaves the result in that same texture. A blit can't read and
// write one texture at once, so the pass writes to a copy and a plain blit brings it back.
void DepthOfField::BlitInPlace(RenderTexture* target, int32_t pass)
{
    RenderTexture* copy = FocusTemporary(target->get_width(), target->get_height(), target);
    Graphics::Blit(target, copy, focusMaterial, pass);
    Graphics::Blit(copy, target);
    RenderTexture::ReleaseTemporary(copy);
}

// Changes `target` itself, which for the callers here is the camera's source image, so it has to
// run before the passes that read its result. With `widen` and nearBlur both set, the foreground
// circles are also blurred at half size and fed into the final pass; otherwise one pass does the
// work.
void DepthOfField::WriteCoc(RenderTexture* target, bool widen)
{
    // Unbinds whatever an earlier call or frame left in this slot, since that temporary has
    // already gone back to the pool.
    focusMaterial->SetTexture(ShaderProperties::kForegroundOverlapTexture, nullptr);
    if (!widen || !nearBlur)
    {
        BlitInPlace(target, kFocusCocPass);
        return;
    }
    RenderTexture* first = FocusHalfSize(target);
    Graphics::Blit(target, first, focusMaterial, kFocusForegroundCocPass);
    // foregroundOverlap scales how far the foreground spreads past its edges: a blur width of 2
    // with overlap 1 gives 2, and overlap 0 gives no spread.
    const float width = internalBlurWidth * foregroundOverlap;
    focusMaterial->SetVector(ShaderProperties::kOffsets, Vector4(0.0f, width, 0.0f, width));
    RenderTexture* second = FocusHalfSize(target);
    Graphics::Blit(first, second, focusMaterial, kFocusAxisBlurPass);
    // Returned before the next request of the same size, so the pool can hand the same texture out
    // again and no more than two half-size textures are held at a time.
    RenderTexture::ReleaseTemporary(first);
    focusMaterial->SetVector(ShaderProperties::kOffsets, Vector4(width, 0.0f, 0.0f, width));
    first = FocusHalfSize(target);
    Graphics::Blit(second, first, focusMaterial, kFocusAxisBlurPass);
    RenderTexture::ReleaseTemporary(second);
    focusMaterial->SetTexture(ShaderProperties::kForegroundOverlapTexture, first);
    BlitInPlace(target, kFocusWidenedCocPass);
    // Released only after the pass that samples it. The material still refers to it afterwards, so
    // later passes must rebind or clear the slot.
    RenderTexture::ReleaseTemporary(first);
}

// Prepares the per-frame values, then picks one path: the focus display wins over any blur,
// scatter needs both its type and a live bokehMaterial, and everything else goes to DiscBlur. The
// paths read internalBlurWidth and the curve parameters set here.
void DepthOfField::OnRenderImage(RenderTexture* source, RenderTexture* destination)
{
    if (!CallPrepareResources())
    {
        Graphics::Blit(source, destination);
        return;
    }
    // These limits are written back to the settings, so an out-of-range value is corrected in the
    // component and not just for this frame.
    aperture = std::max(aperture, 0.0f);
    maxBlurSize = std::max(maxBlurSize, kFocusMinimumBlur);
    focalSize = std::clamp(focalSize, 0.0f, kFocusMaximumSize);
    // Starts afresh from maxBlurSize each frame. DiscBlur doubles this field in place, and without
    // the reset the blur would grow from frame to frame.
    internalBlurWidth = std::max(maxBlurSize, 0.0f);
    Camera* camera = FindCamera();
    // A live focalTransform overrides focalLength, so focus follows that object as it moves.
    focalDistance = Object::op_Implicit(focalTransform)
                        ? camera->WorldToViewportPoint(focalTransform->get_position()).z / camera->get_farClipPlane()
                        : FocalDistanceOf(focalLength);
    // With the default settings the third component is 1 / (1 - 0.5) - 1 = 1; an aperture of 0
    // makes it 0.
    focusMaterial->SetVector(ShaderProperties::kCurveParameters,
                             Vector4(1.0f, focalSize, 1.0f / (1.0f - aperture) - 1.0f, focalDistance));
    if (visualizeFocus)
    {
        WriteCoc(source, true);
        Graphics::Blit(source, destination, focusMaterial, kFocusDisplayPass);
    }
    else if (blurType == kFocusScatterType && Object::op_Implicit(bokehMaterial))
    {
        if (highResolution)
            ScatterFullSize(source, destination);
        else
            ScatterHalfSize(source, destination);
    }
    else
        DiscBlur(source, destination);
}

// At high resolution one pass goes straight from source to destination. Otherwise the blur runs at
// half size and a composite pass combines it with the full-size source.
void DepthOfField::DiscBlur(RenderTexture* source, RenderTexture* destination)
{
    source->set_filterMode(kFocusLinearFilter);
    // Doubled before WriteCoc, so the foreground widening uses the larger width as well as the
    // blur itself.
    if (highResolution)
        internalBlurWidth *= 2.0f;
    WriteCoc(source, true);
    // Sample counts 1 and 2 take the few-tap blur; 0 and below (compared unsigned) the full one.
    const int32_t blurPass = static_cast<uint32_t>(blurSampleCount - 1) <= 1u ? kFocusFewTapBlurPass : kFocusDiscBlurPass;
    if (highResolution)
    {
        focusMaterial->SetVector(ShaderProperties::kOffsets, Vector4(0.0f, internalBlurWidth, 0.025f, internalBlurWidth));
        Graphics::Blit(source, destination, focusMaterial, blurPass);
        return;
    }
    RenderTexture* low1 = FocusHalfSize(source);
    RenderTexture* low2 = FocusHalfSize(source);
    focusMaterial->SetVector(ShaderProperties::kOffsets, Vector4(0.0f, internalBlurWidth, 0.1f, internalBlurWidth));
    Graphics::Blit(source, low1, focusMaterial, kFocusDownsamplePass);
    Graphics::Blit(low1, low2, focusMaterial, blurPass);
    focusMaterial->SetTexture(ShaderProperties::kLowResolutionTexture, low2);
    // WriteCoc may have left its foreground texture bound, and that texture is already released;
    // clearing the slot keeps the composite from sampling it.
    focusMaterial->SetTexture(ShaderProperties::kForegroundOverlapTexture, nullptr);
    // Converts the half-size blur width to full-size pixels: 1920 / 960 * 2 = 4. Dividing the real
    // widths stays right for odd sizes too.
    const float spread = static_cast<float>(source->get_width()) / static_cast<float>(low2->get_width()) * internalBlurWidth;
    focusMaterial->SetVector(ShaderProperties::kOffsets, Vector4(spread, spread, spread, spread));
    Graphics::Blit(source, destination, focusMaterial,
                   blurSampleCount == 2 ? kFocusFewTapCompositePass : kFocusDiscCompositePass);
    RenderTexture::ReleaseTemporary(low1);
    RenderTexture::ReleaseTemporary(low2);
}

// Leaves the result in `blurred` and overwrites `scratch`. The 1.5 offsets are fixed and don't
// follow the blur settings.
void DepthOfField::BlurBrightParts(RenderTexture* from, RenderTexture* blurred, RenderTexture* scratch)
{
    Graphics::Blit(from, blurred, focusMaterial, kFocusBrightPass);
    focusMaterial->SetVector(ShaderProperties::kOffsets, Vector4(0.0f, 1.5f, 0.0f, 1.5f));
    Graphics::Blit(blurred, scratch, focusMaterial, kFocusColourBlurPass);
    focusMaterial->SetVector(ShaderProperties::kOffsets, Vector4(1.5f, 0.0f, 0.0f, 1.5f));
    Graphics::Blit(scratch, blurred, focusMaterial, kFocusColourBlurPass);
}

// Blurs vertically into `scratch` and horizontally back into `circles`, then applies the result to
// `target`. Both working textures lose their old contents, so callers pass as `scratch` one they
// have finished reading.
void DepthOfField::ApplyForegroundBlur(RenderTexture* circles, RenderTexture* scratch, RenderTexture* target)
{
    const float width = internalBlurWidth * foregroundOverlap;
    focusMaterial->SetVector(ShaderProperties::kOffsets, Vector4(0.0f, width, 0.0f, width));
    Graphics::Blit(circles, scratch, focusMaterial, kFocusAxisBlurPass);
    focusMaterial->SetVector(ShaderProperties::kOffsets, Vector4(width, 0.0f, 0.0f, width));
    Graphics::Blit(scratch, circles, focusMaterial, kFocusAxisBlurPass);
    Graphics::Blit(circles, target, focusMaterial, kFocusForegroundApplyPass);
}

void DepthOfField::SetBokehParameters(RenderTexture* blurredColour, RenderTexture* foregroundCoc)
{
    bokehMaterial->SetTexture(ShaderProperties::kBlurredColourTexture, blurredColour);
    bokehMaterial->SetFloat(ShaderProperties::kSpawnHeuristic, spawnHeuristic);
    // The threshold is limited only in the value sent to the shader; the bokehThreshold setting
    // keeps what the user entered.
    bokehMaterial->SetVector(ShaderProperties::kBokehParameters,
                             Vector4(bokehScale, bokehIntensity, std::clamp(bokehThreshold, 0.005f, 4.0f), internalBlurWidth));
    bokehMaterial->SetTexture(ShaderProperties::kForegroundCocTexture, foregroundCoc);
}

// Draws one point per entry the append pass wrote to bokehPoints, on top of what `target` already
// holds. The append pass must have run earlier in the frame.
void DepthOfField::DrawBokehPoints(RenderTexture* target, int32_t pass)
{
    RenderTexture::SetActive(target);
    ComputeBuffer::CopyCount(bokehPoints, drawArguments, 0);
    bokehMaterial->SetBuffer(VelmirStringNew(ShaderProperties::kPointBuffer), bokehPoints);
    bokehMaterial->SetTexture(ShaderProperties::kMainTexture, bokehTexture);
    bokehMaterial->SetVector(ShaderProperties::kScreenParameters,
                             Vector4(1.0f / static_cast<float>(target->get_width()),
                                     1.0f / static_cast<float>(target->get_height()), internalBlurWidth, 0.0f));
    // Applies the material state to the draw that follows, so the buffer, texture and vector have
    // to be set before it.
    bokehMaterial->SetPass(pass);
    Graphics::DrawProceduralIndirect(kFocusPointTopology, drawArguments, 0);
}

// The `low` textures are full size here; only the two `super` textures are half size.
void DepthOfField::ScatterFullSize(RenderTexture* source, RenderTexture* destination)
{
    internalBlurWidth = std::max(internalBlurWidth, kFocusMinimumBlur);
    RenderTexture* low = FocusTemporary(source->get_width(), source->get_height(), source);
    RenderTexture* low2 = FocusTemporary(source->get_width(), source->get_height(), source);
    // No widening, since the foreground is blurred separately through ApplyForegroundBlur.
    WriteCoc(source, false);
    RenderTexture* super1 = FocusHalfSize(source);
    RenderTexture* super2 = FocusHalfSize(source);
    BlurBrightParts(source, super1, super2);
    // super2 has just served as scratch for BlurBrightParts and now takes the foreground circles.
    // Doing this any earlier would let the bright-part blur overwrite them.
    if (nearBlur)
        Graphics::Blit(source, super2, focusMaterial, kFocusForegroundCocPass);
    SetBokehParameters(super1, nearBlur ? super2 : nullptr);
    // Slot 1, because Direct3D 11 numbers random write targets together with render targets and
    // the blit's own target takes slot 0.
    Graphics::SetRandomWriteTarget(1, bokehPoints);
    Graphics::Blit(source, low, bokehMaterial, kBokehAppendPass);
    // The buffer has to be unbound for writing before DrawBokehPoints binds it for reading.
    Graphics::ClearRandomWriteTargets();
    if (nearBlur)
    {
        // super1 can serve as scratch because the append pass, the last reader of the blurred
        // colour, is done.
        ApplyForegroundBlur(super2, super1, low);
    }
    Graphics::Blit(low, low2, focusMaterial, kFocusCopyPass);
    focusMaterial->SetVector(ShaderProperties::kOffsets, Vector4(internalBlurWidth, 0.0f, 0.0f, internalBlurWidth));
    // Reuses the source image as the intermediate of the two box blurs. From here on it no longer
    // holds the picture.
    Graphics::Blit(low, source, focusMaterial, kFocusBoxBlurPass);
    focusMaterial->SetVector(ShaderProperties::kOffsets, Vector4(0.0f, internalBlurWidth, 0.0f, internalBlurWidth));
    Graphics::Blit(source, low2, focusMaterial, kFocusVerticalBoxPass);
    DrawBokehPoints(low2, kBokehFullSpritePass);
    Graphics::Blit(low2, destination);
    RenderTexture::ReleaseTemporary(low2);
    RenderTexture::ReleaseTemporary(super1);
    RenderTexture::ReleaseTemporary(super2);
    RenderTexture::ReleaseTemporary(low);
}

void DepthOfField::ScatterHalfSize(RenderTexture* source, RenderTexture* destination)
{
    RenderTexture* low = FocusHalfSize(source);
    RenderTexture* low2 = FocusHalfSize(source);
    WriteCoc(source, false);
    source->set_filterMode(kFocusLinearFilter);
    Graphics::Blit(source, low, focusMaterial, kFocusDownsamplePass);
    // Half of the half-size image: for a 1920-wide source, `low` is 960 wide and these are 480.
    RenderTexture* super1 = FocusHalfSize(low);
    RenderTexture* super2 = FocusHalfSize(low);
    BlurBrightParts(low, super1, super2);
    RenderTexture* low3 = nullptr;
    if (nearBlur)
    {
        low3 = FocusHalfSize(source);
        Graphics::Blit(source, low3, focusMaterial, kFocusForegroundCocPass);
    }
    SetBokehParameters(super1, low3);
    Graphics::SetRandomWriteTarget(1, bokehPoints);
    Graphics::Blit(low, low2, bokehMaterial, kBokehAppendPass);
    Graphics::ClearRandomWriteTargets();
    RenderTexture::ReleaseTemporary(super1);
    RenderTexture::ReleaseTemporary(super2);
    if (nearBlur)
    {
        // `low` is free as scratch: the append pass has read it and the box blur below overwrites
        // it. low3 keeps the blurred foreground circles for the final composite.
        ApplyForegroundBlur(low3, low, low2);
    }
    focusMaterial->SetVector(ShaderProperties::kOffsets, Vector4(internalBlurWidth, 0.0f, 0.0f, internalBlurWidth));
    Graphics::Blit(low2, low, focusMaterial, kFocusBoxBlurPass);
    focusMaterial->SetVector(ShaderProperties::kOffsets, Vector4(0.0f, internalBlurWidth, 0.0f, internalBlurWidth));
    Graphics::Blit(low, low2, focusMaterial, kFocusBoxBlurPass);
    // Sprites are drawn after the box blurs, so they stay sharp, and before the composite that
    // reads low2.
    DrawBokehPoints(low2, kBokehHalfSpritePass);
    focusMaterial->SetTexture(ShaderProperties::kLowResolutionTexture, low2);
    focusMaterial->SetTexture(ShaderProperties::kForegroundOverlapTexture, low3);
    const float spread = internalBlurWidth * static_cast<float>(source->get_width()) / static_cast<float>(low2->get_width());
    focusMaterial->SetVector(ShaderProperties::kOffsets, Vector4(spread, spread, spread, spread));
    Graphics::Blit(source, destination, focusMaterial, kFocusScatterCompositePass);
    // Null when nearBlur is off, hence the helper instead of a direct release.
    FocusRelease(low3);
    RenderTexture::ReleaseTemporary(low);
    RenderTexture::ReleaseTemporary(low2);
}

namespace
{
// A string literal can't be a template argument, so the menu path lives in a named array with
// static storage.
constexpr char kDepthOfFieldMenu[] = "Image Effects/Camera/Depth of Field (Lens Blur, Scatter, DX11)";
} // namespace

// Describes the C++ struct to the managed runtime: sizeof(D) gives the instance size and the
// member pointers tie each name to its field. A new managed field needs an entry here with a
// matching type. Values the effect works out or caches itself, such as the buffers and the camera,
// are registered as private.
VelmirClass* RegisterDepthOfField(VelmirImage* image, VelmirClass* base)
{
    const CoreModuleClasses& core = GetCoreModuleClasses();
    const EffectTypes t;
    using D = DepthOfField;
    const VelmirType* buffer = VelmirClassGetType(core.computeBuffer);
    VelmirClass* klass = AddEffectClass(image, "DepthOfField", base, sizeof(D));
    EffectClassBuilder<D>(klass)
        .Field("visualizeFocus", t.boolType, &D::visualizeFocus)
        .Field("focalLength", t.floatType, &D::focalLength)
        .Field("focalSize", t.floatType, &D::focalSize)
        .Field("aperture", t.floatType, &D::aperture)
        .Field("focalTransform", VelmirClassGetType(core.transform), &D::focalTransform)
        .Field("maxBlurSize", t.floatType, &D::maxBlurSize)
        .Field("highResolution", t.boolType, &D::highResolution)
        .Field("blurType", t.intType, &D::blurType)
        .Field("blurSampleCount", t.intType, &D::blurSampleCount)
        .Field("nearBlur", t.boolType, &D::nearBlur)
        .Field("foregroundOverlap", t.floatType, &D::foregroundOverlap)
        .Field("focusShader", t.shader, &D::focusShader)
        .PrivateField("focusMaterial", t.material, &D::focusMaterial)
        .Field("bokehShader", t.shader, &D::bokehShader)
        .PrivateField("bokehMaterial", t.material, &D::bokehMaterial)
        .Field("bokehThreshold", t.floatType, &D::bokehThreshold)
        .Field("spawnHeuristic", t.floatType, &D::spawnHeuristic)
        .Field("bokehTexture", t.texture, &D::bokehTexture)
        .Field("bokehScale", t.floatType, &D::bokehScale)
        .Field("bokehIntensity", t.floatType, &D::bokehIntensity)
        .PrivateField("focalDistance", t.floatType, &D::focalDistance)
        .PrivateField("drawArguments", buffer, &D::drawArguments)
        .PrivateField("bokehPoints", buffer, &D::bokehPoints)
        .PrivateField("internalBlurWidth", t.floatType, &D::internalBlurWidth)
        .PrivateField("focusCamera", VelmirClassGetType(core.camera), &D::focusCamera)
        .Constructor()
        .ResourceCheck()
        .Message<&D::OnEnable>("OnEnable")
        .Message<&D::OnDisable>("OnDisable")
        .RenderImage()
        .RequireCamera()
        .Menu<kDepthOfFieldMenu>();
    return klass;
}
} // namespace KorvaEngine::ImageEffects
