// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Camera/SplashScreen.h"

#include <algorithm>

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/RenderTargetClear.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/ShaderPropertyNames.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Graphics/Textures/BuiltinTextures.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Modules/ModuleInterfaces.h"
#include "Runtime/Modules/VRDevice.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Utilities/EngineCallbacks.h"
#include "Runtime/Utilities/PlatformClock.h"

namespace
{
// Runs the start-up splash as a small state machine, from not started through showing logos and
// fading out to done, and draws its current state with immediate-mode quads. s_Splash holds the
// whole run; the update step moves it on by comparing the splash clock with the start and duration
// of the current phase. Drawing calls that update first, then reads the same state for the
// background, the current logo and a separately drawn engine logo. Logo textures come through
// callbacks that have to be installed before the splash begins for the engine logo to be found.
// The overlay entry point also releases the engine logo once the splash has finished.
constexpr double kSplashFadeDuration = 0.5;
constexpr double kSplashMinimumLogoDuration = SplashScreenSettings::kMinimumLogoDuration;

// Everything one run of the splash changes. The default values are the not-started state, so
// assigning a fresh object is a full reset.
struct SplashScreenRuntime
{
    SplashScreenState state = kSplashNotStarted;
    // Start of the current logo or fade. Resuming from a pause shifts it, so it can be later than
    // the moment the phase really began.
    double phaseStart = 0.0;
    double splashStart = 0.0;
    double phaseDuration = 0.0;
    bool paused = false;
    double pauseStart = 0.0;
    float backgroundZoom = 0.0f;
    float logoZoom = 0.0f;
    // Instance ID of the engine logo's sprite; 0 when there is none, and again after its resources
    // were released.
    int32_t engineLogo = 0;
    SplashLogoImage engineImage;
    // True when the engine logo is drawn beside the project's logos for the whole sequence instead
    // of taking a turn in the list.
    bool engineLogoSeparate = false;
    float totalDuration = 0.0f;
    // Index into the settings' logo list. -1 means the engine logo is shown alone; the list's size
    // means the list has run out.
    int logoIndex = 0;
    // An image without a texture draws nothing, but its phase still takes its time.
    SplashLogoImage current;
    ColorRGBAf color{1, 1, 1, 1};
};
SplashScreenRuntime s_Splash;
SplashLogoResolver s_SplashResolver = nullptr;
SplashEngineLogoQuery s_SplashEngineLogo = nullptr;
SplashEngineLogoRelease s_SplashEngineLogoRelease = nullptr;
SplashClock s_SplashClock = nullptr;

// phaseStart, splashStart and pauseStart are all readings of this clock, so exchanging the clock
// during a run would compare times with different origins.
double SplashNow()
{
    return s_SplashClock != nullptr ? s_SplashClock() : GetRealtimeSinceStartup();
}

const SplashScreenSettings* SplashSettings()
{
    const PlayerSettings* player = GetPlayerSettingsPtr();
    return player != nullptr ? &player->GetSplashScreen() : nullptr;
}

// The new state is stored before the callbacks run, so a listener that asks for the state sees it.
// Setting the same state again notifies nobody. Callers write the new phase's duration and start
// after this returns, so listeners still see the old timing.
void SetSplashScreenState(SplashScreenState state)
{
    const SplashScreenState old = s_Splash.state;
    s_Splash.state = state;
    if (old != state)
        EngineCallbacks::Get().splashScreenStateChanged.Invoke(static_cast<int>(state));
}

// Style 0 gives a black logo, any other value a white one. GetSplashBackgroundColor moves the
// background the opposite way for contrast.
ColorRGBAf SplashEngineLogoColor(const SplashScreenSettings& settings)
{
    return settings.m_SplashScreenLogoStyle == 0 ? ColorRGBAf(0, 0, 0, 1) : ColorRGBAf(1, 1, 1, 1);
}

// The engine logo as the current logo, for an entry of the list (its duration) or alone (`duration` 0).
void SetupEngineSplashLogo(const SplashScreenSettings& settings, float duration)
{
    // A shorter entry is stretched to the minimum; the 0 passed for a lone engine logo therefore
    // becomes exactly the minimum.
    s_Splash.phaseDuration = std::max(kSplashMinimumLogoDuration, static_cast<double>(duration));
    s_Splash.current = s_Splash.engineImage;
    s_Splash.color = SplashEngineLogoColor(settings);
}

// Makes the list entry at `index` current and sets its duration. False means the index is outside
// the list: the image is cleared but phaseDuration is left alone, so the caller has to set it.
bool SetupSplashLogo(const SplashScreenSettings& settings, int index)
{
    s_Splash.logoIndex = index;
    if (index < 0 || static_cast<size_t>(index) >= settings.m_SplashScreenLogos.size())
    {
        s_Splash.current = SplashLogoImage{};
        return false;
    }
    const SplashScreenLogo& entry = settings.m_SplashScreenLogos[static_cast<size_t>(index)];
    const int32_t sprite = entry.logo.GetInstanceID();
    // The test against 0 keeps an entry without a sprite from matching an absent engine logo,
    // whose ID is 0 as well.
    if (sprite != 0 && sprite == s_Splash.engineLogo)
    {
        SetupEngineSplashLogo(settings, entry.duration);
        return true;
    }
    // Resolved into a local, so a resolver that fails after writing part of the image leaves
    // nothing behind. A failed entry still returns true and keeps its time slot, with no logo
    // drawn.
    SplashLogoImage image;
    if (s_SplashResolver != nullptr && sprite != 0 && s_SplashResolver(sprite, &image) && image.texture != nullptr)
        s_Splash.current = image;
    else
        s_Splash.current = SplashLogoImage{};
    s_Splash.color = ColorRGBAf(1, 1, 1, 1);
    // A duration that is not a number counts as the minimum, as std::max keeps its first argument then.
    s_Splash.phaseDuration = std::max(kSplashMinimumLogoDuration, static_cast<double>(entry.duration));
    return true;
}
} // namespace

