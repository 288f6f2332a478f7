// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The native side of the script class KorvaEngine.RenderTexture: creation from script, the descriptor, the
// recorded properties, the active render texture and its colour and depth buffers, and temporary render textures
// from the engine's pool; the render-target activation the script render-target functions (GraphicsBindings) go
// through. Main thread (script calls).
#pragma once

#include <cstdint>

#include "Runtime/Utilities/ScriptingTypes.h"

struct RenderSurfaceBase;
class RenderTexture;
struct RenderTargetSetup;

// The value type shared with scripts: a render texture's instance ID and one of its surfaces.
struct ScriptingRenderBuffer
{
    int32_t renderTextureInstanceID;
    RenderSurfaceBase* surface;
};

/// The render-target activation of the script render-target functions (render textures by instance ID, 0 for
/// the back buffer); RegisterRenderTextureBindings installs ActivateScriptRenderTargets.
using RenderTargetActivation = void (*)(const RenderTargetSetup& setup, const int32_t* renderTextureIDs);
void SetRenderTargetActivation(RenderTargetActivation activation);
/// Activates through the installed activation; without one the setup goes straight to the device.
void ActivateScriptRenderTargetSetup(const RenderTargetSetup& setup, const int32_t* renderTextureIDs);

/// A new native render texture for `managed`: marked as created from script, reset, bound to the wrapper and
/// awoken with mode 4. Returns the native object.
RenderTexture* CreateScriptRenderTexture(ScriptingObjectPtr managed);
/// {0, null} for a null texture; otherwise the surfaces are created when needed and the texture's instance ID
/// with its colour (or depth) surface is returned (a texture that cannot be created gives a null surface).
ScriptingRenderBuffer GetScriptRenderBuffer(RenderTexture* texture, bool depth);
/// Depth bits as scripts give them to the depth format: <= 0 none, <= 16 a 16-bit buffer, else 24-bit + stencil.
int DepthFormatFromBits(int bits);

/// Registers the KorvaEngine.RenderTexture bindings and installs the render-target activation.
void RegisterRenderTextureBindings();
