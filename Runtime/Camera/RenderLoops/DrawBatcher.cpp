// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Camera/RenderLoops/DrawBatcher.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/ShaderKeywords.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"

namespace
{
// Built-in entries of an instancing layout that the batcher appends per instance.
constexpr uint32_t kBatcherInstancedSH = 0x7Fu << kInstancingSHAr;
// Either lightmap bit makes both lightmap vectors travel with the draw, so ItemsPerDraw and
// AppendInstanceBuiltins test this pair as one.
constexpr uint32_t kBatcherInstancedLightmaps = 1u << kInstancingLightmapST | 1u << kInstancingDynamicLightmapST;
} // namespace

bool StateKeyDiffers(const DrawStateKey& a, const DrawStateKey& b)
{
    // Material data and pass compare by address, so two records with equal values still start a
    // new batch. The state word compares whole: the same subshader with bit 15 set on one side
    // only (0x8000 against 0) differs.
    return a.materialData != b.materialData || a.pass != b.pass || a.stateWord != b.stateWord ||
           a.lightmapIndices != b.lightmapIndices;
}

bool StateKeyDiffersWithStencil(const DrawStateKey& a, const DrawStateKey& b)
{
    return StateKeyDiffers(a, b) || a.stencilRef != b.stencilRef;
}

// The node array is kept by pointer and held draws store only indices into it, so it must stay in
// place until the last flush. Motion vector mode turns instancing off for the batcher's whole
// life.
DrawBatcher::DrawBatcher(GfxDevice& device, const RenderNode* nodes, bool dynamicBatching, bool allowInstancing,
                         bool motionVectorMode)
    : m_Device(device), m_Nodes(nodes), m_DrawProperties(kMemTempAlloc), m_Pending(kMemTempAlloc),
      m_DynamicBatching(dynamicBatching ? 1 : 0),
      m_InstancingEnabled(allowInstancing && !motionVectorMode && Instancing::IsEnabled() ? 1 : 0),
      m_MotionVectorMode(motionVectorMode ? 1 : 0)
{
    // An instanced run may need more than this when a single full draw exceeds the limit; the list
    // then grows.
    m_Pending.reserve(kMaxPendingDraws);
}

// The order matters: held draws go out while the old channels, flags and layout still stand,
// keywords are set before the pass is applied, and the layout is built from the programs that
// application returns.
int DrawBatcher::ApplyShaderPass(ShaderGlobalContext& context, const SharedMaterialData& materialData, Shader* shader,
                                 Glimstack::Pass& pass, int passIndex, bool noDynamicBatching, uint32_t nodeInstancingFlags,
                                 bool checkBuiltins)
{
    (void)passIndex;
    // Draws held back belong to the previous pass.
    Flush();
    uint8_t passInstancing = 0;
    if (m_InstancingEnabled != 0)
    {
        if ((materialData.m_Flags & kMaterialInstancingEnabled) != 0 && pass.m_HasInstancingVariant != 0)
            passInstancing |= kBatcherPassInstanced;
        if (pass.m_HasProceduralInstancingVariant != 0)
            passInstancing |= kBatcherPassProcedural;
    }
    // Node flag bits 1-2 move to bits 4-5 here: node flags of 6 give 3, stored as 0x30.
    // CustomPropertiesBreakBatch later compares them with the next node's bits.
    const uint32_t nodeBits = (nodeInstancingFlags >> 1) & 3u;
    m_InstancingFlags = static_cast<uint8_t>(
        (m_InstancingFlags & ~(kBatcherPassInstanced | kBatcherPassProcedural | 3u << kBatcherNodeFlagsShift)) | passInstancing |
        nodeBits << kBatcherNodeFlagsShift);
    // Mode 0 leaves the draw without instancing. Each other mode needs both the node's request and
    // the pass's ability, and ordinary instancing wins over procedural when both hold.
    int mode = 0;
    if ((nodeInstancingFlags & kRenderNodeInstancing) != 0 && (passInstancing & kBatcherPassInstanced) != 0)
        mode = 1;
    else if ((nodeInstancingFlags & kRenderNodeProceduralInstancing) != 0 && (passInstancing & kBatcherPassProcedural) != 0)
        mode = 2;
    // Must come before ApplyPass, which receives this context, and before UpdateInstancingLayout,
    // which builds a layout only while the instancing keyword is on.
    SetInstancingKeywords(context.keywords, mode);

    // Pass application only reads the record; it is shared with the material, which never writes a held record.
    Glimstack::SubProgram* variants[InstancingLayout::kProgramCount] = {};
    m_PassChannels = const_cast<SharedMaterialData&>(materialData).ApplyPass(pass, context, shader, nullptr, variants, nullptr);
    const Glimstack::RuntimeShader* runtime = shader != nullptr ? shader->GetGlimstackShaderConst() : nullptr;
    const uint8_t batchingMode = runtime != nullptr ? static_cast<uint8_t>(runtime->m_DisableBatching & 3u) : 0;
    // The failure value -1 has every bit set, so it is ruled out before bit 0 is tested. Example:
    // a pass that reads positions, with batching mode 2 and dynamic batching permitted, gives 1 |
    // 2 << 2 = 9.
    m_PassFlags = static_cast<uint8_t>((m_PassChannels != -1 && (m_PassChannels & 1) != 0 ? kPassReadsPositions : 0) |
                                       (noDynamicBatching ? kPassNoDynamicBatching : 0) | batchingMode << kPassBatchingModeShift);
    // The built-in mask read next comes from the layout, so the layout has to be brought up to
    // date first.
    UpdateInstancingLayout(context, materialData, variants);
    const uint32_t mask = GetInstancedBuiltinFlags();
    const bool probesWithoutOcclusion =
        checkBuiltins && (mask & kBatcherInstancedSH) != 0 && (mask & 1u << kInstancingProbesOcclusion) == 0;
    m_InstancingFlags = static_cast<uint8_t>((m_InstancingFlags & ~kBatcherProbesWithoutOcclusion) |
                                             (probesWithoutOcclusion ? kBatcherProbesWithoutOcclusion : 0));
    return m_PassChannels;
}

