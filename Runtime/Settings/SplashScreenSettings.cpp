// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Settings/SplashScreenSettings.h"

#include <algorithm>

SplashScreenSettings::SplashScreenSettings(PlayerSettings* owner)
    : m_SplashScreenBackgroundColor(kDefaultBackgroundColor), m_ShowKorvaSplashScreen(true), m_ShowKorvaSplashLogo(true),
      m_SplashScreenOverlayOpacity(1.0f), m_SplashScreenAnimation(kAnimationPreset), m_SplashScreenLogoStyle(1),
      m_SplashScreenDrawMode(0), m_SplashScreenBackgroundAnimationZoom(1.0f), m_SplashScreenLogoAnimationZoom(1.0f),
      m_SplashScreenBackgroundLandscapeAspect(1.0f), m_SplashScreenBackgroundPortraitAspect(1.0f),
      m_SplashScreenBackgroundLandscapeUvs(0.0f, 0.0f, 0.0f, 0.0f), m_SplashScreenBackgroundPortraitUvs(0.0f, 0.0f, 0.0f, 0.0f),
      m_SplashScreenLogos(kMemDefault), m_Owner(owner)
{
}

void SplashScreenSettings::Reset()
{
    m_SplashScreenBackgroundColor = kDefaultBackgroundColor;
    m_ShowKorvaSplashScreen = true;
    m_ShowKorvaSplashLogo = true;
    m_SplashScreenOverlayOpacity = 1.0f;
    m_SplashScreenAnimation = kAnimationPreset;
    m_SplashScreenLogoStyle = 1;
    m_SplashScreenDrawMode = 0;
    m_SplashScreenBackgroundAnimationZoom = 1.0f;
    m_SplashScreenLogoAnimationZoom = 1.0f;
    m_SplashScreenBackgroundLandscapeAspect = 1.0f;
    m_SplashScreenBackgroundPortraitAspect = 1.0f;
    m_SplashScreenBackgroundLandscapeUvs = Rectf(0.0f, 0.0f, 1.0f, 1.0f);
    m_SplashScreenBackgroundPortraitUvs = Rectf(0.0f, 0.0f, 1.0f, 1.0f);
    m_SplashScreenLogos.clear_dealloc();
    m_SplashScreenBackgroundLandscape = PPtr<Texture2D>();
    m_SplashScreenBackgroundPortrait = PPtr<Texture2D>();
    m_VirtualRealitySplashScreen = PPtr<Texture2D>();
}

float SplashScreenSettings::GetOverlayOpacity() const
{
    return std::max(0.0f, m_SplashScreenOverlayOpacity);
}

float SplashScreenSettings::GetLogoSequenceDuration() const
{
    float total = 0.0f;
    for (const SplashScreenLogo& entry : m_SplashScreenLogos)
        total += std::max(kMinimumLogoDuration, entry.duration);
    return std::max(kMinimumLogoDuration, total);
}
