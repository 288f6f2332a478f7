// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

#include "PlatformDependent/iPhonePlayer/PlayerPrefs.h"
#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/BaseClasses/Tests/BinaryTransferTestSupport.h"
#include "Runtime/File/ApplicationShellFolders.h"
#include "Runtime/Modules/PlayerPreferences.h"
#include "Runtime/Serialize/Transfer/SerializeMath.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/Settings/Tests/SettingsTestObject.h"
#include "Runtime/Settings/Tests/StoredSettingsReader.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// The binary form of one level record.
ExpectedBytes& LevelBytes(ExpectedBytes& b, const QualitySetting& q)
{
    // The order here is the stored order, not the order in which a reader would group the fields:
    // vSyncCount follows the four bools, and particleRaycastBudget follows the streaming fields.
    // Changing the transfer order in QualitySetting means changing this chain too. The bytes are
    // appended to b, so one buffer can take several records in a row.
    b.String(q.name.c_str());
    b.Int(q.pixelLightCount).Int(q.shadows).Int(q.shadowResolution).Int(q.shadowProjection).Int(q.shadowCascades);
    b.Floats({q.shadowDistance, q.shadowNearPlaneOffset, q.shadowCascade2Split});
    b.Floats({q.shadowCascade4Split.x, q.shadowCascade4Split.y, q.shadowCascade4Split.z});
    b.Int(q.shadowmaskMode).Int(q.blendWeights).Int(q.textureQuality).Int(q.anisotropicTextures).Int(q.antiAliasing);
    // Four one-byte flags fill a whole 4-byte word, so the Align after them adds nothing when they
    // start on a word boundary.
    b.UInt8(q.softParticles).UInt8(q.softVegetation).UInt8(q.realtimeReflectionProbes);
    b.UInt8(q.billboardsFaceCameraPosition).Align();
    b.Int(q.vSyncCount).Float(q.lodBias).Int(q.maximumLODLevel);
    // Only two flags stand here, so Align pads with two bytes before the next float.
    b.UInt8(q.streamingMipmapsActive).UInt8(q.streamingMipmapsAddAllCameras).Align();
    b.Float(q.streamingMipmapsMemoryBudget).Int(q.streamingMipmapsRenderersPerFrame);
    b.Int(q.streamingMipmapsMaxLevelReduction).Int(q.streamingMipmapsMaxFileIORequests);
    b.Int(q.particleRaycastBudget).Int(q.asyncUploadTimeSlice).Int(q.asyncUploadBufferSize);
    return b.Float(q.resolutionScalingFixedDPIFactor);
}

// Expected bytes of a whole object: the current index, the level count, the records, then the
// stripped LOD level. With no levels that is three 4-byte integers, twelve bytes. The index is
// written as given, even outside the list, which lets tests build data that the setters would have
// clamped.
std::vector<uint8_t> QualitySettingsBytes(int32_t current, const std::vector<QualitySetting>& levels, int32_t stripped)
{
    ExpectedBytes b;
    b.Int(current).Int(static_cast<int32_t>(levels.size()));
    for (const QualitySetting& level : levels)
        LevelBytes(b, level);
    b.Int(stripped);
    return b.Get();
}

// Builds a list from default level numbers, in the order given. The position in the result is
// unrelated to the level number: Levels({kQualityLow, kQualityHigh}) puts "Low" at index 0 and
// "High" at index 1.
dynamic_array<QualitySetting> Levels(std::initializer_list<int> defaults)
{
    dynamic_array<QualitySetting> levels(kMemTempAlloc);
    for (int level : defaults)
        levels.push_back(MakeDefaultQualitySetting(level));
    return levels;
}

// The preference store is made once per process, under the output folder set when it is first used: point
// that folder into the test area before any test touches the preferences.
class QualitySettingsTest : public testing::Test
{
protected:
    // googletest calls this once, before the first test of the suite. The process id in the folder
    // name keeps test processes that run at the same time from sharing one preference store.
    static void SetUpTestSuite()
    {
        const std::string folder = testing::TempDir() + "QualitySettingsTests_" + std::to_string(::getpid());
        SetPlayerOutputFolder(folder.c_str());
    }
    // The player installs its preference store at start-up; these tests read the same store.
    void SetUp() override { SetPlayerPreferenceIntReader(&PlayerPrefsGetInt); }
    // The reader is global to the process, so it is taken out again after each test and does not
    // stay installed for tests outside this fixture.
    void TearDown() override { SetPlayerPreferenceIntReader(nullptr); }

    // googletest builds a new fixture for each test, so this object starts fresh every time. The
    // preference store does not: a value written by one test can still be there in the next, so a
    // test whose result depends on the preference writes it first.
    SettingsTestObject<QualitySettings> m_Settings;
};
} // namespace

