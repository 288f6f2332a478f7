// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Modules/KorvaWebRequest/Public/TransportiPhone.h"

#include <atomic>

#include "Modules/KorvaWebRequest/Public/WebRequestHandlers.h"
#include "Modules/TLS/TlsInterface.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Utilities/PlatformClock.h"

namespace
{
// Runs one exchange at a time through a table of shell functions and turns the shell's callbacks
// into progress on the request. Send creates and starts a connection; status, headers and data
// then arrive through the entry points, which fill the response and feed the download handler. A
// redirect, an abort or ConnectionFinished hands control back through ResumeOnce, where m_Pending
// lets just one of them through. m_ConnectionMutex keeps cancelling and destroying apart, and
// m_Done, once set, bars any further Send.
std::atomic<const WebShellFunctions*> s_WebShellFunctions{nullptr};

// Dereferences without a null test, so a table must be installed before the first connection is
// created.
const WebShellFunctions& TransportShell()
{
    return *s_WebShellFunctions.load(std::memory_order_acquire);
}
} // namespace

void SetWebShellFunctions(const WebShellFunctions* functions)
{
    s_WebShellFunctions.store(functions, std::memory_order_release);
}

bool HasWebShellFunctions()
{
    return s_WebShellFunctions.load(std::memory_order_acquire) != nullptr;
}

WebRequestError MapPlatformError(int32_t code)
{
    switch (code)
    {
    case -999:
        return kWebErrorAborted;
    case -1001:
        return kWebErrorTimeout;
    case -1002:
        return kWebErrorBadUrl;
    case -1003:
        return kWebErrorHostNotFound;
    case -1004:
        return kWebErrorCannotConnect;
    case -1007:
        return kWebErrorRedirectLimit;
    case -1009:
        return kWebErrorNotConnected;
    case -1010:
        return kWebErrorNoLocation;
    case -1015:
    case -1016:
        return kWebErrorDecoding;
    case -1102:
        return kWebErrorReadFailed;
    case -1200:
        return kWebErrorSecureConnection;
    case -1201:
    case -1202:
    case -1203:
    case -1204:
    case -1205:
    case -1206:
        return kWebErrorCertificate;
    case -3003:
        return kWebErrorWriteFailed;
    case -72007:
        return kWebErrorTimeout;
    case 300:
        return kWebErrorAuthentication;
    case 303:
        return kWebErrorMalformedHeader;
    case 305:
        return kWebErrorBadUrl;
    case 306:
        return kWebErrorProxy;
    case 122:
        return kWebErrorProxyCredentials;
    default:
        return kWebErrorGeneric; // -1000, -1005, -1006, -1008, -1011..-1014, 301, 302, 304 and the rest
    }
}

TransportiPhone::~TransportiPhone()
{
    Cleanup();
}

void TransportiPhone::Cleanup()
{
    Mutex::ScopedLock lock(m_ConnectionMutex);
    // The exchange leaves null behind, so a second Cleanup, such as the destructor's, neither
    // destroys twice nor touches the shell table.
    if (void* connection = m_Connection.exchange(nullptr, std::memory_order_acq_rel))
        TransportShell().destroyRequest(connection);
}

void TransportiPhone::Cancel()
{
    Mutex::ScopedLock lock(m_ConnectionMutex);
    if (void* connection = m_Connection.load(std::memory_order_acquire))
        TransportShell().cancelRequest(connection);
}

int32_t TransportiPhone::Send(const TransportParams& params)
{
    // m_Done is never reset, so an abort that came between two exchanges keeps the next one from
    // starting.
    if (m_Done.load(std::memory_order_acquire))
        return kWebErrorAborted;
    m_Request = params.request;
    const char* method = WebRequestMethodText(params.method, params.customMethod);
    m_StartTime = GetRealtimeSinceStartup();
    m_TimeoutSeconds = static_cast<double>(params.timeoutMs) / 1000.0;
    m_UploadHandler = params.uploadHandler;
    m_DownloadHandler = params.downloadHandler;
    m_Response = params.response;
    m_CertificateHandler = params.certificateHandler;
    // Set before the shell starts anything, because a callback on another thread may reach
    // ResumeOnce before sendRequest has returned.
    m_Pending.store(true, std::memory_order_release);
    // The connection of the previous exchange (a redirect) is not needed any more.
    Cleanup();
    void* connection = TransportShell().createRequest(this, method, *params.headers, params.url.c_str());
    if (connection == nullptr)
    {
        // The shell could not make a connection (it logged why): nothing will resume the request.
        m_Pending.store(false, std::memory_order_release);
        return kWebErrorGeneric;
    }
    // Published before the body is read, so that Cancel and Abort can already find the connection.
    m_Connection.store(connection, std::memory_order_release);

    uint8_t* body = nullptr;
    uint64_t size = 0;
    if (m_UploadHandler != nullptr)
    {
        size = m_UploadHandler->GetRemainingSize();
        if (!params.streamUpload && size > 0)
        {
            body = static_cast<uint8_t*>(KORVA_MALLOC(kMemTempAlloc, size));
            uint64_t got = 0;
            // Read may return less than asked, so it repeats until the buffer is full or the body
            // ends: with 1000 bytes expected and reads of 600, 300 and 0, got stops at 900 and
            // size is cut to 900.
            while (got < size)
            {
                size_t read = m_UploadHandler->Read(body + got, 1, static_cast<size_t>(size - got));
                // kNoBody is a marker, not a count, so it must be caught before it is added to
                // got.
                if (read == UploadHandler::kNoBody)
                {
                    KORVA_FREE(kMemTempAlloc, body);
                    return kWebErrorAborted;
                }
                if (read == 0)
                    break;
                got += read;
            }
            size = got;
        }
    }
    // The shell gets whole seconds while TimedOut keeps the fraction: 1500 ms is passed as 1 but
    // measured here as 1.5. When streaming, body is null and size still carries the remaining
    // length.
    TransportShell().sendRequest(connection, body, static_cast<uint32_t>(size), static_cast<uint32_t>(params.timeoutMs / 1000),
                                 m_CertificateHandler != nullptr);
    KORVA_FREE(kMemTempAlloc, body);
    return kWebErrorNone;
}

