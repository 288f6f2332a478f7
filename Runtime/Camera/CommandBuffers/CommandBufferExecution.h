// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Replays a RenderingCommandBuffer on the graphics device: resolves the buffer's objects and the current camera's
// built-in targets, interprets the stream, then puts back the device state that commands changed (depth bias,
// scissor, matrices, render targets). Temporary render textures live from their GetTemporaryRT to their
// ReleaseTemporaryRT or to the end of the execution (of the caller's list, when one is given); either way the global
// texture of its name, while it still samples the returned texture, is reset to the built-in black texture.
//
// Failures are logged and skip the command; an unknown command type ends the stream; nothing reads past the
// stream's end. Threads: the thread rendering the camera or light (main thread in this build).
#pragma once

#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Utilities/DynamicArray.h"

class GfxBuffer;
class RenderEventsContext;
class VertexDeclaration;
struct RenderNode;
class RenderNodeQueue;
class RenderTexture;
class RenderingCommandBuffer;
struct ShaderGlobalContext;

// A temporary render texture a buffer made: its property name and the pooled texture.
struct CommandBufferTempRT
{
    int32_t name;
    RenderTexture* texture;
};
using CommandBufferTempRTList = dynamic_array<CommandBufferTempRT>;

/// Makes the render node of a mesh draw entry at `nodeIndex` of the queue (the node is already there, zeroed): the
/// mesh's draw record (from the queue's block allocator), its draw and clean-up callbacks. False when the mesh is
/// gone or cannot be drawn. The mesh library sits above this one and registers it at start-up; without it mesh
/// entries draw nothing.
using CommandBufferMeshNodeFunction = bool (*)(int32_t meshID, RenderNodeQueue& queue, int nodeIndex);
void SetCommandBufferMeshNodeFunction(CommandBufferMeshNodeFunction function);

// What one draw of a mesh node's submesh binds: its index buffer, vertex streams and declaration, and its range.
struct CommandBufferMeshDraw
{
    GfxBuffer* indexBuffer = nullptr;
    uint32_t indexStride = 0;
    GfxBuffer* vertexBuffers[4] = {};
    uint32_t strides[4] = {};
    int vertexBufferCount = 0;
    VertexDeclaration* declaration = nullptr;
    DrawBuffersRange range{};
};

/// Fills the draw of submesh `subMesh` (clamped to the mesh's last) of a mesh node made by the function above, for
/// the vertex `channels` of a pass. False when the node's mesh has no buffers or no submesh. The mesh library
/// registers it with the node function; without it instanced mesh draws draw nothing.
using CommandBufferMeshDrawFunction = bool (*)(const RenderNode& node, uint32_t channels, int subMesh,
                                               CommandBufferMeshDraw& out);
void SetCommandBufferMeshDrawFunction(CommandBufferMeshDrawFunction function);

/// Runs the buffer. `tempList` (or null for the execution's own) receives the temporaries; a caller-supplied
/// list is emptied at the end as well, its textures returned to the pool. `cameraTarget` (or null) replaces the
/// current camera's target as built-in target 2. `skipRestore` leaves the changed device state as it is.
void ExecuteCommandBuffer(RenderingCommandBuffer& buffer, ShaderGlobalContext& context, bool skipRestore,
                          CommandBufferTempRTList* tempList, int32_t queueType, RenderTexture* cameraTarget);

/// Runs, in order, every buffer of the event whose mask shares a bit with `mask` (cameras pass -1).
void ExecuteCommandBuffers(const RenderEventsContext& events, int eventIndex, int32_t mask, ShaderGlobalContext& context);