// Both callbacks are replaced together, and either may be null. The query is asked once, when the
// splash begins; the resolver is asked again for each project logo.
void SetSplashLogoResolver(SplashLogoResolver resolver, SplashEngineLogoQuery engineLogo)
{
    s_SplashResolver = resolver;
    s_SplashEngineLogo = engineLogo;
}

void SetSplashEngineLogoRelease(SplashEngineLogoRelease release)
{
    s_SplashEngineLogoRelease = release;
}

void SetSplashClock(SplashClock clock)
{
    s_SplashClock = clock;
}

bool IsSplashScreenEnabled()
{
    const SplashScreenSettings* settings = SplashSettings();
    return settings != nullptr && settings->m_ShowKorvaSplashScreen;
}

// Starts a run from the current settings. Without settings the phase length is 0, so the update
// that follows goes straight on to the fade.
void BeginSplashScreen()
{
    const SplashScreenSettings* settings = SplashSettings();
    SetSplashScreenState(kSplashShowingLogos);
    s_Splash.phaseStart = s_Splash.splashStart = SplashNow();
    s_Splash.paused = false;
    if (settings == nullptr)
    {
        s_Splash.phaseDuration = 0.0;
        return;
    }
    if (settings->m_SplashScreenAnimation == SplashScreenSettings::kAnimationCustom)
    {
        s_Splash.backgroundZoom = settings->m_SplashScreenBackgroundAnimationZoom;
        s_Splash.logoZoom = settings->m_SplashScreenLogoAnimationZoom;
    }
    else if (settings->m_SplashScreenAnimation == SplashScreenSettings::kAnimationPreset)
        s_Splash.backgroundZoom = 0.2f, s_Splash.logoZoom = 0.6f;
    else
        s_Splash.backgroundZoom = 0.0f, s_Splash.logoZoom = 0.0f;

    // A build without the engine logo still shows the project's logos; the engine logo is left out.
    s_Splash.engineLogo = s_SplashEngineLogo != nullptr ? s_SplashEngineLogo() : 0;
    s_Splash.engineImage = SplashLogoImage{};
    // Needs an ID and a successful resolve; the image is filled here once and reused for every
    // later appearance of the engine logo.
    const bool hasEngineLogo =
        s_Splash.engineLogo != 0 && s_SplashResolver != nullptr && s_SplashResolver(s_Splash.engineLogo, &s_Splash.engineImage);
    s_Splash.totalDuration = settings->GetLogoSequenceDuration();
    bool listed = false;
    // An engine logo that is an entry of the list gets its turn there and must not be drawn
    // separately too.
    for (const SplashScreenLogo& entry : settings->m_SplashScreenLogos)
        listed |= entry.logo.GetInstanceID() == s_Splash.engineLogo && s_Splash.engineLogo != 0;
    s_Splash.engineLogoSeparate = hasEngineLogo && settings->m_ShowKorvaSplashLogo && !listed;
    // An empty list either ends at once through the zero duration or shows the engine logo alone.
    // In that case it becomes the current logo, so the separate flag is dropped to avoid drawing
    // it by the other path.
    if (!SetupSplashLogo(*settings, 0))
    {
        s_Splash.phaseDuration = 0.0;
        if (hasEngineLogo && settings->m_ShowKorvaSplashLogo)
        {
            s_Splash.engineLogoSeparate = false;
            s_Splash.logoIndex = -1;
            SetupEngineSplashLogo(*settings, 0.0f);
        }
    }
}