void DrawBatcher::UpdateInstancingLayout(const ShaderGlobalContext& context, const SharedMaterialData& materialData,
                                         Glimstack::SubProgram* const* variants)
{
    // The cached programs are forgotten along with the layout. Otherwise a later instanced pass
    // with the same programs would look unchanged and keep the reset layout.
    if (m_PassChannels == -1 || !context.keywords.IsEnabled(kShaderKeywordInstancingOn))
    {
        m_Layout.Reset();
        std::fill(std::begin(m_CachedPrograms), std::end(m_CachedPrograms), nullptr);
        return;
    }
    const GpuProgramParameters* programs[InstancingLayout::kProgramCount] = {};
    bool changed = false;
    for (int i = 0; i < InstancingLayout::kProgramCount; ++i)
    {
        programs[i] = variants[i] != nullptr ? variants[i]->m_Parameters : nullptr;
        changed |= programs[i] != m_CachedPrograms[i];
    }
    // Programs are compared by parameter address, slot by slot; one differing slot rebuilds the
    // whole layout.
    if (changed)
    {
        m_Layout.BuildFromPrograms(programs);
        std::copy(std::begin(programs), std::end(programs), std::begin(m_CachedPrograms));
    }
    // Set even when the layout is reused, because materials can share programs and still hold
    // different values. The pointer leads into the material's record, which must outlive the draws
    // made with this pass.
    m_Layout.m_DefaultSheet = &materialData.m_Properties;
}

size_t DrawBatcher::ItemsPerDraw() const
{
    if (!IsInstancing())
        return 1;
    const uint32_t mask = m_Layout.m_BuiltinMask;
    // These counts must match what AppendInstanceBuiltins pushes. With coefficients, occlusion and
    // lightmaps a draw takes 1 + 7 + 1 + 2 = 11 items.
    return 1 + ((mask & kBatcherInstancedSH) != 0 ? 7 : 0) + ((mask & 1u << kInstancingProbesOcclusion) != 0 ? 1 : 0) +
           ((mask & kBatcherInstancedLightmaps) != 0 ? 2 : 0);
}

size_t DrawBatcher::MaxPendingItems() const
{
    if (!IsInstancing())
        return kMaxPendingDraws;
    // Cutting an instanced run anywhere but at the layout's capacity would add instanced draws.
    const size_t perInstance = ItemsPerDraw();
    const size_t capacity = m_Layout.m_MaxInstances;
    // With 9 items per instance and a capacity of 20, 1024 / 180 gives 5 full draws, or 900 items.
    // With a capacity of 200 the division gives 0, so one draw of 1800 items is allowed. The
    // capacity must be above 0.
    const size_t draws = std::max<size_t>(1, kMaxPendingDraws / (perInstance * capacity));
    return draws * capacity * perInstance;
}

