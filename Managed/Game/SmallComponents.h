// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Two small components of the game scenes: `ScreenshotTaker` writes a numbered screenshot of the game view
// whenever the F key is released (a development aid on devices with a keyboard), and `PopInEffect` makes a
// widget grow from nothing to a target size while it fades out, and repeats. Screenshots are named
// "<counter>.png" inside the documents folder; the widget's alpha goes through Widgets.h. Main thread.
#pragma once

#include <cstdint>

#include "Managed/KorvaEngine/CoreModule/ScriptBehaviour.h"

struct VelmirImage;

namespace KorvaGame
{
// Screenshot files: the decimal counter, then this suffix, in the documents folder.
inline constexpr char kScreenshotSuffix[] = ".png";
inline constexpr int32_t kScreenshotKey = 102; // F

// "Korva.Game.ScreenshotTaker".
struct ScreenshotTaker : KorvaEngine::ScriptBehaviour
{
    int32_t screenshotCounter;

    void Update();
};

// "Korva.Game.PopInEffect". Grows its transform from nothing towards `targetScale` while its graphic fades
// (alpha through Widgets.h), then starts over.
struct PopInEffect : KorvaEngine::ScriptBehaviour
{
    float growSpeed;
    float targetScale;
    float fadeSpeed;

    void Start();
    void Update();
};

void RegisterSmallComponentClasses(VelmirImage* image);
} // namespace KorvaGame
