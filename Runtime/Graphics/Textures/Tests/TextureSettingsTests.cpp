// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Textures/TextureSettings.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Stands in for a device and keeps the arguments of the latest sampler call together with the
// number of calls. Nothing is forwarded to the base class.
class SamplerRecordingDevice : public GfxDeviceNull
{
public:
    void SetTextureParams(TextureID texture, int dimension, int filter, int wrapU, int wrapV, int wrapW, int anisoLevel,
                          float mipBias, int shadowSamplingMode) override
    {
        // Aggregate assignment by position: the order here must match the field order of Record,
        // or values land in the wrong fields without a compile error, most of them being int.
        last = {texture.m_ID, dimension, filter, wrapU, wrapV, wrapW, anisoLevel, mipBias, shadowSamplingMode};
        ++calls;
    }
    struct Record
    {
        uint32_t id;
        int dimension, filter, wrapU, wrapV, wrapW, aniso;
        float mipBias;
        int shadowSamplingMode;
    } last{};
    int calls = 0;
};

// Capabilities, anisotropy mode and anisotropy limits are global state that these tests overwrite.
// The fixture saves them before each test and puts them back afterwards, so the order of the tests
// does not matter.
class TextureSettingsTests : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A copy by value; a reference would follow the changes it is meant to undo.
        m_SavedCaps = GetGraphicsCaps();
        GetAnisoState();
    }
    void TearDown() override
    {
        GetGraphicsCaps() = m_SavedCaps;
        SetAnisotropicFilteringModeLimits(m_Mode, true);
        // The limits are restored after the mode, so the saved pair is what remains whatever the
        // mode call does to them.
        SetGlobalAnisoLimits(m_Min, m_Max);
    }
    void GetAnisoState()
    {
        m_Mode = GetAnisotropicFilteringMode();
        GetGlobalAnisoLimits(m_Min, m_Max);
    }
    GraphicsCaps m_SavedCaps;
    int m_Mode = 1, m_Min = 1, m_Max = 16;
};

TEST_F(TextureSettingsTests, AnisotropyFollowsModeAndLimits)
{
    // An aniso of 0 gives 1 even when filtering is forced. Otherwise forcing raises 4 to 9, the
    // enabled mode passes 4 through and caps 20 at 16, and a disabled mode or nearest filtering
    // gives 1.
    struct Case
    {
        int mode, aniso, filter, expected;
    };
    const Case cases[] = {
        {kAnisoEnabled, 0, kTexFilterBilinear, 1},      {kAnisoForceEnabled, 0, kTexFilterBilinear, 1},
        {kAnisoForceEnabled, 4, kTexFilterBilinear, 9}, {kAnisoEnabled, 4, kTexFilterBilinear, 4},
        {kAnisoEnabled, 20, kTexFilterBilinear, 16},    {kAnisoDisabled, 8, kTexFilterTrilinear, 1},
        {kAnisoForceEnabled, 12, kTexFilterNearest, 1},
    };
    for (const Case& c : cases)
    {
        // The second argument makes the call apply even if the mode is already set, so each case
        // starts from the limits of its own mode.
        SetAnisotropicFilteringModeLimits(c.mode, true);
        GLTextureSettings settings;
        settings.m_Aniso = c.aniso;
        settings.m_FilterMode = c.filter;
        EXPECT_EQ(settings.MakeSamplerParams(kTexDim2D, true, 0, 2, false).anisoLevel, c.expected)
            << "mode " << c.mode << " aniso " << c.aniso;
    }
    // Without that flag, setting the current mode again reports that nothing changed.
    EXPECT_FALSE(SetAnisotropicFilteringModeLimits(GetAnisotropicFilteringMode(), false));
}

TEST_F(TextureSettingsTests, BadLimitsAreReportedAndStored)
{
    LogCapture log;
    SetGlobalAnisoLimits(0, 17);
    EXPECT_TRUE(log.Contains("gUserMinAniso < 1"));
    EXPECT_TRUE(log.Contains("gUserMaxAniso > 16"));
    // Starting at -1, which is neither expected result, shows that the getter writes both values.
    int minAniso = -1, maxAniso = -1;
    GetGlobalAnisoLimits(minAniso, maxAniso);
    EXPECT_EQ(minAniso, 0);
    EXPECT_EQ(maxAniso, 17);
}

TEST_F(TextureSettingsTests, TrilinearWithoutMipsSamplesBilinear)
{
    GLTextureSettings settings;
    settings.m_FilterMode = kTexFilterTrilinear;
    EXPECT_EQ(settings.MakeSamplerParams(kTexDim2D, false, 0, 2, false).filter, kTexFilterBilinear);
    EXPECT_EQ(settings.MakeSamplerParams(kTexDim2D, true, 0, 2, false).filter, kTexFilterTrilinear);
    // The fallback affects only the returned parameters; the stored setting stays trilinear, so
    // the same settings still work for a texture with mips.
    EXPECT_EQ(settings.m_FilterMode, kTexFilterTrilinear);
}

