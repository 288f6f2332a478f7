// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <cstring>
#include <unistd.h>

#include "PlatformDependent/iPhonePlayer/SystemInfo.h"
#include "Runtime/Utilities/BasicString.h"

namespace
{
// Checks the system information helpers in two ways. The pure conversions (language codes, packed
// versions, graphics memory) run through tables of inputs and expected results, including null,
// empty and malformed ones. The machine queries have no fixed answers, so they are compared with
// sysconf or with each other.
TEST(SystemInfo, PreferredLanguagesMapToTheirCodes)
{
    struct Case
    {
        const char* language;
        int code;
    };
    // Region and script both matter for Chinese: zh-TW and zh-HK give 41, zh-Hans gives 40 and
    // zh-CN gives 6. Underscores and encoding suffixes are accepted, and unmatched texts give 42.
    const Case cases[] = {
        {"zh-TW", 41},       {"zh-Hant-HK", 41}, {"zh-HK", 41}, {"zh-Hans", 40}, {"zh_TW.UTF-8", 41}, {"zh-CN", 6}, {"pt-BR", 28},
        {"pt_BR.UTF-8", 28}, {"en", 10},         {"af", 0},     {"vi-VN", 39},   {"iw", 17},          {"in", 20},   {"nb-NO", 26},
        {"sr-Latn", 31},     {"hr", 31},         {"xx-YY", 42}, {"C.UTF-8", 42}, {"e", 42},           {"", 42},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.language);
        EXPECT_EQ(SystemLanguageFromPreferredLanguage(c.language), c.code);
    }
    EXPECT_EQ(SystemLanguageFromPreferredLanguage(nullptr), kSystemLanguageUnknown);
}

TEST(SystemInfo, LanguageCodesGiveTheirIsoTexts)
{
    struct Case
    {
        int code;
        const char* iso;
    };
    // Codes outside the table, such as -1 and 100, give an empty text and not a null pointer. Code
    // 17 gives "he", although "iw" maps to it as well.
    const Case cases[] = {{0, "af"},       {17, "he"},      {20, "id"}, {26, "no"}, {31, "hr"}, {39, "vi"},
                          {40, "zh-hans"}, {41, "zh-hant"}, {42, ""},   {-1, ""},   {100, ""}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.code);
        EXPECT_STREQ(SystemLanguageToISOCode(c.code), c.iso);
    }
    // Every code's ISO text maps back to the code.
    for (int code = 0; code < 40; ++code)
        EXPECT_EQ(SystemLanguageFromPreferredLanguage(SystemLanguageToISOCode(code)), code) << code;
}

TEST(SystemInfo, OsVersionsPackWithMissingPartsAsZero)
{
    struct Case
    {
        const char* version;
        int packed;
    };
    // Major * 10000 + minor * 100 + patch: "12.1.3" gives 120000 + 100 + 3 = 120103. Text after
    // the numbers is ignored, so "6.1.0-18-amd64" gives 60100.
    const Case cases[] = {{"12.1", 120100}, {"12.1.3", 120103}, {"9", 90000}, {"6.1.0-18-amd64", 60100}, {"", 0}, {"beta", 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.version);
        EXPECT_EQ(PackOSVersion(c.version), c.packed);
    }
    EXPECT_EQ(PackOSVersion(nullptr), 0);
}

TEST(SystemInfo, GraphicsMemoryIsAQuarterRoundedUpToAPowerOfTwo)
{
    // 3000 / 4 = 750 rounds up to 1024. The quarter is not truncated first: 5 / 4 = 1.25 gives 2,
    // and 1 gives 1. Zero stays zero.
    const int cases[][2] = {{1024, 256}, {2048, 512}, {3000, 1024}, {1, 1}, {5, 2}, {0, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(GraphicsMemoryForPhysicalMemory(c[0]), c[1]) << c[0];
}

TEST(SystemInfo, MachineAnswersComeFromThisMachine)
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    // Both factors are widened before multiplying so the byte count cannot overflow a 32-bit long;
    // the shift by 20 turns bytes into MB.
    EXPECT_EQ(GetPhysicalMemoryMB(), int((uint64_t(pages) * uint64_t(pageSize)) >> 20));
    EXPECT_EQ(GetGraphicsMemoryMB(), GraphicsMemoryForPhysicalMemory(GetPhysicalMemoryMB()));
    EXPECT_EQ(GetProcessorCount(), int(sysconf(_SC_NPROCESSORS_ONLN)));
    EXPECT_FALSE(IsIPhone());
    EXPECT_FALSE(GetOperatingSystemName().empty());
    EXPECT_EQ(GetOperatingSystemDescription(), GetOperatingSystemName() + " " + GetOperatingSystemVersion());
    EXPECT_EQ(GetPackedOSVersion(), PackOSVersion(GetOperatingSystemVersion().c_str()));
    EXPECT_EQ(GetProcessorArchitectureName(), GetDeviceModel());
}

TEST(SystemInfo, ThePreferredLanguageIsTheFirstOfTheLanguageList)
{
    const char* saved = getenv("LANGUAGE");
    // Saved as a copy, since the setenv below may invalidate the pointer from getenv.
    const std::string savedValue = saved != nullptr ? saved : "";
    // The list is separated by colons, and only the part before the first one is expected back.
    setenv("LANGUAGE", "de_AT:en", 1);
    EXPECT_EQ(GetPreferredLanguage(), core::string("de_AT"));
    if (saved != nullptr)
        setenv("LANGUAGE", savedValue.c_str(), 1);
    else
        unsetenv("LANGUAGE");
}
} // namespace