// Pins the values a default-constructed record starts with. Other tests lean on them: the reset
// test compares untabled fields with such a record, and the binary test spells the same values out
// as bytes.
TEST_F(QualitySettingsTest, NewObjectHasNoLevelsAndANewRecordIsTheVeryLowLevel)
{
    EXPECT_TRUE(m_Settings->GetLevels().empty());
    EXPECT_EQ(m_Settings->GetCurrentIndex(), 0);
    EXPECT_EQ(m_Settings->GetStrippedMaximumLODLevel(), 0);

    const QualitySetting q;
    EXPECT_STREQ(q.name.c_str(), "Very Low");
    EXPECT_EQ(q.pixelLightCount, 0);
    EXPECT_EQ(q.shadows, 0);
    EXPECT_EQ(q.shadowResolution, 0);
    EXPECT_EQ(q.shadowProjection, 1);
    EXPECT_EQ(q.shadowCascades, 1);
    EXPECT_FLOAT_EQ(q.shadowDistance, 15.0f);
    EXPECT_FLOAT_EQ(q.shadowNearPlaneOffset, 3.0f);
    EXPECT_FLOAT_EQ(q.shadowCascade2Split, 0.33333334f);
    // The splits are 1/15, 3/15 and 7/15, so each cascade covers twice the depth of the one before
    // it: 1, 2, 4 and 8 fifteenths.
    EXPECT_EQ(q.shadowCascade4Split, Vector3f(0.06666667f, 0.2f, 0.46666667f));
    EXPECT_EQ(q.shadowmaskMode, 0);
    EXPECT_EQ(q.blendWeights, 1);
    EXPECT_EQ(q.textureQuality, 1);
    EXPECT_EQ(q.anisotropicTextures, 0);
    EXPECT_EQ(q.antiAliasing, 0);
    EXPECT_EQ(q.vSyncCount, 0);
    // One check covers four flags: it fails if at least one of them is set, without telling which.
    EXPECT_FALSE(q.softParticles || q.softVegetation || q.realtimeReflectionProbes || q.billboardsFaceCameraPosition);
    EXPECT_FLOAT_EQ(q.lodBias, 0.3f);
    EXPECT_EQ(q.maximumLODLevel, 0);
    EXPECT_EQ(q.particleRaycastBudget, 4);
    EXPECT_FALSE(q.streamingMipmapsActive);
    EXPECT_TRUE(q.streamingMipmapsAddAllCameras);
    EXPECT_FLOAT_EQ(q.streamingMipmapsMemoryBudget, 512.0f);
    EXPECT_EQ(q.streamingMipmapsRenderersPerFrame, 512);
    EXPECT_EQ(q.streamingMipmapsMaxLevelReduction, 2);
    EXPECT_EQ(q.streamingMipmapsMaxFileIORequests, 1024);
    EXPECT_EQ(q.asyncUploadTimeSlice, 2);
    EXPECT_EQ(q.asyncUploadBufferSize, 4);
    EXPECT_FLOAT_EQ(q.resolutionScalingFixedDPIFactor, 1.0f);
}

