// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The depth and replacement passes. The depth pass draws the shadow-caster pass of each opaque object (render queue up to 2500)
// of a culled scene into the active depth target, for the camera depth texture. Records are built on the main thread, sorted so
// that equal state follows equal state, and drawn through the device's async command execution (in order on the calling thread),
// like the forward path. The replacement pass draws every pass of the replacement shader's subshader whose replacement tag value
// matches each material's (the camera's depth-normals texture uses the tag "RenderType").
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Utilities/DynamicArray.h"

class Shader;
class SharedRendererScene;
struct RenderNode;
struct RenderObjectData;
struct ShaderGlobalContext;

struct DepthPassObject
{
    uint64_t sortKey;
    uint32_t nodeIndex;
    uint32_t subShaderIndex;
    Shader* shader; // the replacement shader when one is given, else the material's
    uint32_t materialIndex;
};

/// Appends a record per material slot of the nodes that the depth pass draws: not shadows-only, a render queue
/// of at most 2500, a matching subshader (the material shader's active one without a replacement) with a
/// shadow-caster pass. `worldToCamera` gives each node's depth (camera-space z of its bounds centre). With
/// `nodeMask` (one byte per node) only the nodes whose byte is not 0.
void BuildDepthPassObjects(const RenderNode* nodes, int nodeCount, const Matrix4x4f& worldToCamera, Shader* replacementShader,
                           int32_t replacementTag, dynamic_array<DepthPassObject>& out, const uint8_t* nodeMask = nullptr);
/// Draws the depth pass of the scene's visible nodes (with `nodeMask`, one byte per visible node, only those whose
/// byte is not 0) with the current camera's view; nothing for an empty scene.
void RenderDepthPassForScene(SharedRendererScene& scene, Shader* replacementShader, int32_t replacementTag,
                             bool noDynamicBatching, ShaderGlobalContext& context, const uint8_t* nodeMask = nullptr);

struct ReplacementPassObject
{
    uint64_t sortKey;
    uint32_t nodeIndex;
    uint32_t subShaderIndex;
    Shader* shader; // the replacement shader
    uint32_t materialIndex;
    float lodFade;
    uint32_t sortingKey;
    uint32_t sortingGroupData;
    uint16_t sortPriority;
};

/// Appends a record per material slot whose tag value the replacement shader has a subshader for.
void BuildReplacementPassObjects(const RenderNode* nodes, int nodeCount, const Matrix4x4f& worldToCamera,
                                 Shader* replacementShader, int32_t replacementTag, dynamic_array<ReplacementPassObject>& out);
/// Draws the scene's visible nodes with the replacement shader's matching subshaders; nothing without a shader.
void RenderReplacementPassForScene(SharedRendererScene& scene, Shader* replacementShader, const char* replacementTag,
                                   ShaderGlobalContext& context);
/// Draws the listed objects (their node and material slot; depth from their sort distance) with the replacement
/// shader's matching subshaders, with the current camera's view; nothing for none or without a shader.
void RenderReplacementPass(const RenderObjectData* objects, size_t count, SharedRendererScene& scene, Shader* replacementShader,
                           const char* replacementTag, ShaderGlobalContext& context);
