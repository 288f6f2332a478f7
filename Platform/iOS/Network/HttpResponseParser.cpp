// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Platform/iOS/Network/HttpResponseParser.h"

#include <algorithm>

namespace
{
bool HttpIsTokenCharacter(char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    static constexpr char kSymbols[] = "!#$%&'*+-.^_`|~";
    return c != '\0' && std::find(kSymbols, kSymbols + sizeof(kSymbols) - 1, c) != kSymbols + sizeof(kSymbols) - 1;
}

bool HttpEqualsIgnoringCase(const std::string& a, const char* b)
{
    size_t i = 0;
    for (; i < a.size() && b[i] != '\0'; ++i)
    {
        char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
        char y = b[i] >= 'A' && b[i] <= 'Z' ? static_cast<char>(b[i] - 'A' + 'a') : b[i];
        if (x != y)
            return false;
    }
    return i == a.size() && b[i] == '\0';
}

std::string HttpTrimmed(const std::string& text)
{
    size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos)
        return std::string();
    size_t end = text.find_last_not_of(" \t");
    return text.substr(begin, end - begin + 1);
}

int HttpDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return 99;
}
} // namespace

bool ParseHttpUnsigned(const std::string& text, int base, uint64_t& value)
{
    if (text.empty())
        return false;
    uint64_t result = 0;
    for (char c : text)
    {
        int digit = HttpDigitValue(c);
        if (digit >= base)
            return false;
        if (result > (UINT64_MAX - static_cast<uint64_t>(digit)) / static_cast<uint64_t>(base))
            return false;
        result = result * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
    }
    value = result;
    return true;
}

HttpParseResult HttpResponseParser::Fail(const char* reason)
{
    m_State = kStateError;
    m_Error = reason;
    m_Line.clear();
    return kHttpParseError;
}

// Collects bytes up to a line feed into m_Line (without the CR LF), within the line bound.
HttpParseResult HttpResponseParser::TakeLine(const uint8_t* data, size_t length, size_t& position, bool& lineReady)
{
    lineReady = false;
    const uint8_t* start = data + position;
    const uint8_t* newline = static_cast<const uint8_t*>(std::find(start, data + length, static_cast<uint8_t>('\n')));
    size_t piece = static_cast<size_t>(newline - start);
    if (m_Line.size() + piece > kHttpMaxLineLength + 1) // + 1: the CR before the LF
        return Fail("line too long");
    m_Line.append(reinterpret_cast<const char*>(start), piece);
    position += piece;
    if (newline == data + length)
        return kHttpParseMore;
    ++position; // the line feed
    if (m_Line.empty() || m_Line.back() != '\r')
        return Fail("line not ended by CR LF");
    m_Line.pop_back();
    if (m_Line.size() > kHttpMaxLineLength)
        return Fail("line too long");
    lineReady = true;
    return kHttpParseMore;
}

HttpParseResult HttpResponseParser::ParseStatusLine()
{
    // "HTTP/1.x SP 3DIGIT SP reason"; the reason may be empty and the space before it missing.
    if (m_Line.size() < 12 || m_Line.compare(0, 7, "HTTP/1.") != 0 || (m_Line[7] != '0' && m_Line[7] != '1') || m_Line[8] != ' ')
        return Fail("bad status line");
    int code = 0;
    for (size_t i = 9; i < 12; ++i)
    {
        if (m_Line[i] < '0' || m_Line[i] > '9')
            return Fail("bad status code");
        code = code * 10 + (m_Line[i] - '0');
    }
    if (code < 100 || (m_Line.size() > 12 && m_Line[12] != ' '))
        return Fail("bad status code");
    if (code < 200 && ++m_InterimCount > kHttpMaxInterimResponses)
        return Fail("too many interim responses");
    for (char c : m_Line)
        if ((c >= 0 && c < 0x20 && c != '\t') || c == 0x7F)
            return Fail("control character in status line");
    m_StatusCode = code;
    m_HeaderCount = 0;
    m_Chunked = false;
    m_HasContentLength = false;
    m_State = kStateHeaderLine;
    // An interim response's header is read and dropped; the final response follows.
    if (code >= 200)
        m_Listener.OnStatus(code, m_Line.size() > 13 ? m_Line.substr(13) : std::string());
    return kHttpParseMore;
}

