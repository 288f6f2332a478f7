// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Runtime/BaseClasses/AwakeAfterLoadQueue.h"
#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/BaseClasses/Tests/BinaryTransferTestSupport.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/Lighting/CubeFaceSH.h"
#include "Runtime/Camera/Lighting/RenderSettings.h"
#include "Runtime/Camera/Lighting/SceneLightingSnapshot.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/GfxDevice/Tests/GfxTestSupport.h"
#include "Runtime/Graphics/Textures/Image.h"
#include "Runtime/Serialize/Transfer/SerializeEngineTypes.h"
#include "Runtime/Settings/Tests/SettingsTestObject.h"
#include "Runtime/Settings/Tests/StoredSettingsReader.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Utilities/EngineCallbacks.h"

namespace
{
// Render settings as older data stores them: the fields the upgrades read, under the given version.
struct OlderRenderSettings
{
    // The values are the version 1 case. Tests change single members between reads, so whatever
    // they leave alone carries over into the next read.
    int32_t version = 1;
    ColorRGBAf ambientLight{0.4f, 0.2f, 0.1f, 1.0f};
    ColorRGBAf equator{0.3f, 0.3f, 0.3f, 1.0f};
    int32_t ambientMode = 3;
    float ambientIntensity = 0.5f;
    bool radiance = true;
    bool storesAmbientLight = true;

    static const char* GetTypeString() { return "RenderSettings"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // The version goes with the layout and decides which upgrades run on reading, so the same
        // fields can stand for data of different ages.
        transfer.SetVersion(version);
        // Leaving the field out gives a layout that has no m_AmbientLight at all, which differs
        // from storing a black one.
        if (storesAmbientLight)
            transfer.Transfer(ambientLight, "m_AmbientLight");
        transfer.Transfer(equator, "m_AmbientEquatorColor");
        transfer.Transfer(ambientMode, "m_AmbientMode");
        transfer.Transfer(ambientIntensity, "m_AmbientIntensity");
        transfer.Transfer(radiance, "m_UseRadianceAmbientProbe");
    }
};

void ExpectProbesNear(const SphericalHarmonicsL2& actual, const SphericalHarmonicsL2& expected)
{
    // The tolerance is absolute and applies to each coefficient, and the index in the message
    // tells which band and channel went wrong.
    for (int i = 0; i < SphericalHarmonicsL2::kFloatCount; ++i)
        EXPECT_NEAR(actual.sh[i], expected.sh[i], 1e-5f) << "coefficient " << i;
}

ShaderKeywordSet& GlobalKeywords()
{
    return GetShaderGlobalContext()->keywords;
}

const float* RenderSettingsDeviceVector(const char* name)
{
    // This points into the device's own values, so an index picks one component and a later fog
    // change shows only in what is read after it.
    return GetGfxDevice().GetBuiltinParamValues().vectors[BuiltinVectorSlot(name)];
}

// The render settings write the device's built-in values: every test has a device of its own.
class RenderSettingsTest : public testing::Test
{
protected:
    ScopedTestGfxDevice m_Device;
};
} // namespace

TEST_F(RenderSettingsTest, IsRegisteredForItsManagerSlot)
{
    const Type* type = GetTypeRegistry().FindTypeByName("RenderSettings");
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->persistentTypeID, kRenderSettingsClassID);
    EXPECT_EQ(type->base, TypeOf<LevelGameManager>());
}

