// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Camera/RenderLoops/DrawBatcher.h"

#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"

bool StateKeyDiffers(const DrawStateKey& a, const DrawStateKey& b)
{
    return a.materialData != b.materialData || a.pass != b.pass || a.stateWord != b.stateWord ||
           a.lightmapIndices != b.lightmapIndices;
}

DrawBatcher::DrawBatcher(GfxDevice& device, const RenderNode* nodes, bool dynamicBatching, bool allowInstancing,
                         bool motionVectorMode)
    : m_Device(device), m_Nodes(nodes), m_DrawProperties(kMemTempAlloc), m_DynamicBatching(dynamicBatching ? 1 : 0),
      m_InstancingEnabled(allowInstancing && !motionVectorMode ? 1 : 0), m_MotionVectorMode(motionVectorMode ? 1 : 0)
{
}

int DrawBatcher::ApplyShaderPass(ShaderGlobalContext& context, const SharedMaterialData& materialData, Shader* shader,
                                 Glimstack::Pass& pass, int passIndex, bool noDynamicBatching)
{
    (void)passIndex;
    (void)noDynamicBatching;
    // Pass application only reads the record; it is shared with the material, which never writes a held record.
    m_PassChannels = const_cast<SharedMaterialData&>(materialData).ApplyPass(pass, context, shader, nullptr, nullptr, nullptr);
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

void DrawBatcher::DrawSingle(uint32_t nodeIndex, uint32_t subMesh)
{
    const RenderNode& node = m_Nodes[nodeIndex];
    ApplyObjectToWorldMatrix(m_Device, node.worldMatrix, node.transformType);
    // Per-renderer overrides go on top of the applied pass's values; a node without them after one with them
    // makes the loop apply the pass again (CustomPropertiesBreakBatch), which restores the material's values.
    m_PropertiesSheet = GetNodeCustomProperties(node, subMesh, &m_PropertiesHash);
    if (m_PropertiesSheet != nullptr && m_PropertiesSheet->GetPropertyCount() > 0)
        m_Device.ApplyShaderProperties(*m_PropertiesSheet);
    RenderNodeDrawCallback callback = node.renderCallback;
    if (m_MotionVectorMode != 0 && (node.renderData.rendererFlags & kRendererFlagKeepsLastFramePositions) != 0 &&
        node.motionVectorCallback != nullptr)
        callback = node.motionVectorCallback;
    if (callback != nullptr)
        callback(m_Nodes, static_cast<int>(nodeIndex), static_cast<uint32_t>(m_PassChannels), static_cast<int>(subMesh));
}

void DrawBatcher::AddDraw(uint32_t nodeIndex, uint32_t subMesh)
{
    if (!ApplyPendingProperties())
        return;
    DrawSingle(nodeIndex, subMesh);
}

void DrawBatcher::ApplyShaderPassAndDrawSingle(ShaderGlobalContext& context, const SharedMaterialData& materialData,
                                               Shader* shader, Glimstack::Pass& pass, int passIndex, uint32_t nodeIndex,
                                               uint32_t subMesh)
{
    ApplyShaderPass(context, materialData, shader, pass, passIndex, false);
    if (ApplyPendingProperties())
        DrawSingle(nodeIndex, subMesh);
}

void SetWindingSign(GfxDevice& device, bool negativeScale)
{
    static const int s_Slot = BuiltinVectorSlot("korva_WorldTransformParams");
    const float* v = device.GetBuiltinParamValues().vectors[s_Slot];
    SetBuiltinVector(device, s_Slot, v[0], v[1], v[2], negativeScale ? -1.0f : 1.0f);
}
