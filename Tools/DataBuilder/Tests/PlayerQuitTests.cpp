// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The player's quit request over the managers the data builder creates for the game.
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Misc/PlayerLifecycle/PlayerStartup.h"
#include "Tools/DataBuilder/GlobalManagerEntries.h"

// These tests call PlayerPrepareQuit first without player settings and then with settings and an
// input manager in the table.
TEST(PlayerPrepareQuit, BeforeThePlayerSettingsExistAnswersTrueAndRaisesNothing)
{
    // Stated as a condition because settings left in the table would make the call take the other
    // path.
    ASSERT_FALSE(IsManagerInTable(kManagerPlayerSettings));
    EXPECT_TRUE(PlayerPrepareQuit(false));
}

TEST(PlayerPrepareQuit, RaisesBothQuitRequestsAndNothingRefusesWithoutScripts)
{
    Object* settings = CreateGamePlayerSettings();
    InputManager* input = static_cast<InputManager*>(CreateGameInputManager());
    SetManagerInTable(kManagerPlayerSettings, settings);
    SetManagerInTable(kManagerInput, input);
    EXPECT_TRUE(PlayerPrepareQuit(false));
    // Both flags are read from the input manager, where the quit request leaves its mark.
    EXPECT_TRUE(input->GetExitAfterQuit());
    EXPECT_TRUE(input->GetStopAfterQuit());
    DeleteObjectInstance(input);
    DeleteObjectInstance(settings);
}
