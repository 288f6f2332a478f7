// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The native side of KorvaEngine.PlayerPrefs (integer preferences through the player's store, which owns the
// key mapping, as the player installs it into Runtime/Modules/PlayerPreferences.h) and
// KorvaEngine.PropertyNameUtils (a name's identifier: the CRC-32 of its UTF-8 bytes). Main thread (script calls).
#pragma once

#include <cstddef>
#include <cstdint>

/// The identifier of a property name: 0 for an empty text, else the CRC-32 of the bytes as a signed value.
int32_t PropertyNameIdentifier(const char* utf8, size_t length);

/// Registers the PlayerPrefs and PropertyNameUtils bindings; one of the binding families of RegisterAllBindings.
void RegisterPlayerPrefsBindings();
