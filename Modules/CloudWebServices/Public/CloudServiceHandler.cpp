// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Modules/CloudWebServices/Public/CloudServiceHandler.h"

#include <cstring>

#include "Modules/CloudWebServices/Public/CloudWebServicesManager.h"
#include "Modules/CloudWebServices/Public/SessionContainer.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/File/ApplicationShellFolders.h"
#include "Runtime/File/FilePathEntry.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/TextUtilities.h"

namespace CloudWebService
{
// Runs one cloud service: a producer and a dispatcher share an archive folder for events, while
// small named files are read, written and downloaded in the service folder above it. Initialize
// must succeed first; it prepares the folders, starts the worker, links producer and dispatcher,
// and joins the manager's update list. Update then drives downloads, producer and dispatcher in
// turn, while queued jobs run on the scheduler's worker. The atomic m_Initialized flag gates the
// file calls and is cleared first at Shutdown, before the worker is drained and the shared buffers
// are freed.
static constexpr size_t kCloudHandlerReadBufferSize = 2048;

// The result becomes the last part of the service folder's path, so changing a string makes the
// handler look in a different folder.
const char* GetCloudServiceName(int32_t type)
{
    switch (type)
    {
    case kCloudServiceAnalytics:
        return "Analytics";
    case kCloudServiceEditor:
        return "Editor";
    default:
        return "UnknownType";
    }
}

// One folder name: never empty, "." or "..", no separator, so the service folder stays below the base.
static bool CloudHandlerIsFolderName(const char* name)
{
    return name != nullptr && name[0] != '\0' && std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0 &&
           std::strpbrk(name, "/\\") == nullptr;
}

CloudServiceHandler::CloudServiceHandler(int32_t type) : m_Type(type), m_ServiceName(GetCloudServiceName(type)) {}

CloudServiceHandler::~CloudServiceHandler()
{
    // Returns at once if Release has already shut the handler down, so both ways of ending its
    // life are covered.
    Shutdown();
    if (CloudWebServicesManager* manager = GetCloudWebServicesManagerPtr())
        manager->ForgetHandler(this);
}

void CloudServiceHandler::Release()
{
    // fetch_sub gives the count before the subtraction, so 1 marks the last reference; with two
    // holders the first call sees 2 and leaves.
    if (m_RefCount.fetch_sub(1) != 1)
        return;
    // Done before the delete so that jobs still queued run against a whole object.
    Shutdown();
    KORVA_DELETE(this, kMemCloudService);
}

size_t WebFileDownloader::OnDataReceived(const uint8_t* data, size_t length)
{
    // A block that brings the total exactly to the limit is still accepted.
    if (m_Received.size() + length > kMaxDownloadSize)
        return 0; // the transfer fails: an answer this large is no document of ours
    m_Received.append(reinterpret_cast<const char*>(data), length);
    return length;
}

// Each failure returns before the scheduler is started or the buffer allocated, so there is
// nothing to undo. A second call while initialised also returns false and changes nothing.
bool CloudServiceHandler::Initialize(const char* projectId, uint32_t flags)
{
    if (m_Initialized.load())
        return false;
    if (!CloudHandlerIsFolderName(projectId))
    {
        KORVA_ERROR("Cloud services: the project id \"%s\" is not a folder name.", projectId != nullptr ? projectId : "");
        return false;
    }
    m_ProjectId = projectId;
    core::string base = GetAppLibraryPath();
    if (base.empty())
        base = GetAppCachesPath();
    m_ServiceFolder = Format("%s/Korva/%s/%s", base.c_str(), projectId, m_ServiceName.c_str());
    // The archive lies below this folder, so clearing the service clears the archived events too.
    // Both clears come before the folder is created again.
    if ((flags & kCloudInitializeClearService) != 0)
        FilePathEntry(m_ServiceFolder.c_str()).Delete(true);
    m_ArchiveRoot = m_ServiceFolder + "/ArchivedEvents";
    if ((flags & kCloudInitializeClearArchive) != 0)
        FilePathEntry(m_ArchiveRoot.c_str()).Delete(true);
    if (!CreateFolderWithParents(m_ArchiveRoot))
    {
        KORVA_ERROR("Cloud services: could not create \"%s\".", m_ArchiveRoot.c_str());
        return false;
    }
    // Started first, because the producer and the dispatcher are both handed this scheduler.
    m_Scheduler.Start();
    m_ReadBuffer = static_cast<char*>(KORVA_MALLOC_ALIGNED(kMemCloudService, kCloudHandlerReadBufferSize, 16));
    m_Producer.Initialize(m_ArchiveRoot.c_str(), &m_Scheduler);
    m_Dispatcher.Initialize(m_ArchiveRoot.c_str(), m_ReadBuffer, kCloudHandlerReadBufferSize, &m_Scheduler, &m_Client);
    m_Dispatcher.SetProducer(&m_Producer);
    m_Producer.SetListener(&m_Dispatcher);
    // Set once everything is wired, so a call from another thread that sees true finds the buffer,
    // scheduler and links in place.
    m_Initialized.store(true);
    if (CloudWebServicesManager* manager = GetCloudWebServicesManagerPtr())
        manager->AddToUpdateList(this);
    return true;
}

bool CloudServiceHandler::Shutdown()
{
    if (!m_Initialized.load())
        return false;
    // Cleared before the worker is drained: a read job still in the queue then skips its read and
    // its listener call and just frees its record.
    m_Initialized.store(false);
    if (CloudWebServicesManager* manager = GetCloudWebServicesManagerPtr())
        manager->RemoveFromUpdateList(this);
    m_Producer.Shutdown();
    m_Dispatcher.Shutdown();
    // Blocks until the queued jobs have run. The client's request and the read buffer are released
    // after it, since the dispatcher was given both along with this scheduler.
    m_Scheduler.Stop();
    m_Client.ReleaseRequest();
    KORVA_FREE(kMemCloudService, m_ReadBuffer);
    m_ReadBuffer = nullptr;
    // Unfinished downloads are dropped without a call to the listener. Each is aborted first,
    // because its client delivers data to the object being deleted.
    for (WebFileDownloader* download : m_Downloads)
    {
        download->client.Abort();
        KORVA_DELETE(download, kMemCloudService);
    }
    m_Downloads.clear();
    return true;
}

bool CloudServiceHandler::StartDataProducer(const char* header, uint32_t maxQueue, uint32_t timeoutSeconds)
{
    return m_Producer.Start(header, maxQueue, timeoutSeconds);
}

namespace
{
// Settings for a dispatcher that is already sending: its jobs read them on the handler's worker, so they are
// replaced there, between those jobs, instead of under their feet.
struct HandlerDispatcherSettingsJob
{
    // The handler is a plain pointer, kept alive by the drain in Shutdown; config and headers are
    // copies, so the caller's may go away before the job runs.
    CloudServiceHandler* handler;
    DispatcherConfig config;
    WebRequestRestHeaderMap headers;
};
} // namespace

bool CloudServiceHandler::StartDataDispatcher(const DispatcherConfig& config, const WebRequestRestHeaderMap& extraHeaders)
{
    if (m_Dispatcher.GetState() == DataDispatcher::kStateStarted)
    {
        auto* job =
            KORVA_NEW(HandlerDispatcherSettingsJob, kMemCloudService)(HandlerDispatcherSettingsJob{this, config, extraHeaders});
        // A queued job deletes itself when it runs; one that was refused never will, so it is
        // deleted here.
        if (!m_Scheduler.ScheduleJob(&ApplyDispatcherSettingsJob, job))
            KORVA_DELETE(job, kMemCloudService);
        return true;
    }
    ApplyDispatcherSettings(config, extraHeaders);
    return m_Dispatcher.Start(&m_Config);
}

void CloudServiceHandler::ApplyDispatcherSettingsJob(void* userData)
{
    auto* job = static_cast<HandlerDispatcherSettingsJob*>(userData);
    job->handler->ApplyDispatcherSettings(job->config, job->headers);
    KORVA_DELETE(job, kMemCloudService);
}

void CloudServiceHandler::ApplyDispatcherSettings(const DispatcherConfig& config, const WebRequestRestHeaderMap& extraHeaders)
{
    // Copied field by field, so a new setting takes effect only when it is added here. The address
    // rule goes to the client instead of m_Config.
    m_Config.format = config.format;
    m_Config.maxPerRequest = config.maxPerRequest;
    m_Config.expiry = config.expiry;
    m_Config.maxContinuous = config.maxContinuous;
    m_Config.continuousPause = config.continuousPause;
    m_Config.headerName = config.headerName;
    m_Config.commonName = config.commonName;
    m_Config.eventsName = config.eventsName;
    m_Config.formatOneUrl = config.formatOneUrl;
    m_Config.formatTwoUrl = config.formatTwoUrl;
    m_Config.retryDelays = config.retryDelays;
    m_Client.SetRedirectRule(config.addressRule);
    // Headers are set one by one and none is removed here, even if an earlier call set one that
    // this map lacks.
    for (const WebHeaderPair& pair : extraHeaders.Pairs())
        m_Client.SetRequestHeader(pair.name.c_str(), pair.value.c_str());
}

void CloudServiceHandler::Flush()
{
    if (!m_Initialized.load())
        return;
    m_Dispatcher.Kick();
    m_Producer.Flush();
}

bool CloudServiceHandler::WriteFile(const char* name, const core::string& text)
{
    // The name check keeps the file directly inside the service folder: "a/b" and ".." are
    // refused.
    if (!m_Initialized.load() || !CloudHandlerIsFolderName(name))
        return false;
    return WriteArchiveFileAtomically(m_ServiceFolder + "/" + name, text.c_str(), text.size());
}

bool CloudServiceHandler::ReadFile(const char* name, core::string& text)
{
    if (!m_Initialized.load() || !CloudHandlerIsFolderName(name))
        return false;
    return ReadArchiveFile(m_ServiceFolder + "/" + name, text);
}

namespace
{
struct CloudReadFileJobRecord
{
    core::string name;
    CloudServiceHandler* handler;
};
} // namespace

bool CloudServiceHandler::ReadFileAsync(const char* name)
{
    // The name is not checked here. A name that ReadFile refuses is still queued, and the listener
    // then hears of it with succeeded set to false.
    if (!m_Initialized.load())
        return false;
    CloudReadFileJobRecord* record = KORVA_NEW(CloudReadFileJobRecord, kMemCloudService)();
    record->name = name;
    record->handler = this;
    if (!m_Scheduler.ScheduleJob(&CloudServiceHandler::ReadFileJob, record))
    {
        KORVA_DELETE(record, kMemCloudService);
        return false;
    }
    return true;
}

// The scheduler's Stop runs every queued job before the handler goes, so the handler outlives the job.
void CloudServiceHandler::ReadFileJob(void* userData)
{
    CloudReadFileJobRecord* record = static_cast<CloudReadFileJobRecord*>(userData);
    CloudServiceHandler& handler = *record->handler;
    if (handler.IsInitialized())
    {
        core::string content;
        const bool succeeded = handler.ReadFile(record->name.c_str(), content);
        // Loaded once, so the null check and the call use the same pointer even if the listener is
        // replaced meanwhile. This call arrives on the worker thread.
        if (ICloudServiceHandlerListener* listener = handler.m_Listener.load())
            listener->OnFileRead(record->name, content, succeeded);
    }
    KORVA_DELETE(record, kMemCloudService);
}

bool CloudServiceHandler::DownloadFile(const char* name, const char* address, const WebRequestRestHeaderMap& headers,
                                       const core::string& body, const WebRedirectRule& addressRule)
{
    if (!m_Initialized.load() || !CloudHandlerIsFolderName(name) || !CreateFolderWithParents(m_ServiceFolder))
        return false;
    WebFileDownloader* download = KORVA_NEW(WebFileDownloader, kMemCloudService)();
    download->name = name;
    download->targetPath = m_ServiceFolder + "/" + name;
    // The copy keeps the upload bytes alive while the download waits its turn and while it is
    // sent.
    download->body = body;
    download->client.SetUrl(address);
    download->client.SetDownloader(download);
    download->client.SetRedirectRule(addressRule);
    for (const WebHeaderPair& pair : headers.Pairs())
        download->client.SetRequestHeader(pair.name.c_str(), pair.value.c_str());
    m_Downloads.push_back(download);
    // Downloads run one at a time from the front of the list. A size of 1 means none was running,
    // so this one starts now; otherwise UpdateDownloads starts it when those ahead have ended.
    if (m_Downloads.size() == 1)
        StartDownload(*download);
    return true;
}

// A body makes the request a POST, and an empty body a GET. The result is kept as startFailed, so
// true means that there is no running request to wait for.
void CloudServiceHandler::StartDownload(WebFileDownloader& download)
{
    if (!download.body.empty())
    {
        download.client.SetUploadData(download.body.c_str(), download.body.size());
        download.startFailed = download.client.Post();
    }
    else
    {
        download.startFailed = download.client.Get();
    }
}

// A request that could not start reports no completion of its own: it ends at once, with no response.
void CloudServiceHandler::UpdateDownloads()
{
    if (m_Downloads.empty())
        return;
    WebFileDownloader* download = m_Downloads.front();
    if (!download->startFailed)
    {
        if (download->client.NeedsUpdate())
            download->client.Update();
        if (!download->client.IsDone()) // finished: the receiver's callbacks ran before
            return;
    }
    // The download is still in the list while the listener is told. If the listener calls
    // DownloadFile, the list has at least two entries, so the new one is only appended and is not
    // started twice.
    FinishDownload(*download);
    m_Downloads.erase(m_Downloads.begin());
    KORVA_DELETE(download, kMemCloudService);
    if (!m_Downloads.empty())
        StartDownload(*m_Downloads.front());
}

void CloudServiceHandler::FinishDownload(WebFileDownloader& download)
{
    const uint32_t responseCode = download.startFailed ? 0 : download.client.GetResponseCode();
    // Stays true unless the answer's ETag equals the If-None-Match sent: "v1" sent and "v1"
    // returned gives false, and an answer without an ETag gives true.
    download.modified = true;
    if (!download.startFailed)
    {
        if (const core::string* tag = download.client.GetResponseHeader("ETag"))
        {
            download.entityTag = *tag;
            if (const core::string* sent = download.client.GetRequestHeader("If-None-Match"))
                download.modified = *sent != *tag;
        }
        // Only a complete success replaces the cached file; a failure keeps it for the next read.
        if (!download.HasFailed() && responseCode >= 200 && responseCode < 300)
            WriteArchiveFileAtomically(download.targetPath, download.GetReceived().c_str(), download.GetReceived().size());
    }
    // The response code and tag were taken out above, so the request can go before the listener
    // runs. Unlike OnFileRead, this call comes on the thread that runs Update.
    download.client.ReleaseRequest();
    if (ICloudServiceHandlerListener* listener = m_Listener.load())
        listener->OnFileDownloaded(download.name, download.entityTag, download.modified, responseCode);
}

bool CloudServiceHandler::Update()
{
    // True means that this pass drove nothing, which is also the answer for an initialised editor
    // handler; false follows a full pass.
    if (!m_Initialized.load() || m_Type == kCloudServiceEditor)
        return true;
    UpdateDownloads();
    m_Producer.Update();
    m_Dispatcher.Update();
    return false;
}
} // namespace CloudWebService
