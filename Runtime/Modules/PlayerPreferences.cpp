// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Modules/PlayerPreferences.h"

namespace
{
// The three functions are installed independently, so reading can work while writing still answers
// false.
PlayerPreferenceIntReader s_PlayerPreferenceIntReader = nullptr;
PlayerPreferenceIntWriter s_PlayerPreferenceIntWriter = nullptr;
PlayerPreferenceDamagedCopyKeeper s_PlayerPreferenceDamagedCopyKeeper = nullptr;
} // namespace

void SetPlayerPreferenceIntReader(PlayerPreferenceIntReader reader)
{
    s_PlayerPreferenceIntReader = reader;
}

int32_t ReadPlayerPreferenceInt(const core::string& key, int32_t defaultValue)
{
    // The default also goes to the reader, so a result equal to it does not show whether a value
    // was stored: with no reader, a default of 5 gives 5.
    return s_PlayerPreferenceIntReader != nullptr ? s_PlayerPreferenceIntReader(key, defaultValue) : defaultValue;
}

void SetPlayerPreferenceIntWriter(PlayerPreferenceIntWriter writer)
{
    s_PlayerPreferenceIntWriter = writer;
}

bool WritePlayerPreferenceInt(const core::string& key, int32_t value)
{
    // The null test must stay first, as && then skips the call. False means no writer or a writer
    // that reported failure.
    return s_PlayerPreferenceIntWriter != nullptr && s_PlayerPreferenceIntWriter(key, value);
}

void SetPlayerPreferenceDamagedCopyKeeper(PlayerPreferenceDamagedCopyKeeper keeper)
{
    s_PlayerPreferenceDamagedCopyKeeper = keeper;
}

void KeepDamagedPlayerPreferenceCopy()
{
    if (s_PlayerPreferenceDamagedCopyKeeper != nullptr)
        s_PlayerPreferenceDamagedCopyKeeper();
}
