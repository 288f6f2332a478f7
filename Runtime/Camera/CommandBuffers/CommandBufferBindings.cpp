// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Camera/CommandBuffers/CommandBufferBindings.h"

#include <cstdint>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CommandBuffers/RenderingCommandBuffer.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "Runtime/Scripting/ScriptingBindingConventions.h"
#include "Runtime/Scripting/ScriptingBindings.h"

namespace
{
// Unwraps the managed command buffer to the native object that its pointer field holds. The
// CommandBuffer bindings that record into, read or release a buffer reach it through here, so the
// pointer must have been filled by InitBuffer and not yet given up by ReleaseBuffer.
RenderingCommandBuffer& CommandBufferSelf(ScriptingObjectPtr self)
{
    return ScriptingGetNativeSelf<RenderingCommandBuffer>(self);
}

// A managed identifier: 0 with a property id names a temporary of the buffer, anything else a built-in target.
RenderTargetIdentifier CommandBufferIdentifier(int32_t type, int32_t nameID)
{
    if (type == 0)
        return RenderTargetIdentifier{-1, kRenderTargetTemporary, nameID};
    return RenderTargetIdentifier{-1, type, -1};
}

// Creates the native buffer and hands its raw pointer back for the managed object to store. The
// self argument goes unused because the object has no native side to unwrap yet.
void* CommandBuffer_InitBuffer(ScriptingObjectPtr self)
{
    (void)self;
    return NewRenderingCommandBuffer(kMemRenderer);
}

// Gives up the one reference that the managed object owns. The pointer value in the managed field
// is not changed here, so the managed side must drop it and must not release a second time.
void CommandBuffer_ReleaseBuffer(ScriptingObjectPtr self)
{
    CommandBufferSelf(self).Release();
}

ScriptingStringPtr CommandBuffer_GetName(ScriptingObjectPtr self)
{
    return ScriptingStringNew(CommandBufferSelf(self).GetName().c_str());
}

void CommandBuffer_SetName(ScriptingObjectPtr self, ScriptingStringPtr value)
{
    // Converts the managed string to a core string first; the temporary returned by ToCoreString
    // lives until the end of the full statement, so its c_str stays valid during the SetName call.
    ScriptingStringArgument name(value);
    CommandBufferSelf(self).SetName(name.ToCoreString().c_str());
}

// Reports the length of the encoded command stream only, narrowed to the 32-bit integer of the
// managed property. Textures, materials and property blocks that the buffer refers to are not
// counted.
int32_t CommandBuffer_GetSizeInBytes(ScriptingObjectPtr self)
{
    return static_cast<int32_t>(CommandBufferSelf(self).GetStream().m_Size);
}

void CommandBuffer_Clear(ScriptingObjectPtr self)
{
    CommandBufferSelf(self).Clear();
}

// Records a request for a temporary under a property id; the texture itself is taken from the pool
// when the stream runs. Only size, depth and filter come from the script, and the other
// description fields are fixed here.
void CommandBuffer_GetTemporaryRT(ScriptingObjectPtr self, int32_t nameID, int32_t width, int32_t height, int32_t depthBuffer,
                                  int32_t filter)
{
    RenderingCommandBuffer& buffer = CommandBufferSelf(self);
    // Value initialisation zeroes the fields that are not assigned below, so the description
    // recorded in the stream holds no indeterminate values.
    RenderTextureDesc desc{};
    desc.width = width;
    desc.height = height;
    desc.msaaSamples = 1;
    desc.volumeDepth = 1;
    desc.colorFormat = 7; // the device's default colour format
    // Maps a requested bit count to the code the description stores, rounding down to the nearest
    // supported step: 32 and 24 give 2, 23 and 16 give 1, and 15 or 0 give 0.
    desc.depthBufferBits = depthBuffer >= 24 ? 2 : depthBuffer >= 16 ? 1 : 0;
    desc.dimension = 2;
    desc.flags = kRTFlagCreatedFromScript;
    buffer.GetTemporaryRT(nameID, desc, filter);
}

void CommandBuffer_ReleaseTemporaryRT(ScriptingObjectPtr self, int32_t nameID)
{
    CommandBufferSelf(self).ReleaseTemporaryRT(nameID);
}

void CommandBuffer_SetGlobalFloat(ScriptingObjectPtr self, int32_t nameID, float value)
{
    CommandBufferSelf(self).SetGlobalFloat(nameID, value);
}

void CommandBuffer_SetGlobalVector(ScriptingObjectPtr self, int32_t nameID, const float* value)
{
    CommandBufferSelf(self).SetGlobalVector(nameID, value);
}

void CommandBuffer_SetGlobalTexture(ScriptingObjectPtr self, int32_t nameID, int32_t type, int32_t textureNameID)
{
    CommandBufferSelf(self).SetGlobalTexture(nameID, CommandBufferIdentifier(type, textureNameID));
}

void CommandBuffer_ClearRenderTarget(ScriptingObjectPtr self, bool clearDepth, bool clearColor, const float* color, float depth)
{
    // Depth clears take the stencil along, as camera clears do.
    const uint32_t flags = (clearColor ? 1u : 0u) | (clearDepth ? 6u : 0u);
    // The flags come to 7 when both clears are asked for, 6 for depth alone, 1 for colour alone
    // and 0 for neither.
    CommandBufferSelf(self).ClearRenderTarget(flags, color, depth, 0);
}

void CommandBuffer_SetRenderTarget(ScriptingObjectPtr self, int32_t type, int32_t nameID)
{
    CommandBufferSelf(self).SetRenderTarget(CommandBufferIdentifier(type, nameID));
}

void CommandBuffer_Blit(ScriptingObjectPtr self, int32_t sourceType, int32_t sourceName, int32_t destinationType,
                        int32_t destinationName)
{
    // Source and destination are each a type and name pair from the managed side, turned into
    // identifiers separately, so a temporary can be copied to a built-in target and the other way
    // round.
    CommandBufferSelf(self).Blit(CommandBufferIdentifier(sourceType, sourceName),
                                 CommandBufferIdentifier(destinationType, destinationName));
}

// The instance ID of a required object argument: ArgumentNullException naming the parameter for null.
int32_t CommandBufferObjectArgument(ScriptingObjectPtr argument, const char* parameterName)
{
    // The null check must come first: it raises the exception with the parameter's name, before
    // the object is unwrapped for its instance ID.
    ScriptingCheckArgumentNotNull(argument, parameterName);
    return ScriptingGetRequiredObjectArgument(argument).GetInstanceID();
}

void CommandBuffer_DrawRenderer(ScriptingObjectPtr self, ScriptingObjectPtr renderer, ScriptingObjectPtr material,
                                int32_t subMesh, int32_t pass)
{
    // Both arguments are checked before anything is recorded, so a null renderer or material
    // raises its exception and leaves the stream as it was. Only instance IDs are recorded, and
    // the objects are looked up again at execution.
    const int32_t rendererID = CommandBufferObjectArgument(renderer, "renderer");
    const int32_t materialID = CommandBufferObjectArgument(material, "material");
    CommandBufferSelf(self).DrawRenderer(rendererID, materialID, subMesh, pass);
}

void CommandBuffer_DrawMesh(ScriptingObjectPtr self, ScriptingObjectPtr mesh, const float* matrix, ScriptingObjectPtr material,
                            int32_t subMesh, int32_t pass)
{
    const int32_t meshID = CommandBufferObjectArgument(mesh, "mesh");
    const int32_t materialID = CommandBufferObjectArgument(material, "material");
    // The last argument is the property block, which this binding does not offer, so the mesh is
    // drawn with the material's own properties.
    CommandBufferSelf(self).DrawMesh(meshID, matrix, materialID, subMesh, pass, nullptr);
}

// Unwraps a command buffer that is passed as an argument rather than as self. It cannot go through
// CommandBufferObjectArgument, which yields an instance ID, because the camera needs the native
// buffer itself; null raises ArgumentNullException naming the parameter.
RenderingCommandBuffer& CommandBufferArgument(ScriptingObjectPtr buffer)
{
    ScriptingCheckArgumentNotNull(buffer, "buffer");
    return ScriptingGetNativeSelf<RenderingCommandBuffer>(buffer);
}

void Camera_AddCommandBuffer(ScriptingObjectPtr self, int32_t event, ScriptingObjectPtr buffer)
{
    Camera& camera = ScriptingGetSelf<Camera>(self);
    // The camera is unwrapped before the buffer argument is checked, so when both are bad the
    // camera's error is the one raised. The event number is passed on unchecked by this binding.
    camera.AddCommandBuffer(event, &CommandBufferArgument(buffer));
}

void Camera_RemoveCommandBuffer(ScriptingObjectPtr self, int32_t event, ScriptingObjectPtr buffer)
{
    Camera& camera = ScriptingGetSelf<Camera>(self);
    camera.RemoveCommandBuffer(event, &CommandBufferArgument(buffer));
}

void Camera_RemoveCommandBuffers(ScriptingObjectPtr self, int32_t event)
{
    ScriptingGetSelf<Camera>(self).RemoveCommandBuffers(event);
}

void Camera_RemoveAllCommandBuffers(ScriptingObjectPtr self)
{
    ScriptingGetSelf<Camera>(self).RemoveAllCommandBuffers();
}

int32_t Camera_GetCommandBufferCount(ScriptingObjectPtr self)
{
    return ScriptingGetSelf<Camera>(self).GetCommandBufferCount();
}
} // namespace

