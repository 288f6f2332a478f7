// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/BaseClasses/Tests/BinaryTransferTestSupport.h"
#include "Runtime/Serialize/Transfer/SerializeMath.h"
#include "Runtime/Settings/GraphicsSettings.h"
#include "Runtime/Settings/Tests/SettingsTestObject.h"
#include "Runtime/Settings/Tests/StoredSettingsReader.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// The stored order of the eight built-in settings.
const BuiltinShaderType kStoredBuiltinOrder[] = {
    kDeferredShading, kDeferredReflections, kScreenSpaceShadows, kLegacyDeferredLighting,
    kDepthNormals,    kMotionVectors,       kLightHalo,          kLensFlare};

// Appends one tier record with default values: three ints and four flag bytes, 12 + 4 = 16 bytes.
// The type tree test states the same size for a tier. Four flag bytes already fill a four-byte
// unit, so the final Align adds no padding.
ExpectedBytes& DefaultTier(ExpectedBytes& b)
{
    return b.Int(0).Int(0).Int(0).UInt8(0).UInt8(0).UInt8(0).UInt8(0).Align();
}

// Builds the expected binary form of untouched settings by hand, so that it does not depend on the
// transfer code under test. With 12 bytes per reference the parts are 128 for the built-in
// shaders, 8 for the two list counts, 24 for two references, 16 for sorting, 48 for the tiers, 4
// for the defines count and 2 for the light flags: 230 in total.
std::vector<uint8_t> DefaultGraphicsSettingsBytes()
{
    ExpectedBytes b;
    // A new entry has mode 1 and no shader. All eight entries are equal here, so this form alone
    // does not show their stored order; the tests that give the entries different values do.
    for (int i = 0; i < kBuiltinShaderTypeCount; ++i)
        b.Int(1).Reference(0);
    // An empty list is stored as its element count alone.
    b.Int(0).Int(0);                     // always included, preloaded
    b.Reference(0).Reference(0);         // sprite material, render pipeline
    b.Int(0).Floats({0.0f, 0.0f, 1.0f}); // transparency sort
    DefaultTier(b);
    DefaultTier(b);
    DefaultTier(b);
    b.Int(0);            // defines per shader compiler
    // These two bytes end the object. The test of stored bit sets cuts off the last six bytes, the
    // defines count and these flags, so a field added behind the tiers changes that number too.
    b.UInt8(0).UInt8(0); // light flags, no alignment after them
    return b.Get();
}

// Makes an entry from a mode and a shader ID, so that a test can give each built-in type a
// recognisable pair.
BuiltinShaderSettings Builtin(int32_t mode, InstanceID shader)
{
    BuiltinShaderSettings settings;
    settings.m_Mode = mode;
    settings.m_Shader = ShaderReference(shader);
    return settings;
}

// Makes the defines of one platform with one 32-bit word for each tier. Tests pass different words
// for the tiers, which makes exchanged or skipped tiers visible.
PlatformShaderDefines Defines(int32_t platform, uint32_t tier1, uint32_t tier2, uint32_t tier3)
{
    PlatformShaderDefines defines;
    defines.shaderPlatform = platform;
    defines.defines_Tier1.bits = tier1;
    defines.defines_Tier2.bits = tier2;
    defines.defines_Tier3.bits = tier3;
    return defines;
}

class GraphicsSettingsTest : public testing::Test
{
protected:
    // googletest constructs the fixture anew for every TEST_F, so each test starts from new
    // settings and may change them without restoring anything.
    SettingsTestObject<GraphicsSettings> m_Settings;
};
} // namespace

