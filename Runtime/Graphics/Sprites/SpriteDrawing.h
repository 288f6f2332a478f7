// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The render-node draw callback of sprites: a sprite's mesh written through the device's dynamic vertex buffer with
// the renderer's colour (where the sprite has none) and flip. A sprite renderer puts a SpriteDrawRecord in the
// node's custom data and this callback in its draw slot. Runs wherever nodes are drawn; reads the shared mesh data
// only (never changed while shared).
#pragma once

#include <cstdint>

#include "Runtime/Math/Color.h"

class SharedMeshData;
struct RenderNode;

/// What the draw callback finds in the node's custom data.
struct SpriteDrawRecord
{
    SharedMeshData* meshData = nullptr; // a reference held by the node
    ColorRGBAf color = ColorRGBAf(1, 1, 1, 1);
    uint8_t flipX = 0;
    uint8_t flipY = 0;
    uint32_t maskInteraction = 0; // 0: none
};

/// The renderer colour as the 8-bit RGBA constant written for a missing Color channel (RGB taken to linear space
/// first when `linear`), in memory order r, g, b, a.
uint32_t SpriteColorConstant(const ColorRGBAf& color, bool linear);

/// Draws the sprite of nodes[nodeIndex] for a shader requesting `channels`; nothing without a device, mesh data or
/// a dynamic-buffer chunk.
void DrawSpriteRenderNode(const RenderNode* nodes, int nodeIndex, uint32_t channels, int subsetIndex);
