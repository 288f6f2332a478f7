// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Modules/CloudWebServices/Public/SessionContainer.h"

#include <cstdio>
#include <cstring>
#include <xxhash.h>

#include "Modules/CloudWebServices/Public/CloudClock.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/File/FileAccessor.h"
#include "Runtime/File/FilePathEntry.h"
#include "Runtime/File/FileSystem.h"
#include "Runtime/File/FileSystemHandler.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/TextUtilities.h"

namespace CloudWebService
{
// The folder name hashes the header with this seed; later runs read the names back, so it never changes.
static constexpr uint32_t kSessionFolderHashSeed = 0x8f37154b;
// Archive files are kept out of device backups.
static constexpr uint32_t kSessionArchiveFileFlags = 0x0A;
// The factor is larger than the highest 16-bit counter value, 65535, so adding the counter never
// spills into the time part. LoadFromArchive relies on that to split an id again by division and
// remainder, and folders already on disk were named with this value.
static constexpr uint64_t kSessionIdCounterFactor = 100000;

// Shared by the containers of the whole process, so two of them created in the same second still
// get different ids. It wraps from 65535 to 0, which keeps ids distinct as long as fewer than
// 65536 are assigned within one second.
static std::atomic<uint16_t> s_SessionIdCounter{0};

// Copies `length` bytes, so the text needs no terminator and may point into a read buffer. The
// caller owns the one reference the record starts with, and a null url is stored as an empty
// string.
EventRecord* EventRecord::Create(const char* text, size_t length, uint32_t flags, int32_t dispatchType, const char* url)
{
    EventRecord* record = KORVA_NEW(EventRecord, kMemCloudService)();
    record->text.assign(text, length);
    record->url.assign(url != nullptr ? url : "");
    record->flags = flags;
    record->dispatchType = dispatchType;
    return record;
}

void EventRecord::Release()
{
    // The previous count is tested, so exactly one caller sees 1 and frees the record. The acquire
    // and release ordering makes the writes of other threads that dropped their reference visible
    // before the deletion.
    if (refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        EventRecord* self = this;
        KORVA_DELETE(self, kMemCloudService);
    }
}

bool IsValidEventText(const core::string& text)
{
    // The size test has to come first: for an empty text, size() - 1 would wrap round to a huge
    // index.
    return text.size() != 0 && text.c_str()[0] == '{' && text.c_str()[text.size() - 1] == '}';
}

// Creates the file when missing and gives it the archive's file flags.
static bool SessionEnsureArchiveFile(const core::string& path)
{
    FilePathEntry entry(path.c_str());
    if (!entry.Exists() && !entry.CreateFile())
        return false;
    entry.SetFileFlags(kSessionArchiveFileFlags, kSessionArchiveFileFlags);
    return true;
}

bool WriteArchiveFileAtomically(const core::string& path, const char* data, size_t size)
{
    const core::string temporary = path + ".tmp";
    FilePathEntry temporaryEntry(temporary.c_str());
    // The temporary file gets its flags before any content, so the bytes are kept out of backups
    // from the start.
    bool written = SessionEnsureArchiveFile(temporary);
    if (written)
    {
        FileAccessor file;
        uint64_t count = 0;
        written = file.Open(temporaryEntry, kFileModeWrite, 0);
        // A write can succeed and still store fewer bytes than asked, for instance on a full disk,
        // hence the comparison with `size`. With size 0 nothing is written and the result is an
        // empty file.
        if (written && size != 0)
            written = file.Write(size, data, count) && count == size;
        // Closing hands the bytes to the system; a failed close counts as a failed write.
        written = file.Close() && written;
    }
    if (written)
    {
        // The accessor's scope has ended by now, so the rename works on a closed and complete
        // file.
        FileSystemHandler* handler = GetFileSystem()->FindHandler(temporary.c_str());
        written = handler != nullptr && handler->Move(temporaryEntry, path.c_str());
    }
    if (!written)
    {
        KORVA_WARNING("Cloud services: could not write \"%s\".", path.c_str());
        temporaryEntry.Delete(false);
        return false;
    }
    FilePathEntry(path.c_str()).SetFileFlags(kSessionArchiveFileFlags, kSessionArchiveFileFlags);
    return true;
}

// Works from the top down by recursion. For "/x/a/b" with only "/x" present, it calls itself for
// "/x/a" and then "/x", which exists, and makes "/x/a" and "/x/a/b" on the way back. A slash at
// position 0 is the root and ends the climb.
bool CreateFolderWithParents(const core::string& folder)
{
    if (folder.empty() || FilePathEntry(folder.c_str()).DirectoryExists())
        return true;
    const char* slash = std::strrchr(folder.c_str(), '/');
    if (slash != nullptr && slash != folder.c_str() &&
        !CreateFolderWithParents(core::string(folder.c_str(), static_cast<size_t>(slash - folder.c_str()))))
        return false;
    FilePathEntry entry(folder.c_str());
    // The second test accepts a folder that came into being between the check above and the
    // creation.
    return entry.CreateDirectory() || entry.DirectoryExists();
}

bool ReadArchiveFile(const core::string& path, core::string& text)
{
    FileAccessor file;
    if (!file.OpenPath(path.c_str(), kFileModeRead, 0))
        return false;
    const uint64_t size = file.Size();
    // Besides rejecting an empty file, this keeps the begin() dereference below valid, which needs
    // at least one character.
    if (size == 0)
        return false;
    core::string content;
    content.resize(static_cast<size_t>(size));
    uint64_t read = 0;
    if (!file.Read(size, &*content.begin(), read) || read != size)
        return false;
    // The text is replaced only after a complete read, so a short or failed read leaves the
    // caller's string as it was.
    text = std::move(content);
    return true;
}

SessionContainer::SessionContainer() = default;

SessionContainer::~SessionContainer()
{
    Reset();
}

void SessionContainer::SetNextIdCounter(uint16_t value)
{
    s_SessionIdCounter.store(value, std::memory_order_relaxed);
}

// An id of 0 and an empty folder name mean "not assigned yet": the next AddEvent or Archive draws
// a new id, and the next Archive names a new folder. The diagnostics of the last deletion stay, as
// DeleteArchive clears them itself.
void SessionContainer::Reset()
{
    folderName.clear();
    header.clear();
    groupKey.clear();
    ReleaseEvents();
    id = 0;
    creationTime = 0;
    counter = 0;
    inUse = false;
    eventsDirty = false;
    headerDirty = false;
    heldByDispatcher = false;
    timerStarted = false;
    flushRequested = false;
}

// Puts the seconds in front of the counter, so later seconds give larger ids. Time 1700000000 with
// counter 42 gives 1700000000 * 100000 + 42 = 170000000000042.
void SessionContainer::AssignId()
{
    creationTime = GetCloudTimeSeconds();
    counter = s_SessionIdCounter.fetch_add(1, std::memory_order_relaxed);
    id = static_cast<uint64_t>(creationTime) * kSessionIdCounterFactor + counter;
}

// Gives back the container's reference on each record, which frees those nobody else holds. The
// flagged count is cleared with the list because it must equal the number of held events with the
// close flag.
void SessionContainer::ReleaseEvents()
{
    for (EventRecord* record : events)
        record->Release();
    events.clear();
    flaggedCount = 0;
}

// Takes over a reference instead of adding one: AddEvent retains beforehand, while ParseEventLine
// hands over the reference the new record was created with.
void SessionContainer::AppendParsedEvent(EventRecord* record)
{
    events.push_back(record);
    if ((record->flags & kEventFlagCloseContainer) != 0)
        ++flaggedCount;
}

bool SessionContainer::AddEvent(EventRecord* record)
{
    // The container gets its own reference, so the caller keeps the one it had and still has to
    // release it.
    record->Retain();
    AppendParsedEvent(record);
    if (id == 0)
        AssignId();
    eventsDirty = true;
    return true;
}

void SessionContainer::RemoveFirstEvents(size_t count)
{
    if (events.empty())
        return;
    const size_t removed = count < events.size() ? count : events.size();
    for (size_t i = 0; i < removed; ++i)
    {
        // The flags are read before Release, which may free the record.
        if ((events[i]->flags & kEventFlagCloseContainer) != 0)
            --flaggedCount;
        events[i]->Release();
    }
    events.erase(events.begin(), events.begin() + removed);
    eventsDirty = true;
}

core::string SessionContainer::FolderPath(const char* name) const
{
    return archiveRoot + "/" + name;
}

// Returns false for an empty container without touching the disk, so an existing "e" keeps its old
// lines until the folder is deleted. Url, dispatch type and producer are not stored: an event read
// back has an empty url, type 0 and no producer.
bool SessionContainer::WriteEventsFile(const core::string& folder)
{
    if (events.empty())
        return false;
    core::string lines;
    for (const EventRecord* record : events)
    {
        // An event with flags 3 becomes (3){"a":1}, one with flags 0 just {"a":1}. The closing
        // line feed matters, since the reader takes a line without one as cut short.
        if (record->flags != 0)
            lines.append(Format("(%u)", record->flags));
        lines.append(record->text);
        lines.append(1, '\n');
    }
    return WriteArchiveFileAtomically(folder + "/e", lines.c_str(), lines.size());
}

bool SessionContainer::Archive()
{
    // The name is chosen once and kept, so a header that changes later goes into the same folder.
    // The decimal id comes first because LoadFromArchive reads it back from there.
    if (folderName.empty())
    {
        if (id == 0)
            AssignId();
        const uint32_t hash = XXH32(header.c_str(), header.size(), kSessionFolderHashSeed);
        folderName = Format("%llu.%08x", static_cast<unsigned long long>(id), hash);
    }
    const core::string folder = FolderPath(folderName.c_str());
    FilePathEntry folderEntry(folder.c_str());
    if (!folderEntry.DirectoryExists() && !folderEntry.CreateDirectory())
    {
        KORVA_WARNING("Cloud services: could not create the archive folder \"%s\".", folder.c_str());
        return false;
    }
    bool headerOk = true;
    // The group key is written only along with a changed header, so a new key reaches the disk
    // when headerDirty is set too.
    if (headerDirty)
    {
        headerOk = WriteArchiveFileAtomically(folder + "/s", header.c_str(), header.size());
        if (!groupKey.empty())
            WriteArchiveFileAtomically(folder + "/g", groupKey.c_str(), groupKey.size());
    }
    const bool eventsOk = WriteEventsFile(folder);
    // Success means everything that needed writing was written; a failed part keeps its dirty flag, so the next
    // close or persist tries again instead of counting lost events as stored.
    if (headerOk)
        headerDirty = false;
    // WriteEventsFile also reports false when there is nothing to write. The test for held events
    // lets a container with only a header count as archived.
    if (!headerOk || (!eventsOk && !events.empty()))
        return false;
    eventsDirty = false;
    return true;
}

// Needs a folder name from an earlier Archive or LoadFromArchive, since it neither names nor
// creates the folder. After a failure the dirty flag stays set, so the call can be repeated.
bool SessionContainer::RewriteEvents()
{
    if (!eventsDirty)
        return false;
    if (!WriteEventsFile(FolderPath(folderName.c_str())))
        return false;
    eventsDirty = false;
    return true;
}

void SessionContainer::ParseEventLine(const char* line, size_t length)
{
    if (length == 0)
        return;
    uint32_t flags = 0;
    const char* text = line;
    size_t textLength = length;
    // memchr is bounded by the length because the line may lie inside the read buffer, with no
    // terminator after it.
    const char* close = line[0] == '(' ? static_cast<const char*>(std::memchr(line, ')', length)) : nullptr;
    if (close != nullptr && close > line + 1)
    {
        // "(<decimal>)": only digits between the parentheses make a flag prefix.
        uint64_t value = 0;
        bool digits = true;
        for (const char* c = line + 1; c < close && digits; ++c)
        {
            digits = *c >= '0' && *c <= '9';
            value = value * 10 + static_cast<uint64_t>(*c - '0');
            // Checking after each digit keeps the value small enough that the next multiplication
            // by 10 fits in 64 bits. "(4294967296)" exceeds 32 bits, so it is no prefix and the
            // whole line becomes the event text.
            digits = digits && value <= UINT32_MAX;
        }
        if (digits)
        {
            flags = static_cast<uint32_t>(value);
            // For (2){"a":1} the parenthesis closes at index 2, so the flags are 2 and the text
            // starts at index 3 with 3 characters fewer.
            text = close + 1;
            textLength = length - static_cast<size_t>(text - line);
        }
    }
    AppendParsedEvent(EventRecord::Create(text, textLength, flags, 0, nullptr));
}

bool SessionContainer::ReadEventsFile(const core::string& path, char* buffer, size_t bufferSize)
{
    FileAccessor file;
    if (!file.OpenPath(path.c_str(), kFileModeRead, 0))
        return false;
    // The old events go only once the file is open; a missing file leaves them held.
    ReleaseEvents();
    const uint64_t size = file.Size();
    if (size == 0 || bufferSize == 0)
        return false;
    // Holds the start of a line that runs past the end of a piece. With a 4-byte buffer, {12} and
    // {3} on two lines arrive in pieces of 4, 4 and 1 bytes: {12} is carried until the line feed
    // opening the second piece, {3} until the third.
    core::string carried;
    uint64_t total = 0;
    while (total < size)
    {
        uint64_t read = 0;
        const uint64_t wanted = size - total < bufferSize ? size - total : bufferSize;
        if (!file.Read(wanted, buffer, read) || read == 0)
            return false;
        total += read;
        size_t start = 0;
        for (size_t i = 0; i < read; ++i)
        {
            if (buffer[i] != '\n')
                continue;
            if (carried.empty())
                ParseEventLine(buffer + start, i - start);
            else
            {
                carried.append(buffer + start, i - start);
                ParseEventLine(carried.c_str(), carried.size());
                carried.clear();
            }
            start = i + 1;
        }
        carried.append(buffer + start, read - start);
    }
    // A last line without its line feed was cut short by a crash or a full disk: it is dropped.
    return true;
}

// A missing "s" or "g" leaves the header or key already held, so a container used before must be
// Reset first. The number parser stops at the dot: "170000000000042.1a2b3c4d" gives time
// 1700000000 and counter 42.
bool SessionContainer::LoadFromArchive(const char* name, char* buffer, size_t bufferSize)
{
    id = std::strtoull(name, nullptr, 10);
    creationTime = static_cast<uint32_t>(id / kSessionIdCounterFactor);
    counter = static_cast<uint16_t>(id % kSessionIdCounterFactor);
    folderName = name;
    const core::string folder = FolderPath(name);
    const bool eventsOk = ReadEventsFile(folder + "/e", buffer, bufferSize);
    const bool headerOk = ReadArchiveFile(folder + "/s", header);
    ReadArchiveFile(folder + "/g", groupKey);
    // Either file is enough to make the folder usable; the group key is optional and does not
    // affect the result.
    if (!eventsOk && !headerOk)
        return false;
    eventsDirty = false;
    headerDirty = false;
    return true;
}

// Deletes one file of a folder that would not go: a missing file counts as deleted; a file that refuses is
// overwritten at its start with a line feed (so its first event is no longer whole) and tried once more.
static void SessionDeleteSingleFile(const core::string& path, bool& deleted, bool& locked)
{
    locked = false;
    FilePathEntry entry(path.c_str());
    if (!entry.Exists() || entry.Delete(false))
    {
        deleted = true;
        return;
    }
    // Read before the overwrite and second attempt, so it describes the file as it first refused.
    locked = entry.IsLocked();
    FileAccessor file;
    if (file.Open(entry, kFileModeReadWrite, 0))
    {
        uint64_t written = 0;
        // A first line {"n":1} turns into an empty line, which the parser skips, and the rest
        // "n":1}, which IsValidEventText rejects.
        file.WriteAt(0, 1, "\n", written);
        file.Close();
    }
    deleted = !entry.Exists() || entry.Delete(false);
}

static bool SessionDeleteFolder(const core::string& folder)
{
    FilePathEntry entry(folder.c_str());
    entry.Delete(true);
    // Judged by whether the folder is still there, not by what Delete returned, so a folder that
    // never existed counts as deleted.
    return !FilePathEntry(folder.c_str()).Exists();
}

bool SessionContainer::DeleteArchive(const char* name)
{
    // Cleared first, so after a success they are all false and do not describe an older failure.
    folderLocked = eventsDeleted = eventsLocked = headerDeleted = headerLocked = false;
    const core::string folder = FolderPath(name);
    if (SessionDeleteFolder(folder) || SessionDeleteFolder(folder))
        return true;
    FilePathEntry folderEntry(folder.c_str());
    if (!folderEntry.Exists())
        return true;
    folderLocked = folderEntry.IsLocked();
    SessionDeleteSingleFile(folder + "/e", eventsDeleted, eventsLocked);
    SessionDeleteSingleFile(folder + "/s", headerDeleted, headerLocked);
    return SessionDeleteFolder(folder);
}

bool SessionContainer::MarkDeleted(const char* name)
{
    const core::string path = FolderPath(name) + "/d";
    if (!SessionEnsureArchiveFile(path))
        return false;
    FileAccessor file;
    const bool opened = file.OpenPath(path.c_str(), kFileModeReadWrite, 0);
    // Close stands on the left so that it runs even when opening failed.
    return file.Close() && opened;
}

bool SessionContainer::IsMarkedDeleted(const char* name) const
{
    // The marker's existence alone counts; its content is never read.
    return FilePathEntry((FolderPath(name) + "/d").c_str()).Exists();
}
} // namespace CloudWebService
