// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The application folders the shell reports, laid out on Linux the way the device lays out an
// application: the bundle (holding "Data") and, under the player's output folder, "Documents",
// "Library" and "Library/Caches". The output folder is set by the player from its command line;
// until then it is "PlayerOutput" under the working directory. Any thread.
#pragma once

#include "Runtime/Utilities/StringFwd.h"

/// The application bundle: the folder set by SetAppBundlePath, else the executable's folder.
core::string GetAppBundlePath();
/// Overrides the bundle folder (the player's data option); an empty path restores the default.
void SetAppBundlePath(const char* path);

/// Root of the documents, library and caches folders; never empty.
core::string GetPlayerOutputFolder();
/// Sets the root; an empty path restores the default. The folders are not created here.
void SetPlayerOutputFolder(const char* path);

/// "<output>/Documents".
core::string GetAppDocumentsPath();
/// "<output>/Library".
core::string GetAppLibraryPath();
/// "<output>/Library/Caches".
core::string GetAppCachesPath();

/// Sets (or removes) the one-byte attribute that keeps a file out of device backups; true on success.
bool SetExcludedFromBackup(const char* path, bool excluded);