TEST_F(GraphicsSettingsTest, NewObjectHasEveryFeatureOnWithoutShaderAndEmptyLists)
{
    const GraphicsSettings& s = *m_Settings;
    for (int type = 0; type < kBuiltinShaderTypeCount; ++type)
    {
        // Adds the type number to a failure message, since the expectations in the loop look the
        // same for every type.
        SCOPED_TRACE(type);
        EXPECT_EQ(s.GetBuiltinShaderSettings(static_cast<BuiltinShaderType>(type)).m_Mode, 1);
        EXPECT_EQ(s.GetBuiltinShaderSettings(static_cast<BuiltinShaderType>(type)).m_Shader.GetInstanceID(), kInstanceIDNone);
    }
    EXPECT_TRUE(s.GetAlwaysIncludedShaders().empty());
    EXPECT_TRUE(s.GetPreloadedShaders().empty());
    EXPECT_TRUE(s.GetShaderDefinesPerShaderCompiler().empty());
    EXPECT_EQ(s.GetSpritesDefaultMaterial().GetInstanceID(), kInstanceIDNone);
    EXPECT_EQ(s.GetCustomRenderPipeline(), kInstanceIDNone);
    EXPECT_EQ(s.GetTransparencySortMode(), 0);
    EXPECT_EQ(s.GetTransparencySortAxis(), Vector3f(0.0f, 0.0f, 1.0f));
    for (int tier = 0; tier < kGraphicsTierCount; ++tier)
    {
        const TierGraphicsSettings& t = s.GetTierSettings(tier);
        EXPECT_EQ(t.renderingPath, 0);
        EXPECT_EQ(t.hdrMode, 0);
        EXPECT_EQ(t.realtimeGICPUUsage, 0);
        // The four flags are joined by "or", so the expectation fails as soon as one of them is
        // on.
        EXPECT_FALSE(t.useCascadedShadowMaps || t.prefer32BitShadowMaps || t.enableLPPV || t.useHDR);
    }
    EXPECT_FALSE(s.GetLightsUseLinearIntensity());
    EXPECT_FALSE(s.GetLightsUseColorTemperature());
    // The current defines are a record of their own beside the list, and no stored field holds
    // them. They stay zero until CopyPlatformShaderDefines finds a match.
    const PlatformShaderDefines& current = s.GetCurrentPlatformShaderDefines();
    EXPECT_EQ(current.shaderPlatform, 0);
    // The combined value of the three words is zero only if each word is zero.
    EXPECT_EQ(current.defines_Tier1.bits | current.defines_Tier2.bits | current.defines_Tier3.bits, 0u);
    // The byte comparison covers the stored defaults as a whole, including the order of the
    // fields, which the getters above cannot show.
    EXPECT_EQ(WriteObjectBytes(*m_Settings, kNoTransferFlags), DefaultGraphicsSettingsBytes());
}

TEST_F(GraphicsSettingsTest, BuiltinShaderTypesMapToTheirSettingsAndOtherValuesToDeferredShading)
{
    // Every type gets its own pair, for example mode 13 and shader -106 for type 3. All entries
    // are written before the first is read back, so two types that shared an entry would show the
    // later pair for both.
    for (int type = 0; type < kBuiltinShaderTypeCount; ++type)
        m_Settings->SetBuiltinShaderSettings(static_cast<BuiltinShaderType>(type), Builtin(10 + type, -100 - 2 * type));
    for (int type = 0; type < kBuiltinShaderTypeCount; ++type)
    {
        SCOPED_TRACE(type);
        const BuiltinShaderSettings& settings = m_Settings->GetBuiltinShaderSettings(static_cast<BuiltinShaderType>(type));
        EXPECT_EQ(settings.m_Mode, 10 + type);
        EXPECT_EQ(settings.m_Shader.GetInstanceID(), -100 - 2 * type);
    }
    // 8 is the first value past the valid types 0 to 7, and -1 lies just below them. Reading any
    // of these answers the entry of type 0, whose mode is 10.
    for (int outside : {8, -1, 1000})
    {
        SCOPED_TRACE(outside);
        EXPECT_EQ(m_Settings->GetBuiltinShaderSettings(static_cast<BuiltinShaderType>(outside)).m_Mode, 10);
    }

    LogCapture log;
    // Writing does not fall back as reading does: the value is dropped with an error. Had it
    // landed in entry 0, that mode would now be 0 instead of 10.
    m_Settings->SetBuiltinShaderSettings(static_cast<BuiltinShaderType>(8), Builtin(0, -7));
    EXPECT_TRUE(log.Contains("Built-in shader type 8 is out of range"));
    EXPECT_EQ(m_Settings->GetBuiltinShaderSettings(kDeferredShading).m_Mode, 10);
}