TEST_F(RenderSettingsTest, ConsistencyRepairsReflectionFogAndBounces)
{
    struct Case
    {
        int32_t resolution;
        int32_t expected;
    };
    // Sizes go to the nearest power of two within 16 to 2048. 90 is 26 away from 64 and 38 away
    // from 128, so it becomes 64; 96 lies exactly in the middle and goes up to 128. 4 and 5000 end
    // at the limits.
    const Case cases[] = {{96, 128}, {100, 128}, {90, 64}, {4, 16}, {5000, 2048}, {128, 128}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.resolution);
        SettingsTestObject<RenderSettings> settings;
        settings->SetDefaultReflectionResolution(c.resolution);
        settings->CheckConsistency();
        EXPECT_EQ(settings->GetDefaultReflectionResolution(), c.expected);
    }
    SettingsTestObject<RenderSettings> settings;
    // An end that equals the start would give a span of zero. The end moves 0.01 past the start,
    // so 20 becomes 20.01.
    settings->SetLinearFog(20.0f, 20.0f);
    settings->SetReflectionBounces(0);
    // NaN fails every ordered comparison, so a plain range clamp can let it through. The check has
    // to replace it with 0.01.
    settings->SetFogDensity(std::numeric_limits<float>::quiet_NaN());
    settings->CheckConsistency();
    EXPECT_FLOAT_EQ(settings->GetLinearFogEnd(), 20.01f);
    EXPECT_EQ(settings->GetReflectionBounces(), 1);
    EXPECT_FLOAT_EQ(settings->GetFogDensity(), 0.01f);
    // Bounces are held between 1 and 5: the 0 above became 1, and 9 becomes 5.
    settings->SetReflectionBounces(9);
    settings->CheckConsistency();
    EXPECT_EQ(settings->GetReflectionBounces(), 5);
}

TEST_F(RenderSettingsTest, TypeTreeReadsOfOlderVersionsRunTheUpgrades)
{
    // Version 1: one ambient colour for all three, flat, then times the intensity (versions up to 6).
    SettingsTestObject<RenderSettings> first;
    OlderRenderSettings stored;
    ReadFromStoredLayout(stored, *first);
    EXPECT_EQ(first->GetAmbientMode(), kAmbientFlat);
    // The stored light (0.4, 0.2, 0.1, 1) times the intensity 0.5 gives (0.2, 0.1, 0.05, 0.5).
    // Alpha is scaled as well, and the stored equator of 0.3 is not used.
    for (const ColorRGBAf& color : {first->GetAmbientSkyColor(), first->GetAmbientEquatorColor(), first->GetAmbientGroundColor()})
        EXPECT_EQ(color, ColorRGBAf(0.2f, 0.1f, 0.05f, 0.5f));
    // The layout stores true here, so false can only come from an upgrade.
    EXPECT_FALSE(first->GetUseRadianceAmbientProbe());

    // Version 4 in flat mode takes the sky from the stored equator.
    SettingsTestObject<RenderSettings> fourth;
    stored.version = 4;
    stored.storesAmbientLight = false;
    // Versions up to 6 still multiply by the intensity. With 1 the colour stays as stored, and the
    // check below sees only where the sky came from.
    stored.ambientIntensity = 1.0f;
    ReadFromStoredLayout(stored, *fourth);
    EXPECT_EQ(fourth->GetAmbientSkyColor(), ColorRGBAf(0.3f, 0.3f, 0.3f, 1.0f));

    // Version 8 ends with the radiance probe off; version 9 keeps what it stored.
    for (int32_t version : {8, 9})
    {
        SCOPED_TRACE(version);
        SettingsTestObject<RenderSettings> settings;
        stored.version = version;
        ReadFromStoredLayout(stored, *settings);
        // The stored flag is true in both passes, so the version alone makes the difference.
        EXPECT_EQ(settings->GetUseRadianceAmbientProbe(), version == 9);
    }
}