// Values are captured when the draw is added, not when the run is issued, so the node's own
// built-ins must already be on the device by then.
void DrawBatcher::AppendInstanceBuiltins()
{
    static const int s_SHSlots[7] = {BuiltinVectorSlot("korva_SHAr"), BuiltinVectorSlot("korva_SHAg"),
                                     BuiltinVectorSlot("korva_SHAb"), BuiltinVectorSlot("korva_SHBr"),
                                     BuiltinVectorSlot("korva_SHBg"), BuiltinVectorSlot("korva_SHBb"),
                                     BuiltinVectorSlot("korva_SHC")};
    static const int s_OcclusionSlot = BuiltinVectorSlot("korva_ProbesOcclusion");
    static const int s_LightmapSlots[2] = {BuiltinVectorSlot("korva_LightmapST"), BuiltinVectorSlot("korva_DynamicLightmapST")};
    const auto append = [this](int slot)
    {
        DrawBatchItem item{};
        // The vector's bytes overwrite the whole item, so it no longer holds a node index and
        // submesh. A reader steps by the layout's mask: with only occlusion held, draws sit at
        // items 0, 2, 4.
        std::memcpy(&item, m_Device.GetBuiltinParamValues().vectors[slot], sizeof(item));
        m_Pending.push_back(item);
    };
    const uint32_t mask = m_Layout.m_BuiltinMask;
    if ((mask & kBatcherInstancedSH) != 0)
        for (int slot : s_SHSlots)
            append(slot);
    if ((mask & 1u << kInstancingProbesOcclusion) != 0)
        append(s_OcclusionSlot);
    if ((mask & kBatcherInstancedLightmaps) != 0)
        for (int slot : s_LightmapSlots)
            append(slot);
}

bool DrawBatcher::ApplyPendingProperties()
{
    if (m_PassChannels == -1)
    {
        // Values collected for a failed pass are dropped so that they do not reach the next pass's
        // draws.
        m_DrawProperties.Clear(true);
        return false;
    }
    if (m_DrawProperties.HasPendingProperties())
        m_DrawProperties.MergePendingProperties();
    if (m_DrawProperties.GetPropertyCount() > 0)
    {
        m_Device.ApplyShaderProperties(m_DrawProperties);
        // Emptied once sent, so the next draw sends only values added after this one.
        m_DrawProperties.Clear(true);
    }
    return true;
}

const ShaderPropertySheet* GetNodeCustomProperties(const RenderNode& node, uint32_t subMesh, uint32_t* outHash)
{
    // Submesh 5 of a node whose first submesh is 3 gives slot 2. Signed arithmetic lets a submesh
    // below the first come out negative, which the range check below catches.
    const int slot = static_cast<int>(subMesh) - static_cast<int>(node.renderData.firstSubMesh);
    const ShaderPropertySheet* sheet = node.GetCustomPropertiesForSlot(slot);
    uint32_t hash = 0;
    // Bit 0 of the word selects the form. Clear, the upper 31 bits are the hash (word 10 gives 5);
    // set, the custom properties are an array with a hash per material slot.
    if ((node.customPropertiesWord & 1u) == 0)
        hash = node.customPropertiesWord >> 1;
    else if (slot >= 0 && slot < node.materialCount)
        hash = static_cast<const RenderNodeSheetEntry*>(node.customProperties)[slot].valueHash;
    *outHash = sheet != nullptr ? hash : 0;
    return sheet;
}

