// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Utilities/SmallInputFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

bool OpenSmallInputFile(const char* path, size_t maxBytes, SmallInputFile* out)
{
    *out = SmallInputFile();
    // Non-blocking, so that opening a pipe returns at once instead of waiting for a writer; the type is then read
    // from the open descriptor, which no rename between a check and the open can change.
    const int descriptor = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
    {
        out->missing = errno == ENOENT;
        std::snprintf(out->reason, sizeof(out->reason), "cannot be read: %s", std::strerror(errno));
        return false;
    }
    struct stat status;
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode))
    {
        ::close(descriptor);
        std::snprintf(out->reason, sizeof(out->reason), "is not a regular file");
        return false;
    }
    if (static_cast<unsigned long long>(status.st_size) > maxBytes)
    {
        ::close(descriptor);
        std::snprintf(out->reason, sizeof(out->reason), "is too large (%lld bytes, at most %zu)",
                      static_cast<long long>(status.st_size), maxBytes);
        return false;
    }
    std::FILE* file = ::fdopen(descriptor, "rb");
    if (file == nullptr)
    {
        std::snprintf(out->reason, sizeof(out->reason), "cannot be read: %s", std::strerror(errno));
        ::close(descriptor);
        return false;
    }
    out->file = file;
    out->size = static_cast<size_t>(status.st_size);
    return true;
}

bool ReadSmallInputFile(const std::string& path, size_t maxBytes, std::string* outText, std::string* outError)
{
    SmallInputFile input;
    if (!OpenSmallInputFile(path.c_str(), maxBytes, &input))
    {
        *outError = "'" + path + "' " + input.reason;
        return false;
    }
    std::string text(input.size, '\0');
    const size_t read = std::fread(text.data(), 1, text.size(), input.file);
    const bool failed = std::ferror(input.file) != 0;
    std::fclose(input.file);
    if (failed)
    {
        *outError = "'" + path + "' cannot be read";
        return false;
    }
    // A file that shrank while it was read ends where the read did.
    text.resize(read);
    *outText = std::move(text);
    return true;
}
