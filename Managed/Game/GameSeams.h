// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The engine calls of the game that go through one place: the renderer switch, the quality settings and the main
// light call the engine, as does `SetResultsEffectEnabled` (the image effect); label text and the canvas scaler are
// not in this build yet and do nothing until they land (widget colours, fills, sprites and interactability go
// through Widgets.h). Main thread.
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
/// Enables or disables the Renderer on the animated model's game object; a model without one draws its looks on
/// other objects, and nothing changes. NullReferenceException for a null model.
void SetModelRendererEnabled(KorvaEngine::Transform* animatedModel, bool enabled);
/// Shows `text` in the label widget on `label`. No text widgets yet: does nothing.
void SetLabelText(KorvaEngine::Transform* label, VelmirString* text);
/// Sets the current quality level's shadow distance.
void SetShadowDistance(float distance);
/// Sets the current quality level's vertical sync count.
void SetVSyncCount(int32_t count);
/// Low graphics on the Light of the scene's main light object: no shadows, render mode 2 (per vertex), intensity
/// 1.5. NullReferenceException for a null object or one without a Light.
void UseLowGraphicsLight(KorvaEngine::Transform* mainLight);
/// Enables or disables the results effect: the image effects' BlurOptimized on the camera rig's game object, found
/// by its class name (the game does not link the effects' library). Without the effects' assembly or the component
/// it does nothing; NullReferenceException for a null rig.
void SetResultsEffectEnabled(KorvaEngine::Transform* cameraRig, bool enabled);
/// Sets the reference resolution of the canvas scaler on `canvas`. No canvas scaler in the widget library yet: does
/// nothing.
void SetCanvasReferenceResolution(KorvaEngine::GameObject* canvas, float width, float height);
} // namespace KorvaGame::Seams
