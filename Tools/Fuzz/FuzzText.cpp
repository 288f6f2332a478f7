// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Fuzz harness: the text utilities that meet outside data: version strings (build settings, archive headers)
// and the UTF-8 / UTF-16 conversions both ways.
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Utilities/UTF16String.h"
#include "Runtime/Utilities/Version.h"
#include "Tools/Fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInitialize();
    if (size > (1 << 20))
        return 0;
    FuzzInput input(data, size);
    const std::string first = input.TakeUntil('\0');
    const std::string second = input.TakeUntil('\0');
    const Version a(first.c_str());
    const Version b(second.c_str());
    (void)(a < b);
    (void)(b < a);

    const int length = static_cast<int>(size);
    std::vector<uint16_t> units(size + 1);
    int unitCount = 0;
    if (ConvertUTF8toUTF16(reinterpret_cast<const char*>(data), length, units.data(), &unitCount))
    {
        std::vector<char> back(4 * static_cast<size_t>(unitCount) + 1);
        int byteCount = 0;
        ConvertUTF16toUTF8(units.data(), unitCount, back.data(), &byteCount);
    }
    // The input's bytes taken as UTF-16 units.
    const int rawCount = length / 2;
    std::vector<uint16_t> raw(static_cast<size_t>(rawCount) + 1);
    std::memcpy(raw.data(), data, static_cast<size_t>(rawCount) * 2);
    IsASCII(raw.data(), rawCount);
    std::vector<char> utf8(4 * static_cast<size_t>(rawCount) + 1);
    int utf8Count = 0;
    ConvertUTF16toUTF8(raw.data(), rawCount, utf8.data(), &utf8Count);
    return 0;
}