TEST_F(GraphicsSettingsTest, TierLookupAnswersEachTierAndTierZeroOutsideTheRange)
{
    for (int tier = 0; tier < kGraphicsTierCount; ++tier)
    {
        TierGraphicsSettings t;
        // Tier 0 gets path 1 and CPU usage 0, tier 1 gets 2 and 25, tier 2 gets 3 and 50 with HDR
        // on. The path is never 0, so an untouched tier would be noticed.
        t.renderingPath = tier + 1;
        t.realtimeGICPUUsage = 25 * tier;
        t.useHDR = tier == 2;
        m_Settings->SetTierSettings(tier, t);
    }
    for (int tier = 0; tier < kGraphicsTierCount; ++tier)
    {
        SCOPED_TRACE(tier);
        EXPECT_EQ(m_Settings->GetTierSettings(tier).renderingPath, tier + 1);
        EXPECT_EQ(m_Settings->GetTierSettings(tier).realtimeGICPUUsage, 25 * tier);
        EXPECT_EQ(m_Settings->GetTierSettings(tier).useHDR, tier == 2);
    }

    LogCapture log;
    // The addresses are compared, not the contents: a tier outside the range yields a reference to
    // the record of tier 0 itself. Tier 3 is the first one past the valid range 0 to 2.
    EXPECT_EQ(&m_Settings->GetTierSettings(3), &m_Settings->GetTierSettings(0));
    EXPECT_TRUE(log.Contains("Graphics tier 3 is out of range"));
    TierGraphicsSettings changed;
    // 9 differs from the path 1 that tier 0 holds, so a write that fell back to tier 0 would show
    // in the last expectation.
    changed.renderingPath = 9;
    m_Settings->SetTierSettings(-1, changed);
    EXPECT_TRUE(log.Contains("Graphics tier -1 is out of range"));
    EXPECT_EQ(m_Settings->GetTierSettings(0).renderingPath, 1);
}

