// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Export/PlayerPrefsBindings.h"

#include <gtest/gtest.h>

#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/PlayerPrefs.h"
#include "Platform/Velmir/VelmirRuntime.h"
#include "Platform/Velmir/VelmirString.h"
#include "PlatformDependent/iPhonePlayer/PlayerPrefs.h"
#include "Runtime/Misc/PlayerLifecycle/PlayerPlugIns.h"
#include "Runtime/Utilities/BasicString.h"

namespace
{
// Lets managed PlayerPrefs calls run through the registered bindings into the player's preference
// store, which the tests also reach directly with the native functions. TearDown shuts down the
// runtime but removes no keys, so tests should not share key names.
class PlayerPrefsBindingsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        KorvaEngine::RegisterCoreModuleAssembly();
        VelmirDomain* domain = VelmirInitializeRootDomain("PlayerPrefsBindingsTests");
        ASSERT_NE(domain, nullptr);
        ASSERT_NE(VelmirDomainAssemblyOpen(domain, KorvaEngine::kCoreModuleAssembly), nullptr);
        RegisterPlayerPrefsBindings();
        InstallPlayerPlugIns(); // the player's preference store behind the bindings, as at start-up
    }
    void TearDown() override { VelmirRuntimeShutdown(); }
};

TEST_F(PlayerPrefsBindingsTest, AKeyWithAnAtReadsBackUnderTheUnderscoreKey)
{
    // The value is written under the "@" key and read under the "_" key, once from managed code
    // and once natively. The native default is 0, so a 5 can only come from the store.
    KorvaEngine::PlayerPrefs::SetInt(VelmirStringNew("BindingsTest@Stars"), 5);
    EXPECT_EQ(KorvaEngine::PlayerPrefs::GetInt(VelmirStringNew("BindingsTest_Stars")), 5);
    EXPECT_EQ(PlayerPrefsGetInt(core::string("BindingsTest_Stars"), 0), 5);
}

TEST_F(PlayerPrefsBindingsTest, IntegerReadsOfTextsAndMissingKeysGiveTheDefault)
{
    PlayerPrefsSetString(core::string("BindingsTest_Name"), core::string("seven"));
    // The stored text "seven" is not converted; the caller's default of 9 comes back. Without a
    // default argument, a missing key gives 0.
    EXPECT_EQ(KorvaEngine::PlayerPrefs::GetInt(VelmirStringNew("BindingsTest_Name"), 9), 9);
    EXPECT_EQ(KorvaEngine::PlayerPrefs::GetInt(VelmirStringNew("BindingsTest_NeverWritten")), 0);
}

TEST_F(PlayerPrefsBindingsTest, PropertyNamesAreTheCrcOfTheirText)
{
    using KorvaEngine::PropertyName;
    EXPECT_EQ(PropertyName::FromString(VelmirStringNew("")).id, 0);
    EXPECT_EQ(PropertyName::FromString(nullptr).id, 0);
    // 0x352441C2 is the standard CRC-32 of the three bytes "abc". The cast is there because the
    // identifier is stored as a signed number.
    EXPECT_EQ(static_cast<uint32_t>(PropertyName::FromString(VelmirStringNew("abc")).id), 0x352441C2u);
    EXPECT_TRUE(PropertyName::op_Equality(PropertyName::FromString(VelmirStringNew("_MainTex")),
                                          PropertyName::FromString(VelmirStringNew("_MainTex"))));
    const PropertyName name = PropertyName::FromString(VelmirStringNew("_Color"));
    // A name built from a bare identifier equals the one built from the text, so equality needs no
    // more than the identifier.
    EXPECT_TRUE(PropertyName::op_Equality(PropertyName::op_Implicit(name.id), name));
    // Non-ASCII names hash their UTF-8 bytes.
    EXPECT_EQ(PropertyName::FromString(VelmirStringNew("\xC3\xA9")).id, PropertyNameIdentifier("\xC3\xA9", 2));
}
} // namespace
