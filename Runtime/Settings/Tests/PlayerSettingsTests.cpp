// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/BaseClasses/Tests/BinaryTransferTestSupport.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Serialize/Transfer/SerializeEngineTypes.h"
#include "Runtime/Serialize/Transfer/SerializeMath.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Settings/Tests/SettingsTestObject.h"
#include "Runtime/Settings/Tests/StoredSettingsReader.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// The binary form of new player settings, field by field; `mtRenderingBakedByte` fills the padding byte after
// m_MTRendering that older data uses.
std::vector<uint8_t> DefaultPlayerSettingsBytes(uint8_t mtRenderingBakedByte = 0)
{
    // The calls follow the stored order exactly. Align fills up to the next four-byte boundary, so
    // three flag bytes followed by Align take four bytes, and nine take twelve.
    ExpectedBytes b;
    b.Int(0).Int(0).Int(0).Int(0);        // productGUID
    b.UInt8(0).UInt8(0).UInt8(0).Align(); // Android flags
    b.Int(4).Int(2).UInt8(0).Align();     // orientation, target device, on-demand resources
    b.Int(60);                            // accelerometer frequency
    b.String("").String("");              // company, product
    b.Reference(0).Floats({0.0f, 0.0f});  // cursor, hot spot
    // The default background colour is given as 8-bit channel values divided by 255, the same way
    // the floats are formed in the settings' colour tests.
    b.Floats({35.0f / 255.0f, 31.0f / 255.0f, 32.0f / 255.0f, 1.0f});
    b.UInt8(1).UInt8(1).Align();        // show splash screen, show logo
    b.Float(1.0f).Int(1).Int(1).Int(0); // opacity, animation, logo style, draw mode
    b.Floats({1.0f, 1.0f, 1.0f, 1.0f}); // zooms, aspects
    b.Floats({0.0f, 0.0f, 1.0f, 1.0f}).Floats({0.0f, 0.0f, 1.0f, 1.0f});
    b.Int(0);                                             // logos
    b.Reference(0).Reference(0).Reference(0);             // splash images
    b.Reference(0);                                       // holographic tracking loss screen
    b.Int(1024).Int(768).Int(960).Int(600).Int(0).Int(0); // sizes, stereo path, colour space
    // The flag and the extra byte are followed by two bytes of padding. With the default argument
    // 0 the result equals a flag with three bytes of ordinary padding, which is what the writer
    // produces.
    b.UInt8(1).UInt8(mtRenderingBakedByte).Align();       // multithreaded rendering
    // The list of stack trace types is its count 6 followed by six entries of 1.
    b.Int(6).Int(1).Int(1).Int(1).Int(1).Int(1).Int(1);   // stack trace types
    b.Int(-1).Int(-1).Int(0).Int(1);
    b.UInt8(1).UInt8(1).UInt8(1).UInt8(1).UInt8(1).UInt8(1).UInt8(1).UInt8(0).UInt8(0).Align();
    b.Int(0); // android blit type
    b.UInt8(1).UInt8(1).UInt8(0).UInt8(0).UInt8(0).UInt8(0).UInt8(0).Align();
    b.Int(0); // defer system gestures
    b.UInt8(0).UInt8(1).UInt8(1).UInt8(0).UInt8(0).UInt8(0).Align();
    b.String("public.app-category.games");
    b.UInt8(0).UInt8(0).UInt8(0).UInt8(0).UInt8(0).UInt8(0).UInt8(0).UInt8(1).UInt8(1).Align();
    b.Int(0).Int(1).Int(0); // graphics job mode, fullscreen mode, speech DB
    // Each of these flags is aligned on its own, so three flags take twelve bytes here instead of
    // sharing four.
    b.UInt8(0).Align().UInt8(0).Align().UInt8(0).Align();
    // Four flag bytes fill a four-byte unit, so the ints that follow start on a boundary without
    // an Align.
    b.UInt8(0).UInt8(0).UInt8(1).UInt8(0);                  // metal framebuffer only, 3DS flags
    b.Int(0).Int(0).Int(3).Int(0).Int(1).UInt8(0).Align();  // Xbox One
    b.Int(0).Int(0).Int(0).Int(0).UInt8(1).Align();         // threshold .. PSP2
    b.UInt8(0).UInt8(0).Align();                            // Vulkan
    b.UInt8(1).UInt8(1).UInt8(1).UInt8(1).UInt8(1).Align(); // aspect ratios
    b.String("1.0").Int(0);                                 // bundle version, preloaded assets
    b.Int(0).UInt8(0).Align();
    b.UInt8(1).UInt8(0).UInt8(1).Align().UInt8(0).Align();
    b.Int(0).Align().UInt8(0).Align();                         // VR: cardboard
    b.Int(0).UInt8(0).UInt8(0).UInt8(0).Align().Int(0).Int(1); // VR: daydream
    b.Int(1).UInt8(0).Align();                                 // VR: HoloLens
    b.UInt8(0).UInt8(0).Align();                               // VR: Oculus
    b.UInt8(0).Align();                                        // 360 stereo capture
    b.UInt8(0).Align().UInt8(0).Align();                       // protect graphics memory, HDR display
    // A new object already holds one colour gamut with value 0, so the list starts with the count
    // 1.
    b.Int(1).Int(0);                                           // colour gamuts
    b.Int(0).Int(0).Int(1).Float(2.1f);
    b.String("").String("").String("");
    // No Align follows the last flags, so the object ends directly behind the third byte. A read
    // that expected padding here would report a different length.
    b.UInt8(0).UInt8(0).UInt8(0);
    return b.Get();
}

