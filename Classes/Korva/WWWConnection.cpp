// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Classes/Korva/WWWConnection.h"

#include <atomic>
#include <string>
#include <thread>

#include "Modules/KorvaWebRequest/Public/TransportiPhone.h"
#include "Modules/KorvaWebRequest/Public/WebRequestHelpers.h"
#include "Platform/iOS/Network/HttpClient.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/StringComparison.h"

namespace
{
constexpr uint32_t kWWWUploadPiece = 1024;
// The platform's own timeout interval when the request names none.
constexpr double kWWWDefaultTimeoutSeconds = 60;

// The absolute form of a redirect's location, relative to the URL that answered.
std::string WWWAbsoluteLocation(const std::string& base, const std::string& location)
{
    HttpUrlParts parts;
    if (location.find("://") != std::string::npos || !ParseHttpUrl(base, parts))
        return location;
    std::string origin = (parts.secure ? "https://" : "http://") + parts.host;
    if (parts.port != (parts.secure ? 443 : 80))
        origin += ":" + std::to_string(parts.port);
    if (location.rfind("//", 0) == 0)
        return (parts.secure ? "https:" : "http:") + location;
    if (!location.empty() && location[0] == '/')
        return origin + location;
    const std::string path = parts.target.substr(0, parts.target.find('?'));
    return origin + path.substr(0, path.rfind('/') + 1) + location;
}

// One connection: the request to make and the delegate that reports its progress to the engine's transport.
class KorvaWWWConnectionDelegate : public HttpClientListener
{
public:
    KorvaWWWConnectionDelegate(TransportiPhone* transport, const char* method, const HeaderHelper& headers, const char* url)
        : m_Transport(transport)
    {
        m_Request.method = method;
        m_Request.url = url;
        for (const WebHeaderPair& pair : headers.Pairs())
            m_Request.headers.emplace_back(pair.name.c_str(), pair.value.c_str());
        if (StrBeginsWithCaseInsensitive(url, "http:"))
            KORVA_WARNING("You are using download over http. Currently Korva adds NSAllowsArbitraryLoads to Info.plist to "
                          "simplify transition, but it will be removed soon. Please consider updating to https.");
    }

    ~KorvaWWWConnectionDelegate() override
    {
        if (m_Thread.joinable())
            m_Thread.join();
    }

    void Send(const uint8_t* body, uint32_t size, uint32_t timeoutSeconds, bool checkCertificate)
    {
        if (body != nullptr)
            m_Request.body.assign(reinterpret_cast<const char*>(body), size);
        else if (size > 0)
            PullStreamedBody();
        m_Request.timeoutSeconds = timeoutSeconds > 0 ? timeoutSeconds : kWWWDefaultTimeoutSeconds;
        m_Request.cancel = &m_Cancel;
        m_CheckCertificate = checkCertificate;
        if (!m_Cancelled.load())
            m_Thread = std::thread([this] { Run(); });
    }

    void Cancel()
    {
        m_Cancelled.store(true);
        m_Cancel.Cancel();
    }

    // HttpClientListener: the response as it arrives.
    void OnStatus(int statusCode, const std::string&) override
    {
        m_Status = statusCode;
        m_Transport->StatusCodeReceived(statusCode);
    }
    void OnHeader(const std::string& name, const std::string& value) override
    {
        const bool location = StrICmp(name.c_str(), "Location") == 0 && IsRedirectStatus(m_Status);
        m_Transport->HeaderReceived(name.c_str(), location ? WWWAbsoluteLocation(m_Request.url, value).c_str() : value.c_str());
        if (StrICmp(name.c_str(), "Content-Length") == 0)
            m_Expected = static_cast<int32_t>(std::stoll(value) > INT32_MAX ? 0 : std::stoll(value));
    }
    void OnHeadersComplete() override
    {
        if (m_Status >= 300 && m_Status <= 399)
            m_Expected = 0;
        m_Transport->HeadersComplete(m_Expected);
        // A redirect is reported, not followed: the engine goes on with its next exchange.
        if (IsRedirectStatus(m_Status))
            m_Cancelled.store(true);
    }
    bool OnBody(const uint8_t* data, size_t length) override
    {
        if (m_Cancelled.load())
            return false;
        m_Transport->DataReceived(data, static_cast<int32_t>(length), m_Expected);
        return true;
    }
    void OnComplete() override {}
    bool WantsServerTrustDecision() override { return m_CheckCertificate; }
    bool DecideServerTrust(const uint8_t* der, size_t length) override
    {
        return m_Transport->ValidateServerCertificate(der, static_cast<uint32_t>(length));
    }

private:
    // The body the upload handler hands out 1 024 bytes at a time.
    void PullStreamedBody()
    {
        for (;;)
        {
            uint32_t piece = kWWWUploadPiece;
            const uint8_t* pending = m_Transport->GetUploadData(piece);
            if (pending == nullptr || piece == 0)
                return;
            m_Request.body.append(reinterpret_cast<const char*>(pending), piece);
            m_Transport->UploadDataConsumed(piece);
            if (piece < kWWWUploadPiece)
                return;
        }
    }

    void Run()
    {
        const int32_t result = RunHttpExchange(m_Request, *this);
        if (m_Cancelled.load() && IsRedirectStatus(m_Status))
            return; // the engine has gone on; nothing more is reported for this connection
        if (result != 0 && !m_Cancelled.load())
            m_Transport->ConnectionFailed(result);
        else if (result == 0)
            m_Transport->BodyBytesSent(m_Request.body.size());
        m_Transport->ConnectionFinished();
    }

    TransportiPhone* m_Transport;
    HttpClientRequest m_Request;
    bool m_CheckCertificate = false;
    int m_Status = 0;
    int32_t m_Expected = 0;
    std::atomic<bool> m_Cancelled{false};
    HttpClientCancel m_Cancel;
    std::thread m_Thread;
};

const WebShellFunctions kWWWShellFunctions = {WWWCreateRequest, WWWSendRequest, WWWCancelRequest, WWWDestroyRequest};
} // namespace

void* WWWCreateRequest(TransportiPhone* transport, const char* method, const HeaderHelper& headers, const char* url)
{
    return new KorvaWWWConnectionDelegate(transport, method, headers, url);
}

void WWWSendRequest(void* connection, const uint8_t* body, uint32_t size, uint32_t timeoutSeconds, bool checkCertificate)
{
    static_cast<KorvaWWWConnectionDelegate*>(connection)->Send(body, size, timeoutSeconds, checkCertificate);
}

void WWWCancelRequest(void* connection)
{
    static_cast<KorvaWWWConnectionDelegate*>(connection)->Cancel();
}

void WWWDestroyRequest(void* connection)
{
    auto* delegate = static_cast<KorvaWWWConnectionDelegate*>(connection);
    delegate->Cancel();
    delete delegate;
}

void InstallWWWConnection()
{
    SetWebShellFunctions(&kWWWShellFunctions);
}
