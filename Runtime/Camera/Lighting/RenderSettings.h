// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// A scene's environment lighting (class 2240, our own ID; manager slot 24): fog, ambient light (colours,
// intensity, mode and the baked ambient probe), the skybox material, halo and flare strengths, the spot cookie,
// the subtractive shadow colour, the default reflection and the sun. Every scene file carries one; only the one
// in the manager table (the active scene's) is applied to the global shader state. Its class start-up creates the
// light manager. Main thread.
#pragma once

#include <cstdint>

#include "Runtime/BaseClasses/DeclaredPPtr.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"
#include "Runtime/Math/Vector3.h"

class Cubemap;
class Light;
class Material;
class Texture2D;

inline constexpr int kRenderSettingsClassID = 2240;

inline constexpr char kRenderSettingsMaterialTypeName[] = "PPtr<Material>";
inline constexpr char kRenderSettingsTexture2DTypeName[] = "PPtr<Texture2D>";
inline constexpr char kRenderSettingsCubemapTypeName[] = "PPtr<Cubemap>";
inline constexpr char kRenderSettingsLightTypeName[] = "PPtr<Light>";

enum AmbientMode : int32_t
{
    kAmbientSkybox = 0,
    kAmbientTrilight = 1,
    kAmbientFlat = 3,
    kAmbientCustom = 4,
};

enum FogMode : int32_t
{
    kFogDisabled = 0, // the effective mode while fog is off
    kFogLinear = 1,
    kFogExponential = 2,
    kFogExponentialSquared = 3,
};

// Built-in keyword indices of the fog modes ("FOG_LINEAR", "FOG_EXP", "FOG_EXP2").
inline constexpr int kShaderKeywordFogLinear = 17;

// The reflection probe resolution limits.
inline constexpr int kMinReflectionProbeResolution = 16;
inline constexpr int kMaxReflectionProbeResolution = 2048;

// What ApplyFog writes: the four built-in fog values.
struct FogValues
{
    float start;
    float end;
    float density;
    float params[4];
};

class RenderSettings : public LevelGameManager
{
public:
    static constexpr int kSerializeVersion = 9;

    /// References cleared, the stored ambient probe zero; the defaults come from Reset.
    explicit RenderSettings(MemLabelId label);
    ~RenderSettings() override;
    const Type* GetType() const override { return TypeOf<RenderSettings>(); }

    /// The defaults of a new scene (the ambient probe, skybox, generated reflection and sun kept); the spot cookie
    /// is the built-in "Soft.psd" when the resources hold one.
    void Reset() override;
    /// Fog density and halo strength in [0, 1], the reflection resolution to the nearer power of two in
    /// [16, 2048], linear fog end at least start + 0.01, bounces in [1, 5]; non-finite fog values become their
    /// reset values first. No messages.
    void CheckConsistency() override;
    /// Applies the settings when this is the manager in the table (the active scene's; additive loads do not
    /// install theirs), whatever the awake mode.
    void AwakeAfterLoad(int32_t awakeMode) override;
    void TransferVirtual(BinaryWriteTransfer& transfer) override;
    void TransferVirtual(BinaryReadTransfer& transfer) override;
    void TransferVirtual(PPtrRemapTransfer& transfer) override;
    void TransferVirtual(TypeTreeBuildTransfer& transfer) override;
    void TransferVirtual(TypeTreeReadTransfer& transfer) override;
    /// Version 9; type-tree reads of older data run the upgrades (ambient colours, intensities, shadow colour,
    /// radiance probe switch).
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    // Application (global shader state, main thread).
    /// Light defaults, spot cookie, ambient probe, fog, halo texture and indirect specular colour.
    void ApplyRenderSettings();
    /// Rebuilds the ambient probe in use from the mode, colours and stored probe. Skybox ambient without a skybox
    /// material is flat; a skybox material reference whose object is missing also warns, once per reference.
    void UpdateAmbientProbe();
    /// Writes the fog values and keywords; also returns what it wrote. Non-finite fog values turn fog off with a
    /// warning.
    FogValues ApplyFog();
    void ApplyHaloTexture();
    void UpdateIndirectSpecularColor();
    /// The ambient built-in values of one camera render (forward loop).
    void SetupAmbient();
    /// The sky colour (linear in linear space) times 0.5.
    ColorRGBAf GetLightModelAmbient() const;

    /// The sun: the assigned light, else the light manager's main directional light, else null.
    Light* GetSun() const;
    /// The skybox material, null when none is set or it does not resolve.
    Material* GetSkyboxMaterial() const;
    /// Stores the switch and re-applies the fog only.
    void SetUseFog(bool fog);

