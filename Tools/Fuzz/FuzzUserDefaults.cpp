// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Fuzz harness: the user-defaults file's records, parsed from memory as the store loads its file.
#include <cstdint>
#include <map>
#include <string>

#include "Platform/iOS/UserDefaults.h"
#include "Tools/Fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInitialize();
    std::map<std::string, UserDefaultsValue> values;
    UserDefaults::ParseRecords(std::string(reinterpret_cast<const char*>(data), size), "fuzz", values);
    return 0;
}