TEST_F(QualitySettingsTest, ResetBuildsTheSixDefaultLevelsWithUltraCurrent)
{
    // One row for each default level, holding only the fields checked against the table. Fields
    // without a column are compared with the "Very Low" record at the end of the loop.
    struct Expected
    {
        const char* name;
        int32_t pixelLights, shadows, resolution, cascades;
        float distance;
        int32_t shadowmask, blendWeights, textureQuality, anisotropic, antiAliasing, vSync;
        bool softParticles, softVegetation, reflectionProbes, billboards;
        float lodBias;
        int32_t raycastBudget;
    };
    // Row order must match the level numbers, because the loop uses i both as the row and as the
    // index into GetLevels().
    const Expected expected[] = {
        {"Very Low", 0, 0, 0, 1, 15.0f, 0, 1, 1, 0, 0, 0, false, false, false, false, 0.3f, 4},
        {"Low", 0, 0, 0, 1, 20.0f, 0, 2, 0, 0, 0, 0, false, false, false, false, 0.4f, 16},
        {"Medium", 1, 1, 0, 1, 20.0f, 0, 2, 0, 1, 0, 1, false, false, false, false, 0.7f, 64},
        {"High", 2, 2, 1, 2, 40.0f, 1, 2, 0, 1, 0, 1, false, true, true, true, 1.0f, 256},
        {"Very High", 3, 2, 2, 2, 70.0f, 1, 4, 0, 2, 2, 1, true, true, true, true, 1.5f, 1024},
        {"Ultra", 4, 2, 2, 4, 150.0f, 1, 4, 0, 2, 2, 1, true, true, true, true, 2.0f, 4096},
    };
    m_Settings->Reset();
    // A fatal check, since the loop below indexes six levels without looking at the size again.
    ASSERT_EQ(m_Settings->GetLevels().size(), 6u);
    EXPECT_EQ(m_Settings->GetCurrentIndex(), kQualityUltra);
    const QualitySetting veryLow;
    for (size_t i = 0; i < std::size(expected); ++i)
    {
        const Expected& e = expected[i];
        const QualitySetting& q = m_Settings->GetLevels()[i];
        SCOPED_TRACE(e.name);
        EXPECT_STREQ(q.name.c_str(), e.name);
        EXPECT_EQ(q.pixelLightCount, e.pixelLights);
        EXPECT_EQ(q.shadows, e.shadows);
        EXPECT_EQ(q.shadowResolution, e.resolution);
        EXPECT_EQ(q.shadowCascades, e.cascades);
        EXPECT_FLOAT_EQ(q.shadowDistance, e.distance);
        EXPECT_EQ(q.shadowmaskMode, e.shadowmask);
        EXPECT_EQ(q.blendWeights, e.blendWeights);
        EXPECT_EQ(q.textureQuality, e.textureQuality);
        EXPECT_EQ(q.anisotropicTextures, e.anisotropic);
        EXPECT_EQ(q.antiAliasing, e.antiAliasing);
        EXPECT_EQ(q.vSyncCount, e.vSync);
        EXPECT_EQ(q.softParticles, e.softParticles);
        EXPECT_EQ(q.softVegetation, e.softVegetation);
        EXPECT_EQ(q.realtimeReflectionProbes, e.reflectionProbes);
        EXPECT_EQ(q.billboardsFaceCameraPosition, e.billboards);
        EXPECT_FLOAT_EQ(q.lodBias, e.lodBias);
        EXPECT_EQ(q.particleRaycastBudget, e.raycastBudget);
        // Every other field keeps the "Very Low" record's value.
        QualitySetting rest = q;
        // Overwriting each tabled field with the "Very Low" value leaves only the untabled ones
        // able to differ. A field that gets its own column in the table must also be reset here,
        // or the byte comparison fails for levels where it varies.
        rest.name = veryLow.name;
        rest.pixelLightCount = veryLow.pixelLightCount;
        rest.shadows = veryLow.shadows;
        rest.shadowResolution = veryLow.shadowResolution;
        rest.shadowCascades = veryLow.shadowCascades;
        rest.shadowDistance = veryLow.shadowDistance;
        rest.shadowmaskMode = veryLow.shadowmaskMode;
        rest.blendWeights = veryLow.blendWeights;
        rest.textureQuality = veryLow.textureQuality;
        rest.anisotropicTextures = veryLow.anisotropicTextures;
        rest.antiAliasing = veryLow.antiAliasing;
        rest.vSyncCount = veryLow.vSyncCount;
        rest.softParticles = rest.softVegetation = rest.realtimeReflectionProbes = false;
        rest.billboardsFaceCameraPosition = false;
        rest.lodBias = veryLow.lodBias;
        rest.particleRaycastBudget = veryLow.particleRaycastBudget;
        // LevelBytes appends, so each record needs its own empty buffer. Comparing the serialized
        // form checks all remaining fields at once and bit for bit, with floats included, but it
        // sees only fields that LevelBytes writes.
        ExpectedBytes restBytes, veryLowBytes;
        EXPECT_EQ(LevelBytes(restBytes, rest).Get(), LevelBytes(veryLowBytes, veryLow).Get());
    }
}

TEST_F(QualitySettingsTest, DefaultLevelOutsideTheSixIsAnErrorAnsweringVeryLow)
{
    // The capture has to exist before the call that logs.
    LogCapture log;
    // Valid level numbers run from 0 to 5, so 6 is the first one past the end. The call still
    // returns a usable record.
    const QualitySetting q = MakeDefaultQualitySetting(6);
    EXPECT_TRUE(log.Contains("Default quality level 6 is out of range"));
    EXPECT_STREQ(q.name.c_str(), "Very Low");
    EXPECT_EQ(q.particleRaycastBudget, 4);
}

// An object with no levels has nothing for the current index to point at. The pass therefore adds
// one level, and index 0 becomes valid. "High" sits at index 0 here, not at kQualityHigh.
TEST_F(QualitySettingsTest, ConsistencyGivesAnEmptyListOneHighLevel)
{
    m_Settings->CheckConsistency();
    ASSERT_EQ(m_Settings->GetLevels().size(), 1u);
    EXPECT_STREQ(m_Settings->GetLevels()[0].name.c_str(), "High");
    EXPECT_EQ(m_Settings->GetLevels()[0].particleRaycastBudget, 256);
    EXPECT_EQ(m_Settings->GetCurrentIndex(), 0);
}

