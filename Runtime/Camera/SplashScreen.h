// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The start-up splash screen's state machine and timing: the project's logos one after another (each at least
// 2 s), optionally the engine logo, then a 0.5 s fade. Times are seconds of the real-time clock. The logo sprites
// are resolved through a hook the sprite-aware layer installs (korva_render does not know sprites); without one,
// or for a sprite that does not resolve, the logo's time passes with nothing drawn. Main thread.
#pragma once

#include <cstdint>

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"

class SplashScreenSettings;
class Texture;

enum SplashScreenState : int32_t
{
    kSplashNotStarted = 0,
    kSplashShowingLogos = 1,
    kSplashFadingOut = 2,
    kSplashDone = 3,
};

// What a logo sprite gives the splash screen: its texture, width / height, and uv rectangle.
struct SplashLogoImage
{
    Texture* texture = nullptr;
    float aspect = 1.0f;
    Rectf uv{0, 0, 1, 1};
};
/// Resolves a sprite by instance ID; false when it does not resolve to a sprite with a texture.
using SplashLogoResolver = bool (*)(int32_t spriteInstanceID, SplashLogoImage* out);
/// The engine logo sprite's instance ID, 0 when the build has none.
using SplashEngineLogoQuery = int32_t (*)();
void SetSplashLogoResolver(SplashLogoResolver resolver, SplashEngineLogoQuery engineLogo);
/// Frees the engine logo's sprite and texture once the splash has finished; none installed: nothing is freed.
using SplashEngineLogoRelease = void (*)();
void SetSplashEngineLogoRelease(SplashEngineLogoRelease release);
/// The clock the splash reads (seconds); the platform's real-time clock unless a test installs another.
using SplashClock = double (*)();
void SetSplashClock(SplashClock clock);

bool IsSplashScreenEnabled();
/// Starts with the current player settings: state 1, zooms, logo sequence.
void BeginSplashScreen();
/// Runs the per-frame update when started; true once done, or when disabled and never started.
bool IsSplashScreenFinished();
bool IsSplashScreenFadingOrDone();
void BeginSplashScreenFade();
void SetSplashScreenPaused(bool paused);
/// The per-frame update: advances logos and phases once the current phase's time passed.
void UpdateSplashScreen();
SplashScreenState GetSplashScreenState();
/// The current logo: index into the settings' list (-1 for the engine logo alone), texture, colour.
int GetSplashLogoIndex();
Texture* GetSplashLogoTexture();
ColorRGBAf GetSplashLogoColor();
double GetSplashPhaseDuration();
/// One frame: the update, the background colour clear (with `clearBackground`), the background and the logos in
/// pixel space with "Hidden/Internal-GUITexture" (nothing but the clear while the build has no such shader).
void DrawSplashScreen(bool clearBackground);
/// The player's frame while the splash shows: DrawSplashScreen(true), end of frame, present.
void RenderSplashScreenFrame();
/// The end-of-frame step of every rendered frame: once the splash has finished, the engine logo it loaded is
/// released (once, through the release hook); before that, the splash is drawn over the frame (DrawSplashScreen
/// without the clear once it fades).
void RenderSplashScreenOverlay();
/// Back to not started, hooks kept (tests, shutdown).
void ResetSplashScreen();

/// The background colour: white with a background image; otherwise the configured colour with the contrast
/// overlay of the logo style; alpha 1.
ColorRGBAf GetSplashBackgroundColor(const SplashScreenSettings& settings, bool hasBackgroundImage);
/// The part of the background image's uv rectangle that covers a screen of `width` x `height`.
Rectf GetSplashBackgroundUVRect(const SplashScreenSettings& settings, float width, float height);
/// Where a logo of `aspect` draws in `rect` with `scale` and zoom `f`: centred, or box at the rectangle's bottom.
Rectf FitSplashLogo(const Rectf& rect, float aspect, float scale, float zoom, bool bottomAlign);
