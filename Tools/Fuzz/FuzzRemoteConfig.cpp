// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Fuzz harness: the analytics remote configuration document as the connect client applies it: the registry
// parses the text and hands each section to its reader ("connect": addresses, intervals, grouping and retry
// lists, event limits; "analytics": custom event limits; "prefs": the typed remote settings). Each input is applied
// twice, the second time after the registry forgot the text's hash, as a fetch that repeats the document does.
//
// The registry and the records instantiate the system's RapidJSON 1.1.0, whose empty (null) parse stacks are
// offset before their first allocation: as in the engine build, the pointer-overflow check is off for those two
// files (Tools/Fuzz/CMakeLists.txt); every other check stays on.
#include <cstdint>
#include <string>

#include "Modules/KorvaConnect/Public/ConfigRecords.h"
#include "Modules/KorvaConnect/Public/ConfigRegistry.h"
#include "Modules/KorvaConnect/Public/ConnectJson.h"
#include "Tools/Fuzz/FuzzSupport.h"

namespace
{
// The analytics module's reader of its section, as it registers it.
void ReadAnalyticsSection(void* userData, const char* name, const KorvaConnect::ConfigDocument& document, bool)
{
    if (const rapidjson::Value* section = document.FindSection(name))
        static_cast<KorvaConnect::AnalyticsConfigValue*>(userData)->Read(section);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInitialize();
    const core::string text(reinterpret_cast<const char*>(data), size);
    KorvaConnect::ConfigRegistry* registry = KorvaConnect::CreateConfigRegistry();
    KorvaConnect::ConnectConfigValue connect;
    KorvaConnect::AnalyticsConfigValue analytics;
    connect.Attach(*registry);
    KorvaConnect::RemoteSettingsStore prefs("prefs", nullptr, true);
    prefs.Attach(registry);
    registry->RegisterSection("analytics", &ReadAnalyticsSection, &analytics);
    for (int pass = 0; pass < 2; ++pass)
    {
        registry->Apply(text, true, true, 200);
        registry->ResetHash();
    }
    prefs.GetEntries();
    prefs.Detach();
    connect.Detach(*registry);
    registry->Release();
    return 0;
}
