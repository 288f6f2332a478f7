// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The object every render loop draws nodes through: the loop applies a shader pass, then adds draws as {node
// index, submesh}; per-draw built-in values written by the state trackers are collected in a property sheet and
// sent to the device just before a draw. The device's node batching is not wired in yet: every draw goes to the
// node's single draw callback, so Flush has nothing pending to issue and only keeps the loops' protocol. One
// batcher per loop or job, on the stack of one thread.
#pragma once

#include <cstdint>

#include "Runtime/Shaders/ShaderPropertySheet.h"

class GfxDevice;
class Shader;
class SharedMaterialData;
struct RenderNode;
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

class DrawBatcher
{
public:
    DrawBatcher(GfxDevice& device, const RenderNode* nodes, bool dynamicBatching, bool allowInstancing, bool motionVectorMode);
    DrawBatcher(const DrawBatcher&) = delete;
    DrawBatcher& operator=(const DrawBatcher&) = delete;

    /// Applies the pass with the material's data; the channel mask (-1 on failure) is kept for the draws.
    int ApplyShaderPass(ShaderGlobalContext& context, const SharedMaterialData& materialData, Shader* shader,
                        Glimstack::Pass& pass, int passIndex, bool noDynamicBatching);
    /// Draws one node's submesh with the applied pass, its custom properties on top of the material's; nothing after a
    /// pass that could not be applied.
    void AddDraw(uint32_t nodeIndex, uint32_t subMesh);
    /// Applies the pass and draws one node at once.
    void ApplyShaderPassAndDrawSingle(ShaderGlobalContext& context, const SharedMaterialData& materialData, Shader* shader,
                                      Glimstack::Pass& pass, int passIndex, uint32_t nodeIndex, uint32_t subMesh);
    /// True when the node's custom properties for that submesh differ from those of the last draw (another sheet or
    /// another value hash), so the pass must be applied again before the node draws.
    bool CustomPropertiesBreakBatch(const RenderNode& node, uint32_t subMesh) const;
    /// Issues pending draws (none are held back yet).
    void Flush() {}
    bool HasPendingDraws() const { return false; }

    /// The per-draw sheet the trackers add built-in values to.
    DynamicPropertySheet& GetDrawProperties() { return m_DrawProperties; }
    GfxDevice& GetDevice() { return m_Device; }
    int GetPassChannels() const { return m_PassChannels; }
    /// Bits of values held per instance by the applied pass (none until instancing layouts are wired in).
    uint32_t GetInstancedBuiltinFlags() const { return 0; }

private:
    /// Sends the collected per-draw properties; false when no draw may follow (the pass failed).
    bool ApplyPendingProperties();
    void DrawSingle(uint32_t nodeIndex, uint32_t subMesh);

    GfxDevice& m_Device;
    const RenderNode* m_Nodes;
    DynamicPropertySheet m_DrawProperties;
    uint8_t m_DynamicBatching;
    uint8_t m_InstancingEnabled;
    uint8_t m_MotionVectorMode;
    int32_t m_PassChannels = -1;
    const ShaderPropertySheet* m_PropertiesSheet = nullptr; // the custom properties of the last draw
    uint32_t m_PropertiesHash = 0;
};

/// The node's custom property sheet for a submesh (array entries are indexed from the first static-batch
/// submesh) and its value hash; null and 0 without one.
const ShaderPropertySheet* GetNodeCustomProperties(const RenderNode& node, uint32_t subMesh, uint32_t* outHash);

/// korva_WorldTransformParams.w = -1 for a negative scale, else 1; marks the built-ins changed.
void SetWindingSign(GfxDevice& device, bool negativeScale);
