// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "PlatformDependent/iPhonePlayer/SystemFont.h"

#include <cstdlib>
#include <cstring>
#include <fontconfig/fontconfig.h>
#include <strings.h>

#include "PlatformDependent/iPhonePlayer/DeviceInformation.h"
#include "PlatformDependent/iPhonePlayer/SystemInfo.h"

namespace
{
core::string StringProperty(FcPattern* pattern, const char* property)
{
    FcChar8* value = nullptr;
    if (FcPatternGetString(pattern, property, 0, &value) != FcResultMatch || value == nullptr)
        return core::string();
    return core::string(reinterpret_cast<const char*>(value));
}

// A pattern and a match that are destroyed on every exit path.
struct PatternPair
{
    FcPattern* request = nullptr;
    FcPattern* match = nullptr;
    ~PatternPair()
    {
        if (match != nullptr)
            FcPatternDestroy(match);
        if (request != nullptr)
            FcPatternDestroy(request);
    }
};
} // namespace

SystemFontInfo FindSystemFont(const char* familyName, bool bold, bool italic)
{
    SystemFontInfo info;
    if (familyName == nullptr || familyName[0] == '\0' || !FcInit())
        return info;
    // fontconfig keeps its configuration until FcFini: release it when the process ends.
    static const bool s_FinishAtExit = std::atexit(&FcFini) == 0;
    (void)s_FinishAtExit;

    PatternPair patterns;
    patterns.request = FcPatternCreate();
    if (patterns.request == nullptr)
        return info;
    FcPatternAddString(patterns.request, FC_FAMILY, reinterpret_cast<const FcChar8*>(familyName));
    FcPatternAddInteger(patterns.request, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(patterns.request, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcConfigSubstitute(nullptr, patterns.request, FcMatchPattern);
    FcDefaultSubstitute(patterns.request);

    FcResult result = FcResultNoMatch;
    patterns.match = FcFontMatch(nullptr, patterns.request, &result);
    if (patterns.match == nullptr || result != FcResultMatch)
        return info;
    // fontconfig always offers some font; only the asked-for family counts as a match.
    const core::string family = StringProperty(patterns.match, FC_FAMILY);
    if (strcasecmp(family.c_str(), familyName) != 0)
        return info;

    info.name = StringProperty(patterns.match, FC_POSTSCRIPT_NAME);
    info.familyName = family;
    info.styleName = StringProperty(patterns.match, FC_STYLE);
    const core::string path = StringProperty(patterns.match, FC_FILE);
    if (path.size() <= kMaxSystemFontPathLength)
        info.path = path;
    int weight = FC_WEIGHT_REGULAR;
    int slant = FC_SLANT_ROMAN;
    FcPatternGetInteger(patterns.match, FC_WEIGHT, 0, &weight);
    FcPatternGetInteger(patterns.match, FC_SLANT, 0, &slant);
    info.bold = weight >= FC_WEIGHT_BOLD;
    info.italic = slant != FC_SLANT_ROMAN;
    return info;
}

namespace
{
constexpr const char* kSystemFontJapanese = "Hiragino Kaku Gothic ProN";
constexpr const char* kSystemFontTraditionalChinese = "Heiti TC";
constexpr const char* kSystemFontSimplifiedChinese = "Heiti SC";
constexpr const char* kSystemFontKorean = "Apple SD Gothic Neo";

SystemFontFallbackOrder s_SystemFontFallback;
bool s_SystemFontFallbackRead = false;
} // namespace

SystemFontFallbackOrder SystemFontFallbackOrderFor(const char* language)
{
    if (language != nullptr && std::strncmp(language, "zh", 2) == 0)
        return {{kSystemFontTraditionalChinese, kSystemFontSimplifiedChinese, kSystemFontJapanese, kSystemFontKorean}};
    if (language != nullptr && std::strncmp(language, "ko", 2) == 0)
        return {{kSystemFontKorean, kSystemFontJapanese, kSystemFontTraditionalChinese, kSystemFontSimplifiedChinese}};
    return {{kSystemFontJapanese, kSystemFontTraditionalChinese, kSystemFontSimplifiedChinese, kSystemFontKorean}};
}

const SystemFontFallbackOrder* GetSystemFontFallbackOrder()
{
    if (!s_SystemFontFallbackRead)
    {
        // The device's "AppleLanguages" first; without a device profile, the environment's language.
        const char* deviceLanguage = GetKeptPreferredLanguage();
        const core::string language = deviceLanguage != nullptr ? core::string(deviceLanguage) : GetPreferredLanguage();
        s_SystemFontFallback = SystemFontFallbackOrderFor(language.empty() ? nullptr : language.c_str());
        s_SystemFontFallbackRead = true;
    }
    return &s_SystemFontFallback;
}

void ResetSystemFontFallbackOrder()
{
    s_SystemFontFallbackRead = false;
}

core::string ResolveSystemFontFallbackFamily(const char* name)
{
    const char* language = nullptr;
    if (name != nullptr && std::strcmp(name, kSystemFontJapanese) == 0)
        language = "ja";
    else if (name != nullptr && std::strcmp(name, kSystemFontTraditionalChinese) == 0)
        language = "zh-tw";
    else if (name != nullptr && std::strcmp(name, kSystemFontSimplifiedChinese) == 0)
        language = "zh-cn";
    else if (name != nullptr && std::strcmp(name, kSystemFontKorean) == 0)
        language = "ko";
    if (language == nullptr || !FcInit())
        return core::string();
    FcPattern* pattern = FcPatternCreate();
    FcLangSet* languages = FcLangSetCreate();
    FcLangSetAdd(languages, reinterpret_cast<const FcChar8*>(language));
    FcPatternAddLangSet(pattern, FC_LANG, languages);
    FcObjectSet* properties = FcObjectSetBuild(FC_FAMILY, nullptr);
    FcFontSet* fonts = FcFontList(nullptr, pattern, properties);
    core::string family;
    if (fonts != nullptr && fonts->nfont > 0)
        family = StringProperty(fonts->fonts[0], FC_FAMILY);
    if (fonts != nullptr)
        FcFontSetDestroy(fonts);
    FcObjectSetDestroy(properties);
    FcLangSetDestroy(languages);
    FcPatternDestroy(pattern);
    return family;
}
