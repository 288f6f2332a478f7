// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Camera/RenderLoops/DrawBatcher.h"

#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"

bool StateKeyDiffers(const DrawStateKey& a, const DrawStateKey& b)
{
    return a.materialData != b.materialData || a.pass != b.pass || a.stateWord != b.stateWord ||
           a.lightmapIndices != b.lightmapIndices;
}

bool StateKeyDiffersWithStencil(const DrawStateKey& a, const DrawStateKey& b)
{
    return StateKeyDiffers(a, b) || a.stencilRef != b.stencilRef;
}

DrawBatcher::DrawBatcher(GfxDevice& device, const RenderNode* nodes, bool dynamicBatching, bool allowInstancing,
                         bool motionVectorMode)
    : m_Device(device), m_Nodes(nodes), m_DrawProperties(kMemTempAlloc), m_Pending(kMemTempAlloc),
      m_DynamicBatching(dynamicBatching ? 1 : 0), m_InstancingEnabled(allowInstancing && !motionVectorMode ? 1 : 0),
      m_MotionVectorMode(motionVectorMode ? 1 : 0)
{
    m_Pending.reserve(kMaxPendingDraws);
}

int DrawBatcher::ApplyShaderPass(ShaderGlobalContext& context, const SharedMaterialData& materialData, Shader* shader,
                                 Glimstack::Pass& pass, int passIndex, bool noDynamicBatching)
{
    (void)passIndex;
    // Draws held back belong to the previous pass.
    Flush();
    // Pass application only reads the record; it is shared with the material, which never writes a held record.
    m_PassChannels = const_cast<SharedMaterialData&>(materialData).ApplyPass(pass, context, shader, nullptr, nullptr, nullptr);
    const Glimstack::RuntimeShader* runtime = shader != nullptr ? shader->GetGlimstackShaderConst() : nullptr;
    const uint8_t batchingMode = runtime != nullptr ? static_cast<uint8_t>(runtime->m_DisableBatching & 3u) : 0;
    m_PassFlags = static_cast<uint8_t>((m_PassChannels != -1 && (m_PassChannels & 1) != 0 ? kPassReadsPositions : 0) |
                                       (noDynamicBatching ? kPassNoDynamicBatching : 0) | batchingMode << kPassBatchingModeShift);
    return m_PassChannels;
}

bool DrawBatcher::ApplyPendingProperties()
{
    if (m_PassChannels == -1)
    {
        m_DrawProperties.Clear(true);
        return false;
    }
    if (m_DrawProperties.HasPendingProperties())
        m_DrawProperties.MergePendingProperties();
    if (m_DrawProperties.GetPropertyCount() > 0)
    {
        m_Device.ApplyShaderProperties(m_DrawProperties);
        m_DrawProperties.Clear(true);
    }
    return true;
}

const ShaderPropertySheet* GetNodeCustomProperties(const RenderNode& node, uint32_t subMesh, uint32_t* outHash)
{
    const int slot = static_cast<int>(subMesh) - static_cast<int>(node.renderData.firstSubMesh);
    const ShaderPropertySheet* sheet = node.GetCustomPropertiesForSlot(slot);
    uint32_t hash = 0;
    if ((node.customPropertiesWord & 1u) == 0)
        hash = node.customPropertiesWord >> 1;
    else if (slot >= 0 && slot < node.materialCount)
        hash = static_cast<const RenderNodeSheetEntry*>(node.customProperties)[slot].valueHash;
    *outHash = sheet != nullptr ? hash : 0;
    return sheet;
}

bool DrawBatcher::CustomPropertiesBreakBatch(const RenderNode& node, uint32_t subMesh) const
{
    uint32_t hash = 0;
    const ShaderPropertySheet* sheet = GetNodeCustomProperties(node, subMesh, &hash);
    return sheet != m_PropertiesSheet || hash != m_PropertiesHash;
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
    const RenderNode& first = m_Nodes[items[0].nodeIndex];
    // Every draw of a run shares its custom properties (the loops flush when they change).
    ApplyNodeProperties(first, items[0].subMeshIndex);
    if (count > 1 && first.batchCallback != nullptr)
    {
        const bool noDynamicBatching = (m_PassFlags & kPassNoDynamicBatching) != 0;
        const DrawBatchParameters parameters{static_cast<uint8_t>(m_DynamicBatching != 0 && !noDynamicBatching ? 1 : 0),
                                             static_cast<uint8_t>(noDynamicBatching ? 0 : 1), 0, 0};
        const RenderNodeBatch batch{items, count, &parameters, nullptr};
        first.batchCallback(m_Nodes, batch, channels);
        return;
    }
    for (int i = 0; i < count; ++i)
    {
        const RenderNode& node = m_Nodes[items[i].nodeIndex];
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
    // No instancing layout is built, so every pass takes the non-instanced rules.
    const uint8_t batchingMode = static_cast<uint8_t>((m_PassFlags >> kPassBatchingModeShift) & 3u);
    const bool alone = m_MotionVectorMode != 0 || (m_PassFlags & kPassReadsPositions) == 0 ||
                       (node.instancingFlags & kRenderNodeDynamicBatchCandidate) == 0 || node.batchCallback == nullptr ||
                       batchingMode == 1 || (batchingMode == 2 && node.lodFade != 0.0f);
    if (alone)
    {
        Flush();
        DrawPending(&item, 1);
        return;
    }
    // A batch callback sizes its temporaries to the run: a long run of candidates is handed over in pieces.
    if (m_Pending.size() >= kMaxPendingDraws)
        Flush();
    if (m_Pending.empty())
        m_PropertiesSheet = GetNodeCustomProperties(node, subMesh, &m_PropertiesHash);
    m_Pending.push_back(item);
}

void DrawBatcher::ApplyShaderPassAndDrawSingle(ShaderGlobalContext& context, const SharedMaterialData& materialData,
                                               Shader* shader, Glimstack::Pass& pass, int passIndex, uint32_t nodeIndex,
                                               uint32_t subMesh)
{
    Flush();
    ApplyShaderPass(context, materialData, shader, pass, passIndex, false);
    if (ApplyPendingProperties())
    {
        const DrawBatchItem item{nodeIndex, subMesh, {0, 0}};
        DrawPending(&item, 1);
    }
}

void SetWindingSign(GfxDevice& device, bool negativeScale)
{
    static const int s_Slot = BuiltinVectorSlot("korva_WorldTransformParams");
    const float* v = device.GetBuiltinParamValues().vectors[s_Slot];
    SetBuiltinVector(device, s_Slot, v[0], v[1], v[2], negativeScale ? -1.0f : 1.0f);
}
