// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Platform/iOS/Network/HttpClient.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

#include "Modules/TLS/TlsInterface.h"
#include "Platform/iOS/Network/NetworkConnection.h"
#include "Runtime/Utilities/StringComparison.h"

namespace
{
constexpr size_t kHttpClientReadSize = 16384;
// Answers to challenges are the listener's; this only bounds a listener that never stops answering.
constexpr int kHttpClientMaxAttempts = 8;

double HttpClientNow()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The deadline of a whole exchange: a server that keeps sending, however slowly, cannot hold it past this point.
struct HttpClientDeadline
{
    double end = 0; // HttpClientNow() seconds; 0: no deadline

    static HttpClientDeadline After(double seconds) { return {seconds > 0 ? HttpClientNow() + seconds : 0}; }
    bool HasPassed() const { return end > 0 && HttpClientNow() >= end; }
    /// The idle timeout shortened to what is left (0 = wait forever, as for the idle timeout).
    double Limit(double idleSeconds) const
    {
        if (end <= 0)
            return idleSeconds;
        const double left = std::max(end - HttpClientNow(), 0.001);
        return idleSeconds > 0 ? std::min(idleSeconds, left) : left;
    }
};

// A connected socket with its idle timeout and the exchange's deadline and, for https, the TLS context over it.
struct HttpClientSocket
{
    int fd = -1;
    double timeoutSeconds = 0;
    HttpClientDeadline deadline;
    bool timedOut = false;
    TlsContext* tls = nullptr;

    static size_t Read(void* data, uint8_t* buffer, size_t length, TlsErrorState* state)
    {
        auto* self = static_cast<HttpClientSocket*>(data);
        for (;;)
        {
            if (self->DeadlinePassed(state))
                return 0;
            ssize_t got = recv(self->fd, buffer, length, 0);
            if (got >= 0)
                return static_cast<size_t>(got);
            if (errno == EINTR)
                continue;
            if ((errno != EAGAIN && errno != EWOULDBLOCK) || !self->Wait(false))
            {
                TlsErrorStateRaise(state, kTlsErrorInternal);
                return 0;
            }
        }
    }
    static size_t Write(void* data, const uint8_t* bytes, size_t length, TlsErrorState* state)
    {
        auto* self = static_cast<HttpClientSocket*>(data);
        for (;;)
        {
            if (self->DeadlinePassed(state))
                return 0;
            ssize_t sent = send(self->fd, bytes, length, MSG_NOSIGNAL);
            if (sent >= 0)
                return static_cast<size_t>(sent);
            if (errno == EINTR)
                continue;
            if ((errno != EAGAIN && errno != EWOULDBLOCK) || !self->Wait(true))
            {
                TlsErrorStateRaise(state, kTlsErrorInternal);
                return 0;
            }
        }
    }
    bool Wait(bool forWrite)
    {
        if (!deadline.HasPassed() && NetWaitReady(fd, forWrite, deadline.Limit(timeoutSeconds)))
            return true;
        timedOut = true;
        return false;
    }
    // Checked before every read and write, so that a server that never lets a read wait is bounded too.
    bool DeadlinePassed(TlsErrorState* state)
    {
        if (!deadline.HasPassed())
            return false;
        timedOut = true;
        TlsErrorStateRaise(state, kTlsErrorInternal);
        return true;
    }

    // Plain or TLS; 0 bytes at the end of the stream; false on failure.
    bool Receive(uint8_t* buffer, size_t length, size_t& got)
    {
        TlsErrorState state = TlsErrorStateCreate();
        got = tls != nullptr ? TlsContextRead(tls, buffer, length, &state) : Read(this, buffer, length, &state);
        if (state.code == kTlsErrorStreamClosed)
        {
            got = 0;
            return true;
        }
        return state.code == 0;
    }
    bool SendAll(const std::string& bytes)
    {
        size_t sent = 0;
        while (sent < bytes.size())
        {
            TlsErrorState state = TlsErrorStateCreate();
            const auto* data = reinterpret_cast<const uint8_t*>(bytes.data()) + sent;
            size_t count = tls != nullptr ? TlsContextWrite(tls, data, bytes.size() - sent, &state)
                                          : Write(this, data, bytes.size() - sent, &state);
            if (state.code != 0)
                return false;
            sent += count;
        }
        return true;
    }
    ~HttpClientSocket()
    {
        TlsContextFree(tls, nullptr);
        if (cancel != nullptr)
            cancel->SetSocket(-1); // never shut down a number the system may hand out again
        if (fd >= 0)
            close(fd);
    }
    HttpClientCancel* cancel = nullptr;
};

struct HttpClientTrust
{
    HttpClientListener* listener;
    const std::string* host;
    uint32_t result = kTlsVerifyNotDone;

