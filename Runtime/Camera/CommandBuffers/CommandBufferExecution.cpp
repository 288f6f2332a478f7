// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Camera/CommandBuffers/CommandBufferExecution.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Camera/Blit.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraStacks.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/CommandBuffers/RenderingCommandBuffer.h"
#include "Runtime/Camera/DrawRoutines.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/RenderTargetClear.h"
#include "Runtime/GfxDevice/AsyncReadbackManager.h"
#include "Runtime/GfxDevice/GPUFence.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/Instancing.h"
#include "Runtime/GfxDevice/ShaderKeywords.h"
#include "Runtime/GfxDevice/ShaderPropertyNames.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/GfxDevice/TextureFormat.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Graphics/TextureConversion.h"
#include "Runtime/Graphics/Textures/BuiltinTextures.h"
#include "Runtime/Graphics/Textures/RenderBufferManager.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Graphics/Textures/TextureCopy.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Shaders/ComputeShader.h"
#include "Runtime/Shaders/GraphicsBindings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Utilities/LogMessageOnce.h"
#include "Runtime/Utilities/TextUtilities.h"

namespace
{
// Size of the table of built-in targets, which is indexed directly by identifier type. It must
// stay greater than kRenderTargetLastBuiltin, because GetAndCheckRT checks the type against that
// constant and not against this size.
constexpr int kCommandBufferBuiltinTargetCount = 20;

// Built-in property ids carry their table in the top two bits: 01 vectors, 10 matrices.
constexpr uint32_t kCommandBufferBuiltinTableMask = 0xC0000000u;
constexpr uint32_t kCommandBufferBuiltinVectorBits = 0x40000000u;
constexpr uint32_t kCommandBufferBuiltinMatrixBits = 0x80000000u;

// Everything one execution resolves before the stream runs.
struct CommandBufferState
{
    // Borrowed from the caller, which must keep the buffer alive for the whole execution: the
    // stream, the draw entries, the property blocks and the readback callbacks are read from it in
    // place.
    RenderingCommandBuffer* buffer = nullptr;
    // Becomes true as the last step of preparation. Identifier lookups refuse to run before that,
    // since the tables they read would still be empty.
    bool setUp = false;
    // Points at the caller's list or at ownTempList just below. In the second case the state holds
    // a pointer into itself, so it must not be copied or moved once prepared.
    CommandBufferTempRTList* tempList = nullptr;
    CommandBufferTempRTList ownTempList{kMemTempAlloc};
    // Filled once before the stream runs and indexed by identifier type. A null slot means the
    // target does not exist for this execution, which is an error except for the camera target.
    RenderTexture* builtinTargets[kCommandBufferBuiltinTargetCount] = {};
    // These three lists run parallel to the ID lists of the buffer, because the stream refers to
    // entries by index. An object that no longer exists keeps its place as null; leaving it out
    // would shift every later index.
    dynamic_array<RenderTexture*> targets{kMemTempAlloc};
    dynamic_array<Texture*> textures{kMemTempAlloc};
    dynamic_array<Material*> materials{kMemTempAlloc};
    // The last texture whose shadow sampling a command changed, with the filter mode it had just
    // before that command, for the restore step.
    RenderTexture* shadowSampled = nullptr;
    int shadowSampledFilterMode = 0;
    // The nodes of the buffer's draw entries, and per entry its node index or -1.
    RenderNodeQueue nodes{kMemTempAlloc};
    dynamic_array<int32_t> entryNodes = dynamic_array<int32_t>(kMemTempAlloc);
};

// Reads the encoded stream; every read is checked against the stream's size.
struct CommandBufferReader
{
    const uint8_t* data;
    uint64_t size;
    uint64_t position = 0;

