// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// A recorded list of rendering commands that a camera or a light replays at a fixed point of its rendering (a
// rendering event): the encoded command stream, the side lists its commands index into, reference counting and
// copies, and RenderEventsContext, the per-camera or per-light table that attaches buffers to events.
//
// Stream encoding: commands are stored back to back; a reader rounds the position up to a multiple of 4, reads
// the command type (uint32) there and the payload that follows; the payload of an "aligned" kind starts at the
// next multiple of 8 after the type word. The next command begins right after the payload (not rounded).
//
// Ownership: buffers are reference counted (1 after construction; the last Release destroys). A context owns one
// reference per attached buffer. Threads: the main thread records; render jobs read copies; counts are atomic.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/Graphics/CommandBuffer/CommandByteBuffer.h"
#include "Runtime/Threads/SharedObject.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/DynamicArray.h"

class AsyncReadbackCallback;
class ComputeBuffer;
class ShaderPropertySheet;
class Texture;
struct GPUFence;
struct RenderTextureDesc;

enum RenderCommandType : uint32_t
{
    kRenderCommandDrawRenderer = 0,
    kRenderCommandDrawMesh = 1,
    kRenderCommandDrawProcedural = 2,
    kRenderCommandDrawProceduralIndirect = 3,
    kRenderCommandDrawMeshInstanced = 4,
    kRenderCommandDrawMeshInstancedIndirect = 5,
    kRenderCommandSetComputeValueParam = 6,
    kRenderCommandSetComputeTextureParam = 7,
    kRenderCommandSetComputeBufferParam = 8,
    kRenderCommandDispatchCompute = 9,
    kRenderCommandCopyCounterValue = 10,
    kRenderCommandSetRenderTarget = 11,
    kRenderCommandSetRenderTargetMulti = 12,
    kRenderCommandSetRandomWriteTargetTexture = 13,
    kRenderCommandSetRandomWriteTargetBuffer = 14,
    kRenderCommandClearRandomWriteTargets = 15,
    kRenderCommandSetViewport = 16,
    kRenderCommandEnableScissorRect = 17,
    kRenderCommandDisableScissorRect = 18,
    kRenderCommandCopyTexture = 19,
    kRenderCommandConvertTexture = 20,
    kRenderCommandBlit = 21,
    kRenderCommandClearRenderTarget = 22,
    kRenderCommandGetTemporaryRT = 23,
    kRenderCommandReleaseTemporaryRT = 24,
    kRenderCommandSetGlobalFloat = 25,
    kRenderCommandSetGlobalVector = 26,
    kRenderCommandSetGlobalMatrix = 27,
    kRenderCommandSetGlobalTexture = 28,
    kRenderCommandSetGlobalInt = 29,
    kRenderCommandSetGlobalFloatArray = 30,
    kRenderCommandSetGlobalVectorArray = 31,
    kRenderCommandSetGlobalMatrixArray = 32,
    kRenderCommandSetShaderKeyword = 33,
    kRenderCommandSetViewProjectionMatrices = 34,
    kRenderCommandSetGlobalDepthBias = 35,
    kRenderCommandSetShadowSamplingMode = 36,
    kRenderCommandIssuePluginEvent = 37,
    kRenderCommandNoEffect0 = 38,
    kRenderCommandNoEffect1 = 39,
    kRenderCommandCreateGPUFence = 40,
    kRenderCommandWaitOnGPUFence = 41,
    kRenderCommandGenerateMips = 42,
    kRenderCommandIssuePluginEventAndData = 43,
    kRenderCommandIssuePluginCustomBlit = 44,
    kRenderCommandIssuePluginCustomTextureUpdate = 45,
    kRenderCommandSetInvertCulling = 46,
    kRenderCommandRequestAsyncReadback = 47,
    kRenderCommandRequestAsyncReadbackTexture = 48,
    kRenderCommandTypeCount = 49,
};

