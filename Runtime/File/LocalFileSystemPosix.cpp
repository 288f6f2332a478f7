// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/File/LocalFileSystemPosix.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/File/FileAccessor.h"
#include "Runtime/File/FileEntryInfo.h"
#include "Runtime/File/FilePathEntry.h"
#include "Runtime/File/FileSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Runtime/Utilities/PathNameUtility.h"

namespace
{
// Carries out the handler operations with POSIX calls on real files. Open puts the descriptor in a
// small heap box and hangs it on the entry; Read, Write, Seek, Position, Lock and Close find it
// there, while calls such as Size, Truncate and GetLastModified work from the entry's path alone.
// The box is made even when the open fails, so Close has to follow each Open. Several entry
// operations translate errno into the entry's error code, whereas calls that get just a path
// report plain success or failure. The cached home folder is shared between threads and guarded by
// a mutex.
constexpr size_t kCopyBufferSize = 65536;
constexpr size_t kMaxEnumeratedNameLength = 1024;

// The open state of an entry: a box holding the descriptor (-1 after a failed open).
int* DescriptorBox(FilePathEntry& entry)
{
    return static_cast<int*>(entry.m_OpenState);
}

// Repeats the open when a signal interrupts it. The mode 0666 matters only if the file is created,
// and the process umask narrows it: with umask 022 a new file gets 0644.
int OpenRetrying(const char* path, int flags)
{
    int fd;
    do
        fd = ::open(path, flags, 0666);
    while (fd == -1 && errno == EINTR);
    return fd;
}

off_t SeekRetrying(int fd, off_t offset, int whence)
{
    off_t result;
    do
        result = ::lseek(fd, offset, whence);
    while (result == -1 && errno == EINTR);
    return result;
}

// Only an interruption is retried. With LOCK_NB, a lock held elsewhere gives EWOULDBLOCK, which
// ends the loop at once and is how callers notice the conflict.
int FlockRetrying(int fd, int operation)
{
    int result;
    do
        result = ::flock(fd, operation);
    while (result == -1 && errno == EINTR);
    return result;
}

// Read-write has no O_CREAT, so that Open can see ENOENT and create the file in a second step.
// O_APPEND makes the kernel place each write at the current end of the file, wherever the position
// was set.
int OpenFlagsForMode(int mode)
{
    switch (mode)
    {
    case kFileModeWrite:
        return O_WRONLY | O_CREAT | O_TRUNC;
    case kFileModeReadWrite:
        return O_RDWR;
    case kFileModeAppend:
        return O_WRONLY | O_CREAT | O_APPEND;
    default:
        return O_RDONLY;
    }
}

uint64_t StatTimeToTicks(const struct stat& status)
{
    // st_mtime holds whole seconds, so two changes within the same second get the same time stamp.
    return uint64_t(SecondsToFileTimeTicks(int64_t(status.st_mtime)));
}

bool CopyPermissions(FileAccessor& source, FileAccessor& target)
{
    struct stat status;
    if (::stat(source.GetEntry().m_Path, &status) != 0)
    {
        source.GetEntry().m_ErrorCode = MapErrnoToFileError(errno);
        return false;
    }
    // The mask keeps the permission, setuid, setgid and sticky bits and drops the file type that
    // st_mode also carries: 0100644 becomes 0644. The error goes to the entry of whichever side
    // failed.
    if (::chmod(target.GetEntry().m_Path, status.st_mode & 07777) != 0)
    {
        target.GetEntry().m_ErrorCode = MapErrnoToFileError(errno);
        return false;
    }
    return true;
}
} // namespace

// Translates errno for an entry. Values without a case of their own, such as ENOSPC or EISDIR,
// become kFileErrorOther. The 0 case matters too: Open passes 0 after success and tests the mapped
// code to form its result.
int MapErrnoToFileError(int error)
{
    switch (error)
    {
    case 0:
        return kFileErrorNone;
    case EPERM:
    case EACCES:
        return kFileErrorAccessDenied;
    case ENOENT:
        return kFileErrorNotFound;
    case EEXIST:
        return kFileErrorAlreadyExists;
    case EXDEV:
        return kFileErrorCrossDevice;
    default:
        return kFileErrorOther;
    }
}

LocalFileSystemPosix::LocalFileSystemPosix() : m_HomeFolder(kMemString) {}

LocalFileSystemPosix::~LocalFileSystemPosix() = default;

