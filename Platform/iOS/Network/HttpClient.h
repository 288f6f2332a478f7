// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// One HTTP/1.1 exchange over a socket, plain or over the TLS interface: connect (loopback-only switch honoured),
// handshake with the server-trust decision before any request byte is written, send the request with
// "Connection: close", parse the response into the listener. No proxies, no content decoding, no reuse.
// Failure: the platform URL loading error codes (NetworkConnection.h). Threads: runs on the caller's thread and
// blocks it; the timeout is an idle timeout on connect, handshake and every read and write, the deadline a bound
// on the whole exchange.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "Platform/iOS/Network/HttpResponseParser.h"
#include "Runtime/Utilities/HttpUrl.h"

// Lets another thread stop an exchange: Cancel shuts the connection's socket down, so that a blocked connect, read
// or write returns at once. Any thread.
class HttpClientCancel
{
public:
    void Cancel();
    bool IsCancelled();
    /// The exchange publishes its socket (-1 when it has none); false when already cancelled.
    bool SetSocket(int fd);

private:
    std::mutex m_Mutex;
    int m_Socket = -1;
    bool m_Cancelled = false;
};

// The bound stream pair of a streamed body. The writer puts pieces into the write end; the exchange sends them as
// chunks ("Transfer-Encoding: chunked" is the writer's header to set). Before the exchange reaches its body, a
// write keeps at most kHttpBodyStreamCapacity bytes; while the body goes out, a write sends one piece of at most
// that size at once. Threads: one at a time (the writer before the exchange starts, then the exchange's thread).
class HttpBodyStream
{
public:
    static constexpr size_t kCapacity = 1024;

    /// Bytes taken (maybe fewer than offered), or -1 once the stream is closed or the connection failed.
    int64_t Write(const uint8_t* data, size_t length);
    /// The end of the body.
    void Close() { m_Closed = true; }
    bool IsClosed() const { return m_Closed; }
    bool HasFailed() const { return m_Failed; }

    // The exchange's side: the bytes written before the body started, and where later writes go.
    std::string TakeBuffered() { return std::move(m_Buffered); }
    void Attach(std::function<bool(const uint8_t*, size_t)> sink) { m_Sink = std::move(sink); }
    void Fail() { m_Failed = true; }

private:
    std::string m_Buffered;
    std::function<bool(const uint8_t*, size_t)> m_Sink;
    bool m_Closed = false;
    bool m_Failed = false;
};

struct HttpClientRequest
{
    std::string url;
    std::string method = "GET";
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;                     // sent with "Content-Length" when not empty
    HttpBodyStream* bodyStream = nullptr; // a streamed body instead (chunked); optional
    double timeoutSeconds = 60;           // the longest wait for the connection, or for the server, at any one point
    double deadlineSeconds = 0;           // the longest the whole exchange may take, every attempt included; 0: no bound
    HttpClientCancel* cancel = nullptr;   // optional
};

// The answer to an authentication challenge (a 401 response asking for "Basic" credentials).
struct HttpChallengeAnswer
{
    enum Kind
    {
        kDefault,    // no answer: the 401 response is delivered as it is
        kCredential, // the request is sent again with these credentials
        kCancel,     // the exchange ends with kNetErrorUserCancelledAuthentication
    };
    Kind kind = kDefault;
    std::string user;
    std::string password;
};

class HttpClientListener : public HttpResponseListener
{
public:
    /// True to decide on the server's certificate in DecideServerTrust instead of the platform's default trust.
    virtual bool WantsServerTrustDecision() { return false; }
    /// The server's leaf certificate in DER form; true accepts the server.
    virtual bool DecideServerTrust(const uint8_t*, size_t) { return false; }
    /// The server asks for credentials; nothing of the 401 response has been reported yet.
    virtual HttpChallengeAnswer OnAuthenticationChallenge() { return {}; }
    /// The body bytes sent so far, after each piece of the body went out.
    virtual void OnBodyBytesSent(uint64_t) {}
};

/// The value of an "Authorization" header carrying `user` and `password` ("Basic" scheme).
std::string HttpBasicAuthorization(const std::string& user, const std::string& password);

/// Runs the exchange (sent again when a challenge is answered with credentials, unless its body was streamed: that
/// ends with kNetErrorUserCancelledAuthentication); 0 once the whole response was received, else an error code:
/// kNetErrorUnsupportedURL for a URL ParseHttpUrl refuses, kNetErrorBadURL for a method that is not a token,
/// kNetErrorTimedOut once the deadline or an idle timeout passed.
int32_t RunHttpExchange(const HttpClientRequest& request, HttpClientListener& listener);
