// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/Tests/BinaryTransferTestSupport.h"
#include "Runtime/Serialize/Transfer/PPtrRemapTransfer.h"
#include "Runtime/Serialize/Transfer/SerializeEngineTypes.h"
#include "Runtime/Serialize/Transfer/SerializeMath.h"
#include "Runtime/Serialize/Transfer/Tests/StoredFieldsReadTransfer.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Settings/Tests/SettingsTestObject.h"

namespace
{
// Checks the splash screen part of PlayerSettings: its defaults, the limits its getters apply, the
// serialization round trip, the handling of old stored colours and the remapping of references.
// GoogleTest builds a new fixture for each test, so each starts from a newly created settings
// object and edits made in one test do not reach another. Tests write the fields directly through
// Splash() and then look at the getters, or send the whole settings object through a transfer and
// inspect what comes out.
class SplashScreenSettingsTest : public testing::Test
{
protected:
    SplashScreenSettings& Splash() { return m_Settings->GetSplashScreen(); }

    /// Reads a stored background colour as a type-tree read of player settings data of `version` does.
    ColorRGBAf ReadStoredColor(const ColorRGBAf& stored, int version)
    {
        StoredFieldsReadTransfer reader;
        // The version belongs to the root "Base", the same prefix the four colour keys use; it
        // decides whether the former default colour is replaced on reading.
        reader.versions["Base"] = version;
        reader.values["Base.m_SplashScreenBackgroundColor.r"] = stored.r;
        reader.values["Base.m_SplashScreenBackgroundColor.g"] = stored.g;
        reader.values["Base.m_SplashScreenBackgroundColor.b"] = stored.b;
        reader.values["Base.m_SplashScreenBackgroundColor.a"] = stored.a;
        // Reads into the fixture's own object, so each call overwrites the colour left by the one
        // before and the cases of a loop can share it.
        TransferObjectAsRoot(*m_Settings, reader);
        return Splash().m_SplashScreenBackgroundColor;
    }

    SettingsTestObject<PlayerSettings> m_Settings;
};
} // namespace

TEST_F(SplashScreenSettingsTest, DefaultsShowTheSplashWithThePresetAnimation)
{
    const SplashScreenSettings& splash = Splash();
    EXPECT_EQ(splash.m_SplashScreenBackgroundColor, ColorRGBAf(0.13725491f, 0.12156863f, 0.1254902f, 1.0f));
    EXPECT_TRUE(splash.GetShowSplashScreen());
    EXPECT_TRUE(splash.m_ShowKorvaSplashLogo);
    EXPECT_FLOAT_EQ(splash.GetOverlayOpacity(), 1.0f);
    EXPECT_EQ(splash.m_SplashScreenAnimation, SplashScreenSettings::kAnimationPreset);
    EXPECT_EQ(splash.m_SplashScreenLogoStyle, 1);
    EXPECT_FLOAT_EQ(splash.GetBackgroundLandscapeAspect(), 1.0f);
    EXPECT_FLOAT_EQ(splash.GetBackgroundPortraitAspect(), 1.0f);
    EXPECT_FLOAT_EQ(splash.GetBackgroundPortraitUvs().width, 1.0f);
    EXPECT_FLOAT_EQ(splash.GetBackgroundLandscapeUvs().height, 1.0f);
    EXPECT_EQ(splash.GetBackgroundLandscape(), kInstanceIDNone);
    EXPECT_EQ(splash.GetBackgroundPortrait(), kInstanceIDNone);
}

TEST_F(SplashScreenSettingsTest, OverlayOpacityIsNeverNegative)
{
    // The negative value is raised to 0, while 0, 0.3 and 1 come back unchanged.
    const std::pair<float, float> cases[] = {{-0.5f, 0.0f}, {0.3f, 0.3f}, {0.0f, 0.0f}, {1.0f, 1.0f}};
    for (const auto& [stored, expected] : cases)
    {
        SCOPED_TRACE(stored);
        Splash().m_SplashScreenOverlayOpacity = stored;
        EXPECT_EQ(Splash().GetOverlayOpacity(), expected);
    }
}

TEST_F(SplashScreenSettingsTest, EachLogoAndTheWholeSequenceLastAtLeastTwoSeconds)
{
    // With no logos there is nothing to add up, yet the sequence still lasts 2 seconds.
    EXPECT_FLOAT_EQ(Splash().GetLogoSequenceDuration(), 2.0f);
    Splash().m_SplashScreenLogos.push_back({PPtr<Sprite>(), 1.0f});
    EXPECT_FLOAT_EQ(Splash().GetLogoSequenceDuration(), 2.0f);
    // The 1 second logo counts as 2 and the new one keeps its 3.5, which gives 5.5; adding the raw
    // durations would give 4.5.
    Splash().m_SplashScreenLogos.push_back({PPtr<Sprite>(), 3.5f});
    EXPECT_FLOAT_EQ(Splash().GetLogoSequenceDuration(), 5.5f);
}

