// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/PathNameUtility.h"

namespace
{
struct TwoToOne
{
    const char* a;
    const char* b;
    const char* expected;
};
struct OneToOne
{
    const char* input;
    const char* expected;
};
} // namespace

TEST(PathNameUtility, JoinPathPutsOneSlashBetweenParts)
{
    const TwoToOne kCases[] = {
        {"", "", ""},       {"name", "", "name"}, {"", "name", "name"}, {"/", "name", "/name"},  {"a", "b", "a/b"},
        {"a/", "b", "a/b"}, {"a", "/b", "a/b"},   {"a/", "/b", "a/b"},  {"a//", "//b", "a///b"}, // only one leading slash of the
                                                                                                 // second part is dropped
    };
    for (const TwoToOne& c : kCases)
    {
        SCOPED_TRACE(testing::Message() << c.a << " + " << c.b);
        EXPECT_STREQ(JoinPath(c.a, c.b).c_str(), c.expected);
        core::string out("old");
        AppendPathName(c.a, c.b, out);
        EXPECT_STREQ(out.c_str(), c.expected);
    }
}

TEST(PathNameUtility, ParentIgnoresTrailingAndRepeatedSeparators)
{
    const OneToOne kCases[] = {
        {"a/b/c", "a/b"}, {"a/b/c/", "a/b"}, {"a//b", "a"}, {"/a", "/"}, {"a", ""}, {"/", ""}, {"", ""}, {"//a//", "/"},
    };
    for (const OneToOne& c : kCases)
    {
        SCOPED_TRACE(c.input);
        EXPECT_STREQ(GetPathParent(c.input).c_str(), c.expected);
        EXPECT_STREQ(GetPathParentAllSeparators(c.input).c_str(), c.expected);
    }
    EXPECT_STREQ(GetPathParentWithSeparators("a\\b/c", "/\\").c_str(), "a\\b");
}

TEST(PathNameUtility, ExtensionsBelongToTheLastComponent)
{
    struct Case
    {
        const char* path;
        const char* extension;
        const char* stripped;
    };
    const Case kCases[] = {
        {"folder.d/file", "", "folder.d/file"},
        {"a/file.tar.gz", "gz", "a/file.tar"},
        {"file", "", "file"},
        {"file.", "", "file"},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.path);
        EXPECT_STREQ(GetPathExtension(c.path).c_str(), c.extension);
        EXPECT_STREQ(StripPathExtension(c.path).c_str(), c.stripped);
    }
    EXPECT_STREQ(AppendPathExtension("a/file", "txt").c_str(), "a/file.txt");
    EXPECT_STREQ(AppendPathExtension("a/file", "").c_str(), "a/file");
}

TEST(PathNameUtility, ComponentAndSlashHelpers)
{
    EXPECT_STREQ(GetPathLastComponent("a/b/c").c_str(), "c");
    EXPECT_STREQ(GetPathLastComponent("name").c_str(), "name");
    EXPECT_STREQ(StripFirstPathComponent("a/b/c").c_str(), "b/c");
    EXPECT_STREQ(StripFirstPathComponent("name").c_str(), "");

    const OneToOne kLeadingSlash[] = {{"/a/b", "a/b"}, {"//a", "//a"}, {"/", "/"}, {"a", "a"}, {"", ""}};
    for (const OneToOne& c : kLeadingSlash)
        EXPECT_STREQ(StripLeadingSlash(c.input).c_str(), c.expected) << c.input;

    char buffer[] = "a\\b\\c/d";
    ConvertSeparatorsToSlash(buffer);
    EXPECT_STREQ(buffer, "a/b/c/d");
    EXPECT_TRUE(IsPathSeparator('/'));
    EXPECT_FALSE(IsPathSeparator('\\'));
    EXPECT_STREQ(ConvertSeparatorsToPlatform("a/b").c_str(), "a/b");
}

TEST(PathNameUtility, SkipPathPrefixAnchoredOrAnywhere)
{
    const char* text = "/data/assets//file";
    EXPECT_STREQ(SkipPathPrefix(text, "/data", 5, true), "assets//file");
    EXPECT_STREQ(SkipPathPrefix(text, "assets", 6, true), text);
    EXPECT_STREQ(SkipPathPrefix(text, "assets", 6, false), "file");
    EXPECT_STREQ(SkipPathPrefix(text, "missing", 7, false), text);
    EXPECT_STREQ(SkipPathPrefix("/da", "/data", 5, true), "/da");
}

TEST(PathNameUtility, ReplacePathRootOnlyReplacesARealRoot)
{
    EXPECT_STREQ(ReplacePathRoot("C:\\old\\sub\\file", "C:\\old", "/new").c_str(), "/new/sub/file");
    EXPECT_STREQ(ReplacePathRoot("/old/file", "/old/", "/new/").c_str(), "/new/file");
    // A path outside the old root comes back unchanged instead of losing its first characters.
    EXPECT_STREQ(ReplacePathRoot("/other/file", "/old", "/new").c_str(), "/other/file");
    EXPECT_STREQ(ReplacePathRoot("/o", "/old", "/new").c_str(), "/o");
    // The root matches at a folder boundary only.
    EXPECT_STREQ(ReplacePathRoot("/data2/x", "/data", "/new").c_str(), "/data2/x");
    EXPECT_STREQ(ReplacePathRoot("/data/x", "/data", "/new").c_str(), "/new/x");
    EXPECT_STREQ(ReplacePathRoot("/data", "/data", "/new").c_str(), "/new");
}