class PlayerSettingsTest : public testing::Test
{
protected:
    // Constructed anew for every test, so changes made by one test do not reach another.
    SettingsTestObject<PlayerSettings> m_Settings;
};
} // namespace

TEST_F(PlayerSettingsTest, NewObjectHasTheProjectDefaults)
{
    const PlayerSettings& s = *m_Settings;
    EXPECT_EQ(s.defaultScreenOrientation, 4);
    EXPECT_EQ(s.defaultScreenWidth, 1024);
    EXPECT_EQ(s.defaultScreenHeight, 768);
    EXPECT_EQ(s.defaultScreenWidthWeb, 960);
    EXPECT_EQ(s.defaultScreenHeightWeb, 600);
    EXPECT_EQ(s.accelerometerFrequency, 60);
    EXPECT_TRUE(s.allowedAutorotateToPortrait);
    EXPECT_TRUE(s.allowedAutorotateToPortraitUpsideDown);
    EXPECT_TRUE(s.allowedAutorotateToLandscapeRight);
    EXPECT_TRUE(s.allowedAutorotateToLandscapeLeft);
    // One entry for each log type. CheckConsistency restores this length when a list is shorter or
    // longer.
    EXPECT_EQ(s.m_StackTraceTypes.size(), 6u);
    ASSERT_EQ(s.m_ColorGamuts.size(), 1u);
    EXPECT_EQ(s.m_ColorGamuts[0], 0);
    EXPECT_STREQ(s.bundleVersion.c_str(), "1.0");
    EXPECT_STREQ(s.macAppStoreCategory.c_str(), "public.app-category.games");
    EXPECT_FLOAT_EQ(s.androidMaxAspectRatio, 2.1f);
    EXPECT_EQ(s.vrSettings.daydream.maximumSupportedHeadTracking, 1);
    EXPECT_EQ(s.vrSettings.hololens.depthFormat, 1);
    // The splash screen settings refer back to the player settings that own them. Going to the
    // owner and back must end at the same object, which is why addresses are compared.
    EXPECT_EQ(&s.GetSplashScreen().GetOwner()->GetSplashScreen(), &s.GetSplashScreen());
}

TEST_F(PlayerSettingsTest, ResetRestoresDefaultsAfterChanges)
{
    PlayerSettings& s = *m_Settings;
    s.defaultScreenOrientation = 1;
    s.bundleVersion = "9.9";
    // The lists are changed in both directions: one is emptied and two have an element added.
    // Reset therefore has to rebuild their contents and cannot just append the defaults.
    s.m_StackTraceTypes.clear();
    s.preloadedAssets.push_back(PPtr<Object>(42));
    s.m_ColorGamuts.push_back(3);
    s.vrSettings.oculus.dashSupport = true;
    s.Reset();
    // The byte form shows every stored field, so a field that Reset forgets is found even if this
    // test does not change it by name, provided its value differs from the default.
    EXPECT_EQ(WriteObjectBytes(s, kNoTransferFlags), DefaultPlayerSettingsBytes());
}

