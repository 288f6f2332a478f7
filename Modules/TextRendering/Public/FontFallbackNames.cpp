// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Modules/TextRendering/Public/FontFallbackNames.h"

#include "PlatformDependent/iPhonePlayer/InstallInfo.h"
#include "PlatformDependent/iPhonePlayer/SystemInfo.h"

namespace
{
dynamic_array<core::string>* s_DefaultFallbackFontNames = nullptr;
}

// The order is a priority, since searches stop at the first name whose face serves them;
// "LastResort" therefore has to stay at the end. The returned reference dangles after
// ClearDefaultFallbackFontNames.
const dynamic_array<core::string>& GetDefaultFallbackFontNames()
{
    if (s_DefaultFallbackFontNames == nullptr)
    {
        s_DefaultFallbackFontNames = KORVA_NEW(dynamic_array<core::string>, kMemFont)(kMemFont);
        dynamic_array<core::string>& names = *s_DefaultFallbackFontNames;
        for (const char* name : {"Arial", "Arial Unicode MS", "Helvetica Neue", "Microsoft Sans Serif", "Microsoft YaHei",
                                 "Malgun Gothic", "Gulim", "MS Gothic", "Nirmala UI"})
            names.emplace_back(name);
        // The language is read only while the list is being built, so a later change of language
        // has no effect until the list is cleared and requested again.
        const core::string language = GetPreferredLanguage();
        for (const std::string& name : GetSystemFallbackFontNames(std::string(language.c_str())))
            names.emplace_back(name.c_str());
        names.emplace_back("LastResort");
    }
    return *s_DefaultFallbackFontNames;
}

void ClearDefaultFallbackFontNames()
{
    if (s_DefaultFallbackFontNames != nullptr)
        KORVA_DELETE(s_DefaultFallbackFontNames, kMemFont);
    // Resetting the pointer is what makes the next request build a new list.
    s_DefaultFallbackFontNames = nullptr;
}
