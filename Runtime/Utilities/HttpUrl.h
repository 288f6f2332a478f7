// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The parts of an "http" or "https" URL as one exchange needs them: scheme, user information, host, port and the
// request target. The parse is strict, since its parts go into a request line and a "Host" header and decide
// which address is reached: a URL holding a control byte or a space anywhere, a host that is not a plain name,
// an IPv4 address or a bracketed IPv6 address, or user information with a byte outside its grammar is refused.
// Threads: any.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct HttpUrlParts
{
    bool secure = false;
    std::string userInfo; // before the "@" of the authority, as written (not percent-decoded)
    std::string host;     // a name or an IPv4 address, or an IPv6 address without its brackets
    uint16_t port = 0;    // the scheme's own port when the URL names none
    std::string target;   // path and query, "/" at least; the fragment is not part of it
};

/// False (and `parts` unspecified) when `url` is not a well-formed "http" or "https" URL.
bool ParseHttpUrl(std::string_view url, HttpUrlParts& parts);

/// The host as a URL or a "Host" header writes it: an IPv6 address in brackets.
std::string HttpUrlHostText(const HttpUrlParts& parts);

/// "scheme://host", with ":port" when it is not the scheme's own.
std::string HttpUrlOrigin(const HttpUrlParts& parts);
