// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The block of common type and field names shared by interned strings and serialized type trees.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr size_t kCommonStringsSize = 1128;
inline constexpr size_t kCommonStringCount = 105;

// 105 NUL-terminated texts back to back and one further NUL. Type trees store byte offsets into this
// block in files ("int" is at 222), so its content and order never change.
extern const char (&TypeTreeCommonStrings)[kCommonStringsSize];

/// True when `text` points into the common-strings block.
inline bool IsCommonString(const char* text)
{
    const uintptr_t address = reinterpret_cast<uintptr_t>(text);
    const uintptr_t begin = reinterpret_cast<uintptr_t>(TypeTreeCommonStrings);
    return address >= begin && address < begin + kCommonStringsSize;
}

/// The equal text inside the block (exact, case-sensitive), or null; a pointer already inside the block
/// comes back unchanged; null gives null. The lookup table exists from the runtime initialisation
/// (order -1) to the runtime clean-up; before and after, every other text gives null. Any thread.
const char* FindCommonString(const char* text);
