// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The object every render loop draws nodes through: the loop applies a shader pass, then adds draws as {node
// index, submesh}; per-draw built-in values written by the state trackers are collected in a property sheet and
// sent to the device just before a draw. Consecutive draws of nodes with the same callbacks and batching words
// are held back and handed together to the nodes' batch draw callback (which merges them where it can); draws
// that cannot be merged go alone through the node's draw callback. The loops flush the batcher whenever state it
// does not track changes. Instanced passes are drawn like any other (no instancing layout is built yet). One
// batcher per loop or job, on the stack of one thread.
#pragma once

#include <cstdint>

#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Utilities/DynamicArray.h"

class GfxDevice;
class Shader;
class SharedMaterialData;
struct ShaderGlobalContext;
namespace Glimstack
{
class Pass;
}

// The loops' record of the last applied state.
struct DrawStateKey
{
    const SharedMaterialData* materialData = nullptr;
    const Shader* shader = nullptr;
    const Glimstack::Pass* pass = nullptr;
    uint32_t stateWord = 0; // bits 0-14 subshader, 15 odd negative scale, 16 LOD fade above 0, 17 in shadow range
    uint32_t lightmapIndices = 0;
    int32_t stencilRef = 0;
};
/// True when a new batch must start: material data, pass, state word or lightmap indices differ.
bool StateKeyDiffers(const DrawStateKey& a, const DrawStateKey& b);
/// The same, and also when the stencil references differ.
bool StateKeyDiffersWithStencil(const DrawStateKey& a, const DrawStateKey& b);

// Bits of the batcher's pass flags.
enum DrawBatcherPassFlags : uint8_t
{
    kPassReadsPositions = 1u << 0,
    kPassNoDynamicBatching = 1u << 1,
    kPassBatchingModeShift = 2, // bits 2-3: the shader's "DisableBatching" value
};

class DrawBatcher
{
public:
    /// The most draws held back for one batch callback; a longer run is handed over in pieces of this size, so
    /// the callback's temporaries stay bounded however many renderers share a state.
    static constexpr size_t kMaxPendingDraws = 1024;

    DrawBatcher(GfxDevice& device, const RenderNode* nodes, bool dynamicBatching, bool allowInstancing, bool motionVectorMode);
    DrawBatcher(const DrawBatcher&) = delete;
    DrawBatcher& operator=(const DrawBatcher&) = delete;

    /// Applies the pass with the material's data; the channel mask (-1 on failure) is kept for the draws.
    int ApplyShaderPass(ShaderGlobalContext& context, const SharedMaterialData& materialData, Shader* shader,
                        Glimstack::Pass& pass, int passIndex, bool noDynamicBatching);
    /// Adds one node's submesh with the applied pass: held back when it may share a submission with the pending
    /// draws, else drawn alone (after the pending ones). Nothing after a pass that could not be applied.
    void AddDraw(uint32_t nodeIndex, uint32_t subMesh);
    /// Applies the pass and draws one node at once.
    void ApplyShaderPassAndDrawSingle(ShaderGlobalContext& context, const SharedMaterialData& materialData, Shader* shader,
                                      Glimstack::Pass& pass, int passIndex, uint32_t nodeIndex, uint32_t subMesh);
    /// True when the node's custom properties for that submesh differ from those of the pending or last draw
    /// (another sheet or another value hash), so the loop must flush and apply the pass again before the node draws.
    bool CustomPropertiesBreakBatch(const RenderNode& node, uint32_t subMesh) const;
    /// Issues the pending draws and empties the list; nothing when it is empty.
    void Flush();
    bool HasPendingDraws() const { return !m_Pending.empty(); }
    int GetPendingDrawCount() const { return static_cast<int>(m_Pending.size()); }
    uint8_t GetPassFlags() const { return m_PassFlags; }

    /// The per-draw sheet the trackers add built-in values to.
    DynamicPropertySheet& GetDrawProperties() { return m_DrawProperties; }
    GfxDevice& GetDevice() { return m_Device; }
    int GetPassChannels() const { return m_PassChannels; }
    /// Bits of values held per instance by the applied pass (none until instancing layouts are wired in).
    uint32_t GetInstancedBuiltinFlags() const { return 0; }

private:
    /// Sends the collected per-draw properties; false when no draw may follow (the pass failed).
    bool ApplyPendingProperties();
    /// Issues a run: one item goes to the node's draw callback, more to the first node's batch draw callback.
    void DrawPending(const DrawBatchItem* items, int count);
    void ApplyNodeProperties(const RenderNode& node, uint32_t subMesh);

    GfxDevice& m_Device;
    const RenderNode* m_Nodes;
    DynamicPropertySheet m_DrawProperties;
    dynamic_array<DrawBatchItem> m_Pending;
    uint8_t m_DynamicBatching;
    uint8_t m_InstancingEnabled;
    uint8_t m_MotionVectorMode;
    // The draw interface of the pending draws' nodes.
    RenderNodeDrawCallback m_DrawCallback = nullptr;
    RenderNodeBatchCallback m_BatchCallback = nullptr;
    uint32_t m_NodeInstancingFlags = 0;
    uint32_t m_NodeBatchGroup = 0;
    int32_t m_PassChannels = -1;
    uint8_t m_PassFlags = 0;
    const ShaderPropertySheet* m_PropertiesSheet = nullptr; // the custom properties of the last draw
    uint32_t m_PropertiesHash = 0;
};

/// The node's custom property sheet for a submesh (array entries are indexed from the first static-batch
/// submesh) and its value hash; null and 0 without one.
const ShaderPropertySheet* GetNodeCustomProperties(const RenderNode& node, uint32_t subMesh, uint32_t* outHash);

/// korva_WorldTransformParams.w = -1 for a negative scale, else 1; marks the built-ins changed.
void SetWindingSign(GfxDevice& device, bool negativeScale);
