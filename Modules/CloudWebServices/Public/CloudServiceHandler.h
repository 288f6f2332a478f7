// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The engine side of one cloud service: its folders under the player's library folder
// ("<base>/Korva/<project id>/<service name>/ArchivedEvents"), its job scheduler, data producer and data
// dispatcher with the dispatcher's REST client, file reading and writing inside the service folder and a queue of
// file downloads into it (one running at a time).
// The project id names one folder level: ids that could leave it ("", ".", "..", any "/" or "\") are refused.
// Threads: the main thread drives it; file and network work runs on the scheduler's worker.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "Modules/CloudWebServices/Public/CloudJobScheduler.h"
#include "Modules/CloudWebServices/Public/DataDispatcher.h"
#include "Modules/CloudWebServices/Public/DataProducer.h"
#include "Modules/CloudWebServices/Public/RestClient.h"

namespace CloudWebService
{
enum CloudServiceType : int32_t
{
    kCloudServiceUnknown = 0,
    kCloudServiceAnalytics = 1,
    kCloudServiceEditor = 2,
    kCloudServiceTypeCount = 3,
};

/// "UnknownType", "Analytics", "Editor" (folder names).
const char* GetCloudServiceName(int32_t type);

// Initialize flags: empty the archive first, or the whole service folder.
inline constexpr uint32_t kCloudInitializeClearArchive = 1;
inline constexpr uint32_t kCloudInitializeClearService = 2;

// The connect client hears about downloads and asynchronous reads here.
class ICloudServiceHandlerListener
{
public:
    /// A queued download ended (main thread): its response code (0 without a response) and whether the
    /// document differs from the one named by the "If-None-Match" header sent.
    virtual void OnFileDownloaded(const core::string& name, const core::string& entityTag, bool modified,
                                  uint32_t responseCode) = 0;
    /// An asynchronous read ended (the handler's worker thread).
    virtual void OnFileRead(const core::string& name, const core::string& content, bool succeeded) = 0;
    virtual ~ICloudServiceHandlerListener() = default;
};

// One queued download: its own REST client, the body to post (none: a GET) and the response collected in memory.
// The file in the service folder is replaced only by a complete 2xx answer (written atomically), so a failed
// request never damages the copy cached there. The response is limited to kMaxDownloadSize bytes.
class WebFileDownloader : public RestDownloader
{
public:
    static constexpr size_t kMaxDownloadSize = 1024 * 1024;

    size_t OnDataReceived(const uint8_t* data, size_t length) override;

    WebRequestRestClient client;
    core::string name;
    core::string targetPath;
    core::string body;
    core::string entityTag;
    bool modified = true;
    bool startFailed = false;

    /// The collected response (complete once IsDone).
    const core::string& GetReceived() const { return m_Received; }

private:
    core::string m_Received;
};

class CloudServiceHandler
{
public:
    explicit CloudServiceHandler(int32_t type);
    ~CloudServiceHandler();
    CloudServiceHandler(const CloudServiceHandler&) = delete;
    CloudServiceHandler& operator=(const CloudServiceHandler&) = delete;

    /// Makes the folders (emptied first per flags), starts the scheduler and wires producer and dispatcher. False
    /// when already initialised, for a project id that is not one folder name, or when the folders cannot be made.
    bool Initialize(const char* projectId, uint32_t flags);
    /// Stops producer, dispatcher and scheduler (queued jobs still run). False when not initialised.
    bool Shutdown();

    bool StartDataProducer(const char* header, uint32_t maxQueue, uint32_t timeoutSeconds);
    bool PauseDataProducer(bool closeNow) { return m_Producer.Pause(closeNow); }
    bool StopDataProducer() { return m_Producer.Stop(); }
    /// Copies the settings; every extra (name, value) header stays on the dispatcher's client. A dispatcher that
    /// is already started gets them on the handler's worker, where its jobs read them.
    bool StartDataDispatcher(const DispatcherConfig& config, const WebRequestRestHeaderMap& extraHeaders);
    bool StopDataDispatcher() { return m_Dispatcher.Stop(); }
    void ResetDispatchBackoff() { m_Dispatcher.ResetBackoff(); }
    bool QueueEvent(EventRecord* record) { return m_Producer.QueueEvent(record); }
    void Flush();

    /// Replaces serviceFolder/name with `text`; false when not initialised or the write failed.
    bool WriteFile(const char* name, const core::string& text);
    /// The whole file; false when not initialised, or for a missing or empty file.
    bool ReadFile(const char* name, core::string& text);
    /// Reads the file on the worker thread and reports it to the listener's OnFileRead; false when not
    /// initialised.
    bool ReadFileAsync(const char* name);
    /// Queues a download of `address` into serviceFolder/name (POST of `body` when not empty, else GET) with the
    /// given request headers, redirected only where `addressRule` allows (empty: no rule of the caller's); the
    /// first queued download runs. False when not initialised or the name is not one file name.
    bool DownloadFile(const char* name, const char* address, const WebRequestRestHeaderMap& headers, const core::string& body,
                      const WebRedirectRule& addressRule = WebRedirectRule());
    /// The listener of downloads and asynchronous reads (may be null). Main thread, before the reads it hears.
    void SetListener(ICloudServiceHandlerListener* listener) { m_Listener.store(listener); }

    /// Main thread, every frame: the download queue, the producer's timeout and the dispatcher's retry clock.
    /// True asks to be removed from the update list (not initialised, or the Editor service).
    bool Update();
    /// Reports a finished first download to the listener and starts the next one. Main thread.
    void UpdateDownloads();

    void AddRef() { m_RefCount.fetch_add(1); }
    /// At zero: shut down and destroyed (the manager forgets it).
    void Release();

    int32_t GetType() const { return m_Type; }
    bool IsInitialized() const { return m_Initialized.load(); }
    const core::string& GetServiceFolder() const { return m_ServiceFolder; }
    const core::string& GetArchiveRoot() const { return m_ArchiveRoot; }
    DataProducer& GetProducer() { return m_Producer; }
    DataDispatcher& GetDispatcher() { return m_Dispatcher; }

private:
    static void ApplyDispatcherSettingsJob(void* userData);
    void ApplyDispatcherSettings(const DispatcherConfig& config, const WebRequestRestHeaderMap& extraHeaders);

    int32_t m_Type;
    core::string m_ProjectId;
    core::string m_ServiceName;
    core::string m_ServiceFolder;
    core::string m_ArchiveRoot;
    DispatcherConfig m_Config;
    CloudJobScheduler m_Scheduler;
    DataProducer m_Producer;
    DataDispatcher m_Dispatcher;
    WebRequestRestClient m_Client;
    char* m_ReadBuffer = nullptr;
    std::atomic<bool> m_Initialized{false};
    std::atomic<int32_t> m_RefCount{1};
    std::atomic<ICloudServiceHandlerListener*> m_Listener{nullptr};
    std::vector<WebFileDownloader*> m_Downloads;

    static void ReadFileJob(void* userData);
    void StartDownload(WebFileDownloader& download);
    void FinishDownload(WebFileDownloader& download);
};
} // namespace CloudWebService
