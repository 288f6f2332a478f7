// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The engine's splash screen as the project set it: whether it runs, its background (colour, optional landscape
// and portrait images with their aspect ratios and texture rectangles), the logo sequence, the animation and the
// contrast overlay. A record inside PlayerSettings whose fields are serialized inline in the player settings'
// transfer; the splash-screen renderer reads it at graphics start-up. Main thread.
#pragma once

#include <cstdint>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Utilities/DynamicArray.h"

class PlayerSettings;
class Sprite;
class Texture2D;

// The reference type names of the splash screen's images; the image classes live in the graphics libraries.
inline constexpr const char* kTexture2DReferenceTypeName = "PPtr<Texture2D>";
inline constexpr const char* kSpriteReferenceTypeName = "PPtr<Sprite>";

// One logo of the sequence.
struct SplashScreenLogo
{
    PPtr<Sprite> logo;
    float duration; // seconds; the renderer shows each logo at least kMinimumLogoDuration

    static const char* GetTypeString() { return "SplashScreenLogo"; }
    /// "logo" (PPtr<Sprite>), "duration" (float), aligned after the duration.
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.TransferWithTypeString(logo, "logo", kSpriteReferenceTypeName);
        transfer.Transfer(duration, "duration");
        transfer.Align();
    }
};

class SplashScreenSettings
{
public:
    /// The current default background colour, (35, 31, 32, 255) / 255.
    static constexpr ColorRGBAf kDefaultBackgroundColor{35.0f / 255.0f, 31.0f / 255.0f, 32.0f / 255.0f, 1.0f};
    /// The default background colour of data up to version 12, (34, 44, 54, 255) / 255; such data is upgraded.
    static constexpr ColorRGBAf kFormerDefaultBackgroundColor{34.0f / 255.0f, 44.0f / 255.0f, 54.0f / 255.0f, 1.0f};
    /// The last player settings version whose background colour default was kFormerDefaultBackgroundColor.
    static constexpr int kLastVersionWithFormerDefaultColor = 12;
    /// Each logo, and the whole sequence, shows at least this many seconds.
    static constexpr float kMinimumLogoDuration = 2.0f;

    // Values of m_SplashScreenAnimation.
    static constexpr int32_t kAnimationNone = 0;
    static constexpr int32_t kAnimationPreset = 1; // zoom 0.2 (background) and 0.6 (logo)
    static constexpr int32_t kAnimationCustom = 2; // the two zoom fields

    /// Owner set, rectangles zero, logo list empty, image references null, the other fields at their defaults;
    /// Reset sets every default.
    explicit SplashScreenSettings(PlayerSettings* owner);

    /// Every default; the logo list is emptied and its memory freed.
    void Reset();

    /// The seventeen fields, inline in the owner's transfer. A type-tree read of player settings data of version
    /// 12 or lower replaces the former default background colour by the current one.
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    PlayerSettings* GetOwner() const { return m_Owner; }
    bool GetShowSplashScreen() const { return m_ShowKorvaSplashScreen; }
    /// The overlay opacity, never below 0.
    float GetOverlayOpacity() const;
    float GetBackgroundLandscapeAspect() const { return m_SplashScreenBackgroundLandscapeAspect; }
    float GetBackgroundPortraitAspect() const { return m_SplashScreenBackgroundPortraitAspect; }
    const Rectf& GetBackgroundLandscapeUvs() const { return m_SplashScreenBackgroundLandscapeUvs; }
    const Rectf& GetBackgroundPortraitUvs() const { return m_SplashScreenBackgroundPortraitUvs; }
    /// Instance ID of the landscape background texture, 0 when none.
    InstanceID GetBackgroundLandscape() const { return m_SplashScreenBackgroundLandscape.GetInstanceID(); }
    /// Instance ID of the portrait background texture, 0 when none.
    InstanceID GetBackgroundPortrait() const { return m_SplashScreenBackgroundPortrait.GetInstanceID(); }
    InstanceID GetVirtualRealitySplashScreen() const { return m_VirtualRealitySplashScreen.GetInstanceID(); }
    /// Seconds the listed logos take: each at least kMinimumLogoDuration, the whole at least kMinimumLogoDuration.
    float GetLogoSequenceDuration() const;