bool LocalFileSystemPosix::Open(FilePathEntry& entry, int mode, int)
{
    int fd = OpenRetrying(entry.m_Path, OpenFlagsForMode(mode));
    // Read-write creates the file only when it is missing; any other failure stands.
    if (fd == -1 && mode == kFileModeReadWrite && errno == ENOENT)
        fd = OpenRetrying(entry.m_Path, O_RDWR | O_CREAT | O_TRUNC);
    // errno is saved at once, because the seek and the allocation below may change it.
    const int error = fd == -1 ? errno : 0;
    // O_APPEND alone leaves the position at 0 until the first write. This seek makes Position
    // report the end straight away, for example 500 in a 500-byte file.
    if (fd != -1 && mode == kFileModeAppend)
        SeekRetrying(fd, 0, SEEK_END);

    // A failed open gets a box as well, holding -1, so the caller must still call Close to free
    // it, as IsLocked and Lock do. The pointer already in the entry is overwritten, so an open
    // entry must be closed before it is opened again.
    int* box = static_cast<int*>(KORVA_MALLOC(kMemFile, sizeof(int)));
    *box = fd;
    entry.m_OpenState = box;
    BindEntry(entry);
    entry.m_ErrorCode = MapErrnoToFileError(error);
    return entry.m_ErrorCode == kFileErrorNone;
}

bool LocalFileSystemPosix::ReadAt(FilePathEntry& entry, uint64_t position, uint64_t size, void* buffer, uint64_t& outRead)
{
    outRead = 0;
    // This moves the descriptor's own position and then reads, in two separate steps, so two
    // threads must not do this on one open entry at the same time. If the seek fails, nothing is
    // read and the count stays 0.
    return Seek(entry, position, kFileSeekBegin) && Read(entry, size, buffer, outRead);
}

bool LocalFileSystemPosix::Read(FilePathEntry& entry, uint64_t size, void* buffer, uint64_t& outRead)
{
    outRead = 0;
    int* box = DescriptorBox(entry);
    if (box == nullptr || *box == -1)
        return false;
    ssize_t result;
    errno = 0; // the end of the file sets no error
    do
        result = ::read(*box, buffer, size_t(size));
    while (result == -1 && errno == EINTR);
    // One read may return fewer bytes than asked for and still counts as success, so callers go by
    // outRead.
    if (result > 0)
    {
        outRead = uint64_t(result);
        return true;
    }
    // Both an end of file (0) and a failure (-1) arrive here and return false with a count of 0.
    // kFileErrorNone in the entry then means that no bytes were left or none were asked for.
    entry.m_ErrorCode = MapErrnoToFileError(errno);
    return false;
}

bool LocalFileSystemPosix::WriteAt(FilePathEntry& entry, uint64_t position, uint64_t size, const void* data, uint64_t& outWritten)
{
    outWritten = 0;
    return Seek(entry, position, kFileSeekBegin) && Write(entry, size, data, outWritten);
}

bool LocalFileSystemPosix::Write(FilePathEntry& entry, uint64_t size, const void* data, uint64_t& outWritten)
{
    outWritten = 0;
    int* box = DescriptorBox(entry);
    if (box == nullptr)
        return false;
    ssize_t result;
    do
        result = ::write(*box, data, size_t(size));
    while (result == -1 && errno == EINTR);
    // A partial write is a success, so a caller that needs all bytes out must loop on outWritten,
    // as Copy does. A count of 0 is also true here, unlike in Read. After a failed open the box
    // holds -1, and the write fails with EBADF.
    if (result >= 0)
    {
        outWritten = uint64_t(result);
        return true;
    }
    entry.m_ErrorCode = MapErrnoToFileError(errno);
    return false;
}

bool LocalFileSystemPosix::Close(FilePathEntry& entry)
{
    int* box = DescriptorBox(entry);
    if (box == nullptr)
        return true;
    // The descriptor is taken out and the box freed before the close, so the entry is cleared
    // whatever close returns and a second call stops at the null test.
    const int fd = *box;
    KORVA_FREE(kMemFile, box);
    entry.m_OpenState = nullptr;
    // Returning here keeps the error code that the failed Open stored; the reset below would wipe
    // it.
    if (fd == -1)
        return true;
    entry.m_ErrorCode = kFileErrorNone;
    // Linux releases the descriptor even when close is interrupted, so it is never retried:
    // a retry could close a descriptor another thread has just been given.
    if (::close(fd) == 0 || errno == EINTR)
        return true;
    entry.m_ErrorCode = MapErrnoToFileError(errno);
    return false;
}

