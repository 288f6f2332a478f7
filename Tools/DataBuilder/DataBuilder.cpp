// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Tools/DataBuilder/DataBuilder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/SerializedFile/SerializedAssetFileWriter.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Tools/DataBuilder/GlobalManagerEntries.h"

namespace
{
// Writes all of `size` bytes, retrying short and interrupted writes.
bool WriteAll(int descriptor, const uint8_t* bytes, size_t size)
{
    while (size > 0)
    {
        const ssize_t written = ::write(descriptor, bytes, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

// Creates the folder and its parents; an existing folder is fine.
bool CreateFolder(const core::string& path)
{
    std::error_code error;
    std::filesystem::create_directories(path.c_str(), error);
    KORVA_FAIL_COND_V(error || !std::filesystem::is_directory(path.c_str()), false, "Cannot create the folder '%s': %s",
                      path.c_str(), error ? error.message().c_str() : "a file is in its place");
    return true;
}
} // namespace

bool SerializeGlobalGameManagers(dynamic_array<uint8_t>& out)
{
    SerializedAssetFileWriter writer(kMemSerialization);
    writer.SetBigEndian(false);
    writer.SetHasTypeTrees(true);
    for (const GlobalManagerEntry& entry : GetGlobalManagerEntries())
    {
        Object* manager = entry.create();
        KORVA_FAIL_COND_V(manager == nullptr, false, "The manager of slot %d could not be created", entry.slot);
        const bool added = writer.AddObject(entry.slot + 1, *manager);
        DeleteObjectInstance(manager);
        if (!added)
            return false;
    }
    return writer.Write(out);
}

bool WriteFileAtomically(const core::string& path, const void* data, size_t size)
{
    // A unique name beside the target: the rename stays inside one file system and so replaces atomically.
    core::string temporary = path + ".XXXXXX";
    const int descriptor = ::mkstemp(temporary.begin());
    KORVA_FAIL_COND_V(descriptor < 0, false, "Cannot create a file beside '%s': %s", path.c_str(), std::strerror(errno));

    bool ok = WriteAll(descriptor, static_cast<const uint8_t*>(data), size);
    int error = ok ? 0 : errno;
    if (ok && ::fsync(descriptor) != 0)
    {
        ok = false;
        error = errno;
    }
    if (::close(descriptor) != 0 && ok)
    {
        ok = false;
        error = errno;
    }
    // mkstemp creates the file for the owner only; the data is for every reader.
    if (ok && ::chmod(temporary.c_str(), 0644) != 0)
    {
        ok = false;
        error = errno;
    }
    if (ok && ::rename(temporary.c_str(), path.c_str()) != 0)
    {
        ok = false;
        error = errno;
    }
    if (!ok)
    {
        ::unlink(temporary.c_str());
        KORVA_ERROR("Cannot write '%s': %s", path.c_str(), std::strerror(error));
    }
    return ok;
}

bool BuildPlayerData(const char* bundleFolder)
{
    const core::string dataFolder = JoinPath(bundleFolder, "Data");
    if (!CreateFolder(dataFolder))
        return false;

    dynamic_array<uint8_t> managers(kMemSerialization);
    if (!SerializeGlobalGameManagers(managers))
    {
        KORVA_ERROR("The global managers could not be serialized");
        return false;
    }
    if (!WriteFileAtomically(JoinPath(dataFolder, "globalgamemanagers"), managers.data(), managers.size()))
        return false;
    return WriteFileAtomically(JoinPath(dataFolder, "boot.config"), kBootConfigText, std::strlen(kBootConfigText));
}
