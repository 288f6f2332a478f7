// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The DejaVu fonts come with the build's dependencies (scripts/install-deps.sh).
#include <gtest/gtest.h>

#include "PlatformDependent/iPhonePlayer/SystemFont.h"

namespace
{
// Checks font lookup, the language-dependent fallback order and the backup-exclusion file
// attribute against the real system, so results depend on installed fonts, the LANGUAGE variable
// and the file system. A lookup that finds nothing must give a record with empty strings and both
// traits false, which the helper here verifies. The fallback order is cached for the process, so
// the test that changes LANGUAGE resets the cache before and after and restores the variable.
void ExpectEmpty(const SystemFontInfo& info)
{
    EXPECT_TRUE(info.name.empty());
    EXPECT_TRUE(info.familyName.empty());
    EXPECT_TRUE(info.styleName.empty());
    EXPECT_TRUE(info.path.empty());
    EXPECT_FALSE(info.bold);
    EXPECT_FALSE(info.italic);
}
} // namespace

TEST(SystemFont, AnInstalledFamilyIsFoundWithTheAskedTraits)
{
    struct TraitCase
    {
        bool bold;
        bool italic;
        const char* postScriptName;
    };
    const TraitCase kCases[] = {
        {false, false, "DejaVuSans"},
        {true, false, "DejaVuSans-Bold"},
        {false, true, "DejaVuSans-Oblique"},
        {true, true, "DejaVuSans-BoldOblique"},
    };
    for (const TraitCase& c : kCases)
    {
        SCOPED_TRACE(c.postScriptName);
        const SystemFontInfo info = FindSystemFont("DejaVu Sans", c.bold, c.italic);
        // The PostScript name tells the four faces apart, while the family name stays the same for
        // all of them.
        EXPECT_EQ(info.name, core::string(c.postScriptName));
        EXPECT_EQ(info.familyName, core::string("DejaVu Sans"));
        EXPECT_FALSE(info.styleName.empty());
        EXPECT_NE(info.path.find(".ttf"), core::string::npos) << info.path.c_str();
        EXPECT_EQ(info.bold, c.bold);
        EXPECT_EQ(info.italic, c.italic);
    }
}

TEST(SystemFont, TheFamilyNameIsMatchedWithoutRegardToCase)
{
    EXPECT_EQ(FindSystemFont("dejavu sans", false, false).familyName, core::string("DejaVu Sans"));
}

TEST(SystemFont, AFamilyThatIsNotInstalledGivesTheEmptyRecord)
{
    // Bold is asked for here, yet the record must say false: traits describe the font found and
    // are not copied from the request.
    ExpectEmpty(FindSystemFont("No Such Family Korva", true, false));
    ExpectEmpty(FindSystemFont("", false, false));
    ExpectEmpty(FindSystemFont(nullptr, false, true));
}

#include <sys/xattr.h>

#include <cerrno>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "Runtime/File/ApplicationShellFolders.h"

TEST(SystemFontFallback, TheOrderFollowsThePreferredLanguage)
{
    struct Case
    {
        const char* language;
        const char* first;
        const char* last;
    };
    // Only the Chinese and Korean entries change which family leads. English and a missing
    // language give the same ends as Japanese.
    const Case cases[] = {
        {"zh-Hans-CN", "Heiti TC", "Apple SD Gothic Neo"},
        {"ko-KR", "Apple SD Gothic Neo", "Heiti SC"},
        {"ja-JP", "Hiragino Kaku Gothic ProN", "Apple SD Gothic Neo"},
        {"en", "Hiragino Kaku Gothic ProN", "Apple SD Gothic Neo"},
        {nullptr, "Hiragino Kaku Gothic ProN", "Apple SD Gothic Neo"},
    };
    for (const Case& c : cases)
    {
        // The trace needs a real string, and the last case has a null language.
        SCOPED_TRACE(c.language != nullptr ? c.language : "none");
        const SystemFontFallbackOrder order = SystemFontFallbackOrderFor(c.language);
        EXPECT_STREQ(order.names[0], c.first);
        EXPECT_STREQ(order.names[3], c.last);
    }
}

TEST(SystemFontFallback, TheLanguageIsReadOnce)
{
    const char* saved = std::getenv("LANGUAGE");
    // Copied because the pointer from getenv may no longer be valid once setenv changes the
    // variable.
    const std::string previous = saved != nullptr ? saved : "";
    // An order cached by earlier code would hide the value set next.
    ResetSystemFontFallbackOrder();
    setenv("LANGUAGE", "ko-KR", 1);
    const SystemFontFallbackOrder* order = GetSystemFontFallbackOrder();
    EXPECT_STREQ(order->names[0], "Apple SD Gothic Neo");
    setenv("LANGUAGE", "zh-Hans-CN", 1);
    // The same pointer and the same first name show that the later change of LANGUAGE is not
    // picked up without a reset.
    EXPECT_EQ(GetSystemFontFallbackOrder(), order);
    EXPECT_STREQ(GetSystemFontFallbackOrder()->names[0], "Apple SD Gothic Neo");
    // An unset variable is restored as unset, which is not the same as set to an empty text.
    if (saved != nullptr)
        setenv("LANGUAGE", previous.c_str(), 1);
    else
        unsetenv("LANGUAGE");
    // Drops the Korean order so that later tests do not inherit it.
    ResetSystemFontFallbackOrder();
    EXPECT_TRUE(ResolveSystemFontFallbackFamily("Times").empty()); // not one of the four
}

TEST(BackupExclusion, TheAttributeIsSetReadAndRemovedOnce)
{
    // In the working folder (the build tree): a memory file system may lack user attributes.
    const std::filesystem::path file = std::filesystem::current_path() / "backup-exclusion-test.txt";
    std::ofstream(file) << "data";
    // Only ENOTSUP skips the test. Another failure falls through, and the getxattr check below
    // reports it.
    if (!SetExcludedFromBackup(file.c_str(), true) && errno == ENOTSUP)
    {
        // GTEST_SKIP returns from the test, so the file has to be removed first.
        std::filesystem::remove(file);
        GTEST_SKIP() << "the file system keeps no user attributes";
    }
    unsigned char value = 0;
    // getxattr returns the length of the value, so the first 1 is a size in bytes and the check
    // below looks at the byte itself.
    EXPECT_EQ(getxattr(file.c_str(), "user.com.apple.MobileBackup", &value, 1), 1);
    EXPECT_EQ(value, 1);
    EXPECT_TRUE(SetExcludedFromBackup(file.c_str(), false));
    EXPECT_FALSE(SetExcludedFromBackup(file.c_str(), false)); // no attribute left to remove
    std::filesystem::remove(file);
}
