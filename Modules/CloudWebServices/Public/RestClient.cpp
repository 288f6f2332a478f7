// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Modules/CloudWebServices/Public/RestClient.h"

#include <atomic>
#include <cstring>

#include "Modules/CloudWebServices/Public/SessionContainer.h"
#include "Modules/KorvaWebRequest/Public/KorvaWebRequest.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/File/FilePathEntry.h"
#include "Runtime/File/FileSystemTypes.h"
#include "Runtime/Logging/LogAssert.h"

namespace CloudWebService
{
static constexpr uint32_t kRestFileFlags = 0x0A; // kept out of device backups
static std::atomic<uint64_t> s_CloudRequestTimeoutMs{kCloudRequestTimeoutMs};

void SetCloudRequestTimeoutMs(uint64_t timeoutMs)
{
    s_CloudRequestTimeoutMs.store(timeoutMs);
}

uint64_t GetCloudRequestTimeoutMs()
{
    return s_CloudRequestTimeoutMs.load();
}

size_t RestDownloader::OnDataReceived(const uint8_t*, size_t length)
{
    return length;
}

void RestDownloader::OnContentLength(uint64_t) {}

void RestDownloader::OnSucceeded()
{
    m_Done.store(true);
    if (m_Listener != nullptr)
        m_Listener->OnRestDownloaderDone(*this);
}

void RestDownloader::OnFailed()
{
    m_Failed.store(true);
    m_Done.store(true);
    if (m_Listener != nullptr)
        m_Listener->OnRestDownloaderDone(*this);
}

void RestDownloader::Reset()
{
    m_Done.store(false);
    m_Failed.store(false);
}

RestFileDownloader::~RestFileDownloader()
{
    if (m_FileReady)
        m_File.Close();
}

size_t RestFileDownloader::OnDataReceived(const uint8_t* data, size_t length)
{
    if (m_WriteFailed)
        return 0;
    if (!m_FileOpened)
    {
        FilePathEntry(m_TargetPath.c_str()).SetFileFlags(kRestFileFlags, kRestFileFlags);
        m_FileOpened = m_File.OpenPath(m_TargetPath.c_str(), kFileModeWrite, 0);
        if (!m_FileOpened)
        {
            m_WriteFailed = true;
            return 0;
        }
    }
    uint64_t written = 0;
    if (!m_File.Write(length, data, written))
        m_WriteFailed = true;
    m_Written += written;
    return static_cast<size_t>(written);
}

void RestFileDownloader::OnSucceeded()
{
    if (m_FileReady)
        m_File.Close();
    RestDownloader::OnSucceeded();
}

void RestFileDownloader::OnFailed()
{
    if (m_FileReady)
        m_File.Close();
    RestDownloader::OnFailed();
}

bool RestFileDownloader::SetTargetFile(const char* path)
{
    if (m_FileReady)
        m_File.Close();
    m_FileReady = false;
    m_FileOpened = false;
    m_WriteFailed = false;
    m_Written = 0;
    m_TargetPath = path;
    const char* slash = std::strrchr(path, '/');
    if (slash != nullptr && !CreateFolderWithParents(core::string(path, static_cast<size_t>(slash - path))))
        return false;
    FilePathEntry entry(path);
    if (!entry.Exists() && !entry.CreateFile())
        return false;
    m_FileReady = true;
    return true;
}

WebRequestUploadHandler::WebRequestUploadHandler(const void* data, uint64_t length) : m_Length(length)
{
    if (length != 0)
    {
        m_Data = static_cast<uint8_t*>(KORVA_MALLOC(kMemDefault, length));
        std::memcpy(m_Data, data, length);
    }
}

WebRequestUploadHandler::~WebRequestUploadHandler()
{
    KORVA_FREE(kMemDefault, m_Data);
}

size_t WebRequestUploadHandler::Read(void* destination, size_t size, size_t count)
{
    if (m_Length == 0)
        return 0xFFFFFFFF;
    const uint64_t remaining = GetRemainingSize();
    const uint64_t wanted = static_cast<uint64_t>(size) * count;
    const size_t copied = static_cast<size_t>(wanted < remaining ? wanted : remaining);
    if (copied != 0)
        std::memcpy(destination, m_Data + m_Position, copied);
    m_Position += copied;
    return copied;
}

const uint8_t* WebRequestUploadHandler::GetPendingData(size_t& size)
{
    const uint64_t remaining = GetRemainingSize();
    size = static_cast<size_t>(remaining);
    return remaining == 0 ? nullptr : m_Data + m_Position;
}

float WebRequestUploadHandler::GetProgress()
{
    return m_Length == 0 ? 1.0f : static_cast<float>(m_Position) / static_cast<float>(m_Length);
}

size_t WebRequestDownloadHandler::ReceiveData(const uint8_t* data, size_t length)
{
    if (m_Detached.load())
        return 0;
    m_ReceivedBytes.fetch_add(length, std::memory_order_relaxed);
    if (m_Receiver != nullptr)
        m_Receiver->OnDataReceived(data, length);
    return length;
}

void WebRequestDownloadHandler::ReceiveContentLength(uint64_t length)
{
    if (m_Detached.load())
        return;
    m_ExpectedLength.store(length);
    if (m_Receiver != nullptr)
        m_Receiver->OnContentLength(length);
}

void WebRequestDownloadHandler::CompleteContent()
{
    if (m_Detached.load())
        return;
    m_Done = true;
    if (m_Receiver != nullptr)
        m_Receiver->OnSucceeded();
}

void WebRequestDownloadHandler::OnAbort()
{
    if (!m_Detached.load() && m_Receiver != nullptr)
        m_Receiver->OnFailed();
}

float WebRequestDownloadHandler::GetProgress()
{
    if (m_Done)
        return 1.0f;
    const uint64_t expected = m_ExpectedLength.load();
    if (expected == 0)
        return 0.5f;
    return static_cast<float>(GetReceivedBytes()) / static_cast<float>(expected);
}

WebRequestRestClient::~WebRequestRestClient()
{
    ReleaseRequest();
}

void WebRequestRestClient::SetUploadData(const void* data, uint64_t length)
{
    m_UploadData = data;
    m_UploadLength = length;
}

void WebRequestRestClient::SetRequestHeader(const char* name, const char* value)
{
    if (std::strcmp(name, "Content-Type") == 0)
        m_UploadContentType = value;
    m_RequestHeaders.SetHeader(name, value, true);
}

const core::string* WebRequestRestClient::GetRequestHeader(const char* name) const
{
    return m_RequestHeaders.FindHeader(name);
}

const core::string* WebRequestRestClient::GetResponseHeader(const char* name)
{
    return GetResponseHeaders().FindHeader(name);
}

const WebRequestRestHeaderMap& WebRequestRestClient::GetResponseHeaders()
{
    if (m_Request != nullptr && m_Request->IsFinished() && m_ResponseHeaders.Pairs().empty() &&
        !m_Request->GetResponses().empty())
    {
        for (const WebHeaderPair& pair : m_Request->GetResponses().back().Headers().Pairs())
            m_ResponseHeaders.SetHeader(pair.name.c_str(), pair.value.c_str(), true);
    }
    return m_ResponseHeaders;
}

void WebRequestRestClient::ReleaseRequest()
{
    if (m_DownloadHandler != nullptr)
    {
        m_DownloadHandler->Detach();
        m_DownloadHandler->Release();
        m_DownloadHandler = nullptr;
    }
    if (m_UploadHandler != nullptr)
    {
        m_UploadHandler->Release();
        m_UploadHandler = nullptr;
    }
    if (m_Request != nullptr)
    {
        GetResponseCode();
        KorvaWebRequest::Release(m_Request);
        m_Request = nullptr;
    }
    m_ResponseHeaders.Clear();
}

bool WebRequestRestClient::CreateRequest()
{
    ReleaseRequest();
    m_ResponseCode = 0;
    m_Request = KorvaWebRequest::Create();
    if (m_Request == nullptr)
        return false;
    if (m_Request->GetState() == kWebRequestCreated)
    {
        m_Request->SetUrl(m_Url.c_str());
        m_Request->SetTimeoutMs(GetCloudRequestTimeoutMs());
        m_Request->SetRedirectRule(m_RedirectRule);
    }
    if (m_UploadData != nullptr && m_UploadLength != 0)
    {
        m_UploadHandler = KORVA_NEW(WebRequestUploadHandler, kMemWebRequest)(m_UploadData, m_UploadLength);
        m_UploadHandler->SetContentType(m_UploadContentType.c_str());
        KorvaWebRequest::SetUploadHandler(m_Request, m_UploadHandler);
    }
    if (m_Receiver != nullptr)
    {
        m_DownloadHandler = KORVA_NEW(WebRequestDownloadHandler, kMemWebRequest)(m_Receiver);
        KorvaWebRequest::SetDownloadHandler(m_Request, m_DownloadHandler);
    }
    return true;
}

bool WebRequestRestClient::Send()
{
    for (const WebHeaderPair& pair : m_RequestHeaders.Pairs())
        m_Request->SetRequestHeader(pair.name.c_str(), pair.value.c_str());
    return m_Request->Send() != kWebErrorNone;
}

bool WebRequestRestClient::Get()
{
    if (!CreateRequest())
        return true;
    m_Request->SetMethod(kHttpGET);
    return Send();
}

bool WebRequestRestClient::Post()
{
    if (!CreateRequest())
        return true;
    m_Request->SetMethod(kHttpPOST);
    return Send();
}

bool WebRequestRestClient::IsDone() const
{
    return m_Request != nullptr && m_Request->IsFinished();
}

void WebRequestRestClient::Abort()
{
    if (m_Request != nullptr && m_Request->GetState() == kWebRequestRunning)
        m_Request->Abort();
    ReleaseRequest();
}

uint32_t WebRequestRestClient::GetResponseCode()
{
    if (m_ResponseCode == 0 && m_Request != nullptr)
        m_ResponseCode = static_cast<uint32_t>(m_Request->GetResponseCode());
    return m_ResponseCode;
}
} // namespace CloudWebService
