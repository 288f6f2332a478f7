// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include "Modules/KorvaWebRequest/Public/WebRequestHelpers.h"
#include "Modules/KorvaWebRequest/Tests/WebRequestTestSupport.h"

namespace
{
// Runs each name and value through SetRequestHeader on a fresh helper, so no case depends on a
// header set before it.
TEST(WebRequestHeaders, RequestHeaderRules)
{
    struct Case
    {
        const char* name;
        const char* value;
        WebRequestError result;
    };
    // Whole names such as "Content-Length" and "Host" are refused in exactly that spelling, while
    // the prefixes "Sec-" and "Proxy-" are refused in any case. In a value, a line break passes
    // when it is CR LF followed by a space or tab. Parentheses have to balance and may nest,
    // quotes have to close, and a parenthesis inside quotes is not counted. A backslash passes
    // within quotes but not outside. Some names, such as "From" and "Accept-Encoding", take no
    // comment in parentheses at all, though "User-Agent" does.
    const Case cases[] = {
        {"content-length", "5", kWebErrorNone},
        {"Content-Length", "5", kWebErrorHeaderForbidden},
        {"Sec-Fetch-Mode", "cors", kWebErrorHeaderForbidden},
        {"sEc-anything", "x", kWebErrorHeaderForbidden},
        {"Proxy-Authorization", "x", kWebErrorHeaderForbidden},
        {"PROXY-x", "x", kWebErrorHeaderForbidden},
        {"X-Korva-Version", "1", kWebErrorHeaderForbidden},
        {"Host", "a", kWebErrorHeaderForbidden},
        {"host", "a", kWebErrorNone},
        {"TE", "a", kWebErrorHeaderForbidden},
        {"X-Value", "a\tb", kWebErrorHeaderValue},
        {"X-Value", "caf\xC3\xA9", kWebErrorHeaderValue},
        {"X-Value", "a)", kWebErrorHeaderValue},
        {"X-Value", "\"open", kWebErrorHeaderValue},
        {"X-Value", "\"say \\\"hi\\\"\"", kWebErrorNone},
        {"X-Value", "a\\b", kWebErrorHeaderValue},
        {"X-Value", "a\r\n b", kWebErrorNone},
        {"X-Value", "a\r\n\tb", kWebErrorNone},
        {"X-Value", "a\r\nb", kWebErrorHeaderValue},
        {"X-Value", "a\rb", kWebErrorHeaderValue},
        {"X-Value", "a\x7f", kWebErrorHeaderValue},
        {"X-Value", "text (a (nested) comment)", kWebErrorNone},
        {"X-Value", "\"quoted ) paren\"", kWebErrorNone},
        {"X-Value", "(unclosed", kWebErrorHeaderValue},
        {"X-Value", "", kWebErrorNone},
        {"User-Agent", "Korva (Linux)", kWebErrorNone},
        {"Accept-Encoding", "identity (none)", kWebErrorHeaderValue},
        {"accept-language", "en (English)", kWebErrorHeaderValue},
        {"From", "a (b)", kWebErrorHeaderValue},
        {"From", "a@b", kWebErrorNone},
        {"", "a", kWebErrorMalformedHeader},
        {"X Name", "a", kWebErrorMalformedHeader},
        {"X:Name", "a", kWebErrorMalformedHeader},
        {"X-N\xC3\xA4me", "a", kWebErrorMalformedHeader},
        {"X-Name\x7f", "a", kWebErrorMalformedHeader},
        // The name is checked before the value, and both before the refused names.
        {"Sec Bad", "\t", kWebErrorMalformedHeader},
        {"Content-Length", "\t", kWebErrorHeaderValue},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.name << ": " << c.value);
        HeaderHelper headers;
        EXPECT_EQ(headers.SetRequestHeader(c.name, c.value, true), c.result);
        // A refused header must leave nothing behind, not even a name with an empty value.
        EXPECT_EQ(headers.Pairs().size(), c.result == kWebErrorNone ? 1u : 0u);
    }
}

// The last argument of SetHeader chooses between replacing the value and adding to it. Names are
// matched without regard to case both when setting and when looking up.
TEST(WebRequestHeaders, MergeReplaceAndCaseInsensitiveLookup)
{
    HeaderHelper headers;
    headers.SetHeader("Location", "/a", true);
    headers.SetHeader("X-List", "a", false);
    // Spelled differently on purpose: the value has to join the "X-List" entry, giving "a,b", and
    // not start a second one.
    headers.SetHeader("x-list", "b", false);
    ASSERT_NE(headers.FindHeader("location"), nullptr);
    EXPECT_STREQ(headers.FindHeader("location")->c_str(), "/a");
    EXPECT_STREQ(headers.FindHeader("X-LIST")->c_str(), "a,b");
    headers.SetHeader("X-List", "c", true);
    EXPECT_STREQ(headers.FindHeader("X-List")->c_str(), "c");
    EXPECT_EQ(headers.FindHeader("Missing"), nullptr);
    // Four calls of SetHeader leave two entries, "Location" and the merged list.
    EXPECT_EQ(headers.Pairs().size(), 2u);
}