// SetLevels runs the consistency pass itself, so each case stores a bad value and then reads back
// the corrected one without calling CheckConsistency.
TEST_F(QualitySettingsTest, ConsistencyClampsEveryLevelAndTheCurrentIndex)
{
    struct Case
    {
        int32_t stored;
        int32_t expected;
    };
    // Anti-aliasing goes down to the nearest of 0, 2, 4 and 8: 3 becomes 2, 7 becomes 4, 16
    // becomes 8, and 1 or a negative value becomes 0. Values already in the set stay.
    const Case antiAliasing[] = {{3, 2}, {5, 4}, {16, 8}, {1, 0}, {-2, 0}, {2, 2}, {4, 4}, {7, 4}, {8, 8}};
    // Same rounding down, but within 1, 2 and 4, so the floor is 1 and not 0: 0 and -1 become 1, 3
    // becomes 2, 5 becomes 4. Shadow cascades and blend weights share this rule, which is why one
    // table serves both.
    const Case oneTwoOrFour[] = {{3, 2}, {0, 1}, {-1, 1}, {5, 4}, {1, 1}, {2, 2}, {4, 4}};
    for (const Case& c : antiAliasing)
    {
        SCOPED_TRACE(c.stored);
        dynamic_array<QualitySetting> levels = Levels({kQualityLow});
        levels[0].antiAliasing = c.stored;
        m_Settings->SetLevels(levels, 0);
        EXPECT_EQ(m_Settings->GetCurrent().antiAliasing, c.expected);
    }
    for (const Case& c : oneTwoOrFour)
    {
        SCOPED_TRACE(c.stored);
        dynamic_array<QualitySetting> levels = Levels({kQualityLow});
        levels[0].shadowCascades = c.stored;
        levels[0].blendWeights = c.stored;
        m_Settings->SetLevels(levels, 0);
        EXPECT_EQ(m_Settings->GetCurrent().shadowCascades, c.expected);
        EXPECT_EQ(m_Settings->GetCurrent().blendWeights, c.expected);
    }

    dynamic_array<QualitySetting> levels = Levels({kQualityLow, kQualityHigh});
    // low and high are references into the local list, so nothing may be added to it while they
    // are in use.
    QualitySetting& low = levels[0];
    low.pixelLightCount = -1;
    low.shadows = 3;
    low.shadowResolution = 4;
    low.shadowProjection = -1;
    low.shadowDistance = -2.0f;
    low.shadowNearPlaneOffset = -1.0f;
    low.textureQuality = 11;
    low.anisotropicTextures = 3;
    low.vSyncCount = 5;
    // The LOD bias has a small positive floor instead of zero: 0 is raised to 0.01, while the
    // second level's 0.01 lies exactly on the limit and stays.
    low.lodBias = 0.0f;
    low.maximumLODLevel = 8;
    low.streamingMipmapsMemoryBudget = 5000.0f;
    low.streamingMipmapsRenderersPerFrame = 0;
    low.streamingMipmapsMaxLevelReduction = 0;
    low.streamingMipmapsMaxFileIORequests = 0;
    // The second level pushes several fields past the opposite limit from the first. The maximum
    // LOD level is tried with 8 and -1 (giving 7 and 0), the memory budget with 5000 and -1 (4096
    // and 0), and the level reduction with 0 and 9 (1 and 7).
    QualitySetting& high = levels[1];
    high.lodBias = 0.01f;
    high.maximumLODLevel = -1;
    high.streamingMipmapsMemoryBudget = -1.0f;
    high.streamingMipmapsMaxLevelReduction = 9;
    // Index 7 is past a list of two and is brought down to the last level, 1.
    m_Settings->SetLevels(levels, 7);

    EXPECT_EQ(m_Settings->GetCurrentIndex(), 1);
    // l and h refer to levels inside the settings object, so they are read only before the next
    // SetLevels replaces that list.
    const QualitySetting& l = m_Settings->GetLevels()[0];
    EXPECT_EQ(l.pixelLightCount, 0);
    EXPECT_EQ(l.shadows, 2);
    EXPECT_EQ(l.shadowResolution, 3);
    EXPECT_EQ(l.shadowProjection, 0);
    EXPECT_FLOAT_EQ(l.shadowDistance, 0.0f);
    EXPECT_FLOAT_EQ(l.shadowNearPlaneOffset, 0.0f);
    EXPECT_EQ(l.textureQuality, 10);
    EXPECT_EQ(l.anisotropicTextures, 2);
    EXPECT_EQ(l.vSyncCount, 4);
    EXPECT_FLOAT_EQ(l.lodBias, 0.01f);
    EXPECT_EQ(l.maximumLODLevel, 7);
    EXPECT_FLOAT_EQ(l.streamingMipmapsMemoryBudget, 4096.0f);
    EXPECT_EQ(l.streamingMipmapsRenderersPerFrame, 1);
    EXPECT_EQ(l.streamingMipmapsMaxLevelReduction, 1);
    EXPECT_EQ(l.streamingMipmapsMaxFileIORequests, 1);
    const QualitySetting& h = m_Settings->GetLevels()[1];
    EXPECT_FLOAT_EQ(h.lodBias, 0.01f);
    EXPECT_EQ(h.maximumLODLevel, 0);
    EXPECT_FLOAT_EQ(h.streamingMipmapsMemoryBudget, 0.0f);
    EXPECT_EQ(h.streamingMipmapsMaxLevelReduction, 7);

    // A negative index goes to the first level.
    m_Settings->SetLevels(levels, -4);
    EXPECT_EQ(m_Settings->GetCurrentIndex(), 0);
}

