// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/AnimationBinding.h"
#include "Runtime/BaseClasses/GenericPropertyBinding.h"
#include "Runtime/BaseClasses/Tests/BinaryTransferTestSupport.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Camera/CommandBuffers/RenderingCommandBuffer.h"
#include "Runtime/Camera/Lighting/LightAttenuation.h"
#include "Runtime/Camera/Lighting/Tests/LightTestSupport.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Serialize/Transfer/FieldNameConversionRegistry.h"
#include "Runtime/Settings/GraphicsSettings.h"
#include "Runtime/Settings/Tests/SettingsTestObject.h"
#include "Runtime/Settings/Tests/StoredSettingsReader.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Drives lights through setters, stored bytes and animation bindings, then reads back the settings
// or the values derived from them in the shared record. Small structs write chosen fields under a
// chosen version, so that the upgrade code of the real classes runs when the result is read into
// them. The tests on sharing count references by hand, and the references they take on a snapshot
// are released before the test ends. Most tests walk a table of rows, with a trace naming the row
// that failed.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();

using LightTest = LightTestFixture;

// One registration as the registrar received it. The binding pointer is borrowed: the test
// compares it but never deletes it.
struct LightRegisteredBinding
{
    const Type* type;
    int32_t bindingType;
    IAnimationBinding* binding;
};
// Global because the registrar holds a plain function pointer, which can carry no state of its
// own. The contents outlive a test, so a test clears the list before it registers.
std::vector<LightRegisteredBinding> s_LightRegisteredBindings;
void RecordLightBinding(const Type* type, int32_t bindingType, IAnimationBinding* binding)
{
    s_LightRegisteredBindings.push_back({type, bindingType, binding});
}
// Static storage keeps the address valid for as long as it is set as the current registrar.
const AnimationBindingRegistrar kLightTestRegistrar = {&RecordLightBinding};

// A light as older data stores it: the fields the upgrades read, under the given version.
struct OlderLight
{
    // The defaults are chosen so that an upgrade shows: intensity 0.25 doubles to 0.5, spot angle
    // 30 gives a cookie size of 60, and temperature 2000 differs from the reset value 6570.
    int32_t version = 5;
    uint8_t enabled = 1;
    float intensity = 0.25f;
    float spotAngle = 30.0f;
    bool storesLightmapped = false;
    bool actuallyLightmapped = false;
    float colorTemperature = 2000.0f;

    static const char* GetTypeString() { return "Light"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(enabled, "m_Enabled");
        transfer.Transfer(intensity, "m_Intensity");
        transfer.Transfer(spotAngle, "m_SpotAngle");
        // When this is off the field is absent from the stored layout, which is a different input
        // from a stored false.
        if (storesLightmapped)
            transfer.Transfer(actuallyLightmapped, "m_ActuallyLightmapped");
        transfer.Transfer(colorTemperature, "m_ColorTemperature");
    }
};
// Graphics settings as stored: only the two light flags, under the given version.
struct StoredLightFlags
{
    // At the current version the flags count as stored. The test lowers this to 10 to reach the
    // path that ignores them.
    int32_t version = GraphicsSettings::kSerializeVersion;
    bool linearIntensity = false;
    bool colorTemperature = false;

    static const char* GetTypeString() { return "GraphicsSettings"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(linearIntensity, "m_LightsUseLinearIntensity");
        transfer.Transfer(colorTemperature, "m_LightsUseColorTemperature");
    }
};
} // namespace

TEST_F(LightTest, IsRegisteredAsClass108)
{
    const Type* type = GetTypeRegistry().FindTypeByName("Light");
    // Stops the test here, since the lines below read through the pointer.
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->persistentTypeID, kLightClassID);
    EXPECT_EQ(type->base, TypeOf<Behaviour>());
}

TEST_F(LightTest, RegistersTheOldNamesOfItsRenamedFields)
{
    struct Case
    {
        const char* currentName;
        const char* oldName;
    };
    // Each lookup goes from the current name to the old one, so data stored under the old name
    // still finds its field.
    for (const Case& c : {Case{"m_BounceIntensity", "m_IndirectIntensity"}, Case{"m_ColorFilter", "m_Color"}})
    {
        SCOPED_TRACE(c.currentName);
        const std::span<const FieldNameConversion> rows = FindFieldNameConversions("Light", c.currentName);
        // An assertion rather than an expectation, because an empty result would make the index
        // below invalid.
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_STREQ(rows[0].oldName, c.oldName);
    }
    // The rows apply only to fields directly inside a light.
    EXPECT_TRUE(FindFieldNameConversions("Camera", "m_ColorFilter").empty());
}

