// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Camera/ImageFilters.h"

#include <algorithm>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Blit.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraStacks.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/GfxDevice/TextureFormat.h"
#include "Runtime/Graphics/Textures/RenderBufferManager.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/ScriptComponents/ScriptAssetCache.h"
#include "Runtime/ScriptComponents/ScriptBehaviour.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingCall.h"
#include "Runtime/Scripting/ScriptingWrapper.h"

namespace
{
// Keeps each camera's image filters in order and runs them as a chain of full-screen passes.
// Scripts enter through the hooks installed at the end, which turn a script into a filter record
// and add it to the camera on the same game object. While rendering, the opaque and main lists go
// separately through RenderImageFilters, which hands each filter's output to the next as its
// input. Intermediate textures are temporaries from the render buffer manager and are released as
// soon as the next filter has read them; the source and destination belong to the caller.
constexpr uint32_t kFilterBlitFlags = 1;
constexpr uint32_t kFilterBlitKeepViewport = 5;
constexpr int kFilterArrayDimension = 5;

// Returns -1 for a null component or one without a game object, which sorts such a filter ahead of
// others of its kind.
int FilterComponentIndex(const Component* component)
{
    const GameObject* object = component != nullptr ? component->GetGameObjectPtr() : nullptr;
    return object != nullptr ? object->GetComponentIndex(component) : -1;
}

// Kind and the LDR flag are left out, so a filter can be found again even if those have changed or
// are not known to the caller.
bool SameFilter(const ImageFilter& a, const ImageFilter& b)
{
    return a.target == b.target && a.callback == b.callback;
}

void RemoveFrom(dynamic_array<ImageFilter>& list, const ImageFilter& filter)
{
    list.erase(std::remove_if(list.begin(), list.end(), [&](const ImageFilter& entry) { return SameFilter(entry, filter); }),
               list.end());
}

RenderTexture* FilterTempNamed(RenderTexture* texture)
{
    if (texture != nullptr)
        texture->SetName("ImageEffects Temp");
    return texture;
}

// A camera-size temporary of the camera target format for `hdr`.
RenderTexture* FilterCameraSizeTemp(bool hdr)
{
    return FilterTempNamed(GetRenderBufferManager().GetTempBufferWithVolumeDepth(
        -1, -1, 1, 0, GetCameraTargetColorFormat(hdr, false, 1), 0, 0, 1, 0));
}

// A temporary with the reference's description: one sample, no depth, the camera target format for `hdr`.
RenderTexture* FilterTempLike(const RenderTexture& reference, bool hdr, bool clearDynamicScale, bool linearSRGB)
{
    // Starting from the reference's description keeps its size and other settings through the
    // chain; only the fields changed below differ.
    RenderTextureDesc desc = reference.GetRenderTextureDesc();
    desc.msaaSamples = 1;
    desc.depthBufferBits = 0;
    desc.colorFormat = GetCameraTargetColorFormat(hdr, false, 1);
    if (clearDynamicScale)
        desc.flags &= ~static_cast<uint32_t>(kRTFlagDynamicScale);
    if (linearSRGB)
        desc.flags |= kRTFlagSRGB;
    return FilterTempNamed(GetRenderBufferManager().GetTempBufferFromDesc(desc));
}

// Before a filter or a copy writes the texture: its surfaces exist and its old colour need not be kept.
void PrepareFilterTarget(RenderTexture* texture)
{
    // A null texture stands for the back buffer, which has nothing to create or discard here.
    if (texture == nullptr)
        return;
    // Discarding needs existing surfaces, so a texture that could not be created is left alone.
    if (!texture->Create() && !texture->IsCreated())
        return;
    RenderTexture::DiscardContents(texture, true, false);
}

void FilterCopy(ShaderGlobalContext& context, RenderTexture* source, RenderTexture* destination, CameraStackRenderingState* stack)
{
    PrepareFilterTarget(destination);
    const int slice = destination != nullptr && destination->GetDimension() == kFilterArrayDimension ? -1 : 0;
    // For the last camera of a stack the copy is limited to that camera's screen rectangle,
    // leaving the rest of the destination untouched. Passing a null stack makes the copy cover the
    // whole destination.
    Camera* last = stack != nullptr && stack->IsLastCamera() ? stack->GetCurrentCamera() : nullptr;
    if (destination != nullptr && last != nullptr)
    {
        GfxDevice& device = GetGfxDevice();
        const RectInt previous = device.GetViewport();
        const RectT<int> rect = last->GetScreenViewportRectInt();
        device.SetViewport(RectInt{rect.x, rect.y, rect.width, rect.height});
        BlitTexture(context, source, destination, slice, Vector2f(1, 1), Vector2f(0, 0), kFilterBlitKeepViewport);
        // The viewport is device state shared with later draws, so the earlier one is put back.
        device.SetViewport(previous);
        return;
    }
    BlitTexture(context, source, destination, slice, Vector2f(1, 1), Vector2f(0, 0), kFilterBlitFlags);
}

// The source is never released here because the chain did not allocate it. Passing null as source
// releases any non-null texture.
void ReleaseFilterTemp(RenderTexture* texture, RenderTexture* source)
{
    if (texture != nullptr && texture != source)
        GetRenderBufferManager().ReleaseTempBuffer(texture);
}
} // namespace