TEST_F(QualitySettingsTest, BinaryFormIsByteExactAndReadsBack)
{
    const QualitySetting veryLow;
    // The smallest form: index 0, count 0 and stripped level 0, with no record between them.
    EXPECT_EQ(QualitySettingsBytes(0, {}, 0), WriteObjectBytes(*m_Settings, kNoTransferFlags));

    // The second level gets values that differ from its defaults, so the read-back below can tell
    // a restored record from a freshly made one.
    dynamic_array<QualitySetting> levels = Levels({kQualityVeryLow, kQualityVeryHigh});
    levels[1].name = "Phone";
    levels[1].streamingMipmapsActive = true;
    levels[1].resolutionScalingFixedDPIFactor = 0.75f;
    m_Settings->SetLevels(levels, 1);
    m_Settings->SetStrippedMaximumLODLevel(2);
    const std::vector<uint8_t> written = WriteObjectBytes(*m_Settings, kNoTransferFlags);
    EXPECT_EQ(written, QualitySettingsBytes(1, {levels[0], levels[1]}, 2));
    // The first level's record, spelled out: the stored order moves vSyncCount and particleRaycastBudget.
    ExpectedBytes veryLowBytes;
    // These literals do not pass through LevelBytes, so a mistake in that helper cannot hide by
    // appearing on both sides of the comparison.
    veryLowBytes.String("Very Low").Int(0).Int(0).Int(0).Int(1).Int(1).Floats({15.0f, 3.0f, 1.0f / 3.0f});
    veryLowBytes.Floats({0.06666667f, 0.2f, 0.46666667f}).Int(0).Int(1).Int(1).Int(0).Int(0);
    veryLowBytes.UInt8(0).UInt8(0).UInt8(0).UInt8(0).Int(0).Float(0.3f).Int(0).UInt8(0).UInt8(1).Align();
    // After the four streaming numbers come the raycast budget 4, the upload time slice 2 and the
    // upload buffer size 4, then the DPI factor.
    veryLowBytes.Float(512.0f).Int(512).Int(2).Int(1024).Int(4).Int(2).Int(4).Float(1.0f);
    const std::vector<uint8_t>& record = veryLowBytes.Get();
    // The first record starts at byte 8, after the 4-byte current index and the 4-byte level
    // count.
    EXPECT_EQ(std::vector<uint8_t>(written.begin() + 8, written.begin() + 8 + record.size()), record);

    SettingsTestObject<QualitySettings> copy;
    // The number of bytes consumed must equal the number written, so a read that stops early fails
    // even if the fields checked below look right.
    EXPECT_EQ(ReadObjectBytes(*copy, written, kNoTransferFlags), written.size());
    ASSERT_EQ(copy->GetLevels().size(), 2u);
    EXPECT_EQ(copy->GetCurrentIndex(), 1);
    EXPECT_STREQ(copy->GetCurrent().name.c_str(), "Phone");
    EXPECT_TRUE(copy->GetCurrent().streamingMipmapsActive);
    EXPECT_FLOAT_EQ(copy->GetCurrent().resolutionScalingFixedDPIFactor, 0.75f);
    EXPECT_EQ(copy->GetStrippedMaximumLODLevel(), 2);
    // Writing the copy again covers the fields that are not compared one by one.
    EXPECT_EQ(WriteObjectBytes(*copy, kNoTransferFlags), written);
}

// Each line gives depth, field name, type, byte size (-1 where there is no fixed size), flags in
// hexadecimal and version. The object is at version 5 and the level record at version 2, which are
// the numbers older stored data is told apart by.
TEST_F(QualitySettingsTest, TypeTreeDescribesTheListAndTheRecordInStoredOrder)
{
    const std::vector<std::string> lines = DescribeTypeTree(*m_Settings, kNoTransferFlags);
    // The list is empty in this object, yet the tree still describes its element type below the
    // data line.
    std::vector<std::string> expected = {
        "0 Base QualitySettings -1 8000 v5",
        "1 m_CurrentQuality int 4 0 v1",
        "1 m_QualitySettings vector -1 8000 v1",
        "2 Array Array -1 c000 v1",
        "3 size int 4 0 v1",
        "3 data QualitySetting -1 8000 v2",
        "4 name string -1 8000 v1",
        "5 Array Array -1 4001 v1",
        "6 size int 4 1 v1",
        "6 data char 1 1 v1",
    };
    // Runs of fields with the same type, flags and version are built from their names. The names
    // must stay in stored order, because the final comparison goes line by line.
    for (const char* field : {"pixelLightCount", "shadows", "shadowResolution", "shadowProjection", "shadowCascades"})
        expected.push_back(std::string("4 ") + field + " int 4 0 v1");
    for (const char* field : {"shadowDistance", "shadowNearPlaneOffset", "shadowCascade2Split"})
        expected.push_back(std::string("4 ") + field + " float 4 0 v1");
    expected.insert(expected.end(), {"4 shadowCascade4Split Vector3f 12 200000 v1", "5 x float 4 200000 v1",
                                     "5 y float 4 200000 v1", "5 z float 4 200000 v1"});
    for (const char* field : {"shadowmaskMode", "blendWeights", "textureQuality", "anisotropicTextures", "antiAliasing"})
        expected.push_back(std::string("4 ") + field + " int 4 0 v1");
    // The two bools with flags 4000 are the ones after which LevelBytes calls Align.
    expected.insert(expected.end(),
                    {"4 softParticles bool 1 0 v1", "4 softVegetation bool 1 1 v1", "4 realtimeReflectionProbes bool 1 0 v1",
                     "4 billboardsFaceCameraPosition bool 1 4000 v1", "4 vSyncCount int 4 0 v1", "4 lodBias float 4 0 v1",
                     "4 maximumLODLevel int 4 0 v1", "4 streamingMipmapsActive bool 1 0 v1",
                     "4 streamingMipmapsAddAllCameras bool 1 4000 v1", "4 streamingMipmapsMemoryBudget float 4 0 v1"});
    for (const char* field :
         {"streamingMipmapsRenderersPerFrame", "streamingMipmapsMaxLevelReduction", "streamingMipmapsMaxFileIORequests",
          "particleRaycastBudget", "asyncUploadTimeSlice", "asyncUploadBufferSize"})
        expected.push_back(std::string("4 ") + field + " int 4 0 v1");
    expected.insert(expected.end(), {"4 resolutionScalingFixedDPIFactor float 4 0 v1", "1 m_StrippedMaximumLODLevel int 4 0 v1"});
    EXPECT_EQ(lines, expected);
}

