// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Graphics/Textures/RenderTextureBindings.h"

#include <atomic>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Textures/RenderBufferManager.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "Runtime/Scripting/ScriptingBindingConventions.h"
#include "Runtime/Scripting/ScriptingBindings.h"
#include "Runtime/Scripting/ScriptingWrapper.h"

namespace
{
constexpr int32_t kScriptRenderTextureAwakeMode = 4;

// Render textures given as explicit first argument are checked like a self.
RenderTexture& Self(ScriptingObjectPtr self)
{
    return ScriptingGetSelf<RenderTexture>(self);
}

// Null for a null argument and also for an object of another type, so callers can't tell the two
// apart. The type test has to come before the static_cast, which checks nothing itself.
RenderTexture* Optional(ScriptingObjectPtr argument)
{
    Object* object = ScriptingGetObjectArgument(argument);
    return object != nullptr && object->Is<RenderTexture>() ? static_cast<RenderTexture*>(object) : nullptr;
}

// The returned pointer can be dropped because CreateScriptRenderTexture has already attached
// `managed` to the new texture.
void RenderTexture_Internal_Create(ScriptingObjectPtr managed)
{
    CreateScriptRenderTexture(managed);
}
int32_t RenderTexture_get_width(ScriptingObjectPtr self)
{
    return Self(self).GetWidth();
}
int32_t RenderTexture_get_height(ScriptingObjectPtr self)
{
    return Self(self).GetHeight();
}
void RenderTexture_set_width(ScriptingObjectPtr self, int32_t width)
{
    Self(self).SetWidth(width);
}
void RenderTexture_set_height(ScriptingObjectPtr self, int32_t height)
{
    Self(self).SetHeight(height);
}
// Reads the resolved format, which is held apart from the descriptor's colorFormat. A script that
// set 7 or 9 may therefore read back a different number.
int32_t RenderTexture_get_format(ScriptingObjectPtr self)
{
    return Self(self).GetResolvedColorFormat();
}
void RenderTexture_set_format(ScriptingObjectPtr self, int32_t format)
{
    Self(self).SetColorFormat(format);
}
// Takes bits, while the texture stores a depth format: 24 from a script is recorded as 2.
void RenderTexture_set_depth(ScriptingObjectPtr self, int32_t bits)
{
    Self(self).SetDepthFormat(DepthFormatFromBits(bits));
}
void RenderTexture_SetSRGBReadWrite(ScriptingObjectPtr self, bool sRGB)
{
    Self(self).SetSRGBReadWrite(sRGB);
}

void RenderTexture_SetActive(ScriptingObjectPtr texture)
{
    // Binds mip 0 and slice 0 with no binding flags. Null selects the back buffer, and since
    // kRTBindKeepViewport is not set, the viewport is then replaced too.
    RenderTexture::SetActive(Optional(texture), 0, -1, 0, 0);
}

// Uses Optional rather than Self, so a null texture gives the buffer with ID 0 and no surface.
void RenderTexture_GetColorBuffer_Injected(ScriptingObjectPtr self, ScriptingRenderBuffer* out)
{
    *out = GetScriptRenderBuffer(Optional(self), false);
}
void RenderTexture_GetDepthBuffer_Injected(ScriptingObjectPtr self, ScriptingRenderBuffer* out)
{
    *out = GetScriptRenderBuffer(Optional(self), true);
}

// Works on the surfaces that exist now and creates none. For a texture that isn't created all
// three pointers are null and the call has no effect.
void RenderTexture_MarkRestoreExpected(ScriptingObjectPtr self)
{
    RenderTexture& texture = Self(self);
    GfxDevice& device = GetGfxDevice();
    for (RenderSurfaceBase* surface : {texture.GetColorSurface(), texture.GetDepthSurface(), texture.GetResolvedColorSurface()})
    {
        if (surface != nullptr)
            device.MarkSurfaceUnresolved(surface);
    }
}

void RenderTexture_INTERNAL_CALL_SetRenderTextureDescriptor(ScriptingObjectPtr self, const RenderTextureDesc* desc)
{
    RenderTexture& texture = Self(self);
    if (desc == nullptr)
        RaiseArgumentNullException("desc");
    // The descriptor brings its own flags word, so the script flag is set after it. In the other
    // order the descriptor could decide that bit.
    texture.SetRenderTextureDesc(*desc);
    texture.SetCreationFlag(kRTFlagCreatedFromScript, true);
}

// A null `out` is ignored, though `self` is still checked first. After a creation the values can
// differ from those the script set, because validation writes its corrections into the descriptor.
void RenderTexture_INTERNAL_CALL_GetDescriptor(ScriptingObjectPtr self, RenderTextureDesc* out)
{
    RenderTexture& texture = Self(self);
    if (out != nullptr)
        *out = texture.GetRenderTextureDesc();
}

// Temporaries come from the engine's pool; the script's descriptor is copied.
ScriptingObjectPtr RenderTexture_INTERNAL_CALL_GetTemporary_Internal(const RenderTextureDesc* desc)
{
    if (desc == nullptr)
        RaiseArgumentNullException("desc");
    return GetOrCreateScriptingWrapper(GetRenderBufferManager().GetTempBufferFromDesc(*desc));
}

// Null and objects of another type both reach the pool as null.
void RenderTexture_ReleaseTemporary(ScriptingObjectPtr temp)
{
    GetRenderBufferManager().ReleaseTempBuffer(Optional(temp));
}

// The casts discard the signatures, so the compiler can't notice when a function's parameters stop
// matching its script declaration. Change both together, along with the name string.
const ScriptingBinding kRenderTextureBindings[] = {
    {"KorvaEngine.RenderTexture::Internal_Create", reinterpret_cast<const void*>(&RenderTexture_Internal_Create)},
    {"KorvaEngine.RenderTexture::get_width", reinterpret_cast<const void*>(&RenderTexture_get_width)},
    {"KorvaEngine.RenderTexture::get_height", reinterpret_cast<const void*>(&RenderTexture_get_height)},
    {"KorvaEngine.RenderTexture::set_width", reinterpret_cast<const void*>(&RenderTexture_set_width)},
    {"KorvaEngine.RenderTexture::set_height", reinterpret_cast<const void*>(&RenderTexture_set_height)},
    {"KorvaEngine.RenderTexture::get_format", reinterpret_cast<const void*>(&RenderTexture_get_format)},
    {"KorvaEngine.RenderTexture::set_format", reinterpret_cast<const void*>(&RenderTexture_set_format)},
    {"KorvaEngine.RenderTexture::set_depth", reinterpret_cast<const void*>(&RenderTexture_set_depth)},
    {"KorvaEngine.RenderTexture::SetSRGBReadWrite", reinterpret_cast<const void*>(&RenderTexture_SetSRGBReadWrite)},
    {"KorvaEngine.RenderTexture::SetActive", reinterpret_cast<const void*>(&RenderTexture_SetActive)},
    {"KorvaEngine.RenderTexture::GetColorBuffer_Injected", reinterpret_cast<const void*>(&RenderTexture_GetColorBuffer_Injected)},
    {"KorvaEngine.RenderTexture::GetDepthBuffer_Injected", reinterpret_cast<const void*>(&RenderTexture_GetDepthBuffer_Injected)},
    {"KorvaEngine.RenderTexture::MarkRestoreExpected", reinterpret_cast<const void*>(&RenderTexture_MarkRestoreExpected)},
    {"KorvaEngine.RenderTexture::INTERNAL_CALL_SetRenderTextureDescriptor",
     reinterpret_cast<const void*>(&RenderTexture_INTERNAL_CALL_SetRenderTextureDescriptor)},
    {"KorvaEngine.RenderTexture::INTERNAL_CALL_GetDescriptor",
     reinterpret_cast<const void*>(&RenderTexture_INTERNAL_CALL_GetDescriptor)},
    {"KorvaEngine.RenderTexture::INTERNAL_CALL_GetTemporary_Internal",
     reinterpret_cast<const void*>(&RenderTexture_INTERNAL_CALL_GetTemporary_Internal)},
    {"KorvaEngine.RenderTexture::ReleaseTemporary", reinterpret_cast<const void*>(&RenderTexture_ReleaseTemporary)},
};

// Null until SetRenderTargetActivation stores a function. The constant initialiser makes it
// readable even during static initialisation.
std::atomic<RenderTargetActivation> s_RenderTargetActivation{nullptr};
} // namespace