void TransportiPhone::ResumeOnce()
{
    // Testing and clearing in one atomic step means that when an abort races with
    // ConnectionFinished, only the caller that saw true resumes the request.
    if (m_Pending.exchange(false, std::memory_order_acq_rel))
        KorvaWebRequest::ResumeAfterTransport(m_Request, GetError());
}

void TransportiPhone::AbortWithError(int32_t code)
{
    m_Error.store(code, std::memory_order_release);
    const bool wasDone = m_Done.exchange(true, std::memory_order_acq_rel);
    if (wasDone)
        return;
    {
        // This scope closes before ResumeOnce, so m_ConnectionMutex is not held while the request
        // takes its step mutex.
        Mutex::ScopedLock lock(m_ConnectionMutex);
        void* connection = m_Connection.load(std::memory_order_acquire);
        if (connection == nullptr)
            return;
        TransportShell().cancelRequest(connection);
    }
    ResumeOnce();
}

bool TransportiPhone::TimedOut()
{
    // No timer drives this: the limit is tested when body data arrives or has been sent. A timeout
    // of 0 turns it off.
    if (m_TimeoutSeconds <= 0 || GetRealtimeSinceStartup() - m_StartTime < m_TimeoutSeconds)
        return false;
    AbortWithError(kWebErrorTimeout);
    return true;
}

void TransportiPhone::StatusCodeReceived(int32_t status)
{
    m_Response->SetStatusCode(status);
    // The error is recorded without ending the exchange, so the body of a 404 still reaches the
    // download handler.
    if (status >= 400)
        m_Error.store(kWebErrorHttpStatus, std::memory_order_release);
}

void TransportiPhone::HeaderReceived(const char* name, const char* value)
{
    // With replace false a repeated header is merged: values a and b become "a,b".
    m_Response->Headers().SetHeader(name, value, false);
}

void TransportiPhone::HeadersComplete(int32_t expectedLength)
{
    if (m_DownloadHandler != nullptr)
    {
        m_DownloadHandler->SetHeadersReceived();
        m_DownloadHandler->OnHeadersReceived(m_Response->Headers());
    }
    if (m_Response->IsRedirect())
    {
        ResumeOnce(); // the request goes on with the redirect; the shell cancels this connection
        return;
    }
    // The cast through uint32_t prevents sign extension: -1 is announced as 4294967295, not as the
    // largest 64-bit value.
    if (expectedLength != 0 && m_DownloadHandler != nullptr)
        m_DownloadHandler->ReceiveContentLength(static_cast<uint64_t>(static_cast<uint32_t>(expectedLength)));
}

void TransportiPhone::DataReceived(const uint8_t* bytes, int32_t length, int32_t expectedLength)
{
    if (m_Done.load(std::memory_order_acquire) || TimedOut() || m_Response->IsRedirect() || m_DownloadHandler == nullptr)
        return;
    m_DownloadHandler->ReceiveContentLength(static_cast<uint64_t>(static_cast<uint32_t>(expectedLength)));
    m_DownloadHandler->ReceiveData(bytes, static_cast<size_t>(length));
}

void TransportiPhone::BodyBytesSent(uint64_t totalWritten)
{
    if (TimedOut())
        return;
    if (m_UploadHandler != nullptr)
        m_UploadHandler->OnBytesSent(totalWritten & 0xFFFFFFFFu);
}

void TransportiPhone::ConnectionFailed(int32_t platformCode)
{
    // Only records the error; the request resumes when ConnectionFinished follows.
    m_Error.store(MapPlatformError(platformCode), std::memory_order_release);
}

void TransportiPhone::ConnectionFinished()
{
    // Data that still arrives after this finds no handler and is dropped.
    m_DownloadHandler = nullptr;
    ResumeOnce();
}

bool TransportiPhone::ValidateServerCertificate(const uint8_t* der, uint32_t length)
{
    if (m_CertificateHandler == nullptr)
        return false;
    TlsErrorState state = TlsErrorStateCreate();
    TlsCertificateList* list = TlsCertificateListParseDer(der, length, &state);
    if (list == nullptr)
        return false;
    const bool accepted = m_CertificateHandler->ValidateCertificate(TlsCertificateListGetRef(list, &state));
    // The reference given to the handler comes from this list, so the list may be freed only after
    // the verdict.
    TlsCertificateListFree(list, nullptr);
    return accepted;
}

const uint8_t* TransportiPhone::GetUploadData(uint32_t& size)
{
    if (m_UploadHandler == nullptr)
    {
        size = 0;
        return nullptr;
    }
    // On entry size is the room offered, on return the bytes available. The handler never returns
    // more than it was offered, so narrowing back loses nothing.
    size_t wide = size;
    const uint8_t* data = m_UploadHandler->GetPendingData(wide);
    size = static_cast<uint32_t>(wide);
    return data;
}

void TransportiPhone::UploadDataConsumed(uint32_t count)
{
    if (m_UploadHandler != nullptr)
        m_UploadHandler->Consume(count);
}
