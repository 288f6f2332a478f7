// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Engine pieces the game calls that this build does not have yet: renderer switching, widget text and images,
// lights and the quality settings' shadow distance. Every call site of the game goes through these
// functions so that each piece is wired in one place when it lands. Until then each one does nothing, except
// `SetResultsEffectEnabled`, whose image effect exists, and `CaptureScreenshot`, the engine's screen capture.
// Main thread.
#pragma once

#include <cstdint>

struct VelmirString;

namespace KorvaEngine
{
struct Transform;
}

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
