// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Engine pieces the game calls that this build does not have yet: renderer switching, label text, lights, the
// quality settings' shadow distance and vertical sync, and the canvas scaler (widget colours, fills, sprites and
// interactability go through Widgets.h). Every call site of the game goes through these
// functions so that each piece is wired in one place when it lands. Until then each one does nothing, except
// `SetResultsEffectEnabled`, whose image effect exists. Main thread.
#pragma once

#include <cstdint>

struct VelmirString;

namespace KorvaEngine
{
struct GameObject;
struct Transform;
} // namespace KorvaEngine

namespace KorvaGame::Seams
{
/// Enables or disables the renderer of the animated model. No renderer in the script API yet: does nothing.
void SetModelRendererEnabled(KorvaEngine::Transform* animatedModel, bool enabled);
/// Shows `text` in the label widget on `label`. No text widgets yet: does nothing.
void SetLabelText(KorvaEngine::Transform* label, VelmirString* text);
/// Sets the quality settings' shadow distance. No quality settings in the script API yet: does nothing.
void SetShadowDistance(float distance);
/// Sets the vertical sync count of the quality settings. Not in the script API yet: does nothing.
void SetVSyncCount(int32_t count);
/// Low graphics on the scene's main light: no shadows, render mode 2, intensity 1.5. No light in the script API
/// yet: does nothing.
void UseLowGraphicsLight(KorvaEngine::Transform* mainLight);
/// Enables or disables the results effect: the image effects' BlurOptimized on the camera rig's game object, found
/// by its class name (the game does not link the effects' library). Without the effects' assembly or the component
/// it does nothing; NullReferenceException for a null rig.
void SetResultsEffectEnabled(KorvaEngine::Transform* cameraRig, bool enabled);
/// Sets the reference resolution of the canvas scaler on `canvas`. No canvas scaler in the widget library yet: does
/// nothing.
void SetCanvasReferenceResolution(KorvaEngine::GameObject* canvas, float width, float height);
} // namespace KorvaGame::Seams