TEST_F(QualitySettingsTest, TypeTreeReadOfCurrentDataEqualsTheBinaryRead)
{
    m_Settings->Reset();
    m_Settings->SetStrippedMaximumLODLevel(1);
    // Reset makes "Ultra" current, so this changes that level from 150 to 33. Together with the
    // stripped level of 1, it gives the copy something that neither a new object nor Reset would
    // hold.
    m_Settings->SetShadowDistance(33.0f);
    SettingsTestObject<QualitySettings> copy;
    ReadFromStoredLayout(*m_Settings, *copy);
    EXPECT_EQ(WriteObjectBytes(*copy, kNoTransferFlags), WriteObjectBytes(*m_Settings, kNoTransferFlags));
}

namespace
{
// A level record as version 1 data stores it: no name, a few of today's fields.
struct FormerQualitySetting
{
    int32_t pixelLightCount = 0;
    int32_t shadowProjection = 1;
    // 0.5 is not the LOD bias of any default level, so finding it after a load proves that the
    // value came from the stored record.
    float lodBias = 0.5f;

    // Reports the same type name as today's record, so the data differs from the current form in
    // version and fields, not in type.
    static const char* GetTypeString() { return "QualitySetting"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(pixelLightCount, "pixelLightCount");
        transfer.Transfer(shadowProjection, "shadowProjection");
        transfer.Transfer(lodBias, "lodBias");
    }
};

// Quality settings of version 1 or 2: six named records.
struct NamedRecordsQualitySettings
{
    // Set by the test, so that one struct can stand for both old versions.
    int32_t version = 1;
    FormerQualitySetting records[6];

    static const char* GetTypeString() { return "QualitySettings"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        // The names are field names, not level names: the record stored as "Fastest" becomes the
        // level at index 0, and "Fantastic" the one at index 5.
        const char* const names[] = {"Fastest", "Fast", "Simple", "Good", "Beautiful", "Fantastic"};
        for (int i = 0; i < 6; ++i)
            transfer.Transfer(records[i], names[i]);
    }
};

// Quality settings of version 3 or 4: today's list with the former per-platform defaults.
struct PerPlatformDefaultQualitySettings
{
    int32_t version = 3;
    // Differs from the mobile default below, so the resulting index shows which of the two a load
    // used.
    int32_t currentQuality = 0;
    dynamic_array<QualitySetting> levels{kMemTempAlloc};
    // The three defaults are all different. Taking the wrong one would give index 4 or 5 in a
    // six-level list, or 3 after clamping in a four-level list, but never the expected 1.
    int32_t standaloneQuality = 4;
    int32_t mobileQuality = 1;
    int32_t editorQuality = 5;

    static const char* GetTypeString() { return "QualitySettings"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(currentQuality, "m_CurrentQuality");
        transfer.Transfer(levels, "m_QualitySettings");
        transfer.Transfer(standaloneQuality, "m_DefaultStandaloneQuality");
        transfer.Transfer(mobileQuality, "m_DefaultMobileQuality");
        transfer.Transfer(editorQuality, "m_EditorQuality");
    }
};
} // namespace

TEST_F(QualitySettingsTest, Version1DataRebuildsTheSixLevelsWithDefaultNamesAndCloseFitShadows)
{
    for (int32_t version : {1, 2})
    {
        SCOPED_TRACE(version);
        NamedRecordsQualitySettings stored;
        stored.version = version;
        // The values 10 to 15 match no default level, and each record has its own, so a swapped or
        // skipped record shows up.
        for (int i = 0; i < 6; ++i)
            stored.records[i].pixelLightCount = 10 + i;
        SettingsTestObject<QualitySettings> settings;
        ReadFromStoredLayout(stored, *settings);

        ASSERT_EQ(settings->GetLevels().size(), 6u);
        const char* const names[] = {"Very Low", "Low", "Medium", "High", "Very High", "Ultra"};
        for (int i = 0; i < 6; ++i)
        {
            const QualitySetting& level = settings->GetLevels()[static_cast<size_t>(i)];
            EXPECT_STREQ(level.name.c_str(), names[i]);
            EXPECT_EQ(level.pixelLightCount, 10 + i);
            EXPECT_FLOAT_EQ(level.lodBias, 0.5f);
            // Both versions store a projection of 1. Loading version 1 replaces it with 0, while
            // version 2 keeps the stored value.
            EXPECT_EQ(level.shadowProjection, version == 1 ? 0 : 1);
            // Fields the old records lack keep the default level's value.
            EXPECT_EQ(level.particleRaycastBudget, MakeDefaultQualitySetting(i).particleRaycastBudget);
        }
        // Without a stored mobile default the current level is "Medium".
        EXPECT_EQ(settings->GetCurrentIndex(), kQualityMedium);
    }
}