bool LocalFileSystemPosix::Seek(FilePathEntry& entry, uint64_t offset, int origin)
{
    int* box = DescriptorBox(entry);
    if (box == nullptr)
        return false;
    // An unknown origin counts as the beginning. The offset is unsigned, yet the cast to off_t
    // restores a negative value: uint64_t(-10) with kFileSeekEnd goes to 10 bytes before the end.
    int whence = origin == kFileSeekCurrent ? SEEK_CUR : origin == kFileSeekEnd ? SEEK_END : SEEK_SET;
    return SeekRetrying(*box, off_t(offset), whence) >= 0;
}

uint64_t LocalFileSystemPosix::Position(FilePathEntry& entry)
{
    int* box = DescriptorBox(entry);
    if (box == nullptr)
        return 0;
    // Moving by 0 from the current place changes nothing and returns the position. UINT64_MAX
    // marks a failed seek, while an entry without a box gives 0.
    off_t position = SeekRetrying(*box, 0, SEEK_CUR);
    return position < 0 ? UINT64_MAX : uint64_t(position);
}

bool LocalFileSystemPosix::Truncate(FilePathEntry& entry, uint64_t size)
{
    int result;
    // Works on the path, so the entry need not be open, and the position of an open descriptor
    // stays where it was. A size beyond the current length extends the file with zero bytes.
    do
        result = ::truncate(entry.m_Path, off_t(size));
    while (result == -1 && errno == EINTR);
    return result == 0;
}

uint64_t LocalFileSystemPosix::Size(FilePathEntry& entry)
{
    struct stat status;
    return ::stat(entry.m_Path, &status) == 0 ? uint64_t(status.st_size) : 0;
}

bool LocalFileSystemPosix::ClaimsPath(const char*)
{
    // Accepts any path, so in a chain the search for a claimant ends at this member and those
    // added earlier are not asked.
    return true;
}

core::string LocalFileSystemPosix::ToAbsolute(const char* path)
{
    if (IsAbsolute(path))
        return core::string(path);
    // The home folder takes the place of the "~" alone: with /home/me as home, "~/a.txt" becomes
    // "/home/me/a.txt".
    if (path != nullptr && path[0] == '~')
    {
        core::string result = GetHomeFolder();
        result.append(path + 1, std::strlen(path + 1));
        return result;
    }
    return JoinPath(FileSystem::GetCurrentDirectory(), core::string(path != nullptr ? path : ""));
}

bool LocalFileSystemPosix::IsAbsolute(const char* path)
{
    return path != nullptr && path[0] == '/';
}

bool LocalFileSystemPosix::GetParent(const char* path, core::string& out)
{
    core::string copy(path);
    for (size_t i = 0; i < copy.size(); ++i)
    {
        if (copy[i] == '\\')
            copy[i] = '/';
    }
    // Slashes at the end are skipped first, so that "a/b/" and "a/b" have the same parent.
    size_t end = copy.size();
    while (end > 0 && copy[end - 1] == '/')
        --end;
    size_t slash = end;
    while (slash > 0 && copy[slash - 1] != '/')
        --slash;
    if (slash == 0)
        return false;
    // The slash itself is left out. For "a/b/", end is 3 and slash is 2, which gives "a". For
    // "/a", slash is 1, which gives an empty string and still true, so callers must expect an
    // empty parent.
    out = copy.substr(0, slash - 1);
    return true;
}

const char* LocalFileSystemPosix::GetLastComponent(const char* path)
{
    // The backslash is tried only when there is no slash, so "a/b\c" gives "b\c". A path that ends
    // in a separator gives an empty component, and one without a separator comes back whole.
    const char* slash = std::strrchr(path, '/');
    if (slash == nullptr)
        slash = std::strrchr(path, '\\');
    return slash != nullptr ? slash + 1 : path;
}

bool LocalFileSystemPosix::IsDirectory(const char* path)
{
    struct stat status;
    // stat follows links, so a link to a folder counts as a folder. Code that must not enter links
    // has to ask IsSymLink as well.
    return ::stat(path, &status) == 0 && S_ISDIR(status.st_mode);
}

bool LocalFileSystemPosix::HasFlag4(FilePathEntry&)
{
    return false;
}

