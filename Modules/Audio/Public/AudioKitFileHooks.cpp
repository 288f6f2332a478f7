// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Modules/Audio/Public/AudioKitFileHooks.h"

#include <new>

#include "Platform/AudioKit/KitSystem.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/File/FileAccessor.h"
#include "Runtime/File/FileSystemTypes.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/FileUtilities.h"

// Lets the kit read sounds through FileAccessor objects. A successful open hands the accessor to
// the kit as the handle; reads and seeks work on that accessor, and close deletes it. Between open
// and close the handle is the only reference kept here, so each one must be closed exactly once
// and not used afterwards.
audiokit::Result AudioKitOpenFile(const char* name, int, unsigned* outFileSize, void** outHandle, void** outUserData)
{
    *outHandle = nullptr;
    *outUserData = nullptr;
    FileAccessor* accessor = KORVA_NEW(FileAccessor, kMemAudio)();
    if (accessor == nullptr)
        return audiokit::kErrMemory;
    // A null name is treated as an empty one.
    const core::string path = MakeAbsolutePath(core::string(name != nullptr ? name : ""));
    if (!accessor->OpenPath(path.c_str(), kFileModeRead, 0))
    {
        // The handle is still null on this path, so the kit has nothing to close and the accessor
        // must be deleted here.
        KORVA_DELETE(accessor, kMemAudio);
        return audiokit::kErrFileNotFound;
    }
    const uint64_t size = accessor->Size();
    // The kit addresses files with 32-bit sizes; a larger payload cannot be a clip of this engine.
    if (size > 0xFFFFFFFFu)
    {
        accessor->Close();
        KORVA_DELETE(accessor, kMemAudio);
        return audiokit::kErrFileBad;
    }
    *outFileSize = static_cast<unsigned>(size);
    *outHandle = accessor;
    return audiokit::kOK;
}

audiokit::Result AudioKitCloseFile(void* handle, void*)
{
    if (handle == nullptr)
        return audiokit::kErrFileBad;
    FileAccessor* accessor = static_cast<FileAccessor*>(handle);
    // The accessor is deleted even when closing fails, so the handle is gone whichever result is
    // returned.
    const bool closed = accessor->Close();
    KORVA_DELETE(accessor, kMemAudio);
    return closed ? audiokit::kOK : audiokit::kErrFileBad;
}

audiokit::Result AudioKitReadFile(void* handle, void* buffer, unsigned size, unsigned* outRead, void*)
{
    if (handle == nullptr)
        return audiokit::kErrInitialization;
    uint64_t read = 0;
    if (!static_cast<FileAccessor*>(handle)->Read(size, buffer, read))
        return audiokit::kErrFileBad;
    *outRead = static_cast<unsigned>(read);
    // A short read still delivers its bytes: asking for 4096 with 1000 left reports 1000 and
    // kErrFileEOF.
    return read < size ? audiokit::kErrFileEOF : audiokit::kOK;
}

audiokit::Result AudioKitSeekFile(void* handle, unsigned position, void*)
{
    if (handle == nullptr)
        return audiokit::kErrInitialization;
    return static_cast<FileAccessor*>(handle)->Seek(position, kFileSeekBegin) ? audiokit::kOK : audiokit::kErrFileBad;
}

int InstallAudioKitFileHooks(audiokit::System& system)
{
    return system.SetFileSystem(&AudioKitOpenFile, &AudioKitCloseFile, &AudioKitReadFile, &AudioKitSeekFile);
}
