// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The Metal part of the device capabilities: what the Metal device reads beside the shared GraphicsCaps record
// (vendor words, store-action and resolve support, the operating-system gates and the optional methods). Filled by
// InitMetalGraphicsCaps before the device exists; read from any thread afterwards without a lock.
#pragma once

#include <cstdint>

struct GraphicsCaps;

namespace metal
{
class Device;
}

struct MetalCaps
{
    uint8_t featureSet1 = 0;
    uint8_t featureSet4 = 0;
    uint8_t featureSet5 = 0;
    uint8_t featureSet7 = 0;
    // Vendor words found in the device name (case-insensitive).
    uint8_t isAMD = 0;
    uint8_t isApple = 0;
    uint8_t isIntel = 0;
    uint8_t isNVIDIA = 0;
    uint32_t shaderCapsFlags = 0;
    int32_t activeTier = 0;
    uint8_t hasAnisotropicFiltering = 0;
    uint8_t hasMipMaxLevel = 0;
    uint8_t hasPerTargetBlending = 0;
    uint8_t hasStoreAndResolve = 0;      // store action store-and-multisample-resolve
    uint8_t hasDeferredStoreActions = 0; // store actions may be decided after the encoder opened
    uint8_t hasTessellation = 0;
    uint8_t hasDepthResolve = 0;
    uint8_t hasIndirectDraw = 0;
    uint8_t needsStoreActionFixup = 0;
    uint8_t hasMemorylessMultisampleRenderTextures = 0;
    uint8_t isOS9OrLater = 0;
    uint8_t isOS10OrLater = 0;
    uint8_t isOS10WithFeatureSet5 = 0;
    uint8_t swapStencilFacesWhenFlipped = 0;
    uint8_t hasBufferOffsetUpdate = 0;
    uint8_t hasFunctionLabels = 0;
    // Per vertex format 0..12: bit n set when n + 1 components are allowed.
    uint32_t vertexFormatComponents[13] = {};
};

/// The process's record; device creation fills it, tests reset it with ResetMetalCaps.
MetalCaps& GetMetalCaps();
void ResetMetalCaps();

/// Prints "Initializing Metal device caps: %s\n" with the device name and fills `caps` and the Metal record from
/// the device's feature sets, sample counts and optional methods. `osVersion` is major * 10000 + minor * 100 +
/// patch. Main thread, before the device object exists.
void InitMetalGraphicsCaps(GraphicsCaps& caps, const metal::Device& device, int osVersion);