TEST_F(GraphicsSettingsTest, BinaryFormStoresScreenSpaceShadowsBeforeLegacyDeferredAndReadsBack)
{
    GraphicsSettings& s = *m_Settings;
    // Legacy deferred is set before screen-space shadows, while the stored form has them the other
    // way round. The order comes from the transfer, not from the order of the calls.
    s.SetBuiltinShaderSettings(kDeferredShading, Builtin(2, -20));
    s.SetBuiltinShaderSettings(kLegacyDeferredLighting, Builtin(0, -40));
    s.SetBuiltinShaderSettings(kScreenSpaceShadows, Builtin(5, -30));
    dynamic_array<ShaderReference> always(kMemTempAlloc);
    always.push_back(ShaderReference(-50));
    always.push_back(ShaderReference(-52));
    s.SetAlwaysIncludedShaders(always);
    dynamic_array<ShaderVariantCollectionReference> preloaded(kMemTempAlloc);
    preloaded.push_back(ShaderVariantCollectionReference(-54));
    s.SetPreloadedShaders(preloaded);
    s.SetSpritesDefaultMaterial(MaterialReference(-56));
    s.SetCustomRenderPipeline(ScriptBehaviourReference(-58));
    s.SetTransparencySortMode(3);
    s.SetTransparencySortAxis(Vector3f(0.0f, 1.0f, 0.0f));
    // prefer32BitShadowMaps stays off between flags that are on. This gives the flag bytes 1, 0,
    // 1, 1 and so pins the place of the second one.
    TierGraphicsSettings tier;
    tier.renderingPath = 3;
    tier.hdrMode = 1;
    tier.realtimeGICPUUsage = 50;
    tier.useCascadedShadowMaps = true;
    tier.enableLPPV = true;
    tier.useHDR = true;
    s.SetTierSettings(1, tier);
    dynamic_array<PlatformShaderDefines> defines(kMemTempAlloc);
    // The third word has only its top bit set, which checks that the full 32 bits survive. The
    // zero word in the middle shows that an empty set is still stored as one word.
    defines.push_back(Defines(9, 0x5u, 0u, 0x80000000u));
    s.SetShaderDefinesPerShaderCompiler(defines);
    s.SetLightsUseLinearIntensity(true);

    ExpectedBytes b;
    b.Int(2).Reference(-20).Int(1).Reference(0);   // deferred, deferred reflections
    b.Int(5).Reference(-30).Int(0).Reference(-40); // screen-space shadows third, legacy deferred fourth
    // Depth normals, motion vectors, light halo and lens flare were not touched and keep mode 1
    // without a shader.
    for (int i = 0; i < 4; ++i)
        b.Int(1).Reference(0);
    // Each list is its element count followed by its references, 4 + 2 * 12 bytes for the shaders
    // and 4 + 12 for the preloaded collection.
    b.Int(2).Reference(-50).Reference(-52).Int(1).Reference(-54);
    b.Reference(-56).Reference(-58);
    b.Int(3).Floats({0.0f, 1.0f, 0.0f});
    // Only the tier with index 1 was changed, so its record stands between two default ones.
    DefaultTier(b);
    b.Int(3).Int(1).Int(50).UInt8(1).UInt8(0).UInt8(1).UInt8(1);
    DefaultTier(b);
    // One record: platform 9, then for each tier a word count of 1 and the word itself, 4 + 3 * 8
    // = 28 bytes. The cast only turns the top-bit word into the signed argument and leaves its
    // bits as they are.
    b.Int(1).Int(9).Int(1).Int(0x5).Int(1).Int(0).Int(1).Int(static_cast<int32_t>(0x80000000u));
    b.UInt8(1).UInt8(0);
    const std::vector<uint8_t> written = WriteObjectBytes(s, kNoTransferFlags);
    EXPECT_EQ(written, b.Get());

    SettingsTestObject<GraphicsSettings> copy;
    // The reader must use up exactly the bytes that were written. A different count means that
    // reading and writing disagree about a field or its padding, even if the values checked below
    // happen to match.
    EXPECT_EQ(ReadObjectBytes(*copy, written, kNoTransferFlags), written.size());
    EXPECT_EQ(copy->GetBuiltinShaderSettings(kScreenSpaceShadows).m_Mode, 5);
    EXPECT_EQ(copy->GetBuiltinShaderSettings(kScreenSpaceShadows).m_Shader.GetInstanceID(), -30);
    EXPECT_EQ(copy->GetBuiltinShaderSettings(kLegacyDeferredLighting).m_Mode, 0);
    EXPECT_EQ(copy->GetBuiltinShaderSettings(kLegacyDeferredLighting).m_Shader.GetInstanceID(), -40);
    // The size is asserted rather than expected, because indexing a list that came back too short
    // would be invalid.
    ASSERT_EQ(copy->GetAlwaysIncludedShaders().size(), 2u);
    EXPECT_EQ(copy->GetAlwaysIncludedShaders()[1].GetInstanceID(), -52);
    ASSERT_EQ(copy->GetPreloadedShaders().size(), 1u);
    EXPECT_EQ(copy->GetPreloadedShaders()[0].GetInstanceID(), -54);
    EXPECT_EQ(copy->GetCustomRenderPipeline(), -58);
    EXPECT_EQ(copy->GetTransparencySortAxis(), Vector3f(0.0f, 1.0f, 0.0f));
    EXPECT_EQ(copy->GetTierSettings(1).realtimeGICPUUsage, 50);
    EXPECT_TRUE(copy->GetTierSettings(1).useHDR);
    ASSERT_EQ(copy->GetShaderDefinesPerShaderCompiler().size(), 1u);
    EXPECT_EQ(copy->GetShaderDefinesPerShaderCompiler()[0].defines_Tier3.bits, 0x80000000u);
    EXPECT_TRUE(copy->GetLightsUseLinearIntensity());
    EXPECT_FALSE(copy->GetLightsUseColorTemperature());
    // Writing the copy again also covers the stored fields not checked one by one above, such as
    // the sprite material and the sort mode.
    EXPECT_EQ(WriteObjectBytes(*copy, kNoTransferFlags), written);
}

TEST_F(GraphicsSettingsTest, StoredBitSetOfOneWordReplacesTheHeldWordAndOtherLengthsKeepIt)
{
    dynamic_array<PlatformShaderDefines> held(kMemTempAlloc);
    // The three words differ from each other and from zero, so a word that was kept can be told
    // from one that was cleared or taken from another tier.
    held.push_back(Defines(4, 0xAAu, 0xBBu, 0xCCu));
    m_Settings->SetShaderDefinesPerShaderCompiler(held);

    std::vector<uint8_t> bytes = DefaultGraphicsSettingsBytes();
    // What remains ends right behind the third tier, 230 - 6 = 224 bytes, and the tail continues
    // from there with its own defines and flags.
    bytes.resize(bytes.size() - 6); // the empty defines array and the light flags
    ExpectedBytes tail;
    tail.Int(1).Int(7);        // one element, platform 7
    // A count that is not one must still consume its words. If the words 1 and 2 were left in the
    // stream, the next set would take the 1 as its count and everything behind it would shift.
    tail.Int(2).Int(1).Int(2); // two words
    tail.Int(0);               // no word
    tail.Int(1).Int(0x42);     // one word
    tail.UInt8(0).UInt8(0);
    bytes.insert(bytes.end(), tail.Get().begin(), tail.Get().end());

    EXPECT_EQ(ReadObjectBytes(*m_Settings, bytes, kNoTransferFlags), bytes.size());
    // The stored list has one element and so has the held one, so the record is read over the held
    // values. The platform changes from 4 to 7, tiers 1 and 2 keep 0xAA and 0xBB, and tier 3 takes
    // 0x42.
    const PlatformShaderDefines& read = m_Settings->GetShaderDefinesPerShaderCompiler()[0];
    EXPECT_EQ(read.shaderPlatform, 7);
    EXPECT_EQ(read.defines_Tier1.bits, 0xAAu);
    EXPECT_EQ(read.defines_Tier2.bits, 0xBBu);
    EXPECT_EQ(read.defines_Tier3.bits, 0x42u);
}