// Not a pure query: on an instanced pass it can update the stored property count and fit flag.
bool DrawBatcher::CustomPropertiesBreakBatch(const RenderNode& node, uint32_t subMesh)
{
    // Node flags matter only when the pass has an instancing variant to choose; otherwise they
    // could not change the keywords.
    if ((m_InstancingFlags & (kBatcherPassInstanced | kBatcherPassProcedural)) != 0 &&
        ((m_InstancingFlags >> kBatcherNodeFlagsShift) & 3u) != ((node.instancingFlags >> 1) & 3u))
        return true;
    uint32_t hash = 0;
    const ShaderPropertySheet* sheet = GetNodeCustomProperties(node, subMesh, &hash);
    // The hash is compared too, since one sheet can hold other values by the time a later node
    // uses it.
    if (sheet == m_PropertiesSheet && hash == m_PropertiesHash)
        return false;
    if (!IsInstancing())
        return true;
    // Instanced, other values: they join when they can be written per instance, as the batch's first ones could.
    const bool fitted = (m_InstancingFlags & kBatcherPropertiesFit) != 0;
    const int32_t count = sheet != nullptr ? sheet->GetPropertyCount() : 0;
    if (count != m_CustomPropertyCount)
    {
        m_CustomPropertyCount = count;
        // This overwrites the fit flag, which is why its old value was read first. If the batch
        // began with 2 fitting properties, a node with 3 joins when its sheet fits too and breaks
        // the batch when it does not.
        const bool fits = UpdatePropertiesFit(sheet);
        if (count != 0)
            return !(fitted && fits);
    }
    return !fitted;
}

bool DrawBatcher::UpdatePropertiesFit(const ShaderPropertySheet* sheet)
{
    // No sheet or an empty one fits trivially, as there is nothing to write per instance.
    const bool fits = sheet == nullptr || sheet->GetPropertyCount() == 0 || m_Layout.IsSheetCompatible(*sheet);
    m_InstancingFlags = static_cast<uint8_t>((m_InstancingFlags & ~kBatcherPropertiesFit) | (fits ? kBatcherPropertiesFit : 0));
    return fits;
}

void DrawBatcher::ApplyNodeProperties(const RenderNode& node, uint32_t subMesh)
{
    // Per-renderer overrides go on top of the applied pass's values; a node without them after one with them
    // makes the loop apply the pass again (CustomPropertiesBreakBatch), which restores the material's values.
    m_PropertiesSheet = GetNodeCustomProperties(node, subMesh, &m_PropertiesHash);
    if (m_PropertiesSheet != nullptr && m_PropertiesSheet->GetPropertyCount() > 0)
        m_Device.ApplyShaderProperties(*m_PropertiesSheet);
}

void DrawBatcher::DrawPending(const DrawBatchItem* items, int count)
{
    if (count <= 0)
        return;
    const uint32_t channels = static_cast<uint32_t>(m_PassChannels);
    // Item 0 is always a draw, because per-instance vectors only follow the draw they belong to.
    const RenderNode& first = m_Nodes[items[0].nodeIndex];
    // Every draw of a run shares its custom properties (the loops flush when they change).
    ApplyNodeProperties(first, items[0].subMeshIndex);
    const bool instanced = IsInstancing();
    // A lone instanced draw takes this path as well, since only the batch callback receives the
    // layout and the vectors behind the draw.
    if ((count > 1 || instanced) && first.batchCallback != nullptr)
    {
        const bool noDynamicBatching = (m_PassFlags & kPassNoDynamicBatching) != 0;
        const DrawBatchParameters parameters{
            static_cast<uint8_t>(m_DynamicBatching != 0 && !noDynamicBatching ? 1 : 0),
            static_cast<uint8_t>(noDynamicBatching ? 0 : 1), 0,
            static_cast<uint8_t>((m_InstancingFlags & kBatcherProbesWithoutOcclusion) != 0 ? 1 : 0)};
        // The count covers vectors too: 3 draws with probe coefficients make 24 items. The batch
        // and its parameters live on this stack frame, so they are valid only during the callback.
        const RenderNodeBatch batch{items, count, &parameters, instanced ? &m_Layout : nullptr};
        first.batchCallback(m_Nodes, batch, channels);
        return;
    }
    for (int i = 0; i < count; ++i)
    {
        const RenderNode& node = m_Nodes[items[i].nodeIndex];
        // Without a batch callback each draw needs its own world matrix set before its callback
        // runs.
        ApplyObjectToWorldMatrix(m_Device, node.worldMatrix, node.transformType);
        RenderNodeDrawCallback callback = node.renderCallback;
        if (m_MotionVectorMode != 0 && (node.renderData.rendererFlags & kRendererFlagKeepsLastFramePositions) != 0 &&
            node.motionVectorCallback != nullptr)
            callback = node.motionVectorCallback;
        if (callback != nullptr)
            callback(m_Nodes, static_cast<int>(items[i].nodeIndex), channels, static_cast<int>(items[i].subMeshIndex));
    }
}

