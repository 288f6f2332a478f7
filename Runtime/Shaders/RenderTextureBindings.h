// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The native side of the script class KorvaEngine.RenderTexture: creation from script, the descriptor, the
// recorded properties, the active render texture and its colour and depth buffers, and temporary render textures
// from the engine's pool. Main thread (script calls).
#pragma once

#include "Runtime/Utilities/ScriptingTypes.h"

class RenderTexture;
struct ScriptingRenderBuffer;

/// A new native render texture for `managed`: marked as created from script, reset, bound to the wrapper and
/// awoken with mode 4. Returns the native object.
RenderTexture* CreateScriptRenderTexture(ScriptingObjectPtr managed);
/// {0, null} for a null texture; otherwise the surfaces are created when needed and the texture's instance ID
/// with its colour (or depth) surface is returned (a texture that cannot be created gives a null surface).
ScriptingRenderBuffer GetScriptRenderBuffer(RenderTexture* texture, bool depth);
/// Depth bits as scripts give them to the depth format: <= 0 none, <= 16 a 16-bit buffer, else 24-bit + stencil.
int DepthFormatFromBits(int bits);

/// Registers the KorvaEngine.RenderTexture bindings.
void RegisterRenderTextureBindings();
