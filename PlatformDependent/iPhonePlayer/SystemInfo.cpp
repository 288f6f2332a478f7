// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "PlatformDependent/iPhonePlayer/SystemInfo.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <sys/utsname.h>
#include <unistd.h>

#include "Runtime/Utilities/BasicString.h"

namespace
{
// Answers questions about the machine from uname, sysconf and the locale environment, and turns
// the raw texts into the numbers and codes the header promises. The uname texts are read once into
// a shared record from which the model, name, version and architecture getters draw; a model
// override that is not empty replaces the machine text for the model alone. A language goes from
// environment text through the two prefix tables to a code, and a code goes by index to its ISO
// text. Packed version and memory treat 0 as not yet known, while processor count and language are
// fixed by their first call.
struct LanguagePrefix
{
    const char* prefix;
    int code;
};

// The two-letter prefixes in the order they are compared (several codes have two prefixes).
constexpr LanguagePrefix kTwoLetterPrefixes[] = {
    {"af", 0},  {"ar", 1},  {"eu", 2},  {"be", 3},  {"bg", 4},  {"ca", 5},  {"zh", 6},  {"hr", 31}, {"cs", 7},
    {"da", 8},  {"nl", 9},  {"en", 10}, {"et", 11}, {"fo", 12}, {"fi", 13}, {"fr", 14}, {"de", 15}, {"el", 16},
    {"he", 17}, {"iw", 17}, {"hu", 18}, {"is", 19}, {"id", 20}, {"in", 20}, {"it", 21}, {"ja", 22}, {"ko", 23},
    {"lv", 24}, {"lt", 25}, {"no", 26}, {"nb", 26}, {"pl", 27}, {"pt", 28}, {"ro", 29}, {"ru", 30}, {"sr", 31},
    {"sk", 32}, {"sl", 33}, {"es", 34}, {"sv", 35}, {"th", 36}, {"tr", 37}, {"uk", 38}, {"vi", 39},
};
// Codes 0 to 39 with 17, 20, 26 and 31 reached by two prefixes each: 40 + 4 = 44 rows.
static_assert(std::size(kTwoLetterPrefixes) == 44);

// Compared before the two-letter table, where "zh" would match first and give 6. The case must
// match too: "zh-Hant-TW" gives 41, while "zh-CN" falls through to 6.
constexpr LanguagePrefix kFullPrefixes[] = {{"zh-Hans", 40}, {"zh-Hant", 41}, {"zh-HK", 41}, {"zh-TW", 41}};

// The ISO text of each code: the first prefix of the code's row.
constexpr const char* kLanguageIsoCodes[] = {
    "af", "ar", "eu", "be", "bg", "ca", "zh", "cs", "da", "nl", "en", "et", "fo",      "fi",
    "fr", "de", "el", "he", "hu", "is", "id", "it", "ja", "ko", "lv", "lt", "no",      "pl",
    "pt", "ro", "ru", "hr", "sk", "sl", "es", "sv", "th", "tr", "uk", "vi", "zh-hans", "zh-hant",
};
// The table is indexed by the code itself, so each text must stand at its code's position. This
// check catches a missing or extra row, not two swapped ones.
static_assert(std::size(kLanguageIsoCodes) == kSystemLanguageCount);

struct MachineNames
{
    core::string system;
    core::string release;
    core::string machine;
    core::string node;
};

// Runs uname inside the static's initialiser, so it happens once even when several threads ask
// first. A failed call leaves all four texts empty, and that result is kept too.
const MachineNames& GetMachineNames()
{
    static const MachineNames names = []
    {
        MachineNames result;
        utsname info;
        if (::uname(&info) == 0)
        {
            result.system = info.sysname;
            result.release = info.release;
            result.machine = info.machine;
            result.node = info.nodename;
        }
        return result;
    }();
    return names;
}

// 0 marks a figure not worked out yet, so a result of 0 is tried again at the next call.
int s_PackedOSVersion = 0;
int s_PhysicalMemoryMB = 0;
} // namespace

namespace
{
std::string s_SystemInfoModelOverride;
} // namespace

// Null and the empty text both remove the override. GetDeviceModel looks at the text on each call,
// so a change shows at once there and in IsIPhone.
void SetDeviceModelOverride(const char* model)
{
    s_SystemInfoModelOverride = model != nullptr ? model : "";
}

core::string GetDeviceModel()
{
    return s_SystemInfoModelOverride.empty() ? GetMachineNames().machine : core::string(s_SystemInfoModelOverride.c_str());
}

bool IsIPhone()
{
    return std::strncmp(GetDeviceModel().c_str(), "iPhone", 6) == 0;
}

core::string GetDeviceName()
{
    return GetMachineNames().node;
}

core::string GetOperatingSystemName()
{
    return GetMachineNames().system;
}

core::string GetOperatingSystemVersion()
{
    return GetMachineNames().release;
}

