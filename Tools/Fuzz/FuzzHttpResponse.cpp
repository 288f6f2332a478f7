// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Fuzz harness: an HTTP/1.1 response as the URL loading layer receives it from a connection, in memory (no
// socket). The first byte picks the piece size the bytes arrive in and whether the request was a HEAD; the rest is
// the response, fed piece by piece, then the connection closes.
#include <algorithm>
#include <cstdint>
#include <string>

#include "Platform/iOS/Network/HttpResponseParser.h"

namespace
{
// Counts what arrives and checks the order of events the parser promises.
class FuzzHttpListener : public HttpResponseListener
{
public:
    void OnStatus(int statusCode, const std::string&) override
    {
        if (m_Status != 0 || statusCode < 200 || statusCode > 999)
            __builtin_trap();
        m_Status = statusCode;
    }
    void OnHeader(const std::string& name, const std::string& value) override
    {
        if (m_Status == 0 || m_HeadersComplete || name.empty() || name.size() + value.size() > kHttpMaxLineLength)
            __builtin_trap();
        if (++m_Headers > kHttpMaxHeaderCount)
            __builtin_trap();
    }
    void OnHeadersComplete() override
    {
        if (m_Status == 0 || m_HeadersComplete)
            __builtin_trap();
        m_HeadersComplete = true;
    }
    bool OnBody(const uint8_t*, size_t length) override
    {
        if (!m_HeadersComplete || m_Complete)
            __builtin_trap();
        m_BodyBytes += length;
        return true;
    }
    void OnComplete() override
    {
        if (!m_HeadersComplete || m_Complete)
            __builtin_trap();
        m_Complete = true;
    }

private:
    int m_Status = 0;
    size_t m_Headers = 0;
    bool m_HeadersComplete = false;
    bool m_Complete = false;
    size_t m_BodyBytes = 0;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const size_t piece = static_cast<size_t>(data[0] & 0x7F) + 1;
    FuzzHttpListener listener;
    HttpResponseParser parser(listener);
    parser.SetResponseToHead((data[0] & 0x80) != 0);
    HttpParseResult result = kHttpParseMore;
    for (size_t position = 1; position < size && result == kHttpParseMore; position += piece)
        result = parser.Feed(data + position, std::min(piece, size - position));
    if (result == kHttpParseMore)
        parser.FinishAtClose();
    return 0;
}
