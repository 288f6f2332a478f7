// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The deferred shading path's reflections: with the graphics settings' `m_DeferredReflections` material, the
// default (sky) reflection is drawn as a full-screen quad over the G-buffer's geometry, then every registered cube
// probe as its blend-expanded box (lower importance first, larger boxes first among equals, so smaller boxes blend
// over larger ones) into "Deferred Reflections", which pass 1 adds into the light buffer. Boxes draw through the
// built-in "Cube.fbx" mesh when the mesh library draws it, else as a full-screen quad. Main thread.
#pragma once

class Camera;
class Material;
class ReflectionProbe;
struct RenderSurfaceBase;
class RenderTexture;
class DeferredTemporaries;
struct ShaderGlobalContext;

/// The drawing order of probes (true: `a` first): lower importance (a null probe counts as 1), then the larger
/// squared half box size.
bool DeferredReflectionProbeLess(const ReflectionProbe* a, const ReflectionProbe* b);

/// Renders the reflections texture with pass 0 of `material` against the camera target's depth (events 21 and
/// 22); null when the texture could not be made.
RenderTexture* RenderDeferredReflections(Camera& camera, Material& material, DeferredTemporaries& temporaries,
                                         RenderTexture* cameraTarget, RenderSurfaceBase* depth, bool hdr,
                                         ShaderGlobalContext& context);
/// Adds the reflections into the light buffer with pass 1 (additive in HDR, multiplied in LDR); nothing when the
/// material has fewer than two passes.
void CompositeDeferredReflections(Camera& camera, Material& material, RenderTexture* reflections, RenderTexture* lightBuffer,
                                  RenderSurfaceBase* depth, bool hdr, ShaderGlobalContext& context);
