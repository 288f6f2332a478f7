// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The legacy deferred lighting path (light pre-pass): the objects' "PREPASSBASE" passes write normals and
// specular into "Deferred NormalsSpec" with the camera's depth and the stencil marks, every visible light adds into
// "Light Buffer" with the graphics settings' `m_LegacyDeferred` material (pass 0 LDR, pass 1 HDR), and the objects'
// "PREPASSFINAL" passes draw into the camera's target reading "_LightBuffer". Without lights a 16 x 16 "Fake Light
// Buffer" (white in LDR, black in HDR) stands in. Objects without a legacy deferred subshader go to the caller's
// forward list. Main thread, no device jobs.
#pragma once

#include "Runtime/Camera/RenderLoops/DeferredShading.h"

/// The legacy deferred lighting path of one camera (see the file comment).
void RenderLegacyDeferredLighting(RenderLoopContext& context, const dynamic_array<RenderObjectData>& opaqueObjects,
                                  dynamic_array<RenderObjectData>& forwardObjects, CullResults& results,
                                  DeferredShadingOutputs& outputs);
/// Forgets the cached legacy lighting material (engine clean-up and tests).
void ClearLegacyDeferredMaterial();