// Moves on by at most one phase per call, apart from starting the run. Calling it several times in
// a frame is harmless, since a phase that has not run out returns early.
void UpdateSplashScreen()
{
    if (s_Splash.paused)
        return;
    if (s_Splash.state == kSplashNotStarted)
        BeginSplashScreen();
    if (s_Splash.state == kSplashDone)
        return;
    const double now = SplashNow();
    if (now - s_Splash.phaseStart < s_Splash.phaseDuration)
        return;
    if (s_Splash.state == kSplashShowingLogos)
    {
        const SplashScreenSettings* settings = SplashSettings();
        // -1 stays -1, so a lone engine logo is followed by the fade and not by entry 0.
        const int next = s_Splash.logoIndex < 0 ? -1 : s_Splash.logoIndex + 1;
        if (settings == nullptr || next < 0 || !SetupSplashLogo(*settings, next))
        {
            SetSplashScreenState(kSplashFadingOut);
            s_Splash.phaseDuration = kSplashFadeDuration;
        }
    }
    else if (s_Splash.state == kSplashFadingOut)
        SetSplashScreenState(kSplashDone);
    // The next phase starts now, not at the old phase's nominal end, so a long stall skips no
    // logo. With two logos of 2 seconds begun at 0 and the next update at 7, the second logo runs
    // from 7 to 9.
    s_Splash.phaseStart = now;
}

// Before the start this only reports whether the splash is switched off and does not begin it.
// Afterwards it advances the state, so it is more than a query.
bool IsSplashScreenFinished()
{
    if (s_Splash.state == kSplashNotStarted)
        return !IsSplashScreenEnabled();
    UpdateSplashScreen();
    return s_Splash.state == kSplashDone;
}

bool IsSplashScreenFadingOrDone()
{
    // Relies on the order of the enum's values: the fade and done states must stay above
    // kSplashShowingLogos.
    return s_Splash.state > kSplashShowingLogos;
}

// Cuts to the fade from whatever state the splash is in. During a fade it restarts the timer
// without another notification.
void BeginSplashScreenFade()
{
    SetSplashScreenState(kSplashFadingOut);
    s_Splash.phaseDuration = kSplashFadeDuration;
    s_Splash.phaseStart = SplashNow();
}