TEST_F(PlayerSettingsTest, BinaryFormOfDefaultsIsByteExactAndReadsBack)
{
    const std::vector<uint8_t> expected = DefaultPlayerSettingsBytes();
    EXPECT_EQ(WriteObjectBytes(*m_Settings, kNoTransferFlags), expected);

    // The changes are spread from the start of the object to its last field, so a shift anywhere
    // in between would disturb a later value. The name has five characters and does not fill whole
    // four-byte units, which brings its padding into play.
    m_Settings->productName = "Stunt";
    m_Settings->cursorHotspot = Vector2f(3.0f, 4.0f);
    m_Settings->m_StackTraceTypes[2] = 2;
    m_Settings->preloadedAssets.push_back(PPtr<Object>(-12));
    m_Settings->GetSplashScreen().m_SplashScreenLogos.push_back({PPtr<Sprite>(-14), 3.5f});
    m_Settings->vrSettings.daydream.enableVideoLayer = true;
    m_Settings->disableOldInputManagerSupport = true;
    // 77 lies below the limit of 100 that CheckConsistency applies, so the value is valid as it
    // stands.
    m_Settings->xboxOnePresentImmediateThreshold = 77;
    const std::vector<uint8_t> written = WriteObjectBytes(*m_Settings, kNoTransferFlags);

    SettingsTestObject<PlayerSettings> copy;
    // The width starts out wrong in the copy. It can only become 1024 again if the read really
    // stores it, not because a new object has that default anyway.
    copy->defaultScreenWidth = 1;
    // Matching lengths show that reader and writer agree on every field and every padding byte.
    EXPECT_EQ(ReadObjectBytes(*copy, written, kNoTransferFlags), written.size());
    EXPECT_STREQ(copy->productName.c_str(), "Stunt");
    EXPECT_FLOAT_EQ(copy->cursorHotspot.y, 4.0f);
    EXPECT_EQ(copy->m_StackTraceTypes[2], 2);
    ASSERT_EQ(copy->preloadedAssets.size(), 1u);
    EXPECT_EQ(copy->preloadedAssets[0].GetInstanceID(), -12);
    ASSERT_EQ(copy->GetSplashScreen().m_SplashScreenLogos.size(), 1u);
    EXPECT_EQ(copy->GetSplashScreen().m_SplashScreenLogos[0].logo.GetInstanceID(), -14);
    EXPECT_TRUE(copy->vrSettings.daydream.enableVideoLayer);
    EXPECT_TRUE(copy->disableOldInputManagerSupport);
    EXPECT_EQ(copy->defaultScreenWidth, 1024);
    EXPECT_EQ(copy->xboxOnePresentImmediateThreshold, 77u);
    // The writer puts 0 into the byte that older data uses for this flag, so data written now
    // always reads back as not baked.
    EXPECT_FALSE(copy->GetMobileMTRenderingBaked());
    EXPECT_EQ(WriteObjectBytes(*copy, kNoTransferFlags), written);
}

TEST_F(PlayerSettingsTest, ReadersTakeTheBakedFlagFromThePaddingAndTheWriterLeavesItOut)
{
    // This data differs from the current form in one byte, the one right behind m_MTRendering. The
    // length is the same, so the read must consume it completely.
    EXPECT_EQ(ReadObjectBytes(*m_Settings, DefaultPlayerSettingsBytes(1), kNoTransferFlags),
              DefaultPlayerSettingsBytes(1).size());
    EXPECT_TRUE(m_Settings->GetMobileMTRenderingBaked());
    // The two flags have neighbouring bytes and are read separately. The rendering flag keeps its
    // own value of 1.
    EXPECT_TRUE(m_Settings->m_MTRendering);
    // The object holds the baked flag now, but writing stores 0 in its place. The flag is
    // therefore lost after one round of reading and writing, and the output equals that of new
    // settings.
    EXPECT_EQ(WriteObjectBytes(*m_Settings, kNoTransferFlags), DefaultPlayerSettingsBytes(0));
}

