// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Classes/Korva/WWWConnection.h"

#include <algorithm>
#include <map>

#include "Modules/KorvaWebRequest/Public/TransportiPhone.h"
#include "Modules/KorvaWebRequest/Public/WebRequestHelpers.h"
#include "Platform/iOS/Network/NetworkConnection.h"
#include "Platform/iOS/Network/WebOperationQueue.h"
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
    const std::string origin = HttpUrlOrigin(parts);
    if (location.rfind("//", 0) == 0)
        return (parts.secure ? "https:" : "http:") + location;
    if (!location.empty() && location[0] == '/')
        return origin + location;
    const std::string path = parts.target.substr(0, parts.target.find('?'));
    return origin + path.substr(0, path.rfind('/') + 1) + location;
}

// "%41" and the like decoded; a "%" not followed by two hexadecimal digits stays as it is.
std::string WWWPercentDecode(const std::string& text)
{
    std::string decoded;
    for (size_t i = 0; i < text.size(); ++i)
    {
        uint64_t value = 0;
        if (text[i] == '%' && i + 2 < text.size() && ParseHttpUnsigned(text.substr(i + 1, 2), 16, value))
        {
            decoded += static_cast<char>(value);
            i += 2;
        }
        else
            decoded += text[i];
    }
    return decoded;
}

// The classes by name: the built-in ones unless a project registered its own.
std::mutex s_WWWClassMutex;
std::map<std::string, WWWClassFactory> s_WWWClasses;

WWWObject* WWWNewBuiltInDelegate()
{
    return new KorvaWWWConnectionDelegate;
}

WWWObject* WWWNewBuiltInProvider()
{
    return new KorvaWWWRequestDefaultProvider;
}

std::unique_ptr<WWWObject> WWWNewObjectOfClass(const char* name, WWWClassFactory builtIn)
{
    WWWClassFactory factory = builtIn;
    {
        std::lock_guard<std::mutex> lock(s_WWWClassMutex);
        auto found = s_WWWClasses.find(name);
        if (found != s_WWWClasses.end())
            factory = found->second;
    }
    return std::unique_ptr<WWWObject>(factory());
}

KorvaWWWConnectionDelegate* WWWNewDelegate(const std::string& url, TransportiPhone* transport)
{
    std::unique_ptr<WWWObject> object = WWWNewObjectOfClass("KorvaWWWConnectionDelegate", &WWWNewBuiltInDelegate);
    auto* delegate = dynamic_cast<KorvaWWWConnectionDelegate*>(object.get());
    if (delegate == nullptr)
    {
        KORVA_ERROR("You MUST subclass KorvaWWWConnectionDelegate");
        return nullptr;
    }
    object.release();
    delegate->InitWithURL(url, transport);
    return delegate;
}

std::unique_ptr<HttpClientRequest> WWWNewRequest(const char* method, const std::string& url, const HeaderHelper& headers)
{
    std::unique_ptr<WWWObject> object = WWWNewObjectOfClass("KorvaWWWRequestDefaultProvider", &WWWNewBuiltInProvider);
    auto* provider = dynamic_cast<KorvaWWWRequestProvider*>(object.get());
    if (provider == nullptr)
    {
        KORVA_ERROR("You MUST implement KorvaWWWRequestProvider protocol");
        return nullptr;
    }
    return provider->AllocRequest(method, url, headers);
}

const WebShellFunctions kWWWShellFunctions = {WWWCreateRequest, WWWSendRequest, WWWCancelRequest, WWWDestroyRequest};
} // namespace

std::unique_ptr<HttpClientRequest> KorvaWWWRequestDefaultProvider::AllocRequest(const char* method, const std::string& url,
                                                                                const HeaderHelper& headers)
{
    auto request = std::make_unique<HttpClientRequest>();
    request->url = url;
    request->method = method;
    for (const WebHeaderPair& pair : headers.Pairs())
        request->headers.emplace_back(pair.name.c_str(), pair.value.c_str());
    return request;
}

KorvaWWWConnectionDelegate::~KorvaWWWConnectionDelegate()
{
    std::unique_lock<std::mutex> lock(m_RunMutex);
    m_RunEnded.wait(lock, [this] { return !m_Queued; });
}