void SetSplashScreenPaused(bool paused)
{
    if (paused == s_Splash.paused)
        return;
    // Resuming pushes the phase start forward by the length of the pause. A phase begun at 10,
    // paused at 11 and resumed at 14 gets start 13, so 1 second of it has elapsed, as before the
    // pause.
    if (paused)
        s_Splash.pauseStart = SplashNow();
    else
        s_Splash.phaseStart += SplashNow() - s_Splash.pauseStart;
    s_Splash.paused = paused;
}

SplashScreenState GetSplashScreenState()
{
    return s_Splash.state;
}
int GetSplashLogoIndex()
{
    return s_Splash.logoIndex;
}
Texture* GetSplashLogoTexture()
{
    return s_Splash.current.texture;
}
ColorRGBAf GetSplashLogoColor()
{
    return s_Splash.color;
}
double GetSplashPhaseDuration()
{
    return s_Splash.phaseDuration;
}
// Clears the run only: the callbacks, the clock and the cached material stay, and no state change
// is announced.
void ResetSplashScreen()
{
    s_Splash = SplashScreenRuntime{};
}

ColorRGBAf GetSplashBackgroundColor(const SplashScreenSettings& settings, bool hasBackgroundImage)
{
    // White leaves the image's own colours unchanged when the quad is tinted.
    if (hasBackgroundImage)
        return ColorRGBAf(1, 1, 1, 1);
    const ColorRGBAf& c = settings.m_SplashScreenBackgroundColor;
    const float opacity = settings.m_SplashScreenOverlayOpacity;
    const float highest = std::max({c.r, c.g, c.b});
    const float lowest = std::min({c.r, c.g, c.b});
    if (opacity > 0.0f && settings.m_SplashScreenLogoStyle == 1 && highest > 0.5f)
    {
        // At opacity 1 the brightest channel lands on 0.5 and the others keep their proportion:
        // (1, 0.8, 0.2) gives k = 0.5 and (0.5, 0.4, 0.1). The test above keeps the divisor over
        // 0.5.
        const float k = (1.0f - 0.5f / highest) * opacity;
        return ColorRGBAf(c.r * (1.0f - k), c.g * (1.0f - k), c.b * (1.0f - k), 1.0f);
    }
    if (opacity > 0.0f && settings.m_SplashScreenLogoStyle != 1 && lowest < 0.5f)
    {
        // The mirror case blends towards white until the darkest channel reaches 0.5 at opacity 1:
        // for a lowest channel of 0.2, k = 1 - 0.5 / 0.8 = 0.375, and 0.375 + 0.2 * 0.625 = 0.5.
        const float k = (1.0f - 0.5f / (1.0f - lowest)) * opacity;
        return ColorRGBAf(k + c.r * (1.0f - k), k + c.g * (1.0f - k), k + c.b * (1.0f - k), 1.0f);
    }
    return ColorRGBAf(c.r, c.g, c.b, 1.0f);
}

Rectf GetSplashBackgroundUVRect(const SplashScreenSettings& settings, float width, float height)
{
    const bool portrait = settings.GetBackgroundPortrait() != 0 && height > width;
    const float aspect =
        portrait ? settings.m_SplashScreenBackgroundPortraitAspect : settings.m_SplashScreenBackgroundLandscapeAspect;
    const Rectf& uv = portrait ? settings.m_SplashScreenBackgroundPortraitUvs : settings.m_SplashScreenBackgroundLandscapeUvs;
    float fx = 1.0f;
    float fy = 1.0f;
    // The image fills the screen undistorted by cropping the longer side evenly. A square image on
    // 1600 x 900 gives fy = 0.5625, so full UVs become y 0.21875 with height 0.5625.
    if (width > aspect * height)
        fy = aspect * height / width;
    else
        fx = width / (aspect * height);
    return Rectf(uv.x + (uv.width - fx * uv.width) / 2.0f, uv.y + (uv.height - fy * uv.height) / 2.0f, fx * uv.width,
                 fy * uv.height);
}