/// True for the kinds whose payload starts at a multiple of 8.
bool IsAlignedRenderCommand(uint32_t type);
/// The payload size of a fixed-size kind; for the variable kinds (6, 30, 31, 32) the fixed head. 0 past 48.
uint32_t GetRenderCommandFixedSize(uint32_t type);

// Target types of a render target identifier.
enum RenderTargetIdentifierType : int32_t
{
    kRenderTargetListTexture = -1,
    kRenderTargetCurrentActive = 1,
    kRenderTargetCameraTarget = 2,
    kRenderTargetLastBuiltin = 19,
    kRenderTargetTemporary = 20, // any other value names a temporary of this buffer by its property name
};

// A render texture named by a command: a list index and, next to it, a target type and a property name.
struct RenderTargetIdentifier
{
    int32_t listIndex = -1;
    int32_t type = kRenderTargetListTexture;
    int32_t name = -1;
};

// A render texture named by a plug-in blit: a non-zero instance ID names it directly, otherwise the target type and
// property name are resolved as a RenderTargetIdentifier's.
struct PluginTargetIdentifier
{
    int32_t type = kRenderTargetListTexture;
    int32_t name = -1;
    int32_t instanceID = 0;
};

// The load and store actions a render-target command asks of its surfaces: load 2 drops the previous contents,
// store 3 drops the rendered ones; other values keep what the surface has pending.
struct RenderTargetActions
{
    uint8_t colorLoad = 0;
    uint8_t colorStore = 0;
    uint8_t depthLoad = 0;
    uint8_t depthStore = 0;
};

// The renderer or mesh a draw command draws.
struct CommandBufferDrawEntry
{
    int32_t rendererID = 0;
    int32_t meshID = 0;
    int32_t materialIndex = -1;
    uint8_t flags = 0; // bit 0: instanced draw
};

// A script object the buffer keeps alive; -1 = none.
struct CommandBufferScriptHandle
{
    int64_t handle = -1;
};

/// Releases a script handle kept by a buffer; installed by the scripting layer. Null: handles are just dropped.
using CommandBufferScriptHandleRelease = void (*)(int64_t handle);
void SetCommandBufferScriptHandleRelease(CommandBufferScriptHandleRelease release);

class RenderingCommandBuffer : public ThreadSharedObject<RenderingCommandBuffer>
{
public:
    static constexpr int32_t kGraphicsQueue = 3;

    explicit RenderingCommandBuffer(MemLabelId label);
    /// A copy with a reference count of 1: stream, property blocks (each count raised), draw entries, the three
    /// lists, the cleared flag, the name and the fences (each count raised). Script handles are not copied; the
    /// queue type is 3.
    RenderingCommandBuffer(MemLabelId label, const RenderingCommandBuffer& source);
    ~RenderingCommandBuffer() override;

    /// Empties the stream, the draw entries and the lists; releases property blocks, fences and script handles;
    /// sets the cleared flag.
    void Clear();

    // Recording: each appends one encoded command. Indices are into the buffer's own lists.
    /// Appends the type word at the next multiple of 4 and reserves `payloadSize` bytes (zeroed) at the next
    /// multiple of 8 after it for aligned kinds; the payload's address, valid until the next append.
    uint8_t* AppendCommand(uint32_t type, uint32_t payloadSize);
    int AddSourceTexture(int32_t instanceID);
    int AddTargetTexture(int32_t instanceID);
    int AddMaterial(int32_t instanceID);
    int AddDrawEntry(const CommandBufferDrawEntry& entry);
    /// Keeps a reference to the block; its index.
    int AddPropertyBlock(ShaderPropertySheet* block);
    void AddFence(GPUFence* fence);
    void AddScriptHandle(int64_t handle);