TEST_F(TextureSettingsTests, WrapModesOnRestrictedDevices)
{
    // A reference to the global capabilities, so each change below is seen by the next
    // MakeSamplerParams call.
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.npotSupport = 1;
    caps.hasMirrorOnce = 0;
    GLTextureSettings settings;
    // Non-power-of-two 2D textures clamp; cube and 3D textures keep their modes.
    auto p = settings.MakeSamplerParams(kTexDim2D, false, 0, 2, true);
    EXPECT_EQ(p.wrapU, kTexWrapClamp);
    EXPECT_EQ(p.wrapW, kTexWrapClamp);
    EXPECT_EQ(settings.MakeSamplerParams(kTexDimCUBE, false, 0, 2, true).wrapU, kTexWrapRepeat);
    EXPECT_EQ(settings.MakeSamplerParams(kTexDim3D, false, 0, 2, true).wrapV, kTexWrapRepeat);
    // At level 2 the same non-power-of-two texture keeps the default repeat mode.
    caps.npotSupport = 2;
    EXPECT_EQ(settings.MakeSamplerParams(kTexDim2D, false, 0, 2, true).wrapU, kTexWrapRepeat);

    // Mirror once samples as mirror with one warning per application; out-of-range modes are clamped.
    settings.m_WrapU = kTexWrapMirrorOnce;
    // 7 lies above the last mode and counts as mirror once. It therefore samples as mirror while
    // the capability is off and as mirror once when it is on.
    settings.m_WrapV = 7;
    {
        LogCapture log;
        p = settings.MakeSamplerParams(kTexDim2D, false, 0, 2, false);
        EXPECT_TRUE(log.Contains("Using mirror once texture wrap mode which is not supported by the platform."));
    }
    EXPECT_EQ(p.wrapU, kTexWrapMirror);
    EXPECT_EQ(p.wrapV, kTexWrapMirror);
    caps.hasMirrorOnce = 1;
    {
        // A fresh capture, so the warning from the block above cannot appear in it and the log
        // must stay empty.
        LogCapture log;
        p = settings.MakeSamplerParams(kTexDim2D, false, 0, 2, false);
        EXPECT_EQ(log.Text(), "");
    }
    EXPECT_EQ(p.wrapU, kTexWrapMirrorOnce);
    EXPECT_EQ(p.wrapV, kTexWrapMirrorOnce);

    settings.m_FilterMode = 5;
    settings.m_WrapW = -2;
    // Here the stored settings themselves are corrected to the nearest valid value: filter 5
    // becomes trilinear, wrap V 7 becomes mirror once and wrap W -2 becomes repeat.
    settings.CheckConsistency();
    EXPECT_EQ(settings.m_FilterMode, kTexFilterTrilinear);
    EXPECT_EQ(settings.m_WrapV, kTexWrapMirrorOnce);
    EXPECT_EQ(settings.m_WrapW, kTexWrapRepeat);
}

TEST_F(TextureSettingsTests, ApplyReachesTheDevice)
{
    SamplerRecordingDevice device;
    GLTextureSettings settings;
    settings.m_FilterMode = kTexFilterTrilinear;
    // An anisotropy of 3 reaches the device unchanged only if the current mode and limits let it
    // through; the forced mode would raise it to 9. This is one reason the fixture must restore
    // them.
    settings.m_Aniso = 3;
    settings.m_MipBias = -0.5f;
    settings.m_WrapV = kTexWrapClamp;
    settings.Apply(device, TextureID{42}, kTexDim2D, true, 1, 0, false);
    // Fatal, because without a call the record holds only its initial zeros.
    ASSERT_EQ(device.calls, 1);
    EXPECT_EQ(device.last.id, 42u);
    EXPECT_EQ(device.last.dimension, kTexDim2D);
    EXPECT_EQ(device.last.filter, kTexFilterTrilinear);
    EXPECT_EQ(device.last.wrapV, kTexWrapClamp);
    EXPECT_EQ(device.last.aniso, 3);
    EXPECT_FLOAT_EQ(device.last.mipBias, -0.5f);
    EXPECT_EQ(device.last.shadowSamplingMode, 0); // a shadow map's depth comparison
}
} // namespace

namespace
{
TEST(TextureRegistryTests, FindRegisteredTextures)
{
    // No Texture exists at this address. The pointer serves as a mark to compare, so nothing may
    // dereference it while it is registered.
    Texture* const fake = reinterpret_cast<Texture*>(uintptr_t{0x1000});
    EXPECT_EQ(FindTextureByID(TextureID{77}), nullptr);
    RegisterTextureID(TextureID{77}, fake);
    RegisterTextureID(TextureID{0}, fake); // no device texture: not registered
    EXPECT_EQ(FindTextureByID(TextureID{77}), fake);
    EXPECT_EQ(FindTextureByID(TextureID{0}), nullptr);
    // Also needed as cleanup: the registry is global, and a left-over entry would hand the
    // invented pointer to later lookups.
    UnregisterTextureID(TextureID{77});
    EXPECT_EQ(FindTextureByID(TextureID{77}), nullptr);
}

TEST(TextureRegistryTests, MasterLimitReportsChanges)
{
    const int saved = GetMasterTextureLimit();
    // Saved + 1 always differs from the current limit, so the first store must report a change and
    // the identical second one must not.
    EXPECT_TRUE(StoreMasterTextureLimit(saved + 1));
    EXPECT_FALSE(StoreMasterTextureLimit(saved + 1));
    EXPECT_EQ(GetMasterTextureLimit(), saved + 1);
    // The limit is global as well; later tests expect the earlier value.
    StoreMasterTextureLimit(saved);
}
} // namespace