    static uint32_t Verify(void* data, TlsRef chain, TlsErrorState* state)
    {
        auto* self = static_cast<HttpClientTrust*>(data);
        if (self->listener->WantsServerTrustDecision() && self->IsForTheListener(chain))
        {
            std::vector<uint8_t> der(TlsCertificateExportDer(chain, nullptr, 0, state));
            TlsCertificateExportDer(chain, der.data(), der.size(), state);
            self->result = state->code == 0 && self->listener->DecideServerTrust(der.data(), der.size())
                               ? 0u
                               : static_cast<uint32_t>(kTlsVerifyNotTrusted);
        }
        else
            self->result = TlsVerifyWithDefaultCA(chain, self->host->c_str(), self->host->size(), nullptr, nullptr, state);
        return self->result;
    }

    // The listener decides only on what the platform's evaluation of the server could proceed with (trusted, or an
    // unknown root, a validity period or a name); a fatal grade gets the default handling, which refuses it.
    bool IsForTheListener(TlsRef chain) const
    {
        TlsErrorState state = TlsErrorStateCreate();
        const TlsTrustResult trust = TlsEvaluateTrust(chain, host->c_str(), host->size(), nullptr, &state);
        return trust == kTlsTrustProceed || trust == kTlsTrustUnspecified || trust == kTlsTrustRecoverableFailure;
    }
};

std::string HttpClientRequestText(const HttpClientRequest& request, const HttpUrlParts& url, const std::string& authorization)
{
    std::string text = request.method + " " + url.target + " HTTP/1.1\r\nHost: " + HttpUrlHostText(url);
    if (url.port != (url.secure ? 443 : 80))
        text += ":" + std::to_string(url.port);
    text += "\r\n";
    for (const auto& header : request.headers)
        text += header.first + ": " + header.second + "\r\n";
    if (!authorization.empty())
        text += "Authorization: " + authorization + "\r\n";
    if (request.bodyStream == nullptr && !request.body.empty())
        text += "Content-Length: " + std::to_string(request.body.size()) + "\r\n";
    text += "Connection: close\r\n\r\n";
    return request.bodyStream == nullptr ? text + request.body : text;
}

// The method goes into the request line as it is: only a token (letters, digits and "!#$%&'*+-.^_`|~") can.
bool HttpClientIsToken(const std::string& text)
{
    static constexpr std::string_view kSymbols = "!#$%&'*+-.^_`|~";
    if (text.empty())
        return false;
    for (char c : text)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) &&
            kSymbols.find(c) == std::string_view::npos)
            return false;
    return true;
}

std::string HttpChunk(const uint8_t* data, size_t length)
{
    char size[24];
    std::snprintf(size, sizeof(size), "%zx\r\n", length);
    return size + std::string(reinterpret_cast<const char*>(data), length) + "\r\n";
}

// Holds back a 401 response that asks for credentials until the listener has answered the challenge: with no
// answer the response is then reported as it came; otherwise nothing of it reaches the listener.
class HttpChallengeFilter : public HttpResponseListener
{
public:
    explicit HttpChallengeFilter(HttpClientListener& listener) : m_Listener(listener) {}

    HttpChallengeAnswer answer;