void SetRenderTargetActivation(RenderTargetActivation activation)
{
    s_RenderTargetActivation.store(activation);
}

// The hook is loaded once into a local, so the test and the call use the same pointer even if
// another is stored in between. Without a hook the setup goes straight to the device and
// `renderTextureIDs` is not used.
void ActivateScriptRenderTargetSetup(const RenderTargetSetup& setup, const int32_t* renderTextureIDs)
{
    if (RenderTargetActivation activation = s_RenderTargetActivation.load(); activation != nullptr)
        activation(setup, renderTextureIDs);
    else
        GetGfxDevice().SetRenderTargets(setup);
}

// The ID is registered and the wrapper attached before AwakeAfterLoad, so the texture awakes with
// both in place. A null `managed` gives a texture without a wrapper. No Create call is made here,
// so size and format can still be set afterwards.
RenderTexture* CreateScriptRenderTexture(ScriptingObjectPtr managed)
{
    RenderTexture* texture = KORVA_NEW(RenderTexture, kMemTexture)(kMemTexture);
    Object::AllocateAndRegisterInstanceID(texture);
    texture->SetCreationFlag(kRTFlagCreatedFromScript, true);
    texture->Reset();
    if (managed != nullptr)
        AttachScriptingWrapper(managed, texture);
    texture->AwakeAfterLoad(kScriptRenderTextureAwakeMode);
    return texture;
}

ScriptingRenderBuffer GetScriptRenderBuffer(RenderTexture* texture, bool depth)
{
    if (texture == nullptr)
        return ScriptingRenderBuffer{0, nullptr};
    // The result is ignored: after a failed creation the buffer has the texture's ID but a null
    // surface, so a non-zero ID doesn't prove there is one. Asking for a buffer also creates the
    // texture, after which setters that would change its surfaces are refused.
    texture->Create();
    return ScriptingRenderBuffer{texture->GetInstanceID(), depth ? texture->GetDepthSurface() : texture->GetColorSurface()};
}

// Rounds up to the next format: 0 and negative values give 0, 1 to 16 give 1, and everything
// above, such as 24 or 32, gives 2.
int DepthFormatFromBits(int bits)
{
    if (bits <= 0)
        return 0;
    return bits <= 16 ? 1 : 2;
}

// Until this has run, ActivateScriptRenderTargetSetup takes its device fallback unless another
// hook was installed.
void RegisterRenderTextureBindings()
{
    RegisterBindings(kRenderTextureBindings);
    // The script render-target functions (GraphicsBindings) bind render textures through this.
    SetRenderTargetActivation(&ActivateScriptRenderTargets);
}