bool LocalFileSystemPosix::IsSymLink(const char* path)
{
    struct stat status;
    // lstat looks at the link itself; stat would describe the target and never show a link.
    return ::lstat(path, &status) == 0 && S_ISLNK(status.st_mode);
}

bool LocalFileSystemPosix::IsReadOnly(FilePathEntry& entry)
{
    struct stat status;
    // Tests the owner's write bit, not whether this process may write. A missing file counts as
    // not read-only.
    return ::lstat(entry.m_Path, &status) == 0 && (status.st_mode & S_IWUSR) == 0;
}

uint64_t LocalFileSystemPosix::GetLastModified(FilePathEntry& entry)
{
    struct stat status;
    return ::stat(entry.m_Path, &status) == 0 ? StatTimeToTicks(status) : 0;
}

bool LocalFileSystemPosix::IsLocked(FilePathEntry& entry)
{
    FileSystem* fileSystem = GetFileSystem();
    core::string absolute = fileSystem != nullptr ? fileSystem->ToAbsolute(entry.m_Path) : core::string(entry.m_Path);
    if (IsDirectoryCreated(absolute))
    {
        dynamic_array<core::string> contents(kMemFile);
        GetFolderContentsAtPath(absolute, 0, contents, kFolderContentsRelativeToCurrentDirectory, core::string());
        // A folder counts as locked as soon as one of its items does, so the loop ends at the
        // first hit.
        for (const core::string& item : contents)
        {
            FilePathEntry itemEntry(item.c_str());
            if (itemEntry.IsLocked())
                return true;
        }
        return false;
    }
    if (!IsFileCreated(absolute))
        return false;

    // The probe works on a copy, so its Open and Close replace the open state and error code of
    // the copy and not those of the caller's entry.
    FilePathEntry copy(entry);
    // A file that exists but cannot be opened for reading is reported as locked, for instance when
    // read permission is missing.
    if (!Open(copy, kFileModeRead, 0))
    {
        Close(copy);
        return true;
    }
    const int fd = *DescriptorBox(copy);
    // An exclusive request fails when another open of the file holds either kind of lock. flock
    // ties a lock to the open and not to the process, so a lock held through the caller's own
    // entry is noticed as well. A lock gained here is just a test and is given back at once.
    const bool locked = FlockRetrying(fd, LOCK_EX | LOCK_NB) != 0;
    if (!locked)
        FlockRetrying(fd, LOCK_UN);
    Close(copy);
    return locked;
}

bool LocalFileSystemPosix::SetFileFlags(const char*, uint32_t, uint32_t)
{
    return true;
}

bool LocalFileSystemPosix::CreateFile(const char* path)
{
    // O_CREAT by itself would also open an existing file and succeed, so existence is asked first.
    if (Exists(path))
        return false;
    int fd = OpenRetrying(path, O_WRONLY | O_CREAT);
    if (fd == -1)
        return false;
    ::close(fd);
    return true;
}

bool LocalFileSystemPosix::CreateDirectory(FilePathEntry& entry)
{
    const bool created = ::mkdir(entry.m_Path, 0755) == 0;
    // errno is read directly after mkdir. A missing parent gives kFileErrorNotFound, and a name
    // already taken gives kFileErrorAlreadyExists.
    entry.m_ErrorCode = created ? kFileErrorNone : MapErrnoToFileError(errno);
    return created;
}

namespace
{
// Removes a folder with everything below it. The walk keeps its paths as strings of any length the
// operating system accepts: a child's path may be longer than an entry holds even when the folder's is not,
// and cutting it would name the folder itself (or another item). Links are removed, never followed.
bool RemoveFolderTree(const core::string& folder)
{
    DIR* directory = ::opendir(folder.c_str());
    if (directory == nullptr)
        return false;
    core::string child(folder);
    if (child.empty() || child[child.size() - 1] != '/')
        child.append("/", 1);
    // One string serves all items: it is cut back to this length and the next name is appended.
    // For folder "/a" the length is 3, giving "/a/b" and then "/a/c".
    const size_t folderLength = child.size();
    bool ok = true;
    while (dirent* item = ::readdir(directory))
    {
        const char* name = item->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        child.resize(folderLength);
        child.append(name, std::strlen(name));
        struct stat status;
        if (::lstat(child.c_str(), &status) != 0)
        {
            ok = false;
            continue;
        }
        // Because lstat filled the status, a link to a folder is not a directory here and goes to
        // unlink.
        const bool removed = S_ISDIR(status.st_mode) ? RemoveFolderTree(child) : ::unlink(child.c_str()) == 0;
        // A failure is remembered but the loop goes on, so one stubborn item does not keep the
        // others from being removed.
        ok = ok && removed;
    }
    ::closedir(directory);
    // rmdir stands first so that it is tried even after a failure; with something left inside, it
    // fails as well.
    return ::rmdir(folder.c_str()) == 0 && ok;
}
} // namespace