    void OnStatus(int statusCode, const std::string& reason) override
    {
        m_Holding = statusCode == 401;
        if (m_Holding)
            m_Reason = reason;
        else
            m_Listener.OnStatus(statusCode, reason);
    }
    void OnHeader(const std::string& name, const std::string& value) override
    {
        if (!m_Holding)
            return m_Listener.OnHeader(name, value);
        m_Headers.emplace_back(name, value);
        if (StrICmp(name.c_str(), "WWW-Authenticate") == 0 && StrBeginsWithCaseInsensitive(value.c_str(), "Basic"))
            m_Challenged = true;
    }
    void OnHeadersComplete() override
    {
        if (m_Holding && m_Challenged)
            answer = m_Listener.OnAuthenticationChallenge();
        if (m_Holding && answer.kind == HttpChallengeAnswer::kDefault)
        {
            m_Listener.OnStatus(401, m_Reason);
            for (const auto& header : m_Headers)
                m_Listener.OnHeader(header.first, header.second);
        }
        if (answer.kind == HttpChallengeAnswer::kDefault)
            m_Listener.OnHeadersComplete();
    }
    bool OnBody(const uint8_t* data, size_t length) override
    {
        return answer.kind == HttpChallengeAnswer::kDefault && m_Listener.OnBody(data, length);
    }
    void OnComplete() override
    {
        if (answer.kind == HttpChallengeAnswer::kDefault)
            m_Listener.OnComplete();
    }

private:
    HttpClientListener& m_Listener;
    bool m_Holding = false;
    bool m_Challenged = false;
    std::string m_Reason;
    std::vector<std::pair<std::string, std::string>> m_Headers;
};

// Sends a streamed body as chunks: what was written before, then whatever the listener writes in each progress
// report, until the stream is closed. 0 or an error code.
int32_t HttpClientSendStreamedBody(HttpClientSocket& connection, HttpBodyStream& stream, HttpClientListener& listener)
{
    uint64_t sent = 0;
    auto sendPiece = [&](const uint8_t* data, size_t length)
    {
        if (length == 0)
            return true;
        if (!connection.SendAll(HttpChunk(data, length)))
            return false;
        sent += length;
        return true;
    };
    stream.Attach(sendPiece);
    const std::string early = stream.TakeBuffered();
    if (!sendPiece(reinterpret_cast<const uint8_t*>(early.data()), early.size()))
        stream.Fail();
    // Each report follows bytes that went out; a report after which nothing more went out ends the body (the
    // listener has closed the stream, or keeps it open with nothing to write).
    while (!stream.HasFailed())
    {
        const uint64_t before = sent;
        listener.OnBodyBytesSent(sent);
        if (sent == before)
            break;
    }
    stream.Attach(nullptr);
    if (stream.HasFailed() || !connection.SendAll("0\r\n\r\n"))
        return connection.timedOut ? kNetErrorTimedOut : kNetErrorConnectionLost;
    return 0;
}

int32_t HttpClientRunOnce(const HttpClientRequest& request, const HttpUrlParts& url, const std::string& authorization,
                          const HttpClientDeadline& deadline, HttpClientListener& listener, HttpChallengeAnswer& answer)
{
    HttpClientSocket connection;
    connection.timeoutSeconds = request.timeoutSeconds;
    connection.deadline = deadline;
    connection.cancel = request.cancel;
    if (deadline.HasPassed())
        return kNetErrorTimedOut;
    int32_t error = NetConnect(url.host.c_str(), url.port, deadline.Limit(request.timeoutSeconds), connection.fd);
    if (error != 0)
        return error;
    if (request.cancel != nullptr && !request.cancel->SetSocket(connection.fd))
        return kNetErrorCancelled;

    HttpClientTrust trust{&listener, &url.host};
    if (url.secure)
    {
        TlsErrorState state = TlsErrorStateCreate();
        const TlsCallbacks callbacks{&HttpClientSocket::Read, &HttpClientSocket::Write, &connection};
        connection.tls = TlsContextCreateClient(MakeTlsProtocolRange(kTlsProtocol12, kTlsProtocol12), &callbacks,
                                                url.host.c_str(), url.host.size(), &state);
        TlsContextSetVerifyCallback(connection.tls, &HttpClientTrust::Verify, &trust, &state);
        TlsContextProcessHandshake(connection.tls, &state);
        if (state.code != 0)
        {
            if (trust.result != kTlsVerifyNotDone && trust.result != 0)
                return kNetErrorServerCertificateUntrusted;
            return connection.timedOut ? kNetErrorTimedOut : kNetErrorSecureConnectionFailed;
        }
    }
    if (!connection.SendAll(HttpClientRequestText(request, url, authorization)))
        return connection.timedOut ? kNetErrorTimedOut : kNetErrorConnectionLost;
    if (request.bodyStream != nullptr)
    {
        error = HttpClientSendStreamedBody(connection, *request.bodyStream, listener);
        if (error != 0)
            return error;
    }

    HttpChallengeFilter filter(listener);
    HttpResponseParser parser(filter);
    parser.SetResponseToHead(request.method == "HEAD");
    std::vector<uint8_t> buffer(kHttpClientReadSize);
    for (;;)
    {
        size_t got = 0;
        if (!connection.Receive(buffer.data(), buffer.size(), got))
            return connection.timedOut ? kNetErrorTimedOut : kNetErrorConnectionLost;
        HttpParseResult result = got == 0 ? parser.FinishAtClose() : parser.Feed(buffer.data(), got);
        answer = filter.answer;
        if (answer.kind == HttpChallengeAnswer::kCancel)
            return kNetErrorUserCancelledAuthentication;
        if (answer.kind == HttpChallengeAnswer::kCredential && parser.HeadersComplete())
            return 0; // the caller sends the request again; the rest of this response does not matter
        if (result == kHttpParseComplete)
            return 0;
        if (result == kHttpParseStopped)
            return kNetErrorCancelled; // by the listener
        if (result == kHttpParseError)
            return got == 0 ? kNetErrorConnectionLost : kNetErrorBadServerResponse;
    }
}
} // namespace

