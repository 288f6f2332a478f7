// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The internal blit: one full-screen triangle drawn with a tiny GLSL program that samples a texture. The device
// uses it to copy textured surfaces (keeping alpha); the shell owns a second, opaque one for its final blit.
// Built on first use; render thread only.
#pragma once

#include <cstdint>

#include "Runtime/Utilities/BasicString.h"

struct DeviceBlendState;
struct DeviceDepthState;
struct DeviceStencilState;
struct DeviceRasterState;

/// The blit program's vertex and fragment texts for a context level.
void BuildBlitProgramTexts(int level, bool keepAlpha, bool convertToSRGB, core::string& vertex, core::string& fragment);

class BlitProgramGLES
{
public:
    /// Builds the program, geometry and states on the first call; later calls keep them, whatever the arguments.
    /// True when a program exists.
    bool Prepare(bool keepAlpha, bool convertToSRGB);
    /// Deletes the program and buffers and forgets the states.
    void Release();

    uint32_t program = 0;
    uint32_t vertexBuffer = 0;
    uint32_t indexBuffer = 0;
    int32_t textureLocation = -1;
    int32_t uvOffsetAndScaleLocation = -1;
    const DeviceDepthState* depthState = nullptr;
    const DeviceStencilState* stencilState = nullptr;
    const DeviceBlendState* blendState = nullptr;
    const DeviceRasterState* rasterState = nullptr;
};