// The stack trace list is brought to six entries, the colour space into 0 to 1, the pixel density
// into 30 to 1000 and the threshold to at most 100.
TEST_F(PlayerSettingsTest, ConsistencyPassClampsAndResizes)
{
    struct Case
    {
        std::vector<int32_t> stackTraces;
        int32_t colorSpace;
        int32_t pixelDensity;
        uint32_t threshold;
        std::vector<int32_t> expectedStackTraces;
        int32_t expectedColorSpace;
        int32_t expectedPixelDensity;
        uint32_t expectedThreshold;
    };
    // In the first row four stack trace entries are filled up with 1, colour space 7 becomes 1,
    // density 0 becomes 30 and threshold 500 becomes 100. The second row cuts eight entries to six
    // and raises -3 to 0. Other rows use the limits themselves, such as 30, 1000 and 100, which
    // must stay.
    const Case cases[] = {
        {{2, 2, 0, 0}, 7, 0, 500, {2, 2, 0, 0, 1, 1}, 1, 30, 100},
        {{0, 1, 2, 0, 1, 2, 2, 2}, -3, 5000, 100, {0, 1, 2, 0, 1, 2}, 0, 1000, 100},
        {{}, 1, 30, 0, {1, 1, 1, 1, 1, 1}, 1, 30, 0},
        {{2, 2, 2, 2, 2, 2}, 0, 1000, 99, {2, 2, 2, 2, 2, 2}, 0, 1000, 99},
        {{0}, 0, 326, 0xFFFFFFFFu, {0, 1, 1, 1, 1, 1}, 0, 326, 100},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        SCOPED_TRACE(i);
        const Case& c = cases[i];
        PlayerSettings& s = *m_Settings;
        // Every case overwrites all four fields, so one object can serve for all of them. An empty
        // source list gives an empty range and leaves the whole list to be filled with 1.
        s.m_StackTraceTypes.assign(c.stackTraces.data(), c.stackTraces.data() + c.stackTraces.size());
        s.m_ActiveColorSpace = c.colorSpace;
        s.targetPixelDensity = c.pixelDensity;
        // The threshold is unsigned. The largest 32-bit value must count as far above 100 and not
        // as -1, which would pass an upper limit unchanged.
        s.xboxOnePresentImmediateThreshold = c.threshold;
        s.CheckConsistency();
        EXPECT_EQ(std::vector<int32_t>(s.m_StackTraceTypes.begin(), s.m_StackTraceTypes.end()), c.expectedStackTraces);
        EXPECT_EQ(s.m_ActiveColorSpace, c.expectedColorSpace);
        EXPECT_EQ(s.targetPixelDensity, c.expectedPixelDensity);
        EXPECT_EQ(s.xboxOnePresentImmediateThreshold, c.expectedThreshold);
    }
}

