// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Posts the events the producer collected: takes a closed container from the producer when idle, else finds
// archived folders oldest first; sends a container in batches of at most maxPerRequest events, one request at a
// time, removes what the server accepted, retries failures after the back-off, pauses after maxContinuous requests
// in a row, drops expired folders unsent and deletes each folder once empty.
// Threads: all work runs in jobs on the handler's scheduler; the response callback (the web request's thread)
// only queues a job; Update, ResetBackoff on the main thread drive the retry clock (atomic).
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <string>

#include "Modules/CloudWebServices/Public/DataProducer.h"
#include "Modules/CloudWebServices/Public/DispatchBackoff.h"
#include "Modules/CloudWebServices/Public/DispatchBody.h"
#include "Modules/CloudWebServices/Public/RestClient.h"

namespace CloudWebService
{
class ICloudJobScheduler;

class DataDispatcher : public IDataProducerListener, public IRestDownloaderListener
{
public:
    enum State : int32_t
    {
        kStateNone = 0,
        kStateStarted = 1,
        kStateStopped = 3,
    };

    DataDispatcher();
    ~DataDispatcher() override;

    bool Initialize(const char* archiveRoot, char* readBuffer, size_t readBufferSize, ICloudJobScheduler* scheduler,
                    WebRequestRestClient* client);
    bool Shutdown();
    /// `config` stays owned by the caller and must outlive the dispatcher's work.
    bool Start(const DispatcherConfig* config);
    bool Stop();
    void Kick();
    void ResetBackoff();
    /// Main thread, every frame: the retry clock on the time since start-up.
    void Update();
    void UpdateAt(uint32_t nowSeconds);
    /// The producer whose open folders are never loaded (worker thread reads it).
    void SetProducer(const DataProducer* producer) { m_Producer = producer; }
    int32_t GetState() const { return m_State.load(); }
    bool IsIdle() const { return m_Idle.load(); }
    uint32_t GetRetryDelay() const { return m_Backoff.GetDelay(); }

    void OnContainerArchived(SessionContainer& container) override;
    void OnContainerClosed(SessionContainer& container) override;
    void OnRestDownloaderDone(RestDownloader& downloader) override;

private:
    static void DispatchNextJob(void* userData);
    static void RetryBatchJob(void* userData);
    static void ResponseJob(void* userData);
    void DispatchNext();
    bool BeginContainer(SessionContainer& container);
    uint64_t SendNextBatch(SessionContainer& container);
    void SetBatchHeaders();
    void PostBatch();
    void OnBatchAccepted();
    bool FinishContainer(SessionContainer& container, bool report);
    void AbandonContainer(SessionContainer& container);
    void SendDeletionError(SessionContainer& container);
    SessionContainer* FindNextArchivedContainer();
    void DeleteFolder(const core::string& name);
    void ReleaseCurrent(SessionContainer& container);

    std::atomic<int32_t> m_State{kStateNone};
    const DispatcherConfig* m_Config = nullptr;
    core::string m_ArchiveRoot;
    ICloudJobScheduler* m_Scheduler = nullptr;
    WebRequestRestClient* m_Client = nullptr;
    const DataProducer* m_Producer = nullptr;
    core::string m_OpenFolder;
    std::atomic<bool> m_Idle{true};
    char* m_ReadBuffer = nullptr;
    size_t m_ReadBufferSize = 0;
    DispatchBatch m_Batch;
    uint64_t m_RetryCount = 0;
    uint32_t m_ContinuousCount = 0;
    uint32_t m_ExpiredDropped = 0;
    DispatchBackoff m_Backoff;
    RestDownloader m_Receiver;
    SessionContainer* m_Current = nullptr;
    SessionContainer m_WorkContainer;
    std::map<std::string, int32_t> m_FailedFolders;
};
} // namespace CloudWebService
