// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The HTTP rules of a web request: the header list with its lookup, merge and validation, the record of one
// response with the classification of its status, and the redirect limit. Strings live under the label WebRequest.
// Threads: not thread-safe; the request's step mutex guards them.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "Modules/KorvaWebRequest/Public/WebRequestErrors.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/DynamicArray.h"

struct WebHeaderPair
{
    core::string name;
    core::string value;
};

// Header pairs in insertion order; names match ASCII case-insensitively and the first match wins.
class HeaderHelper
{
public:
    HeaderHelper();

    /// The value of the first pair named `name`, or null.
    const core::string* FindHeader(const char* name) const;
    /// Replaces the value of an existing pair (replace) or appends "," and the value to it; else adds a pair.
    /// No validation. Returns 0.
    int32_t SetHeader(const char* name, const char* value, bool replace);
    /// Validates the name and value as an owner-set request header, then SetHeader.
    WebRequestError SetRequestHeader(const char* name, const char* value, bool replace);

    /// Removes every pair named `name`.
    void RemoveHeader(const char* name);

    const dynamic_array<WebHeaderPair>& Pairs() const { return m_Pairs; }
    void Clear() { m_Pairs.clear(); }

private:
    dynamic_array<WebHeaderPair> m_Pairs;
};

/// Every byte visible ASCII (0x21 to 0x7E) and no separator.
bool IsValidHeaderName(const char* name);
/// Quotes, escapes, line continuations and (when allowed) balanced comments; printable ASCII otherwise.
bool IsValidHeaderValue(const char* value, bool commentsAllowed);

// The record of one response: status code and response headers.
class StatusHelper
{
public:
    StatusHelper() = default;
    StatusHelper(const StatusHelper& other) : m_StatusCode(other.GetStatusCode()), m_Headers(other.m_Headers) {}
    StatusHelper& operator=(const StatusHelper& other)
    {
        SetStatusCode(other.GetStatusCode());
        m_Headers = other.m_Headers;
        return *this;
    }

    /// Any thread: the transport's thread stores the code while a request that is still exchanging may be asked for
    /// it (a shutdown releasing an unfinished request reads it).
    int64_t GetStatusCode() const { return m_StatusCode.load(std::memory_order_acquire); }
    int32_t SetStatusCode(int64_t code)
    {
        m_StatusCode.store(code, std::memory_order_release);
        return 0;
    }
    bool IsError() const { return GetStatusCode() >= 400; }
    /// False for a redirect status and for 100 and 101.
    bool IsFinal() const;
    /// 300 to 308 except 304 and 306, where 300 counts only with a "Location" header.
    bool IsRedirect() const;

    HeaderHelper& Headers() { return m_Headers; }
    const HeaderHelper& Headers() const { return m_Headers; }

private:
    std::atomic<int64_t> m_StatusCode{0};
    HeaderHelper m_Headers;
};

/// True for the codes 300 to 308 except 304 and 306.
bool IsRedirectStatus(int64_t code);

// The owner's rule for where its request may go on to after a redirect: true lets the request follow to `url`
// (absolute). Called on the thread that resolves the redirect; it must hold no reference to the owner, which may
// be gone by then.
using WebRedirectRule = std::function<bool(const core::string& url)>;

class RedirectHelper
{
public:
    static constexpr uint32_t kNoLimit = 0xFFFFFFFFu;
    static constexpr int32_t kMaximumLimit = 128;

    /// A limit above 128 or below the redirects already taken fails with kWebErrorRedirectLimitRange; a negative
    /// limit removes the limit.
    WebRequestError SetRedirectLimit(int32_t limit);
    /// Counts a redirect status; kWebErrorRedirectLimit once the count passes the limit.
    WebRequestError CountRedirect(int64_t code);

    uint32_t Limit() const { return m_Limit; }
    uint32_t Count() const { return m_Count; }

private:
    uint32_t m_Limit = 32;
    uint32_t m_Count = 0;
};