TEST_F(PlayerSettingsTest, RemappingVisitsTheCursorTheSplashReferencesTheTrackingLossScreenThenThePreloadedAssets)
{
    PlayerSettings& s = *m_Settings;
    // The IDs fall by two in the order in which the visit is expected, so a wrong order is easy to
    // see in the result.
    s.defaultCursor = PPtr<Texture2D>(-2);
    SplashScreenSettings& splash = s.GetSplashScreen();
    SplashScreenLogo logo{PPtr<Sprite>(-4), 2.0f};
    // Logos are a list of records, so the remapping has to reach the sprite inside each record,
    // not only direct members.
    splash.m_SplashScreenLogos.push_back(logo);
    splash.m_SplashScreenBackgroundLandscape = PPtr<Texture2D>(-6);
    splash.m_SplashScreenBackgroundPortrait = PPtr<Texture2D>(-8);
    splash.m_VirtualRealitySplashScreen = PPtr<Texture2D>(-10);
    s.m_HolographicTrackingLossScreen = PPtr<Texture2D>(-12);
    s.preloadedAssets.push_back(PPtr<Object>(-14));
    s.preloadedAssets.push_back(PPtr<Object>(-16));

    RecordingRemapFunctor functor;
    // Replaces the first reference, one in the middle and the last one. The others must be visited
    // too but keep their IDs.
    functor.remap = {{-2, -102}, {-12, -112}, {-16, -116}};
    RemapObject(s, functor, kNoTransferFlags, true);

    std::vector<InstanceID> seen;
    for (const auto& [id, flags] : functor.seen)
        seen.push_back(id);
    // This is also the order of the fields in the type tree: the cursor, the splash references in
    // line with the other fields, the tracking loss screen, and the preloaded assets much later.
    EXPECT_EQ(seen, (std::vector<InstanceID>{-2, -4, -6, -8, -10, -12, -14, -16}));
    EXPECT_EQ(s.defaultCursor.GetInstanceID(), -102);
    EXPECT_EQ(s.m_HolographicTrackingLossScreen.GetInstanceID(), -112);
    // -14 has no replacement and stays, while its neighbour in the same list changes. Replacement
    // works per element.
    EXPECT_EQ(s.preloadedAssets[0].GetInstanceID(), -14);
    EXPECT_EQ(s.preloadedAssets[1].GetInstanceID(), -116);
}

TEST_F(PlayerSettingsTest, TypeTreeListsTheFieldsInOrderWithTheSplashFieldsInline)
{
    const std::vector<std::string> lines = DescribeTypeTree(*m_Settings, kNoTransferFlags);
    ASSERT_FALSE(lines.empty());
    // Cuts the line before the size of -1, so that only depth, name and type are compared. The
    // version is checked separately.
    EXPECT_EQ(lines[0].substr(0, lines[0].find(" -1")), "0 Base PlayerSettings");
    EXPECT_NE(lines[0].find(" v15"), std::string::npos);

    // Depth-1 nodes: name and type, without byte size and flags.
    std::vector<std::string> fields;
    for (const std::string& line : lines)
    {
        if (line.rfind("1 ", 0) != 0)
            continue;
        // Names and types may contain spaces, as in "Prepare IOS For Recording bool" or
        // "xboxSpeechDB unsigned int", so the line cannot be split from the left. Stepping back
        // over three spaces from the end passes version, flags and size: "1 m_MTRendering bool 1
        // 4000 v1" becomes "m_MTRendering bool".
        const size_t sizeStart = line.find_last_of(' ', line.find_last_of(' ', line.find_last_of(' ') - 1) - 1);
        fields.push_back(line.substr(2, sizeStart - 2));
    }
    // Asserted, because the checks below index up to 121 and need all 122 entries.
    ASSERT_EQ(fields.size(), 122u);
    EXPECT_EQ(fields[0], "productGUID GUID");
    EXPECT_EQ(fields[10], "defaultCursor PPtr<Texture2D>");
    // The splash screen fields take the indices 12 to 28, between the hot spot and the tracking
    // loss screen. They appear at depth 1 like the player settings' own fields, with no node for
    // the splash screen settings around them.
    EXPECT_EQ(fields[11], "cursorHotspot Vector2f");
    EXPECT_EQ(fields[12], "m_SplashScreenBackgroundColor ColorRGBA");
    EXPECT_EQ(fields[25], "m_SplashScreenLogos vector");
    EXPECT_EQ(fields[28], "m_VirtualRealitySplashScreen PPtr<Texture2D>");
    EXPECT_EQ(fields[29], "m_HolographicTrackingLossScreen PPtr<Texture2D>");
    EXPECT_EQ(fields[36], "m_MTRendering bool");
    // The stack trace types follow m_MTRendering directly. The baked byte has no node between
    // them, because in the current layout it is only padding.
    EXPECT_EQ(fields[37], "m_StackTraceTypes vector");
    EXPECT_EQ(fields[57], "Prepare IOS For Recording bool");
    EXPECT_EQ(fields[58], "Force IOS Speakers When Recording bool");
    EXPECT_EQ(fields[78], "xboxSpeechDB unsigned int");
    EXPECT_EQ(fields[99], "m_SupportedAspectRatios AspectRatios");
    EXPECT_EQ(fields[101], "preloadedAssets vector");
    EXPECT_EQ(fields[108], "vrSettings VRSettings");
    EXPECT_EQ(fields[115], "androidMaxAspectRatio float");
    EXPECT_EQ(fields[121], "disableOldInputManagerSupport bool");

    // Answers the first line that starts with the given text, or an empty string if there is none.
    // The prefixes include the depth and end with a space, so a name that merely begins the same
    // way does not match.
    auto find = [&lines](const std::string& prefix) -> std::string
    {
        for (const std::string& line : lines)
        {
            if (line.rfind(prefix, 0) == 0)
                return line;
        }
        return "";
    };
    EXPECT_EQ(find("1 cursorHotspot "), "1 cursorHotspot Vector2f 8 200000 v1");
    EXPECT_EQ(find("1 m_MTRendering "), "1 m_MTRendering bool 1 4000 v1");
    EXPECT_EQ(find("1 disableOldInputManagerSupport "), "1 disableOldInputManagerSupport bool 1 0 v1");
    EXPECT_EQ(find("mobileMTRenderingBaked"), "");
    // The aspect ratio flags are stored under names that are no C++ identifiers. These strings are
    // part of the stored form and have to stay as they are.
    EXPECT_EQ(find("2 4:3 "), "2 4:3 bool 1 0 v1");
    EXPECT_EQ(find("2 Others "), "2 Others bool 1 4000 v1");
    // Only depth, name and type are compared here. The prefix has 19 characters, and its closing
    // space makes sure that the type name ends there.
    EXPECT_EQ(find("2 cardboard ").substr(0, 19), "2 cardboard Google ");
    EXPECT_EQ(find("2 daydream ").substr(0, 18), "2 daydream Google ");
    // A device without settings still has a node of its own, with size 0, so it takes no bytes in
    // the binary form.
    EXPECT_EQ(find("2 none "), "2 none DeviceNone 0 4000 v1");
    EXPECT_EQ(find("3 data PPtr<Object> "), "3 data PPtr<Object> 12 0 v1");
    // 16 bytes are the sprite reference with 12 and the duration with 4.
    EXPECT_EQ(find("3 data SplashScreenLogo "), "3 data SplashScreenLogo 16 8000 v1");
    EXPECT_EQ(find("4 logo "), "4 logo PPtr<Sprite> 12 0 v1");
    EXPECT_EQ(find("4 duration "), "4 duration float 4 4000 v1");
}