    // Read directly by the splash-screen renderer.
    ColorRGBAf m_SplashScreenBackgroundColor;
    bool m_ShowKorvaSplashScreen;
    bool m_ShowKorvaSplashLogo;
    float m_SplashScreenOverlayOpacity;
    int32_t m_SplashScreenAnimation;
    int32_t m_SplashScreenLogoStyle; // 0 or 1: one of two logo colour schemes
    int32_t m_SplashScreenDrawMode;
    float m_SplashScreenBackgroundAnimationZoom;
    float m_SplashScreenLogoAnimationZoom;
    float m_SplashScreenBackgroundLandscapeAspect;
    float m_SplashScreenBackgroundPortraitAspect;
    Rectf m_SplashScreenBackgroundLandscapeUvs;
    Rectf m_SplashScreenBackgroundPortraitUvs;
    dynamic_array<SplashScreenLogo> m_SplashScreenLogos;
    PPtr<Texture2D> m_SplashScreenBackgroundLandscape;
    PPtr<Texture2D> m_SplashScreenBackgroundPortrait;
    PPtr<Texture2D> m_VirtualRealitySplashScreen;

private:
    PlayerSettings* m_Owner;
};

template <class TransferFunction> void SplashScreenSettings::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_SplashScreenBackgroundColor, "m_SplashScreenBackgroundColor");
    if constexpr (TransferFunction::IsReadingTypeTree())
    {
        // The open field is the player settings object, so the version asked is the stored player settings'.
        if (transfer.IsVersionAtMost(kLastVersionWithFormerDefaultColor) &&
            m_SplashScreenBackgroundColor == kFormerDefaultBackgroundColor)
            m_SplashScreenBackgroundColor = kDefaultBackgroundColor;
    }
    transfer.Transfer(m_ShowKorvaSplashScreen, "m_ShowKorvaSplashScreen");
    transfer.Transfer(m_ShowKorvaSplashLogo, "m_ShowKorvaSplashLogo");
    transfer.Align();
    transfer.Transfer(m_SplashScreenOverlayOpacity, "m_SplashScreenOverlayOpacity");
    transfer.Transfer(m_SplashScreenAnimation, "m_SplashScreenAnimation");
    transfer.Transfer(m_SplashScreenLogoStyle, "m_SplashScreenLogoStyle");
    transfer.Transfer(m_SplashScreenDrawMode, "m_SplashScreenDrawMode");
    transfer.Align();
    transfer.Transfer(m_SplashScreenBackgroundAnimationZoom, "m_SplashScreenBackgroundAnimationZoom");
    transfer.Transfer(m_SplashScreenLogoAnimationZoom, "m_SplashScreenLogoAnimationZoom");
    transfer.Transfer(m_SplashScreenBackgroundLandscapeAspect, "m_SplashScreenBackgroundLandscapeAspect");
    transfer.Transfer(m_SplashScreenBackgroundPortraitAspect, "m_SplashScreenBackgroundPortraitAspect");
    transfer.Transfer(m_SplashScreenBackgroundLandscapeUvs, "m_SplashScreenBackgroundLandscapeUvs");
    transfer.Transfer(m_SplashScreenBackgroundPortraitUvs, "m_SplashScreenBackgroundPortraitUvs");
    transfer.Transfer(m_SplashScreenLogos, "m_SplashScreenLogos");
    transfer.Align();
    transfer.TransferWithTypeString(m_SplashScreenBackgroundLandscape, "m_SplashScreenBackgroundLandscape",
                                    kTexture2DReferenceTypeName);
    transfer.TransferWithTypeString(m_SplashScreenBackgroundPortrait, "m_SplashScreenBackgroundPortrait",
                                    kTexture2DReferenceTypeName);
    transfer.TransferWithTypeString(m_VirtualRealitySplashScreen, "m_VirtualRealitySplashScreen", kTexture2DReferenceTypeName);
}
