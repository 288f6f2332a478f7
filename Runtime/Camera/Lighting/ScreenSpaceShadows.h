// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Screen-space shadows of a directional light with cascaded shadow maps: one full-screen quad drawn with the graphics
// settings' screen-space shadow shader turns the cascaded map and the camera's depth texture into a screen-sized
// mask ("Screenspace ShadowMap") holding each pixel's shadow. The forward base passes then read the mask at their
// pixel ("SHADOWS_SCREEN") instead of choosing a cascade themselves. Main thread.
#pragma once

#include <cstdint>

#include "Runtime/Math/Vector3.h"

class Camera;
class CullResults;
class GfxDevice;
class RenderTexture;
class Shader;
class SharedLightData;
struct ShaderGlobalContext;

/// The subshader of the screen-space shadow shader for the wanted filter: the one tagged "ShadowmapFilter" =
/// "PCF_SOFT_FORCE_INV_PROJECTION_IN_PS" (soft with an explicit projection; "PCF_SOFT" when none has that tag),
/// "PCF_SOFT" (soft) or "HardShadow_FORCE_INV_PROJECTION_IN_PS" (hard with an explicit projection), else 0; a tag
/// value no subshader has also gives 0.
int ChooseScreenSpaceShadowSubShader(const Shader& shader, bool soft, bool inverseProjection);

/// Whether the shader must reconstruct positions with the inverse projection: the camera's projection is set
/// explicitly (not from its field of view, orthographic size or sensor) and is not orthographic (its bottom row is
/// not (0, 0, 0, 1)).
bool UsesInverseProjectionForShadows(const Camera& camera);

/// The view-space ray (z forward, length to the far plane along z) of each screen corner (0, 0), (1, 0), (1, 1),
/// (0, 1): the corner's world point at the far-plane distance taken into the camera's space.
void CalculateScreenSpaceShadowRays(const Camera& camera, Vector3f rays[4]);
/// The same rays for stereo eye `eye` (0 left, 1 right): with a projection derived from the field of view the
/// symmetric frustum (+-aspect x tan(fov / 2) x far, +-tan(fov / 2) x far, far); with an explicit one each corner
/// at clip depth 0.95 through the inverse of the eye's projection, z negated and scaled to the far plane.
void CalculateScreenSpaceShadowEyeRays(const Camera& camera, int eye, Vector3f rays[4]);
/// The single-pass stereo mode the camera's eyes render with (0 when it renders one view at a time).
int GetScreenSpaceShadowStereoMode(const Camera& camera);
/// Draws the collector's quad with the applied pass's `channels`, corners (0, 0), (1, 0), (1, 1), (0, 1) at depth 0.1.
/// One view (`stereoMode` 0): one quad over the target, the corner's screen position in texture coordinate 0 and its
/// view ray in 1. Single-pass stereo (each eye's projection the (0, 1, 0, 1) orthographic one, its view identity):
/// side by side (mode 1) two quads, each drawn for its eye alone over its half of the screen positions with its
/// eye's rays; instanced and multi-view one quad with the left eye's rays in coordinate 1 and the right eye's in 2.
/// The device's stereo constants and active eye are restored.
void DrawScreenSpaceShadowQuad(GfxDevice& device, const Camera& camera, uint32_t channels, int stereoMode);

/// Collects the screen-space mask of `shadowMap` (the light's cascaded map, its parameters already set): keywords
/// "SHADOWS_DEPTH" (and "SHADOWS_SPLIT_SPHERES" for stable fit) while the quad draws; afterwards "SHADOWS_SCREEN",
/// "SHADOWS_SOFT" for soft shadows (type 2) and "SHADOWS_SPLIT_SPHERES" as before, "SHADOWS_DEPTH" and "SHADOWS_CUBE"
/// cleared. The light's command buffers of events 2 and 3 run around the quad. The mask is the size of the camera's
/// whole target and the quad covers the camera's viewport of it, so that a pass reads a pixel's shadow at its window
/// position; a camera rendering both eyes into the VR device's eye textures gets a mask of their size (a two-slice
/// array where they are one). In single-pass stereo each eye's rays come from its own matrices
/// (GetScreenSpaceShadowStereoMode). Soft filtering ("PCF_SOFT" subshader) where soft shadows are enabled and the
/// device filters them (DeviceFiltersSoftShadows). `shadowMap` goes back to the pool unless `keepShadowMap` (the
/// stereo eyes share it). Returns the mask (a temporary render texture the caller releases), or null when the
/// graphics settings supply no screen-space shadow shader (logged once) or the pool has no texture. Leaves the mask
/// active.
RenderTexture* CollectScreenSpaceShadows(Camera& camera, const SharedLightData& light, RenderTexture* shadowMap, int shadowType,
                                         int shadowProjection, ShaderGlobalContext& context, int activeFlags,
                                         bool keepShadowMap = false);

/// Whether screen-space shadows are collected for the camera's main directional light: the current graphics tier
/// uses cascaded shadow maps and the graphics settings supply the screen-space shadow shader (mode not 0).
bool AreScreenSpaceShadowsEnabled();

/// After the shadow maps of a camera render: when screen-space shadows are enabled and the results hold a map for
/// the main directional light, replaces that map by its collected mask (the map goes back to the pool; a stereo
/// render's shared cache keeps it for the next eye, CameraShadowMap::keptShadowMap) and marks it screen-space.
/// Leaves the mask active; the caller activates the camera's target again.
void CollectMainLightScreenSpaceShadows(Camera& camera, CullResults& results, ShaderGlobalContext& context);

/// Forgets the collector material (runtime shut-down; the material itself goes with the other objects).
void CleanupScreenSpaceShadows();
