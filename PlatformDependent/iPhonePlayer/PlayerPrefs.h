// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Player preferences: integers and texts by key in the platform's standard user defaults, which survive between
// runs. Every "@" of a key becomes "_"; nothing else about the key changes. Floating-point preferences are not
// stored and nothing is deleted. Values are visible to the next read at once and reach storage at
// PlayerPrefsSync (every pause and resume, the player's clean-up, and when analytics wrote its identifiers).
// Main thread by convention; the store itself is thread-safe.
#pragma once

#include <cstdint>

#include "Runtime/Utilities/StringFwd.h"

/// The key under which the store keeps `key`: every '@' replaced by '_'.
core::string PlayerPrefsMapKey(const core::string& key);

/// Stores the integer; always true.
bool PlayerPrefsSetInt(const core::string& key, int32_t value);
/// The integer under the key, truncated to 32 bits; `defaultValue` when there is none or the record holds a
/// text or a floating-point number.
int32_t PlayerPrefsGetInt(const core::string& key, int32_t defaultValue);
/// Stores the text; always true.
bool PlayerPrefsSetString(const core::string& key, const core::string& value);
/// The text under the key; `defaultValue` when there is none or the record holds a number.
core::string PlayerPrefsGetString(const core::string& key, const core::string& defaultValue);
/// Keeps a copy of the store's file beside it for values the caller found damaged (UserDefaults::KeepDamagedCopy).
void PlayerPrefsKeepDamagedCopy();
/// Writes the store to storage now; a failed write is logged by the store and retried at the next call.
void PlayerPrefsSync();
