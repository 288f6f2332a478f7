// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "PlatformDependent/iPhonePlayer/PlayerPrefs.h"

#include <string>

#include "Platform/iOS/UserDefaults.h"
#include "Runtime/Utilities/BasicString.h"

namespace
{
std::string StoreKey(const core::string& key)
{
    std::string mapped(key.c_str(), key.size());
    for (char& c : mapped)
    {
        if (c == '@')
            c = '_';
    }
    return mapped;
}
} // namespace

core::string PlayerPrefsMapKey(const core::string& key)
{
    const std::string mapped = StoreKey(key);
    return core::string(mapped.data(), mapped.size());
}

bool PlayerPrefsSetInt(const core::string& key, int32_t value)
{
    UserDefaults::Standard().SetInteger(StoreKey(key), value);
    return true;
}

int32_t PlayerPrefsGetInt(const core::string& key, int32_t defaultValue)
{
    const UserDefaultsValue value = UserDefaults::Standard().Get(StoreKey(key));
    // The platform number converts to 32 bits by dropping the high bits, as its int conversion does.
    return value.kind == kUserDefaultsInteger ? static_cast<int32_t>(static_cast<uint32_t>(value.integer)) : defaultValue;
}

bool PlayerPrefsSetString(const core::string& key, const core::string& value)
{
    UserDefaults::Standard().SetText(StoreKey(key), std::string(value.c_str(), value.size()));
    return true;
}

core::string PlayerPrefsGetString(const core::string& key, const core::string& defaultValue)
{
    const UserDefaultsValue value = UserDefaults::Standard().Get(StoreKey(key));
    return value.kind == kUserDefaultsText ? core::string(value.text.data(), value.text.size()) : defaultValue;
}

void PlayerPrefsKeepDamagedCopy()
{
    UserDefaults::Standard().KeepDamagedCopy();
}

void PlayerPrefsSync()
{
    UserDefaults::Standard().Synchronize();
}