    void SetRenderTarget(const RenderTargetIdentifier& target, int mip = 0, int cubeFace = -1, int depthSlice = 0,
                         const RenderTargetActions& actions = {});
    /// Binds `colorCount` (1 to 8) colour targets and a depth target together; `actions` gives each colour target
    /// the colour actions and the depth target the depth ones.
    void SetRenderTargetMulti(const RenderTargetIdentifier* colors, int colorCount, const RenderTargetIdentifier& depth,
                              int mip = 0, int cubeFace = -1, int depthSlice = 0, const RenderTargetActions& actions = {});
    /// Binds the render-target list entry (or resolved identifier) for random writes at `slot`.
    void SetRandomWriteTarget(int slot, const RenderTargetIdentifier& target);
    /// Binds the buffer for random writes at `slot`, its counter reset to 0 unless `keepCounter`. The buffer is
    /// recorded by address: one disposed before the buffer runs binds nothing.
    void SetRandomWriteTarget(int slot, ComputeBuffer* buffer, bool keepCounter);
    /// Copies the source buffer's counter into the destination at `destinationOffset` bytes (addresses as above).
    void CopyCounterValue(ComputeBuffer* source, ComputeBuffer* destination, uint32_t destinationOffset);
    void ClearRenderTarget(uint32_t flags, const float color[4], float depth, uint32_t stencil);
    void GetTemporaryRT(int32_t name, const RenderTextureDesc& desc, int filterMode, bool stereo = false);
    void ReleaseTemporaryRT(int32_t name);
    void Blit(const RenderTargetIdentifier& source, const RenderTargetIdentifier& destination, int materialIndex = -1,
              int pass = -1, float scaleX = 1.0f, float scaleY = 1.0f, float offsetX = 0.0f, float offsetY = 0.0f);
    /// Copies between the two textures on `mode`: 1 whole textures, 2 one element with all its mips, 3 one mip of
    /// one element, 4 the source region (x, y, width, height) at the destination's (x, y).
    void CopyTexture(const RenderTargetIdentifier& source, int srcElement, int srcMip, int srcX, int srcY, int srcWidth,
                     int srcHeight, const RenderTargetIdentifier& destination, int dstElement, int dstMip, int dstX, int dstY,
                     int mode);
    /// Converts one element of a texture-list entry into an element of another (indices into the texture list).
    void ConvertTexture(int sourceIndex, int srcElement, int destinationIndex, int dstElement);
    void SetGlobalFloat(int32_t name, float value);
    void SetGlobalInt(int32_t name, int32_t value);
    void SetGlobalVector(int32_t name, const float value[4]);
    void SetGlobalMatrix(int32_t name, const float value[16]);
    void SetGlobalTexture(int32_t name, const RenderTargetIdentifier& texture);
    /// `kind` 30 floats, 31 vectors, 32 matrices; `count` elements of 1, 4 or 16 floats.
    void SetGlobalArray(uint32_t kind, int32_t name, const float* values, int count);
    void SetShaderKeyword(int keywordIndex, bool enable);
    void SetViewport(int x, int y, int width, int height);
    void EnableScissorRect(int x, int y, int width, int height);
    void DisableScissorRect();
    /// Null for a matrix not given.
    void SetViewProjectionMatrices(const float* view, const float* projection);
    void SetGlobalDepthBias(float bias, float slopeBias);
    void SetInvertCulling(bool invert);
    void ClearRandomWriteTargets();
    void GenerateMips(int32_t renderTextureID);
    /// Draws the renderer's node with the material: `subMesh` relative to the renderer's first, `pass` -1 for every
    /// pass. The renderer and material are kept as a draw entry and resolved when the buffer runs.
    void DrawRenderer(int32_t rendererID, int32_t materialID, int subMesh, int pass);
    /// Draws submesh `subMesh` of the mesh with the object-to-world `matrix` (16 floats, column-major) and the
    /// material, `pass` -1 for every pass; `block` (or null) is applied after each pass and gains a reference. The
    /// mesh and material are kept as a draw entry and resolved when the buffer runs.
    void DrawMesh(int32_t meshID, const float matrix[16], int32_t materialID, int subMesh, int pass, ShaderPropertySheet* block);
    /// Draws submesh `subMesh` of the mesh once per instance of `block`'s per-instance data (its object-to-world
    /// array) with the material, which must enable instancing; `pass` -1 for every pass. `block` gains a reference.
    void DrawMeshInstanced(int32_t meshID, int32_t materialID, int subMesh, int pass, ShaderPropertySheet* block);
    /// Draws the submesh with the instance counts read from `arguments` at `argumentsOffset` bytes when the buffer
    /// runs (the buffer recorded by identifier, as for DrawProceduralIndirect); `block` (or null) is applied after
    /// each pass.
    void DrawMeshInstancedIndirect(int32_t meshID, int32_t materialID, int subMesh, int pass, ComputeBuffer* arguments,
                                   uint32_t argumentsOffset, ShaderPropertySheet* block);
    /// Draws `vertexCount` vertices of `topology` without vertex buffers, `instanceCount` times, with the material's
    /// passes (-1 for all) and `block` (or null) applied after each pass.
    void DrawProcedural(const float matrix[16], int32_t materialID, int pass, int topology, int vertexCount, int instanceCount,
                        ShaderPropertySheet* block);
    /// As DrawProcedural with the counts read from `arguments` at `argumentsOffset` bytes when the buffer runs. The
    /// buffer is recorded by its identifier: one released before the buffer runs draws nothing.
    void DrawProceduralIndirect(const float matrix[16], int32_t materialID, int pass, int topology, ComputeBuffer* arguments,
                                uint32_t argumentsOffset, ShaderPropertySheet* block);
    /// Copies `byteCount` bytes into the compute shader's value property `name` (the bytes are kept in the stream).
    void SetComputeValueParam(int32_t computeShaderID, int32_t name, const void* data, int byteCount);
    /// Binds a texture to the kernel's property: the texture with `textureID`, or for 0 the render target that
    /// `target` (its type and name) resolves to.
    void SetComputeTextureParam(int32_t computeShaderID, int kernel, int32_t name, int32_t textureID,
                                const RenderTargetIdentifier& target);
    /// Binds the buffer (recorded by identifier; null or released binds none) to the kernel's property.
    void SetComputeBufferParam(int32_t computeShaderID, int kernel, int32_t name, ComputeBuffer* buffer);
    /// Dispatches `x` x `y` x `z` thread groups of the kernel.
    void DispatchCompute(int32_t computeShaderID, int kernel, int x, int y, int z);
    /// Dispatches the kernel with the group counts read from `arguments` at `argumentsOffset` bytes.
    void DispatchCompute(int32_t computeShaderID, int kernel, ComputeBuffer* arguments, uint32_t argumentsOffset);
    /// Calls the plug-in's blit `callback` with `command`, the source texture and destination surface and the two
    /// parameters.
    void IssuePluginCustomBlit(GfxPluginCustomBlitFunction callback, uint32_t command, const PluginTargetIdentifier& source,
                               const PluginTargetIdentifier& destination, uint32_t firstParameter, uint32_t secondParameter);
    /// Lets the plug-in fill the texture through `callback`; `userData` reaches the callback's record untouched.
    void IssuePluginCustomTextureUpdate(GfxPluginTextureUpdateFunction callback, TextureID texture, uint32_t userData);
    /// Reads `size` bytes at `offset` of the buffer back; `callback` (shared by every run and copy of this buffer)
    /// hears of each request, at once when no request could be made. The buffer is recorded by address: one
    /// disposed before the buffer runs gives a failed request.
    void RequestAsyncReadback(ComputeBuffer* buffer, uint32_t size, uint32_t offset,
                              std::shared_ptr<AsyncReadbackCallback> callback);
    /// Reads a region of one mip of the texture back in `format`. The texture joins the texture list, so one
    /// destroyed before the buffer runs gives a failed request.
    void RequestAsyncReadbackTexture(Texture* texture, int mipIndex, int x, int width, int y, int height, int z, int depth,
                                     TextureFormat format, std::shared_ptr<AsyncReadbackCallback> callback);