TEST_F(RenderSettingsTest, BinaryAndTypeTreeRoundTripsKeepEveryField)
{
    SettingsTestObject<RenderSettings> source;
    source->SetUseFog(true);
    source->SetFogMode(kFogLinear);
    source->SetLinearFog(5.0f, 50.0f);
    source->SetAmbientMode(kAmbientTrilight);
    source->SetAmbientColors(ColorRGBAf(0.1f, 0.2f, 0.3f, 1), ColorRGBAf(0.4f, 0.5f, 0.6f, 1), ColorRGBAf(0.7f, 0.8f, 0.9f, 1));
    SphericalHarmonicsL2 probe;
    // Each coefficient gets a value of its own, so a swapped or dropped one changes the bytes. The
    // last, index 26, holds 0.26, which is checked by value at the end.
    for (int i = 0; i < SphericalHarmonicsL2::kFloatCount; ++i)
        probe.sh[i] = 0.01f * static_cast<float>(i);
    source->SetAmbientProbe(probe);
    source->SetUseRadianceAmbientProbe(true);
    const std::vector<uint8_t> bytes = WriteObjectBytes(*source, kNoTransferFlags);

    SettingsTestObject<RenderSettings> binary;
    ReadObjectBytes(*binary, bytes, kNoTransferFlags);
    // Writing the copy again and comparing bytes covers every transferred field without a getter
    // for each.
    EXPECT_EQ(WriteObjectBytes(*binary, kNoTransferFlags), bytes);
    SettingsTestObject<RenderSettings> typeTree;
    // The source serves as its own stored layout here, so fields are read through the type tree
    // instead of straight from the byte stream.
    ReadFromStoredLayout(*source, *typeTree);
    EXPECT_EQ(WriteObjectBytes(*typeTree, kNoTransferFlags), bytes);
    EXPECT_EQ(typeTree->GetAmbientProbe().sh[26], 0.26f);
}

TEST_F(RenderSettingsTest, FogValuesOfEachMode)
{
    struct Case
    {
        const char* name;
        bool fog;
        int32_t mode;
        float start, end, density;
        FogValues expected;
        int keyword; // -1: none
    };
    // The first two params are density / sqrt(ln 2) and density / ln 2: 0.01 gives 0.012011 and
    // 0.014427. Linear fog adds -1 / (end - start) and end / (end - start), for 0..300 that is
    // -1/300 and 1. The tiny span of 0.00005 leaves both at 0 instead of dividing by almost
    // nothing. With fog off the range moves out to 10000..20000 and density and params are 0.
    const Case cases[] = {
        {"off", false, kFogLinear, 0, 300, 0.01f, {10000, 20000, 0, {0, 0, 0, 0}}, -1},
        {"linear 0..300",
         true,
         kFogLinear,
         0,
         300,
         0.01f,
         {0, 300, 0.01f, {0.012011224f, 0.01442695f, -1.0f / 300.0f, 1.0f}},
         17},
        {"linear, tiny span", true, kFogLinear, 1, 1.00005f, 0.5f, {1, 1.00005f, 0.5f, {0.6005612f, 0.7213475f, 0, 0}}, 17},
        {"exponential", true, kFogExponential, 0, 300, 0.01f, {0, 300, 0.01f, {0.012011224f, 0.01442695f, 0, 0}}, 18},
        {"exponential squared",
         true,
         kFogExponentialSquared,
         0,
         300,
         0.01f,
         {0, 300, 0.01f, {0.012011224f, 0.01442695f, 0, 0}},
         19},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SettingsTestObject<RenderSettings> settings;
        settings->SetFogMode(c.mode);
        settings->SetLinearFog(c.start, c.end);
        settings->SetFogDensity(c.density);
        settings->SetUseFog(c.fog);
        // ApplyFog both returns the values and writes them to the device, and the checks below
        // compare the two sides.
        const FogValues values = settings->ApplyFog();
        EXPECT_FLOAT_EQ(values.start, c.expected.start);
        EXPECT_FLOAT_EQ(values.end, c.expected.end);
        EXPECT_FLOAT_EQ(values.density, c.expected.density);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(values.params[i], c.expected.params[i], 1e-7f) << "params " << i;
        // The start is looked at in the last component here and in the first one by other tests;
        // both have to hold it.
        EXPECT_EQ(RenderSettingsDeviceVector("korva_FogStart")[3], c.expected.start);
        EXPECT_EQ(RenderSettingsDeviceVector("korva_FogParams")[2], values.params[2]);
        // The cases run one after another on the same global keywords, so this also catches a
        // keyword left on by the case before. At most one of the three may be enabled.
        for (int keyword = 17; keyword <= 19; ++keyword)
            EXPECT_EQ(GlobalKeywords().IsEnabled(keyword), keyword == c.keyword) << "keyword " << keyword;
    }
    // Distance 10 times density 0.1 is 1, its square is 1, and the fog amount is 1 - e^-1, about
    // 0.632.
    EXPECT_NEAR(ComputeExp2FogAmount(10.0f, 0.1f), 1.0f - std::exp(-1.0f), 1e-6f);
}