// Connects the functions above to the managed methods by their full names. A name must match its
// managed declaration exactly, and the managed parameter list must match the function's, in order
// and type.
void RegisterCommandBufferBindings()
{
    struct Entry
    {
        const char* name;
        // The function's type is erased here, so a changed signature still compiles in the table
        // below; the managed declaration has to be changed together with it.
        const void* function;
    };
    static const Entry entries[] = {
        {"KorvaEngine.Rendering.CommandBuffer::InitBuffer", reinterpret_cast<const void*>(&CommandBuffer_InitBuffer)},
        {"KorvaEngine.Rendering.CommandBuffer::ReleaseBuffer", reinterpret_cast<const void*>(&CommandBuffer_ReleaseBuffer)},
        {"KorvaEngine.Rendering.CommandBuffer::get_name", reinterpret_cast<const void*>(&CommandBuffer_GetName)},
        {"KorvaEngine.Rendering.CommandBuffer::set_name", reinterpret_cast<const void*>(&CommandBuffer_SetName)},
        {"KorvaEngine.Rendering.CommandBuffer::get_sizeInBytes", reinterpret_cast<const void*>(&CommandBuffer_GetSizeInBytes)},
        {"KorvaEngine.Rendering.CommandBuffer::Clear", reinterpret_cast<const void*>(&CommandBuffer_Clear)},
        {"KorvaEngine.Rendering.CommandBuffer::GetTemporaryRT", reinterpret_cast<const void*>(&CommandBuffer_GetTemporaryRT)},
        {"KorvaEngine.Rendering.CommandBuffer::ReleaseTemporaryRT",
         reinterpret_cast<const void*>(&CommandBuffer_ReleaseTemporaryRT)},
        {"KorvaEngine.Rendering.CommandBuffer::SetGlobalFloat", reinterpret_cast<const void*>(&CommandBuffer_SetGlobalFloat)},
        {"KorvaEngine.Rendering.CommandBuffer::SetGlobalVector_Injected",
         reinterpret_cast<const void*>(&CommandBuffer_SetGlobalVector)},
        {"KorvaEngine.Rendering.CommandBuffer::SetGlobalTexture_Impl",
         reinterpret_cast<const void*>(&CommandBuffer_SetGlobalTexture)},
        {"KorvaEngine.Rendering.CommandBuffer::ClearRenderTarget_Injected",
         reinterpret_cast<const void*>(&CommandBuffer_ClearRenderTarget)},
        {"KorvaEngine.Rendering.CommandBuffer::SetRenderTarget_Impl",
         reinterpret_cast<const void*>(&CommandBuffer_SetRenderTarget)},
        {"KorvaEngine.Rendering.CommandBuffer::Blit_Identifier", reinterpret_cast<const void*>(&CommandBuffer_Blit)},
        {"KorvaEngine.Rendering.CommandBuffer::DrawRenderer_Internal",
         reinterpret_cast<const void*>(&CommandBuffer_DrawRenderer)},
        {"KorvaEngine.Rendering.CommandBuffer::DrawMesh_Injected", reinterpret_cast<const void*>(&CommandBuffer_DrawMesh)},
        {"KorvaEngine.Camera::AddCommandBuffer", reinterpret_cast<const void*>(&Camera_AddCommandBuffer)},
        {"KorvaEngine.Camera::RemoveCommandBuffer", reinterpret_cast<const void*>(&Camera_RemoveCommandBuffer)},
        {"KorvaEngine.Camera::RemoveCommandBuffers", reinterpret_cast<const void*>(&Camera_RemoveCommandBuffers)},
        {"KorvaEngine.Camera::RemoveAllCommandBuffers", reinterpret_cast<const void*>(&Camera_RemoveAllCommandBuffers)},
        {"KorvaEngine.Camera::get_commandBufferCount", reinterpret_cast<const void*>(&Camera_GetCommandBufferCount)},
    };
    for (const Entry& entry : entries)
        RegisterBinding(entry.name, entry.function);
}
