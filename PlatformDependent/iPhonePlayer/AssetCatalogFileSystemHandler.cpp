// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "PlatformDependent/iPhonePlayer/AssetCatalogFileSystemHandler.h"

#include <algorithm>
#include <cstring>

#include "Platform/iOS/DataAssets.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/File/FilePathEntry.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"

namespace
{
// What an open entry holds: the asset's bytes (kept alive while open) and the read position.
struct OpenAsset
{
    DataAssetBytes data;
    uint64_t length = 0;
    // Seek keeps this within the length, but ReadAt may leave it beyond the end; Read then yields
    // 0 bytes.
    uint64_t position = 0;
};

OpenAsset* OpenStateOf(FilePathEntry& entry)
{
    // A null m_OpenState means the entry is not open, which is what the callers test for.
    return static_cast<OpenAsset*>(entry.m_OpenState);
}

// The data asset a path names. A platform that offers no data assets at all (no folder of them) says so on the
// console at each lookup, with the name looked for, and finds nothing.
DataAssetBytes FindAsset(const core::string& name)
{
    if (GetDataAssetFolder().empty())
    {
        PrintConsole("Asset catalog file system is available since iOS9 (path: \"%s\")", name.c_str());
        return nullptr;
    }
    return LoadDataAsset(name.c_str());
}

bool NotSupported(FilePathEntry& entry)
{
    entry.m_ErrorCode = kFileErrorNotSupported;
    return false;
}
} // namespace

AssetCatalogFileSystemHandler::AssetCatalogFileSystemHandler(const char* root) : m_Root(root, kMemFile) {}

core::string AssetCatalogFileSystemHandler::AssetNameOf(const char* path) const
{
    size_t i = 0;
    // With the root "res:", both "res:icon" and "res:/icon" give "icon", and "res:/ui/icon" gives
    // "ui/icon", as only slashes directly after the prefix are skipped. The path need not hold the
    // whole root: "icon" shares no prefix and comes back unchanged.
    while (path[i] != '\0' && i < m_Root.size() && path[i] == m_Root[i])
        ++i;
    while (path[i] == '/')
        ++i;
    return core::string(path + i, kMemTempAlloc);
}

bool AssetCatalogFileSystemHandler::Open(FilePathEntry& entry, int mode, int)
{
    if (mode != 0)
        return false;
    DataAssetBytes data = FindAsset(AssetNameOf(entry.m_Path));
    if (data == nullptr)
        return false;
    OpenAsset* state = KORVA_NEW(OpenAsset, kMemFile)();
    // The length has to be taken before the move, which leaves data empty.
    state->length = data->size();
    state->data = std::move(data);
    BindEntry(entry);
    // The entry owns the state from here until Close deletes it. A refused mode or an unknown
    // asset returns earlier and leaves m_OpenState as it was.
    entry.m_OpenState = state;
    return true;
}

bool AssetCatalogFileSystemHandler::ReadAt(FilePathEntry& entry, uint64_t position, uint64_t size, void* buffer,
                                           uint64_t& outRead)
{
    outRead = 0;
    OpenAsset* state = OpenStateOf(entry);
    if (state == nullptr || state->data == nullptr)
        return false;
    uint64_t count = 0;
    // The test keeps length - position from wrapping. For a length of 100, reading 20 bytes at 90
    // copies 10; reading at 100 or beyond copies none and still succeeds.
    if (position <= state->length)
    {
        count = std::min(size, state->length - position);
        if (count > 0)
            std::memcpy(buffer, state->data->data() + position, count);
    }
    outRead = count;
    // ReadAt moves the same position that Read uses, so a Read after a ReadAt continues where that
    // one ended.
    state->position = position + count;
    return true;
}

bool AssetCatalogFileSystemHandler::Read(FilePathEntry& entry, uint64_t size, void* buffer, uint64_t& outRead)
{
    OpenAsset* state = OpenStateOf(entry);
    if (state == nullptr)
    {
        outRead = 0;
        return false;
    }
    // No step forward is needed here, because ReadAt stores the new position itself.
    return ReadAt(entry, state->position, size, buffer, outRead);
}

bool AssetCatalogFileSystemHandler::WriteAt(FilePathEntry&, uint64_t, uint64_t, const void*, uint64_t& outWritten)
{
    // Writes are refused, but the count is still set so the caller never reads an unset value.
    outWritten = 0;
    return false;
}