    // Fields, for the render loops, the data builder and the tests.
    bool GetFog() const { return m_Fog; }
    int32_t GetFogMode() const { return m_FogMode; }
    void SetFogMode(int32_t mode) { m_FogMode = mode; }
    const ColorRGBAf& GetFogColor() const { return m_FogColor; }
    void SetFogColor(const ColorRGBAf& color) { m_FogColor = color; }
    float GetFogDensity() const { return m_FogDensity; }
    void SetFogDensity(float density) { m_FogDensity = density; }
    float GetLinearFogStart() const { return m_LinearFogStart; }
    float GetLinearFogEnd() const { return m_LinearFogEnd; }
    void SetLinearFog(float start, float end)
    {
        m_LinearFogStart = start;
        m_LinearFogEnd = end;
    }
    const ColorRGBAf& GetAmbientSkyColor() const { return m_AmbientSkyColor; }
    const ColorRGBAf& GetAmbientEquatorColor() const { return m_AmbientEquatorColor; }
    const ColorRGBAf& GetAmbientGroundColor() const { return m_AmbientGroundColor; }
    void SetAmbientColors(const ColorRGBAf& sky, const ColorRGBAf& equator, const ColorRGBAf& ground)
    {
        m_AmbientSkyColor = sky;
        m_AmbientEquatorColor = equator;
        m_AmbientGroundColor = ground;
    }
    int32_t GetAmbientMode() const { return m_AmbientMode; }
    void SetAmbientMode(int32_t mode) { m_AmbientMode = mode; }
    float GetAmbientIntensity() const { return m_AmbientIntensity; }
    void SetAmbientIntensity(float intensity) { m_AmbientIntensity = intensity; }
    const SphericalHarmonicsL2& GetAmbientProbe() const { return m_AmbientProbe; }
    void SetAmbientProbe(const SphericalHarmonicsL2& probe) { m_AmbientProbe = probe; }
    /// The probe shaders receive, as the last UpdateAmbientProbe built it.
    const SphericalHarmonicsL2& GetAmbientProbeInUse() const { return m_AmbientProbeInUse; }
    bool GetUseRadianceAmbientProbe() const { return m_UseRadianceAmbientProbe; }
    void SetUseRadianceAmbientProbe(bool analytic) { m_UseRadianceAmbientProbe = analytic; }
    const ColorRGBAf& GetSubtractiveShadowColor() const { return m_SubtractiveShadowColor; }
    float GetHaloStrength() const { return m_HaloStrength; }
    float GetFlareStrength() const { return m_FlareStrength; }
    float GetFlareFadeSpeed() const { return m_FlareFadeSpeed; }
    InstanceID GetSkyboxMaterialID() const { return m_SkyboxMaterial.GetInstanceID(); }
    void SetSkyboxMaterial(InstanceID material) { m_SkyboxMaterial.SetInstanceID(material); }
    InstanceID GetSunID() const { return m_Sun.GetInstanceID(); }
    void SetSun(InstanceID light) { m_Sun.SetInstanceID(light); }
    InstanceID GetSpotCookieID() const { return m_SpotCookie.GetInstanceID(); }
    float GetReflectionIntensity() const { return m_ReflectionIntensity; }
    void SetReflectionIntensity(float intensity) { m_ReflectionIntensity = intensity; }
    int32_t GetDefaultReflectionMode() const { return m_DefaultReflectionMode; }
    int32_t GetDefaultReflectionResolution() const { return m_DefaultReflectionResolution; }
    void SetDefaultReflectionResolution(int32_t resolution) { m_DefaultReflectionResolution = resolution; }
    int32_t GetReflectionBounces() const { return m_ReflectionBounces; }
    void SetReflectionBounces(int32_t bounces) { m_ReflectionBounces = bounces; }
    const ColorRGBAf& GetIndirectSpecularColor() const { return m_IndirectSpecularColor; }

    /// Registers the field-name conversions, creates the light manager and follows active-scene changes.
    static void InitializeClass();
    static void CleanupClass();

private:
    ColorRGBAf m_AmbientSkyColor;
    ColorRGBAf m_AmbientEquatorColor;
    ColorRGBAf m_AmbientGroundColor;
    SphericalHarmonicsL2 m_AmbientProbe;
    float m_AmbientIntensity;
    int32_t m_AmbientMode;
    ColorRGBAf m_SubtractiveShadowColor;
    SphericalHarmonicsL2 m_AmbientProbeInUse; // computed, never stored
    bool m_UseRadianceAmbientProbe;
    float m_HaloStrength;
    float m_FlareStrength;
    float m_FlareFadeSpeed;
    bool m_Fog;
    int32_t m_FogMode;
    ColorRGBAf m_FogColor;
    float m_LinearFogStart;
    float m_LinearFogEnd;
    float m_FogDensity;
    DeclaredPPtr<Texture2D, kRenderSettingsTexture2DTypeName> m_SpotCookie;
    DeclaredPPtr<Texture2D, kRenderSettingsTexture2DTypeName> m_HaloTexture;
    DeclaredPPtr<Material, kRenderSettingsMaterialTypeName> m_SkyboxMaterial;
    float m_ReflectionIntensity;
    int32_t m_DefaultReflectionMode;
    int32_t m_DefaultReflectionResolution;
    int32_t m_ReflectionBounces;
    DeclaredPPtr<Cubemap, kRenderSettingsCubemapTypeName> m_CustomReflection;
    DeclaredPPtr<Cubemap, kRenderSettingsCubemapTypeName> m_GeneratedSkyboxReflection;
    DeclaredPPtr<Light, kRenderSettingsLightTypeName> m_Sun;
    ColorRGBAf m_IndirectSpecularColor;
    InstanceID m_ReportedMissingSkybox = kInstanceIDNone; // the missing skybox material last warned about
};

/// The manager of table slot 24, or null. Main thread.
RenderSettings* GetRenderSettingsPtr();

// What RefreshLightHalosAndFlares refreshes; other values refresh nothing.
enum LightGlowRefresh : int
{
    kRefreshHalosAndFlares = 0,
    kRefreshHalos = 1,
    kRefreshFlares = 2,
};
/// Brings every light's halo and/or flare (in the light manager's order) up to the active scene's strengths.
void RefreshLightHalosAndFlares(int mode);

/// 1 - exp(-(distance x density)²): the fog amount of exponential-squared fog.
float ComputeExp2FogAmount(float distance, float density);

/// Registers RenderSettings (2240). Main thread, before the type registry's numbering.
void RegisterRenderSettingsClass();