// Feeds one handler the headers of three responses in turn, as happens when a request follows
// redirects.
TEST(WebRequestDownloadHandler, EachResponsesHeadersSetTheContentLengthAndType)
{
    // Lives on the stack and is not reference counted by the test, so it must not be released.
    TestDownloadHandler handler;
    HeaderHelper none;
    handler.OnHeadersReceived(none);
    // The length reads 0 when no header gave one, so the known flag is what tells a missing length
    // from an empty content.
    EXPECT_EQ(handler.GetContentLength(), 0u);
    EXPECT_FALSE(handler.IsContentLengthKnown());

    // A later response (after a redirect) overwrites both; an unreadable length leaves them as they were.
    HeaderHelper second;
    second.SetHeader("content-length", "1234", true);
    second.SetHeader("Content-Type", "text/plain", true);
    handler.OnHeadersReceived(second);
    EXPECT_EQ(handler.GetContentLength(), 1234u);
    EXPECT_TRUE(handler.IsContentLengthKnown());
    EXPECT_STREQ(handler.GetContentType().c_str(), "text/plain");
    HeaderHelper third;
    // Digits followed by a letter are refused as a whole: the length is not read as 12 but stays
    // at 1234 from the response before.
    third.SetHeader("Content-Length", "12a", true);
    handler.OnHeadersReceived(third);
    EXPECT_EQ(handler.GetContentLength(), 1234u);
}

// Checks the three questions asked about a status code: whether it is a redirect, whether it ends
// the exchange, and whether it is an error.
TEST(WebRequestStatus, Classification)
{
    struct Case
    {
        int64_t code;
        bool withLocation;
        bool redirect;
        bool final;
        bool error;
    };
    // A 300 is a redirect just when it names a location; without one it is neither a redirect nor
    // final. 301, 307 and 308 are redirects even without a location, while 304, 306 and 309 are
    // final even with one. 404 and 500 are errors and final at once, and the 1xx codes are none of
    // the three.
    const Case cases[] = {
        {100, false, false, false, false}, {101, false, false, false, false}, {200, false, false, true, false},
        {300, false, false, false, false}, {300, true, true, false, false},   {301, false, true, false, false},
        {304, true, false, true, false},   {306, true, false, true, false},   {307, false, true, false, false},
        {308, false, true, false, false},  {309, true, false, true, false},   {399, false, false, true, false},
        {404, false, false, true, true},   {500, false, false, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.code);
        StatusHelper status;
        status.SetStatusCode(c.code);
        // Set before the questions are asked, since the answer for 300 depends on this header.
        if (c.withLocation)
            status.Headers().SetHeader("Location", "/x", true);
        EXPECT_EQ(status.IsRedirect(), c.redirect);
        EXPECT_EQ(status.IsFinal(), c.final);
        EXPECT_EQ(status.IsError(), c.error);
    }
}

// Covers which limits are accepted, which codes count against the limit, and how a limit relates
// to redirects already taken.
TEST(WebRequestRedirects, LimitRangeAndCounting)
{
    struct Case
    {
        int32_t limit;
        WebRequestError result;
        uint32_t stored;
    };
    // The highest limit is 128; 129 is refused and leaves the initial 32 in place. -1 is stored as
    // the value for no limit, and 0 is a valid limit that allows no redirect.
    const Case cases[] = {
        {129, kWebErrorRedirectLimitRange, 32},
        {128, kWebErrorNone, 128},
        {-1, kWebErrorNone, RedirectHelper::kNoLimit},
        {0, kWebErrorNone, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.limit);
        RedirectHelper redirect;
        EXPECT_EQ(redirect.SetRedirectLimit(c.limit), c.result);
        EXPECT_EQ(redirect.Limit(), c.stored);
    }

    // Keeps the initial limit of 32, so the loop uses it up exactly and each of its redirects
    // still passes.
    RedirectHelper redirect;
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(redirect.CountRedirect(302), kWebErrorNone);
    // Codes that are not redirects pass even with the limit used up, and the count stays at 32.
    EXPECT_EQ(redirect.CountRedirect(200), kWebErrorNone);
    EXPECT_EQ(redirect.CountRedirect(304), kWebErrorNone);
    EXPECT_EQ(redirect.Count(), 32u);
    // The 33rd redirect is the first one refused.
    EXPECT_EQ(redirect.CountRedirect(307), kWebErrorRedirectLimit);

    // With three redirects taken, a limit of 2 would already be exceeded and is refused. A limit
    // of 3 is accepted and leaves room for none, so the next redirect fails.
    RedirectHelper taken;
    for (int i = 0; i < 3; ++i)
        taken.CountRedirect(301);
    EXPECT_EQ(taken.SetRedirectLimit(2), kWebErrorRedirectLimitRange);
    EXPECT_EQ(taken.SetRedirectLimit(3), kWebErrorNone);
    EXPECT_EQ(taken.CountRedirect(301), kWebErrorRedirectLimit);

    // With a limit of 0 the very first redirect is refused.
    RedirectHelper none;
    none.SetRedirectLimit(0);
    EXPECT_EQ(none.CountRedirect(301), kWebErrorRedirectLimit);
}
} // namespace
