// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Canvas batches drawn by cameras: a screen-space-camera or world-space canvas hands each of its batches to the
// cameras as one CanvasBatchIntermediateRenderer, which the render loops cull, sort and draw like any other
// renderer. The renderer keeps the canvas buffers and its sub-batches' property sheets referenced, so a rebuild
// of the canvas never changes what it draws; the render node it writes carries its own copies and references.
// Renderers come from a pool created at start-up. Main thread, except the node callbacks (render loop thread).
#pragma once

#include <cstdint>

#include "Runtime/BaseClasses/ListNode.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/UI/Canvas/CanvasBatching.h"

class Camera;

namespace UI
{
class Canvas;
class CanvasBuffers;

class CanvasBatchIntermediateRenderer : public IntermediateRenderer
{
public:
    /// From the pool; null (logged) when the pool does not exist or is exhausted.
    static CanvasBatchIntermediateRenderer* Create();
    /// Leaves the canvas's list and releases sheets and buffers.
    ~CanvasBatchIntermediateRenderer() override;
    /// Returns the memory to the pool.
    static void operator delete(void* memory);

    /// Links the renderer into `canvas`'s batch renderers, keeps its buffers and copies the batch's sub-batches
    /// with a reference on each sheet; the IntermediateRenderer part gets `world`, the bounds, the batch's
    /// material, the layer and no shadows.
    void InitializeForBatch(Canvas& canvas, const CanvasBatch& batch, const Matrix4x4f& world, const AABB& localBounds, int layer,
                            int16_t sortIndex, bool useClipRect);
    /// Writes no node without sub-batches or material; else the intermediate node with the clip keyword of the
    /// batch and the canvas draw and clean-up callbacks.
    int AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeParameters& parameters) override;
    /// Drops every sheet and the buffers, empties the sub-batches. The canvas calls it when it goes first.
    virtual void ReleaseCanvasResources();
    virtual CanvasBatchIntermediateRenderer* GetCanvasBatchRenderer() { return this; }

    /// The canvas going away (kind 0): releases at once; any other kind is ignored.
    void OnCanvasNotification(int kind);

    ListNode<CanvasBatchIntermediateRenderer>& GetCanvasLink() { return m_CanvasLink; }
    int16_t GetSortIndex() const { return m_SortIndex; }
    bool GetUseClipRect() const { return m_UseClipRect; }
    int GetSubBatchCount() const { return static_cast<int>(m_SubBatches.size()); }
    const CanvasSubBatch& GetSubBatch(int index) const { return m_SubBatches[index]; }
    const CanvasBuffers* GetBuffers() const { return m_Buffers; }

private:
    CanvasBatchIntermediateRenderer();

    ListNode<CanvasBatchIntermediateRenderer> m_CanvasLink{this};
    CanvasBuffers* m_Buffers = nullptr;
    uint32_t m_ChannelMask = 0;
    int32_t m_CanvasChannels = 0;
    int16_t m_SortIndex = 0;
    bool m_UseClipRect = false;
    dynamic_array<CanvasSubBatch> m_SubBatches;
};

/// Whether some sub-batch of `batch` clips: a sheet without "_UseClipRect" counts as not clipping.
bool CanvasBatchUsesClipRect(Canvas& canvas, const CanvasBatch& batch);
/// The canvas's sorting word: the sorting canvas's layer value and order, each offset by 0x8000, in the low 32
/// bits; the top 20 bits of the high word set (no sorting group).
uint64_t GetCanvasSortingData(Canvas& sortingCanvas);
/// One batch renderer per batch of a camera-drawn canvas and its nested canvases, into `camera`'s list (the
/// global intermediate list without a camera). Nothing for an inactive camera unless `force`. `counter` counts
/// the renderers made and gives each its sort index.
void EmitBatchRenderers(Canvas& canvas, Camera* camera, int& counter, bool force);
} // namespace UI
