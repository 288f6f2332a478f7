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