void ImageFilterLists::Add(const ImageFilter& filter)
{
    // Removing first prevents duplicates and also moves a filter between the two lists when its
    // kind has changed.
    Remove(filter);
    dynamic_array<ImageFilter>& list = filter.kind == kImageFilterOpaque ? opaque : main;
    const int index = FilterComponentIndex(filter.target);
    size_t position = 0;
    // Searches from the back for the last entry that belongs before the new one and inserts after
    // it; if there is none, position stays 0. With the same kind at component indices 1 and 3, a
    // filter at index 2 lands at position 1. Equal indices keep the order of adding. Indices are
    // compared only now, so moving components later does not sort the list again.
    for (size_t i = list.size(); i > 0; --i)
    {
        const ImageFilter& entry = list[i - 1];
        if (entry.kind < filter.kind || (entry.kind == filter.kind && FilterComponentIndex(entry.target) <= index))
        {
            position = i;
            break;
        }
    }
    list.insert(list.begin() + position, filter);
}

void ImageFilterLists::Remove(const ImageFilter& filter)
{
    // Both lists are searched because the given kind may not be the one the filter was added with.
    RemoveFrom(opaque, filter);
    RemoveFrom(main, filter);
}

// With source S, destination D and three filters, the passes are S to T0, T0 to T1 and T1 to D,
// with T0 and T1 released after being read. The stack is used only for the plain copy made when
// there are no filters.
void RenderImageFilters(ShaderGlobalContext& context, const dynamic_array<ImageFilter>& filters, RenderTexture* source,
                        RenderTexture* destination, CameraStackRenderingState* stack)
{
    if (GetGraphicsCaps().npotRenderTextureSupport <= 0)
        return;
    if (filters.empty())
    {
        // With one texture as both source and destination, the image is already in place.
        if (source != destination)
            FilterCopy(context, source, destination, stack);
        return;
    }
    bool hdr = source != nullptr && IsHDRRenderTextureFormat(source->GetColorFormat());
    const bool linear = GetActiveColorSpace() == 1;
    RenderTexture* current = source;
    // A leading after-scale filter must read a camera-size image, so the source is copied into one
    // first. A single filter working in place skips this, as the temporary at the end of the chain
    // serves it instead.
    if (filters[0].kind == kImageFilterAfterScale && !(source == destination && filters.size() == 1))
    {
        RenderTexture* copy = FilterCameraSizeTemp(hdr);
        PrepareFilterTarget(copy);
        BlitTexture(context, source, copy, 0, Vector2f(1, 1), Vector2f(0, 0), kFilterBlitFlags);
        current = copy;
    }
    for (size_t i = 0; i + 1 < filters.size(); ++i)
    {
        const ImageFilter& filter = filters[i];
        // Cleared before the output is allocated, so this filter already writes to an LDR texture
        // and so do the temporaries after it.
        if (filter.transformsToLDR)
            hdr = false;
        const bool nextAfterScale = filters[i + 1].kind == kImageFilterAfterScale;
        RenderTexture* output =
            current != nullptr ? FilterTempLike(*current, hdr, nextAfterScale, linear) : FilterCameraSizeTemp(hdr);
        PrepareFilterTarget(output);
        filter.callback(filter.target, current, output);
        // Only now is the input free: the filter has just read it. The caller's source passes
        // through here unreleased.
        ReleaseFilterTemp(current, source);
        current = output;
    }
    const ImageFilter& last = filters.back();
    RenderTexture* output = destination;
    // A filter cannot read and write the same texture, so the result goes to a temporary and is
    // copied back. This happens only when no earlier pass has moved the image elsewhere; with two
    // or more filters the last one writes the destination directly.
    const bool throughTemp = current == destination;
    if (throughTemp)
        output = destination != nullptr ? FilterTempLike(*destination, hdr, last.kind == kImageFilterAfterScale, false)
                                        : FilterCameraSizeTemp(hdr);
    PrepareFilterTarget(output);
    last.callback(last.target, current, output);
    ReleaseFilterTemp(current, source);
    if (throughTemp)
    {
        // The null stack makes the copy cover the whole destination instead of the last camera's
        // rectangle.
        FilterCopy(context, output, destination, nullptr);
        ReleaseFilterTemp(output, nullptr);
    }
}

