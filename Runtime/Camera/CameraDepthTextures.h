// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Which depth textures a camera renders before its scene, and whether soft particles are on, as a pure rule over
// what the camera, the device, the settings and the culled lights say (Camera::UpdateDepthTextures gathers them).
#pragma once

#include <cstdint>

/// Rendering paths 2 (legacy deferred lighting) and 3 (deferred shading): their G-buffer pass provides the depth.
inline bool IsDeferredPath(int32_t path)
{
    return path == 2 || path == 3;
}

struct DepthTextureInputs
{
    uint32_t mode = 0;         // the camera's depth texture mode bits
    int32_t renderingPath = 1; // as the camera renders (2 and 3 are the deferred paths)
    bool orthographic = false;
    bool qualitySoftParticles = false;
    bool deviceServesDeferredDepth = false; // a deferred path publishes its own depth as the camera depth texture
    // The screen-space shadows of forward rendering: a cascaded tier, the built-in shader set, a visible
    // shadow-casting directional light, realtime shadows with a distance above 0.
    bool cascadedShadows = false;
    bool screenSpaceShadowShader = false;
    bool shadowCastingDirectionalLight = false;
    bool realtimeShadows = false;
    float shadowDistance = 0.0f;
    bool replacementSkipsShadowRule = false;
    bool depthFormatSupported = true; // the device renders into depth textures
    bool validToRender = true;
};

struct DepthTextureNeeds
{
    uint32_t textures = 0; // bit 1 depth, bit 2 depth-normals
    bool softParticles = false;
};

DepthTextureNeeds CalculateDepthTextureNeeds(const DepthTextureInputs& inputs);

struct ShaderGlobalContext;
/// Whether the context renders an omni-directional stereo cube map capture (STEREO_CUBEMAP_RENDER_ON), for which a
/// camera also renders its world-position texture.
bool IsStereoCubemapRenderOn(const ShaderGlobalContext& context);