namespace
{
// Player settings as older data stores them: renamed fields under their old names, and a stored version.
struct OlderPlayerSettings
{
    int32_t version = 12;
    // The member values differ from what new player settings hold. After a read, each one shows
    // that its old name was found and did not just leave a default in place.
    ColorRGBAf background = SplashScreenSettings::kFormerDefaultBackgroundColor;
    core::string iPhoneBundleVersion = "2.5";
    bool overrideIPodMusic = true;
    bool enableHWStatistics = false;
    int32_t defaultWebScreenWidth = 640;
    int32_t defaultWebScreenHeight = 480;
    int32_t singlePassStereoRendering = 1;

    // The same type name as the real player settings, so the stored root carries the name that the
    // current type tree has.
    static const char* GetTypeString() { return "PlayerSettings"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // The version is a member, so a test can store the same fields as data of another version.
        transfer.SetVersion(version);
        transfer.Transfer(background, "m_SplashScreenBackgroundColor");
        transfer.Transfer(iPhoneBundleVersion, "iPhoneBundleVersion");
        transfer.Transfer(overrideIPodMusic, "Override IPod Music");
        transfer.Transfer(enableHWStatistics, "enableHWStatistics");
        // The two flags before it take two bytes. Aligning brings the ints that follow back to a
        // four-byte boundary.
        transfer.Align();
        transfer.Transfer(defaultWebScreenWidth, "defaultWebScreenWidth");
        transfer.Transfer(defaultWebScreenHeight, "defaultWebScreenHeight");
        transfer.Transfer(singlePassStereoRendering, "singlePassStereoRendering");
    }
};
} // namespace