    // Copies the bytes instead of casting the pointer, so alignment and aliasing rules do not
    // matter. There is no bounds check here: callers rely on CommandBufferPayloadSize, or on the
    // loop's check of the type word, having run first.
    int32_t Int(const uint8_t* at) const
    {
        int32_t value;
        std::memcpy(&value, at, 4);
        return value;
    }
    float Float(const uint8_t* at) const
    {
        float value;
        std::memcpy(&value, at, 4);
        return value;
    }
    // Used for submesh and pass indices that are packed in pairs into one 32-bit word of the
    // payload. It is signed so that pass -1, meaning all passes, survives the packing.
    int16_t Int16(const uint8_t* at) const
    {
        int16_t value;
        std::memcpy(&value, at, 2);
        return value;
    }
};

// Hooks through which the mesh library supplies nodes and vertex data. Until they are set, mesh
// entries get no node and instanced mesh draws return without drawing, while renderer draws work
// as usual.
CommandBufferMeshNodeFunction s_CommandBufferMeshNodeFunction = nullptr;
CommandBufferMeshDrawFunction s_CommandBufferMeshDrawFunction = nullptr;

// Declared ahead of its definition because the indirect mesh draw needs it earlier in the file.
ComputeBuffer* CommandBufferLiveComputeBufferByID(int32_t id);

// Buffers attached to a camera event may run again and again, so a faulty command would repeat its
// message each time; going through the once-only log keeps that down to a single line.
void CommandBufferLogOnce(int mode, const core::string& message)
{
    LogMessageOnce(message, mode, 0);
}

const char* CommandBufferName(const CommandBufferState& state)
{
    return state.buffer->GetName().c_str();
}

// Looks a temporary up by property id and returns a pointer into the list, or null. The pointer
// holds only until the list is next added to or shortened, and where a name occurs twice the first
// match in list order is returned.
CommandBufferTempRT* FindTempRTPair(CommandBufferState& state, int32_t name)
{
    if (!state.setUp)
    {
        KORVA_ERROR("CommandBufferState %s FindTempRTPair %s called while command buffer is not setup for execution",
                    CommandBufferName(state), GetPropertyNameText(name));
        return nullptr;
    }
    for (CommandBufferTempRT& pair : *state.tempList)
        if (pair.name == name)
            return &pair;
    return nullptr;
}

// Resolves a render target identifier; `texture` holds the list texture on entry.
bool GetAndCheckRT(CommandBufferState& state, int32_t type, int32_t name, const char* commandText, Texture*& texture)
{
    if (!state.setUp)
    {
        KORVA_ERROR("CommandBufferState %s GetAndCheckRT called while command buffer is not setup for execution",
                    CommandBufferName(state));
        return false;
    }
    // Resolved when the command runs, so it follows earlier SetRenderTarget commands of the same
    // stream. Slot 1 of the built-in table differs: it keeps the texture that was active during
    // preparation.
    if (type == kRenderTargetCurrentActive)
    {
        texture = RenderTexture::GetActive(0);
        return true;
    }
    if (type >= kRenderTargetCameraTarget && type <= kRenderTargetLastBuiltin)
    {
        // Null is a valid answer for the camera target and stands for the back buffer in the
        // SetRenderTarget commands. For another built-in type null means that nothing produced the
        // texture, so the lookup fails with a warning.
        texture = state.builtinTargets[type];
        if (type == kRenderTargetCameraTarget || texture != nullptr)
            return true;
        CommandBufferLogOnce(kLogModeWarning,
                             Format("CommandBuffer: built-in render texture type %i not found while executing %s (%s)", type,
                                    CommandBufferName(state), commandText));
        return false;
    }
    // The identifier names no temporary, so the list texture that the caller passed in is the
    // answer, even when it is null.
    if (name == -1)
        return true;
    if (CommandBufferTempRT* pair = FindTempRTPair(state, name); pair != nullptr && pair->texture != nullptr)
    {
        texture = pair->texture;
        return true;
    }
    // Clears the list texture the caller put in, so that a caller which carries on after the
    // failure works with null rather than with an unrelated texture.
    texture = nullptr;
    CommandBufferLogOnce(kLogModeWarning, Format("CommandBuffer: temporary render texture %s not found while executing %s (%s)",
                                                 GetPropertyNameText(name), CommandBufferName(state), commandText));
    return false;
}

// Turns an index from the stream into an object. Index -1, an index past the end and an entry
// whose object is gone all give null, so callers need just one test.
template <typename T> T* CommandBufferListEntry(const dynamic_array<T*>& list, int32_t index)
{
    return index >= 0 && static_cast<size_t>(index) < list.size() ? list[static_cast<size_t>(index)] : nullptr;
}

// The identifier's render texture: the render-target list entry, else the resolved identifier. False when the
// identifier does not resolve.
bool ResolveRenderTarget(CommandBufferState& state, const CommandBufferReader& reader, const uint8_t* at, const char* commandText,
                         RenderTexture*& outTexture)
{
    Texture* texture = CommandBufferListEntry(state.targets, reader.Int(at));
    if (!GetAndCheckRT(state, reader.Int(at + 4), reader.Int(at + 8), commandText, texture))
        return false;
    // A texture of another kind becomes null here while the result stays true, so callers still
    // have to handle a null render texture.
    outTexture = dynamic_cast<RenderTexture*>(texture);
    return true;
}

// One node per draw entry: a renderer with a material appends its own node (brought up to date first); a mesh with
// a material gets its node from the mesh library's plug-in; other entries keep an empty node and index -1.
void PrepareCommandBufferNodes(CommandBufferState& state)
{
    const dynamic_array<CommandBufferDrawEntry>& entries = state.buffer->GetDrawEntries();
    if (entries.empty())
        return;
    static_assert(std::is_trivially_copyable_v<RenderNode>, "empty nodes are written as zero bytes");
    dynamic_array<RenderNode>& nodes = state.nodes.GetNodes();
    const int first = state.nodes.GetNodeCount();
    // One slot per entry is reserved up front, so entry i always belongs to node first + i whether
    // or not the entry ends up with a node. The slots are then zeroed, because
    // resize_uninitialized leaves their bytes undefined.
    nodes.resize_uninitialized(static_cast<size_t>(first) + entries.size());
    std::memset(static_cast<void*>(nodes.data() + first), 0, sizeof(RenderNode) * entries.size());
    state.entryNodes.resize_uninitialized(entries.size());
    for (size_t index = 0; index < entries.size(); ++index)
    {
        const CommandBufferDrawEntry& entry = entries[index];
        const int nodeIndex = first + static_cast<int>(index);
        // Assume no node until one has been built. The paths that leave the loop body early rely
        // on this, and the draw commands skip an entry marked -1.
        state.entryNodes[index] = -1;
        Material* material = CommandBufferListEntry(state.materials, entry.materialIndex);
        if (material == nullptr)
            continue;
        // Renderer ID 0 marks a mesh entry. It needs a mesh ID and the library's hook, and the
        // node is written straight into the slot reserved above.
        if (entry.rendererID == 0)
        {
            if (entry.meshID == 0 || s_CommandBufferMeshNodeFunction == nullptr)
                continue;
            // Flag bit 1 marks an entry recorded for instanced drawing. Without the material's
            // instancing variants it stays without a node, which makes the matching draw command a
            // no-op later.
            if ((entry.flags & 1) != 0 && !material->m_EnableInstancingVariants)
            {
                CommandBufferLogOnce(kLogModeError, Format("CommandBuffer: material '%s' cannot be used with DrawMeshInstanced "
                                                           "because it doesn't enable instancing.",
                                                           material->GetName()));
                continue;
            }
            if (s_CommandBufferMeshNodeFunction(entry.meshID, state.nodes, nodeIndex))
                state.entryNodes[index] = nodeIndex;
            continue;
        }
        // Looked up by instance ID at execution time, so a renderer destroyed after recording
        // gives null and its entry is skipped.
        auto* renderer = dynamic_cast<Renderer*>(InstanceIDToObject(InstanceID(entry.rendererID)));
        if (renderer == nullptr)
            continue;
        if (RendererUpdateManager* updates = GetRendererUpdateManagerPtr())
            updates->UpdateRenderer(*renderer);
        RenderNodeParameters parameters;
        parameters.nodeIndex = nodeIndex;
        // A returned index beyond nodeIndex shows that the renderer did write its node. Otherwise
        // the slot keeps its zero bytes and the entry stays at -1.
        if (AddRendererRenderNode(state.nodes, *renderer, parameters) > nodeIndex)
            state.entryNodes[index] = nodeIndex;
    }
}

// The node index of a draw entry; -1 for an entry out of range or without a node.
int CommandBufferEntryNode(const CommandBufferState& state, int32_t entry)
{
    // Covers an index from the stream that is negative or too large, and also a buffer without
    // draw entries, for which entryNodes is empty.
    if (entry < 0 || static_cast<size_t>(entry) >= state.entryNodes.size())
        return -1;
    return state.entryNodes[static_cast<size_t>(entry)];
}

// Fills the state for one run. The order matters: materials have to be resolved before the nodes,
// which skip entries without a material, and setUp comes last because it opens the lookups.
void PrepareCommandBufferExecution(CommandBufferState& state, RenderingCommandBuffer& buffer, CommandBufferTempRTList* tempList,
                                   RenderTexture* cameraTarget)
{
    state.buffer = &buffer;
    // With a list from the caller, its temporaries can be found by this buffer's commands too.
    // Without one, the state uses its own list and the buffer sees only the temporaries it makes
    // itself.
    state.tempList = tempList != nullptr ? tempList : &state.ownTempList;
    for (int32_t id : buffer.GetTargetTextures())
        state.targets.push_back(dynamic_cast<RenderTexture*>(InstanceIDToObject(InstanceID(id))));
    for (int32_t id : buffer.GetSourceTextures())
        state.textures.push_back(dynamic_cast<Texture*>(InstanceIDToObject(InstanceID(id))));
    // ID 0 stands for no material and skips the lookup, but still takes a place in the list so
    // that the later indices stay right.
    for (int32_t id : buffer.GetMaterials())
        state.materials.push_back(id != 0 ? dynamic_cast<Material*>(InstanceIDToObject(InstanceID(id))) : nullptr);

    if (Camera* camera = GetRenderManager().GetCurrentCamera(); camera != nullptr)
    {
        // Taken now, before a command can change the active target, so this slot keeps meaning the
        // target that was active when execution began.
        state.builtinTargets[1] = RenderTexture::GetActive(0);
        state.builtinTargets[2] = dynamic_cast<RenderTexture*>(camera->GetTargetTexture());
        state.builtinTargets[3] = camera->GetDepthTexture();
        state.builtinTargets[4] = camera->GetDepthNormalsTexture();
        if (CameraStackRenderingState* stack = GetRenderManager().GetCurrentCameraStackState(); stack != nullptr)
        {
            // Slots 0 and 5 to 19 belong to the camera stack, and slots 1 to 4 were filled above
            // from the active target and the camera. Without a stack state those slots stay null.
            state.builtinTargets[0] = stack->GetBuiltinTexture(0);
            for (int index = 5; index < kCommandBufferBuiltinTargetCount; ++index)
                state.builtinTargets[index] = stack->GetBuiltinTexture(index);
        }
    }
    // Comes after the camera block so that the caller's target replaces the camera's own. It also
    // fills the slot when there is no current camera at all.
    if (cameraTarget != nullptr)
        state.builtinTargets[2] = cameraTarget;
    PrepareCommandBufferNodes(state);
    state.setUp = true;
}

// Returns the temporaries that the stream did not release itself. It runs after every execution,
// including one whose stream was empty or stopped at a bad command, and it empties the list even
// when the caller supplied it.
void CleanupCommandBufferExecution(CommandBufferState& state, ShaderGlobalContext& context)
{
    RenderBufferManager& pool = GetRenderBufferManager();
    dynamic_array<uint32_t> returned(kMemTempAlloc);
    returned.reserve(state.tempList->size());
    for (const CommandBufferTempRT& pair : *state.tempList)
        if (pair.texture != nullptr)
        {
            // The identifier has to be read before the release, because the pool may destroy the
            // texture. The second loop then compares identifiers only and does not touch the
            // released textures.
            returned.push_back(pair.texture->GetTextureID().m_ID);
            pool.ReleaseTempBuffer(pair.texture);
        }
    // As at ReleaseTemporaryRT: the pool may hand the textures on, so a temporary's name that still samples one of
    // them (its own or another returned here) falls back to the built-in black texture. A name the buffer pointed
    // at a texture of its own keeps it.
    for (const CommandBufferTempRT& pair : *state.tempList)
    {
        const ShaderTextureEntry* entry = context.properties.FindTextureEntry(pair.name);
        if (entry != nullptr && std::find(returned.begin(), returned.end(), entry->texEnv.textureID) != returned.end())
            context.properties.SetTexture(TexturePropertyName(pair.name), GetBlackTexture());
    }
    // The entries now point at textures the pool owns again, so leaving them in a caller's list
    // would release them a second time after the next run.
    state.tempList->clear();
}

// Device state a stream may change, saved before it runs.
struct CommandBufferSavedDeviceState
{
    float depthBias = 0.0f;
    float slopeBias = 0.0f;
    bool scissorEnabled = false;
    RectInt scissor{};
    Matrix4x4f world;
    Matrix4x4f view;
    Matrix4x4f projection;
    RenderSurfaceBase* colors[kMaxColorRenderTargets] = {};
    int colorCount = 0;
    RenderSurfaceBase* depth = nullptr;
    RenderTexture* activeTexture = nullptr;
    int cubeFace = 0;
};

// Reads the device state before the first command. The matrices, the depth bias, the scissor and
// the bound surfaces are what the end of ExecuteCommandStream puts back.
void SaveCommandBufferDeviceState(GfxDevice& device, CommandBufferSavedDeviceState& saved)
{
    device.GetGlobalDepthBias(&saved.depthBias, &saved.slopeBias);
    saved.scissorEnabled = device.IsScissorEnabled();
    saved.scissor = device.GetScissorRect();
    saved.world = device.GetWorldMatrix();
    saved.view = device.GetViewMatrix();
    saved.projection = device.GetProjectionMatrix();
    saved.colorCount = device.GetActiveRenderTargetCount();
    // The device's count is limited to the size of the colors array, which both the loop below and
    // the restore step index by it.
    if (saved.colorCount > kMaxColorRenderTargets)
        saved.colorCount = kMaxColorRenderTargets;
    for (int index = 0; index < saved.colorCount; ++index)
        saved.colors[index] = device.GetActiveRenderColorSurface(index);
    saved.depth = device.GetActiveRenderDepthSurface();
    // Kept next to the raw surfaces because SetActiveSurfaces takes both: the surfaces to bind and
    // the render texture to record as active.
    saved.activeTexture = RenderTexture::GetActive(0);
    saved.cubeFace = device.GetDeviceFlags().activeCubeFace;
}

// What the commands of one stream changed, for the restore step.
struct CommandBufferChanges
{
    // These two are restored only when a command touched them, which avoids rebinding targets
    // after a stream that never changed them. The matrices and the depth bias are written back
    // without such a test.
    bool renderTarget = false;
    bool scissor = false;
};

// Applies the material's passes (all for -1) around `draw`; an invalid pass index logs once and draws nothing.
template <typename DrawFunction>
void DrawCommandBufferPasses(Material& material, int pass, const char* commandName, ShaderGlobalContext& context,
                             ShaderPropertySheet* block, DrawFunction draw)
{
    Shader* shader = material.GetShader();
    const int subShader = shader != nullptr ? shader->GetActiveSubShaderIndex() : 0;
    const int passCount = material.GetPassCount();
    if (pass != -1 && (pass < 0 || pass >= passCount))
    {
        CommandBufferLogOnce(kLogModeError, Format("RenderingCommandBuffer: invalid pass index %i in %s", pass, commandName));
        return;
    }
    // Half-open range of passes. With three passes, -1 gives 0 up to 3 and draws all of them,
    // while pass 1 gives 1 up to 2 and draws just that one.
    const int first = pass == -1 ? 0 : pass;
    const int end = pass == -1 ? passCount : pass + 1;
    for (int index = first; index < end; ++index)
    {
        // A result of -1 means the pass could not be applied, so only this pass is skipped. The
        // property block follows each applied pass, inside the loop, so that it comes after the
        // state the pass has just set.
        const int channels = material.SetPass(index, context, subShader);
        if (channels == -1)
            continue;
        if (block != nullptr)
            GetGfxDevice().ApplyShaderPropertiesCopy(*block);
        draw(static_cast<uint32_t>(channels));
    }
}

// As DrawCommandBufferPasses, each pass applied from the material's shared record so that the draw also gets the
// pass's chosen programs (six stages) and the record (its properties are the instancing defaults).
template <typename DrawFunction>
void DrawCommandBufferPassesWithPrograms(Material& material, int pass, const char* commandName, ShaderGlobalContext& context,
                                         ShaderPropertySheet* block, DrawFunction draw)
{
    Shader* shader = material.GetShader();
    Glimstack::RuntimeShader* runtime = shader != nullptr ? shader->GetGlimstackShader() : nullptr;
    const int subShaderIndex = shader != nullptr ? shader->GetActiveSubShaderIndex() : 0;
    // The index is checked because GetActiveSubShaderIndex may not fit the runtime shader's list.
    // Nothing has been acquired yet, so a plain return is enough here.
    if (runtime == nullptr || subShaderIndex < 0 || subShaderIndex >= runtime->GetSubShaderCount())
        return;
    Glimstack::SubShader& subShader = runtime->GetSubShader(subShaderIndex);
    const int passCount = subShader.GetPassCount();
    if (pass != -1 && (pass < 0 || pass >= passCount))
    {
        CommandBufferLogOnce(kLogModeError, Format("RenderingCommandBuffer: invalid pass index %i in %s", pass, commandName));
        return;
    }
    // Takes a reference that is dropped after the loop. A return added between the two would leak
    // the record; the callback's own returns leave only the callback, so they are harmless.
    SharedMaterialData* data = material.AcquireSharedMaterialData();
    const int first = pass == -1 ? 0 : pass;
    const int end = pass == -1 ? passCount : pass + 1;
    for (int index = first; index < end; ++index)
    {
        // Fresh for each pass and filled with null, so a stage the pass does not use cannot show a
        // program left over from the previous pass.
        Glimstack::SubProgram* variants[InstancingLayout::kProgramCount] = {};
        const int channels = data->ApplyPass(*subShader.GetPass(index), context, shader, nullptr, variants, nullptr);
        if (channels == -1)
            continue;
        if (block != nullptr)
            GetGfxDevice().ApplyShaderPropertiesCopy(*block);
        draw(static_cast<uint32_t>(channels), variants, *data);
    }
    data->Release();
}

// DrawMeshInstanced: the instancing keyword on for the command, the block's instances drawn through each pass's
// instancing layout (a pass whose programs read no per-instance data draws nothing).
void ExecuteDrawMeshInstancedCommand(CommandBufferState& state, const CommandBufferReader& reader, const uint8_t* payload,
                                     ShaderGlobalContext& context)
{
    // Payload: material index at 0, 16-bit submesh at 4 and pass at 6, property block index at 8,
    // draw entry at 12. All of them have to resolve, since the block carries the instance data.
    Material* material = CommandBufferListEntry(state.materials, reader.Int(payload));
    const int nodeIndex = CommandBufferEntryNode(state, reader.Int(payload + 12));
    ShaderPropertySheet* block = CommandBufferListEntry(state.buffer->GetPropertyBlocks(), reader.Int(payload + 8));
    if (material == nullptr || nodeIndex == -1 || block == nullptr || s_CommandBufferMeshDrawFunction == nullptr)
        return;
    const RenderNode& node = state.nodes.GetNode(nodeIndex);
    const int subMesh = reader.Int16(payload + 4);
    // The keywords are global to the context and are saved whole, then put back after the draw, so
    // a keyword that was already on before the command stays on. The returns above come before the
    // change and need no restore.
    const ShaderKeywordSet savedKeywords = context.keywords;
    SetInstancingKeywords(context.keywords, 1);
    // The block holds the instances; the passes draw them instead of applying it as plain properties.
    DrawCommandBufferPassesWithPrograms(
        *material, reader.Int16(payload + 6), "DrawMeshInstanced", context, nullptr,
        [&](uint32_t channels, Glimstack::SubProgram* const* variants, const SharedMaterialData& data)
        {
            CommandBufferMeshDraw draw;
            // Asks the mesh library for buffers that suit the channels this pass reads, so the
            // request has to be made per pass. On failure only this pass goes undrawn.
            if (!s_CommandBufferMeshDrawFunction(node, channels, subMesh, draw))
                return;
            // Gathers the parameters of each stage's chosen program and leaves null for stages
            // without one. The instancing layout is built from these, so it fits the variants that
            // the pass has just bound.
            const GpuProgramParameters* programs[InstancingLayout::kProgramCount] = {};
            for (int stage = 0; stage < InstancingLayout::kProgramCount; ++stage)
                programs[stage] = variants[stage] != nullptr ? variants[stage]->m_Parameters : nullptr;
            InstancingLayout layout;
            layout.BuildFromPrograms(programs);
            // Instanced properties that the block does not supply take their values from the
            // material's shared record, which stays referenced while the passes are drawn.
            layout.m_DefaultSheet = &data.m_Properties;
            if (!layout.IsUsable())
                return;
            Instancing::DrawSetup setup;
            setup.indexBuffer = draw.indexBuffer;
            setup.vertexBuffers = draw.vertexBuffers;
            setup.strides = draw.strides;
            setup.vertexBufferCount = draw.vertexBufferCount;
            setup.declaration = draw.declaration;
            Instancing::DrawAPI(GetGfxDevice(), layout, *block, nullptr, setup, draw.range);
        });
    context.keywords = savedKeywords;
}

// DrawMeshInstancedIndirect: the procedural-instancing keyword on for the command, then per pass one indirect draw
// of the submesh with the counts from the (live) arguments buffer.
void ExecuteDrawMeshInstancedIndirectCommand(CommandBufferState& state, const CommandBufferReader& reader, const uint8_t* payload,
                                             ShaderGlobalContext& context)
{
    Material* material = CommandBufferListEntry(state.materials, reader.Int(payload));
    const int nodeIndex = CommandBufferEntryNode(state, reader.Int(payload + 20));
    if (material == nullptr || nodeIndex == -1 || s_CommandBufferMeshDrawFunction == nullptr)
        return;
    // The stream holds the arguments buffer's identifier, not its address. Checking that it is
    // still live before any keyword changes lets the command give up without a restore.
    const ComputeBuffer* arguments = CommandBufferLiveComputeBufferByID(reader.Int(payload + 8));
    if (arguments == nullptr)
    {
        CommandBufferLogOnce(kLogModeError,
                             Format("RenderingCommandBuffer %s: DrawMeshInstancedIndirect with an invalid arguments "
                                    "buffer",
                                    CommandBufferName(state)));
        return;
    }
    const RenderNode& node = state.nodes.GetNode(nodeIndex);
    const int subMesh = reader.Int16(payload + 4);
    const uint32_t offset = static_cast<uint32_t>(reader.Int(payload + 12));
    // The block is optional here, unlike in DrawMeshInstanced, and is applied as ordinary
    // properties after each pass. The instance count comes from the arguments buffer.
    ShaderPropertySheet* block = CommandBufferListEntry(state.buffer->GetPropertyBlocks(), reader.Int(payload + 16));
    const ShaderKeywordSet savedKeywords = context.keywords;
    context.keywords.Enable(kShaderKeywordProceduralInstancingOn);
    DrawCommandBufferPassesWithPrograms(*material, reader.Int16(payload + 6), "DrawMeshInstancedIndirect", context, block,
                                        [&](uint32_t channels, Glimstack::SubProgram* const*, const SharedMaterialData&)
                                        {
                                            CommandBufferMeshDraw draw;
                                            if (!s_CommandBufferMeshDrawFunction(node, channels, subMesh, draw))
                                                return;
                                            GetGfxDevice().DrawBuffersIndirect(
                                                draw.indexBuffer, draw.indexStride, draw.vertexBuffers, draw.strides,
                                                draw.vertexBufferCount, draw.declaration, arguments->GetBufferID(), offset);
                                        });
    context.keywords = savedKeywords;
}

// Payload: source list index, type and name at 0, 4 and 8, the same three for the destination at
// 12, 16 and 20, material index at 24, 16-bit pass at 28, scale at 32 and 36, offset at 40 and 44.
void ExecuteBlitCommand(CommandBufferState& state, const CommandBufferReader& reader, const uint8_t* payload,
                        ShaderGlobalContext& context)
{
    static const int32_t mainTexName = InternPropertyName("_MainTex");
    Texture* source = CommandBufferListEntry(state.textures, reader.Int(payload));
    const int32_t sourceType = reader.Int(payload + 4);
    bool sourceFoundBefore = false;
    // The current active target replaces any list texture. For other types the list texture wins
    // and the identifier is tried only when there is none. An unresolved source leaves null and a
    // warning, and the blit still goes on.
    if (sourceType == kRenderTargetCurrentActive)
        GetAndCheckRT(state, sourceType, reader.Int(payload + 8), "Blit source", source);
    else
    {
        if (source == nullptr)
            GetAndCheckRT(state, sourceType, reader.Int(payload + 8), "Blit source", source);
        sourceFoundBefore = source != nullptr;
    }
    RenderTexture* destination = nullptr;
    if (!ResolveRenderTarget(state, reader, payload + 12, "Blit destination", destination))
        return;
    const int32_t destinationType = reader.Int(payload + 16);
    Material* material = CommandBufferListEntry(state.materials, reader.Int(payload + 24));
    // The flags are built from two independent bits. A named destination with a found source and a
    // material that has _MainTex gives 3; the same blit into the current active target gives 2,
    // and with no material as well it gives 0.
    uint32_t flags = destinationType != kRenderTargetCurrentActive ? 1u : 0u;
    if (sourceFoundBefore && material != nullptr && material->HasProperty(mainTexName))
        flags |= 2u;
    int slice = 0;
    // Blitting into the current active target keeps the slice that is bound now. Otherwise slice 0
    // is used, or -1 when source and destination both have dimension 5 and stereo usage 2.
    if (destinationType == kRenderTargetCurrentActive)
        slice = GetGfxDevice().GetDeviceFlags().activeDepthSlice;
    else if (auto* sourceRT = dynamic_cast<RenderTexture*>(source);
             sourceRT != nullptr && destination != nullptr && sourceRT->GetDimension() == 5 && destination->GetDimension() == 5 &&
             sourceRT->GetStereoUsage() == 2 && destination->GetStereoUsage() == 2)
        slice = -1;
    if (material == nullptr)
    {
        const Vector2f scale(reader.Float(payload + 32), reader.Float(payload + 36));
        const Vector2f offset(reader.Float(payload + 40), reader.Float(payload + 44));
        BlitTexture(context, source, destination, slice, scale, offset, flags);
    }
    else
    {
        // The recorded scale and offset apply to plain copies only.
        BlitTextureWithMaterial(context, source, destination, slice, *material, reader.Int16(payload + 28), flags, -1,
                                Vector2f(1.0f, 1.0f), Vector2f(0.0f, 0.0f));
    }
}

// Both sides are the texture-list entry, else the identifier (a render texture destination is created first). The
// mode picks the copy: 1 whole textures, 2 one element with its mips, 3 one mip of one element, 4 a region; other
// modes copy nothing.
void ExecuteCopyTextureCommand(CommandBufferState& state, const CommandBufferReader& reader, const uint8_t* payload)
{
    // Payload: source list index, type and name at 0, 4 and 8, element and mip at 12 and 16,
    // region at 20 to 32; destination at 36 to 60 in the same order but with two region values;
    // the mode at 64.
    Texture* source = CommandBufferListEntry(state.textures, reader.Int(payload));
    if (source == nullptr && !GetAndCheckRT(state, reader.Int(payload + 4), reader.Int(payload + 8), "Copy source", source))
        return;
    Texture* destination = CommandBufferListEntry(state.textures, reader.Int(payload + 36));
    if (destination == nullptr &&
        !GetAndCheckRT(state, reader.Int(payload + 40), reader.Int(payload + 44), "Copy destination", destination))
        return;
    // A temporary or a script-made render texture may not have its surfaces yet, so the
    // destination is created before the copy. The source is taken as it is.
    if (auto* target = dynamic_cast<RenderTexture*>(destination); target != nullptr && !target->IsCreated())
        target->Create();
    const int srcElement = reader.Int(payload + 12), srcMip = reader.Int(payload + 16);
    const int dstElement = reader.Int(payload + 48), dstMip = reader.Int(payload + 52);
    // The mode decides how many of the fields read above count. Mode 1 ignores elements and mips,
    // mode 2 uses the elements, mode 3 adds the mips, and mode 4 also reads the region.
    switch (reader.Int(payload + 64))
    {
    case 1:
        CopyTexture(source, destination);
        return;
    case 2:
        CopyTexture(source, srcElement, destination, dstElement);
        return;
    case 3:
        CopyTexture(source, srcElement, srcMip, destination, dstElement, dstMip);
        return;
    case 4:
        CopyTexture(source, srcElement, srcMip, reader.Int(payload + 20), reader.Int(payload + 24), reader.Int(payload + 28),
                    reader.Int(payload + 32), destination, dstElement, dstMip, reader.Int(payload + 56),
                    reader.Int(payload + 60));
        return;
    default:
        return;
    }
}

// A command's load and store actions replace a surface's pending ones only where they ask for less: load 2 (the
// previous contents are not needed) and store 3 (the rendered contents need not be kept); other values leave the
// surface's own.
void OverrideCommandBufferSurfaceActions(RenderSurfaceBase* surface, uint8_t load, uint8_t store)
{
    if (surface == nullptr)
        return;
    if (load == kSurfaceDontCareLoad)
        surface->loadAction = kSurfaceDontCareLoad;
    if (store == kSurfaceDontCareStore)
        surface->storeAction = kSurfaceDontCareStore;
}

// Every colour target and the depth target resolved (render textures created on demand, the back buffer for none),
// then bound together; nothing is bound when one of them does not resolve.
bool ExecuteSetRenderTargetMultiCommand(CommandBufferState& state, const CommandBufferReader& reader, const uint8_t* payload)
{
    // The payload keeps list indices from 4, types from 36 and names from 68, each column 32 bytes
    // wide and so eight slots long. The range check keeps the loops inside these columns and
    // inside the local arrays.
    const int colorCount = reader.Int(payload);
    if (colorCount < 1 || colorCount > kMaxColorRenderTargets)
    {
        KORVA_ERROR("RenderingCommandBuffer %s: SetRenderTargetMulti with %d colour targets (1 to %d)", CommandBufferName(state),
                    colorCount, kMaxColorRenderTargets);
        return false;
    }
    GfxDevice& device = GetGfxDevice();
    RenderSurfaceBase* colors[kMaxColorRenderTargets] = {};
    RenderTexture* bound = nullptr; // the first render texture among the targets
    // A failed target does not end the loop, so each unresolved target gets its own warning. The
    // flag then stops the command before anything is bound.
    bool resolved = true;
    for (int index = 0; index < colorCount; ++index)
    {
        Texture* texture = CommandBufferListEntry(state.targets, reader.Int(payload + 4 + 4 * index));
        if (!GetAndCheckRT(state, reader.Int(payload + 36 + 4 * index), reader.Int(payload + 68 + 4 * index),
                           "SetRenderTarget color buffer", texture))
        {
            resolved = false;
            continue;
        }
        auto* target = dynamic_cast<RenderTexture*>(texture);
        if (target == nullptr)
        {
            colors[index] = device.GetBackBufferColorSurface();
            continue;
        }
        if (!target->IsCreated())
            target->Create();
        colors[index] = target->GetColorSurface();
        // Keeps the first render texture found. It is passed on as the active texture below; with
        // back buffer colours only, the depth target takes that role, and it is null when there is
        // none.
        bound = bound != nullptr ? bound : target;
    }
    Texture* depthTexture = CommandBufferListEntry(state.targets, reader.Int(payload + 100));
    // The depth lookup stands first in the condition so that its warning also appears when a
    // colour target has already failed.
    if (!GetAndCheckRT(state, reader.Int(payload + 104), reader.Int(payload + 108), "SetRenderTarget depth buffer",
                       depthTexture) ||
        !resolved)
        return false;
    auto* depthTarget = dynamic_cast<RenderTexture*>(depthTexture);
    if (depthTarget != nullptr && !depthTarget->IsCreated())
        depthTarget->Create();
    RenderSurfaceBase* depth = depthTarget != nullptr ? depthTarget->GetDepthSurface() : device.GetBackBufferDepthSurface();
    // Actions are changed only once all targets have resolved, so a refused command leaves the
    // surfaces' pending actions alone. Loads lie at 124 and stores at 132, one byte per colour
    // target; depth has its pair at 140 and 141.
    for (int index = 0; index < colorCount; ++index)
        OverrideCommandBufferSurfaceActions(colors[index], payload[124 + index], payload[132 + index]);
    OverrideCommandBufferSurfaceActions(depth, payload[140], payload[141]);
    RenderTexture::SetActiveSurfaces(colorCount, colors, depth, bound != nullptr ? bound : depthTarget, reader.Int(payload + 112),
                                     reader.Int(payload + 116), reader.Int(payload + 120), 0);
    return true;
}

// A null target binds nothing (identifier 0), as does a render texture made without random writes.
void ExecuteSetRandomWriteTargetCommand(CommandBufferState& state, const CommandBufferReader& reader, const uint8_t* payload)
{
    Texture* texture = CommandBufferListEntry(state.targets, reader.Int(payload + 4));
    if (!GetAndCheckRT(state, reader.Int(payload + 8), reader.Int(payload + 12), "SetRWTexture target", texture))
        return;
    // Starts as the empty identifier and is sent to the device in every case below, so a refused
    // texture clears the slot instead of leaving an earlier binding in place.
    TextureID id;
    if (auto* target = dynamic_cast<RenderTexture*>(texture); target != nullptr && !target->IsRandomWriteEnabled())
        CommandBufferLogOnce(kLogModeError, Format("CommandBuffer: RenderTexture '%s' cannot be used with SetRandomWriteTarget "
                                                   "because it does not have random write enabled",
                                                   target->GetName()));
    else if (texture != nullptr)
    {
        if (target != nullptr && !target->IsCreated())
            target->Create();
        id = texture->GetTextureID();
    }
    GetGfxDevice().SetRandomWriteTargetTexture(reader.Int(payload), id);
}

// A buffer recorded by address, when it is still alive: one disposed since the recording counts as none.
ComputeBuffer* CommandBufferLiveComputeBuffer(const uint8_t* at)
{
    static_assert(sizeof(ComputeBuffer*) == 8, "the stream holds 8-byte buffer addresses");
    ComputeBuffer* recorded = nullptr;
    std::memcpy(&recorded, at, sizeof(recorded));
    // Walks the list of live buffers and compares addresses only, so the recorded pointer is never
    // dereferenced, even when its buffer is gone. The cost grows with the number of live buffers.
    for (ComputeBuffer* buffer = ComputeBuffer::GetFirstBuffer(); recorded != nullptr && buffer != nullptr;
         buffer = buffer->GetNextBuffer())
        if (buffer == recorded)
            return buffer;
    return nullptr;
}

// A buffer recorded by identifier, when a live buffer still has it: one released since the recording counts as none.
ComputeBuffer* CommandBufferLiveComputeBufferByID(int32_t id)
{
    // Identifier 0 ends the loop at once and gives null, so a command recorded without a buffer
    // cannot match anything.
    for (ComputeBuffer* buffer = ComputeBuffer::GetFirstBuffer(); id != 0 && buffer != nullptr; buffer = buffer->GetNextBuffer())
        if (buffer->GetBufferID().m_ID == static_cast<uint32_t>(id))
            return buffer;
    return nullptr;
}

// Finds the shader by instance ID when the command runs. An ID that is gone or belongs to another
// kind of object gives null and one message naming the command, so callers only have to return.
ComputeShader* CommandBufferComputeShader(CommandBufferState& state, int32_t id, const char* commandName)
{
    auto* shader = dynamic_cast<ComputeShader*>(InstanceIDToObject(InstanceID(id)));
    if (shader == nullptr)
        CommandBufferLogOnce(kLogModeError, Format("RenderingCommandBuffer %s: %s names no compute shader",
                                                   CommandBufferName(state), commandName));
    return shader;
}

// The 12-byte identifier {target type, property name, instance ID} of a plug-in blit: a non-zero instance ID names
// the render texture itself. False when the identifier does not resolve.
bool ResolveTargetIdentifier(CommandBufferState& state, const CommandBufferReader& reader, const uint8_t* at,
                             const char* commandText, Texture*& outTexture)
{
    if (const int32_t id = reader.Int(at + 8); id != 0)
    {
        outTexture = dynamic_cast<RenderTexture*>(InstanceIDToObject(InstanceID(id)));
        return true;
    }
    outTexture = nullptr;
    return GetAndCheckRT(state, reader.Int(at), reader.Int(at + 4), commandText, outTexture);
}

// Hands a readback request the callback the buffer shares between its runs and copies: the request owns a
// forwarder, so the callback outlives the buffer as long as a request still needs it.
class CommandBufferReadbackForwarder final : public AsyncReadbackCallback
{
public:
    explicit CommandBufferReadbackForwarder(std::shared_ptr<AsyncReadbackCallback> target) : m_Target(std::move(target)) {}
    void Invoke(const AsyncGPUReadbackRequest& request) override { m_Target->Invoke(request); }

private:
    std::shared_ptr<AsyncReadbackCallback> m_Target;
};

// The readback callback at `at`, when it is one the buffer keeps (any other address counts as none).
std::shared_ptr<AsyncReadbackCallback> CommandBufferReadbackCallback(const CommandBufferState& state, const uint8_t* at)
{
    // Read as a bare address and compared with the callbacks the buffer holds. Returning the
    // shared pointer from that list gives the caller its own share of the ownership.
    AsyncReadbackCallback* recorded = nullptr;
    std::memcpy(&recorded, at, sizeof(recorded));
    for (const std::shared_ptr<AsyncReadbackCallback>& callback : state.buffer->GetReadbackCallbacks())
        if (recorded != nullptr && callback.get() == recorded)
            return callback;
    return nullptr;
}

// A valid request keeps the callback until it completes; without one the callback hears of the failure at once.
void AttachCommandBufferReadbackCallback(AsyncReadbackManager* manager, const AsyncGPUReadbackRequest& request,
                                         std::shared_ptr<AsyncReadbackCallback> callback)
{
    if (callback == nullptr)
        return;
    // The forwarder holds a share of the callback until the request is done with it. In the other
    // branch the callback runs right here, in the middle of the stream, and is handed the invalid
    // request.
    if (manager != nullptr && request.IsValid())
        manager->SetReadbackCallback(request.node, new CommandBufferReadbackForwarder(std::move(callback)));
    else
        callback->Invoke(request);
}

// Payload: buffer address at 0, two request values at 8 and 12, callback address at 16. The buffer
// must still be live when the command runs, not only when it was recorded.
void ExecuteReadbackCommand(CommandBufferState& state, const CommandBufferReader& reader, const uint8_t* payload)
{
    ComputeBuffer* buffer = CommandBufferLiveComputeBuffer(payload);
    AsyncReadbackManager* manager = GetAsyncReadbackManager();
    AsyncGPUReadbackRequest request;
    if (manager != nullptr)
    {
        ReadbackBufferSource source;
        if (buffer != nullptr)
        {
            source.hasGpuBuffer = buffer->GetGfxBuffer() != nullptr;
            source.bufferID = buffer->GetBufferID();
            source.count = buffer->GetCount();
            source.stride = buffer->GetStride();
        }
        // A missing buffer is passed as null rather than ending the command here, so that the
        // request still reaches the callback below and whoever waits for the readback hears about
        // it.
        request =
            manager->RequestBufferReadback(buffer != nullptr ? &source : nullptr, static_cast<uint32_t>(reader.Int(payload + 8)),
                                           static_cast<uint32_t>(reader.Int(payload + 12)));
    }
    AttachCommandBufferReadbackCallback(manager, request, CommandBufferReadbackCallback(state, payload + 16));
}

// What a texture readback reads of `texture`: its identifier, shape, mip count and texel format.
ReadbackTextureSource CommandBufferReadbackTextureSource(const Texture& texture)
{
    ReadbackTextureSource source;
    source.textureID = texture.GetTextureID();
    source.dimension = texture.GetDimension();
    source.width = texture.GetGPUWidth();
    source.height = texture.GetGPUHeight();
    source.depth = source.dimension == 3 || source.dimension == 5 ? texture.GetImageCount() : 1;
    source.mipCount = texture.GetMipmapCount();
    // A render texture's format is derived from its resolved colour format, and a Texture2D states
    // its own. Other texture kinds get kTexFormatUnset, so code reading the source must expect
    // that value.
    if (const auto* target = dynamic_cast<const RenderTexture*>(&texture); target != nullptr)
        source.format = GetTextureFormat(
            GetRenderTextureGraphicsFormat(static_cast<RenderTextureFormat>(target->GetResolvedColorFormat()), false));
    else if (const auto* image = dynamic_cast<const Texture2D*>(&texture); image != nullptr)
        source.format = image->GetTextureFormat();
    else
        source.format = kTexFormatUnset;
    return source;
}

void ExecuteReadbackTextureCommand(CommandBufferState& state, const CommandBufferReader& reader, const uint8_t* payload)
{
    // The stream holds the texture's address; it is used only when it is one of the buffer's live textures.
    Texture* recorded = nullptr;
    // The address is only compared with the textures that preparation looked up again by instance
    // ID. A texture destroyed since recording is therefore not found, and the request is made with
    // a null source.
    std::memcpy(&recorded, payload, sizeof(recorded));
    Texture* texture = nullptr;
    for (Texture* candidate : state.textures)
        if (recorded != nullptr && candidate == recorded)
            texture = candidate;
    AsyncReadbackManager* manager = GetAsyncReadbackManager();
    AsyncGPUReadbackRequest request;
    if (manager != nullptr)
    {
        ReadbackTextureSource source;
        if (texture != nullptr)
            source = CommandBufferReadbackTextureSource(*texture);
        const auto value = [&](int offset) { return static_cast<uint32_t>(reader.Int(payload + offset)); };
        // The values are not taken in ascending order: after 8 come 12 and 24, 16 and 28, 20 and
        // 32, then 36. Keep this pairing when the payload or the parameter list changes.
        request = manager->RequestTextureReadback(texture != nullptr ? &source : nullptr, value(8), value(12), value(24),
                                                  value(16), value(28), value(20), value(32), value(36));
    }
    AttachCommandBufferReadbackCallback(manager, request, CommandBufferReadbackCallback(state, payload + 40));
}

// Runs the four compute commands. Each payload starts with the shader's instance ID, and a command
// whose shader cannot be found is skipped after the message from CommandBufferComputeShader.
void ExecuteComputeCommand(CommandBufferState& state, const CommandBufferReader& reader, uint32_t type, const uint8_t* payload,
                           ShaderGlobalContext& context)
{
    switch (type)
    {
    case kRenderCommandSetComputeValueParam:
        // The value's byte count lies at 8 and its bytes follow from 12. CommandBufferPayloadSize
        // has already counted them in, so the shader reads inside the stream.
        if (ComputeShader* shader = CommandBufferComputeShader(state, reader.Int(payload), "SetComputeValueParam"))
            shader->SetValueParam(reader.Int(payload + 4), reader.Int(payload + 8), payload + 12, false);
        return;
    case kRenderCommandSetComputeTextureParam:
    {
        ComputeShader* shader = CommandBufferComputeShader(state, reader.Int(payload), "SetComputeTextureParam");
        if (shader == nullptr)
            return;
        Texture* texture = nullptr;
        // An instance ID names the texture directly and the identifier at 16 and 20 is used only
        // when that ID is 0. A failure in either way gives null, which becomes the black texture
        // below.
        if (const int32_t id = reader.Int(payload + 12); id != 0)
            texture = dynamic_cast<Texture*>(InstanceIDToObject(InstanceID(id)));
        else if (!GetAndCheckRT(state, reader.Int(payload + 16), reader.Int(payload + 20), "SetComputeTextureParam", texture))
            texture = nullptr;
        if (auto* target = dynamic_cast<RenderTexture*>(texture); target != nullptr && !target->IsCreated())
            target->Create();
        // The kernel gets the built-in black texture rather than no texture at all. The fallback
        // can itself be null, hence the tests in the lines that follow.
        if (texture == nullptr)
            texture = GetBlackTexture();
        const TextureID id = texture != nullptr ? texture->GetTextureID() : TextureID();
        // A texture made without random writes is bound read-only: the kernel's random-write check does not apply.
        shader->SetTextureParam(static_cast<uint32_t>(reader.Int(payload + 4)), reader.Int(payload + 8), id,
                                texture != nullptr ? texture->GetDimension() : 2, false, false);
        return;
    }
    case kRenderCommandSetComputeBufferParam:
        if (ComputeShader* shader = CommandBufferComputeShader(state, reader.Int(payload), "SetComputeBufferParam"))
        {
            // A buffer released since recording gives null, and the kernel's slot is then set to
            // an empty identifier, which replaces whatever was bound there before.
            ComputeBuffer* buffer = CommandBufferLiveComputeBufferByID(reader.Int(payload + 12));
            shader->SetBufferParam(static_cast<uint32_t>(reader.Int(payload + 4)), reader.Int(payload + 8),
                                   buffer != nullptr ? buffer->GetBufferID() : ComputeBufferID(), false);
        }
        return;
    case kRenderCommandDispatchCompute:
    {
        ComputeShader* shader = CommandBufferComputeShader(state, reader.Int(payload), "DispatchCompute");
        if (shader == nullptr)
            return;
        const uint32_t kernel = static_cast<uint32_t>(reader.Int(payload + 4));
        // Zero selects a direct dispatch with the three group counts at 8, 12 and 16. Any other
        // value is the identifier of the buffer that holds the counts, with the offset into it at
        // 24.
        const int32_t arguments = reader.Int(payload + 20);
        if (arguments == 0)
        {
            shader->DispatchComputeShader(kernel, reader.Int(payload + 8), reader.Int(payload + 12), reader.Int(payload + 16),
                                          &context.properties);
            return;
        }
        ComputeBuffer* buffer = CommandBufferLiveComputeBufferByID(arguments);
        if (buffer == nullptr)
        {
            CommandBufferLogOnce(
                kLogModeError,
                Format("RenderingCommandBuffer %s: DispatchCompute with an invalid arguments buffer", CommandBufferName(state)));
            return;
        }
        shader->DispatchComputeShaderIndirect(kernel, buffer->GetBufferID(), static_cast<uint32_t>(reader.Int(payload + 24)),
                                              &context.properties);
        return;
    }
    default:
        return;
    }
}

// The plug-in blit's callback gets the source texture's identifier and the destination's colour surface; the
// command is skipped when either identifier does not resolve.
void ExecutePluginCustomBlitCommand(CommandBufferState& state, const CommandBufferReader& reader, const uint8_t* payload)
{
    // The payload starts with the callback's 8 bytes and the command number, followed by two
    // 12-byte identifiers at 12 and 24 and two free parameters at 36 and 40.
    GfxPluginCustomBlitFunction callback;
    std::memcpy(&callback, payload, sizeof(callback));
    Texture* source = nullptr;
    Texture* destination = nullptr;
    if (!ResolveTargetIdentifier(state, reader, payload + 12, "Plugin Custom Blit Source", source) ||
        !ResolveTargetIdentifier(state, reader, payload + 24, "Plugin Custom Blit Destination", destination))
        return;
    GfxPluginCustomBlitParams params;
    // Null can be a resolved answer, for instance the camera target when it has no texture. The
    // field then keeps its default from GfxPluginCustomBlitParams, and the callback is still
    // issued.
    if (source != nullptr)
        params.source = source->GetTextureID();
    if (auto* target = dynamic_cast<RenderTexture*>(destination); target != nullptr)
        params.destination = target->GetColorSurface();
    params.command = static_cast<uint32_t>(reader.Int(payload + 8));
    params.firstParameter = static_cast<uint32_t>(reader.Int(payload + 36));
    params.secondParameter = static_cast<uint32_t>(reader.Int(payload + 40));
    GetGfxDevice().IssuePluginCustomBlit(callback, params);
}

// True when none of the values is an infinity or NaN. The matrix commands use it to refuse a bad
// matrix before it reaches the device, where it would stay in force for later draws.
bool CommandBufferFloatsFinite(const float* values, int count)
{
    for (int index = 0; index < count; ++index)
        if (!std::isfinite(values[index]))
            return false;
    return true;
}

// Sets the world matrix a procedural draw's payload starts with; false, with an error naming the command, when the
// matrix is not finite and the draw must not run.
bool ApplyProceduralWorldMatrix(GfxDevice& device, const uint8_t* payload, const char* command, const CommandBufferState& state)
{
    Matrix4x4f matrix;
    std::memcpy(matrix.GetPtr(), payload, 64);
    // The check works on a local copy, so a refused matrix leaves the device's world matrix
    // unchanged.
    if (!CommandBufferFloatsFinite(matrix.GetPtr(), 16))
    {
        KORVA_ERROR("RenderingCommandBuffer %s: %s with a non-finite matrix", CommandBufferName(state), command);
        return false;
    }
    device.SetWorldMatrixAndType(matrix, 1);
    return true;
}

// The payload size of the command at `payload`, reading the count of the variable kinds; false when it would
// pass the stream's end.
bool CommandBufferPayloadSize(const CommandBufferReader& reader, uint32_t type, uint64_t payloadAt, uint64_t& outSize)
{
    uint64_t size = GetRenderCommandFixedSize(type);
    // The fixed part must fit before the count inside it can be read. The sum is made in 64 bits,
    // so it does not wrap for the sizes that occur here.
    if (payloadAt + size > reader.size)
        return false;
    const uint8_t* payload = reader.data + payloadAt;
    // The cast to unsigned turns a negative byte count into a huge one: -4 becomes 4294967292,
    // which the final comparison rejects for any stream shorter than that.
    if (type == kRenderCommandSetComputeValueParam)
        size += static_cast<uint32_t>(reader.Int(payload + 8));
    else if (type == kRenderCommandSetGlobalFloatArray || type == kRenderCommandSetGlobalVectorArray ||
             type == kRenderCommandSetGlobalMatrixArray)
    {
        // Elements take 4, 16 or 64 bytes for floats, vectors and matrices. A vector array with
        // count 3 adds 4 * 4 * 3 = 48 bytes to the fixed size.
        const int32_t count = reader.Int(payload + 4);
        const uint64_t floats = type == kRenderCommandSetGlobalFloatArray    ? 1
                                : type == kRenderCommandSetGlobalVectorArray ? 4
                                                                             : 16;
        if (count < 0)
            return false;
        size += 4 * floats * static_cast<uint64_t>(count);
    }
    outSize = size;
    return payloadAt + size <= reader.size;
}

// Runs a single decoded command. The payload has been checked against the stream's end, and the
// offsets below are the layout the recording side writes, so both must change together. A command
// that cannot run returns early; the caller still steps over it by its size.
void ExecuteOneCommand(CommandBufferState& state, const CommandBufferReader& reader, uint32_t type, const uint8_t* payload,
                       ShaderGlobalContext& context, CommandBufferChanges& changes)
{
    GfxDevice& device = GetGfxDevice();
    switch (type)
    {
    case kRenderCommandDrawRenderer:
    {
        Material* material = CommandBufferListEntry(state.materials, reader.Int(payload));
        const int nodeIndex = CommandBufferEntryNode(state, reader.Int(payload + 8));
        if (material == nullptr || nodeIndex == -1)
            return;
        const RenderNode& node = state.nodes.GetNode(nodeIndex);
        // The world matrix comes from the renderer's node, which was brought up to date during
        // preparation, not from the stream. It is set once and holds for all passes of the draw.
        ApplyObjectToWorldMatrix(device, node.worldMatrix, node.transformType);
        int subMesh = reader.Int16(payload + 4);
        const int subMeshCount = node.renderData.subMeshCount;
        // A submesh beyond the renderer's range is clamped to the last one, then shifted to the
        // node's first. With firstSubMesh 2 and count 3, request 5 becomes 2 and then 4. A count
        // of 0 means no clamping.
        if (subMeshCount != 0 && subMesh >= subMeshCount)
            subMesh = subMeshCount - 1;
        subMesh += node.renderData.firstSubMesh;
        // The pointer and the node reference stay valid because nodes are added only during
        // preparation, not while the stream runs.
        const RenderNode* nodes = state.nodes.GetNodes().data();
        DrawCommandBufferPasses(*material, reader.Int16(payload + 6), "DrawRenderer", context, nullptr,
                                [&](uint32_t channels)
                                {
                                    if (node.renderCallback != nullptr)
                                        node.renderCallback(nodes, nodeIndex, channels, subMesh);
                                });
        return;
    }
    case kRenderCommandDrawMesh:
    {
        // Payload: 64 bytes of matrix, then material index at 64, 16-bit submesh at 68 and pass at
        // 70, property block index at 72 and draw entry at 76.
        Material* material = CommandBufferListEntry(state.materials, reader.Int(payload + 64));
        const int nodeIndex = CommandBufferEntryNode(state, reader.Int(payload + 76));
        if (material == nullptr || nodeIndex == -1)
            return;
        Matrix4x4f matrix;
        std::memcpy(matrix.GetPtr(), payload, 64);
        if (!CommandBufferFloatsFinite(matrix.GetPtr(), 16))
        {
            KORVA_ERROR("RenderingCommandBuffer %s: DrawMesh with a non-finite matrix", CommandBufferName(state));
            return;
        }
        // The transform type is worked out from the matrix, since a recorded mesh has no renderer
        // node that could supply a stored one.
        device.SetWorldMatrixAndType(matrix, ComputeIntermediateTransformType(matrix));
        // Index -1 gives null, and the passes are then drawn with the material's properties alone.
        ShaderPropertySheet* block = CommandBufferListEntry(state.buffer->GetPropertyBlocks(), reader.Int(payload + 72));
        const RenderNode* nodes = state.nodes.GetNodes().data();
        const RenderNode& node = nodes[nodeIndex];
        const int subMesh = reader.Int16(payload + 68);
        DrawCommandBufferPasses(*material, reader.Int16(payload + 70), "DrawMesh", context, block,
                                [&](uint32_t channels)
                                {
                                    if (node.renderCallback != nullptr)
                                        node.renderCallback(nodes, nodeIndex, channels, subMesh);
                                });
        return;
    }
    case kRenderCommandDrawProcedural:
    {
        Material* material = CommandBufferListEntry(state.materials, reader.Int(payload + 64));
        // Tested before the matrix is applied, so a draw without a material leaves the device's
        // world matrix alone. No draw entry is involved, as there is no mesh or renderer to
        // prepare.
        if (material == nullptr)
            return;
        if (!ApplyProceduralWorldMatrix(device, payload, "DrawProcedural", state))
            return;
        const int32_t blockIndex = reader.Int(payload + 84);
        ShaderPropertySheet* block = CommandBufferListEntry(state.buffer->GetPropertyBlocks(), blockIndex);
        const int topology = reader.Int(payload + 72);
        const int vertexCount = reader.Int(payload + 76);
        const int instanceCount = reader.Int(payload + 80);
        // The pass index is a full 32-bit value here, unlike the packed 16-bit one of the mesh
        // commands. The callback ignores the channels because the draw reads no mesh data.
        DrawCommandBufferPasses(*material, reader.Int(payload + 68), "DrawProcedural", context, block,
                                [&](uint32_t) { DrawProcedural(topology, vertexCount, instanceCount); });
        return;
    }
    case kRenderCommandDrawProceduralIndirect:
    {
        Material* material = CommandBufferListEntry(state.materials, reader.Int(payload + 64));
        if (material == nullptr)
            return;
        if (!ApplyProceduralWorldMatrix(device, payload, "DrawProceduralIndirect", state))
            return;
        ShaderPropertySheet* block = CommandBufferListEntry(state.buffer->GetPropertyBlocks(), reader.Int(payload + 84));
        const int topology = reader.Int(payload + 72);
        // A buffer released since the recording is no buffer: the draw refuses it with its own message.
        const ComputeBuffer* arguments = CommandBufferLiveComputeBufferByID(reader.Int(payload + 76));
        const uint32_t offset = static_cast<uint32_t>(reader.Int(payload + 80));
        DrawCommandBufferPasses(*material, reader.Int(payload + 68), "DrawProceduralIndirect", context, block,
                                [&](uint32_t) { GraphicsDrawProceduralIndirect(topology, arguments, offset); });
        return;
    }
    case kRenderCommandDrawMeshInstanced:
        ExecuteDrawMeshInstancedCommand(state, reader, payload, context);
        return;
    case kRenderCommandDrawMeshInstancedIndirect:
        ExecuteDrawMeshInstancedIndirectCommand(state, reader, payload, context);
        return;
    case kRenderCommandSetComputeValueParam:
    case kRenderCommandSetComputeTextureParam:
    case kRenderCommandSetComputeBufferParam:
    case kRenderCommandDispatchCompute:
        ExecuteComputeCommand(state, reader, type, payload, context);
        return;
    case kRenderCommandIssuePluginCustomBlit:
        ExecutePluginCustomBlitCommand(state, reader, payload);
        return;
    case kRenderCommandIssuePluginCustomTextureUpdate:
    {
        GfxPluginTextureUpdateFunction callback;
        std::memcpy(&callback, payload, sizeof(callback));
        device.IssuePluginTextureUpdate(callback, TextureID{static_cast<uint32_t>(reader.Int(payload + 8))},
                                        static_cast<uint32_t>(reader.Int(payload + 12)));
        return;
    }
    case kRenderCommandRequestAsyncReadback:
        ExecuteReadbackCommand(state, reader, payload);
        return;
    case kRenderCommandRequestAsyncReadbackTexture:
        ExecuteReadbackTextureCommand(state, reader, payload);
        return;
    case kRenderCommandSetRenderTarget:
    {
        Texture* texture = CommandBufferListEntry(state.targets, reader.Int(payload));
        if (!GetAndCheckRT(state, reader.Int(payload + 4), reader.Int(payload + 8), "SetRenderTarget", texture))
            return;
        // A null target, from the camera target without a texture for example, means the back
        // buffer in the lines below.
        auto* target = dynamic_cast<RenderTexture*>(texture);
        if (target != nullptr && !target->IsCreated())
            target->Create();
        // The actions are set before the target becomes active, so that the binding finds them in
        // place. Bytes 24 and 25 are load and store for colour, 26 and 27 for depth.
        OverrideCommandBufferSurfaceActions(target != nullptr ? target->GetColorSurface() : device.GetBackBufferColorSurface(),
                                            payload[24], payload[25]);
        OverrideCommandBufferSurfaceActions(target != nullptr ? target->GetDepthSurface() : device.GetBackBufferDepthSurface(),
                                            payload[26], payload[27]);
        RenderTexture::SetActive(target, reader.Int(payload + 12), reader.Int(payload + 16), reader.Int(payload + 20), 0);
        // Reached only when the target resolved, so a stream whose only SetRenderTarget failed
        // does not cause a rebind at the end.
        changes.renderTarget = true;
        return;
    }
    case kRenderCommandSetRenderTargetMulti:
        // The flag follows the result, because a refused command has bound nothing and leaves
        // nothing to restore.
        if (ExecuteSetRenderTargetMultiCommand(state, reader, payload))
            changes.renderTarget = true;
        return;
    case kRenderCommandSetRandomWriteTargetTexture:
        ExecuteSetRandomWriteTargetCommand(state, reader, payload);
        return;
    case kRenderCommandSetRandomWriteTargetBuffer:
    {
        ComputeBuffer* buffer = CommandBufferLiveComputeBuffer(payload + 8);
        // A zero byte at 4 asks for the append counter to start again from 0, and any other value
        // keeps the current count. The reset comes before the buffer is bound.
        if (buffer != nullptr && payload[4] == 0)
            buffer->SetCounterValue(0);
        device.SetRandomWriteTargetBuffer(reader.Int(payload), buffer != nullptr ? buffer->GetBufferID() : ComputeBufferID());
        return;
    }
    case kRenderCommandCopyCounterValue:
        // Source and destination are recorded by address and looked up among the live buffers, so
        // either can arrive as null when its buffer was disposed after recording.
        ComputeBuffer::CopyCount(CommandBufferLiveComputeBuffer(payload), CommandBufferLiveComputeBuffer(payload + 8),
                                 static_cast<uint32_t>(reader.Int(payload + 16)));
        return;
    case kRenderCommandClearRandomWriteTargets:
        device.ClearRandomWriteTargets();
        return;
    case kRenderCommandSetViewport:
        device.SetViewport(
            RectInt{reader.Int(payload), reader.Int(payload + 4), reader.Int(payload + 8), reader.Int(payload + 12)});
        return;
    case kRenderCommandEnableScissorRect:
        device.SetScissorRect(
            RectInt{reader.Int(payload), reader.Int(payload + 4), reader.Int(payload + 8), reader.Int(payload + 12)});
        // Set by both scissor commands. The restore step then either puts the saved rectangle back
        // or switches the scissor off, as it was before the stream.
        changes.scissor = true;
        return;
    case kRenderCommandDisableScissorRect:
        device.DisableScissor();
        changes.scissor = true;
        return;
    case kRenderCommandBlit:
        ExecuteBlitCommand(state, reader, payload, context);
        // Marked even when the blit gave up early. At worst the saved targets are bound once more,
        // while a missed mark would leave the blit's destination active after the stream.
        changes.renderTarget = true;
        return;
    case kRenderCommandCopyTexture:
        ExecuteCopyTextureCommand(state, reader, payload);
        return;
    case kRenderCommandConvertTexture:
        // Takes both sides from the texture list only, so temporaries and built-in targets cannot
        // be named by this command.
        ConvertTexture(CommandBufferListEntry(state.textures, reader.Int(payload)), reader.Int(payload + 4),
                       CommandBufferListEntry(state.textures, reader.Int(payload + 8)), reader.Int(payload + 12));
        return;
    case kRenderCommandClearRenderTarget:
    {
        const ColorRGBAf color(reader.Float(payload), reader.Float(payload + 4), reader.Float(payload + 8),
                               reader.Float(payload + 12));
        ClearRenderTarget(static_cast<uint32_t>(reader.Int(payload + 16)), color, reader.Float(payload + 20),
                          static_cast<uint32_t>(reader.Int(payload + 24)), context);
        return;
    }
    case kRenderCommandGetTemporaryRT:
    {
        RenderTextureDesc desc;
        // The description is stored as raw bytes between the name at 0 and the filter mode at 48.
        // A field added to RenderTextureDesc changes the stream layout and has to be matched on
        // the recording side.
        std::memcpy(&desc, payload + 4, sizeof(desc));
        // Decided at execution time because the stereo mode may differ from the one at recording.
        // The recorded vrUsage is overwritten only when this byte is set.
        if (payload[52] != 0)
            desc.vrUsage = GetRenderBufferManager().GetStereoMode() == 2 ? 2 : 0;
        // Accepts positive sizes and the special value -1 for each side separately: 256 by -1
        // passes, while 0 or -2 on either side is refused. No temporary is then registered under
        // the name.
        if (desc.width < -1 || desc.height < -1 || desc.width == 0 || desc.height == 0)
        {
            KORVA_ERROR("RenderingCommandBuffer %s: GetTemporaryRT %s with invalid size %d x %d", CommandBufferName(state),
                        GetPropertyNameText(reader.Int(payload)), desc.width, desc.height);
            return;
        }
        RenderTexture* texture = GetRenderBufferManager().GetTempBufferFromDesc(desc);
        if (texture == nullptr)
            return;
        texture->Create();
        texture->SetFilterMode(reader.Int(payload + 48));
        const int32_t name = reader.Int(payload);
        // From here on, later commands can name the texture and the cleanup will return it if the
        // stream does not. Setting it as a global property as well lets shaders sample it under
        // the same name without a separate command.
        state.tempList->push_back(CommandBufferTempRT{name, texture});
        context.properties.SetTexture(TexturePropertyName(name), texture);
        return;
    }
    case kRenderCommandReleaseTemporaryRT:
    {
        const int32_t name = reader.Int(payload);
        CommandBufferTempRT* pair = FindTempRTPair(state, name);
        // Releasing a name that has no temporary is ignored silently, so releasing twice in one
        // stream does no harm.
        if (pair == nullptr)
            return;
        // The texture goes back first, because the next line overwrites the pair with the last one
        // in the list. Removing by swap keeps it cheap but changes the list's order; with a single
        // entry the pair is merely copied onto itself.
        GetRenderBufferManager().ReleaseTempBuffer(pair->texture);
        *pair = state.tempList->back();
        state.tempList->pop_back();
        // The pool may hand the texture to another camera (or destroy it): the global name must not keep
        // sampling it, so it falls back to the built-in black texture.
        context.properties.SetTexture(TexturePropertyName(name), GetBlackTexture());
        return;
    }
    case kRenderCommandSetGlobalFloat:
        context.properties.SetFloat(reader.Int(payload), reader.Float(payload + 4));
        return;
    case kRenderCommandSetGlobalInt:
        // Integers are stored as floats in the property sheet. Values up to 16777216 are exact,
        // whereas 16777217 already rounds to 16777216.
        context.properties.SetFloat(reader.Int(payload), static_cast<float>(reader.Int(payload + 4)));
        return;
    case kRenderCommandSetGlobalVector:
    case kRenderCommandSetGlobalMatrix:
    {
        const int32_t name = reader.Int(payload);
        const int floats = type == kRenderCommandSetGlobalVector ? 4 : 16;
        float values[16];
        std::memcpy(values, payload + 4, 4 * static_cast<size_t>(floats));
        // Splits the id into table and slot: 0x40000005 has vector bits and slot 5. The built-in
        // path is taken only when the table fits the command, so a vector command with a matrix id
        // goes to the property sheet like an ordinary name.
        const uint32_t table = static_cast<uint32_t>(name) & kCommandBufferBuiltinTableMask;
        const int slot = static_cast<int>(static_cast<uint32_t>(name) & ~kCommandBufferBuiltinTableMask);
        if (name != -1 && type == kRenderCommandSetGlobalVector && table == kCommandBufferBuiltinVectorBits)
            SetBuiltinVector(device, slot, values[0], values[1], values[2], values[3]);
        else if (name != -1 && type == kRenderCommandSetGlobalMatrix && table == kCommandBufferBuiltinMatrixBits)
            SetBuiltinMatrix(device, slot, Matrix4x4f(values));
        else if (type == kRenderCommandSetGlobalVector)
            context.properties.SetVector(name, values);
        else
            context.properties.SetMatrix(name, values);
        return;
    }
    case kRenderCommandSetGlobalTexture:
    {
        Texture* texture = CommandBufferListEntry(state.textures, reader.Int(payload + 4));
        const int32_t targetType = reader.Int(payload + 8);
        // The list type means the list texture is used as it stands, null included. Other types go
        // through the identifier lookup, and on failure the global keeps its earlier texture.
        if (targetType != kRenderTargetListTexture &&
            !GetAndCheckRT(state, targetType, reader.Int(payload + 12), "SetGlobalTexture", texture))
            return;
        context.properties.SetTexture(TexturePropertyName(reader.Int(payload)), texture);
        return;
    }
    case kRenderCommandSetGlobalFloatArray:
    case kRenderCommandSetGlobalVectorArray:
    case kRenderCommandSetGlobalMatrixArray:
    {
        const int propertyType = type == kRenderCommandSetGlobalFloatArray    ? kShaderPropFloat
                                 : type == kRenderCommandSetGlobalVectorArray ? kShaderPropVector
                                                                              : kShaderPropMatrix;
        // Count at 4 and elements from 8 on, read straight from the stream.
        // CommandBufferPayloadSize used the same count to check that they all lie inside it.
        context.properties.SetArray(reader.Int(payload), propertyType, payload + 8, reader.Int(payload + 4));
        return;
    }
    case kRenderCommandSetShaderKeyword:
        if (payload[4] != 0)
            context.keywords.Enable(reader.Int(payload));
        else
            context.keywords.Disable(reader.Int(payload));
        return;
    case kRenderCommandSetViewProjectionMatrices:
    {
        const bool hasProjection = payload[128] != 0;
        const bool hasView = payload[129] != 0;
        float projection[16];
        float view[16];
        std::memcpy(projection, payload, 64);
        std::memcpy(view, payload + 64, 64);
        // Only the matrices marked as present are tested, since the bytes of an absent one have no
        // meaning. One bad matrix refuses the whole command, so the device never gets half of a
        // pair.
        if ((hasProjection && !CommandBufferFloatsFinite(projection, 16)) || (hasView && !CommandBufferFloatsFinite(view, 16)))
        {
            KORVA_ERROR("RenderingCommandBuffer %s: SetViewProjectionMatrices with a non-finite matrix",
                        CommandBufferName(state));
            return;
        }
        // Projection goes first and the view after it. With a projection alone nothing else would
        // follow, so the combined view-projection matrix is refreshed explicitly.
        if (hasProjection)
        {
            device.SetProjectionMatrix(Matrix4x4f(projection));
            if (hasView)
                device.SetViewMatrix(Matrix4x4f(view));
            else
                device.UpdateViewProjectionMatrix();
        }
        else if (hasView)
            device.SetViewMatrix(Matrix4x4f(view));
        // Shaders read the clip planes as separate values, so they must be derived again once the
        // device's matrices have changed.
        SetCameraClipPlanesFromDevice(device);
        return;
    }
    case kRenderCommandSetGlobalDepthBias:
        device.SetGlobalDepthBias(reader.Float(payload), reader.Float(payload + 4));
        return;
    case kRenderCommandSetShadowSamplingMode:
    {
        RenderTexture* texture = nullptr;
        // Applies only to a render texture whose resolved colour format is 3; anything else is
        // passed over.
        if (!ResolveRenderTarget(state, reader, payload, "Shadowmap", texture) || texture == nullptr ||
            texture->GetResolvedColorFormat() != 3)
            return;
        const int mode = reader.Int(payload + 12);
        state.shadowSampled = texture;
        state.shadowSampledFilterMode = texture->GetSettings().m_FilterMode;
        texture->SetShadowSamplingMode(mode);
        if (mode == 1)
            texture->SetFilterMode(0);
        return;
    }
    case kRenderCommandIssuePluginEvent:
    {
        // The function pointer is copied out of the stream's bytes and called through the device,
        // so the plug-in that owns it must still be loaded when the buffer runs, not just when it
        // was recorded.
        GfxPluginRenderEventFunction callback;
        std::memcpy(&callback, payload, sizeof(callback));
        device.IssuePluginEvent(callback, reader.Int(payload + 8));
        return;
    }
    case kRenderCommandIssuePluginEventAndData:
    {
        GfxPluginRenderEventAndDataFunction callback;
        void* data;
        std::memcpy(&callback, payload, sizeof(callback));
        // The data pointer is passed on unread, and nothing here copies what it points to. It has
        // to stay valid until the device has run the callback.
        std::memcpy(&data, payload + 16, sizeof(data));
        device.IssuePluginEventAndData(callback, reader.Int(payload + 8), data);
        return;
    }
    // These types do nothing but are listed as known commands, so the loop steps over their
    // payload and goes on.
    case kRenderCommandNoEffect0:
    case kRenderCommandNoEffect1:
        return;
    case kRenderCommandCreateGPUFence:
    case kRenderCommandWaitOnGPUFence:
    {
        // Both commands share one payload, the fence's address at 0 and a number at 8, and the
        // type alone decides whether the fence is inserted or waited for.
        GPUFence* fence;
        std::memcpy(&fence, payload, sizeof(fence));
        if (type == kRenderCommandCreateGPUFence)
            device.InsertGPUFence(fence, reader.Int(payload + 8));
        else
            device.WaitOnGPUFence(fence, reader.Int(payload + 8));
        return;
    }
    case kRenderCommandGenerateMips:
    {
        // Named by instance ID and not through the lists, so neither temporaries nor built-in
        // targets can be given by identifier.
        auto* texture = dynamic_cast<RenderTexture*>(InstanceIDToObject(InstanceID(reader.Int(payload))));
        if (texture == nullptr)
        {
            KORVA_ERROR("RenderingCommandBuffer %s: GenerateMips names no render texture", CommandBufferName(state));
            return;
        }
        texture->GenerateMips();
        return;
    }
    case kRenderCommandSetInvertCulling:
        device.SetGlobalInvertCulling(payload[0] != 0);
        return;
    default:
        return;
    }
}

// Tests two ranges of the command enumeration plus the texture copy, so it depends on the order of
// the enumerators. A new command placed inside a range counts as suitable for async compute
// without any change here.
bool IsAsyncComputeCommand(uint32_t type)
{
    return (type >= kRenderCommandSetComputeValueParam && type <= kRenderCommandCopyCounterValue) ||
           type == kRenderCommandCopyTexture || (type >= kRenderCommandIssuePluginEvent && type <= kRenderCommandWaitOnGPUFence);
}

// Decodes the stream command by command and runs each one before reading the next. A malformed
// stream ends the loop, not the function, so whatever the earlier commands changed is still
// restored.
void ExecuteCommandStream(CommandBufferState& state, ShaderGlobalContext& context, bool skipRestore, int32_t queueType)
{
    const CommandByteBuffer& stream = state.buffer->GetStream();
    // Nothing has been saved or changed at this point, so an empty stream needs no restore; the
    // caller's cleanup still runs.
    if (stream.m_Size == 0 || stream.m_Data == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    CommandBufferSavedDeviceState saved;
    SaveCommandBufferDeviceState(device, saved);
    const uint32_t savedWord = context.word;
    context.word = 1;

    CommandBufferReader reader{stream.m_Data, stream.m_Size};
    CommandBufferChanges changes;
    // Type of the last command that ran, or -1 at the start. It serves only the messages, where it
    // helps to find the command whose size was wrong.
    int32_t previous = -1;
    while (reader.position < reader.size)
    {
        // Each type word starts at a multiple of 4 from the stream's start, so a payload that ends
        // at 13 is followed by a type at 16. Fewer than 4 bytes left over end the stream quietly.
        const uint64_t typeAt = (reader.position + 3) & ~uint64_t{3};
        if (typeAt + 4 > reader.size)
            break;
        const uint32_t type = static_cast<uint32_t>(reader.Int(reader.data + typeAt));
        // The size of an unknown command cannot be known, so there is no way to find the next one
        // and decoding has to stop.
        if (type >= kRenderCommandTypeCount)
        {
            CommandBufferLogOnce(kLogModeError, Format("Unknown RenderingCommandBuffer command: %d (previous command: %d) in %s",
                                                       static_cast<int>(type), previous, CommandBufferName(state)));
            break;
        }
        uint64_t payloadAt = typeAt + 4;
        // Commands that hold pointers start their payload at a multiple of 8. With the type at 8
        // the payload would start at 12 and is moved to 16. The recording side must pad in the
        // same way or everything after it is misread.
        if (IsAlignedRenderCommand(type))
            payloadAt = (payloadAt + 7) & ~uint64_t{7};
        uint64_t payloadSize = 0;
        if (!CommandBufferPayloadSize(reader, type, payloadAt, payloadSize))
        {
            CommandBufferLogOnce(kLogModeError, Format("RenderingCommandBuffer %s: command %u runs past the end of the stream",
                                                       CommandBufferName(state), type));
            break;
        }
        ExecuteOneCommand(state, reader, type, reader.data + payloadAt, context, changes);
        // This only reports. The command has already run, and the loop goes on with the next one.
        if (queueType != RenderingCommandBuffer::kGraphicsQueue && !IsAsyncComputeCommand(type))
            CommandBufferLogOnce(
                kLogModeError,
                Format("Command buffer %s contains at least one command (command type: %d) that is not suitable to be "
                       "executed in async compute: (previous command: %d)",
                       CommandBufferName(state), static_cast<int>(type), previous));
        previous = static_cast<int32_t>(type);
        // Moves on by the encoded size whatever the command did, so one that returned early does
        // not disturb those after it.
        reader.position = payloadAt + payloadSize;
    }

    // The caller then takes over all the state the stream left behind: targets, matrices, scissor,
    // depth bias and context.word. The temporaries are still returned by the cleanup.
    if (skipRestore)
        return;
    if (state.shadowSampled != nullptr)
    {
        state.shadowSampled->SetShadowSamplingMode(0);
        state.shadowSampled->SetFilterMode(state.shadowSampledFilterMode);
    }
    // A saved count of 0 is passed as 1, with the null entry in colors as the single colour
    // surface, so a depth-only binding can be put back as well.
    if (changes.renderTarget)
        RenderTexture::SetActiveSurfaces(saved.colorCount > 0 ? saved.colorCount : 1, saved.colors, saved.depth,
                                         saved.activeTexture, 0, saved.cubeFace, 0, 0);
    context.word = savedWord;
    device.SetGlobalDepthBias(saved.depthBias, saved.slopeBias);
    if (changes.scissor)
    {
        // Setting the saved rectangle also covers a stream that switched the scissor off; a
        // scissor that was off before is switched off again.
        if (saved.scissorEnabled)
            device.SetScissorRect(saved.scissor);
        else
            device.DisableScissor();
    }
    // Written back without a test because many draws set the world matrix as a side effect. The
    // clip planes come last, since they are derived from the restored matrices.
    device.SetProjectionMatrix(saved.projection);
    device.SetViewMatrix(saved.view);
    device.SetWorldMatrix(saved.world);
    SetCameraClipPlanesFromDevice(device);
}
} // namespace

// Sets the hook that builds nodes for mesh entries. It is read during preparation, so a change
// takes effect with the next execution; null turns mesh entries into draws that do nothing.
void SetCommandBufferMeshNodeFunction(CommandBufferMeshNodeFunction function)
{
    s_CommandBufferMeshNodeFunction = function;
}

// Sets the hook that supplies vertex and index data for the two instanced mesh draws. Those
// commands need both hooks, while a plain DrawMesh gets by with the node hook alone.
void SetCommandBufferMeshDrawFunction(CommandBufferMeshDrawFunction function)
{
    s_CommandBufferMeshDrawFunction = function;
}

// Runs one buffer in three steps: resolve the objects it names, decode and run its stream, return
// the temporaries. Everything is resolved afresh each time, so a buffer can run repeatedly while
// its objects come and go. A list passed as tempList is empty afterwards.
void ExecuteCommandBuffer(RenderingCommandBuffer& buffer, ShaderGlobalContext& context, bool skipRestore,
                          CommandBufferTempRTList* tempList, int32_t queueType, RenderTexture* cameraTarget)
{
    CommandBufferState state;
    PrepareCommandBufferExecution(state, buffer, tempList, cameraTarget);
    ExecuteCommandStream(state, context, skipRestore, queueType);
    // Must come after the stream and before the state goes out of scope, because the state may own
    // the list of temporaries, and dropping that list would not return its textures to the pool.
    CleanupCommandBufferExecution(state, context);
}

// Runs the buffers attached to one camera event in the order they are stored. An event index
// outside the table does nothing.
void ExecuteCommandBuffers(const RenderEventsContext& events, int eventIndex, int32_t mask, ShaderGlobalContext& context)
{
    if (eventIndex < 0 || eventIndex >= events.GetEventCount())
        return;
    const dynamic_array<RenderingCommandBuffer*>& buffers = events.GetBuffers(eventIndex);
    const dynamic_array<int32_t>& masks = events.GetMasks(eventIndex);
    for (size_t index = 0; index < buffers.size(); ++index)
    {
        RenderingCommandBuffer* buffer = buffers[index];
        // The two lists run in parallel, and one shared bit is enough: entry mask 4 runs for mask
        // 6 but not for mask 3. An entry mask of 0 never runs.
        if (buffer == nullptr || (masks[index] & mask) == 0)
            continue;
        // An asynchronous buffer starts after the graphics work sent so far: a pool fence inserted behind it and
        // waited on (the pool keeps the fence until the device reports it passed).
        if (buffer->GetQueueType() != RenderingCommandBuffer::kGraphicsQueue)
            if (GPUFence* fence = AcquireGPUFence(); fence != nullptr)
            {
                GfxDevice& device = GetGfxDevice();
                device.InsertGPUFence(fence, 1);
                device.WaitOnGPUFence(fence, 0);
            }
        // Each buffer gets its own list of temporaries and has its state restored, so neither
        // temporaries nor device state such as targets and matrices pass from one buffer to the
        // next. Global properties and keywords that it set stay in the shared context.
        ExecuteCommandBuffer(*buffer, context, false, nullptr, buffer->GetQueueType(), nullptr);
    }
}
