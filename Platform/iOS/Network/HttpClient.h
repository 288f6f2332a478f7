// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// One HTTP/1.1 exchange over a socket, plain or over the TLS interface: connect (loopback-only switch honoured),
// handshake with the server-trust decision before any request byte is written, send the request with
// "Connection: close", parse the response into the listener. No proxies, no content decoding, no reuse.
// Failure: the platform URL loading error codes (NetworkConnection.h). Threads: runs on the caller's thread and
// blocks it; the timeout is an idle timeout on connect, handshake and every read and write.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "Platform/iOS/Network/HttpResponseParser.h"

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

struct HttpClientRequest
{
    std::string url;
    std::string method = "GET";
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body; // sent with "Content-Length" when not empty
    double timeoutSeconds = 60;
    HttpClientCancel* cancel = nullptr; // optional
};

class HttpClientListener : public HttpResponseListener
{
public:
    /// True to decide on the server's certificate in DecideServerTrust instead of the platform's default trust.
    virtual bool WantsServerTrustDecision() { return false; }
    /// The server's leaf certificate in DER form; true accepts the server.
    virtual bool DecideServerTrust(const uint8_t*, size_t) { return false; }
};

/// The parts of an "http" or "https" URL; false when it is not one.
struct HttpUrlParts
{
    bool secure = false;
    std::string host;
    uint16_t port = 0;
    std::string target; // path and query, "/" at least
};
bool ParseHttpUrl(const std::string& url, HttpUrlParts& parts);

/// Runs the exchange; 0 once the whole response was received, else an error code.
int32_t RunHttpExchange(const HttpClientRequest& request, HttpClientListener& listener);