TEST_F(RenderSettingsTest, UniformCubeFacesProjectToTheirColour)
{
    SphericalHarmonicsL2 sh;
    sh.SetZero();
    uint8_t image[3 * 3 * 4];
    for (int pixel = 0; pixel < 9; ++pixel)
    {
        // The bytes of a pixel are alpha, red, green, blue, so this one is alpha and the blue of
        // 1.0 comes last. Three different colour values make a wrong channel order show.
        image[pixel * 4 + 0] = 255;
        image[pixel * 4 + 1] = 51;  // 0.2
        image[pixel * 4 + 2] = 102; // 0.4
        image[pixel * 4 + 3] = 255;
    }
    ProjectCubeFaceToSH(sh, ImageReference(3, 3, 12, kCubeFaceSHFormatARGB32, image), Vector3f(0, 0, -1), Vector3f(0, -1, 0),
                        Vector3f(1, 0, 0), false);
    // One face covers a sixth of the sphere and so adds a sixth of its colour to the constant
    // term: red is 51 / 255 = 0.2, giving 0.0333.
    EXPECT_NEAR(sh.Get(0, 0), 0.2f / 6.0f, 1e-6f);
    EXPECT_NEAR(sh.Get(1, 0), 0.4f / 6.0f, 1e-6f);
    EXPECT_NEAR(sh.Get(2, 0), 1.0f / 6.0f, 1e-6f);
}

TEST_F(RenderSettingsTest, AmbientProbeOfEachMode)
{
    const ColorRGBAf grey(0.5f, 0.5f, 0.5f, 1.0f);
    // Ambient colours are set in gamma space while the probe is linear, so the expected value
    // needs the conversion.
    const float linear = GammaToLinearSpace(0.5f);

    // Flat: the cube projection of one colour is that colour as the constant term.
    SettingsTestObject<RenderSettings> flat;
    flat->SetAmbientMode(kAmbientFlat);
    // Flat mode uses the sky colour alone. Red and green in the other two would pull the channels
    // apart if they were mixed in.
    flat->SetAmbientColors(grey, ColorRGBAf(1, 0, 0, 1), ColorRGBAf(0, 1, 0, 1));
    flat->UpdateAmbientProbe();
    SphericalHarmonicsL2 constant;
    constant.SetZero();
    constant.AddAmbient(ColorRGBAf(linear, linear, linear, 1.0f));
    // An 8-bit step is 1/255, about 0.0039, so rounding can be off by half of it, about 0.002.
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(flat->GetAmbientProbeInUse().Get(c, 0), linear, 2e-3f); // 8-bit faces

    // Skybox mode without a skybox material behaves like flat.
    SettingsTestObject<RenderSettings> skybox;
    skybox->SetAmbientMode(kAmbientSkybox);
    skybox->SetAmbientColors(grey, ColorRGBAf(1, 0, 0, 1), ColorRGBAf(0, 1, 0, 1));
    skybox->UpdateAmbientProbe();
    // The comparison is with the flat probe and not with the exact constant, because both carry
    // the same 8-bit rounding and so agree within the tighter tolerance.
    ExpectProbesNear(skybox->GetAmbientProbeInUse(), flat->GetAmbientProbeInUse());
    skybox->UpdateIndirectSpecularColor();
    EXPECT_EQ(skybox->GetIndirectSpecularColor(), ColorRGBAf(0, 0, 0, 1));

    // Trilight of three equal colours in the analytic form: the constant term alone.
    SettingsTestObject<RenderSettings> trilight;
    trilight->SetAmbientMode(kAmbientTrilight);
    trilight->SetUseRadianceAmbientProbe(true);
    trilight->SetAmbientColors(grey, grey, grey);
    trilight->UpdateAmbientProbe();
    // No 8-bit faces are involved in this form, so the result can be held to the exact constant
    // within 1e-5.
    ExpectProbesNear(trilight->GetAmbientProbeInUse(), constant);

    // Custom: the stored probe as it is.
    SettingsTestObject<RenderSettings> custom;
    SphericalHarmonicsL2 stored;
    // Values from 0 up to 26 are far from any real lighting, so a conversion, scale or clamp on
    // the way would show.
    for (int i = 0; i < SphericalHarmonicsL2::kFloatCount; ++i)
        stored.sh[i] = static_cast<float>(i);
    custom->SetAmbientProbe(stored);
    custom->SetAmbientMode(kAmbientCustom);
    custom->UpdateAmbientProbe();
    ExpectProbesNear(custom->GetAmbientProbeInUse(), stored);
}

