// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Pure text operations on path names. "/" is the only separator on this platform. Results take the
// String label unless they copy their input. Any thread.
#pragma once

#include <cstddef>

#include "Runtime/Utilities/StringFwd.h"

/// a + "/" + b with exactly one "/" between them when a ends or b begins with one (only one leading
/// "/" of b is dropped); the other text when one is empty.
core::string JoinPath(const core::string& a, const core::string& b);
/// Writes JoinPath(a, b) into `out`.
void AppendPathName(const core::string& a, const core::string& b, core::string& out);
/// path + "." + extension; the path unchanged when the extension is empty.
core::string AppendPathExtension(const core::string& path, const core::string& extension);
/// The text after the last "." that no "/" follows; empty when there is none.
core::string GetPathExtension(const core::string& path);
/// The path up to its last "."; the whole path when there is none or a "/" follows it.
core::string StripPathExtension(const core::string& path);
/// The path without its last component: "/" at the root, empty when there is no separator;
/// trailing separators are ignored.
core::string GetPathParent(const core::string& path);
/// GetPathParent with any character of `separators` taken as a separator.
core::string GetPathParentWithSeparators(const core::string& path, const char* separators);
/// GetPathParent with the platform's set of all separators (only "/" here).
core::string GetPathParentAllSeparators(const core::string& path);
/// The text after the last "/", or the whole path.
core::string GetPathLastComponent(const core::string& path);
/// The text after the first "/"; empty when there is none.
core::string StripFirstPathComponent(const core::string& path);
/// Drops a single leading "/" (not of "//..." nor of "/" alone); otherwise a copy.
core::string StripLeadingSlash(const core::string& path);
/// Replaces every "\\" by "/" in a NUL-terminated buffer, in place.
void ConvertSeparatorsToSlash(char* buffer);
/// The path as the platform writes it: unchanged here.
core::string ConvertSeparatorsToPlatform(const core::string& path);
bool IsPathSeparator(char c);
/// Skips `prefix` at the start of `text` (anchored) or after its first occurrence (not anchored),
/// then any "/" that follow; `text` unchanged when the prefix is absent.
const char* SkipPathPrefix(const char* text, const char* prefix, size_t prefixLength, bool anchored);
/// JoinPath(newRoot, rest of path after oldRoot), with "\\" turned into "/" in all three. A path
/// that does not begin with oldRoot is returned unchanged.
core::string ReplacePathRoot(const core::string& path, const core::string& oldRoot, const core::string& newRoot);
