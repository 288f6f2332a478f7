// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Blur: the cone-tap camera blur. It down-samples the image to a quarter with four taps, re-samples it with four
// taps on the corners of a square that widens each iteration, and copies the result out. It checks support once at
// start and shares one material among all its instances (the first instance's shader builds it). Main thread,
// inside the camera's rendering.
#pragma once

#include <cstdint>

#include "Managed/KorvaEngine/CoreModule/ScriptBehaviour.h"

struct VelmirImage;

namespace KorvaEngine
{
struct Material;
struct RenderTexture;
struct Shader;
} // namespace KorvaEngine

namespace KorvaEngine::ImageEffects
{
struct Blur : ScriptBehaviour
{
    int32_t iterations;
    float blurSpread;
    Shader* shader;

    // The material every Blur draws with; the dead object stays after OnDisable until the next accessor call.
    static Material* s_SharedMaterial;

    void Construct();
    /// The shared material, built from this instance's shader (hide flags 52) when it is missing or destroyed.
    Material* GetMaterial();
    void Start();
    void OnDisable();
    void OnRenderImage(RenderTexture* source, RenderTexture* destination);
    /// Draws `source` into `destination` with the taps of iteration `iteration`: +-(0.5 + iteration * blurSpread).
    void FourTapCone(RenderTexture* source, RenderTexture* destination, int32_t iteration);
    /// The quarter-size four-tap down-sample.
    void DownSample4x(RenderTexture* source, RenderTexture* destination);
};

/// Registers Blur in `image` and forgets the shared material of a previous domain.
VelmirClass* RegisterConeTapBlur(VelmirImage* image);
} // namespace KorvaEngine::ImageEffects
