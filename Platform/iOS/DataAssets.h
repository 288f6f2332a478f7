// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The application's data assets (the named byte blobs an asset catalog carries): on Linux, the files of one
// folder of the bundle ("DataAssets" beside "Data"), each file one asset named after it. A name that is not a
// plain file name (empty, ".", "..", or holding "/") names no asset, so a lookup never leaves the folder.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using DataAssetBytes = std::shared_ptr<const std::vector<uint8_t>>;

/// Where the data assets are looked up; empty (the default) finds none. Any thread.
void SetDataAssetFolder(const std::string& folder);
std::string GetDataAssetFolder();
/// The bytes of the named asset, read whole; null when there is no such asset. Any thread.
DataAssetBytes LoadDataAsset(const std::string& name);
