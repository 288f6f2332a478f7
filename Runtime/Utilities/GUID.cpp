// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Utilities/GUID.h"

#include <cerrno>
#include <cstring>
#include <sys/random.h>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/BasicString.h"

// Makes random 128-bit identifiers and writes them as text. Generate fills a local buffer, stamps
// the fixed UUID bits and only then copies it into the four words, which GUIDToString prints
// nibble by nibble.
void GUID::Generate()
{
    uint8_t bytes[16];
    size_t filled = 0;
    while (filled < sizeof(bytes))
    {
        // getrandom may deliver fewer bytes than asked, so each pass requests only the rest.
        ssize_t count = getrandom(bytes + filled, sizeof(bytes) - filled, 0);
        if (count < 0)
        {
            if (errno == EINTR)
                continue;
            KORVA_ERROR("GUID::Generate: no random bytes from the system (%s)", std::strerror(errno));
            *this = GUID();
            return;
        }
        filled += static_cast<size_t>(count);
    }

    // A random (version 4) UUID: version nibble 4 in byte 6, variant bits 10 in byte 8.
    bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40);
    // For example, 0xFF becomes 0xBF.
    bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);
    std::memcpy(data, bytes, sizeof(bytes));
}

core::string GUIDToString(const GUID& guid)
{
    static const char kDigits[] = "0123456789abcdef";
    char text[32];
    for (int i = 0; i < 4; ++i)
    {
        uint32_t word = guid.data[i];
        // The lowest nibble comes first: the word 0x1234ABCD prints as dcba4321.
        for (int j = 0; j < 8; ++j)
            text[8 * i + j] = kDigits[(word >> (4 * j)) & 0xF];
    }
    return core::string(text, 32);
}
