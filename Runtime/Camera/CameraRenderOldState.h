// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The device and render-manager state a standalone camera render puts back when it ends: viewport, scissor,
// target, sRGB write, the current camera and its stack state, and the device's matrices. Main thread.
#pragma once

#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Matrix4x4.h"

class CameraStackRenderingState;
struct ShaderGlobalContext;

struct CameraRenderOldState
{
    RectInt viewport;
    RectInt scissor;
    uint8_t scissorEnabled = 0;
    int32_t renderTextureID = 0; // 0: the back buffer (the only target until render textures exist)
    uint8_t sRGBWrite = 0;
    int32_t cameraID = 0;
    CameraStackRenderingState* stackState = nullptr;
    Matrix4x4f view;
    Matrix4x4f world;
    Matrix4x4f projection;

    /// Reads the state from the device and the render manager.
    void Save();
    /// Current camera and stack back; that camera (when it still exists) set up again without target activation;
    /// sRGB write, viewport and scissor back; projection, view and world back; the camera clip planes recomputed.
    void Restore(ShaderGlobalContext& context);
};