void KorvaWWWConnectionDelegate::InitWithURL(const std::string& url, TransportiPhone* transport)
{
    m_RetryCount = 0;
    m_Url = ExtractUserPassword(url);
    m_Transport = transport;
    if (StrBeginsWithCaseInsensitive(url.c_str(), "http:"))
        KORVA_WARNING("You are using download over http. Currently Korva adds NSAllowsArbitraryLoads to Info.plist to "
                      "simplify transition, but it will be removed soon. Please consider updating to https.");
}

void KorvaWWWConnectionDelegate::Send(const uint8_t* body, uint32_t size, uint32_t timeoutSeconds, bool checkCertificate)
{
    if (body != nullptr)
        m_Request->body.assign(reinterpret_cast<const char*>(body), size);
    else if (size > 0)
        OpenStreamedBody();
    m_Request->timeoutSeconds = timeoutSeconds > 0 ? timeoutSeconds : kWWWDefaultTimeoutSeconds;
    // The request's timeout bounds the whole exchange too: the engine's own check runs only when data arrives, so
    // a server that holds back its header, or drips it, would otherwise hold the exchange as long as it liked.
    m_Request->deadlineSeconds = timeoutSeconds;
    m_Request->cancel = &m_Cancel;
    m_CheckCertificate = checkCertificate;
    if (m_Cancelled.load())
        return; // a connection cancelled before it started never starts
    {
        std::lock_guard<std::mutex> lock(m_RunMutex);
        m_Queued = true;
    }
    GetSharedWebOperationQueue().AddOperation([this] { Run(); });
}

void KorvaWWWConnectionDelegate::Cancel()
{
    m_Cancelled.store(true);
    m_Cancel.Cancel();
}

void KorvaWWWConnectionDelegate::OnStatus(int statusCode, const std::string&)
{
    m_Status = statusCode;
    m_Transport->StatusCodeReceived(statusCode);
}

void KorvaWWWConnectionDelegate::OnHeader(const std::string& name, const std::string& value)
{
    const bool location = StrICmp(name.c_str(), "Location") == 0 && IsRedirectStatus(m_Status);
    m_Transport->HeaderReceived(name.c_str(), location ? WWWAbsoluteLocation(m_Url, value).c_str() : value.c_str());
    // The parser has checked the number; one beyond the 32-bit range reports no expected length.
    uint64_t length = 0;
    if (StrICmp(name.c_str(), "Content-Length") == 0 && ParseHttpUnsigned(value, 10, length))
        m_Expected = length > INT32_MAX ? 0 : static_cast<int32_t>(length);
}

void KorvaWWWConnectionDelegate::OnHeadersComplete()
{
    if (m_Status >= 300 && m_Status <= 399)
        m_Expected = 0;
    m_Transport->HeadersComplete(m_Expected);
    // A redirect is reported, not followed: the engine goes on with its next exchange.
    if (IsRedirectStatus(m_Status))
        m_Cancelled.store(true);
}

bool KorvaWWWConnectionDelegate::OnBody(const uint8_t* data, size_t length)
{
    if (m_Cancelled.load())
        return false;
    m_Transport->DataReceived(data, static_cast<int32_t>(length), m_Expected);
    return true;
}

bool KorvaWWWConnectionDelegate::DecideServerTrust(const uint8_t* der, size_t length)
{
    return m_Transport->ValidateServerCertificate(der, static_cast<uint32_t>(length));
}

// The URL's credentials answer the first challenge; any later one, or one without credentials, is cancelled.
HttpChallengeAnswer KorvaWWWConnectionDelegate::OnAuthenticationChallenge()
{
    HttpChallengeAnswer answer;
    if (HandleAuthenticationChallenge(answer))
        return answer;
    answer.kind = HttpChallengeAnswer::kCancel;
    if (++m_RetryCount == 1 && !m_User.empty() && !m_Password.empty())
        answer = {HttpChallengeAnswer::kCredential, m_User, m_Password};
    return answer;
}

void KorvaWWWConnectionDelegate::OnBodyBytesSent(uint64_t totalWritten)
{
    m_Transport->BodyBytesSent(totalWritten);
    while (m_StreamOpen && !m_Reported)
        WritePendingPiece();
}

