// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// 128-bit unique identifier, the key of persistent data (build, product, sprite render data).
#pragma once

#include <cstdint>

#include "Runtime/Utilities/StringFwd.h"

struct GUID
{
    uint32_t data[4] = {0, 0, 0, 0};

    /// Replaces the value with a new random version-4 identifier; on failure of the system's random
    /// source logs an error and leaves the zero GUID. Any thread.
    void Generate();

    /// False for the zero GUID.
    bool IsValid() const { return (data[0] | data[1] | data[2] | data[3]) != 0; }

    bool operator==(const GUID& other) const = default;
};
static_assert(sizeof(GUID) == 16);

/// 32 lowercase hexadecimal digits: for each word data[0..3], its eight nibbles least significant
/// first (not the hyphenated UUID text). Any thread.
core::string GUIDToString(const GUID& guid);
