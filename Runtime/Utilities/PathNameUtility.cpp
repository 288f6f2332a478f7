// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Utilities/PathNameUtility.h"

#include "Runtime/Utilities/BasicString.h"

#include <cstring>

namespace
{
// Path helpers that work on the characters alone and never ask the file system. Most queries scan
// from one end for a separator and return a substring, while joining goes through AppendPathName,
// which JoinPath and ReplacePathRoot rely on. A backslash is an ordinary character here, except in
// the converting functions, in ReplacePathRoot, or where the caller lists it as a separator.
constexpr char kPlatformSeparators[] = "/";

bool IsOneOf(char c, const char* separators)
{
    // strchr also finds the terminating NUL, so '\0' has to be ruled out first.
    return c != '\0' && std::strchr(separators, c) != nullptr;
}

// The copy keeps the length of the input, so an offset found in one is valid in the other.
core::string ConvertedCopy(const core::string& text)
{
    core::string copy(text);
    for (size_t i = 0; i < copy.size(); ++i)
    {
        if (copy[i] == '\\')
            copy[i] = '/';
    }
    return copy;
}
} // namespace

core::string JoinPath(const core::string& a, const core::string& b)
{
    core::string result;
    AppendPathName(a, b, result);
    return result;
}

void AppendPathName(const core::string& a, const core::string& b, core::string& out)
{
    if (a.empty())
    {
        out = b;
        return;
    }
    if (b.empty())
    {
        out = a;
        return;
    }
    // `out` must not be the same string as a or b, because it is emptied before they are appended.
    out.clear();
    out.reserve(a.size() + b.size() + 1);
    out.append(a.c_str(), a.size());
    const bool aEndsWithSlash = a[a.size() - 1] == '/';
    const bool bBeginsWithSlash = b[0] == '/';
    if (aEndsWithSlash && bBeginsWithSlash)
    {
        out.append(b.c_str() + 1, b.size() - 1);
        return;
    }
    if (!aEndsWithSlash && !bBeginsWithSlash)
        out.append("/", 1);
    out.append(b.c_str(), b.size());
}

core::string AppendPathExtension(const core::string& path, const core::string& extension)
{
    if (extension.empty())
        return path;
    core::string result(path);
    result.append(".", 1);
    result.append(extension.c_str(), extension.size());
    return result;
}

core::string GetPathExtension(const core::string& path)
{
    // The test comes before the decrement, so the unsigned index visits 0 and then stops without
    // wrapping.
    for (size_t i = path.size(); i-- > 0;)
    {
        // A dot in a folder name does not count: "dir.v2/file" has no extension.
        if (path[i] == '/')
            break;
        if (path[i] == '.')
            return path.substr(i + 1);
    }
    return core::string();
}

core::string StripPathExtension(const core::string& path)
{
    for (size_t i = path.size(); i-- > 0;)
    {
        if (path[i] == '/')
            break;
        if (path[i] == '.')
            return path.substr(0, i);
    }
    return path;
}

// For "/a//b/" a becomes 5, b becomes 4 and c becomes 2, so the result is "/a". For "/usr" c
// reaches 0, which means that only the root is left.
core::string GetPathParentWithSeparators(const core::string& path, const char* separators)
{
    // a: last character that is not a separator; b: the separator before it; c: the last
    // non-separator before b. The parent is everything up to c.
    size_t a = path.size();
    while (a > 0 && IsOneOf(path[a - 1], separators))
        --a;
    if (a == 0)
        return core::string();
    size_t b = a - 1;
    while (b > 0 && !IsOneOf(path[b - 1], separators))
        --b;
    if (b == 0)
        return core::string();
    size_t c = b - 1;
    while (c > 0 && IsOneOf(path[c - 1], separators))
        --c;
    if (c == 0)
        return core::string("/");
    return path.substr(0, c);
}

core::string GetPathParent(const core::string& path)
{
    return GetPathParentWithSeparators(path, "/");
}

core::string GetPathParentAllSeparators(const core::string& path)
{
    return GetPathParentWithSeparators(path, kPlatformSeparators);
}

core::string GetPathLastComponent(const core::string& path)
{
    for (size_t i = path.size(); i-- > 0;)
    {
        if (path[i] == '/')
            return path.substr(i + 1);
    }
    return path;
}

core::string StripFirstPathComponent(const core::string& path)
{
    for (size_t i = 0; i < path.size(); ++i)
    {
        // A leading "/" ends an empty first component, so "/a/b" gives "a/b".
        if (path[i] == '/')
            return path.substr(i + 1);
    }
    return core::string();
}

core::string StripLeadingSlash(const core::string& path)
{
    if (path.size() > 1 && path[0] == '/' && path[1] != '/')
        return path.substr(1);
    return path;
}

void ConvertSeparatorsToSlash(char* buffer)
{
    for (; *buffer != '\0'; ++buffer)
    {
        if (*buffer == '\\')
            *buffer = '/';
    }
}

core::string ConvertSeparatorsToPlatform(const core::string& path)
{
    return path;
}

bool IsPathSeparator(char c)
{
    return c == '/';
}

// The result points into `text` and is valid only as long as that buffer. Searching
// "build/src/a.c" for "src" without anchoring leaves "/a.c", and skipping the slash gives "a.c".
const char* SkipPathPrefix(const char* text, const char* prefix, size_t prefixLength, bool anchored)
{
    const char* rest = text;
    if (anchored)
    {
        if (std::strncmp(text, prefix, prefixLength) != 0)
            return text;
        rest = text + prefixLength;
    }
    else
    {
        // An empty prefix counts as found at the start, even in an empty text, where the loop
        // would not run.
        const char* found = prefixLength == 0 ? text : nullptr;
        for (const char* p = text; found == nullptr && *p != '\0'; ++p)
        {
            if (std::strncmp(p, prefix, prefixLength) == 0)
                found = p;
        }
        if (found == nullptr)
            return text;
        rest = found + prefixLength;
    }
    while (*rest == '/')
        ++rest;
    return rest;
}

core::string ReplacePathRoot(const core::string& path, const core::string& oldRoot, const core::string& newRoot)
{
    core::string convertedPath = ConvertedCopy(path);
    core::string convertedOld = ConvertedCopy(oldRoot);
    // The size test comes first so that memcmp stays within the path.
    if (convertedPath.size() < convertedOld.size() ||
        std::memcmp(convertedPath.c_str(), convertedOld.c_str(), convertedOld.size()) != 0)
        return path;
    // The root matches whole folder names only: "/data" is not the root of "/data2/x".
    const size_t rootLength = convertedOld.size();
    const bool rootEndsWithSeparator = rootLength > 0 && convertedOld[rootLength - 1] == '/';
    // A root that is empty or ends with "/" already stops at a folder boundary, and so does a path
    // equal to the root; otherwise the next character must be a separator.
    if (rootLength > 0 && !rootEndsWithSeparator && convertedPath.size() > rootLength && convertedPath[rootLength] != '/')
        return path;
    // Path "/data/x" with old root "/data" and new root "/mnt/" leaves "/x", and joining gives
    // "/mnt/x". When the path equals the old root, the rest is empty and the result is the new
    // root alone.
    return JoinPath(ConvertedCopy(newRoot), convertedPath.substr(convertedOld.size()));
}
