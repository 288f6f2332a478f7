// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The depth-stencil states of the Metal device, built from a depth-stencil key: depth compare values reversed for
// the reversed depth buffer, stencil faces from the stencil description (none for a face whose compare value is 0),
// exchanged when the front face is flipped. Any thread (called by the depth-stencil cache under its mutex).
#pragma once

#include "Platform/Metal/MetalObjects.h"
#include "Runtime/GfxDevice/metal/MetalStateCaches.h"

namespace metal
{
class Device;
}

/// Engine compare values 0..8 to the layer's compare functions: depth ones reversed (less becomes greater).
metal::CompareFunction MetalDepthCompareFunction(int value);
metal::CompareFunction MetalStencilCompareFunction(int value);

/// Whether a draw under `stencil` may change stencil values: a face that tests (compare value not 0) with an operation
/// other than keep, and a write mask that is not 0.
bool MetalStencilMayWrite(const GfxStencilState& stencil);

/// The state for `key`. `swapStencilFacesWhenFlipped`: old systems exchange the faces once more under an inverted
/// projection.
metal::Ref<metal::DepthStencilState> CreateMetalDepthStencilState(metal::Device& device, const MetalDepthStencilKey& key,
                                                                  bool swapStencilFacesWhenFlipped);