    const CommandByteBuffer& GetStream() const { return m_Stream; }
    const dynamic_array<ShaderPropertySheet*>& GetPropertyBlocks() const { return m_PropertyBlocks; }
    const dynamic_array<CommandBufferDrawEntry>& GetDrawEntries() const { return m_DrawEntries; }
    const dynamic_array<int32_t>& GetSourceTextures() const { return m_SourceTextures; }
    const dynamic_array<int32_t>& GetMaterials() const { return m_Materials; }
    const dynamic_array<int32_t>& GetTargetTextures() const { return m_TargetTextures; }
    const dynamic_array<GPUFence*>& GetFences() const { return m_Fences; }
    const dynamic_array<CommandBufferScriptHandle>& GetScriptHandles() const { return m_ScriptHandles; }
    const std::vector<std::shared_ptr<AsyncReadbackCallback>>& GetReadbackCallbacks() const { return m_ReadbackCallbacks; }
    bool IsCleared() const { return m_Cleared; }
    const core::string& GetName() const { return m_Name; }
    void SetName(const char* name) { m_Name = name; }
    int32_t GetQueueType() const { return m_QueueType; }
    void SetQueueType(int32_t queueType) { m_QueueType = queueType; }

private:
    void WriteIdentifier(uint8_t* at, const RenderTargetIdentifier& id);

