// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/Game/Tests/GameTestWorld.h"

#include "Managed/Game/GameAssembly.h"
#include "Platform/Velmir/VelmirInternalCall.h"
#include "Platform/Velmir/VelmirRuntime.h"
#include "Platform/Velmir/VelmirString.h"

namespace GameTests
{
namespace
{
std::map<std::string, int32_t> s_Stored;
int32_t s_ScreenWidth = 1136;
int32_t s_ScreenHeight = 640;

bool TrySetInt(VelmirString* key, int32_t value)
{
    s_Stored[VelmirStringToUTF8(key)] = value;
    return true;
}
int32_t GetInt(VelmirString* key, int32_t defaultValue)
{
    auto found = s_Stored.find(VelmirStringToUTF8(key));
    return found != s_Stored.end() ? found->second : defaultValue;
}
int32_t ScreenWidth()
{
    return s_ScreenWidth;
}
int32_t ScreenHeight()
{
    return s_ScreenHeight;
}
} // namespace

void GameTest::SetUp()
{
    KorvaGame::RegisterGameAssembly();
    CoreModuleTest::SetUp();
    s_Stored.clear();
    SetScreen(1136, 640);
    VelmirAddInternalCall("KorvaEngine.PlayerPrefs::TrySetInt", reinterpret_cast<const void*>(&TrySetInt));
    VelmirAddInternalCall("KorvaEngine.PlayerPrefs::GetInt", reinterpret_cast<const void*>(&GetInt));
    VelmirAddInternalCall("KorvaEngine.Screen::get_width", reinterpret_cast<const void*>(&ScreenWidth));
    VelmirAddInternalCall("KorvaEngine.Screen::get_height", reinterpret_cast<const void*>(&ScreenHeight));
    ASSERT_NE(VelmirDomainAssemblyOpen(VelmirDomainGet(), KorvaGame::kGameAssembly), nullptr);
}

std::map<std::string, int32_t>& GameTest::Stored()
{
    return s_Stored;
}

void GameTest::SetScreen(int32_t width, int32_t height)
{
    s_ScreenWidth = width;
    s_ScreenHeight = height;
}
} // namespace GameTests
