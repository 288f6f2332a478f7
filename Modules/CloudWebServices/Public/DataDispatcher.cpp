// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Modules/CloudWebServices/Public/DataDispatcher.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Modules/CloudWebServices/Public/CloudClock.h"
#include "Modules/CloudWebServices/Public/CloudJobScheduler.h"
#include "Modules/CloudWebServices/Public/CloudServiceEvent.h"
#include "Runtime/File/FileEntryInfo.h"
#include "Runtime/File/FileSystem.h"
#include "Runtime/Utilities/Hash128.h"
#include "Runtime/Utilities/SpookyHash.h"
#include "Runtime/Utilities/TextUtilities.h"

namespace CloudWebService
{
namespace
{
// Sends archived events in batches through a chain of jobs. DispatchNext picks a container,
// BeginContainer makes it m_Current and SendNextBatch posts from it. The response callback queues
// ResponseJob, which either removes the accepted events and goes on, or arms the back-off that
// UpdateAt later turns into RetryBatchJob. A non-null m_Current keeps DispatchNext from starting
// another container. Stop and Shutdown only change m_State, so the jobs check it again and wind
// down by themselves.
struct DispatcherFolderEntry
{
    uint64_t number;
    core::string name;
};

// The last path component, and its number: the digits before its extension (from the last ".").
DispatcherFolderEntry DispatcherEntryOf(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    DispatcherFolderEntry entry{0, core::string(slash != nullptr ? slash + 1 : path)};
    // Parsing ends at the first non-digit. A name without leading digits gives 0, which later
    // counts as an unknown age and does not expire.
    entry.number = std::strtoull(entry.name.c_str(), nullptr, 10);
    return entry;
}

bool DispatcherIsExpired(uint32_t creationTime, uint32_t now, uint32_t expiry)
{
    // A creation time of 0 or in the future never expires, and an expiry of 0 turns the check off.
    // Testing creationTime <= now first keeps the unsigned subtraction from wrapping. With
    // creation 1000 and expiry 600, the folder expires at 1600 but not at 1599.
    return creationTime != 0 && creationTime <= now && expiry != 0 && now - creationTime >= expiry;
}
} // namespace

DataDispatcher::DataDispatcher()
{
    m_Receiver.SetListener(this);
}

DataDispatcher::~DataDispatcher()
{
    m_WorkContainer.Reset();
}

bool DataDispatcher::Initialize(const char* archiveRoot, char* readBuffer, size_t readBufferSize, ICloudJobScheduler* scheduler,
                                WebRequestRestClient* client)
{
    if (m_State.load() != kStateNone)
        return false;
    m_ArchiveRoot = archiveRoot;
    m_ReadBuffer = readBuffer;
    m_ReadBufferSize = readBufferSize;
    m_Scheduler = scheduler;
    m_Client = client;
    m_Current = nullptr;
    m_WorkContainer.Reset();
    m_WorkContainer.archiveRoot = archiveRoot;
    m_OpenFolder.clear();
    m_Client->SetDownloader(&m_Receiver);
    // Stored last, so a thread that sees the dispatcher as initialised also sees the fields set
    // above.
    m_State.store(kStateStopped);
    return true;
}

bool DataDispatcher::Shutdown()
{
    if (m_State.load() == kStateNone)
        return false;
    m_State.store(kStateNone);
    return true;
}

bool DataDispatcher::Start(const DispatcherConfig* config)
{
    const int32_t state = m_State.load();
    if (state == kStateNone)
        return false;
    // A running dispatcher keeps its present config pointer; the one passed in is ignored.
    if (state == kStateStarted)
        return true;
    // Set before the state, because other threads take kStateStarted as leave to read the config.
    m_Config = config;
    m_State.store(kStateStarted);
    m_Scheduler->ScheduleJob(&DispatchNextJob, this);
    return true;
}

bool DataDispatcher::Stop()
{
    int32_t started = kStateStarted;
    // The exchange succeeds only from kStateStarted, so stopping an uninitialised dispatcher
    // cannot move it to kStateStopped and make it look initialised.
    return m_State.compare_exchange_strong(started, kStateStopped);
}

void DataDispatcher::Kick()
{
    // An extra job does no harm while a container is current, since DispatchNext then does
    // nothing.
    if (m_State.load() != kStateNone)
        m_Scheduler->ScheduleJob(&DispatchNextJob, this);
}

void DataDispatcher::ResetBackoff()
{
    // Stands in for the delay list when no Start has supplied a config yet.
    static const dynamic_array<int32_t> s_NoDelays;
    m_Backoff.Reset(m_Config != nullptr ? m_Config->retryDelays : s_NoDelays);
}

void DataDispatcher::Update()
{
    UpdateAt(GetCloudUptimeSeconds());
}

void DataDispatcher::UpdateAt(uint32_t nowSeconds)
{
    if (m_State.load() != kStateStarted)
        return;
    // The post itself is left to a job, because the client and the current container are used on
    // the worker.
    if (m_Backoff.TakeDue(nowSeconds))
        m_Scheduler->ScheduleJob(&RetryBatchJob, this);
}

void DataDispatcher::OnContainerArchived(SessionContainer& container)
{
    // Remembered so that FindNextArchivedContainer stops at this folder while the producer still
    // has it open.
    m_OpenFolder = container.folderName;
}

void DataDispatcher::OnContainerClosed(SessionContainer& container)
{
    m_OpenFolder.clear();
    // An idle dispatcher takes the container straight from memory. A busy one leaves it, and a
    // later folder listing finds its archive.
    if (m_Idle.load())
        BeginContainer(container);
}

// The web request's thread: the response is read on the worker, where the client lives. A stopped dispatcher
// reads it too: the stop takes effect there, releasing the container (a response dropped here would leave the
// batch outstanding for ever, and a later start would send nothing).
void DataDispatcher::OnRestDownloaderDone(RestDownloader&)
{
    if (m_State.load() != kStateNone)
        m_Scheduler->ScheduleJob(&ResponseJob, this);
}

void DataDispatcher::ResponseJob(void* userData)
{
    DataDispatcher* self = static_cast<DataDispatcher*>(userData);
    if (self->m_Config == nullptr)
        return;
    const uint32_t code = self->m_Client->GetResponseCode();
    if (IsBatchDelivered(code, self->m_Receiver.HasFailed()))
    {
        // Comes before OnBatchAccepted, which may arm the same back-off again for the next batch
        // or for a pause.
        self->m_Backoff.OnDelivered();
        self->OnBatchAccepted();
        return;
    }
    if (self->m_State.load() != kStateStarted)
    {
        // Stopped meanwhile: the batch stays on disk for the next start.
        if (SessionContainer* container = self->m_Current)
            self->AbandonContainer(*container);
        return;
    }
    // The container stays current and the batch stays prepared, so the retry only has to post it
    // again.
    self->m_Backoff.OnFailure(self->m_Config->retryDelays, GetCloudUptimeSeconds());
}

void DataDispatcher::DispatchNextJob(void* userData)
{
    static_cast<DataDispatcher*>(userData)->DispatchNext();
}

void DataDispatcher::DispatchNext()
{
    // Repeats because BeginContainer leaves m_Current null when a container had nothing to send.
    // After a stop the lookup is skipped, which ends the loop and marks the dispatcher idle.
    while (m_Current == nullptr)
    {
        SessionContainer* next = m_State.load() == kStateStarted ? FindNextArchivedContainer() : nullptr;
        if (next == nullptr)
        {
            m_Idle.store(true);
            m_ContinuousCount = 0;
            return;
        }
        BeginContainer(*next);
    }
}

bool DataDispatcher::BeginContainer(SessionContainer& container)
{
    if (m_State.load() != kStateStarted)
        return false;
    m_Idle.store(false);
    container.inUse = true;
    container.heldByDispatcher = true;
    m_Current = &container;
    // A non-zero count means a batch is posted or waiting on the retry clock, and the container
    // must stay current until it is settled. Zero means no event was left to send, so the folder
    // can go.
    if (SendNextBatch(container) != 0)
        return true;
    container.DeleteArchive(container.folderName.c_str());
    ReleaseCurrent(container);
    return false;
}

void DataDispatcher::ReleaseCurrent(SessionContainer& container)
{
    // A producer slot goes back to the producer free; the work container is simply emptied.
    container.Reset();
    m_Current = nullptr;
    m_Idle.store(true);
}

uint64_t DataDispatcher::SendNextBatch(SessionContainer& container)
{
    // A maxPerRequest of 0 sets no limit. With 120 events and a limit of 50, successive calls take
    // 50, 50 and 20, then return 0.
    uint64_t requested = container.events.size();
    if (m_Config->maxPerRequest != 0 && m_Config->maxPerRequest < requested)
        requested = m_Config->maxPerRequest;
    if (requested == 0)
        return 0;
    const uint32_t format = GetDispatchFormat(container, *m_Config);
    m_Client->SetUrl(GetDispatchUrl(container, *m_Config, format).c_str());
    BuildDispatchBody(container, *m_Config, format, requested, m_Batch);
    // When the whole batch was skipped there is nothing to post; those events are removed and the
    // next ones tried. A partly skipped batch is still sent, and its skipped events are removed
    // once it is accepted.
    if (m_Batch.skipped == requested)
    {
        container.RemoveFirstEvents(requested);
        return SendNextBatch(container);
    }
    SetBatchHeaders();
    ++m_ContinuousCount;
    // With maxContinuous 3, the fourth request in a row raises the count to 4 and is held back.
    // The count restarts at 1 because the held request is the first of the next row.
    if (m_Config->maxContinuous != 0 && m_ContinuousCount > m_Config->maxContinuous && m_Config->continuousPause != 0)
    {
        // Prepared, posted by the retry clock when the pause is over.
        m_Backoff.Wait(m_Config->continuousPause, GetCloudUptimeSeconds());
        m_ContinuousCount = 1;
        return m_Batch.count;
    }
    PostBatch();
    return m_Batch.count;
}

void DataDispatcher::SetBatchHeaders()
{
    // Starts at 0 for each new batch; PostBatch raises it before sending, so the first attempt
    // reports 1 and the first retry 2.
    m_RetryCount = 0;
    m_Client->SetRequestHeader("Accept", "*/*");
    m_Client->SetRequestHeader("Content-Type", "application/json");
    m_Client->SetRequestHeader("event_count", Format("%llu", static_cast<unsigned long long>(m_Batch.count)).c_str());
    m_Client->SetUploadData(m_Batch.body.c_str(), m_Batch.body.size());
    Hash128 hash;
    // The identifier is a hash of the body, and retries go through PostBatch alone, so each
    // attempt at one batch carries the same data_block_id.
    SpookyHash::Hash128(m_Batch.body.c_str(), m_Batch.body.size(), &hash.u64[0], &hash.u64[1]);
    m_Client->SetRequestHeader("data_block_id", Hash128ToString(hash).c_str());
    m_Client->SetRequestHeader("expired_session_dropped", Format("%u", m_ExpiredDropped).c_str());
    // Cleared once written to the header, so dropped folders are not counted again in the next
    // batch.
    m_ExpiredDropped = 0;
}

void DataDispatcher::PostBatch()
{
    // Clears the previous response first, so that ResponseJob judges this attempt by its own
    // result.
    m_Receiver.Reset();
    ++m_RetryCount;
    m_Client->SetRequestHeader("data_retry_count", Format("%llu", static_cast<unsigned long long>(m_RetryCount)).c_str());
    m_Client->SetRequestHeader("continuous_request", Format("%u", m_ContinuousCount).c_str());
    // A request that could not even start gets no response callback: it is a transport failure, retried after
    // the back-off, instead of a batch outstanding for ever.
    if (m_Client->Post())
        m_Backoff.OnFailure(m_Config->retryDelays, GetCloudUptimeSeconds());
}

void DataDispatcher::RetryBatchJob(void* userData)
{
    DataDispatcher* self = static_cast<DataDispatcher*>(userData);
    SessionContainer* container = self->m_Current;
    if (container == nullptr || self->m_State.load() != kStateStarted)
        return;
    // Age is checked again before each retry, since a container can expire while it waits. The
    // same check applies to a batch held back by the continuous pause.
    if (!DispatcherIsExpired(container->creationTime, GetCloudTimeSeconds(), self->m_Config->expiry))
    {
        self->PostBatch();
        return;
    }
    ++self->m_ExpiredDropped;
    // On false, FinishContainer has posted a deletion report, and the response to that request
    // carries the chain on instead.
    if (self->FinishContainer(*container, true))
        self->DispatchNext();
}

void DataDispatcher::OnBatchAccepted()
{
    if (SessionContainer* container = m_Current)
    {
        // Skipped events go together with the sent ones: 47 sent and 3 skipped remove 50, so the
        // next batch starts at the first event not yet looked at.
        container->RemoveFirstEvents(m_Batch.count + m_Batch.skipped);
        // The accepted events are removed before this check, so that AbandonContainer can save the
        // remainder without them.
        if (m_State.load() != kStateStarted)
        {
            AbandonContainer(*container);
            return;
        }
        if (SendNextBatch(*container) != 0)
            return;
        if (!FinishContainer(*container, true))
            return;
    }
    DispatchNext();
}

bool DataDispatcher::FinishContainer(SessionContainer& container, bool report)
{
    if (!container.DeleteArchive(container.folderName.c_str()) && report)
    {
        // The mark makes a later listing delete the folder instead of loading it and sending its
        // events a second time.
        container.MarkDeleted(container.folderName.c_str());
        SendDeletionError(container);
        return false;
    }
    ReleaseCurrent(container);
    return true;
}

void DataDispatcher::AbandonContainer(SessionContainer& container)
{
    // Brings the folder into line with what is left in memory, so that accepted events are not
    // sent again after the next start. Without changes the folder stays as it is.
    if (container.eventsDirty)
    {
        if (container.events.empty())
            container.DeleteArchive(container.folderName.c_str());
        else
            container.RewriteEvents();
    }
    ReleaseCurrent(container);
}

void DataDispatcher::SendDeletionError(SessionContainer& container)
{
    const uint32_t format = GetDispatchFormat(container, *m_Config);
    // Recorded before ReleaseCurrent resets the container that holds the name. From then on
    // listings only try to delete this folder.
    m_FailedFolders[container.folderName.c_str()] = 1;
    DataErrorEvent error;
    error.path = container.archiveRoot;
    error.folder = container.folderName;
    error.files[0] = {core::string("e"), container.eventsDeleted ? 1 : 0, container.eventsLocked ? 1 : 0};
    error.files[1] = {core::string("s"), container.headerDeleted ? 1 : 0, container.headerLocked ? 1 : 0};
    error.ts = GetCloudTimeMilliseconds();
    core::string text;
    WriteEventEnvelope(error, text, 0, nullptr);
    if (format != 3)
    {
        // The report replaces the container's events: one event, in the container's format.
        container.ReleaseEventsForReport();
        container.ParseEventLine(text.c_str(), text.size());
        m_Client->SetUrl(GetDispatchUrl(container, *m_Config, format).c_str());
        BuildDispatchBody(container, *m_Config, format, 1, m_Batch);
        if (format != 1 && m_Batch.body.size() != 0)
            m_Batch.body.resize(m_Batch.body.size() - 1); // no final line feed
    }
    ReleaseCurrent(container);
    m_Batch.skipped = 0;
    SetBatchHeaders();
    PostBatch();
}

void DataDispatcher::DeleteFolder(const core::string& name)
{
    // Success also clears an earlier failure; otherwise the entry stays, and the next listing to
    // reach this folder tries the deletion again.
    if (m_WorkContainer.DeleteArchive(name.c_str()))
        m_FailedFolders.erase(name.c_str());
    else
        ++m_FailedFolders[name.c_str()];
}

SessionContainer* DataDispatcher::FindNextArchivedContainer()
{
    const uint32_t now = GetCloudTimeSeconds();
    for (int listing = 0; listing < 2; ++listing)
    {
        FileEntryInfoArray found;
        GetFileSystem()->Enumerate(m_ArchiveRoot.c_str(), found, false, 0);
        std::vector<DispatcherFolderEntry> entries;
        for (size_t i = 0; i < found.size(); ++i)
            entries.push_back(DispatcherEntryOf(found[i].path));
        // Sorting puts the oldest folder first and brings equal numbers together, which
        // std::unique below needs. Of several folders with one number, the first listed is kept
        // for this pass.
        std::stable_sort(entries.begin(), entries.end(),
                         [](const DispatcherFolderEntry& a, const DispatcherFolderEntry& b) { return a.number < b.number; });
        entries.erase(std::unique(entries.begin(), entries.end(),
                                  [](const DispatcherFolderEntry& a, const DispatcherFolderEntry& b)
                                  { return a.number == b.number; }),
                      entries.end());
        if (entries.empty())
            return nullptr;
        for (const DispatcherFolderEntry& entry : entries)
        {
            if (m_State.load() != kStateStarted)
                return nullptr;
            // Ends the whole search, not just this entry: folders numbered after the producer's
            // open one wait for a later job.
            if (entry.name == m_OpenFolder || (m_Producer != nullptr && m_Producer->IsProducerFolder(entry.name)))
                return nullptr;
            if (m_FailedFolders.count(entry.name.c_str()) != 0)
            {
                DeleteFolder(entry.name);
                continue;
            }
            // The number is the creation time in seconds times 100000 plus a remainder:
            // 170000000012345 gives 1700000000. Numbers below 100000 give 0, an unknown age.
            const uint32_t creationTime = static_cast<uint32_t>(entry.number / 100000);
            if (DispatcherIsExpired(creationTime, now, m_Config->expiry))
            {
                ++m_ExpiredDropped;
                DeleteFolder(entry.name);
            }
            else if (m_WorkContainer.IsMarkedDeleted(entry.name.c_str()))
                DeleteFolder(entry.name);
            else if ((m_WorkContainer.Reset(), true) &&
                     m_WorkContainer.LoadFromArchive(entry.name.c_str(), m_ReadBuffer, m_ReadBufferSize))
                return &m_WorkContainer;
            else
                DeleteFolder(entry.name);
        }
    }
    // Reached when both listings had entries but none could be loaded; the limit of two keeps
    // folders that resist deletion from holding the worker in this loop.
    return nullptr;
}
} // namespace CloudWebService
