// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The DejaVu fonts come with the build's dependencies (scripts/install-deps.sh).
#include <gtest/gtest.h>

#include "PlatformDependent/iPhonePlayer/SystemFont.h"

namespace
{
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
    ExpectEmpty(FindSystemFont("No Such Family Korva", true, false));
    ExpectEmpty(FindSystemFont("", false, false));
    ExpectEmpty(FindSystemFont(nullptr, false, true));
}
