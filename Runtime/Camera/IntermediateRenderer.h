// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// A renderer without a game object (renderer type 12): a draw request of one material with a world matrix that is
// culled and drawn like a scene renderer for one frame. Held and owned by the renderer scene's intermediate array
// (every camera sees it) or a camera's own list (one camera); emptying the array destroys it. Main thread.
#pragma once

#include <cstdint>

#include "Runtime/Camera/BaseRenderer.h"

class IntermediateRenderer : public BaseRenderer
{
public:
    IntermediateRenderer();

    /// Sets the one material, the layer (above 31 becomes 0), the shadow casting mode and receive-shadows value
    /// (the renderer is marked visible) and the world matrix and bounds. Called once, before the renderer is added.
    void Initialize(const Matrix4x4f& world, const AABB& localBounds, int32_t materialID, int layer, int shadowCastingMode,
                    int receiveShadows);
    int AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeParameters& parameters) override;
    int GetLayer() const override { return m_Layer; }
    int GetMaterialCount() const override { return 1; }
    int32_t GetMaterialID(int index) const override
    {
        (void)index;
        return m_Material;
    }

private:
    int32_t m_Material = 0;
    int32_t m_Layer = 0;
};

/// Transform type bits of a world matrix (uniform scale 1, non-uniform 2, odd negative 4), scales compared with
/// epsilon 1e-5.
int32_t ComputeIntermediateTransformType(const Matrix4x4f& world);
