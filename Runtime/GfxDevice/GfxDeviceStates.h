// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The engine's descriptions of fixed-function state. A back end translates each distinct description once into
// its own immutable state object (CreateBlendState and the others) and binds those objects per draw.
#pragma once

#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

// One render target's blending: byte 0 write mask (red bit 3, green 2, blue 1, alpha 0), the four factors
// (0 Zero, 1 One, 2 DstColor, 3 SrcColor, 4 OneMinusDstColor, 5 SrcAlpha, 6 OneMinusSrcColor, 7 DstAlpha,
// 8 OneMinusDstAlpha, 9 SrcAlphaSaturate, 10 OneMinusSrcAlpha) and the colour and alpha operations (0 Add,
// 1 Subtract, 2 ReverseSubtract, 3 Min, 4 Max, 5..20 logic operations, 21..35 advanced equations).
struct GfxRenderTargetBlendState
{
    uint8_t writeMask = 0x0F;
    uint8_t srcColor = 1;
    uint8_t dstColor = 0;
    uint8_t srcAlpha = 1;
    uint8_t dstAlpha = 0;
    uint8_t colorOp = 0;
    uint8_t alphaOp = 0;
    uint8_t padding = 0;
};
static_assert(sizeof(GfxRenderTargetBlendState) == 8);

struct GfxBlendState
{
    GfxRenderTargetBlendState renderTargets[kMaxColorRenderTargets];
    uint8_t separateMRTBlend = 0; // per-target blending
    uint8_t alphaToMask = 0;
    uint8_t padding[2] = {0, 0};
};
static_assert(sizeof(GfxBlendState) == 68);

// Compare functions: 0 Disabled, 1 Never, 2 Less, 3 Equal, 4 LessEqual, 5 Greater, 6 NotEqual, 7 GreaterEqual, 8 Always.
struct GfxDepthState
{
    uint8_t depthWrite = 1;
    uint8_t depthFunc = 4;
};
static_assert(sizeof(GfxDepthState) == 2);

// Stencil operations: 0 Keep, 1 Zero, 2 Replace, 3 IncrSat, 4 DecrSat, 5 Invert, 6 IncrWrap, 7 DecrWrap.
struct GfxStencilState
{
    uint8_t stencilEnable = 0;
    uint8_t readMask = 0xFF;
    uint8_t writeMask = 0xFF;
    uint8_t padding = 0;
    uint8_t frontFunc = 8;
    uint8_t frontPass = 0;
    uint8_t frontFail = 0;
    uint8_t frontDepthFail = 0;
    uint8_t backFunc = 8;
    uint8_t backPass = 0;
    uint8_t backFail = 0;
    uint8_t backDepthFail = 0;
};
static_assert(sizeof(GfxStencilState) == 12);

// Cull modes: 0 off, 1 front, 2 back.
struct GfxRasterState
{
    int32_t cullMode = 2;
    int32_t depthBias = 0;
    float slopeScaledDepthBias = 0.0f;
    uint8_t depthClip = 1;
    uint8_t padding[3] = {0, 0, 0};
};
static_assert(sizeof(GfxRasterState) == 16);