bool LocalFileSystemPosix::Delete(const char* path, bool recursive)
{
    if (!IsDirectory(path))
        return ::unlink(path) == 0;
    // IsDirectory follows links, so a link to a folder gets this far. Without this test a
    // recursive delete would empty the folder the link points to.
    const bool isLink = IsSymLink(path);
    if (isLink)
        return ::unlink(path) == 0;
    return recursive ? RemoveFolderTree(core::string(path)) : ::rmdir(path) == 0;
}

bool LocalFileSystemPosix::ResolveSymLinks(const char* path, FilePathEntry& outEntry)
{
    // With a null buffer realpath allocates the result with malloc, which is why plain free
    // releases it. It returns null if some part of the path does not exist.
    char* resolved = ::realpath(path, nullptr);
    if (resolved == nullptr)
        return false;
    outEntry.SetPath(resolved);
    ::free(resolved);
    return true;
}

bool LocalFileSystemPosix::Lock(FilePathEntry& entry, int operation)
{
    if (operation == kFileLockRelease)
    {
        int* box = DescriptorBox(entry);
        if (box == nullptr || FlockRetrying(*box, LOCK_UN) != 0)
            return false;
        // Releasing a lock also closes the entry, even one that was open before it was locked. If
        // the unlock fails, the entry stays open.
        return Close(entry);
    }
    // An open entry is locked through the descriptor it has. Otherwise the file is opened
    // read-write, which creates a missing one, so locking a path where nothing exists leaves an
    // empty file behind.
    if (entry.m_OpenState == nullptr && !Open(entry, kFileModeReadWrite, 1))
    {
        Close(entry);
        return false;
    }
    // Any operation other than shared or release is taken as exclusive.
    const int lockOperation = (operation == kFileLockShared ? LOCK_SH : LOCK_EX) | LOCK_NB;
    if (FlockRetrying(*DescriptorBox(entry), lockOperation) == 0)
        return true;
    // A refused lock closes the entry, even if the caller had opened it. After success it must
    // stay open, since closing the descriptor would give up the lock.
    Close(entry);
    return false;
}

bool LocalFileSystemPosix::SetReadOnly(FilePathEntry& entry, bool readOnly)
{
    struct stat status;
    if (::lstat(entry.m_Path, &status) != 0)
        return false;
    // Read-only clears all three write bits, but the way back restores just the owner's: 0664
    // becomes 0444 and then 0644.
    mode_t mode = readOnly ? (status.st_mode & ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH)) : (status.st_mode | S_IWUSR);
    return ::chmod(entry.m_Path, mode & 07777) == 0;
}

bool LocalFileSystemPosix::Copy(const char* from, const char* to)
{
    FileAccessor source;
    FileAccessor target;
    // The order matters: write mode creates or empties the target, so the source is opened first
    // and a missing source leaves the target untouched.
    if (!source.OpenPath(from, kFileModeRead, 0) || !target.OpenPath(to, kFileModeWrite, 0))
        return false;

    const uint64_t size = source.Size();
    if (size == 0)
        return CopyPermissions(source, target);

    // A 100-byte file gets a 100-byte buffer; a 200000-byte file goes through in at least four
    // reads of up to 65536 bytes.
    const size_t bufferSize = size < kCopyBufferSize ? size_t(size) : kCopyBufferSize;
    char* buffer = static_cast<char*>(KORVA_MALLOC(kMemTempAlloc, bufferSize));
    uint64_t copied = 0;
    bool ok = true;
    while (ok && copied < size)
    {
        uint64_t read = 0;
        ok = source.Read(bufferSize, buffer, read);
        // Every byte read must reach the target: a write that makes no progress fails the copy.
        for (uint64_t written = 0; ok && written < read;)
        {
            uint64_t count = 0;
            // A partial write continues where it stopped: if 40000 of 65536 bytes were taken, the
            // next call starts at buffer + 40000 and asks for 25536.
            ok = target.Write(read - written, buffer + written, count) && count > 0;
            written += count;
        }
        copied += read;
    }
    KORVA_FREE(kMemTempAlloc, buffer);
    // Permissions are copied last and only after all data went over. A failed copy leaves the
    // partly written target in place.
    return ok && CopyPermissions(source, target);
}

