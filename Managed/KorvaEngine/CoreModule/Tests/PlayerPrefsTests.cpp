// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/KorvaEngine/CoreModule/PlayerPrefs.h"

#include <map>
#include <string>

#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/Tests/CoreModuleTestWorld.h"
#include "Platform/Velmir/VelmirInternalCall.h"
#include "Platform/Velmir/VelmirObject.h"
#include "Platform/Velmir/VelmirString.h"

namespace CoreModuleTests
{
namespace
{
using KorvaEngine::PlayerPrefs;
using KorvaEngine::PropertyName;

// Tests PlayerPrefs and PropertyName against native functions held in this process. SetUp
// registers three of them under their full managed names, so PlayerPrefs::SetInt ends in TrySetInt
// and the map below, and GetInt reads the same map. Setting s_RefuseWrites makes the write report
// failure, which has to surface as a managed exception. Both variables outlive a single test, so
// SetUp resets them each time.
bool s_RefuseWrites = false;
std::map<std::string, int32_t> s_Stored;

bool TrySetInt(VelmirString* key, int32_t value)
{
    // The refusal comes before the map is touched, so a failed write leaves no entry behind.
    if (s_RefuseWrites)
        return false;
    s_Stored[VelmirStringToUTF8(key)] = value;
    return true;
}

int32_t GetInt(VelmirString* key, int32_t defaultValue)
{
    // Looking up with find instead of the index operator keeps a read from inserting the key. A
    // stored 0 thus stays distinct from a missing key.
    auto found = s_Stored.find(VelmirStringToUTF8(key));
    return found != s_Stored.end() ? found->second : defaultValue;
}

// A stand-in identifier: the text's length.
void FromString(VelmirString* name, PropertyName* out)
{
    out->id = name != nullptr ? static_cast<int32_t>(VelmirStringToUTF8(name).size()) : 0;
}

class PlayerPrefsTest : public CoreModuleTest
{
protected:
    void SetUp() override
    {
        CoreModuleTest::SetUp();
        s_RefuseWrites = false;
        s_Stored.clear();
        // The functions are registered as untyped addresses, so the compiler can't check their
        // signatures against the managed declarations; parameter order and types must match by
        // hand.
        VelmirAddInternalCall("KorvaEngine.PlayerPrefs::TrySetInt", reinterpret_cast<const void*>(&TrySetInt));
        VelmirAddInternalCall("KorvaEngine.PlayerPrefs::GetInt", reinterpret_cast<const void*>(&GetInt));
        VelmirAddInternalCall("KorvaEngine.PropertyNameUtils::PropertyNameFromString_Injected",
                              reinterpret_cast<const void*>(&FromString));
    }
};

TEST_F(PlayerPrefsTest, IntegersGoThroughTheBindingsAndMissingKeysReadTheDefault)
{
    PlayerPrefs::SetInt(VelmirStringNew("Stars"), 5);
    EXPECT_EQ(PlayerPrefs::GetInt(VelmirStringNew("Stars")), 5);
    EXPECT_EQ(PlayerPrefs::GetInt(VelmirStringNew("Missing")), 0);
    EXPECT_EQ(PlayerPrefs::GetInt(VelmirStringNew("Missing"), 7), 7);
}

TEST_F(PlayerPrefsTest, ARefusedWriteRaisesPlayerPrefsException)
{
    s_RefuseWrites = true;
    std::optional<Raised> raised = CatchManaged([] { PlayerPrefs::SetInt(VelmirStringNew("Stars"), 5); });
    ASSERT_TRUE(raised.has_value());
    EXPECT_EQ(raised->className, "KorvaEngine.PlayerPrefsException");
    EXPECT_EQ(raised->message, KorvaEngine::kPlayerPrefsRefusedMessage);
    EXPECT_TRUE(s_Stored.empty());
}

TEST_F(PlayerPrefsTest, PropertyNamesCompareByIdentifier)
{
    const PropertyName a = PropertyName::op_Implicit(VelmirStringNew("abc"));
    const PropertyName b = PropertyName::op_Implicit(VelmirStringNew("xyz"));
    EXPECT_TRUE(PropertyName::op_Equality(a, b)); // the stand-in gives both 3
    const PropertyName fromInt = PropertyName::op_Implicit(a.id);
    EXPECT_TRUE(fromInt.Equals(a));
    EXPECT_EQ(a.GetHashCode(), 3);
    EXPECT_EQ(VelmirStringToUTF8(a.ToString()), "3");
    PropertyName boxedValue = a;
    VelmirObject* boxed = VelmirValueBox(KorvaEngine::GetCoreModuleClasses().propertyName, &boxedValue);
    EXPECT_TRUE(a.Equals(boxed));
    EXPECT_FALSE(PropertyName::FromInt(4).Equals(boxed));
    // The string converts to the same identifier, 3, yet a boxed object of another class is
    // unequal.
    EXPECT_FALSE(a.Equals(static_cast<VelmirObject*>(VelmirStringNew("abc"))));
    EXPECT_FALSE(a.Equals(static_cast<VelmirObject*>(nullptr)));
}
} // namespace
} // namespace CoreModuleTests
