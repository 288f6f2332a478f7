// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// What the game's components show on their widgets: tint colour, fill, sprite, raycast target, interactability and
// label text, and the canvas scaler's reference resolution. A widget is held by its transform. When the object
// carries the widget library's graphic, image, selectable or text, the value goes to that component and is read
// back from it; otherwise (a stand-in object without the widget) the value is kept here per widget, so what the game
// shows and reads back stays the same either way. Kept values of a destroyed widget are dropped by `ForgetDestroyed`
// (a scene's start) and never given to a later object at the same address. Main thread.
#pragma once

#include <string>

#include "Managed/KorvaEngine/CoreModule/Color.h"
#include "Managed/KorvaEngine/CoreModule/Vector2.h"

namespace KorvaEngine
{
struct GameObject;
struct Sprite;
struct Transform;
} // namespace KorvaEngine

namespace KorvaGame::Widgets
{
/// The tint of the widget's graphic (white until set). Null widget: NullReferenceException.
KorvaEngine::Color GetColor(KorvaEngine::Transform* widget);
void SetColor(KorvaEngine::Transform* widget, KorvaEngine::Color color);
/// Sets only the alpha of the tint (the RGB is kept).
void SetAlpha(KorvaEngine::Transform* widget, float alpha);

/// The fill fraction of the image (0 until set; the image clamps it to 0..1).
float GetFill(KorvaEngine::Transform* image);
void SetFill(KorvaEngine::Transform* image, float fill);

/// The sprite the image shows (null until set).
KorvaEngine::Sprite* GetSprite(KorvaEngine::Transform* image);
void SetSprite(KorvaEngine::Transform* image, KorvaEngine::Sprite* sprite);

/// Whether the graphic receives raycasts (true until cleared).
bool GetRaycastTarget(KorvaEngine::Transform* widget);
void SetRaycastTarget(KorvaEngine::Transform* widget, bool value);

/// Whether the selectable takes input (true until cleared).
bool GetInteractable(KorvaEngine::Transform* widget);
void SetInteractable(KorvaEngine::Transform* widget, bool value);

/// The label's text ("" until set; a text widget's empty content reads "").
std::string GetText(KorvaEngine::Transform* label);
void SetText(KorvaEngine::Transform* label, const std::string& text);
bool TextShows(KorvaEngine::Transform* label, const char* text);

/// Sets the reference resolution of the canvas scaler on `canvas`; a canvas without one (a stand-in) keeps nothing.
/// Null canvas: NullReferenceException.
void SetReferenceResolution(KorvaEngine::GameObject* canvas, KorvaEngine::Vector2 resolution);

/// Drops the values kept for widgets whose object was destroyed (a new scene's start).
void ForgetDestroyed();
/// Forgets every kept value (tests).
void ForgetAll();
/// Forgets every kept value of an earlier runtime without releasing its handles, which ended with it (the
/// assembly's loader).
void DropAllOfEndedRuntime();
} // namespace KorvaGame::Widgets
