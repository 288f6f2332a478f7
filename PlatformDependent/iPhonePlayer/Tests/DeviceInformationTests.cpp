// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <string>

#include "Platform/iOS/ShellViews.h"
#include "PlatformDependent/iPhonePlayer/DeviceInformation.h"
#include "PlatformDependent/iPhonePlayer/SystemInfo.h"

// Checks what the player reports about its device: wide colour from the main screen, generation
// and density from the model text, the advertising identifier and the preferred language. Apart
// from the wide colour and table checks, the answers rest on state shared by the whole process,
// such as a kept generation or language. Those tests therefore reset it before they start and
// again when they end, so their order does not matter.
TEST(DeviceInformation, OnlyAMainScreenReportingDisplayP3ShowsWideColour)
{
    EXPECT_FALSE(CanShowWideColor(nullptr));
    ShellScreen screen;
    EXPECT_FALSE(CanShowWideColor(&screen)) << "no gamut reported";
    screen.displayGamut = kShellDisplayGamutSRGB;
    EXPECT_FALSE(CanShowWideColor(&screen));
    screen.displayGamut = kShellDisplayGamutP3;
    EXPECT_TRUE(CanShowWideColor(&screen));
}

TEST(DeviceInformation, ModelTextsGiveGenerationAndDensity)
{
    struct Case
    {
        const char* model;
        int generation;
        float dpi;
    };
    // Each row is checked in two steps, model to generation and then generation alone to density.
    // Models close in name must stay apart: "iPhone7,2" gives 21 and 326, "iPhone7,1" gives 22 and
    // 401. Generations 10001 and 10002 still have a density, while 0 has none.
    const Case cases[] = {
        {"iPad6,11", 34, 264.0f},   {"iPhone5,3", 17, 326.0f}, {"iPhone5,1", 13, 326.0f}, {"iPhone11,2", 10001, 326.0f},
        {"Watch1,1", 0, 0.0f},      {"iPhone7,2", 21, 326.0f}, {"iPhone7,1", 22, 401.0f}, {"iPhone10,3", 39, 458.0f},
        {"iPad4,7", 23, 326.0f},    {"iPad6,7", 27, 264.0f},   {"iPod4,1", 9, 326.0f},    {"iPhone2,1", 3, 163.0f},
        {"iPad9,1", 10002, 264.0f}, {"x86_64", 0, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.model);
        EXPECT_EQ(DeviceGenerationFromModel(c.model), c.generation);
        EXPECT_EQ(DeviceDPIForGeneration(c.generation), c.dpi);
    }
    // Both models begin with "iPad6,", so the number after the comma must be read whole: 27 is
    // stylus capable, 34 is not.
    EXPECT_TRUE(IsStylusCapableGeneration(DeviceGenerationFromModel("iPad6,7")));
    EXPECT_FALSE(IsStylusCapableGeneration(DeviceGenerationFromModel("iPad6,11")));
}

TEST(DeviceInformation, TheDevicesGenerationAndDensityAreKeptOnceKnown)
{
    ResetDeviceGeneration();
    SetDeviceModelOverride("Watch1,1"); // unknown: 0, not kept
    EXPECT_EQ(GetCurrentDeviceGeneration(), 0);
    // Takes effect without a reset because the 0 just returned was not kept.
    SetDeviceModelOverride("iPad6,11");
    EXPECT_EQ(GetCurrentDeviceGeneration(), 34);
    EXPECT_EQ(GetDeviceDPI(), 264.0f);
    SetDeviceModelOverride("iPhone10,3"); // a known generation and density are kept
    EXPECT_EQ(GetCurrentDeviceGeneration(), 34);
    EXPECT_EQ(GetDeviceDPI(), 264.0f);
    // The override goes first and the kept generation after it, so the next question is answered
    // from the machine's own model.
    SetDeviceModelOverride(nullptr);
    ResetDeviceGeneration();
}

namespace
{
class AdvertisingIdentifierTest : public testing::Test
{
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    static void Reset()
    {
        // Assigns a fresh manager over the shared one, so references to it stay valid and see the
        // default values.
        AdvertisingIdentifierManager::Get() = AdvertisingIdentifierManager();
        // Texts returned by earlier calls must not be read after this, so each test finishes with
        // its pointers before TearDown.
        ReleaseAdvertisingIdentifierCopies();
    }
};
} // namespace

TEST_F(AdvertisingIdentifierTest, AChangedIdentifierIsReturnedNewAndTheEarlierTextStaysValid)
{
    AdvertisingIdentifierManager& manager = AdvertisingIdentifierManager::Get();
    manager.available = true;
    manager.trackingEnabled = true;
    manager.identifier = "8E0B2C5A-0000-4000-8000-000000000001";
    const char* first = GetAdvertisingIdentifier();
    ASSERT_NE(first, nullptr);
    // Compares addresses, not characters: an unchanged identifier must not produce another copy.
    EXPECT_EQ(GetAdvertisingIdentifier(), first);                // unchanged: the same copy
    manager.identifier = "8E0B2C5A-0000-4000-8000-000000000002"; // the user reset it
    const char* second = GetAdvertisingIdentifier();
    ASSERT_NE(second, nullptr);
    EXPECT_STREQ(second, "8E0B2C5A-0000-4000-8000-000000000002");
    // The caller of the first call still reads its text (AddressSanitizer would stop on a freed copy).
    EXPECT_STREQ(first, "8E0B2C5A-0000-4000-8000-000000000001");
    EXPECT_TRUE(IsAdvertisingTrackingEnabled());
}

TEST_F(AdvertisingIdentifierTest, WithoutTheFrameworkThereIsNoIdentifierAndNoTracking)
{
    // `available` keeps its default here. The identifier and the tracking flag are set to show
    // that neither is reported without it.
    AdvertisingIdentifierManager::Get().identifier = "8E0B2C5A-0000-4000-8000-000000000001";
    AdvertisingIdentifierManager::Get().trackingEnabled = true;
    EXPECT_EQ(GetAdvertisingIdentifier(), nullptr);
    EXPECT_FALSE(IsAdvertisingTrackingEnabled());
}

TEST(DeviceInformation, ThePreferredLanguageIsTheListsFirstAndReadOnce)
{
    ResetPreferredLanguage();
    EXPECT_EQ(GetPreferredLanguageOf({}), nullptr);
    // Clears the answer to the empty list, so the next check does not depend on whether that null
    // was kept.
    ResetPreferredLanguage();
    EXPECT_STREQ(GetPreferredLanguageOf({"fi-FI", "en"}), "fi-FI");
    // The new list is ignored, since the first text found is kept until the reset.
    EXPECT_STREQ(GetPreferredLanguageOf({"sv"}), "fi-FI");
    ResetPreferredLanguage();
}
