// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Export/PlayerPrefsBindings.h"

#include "Runtime/Modules/PlayerPreferences.h"
#include "Runtime/Scripting/ScriptingBindingConventions.h"
#include "Runtime/Scripting/ScriptingBindings.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/CRC32.h"

namespace
{
// Serves integer preferences and property name identifiers to scripts, converting the managed
// strings to core strings first. Preference calls go straight to the player's store and leave
// nothing behind here, while an identifier depends on the name's bytes alone, so equal names
// always give equal numbers.
bool TrySetInt(ScriptingStringPtr key, int32_t value)
{
    ScriptingStringArgument keyArgument(key);
    // The result of the write goes back to the script as a bool instead of raising.
    return WritePlayerPreferenceInt(keyArgument.ToCoreString(), value);
}

int32_t GetInt(ScriptingStringPtr key, int32_t defaultValue)
{
    ScriptingStringArgument keyArgument(key);
    return ReadPlayerPreferenceInt(keyArgument.ToCoreString(), defaultValue);
}

void KeepDamagedCopy()
{
    KeepDamagedPlayerPreferenceCopy();
}

void PropertyNameFromString(ScriptingStringPtr name, int32_t* out)
{
    ScriptingStringArgument nameArgument(name);
    // Refers to text reached through nameArgument, which therefore has to stay in scope until the
    // identifier is computed.
    const core::string& text = nameArgument.ToCoreString();
    *out = PropertyNameIdentifier(text.c_str(), text.size());
}
} // namespace

int32_t PropertyNameIdentifier(const char* utf8, size_t length)
{
    // Returns before the bytes are touched, so the pointer is not read for an empty name.
    if (length == 0)
        return 0;
    // The cast keeps the bits, so a CRC of 0xFFFFFFFE is returned as -2.
    return static_cast<int32_t>(CRCDone(CRCFeed(CRCBegin(), utf8, length)));
}

void RegisterPlayerPrefsBindings()
{
    RegisterBinding("KorvaEngine.PlayerPrefs::TrySetInt", reinterpret_cast<const void*>(&TrySetInt));
    RegisterBinding("KorvaEngine.PlayerPrefs::GetInt", reinterpret_cast<const void*>(&GetInt));
    RegisterBinding("KorvaEngine.PlayerPrefs::KeepDamagedCopy", reinterpret_cast<const void*>(&KeepDamagedCopy));
    RegisterBinding("KorvaEngine.PropertyNameUtils::PropertyNameFromString_Injected",
                    reinterpret_cast<const void*>(&PropertyNameFromString));
}