TEST_F(GraphicsSettingsTest, TypeTreeDescribesTheFieldsInStoredOrder)
{
    // Each line gives depth, name, type, byte size, flags in hexadecimal and version. A size of -1
    // belongs to nodes whose length depends on their contents, such as vectors.
    const std::vector<std::string> lines = DescribeTypeTree(*m_Settings, kNoTransferFlags);
    ASSERT_FALSE(lines.empty());
    // The last part is the version that new data carries. The test of older light flags depends on
    // it, because data of version 10 and below is treated differently.
    EXPECT_EQ(lines[0], "0 Base GraphicsSettings -1 8000 v12");

    std::vector<std::string> fields;
    for (const std::string& line : lines)
    {
        // The space after the digit limits the match to depth 1, and rfind with position 0 looks
        // at the start of the line only.
        if (line.rfind("1 ", 0) == 0)
            fields.push_back(line);
    }
    // This list fixes the stored names, types, sizes and order. Data is matched to fields by these
    // names when it is read through a type tree, so a renamed entry would no longer be found in
    // data already stored.
    const std::vector<std::string> expectedFields = {
        "1 m_Deferred BuiltinShaderSettings 16 0 v1",
        "1 m_DeferredReflections BuiltinShaderSettings 16 0 v1",
        "1 m_ScreenSpaceShadows BuiltinShaderSettings 16 0 v1",
        "1 m_LegacyDeferred BuiltinShaderSettings 16 0 v1",
        "1 m_DepthNormals BuiltinShaderSettings 16 0 v1",
        "1 m_MotionVectors BuiltinShaderSettings 16 0 v1",
        "1 m_LightHalo BuiltinShaderSettings 16 0 v1",
        "1 m_LensFlare BuiltinShaderSettings 16 0 v1",
        "1 m_AlwaysIncludedShaders vector -1 8000 v1",
        "1 m_PreloadedShaders vector -1 8000 v1",
        "1 m_SpritesDefaultMaterial PPtr<Material> 12 0 v1",
        "1 m_CustomRenderPipeline PPtr<ScriptBehaviour> 12 0 v1",
        "1 m_TransparencySortMode int 4 0 v1",
        "1 m_TransparencySortAxis Vector3f 12 200000 v1",
        "1 m_TierSettings_Tier1 TierGraphicsSettings 16 8000 v1",
        "1 m_TierSettings_Tier2 TierGraphicsSettings 16 8000 v1",
        "1 m_TierSettings_Tier3 TierGraphicsSettings 16 8000 v1",
        "1 m_ShaderDefinesPerShaderCompiler vector -1 8000 v1",
        "1 m_LightsUseLinearIntensity bool 1 0 v1",
        "1 m_LightsUseColorTemperature bool 1 0 v1",
    };
    EXPECT_EQ(fields, expectedFields);

    const std::vector<std::string> deferred(lines.begin() + 2, lines.begin() + 6);
    EXPECT_EQ(deferred, (std::vector<std::string>{"2 m_Mode int 4 0 v1", "2 m_Shader PPtr<Shader> 12 0 v1",
                                                  "3 m_FileID int 4 800001 v1", "3 m_PathID SInt64 8 800001 v1"}));
    // Compares whole lines, so size, flags and version must match as well as the name.
    auto contains = [&lines](const std::string& text)
    {
        for (const std::string& line : lines)
        {
            if (line == text)
                return true;
        }
        return false;
    };
    // List elements sit at depth 3, below the vector at depth 1 and its Array node at depth 2.
    EXPECT_TRUE(contains("3 data PPtr<Shader> 12 0 v1"));
    EXPECT_TRUE(contains("3 data PPtr<ShaderVariantCollection> 12 0 v1"));
    EXPECT_TRUE(contains("2 useHDR bool 1 4000 v1"));

    // Each define set is an aligned one-word array; the record aligns after its last set.
    const std::vector<std::string> defines(lines.end() - 18, lines.end() - 2);
    // The two light flags are the last two lines, so the range that stops before them holds the 16
    // lines below the defines vector: array, size, element and platform, then four lines for each
    // of the three tiers.
    EXPECT_EQ(defines, (std::vector<std::string>{
                           "2 Array Array -1 c000 v1", "3 size int 4 0 v1", "3 data PlatformShaderDefines -1 8000 v1",
                           "4 shaderPlatform int 4 0 v1", "4 defines_Tier1 fixed_bitset -1 8000 v1", "5 Array Array -1 4000 v1",
                           "6 size int 4 0 v1", "6 data unsigned int 4 0 v1", "4 defines_Tier2 fixed_bitset -1 8000 v1",
                           "5 Array Array -1 4000 v1", "6 size int 4 0 v1", "6 data unsigned int 4 0 v1",
                           "4 defines_Tier3 fixed_bitset -1 c000 v1", "5 Array Array -1 4000 v1", "6 size int 4 0 v1",
                           "6 data unsigned int 4 0 v1"}));
}

