// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The audio kit reads named sounds through the engine's file system: these hooks open, read, seek and close a
// FileAccessor per file, so clip payloads inside archives and the player's data folder are found as every other
// engine file is. The audio manager installs them when it creates the kit system. Any thread (one accessor per
// open file).
#pragma once

#include "Platform/AudioKit/KitTypes.h"

namespace audiokit
{
class System;
}

/// Installs the four file hooks on the kit system. Returns the kit result.
int InstallAudioKitFileHooks(audiokit::System& system);

// The hooks. Open: 23 for a file that cannot be opened. Read: the bytes read, and 22 when fewer than asked were
// there. Read and seek answer 33 without a handle.
audiokit::Result AudioKitOpenFile(const char* name, int unicode, unsigned* outFileSize, void** outHandle, void** outUserData);
audiokit::Result AudioKitCloseFile(void* handle, void* userData);
audiokit::Result AudioKitReadFile(void* handle, void* buffer, unsigned size, unsigned* outRead, void* userData);
audiokit::Result AudioKitSeekFile(void* handle, unsigned position, void* userData);