// The stored names map to today's members: iPhoneBundleVersion to bundleVersion, "Override IPod
// Music" to muteOtherAudioSources, enableHWStatistics to submitAnalytics, the two web sizes to
// their renamed fields, and singlePassStereoRendering to m_StereoRenderingPath.
TEST_F(PlayerSettingsTest, TypeTreeReadFindsFieldsUnderTheirOlderNames)
{
    OlderPlayerSettings stored;
    ReadFromStoredLayout(stored, *m_Settings);
    const PlayerSettings& s = *m_Settings;
    EXPECT_STREQ(s.bundleVersion.c_str(), "2.5");
    EXPECT_TRUE(s.muteOtherAudioSources);
    EXPECT_FALSE(s.submitAnalytics);
    EXPECT_EQ(s.defaultScreenWidthWeb, 640);
    EXPECT_EQ(s.defaultScreenHeightWeb, 480);
    // The old field was named like a switch but is stored as an int, so its value 1 becomes
    // rendering path 1. New settings have path 0.
    EXPECT_EQ(s.m_StereoRenderingPath, 1);
    // Fields the stored layout lacks keep their values.
    EXPECT_EQ(s.defaultScreenWidth, 1024);
    EXPECT_EQ(s.accelerometerFrequency, 60);
    EXPECT_STREQ(s.macAppStoreCategory.c_str(), "public.app-category.games");
}

// The colour is replaced only if both conditions hold: the data has the older version and the
// colour is exactly the former default.
TEST_F(PlayerSettingsTest, TypeTreeReadUpgradesTheFormerDefaultBackgroundOfVersion12Data)
{
    struct Case
    {
        int32_t version;
        ColorRGBAf stored;
        ColorRGBAf expected;
    };
    const ColorRGBAf formerDefault = SplashScreenSettings::kFormerDefaultBackgroundColor;
    const ColorRGBAf otherBlue(34.0f / 255.0f, 44.0f / 255.0f, 55.0f / 255.0f, 1.0f);
    // The second row stores the former default with version 15. There it counts as a deliberate
    // choice and is kept. The third row has old data with a different colour, which must not be
    // touched either.
    const Case cases[] = {
        {12, formerDefault, SplashScreenSettings::kDefaultBackgroundColor},
        {15, formerDefault, formerDefault},
        {12, otherBlue, otherBlue},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.version);
        OlderPlayerSettings stored;
        stored.version = c.version;
        stored.background = c.stored;
        // The object is reused for all rows. That is possible because the background colour is
        // stored in every one and replaces the result of the row before.
        ReadFromStoredLayout(stored, *m_Settings);
        EXPECT_EQ(m_Settings->GetSplashScreen().m_SplashScreenBackgroundColor, c.expected);
    }
}

TEST_F(PlayerSettingsTest, TypeTreeReadOfCurrentDataEqualsTheBinaryRead)
{
    m_Settings->productName = "Stunt";
    m_Settings->m_ColorGamuts.push_back(3);
    m_Settings->vrSettings.daydream.minimumSupportedHeadTracking = 2;
    m_Settings->GetSplashScreen().m_SplashScreenLogos.push_back({PPtr<Sprite>(-14), 3.5f});
    SettingsTestObject<PlayerSettings> copy;
    // 1 is not the default of 60 that the source still holds, so the comparison fails if the type
    // tree read skips this field.
    copy->accelerometerFrequency = 1;
    ReadFromStoredLayout(*m_Settings, *copy);
    EXPECT_EQ(WriteObjectBytes(*copy, kNoTransferFlags), WriteObjectBytes(*m_Settings, kNoTransferFlags));
}

// The indices are 0 for portrait, 1 for portrait upside down, 2 for landscape right and 3 for
// landscape left. Callers pass plain numbers, so this order must not change.
TEST_F(PlayerSettingsTest, AutorotationIndicesNameTheFourOrientationFlags)
{
    PlayerSettings& s = *m_Settings;
    s.allowedAutorotateToPortrait = true;
    s.allowedAutorotateToPortraitUpsideDown = false;
    s.allowedAutorotateToLandscapeRight = true;
    s.allowedAutorotateToLandscapeLeft = false;
    const bool kExpected[] = {true, false, true, false};
    for (int index = 0; index < 4; ++index)
    {
        SCOPED_TRACE(index);
        EXPECT_EQ(s.IsAutorotationAllowed(index), kExpected[index]);
    }
    // The flags for 1 and 3 were off above. Turning them on shows that the answers follow the
    // flags and that these indices are not simply refused.
    s.allowedAutorotateToPortraitUpsideDown = true;
    s.allowedAutorotateToLandscapeLeft = true;
    EXPECT_TRUE(s.IsAutorotationAllowed(1));
    EXPECT_TRUE(s.IsAutorotationAllowed(3));
}

