// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The audio kit reads named sounds through the engine's file system: these hooks open, read, seek and close a
// FileAccessor per file, so clip payloads inside archives and the player's data folder are found as every other
// engine file is. The audio manager installs them when it creates the kit system. Any thread (one accessor per
// open file).
#pragma once

namespace audiokit
{
class System;
}

/// Installs the four file hooks on the kit system. Returns the kit result.
int InstallAudioKitFileHooks(audiokit::System& system);
