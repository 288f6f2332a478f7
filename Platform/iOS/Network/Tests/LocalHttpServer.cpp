// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Platform/iOS/Network/Tests/LocalHttpServer.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "Modules/TLS/TlsInterface.h"
#include "Platform/iOS/Network/HttpClient.h"

namespace
{
// Blocking I/O on the accepted socket for the server's TLS context.
size_t LocalServerRead(void* data, uint8_t* buffer, size_t length, TlsErrorState* state)
{
    // The data pointer is the address of the descriptor, as HandleConnection sets it in the
    // callbacks. The receive timeout set in Serve makes a silent client end up here as a negative
    // result.
    ssize_t got = recv(*static_cast<int*>(data), buffer, length, 0);
    if (got < 0)
        TlsErrorStateRaise(state, kTlsErrorInternal);
    // End of stream and failure both return 0; the raised state tells them apart.
    return got < 0 ? 0 : static_cast<size_t>(got);
}

size_t LocalServerWrite(void* data, const uint8_t* bytes, size_t length, TlsErrorState* state)
{
    // MSG_NOSIGNAL turns a write to a closed connection into an error return; a SIGPIPE would by
    // default end the whole test process. The count may be less than asked.
    ssize_t sent = send(*static_cast<int*>(data), bytes, length, MSG_NOSIGNAL);
    if (sent < 0)
        TlsErrorStateRaise(state, kTlsErrorInternal);
    return sent < 0 ? 0 : static_cast<size_t>(sent);
}

// The connection as a byte stream: TLS when a context is given.
struct LocalServerStream
{
    // The TLS callbacks hold this field's address, so the stream must stay in place while its
    // context is in use.
    int fd;
    TlsContext* tls;

    size_t Read(uint8_t* buffer, size_t length)
    {
        TlsErrorState state = TlsErrorStateCreate();
        size_t got = tls != nullptr ? TlsContextRead(tls, buffer, length, &state) : LocalServerRead(&fd, buffer, length, &state);
        // Callers see 0 for a closed connection, a timeout and a TLS failure alike, and stop
        // reading.
        return state.code == 0 ? got : 0;
    }
    /// False once the client has gone.
    bool Write(const std::string& bytes)
    {
        size_t sent = 0;
        while (sent < bytes.size())
        {
            TlsErrorState state = TlsErrorStateCreate();
            const auto* data = reinterpret_cast<const uint8_t*>(bytes.data()) + sent;
            size_t count = tls != nullptr ? TlsContextWrite(tls, data, bytes.size() - sent, &state)
                                          : LocalServerWrite(&fd, data, bytes.size() - sent, &state);
            // A count of 0 also ends the loop, which would otherwise spin without progress.
            if (state.code != 0 || count == 0)
                return false;
            sent += count;
        }
        return true;
    }
};

// A dripping or endlessly repeated response: until the client has gone, the server stops or the hostile bound passed.
void LocalServerSendHostile(LocalServerStream& stream, const std::string& response, const LocalHttpRoute& route,
                            const std::atomic<bool>& stop)
{
    // Taken once, so the bound covers all repetitions together rather than each one.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kLocalHttpHostileSeconds);
    // Checking the stop flag lets the destructor's join return without waiting for the full bound.
    auto goOn = [&] { return !stop.load() && std::chrono::steady_clock::now() < end; };
    // The body runs before the repeat test, so a response that only drips is sent once.
    do
    {
        if (route.dripMs <= 0 && !stream.Write(response))
            return;
        for (size_t at = 0; route.dripMs > 0 && at < response.size() && goOn(); ++at)
        {
            if (!stream.Write(response.substr(at, 1)))
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(route.dripMs));
        }
    } while (route.repeat && goOn());
}
// The response a route describes: status, its headers, then the body sized or in chunks of 1 000 bytes.
std::string LocalHttpResponseText(const LocalHttpRoute& route)
{
    std::string response = "HTTP/1.1 " + std::to_string(route.status) + " Scripted\r\n";
    for (const auto& header : route.headers)
        response += header.first + ": " + header.second + "\r\n";
    if (!route.chunked)
        return response + "Content-Length: " + std::to_string(route.body.size()) + "\r\n\r\n" + route.body;
    response += "Transfer-Encoding: chunked\r\n\r\n";
    for (size_t at = 0; at < route.body.size(); at += 1000)
    {
        const std::string piece = route.body.substr(at, 1000);
        char size[32];
        std::snprintf(size, sizeof(size), "%zx\r\n", piece.size());
        response += size + piece + "\r\n";
    }
    return response + "0\r\n\r\n";
}
} // namespace

