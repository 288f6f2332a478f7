// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The handler bases of a web request: the upload handler supplies the body, the download handler receives the
// response, the certificate handler decides on the server's certificate.
// Ownership: counted; creator and request each hold a reference (Retain/Release). Handlers handed to a request are
// allocated with KORVA_NEW under the label WebRequest; the last Release destroys and frees them.
// Threads: the counts are atomic; download handler calls come from the request's worker, the transport's threads,
// the main thread and the owner's thread (see each operation), so concrete handlers must tolerate them.
// A download or upload handler may be linked weakly to a managed wrapper (SetScriptObject); destroying it unlinks.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Modules/KorvaWebRequest/Public/WebHandlerScriptLink.h"
#include "Modules/KorvaWebRequest/Public/WebRequestErrors.h"
#include "Modules/TLS/TlsInterface.h"
#include "Runtime/Utilities/BasicString.h"

class HeaderHelper;

class DownloadHandler
{
public:
    DownloadHandler();
    /// Unlinks the managed wrapper.
    virtual ~DownloadHandler();
    DownloadHandler(const DownloadHandler&) = delete;
    DownloadHandler& operator=(const DownloadHandler&) = delete;

    /// Called with the old wrapper (null once collected) before its link is released.
    virtual void OnScriptObjectReleased(ScriptingObjectPtr) {}
    /// Called with the new wrapper once it is linked.
    virtual void OnScriptObjectSet(ScriptingObjectPtr) {}

    /// Bytes accepted; fewer than offered stops a local-file exchange.
    virtual size_t ReceiveData(const uint8_t* data, size_t length) = 0;
    virtual void ReceiveContentLength(uint64_t length) = 0;
    virtual void OnReceiveEnd() {}
    virtual void CompleteContent() = 0;
    virtual bool CompletesOnMainThread() { return false; }
    virtual float GetProgress() = 0;
    virtual WebRequestError OnStart();
    virtual void OnAbort() {}
    /// Copies "Content-Type" and parses "Content-Length" of the response headers.
    virtual void OnHeadersReceived(const HeaderHelper& headers);
    virtual bool IsDone() { return m_Done; }
    virtual WebRequestError GetHandlerError() { return kWebErrorNone; }
    virtual bool IsBusy() { return false; }

    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    void Release();

    uint64_t GetReceivedBytes() const { return m_ReceivedBytes.load(std::memory_order_relaxed); }
    uint64_t GetContentLength() const { return m_ContentLength; }
    bool IsContentLengthKnown() const { return m_ContentLengthKnown.load(std::memory_order_acquire) != 0; }
    const core::string& GetContentType() const { return m_ContentType; }
    void SetHeadersReceived() { m_HeadersReceived = true; }

    /// Releases the link to the current wrapper (OnScriptObjectReleased first), then links weakly to a non-null
    /// `wrapper` and calls OnScriptObjectSet with it.
    void SetScriptObject(ScriptingObjectPtr wrapper);
    /// The linked wrapper; null when none is linked or it was collected.
    ScriptingObjectPtr GetScriptObject() const { return m_ScriptObject.GetTarget(); }

protected:
    WebHandlerScriptLink m_ScriptObject;
    bool m_HeadersReceived = false;
    bool m_Done = false;
    std::atomic<uint64_t> m_ContentLengthKnown{0};
    std::atomic<int32_t> m_RefCount{1};
    std::atomic<uint64_t> m_ReceivedBytes{0};
    uint64_t m_ContentLength = 0;
    double m_StartTime = 0;
    core::string m_ContentType;
};

class UploadHandler
{
public:
    UploadHandler();
    /// Unlinks the managed wrapper.
    virtual ~UploadHandler();
    UploadHandler(const UploadHandler&) = delete;
    UploadHandler& operator=(const UploadHandler&) = delete;

    static constexpr size_t kNoBody = 0xFFFFFFFFu;

    /// Called with the old wrapper (null once collected) before its link is released.
    virtual void OnScriptObjectReleased(ScriptingObjectPtr) {}
    /// Called with the new wrapper once it is linked.
    virtual void OnScriptObjectSet(ScriptingObjectPtr) {}

    virtual void Rewind() = 0;
    /// Copies at most size × count bytes; 0 at the end of the body, kNoBody when there is none.
    virtual size_t Read(void* destination, size_t size, size_t count) = 0;
    /// The unsent bytes (at most `size` on entry, their count on return); null and 0 when nothing is left.
    virtual const uint8_t* GetPendingData(size_t& size) = 0;
    virtual void Consume(size_t count) = 0;
    virtual uint64_t GetRemainingSize() = 0;
    virtual uint64_t GetBytesSent() = 0;
    virtual float GetProgress() = 0;
    virtual void OnBytesSent(uint64_t) {}

    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    void Release();

    const core::string& GetContentType() const { return m_ContentType; }
    void SetContentType(const char* type) { m_ContentType.assign(type); }

    /// Releases the link to the current wrapper (OnScriptObjectReleased first), then links weakly to a non-null
    /// `wrapper` and calls OnScriptObjectSet with it.
    void SetScriptObject(ScriptingObjectPtr wrapper);
    /// The linked wrapper; null when none is linked or it was collected.
    ScriptingObjectPtr GetScriptObject() const { return m_ScriptObject.GetTarget(); }

protected:
    std::atomic<int32_t> m_RefCount{1};
    WebHandlerScriptLink m_ScriptObject;
    core::string m_ContentType;
};

class CertificateHandler
{
public:
    CertificateHandler() = default;
    virtual ~CertificateHandler() = default;
    CertificateHandler(const CertificateHandler&) = delete;
    CertificateHandler& operator=(const CertificateHandler&) = delete;

    /// True accepts the server whose chain (a certificate list of the TLS interface, leaf first) is given.
    virtual bool ValidateCertificate(TlsRef chain) = 0;

    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    void Release();

private:
    std::atomic<int32_t> m_RefCount{1};
};