Rectf FitSplashLogo(const Rectf& rect, float aspect, float scale, float zoom, bool bottomAlign)
{
    const float boxWidth = zoom * scale * rect.width;
    const float boxHeight = zoom * scale * rect.height;
    float width = boxWidth;
    float height = boxWidth / aspect;
    if (boxHeight * aspect < boxWidth)
    {
        width = boxHeight * aspect;
        height = boxHeight;
    }
    const float boxY = bottomAlign ? rect.y : rect.y + (rect.height - boxHeight) / 2.0f;
    return Rectf(rect.x + (rect.width - width) / 2.0f, boxY + (boxHeight - height) / 2.0f, width, height);
}

namespace
{
constexpr uint32_t kSplashMaterialHideFlags = 61;
InstanceID s_SplashMaterial = kInstanceIDNone;

ColorRGBAf SplashToLinear(ColorRGBAf color)
{
    if (GetActiveColorSpace() == 1)
    {
        color.r = GammaToLinearChannel(color.r);
        color.g = GammaToLinearChannel(color.g);
        color.b = GammaToLinearChannel(color.b);
    }
    return color;
}

// The material of "Hidden/Internal-GUITexture"; null while the build has no such shader (then only the
// background colour is drawn).
Material* GetSplashMaterial()
{
    // The material is remembered by instance ID, so one destroyed in the meantime is noticed and
    // created again instead of being used through a dangling pointer.
    if (s_SplashMaterial != kInstanceIDNone)
    {
        Object* cached = InstanceIDToObject(s_SplashMaterial);
        if (cached != nullptr && cached->Is<Material>())
            return static_cast<Material*>(cached);
        s_SplashMaterial = kInstanceIDNone;
    }
    const ScriptMapper* mapper = GetScriptMapper();
    Shader* shader = mapper != nullptr ? mapper->FindShader("Hidden/Internal-GUITexture") : nullptr;
    Material* material = shader != nullptr ? Material::CreateMaterial(*shader, kSplashMaterialHideFlags) : nullptr;
    s_SplashMaterial = material != nullptr ? material->GetInstanceID() : kInstanceIDNone;
    return material;
}

void DrawSplashQuad(const Rectf& rect, Texture* texture, const ColorRGBAf& color, const Rectf& uv)
{
    Material* material = GetSplashMaterial();
    ShaderGlobalContext* context = GetShaderGlobalContext();
    if (material == nullptr || context == nullptr || texture == nullptr)
        return;
    static const TexturePropertyName mainTex(InternPropertyName("_MainTex"));
    material->SetTexture(mainTex.name, texture);
    if (material->SetPass(0, *context, 0) == -1)
        return;
    GfxDevice& device = GetGfxDevice();
    device.ImmediateBegin(kPrimitiveQuads);
    // Set once for all four corners, at half strength: opaque white is submitted as 0.5 in each
    // channel.
    device.ImmediateColor(color.r * 0.5f, color.g * 0.5f, color.b * 0.5f, color.a * 0.5f);
    const float x0 = rect.x;
    const float y0 = rect.y;
    const float x1 = rect.GetXMax();
    const float y1 = rect.GetYMax();
    device.ImmediateTexCoordAll(uv.x, uv.y, 0.0f);
    device.ImmediateVertex(x0, y0, 0.0f);
    device.ImmediateTexCoordAll(uv.x, uv.GetYMax(), 0.0f);
    device.ImmediateVertex(x0, y1, 0.0f);
    device.ImmediateTexCoordAll(uv.GetXMax(), uv.GetYMax(), 0.0f);
    device.ImmediateVertex(x1, y1, 0.0f);
    device.ImmediateTexCoordAll(uv.GetXMax(), uv.y, 0.0f);
    device.ImmediateVertex(x1, y0, 0.0f);
    device.ImmediateEnd();
}

void DrawSplashLogo(const Rectf& rect, const SplashLogoImage& image, ColorRGBAf color, float scale, bool animate,
                    bool bottomAlign, double start, double end)
{
    if (image.texture == nullptr)
        return;
    const double now = SplashNow();
    // Fades over 0.8 seconds at each end. A logo shown for 2 seconds has alpha 0.5 at 0.4, is
    // opaque from 0.8 to 1.2 and is gone at 2. Outside its interval the value clamps to 0 and
    // nothing is drawn.
    const float alpha = std::clamp(static_cast<float>(std::min(end - now, now - start) / 0.8), 0.0f, 1.0f);
    if (alpha <= 0.0f)
        return;
    // The logo grows slowly to full size at its end. With logoZoom 0.6 and 2 seconds left the
    // factor is 1 / 1.06, about 0.94.
    const float zoom = animate ? static_cast<float>(1.0 / ((end - now) * s_Splash.logoZoom * 0.05 + 1.0)) : 1.0f;
    color = SplashToLinear(color);
    color.a = alpha;
    DrawSplashQuad(FitSplashLogo(rect, image.aspect, scale, zoom, bottomAlign), image.texture, color, image.uv);
}
} // namespace

