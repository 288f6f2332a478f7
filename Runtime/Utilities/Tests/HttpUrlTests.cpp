// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Utilities/HttpUrl.h"

#include <gtest/gtest.h>

namespace
{
TEST(HttpUrl, Parts)
{
    struct Case
    {
        const char* url;
        bool ok;
        bool secure;
        const char* userInfo;
        const char* host;
        uint16_t port;
        const char* target;
    };
    const Case cases[] = {
        {"http://127.0.0.1/", true, false, "", "127.0.0.1", 80, "/"},
        {"HTTPS://localhost:8443/a/b?c=d#frag", true, true, "", "localhost", 8443, "/a/b?c=d"},
        {"http://u:p@127.0.0.1:81?x=1", true, false, "u:p", "127.0.0.1", 81, "/?x=1"},
        {"https://example.test", true, true, "", "example.test", 443, "/"},
        {"http://[::1]:8080/v", true, false, "", "::1", 8080, "/v"},
        {"https://[::1]", true, true, "", "::1", 443, "/"},
        // What comes before the last "@" is user information, whatever it looks like: the host is the name after it.
        {"http://127.0.0.1:1@evil.example/c", true, false, "127.0.0.1:1", "evil.example", 80, "/c"},
        {"http://a%40b:p%3a@127.0.0.1/", true, false, "a%40b:p%3a", "127.0.0.1", 80, "/"},
        // Bytes from 0x80 up in the target are passed on as they are.
        {"http://127.0.0.1/caf\xc3\xa9", true, false, "", "127.0.0.1", 80, "/caf\xc3\xa9"},
        {"http://127.0.0.1:0/", false, false, "", "", 0, ""},
        {"http://127.0.0.1:65536/", false, false, "", "", 0, ""},
        {"http://127.0.0.1:/", false, false, "", "", 0, ""},
        {"http://127.0.0.1:8x/", false, false, "", "", 0, ""},
        {"http:///path", false, false, "", "", 0, ""},
        {"ftp://host/", false, false, "", "", 0, ""},
        // Control bytes and spaces, in the target, the host or anywhere else, could add lines to the request.
        {"http://127.0.0.1/a\r\nX-Injected: 1", false, false, "", "", 0, ""},
        {"http://127.0.0.1/a b", false, false, "", "", 0, ""},
        {"http://127.0.0.1/a\tb", false, false, "", "", 0, ""},
        {"http://127.0.0.1/a\x7f", false, false, "", "", 0, ""},
        {"http://127.0.0.1\r\nX-Injected: 1/", false, false, "", "", 0, ""},
        {"https://example.test/c\r\n", false, false, "", "", 0, ""},
        {"http://127.0.0.1/#a b", false, false, "", "", 0, ""},
        {" http://127.0.0.1/", false, false, "", "", 0, ""},
        // Hosts and user information that URL parsers read differently.
        {"http://evil.example\\@127.0.0.1/", false, false, "", "", 0, ""},
        {"http://127.0.0.1%2f/", false, false, "", "", 0, ""},
        {"http://caf\xc3\xa9.example/", false, false, "", "", 0, ""},
        {"http://a@b@127.0.0.1/", false, false, "", "", 0, ""},
        {"http://[::1/", false, false, "", "", 0, ""},
        {"http://[::1]x/", false, false, "", "", 0, ""},
        {"http://[evil.example]/", false, false, "", "", 0, ""},
        {"http://:80/", false, false, "", "", 0, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.url);
        HttpUrlParts parts;
        ASSERT_EQ(ParseHttpUrl(c.url, parts), c.ok);
        if (!c.ok)
            continue;
        EXPECT_EQ(parts.secure, c.secure);
        EXPECT_EQ(parts.userInfo, c.userInfo);
        EXPECT_EQ(parts.host, c.host);
        EXPECT_EQ(parts.port, c.port);
        EXPECT_EQ(parts.target, c.target);
    }
}

TEST(HttpUrl, OriginWritesIpv6InBracketsAndOnlyAnotherPort)
{
    struct Case
    {
        const char* url;
        const char* origin;
    };
    const Case cases[] = {
        {"http://127.0.0.1/a", "http://127.0.0.1"},
        {"https://example.test:443/a", "https://example.test"},
        {"https://example.test:80/a", "https://example.test:80"},
        {"http://u:p@[::1]:8080/a", "http://[::1]:8080"},
    };
    for (const Case& c : cases)
    {
        HttpUrlParts parts;
        ASSERT_TRUE(ParseHttpUrl(c.url, parts)) << c.url;
        EXPECT_EQ(HttpUrlOrigin(parts), c.origin) << c.url;
    }
}
} // namespace