// Skybox ambient whose skybox material reference names a missing object is flat, with one warning however often the
// probe is rebuilt.
TEST_F(RenderSettingsTest, AMissingSkyboxMaterialGivesFlatAmbientWithOneWarning)
{
    const ColorRGBAf grey(0.5f, 0.5f, 0.5f, 1.0f);
    SettingsTestObject<RenderSettings> flat;
    flat->SetAmbientMode(kAmbientFlat);
    flat->SetAmbientColors(grey, grey, grey);
    flat->UpdateAmbientProbe();
    SettingsTestObject<RenderSettings> skybox;
    skybox->SetAmbientMode(kAmbientSkybox);
    skybox->SetAmbientColors(grey, grey, grey);
    skybox->SetSkyboxMaterial(123456789); // no such object
    // Capturing starts after both objects are set up, so the text compared below comes only from
    // the two rebuilds.
    LogCapture log;
    skybox->UpdateAmbientProbe();
    skybox->UpdateAmbientProbe();
    ExpectProbesNear(skybox->GetAmbientProbeInUse(), flat->GetAmbientProbeInUse());
    // The whole log is compared, so a second warning from the second rebuild would fail the test
    // just as a missing one would.
    EXPECT_EQ(log.Messages(),
              std::string("The skybox material of '") + skybox->GetName() + "' is missing: the ambient light is flat\n");
}

TEST_F(RenderSettingsTest, OnlyTheActiveScenesSettingsApplyOnLoadAndOnAnActiveSceneChange)
{
    SettingsTestObject<RenderSettings> active;
    SettingsTestObject<RenderSettings> additive;
    // Linear fog from 7 for the additive scene, from 5 for the active one, whose switch applies last.
    for (RenderSettings* settings : {&*additive, &*active})
    {
        settings->SetFogMode(kFogLinear);
        settings->SetLinearFog(settings == &*active ? 5.0f : 7.0f, 100.0f);
        settings->SetUseFog(true);
    }
    // Each SetUseFog above wrote to the device at once, and the active object came last, so its 5
    // is the starting point for the checks below.
    ASSERT_EQ(RenderSettingsDeviceVector("korva_FogStart")[0], 5.0f);
    // The table outlives this test while both settings objects are locals, so the former entry is
    // kept and put back at the end.
    Object* previous = GetManagerFromTable(kManagerRenderSettings);
    SetManagerInTable(kManagerRenderSettings, &*active);
    // A scene loaded additively keeps the active scene's lighting.
    additive->AwakeAfterLoad(kAwakeModeFromFile);
    EXPECT_EQ(RenderSettingsDeviceVector("korva_FogStart")[0], 5.0f);
    // Made the active scene, its settings apply.
    SetManagerInTable(kManagerRenderSettings, &*additive);
    // The slot is switched before the event, so that the additive object already counts as the
    // active one when the handlers run. The other object must stay quiet, or the 5 would come
    // back.
    EngineCallbacks::Get().activeSceneChanged.Invoke(0, 0);
    EXPECT_EQ(RenderSettingsDeviceVector("korva_FogStart")[0], 7.0f);
    SetManagerInTable(kManagerRenderSettings, previous);
}