TEST_F(PlayerSettingsTest, AutorotationIndexOutOfRangeIsAnErrorAndNotAllowed)
{
    // 4 is the first index past the valid ones and -1 the last before them. New settings allow all
    // four orientations, so the answer false comes from the range check and not from a flag.
    for (int index : {4, -1})
    {
        SCOPED_TRACE(index);
        // A new capture for each index, so the message for 4 cannot satisfy the check for -1.
        LogCapture log;
        EXPECT_FALSE(m_Settings->IsAutorotationAllowed(index));
        EXPECT_TRUE(log.Contains("orientation out of range"));
    }
}

TEST_F(PlayerSettingsTest, AwakeAfterLoadMakesTheStackTraceTypesTheDefaultsUnlessForced)
{
    // The stack trace types belong to the whole process and not to the settings object, so they
    // are saved first and put back at the end for the tests that follow.
    StackTraceLogType saved[kLogTypeCount];
    for (int type = 0; type < kLogTypeCount; ++type)
        saved[type] = GetStackTraceLogType(static_cast<LogType>(type));
    // The forced mode must be in place before the settings are loaded, since the test is about
    // what loading does to a log type that is already forced.
    ForceStackTraceLogType(kLogTypeWarning, kStackTraceLogScriptOnly);

    m_Settings->m_StackTraceTypes.clear();
    // 0 stands for none, 1 for script only and 2 for full, as the expected values show. The third
    // entry is the one for warnings and asks for full.
    for (int32_t mode : {0, 0, 2, 2, 1, 1})
        m_Settings->m_StackTraceTypes.push_back(mode);
    m_Settings->AwakeAfterLoad(0);

    // Each entry follows the loaded list except the third: the settings ask for full there, but
    // the forced script-only mode wins.
    const StackTraceLogType kExpected[] = {kStackTraceLogNone, kStackTraceLogNone,       kStackTraceLogScriptOnly,
                                           kStackTraceLogFull, kStackTraceLogScriptOnly, kStackTraceLogScriptOnly};
    // Stops the build if a log type is added without an expected value, before the loop below
    // could index past the end of the array.
    static_assert(std::size(kExpected) == kLogTypeCount);
    for (int type = 0; type < kLogTypeCount; ++type)
    {
        SCOPED_TRACE(type);
        EXPECT_EQ(GetStackTraceLogType(static_cast<LogType>(type)), kExpected[type]);
    }

    // -1 lifts the forced mode. This happens before the saved values are restored, because a
    // forced mode takes precedence over the one that is set.
    ForceStackTraceLogType(kLogTypeWarning, -1);
    for (int type = 0; type < kLogTypeCount; ++type)
        SetStackTraceLogTypeFor(static_cast<LogType>(type), saved[type]);
}

TEST_F(PlayerSettingsTest, ActiveColorSpaceIsThatOfTheLoadedSettings)
{
    // Without registered player settings there is no colour space to report, and the answer is -1.
    // This relies on the slot being empty when the test starts.
    EXPECT_EQ(GetActiveColorSpace(), -1);
    m_Settings->m_ActiveColorSpace = 1;
    SetManagerInTable(kManagerPlayerSettings, &*m_Settings);
    EXPECT_EQ(GetActiveColorSpace(), 1);
    // The table was given the address of the fixture's object, which is destroyed after the test.
    // Clearing the slot avoids a dangling pointer and also shows that the answer returns to -1 and
    // is not remembered.
    SetManagerInTable(kManagerPlayerSettings, nullptr);
    EXPECT_EQ(GetActiveColorSpace(), -1);
}