core::string GetOperatingSystemDescription()
{
    return core::FormatString("%s %s", GetMachineNames().system.c_str(), GetMachineNames().release.c_str());
}

core::string GetProcessorArchitectureName()
{
    const core::string& machine = GetMachineNames().machine;
    // Reads the machine text directly, so a model override does not change the architecture.
    return machine.empty() ? core::string("UNKNOWN") : machine;
}

int PackOSVersion(const char* version)
{
    int parts[3] = {0, 0, 0};
    // sscanf stops at the first part that does not fit and leaves the rest at 0.
    // "5.15.0-91-generic" fills 5, 15 and 0 and packs to 51500; an empty text returns EOF, which
    // is also below 1.
    if (version == nullptr || std::sscanf(version, "%d.%d.%d", &parts[0], &parts[1], &parts[2]) < 1)
        return 0;
    return parts[0] * 10000 + parts[1] * 100 + parts[2];
}

int GetPackedOSVersion()
{
    if (s_PackedOSVersion == 0)
        s_PackedOSVersion = PackOSVersion(GetMachineNames().release.c_str());
    return s_PackedOSVersion;
}

int GetPhysicalMemoryMB()
{
    if (s_PhysicalMemoryMB == 0)
    {
        const long pages = ::sysconf(_SC_PHYS_PAGES);
        const long pageSize = ::sysconf(_SC_PAGESIZE);
        // Multiplied in 64 bits, then shifted from bytes to whole MB: 2000000 pages of 4096 bytes
        // give 7812. If either query fails the figure stays 0 and the next call asks again.
        if (pages > 0 && pageSize > 0)
            s_PhysicalMemoryMB = int((uint64_t(pages) * uint64_t(pageSize)) >> 20);
    }
    return s_PhysicalMemoryMB;
}

int GraphicsMemoryForPhysicalMemory(int physicalMB)
{
    // The remainder is tested instead of adding 3 first, which could overflow near INT_MAX. 3001
    // gives 750 + 1 = 751, which the loop raises to 1024.
    const int quarter = physicalMB / 4 + (physicalMB % 4 != 0 ? 1 : 0);
    if (quarter <= 0)
        return 0;
    int power = 1;
    // The quarter of an int is at most 2^29 after rounding, so the doubling ends before it can
    // overflow.
    while (power < quarter)
        power *= 2;
    return power;
}

int GetGraphicsMemoryMB()
{
    return GraphicsMemoryForPhysicalMemory(GetPhysicalMemoryMB());
}

int GetProcessorCount()
{
    static const int count = []
    {
        const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
        // sysconf returns -1 when it cannot tell; callers still get a count they can divide by.
        return online > 0 ? int(online) : 1;
    }();
    return count;
}

int SystemLanguageFromPreferredLanguage(const char* language)
{
    if (language == nullptr)
        return kSystemLanguageUnknown;
    // Linux locales separate the region with '_' where the platform's language texts use '-'.
    char text[16] = {};
    // Copies at most 15 characters, enough for the longest prefix of 7, and the zeroed array keeps
    // the text terminated. "zh_TW.UTF-8" becomes "zh-TW.UTF-8" and so matches a full prefix.
    for (size_t i = 0; i + 1 < sizeof(text) && language[i] != '\0'; ++i)
        text[i] = language[i] == '_' ? '-' : language[i];
    for (const LanguagePrefix& full : kFullPrefixes)
    {
        if (std::strncmp(text, full.prefix, std::strlen(full.prefix)) == 0)
            return full.code;
    }
    for (const LanguagePrefix& twoLetters : kTwoLetterPrefixes)
    {
        // Only two characters count, so "en_US.UTF-8" gives 10. The locale "C" matches no row and
        // ends as unknown.
        if (std::strncmp(text, twoLetters.prefix, 2) == 0)
            return twoLetters.code;
    }
    return kSystemLanguageUnknown;
}

core::string GetPreferredLanguage()
{
    const char* list = std::getenv("LANGUAGE");
    if (list != nullptr && list[0] != '\0')
    {
        // "de:en" gives "de". A list that begins with ':' gives the empty text, and the variables
        // below are not consulted.
        const char* end = std::strchr(list, ':');
        return end != nullptr ? core::string(list, size_t(end - list)) : core::string(list);
    }
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
    {
        const char* value = std::getenv(name);
        if (value != nullptr && value[0] != '\0')
            return core::string(value);
    }
    return core::string();
}

int GetSystemLanguage()
{
    static const int code = SystemLanguageFromPreferredLanguage(GetPreferredLanguage().c_str());
    return code;
}

const char* SystemLanguageToISOCode(int code)
{
    // The range check also covers kSystemLanguageUnknown, which is one past the table's last
    // index.
    return code >= 0 && code < kSystemLanguageCount ? kLanguageIsoCodes[code] : "";
}
