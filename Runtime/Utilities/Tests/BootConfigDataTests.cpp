// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Utilities/BootConfigData.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "Runtime/Testing/LogCapture.h"

namespace
{
// Keys with their values in order; a key without values maps to an empty list.
struct ExpectedKey
{
    const char* key;
    std::vector<std::string> values;
};

// Checks the listed keys and their values in order. Keys that the store holds beyond the list go
// unnoticed, so a key's absence needs its own check.
void ExpectStore(const BootConfigData& store, const std::vector<ExpectedKey>& expected)
{
    for (const ExpectedKey& entry : expected)
    {
        SCOPED_TRACE(entry.key);
        EXPECT_TRUE(store.HasKey(entry.key));
        for (size_t i = 0; i < entry.values.size(); ++i)
        {
            const char* value = store.GetValue(entry.key, i);
            // Building a std::string from null is undefined, so the check must stop here. It
            // leaves only this helper; the calling test goes on.
            ASSERT_NE(value, nullptr) << "value " << i;
            EXPECT_EQ(std::string(value), entry.values[i]);
        }
        // One index past the last value must give null. For a bare key that is index 0, which
        // tells it from a key whose one value is empty.
        EXPECT_EQ(store.GetValue(entry.key, entry.values.size()), nullptr);
    }
}

// A temporary file removed when the test ends.
class TemporaryFile
{
public:
    explicit TemporaryFile(const std::string& contents)
    {
        char pattern[] = "/tmp/korva-boot-configXXXXXX";
        int descriptor = mkstemp(pattern);
        // Taken only after mkstemp, which writes the real name over the X characters of the
        // pattern.
        m_Path = pattern;
        if (descriptor >= 0)
        {
            ssize_t written = write(descriptor, contents.data(), contents.size());
            (void)written;
            close(descriptor);
        }
    }
    ~TemporaryFile() { std::remove(m_Path.c_str()); }
    const char* Path() const { return m_Path.c_str(); }

private:
    std::string m_Path;
};
} // namespace

TEST(BootConfigData, TextGrammarTable)
{
    struct GrammarCase
    {
        const char* name;
        const char* text;
        std::vector<ExpectedKey> expected;
    };
    // The rows "flag" and "key=" mark the main distinction: without '=' a key has no value, with
    // it the value exists and is empty. A repeated key adds to its list instead of replacing it,
    // and a line starting with '#' is a key like any other.
    const GrammarCase cases[] = {
        {"blanks around values dropped, inner blanks kept", "a = 1 \n  b=  two words  \n", {{"a", {"1"}}, {"b", {"two words"}}}},
        {"CR LF line ends", "a=1\r\nb=2\r\n", {{"a", {"1"}}, {"b", {"2"}}}},
        {"vertical tab and form feed end lines", "a=1\vb=2\fc", {{"a", {"1"}}, {"b", {"2"}}, {"c", {}}}},
        {"bare key has no value", "flag\nnext=1", {{"flag", {}}, {"next", {"1"}}}},
        {"repeated keys collect values", "k=one\nk=two", {{"k", {"one", "two"}}}},
        {"empty value", "key=", {{"key", {""}}}},
        {"empty key", "=v", {{"", {"v"}}}},
        {"blanks inside the key stay", "x y = z", {{"x y", {"z"}}}},
        {"no comments", "# x", {{"# x", {}}}},
        {"keys match without case", "Force-GFX-ST=1", {{"force-gfx-st", {"1"}}}},
    };
    for (const GrammarCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        BootConfigData store;
        // With no arguments, the store is filled from the text alone.
        store.InitFromString(nullptr, 0, c.text);
        ExpectStore(store, c.expected);
    }
}

TEST(BootConfigData, KeysMatchWholeNamesOnly)
{
    BootConfigData store;
    // One key is a prefix of the other, so a lookup that compared only the shorter length would
    // confuse them. "fo" and "foob" cover names cut short, and the empty name must not match
    // everything.
    store.InitFromString(nullptr, 0, "foo=1\nfoobar=2");
    EXPECT_STREQ(store.GetValue("FOO"), "1");
    EXPECT_STREQ(store.GetValue("fooBAR"), "2");
    EXPECT_FALSE(store.HasKey("fo"));
    EXPECT_FALSE(store.HasKey("foob"));
    EXPECT_FALSE(store.HasKey(""));
}

