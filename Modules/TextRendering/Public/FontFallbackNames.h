// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The family names dynamic fonts try last when none of their own names has a character. Main thread.
#pragma once

#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/DynamicArray.h"

/// "Arial", "Arial Unicode MS", "Helvetica Neue", "Microsoft Sans Serif", "Microsoft YaHei", "Malgun Gothic",
/// "Gulim", "MS Gothic", "Nirmala UI", the platform's fallback list for the preferred language, "LastResort".
/// Built on the first call; lives until ClearDefaultFallbackFontNames.
const dynamic_array<core::string>& GetDefaultFallbackFontNames();
/// Frees the list (text rendering shutdown); the next call builds it again.
void ClearDefaultFallbackFontNames();
