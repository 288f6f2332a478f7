// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Byte-wise C-string comparison and search that do not depend on the C locale. Case-insensitive forms
// fold only 'A'..'Z' to 'a'..'z'; bytes of 128 and above compare unfolded. All functions are re-entrant
// and allocate nothing.
#pragma once

#include <cstddef>

/// Difference of the first differing bytes (unsigned) up to the first NUL of `a`; 0 when equal.
int StrCmp(const char* a, const char* b);
/// StrCmp after ASCII case folding.
int StrICmp(const char* a, const char* b);
/// Folded comparison of at most `count` bytes, stopping at a NUL in `a`.
int StrNICmp(const char* a, const char* b, size_t count);

/// `text` begins with the NUL-terminated `prefix` (case-sensitive).
bool StrBeginsWith(const char* text, const char* prefix);
bool StrBeginsWithCaseInsensitive(const char* text, const char* prefix);

/// The last `suffixLength` bytes of `text` equal `suffix`; false when the text is shorter.
bool StrEndsWith(const char* text, size_t textLength, const char* suffix, size_t suffixLength);
bool StrEndsWithCaseInsensitive(const char* text, size_t textLength, const char* suffix, size_t suffixLength);

/// First occurrence of `pattern` starting in the first textLength - strlen(pattern) + 1 bytes of
/// `text`, never matching across a NUL of `text`. An empty pattern gives `text`; no match gives null.
const char* StrNStr(const char* text, const char* pattern, size_t textLength);
