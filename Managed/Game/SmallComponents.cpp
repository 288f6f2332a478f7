// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/Game/SmallComponents.h"

#include <string>

#include "Managed/Game/GameHelpers.h"
#include "Managed/Game/Widgets.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/Input.h"
#include "Managed/KorvaEngine/CoreModule/Screen.h"
#include "Managed/KorvaEngine/CoreModule/Time.h"
#include "Managed/KorvaEngine/CoreModule/Transform.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirString.h"

namespace KorvaGame
{
// Runs two independent scene components and registers their classes. `ScreenshotTaker` polls its
// key each update and numbers the captures with a counter that moves on last, so the file name and
// the trace line carry the same number. `PopInEffect` keeps no progress of its own: each update
// reads the scale and alpha back from the widget, steps them by the frame time, and resets both
// once the target is reached.
void ScreenshotTaker::Update()
{
    if (!KorvaEngine::Input::GetKeyUp(kScreenshotKey))
        return;
    // The capture names its file inside the documents folder: the application's data folder is read-only on a
    // device, so a screenshot written beside it would be lost.
    KorvaEngine::ScreenCapture::CaptureScreenshot(NewText(std::to_string(screenshotCounter) + kScreenshotSuffix), 1);
    Trace("screenshot " + std::to_string(screenshotCounter) + kScreenshotSuffix);
    ++screenshotCounter;
}

// Puts the widget in the same state as the restart in `Update`, so the first round runs like the
// later ones.
void PopInEffect::Start()
{
    NullCheck(get_transform())->set_localScale(KorvaEngine::Vector3(0.001f, 0.001f, 0.0f));
    Widgets::SetAlpha(get_transform(), 1.0f);
}

void PopInEffect::Update()
{
    KorvaEngine::Transform* transform = NullCheck(get_transform());
    const KorvaEngine::Vector3 s = transform->get_localScale();
    // Only x is compared; y grows by the same step. With `targetScale` 1, `growSpeed` 2 and a
    // frame time of 0.02, each update adds 0.04, so 25 updates take the scale from 0.001 to about
    // 1.001 and the next one starts over. A `fadeSpeed` of 2 brings the alpha to about 0 in the
    // same time.
    if (targetScale > s.x)
    {
        const float dt = KorvaEngine::Time::get_deltaTime();
        Widgets::SetAlpha(transform, Widgets::GetColor(transform).a - fadeSpeed * dt);
        transform->set_localScale(KorvaEngine::Vector3(s.x + growSpeed * dt, s.y + growSpeed * dt, 0.0f));
    }
    else
    {
        transform->set_localScale(KorvaEngine::Vector3(0.001f, 0.001f, 0.0f));
        Widgets::SetAlpha(transform, 1.0f);
    }
}

void RegisterSmallComponentClasses(VelmirImage* image)
{
    const KorvaEngine::CoreModuleClasses& core = KorvaEngine::GetCoreModuleClasses();
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    const VelmirType* floatType = VelmirCorlibType(kVelmirCorlibSingle);
    VelmirClassBuilder(VelmirImageAddClass(image, {.nameSpace = "Korva.Game",
                                                   .name = "ScreenshotTaker",
                                                   .parent = core.scriptBehaviour,
                                                   .size = sizeof(ScreenshotTaker)}))
        .Field("screenshotCounter", VelmirCorlibType(kVelmirCorlibInt32), &ScreenshotTaker::screenshotCounter)
        .Method<&ScreenshotTaker::Update>("Update", voidType, {});
    // The three tuning values are registered by name; neither `Start` nor `Update` sets them.
    VelmirClassBuilder(
        VelmirImageAddClass(
            image,
            {.nameSpace = "Korva.Game", .name = "PopInEffect", .parent = core.scriptBehaviour, .size = sizeof(PopInEffect)}))
        .Field("growSpeed", floatType, &PopInEffect::growSpeed)
        .Field("targetScale", floatType, &PopInEffect::targetScale)
        .Field("fadeSpeed", floatType, &PopInEffect::fadeSpeed)
        .Method<&PopInEffect::Start>("Start", voidType, {})
        .Method<&PopInEffect::Update>("Update", voidType, {});
}
} // namespace KorvaGame