TEST_F(GraphicsSettingsTest, TypeTreeReadOfCurrentDataEqualsTheBinaryRead)
{
    m_Settings->SetBuiltinShaderSettings(kLensFlare, Builtin(0, -60));
    dynamic_array<ShaderReference> always(kMemTempAlloc);
    always.push_back(ShaderReference(-62));
    m_Settings->SetAlwaysIncludedShaders(always);
    dynamic_array<PlatformShaderDefines> defines(kMemTempAlloc);
    // Two records with six different words show mixed-up tiers as well as mixed-up records.
    defines.push_back(Defines(9, 1u, 2u, 3u));
    defines.push_back(Defines(11, 4u, 5u, 6u));
    m_Settings->SetShaderDefinesPerShaderCompiler(defines);
    m_Settings->SetLightsUseColorTemperature(true);
    m_Settings->SetTransparencySortAxis(Vector3f(1.0f, 0.0f, 0.0f));

    SettingsTestObject<GraphicsSettings> copy;
    ReadFromStoredLayout(*m_Settings, *copy);
    // Comparing the written bytes checks every stored field at once, without a list of getters
    // that would have to grow with the class.
    EXPECT_EQ(WriteObjectBytes(*copy, kNoTransferFlags), WriteObjectBytes(*m_Settings, kNoTransferFlags));
}

namespace
{
// The light flags of graphics settings as data of an older version stores them.
struct OlderGraphicsSettings
{
    // The defaults describe data written at version 10 with both flags on. Because the flags are
    // stored as on, an off flag after reading can only come from the handling of the version.
    int32_t version = 10;
    int32_t transparencySortMode = 2;
    bool linearIntensity = true;
    bool colorTemperature = true;
    bool storesColorTemperature = true;

    // Answers the same type name as the real settings, the one that the root of their type tree
    // carries.
    static const char* GetTypeString() { return "GraphicsSettings"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(transparencySortMode, "m_TransparencySortMode");
        transfer.Transfer(linearIntensity, "m_LightsUseLinearIntensity");
        // Leaves the field out of the layout altogether instead of storing false, which is how a
        // test gets data that lacks it.
        if (storesColorTemperature)
            transfer.Transfer(colorTemperature, "m_LightsUseColorTemperature");
    }
};
} // namespace

