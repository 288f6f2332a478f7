// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/Game/SmallComponents.h"

#include <string>

#include "Managed/Game/GameHelpers.h"
#include "Managed/Game/GameSeams.h"
#include "Managed/KorvaEngine/CoreModule/Application.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/Input.h"
#include "Managed/KorvaEngine/CoreModule/Time.h"
#include "Managed/KorvaEngine/CoreModule/Transform.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirString.h"

namespace KorvaGame
{
void ScreenshotTaker::Update()
{
    if (!KorvaEngine::Input::GetKeyUp(kScreenshotKey))
        return;
    VelmirString* dataPath = KorvaEngine::Application::get_dataPath();
    const std::string path = (dataPath != nullptr ? VelmirStringToUTF8(dataPath) : std::string()) +
                             std::to_string(screenshotCounter) + kScreenshotSuffix;
    Seams::CaptureScreenshot(NewText(path), 1);
    ++screenshotCounter;
}

void PopInEffect::Start()
{
    get_transform()->set_localScale(KorvaEngine::Vector3(0.001f, 0.001f, 0.0f));
    Seams::ResetGraphicAlpha(get_transform());
}

void PopInEffect::Update()
{
    KorvaEngine::Transform* transform = get_transform();
    const KorvaEngine::Vector3 s = transform->get_localScale();
    if (targetScale > s.x)
    {
        const float dt = KorvaEngine::Time::get_deltaTime();
        Seams::FadeGraphic(transform, fadeSpeed * dt);
        transform->set_localScale(KorvaEngine::Vector3(s.x + growSpeed * dt, s.y + growSpeed * dt, 0.0f));
    }
    else
    {
        transform->set_localScale(KorvaEngine::Vector3(0.001f, 0.001f, 0.0f));
        Seams::ResetGraphicAlpha(transform);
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