TEST_F(RenderSettingsTest, NonFiniteFogTurnsFogOffWithOneWarning)
{
    SettingsTestObject<RenderSettings> settings;
    settings->SetFogMode(kFogLinear);
    // Only the end is NaN; mode and start are valid, so one bad value is enough to reject the fog.
    settings->SetLinearFog(0.0f, std::numeric_limits<float>::quiet_NaN());
    LogCapture log;
    // Turning fog on applies the settings at once, which is why the log capture has to exist
    // before this call.
    settings->SetUseFog(true);
    // The device gets the same values as with fog switched off, with the start at 10000, so no NaN
    // reaches the shaders.
    EXPECT_EQ(RenderSettingsDeviceVector("korva_FogStart")[0], 10000.0f);
    EXPECT_EQ(RenderSettingsDeviceVector("korva_FogParams")[2], 0.0f);
    EXPECT_FALSE(GlobalKeywords().IsEnabled(kShaderKeywordFogLinear));
    EXPECT_EQ(log.Messages(), "The fog settings of 'RenderSettings' are not finite numbers: fog is off\n");
}

TEST_F(RenderSettingsTest, LightingSnapshotCopiesTheAmbientProbeInUse)
{
    SceneLightingSnapshot snapshot;
    // Null settings are allowed: the probe is then all zero and the snapshot has no probe data.
    CaptureSceneLightingSettings(snapshot, nullptr);
    EXPECT_EQ(snapshot.ambientSH.sh[0], 0.0f);
    EXPECT_EQ(snapshot.ambientVectors.vectors[6].w, 1.0f); // also for an all-zero probe
    EXPECT_EQ(snapshot.probeFlags, 0);
    EXPECT_EQ(snapshot.probeData, nullptr);

    SettingsTestObject<RenderSettings> settings;
    settings->SetAmbientMode(kAmbientFlat);
    settings->SetAmbientColors(ColorRGBAf(1, 1, 1, 1), ColorRGBAf(0, 0, 0, 1), ColorRGBAf(0, 0, 0, 1));
    // The snapshot copies the probe in use, which the colours reach only through this update, so
    // it must come before the capture.
    settings->UpdateAmbientProbe();
    CaptureSceneLightingSettings(snapshot, &*settings);
    // White survives both the 8-bit faces and the gamma conversion exactly, so a tight tolerance
    // holds here, unlike for mid grey.
    EXPECT_NEAR(snapshot.ambientSH.Get(0, 0), 1.0f, 1e-5f);
    EXPECT_NEAR(snapshot.ambientVectors.vectors[0].w, 1.0f - snapshot.ambientSH.Get(0, 6), 1e-6f); // c0 - c6
    EXPECT_EQ(snapshot.ambientVectors.vectors[6].w, 1.0f);
}

TEST_F(RenderSettingsTest, LightingSnapshotTakesTheRealtimeProbeScaleFromTheGISettings)
{
    SceneLightingSnapshot snapshot;
    // Starting from 0 proves that the capture writes the default scale of 1 itself.
    snapshot.realtimeScale = 0.0f;
    CaptureSceneLightingSettings(snapshot, nullptr);
    EXPECT_EQ(snapshot.realtimeScale, 1.0f) << "no lightmap settings";

    SettingsTestObject<LightmapSettings> lightmaps;
    lightmaps->GetGISettingsForWriting().m_IndirectOutputScale = 2.5f;
    SetManagerInTable(kManagerLightmapSettings, &*lightmaps);
    // The render settings stay null: the scale comes from the lightmap settings in the manager
    // table and does not depend on them.
    CaptureSceneLightingSettings(snapshot, nullptr);
    // The slot is cleared before the local lightmap settings are destroyed, so later tests do not
    // find a dead pointer. The snapshot keeps its own copy of the scale.
    SetManagerInTable(kManagerLightmapSettings, nullptr);
    EXPECT_EQ(snapshot.realtimeScale, 2.5f);
}
