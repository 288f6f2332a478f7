// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The player preferences as the libraries below the platform layer read them: the platform layer's store
// (PlatformDependent/iPhonePlayer/PlayerPrefs.h) is installed here at the player's start-up, so that the object
// model reads a stored preference without linking the platform layer. Main thread: installed at start-up (or by a
// test fixture) and read from managers' awake.
#pragma once

#include <cstdint>

#include "Runtime/Utilities/StringFwd.h"

/// Reads the integer under `key`; `defaultValue` when the store holds none.
using PlayerPreferenceIntReader = int32_t (*)(const core::string& key, int32_t defaultValue);

/// Installs the store's integer reader; null removes it.
void SetPlayerPreferenceIntReader(PlayerPreferenceIntReader reader);
/// The integer under `key` through the installed reader; `defaultValue` while none is installed.
int32_t ReadPlayerPreferenceInt(const core::string& key, int32_t defaultValue);