// The identity is kept as a pointer and read for each connection, so it must outlive the server.
LocalHttpServer::LocalHttpServer(const TlsTestIdentity* identity) : m_Identity(identity)
{
    m_Listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port; getsockname below finds out which.
    address.sin_port = 0;
    bind(m_Listener, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    listen(m_Listener, 16);
    socklen_t length = sizeof(address);
    getsockname(m_Listener, reinterpret_cast<sockaddr*>(&address), &length);
    m_Port = ntohs(address.sin_port);
    // Started last, since Serve needs the listening socket. Clients may connect as soon as the
    // constructor returns, because the backlog holds them until they are accepted.
    m_Thread = std::thread([this] { Serve(); });
}

LocalHttpServer::~LocalHttpServer()
{
    m_Stop.store(true);
    // Join comes before close, so the thread cannot poll a descriptor that is already closed. It
    // waits for a connection still being handled.
    m_Thread.join();
    close(m_Listener);
}

void LocalHttpServer::SetRoute(const std::string& path, const LocalHttpRoute& route)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Routes[path] = route;
}

void LocalHttpServer::SetDefaultRoute(const LocalHttpRoute& route)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_DefaultRoute = route;
}

std::vector<std::string> LocalHttpServer::Requests()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    // Returns a copy made under the lock, as the server thread may append meanwhile.
    return m_Requests;
}

void LocalHttpServer::Serve()
{
    while (!m_Stop.load())
    {
        pollfd entry{m_Listener, POLLIN, 0};
        // The 20 ms timeout bounds how long an idle server takes to notice the stop flag.
        if (poll(&entry, 1, 20) <= 0)
            continue;
        int fd = accept4(m_Listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        // With one connection served at a time, a client that sends nothing would otherwise block
        // the thread and the destructor; each receive gives up after 5 seconds.
        timeval timeout{5, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
        const int noDelay = 1; // the answer's pieces go out at once, not after the client's delayed acknowledgement
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof(noDelay));
        HandleConnection(fd);
        close(fd);
    }
}

void LocalHttpServer::HandleConnection(int fd)
{
    LocalServerStream stream{fd, nullptr};
    TlsCertificateList* chain = nullptr;
    TlsKey* key = nullptr;
    if (m_Identity != nullptr)
    {
        // One state runs through the whole setup and is examined once, after the handshake.
        TlsErrorState state = TlsErrorStateCreate();
        chain = TlsCertificateListCreate(&state);
        TlsCertificateListAppendPem(chain, m_Identity->certificatePem.data(), m_Identity->certificatePem.size(), &state);
        key = TlsKeyParsePem(m_Identity->keyPem.data(), m_Identity->keyPem.size(), nullptr, 0, &state);
        const TlsCallbacks callbacks{LocalServerRead, LocalServerWrite, &stream.fd};
        stream.tls = TlsContextCreateServer(MakeTlsProtocolRange(kTlsProtocol12, kTlsProtocol12), &callbacks,
                                            TlsCertificateListGetRef(chain, &state), TlsKeyGetRef(key, &state), &state);
        TlsContextProcessHandshake(stream.tls, &state);
        if (state.code != 0)
        {
            TlsContextFree(stream.tls, nullptr); // the client refused or failed the handshake
            stream.tls = nullptr;
        }
    }
    // After a failed handshake the null context would make the stream send plain bytes, so reading
    // and answering are skipped and just the cleanup runs.
    const bool usable = m_Identity == nullptr || stream.tls != nullptr;
    std::string request;
    uint8_t buffer[4096];
    size_t headEnd = std::string::npos;
    while (usable && headEnd == std::string::npos)
    {
        size_t got = stream.Read(buffer, sizeof(buffer));
        if (got == 0)
            break;
        request.append(reinterpret_cast<const char*>(buffer), got);
        // Searches everything received so far, because the blank line may be split between two
        // reads.
        headEnd = request.find("\r\n\r\n");
    }
    if (headEnd != std::string::npos)
    {
        // "GET /a?b=1 HTTP/1.1" gives a start of 4 and the path "/a": routes are matched without
        // the query.
        const size_t pathStart = request.find(' ') + 1;
        const std::string path = request.substr(pathStart, request.find_first_of(" ?", pathStart) - pathStart);
        LocalHttpRoute route;
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            // Copied so that the lock is not held during a slow answer. The count test keeps an
            // unknown path from being inserted by the index operator.
            route = m_Routes.count(path) != 0 ? m_Routes[path] : m_DefaultRoute;
        }
        // Includes the blank line, so the last header also ends in CR LF and the searches below
        // can match it. They are exact, including letter case.
        const std::string head = request.substr(0, headEnd + 4);
        const bool chunkedBody = head.find("\r\nTransfer-Encoding: chunked\r\n") != std::string::npos;
        const char* lengthHeader = "\r\nContent-Length: ";
        const size_t lengthAt = head.find(lengthHeader);
        const size_t bodyLength =
            lengthAt != std::string::npos ? std::stoul(head.substr(lengthAt + std::strlen(lengthHeader))) : 0;
        auto bodyComplete = [&]
        {
            // The 9 is the blank line's 4 bytes plus the 5 of the closing chunk. Without that
            // minimum, a head ending in "X: 10" and its blank line would itself pass for a closing
            // chunk.
            if (chunkedBody)
                return request.size() >= headEnd + 9 && request.compare(request.size() - 5, 5, "0\r\n\r\n") == 0;
            return request.size() >= headEnd + 4 + bodyLength;
        };
        while (!route.closeAfterHead && !bodyComplete())
        {
            size_t got = stream.Read(buffer, sizeof(buffer));
            if (got == 0)
                break;
            request.append(reinterpret_cast<const char*>(buffer), got);
        }
        {
            // Recorded before the answer goes out, so a client that has its answer finds the
            // request in Requests(). A body cut short by the client is recorded as far as it came.
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Requests.push_back(request);
        }
        if (route.closeAfterHead)
        {
            TlsContextFree(stream.tls, nullptr);
            TlsCertificateListFree(chain, nullptr);
            TlsKeyFree(key, nullptr);
            return; // the caller closes the socket with the body unread: the client's next write fails
        }
        // Splits at the first colon, so "user:pa:ss" means the password "pa:ss". The 401 replaces
        // the whole route, dropping its pauses, raw response and refuseBody, so the next check
        // cannot turn the challenge into a 500.
        if (!route.basicAuth.empty() && head.find("\r\nAuthorization: " +
                                                  HttpBasicAuthorization(route.basicAuth.substr(0, route.basicAuth.find(':')),
                                                                         route.basicAuth.substr(route.basicAuth.find(':') + 1)) +
                                                  "\r\n") == std::string::npos)
            route = {401, {{"WWW-Authenticate", "Basic realm=\"korva\""}}, "credentials needed", false};
        // The function sees the body as it arrived, chunk framing included.
        if (route.refuseBody && route.refuseBody(request.substr(headEnd + 4)))
            route = {500, {}, "", false};
        const std::string response = route.rawResponse.empty() ? LocalHttpResponseText(route) : route.rawResponse;
        const size_t responseHead = std::min(response.find("\r\n\r\n") + 4, response.size());
        if (route.dripMs > 0 || route.repeat)
            LocalServerSendHostile(stream, response, route, m_Stop);
        else
            stream.Write(response.substr(0, route.stallMs > 0 ? responseHead : response.size()));
        if (route.stallMs > 0)
        {
            // Sleeps on the server thread, so other clients and the destructor wait as well.
            std::this_thread::sleep_for(std::chrono::milliseconds(route.stallMs));
            stream.Write(response.substr(responseHead));
        }
        if (stream.tls != nullptr)
        {
            TlsErrorState state = TlsErrorStateCreate();
            // Tells the client that the stream ended on purpose, which matters for a response
            // whose end is marked by the close.
            TlsContextNotifyClose(stream.tls, &state);
        }
    }
    TlsContextFree(stream.tls, nullptr);
    TlsCertificateListFree(chain, nullptr);
    TlsKeyFree(key, nullptr);
}