void DrawBatcher::Flush()
{
    if (m_Pending.empty())
        return;
    DrawPending(m_Pending.data(), static_cast<int>(m_Pending.size()));
    m_Pending.clear();
}

void DrawBatcher::AddDraw(uint32_t nodeIndex, uint32_t subMesh)
{
    if (!ApplyPendingProperties())
        return;
    const RenderNode& node = m_Nodes[nodeIndex];
    // The whole run goes to the first node's batch callback, so held draws must agree on callbacks
    // and batching words.
    if (node.renderCallback != m_DrawCallback || node.batchCallback != m_BatchCallback ||
        node.instancingFlags != m_NodeInstancingFlags || node.batchGroup != m_NodeBatchGroup)
    {
        Flush();
        m_DrawCallback = node.renderCallback;
        m_BatchCallback = node.batchCallback;
        m_NodeInstancingFlags = node.instancingFlags;
        m_NodeBatchGroup = node.batchGroup;
    }
    const DrawBatchItem item{nodeIndex, subMesh, {0, 0}};
    const bool instanced = IsInstancing();
    const uint8_t batchingMode = static_cast<uint8_t>((m_PassFlags >> kPassBatchingModeShift) & 3u);
    // An instanced pass skips the dynamic batching conditions. Without instancing, batching mode 1
    // always draws alone, while mode 2 does so only during a LOD fade: a fade of 0.5 goes alone, 0
    // may be held.
    const bool alone = m_MotionVectorMode != 0 || node.batchCallback == nullptr ||
                       (!instanced && ((m_PassFlags & kPassReadsPositions) == 0 ||
                                       (node.instancingFlags & kRenderNodeDynamicBatchCandidate) == 0 || batchingMode == 1 ||
                                       (batchingMode == 2 && node.lodFade != 0.0f)));
    if (alone)
    {
        // Earlier draws go out first, which keeps the order in which the loop added them.
        Flush();
        DrawPending(&item, 1);
        return;
    }
    // A batch callback sizes its temporaries to the run: a long run is handed over in pieces.
    if (m_Pending.size() + ItemsPerDraw() > MaxPendingItems())
        Flush();
    if (m_Pending.empty())
    {
        // The first draw of a run sets the sheet and hash that CustomPropertiesBreakBatch compares
        // later nodes with.
        m_PropertiesSheet = GetNodeCustomProperties(node, subMesh, &m_PropertiesHash);
        if (instanced)
        {
            // Values the layout cannot take per instance are applied to the whole batch (DrawPending).
            m_CustomPropertyCount = m_PropertiesSheet != nullptr ? m_PropertiesSheet->GetPropertyCount() : 0;
            UpdatePropertiesFit(m_PropertiesSheet);
        }
    }
    m_Pending.push_back(item);
    if (instanced)
        AppendInstanceBuiltins();
}

void DrawBatcher::ApplyShaderPassAndDrawSingle(ShaderGlobalContext& context, const SharedMaterialData& materialData,
                                               Shader* shader, Glimstack::Pass& pass, int passIndex, uint32_t nodeIndex,
                                               uint32_t subMesh)
{
    Flush();
    // Single draws are instanced only for nodes that ask for it.
    const uint32_t nodeFlags = m_Nodes[nodeIndex].instancingFlags;
    // Passing 0 for the node flags forces mode 0, so the pass is applied without instancing even
    // if the material allows it.
    ApplyShaderPass(context, materialData, shader, pass, passIndex, false,
                    (nodeFlags & kRenderNodeSingleDrawInstancing) != 0 ? nodeFlags : 0, false);
    if (ApplyPendingProperties())
    {
        // The draw goes through the pending list so that its per-instance vectors can follow it,
        // and is flushed at once.
        m_Pending.push_back(DrawBatchItem{nodeIndex, subMesh, {0, 0}});
        if (IsInstancing())
            AppendInstanceBuiltins();
        Flush();
    }
}

void SetWindingSign(GfxDevice& device, bool negativeScale)
{
    static const int s_Slot = BuiltinVectorSlot("korva_WorldTransformParams");
    const float* v = device.GetBuiltinParamValues().vectors[s_Slot];
    // The other three components are read back and written unchanged, because only w carries the
    // sign.
    SetBuiltinVector(device, s_Slot, v[0], v[1], v[2], negativeScale ? -1.0f : 1.0f);
}
