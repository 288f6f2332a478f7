// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The registry of installed font files that dynamic fonts fall back to: (family, style) -> (file, face index),
// filled by scanning each file the platform's font lookup names, once. Misses are remembered. Main thread.
#pragma once

#include "Modules/TextRendering/Public/FreeTypeFaces.h"

struct SystemFontEntry
{
    core::string path; // empty: a remembered miss
    int faceIndex = 0;
};

/// The registry's entry for `key`, asking the platform and scanning its file on a first request (never retried).
SystemFontEntry ResolveSystemFontEntry(const FontFaceKey& key);
/// Frees the registry and the set of scanned files (text rendering shutdown).
void ShutdownFontFaceRegistry();
