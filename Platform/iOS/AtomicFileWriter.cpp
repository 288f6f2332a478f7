// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Platform/iOS/AtomicFileWriter.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
bool AtomicWriteAll(int descriptor, const std::string& data)
{
    size_t written = 0;
    while (written < data.size())
    {
        const ssize_t count = ::write(descriptor, data.data() + written, data.size() - written);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return false;
        written += size_t(count);
    }
    return true;
}

// Creates the folder and its missing parents; true when it exists afterwards.
bool AtomicMakeFolders(const std::string& path)
{
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
    {
        const std::string parent = path.substr(0, slash);
        if (::mkdir(parent.c_str(), 0755) != 0 && errno != EEXIST)
            return false;
    }
    struct stat info;
    return (::mkdir(path.c_str(), 0755) == 0 || errno == EEXIST) && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}
} // namespace

bool WriteFileAtomically(const std::string& path, const std::string& data, std::string& error)
{
    const size_t slash = path.rfind('/');
    const std::string folder = slash != std::string::npos ? path.substr(0, slash) : std::string();
    if (!folder.empty() && !AtomicMakeFolders(folder))
    {
        error = "cannot create the folder '" + folder + "': " + std::strerror(errno);
        return false;
    }
    const std::string temporaryPath = path + ".tmp";
    const int descriptor = ::open(temporaryPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (descriptor < 0)
    {
        error = "cannot write '" + temporaryPath + "': " + std::strerror(errno);
        return false;
    }
    const bool written = AtomicWriteAll(descriptor, data) && ::fsync(descriptor) == 0;
    const int writeError = errno;
    const bool closed = ::close(descriptor) == 0;
    if (!written || !closed || std::rename(temporaryPath.c_str(), path.c_str()) != 0)
    {
        error = "cannot write '" + path + "': " + std::strerror(written ? errno : writeError);
        ::unlink(temporaryPath.c_str());
        return false;
    }
    return true;
}
