// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// An incremental HTTP/1.1 response parser for the URL loading layer: status line, header fields one by one, then
// the body as sized, chunked or until the connection closes. Bounded: a status or header line holds at most
// kHttpMaxLineLength bytes, a response at most kHttpMaxHeaderCount header fields, and sizes are unsigned 64-bit
// numbers checked for overflow. Interim (1xx) responses are skipped, at most kHttpMaxInterimResponses of them.
// Nothing is decoded (no content coding).
// Failure: the first malformed byte puts the parser in the error state with a reason; it then accepts nothing.
// Threads: one parser is used by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

inline constexpr size_t kHttpMaxLineLength = 8192;
inline constexpr size_t kHttpMaxHeaderCount = 100;
// A server may send "100 Continue" or an early hint before its answer, but no exchange needs more than a few: an
// endless row of them would hold the exchange without ever answering.
inline constexpr size_t kHttpMaxInterimResponses = 10;

// What the parser found, in order: status, each header field, the end of the header, body pieces, the end.
class HttpResponseListener
{
public:
    virtual ~HttpResponseListener() = default;
    virtual void OnStatus(int statusCode, const std::string& reason) = 0;
    virtual void OnHeader(const std::string& name, const std::string& value) = 0;
    virtual void OnHeadersComplete() = 0;
    /// Returns false to stop parsing (the parser then reports kHttpParseStopped).
    virtual bool OnBody(const uint8_t* data, size_t length) = 0;
    virtual void OnComplete() = 0;
};

enum HttpParseResult
{
    kHttpParseMore,     // everything was taken; more input is expected
    kHttpParseComplete, // the response is over (bytes after it are not taken)
    kHttpParseStopped,  // the listener asked to stop
    kHttpParseError,    // malformed or over a bound: see Error()
};

class HttpResponseParser
{
public:
    explicit HttpResponseParser(HttpResponseListener& listener) : m_Listener(listener) {}

    /// The response answers a HEAD request: it has a header but never a body.
    void SetResponseToHead(bool head) { m_ResponseToHead = head; }
    /// Parses the next bytes; `consumed` receives how many were taken.
    HttpParseResult Feed(const uint8_t* data, size_t length, size_t* consumed = nullptr);
    /// The connection closed: completes a body that runs until close, else an unfinished response is an error.
    HttpParseResult FinishAtClose();

    bool HeadersComplete() const { return m_State > kStateHeaderLine; }
    const std::string& Error() const { return m_Error; }
    int StatusCode() const { return m_StatusCode; }

private:
    enum State
    {
        kStateStatusLine,
        kStateHeaderLine,
        kStateSizedBody,
        kStateChunkSizeLine,
        kStateChunkData,
        kStateChunkDataEnd,
        kStateTrailerLine,
        kStateBodyUntilClose,
        kStateComplete,
        kStateError,
    };

    HttpParseResult Fail(const char* reason);
    HttpParseResult TakeLine(const uint8_t* data, size_t length, size_t& position, bool& lineReady);
    HttpParseResult ParseStatusLine();
    HttpParseResult ParseHeaderLine();
    HttpParseResult EndOfHeader();
    HttpParseResult ParseChunkSizeLine();
    HttpParseResult Complete();

    HttpResponseListener& m_Listener;
    State m_State = kStateStatusLine;
    std::string m_Line;
    std::string m_Error;
    int m_StatusCode = 0;
    size_t m_HeaderCount = 0;
    size_t m_InterimCount = 0;
    bool m_ResponseToHead = false;
    bool m_Chunked = false;
    bool m_HasContentLength = false;
    uint64_t m_ContentLength = 0;
    uint64_t m_Remaining = 0;
};

/// Parses a decimal (or hexadecimal) unsigned 64-bit number made of digits only; false when empty, on another
/// character or on overflow.
bool ParseHttpUnsigned(const std::string& text, int base, uint64_t& value);