bool AssetCatalogFileSystemHandler::Write(FilePathEntry&, uint64_t, const void*, uint64_t& outWritten)
{
    outWritten = 0;
    return false;
}

bool AssetCatalogFileSystemHandler::Truncate(FilePathEntry&, uint64_t)
{
    return false;
}

bool AssetCatalogFileSystemHandler::Close(FilePathEntry& entry)
{
    OpenAsset* state = OpenStateOf(entry);
    if (state == nullptr)
        return false;
    KORVA_DELETE(state, kMemFile);
    // Clearing the pointer makes a second Close return false and later reads fail instead of using
    // the deleted state.
    entry.m_OpenState = nullptr;
    entry.m_ErrorCode = kFileErrorNone;
    return true;
}

bool AssetCatalogFileSystemHandler::Seek(FilePathEntry& entry, uint64_t offset, int origin)
{
    OpenAsset* state = OpenStateOf(entry);
    if (state == nullptr || state->data == nullptr)
        return false;
    uint64_t target = 0;
    // With length 100 and position 40, an offset of 10 leads to 10 from origin 1, to 50 from
    // origin 2 and to 90 from origin 3. A target of exactly 100 is allowed; 101 is refused and the
    // position stays at 40.
    switch (origin)
    {
    case 1:
        target = offset;
        break;
    case 2:
        target = state->position + offset;
        break;
    case 3:
        if (offset > state->length)
            return false;
        target = state->length - offset;
        break;
    default:
        state->position = 0;
        return true;
    }
    if (target > state->length)
        return false;
    state->position = target;
    return true;
}

uint64_t AssetCatalogFileSystemHandler::Position(FilePathEntry& entry)
{
    const OpenAsset* state = OpenStateOf(entry);
    return state == nullptr ? 0 : state->position;
}

uint64_t AssetCatalogFileSystemHandler::Size(FilePathEntry& entry)
{
    if (const OpenAsset* state = OpenStateOf(entry))
        return state->length;
    // Without an open state the asset is loaded just to be measured, and this reference to its
    // bytes is dropped on return. Callers that need the size often do better with an open entry.
    DataAssetBytes data = FindAsset(AssetNameOf(entry.m_Path));
    return data == nullptr ? 0 : data->size();
}

bool AssetCatalogFileSystemHandler::ClaimsPath(const char* path)
{
    // Only the prefix is compared, so a path under the root is claimed even when no such asset
    // exists; Open and Exists find that out.
    return std::strncmp(path, m_Root.c_str(), m_Root.size()) == 0;
}

bool AssetCatalogFileSystemHandler::IsAbsolute(const char* path)
{
    return ClaimsPath(path);
}

core::string AssetCatalogFileSystemHandler::ToAbsolute(const char* path)
{
    // A slash between root and name does no harm, since AssetNameOf skips it.
    return JoinPath(m_Root, path);
}

bool AssetCatalogFileSystemHandler::IsDirectory(const char*)
{
    return false;
}

bool AssetCatalogFileSystemHandler::IsSymLink(const char*)
{
    return false;
}

bool AssetCatalogFileSystemHandler::ResolveSymLinks(const char*, FilePathEntry& outEntry)
{
    // Besides returning false, this records an error code in the entry, which the other refused
    // operations here do not.
    return NotSupported(outEntry);
}

bool AssetCatalogFileSystemHandler::Copy(const char*, const char*)
{
    return false;
}

bool AssetCatalogFileSystemHandler::ExistsIfFlagClear(const char*, int)
{
    return false;
}

bool AssetCatalogFileSystemHandler::GetUnderlyingFile(const char*, core::string&, uint64_t&, uint64_t&)
{
    // Asset bytes are served from memory, so no real path is offered; the three outputs are left
    // untouched.
    return false;
}

bool AssetCatalogFileSystemHandler::Touch(const char*)
{
    return false;
}

bool AssetCatalogFileSystemHandler::Lock(FilePathEntry&, int)
{
    return true;
}

bool AssetCatalogFileSystemHandler::Exists(const char* path)
{
    // This goes through the same lookup as Open, so it loads the asset to answer.
    return FindAsset(AssetNameOf(path)) != nullptr;
}
