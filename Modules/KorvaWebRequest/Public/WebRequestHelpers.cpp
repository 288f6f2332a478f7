// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Modules/KorvaWebRequest/Public/WebRequestHelpers.h"

#include <cstring>

#include "Runtime/Utilities/StringComparison.h"

namespace
{
// Compared byte for byte: a lower-case spelling of these is a different, accepted name.
constexpr const char* kWebHeaderRefusedNames[] = {
    "Accept-Charset",
    "Access-Control-Request-Headers",
    "Access-Control-Request-Method",
    "Connection",
    "Content-Length",
    "Date",
    "DNT",
    "Expect",
    "Host",
    "Keep-Alive",
    "Origin",
    "Referer",
    "TE",
    "Trailer",
    "Transfer-Encoding",
    "Upgrade",
    "Via",
    "X-Korva-Version",
};
// Values of these headers may not contain parenthesised comments; their names are matched without
// regard to case.
constexpr const char* kWebHeaderNoCommentNames[] = {"Accept-Encoding", "Accept-Language", "From"};
constexpr char kWebHeaderSeparators[] = "()<>@,;:\\\"/[]?={}";
} // namespace

bool IsValidHeaderName(const char* name)
{
    // Bytes are read as unsigned so that 0x80 and above fail the upper bound instead of turning
    // negative. An empty name passes this loop, which is why SetRequestHeader tests for it
    // separately.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p != 0; ++p)
        if (*p < 0x21 || *p > 0x7E || std::strchr(kWebHeaderSeparators, *p) != nullptr)
            return false;
    return true;
}

bool IsValidHeaderValue(const char* value, bool commentsAllowed)
{
    bool inQuote = false;
    int depth = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(value); *p != 0; ++p)
    {
        const unsigned char c = *p;
        if (c == '"')
            inQuote = !inQuote;
        else if (c == '\\')
        {
            // A backslash counts only inside quotes, and it needs a byte after it, or the skip
            // below would step over the terminator.
            if (!inQuote || p[1] == 0)
                return false;
            ++p; // the escaped byte belongs to the quoted text
        }
        else if (c == '\r')
        {
            // A carriage return is accepted only as a line continuation: CR, LF, then a space or
            // tab. The tests run left to right and stop at a terminator, so nothing past the end
            // is read.
            if (p[1] != '\n' || (p[2] != ' ' && p[2] != '\t'))
                return false;
            p += 2;
        }
        else if (c == '(' && !inQuote)
        {
            if (!commentsAllowed)
                return false;
            ++depth;
        }
        else if (c == ')' && !inQuote)
        {
            if (depth == 0)
                return false;
            --depth;
        }
        else if (c < 0x20 || c > 0x7E)
            return false;
    }
    // An open quote or comment at the end fails: "a (b" ends with depth 1 and is refused.
    return !inQuote && depth == 0;
}

HeaderHelper::HeaderHelper() : m_Pairs(kMemWebRequest) {}

const core::string* HeaderHelper::FindHeader(const char* name) const
{
    for (const WebHeaderPair& pair : m_Pairs)
        if (StrICmp(pair.name.c_str(), name) == 0)
            return &pair.value;
    return nullptr;
}

void HeaderHelper::RemoveHeader(const char* name)
{
    // Walks backwards so that erasing a pair does not shift those still to be checked.
    for (size_t i = m_Pairs.size(); i-- > 0;)
        if (StrICmp(m_Pairs[i].name.c_str(), name) == 0)
            m_Pairs.erase(m_Pairs.begin() + i);
}

int32_t HeaderHelper::SetHeader(const char* name, const char* value, bool replace)
{
    for (WebHeaderPair& pair : m_Pairs)
    {
        if (StrICmp(pair.name.c_str(), name) != 0)
            continue;
        if (replace)
            pair.value.assign(value);
        else
        {
            // Merges into the first match: "a" followed by "b" gives "a,b".
            pair.value.append(",");
            pair.value.append(value);
        }
        return 0;
    }
    m_Pairs.push_back(WebHeaderPair{core::string(name, kMemWebRequest), core::string(value, kMemWebRequest)});
    return 0;
}

WebRequestError HeaderHelper::SetRequestHeader(const char* name, const char* value, bool replace)
{
    // The checks run in order and the first failure decides the code; the list changes only after
    // all have passed.
    if (name == nullptr || value == nullptr || name[0] == '\0' || !IsValidHeaderName(name))
        return kWebErrorMalformedHeader;
    bool commentsAllowed = true;
    for (const char* noComments : kWebHeaderNoCommentNames)
        commentsAllowed = commentsAllowed && StrICmp(name, noComments) != 0;
    if (!IsValidHeaderValue(value, commentsAllowed))
        return kWebErrorHeaderValue;
    if (StrBeginsWithCaseInsensitive(name, "sec-") || StrBeginsWithCaseInsensitive(name, "proxy-"))
        return kWebErrorHeaderForbidden;
    for (const char* refused : kWebHeaderRefusedNames)
        if (std::strcmp(name, refused) == 0)
            return kWebErrorHeaderForbidden;
    SetHeader(name, value, replace);
    return kWebErrorNone;
}

bool IsRedirectStatus(int64_t code)
{
    return code >= 300 && code <= 308 && code != 304 && code != 306;
}

bool StatusHelper::IsFinal() const
{
    const int64_t code = GetStatusCode();
    return !IsRedirectStatus(code) && code != 100 && code != 101;
}

bool StatusHelper::IsRedirect() const
{
    const int64_t code = GetStatusCode();
    // A 300 without a "Location" header gives nothing to follow, so it counts as an ordinary
    // response here, although IsRedirectStatus(300) is true.
    if (code == 300)
        return m_Headers.FindHeader("Location") != nullptr;
    return IsRedirectStatus(code);
}

WebRequestError RedirectHelper::SetRedirectLimit(int32_t limit)
{
    // A negative limit passes both tests, since -1 cast to unsigned is 4294967295 and not below
    // the count. With 3 redirects taken, a limit of 2 is refused and 3 is accepted.
    if (limit > kMaximumLimit || static_cast<uint32_t>(limit) < m_Count)
        return kWebErrorRedirectLimitRange;
    m_Limit = limit < 0 ? kNoLimit : static_cast<uint32_t>(limit);
    return kWebErrorNone;
}

WebRequestError RedirectHelper::CountRedirect(int64_t code)
{
    if (!IsRedirectStatus(code))
        return kWebErrorNone;
    // Counted even without a limit, because SetRedirectLimit compares a later limit with this
    // count.
    ++m_Count;
    if (m_Limit == kNoLimit)
        return kWebErrorNone;
    // The limit is the number of redirects allowed: with 2, the third one fails; with 0, the first
    // does.
    return m_Count > m_Limit ? kWebErrorRedirectLimit : kWebErrorNone;
}
