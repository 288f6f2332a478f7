// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// MotionBlur, the colour-accumulation motion blur on the one-shader base: every camera image is blended into a
// persistent buffer the component owns (hide flags 61), which is shown; a new buffer starts as a copy of the frame
// and is made again whenever the source size changes. Main thread, inside the camera's rendering.
#pragma once

#include "Managed/ImageEffects/SingleShaderEffectBase.h"

namespace KorvaEngine
{
struct RenderTexture;
}

namespace KorvaEngine::ImageEffects
{
struct MotionBlur : SingleShaderEffectBase
{
    float trailAmount; // clamped to 0 .. 0.92 every frame and stored back
    bool softenTrail;
    RenderTexture* accumulationBuffer;

    void Construct();
    /// The base's material release, then the buffer destroyed immediately (the field keeps the dead reference).
    void OnDisable();
    void OnRenderImage(RenderTexture* source, RenderTexture* destination);
};

/// Registers MotionBlur in `image`; `base` is SingleShaderEffectBase's class.
VelmirClass* RegisterMotionBlur(VelmirImage* image, VelmirClass* base);
} // namespace KorvaEngine::ImageEffects