TEST_F(QualitySettingsTest, Version3DataTakesTheMobileDefaultAndNamesASixLevelList)
{
    struct Case
    {
        int32_t version;
        size_t levelCount;
        int32_t expectedCurrent;
        bool expectDefaultNames;
    };
    // With version 3 the mobile default 1 becomes the current index, and a list of exactly six
    // levels is renamed. Four levels keep their names. Version 4 keeps both its stored index 0 and
    // its names.
    const Case cases[] = {{3, 6, 1, true}, {3, 4, 1, false}, {4, 6, 0, false}};
    for (const Case& c : cases)
    {
        // Packs both inputs into one number for the failure message: 306, 304 or 406.
        SCOPED_TRACE(c.version * 100 + static_cast<int>(c.levelCount));
        PerPlatformDefaultQualitySettings stored;
        stored.version = c.version;
        for (size_t i = 0; i < c.levelCount; ++i)
        {
            QualitySetting level;
            level.name = "Custom";
            level.pixelLightCount = static_cast<int32_t>(i);
            stored.levels.push_back(level);
        }
        SettingsTestObject<QualitySettings> settings;
        ReadFromStoredLayout(stored, *settings);
        ASSERT_EQ(settings->GetLevels().size(), c.levelCount);
        EXPECT_EQ(settings->GetCurrentIndex(), c.expectedCurrent);
        EXPECT_STREQ(settings->GetLevels()[0].name.c_str(), c.expectDefaultNames ? "Very Low" : "Custom");
        EXPECT_STREQ(settings->GetLevels()[c.levelCount - 1].name.c_str(), c.expectDefaultNames ? "Ultra" : "Custom");
        // The last level keeps its stored pixel light count, so renaming a list does not swap its
        // records for the defaults.
        EXPECT_EQ(settings->GetLevels()[c.levelCount - 1].pixelLightCount, static_cast<int32_t>(c.levelCount - 1));
    }
}

TEST_F(QualitySettingsTest, AwakeTakesTheStoredPreferenceClampedToTheLevels)
{
    struct Case
    {
        int32_t preference;
        int32_t expected;
    };
    // Reset leaves index 5 current, so the rows expecting 0 and 2 are the ones that show the
    // preference replacing it. Out of range, 9 goes to 5 and -3 goes to 0.
    const Case cases[] = {{9, 5}, {-3, 0}, {2, 2}, {5, 5}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.preference);
        m_Settings->Reset();
        PlayerPrefsSetInt(core::string(QualitySettings::kQualityPreferenceKey), c.preference);
        m_Settings->AwakeAfterLoad(0);
        EXPECT_EQ(m_Settings->GetCurrentIndex(), c.expected);
    }

    // A record that holds no integer counts as none: the held level stays, clamped to the list.
    PlayerPrefsSetString(core::string(QualitySettings::kQualityPreferenceKey), core::string("High"));
    // The key now holds text, so index 1 set here must survive the awake call.
    m_Settings->SetLevels(Levels({kQualityLow, kQualityMedium, kQualityHigh}), 1);
    m_Settings->AwakeAfterLoad(0);
    EXPECT_EQ(m_Settings->GetCurrentIndex(), 1);
    // Stored index 7 with only two records ends as 1 after awake, again with no integer preference
    // to override it.
    const std::vector<uint8_t> outOfRange = QualitySettingsBytes(7, {QualitySetting(), QualitySetting()}, 0);
    ReadObjectBytes(*m_Settings, outOfRange, kNoTransferFlags);
    m_Settings->AwakeAfterLoad(0);
    EXPECT_EQ(m_Settings->GetCurrentIndex(), 1);
}

// The applier is a plain function pointer and cannot carry state, so the names it receives are
// collected in this global. Copying the name avoids keeping a reference to the level after the
// call.
std::vector<std::string> s_AppliedLevels;
void RecordAppliedLevel(const QualitySetting& level)
{
    s_AppliedLevels.push_back(level.name.c_str());
}