    CommandByteBuffer m_Stream;
    dynamic_array<ShaderPropertySheet*> m_PropertyBlocks;
    dynamic_array<CommandBufferDrawEntry> m_DrawEntries;
    dynamic_array<int32_t> m_SourceTextures;
    dynamic_array<int32_t> m_Materials;
    dynamic_array<int32_t> m_TargetTextures;
    bool m_Cleared = false;
    core::string m_Name;
    dynamic_array<GPUFence*> m_Fences;
    dynamic_array<CommandBufferScriptHandle> m_ScriptHandles;
    // The callbacks of the readback commands, which the stream names by address; copies share them.
    std::vector<std::shared_ptr<AsyncReadbackCallback>> m_ReadbackCallbacks;
    int32_t m_QueueType = kGraphicsQueue;
};

/// A buffer allocated under `label` with a reference count of 1.
RenderingCommandBuffer* NewRenderingCommandBuffer(MemLabelId label);

// Rendering events of cameras and lights, and the buffers attached to each.
class RenderEventsContext
{
public:
    static constexpr int kCameraEventCount = 25;
    static constexpr int kLightEventCount = 6;

    explicit RenderEventsContext(int eventCount);
    /// Each non-null source buffer is copied into a new buffer the copy owns; null entries and masks are kept.
    RenderEventsContext(const RenderEventsContext& source);
    RenderEventsContext& operator=(const RenderEventsContext&) = delete;
    ~RenderEventsContext();

    int GetEventCount() const { return m_EventCount; }
    /// Attaches the buffer (its count raised) with the mask. An event index outside the table logs an error.
    void AddCommandBuffer(int eventIndex, RenderingCommandBuffer* buffer, int32_t mask = -1);
    /// Detaches every attachment of the buffer from the event.
    void RemoveCommandBuffer(int eventIndex, RenderingCommandBuffer* buffer);
    void ClearEvent(int eventIndex);
    void ClearAll();
    int CountCommandBuffers() const;
    const dynamic_array<RenderingCommandBuffer*>& GetBuffers(int eventIndex) const { return m_Buffers[eventIndex]; }
    const dynamic_array<int32_t>& GetMasks(int eventIndex) const { return m_Masks[eventIndex]; }

private:
    int m_EventCount;
    dynamic_array<RenderingCommandBuffer*>* m_Buffers;
    dynamic_array<int32_t>* m_Masks;
};
