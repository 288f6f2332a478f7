// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/Tests/BinaryTransferTestSupport.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/Graphics/Textures/BuiltinTextures.h"
#include "Runtime/Settings/Tests/SettingsTestObject.h"
#include "Runtime/Settings/Tests/StoredSettingsReader.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Exercises the lightmap settings of a scene manager: appending and removing the sets of scenes,
// the shared data that readers hold, copying, and storage. Appended sets are recorded as one range
// per scene, and removing a scene returns the shift that indices behind it need. The storage tests
// write one object to bytes and read them into a second, so that what arrives came through the
// stream. Older versions are imitated by a struct with the same type and field names, which a type
// tree read then upgrades. Sets are default-constructed here, as the tests look at their number
// and places.
dynamic_array<LightmapData> EmptySets(size_t count)
{
    dynamic_array<LightmapData> sets;
    sets.resize_initialized(count);
    return sets;
}
} // namespace

TEST(LightmapSettingsTest, IsRegisteredForItsManagerSlot)
{
    const Type* type = GetTypeRegistry().FindTypeByName("LightmapSettings");
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->persistentTypeID, kLightmapSettingsClassID);
    // Compares the direct base, so inserting a class between the two would fail here.
    EXPECT_EQ(type->base, TypeOf<LevelGameManager>());
}

TEST(LightmapSettingsTest, SceneWithoutSetsRecordsNoRange)
{
    SettingsTestObject<LightmapSettings> settings;
    // An empty append must not leave a range of length zero behind.
    settings->AppendLightmaps(3, EmptySets(0));
    EXPECT_TRUE(settings->GetLightmapSceneRanges().empty());
    // A start of -1 with an amount of 0 is the answer when no index has to move.
    EXPECT_EQ(settings->RemoveSceneLightmaps(3), (IndexShift{-1, 0}));
}

TEST(LightmapSettingsTest, AppendingStopsAtTheSetLimit)
{
    struct Case
    {
        size_t held;
        bool accepted;
    };
    // 65530 + 3 is exactly the limit of 65533 and passes; 65531 + 3 = 65534 is one too many. At
    // the limit the highest index is 65532, which stays below the reserved renderer indices 0xFFFE
    // and 0xFFFF.
    for (const Case& c : {Case{65530, true}, Case{65531, false}})
    {
        SCOPED_TRACE(c.held);
        SettingsTestObject<LightmapSettings> settings;
        // Fills the object without recording a range, so the one range found later is that of
        // scene 9.
        settings->SetLightmaps(EmptySets(c.held));
        // Opened after the fill, so the log holds what the append says and nothing earlier.
        LogCapture log;
        settings->AppendLightmaps(9, EmptySets(3));
        if (c.accepted)
        {
            EXPECT_EQ(settings->GetLightmaps().size(), 65533u);
            ASSERT_EQ(settings->GetLightmapSceneRanges().size(), 1u);
            // The new range starts at the old count, 65530, and covers the 3 appended sets.
            EXPECT_EQ(settings->GetLightmapSceneRanges()[0], (SceneRange{9, 65530, 3, 0, 0}));
            EXPECT_EQ(log.Messages(), "");
        }
        else
        {
            // The refusal is all or nothing: none of the 3 sets is taken although 2 would have
            // fitted.
            EXPECT_EQ(settings->GetLightmaps().size(), 65531u);
            EXPECT_TRUE(settings->GetLightmapSceneRanges().empty());
            EXPECT_EQ(log.Messages(), "Can't append 3 lightmaps, since that would exceed the 65533 lightmaps limit. \n");
        }
    }
}

