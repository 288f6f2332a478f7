// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Fuzz harness: the boot configuration text ("key=value" lines) as the player reads it from "boot.config",
// then look-ups of the keys it holds and of a few the player asks for.
#include <cstdint>
#include <string>

#include "Runtime/Utilities/BootConfigData.h"
#include "Tools/Fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInitialize();
    const std::string text(reinterpret_cast<const char*>(data), size);
    const char* const argv[] = {"korva-player", "-force-gfx-direct", "-job-worker-count", "2"};
    BootConfigData config;
    config.InitFromString(argv, 4, text.c_str());
    for (const char* key : {"gfx-enable-gfx-jobs", "job-worker-count", "wait-for-managed-debugger", "", "="})
    {
        for (size_t index = 0; index < 3; ++index)
            config.GetValue(key, index);
        config.HasKey(key);
    }
    // Every line's key, as the text spells it.
    FuzzInput input(data, size);
    for (int line = 0; line < 32 && !input.Empty(); ++line)
    {
        const std::string entry = input.TakeUntil('\n');
        const std::string key = entry.substr(0, entry.find('='));
        config.HasKey(key.c_str());
        config.GetValue(key.c_str(), 1);
    }
    config.Append("extra", "value");
    config.Clear();
    return 0;
}