// For versions up to 10 both flags end up off, whatever was stored or held. From version 11 on the
// stored values count, and a flag that is not stored keeps what the object had.
TEST_F(GraphicsSettingsTest, TypeTreeReadOfVersion10OrOlderEndsWithBothLightFlagsOff)
{
    struct Case
    {
        int32_t version;
        bool storesColorTemperature;
        bool heldColorTemperature;
        bool expectedLinear;
        bool expectedColorTemperature;
    };
    // The version 9 row stores no colour temperature flag while the object holds an on one, and
    // the result is still off. So the older versions clear the flags actively and do not merely
    // ignore the stored ones.
    const Case cases[] = {
        {10, true, false, false, false}, {9, false, true, false, false},
        {11, true, false, true, true},   {12, false, true, true, true}, // an absent field keeps the held value
        {12, false, false, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.version);
        // Every case needs a new object, because fields missing from the stored layout keep their
        // values and would carry the result of one case into the next.
        SettingsTestObject<GraphicsSettings> settings;
        settings->SetLightsUseColorTemperature(c.heldColorTemperature);
        OlderGraphicsSettings stored;
        stored.version = c.version;
        stored.storesColorTemperature = c.storesColorTemperature;
        ReadFromStoredLayout(stored, *settings);
        EXPECT_EQ(settings->GetLightsUseLinearIntensity(), c.expectedLinear);
        EXPECT_EQ(settings->GetLightsUseColorTemperature(), c.expectedColorTemperature);
        // The sort mode arrives for every version, which shows that the stored data was read and
        // that only the light flags are treated specially.
        EXPECT_EQ(settings->GetTransparencySortMode(), 2);
        // Fields the stored layout lacks keep their values.
        EXPECT_EQ(settings->GetBuiltinShaderSettings(kMotionVectors).m_Mode, 1);
        EXPECT_EQ(settings->GetTransparencySortAxis(), Vector3f(0.0f, 0.0f, 1.0f));
    }
}

TEST_F(GraphicsSettingsTest, RemappingVisitsTheShadersInStoredOrderThenListsMaterialAndPipeline)
{
    GraphicsSettings& s = *m_Settings;
    // The shader ID encodes the type, so the visited IDs show directly which entry was visited
    // when.
    for (int type = 0; type < kBuiltinShaderTypeCount; ++type)
        s.SetBuiltinShaderSettings(static_cast<BuiltinShaderType>(type), Builtin(1, -100 - type));
    dynamic_array<ShaderReference> always(kMemTempAlloc);
    always.push_back(ShaderReference(-200));
    always.push_back(ShaderReference(-202));
    s.SetAlwaysIncludedShaders(always);
    dynamic_array<ShaderVariantCollectionReference> preloaded(kMemTempAlloc);
    preloaded.push_back(ShaderVariantCollectionReference(-204));
    s.SetPreloadedShaders(preloaded);
    s.SetSpritesDefaultMaterial(MaterialReference(-206));
    s.SetCustomRenderPipeline(ScriptBehaviourReference(-208));

    RecordingRemapFunctor functor;
    // -103 belongs to type 3, which is screen-space shadows, and -206 is the sprite material. The
    // other IDs have no replacement.
    functor.remap = {{-103, -300}, {-206, -302}};
    RemapObject(s, functor, kNoTransferFlags, true);

    std::vector<InstanceID> seen;
    for (const auto& [id, flags] : functor.seen)
        seen.push_back(id);
    std::vector<InstanceID> expected;
    // The visit follows the stored order and not the enum values: -103 comes third, after the two
    // deferred entries.
    for (BuiltinShaderType type : kStoredBuiltinOrder)
        expected.push_back(-100 - type);
    expected.insert(expected.end(), {-200, -202, -204, -206, -208});
    EXPECT_EQ(seen, expected);
    // The replacement IDs must arrive in the settings themselves, not only in the functor.
    EXPECT_EQ(s.GetBuiltinShaderSettings(kScreenSpaceShadows).m_Shader.GetInstanceID(), -300);
    EXPECT_EQ(s.GetSpritesDefaultMaterial().GetInstanceID(), -302);
}

