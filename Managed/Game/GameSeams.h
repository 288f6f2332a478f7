// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The engine calls the game makes besides its widgets (Widgets.h): the model's renderer switch, the quality
// settings, the main light's low-graphics settings and the results effect, which is found by its class name because
// the game does not link the image effects. Main thread.
#pragma once

#include <cstdint>

namespace KorvaEngine
{
struct Light;
struct Transform;
} // namespace KorvaEngine

namespace KorvaGame::Seams
{
/// Enables or disables the Renderer on the animated model's game object; a model without one draws its looks on
/// other objects, and nothing changes. NullReferenceException for a null model.
void SetModelRendererEnabled(KorvaEngine::Transform* animatedModel, bool enabled);
/// Sets the current quality level's shadow distance.
void SetShadowDistance(float distance);
/// Sets the current quality level's vertical sync count.
void SetVSyncCount(int32_t count);
/// Low graphics on the scene's main light: no shadows, render mode 2 (per vertex), intensity 1.5.
/// NullReferenceException for a null light.
void UseLowGraphicsLight(KorvaEngine::Light* mainLight);
/// Enables or disables the results effect: the image effects' BlurOptimized on the camera rig's game object, found
/// by its class name (the game does not link the effects' library). Without the effects' assembly or the component
/// it does nothing; NullReferenceException for a null rig.
void SetResultsEffectEnabled(KorvaEngine::Transform* cameraRig, bool enabled);
} // namespace KorvaGame::Seams
