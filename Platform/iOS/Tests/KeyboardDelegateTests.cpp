// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <string>

#include "Platform/iOS/KeyboardDelegate.h"
#include "Platform/iOS/ShellApplication.h"
#include "Platform/iOS/ShellServices.h"

namespace
{
class KeyboardDelegateTest : public testing::Test
{
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    static void Reset()
    {
        KeyboardDelegate::Destroy();
        ShellMainQueue::Get().Drain();
    }
    // Opens a single-line keyboard with `text` and `limit`.
    static KeyboardDelegate& Open(const char* text, int limit)
    {
        OnScreenKeyboardSetParams(0, 1, 0, 0, 0, text, "", limit);
        OnScreenKeyboardShow();
        return KeyboardDelegate::Instance();
    }
};
} // namespace

TEST_F(KeyboardDelegateTest, TheCharacterLimitKeepsWhatFits)
{
    struct Case
    {
        const char* what;
        std::u16string text;
        int32_t limit;
        size_t location;
        size_t length;
        std::u16string replacement;
        bool accepted;
        std::u16string result; // the control's text afterwards
    };
    const Case cases[] = {
        {"paste over the limit", u"abc", 5, 3, 0, u"defgh", false, u"abcde"},
        {"typing at the limit", u"abcde", 5, 5, 0, u"f", false, u"abcde"},
        {"no limit", u"abcde", 0, 5, 0, u"fgh", true, u"abcdefgh"},
        {"a shorter replacement over the limit", u"abcdefg", 5, 1, 3, u"x", true, u"axefg"},
        {"never half a pair", u"abc", 4, 3, 0, u"\U0001F600", false, u"abc"},
        {"a pair that fits", u"ab", 4, 2, 0, u"\U0001F600", true, u"ab\U0001F600"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::u16string instead = u"unchanged";
        const bool accepted = KeyboardLimitAllowsChange(c.text, c.location, c.length, c.replacement, c.limit, &instead);
        EXPECT_EQ(accepted, c.accepted);
        std::u16string result = c.text;
        if (accepted)
            result.replace(c.location, c.length, c.replacement);
        else
            result = instead;
        EXPECT_TRUE(result == c.result);
    }
}

TEST_F(KeyboardDelegateTest, EmojiAndKeycapsAreRefused)
{
    struct Case
    {
        const char* what;
        std::u16string text;
        bool emoji;
    };
    const Case cases[] = {
        {"grinning face", u"\U0001F600", true},
        {"keycap one", u"1\u20E3", true},
        {"heart", u"\u2764", true},
        {"heart with a variation selector", u"a\u2764\uFE0F", true},
        {"rotated heart", u"\u2765", false},
        {"plain text", u"hello", false},
        {"a supplementary letter", u"\U00010400", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ContainsEmoji(c.text), c.emoji);
    }
}

TEST_F(KeyboardDelegateTest, TheFilterRefusesARangePastTheEndAndEmoji)
{
    KeyboardDelegate& keyboard = Open("abc", 0);
    EXPECT_FALSE(keyboard.UserReplace(2, 2, u"x"));
    EXPECT_FALSE(keyboard.UserReplace(4, 0, u"x"));
    EXPECT_FALSE(keyboard.UserInsert(u"\U0001F600"));
    EXPECT_TRUE(keyboard.UserInsert(u"\u2765"));
    EXPECT_EQ(keyboard.GetText(), "abc\u2765");
}

TEST_F(KeyboardDelegateTest, LimitedPasteAndTypingSetTheTextAgain)
{
    KeyboardDelegate& keyboard = Open("abc", 5);
    EXPECT_FALSE(keyboard.UserInsert(u"defgh"));
    EXPECT_EQ(keyboard.GetText(), "abcde");
    EXPECT_EQ(OnScreenKeyboardGetText(), "abcde"); // the engine sees it
    EXPECT_FALSE(keyboard.UserInsert(u"f"));
    EXPECT_EQ(keyboard.GetText(), "abcde");
}

TEST_F(KeyboardDelegateTest, CancelGivesBackTheInitialTextAndKeepsItsStatus)
{
    KeyboardDelegate& keyboard = Open("start", 0);
    EXPECT_TRUE(keyboard.UserInsert(u" typed"));
    keyboard.TextInputCancel();
    keyboard.TextInputDone(); // the field ends editing afterwards
    EXPECT_EQ(keyboard.GetText(), "start");
    EXPECT_EQ(keyboard.GetStatus(), kKeyboardCanceled);
    EXPECT_EQ(OnScreenKeyboardGetStatus(), kKeyboardCanceled);
    ShellMainQueue::Get().Drain();
    EXPECT_FALSE(keyboard.IsActive());
}

TEST_F(KeyboardDelegateTest, OnlyARequestWithOtherTraitsHidesTheBarFirst)
{
    KeyboardDelegate& keyboard = Open("a", 0);
    ASSERT_TRUE(keyboard.IsEditViewVisible());
    OnScreenKeyboardSetParams(0, 1, 0, 0, 0, "b", "", 0); // identical traits
    EXPECT_EQ(keyboard.GetEditViewHideCount(), 0);
    OnScreenKeyboardShow();
    OnScreenKeyboardSetParams(0, 1, 0, 1, 0, "c", "", 0); // only secure differs
    EXPECT_EQ(keyboard.GetEditViewHideCount(), 1);
}

TEST_F(KeyboardDelegateTest, StatusBeforeAnyKeyboardAndTypeIndexEight)
{
    EXPECT_EQ(OnScreenKeyboardGetStatus(), kKeyboardCanceled);
    EXPECT_FALSE(OnScreenKeyboardIsActive());
    int location = -1;
    int length = -1;
    OnScreenKeyboardGetSelection(&location, &length);
    EXPECT_EQ(location, 0);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(KeyboardTypeForIndex(8), 0);
    EXPECT_EQ(KeyboardTypeForIndex(9), 9);
    OnScreenKeyboardSetParams(8, 1, 0, 0, 0, "x", "", 0);
    EXPECT_EQ(KeyboardDelegate::Instance().GetControl().keyboardType, 0);
}

TEST_F(KeyboardDelegateTest, SelectionsCountUtf16Units)
{
    KeyboardDelegate& keyboard = Open("\xF0\x9F\x98\x80"
                                      "ab",
                                      0); // a pair, then two letters
    int location = 0;
    int length = 0;
    OnScreenKeyboardGetSelection(&location, &length);
    EXPECT_EQ(location, 4); // the caret at the end
    OnScreenKeyboardSetSelection(2, 1);
    EXPECT_TRUE(keyboard.UserInsert(u"X"));
    EXPECT_EQ(keyboard.GetText(), "\xF0\x9F\x98\x80"
                                  "Xb");
}

TEST_F(KeyboardDelegateTest, TheEngineShowDrivesTheDelegate)
{
    OnScreenKeyboardSetParams(1, 1, 0, 0, 0, "hi", "", 8);
    OnScreenKeyboardShow();
    KeyboardDelegate& keyboard = KeyboardDelegate::Instance();
    EXPECT_TRUE(keyboard.IsActive());
    EXPECT_EQ(keyboard.GetCharacterLimit(), 8);
    EXPECT_EQ(OnScreenKeyboardGetStatus(), kKeyboardEditing);
    EXPECT_FALSE(keyboard.UserInsert(u" there world")); // refused as asked, the part that fits set instead
    EXPECT_EQ(OnScreenKeyboardGetText(), "hi there");
    OnScreenKeyboardLoseFocus();
    EXPECT_EQ(OnScreenKeyboardGetStatus(), kKeyboardLostFocus);
}

TEST_F(KeyboardDelegateTest, ACutPasteLeavesTheCaretAfterWhatWasKept)
{
    struct Case
    {
        const char* what;
        const char* text;
        int32_t limit;
        int caret; // the selection replaced by the paste is empty
        std::u16string paste;
        const char* result;
        int caretAfter;
    };
    const Case cases[] = {
        {"at the end", "abc", 5, 3, u"defgh", "abcde", 5},
        {"in the middle", "abc", 4, 2, u"xyz", "abxc", 3},
        {"nothing fits", "abcde", 5, 1, u"x", "abcde", 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        KeyboardDelegate& keyboard = Open(c.text, c.limit);
        OnScreenKeyboardSetSelection(c.caret, 0);
        EXPECT_FALSE(keyboard.UserInsert(c.paste));
        EXPECT_EQ(keyboard.GetText(), c.result);
        int location = -1;
        int length = -1;
        OnScreenKeyboardGetSelection(&location, &length);
        EXPECT_EQ(location, c.caretAfter);
        EXPECT_EQ(length, 0);
    }
}

TEST_F(KeyboardDelegateTest, TheEditBarSitsAboveTheKeyboardAndTheAreaCoversBoth)
{
    KeyboardDelegate& keyboard = Open("a", 0);
    keyboard.KeyboardDidShow(0, 375, 216, 667, 0, 0);
    double area[4];
    keyboard.QueryArea(area);
    EXPECT_EQ(area[1], 411.0); // the 40-point bar above the keyboard at 451
    EXPECT_EQ(area[3], 256.0);
    EXPECT_EQ(keyboard.GetFieldWidth(), 201.0);
    keyboard.KeyboardDidChangeFrame(0, 667, 375, 216, 667, 0, 0); // moved off the screen
    keyboard.QueryArea(area);
    EXPECT_EQ(area[3], 0.0);

    ShellApplication::Get().SetScreenDPI(326.0f);
    OnScreenKeyboardSetParams(0, 1, 1, 0, 0, "lines", "", 0); // multi-line
    OnScreenKeyboardShow();
    keyboard.KeyboardDidShow(0, 375, 216, 667, 10, 20);
    EXPECT_EQ(keyboard.GetEditViewFrame()[0], 10.0);
    EXPECT_EQ(keyboard.GetEditViewFrame()[2], 345.0);
    EXPECT_EQ(keyboard.GetEditViewFrame()[3], 75.0);
    ShellApplication::Get().SetScreenDPI(0.0f);
}
