// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The object every render loop draws nodes through: the loop applies a shader pass, then adds draws as {node
// index, submesh}; per-draw built-in values written by the state trackers are collected in a property sheet and
// sent to the device just before a draw. Consecutive draws of nodes with the same callbacks and batching words
// are held back and handed together to the nodes' batch draw callback (which merges them where it can); draws
// that cannot be merged go alone through the node's draw callback. The loops flush the batcher whenever state it
// does not track changes. A pass applied with instancing (the material allows it, the pass has the variant and the
// node asks for it) gets an instancing layout built from its programs: its draws are handed to the batch callback
// with the layout, each followed by the per-instance built-in vectors the layout holds. One batcher per loop or job,
// on the stack of one thread.
#pragma once

#include <cstdint>

#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/Instancing.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Utilities/DynamicArray.h"

class GfxDevice;
class Shader;
class SharedMaterialData;
struct ShaderGlobalContext;
namespace Glimstack
{
class Pass;
class SubProgram;
} // namespace Glimstack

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

// Bits of the batcher's instancing flags.
enum DrawBatcherInstancingFlags : uint8_t
{
    kBatcherPassInstanced = 1u << 0,          // the material allows instancing and the pass has the variant
    kBatcherPassProcedural = 1u << 1,         // the pass has a procedural-instancing variant
    kBatcherProbesWithoutOcclusion = 1u << 3, // the layout holds probe coefficients but no probe occlusion
    kBatcherNodeFlagsShift = 4,               // bits 4-5: the node instancing flags bits 1-2 of the pass's node
    kBatcherPropertiesFit = 1u << 6,          // the current batch's custom properties fit the layout
};

class DrawBatcher
{
public:
    /// The most items (draws and their per-instance vectors) held back for one batch callback; a longer run is
    /// handed over in pieces of at most this size, so the callback's temporaries stay bounded however many
    /// renderers share a state. Instanced runs go in pieces of whole instanced draws (MaxPendingItems).
    static constexpr size_t kMaxPendingDraws = 1024;

    DrawBatcher(GfxDevice& device, const RenderNode* nodes, bool dynamicBatching, bool allowInstancing, bool motionVectorMode);
    DrawBatcher(const DrawBatcher&) = delete;
    DrawBatcher& operator=(const DrawBatcher&) = delete;

    /// Applies the pass with the material's data; the channel mask (-1 on failure) is kept for the draws. The
    /// instancing keywords are set from the material, the pass and `nodeInstancingFlags` (the node the pass is
    /// applied for); an instanced pass gets its layout (rebuilt only when its programs change). With
    /// `checkBuiltins` the flag of probe coefficients without probe occlusion is kept for the batch callback.
    int ApplyShaderPass(ShaderGlobalContext& context, const SharedMaterialData& materialData, Shader* shader,
                        Glimstack::Pass& pass, int passIndex, bool noDynamicBatching, uint32_t nodeInstancingFlags = 0,
                        bool checkBuiltins = true);
    /// Adds one node's submesh with the applied pass: held back when it may share a submission with the pending
    /// draws, else drawn alone (after the pending ones). Nothing after a pass that could not be applied.
    void AddDraw(uint32_t nodeIndex, uint32_t subMesh);
    /// Applies the pass and draws one node at once.
    void ApplyShaderPassAndDrawSingle(ShaderGlobalContext& context, const SharedMaterialData& materialData, Shader* shader,
                                      Glimstack::Pass& pass, int passIndex, uint32_t nodeIndex, uint32_t subMesh);
    /// True when the node cannot join the current batch, so the loop must flush and apply the pass again before
    /// the node draws: its instancing flags differ from the pass's node, or its custom properties differ from those
    /// of the pending or last draw (another sheet or value hash) and cannot be written per instance (no layout, or
    /// a sheet that does not fit it).
    bool CustomPropertiesBreakBatch(const RenderNode& node, uint32_t subMesh);
    /// Issues the pending draws and empties the list; nothing when it is empty.
    void Flush();
    bool HasPendingDraws() const { return !m_Pending.empty(); }
    int GetPendingDrawCount() const { return static_cast<int>(m_Pending.size()); }
    uint8_t GetPassFlags() const { return m_PassFlags; }

    /// The per-draw sheet the trackers add built-in values to.
    DynamicPropertySheet& GetDrawProperties() { return m_DrawProperties; }
    GfxDevice& GetDevice() { return m_Device; }
    int GetPassChannels() const { return m_PassChannels; }
    /// Bits of the built-in values held per instance by the applied pass (0 when it is not instanced).
    uint32_t GetInstancedBuiltinFlags() const { return IsInstancing() ? m_Layout.m_BuiltinMask : 0; }
    /// Whether the applied pass draws instanced (its layout is usable).
    bool IsInstancing() const { return m_Layout.IsUsable(); }
    const InstancingLayout& GetInstancingLayout() const { return m_Layout; }
    uint8_t GetInstancingFlags() const { return m_InstancingFlags; }

private:
    /// Sends the collected per-draw properties; false when no draw may follow (the pass failed).
    bool ApplyPendingProperties();
    /// Issues a run: one item goes to the node's draw callback, more to the first node's batch draw callback.
    void DrawPending(const DrawBatchItem* items, int count);
    void ApplyNodeProperties(const RenderNode& node, uint32_t subMesh);
    /// Builds the layout for an instanced pass (or resets it) after the pass was applied.
    void UpdateInstancingLayout(const ShaderGlobalContext& context, const SharedMaterialData& materialData,
                                Glimstack::SubProgram* const* variants);
    /// Appends the per-instance built-in vectors of the layout from the device's current built-in values.
    void AppendInstanceBuiltins();
    /// Whether `sheet` (null: none) can be written per instance by the layout; kept as the batch's fit flag.
    bool UpdatePropertiesFit(const ShaderPropertySheet* sheet);
    /// Items one pending draw takes: the draw and, when instanced, its per-instance vectors.
    size_t ItemsPerDraw() const;
    /// The items of one piece of a run: kMaxPendingDraws, or for an instanced pass as many full instanced draws of
    /// the layout's capacity as fit in it, at least one.
    size_t MaxPendingItems() const;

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
    uint8_t m_InstancingFlags = kBatcherPropertiesFit;
    int32_t m_CustomPropertyCount = 0; // of the first draw of the current instanced batch
    InstancingLayout m_Layout;
    const void* m_CachedPrograms[InstancingLayout::kProgramCount] = {};
};

/// The node's custom property sheet for a submesh (array entries are indexed from the first static-batch
/// submesh) and its value hash; null and 0 without one.
const ShaderPropertySheet* GetNodeCustomProperties(const RenderNode& node, uint32_t subMesh, uint32_t* outHash);

/// korva_WorldTransformParams.w = -1 for a negative scale, else 1; marks the built-ins changed.
void SetWindingSign(GfxDevice& device, bool negativeScale);