TEST(LightmapSettingsTest, RemovingAScenesSetsMovesLaterRangesDown)
{
    struct Case
    {
        int32_t removed;
        IndexShift shift;
        std::vector<SceneRange> left;
    };
    // Scenes 1, 2 and 3 hold 5, 3 and 1 sets, starting at 0, 5 and 8. Removing scene 2 frees 5 to
    // 7, so indices from 8 on move by -3 and scene 3 now starts at 5. Removing scene 3, the last,
    // moves nothing, and scene 7 was never appended.
    const Case cases[] = {
        {2, {8, -3}, {{1, 0, 5, 0, 0}, {3, 5, 1, 0, 0}}},
        {3, {-1, 0}, {{1, 0, 5, 0, 0}, {2, 5, 3, 0, 0}}},
        {7, {-1, 0}, {{1, 0, 5, 0, 0}, {2, 5, 3, 0, 0}, {3, 8, 1, 0, 0}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.removed);
        SettingsTestObject<LightmapSettings> settings;
        settings->AppendLightmaps(1, EmptySets(5));
        settings->AppendLightmaps(2, EmptySets(3));
        settings->AppendLightmaps(3, EmptySets(1));
        EXPECT_EQ(settings->RemoveSceneLightmaps(c.removed), c.shift);
        const dynamic_array<SceneRange>& ranges = settings->GetLightmapSceneRanges();
        // Copied into a std::vector so that it can be compared with the expected list in one step.
        EXPECT_EQ(std::vector<SceneRange>(ranges.begin(), ranges.end()), c.left);
        // The texture IDs in the shared data run parallel to the sets, so a removal has to shorten
        // both.
        EXPECT_EQ(settings->GetSharedData().lightmapTextureIDs.size(), settings->GetLightmaps().size());
    }
}

TEST(LightmapSettingsTest, EmptySetsTakeTheBlackTextureAndNoShadowMask)
{
    SettingsTestObject<LightmapSettings> settings;
    settings->SetLightmaps(EmptySets(2));
    const SharedLightmapSettingsData& data = settings->GetSharedData();
    ASSERT_EQ(data.lightmapTextureIDs.size(), 2u);
    EXPECT_EQ(data.lightmapTextureIDs[1].lightmap, GetBlackTextureID());
    // The shadow mask falls back to black as well, so a reader can't tell from the ID whether
    // there is one; the flag below answers that.
    EXPECT_EQ(data.lightmapTextureIDs[1].shadowMask, GetBlackTextureID());
    EXPECT_FALSE(data.hasShadowMask);
}

TEST(LightmapSettingsTest, ReadersKeepTheDataTheyHold)
{
    SettingsTestObject<LightmapSettings> settings;
    const LightmapTextureIDs before[1] = {{TextureID{5}, TextureID{6}, TextureID{7}}};
    settings->SetRealtimeLightmapTextureIDs(before, 1);
    // Takes a reference to the current data. While it is held, a setter must put its change into a
    // new block instead of this one.
    const SharedLightmapSettingsData* held = settings->AcquireSharedData();
    const LightmapTextureIDs after[2] = {{TextureID{8}, TextureID{9}, TextureID{10}}, {}};
    settings->SetRealtimeLightmapTextureIDs(after, 2);
    ASSERT_EQ(held->realtimeLightmapTextureIDs.size(), 1u);
    EXPECT_EQ(held->realtimeLightmapTextureIDs[0].lightmap, TextureID{5});
    // Different addresses show that the second set replaced the block; the held one still has its
    // single entry with lightmap 5.
    EXPECT_NE(held, &settings->GetSharedData());
    EXPECT_EQ(settings->GetSharedData().realtimeLightmapTextureIDs.size(), 2u);
    // The settings gave up their reference when they moved to the new block, so the test's is the
    // last one.
    EXPECT_EQ(held->GetRefCount(), 1);
    held->Release();
}

TEST(LightmapSettingsTest, CopyTakesMergedDataButKeepsOwnSettings)
{
    SettingsTestObject<LightmapSettings> source;
    SettingsTestObject<LightmapSettings> target;
    source->AppendLightmaps(4, EmptySets(2));
    // Changed on the source alone, as the shadowmask switch is on the target alone: the copy must
    // leave the target's own values of both.
    source->SetLightmapsMode(kLightmapsModeNonDirectional);
    source->GetEnlightenSceneMapping().GetProbesets().push_back(Hash128{{1, 2}});
    const LightmapTextureIDs realtime[1] = {{TextureID{3}, TextureID{4}, TextureID{5}}};
    source->SetRealtimeLightmapTextureIDs(realtime, 1);
    target->SetUseShadowmask(false);
    target->CopyFrom(*source);
    EXPECT_EQ(target->GetLightmaps().size(), 2u);
    // The ranges travel with the sets; without them the target could not tell which sets belong to
    // scene 4.
    EXPECT_EQ(target->GetLightmapSceneRanges()[0], (SceneRange{4, 0, 2, 0, 0}));
    EXPECT_EQ(target->GetEnlightenSceneMapping().GetProbesets().size(), 1u);
    EXPECT_EQ(target->GetSharedData().realtimeLightmapTextureIDs[0].dirLightmap, TextureID{4});
    EXPECT_EQ(target->GetLightmapsMode(), kLightmapsModeCombinedDirectional);
    EXPECT_FALSE(target->GetUseShadowmask());
}

TEST(LightmapSettingsTest, StreamedLayoutAndEnvironmentModeOnWrite)
{
    SettingsTestObject<LightmapSettings> settings;
    GISettings& gi = settings->GetGISettingsForWriting();
    // This 1 stays in the object but does not survive storage: the object read back below has 0.
    // Writing therefore must not alter the live settings.
    gi.m_EnvironmentLightingMode = 1;
    gi.m_EnableBakedLightmaps = false;
    settings->SetLightmapsMode(kLightmapsModeNonDirectional);
    const std::vector<uint8_t> bytes = WriteObjectBytes(*settings, kNoTransferFlags);
    ExpectedBytes expected;
    // The expected bytes follow the order in which the fields are streamed. This layout carries no
    // names, so moving or resizing a field shifts what is read after it.
    expected.Int(0).Int(0).Int(0).Int(0).Int(0); // the mapping's five empty arrays
    expected.Reference(0).Int(0);                // no light probes, no sets
    expected.Int(0);                             // Non-Directional
    // Align follows the two single-byte switches, and the last byte comes after the padding.
    expected.Floats({1, 1, 1, 1}).Int(0).UInt8(0).UInt8(1).Align();
    expected.UInt8(1);
    EXPECT_EQ(bytes, expected.Get());
    EXPECT_EQ(settings->GetGISettingsForReading().m_EnvironmentLightingMode, 1u);

    // A fresh object, so that the mode and the disabled baking below can come from the bytes
    // alone.
    SettingsTestObject<LightmapSettings> read;
    ReadObjectBytes(*read, bytes, kNoTransferFlags);
    EXPECT_EQ(read->GetGISettingsForReading().m_EnvironmentLightingMode, 0u);
    EXPECT_EQ(read->GetLightmapsMode(), kLightmapsModeNonDirectional);
    EXPECT_FALSE(read->GetGISettingsForReading().m_EnableBakedLightmaps);
}

TEST(LightmapSettingsTest, LegacyAutoBakeModeIsNormalisedByATransfer)
{
    SettingsTestObject<LightmapSettings> settings;
    // Mode 2 is turned into mode 1 with baked lightmaps on and realtime ones off.
    settings->SetAutoBakeMode(2);
    // Switched off first, so that finding it on afterwards proves the conversion did it.
    settings->GetGISettingsForWriting().m_EnableBakedLightmaps = false;
    // A plain write is enough: the conversion runs in the transfer and changes the object being
    // written.
    WriteObjectBytes(*settings, kNoTransferFlags);
    EXPECT_EQ(settings->GetAutoBakeMode(), 1);
    EXPECT_TRUE(settings->GetGISettingsForReading().m_EnableBakedLightmaps);
    EXPECT_FALSE(settings->GetGISettingsForReading().m_EnableRealtimeLightmaps);
}

TEST(LightmapSettingsTest, DamagedMappingIsRefusedOnReadWithOneError)
{
    SettingsTestObject<LightmapSettings> settings;
    EnlightenSceneMapping& mapping = settings->GetEnlightenSceneMapping();
    EnlightenSystemInformation system;
    system.rendererIndex = 0;
    // The system claims renderers 0 to 3, but the array gets one entry, so 0 + 4 exceeds 1.
    system.rendererSize = 4; // runs past the one renderer
    mapping.GetSystems().push_back(system);
    mapping.GetRenderers().push_back({});
    mapping.GetSystemAtlases().push_back({});
    // Writing does not check the mapping, which is how the damage gets into the bytes; the check
    // runs on reading.
    const std::vector<uint8_t> bytes = WriteObjectBytes(*settings, kNoTransferFlags);
    SettingsTestObject<LightmapSettings> read;
    LogCapture log;
    ReadObjectBytes(*read, bytes, kNoTransferFlags);
    EXPECT_EQ(log.Messages(), "The lighting data's GI scene mapping is damaged (a system's renderers run past the renderers); "
                              "the scene uses no realtime GI mapping.\n");
    // The mapping is dropped as a whole: the renderer entry goes too, although it was not the one
    // at fault.
    EXPECT_TRUE(read->GetEnlightenSceneMapping().GetSystems().empty());
    EXPECT_TRUE(read->GetEnlightenSceneMapping().GetRenderers().empty());
}

TEST(LightmapSettingsTest, RealtimeDecodeValuesFollowFormatAndColorSpace)
{
    SettingsTestObject<LightmapSettings> settings;
    const Vector4f values = settings->GetRealtimeLightmapDecodeValues();
    EXPECT_FLOAT_EQ(values.x, 5.0f);
    EXPECT_FLOAT_EQ(values.z, 0.0f);
    // The decode values follow this global format at each query: x goes from 5 to 1 for 22, the
    // number the irradiance texture has in RGB9e5.
    SetRealtimeLightmapOutputFormat(22);
    EXPECT_FLOAT_EQ(settings->GetRealtimeLightmapDecodeValues().x, 1.0f);
    // The format outlives the settings object, so it is put back for later tests.
    SetRealtimeLightmapOutputFormat(0);
}

namespace
{
// Lightmap settings as older data stores them: the fields the upgrades read, under the given version.
struct OlderLightmapSettings
{
    // The defaults describe version 8 data; the test derives its other cases by changing copies.
    int32_t version = 8;
    int32_t lightmapsMode = 2;
    int32_t shadowMaskMode = 2;
    // Says whether the field is written at all. A field that is absent and one stored as zero take
    // different paths in the upgrade.
    bool storesShadowMaskMode = false;
    bool useShadowMask = false;
    bool storesUseShadowMask = false;
    int32_t giVersion = 2;
    bool dynamicEnvironment = false;

    // Has to match the real class's name, since the data is read as that type.
    static const char* GetTypeString() { return "LightmapSettings"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // Stored with the fields; the reading side picks its upgrades by this number.
        transfer.SetVersion(version);
        transfer.Transfer(lightmapsMode, "m_LightmapsMode");
        // The nested settings carry a version of their own, so either upgrade can be tested
        // without the other.
        OlderGISettings gi{giVersion, dynamicEnvironment};
        transfer.Transfer(gi, "m_GISettings");
        if (storesShadowMaskMode)
            transfer.Transfer(shadowMaskMode, "m_ShadowMaskMode");
        if (storesUseShadowMask)
            transfer.Transfer(useShadowMask, "m_UseShadowMask");
    }

    struct OlderGISettings
    {
        int32_t version;
        bool dynamicEnvironment;
        static const char* GetTypeString() { return "GISettings"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            transfer.SetVersion(version);
            // The boolean belongs to versions up to 1; from 2 on it is left out of the stored
            // layout.
            if (version <= 1)
                transfer.Transfer(dynamicEnvironment, "m_DynamicEnv");
        }
    };
};
} // namespace

TEST(LightmapSettingsTest, TypeTreeReadsOfOlderVersionsRunTheUpgrades)
{
    struct Case
    {
        const char* name;
        OlderLightmapSettings stored;
        int32_t mode;
        bool useShadowmask;
        uint32_t environmentMode;
    };
    OlderLightmapSettings version8;
    // The cases build on one another: mask0 and version10 start from mask2, and the last two from
    // version10. A change to an earlier one therefore reaches the later ones.
    OlderLightmapSettings mask2 = version8;
    mask2.version = 9;
    mask2.lightmapsMode = 0;
    mask2.storesShadowMaskMode = true;
    OlderLightmapSettings mask0 = mask2;
    mask0.shadowMaskMode = 0;
    OlderLightmapSettings version10 = mask2;
    version10.version = 10;
    version10.storesShadowMaskMode = false;
    OlderLightmapSettings version10Stored = version10;
    version10Stored.storesUseShadowMask = true;
    OlderLightmapSettings dynamicOff = version10;
    dynamicOff.giVersion = 1;
    // What a missing shadowmask switch means depends on the version: off for version 8, on for
    // version 10. A stored "off" in version 10 is respected. In version 9 the mask mode decides, 2
    // giving on and 0 off. Lightmaps mode 2 of version 8 becomes 1, and a dynamic environment that
    // was off becomes environment mode 1.
    const Case cases[] = {
        {"version 8, mode 2", version8, 1, false, 0},
        {"version 9, shadow mask mode 2", mask2, 0, true, 0},
        {"version 9, shadow mask mode 0", mask0, 0, false, 0},
        {"version 10 without the switch", version10, 0, true, 0},
        {"version 10 with the switch off", version10Stored, 0, false, 0},
        {"GI settings version 1, dynamic environment off", dynamicOff, 0, true, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SettingsTestObject<LightmapSettings> settings;
        // The struct's Transfer is not const, so it works on a copy of the const case.
        OlderLightmapSettings stored = c.stored;
        ReadFromStoredLayout(stored, *settings);
        EXPECT_EQ(settings->GetLightmapsMode(), c.mode);
        EXPECT_EQ(settings->GetUseShadowmask(), c.useShadowmask);
        EXPECT_EQ(settings->GetGISettingsForReading().m_EnvironmentLightingMode, c.environmentMode);
    }
}
