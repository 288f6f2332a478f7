// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// 16-bit text for platform and script interfaces, and the conversions between UTF-8 and 16-bit units.
// Only the Basic Multilingual Plane is produced: characters above U+FFFF become U+FFFD.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Allocator/MemoryLabels.h"

class UTF16String
{
public:
    /// Converts `length` bytes of UTF-8 into a buffer of 2 x length bytes under `label`. Empty input keeps
    /// no buffer. Illegal UTF-8 leaves the buffer allocated with length 0. Any thread.
    UTF16String(const char* utf8, size_t length, MemLabelId label);
    /// The same for a NUL-terminated text.
    UTF16String(const char* utf8, MemLabelId label);
    /// Allocates exactly the source's length under the source's label and copies the units.
    UTF16String(const UTF16String& other);
    UTF16String& operator=(const UTF16String&) = delete;
    ~UTF16String();

    const uint16_t* GetData() const { return m_Data; }
    int GetLength() const { return m_Length; }
    bool OwnsData() const { return m_OwnsData; }
    MemLabelId GetMemoryLabel() const { return m_Label; }

private:
    uint16_t* m_Data = nullptr;
    int m_Length = 0;
    bool m_OwnsData = false;
    MemLabelId m_Label;
};

/// Lenient UTF-8 to UTF-16: `target` must hold `length` units. A sequence cut by the end of the source
/// ends the conversion successfully; illegal UTF-8 returns false with *targetLength 0. Characters outside
/// the BMP and surrogate code points are written as U+FFFD. Any thread.
bool ConvertUTF8toUTF16(const char* source, int length, uint16_t* target, int* targetLength);

/// Lenient UTF-16 to UTF-8 (no NUL appended): `target` must hold 4 x count bytes. Surrogate pairs combine;
/// lone surrogates are encoded by themselves. *targetLength receives the bytes written. Any thread.
bool ConvertUTF16toUTF8(const uint16_t* source, int count, char* target, int* targetLength);

/// True when every unit is below 128.
bool IsASCII(const uint16_t* units, int count);
