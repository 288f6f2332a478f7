// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The game's results effect: the level end and retry turn the camera rig's BlurOptimized on and off through the
// game's one call for it.
#include "Managed/Game/Level.h"
#include "Managed/ImageEffects/ImageEffectsAssembly.h"
#include "Managed/ImageEffects/Tests/EffectsTestWorld.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/Transform.h"

namespace EffectsTests
{
namespace
{
using KorvaEngine::GetCoreModuleClasses;
using KorvaEngine::ImageEffects::GetImageEffectsClasses;

class ResultsEffectTest : public EffectsTest
{
protected:
    // The enabled values set on `effect`, in order (1 on, 0 off).
    static std::vector<float> ResultsEffectSwitches(const void* effect)
    {
        std::vector<float> switches;
        for (const RecordedCall& call : Calls())
            if (call.name == "SetEnabled" && call.objects[0] == effect)
                switches.push_back(call.numbers[0]);
        return switches;
    }
};

TEST_F(ResultsEffectTest, LevelEndAndRetrySwitchTheRigsBlur)
{
    auto* rig = static_cast<KorvaEngine::Transform*>(NewLiveWrapper(GetCoreModuleClasses().transform));
    KorvaEngine::Object* blur = NewLiveWrapper(GetImageEffectsClasses().blurOptimized);
    SetCamera(blur); // what the rig's game object answers for a component
    KorvaGame::SetResultsEffectEnabled(rig, true);
    KorvaGame::SetResultsEffectEnabled(rig, false);
    EXPECT_EQ(ResultsEffectSwitches(blur), (std::vector<float>{1.0f, 0.0f}));
}

TEST_F(ResultsEffectTest, TheBlurOnTheRigsCameraBelowItIsSwitched)
{
    auto* rig = static_cast<KorvaEngine::Transform*>(NewLiveWrapper(GetCoreModuleClasses().transform));
    KorvaEngine::Object* blur = NewLiveWrapper(GetImageEffectsClasses().blurOptimized);
    SetCamera(nullptr);
    SetChildComponent(blur); // on the camera below the rig, whose image it filters
    KorvaGame::SetResultsEffectEnabled(rig, true);
    KorvaGame::SetResultsEffectEnabled(rig, false);
    EXPECT_EQ(ResultsEffectSwitches(blur), (std::vector<float>{1.0f, 0.0f}));
}

TEST_F(ResultsEffectTest, ARigWithoutTheBlurIsLeftAlone)
{
    auto* rig = static_cast<KorvaEngine::Transform*>(NewLiveWrapper(GetCoreModuleClasses().transform));
    SetCamera(nullptr);
    KorvaGame::SetResultsEffectEnabled(rig, true);
    for (const RecordedCall& call : Calls())
        EXPECT_NE(call.name, "SetEnabled");
    EXPECT_TRUE(LogLines().empty());
}
} // namespace
} // namespace EffectsTests
