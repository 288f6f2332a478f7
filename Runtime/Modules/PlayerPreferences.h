// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The player preferences as the libraries below the platform layer read and write them: the platform layer's store
// (PlatformDependent/iPhonePlayer/PlayerPrefs.h) is installed here at the player's start-up, so that the object
// model and the script bindings reach stored preferences without linking the platform layer. Main thread:
// installed at start-up (or by a test fixture) and used from managers' awake and script calls.
#pragma once

#include <cstdint>

#include "Runtime/Utilities/StringFwd.h"

/// Reads the integer under `key`; `defaultValue` when the store holds none.
using PlayerPreferenceIntReader = int32_t (*)(const core::string& key, int32_t defaultValue);
/// Stores the integer under `key`; true when stored.
using PlayerPreferenceIntWriter = bool (*)(const core::string& key, int32_t value);
/// Keeps a copy of the store's file for values a caller found damaged.
using PlayerPreferenceDamagedCopyKeeper = void (*)();

/// Installs the store's integer reader; null removes it.
void SetPlayerPreferenceIntReader(PlayerPreferenceIntReader reader);
/// The integer under `key` through the installed reader; `defaultValue` while none is installed.
int32_t ReadPlayerPreferenceInt(const core::string& key, int32_t defaultValue);

/// Installs the store's integer writer; null removes it.
void SetPlayerPreferenceIntWriter(PlayerPreferenceIntWriter writer);
/// Stores the integer through the installed writer; false, and nothing stored, while none is installed.
bool WritePlayerPreferenceInt(const core::string& key, int32_t value);

/// Installs the store's keeper of damaged copies; null removes it.
void SetPlayerPreferenceDamagedCopyKeeper(PlayerPreferenceDamagedCopyKeeper keeper);
/// Keeps a copy through the installed keeper; nothing while none is installed.
void KeepDamagedPlayerPreferenceCopy();
