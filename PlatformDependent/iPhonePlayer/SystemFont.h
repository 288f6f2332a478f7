// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The lookup of installed fonts for dynamic fonts' fallbacks. On this platform the system's fonts are those
// fontconfig knows. Main thread.
#pragma once

#include "Runtime/Utilities/BasicString.h"

// A found font; all texts empty and both flags false when none matched.
struct SystemFontInfo
{
    core::string name; // PostScript name
    core::string familyName;
    core::string styleName;
    core::string path; // the font file, at most kMaxSystemFontPathLength bytes
    bool bold = false;
    bool italic = false;
};

inline constexpr size_t kMaxSystemFontPathLength = 255;

/// The installed font of family `familyName` that best matches the traits; the family must match (ASCII case
/// aside), otherwise the empty record. Callers pass their font style's bit 0 as bold and bit 1 as italic.
SystemFontInfo FindSystemFont(const char* familyName, bool bold, bool italic);

/// The four system fonts tried, in order, for characters of the CJK scripts; the names are the device's.
struct SystemFontFallbackOrder
{
    const char* names[4];
};
/// The order for a preferred language: Chinese for "zh…", Korean for "ko…", the default (Japanese first)
/// otherwise and for null.
SystemFontFallbackOrder SystemFontFallbackOrderFor(const char* language);
/// The order of the device's first preferred language (the device profile's, else the environment's), read on the
/// first call and kept (a later language change does not change it).
const SystemFontFallbackOrder* GetSystemFontFallbackOrder();
/// Forgets the kept order; for tests.
void ResetSystemFontFallbackOrder();
/// The installed fontconfig family covering the script a fallback name stands for (Japanese, traditional or
/// simplified Chinese, Korean); empty when none is installed or the name is not one of the four.
core::string ResolveSystemFontFallbackFamily(const char* name);
