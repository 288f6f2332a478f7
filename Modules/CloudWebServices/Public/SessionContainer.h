// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Queued analytics events and the containers that collect them, with their archive on disk: one folder per
// container below the handler's "ArchivedEvents" folder, named "<id>.<hash of the header>", holding "s" (the
// session header), "g" (the group key, when there is one), "e" (one event a line, "(flags)" in front of flagged
// ones) and "d" (the folder was given up and must never be loaded again). "s" and "e" are replaced whole and
// atomically: written to a temporary file in the folder, closed, then renamed over the old one, so a crash leaves
// either the old or the new content, never a mix.
// Ownership: records are shared by reference count (label CloudService); a container holds one reference on each
// of its events. Threads: containers run on the handler's worker (the producer's stop also archives on the main
// thread); record reference counts are atomic.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/DynamicArray.h"

namespace CloudWebService
{
class DataProducer;

// Dispatch flag bits of an event.
inline constexpr uint32_t kEventFlagCloseContainer = 1;   // close the container right after this event
inline constexpr uint32_t kEventFlagArchiveContainer = 2; // write the container to disk right after this event

struct EventRecord
{
    core::string text; // the envelope, one line of JSON
    core::string url;  // destination of dispatch type 3; empty otherwise
    uint32_t flags = 0;
    DataProducer* producer = nullptr;
    int32_t dispatchType = 0;
    std::atomic<int32_t> refCount{1};

    /// A record with one reference (label CloudService).
    static EventRecord* Create(const char* text, size_t length, uint32_t flags, int32_t dispatchType, const char* url);
    void Retain() { refCount.fetch_add(1, std::memory_order_relaxed); }
    /// Drops one reference; the last frees the record.
    void Release();
};

/// Not empty, begins with "{" and ends with "}".
bool IsValidEventText(const core::string& text);

class SessionContainer
{
public:
    SessionContainer();
    ~SessionContainer();
    SessionContainer(const SessionContainer&) = delete;
    SessionContainer& operator=(const SessionContainer&) = delete;

    /// Empties everything but the archive root, owner and index; releases the events.
    void Reset();
    /// Holds one more reference on the record; assigns the id (time and counter) on the first event. True.
    bool AddEvent(EventRecord* record);
    /// Releases and removes the first min(n, size) events.
    void RemoveFirstEvents(size_t count);
    /// Writes the dirty parts into the container's folder (named on first use). True when the header or the
    /// events were written; false (dirty flags kept) when the folder cannot be made or nothing could be written.
    bool Archive();
    /// Replaces "e" with the events held now, when they changed; false when not dirty or the write failed.
    bool RewriteEvents();
    /// Fills the container from the folder `name` below the archive root, reading "e" in pieces of `bufferSize`
    /// bytes of `buffer`. True when the events or the header could be read.
    bool LoadFromArchive(const char* name, char* buffer, size_t bufferSize);
    /// Adds the event of one "e" line (nothing for an empty line); keeps the id and the dirty flags.
    void ParseEventLine(const char* line, size_t length);
    /// Removes the folder `name` with its files, trying once more, then file by file; true when it is gone.
    bool DeleteArchive(const char* name);
    /// Leaves the empty marker "d" in the folder `name`.
    bool MarkDeleted(const char* name);
    bool IsMarkedDeleted(const char* name) const;

    /// Releases the held events, keeping folder, header and key (a report replaces the events of a container).
    void ReleaseEventsForReport() { ReleaseEvents(); }

    /// The process-wide id counter's next value (tests start it where they need).
    static void SetNextIdCounter(uint16_t value);

    core::string archiveRoot;
    core::string folderName;
    DataProducer* owner = nullptr;
    core::string groupKey;
    core::string header;
    dynamic_array<EventRecord*> events;
    uint64_t flaggedCount = 0;
    bool inUse = false;
    bool eventsDirty = false;
    bool headerDirty = false;
    bool heldByDispatcher = false;
    bool timerStarted = false;
    bool flushRequested = false;
    uint64_t id = 0;
    uint16_t index = 0;
    uint32_t creationTime = 0;
    uint16_t counter = 0;
    // Diagnostics of the last failed deletion.
    bool folderLocked = false;
    bool eventsDeleted = false;
    bool eventsLocked = false;
    bool headerDeleted = false;
    bool headerLocked = false;

private:
    core::string FolderPath(const char* name) const;
    bool WriteEventsFile(const core::string& folder);
    bool ReadEventsFile(const core::string& path, char* buffer, size_t bufferSize);
    void AppendParsedEvent(EventRecord* record);
    void AssignId();
    void ReleaseEvents();
};

/// Writes `size` bytes as the whole content of `path`: into "<path>.tmp" first, then renamed over `path`. False
/// (the old file untouched, the temporary one removed) when any step fails.
bool WriteArchiveFileAtomically(const core::string& path, const char* data, size_t size);
/// Makes a folder and its missing parents; true when it exists afterwards.
bool CreateFolderWithParents(const core::string& folder);
/// The whole file as text; false (text untouched) for a missing or empty file.
bool ReadArchiveFile(const core::string& path, core::string& text);
} // namespace CloudWebService