RenderTexture* RenderOpaqueImageFilters(const ImageFilterLists& lists, CameraStackRenderingState& stack)
{
    if (ShaderGlobalContext* context = GetShaderGlobalContext())
    {
        RenderTexture* target = stack.GetImageEffectTarget(true);
        // The target is both source and destination, so the filters work in place and an empty
        // list costs nothing.
        RenderImageFilters(*context, lists.opaque, target, target, &stack);
    }
    return stack.GetCurrentTarget();
}

RenderTexture* RenderAllImageFilters(const ImageFilterLists& lists, CameraStackRenderingState& stack)
{
    if (ShaderGlobalContext* context = GetShaderGlobalContext())
        RenderImageFilters(*context, lists.main, stack.GetImageEffectTarget(true), stack.GetImageEffectTarget(false), &stack);
    // Read after the filters have run. Without a shader context the filters are skipped, but the
    // caller still gets a target.
    return stack.IsLastCamera() ? stack.GetCameraTarget() : stack.GetCurrentTarget();
}

void Camera::AddImageFilter(const ImageFilter& filter)
{
    // The lists live in the render loop, so m_RenderLoop must exist before a filter is added,
    // removed or read.
    m_RenderLoop->imageFilters.Add(filter);
}

void Camera::RemoveImageFilter(const ImageFilter& filter)
{
    m_RenderLoop->imageFilters.Remove(filter);
}

const ImageFilterLists& Camera::GetImageFilters() const
{
    return m_RenderLoop->imageFilters;
}

namespace
{
// Calls the script's image-processing message with the two textures' wrappers (null: the back buffer); a raised
// exception is logged with the script as context.
void InvokeScriptImageFilter(Component* target, RenderTexture* source, RenderTexture* destination)
{
    // The cast is unchecked: this callback may only be paired with a ScriptBehaviour target, as
    // ScriptImageFilterOf does.
    auto& script = static_cast<ScriptBehaviour&>(*target);
    ScriptingMethodPtr method = script.GetMethod(kSlotOnRenderImage);
    if (method == nullptr || script.GetInstance() == nullptr)
        return;
    ScriptingCall call(script.GetInstance(), method);
    call.SetLogContext(script.GetInstanceID());
    call.AddObject(GetOrCreateScriptingWrapper(source));
    call.AddObject(GetOrCreateScriptingWrapper(destination));
    ScriptingExceptionPtr exception = nullptr;
    // The exception is kept local, so a script that throws does not stop the filters after it.
    call.Invoke(&exception);
}

bool ScriptFilterHasAttribute(ScriptingMethodPtr method, ScriptingClassPtr attribute)
{
    return attribute != nullptr && ScriptingMethodHasAttribute(method, attribute);
}

ImageFilter ScriptImageFilterOf(ScriptBehaviour& script)
{
    ScriptingMethodPtr method = script.GetMethod(kSlotOnRenderImage);
    const CoreScriptingClasses& classes = GetCoreScriptingClasses();
    int32_t kind = kImageFilterDefault;
    // The opaque attribute is tested first and wins when a method carries both.
    if (ScriptFilterHasAttribute(method, classes.imageEffectOpaque))
        kind = kImageFilterOpaque;
    else if (ScriptFilterHasAttribute(method, classes.imageEffectAfterScale))
        kind = kImageFilterAfterScale;
    return ImageFilter{&script, &InvokeScriptImageFilter, ScriptFilterHasAttribute(method, classes.imageEffectTransformsToLDR),
                       kind};
}

// Null without a game object or without a camera on it; adding and removing then do nothing.
Camera* ScriptFilterCamera(ScriptBehaviour& script)
{
    GameObject* object = script.GetGameObjectPtr();
    Component* camera = object != nullptr ? object->FindComponentOfType(TypeOf<Camera>()) : nullptr;
    return static_cast<Camera*>(camera);
}

void AddScriptImageFilter(ScriptBehaviour& script)
{
    if (Camera* camera = ScriptFilterCamera(script))
        camera->AddImageFilter(ScriptImageFilterOf(script));
}

void RemoveScriptImageFilter(ScriptBehaviour& script)
{
    if (Camera* camera = ScriptFilterCamera(script))
        camera->RemoveImageFilter(ImageFilter{&script, &InvokeScriptImageFilter, false, kImageFilterDefault});
}

// Its address is handed out on installation, so it must have static lifetime.
const ScriptImageFilterHooks kScriptImageFilterHooks = {&AddScriptImageFilter, &RemoveScriptImageFilter};
} // namespace

void InstallScriptImageFilters()
{
    SetScriptImageFilterHooks(&kScriptImageFilterHooks);
}

void RemoveScriptImageFilters()
{
    // Stops further calls through the hooks; filters already in a camera's lists stay there.
    SetScriptImageFilterHooks(nullptr);
}
