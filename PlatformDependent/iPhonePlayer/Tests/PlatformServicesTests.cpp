// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include "Platform/iOS/Pasteboard.h"
#include "PlatformDependent/iPhonePlayer/PlatformServices.h"
#include "Runtime/Utilities/BasicString.h"

namespace
{
// Checks ASCII lower-casing, the clipboard round trip and the storing of unhandled exception
// texts. The last two work on state shared by the process: the clipboard test clears the
// pasteboard at both ends, while the exception test leaves its last texts stored.
TEST(PlatformServices, ToLowerASCIIChangesOnlyTheUpperCaseLetters)
{
    // '@', '[', '`' and '{' are the neighbours of the two letter ranges, where a wrong bound would
    // show. The bytes above 0x7F must pass unchanged, or UTF-8 text would break.
    core::string text("AZaz09@[`{ \xC3\x84\xFF"
                      "Mixed.PNG");
    ToLowerASCII(text);
    EXPECT_EQ(text, core::string("azaz09@[`{ \xC3\x84\xFF"
                                 "mixed.png"));
}

TEST(PlatformServices, ClipboardTextReadsBackUnchanged)
{
    Pasteboard::General().Clear();
    EXPECT_EQ(GetClipboardText(), core::string(""));
    SetClipboardText(core::string("copy \xE2\x9C\x93\nline"));
    EXPECT_EQ(GetClipboardText(), core::string("copy \xE2\x9C\x93\nline"));
    SetClipboardText(core::string(""));
    // An empty text is still an entry, unlike a cleared pasteboard, though both read back as "".
    EXPECT_TRUE(Pasteboard::General().HasString());
    EXPECT_EQ(GetClipboardText(), core::string(""));
    Pasteboard::General().Clear();
}

TEST(PlatformServices, UnhandledExceptionTextsAreCopied)
{
    char message[] = "Object reference not set";
    StoreUnhandledExceptionTexts("System.NullReferenceException", message, nullptr);
    // Changes the caller's buffer after the call; the stored message must not follow it.
    message[0] = 'X';
    const UnhandledExceptionTexts& texts = GetUnhandledExceptionTexts();
    EXPECT_TRUE(texts.stored);
    EXPECT_STREQ(texts.typeName, "System.NullReferenceException");
    EXPECT_STREQ(texts.message, "Object reference not set");
    EXPECT_STREQ(texts.stackTrace, "");
    // A second call replaces all the texts, and the null stack trace stored before as "" becomes
    // "C".
    StoreUnhandledExceptionTexts("A", "B", "C");
    EXPECT_STREQ(GetUnhandledExceptionTexts().stackTrace, "C");
}
} // namespace
