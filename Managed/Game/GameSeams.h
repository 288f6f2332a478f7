// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The engine calls of the game that go through one place: the renderer switch, the quality settings, the main
// light, the screen capture and the results effect call the engine; the widget text, images and graphics are not in
// this build yet, and those functions do nothing until they land. Main thread.
#pragma once

#include <cstdint>

struct VelmirString;

namespace KorvaEngine
{
struct Transform;
}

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
/// Asks the engine's screen capture for a screenshot of the game view saved as `path` in the documents folder, at
/// `sizeFactor` times the screen's size, taken at the end of the frame.
void CaptureScreenshot(VelmirString* path, int32_t sizeFactor);
/// Lowers the alpha of the widget graphic on `widget` by `amount`, or sets it back to 1. No widget graphics yet:
/// both do nothing.
void FadeGraphic(KorvaEngine::Transform* widget, float amount);
void ResetGraphicAlpha(KorvaEngine::Transform* widget);
/// Sets the fill amount of the image widget on `image`. No image widgets yet: does nothing.
void SetImageFill(KorvaEngine::Transform* image, float fill);
/// Colours the text of the label widget on `label`. No text widgets yet: does nothing.
void SetLabelColor(KorvaEngine::Transform* label, float r, float g, float b, float a);
/// Whether the label widget on `label` shows `text`. No text widgets yet: false.
bool LabelShows(KorvaEngine::Transform* label, const char* text);
/// Shows sprite `index` of the image set `set` ("turn", "mirror", "trick") on the image widget `image`. No sprites
/// or image widgets yet: does nothing.
void ShowButtonSprite(KorvaEngine::Transform* image, const char* set, int32_t index);
/// Enables or disables the results effect: the image effects' BlurOptimized on the camera rig's game object, found
/// by its class name (the game does not link the effects' library). Without the effects' assembly or the component
/// it does nothing; NullReferenceException for a null rig.
void SetResultsEffectEnabled(KorvaEngine::Transform* cameraRig, bool enabled);
} // namespace KorvaGame::Seams
