// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Modules/PlayerPreferences.h"

namespace
{
PlayerPreferenceIntReader s_PlayerPreferenceIntReader = nullptr;
} // namespace

void SetPlayerPreferenceIntReader(PlayerPreferenceIntReader reader)
{
    s_PlayerPreferenceIntReader = reader;
}

int32_t ReadPlayerPreferenceInt(const core::string& key, int32_t defaultValue)
{
    return s_PlayerPreferenceIntReader != nullptr ? s_PlayerPreferenceIntReader(key, defaultValue) : defaultValue;
}
