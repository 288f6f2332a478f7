// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Utilities/HttpUrl.h"

namespace
{
// Splits an http or https URL into the pieces a request needs, and writes the host and the origin
// back out as text. ParseHttpUrl cuts views out of the input, scheme first, then authority, then
// target, and the small tests above it decide whether a piece is accepted. User information is cut
// off at its "@" before host and port are separated, because it may hold a ":" of its own. A
// refusal returns at once, which can leave the output partly filled. HttpUrlHostText and
// HttpUrlOrigin check nothing themselves, so they need the parts of a successful parse.
bool HttpUrlIsAlphaNumeric(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool HttpUrlIsHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool HttpUrlHasScheme(std::string_view url, std::string_view scheme)
{
    if (url.size() < scheme.size())
        return false;
    for (size_t i = 0; i < scheme.size(); ++i)
    {
        const char c = url[i] >= 'A' && url[i] <= 'Z' ? static_cast<char>(url[i] - 'A' + 'a') : url[i];
        if (c != scheme[i])
            return false;
    }
    return true;
}

// A host name or IPv4 address: letters, digits and "-", ".", "_", "~". Anything else (percent escapes, a
// backslash, bytes from 0x80 up) is read differently by different URL parsers, so it is refused.
bool HttpUrlIsPlainHost(std::string_view host)
{
    if (host.empty())
        return false;
    for (char c : host)
        if (!HttpUrlIsAlphaNumeric(c) && c != '-' && c != '.' && c != '_' && c != '~')
            return false;
    return true;
}

// The inside of "[...]": hexadecimal groups, ":" and an IPv4 tail's ".".
bool HttpUrlIsIpv6Literal(std::string_view host)
{
    if (host.find(':') == std::string_view::npos)
        return false;
    for (char c : host)
        if (!HttpUrlIsHexDigit(c) && c != ':' && c != '.')
            return false;
    return true;
}

// User information: unreserved characters, percent escapes, the sub-delimiters and ":".
bool HttpUrlIsUserInfo(std::string_view userInfo)
{
    static constexpr std::string_view kAllowed = "-._~!$&'()*+,;=:";
    for (size_t i = 0; i < userInfo.size(); ++i)
    {
        const char c = userInfo[i];
        if (c == '%')
        {
            // An escape needs two more characters. In "%41" i + 2 is 2 and the size is 3, so the
            // digits are tested; "%4" is refused before anything past its end is read.
            if (i + 2 >= userInfo.size() || !HttpUrlIsHexDigit(userInfo[i + 1]) || !HttpUrlIsHexDigit(userInfo[i + 2]))
                return false;
            i += 2;
        }
        else if (!HttpUrlIsAlphaNumeric(c) && kAllowed.find(c) == std::string_view::npos)
            return false;
    }
    return true;
}

// Decimal digits only, 1 to 65535.
bool HttpUrlParsePort(std::string_view text, uint16_t& port)
{
    // Five digits keep the value at 99999 or below, so the sum cannot overflow. Leading zeros
    // count towards the length: "00080" gives 80, "000080" is refused.
    if (text.empty() || text.size() > 5)
        return false;
    uint32_t value = 0;
    for (char c : text)
    {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + static_cast<uint32_t>(c - '0');
    }
    if (value == 0 || value > 65535)
        return false;
    port = static_cast<uint16_t>(value);
    return true;
}
} // namespace

bool ParseHttpUrl(std::string_view url, HttpUrlParts& parts)
{
    // A control byte or a space would end the request line or a header early and start text of the URL's choosing.
    for (char c : url)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F)
            return false;
    size_t rest;
    if (HttpUrlHasScheme(url, "https://"))
    {
        parts.secure = true;
        rest = 8;
    }
    else if (HttpUrlHasScheme(url, "http://"))
    {
        parts.secure = false;
        rest = 7;
    }
    else
        return false;

    const size_t targetStart = url.find_first_of("/?#", rest);
    std::string_view authority =
        url.substr(rest, targetStart == std::string_view::npos ? std::string_view::npos : targetStart - rest);
    // The last "@" ends the user information. An earlier one stays inside it and is refused there,
    // so "a@b@host" fails.
    const size_t at = authority.rfind('@');
    parts.userInfo.clear();
    if (at != std::string_view::npos)
    {
        if (!HttpUrlIsUserInfo(authority.substr(0, at)))
            return false;
        parts.userInfo = authority.substr(0, at);
        authority.remove_prefix(at + 1);
    }

    std::string_view host = authority;
    std::string_view port;
    bool hasPort = false;
    if (!authority.empty() && authority[0] == '[')
    {
        const size_t close = authority.find(']');
        if (close == std::string_view::npos || !HttpUrlIsIpv6Literal(authority.substr(1, close - 1)))
            return false;
        host = authority.substr(1, close - 1);
        if (close + 1 < authority.size())
        {
            if (authority[close + 1] != ':')
                return false;
            // For "[::1]:8080" the bracket closes at 4 and the port text starts at 6.
            port = authority.substr(close + 2);
            hasPort = true;
        }
    }
    else
    {
        // Splitting at the first colon makes an IPv6 address without brackets fail: "::1" leaves
        // an empty host.
        const size_t colon = authority.find(':');
        if (colon != std::string_view::npos)
        {
            host = authority.substr(0, colon);
            port = authority.substr(colon + 1);
            hasPort = true;
        }
        if (!HttpUrlIsPlainHost(host))
            return false;
    }
    parts.port = parts.secure ? 443 : 80;
    // The scheme's port is already in place and is overwritten only by a valid explicit one.
    // hasPort separates "host" from "host:", whose empty port is refused.
    if (hasPort && !HttpUrlParsePort(port, parts.port))
        return false;
    parts.host = host;

    if (targetStart == std::string_view::npos)
        parts.target = "/";
    else
    {
        const size_t fragment = url.find('#', targetStart);
        parts.target =
            url.substr(targetStart, fragment == std::string_view::npos ? std::string_view::npos : fragment - targetStart);
        if (parts.target.empty() || parts.target[0] != '/')
            parts.target.insert(0, "/");
    }
    return true;
}

std::string HttpUrlHostText(const HttpUrlParts& parts)
{
    // Parsing lets a ":" into the host only from a bracketed address, so finding one is enough to
    // bring the brackets back.
    return parts.host.find(':') != std::string::npos ? "[" + parts.host + "]" : parts.host;
}

std::string HttpUrlOrigin(const HttpUrlParts& parts)
{
    std::string origin = (parts.secure ? "https://" : "http://") + HttpUrlHostText(parts);
    if (parts.port != (parts.secure ? 443 : 80))
        origin += ":" + std::to_string(parts.port);
    return origin;
}
