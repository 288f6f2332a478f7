// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// A small REST layer over the engine's web request: one address, one set of request headers, optional bytes to
// post and a receiver. Each Get or Post creates a fresh web request with its own upload and download handler.
// Receivers: RestDownloader reports completion and discards the body; RestFileDownloader stores it in a file.
// Threads: a client is driven by one thread (the handler's worker or the main thread). The download handler's
// callbacks, and so the receiver's OnSucceeded / OnFailed and its listener, run on the web request's background
// thread: receivers must post their work to the handler's scheduler instead of touching owner state.
#pragma once

#include <atomic>
#include <cstdint>

#include "Modules/KorvaWebRequest/Public/WebRequestHandlers.h"
#include "Modules/KorvaWebRequest/Public/WebRequestHelpers.h"
#include "Runtime/File/FileAccessor.h"
#include "Runtime/Utilities/BasicString.h"

class KorvaWebRequest;

namespace CloudWebService
{
// Request and response headers: names match without regard to ASCII case, first match wins.
using WebRequestRestHeaderMap = HeaderHelper;

// Each exchange of a cloud request ends within this time, from connecting to the last byte of the answer (and no
// wait for the server lasts longer). The requests are small (a batch of events, the configuration document, a
// download of at most 1 MiB) and failures are retried on the dispatcher's back-off, so a server that takes a
// minute is treated as one that failed rather than allowed to hold the service's one request.
inline constexpr uint64_t kCloudRequestTimeoutMs = 60000;
/// Tests shorten it; the requests made afterwards use it (whole seconds count). Any thread.
void SetCloudRequestTimeoutMs(uint64_t timeoutMs);
uint64_t GetCloudRequestTimeoutMs();

class RestDownloader;

class IRestDownloaderListener
{
public:
    virtual void OnRestDownloaderDone(RestDownloader& downloader) = 0;
    virtual ~IRestDownloaderListener() = default;
};

class RestDownloader
{
public:
    RestDownloader() = default;
    virtual ~RestDownloader() = default;
    RestDownloader(const RestDownloader&) = delete;
    RestDownloader& operator=(const RestDownloader&) = delete;

    /// Bytes consumed; the base discards them all.
    virtual size_t OnDataReceived(const uint8_t* data, size_t length);
    virtual void OnContentLength(uint64_t length);
    virtual void OnSucceeded();
    virtual void OnFailed();
    bool IsDone() const { return m_Done.load(); }
    bool HasFailed() const { return m_Failed.load(); }
    void Reset();
    void SetListener(IRestDownloaderListener* listener) { m_Listener = listener; }

private:
    std::atomic<bool> m_Done{false};
    std::atomic<bool> m_Failed{false};
    IRestDownloaderListener* m_Listener = nullptr;
};

// Stores the response body in a file (created with its folders, kept out of backups).
class RestFileDownloader : public RestDownloader
{
public:
    ~RestFileDownloader() override;
    size_t OnDataReceived(const uint8_t* data, size_t length) override;
    void OnContentLength(uint64_t length) override { m_ContentLength = length; }
    void OnSucceeded() override;
    void OnFailed() override;
    /// Closes the last file, makes the folders and the (empty) file; false when either fails.
    virtual bool SetTargetFile(const char* path);
    uint64_t GetWrittenBytes() const { return m_Written; }
    bool HasWriteFailed() const { return m_WriteFailed; }

private:
    bool m_FileReady = false;
    bool m_FileOpened = false;
    bool m_WriteFailed = false;
    core::string m_TargetPath;
    FileAccessor m_File;
    uint64_t m_ContentLength = 0;
    uint64_t m_Written = 0;
};

// The request body: a private copy of the bytes to post.
class WebRequestUploadHandler : public UploadHandler
{
public:
    WebRequestUploadHandler(const void* data, uint64_t length);
    ~WebRequestUploadHandler() override;
    void Rewind() override { m_Position = 0; }
    /// Copies up to size × count bytes; 0 at the end, 0xFFFFFFFF when there are no bytes at all.
    size_t Read(void* destination, size_t size, size_t count) override;
    const uint8_t* GetPendingData(size_t& size) override;
    void Consume(size_t count) override { m_Position += count; }
    uint64_t GetRemainingSize() override { return m_Position < m_Length ? m_Length - m_Position : 0; }
    uint64_t GetBytesSent() override { return m_Position; }
    float GetProgress() override;

private:
    uint8_t* m_Data = nullptr;
    uint64_t m_Length = 0;
    uint64_t m_Position = 0;
};

// Forwards the response to a receiver until detached; keeps no body.
class WebRequestDownloadHandler : public DownloadHandler
{
public:
    explicit WebRequestDownloadHandler(RestDownloader* receiver) : m_Receiver(receiver) {}
    size_t ReceiveData(const uint8_t* data, size_t length) override;
    void ReceiveContentLength(uint64_t length) override;
    void CompleteContent() override;
    void OnAbort() override;
    float GetProgress() override;
    /// Late callbacks do nothing afterwards (the owner released the request).
    void Detach() { m_Detached.store(true); }

private:
    RestDownloader* m_Receiver;
    std::atomic<uint64_t> m_ExpectedLength{0};
    std::atomic<bool> m_Detached{false};
};

class WebRequestRestClient
{
public:
    WebRequestRestClient() = default;
    ~WebRequestRestClient();
    WebRequestRestClient(const WebRequestRestClient&) = delete;
    WebRequestRestClient& operator=(const WebRequestRestClient&) = delete;

    void SetUrl(const char* url) { m_Url = url; }
    /// Not copied here: the bytes must live until Get / Post made the request.
    void SetUploadData(const void* data, uint64_t length);
    void SetDownloader(RestDownloader* receiver) { m_Receiver = receiver; }
    /// Where the requests made afterwards may be redirected (KorvaWebRequest::SetRedirectRule); empty: no rule.
    void SetRedirectRule(const WebRedirectRule& rule) { m_RedirectRule = rule; }
    /// Sets the header; the name "Content-Type" (exactly) also sets the upload's content type.
    void SetRequestHeader(const char* name, const char* value);
    const core::string* GetRequestHeader(const char* name) const;
    const core::string* GetResponseHeader(const char* name);
    const WebRequestRestHeaderMap& GetRequestHeaders() const { return m_RequestHeaders; }
    /// The last response's headers, copied once the request is done.
    const WebRequestRestHeaderMap& GetResponseHeaders();

    /// True on failure (the request could not be made or started); no receiver callback follows then.
    bool Get();
    bool Post();
    bool IsDone() const;
    void Abort();
    void ReleaseRequest();
    /// The status of the last response; kept once non-zero, also after the request is released.
    uint32_t GetResponseCode();
    const core::string& GetUploadContentType() const { return m_UploadContentType; }
    bool HasUploadHandler() const { return m_UploadHandler != nullptr; }
    bool NeedsUpdate() const { return false; }
    void Update() {}

private:
    bool CreateRequest();
    bool Send();

    core::string m_Url;
    const void* m_UploadData = nullptr;
    uint64_t m_UploadLength = 0;
    RestDownloader* m_Receiver = nullptr;
    KorvaWebRequest* m_Request = nullptr;
    WebRequestUploadHandler* m_UploadHandler = nullptr;
    WebRequestDownloadHandler* m_DownloadHandler = nullptr;
    uint32_t m_ResponseCode = 0;
    WebRequestRestHeaderMap m_RequestHeaders;
    WebRequestRestHeaderMap m_ResponseHeaders;
    core::string m_UploadContentType;
    WebRedirectRule m_RedirectRule;
};
} // namespace CloudWebService