bool LocalFileSystemPosix::Move(FilePathEntry& from, const char* to)
{
    // Both paths are made absolute because rename does not understand "~". It replaces an existing
    // target file, and a move to another file system fails with kFileErrorCrossDevice.
    core::string source = ToAbsolute(from.m_Path);
    core::string target = ToAbsolute(to);
    const bool moved = ::rename(source.c_str(), target.c_str()) == 0;
    from.m_ErrorCode = moved ? kFileErrorNone : MapErrnoToFileError(errno);
    return moved;
}

bool LocalFileSystemPosix::ExistsIfFlagClear(const char* path, int flags)
{
    return (flags & 1) == 0 && Exists(path);
}

bool LocalFileSystemPosix::GetUnderlyingFile(const char* path, core::string& outRealPath, uint64_t& outOffset, uint64_t& outSize)
{
    if (!Exists(path))
        return false;
    FilePathEntry entry(path);
    outRealPath = core::string(path);
    // A file on disk is its own underlying file, so its bytes start at offset 0 and span the whole
    // size.
    outOffset = 0;
    outSize = entry.Size();
    return true;
}

bool LocalFileSystemPosix::Enumerate(const char* path, FileEntryInfoArray& out, bool recursive, uint64_t*& byteCounter, int flags)
{
    return EnumerateFolder(core::string(path), out, recursive, byteCounter, flags);
}

bool LocalFileSystemPosix::EnumerateFolder(const core::string& folder, FileEntryInfoArray& out, bool recursive,
                                           uint64_t*& byteCounter, int flags)
{
    DIR* directory = ::opendir(folder.c_str());
    if (directory == nullptr)
        return false;
    core::string working(folder);
    if (working.empty() || working[working.size() - 1] != '/')
        working.append("/", 1);
    const size_t folderLength = working.size();

    bool ok = true;
    bool complete = true;
    while (dirent* item = ::readdir(directory))
    {
        const char* name = item->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        working.resize(folderLength);
        working.append(name, strnlen(name, kMaxEnumeratedNameLength));

        // An item whose status cannot be read (a link to nothing) is listed as a file.
        struct stat linkStatus;
        struct stat status;
        // An item that has gone since the folder was read is skipped and does not make the result
        // false.
        if (::lstat(working.c_str(), &linkStatus) != 0)
            continue;
        const bool isLink = S_ISLNK(linkStatus.st_mode);
        if (::stat(working.c_str(), &status) != 0)
            status = linkStatus;
        // This comes from the followed status, so a link to a folder is entered in a recursive
        // listing, unlike in RemoveFolderTree. The record keeps the link property separately.
        const bool isDirectory = S_ISDIR(status.st_mode);
        const bool isHidden = name[0] == '.';
        // Leaving out a folder also leaves out everything below it, because the recursion comes
        // later in the loop.
        if (IsExcludedFromEnumeration(name, isDirectory, isHidden, flags))
            continue;

        // Size mode makes no records, so it is handled before the length check and counts files
        // whose paths are too long to list. The results of subfolders are ignored: one that cannot
        // be opened adds nothing and the count goes on.
        if (flags & kEnumerateSizeOnly)
        {
            if (S_ISREG(status.st_mode) && byteCounter != nullptr)
                *byteCounter += uint64_t(status.st_size);
            else if (isDirectory && recursive)
                EnumerateFolder(working, out, recursive, byteCounter, flags);
            continue;
        }

        // A record never holds a cut path (it would name another item): an item whose path does not fit is
        // left out and the enumeration answers false.
        if (working.size() > size_t(kFilePathMaxLength))
        {
            complete = false;
            continue;
        }
        FileEntryInfo& info = out.push_back();
        std::memcpy(info.path, working.c_str(), working.size());
        info.path[working.size()] = '\0';
        info.lastModified = StatTimeToTicks(status);
        info.isDirectory = isDirectory;
        info.isSymLink = isLink;
        info.isHidden = isHidden;
        // A false from below, whether the subfolder could not be opened or had to leave an item
        // out, ends this level at once. Records added so far stay in the array, so a false result
        // can come with a partial list.
        if (isDirectory && recursive && !EnumerateFolder(working, out, recursive, byteCounter, flags))
        {
            ok = false;
            break;
        }
    }
    ::closedir(directory);
    return ok && complete;
}

