// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Camera/IntermediateRenderer.h"

#include <cmath>

#include "Runtime/Camera/RenderNodeQueue.h"

namespace
{
// Turns one draw request into a renderer that a node queue can take like a scene renderer.
// Initialize stores the material, layer, shadow flags and transform, and classifies the matrix
// through ComputeIntermediateTransformType. AddAsRenderNode later writes that stored state into a
// node the queue already holds, so Initialize has to come first.
constexpr float kIntermediateScaleEpsilon = 1e-5f;
constexpr uint32_t kIntermediateShadowBits = 0x1FC0; // renderer flag bits 6 to 12
} // namespace

int32_t ComputeIntermediateTransformType(const Matrix4x4f& world)
{
    const Vector3f x = world.GetAxisX(), y = world.GetAxisY(), z = world.GetAxisZ();
    const float sx = Magnitude(x), sy = Magnitude(y), sz = Magnitude(z);
    int32_t type = 0;
    // Only axis lengths are compared here: scale (2, 2, 2) gives 1, (1, 1, 2) gives 2 and (1, 1,
    // 1) stays 0.
    if (std::fabs(sx - sy) > kIntermediateScaleEpsilon || std::fabs(sx - sz) > kIntermediateScaleEpsilon)
        type |= 2;
    else if (std::fabs(sx - 1.0f) > kIntermediateScaleEpsilon)
        type |= 1;
    // Lengths cannot show mirroring, but the sign of the triple product does: (-1, 1, 1) gives 6,
    // while two negative axes cancel out and count as a rotation.
    if (Dot(Cross(x, y), z) < 0.0f)
        type |= 4 | 2; // an odd negative scale counts as non-uniform
    // A uniform mirror such as (-2, -2, -2) has collected 1, 2 and 4 by now; dropping 1 leaves 6,
    // so the uniform and non-uniform bits exclude each other.
    if ((type & 2) != 0)
        type &= ~1;
    return type;
}

IntermediateRenderer::IntermediateRenderer() : BaseRenderer(kRendererIntermediate) {}

void IntermediateRenderer::Initialize(const Matrix4x4f& world, const AABB& localBounds, int32_t materialID, int layer,
                                      int shadowCastingMode, int receiveShadows)
{
    m_Material = materialID;
    m_Layer = layer >= 0 && layer <= 31 ? layer : 0;
    const uint32_t shadowBits = (static_cast<uint32_t>(shadowCastingMode) & 3u) << kRendererFlagCastShadowsShift |
                                static_cast<uint32_t>(receiveShadows) << kRendererFlagReceiveShadowsShift | kRendererFlagVisible;
    SetRendererFlagBits(kIntermediateShadowBits, shadowBits);
    AABB worldBounds;
    TransformAABB(localBounds, world, worldBounds);
    SetTransformInfo(world, world, ComputeIntermediateTransformType(world), localBounds, worldBounds);
}

// Fills exactly one node, at the given index, and returns the index after it for the next renderer
// to use.
int IntermediateRenderer::AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeParameters& parameters)
{
    RenderNode& node = queue.GetNode(parameters.nodeIndex);
    RenderNode::InitCommonPart(*this, node, parameters.lodFade);
    if (ShaderPropertySheet* sheet = GetCustomProperties())
        RenderNode::SetCustomProperties(&sheet, 1, queue, node);
    node.lodMask = 0;
    node.instanceID = 0;
    RenderNode::SetMaterials(*this, queue, node);
    node.customData = nullptr;
    node.renderCallback = nullptr;
    node.motionVectorCallback = nullptr;
    node.extraCallback = nullptr;
    node.cleanupCallback = nullptr;
    node.batchCallback = nullptr;
    node.callbackFlags = 0;
    return parameters.nodeIndex + 1;
}
