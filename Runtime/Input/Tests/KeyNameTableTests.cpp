// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Input/KeyNameTable.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace
{
// Checks the key table in both directions: sampled codes against their expected names, then the
// named codes from 1 up to kKeyCount back through the lookup by name. Code 0 means no key, so an
// unnamed code gives an empty string and a failed lookup gives 0.
struct KeyCase
{
    int32_t code;
    const char* name;
};

// Rows sit at the edges of the named ranges and the gaps between them, with -1 and 670 just
// outside. Joystick rows are 20 codes apart: joystick 2 button 0 is 330 + 2 x 20 = 370.
const KeyCase kKeyCases[] = {
    {0, ""},
    {8, "backspace"},
    {13, "return"},
    {27, "escape"},
    {32, "space"},
    {33, "!"},
    {37, ""},
    {48, "0"},
    {63, "?"},
    {64, "@"},
    {65, ""},
    {90, ""},
    {91, "["},
    {97, "a"},
    {122, "z"},
    {123, ""},
    {127, "delete"},
    {160, "world 0"},
    {255, "world 95"},
    {256, "[0]"},
    {265, "[9]"},
    {266, "[.]"},
    {270, "[+]"},
    {271, "enter"},
    {273, "up"},
    {281, "page down"},
    {282, "f1"},
    {296, "f15"},
    {297, ""},
    {299, ""},
    {300, "numlock"},
    {304, "left shift"},
    {313, "alt gr"},
    {322, "undo"},
    {323, "mouse 0"},
    {329, "mouse 6"},
    {330, "joystick button 0"},
    {349, "joystick button 19"},
    {350, "joystick 1 button 0"},
    {369, "joystick 1 button 19"},
    {370, "joystick 2 button 0"},
    {669, "joystick 16 button 19"},
    {670, ""},
    {-1, ""},
};
} // namespace

TEST(KeyNameTable, NamesFollowTheTableRules)
{
    for (const KeyCase& key : kKeyCases)
    {
        SCOPED_TRACE(key.code);
        EXPECT_STREQ(KeyToString(key.code), key.name);
    }
}

TEST(KeyNameTable, EveryNamedCodeIsFoundByItsName)
{
    std::set<std::string> names;
    for (int32_t code = 1; code < kKeyCount; ++code)
    {
        const char* name = KeyToString(code);
        if (name[0] == '\0')
            continue;
        SCOPED_TRACE(name);
        // insert reports false for a name already seen; two codes sharing one name could not both
        // be found by it.
        EXPECT_TRUE(names.insert(name).second) << "duplicate name";
        EXPECT_EQ(StringToKey(name), code);
    }
}

TEST(KeyNameTable, EmptyUnknownAndDifferentlyCasedNamesGiveNoKey)
{
    for (const char* name : {"", "Space", "LEFT", "joystick 17 button 0", "mouse 7", "unknown"})
    {
        SCOPED_TRACE(name);
        EXPECT_EQ(StringToKey(name), 0);
    }
    EXPECT_EQ(StringToKey(static_cast<const char*>(nullptr)), 0);
    // The map itself keeps the last of the unnamed codes for the empty name; lookups never hand it out.
    EXPECT_EQ(KeyNameTable::FindCode(""), 299);
}

TEST(KeyNameTable, JoystickButtonKeysCoverSeventeenRowsOfTwentyButtons)
{
    // A valid pair gives 330 + joystick x 20 + button, so {2, 5} is 375. The last four rows each
    // step just past one limit and give 0.
    const struct
    {
        int32_t joystick;
        int32_t button;
        int32_t code;
    } cases[] = {{0, 0, 330}, {0, 19, 349}, {1, 0, 350}, {2, 5, 375}, {16, 19, 669},
                 {17, 0, 0},  {16, 20, 0},  {-1, 0, 0},  {0, -1, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.joystick << "/" << c.button);
        EXPECT_EQ(JoystickButtonKey(c.joystick, c.button), c.code);
    }
}