TEST_F(SplashScreenSettingsTest, ResetAfterLoadingLogosFreesTheList)
{
    PlayerSettings& settings = *m_Settings;
    Splash().m_SplashScreenLogos.push_back({PPtr<Sprite>(-20), 1.0f});
    Splash().m_SplashScreenLogos.push_back({PPtr<Sprite>(-22), 2.5f});
    const std::vector<uint8_t> bytes = WriteObjectBytes(settings, kNoTransferFlags);

    // A second object is the target, so the logos found in it can only come from the bytes and not
    // from the fixture.
    SettingsTestObject<PlayerSettings> loaded;
    ReadObjectBytes(*loaded, bytes, kNoTransferFlags);
    SplashScreenSettings& splash = loaded->GetSplashScreen();
    ASSERT_EQ(splash.m_SplashScreenLogos.size(), 2u);
    EXPECT_EQ(splash.m_SplashScreenLogos[1].logo.GetInstanceID(), -22);
    EXPECT_FLOAT_EQ(splash.m_SplashScreenLogos[1].duration, 2.5f);

    // Moved away from its default of 1 so that the check after Reset shows that plain fields are
    // restored as well as the list.
    splash.m_SplashScreenBackgroundPortraitAspect = 0.5f;
    loaded->Reset();
    EXPECT_TRUE(splash.m_SplashScreenLogos.empty());
    // Capacity is checked as well as emptiness because clear() on a std::vector would empty it but
    // keep the allocation.
    EXPECT_EQ(splash.m_SplashScreenLogos.capacity(), 0u);
    EXPECT_FLOAT_EQ(splash.GetBackgroundPortraitAspect(), 1.0f);
}

TEST_F(SplashScreenSettingsTest, FormerDefaultBackgroundOfOldDataReadsAsTheCurrentDefault)
{
    const ColorRGBAf formerDefault(0.13333334f, 0.17254902f, 0.21176471f, 1.0f);
    // Ties the literal to the constant: if the constant changed, the cases below would no longer
    // test the former default, so the test stops here.
    ASSERT_EQ(formerDefault, SplashScreenSettings::kFormerDefaultBackgroundColor);
    // Differs from the former default in alpha alone, which shows that all four channels must
    // match before a colour is replaced.
    const ColorRGBAf almost(0.13333334f, 0.17254902f, 0.21176471f, 0.5f);
    struct Case
    {
        ColorRGBAf stored;
        int version;
        ColorRGBAf expected;
    };
    // The boundary lies between versions 12 and 13: up to 12 the former default becomes the
    // current one, and from 13 on it counts as a deliberate choice and is kept. Other colours
    // survive even in old data.
    const Case cases[] = {
        {formerDefault, 12, SplashScreenSettings::kDefaultBackgroundColor},
        {formerDefault, 3, SplashScreenSettings::kDefaultBackgroundColor},
        {formerDefault, 13, formerDefault},
        {formerDefault, 15, formerDefault},
        {almost, 12, almost},
        {ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f), 12, ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "version " << c.version << " alpha " << c.stored.a);
        EXPECT_EQ(ReadStoredColor(c.stored, c.version), c.expected);
    }
}

TEST_F(SplashScreenSettingsTest, ReferencesAreRemappedLogosFirst)
{
    // Each reference gets its own ID, numbered in the order the transfer is expected to visit it.
    // The cursor takes -28 although it is assigned later, so the recorded order reflects the
    // transfer and not these assignments.
    Splash().m_SplashScreenLogos.push_back({PPtr<Sprite>(-30), 2.0f});
    Splash().m_SplashScreenLogos.push_back({PPtr<Sprite>(-32), 2.0f});
    Splash().m_SplashScreenBackgroundLandscape = PPtr<Texture2D>(-34);
    Splash().m_SplashScreenBackgroundPortrait = PPtr<Texture2D>(-36);
    Splash().m_VirtualRealitySplashScreen = PPtr<Texture2D>(-38);
    m_Settings->defaultCursor = PPtr<Texture2D>(-28);
    m_Settings->m_HolographicTrackingLossScreen = PPtr<Texture2D>(-40);
    m_Settings->preloadedAssets.push_back(PPtr<Object>(-42));

    struct Recorder : GenerateIDFunctor
    {
        std::vector<InstanceID> seen;
        InstanceID GenerateInstanceID(InstanceID id, TransferMetaFlags) override
        {
            seen.push_back(id);
            // Shifting by 100 gives each reference a distinct new ID, so a result written to the
            // wrong field would show.
            return id - 100;
        }
    } recorder;
    PPtrRemapTransfer remap(kNoTransferFlags, true);
    remap.SetGenerateIDFunctor(&recorder);
    m_Settings->TransferVirtual(remap);
    // Among the splash references the logos come first, then landscape, portrait and virtual
    // reality; the cursor precedes them all, and the holographic screen and preloaded assets
    // follow.
    EXPECT_EQ(recorder.seen, std::vector<InstanceID>({-28, -30, -32, -34, -36, -38, -40, -42}));
    // The new IDs must also be stored back into the fields: -36 becomes -136, -32 becomes -132 and
    // -42 becomes -142.
    EXPECT_EQ(Splash().GetBackgroundPortrait(), -136);
    EXPECT_EQ(Splash().m_SplashScreenLogos[1].logo.GetInstanceID(), -132);
    EXPECT_EQ(m_Settings->preloadedAssets[0].GetInstanceID(), -142);
}