HttpParseResult HttpResponseParser::ParseHeaderLine()
{
    if (m_Line.empty())
        return EndOfHeader();
    if (m_Line[0] == ' ' || m_Line[0] == '\t')
        return Fail("folded header line");
    if (++m_HeaderCount > kHttpMaxHeaderCount)
        return Fail("too many header fields");
    size_t colon = m_Line.find(':');
    if (colon == std::string::npos || colon == 0)
        return Fail("bad header line");
    std::string name = m_Line.substr(0, colon);
    for (char c : name)
        if (!HttpIsTokenCharacter(c))
            return Fail("bad header name");
    std::string value = HttpTrimmed(m_Line.substr(colon + 1));
    for (char c : value)
        if ((c >= 0 && c < 0x20 && c != '\t') || c == 0x7F)
            return Fail("control character in header value");
    if (m_StatusCode < 200)
        return kHttpParseMore;
    if (HttpEqualsIgnoringCase(name, "content-length"))
    {
        uint64_t length = 0;
        if (!ParseHttpUnsigned(value, 10, length))
            return Fail("bad content length");
        if (m_HasContentLength && length != m_ContentLength)
            return Fail("conflicting content lengths");
        m_HasContentLength = true;
        m_ContentLength = length;
    }
    else if (HttpEqualsIgnoringCase(name, "transfer-encoding"))
    {
        // Only "chunked" is understood, and it must be the last coding.
        std::string last = HttpTrimmed(value.substr(value.rfind(',') == std::string::npos ? 0 : value.rfind(',') + 1));
        if (!HttpEqualsIgnoringCase(last, "chunked"))
            return Fail("unsupported transfer coding");
        m_Chunked = true;
    }
    m_Listener.OnHeader(name, value);
    return kHttpParseMore;
}

HttpParseResult HttpResponseParser::EndOfHeader()
{
    if (m_StatusCode < 200)
    {
        m_State = kStateStatusLine;
        return kHttpParseMore;
    }
    m_Listener.OnHeadersComplete();
    if (m_ResponseToHead || m_StatusCode == 204 || m_StatusCode == 304)
        return Complete();
    if (m_Chunked)
        m_State = kStateChunkSizeLine;
    else if (m_HasContentLength)
    {
        m_Remaining = m_ContentLength;
        m_State = kStateSizedBody;
        if (m_Remaining == 0)
            return Complete();
    }
    else
        m_State = kStateBodyUntilClose;
    return kHttpParseMore;
}

HttpParseResult HttpResponseParser::ParseChunkSizeLine()
{
    std::string size = m_Line.substr(0, m_Line.find(';'));
    size = HttpTrimmed(size);
    if (!ParseHttpUnsigned(size, 16, m_Remaining))
        return Fail("bad chunk size");
    m_State = m_Remaining == 0 ? kStateTrailerLine : kStateChunkData;
    return kHttpParseMore;
}

HttpParseResult HttpResponseParser::Complete()
{
    m_State = kStateComplete;
    m_Listener.OnComplete();
    return kHttpParseComplete;
}

HttpParseResult HttpResponseParser::Feed(const uint8_t* data, size_t length, size_t* consumed)
{
    size_t position = 0;
    HttpParseResult result = kHttpParseMore;
    while (result == kHttpParseMore && m_State != kStateComplete && m_State != kStateError && position < length)
    {
        switch (m_State)
        {
        case kStateStatusLine:
        case kStateHeaderLine:
        case kStateChunkSizeLine:
        case kStateChunkDataEnd:
        case kStateTrailerLine:
        {
            bool lineReady = false;
            result = TakeLine(data, length, position, lineReady);
            if (result != kHttpParseMore || !lineReady)
                break;
            if (m_State == kStateStatusLine)
                result = ParseStatusLine();
            else if (m_State == kStateHeaderLine)
                result = ParseHeaderLine();
            else if (m_State == kStateChunkSizeLine)
                result = ParseChunkSizeLine();
            else if (m_State == kStateChunkDataEnd)
            {
                if (!m_Line.empty())
                    result = Fail("chunk not ended by CR LF");
                else
                    m_State = kStateChunkSizeLine;
            }
            else if (m_Line.empty())
                result = Complete();
            else if (++m_HeaderCount > kHttpMaxHeaderCount)
                result = Fail("too many trailer fields");
            m_Line.clear();
            break;
        }
        case kStateSizedBody:
        case kStateChunkData:
        case kStateBodyUntilClose:
        {
            size_t available = length - position;
            size_t piece =
                m_State == kStateBodyUntilClose ? available : static_cast<size_t>(std::min<uint64_t>(m_Remaining, available));
            if (!m_Listener.OnBody(data + position, piece))
            {
                position += piece;
                result = kHttpParseStopped;
                break;
            }
            position += piece;
            if (m_State == kStateBodyUntilClose)
                break;
            m_Remaining -= piece;
            if (m_Remaining == 0)
            {
                if (m_State == kStateSizedBody)
                    result = Complete();
                else
                    m_State = kStateChunkDataEnd;
            }
            break;
        }
        case kStateComplete:
        case kStateError:
            break;
        }
    }
    if (consumed != nullptr)
        *consumed = position;
    if (m_State == kStateError)
        return kHttpParseError;
    if (m_State == kStateComplete)
        return kHttpParseComplete;
    return result;
}

HttpParseResult HttpResponseParser::FinishAtClose()
{
    if (m_State == kStateComplete)
        return kHttpParseComplete;
    if (m_State == kStateBodyUntilClose)
        return Complete();
    if (m_State == kStateError)
        return kHttpParseError;
    return Fail("connection closed before the response was complete");
}