TEST(BootConfigData, ArgumentsMergeOverTheText)
{
    struct ArgumentCase
    {
        const char* name;
        const char* text;
        std::vector<const char*> arguments;
        std::vector<ExpectedKey> expected;
    };
    // Arguments are merged after the text. "-5" is a value because a digit follows the dash, and
    // as no option precedes it, it goes under the empty key. Naming a key drops what it held, from
    // the file or from an earlier argument, so "-k three" removes both "one" and "two" but leaves
    // "other" alone.
    const ArgumentCase cases[] = {
        {"key with value", "", {"-force-gfx-st", "0"}, {{"force-gfx-st", {"0"}}}},
        {"negative number and lone dash are values", "", {"-5", "-x", "3", "-"}, {{"", {"-5"}}, {"x", {"3", "-"}}}},
        {"double dash keeps one dash", "", {"--x", "1"}, {{"-x", {"1"}}}},
        {"naming a key resets its file values", "k=one\nk=two\nother=1", {"-k", "three"}, {{"k", {"three"}}, {"other", {"1"}}}},
        {"arguments after a bare key and trailing blanks",
         "a=1\nflag  \n  ",
         {"-b", "2"},
         {{"a", {"1"}}, {"flag", {}}, {"b", {"2"}}}},
        {"naming a key again drops its earlier values", "", {"-k", "1", "-k", "2"}, {{"k", {"2"}}}},
        {"null entry adds no value", "", {"-k", nullptr}, {{"k", {}}}},
    };
    for (const ArgumentCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        BootConfigData store;
        store.InitFromString(c.arguments.data(), static_cast<int>(c.arguments.size()), c.text);
        ExpectStore(store, c.expected);
    }
}

TEST(BootConfigData, BoolWordsAndParameters)
{
    struct BoolCase
    {
        const char* value;
        bool expectedWithDefaultFalse;
        bool expectedWithDefaultTrue;
    };
    // Null and empty text mean true whatever the default, since naming a flag is enough to switch
    // it on. The default decides only for words that are not recognised, among them "2".
    const BoolCase cases[] = {
        {nullptr, true, true}, {"", true, true},      {"true", true, true},    {"YES", true, true},
        {"1", true, true},     {"On", true, true},    {"false", false, false}, {"no", false, false},
        {"0", false, false},   {"OFF", false, false}, {"maybe", false, true},  {"2", false, true},
    };
    for (const BoolCase& c : cases)
    {
        SCOPED_TRACE(c.value != nullptr ? c.value : "(null)");
        EXPECT_EQ(BootConfigData::ParseBool(c.value, false), c.expectedWithDefaultFalse);
        EXPECT_EQ(BootConfigData::ParseBool(c.value, true), c.expectedWithDefaultTrue);
    }

    struct ParameterCase
    {
        std::vector<const char*> arguments;
        bool expected;
    };
    // The default is false here. It applies when the key is missing and when its value is "maybe";
    // a bare key gives true.
    const ParameterCase parameterCases[] = {
        {{}, false},
        {{"-force-gfx-st"}, true},
        {{"-force-gfx-st", "0"}, false},
        {{"-force-gfx-st", "maybe"}, false},
        {{"-FORCE-GFX-ST", "yes"}, true},
    };
    for (const ParameterCase& c : parameterCases)
    {
        BootConfigData store;
        // An empty vector may give a null pointer, which goes with a count of 0.
        store.InitFromString(c.arguments.data(), static_cast<int>(c.arguments.size()), "");
        BootConfigBoolParameter forceSingleThreaded(store, "force-gfx-st", false);
        EXPECT_EQ(forceSingleThreaded(), c.expected);
    }

    BootConfigData store;
    store.InitFromString(nullptr, 0, "flag\nnext=1");
    EXPECT_TRUE(BootConfigBoolParameter(store, "flag", false)());
    EXPECT_TRUE(BootConfigBoolParameter(store, "next", false)());
    EXPECT_TRUE(BootConfigBoolParameter(store, "next", false)(1)); // no second value reads as a bare key
    // Only a key that is missing altogether gives the default; a null value under an existing key
    // reads as true.
    EXPECT_TRUE(BootConfigBoolParameter(store, "missing", true)());
}

TEST(BootConfigData, SetAndAppend)
{
    BootConfigData store;
    // "k" and "K" are one key, so the second call adds a second value. Appending null creates the
    // key without adding a value.
    store.Append("k", "1");
    store.Append("K", "2");
    store.Append("bare", nullptr);
    ExpectStore(store, {{"k", {"1", "2"}}, {"bare", {}}});
    // Set replaces the whole list, so both earlier values go. Setting null empties the list but
    // keeps the key, which still counts as present.
    store.Set("k", "3");
    ExpectStore(store, {{"k", {"3"}}});
    store.Set("k", nullptr);
    ExpectStore(store, {{"k", {}}});
    // With explicit lengths just the first 5 bytes of "valueXYZ" are stored, so the value need not
    // end in a NUL.
    store.Append("sized", 5, "valueXYZ", 5);
    ExpectStore(store, {{"sized", {"value"}}});
    store.Clear();
    EXPECT_FALSE(store.HasKey("k"));
}

