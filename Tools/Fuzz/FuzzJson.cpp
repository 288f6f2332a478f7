// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Fuzz harness: the JSON read transfer on a damaged or hostile text, read into the probe object (every
// stored form) both as a parsed copy and parsed in place.
#include <cstdint>
#include <string>

#include "Runtime/Serialize/Json/JsonReadTransfer.h"
#include "Tools/Fuzz/FuzzProbe.h"
#include "Tools/Fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInitialize();
    std::string text(reinterpret_cast<const char*>(data), size);
    {
        FuzzProbe probe;
        JsonReadTransfer reader(text.c_str(), kNoTransferFlags, kMemDefault);
        reader.Transfer(probe, "Base");
    }
    {
        FuzzProbe probe;
        JsonReadTransfer reader(text.data(), kNoTransferFlags, kMemDefault, true);
        probe.Transfer(reader);
    }
    return 0;
}