int64_t HttpBodyStream::Write(const uint8_t* data, size_t length)
{
    if (m_Closed || m_Failed)
        return -1;
    if (m_Sink)
    {
        const size_t piece = std::min(length, kCapacity);
        if (!m_Sink(data, piece))
        {
            m_Failed = true;
            return -1;
        }
        return static_cast<int64_t>(piece);
    }
    const size_t piece = std::min(length, kCapacity - m_Buffered.size());
    m_Buffered.append(reinterpret_cast<const char*>(data), piece);
    return static_cast<int64_t>(piece);
}

std::string HttpBasicAuthorization(const std::string& user, const std::string& password)
{
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const std::string plain = user + ":" + password;
    std::string encoded = "Basic ";
    for (size_t i = 0; i < plain.size(); i += 3)
    {
        uint32_t group = static_cast<uint8_t>(plain[i]) << 16;
        if (i + 1 < plain.size())
            group |= static_cast<uint8_t>(plain[i + 1]) << 8;
        if (i + 2 < plain.size())
            group |= static_cast<uint8_t>(plain[i + 2]);
        encoded += kAlphabet[(group >> 18) & 63];
        encoded += kAlphabet[(group >> 12) & 63];
        encoded += i + 1 < plain.size() ? kAlphabet[(group >> 6) & 63] : '=';
        encoded += i + 2 < plain.size() ? kAlphabet[group & 63] : '=';
    }
    return encoded;
}

void HttpClientCancel::Cancel()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Cancelled = true;
    if (m_Socket >= 0)
        shutdown(m_Socket, SHUT_RDWR);
}

bool HttpClientCancel::IsCancelled()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Cancelled;
}

bool HttpClientCancel::SetSocket(int fd)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Socket = fd;
    return !m_Cancelled;
}

int32_t RunHttpExchange(const HttpClientRequest& request, HttpClientListener& listener)
{
    HttpUrlParts url;
    if (!ParseHttpUrl(request.url, url))
        return kNetErrorUnsupportedURL;
    if (!HttpClientIsToken(request.method))
        return kNetErrorBadURL;
    const HttpClientDeadline deadline = HttpClientDeadline::After(request.deadlineSeconds);
    std::string authorization;
    for (int attempt = 0;; ++attempt)
    {
        HttpChallengeAnswer answer;
        const int32_t result = HttpClientRunOnce(request, url, authorization, deadline, listener, answer);
        if (result != 0 || answer.kind != HttpChallengeAnswer::kCredential)
            return result;
        // A streamed body went out with the first request and cannot be sent again: the answer cannot be used.
        if (request.bodyStream != nullptr || attempt + 1 == kHttpClientMaxAttempts)
            return kNetErrorUserCancelledAuthentication;
        authorization = HttpBasicAuthorization(answer.user, answer.password);
    }
}
