// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Drawing of overlay canvases: after the cameras of a display, each overlay canvas tree draws its batches with
// their materials straight from the canvas buffers, nested canvases at the place of their batch. The material
// keyword "KORVA_UI_CLIP_RECT" follows the batch's clipping for the duration of the draw. Main thread.
#pragma once

#include <cstdint>

struct VertexChannelsInfo;

namespace UI
{
class Canvas;
struct CanvasBatch;

inline constexpr const char* kCanvasClipRectKeyword = "KORVA_UI_CLIP_RECT";

/// The interleaved canvas layout of the channels in `canvasMask` that the pass reads (`passChannels`).
VertexChannelsInfo GetCanvasVertexChannels(int32_t channels, uint32_t canvasMask, uint32_t passChannels);
/// Finishes the canvas's geometry, then draws its batches and its child canvases in order.
void DrawOverlay(Canvas& canvas);
/// One batch with its material: every pass, every sub-batch. Nothing without the material or the buffers.
void DrawCanvasBatch(Canvas& canvas, const CanvasBatch& batch);
} // namespace UI
