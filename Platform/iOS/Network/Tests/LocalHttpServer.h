// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// A scripted HTTP/1.1 server on 127.0.0.1 (an ephemeral port), plain or TLS through the TLS interface, for tests:
// each path answers with its route; every request that arrives is recorded. One connection at a time, on a thread
// of its own; stops in the destructor.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Modules/TLS/Tests/TlsTestCertificates.h"

struct LocalHttpRoute
{
    LocalHttpRoute() = default;
    LocalHttpRoute(int status_, std::vector<std::pair<std::string, std::string>> headers_, std::string body_, bool chunked_)
        : status(status_), headers(std::move(headers_)), body(std::move(body_)), chunked(chunked_)
    {
    }

    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    bool chunked = false;
    /// "user:password": a request without these credentials ("Basic" scheme) is answered with a 401 challenge.
    std::string basicAuth;
    /// The connection is closed once the request's head has arrived, unanswered and with its body unread.
    bool closeAfterHead = false;
    /// When not empty, sent as it is in place of the response the fields above make (then the connection closes).
    std::string rawResponse;
    /// The response's head goes out at once, the rest after this pause.
    int stallMs = 0;
    /// When above 0, the response goes out one byte at a time, with this pause after each byte.
    int dripMs = 0;
    /// The response is sent again and again (a row of interim responses that never ends, say) until the client
    /// has gone. Like a dripping response, it ends after kLocalHttpHostileSeconds at the latest, so that a client
    /// without a bound of its own cannot hold a test forever.
    bool repeat = false;
    /// When set, a request whose body it accepts is answered with status 500 instead.
    std::function<bool(const std::string& body)> refuseBody;
};

inline constexpr int kLocalHttpHostileSeconds = 10;

class LocalHttpServer
{
public:
    /// Plain HTTP when `identity` is null, else TLS presenting its certificate.
    explicit LocalHttpServer(const TlsTestIdentity* identity = nullptr);
    ~LocalHttpServer();

    uint16_t Port() const { return m_Port; }
    void SetRoute(const std::string& path, const LocalHttpRoute& route);
    /// The answer for paths without a route of their own (404 until set).
    void SetDefaultRoute(const LocalHttpRoute& route);
    /// The requests received so far: request line, header lines and body, as they arrived (a chunked body with its
    /// chunk framing).
    std::vector<std::string> Requests();

private:
    void Serve();
    void HandleConnection(int fd);

    const TlsTestIdentity* m_Identity;
    int m_Listener = -1;
    uint16_t m_Port = 0;
    std::atomic<bool> m_Stop{false};
    std::mutex m_Mutex;
    std::map<std::string, LocalHttpRoute> m_Routes;
    LocalHttpRoute m_DefaultRoute{404, {}, "", false};
    std::vector<std::string> m_Requests;
    std::thread m_Thread;
};

/// The body of a request as the server recorded it: after the head, with a chunked body's framing removed.
std::string LocalHttpRequestBody(const std::string& request);

// A socket listening on 127.0.0.1 that is never served: connections are made, no answer ever comes.
class SilentLocalServer
{
public:
    SilentLocalServer();
    ~SilentLocalServer();
    uint16_t Port() const { return m_Port; }

private:
    int m_Socket = -1;
    uint16_t m_Port = 0;
};
