// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The three folders the engine derives from the application shell. Any thread.
#pragma once

#include "Runtime/Utilities/StringFwd.h"

/// The application's "Data" folder (backs the scripting property Application.dataPath).
core::string GetDataFolder();
/// The shell's documents folder, created with missing parents when absent; empty when the shell
/// gives none or it cannot be created.
core::string GetDocumentsFolder();
/// The shell's caches folder, under the same rules as GetDocumentsFolder.
core::string GetCachesFolder();