TEST_F(LightTest, NewLightHasTheResetDefaults)
{
    Light* light = MakeLight(kLightPoint);
    const LightSettings& s = light->GetSettings();
    // MakeLight has already set the type, so this line shows the setter's value and not a reset
    // default.
    EXPECT_EQ(s.m_Type, kLightPoint);
    EXPECT_EQ(s.m_Color, ColorRGBAf(1, 1, 1, 1));
    EXPECT_EQ(s.m_Intensity, 1.0f);
    EXPECT_EQ(s.m_Range, 10.0f);
    EXPECT_EQ(s.m_SpotAngle, 30.0f);
    EXPECT_EQ(s.m_CookieSize, 10.0f);
    EXPECT_EQ(s.m_Shadows.m_Type, kShadowsNone);
    EXPECT_EQ(s.m_Shadows.m_Resolution, -1);
    EXPECT_FLOAT_EQ(s.m_Shadows.m_Bias, 0.05f);
    EXPECT_FLOAT_EQ(s.m_Shadows.m_NormalBias, 0.4f);
    EXPECT_FLOAT_EQ(s.m_Shadows.m_NearPlane, 0.2f);
    EXPECT_EQ(s.m_RenderMode, kLightRenderAuto);
    // All 32 bits are set, so no layer is excluded.
    EXPECT_EQ(s.m_CullingMask, 0xFFFFFFFFu);
    EXPECT_EQ(s.m_Lightmapping, 4);
    EXPECT_EQ(s.m_BakingOutput.lightmapBakeMode.lightmapBakeType, kLightBakeRealtime);
    EXPECT_EQ(s.m_BakingOutput.lightmapBakeMode.mixedLightingMode, 2);
    EXPECT_EQ(s.m_ColorTemperature, 6570.0f);
    EXPECT_EQ(light->GetSharedLightData().ownerID, light->GetInstanceID());
}

