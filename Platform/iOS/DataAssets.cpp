// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Platform/iOS/DataAssets.h"

#include <fstream>
#include <iterator>
#include <mutex>

namespace
{
std::mutex s_FolderLock;
std::string s_DataAssetsFolder;

bool IsPlainFileName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}
} // namespace

void SetDataAssetFolder(const std::string& folder)
{
    std::lock_guard<std::mutex> lock(s_FolderLock);
    s_DataAssetsFolder = folder;
}

std::string GetDataAssetFolder()
{
    std::lock_guard<std::mutex> lock(s_FolderLock);
    return s_DataAssetsFolder;
}

DataAssetBytes LoadDataAsset(const std::string& name)
{
    const std::string folder = GetDataAssetFolder();
    if (folder.empty() || !IsPlainFileName(name))
        return nullptr;
    std::ifstream file(folder + "/" + name, std::ios::binary);
    if (!file)
        return nullptr;
    auto bytes = std::make_shared<std::vector<uint8_t>>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    if (file.bad())
        return nullptr;
    return bytes;
}
