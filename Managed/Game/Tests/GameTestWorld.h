// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The test world of the game assembly: the scripting runtime started with "KorvaEngine.CoreModule.dll" and
// "KorvaGame.dll" open, the player preferences in a map and a screen of a chosen size behind the engine bindings.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "Managed/KorvaEngine/CoreModule/Tests/CoreModuleTestWorld.h"

namespace GameTests
{
class GameTest : public CoreModuleTests::CoreModuleTest
{
protected:
    void SetUp() override;

    static std::map<std::string, int32_t>& Stored();
    static void SetScreen(int32_t width, int32_t height);
};
} // namespace GameTests