TEST_F(LightTest, SettersRepairTheirInput)
{
    struct Case
    {
        const char* name;
        // The lambdas in the rows capture nothing, which is what lets them convert to these plain
        // function pointers.
        void (*apply)(Light&);
        float (*read)(const LightSettings&);
        float expected;
    };
    // The colour row packs three channels into one number: red 1 + green 0.5 x 10 + blue 1 x 100 =
    // 106. It fails if either non-finite channel is not replaced by 1, and also if the finite
    // green is lost along with them.
    const Case cases[] = {
        {"negative intensity stores 0", [](Light& l) { l.SetIntensity(-3.0f); },
         [](const LightSettings& s) { return s.m_Intensity; }, 0.0f},
        {"negative range stores 0", [](Light& l) { l.SetRange(-1.0f); }, [](const LightSettings& s) { return s.m_Range; }, 0.0f},
        {"zero range stores 0", [](Light& l) { l.SetRange(0.0f); }, [](const LightSettings& s) { return s.m_Range; }, 0.0f},
        // The spot-angle setter runs the consistency check before it notifies.
        {"spot angle 200 ends 179", [](Light& l) { l.SetSpotAngle(200.0f); },
         [](const LightSettings& s) { return s.m_SpotAngle; }, 179.0f},
        {"spot angle 0.5 ends 1", [](Light& l) { l.SetSpotAngle(0.5f); }, [](const LightSettings& s) { return s.m_SpotAngle; },
         1.0f},
        // Non-finite input never reaches the record: the field's reset value takes its place.
        {"NaN intensity", [](Light& l) { l.SetIntensity(kNaN); }, [](const LightSettings& s) { return s.m_Intensity; }, 1.0f},
        {"infinite range", [](Light& l) { l.SetRange(kInfinity); }, [](const LightSettings& s) { return s.m_Range; }, 10.0f},
        {"NaN spot angle", [](Light& l) { l.SetSpotAngle(kNaN); }, [](const LightSettings& s) { return s.m_SpotAngle; }, 30.0f},
        {"NaN colour", [](Light& l) { l.SetColor(ColorRGBAf(kNaN, 0.5f, -kInfinity, 1.0f)); },
         [](const LightSettings& s) { return s.m_Color.r + s.m_Color.g * 10.0f + s.m_Color.b * 100.0f; }, 106.0f},
        {"NaN shadow strength", [](Light& l) { l.SetShadowStrength(kNaN); },
         [](const LightSettings& s) { return s.m_Shadows.m_Strength; }, 1.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new light for each row, so that a value repaired in one row cannot hide a failure in
        // the next. They all live until TearDown.
        Light* light = MakeLight(kLightSpot);
        c.apply(*light);
        EXPECT_FLOAT_EQ(c.read(light->GetSettings()), c.expected);
        const SharedLightData& data = light->GetSharedLightData();
        // The settings may be repaired while a colour computed from the raw input is not, so the
        // derived values are checked too, by one component each.
        EXPECT_TRUE(std::isfinite(data.finalColor.r) && std::isfinite(data.vertexLight.color.x));
    }
}

// The lower limit is the smaller of 0.01 x range and 0.1, and the upper limit is 10. For range 50
// the product is 0.5, so 0.1 applies; for range 5 it is 0.05. A value between the limits, such as
// 0.3, is left as it is.
TEST_F(LightTest, ConsistencyLimitsTheShadowNearPlaneByRange)
{
    struct Case
    {
        float range;
        float nearPlane;
        float expected;
    };
    const Case cases[] = {
        {5.0f, 0.001f, 0.05f}, // raised to 0.01 x range
        {50.0f, 0.001f, 0.1f}, // raised, but never above 0.1
        {5.0f, 20.0f, 10.0f},  // limited to 10
        {5.0f, 0.3f, 0.3f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.range);
        SCOPED_TRACE(c.nearPlane);
        Light* light = MakeLight(kLightPoint);
        // The range goes first because the lower limit depends on it. Limited against the default
        // range of 10, a near plane of 0.001 would become 0.1 and miss the 0.05 that the first row
        // expects.
        light->SetRange(c.range);
        light->SetShadowNearPlane(c.nearPlane);
        light->CheckConsistency();
        EXPECT_FLOAT_EQ(light->GetSettings().m_Shadows.m_NearPlane, c.expected);
    }
}

TEST_F(LightTest, StoredNonFiniteValuesBecomeResetValuesOnTheCheck)
{
    SettingsTestObject<Light> source;
    // Gives the source a record of its own before the direct writes below, so that no other holder
    // of the record sees them.
    source->UnshareLightData();
    // The cast goes round the setters on purpose: they would replace the non-finite values before
    // these could be stored.
    LightSettings& stored = const_cast<LightSettings&>(source->GetSettings());
    stored.m_Type = kLightSpot;
    stored.m_Range = kNaN;
    stored.m_SpotAngle = kInfinity;
    stored.m_Shadows.m_Bias = kNaN;
    // The two components are repaired separately: the NaN becomes the reset value 1, while the
    // finite -2 is raised to 0.
    stored.m_AreaSize = Vector2f(kNaN, -2.0f);
    SettingsTestObject<Light> light;
    ReadObjectBytes(*light, WriteObjectBytes(*source, kNoTransferFlags), kNoTransferFlags);
    // Reading keeps the stored value as it is. This proves that the repaired values below come
    // from the check and not from the read.
    EXPECT_TRUE(std::isnan(light->GetSettings().m_Range));
    light->CheckConsistency();
    const LightSettings& s = light->GetSettings();
    EXPECT_EQ(s.m_Range, 10.0f);
    EXPECT_EQ(s.m_SpotAngle, 30.0f);
    EXPECT_FLOAT_EQ(s.m_Shadows.m_Bias, 0.05f);
    EXPECT_EQ(s.m_AreaSize, Vector2f(1.0f, 0.0f));
}

TEST_F(LightTest, NonSquareSpotCookieIsDroppedWithOneErrorPerCheck)
{
    Light* light = MakeLight(kLightSpot);
    // The fixture does not track textures, so the test destroys this one itself at the end.
    RenderTestTexture* cookie = CreateTestTexture();
    cookie->width = 256;
    cookie->height = 128;
    // Starts after the light is made, so the text compared below holds only what setting the
    // cookie logs.
    LogCapture log;
    light->SetCookie(cookie);
    EXPECT_EQ(light->GetSettings().m_Cookie.GetInstanceID(), 0);
    EXPECT_EQ(log.Messages(), "Spotlight cookies must be square (width and height must be equal)\n");
    EXPECT_FALSE(light->GetSharedLightData().hasCookie);

    // A square cookie stays and is bound; a point light drops a 2D cookie without a message.
    log.Clear();
    cookie->height = 256;
    // The size is examined when the cookie is set. The same texture, now 256 x 256, is accepted on
    // the second call.
    light->SetCookie(cookie);
    EXPECT_EQ(light->GetSettings().m_Cookie.GetInstanceID(), cookie->GetInstanceID());
    EXPECT_TRUE(light->GetSharedLightData().hasCookie);
    // Changing the type runs the cookie rule again: a 2D cookie that suited the spot light no
    // longer fits, and the stored reference is cleared.
    light->SetLightType(kLightPoint);
    EXPECT_EQ(light->GetSettings().m_Cookie.GetInstanceID(), 0);
    EXPECT_EQ(log.Messages(), "");
    // Comes last, when the light no longer refers to the texture.
    DestroyTestObject(cookie);
}

TEST_F(LightTest, LegacyIntensityIsDoubledAndGammaEncodedInLinearSpace)
{
    // The second argument selects the encoding: 0 leaves the doubled value alone, so 0.5 x 2 = 1.
    EXPECT_FLOAT_EQ(UpgradeLegacyLightIntensity(0.5f, 0), 1.0f);
    EXPECT_FLOAT_EQ(UpgradeLegacyLightIntensity(0.5f, 1), 1.0f); // the curve maps 1 to 1
    // The row that really shows the encoding, since the one above would give 1 without it: 0.25 x
    // 2 = 0.5, and the gamma curve takes 0.5 to about 0.7354.
    EXPECT_NEAR(UpgradeLegacyLightIntensity(0.25f, 1), 0.7354f, 1e-4f);
    EXPECT_FLOAT_EQ(UpgradeLegacyLightIntensity(0.25f, -1), 0.5f); // colour space undetermined: not encoded
}

TEST_F(LightTest, TypeTreeReadsOfOlderVersionsRunTheUpgrades)
{
    struct Case
    {
        int32_t version;
        bool storesLightmapped;
        bool lightmapped;
        float expectedIntensity;
        float expectedCookieSize;
        int32_t expectedBakeType;
        bool expectedBaked;
        float expectedTemperature;
    };
    // The rows stand on both sides of the upgrade steps. Intensity doubles for 2 and 5 but not for
    // 6, cookie size follows the spot angle for 2 but not for 5, and the stored temperature of
    // 2000 survives for 8 but gives way to 6570 for 6 and below.
    const Case cases[] = {
        // Colour space undetermined in the tests: version 5 doubles the intensity only.
        {5, false, false, 0.5f, 10.0f, kLightBakeRealtime, false, 6570.0f},
        {6, true, true, 0.25f, 10.0f, kLightBakeBaked, true, 6570.0f},
        {2, true, false, 0.5f, 60.0f, kLightBakeRealtime, false, 6570.0f}, // cookie size = 2 x spot angle
        {8, false, false, 0.25f, 10.0f, kLightBakeRealtime, false, 2000.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.version);
        // The older data has no cookie size, so the 10 expected in most rows is the default of
        // this new light, and the 60 can only come from the upgrade.
        Light* light = MakeLight(kLightSpot);
        OlderLight stored;
        stored.version = c.version;
        stored.storesLightmapped = c.storesLightmapped;
        stored.actuallyLightmapped = c.lightmapped;
        ReadFromStoredLayout(stored, *light);
        const LightSettings& s = light->GetSettings();
        EXPECT_FLOAT_EQ(s.m_Intensity, c.expectedIntensity);
        EXPECT_FLOAT_EQ(s.m_CookieSize, c.expectedCookieSize);
        EXPECT_EQ(s.m_BakingOutput.lightmapBakeMode.lightmapBakeType, c.expectedBakeType);
        EXPECT_EQ(s.m_BakingOutput.isBaked, c.expectedBaked);
        EXPECT_EQ(s.m_ColorTemperature, c.expectedTemperature);
        // The row for version 8 makes no claim about these two indices. For the older ones both
        // must end at -1, which stands for no light index and no mask channel.
        if (c.version <= 6)
        {
            EXPECT_EQ(s.m_BakingOutput.probeOcclusionLightIndex, -1);
            EXPECT_EQ(s.m_BakingOutput.occlusionMaskChannel, -1);
        }
    }
}

TEST_F(LightTest, BakeMaskOfVersion1BakingOutputConverts)
{
    struct Case
    {
        int32_t mask;
        int32_t type;
        int32_t mixed;
        bool baked;
    };
    // Mask 1 alone gives realtime, but with 0x20000 added it gives mixed in mode 0, so the two
    // bits have to be looked at together. Masks 4 and 8 give mixed in modes 1 and 2. Every
    // non-zero mask here sets isBaked, even the realtime one; mask 0 leaves it false.
    const Case cases[] = {
        {1, kLightBakeRealtime, 2, true}, {1 | 0x20000, kLightBakeMixed, 0, true}, {2, kLightBakeBaked, 2, true},
        {4, kLightBakeMixed, 1, true},    {8, kLightBakeMixed, 2, true},           {0, kLightBakeRealtime, 2, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mask);
        // The upgrade changes the object in place, so each row starts from a new one.
        LightBakingOutput output;
        output.UpgradeFromBakeMask(c.mask);
        EXPECT_EQ(output.lightmapBakeMode.lightmapBakeType, c.type);
        EXPECT_EQ(output.lightmapBakeMode.mixedLightingMode, c.mixed);
        EXPECT_EQ(output.isBaked, c.baked);
    }
}

TEST_F(LightTest, BinaryAndTypeTreeRoundTripsKeepEverySetting)
{
    // Lights without game objects, so that the stored bytes differ only in the settings.
    SettingsTestObject<Light> source;
    // The values differ from the reset defaults, for example range 7 against 10 and spot angle 45
    // against 30. A field skipped on reading would keep its default and change the bytes.
    source->SetLightType(kLightSpot);
    source->SetColor(ColorRGBAf(0.2f, 0.4f, 0.6f, 0.8f));
    source->SetIntensity(2.5f);
    source->SetRange(7.0f);
    source->SetSpotAngle(45.0f);
    source->SetCookieSize(3.0f);
    source->SetShadowType(kShadowsSoft);
    source->SetShadowBias(0.5f);
    source->SetRenderMode(kLightRenderImportant);
    source->SetCullingMask(0x0F0Fu);
    source->SetDrawHalo(true);
    const std::vector<uint8_t> bytes = WriteObjectBytes(*source, kNoTransferFlags);

    SettingsTestObject<Light> binary;
    ReadObjectBytes(*binary, bytes, kNoTransferFlags);
    // Writing the copy again and comparing bytes covers each stored field at once, including those
    // that no expectation names.
    EXPECT_EQ(WriteObjectBytes(*binary, kNoTransferFlags), bytes);

    SettingsTestObject<Light> typeTree;
    // The second route reads through the layout description instead of the plain binary reader,
    // and must reach the same bytes.
    ReadFromStoredLayout(*source, *typeTree);
    EXPECT_EQ(WriteObjectBytes(*typeTree, kNoTransferFlags), bytes);
    // Comparing bytes cannot show a value that writing itself loses, because both sides would lack
    // it. Two settings are therefore read directly as well.
    EXPECT_EQ(typeTree->GetSettings().m_CullingMask, 0x0F0Fu);
    EXPECT_EQ(typeTree->GetSettings().m_Shadows.m_Type, kShadowsSoft);
}

TEST_F(LightTest, TypeTreeListsTheFieldsInStoredOrder)
{
    Light* light = MakeLight(kLightPoint);
    // Each entry joins the field's name, type and flags, so a field that is added, renamed,
    // retyped or moved fails here. The parentheses round the vector are needed: without them the
    // preprocessor would split the macro's arguments at the commas inside the braces.
    EXPECT_EQ(DescribeTopLevelFields(*light), (std::vector<std::string>{"m_GameObject PPtr<GameObject> 41",
                                                                        "m_Enabled UInt8 4101",
                                                                        "m_Type int 0",
                                                                        "m_Color ColorRGBA 200000",
                                                                        "m_Intensity float 0",
                                                                        "m_Range float 0",
                                                                        "m_SpotAngle float 0",
                                                                        "m_CookieSize float 0",
                                                                        "m_Shadows ShadowSettings 0",
                                                                        "m_Cookie PPtr<Texture> 0",
                                                                        "m_DrawHalo bool 4000",
                                                                        "m_BakingOutput LightBakingOutput 8000",
                                                                        "m_Flare PPtr<Flare> 0",
                                                                        "m_RenderMode int 0",
                                                                        "m_CullingMask BitField 0",
                                                                        "m_Lightmapping int 0",
                                                                        "m_LightShadowCasterMode int 0",
                                                                        "m_AreaSize Vector2f 200000",
                                                                        "m_BounceIntensity float 0",
                                                                        "m_ColorTemperature float 0",
                                                                        "m_UseColorTemperature bool 4000"}));
}

TEST_F(LightTest, ChangingALightWhileASnapshotHoldsItsRecordLeavesTheSnapshotAlone)
{
    Light* light = MakeLight(kLightPoint);
    const SharedLightData* snapshot = &light->GetSharedLightData();
    // Until this call the pointer is only borrowed from the light. The second reference is what
    // makes the setter below copy the record instead of writing into it.
    snapshot->AddRef();
    light->SetIntensity(4.0f);
    EXPECT_NE(&light->GetSharedLightData(), snapshot);
    EXPECT_EQ(snapshot->settings.m_Intensity, 1.0f);
    EXPECT_EQ(light->GetSettings().m_Intensity, 4.0f);
    // The light gave up its reference when it moved to the copy, so the one left is the test's
    // own, and releasing it ends the old record.
    EXPECT_EQ(snapshot->GetRefCount(), 1);
    snapshot->Release();
}

// Command buffers attach to the light's six events; a snapshot taken before a change keeps running the same
// buffers (shared, each holder one reference), and destroying the light lets go of its references.
TEST_F(LightTest, CommandBuffersAreSharedWithSnapshotsAndReleasedWithTheLight)
{
    Light* light = MakeLight(kLightDirectional);
    RenderingCommandBuffer* buffer = NewRenderingCommandBuffer(kMemRenderer);
    light->AddCommandBuffer(kLightEventBeforeShadowMap, buffer);
    light->AddCommandBuffer(kLightEventBeforeShadowMapPass, buffer, kShadowPassDirectionalCascade0);
    EXPECT_EQ(light->GetCommandBufferCount(), 2);
    // One reference for the creator and one for each of the two attachments, even though both
    // attach the same buffer.
    EXPECT_EQ(buffer->GetRefCount(), 3);
    {
        LogCapture log;
        // The event count is one past the last valid index, 5. The call logs an error and attaches
        // nothing, so the count below stays at 2.
        light->AddCommandBuffer(kLightRenderEventCount, buffer);
        EXPECT_EQ(log.Messages(), "Invalid rendering event 6 (the object has 6 events)\n");
    }
    EXPECT_EQ(light->GetCommandBufferCount(), 2);

    const SharedLightData* snapshot = &light->GetSharedLightData();
    snapshot->AddRef();
    // The snapshot still holds the record, so the light first copies it, attachments included, and
    // then removes the buffer from the copy.
    light->RemoveCommandBuffer(kLightEventBeforeShadowMap, buffer);
    EXPECT_NE(&light->GetSharedLightData(), snapshot) << "the change went to the light's own copy";
    EXPECT_EQ(snapshot->CountCommandBuffers(), 2);
    EXPECT_EQ(light->GetCommandBufferCount(), 1);
    // The cascade mask given when the buffer was attached must survive that copy.
    EXPECT_EQ(light->GetSharedLightData().commandBuffers->GetMasks(kLightEventBeforeShadowMapPass)[0],
              kShadowPassDirectionalCascade0);
    // The creator holds 1, the snapshot's record 2 and the light's copy 1, which makes 4.
    // Releasing the snapshot gives back its two and leaves 2.
    EXPECT_EQ(buffer->GetRefCount(), 4);
    snapshot->Release();
    EXPECT_EQ(buffer->GetRefCount(), 2);

    // The light was the last object made, so it is at the back of the fixture's list. It must also
    // leave the list, or TearDown would destroy it a second time.
    DestroyTestGameObject(m_Objects.back());
    m_Objects.pop_back();
    EXPECT_EQ(buffer->GetRefCount(), 1);
    // Gives up the creator's reference, the last one left.
    buffer->Release();
}

TEST_F(LightTest, MovingTheTransformRefreshesTheRecordBeforeUse)
{
    Light* light = MakeLight(kLightPoint, Vector3f(1, 2, 3));
    EXPECT_EQ(light->GetSharedLightData().vertexLight.position, Vector4f(1, 2, 3, 1));
    static_cast<Transform*>(light->GetGameObject().FindComponentOfType(TypeOf<Transform>()))->SetPosition(Vector3f(4, 5, 6));
    // Brings the record up to date with the moved transform. The test makes no claim about what
    // the record holds between the move and this call.
    light->EnsureTransformDataCurrent();
    EXPECT_EQ(light->GetSharedLightData().localToWorld.GetPosition(), Vector3f(4, 5, 6));
    EXPECT_EQ(light->GetSharedLightData().vertexLight.position, Vector4f(4, 5, 6, 1));
}

TEST_F(LightTest, AnimationBindingDrivesTheAnimatableSettingsThroughTheSetters)
{
    Light::DestroyAnimationBinding(); // the class start-up ran without an animation system
    SetAnimationBindingRegistrar(&kLightTestRegistrar);
    s_LightRegisteredBindings.clear();
    Light::CreateAnimationBinding();
    // Taken away as soon as the binding exists, so that later registrations do not land in this
    // test's list.
    SetAnimationBindingRegistrar(nullptr);
    ASSERT_EQ(s_LightRegisteredBindings.size(), 1u);
    EXPECT_EQ(s_LightRegisteredBindings[0].type, TypeOf<Light>());
    EXPECT_EQ(s_LightRegisteredBindings[0].bindingType, 25);
    GenericPropertyBinding* binding = Light::GetAnimationBinding();
    ASSERT_EQ(s_LightRegisteredBindings[0].binding, binding);
    EXPECT_EQ(binding->GetPropertyCount(), 14);

    // One light serves all rows, so a value written early also has to survive the later writes.
    Light* light = MakeLight(kLightSpot);
    struct Case
    {
        const char* name;
        float written;
        float read; // after the setter's own rule
    };
    // The expected values follow the setters' rules: -2 becomes 0 and 200 becomes 179. A switch
    // such as the halo turns on well below 1: 0.5 reads back as 1, while 0.0005 is close enough to
    // zero to read back as 0.
    const Case cases[] = {
        {"m_Color.g", 0.25f, 0.25f},     {"m_Intensity", -2.0f, 0.0f},         {"m_Range", 4.0f, 4.0f},
        {"m_SpotAngle", 200.0f, 179.0f}, {"m_Shadows.m_Strength", 0.5f, 0.5f}, {"m_DrawHalo", 0.5f, 1.0f},
        {"m_DrawHalo", 0.0005f, 0.0f},   {"m_ColorTemperature", 0.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GenericBinding generic;
        // The name is resolved first, then bound to the light, and only then written. A name that
        // does not resolve stops the test before the binding is used.
        ASSERT_TRUE(binding->GenerateBinding(c.name, false, generic));
        BoundCurve bound;
        bound.targetObject = light;
        binding->BindValue(*light, generic, bound);
        binding->SetFloatValue(bound, c.written);
        EXPECT_FLOAT_EQ(binding->GetFloatValue(bound), c.read);
    }
    // Reads the settings directly, since the loop both wrote and read through the binding. The
    // green from the first row must still be there after the other writes.
    EXPECT_EQ(light->GetSettings().m_Color.g, 0.25f);
    Light::DestroyAnimationBinding();
    EXPECT_EQ(Light::GetAnimationBinding(), nullptr);
}

// A cookie of the wrong dimension (cube on a spot light, 2D on a point light) is dropped without a message.
TEST_F(LightTest, ACookieOfTheWrongDimensionIsDroppedWithoutAMessage)
{
    struct Case
    {
        int32_t lightType;
        int32_t dimension;
    };
    for (const Case& c : {Case{kLightSpot, 4}, Case{kLightPoint, 2}})
    {
        Light* light = MakeLight(c.lightType);
        RenderTestTexture* cookie = CreateTestTexture();
        // Square, so the rule on size cannot be the reason the cookie is dropped.
        cookie->width = cookie->height = 64;
        cookie->dimension = c.dimension;
        LogCapture log;
        light->SetCookie(cookie);
        EXPECT_EQ(light->GetSettings().m_Cookie.GetInstanceID(), 0) << c.lightType;
        EXPECT_FALSE(light->GetSharedLightData().hasCookie) << c.lightType;
        EXPECT_EQ(log.Messages(), "") << c.lightType;
        DestroyTestObject(cookie);
    }
}

// Works on bare records, with no light or game object. A missing occlusion channel outranks the
// caster mode: the row with channel -1 asks for mode 1 and still gives false. Fully baked lights
// and mixed mode 1 give true before either is considered.
TEST(SharedLightDataBakeTest, BakeModeAndLightmappedShadowCasters)
{
    struct Case
    {
        const char* name;
        int32_t type;
        bool isBaked;
        int32_t storedBakeType;
        int32_t mixedMode;
        int32_t occlusionChannel;
        int32_t casterMode;
        int32_t reportedBakeType;
        bool nonLightmappedOnly; // with the default false
    };
    const Case cases[] = {
        {"area lights report baked whatever isBaked says", kLightArea, false, kLightBakeRealtime, 2, -1, 0, kLightBakeBaked,
         true},
        {"non-baked spot with stored mixed reports realtime", kLightSpot, false, kLightBakeMixed, 1, -1, 0, kLightBakeRealtime,
         false},
        {"baked light keeps its stored type", kLightPoint, true, kLightBakeBaked, 2, -1, 0, kLightBakeBaked, true},
        {"mixed in mode 1 is fully baked for shadows", kLightPoint, true, kLightBakeMixed, 1, -1, 0, kLightBakeMixed, true},
        {"mixed without an occlusion channel", kLightPoint, true, kLightBakeMixed, 2, -1, 1, kLightBakeMixed, false},
        {"caster mode 0 takes the default", kLightSpot, true, kLightBakeMixed, 2, 0, 0, kLightBakeMixed, false},
        {"caster mode 1 excludes lightmapped", kLightSpot, true, kLightBakeMixed, 2, 0, 1, kLightBakeMixed, true},
        {"caster mode 2 keeps them", kLightSpot, true, kLightBakeMixed, 2, 0, 2, kLightBakeMixed, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The record is reference counted, so it is made on the heap and ended with Release. The
        // checks between are expectations, which do not return early and so cannot skip the
        // release.
        SharedLightData& data = *KORVA_NEW(SharedLightData, kMemTempAlloc)(kMemTempAlloc);
        data.settings.m_Type = c.type;
        data.settings.m_BakingOutput.isBaked = c.isBaked;
        data.settings.m_BakingOutput.lightmapBakeMode.lightmapBakeType = c.storedBakeType;
        data.settings.m_BakingOutput.lightmapBakeMode.mixedLightingMode = c.mixedMode;
        data.settings.m_BakingOutput.occlusionMaskChannel = c.occlusionChannel;
        data.settings.m_LightShadowCasterMode = c.casterMode;
        EXPECT_EQ(data.GetLightmapBakeMode().lightmapBakeType, c.reportedBakeType);
        EXPECT_EQ(data.HasShadowsFromNonLightmappedOnly(false), c.nonLightmappedOnly);
        data.Release();
    }
    // The rows above all pass false as the default. Passing true here shows that the argument
    // itself comes back.
    SharedLightData& fallback = *KORVA_NEW(SharedLightData, kMemTempAlloc)(kMemTempAlloc);
    fallback.settings.m_BakingOutput.occlusionMaskChannel = 0;
    EXPECT_TRUE(fallback.HasShadowsFromNonLightmappedOnly(true)) << "caster mode 0 answers the default";
    fallback.Release();
}

// Loading graphics settings that change how lights weigh their intensity recomputes every light's colour at once:
// with linear intensity a grey of 0.5 at intensity 2 is linear(0.5) x 2, without it linear(0.5 x 2).
TEST_F(LightTest, GraphicsSettingsThatChangeTheLightFlagsRecomputeEveryLightsColour)
{
    Light* light = MakeLight(kLightPoint);
    light->SetColor(ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f));
    light->SetIntensity(2.0f);
    // Worked through for red: 0.5 x 2 = 1, which stays 1 in linear space, against linear(0.5) x 2,
    // about 0.43. The two results are far enough apart to tell which rule ran.
    const float gammaWeighted = GammaToLinearSpace(1.0f);
    const float linearWeighted = GammaToLinearSpace(0.5f) * 2.0f;
    // Needs linear intensity to be off at the start; otherwise the later comparisons would prove
    // nothing.
    ASSERT_FLOAT_EQ(light->GetSharedLightData().finalColor.r, gammaWeighted);

    SettingsTestObject<GraphicsSettings> settings;
    StoredLightFlags stored;
    stored.linearIntensity = true;
    // Nothing touches the light after this read, so a changed colour can only come from loading
    // the settings.
    ReadFromStoredLayout(stored, *settings);
    EXPECT_TRUE(settings->GetLightsUseLinearIntensity());
    EXPECT_FLOAT_EQ(light->GetSharedLightData().finalColor.r, linearWeighted);

    // Data from before the flags existed turns linear intensity off again.
    stored.version = 10;
    // The stored flag is still true, so the false expected below comes from the version and not
    // from the data.
    ReadFromStoredLayout(stored, *settings);
    EXPECT_FALSE(settings->GetLightsUseLinearIntensity());
    EXPECT_FLOAT_EQ(light->GetSharedLightData().finalColor.r, gammaWeighted);
}
