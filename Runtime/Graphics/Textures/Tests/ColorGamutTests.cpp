// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Graphics/Textures/ColorGamut.h"

#include <gtest/gtest.h>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Input/Tests/TimeManagerTestWorld.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Settings/Tests/SettingsTestObject.h"

namespace
{
// Checks how the active colour gamut is picked from the player settings, the device's wide-gamut
// flag and the main screen query, and that GetActiveColorGamut keeps its result for a frame. The
// fixture installs a screen query that answers yes and counts its calls, so a test can tell a
// cached answer from a computed one. The destructor resets the settings entry, the query, the flag
// and the cache because they are global.
int s_GamutScreenQueries = 0;
bool GamutTestScreenIsP3()
{
    ++s_GamutScreenQueries;
    return true;
}

class ColorGamutTests : public ::testing::Test
{
protected:
    ColorGamutTests()
    {
        // Without the reset, a gamut cached by an earlier test could be returned.
        ResetActiveColorGamutCache();
        SetMainScreenDisplayP3Query(&GamutTestScreenIsP3);
        s_GamutScreenQueries = 0;
    }
    ~ColorGamutTests() override
    {
        // The table must stop pointing at m_Settings before that member is destroyed, which
        // happens right after this body.
        SetManagerInTable(kManagerPlayerSettings, nullptr);
        SetMainScreenDisplayP3Query(nullptr);
        GetGraphicsCaps().hasWideColorGamut = 0;
        ResetActiveColorGamutCache();
    }
    void UseSettings(std::initializer_list<int32_t> gamuts)
    {
        m_Settings->m_ColorGamuts.clear();
        for (int32_t gamut : gamuts)
            m_Settings->m_ColorGamuts.push_back(gamut);
        SetManagerInTable(kManagerPlayerSettings, &*m_Settings);
    }

    SettingsTestObject<PlayerSettings> m_Settings;
};
} // namespace

TEST_F(ColorGamutTests, TheFirstGamutTheDeviceCanShowIsActive)
{
    TimeManagerTestWorld world;
    UseSettings({3, 0});
    GetGraphicsCaps().hasWideColorGamut = 1;
    EXPECT_EQ(GetActiveColorGamut(), 3);
    EXPECT_EQ(FindFirstSupportedColorGamut(), 3);
    GetGraphicsCaps().hasWideColorGamut = 0;
    EXPECT_EQ(FindFirstSupportedColorGamut(), 0);
    UseSettings({});
    EXPECT_EQ(FindFirstSupportedColorGamut(), 0);
    // The wide-gamut flag is still 0 here, so gamut 3 is passed over although it is listed, and
    // the result falls back to 0.
    UseSettings({7, 3});
    EXPECT_EQ(FindFirstSupportedColorGamut(), 0);
    SetManagerInTable(kManagerPlayerSettings, nullptr);
    EXPECT_EQ(FindFirstSupportedColorGamut(), 0);
}

TEST_F(ColorGamutTests, TheGamutIsComputedOncePerFrame)
{
    TimeManagerTestWorld world;
    UseSettings({3, 0});
    GetGraphicsCaps().hasWideColorGamut = 1;
    EXPECT_EQ(GetActiveColorGamut(), 3);
    GetGraphicsCaps().hasWideColorGamut = 0;
    EXPECT_EQ(GetActiveColorGamut(), 3); // same frame: the cached value
    EXPECT_EQ(s_GamutScreenQueries, 1);
    // A new frame expires the cached 3, and the flag cleared above now takes effect.
    world.RunFrame(0.02);
    EXPECT_EQ(GetActiveColorGamut(), 0);
}

TEST_F(ColorGamutTests, BeforeATimeManagerExistsTheCachedSRGBIsReturned)
{
    // No TimeManagerTestWorld is made in this test. The settings and the flag would allow gamut 3,
    // so a result of 0 with no screen query shows that nothing was computed.
    UseSettings({3, 0});
    GetGraphicsCaps().hasWideColorGamut = 1;
    EXPECT_EQ(GetActiveColorGamut(), 0);
    EXPECT_EQ(s_GamutScreenQueries, 0);
}
