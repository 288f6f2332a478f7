// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Graphics/Textures/ColorGamut.h"

#include <cstdint>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Settings/PlayerSettings.h"

namespace
{
constexpr int kColorGamutSRGB = 0;
constexpr int kColorGamutDisplayP3 = 3;

MainScreenDisplayP3Query s_MainScreenDisplayP3Query = nullptr;
int s_ActiveColorGamut = kColorGamutSRGB;
// The value -1 also stands for the frame when there is no time manager, so an early call matches
// it and gets the initial sRGB without the settings being read.
int32_t s_ActiveColorGamutFrame = -1;
} // namespace

bool IsColorGamutSupported(int gamut)
{
    if (gamut == kColorGamutSRGB)
        return true;
    // The query pointer is tested before it is called: with no query installed, Display P3 is
    // refused and the device capability is not read.
    return gamut == kColorGamutDisplayP3 && s_MainScreenDisplayP3Query != nullptr && s_MainScreenDisplayP3Query() &&
           GetGraphicsCaps().hasWideColorGamut != 0;
}

int FindFirstSupportedColorGamut()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    if (settings == nullptr)
        return kColorGamutSRGB;
    for (int32_t gamut : settings->m_ColorGamuts)
        if (IsColorGamutSupported(gamut))
            return gamut;
    return kColorGamutSRGB;
}

// The list is searched again only when the frame number differs from the cached one. A new query
// or changed settings therefore show on a later frame, or after a cache reset.
int GetActiveColorGamut()
{
    const TimeManager* time = GetTimeManagerPtr();
    const int32_t frame = time != nullptr ? time->GetFrameCount() : -1;
    if (frame == s_ActiveColorGamutFrame)
        return s_ActiveColorGamut;
    s_ActiveColorGamut = FindFirstSupportedColorGamut();
    s_ActiveColorGamutFrame = frame;
    return s_ActiveColorGamut;
}

void SetMainScreenDisplayP3Query(MainScreenDisplayP3Query query)
{
    s_MainScreenDisplayP3Query = query;
}

void ResetActiveColorGamutCache()
{
    s_ActiveColorGamut = kColorGamutSRGB;
    s_ActiveColorGamutFrame = -1;
}