std::string LocalHttpRequestBody(const std::string& request)
{
    const size_t headEnd = request.find("\r\n\r\n");
    if (headEnd == std::string::npos)
        return "";
    std::string body = request.substr(headEnd + 4);
    // Keeps the CR LF of the last header line, so the search also matches when Transfer-Encoding
    // comes last.
    if (request.substr(0, headEnd + 2).find("\r\nTransfer-Encoding: chunked\r\n") == std::string::npos)
        return body;
    std::string decoded;
    size_t at = 0;
    // In "3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n" the first size line ends at 1, the data starts at 3,
    // and the next size line is at 1 + 2 + 3 + 2 = 8. A recording that stops before the zero chunk
    // yields what was decoded until then.
    for (;;)
    {
        const size_t lineEnd = body.find("\r\n", at);
        if (lineEnd == std::string::npos)
            return decoded;
        const size_t size = std::stoul(body.substr(at, lineEnd - at), nullptr, 16);
        if (size == 0)
            return decoded;
        decoded += body.substr(lineEnd + 2, size);
        at = lineEnd + 2 + size + 2;
    }
}

SilentLocalServer::SilentLocalServer()
{
    m_Socket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(m_Socket, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    // The system completes connections into the backlog without any accept, so a client connects
    // and then waits for an answer.
    listen(m_Socket, 4);
    socklen_t length = sizeof(address);
    getsockname(m_Socket, reinterpret_cast<sockaddr*>(&address), &length);
    m_Port = ntohs(address.sin_port);
}

SilentLocalServer::~SilentLocalServer()
{
    close(m_Socket);
}
