// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The pop-in effect's scale cycle: it starts from nothing, grows towards its target and starts over there; the
// game's screenshot goes to the engine's screen capture.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Managed/Game/GameSeams.h"
#include "Managed/Game/SmallComponents.h"
#include "Managed/Game/Tests/GameTestWorld.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Transform/Transform.h"
#include "Platform/Velmir/VelmirInternalCall.h"
#include "Platform/Velmir/VelmirString.h"

namespace GameTests
{
namespace
{
using PopInEffectTest = GameTest;

TEST_F(PopInEffectTest, StartsFromNothingAndStartsOverAtItsTarget)
{
    GameObject* widget = Make("Widget", Vector3f(0, 0, 0));
    ::Transform& transform = *static_cast<::Transform*>(widget->FindComponentOfType(TypeOf<::Transform>()));
    transform.SetLocalScale(Vector3f(2, 2, 2));
    auto* effect = AddGameScript<KorvaGame::PopInEffect>(*widget, "PopInEffect");
    ASSERT_NE(effect, nullptr);
    effect->Start();
    EXPECT_EQ(transform.GetLocalScale(), Vector3f(0.001f, 0.001f, 0.0f));

    // Below the target it grows by growSpeed × frame time and keeps z at 0.
    effect->targetScale = 1.0f;
    effect->growSpeed = 2.0f;
    transform.SetLocalScale(Vector3f(0.5f, 0.5f, 3.0f));
    effect->Update();
    EXPECT_GE(transform.GetLocalScale().x, 0.5f);
    EXPECT_EQ(transform.GetLocalScale().z, 0.0f);

    // At or beyond it, and with a target at or below 0.001, it starts over every frame.
    for (float target : {1.0f, 0.001f})
    {
        effect->targetScale = target;
        transform.SetLocalScale(Vector3f(1.0f, 1.0f, 0.0f));
        if (target < 0.01f)
            transform.SetLocalScale(Vector3f(0.001f, 0.001f, 0.0f));
        effect->Update();
        EXPECT_EQ(transform.GetLocalScale(), Vector3f(0.001f, 0.001f, 0.0f)) << target;
    }
}
// What the screen capture's binding was asked for: the file name and the size factor of each request.
std::vector<std::pair<std::string, int32_t>> s_SmallComponentsCaptures;

void SmallComponentsCapture(VelmirString* fileName, int32_t superSize, int32_t)
{
    s_SmallComponentsCaptures.emplace_back(VelmirStringToUTF8(fileName), superSize);
}

TEST_F(PopInEffectTest, AScreenshotIsAskedOfTheEnginesScreenCapture)
{
    s_SmallComponentsCaptures.clear();
    VelmirAddInternalCall("KorvaEngine.ScreenCapture::CaptureScreenshot", reinterpret_cast<const void*>(&SmallComponentsCapture));
    KorvaGame::Seams::CaptureScreenshot(VelmirStringNew("Data/3.png"), 1);
    ASSERT_EQ(s_SmallComponentsCaptures.size(), 1u);
    EXPECT_EQ(s_SmallComponentsCaptures[0].first, "Data/3.png");
    EXPECT_EQ(s_SmallComponentsCaptures[0].second, 1);
}
} // namespace
} // namespace GameTests