TEST_F(GraphicsSettingsTest, PostResetRestoresModesTiersSortingAndLightFlagsButKeepsReferences)
{
    GraphicsSettings& s = *m_Settings;
    // Mode 0 differs from the default 1, so the reset of the mode is visible, while the shader in
    // the same entry has to survive.
    s.SetBuiltinShaderSettings(kDepthNormals, Builtin(0, -10));
    dynamic_array<ShaderReference> always(kMemTempAlloc);
    always.push_back(ShaderReference(-12));
    s.SetAlwaysIncludedShaders(always);
    dynamic_array<ShaderVariantCollectionReference> preloaded(kMemTempAlloc);
    preloaded.push_back(ShaderVariantCollectionReference(-14));
    s.SetPreloadedShaders(preloaded);
    s.SetSpritesDefaultMaterial(MaterialReference(-16));
    s.SetCustomRenderPipeline(ScriptBehaviourReference(-18));
    TierGraphicsSettings tier;
    tier.renderingPath = 3;
    tier.useHDR = true;
    s.SetTierSettings(2, tier);
    s.SetTransparencySortMode(3);
    s.SetTransparencySortAxis(Vector3f(1.0f, 2.0f, 3.0f));
    dynamic_array<PlatformShaderDefines> defines(kMemTempAlloc);
    defines.push_back(Defines(9, 1u, 2u, 3u));
    s.SetShaderDefinesPerShaderCompiler(defines);
    s.SetLightsUseLinearIntensity(true);
    s.SetLightsUseColorTemperature(true);

    s.PostReset();
    EXPECT_EQ(s.GetBuiltinShaderSettings(kDepthNormals).m_Mode, 1);
    EXPECT_EQ(s.GetBuiltinShaderSettings(kDepthNormals).m_Shader.GetInstanceID(), -10);
    EXPECT_EQ(s.GetAlwaysIncludedShaders().size(), 1u);
    // The preloaded collections are the exception among the references: this list is emptied,
    // while the always included shaders, the material and the pipeline stay.
    EXPECT_TRUE(s.GetPreloadedShaders().empty());
    EXPECT_EQ(s.GetSpritesDefaultMaterial().GetInstanceID(), -16);
    EXPECT_EQ(s.GetCustomRenderPipeline(), -18);
    EXPECT_EQ(s.GetTierSettings(2).renderingPath, 0);
    EXPECT_FALSE(s.GetTierSettings(2).useHDR);
    EXPECT_EQ(s.GetTransparencySortMode(), 0);
    EXPECT_EQ(s.GetTransparencySortAxis(), Vector3f(0.0f, 0.0f, 1.0f));
    // The defines per shader compiler are no references, yet they survive the reset too.
    EXPECT_EQ(s.GetShaderDefinesPerShaderCompiler().size(), 1u);
    EXPECT_FALSE(s.GetLightsUseLinearIntensity());
    EXPECT_FALSE(s.GetLightsUseColorTemperature());
}

TEST_F(GraphicsSettingsTest, PlatformShaderDefinesTakeTheFirstMatchAndStayWhenNoneMatches)
{
    // With an empty list there is nothing to match, so the call answers false and the current
    // defines stay at zero.
    EXPECT_FALSE(m_Settings->CopyPlatformShaderDefines(9));
    EXPECT_EQ(m_Settings->GetCurrentPlatformShaderDefines().defines_Tier1.bits, 0u);

    dynamic_array<PlatformShaderDefines> defines(kMemTempAlloc);
    defines.push_back(Defines(5, 1u, 1u, 1u));
    defines.push_back(Defines(9, 2u, 3u, 4u));
    // A second record for platform 9 with other words shows that the search stops at the first
    // match: the result has 2, 3 and 4, not 7.
    defines.push_back(Defines(9, 7u, 7u, 7u));
    m_Settings->SetShaderDefinesPerShaderCompiler(defines);
    EXPECT_TRUE(m_Settings->CopyPlatformShaderDefines(9));
    // Platform 4 is not in the list. The failed call must not clear what the call before it
    // copied, so the record for platform 9 is still current below.
    EXPECT_FALSE(m_Settings->CopyPlatformShaderDefines(4));
    const PlatformShaderDefines& current = m_Settings->GetCurrentPlatformShaderDefines();
    EXPECT_EQ(current.shaderPlatform, 9);
    EXPECT_EQ(current.defines_Tier1.bits, 2u);
    EXPECT_EQ(current.defines_Tier2.bits, 3u);
    EXPECT_EQ(current.defines_Tier3.bits, 4u);
}

TEST(GraphicsSettingsManager, IsRegisteredForItsManagerSlot)
{
    EXPECT_EQ(GetManagerTable().types[kManagerGraphicsSettings], TypeOf<GraphicsSettings>());
    EXPECT_EQ(TypeOf<GraphicsSettings>()->persistentTypeID, 30);
    // Relies on the slot being empty, so any test that registers settings has to clear it again.
    EXPECT_EQ(GetGraphicsSettingsPtr(), nullptr);
    SettingsTestObject<GraphicsSettings> settings;
    SetManagerInTable(kManagerGraphicsSettings, &*settings);
    EXPECT_EQ(&GetGraphicsSettings(), &*settings);
    // The table was given the address of a local object, so the slot is cleared before that object
    // goes out of scope.
    SetManagerInTable(kManagerGraphicsSettings, nullptr);
}