TEST_F(QualitySettingsTest, AwakeAppliesTheChosenLevel)
{
    // Global state outlives a test, so it is emptied before use.
    s_AppliedLevels.clear();
    m_Settings->Reset();
    m_Settings->AwakeAfterLoad(0); // no applier installed: nothing to hand the level to
    SetQualityLevelApplier(&RecordAppliedLevel);
    PlayerPrefsSetInt(core::string(QualitySettings::kQualityPreferenceKey), 2);
    m_Settings->AwakeAfterLoad(0);
    // Awake has already applied the level once; this explicit call applies it again, which gives
    // the two "Medium" entries expected below.
    m_Settings->ApplySettings();
    // The applier is removed here because TearDown resets only the preference reader. Left
    // installed, it would go on recording in later tests that wake a settings object.
    SetQualityLevelApplier(nullptr);
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ(s_AppliedLevels, (std::vector<std::string>{"Medium", "Medium"}));
}

TEST_F(QualitySettingsTest, AwakeOfStoredDataWithoutLevelsGivesOneHighLevel)
{
    // Neither the preference 3 nor the stored index 4 fits the single level that awake adds, so
    // the current index ends at 0.
    PlayerPrefsSetInt(core::string(QualitySettings::kQualityPreferenceKey), 3);
    ReadObjectBytes(*m_Settings, QualitySettingsBytes(4, {}, 0), kNoTransferFlags);
    m_Settings->AwakeAfterLoad(0);
    ASSERT_EQ(m_Settings->GetLevels().size(), 1u);
    EXPECT_EQ(m_Settings->GetCurrentIndex(), 0);
    EXPECT_STREQ(m_Settings->GetCurrent().name.c_str(), "High");
    EXPECT_FLOAT_EQ(m_Settings->GetShadowDistance(), 40.0f);
}

TEST_F(QualitySettingsTest, ShadowDistanceSetterStoresNoNegativeDistance)
{
    m_Settings->Reset();
    m_Settings->SetShadowDistance(-5.0f);
    EXPECT_FLOAT_EQ(m_Settings->GetShadowDistance(), 0.0f);
    m_Settings->SetShadowDistance(25.0f);
    EXPECT_FLOAT_EQ(m_Settings->GetShadowDistance(), 25.0f);
    // The setter changes only the current level, "Ultra" after Reset; "High" keeps its default of
    // 40.
    EXPECT_FLOAT_EQ(m_Settings->GetLevels()[kQualityUltra].shadowDistance, 25.0f);
    EXPECT_FLOAT_EQ(m_Settings->GetLevels()[kQualityHigh].shadowDistance, 40.0f);
}

TEST_F(QualitySettingsTest, VSyncSetterRunsTheConsistencyPassOnlyOnAChange)
{
    // Stored data is not clamped when read: an anti-aliasing value of 3 stays until a consistency pass.
    QualitySetting level;
    level.antiAliasing = 3;
    level.vSyncCount = 1;
    // The record is read from bytes because SetLevels would turn the 3 into 2 at once and leave
    // nothing to observe.
    ReadObjectBytes(*m_Settings, QualitySettingsBytes(0, {level}, 0), kNoTransferFlags);
    // 1 is already the stored value, so no pass runs and the anti-aliasing value stays at 3.
    m_Settings->SetVSyncCount(1);
    EXPECT_EQ(m_Settings->GetCurrent().antiAliasing, 3);
    // A different value starts the pass, which clamps 7 to 4 and also rounds the anti-aliasing
    // value of the same level down to 2.
    m_Settings->SetVSyncCount(7);
    EXPECT_EQ(m_Settings->GetCurrent().vSyncCount, 4);
    EXPECT_EQ(m_Settings->GetCurrent().antiAliasing, 2);
    m_Settings->SetVSyncCount(0);
    EXPECT_EQ(m_Settings->GetCurrent().vSyncCount, 0);
}

TEST_F(QualitySettingsTest, GameLevelsReplaceTheDefaults)
{
    m_Settings->Reset();
    // The new list replaces the six levels instead of extending them, and the requested index 5 is
    // clamped against the new size, giving 1.
    m_Settings->SetLevels(Levels({kQualityLow, kQualityMedium}), 5);
    ASSERT_EQ(m_Settings->GetLevels().size(), 2u);
    EXPECT_STREQ(m_Settings->GetLevels()[0].name.c_str(), "Low");
    EXPECT_EQ(m_Settings->GetCurrentIndex(), 1);
    EXPECT_STREQ(m_Settings->GetCurrent().name.c_str(), "Medium");
}

TEST(QualitySettingsManager, IsRegisteredForItsManagerSlot)
{
    EXPECT_EQ(GetManagerTable().types[kManagerQualitySettings], TypeOf<QualitySettings>());
    EXPECT_EQ(TypeOf<QualitySettings>()->persistentTypeID, 47);
    // Expects an empty slot, so any test that registers a settings object in this process has to
    // clear it again.
    EXPECT_EQ(GetQualitySettingsPtr(), nullptr);
    SettingsTestObject<QualitySettings> settings;
    SetManagerInTable(kManagerQualitySettings, &*settings);
    EXPECT_EQ(&GetQualitySettings(), &*settings);
    // The table holds a bare pointer to a local object. The slot is cleared before that object is
    // destroyed at the end of the test, or the table would point at freed memory.
    SetManagerInTable(kManagerQualitySettings, nullptr);
}