bool LocalFileSystemPosix::Touch(const char* path)
{
    // Null times set both access and modification time to now. A missing file is not created and
    // gives false.
    return ::utimensat(AT_FDCWD, path, nullptr, 0) == 0;
}

bool LocalFileSystemPosix::Exists(const char* path)
{
    // access follows links, so a link to nothing does not exist here although IsSymLink answers
    // true for it.
    return ::access(path, F_OK) == 0;
}

bool LocalFileSystemPosix::CanMakeAbsolute(const char*)
{
    return true;
}

core::string LocalFileSystemPosix::ToLocalPath(const char* path)
{
    return core::string(path);
}

core::string LocalFileSystemPosix::GetApplicationPath()
{
    return core::string();
}

core::string LocalFileSystemPosix::GetApplicationContentsPath()
{
    return GetPathParent(GetApplicationPath());
}

core::string LocalFileSystemPosix::GetManagedPath()
{
    // This path rests on GetDataPath, which rests on the parent of GetApplicationPath, so a change
    // to that last one moves all of them.
    return JoinPath(GetDataPath(), core::string("Managed"));
}

core::string LocalFileSystemPosix::GetDataPath()
{
    return JoinPath(GetApplicationContentsPath(), core::string("Data"));
}

core::string LocalFileSystemPosix::GetApplicationFolder()
{
    return GetApplicationPath();
}

core::string LocalFileSystemPosix::GetCachesPath()
{
    core::string library = GetUserLibraryPath();
    // Without a home there is no base to join to, and going on would create the folder somewhere
    // else.
    if (library.empty())
        return core::string();
    core::string caches = JoinPath(library, core::string("Caches"));
    CreateDirectoryWithLog(caches);
    return caches;
}

core::string LocalFileSystemPosix::GetUserLibraryPath()
{
    return GetUserConfigPath();
}

core::string LocalFileSystemPosix::GetUserConfigPath()
{
    const char* home = ::getenv("HOME");
    core::string path(home != nullptr ? home : "");
    if (path.empty())
        return path;
    path = JoinPath(path, core::string(".config/korva3d"));
    // The folder is made on first use, open to its owner alone. mkdir creates one level, so
    // ".config" must exist already; the path is returned whether or not the folder could be made.
    if (!IsDirectory(path.c_str()))
    {
        PrintConsole("Creating user config folder: %s\n", path.c_str());
        ::mkdir(path.c_str(), 0700);
    }
    return path;
}

core::string LocalFileSystemPosix::GetLastErrorText()
{
    return core::string();
}

bool LocalFileSystemPosix::GetFreeSpace(const char* path, uint64_t& outBytes)
{
    struct statvfs stats;
    if (::statvfs(path, &stats) != 0)
    {
        PrintConsole("statvfs failed with errno=%d; path was %s\n", errno, path);
        return false;
    }
    // f_bavail counts the blocks open to ordinary users, in units of f_frsize. Both are widened
    // before multiplying, since 2000000 blocks of 4096 bytes make 8192000000, more than 32 bits
    // hold. On failure outBytes is left as it was.
    outBytes = uint64_t(stats.f_bavail) * uint64_t(stats.f_frsize);
    return true;
}

core::string LocalFileSystemPosix::GetHomeFolder()
{
    // The lock covers the lookup and the copy made for the return value, so no thread reads the
    // string while another fills it.
    Mutex::ScopedLock lock(m_HomeFolderMutex);
    // Only a non-empty result is kept: if no folder is found, the next call tries again. Once it
    // is filled, later changes to HOME have no effect.
    if (m_HomeFolder.empty())
    {
        if (const char* home = ::getenv("HOME"))
        {
            m_HomeFolder = core::string(home);
        }
        else
        {
            struct passwd record;
            struct passwd* found = nullptr;
            char buffer[4096];
            // getpwuid_r returns 0 even when the user has no record and then sets found to null,
            // so both are tested. pw_dir points into the local buffer and must be copied before
            // the function ends.
            if (::getpwuid_r(::getuid(), &record, buffer, sizeof(buffer), &found) == 0 && found != nullptr &&
                found->pw_dir != nullptr)
                m_HomeFolder = core::string(found->pw_dir);
        }
    }
    return m_HomeFolder;
}