void DrawSplashScreen(bool clearBackground)
{
    // A VR device that shows its own splash ends this one immediately, without the logo or fade
    // phases.
    if (const IVRDevice* vr = GetVRDevice(); vr != nullptr && vr->ShowsSplashScreen())
    {
        SetSplashScreenState(kSplashDone);
        return;
    }
    UpdateSplashScreen();
    const SplashScreenSettings* settings = SplashSettings();
    if (settings == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    if (!device.IsValidState())
    {
        device.HandleInvalidState();
        return;
    }
    // The frame is closed at the end only if it was opened here, so a caller already inside a
    // frame keeps it open.
    const bool beganFrame = device.GetDeviceFlags().insideFrame == 0;
    if (beganFrame)
        device.BeginFrame();
    if (clearBackground)
        if (ShaderGlobalContext* context = GetShaderGlobalContext())
            ClearRenderTarget(kGfxClearAll, SplashToLinear(settings->m_SplashScreenBackgroundColor), 1.0f, 0, *context);
    {
        // The enclosing block ends this object's lifetime before EndFrame is reached.
        DeviceMVPMatricesState savedMatrices(device);
        LoadDisplayPixelMatrices(device, 0);
        const float width = static_cast<float>(device.GetActiveRenderTargetWidth());
        const float height = static_cast<float>(device.GetActiveRenderTargetHeight());
        const double now = SplashNow();
        if (s_Splash.state != kSplashDone)
        {
            const Rectf screen(0, 0, width, height);
            Texture* background = nullptr;
            const InstanceID landscape = settings->GetBackgroundLandscape();
            if (landscape != 0)
            {
                const InstanceID chosen =
                    settings->GetBackgroundPortrait() != 0 && height > width ? settings->GetBackgroundPortrait() : landscape;
                Object* object = InstanceIDToObject(chosen);
                background = object != nullptr && object->Is<Texture>() ? static_cast<Texture*>(object) : nullptr;
            }
            ColorRGBAf color = SplashToLinear(GetSplashBackgroundColor(*settings, background != nullptr));
            if (s_Splash.state == kSplashFadingOut && !s_Splash.paused)
            {
                // The factor 2 and the limit 0.5 match kSplashFadeDuration and have to change with
                // it. The smooth curve starts and ends gently: after 0.25 seconds t is 0.5 and
                // half the alpha is left.
                const float t = std::clamp(static_cast<float>(2.0 * std::min(now - s_Splash.phaseStart, 0.5)), 0.0f, 1.0f);
                color.a *= 1.0f - (3.0f * t * t - 2.0f * t * t * t);
            }
            if (background == nullptr)
                DrawSplashQuad(screen, GetWhiteTexture(), color, Rectf(0, 0, 1, 1));
            else
            {
                Rectf uv = GetSplashBackgroundUVRect(*settings, width, height);
                const double zoom = s_Splash.backgroundZoom * 0.05;
                // Shrinking the UV window zooms in on the image around its centre. With
                // backgroundZoom 0.2 and a total of 5 seconds it goes from 1 to 1 / 1.05, about
                // 0.95, at the end of the logos.
                const float shrink = static_cast<float>((zoom * (s_Splash.totalDuration - (now - s_Splash.splashStart)) + 1.0) /
                                                        (zoom * s_Splash.totalDuration + 1.0));
                uv = Rectf(uv.x + uv.width * (1.0f - shrink) / 2.0f, uv.y + uv.height * (1.0f - shrink) / 2.0f, uv.width * shrink,
                           uv.height * shrink);
                DrawSplashQuad(screen, background, color, uv);
            }
            if (s_Splash.state == kSplashShowingLogos)
            {
                const float m = std::min(width, height);
                // Trims a quarter of the surplus from each end of the longer side: 1920 x 1080
                // gives x 210, y 0 and 1500 x 1080.
                Rectf area((width - m) / 4.0f, (height - m) / 4.0f, (width + m) / 2.0f, (height + m) / 2.0f);
                const double end = s_Splash.phaseStart + s_Splash.phaseDuration;
                if (!s_Splash.engineLogoSeparate)
                {
                    float scale = 0.8f;
                    // Without the null test, two empty images would count as the engine logo.
                    if (s_Splash.current.texture != nullptr && s_Splash.current.texture == s_Splash.engineImage.texture)
                    {
                        // The engine logo gets a centred strip 0.21 of the shorter side high: on
                        // 1920 x 1080, 226.8 pixels from y 426.6.
                        area = Rectf(area.x, area.y + area.height / 2.0f - m * 0.105f, area.width, m * 0.21f);
                        scale = 1.0f;
                    }
                    DrawSplashLogo(area, s_Splash.current, s_Splash.color, scale, true, false, s_Splash.phaseStart, end);
                }
                else
                {
                    DrawSplashLogo(Rectf(area.x, height / 2.0f, area.width, height / 2.0f), s_Splash.current, s_Splash.color,
                                   0.8f, true, true, s_Splash.phaseStart, end);
                    // Centres the strip at 0.275 of the area's height. On 1920 x 1080 it spans y
                    // 183.6 to 410.4, clear of the project logo's half, which starts at 540. Its
                    // timing is that of the whole sequence, so it does not fade between logos.
                    const float y = area.y + 0.15f * area.height + 0.125f * area.height - m * 0.105f;
                    DrawSplashLogo(Rectf(area.x, y, area.width, m * 0.21f), s_Splash.engineImage,
                                   SplashEngineLogoColor(*settings), 1.0f, false, false, s_Splash.splashStart,
                                   s_Splash.splashStart + s_Splash.totalDuration);
                }
            }
        }
    }
    if (beganFrame)
        device.EndFrame();
}

void RenderSplashScreenOverlay()
{
    if (!IsSplashScreenFinished())
    {
        // The screen is cleared only while logos show; during the fade the background is blended
        // over what has already been rendered.
        DrawSplashScreen(s_Splash.state < kSplashFadingOut);
        return;
    }
    // The logo is drawn no more: its resources go, and nothing keeps pointing at its texture.
    if (s_Splash.engineLogo == 0)
        return;
    // Zeroed first, so later calls return above and the release callback runs once per run.
    s_Splash.engineLogo = 0;
    // Has to come before engineImage is cleared, since the comparison needs its texture.
    if (s_Splash.current.texture == s_Splash.engineImage.texture)
        s_Splash.current = SplashLogoImage{};
    s_Splash.engineImage = SplashLogoImage{};
    if (s_SplashEngineLogoRelease != nullptr)
        s_SplashEngineLogoRelease();
}

void RenderSplashScreenFrame()
{
    DrawSplashScreen(true);
    GfxDevice& device = GetGfxDevice();
    // Closes a frame that was already open when drawing began, because DrawSplashScreen leaves
    // such a frame to its caller and presenting comes after the frame's end.
    if (device.GetDeviceFlags().insideFrame != 0)
        device.EndFrame();
    device.PresentFrame();
}