TEST(BootConfigData, InitFromFileReadsTheFileThenTheArguments)
{
    // The file gives the second key the value "0", and the bare argument drops it. The key ends up
    // without values, which as a flag means true instead of false.
    TemporaryFile file("gfx-enable-gfx-jobs=1\r\nwait-for-native-debugger=0\r\n");
    const char* arguments[] = {"-wait-for-native-debugger"};
    BootConfigData store;
    ASSERT_TRUE(store.InitFromFile(arguments, 1, file.Path()));
    ExpectStore(store, {{"gfx-enable-gfx-jobs", {"1"}}, {"wait-for-native-debugger", {}}});
}

TEST(BootConfigData, LargeFileIsReadWhole)
{
    // The 400 lines come to 4180 bytes. Looking up the first and the last key shows that neither
    // end of the file was lost.
    std::string text;
    for (int i = 0; i < 400; ++i)
        text += "key" + std::to_string(i) + "=" + std::to_string(i) + "\n";
    ASSERT_GT(text.size(), 1999u);
    TemporaryFile file(text);
    BootConfigData store;
    ASSERT_TRUE(store.InitFromFile(nullptr, 0, file.Path()));
    EXPECT_STREQ(store.GetValue("key0"), "0");
    EXPECT_STREQ(store.GetValue("key399"), "399");
}

TEST(BootConfigData, MissingFileLeavesTheStoreUntouched)
{
    BootConfigData store;
    store.InitFromString(nullptr, 0, "kept=1");
    // The load must fail before the store is cleared, so that the caller keeps the settings it
    // had.
    EXPECT_FALSE(store.InitFromFile(nullptr, 0, "/nonexistent/korva/boot.config"));
    EXPECT_STREQ(store.GetValue("kept"), "1");
}

// Only a regular file of sane size is read; anything else is refused before a buffer is sized from it.
TEST(BootConfigData, RefusesAFolderOrAHugeFile)
{
    char pattern[] = "/tmp/korva-boot-folderXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = std::string(pattern) + "/boot.config";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    BootConfigData store;
    store.InitFromString(nullptr, 0, "kept=1");
    {
        // Each refusal has its own capture, so a message logged for an earlier case can't satisfy
        // a later check.
        LogCapture log;
        EXPECT_FALSE(store.InitFromFile(nullptr, 0, folder.c_str()));
        EXPECT_TRUE(log.Contains("is not a regular file")) << log.Text();
    }
    EXPECT_STREQ(store.GetValue("kept"), "1");
    // The pipe below takes the same path, so the folder has to go first; mkfifo fails on a name
    // that exists.
    rmdir(folder.c_str());

    // A pipe is refused before it is opened: the open would wait for a writer.
    ASSERT_EQ(mkfifo(folder.c_str(), 0600), 0);
    {
        LogCapture log;
        EXPECT_FALSE(store.InitFromFile(nullptr, 0, folder.c_str()));
        EXPECT_TRUE(log.Contains("is not a regular file")) << log.Text();
    }
    // rmdir removes only empty folders, so the pipe must be unlinked before its parent.
    unlink(folder.c_str());
    rmdir(pattern);

    TemporaryFile huge("");
    // Extends the empty file to 64 MiB, 67108864 bytes, without writing any data.
    ASSERT_EQ(truncate(huge.Path(), 64ll * 1024 * 1024), 0); // sparse: takes no disk space
    {
        LogCapture log;
        EXPECT_FALSE(store.InitFromFile(nullptr, 0, huge.Path()));
        EXPECT_TRUE(log.Contains("is too large")) << log.Text();
    }
    // The value has to survive all three refusals, not just the last one.
    EXPECT_STREQ(store.GetValue("kept"), "1");
}

TEST(BootConfigData, GlobalStoreFromFormattedPathOrCommandLine)
{
    TemporaryFile file("from-file=1\n");
    std::string path = file.Path();
    size_t slash = path.rfind('/');
    const char* arguments[] = {"-from-args", "2"};

    // The path is split at its last slash and joined again by the format. The temporary strings
    // live until the whole call has ended, so their character pointers stay valid while the path
    // is built.
    ASSERT_TRUE(BootConfigData::InitFromFileFormatted(arguments, 2, "%s/%s", path.substr(0, slash).c_str(),
                                                      path.substr(slash + 1).c_str()));
    ExpectStore(GetBootConfigData(), {{"from-file", {"1"}}, {"from-args", {"2"}}});

    EXPECT_FALSE(BootConfigData::InitFromFileFormatted(arguments, 2, "%s/%s/%s", "/nonexistent", "Data", "boot.config"));
    // The command line alone replaces the global store, so the key from the earlier file is gone
    // and only the argument remains.
    BootConfigData::InitFromCommandLine(arguments, 2);
    EXPECT_FALSE(GetBootConfigData().HasKey("from-file"));
    ExpectStore(GetBootConfigData(), {{"from-args", {"2"}}});
    // The global store outlives the test, so it is emptied for those that run later in the same
    // process.
    GetBootConfigData().Clear();
}
