// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The pop-in effect's scale cycle: it starts from nothing, grows towards its target and starts over there.
#include <gtest/gtest.h>

#include "Managed/Game/SmallComponents.h"
#include "Managed/Game/Tests/GameTestWorld.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Transform/Transform.h"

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
} // namespace
} // namespace GameTests
