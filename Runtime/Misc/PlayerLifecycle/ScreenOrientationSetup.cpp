// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Misc/PlayerLifecycle/ScreenOrientationSetup.h"

#include <iterator>

#include "Runtime/Application/DisplayState.h"
#include "Runtime/Application/ScreenManager.h"
#include "Runtime/Settings/PlayerSettings.h"

namespace
{
// Fixed orientations are the values below this one, so it serves both as the auto-rotation setting
// and as the size of the table that follows.
constexpr int32_t kPlayerSettingsAutorotation = 4;

// Indexed by the player settings' fixed orientations 0..3.
constexpr int32_t kScreenOrientationOfSetting[] = {kPortrait, kPortraitUpsideDown, kLandscapeRight, kLandscapeLeft};
static_assert(std::size(kScreenOrientationOfSetting) == kPlayerSettingsAutorotation);

// The allowed-orientation bit of each autorotation index of the player settings.
constexpr uint32_t kAllowedBitOfAutorotationIndex[] = {kAllowPortrait, kAllowPortraitUpsideDown, kAllowLandscapeRight,
                                                       kAllowLandscapeLeft};
// The settings loop takes its bound from this table, so its length decides which autorotation
// indices are asked for.
static_assert(std::size(kAllowedBitOfAutorotationIndex) == 4);
} // namespace

void ApplyAllowedOrientationsFromPlayerSettings()
{
    const PlayerSettings& settings = GetPlayerSettings();
    ScreenManager& screen = GetScreenManager();
    // Forbidden orientations are written too, as false, so each of the four bits ends up matching
    // the settings whatever it was before.
    for (int index = 0; index < static_cast<int>(std::size(kAllowedBitOfAutorotationIndex)); ++index)
        screen.SetAllowedOrientation(kAllowedBitOfAutorotationIndex[index], settings.IsAutorotationAllowed(index));
}

void ApplyDefaultOrientation(int32_t playerSettingsOrientation)
{
    // The check keeps the table index in range: 2 requests kLandscapeRight, while -1 and 4 return
    // with the current request untouched.
    if (playerSettingsOrientation < 0 || playerSettingsOrientation >= kPlayerSettingsAutorotation)
        return;
    GetScreenManager().SetRequestedOrientation(kScreenOrientationOfSetting[playerSettingsOrientation]);
}

void ApplyScreenOrientationFromPlayerSettings()
{
    // The pointer is tested first because ApplyAllowedOrientationsFromPlayerSettings works through
    // a reference and has no check of its own.
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    if (settings == nullptr)
        return;
    ApplyAllowedOrientationsFromPlayerSettings();
    if (settings->defaultScreenOrientation == kPlayerSettingsAutorotation)
        GetScreenManager().SetRequestedOrientation(kAutorotation);
    else
        ApplyDefaultOrientation(settings->defaultScreenOrientation);
}
