// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// `DefaultControlFactory`: construction recipes for the standard widgets. Each builder makes new objects with
// rect transforms (children in recipe order), configures their components from a `Resources` record of sprites
// and returns the root, attached to nothing; a child attached under a parent takes the parent's layer, with all
// its descendants. Styled selectables get the factory's highlighted, pressed and disabled greys and keep their
// other transition values. Viewports mask with their graphic hidden. Main thread.
#pragma once

#include <cstdint>

#include "Platform/Velmir/VelmirObject.h"

struct VelmirImage;

namespace KorvaEngine
{
struct GameObject;
struct Sprite;
} // namespace KorvaEngine

namespace KorvaUI
{
struct Selectable;
struct Text;

// "Korva.UI.Resources": the sprites the recipes use.
struct Resources
{
    KorvaEngine::Sprite* standard;
    KorvaEngine::Sprite* backgroundSprite;
    KorvaEngine::Sprite* inputFieldSprite;
    KorvaEngine::Sprite* knobSprite;
    KorvaEngine::Sprite* checkmarkSprite;
    KorvaEngine::Sprite* arrowSprite;
    KorvaEngine::Sprite* maskSprite;
};

// "Korva.UI.DefaultControlFactory" (static).
struct DefaultControlFactory
{
    static KorvaEngine::GameObject* MakePanel(Resources resources);
    static KorvaEngine::GameObject* MakeButton(Resources resources);
    static KorvaEngine::GameObject* MakeText(Resources resources);
    static KorvaEngine::GameObject* MakeImage(Resources resources);
    static KorvaEngine::GameObject* MakeRawImage(Resources resources);
    static KorvaEngine::GameObject* MakeSlider(Resources resources);
    static KorvaEngine::GameObject* MakeScrollbar(Resources resources);
    static KorvaEngine::GameObject* MakeToggle(Resources resources);
    static KorvaEngine::GameObject* MakeInputField(Resources resources);
    static KorvaEngine::GameObject* MakeDropdown(Resources resources);
    static KorvaEngine::GameObject* MakeScrollView(Resources resources);

    /// Re-parents keeping local values, then gives the child and its descendants the parent's layer.
    static void AttachTo(KorvaEngine::GameObject* child, KorvaEngine::GameObject* parent);
    /// The factory's greys for highlighted, pressed and disabled; the rest kept.
    static void StyleSelectable(Selectable* selectable);
    static void StyleText(Text* text);
};

/// A new object named `name` with a rect transform, attached to nothing.
KorvaEngine::GameObject* NewRectObject(const char* name);

void RegisterUIControlFactoryClasses(VelmirImage* image);
} // namespace KorvaUI