// The URL without its user information, which becomes the credentials for a challenge. The rest of the URL, its
// query included, stays as it was.
std::string KorvaWWWConnectionDelegate::ExtractUserPassword(const std::string& url)
{
    const size_t authority = url.find("://");
    if (authority == std::string::npos)
        return url;
    const size_t authorityEnd = std::min(url.find_first_of("/?#", authority + 3), url.size());
    const size_t at = url.rfind('@', authorityEnd);
    if (at == std::string::npos || at < authority + 3)
        return url;
    const std::string userInfo = url.substr(authority + 3, at - authority - 3);
    const size_t colon = userInfo.find(':');
    m_User = WWWPercentDecode(userInfo.substr(0, colon));
    m_Password = colon == std::string::npos ? "" : WWWPercentDecode(userInfo.substr(colon + 1));
    return url.substr(0, authority + 3) + url.substr(at + 1);
}

// A streamed body: the first piece goes into the bound stream pair now, the rest in the progress reports.
void KorvaWWWConnectionDelegate::OpenStreamedBody()
{
    uint32_t piece = kWWWUploadPiece;
    const uint8_t* pending = m_Transport->GetUploadData(piece);
    if (pending == nullptr || piece == 0)
        return;
    m_Stream = std::make_unique<HttpBodyStream>();
    m_Request->bodyStream = m_Stream.get();
    m_Request->headers.emplace_back("Transfer-Encoding", "chunked");
    m_StreamOpen = true;
    WritePiece(pending, piece);
}

// Writes what the upload handler has pending (1 024 bytes offered).
void KorvaWWWConnectionDelegate::WritePendingPiece()
{
    uint32_t piece = kWWWUploadPiece;
    const uint8_t* pending = m_Transport->GetUploadData(piece);
    if (pending == nullptr || piece == 0)
        CloseStream();
    else
        WritePiece(pending, piece);
}

// Reports what was written; closes the stream once the last piece is in.
void KorvaWWWConnectionDelegate::WritePiece(const uint8_t* pending, uint32_t piece)
{
    const int64_t written = m_Stream->Write(pending, piece);
    if (written < 0)
    {
        // The connection could not take the piece: nothing of it counts as sent, and the exchange ends as a lost
        // connection.
        CloseStream();
        Cancel();
        m_Reported = true;
        m_Transport->ConnectionFailed(kNetErrorConnectionLost);
        m_Transport->ConnectionFinished();
        return;
    }
    m_Transport->UploadDataConsumed(static_cast<uint32_t>(written));
    if (piece < kWWWUploadPiece && static_cast<uint32_t>(written) == piece)
        CloseStream();
}

void KorvaWWWConnectionDelegate::CloseStream()
{
    if (m_Stream != nullptr)
        m_Stream->Close();
    m_StreamOpen = false;
}

void KorvaWWWConnectionDelegate::Run()
{
    const int32_t result = RunHttpExchange(*m_Request, *this);
    if (m_Reported || (m_Cancelled.load() && IsRedirectStatus(m_Status)))
    {
        // Reported already, or the engine has gone on after a redirect: nothing more for this connection.
    }
    else
    {
        if (result != 0 && !m_Cancelled.load())
            m_Transport->ConnectionFailed(result);
        else if (result == 0 && m_Stream == nullptr)
            m_Transport->BodyBytesSent(m_Request->body.size());
        m_Transport->ConnectionFinished();
    }
    std::lock_guard<std::mutex> lock(m_RunMutex);
    m_Queued = false;
    m_RunEnded.notify_all();
}

void* WWWCreateRequest(TransportiPhone* transport, const char* method, const HeaderHelper& headers, const char* url)
{
    KorvaWWWConnectionDelegate* delegate = WWWNewDelegate(url, transport);
    if (delegate == nullptr)
        return nullptr;
    std::unique_ptr<HttpClientRequest> request = WWWNewRequest(method, delegate->Url(), headers);
    if (request == nullptr)
    {
        delete delegate;
        return nullptr;
    }
    delegate->SetRequest(std::move(request));
    return delegate;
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

void WWWRegisterClass(const char* name, WWWClassFactory factory)
{
    std::lock_guard<std::mutex> lock(s_WWWClassMutex);
    if (factory == nullptr)
        s_WWWClasses.erase(name);
    else
        s_WWWClasses[name] = factory;
}

void InstallWWWConnection()
{
    SetWebShellFunctions(&kWWWShellFunctions);
}
