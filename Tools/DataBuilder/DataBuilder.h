// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// korva-build-data's work: the bundle folder the player starts from, its "Data" folder written through the
// engine's own serialization so that the player reads exactly what the engine writes. The runtime (memory
// manager, object model, registered classes) must be started first. Main thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/Utilities/StringFwd.h"

// The start-up options "boot.config" carries: the debugger prompts, off.
inline constexpr char kBootConfigText[] = "wait-for-native-debugger=0\nwait-for-managed-debugger=0\n";

struct SceneDescription;

/// Creates `bundleFolder` and its "Data" folder when missing and writes "Data/globalgamemanagers", its
/// "globalgamemanagers.assets", "levelN" and "sharedassetsN.assets" for each scene of GetGameScenes, and
/// "Data/boot.config". False, with the reason logged, on the first failure; a file is replaced only when its new
/// content was written completely.
bool BuildPlayerData(const char* bundleFolder);

/// The global managers file in `out`: every manager of GetGlobalManagerEntries under local ID slot + 1,
/// little-endian with type trees. The managers live only while they are written. False (logged) on failure.
bool SerializeGlobalGameManagers(dynamic_array<uint8_t>& out);

/// The level file of `scene`: each game object, then its components, under local IDs from 1, little-endian with
/// type trees. The objects live only while they are written. False with the reason in `error` (an unknown
/// component class, a component the object refuses).
bool SerializeScene(const SceneDescription& scene, dynamic_array<uint8_t>& out, core::string& error);
/// The same, with the payloads of the scene's generated clips ("tone" lines) in `outSounds`, which their clips
/// name as `soundFileName` (the file the caller writes them to); the clips come right after the script assets.
/// False also for a tone on an object without an AudioSource.
bool SerializeScene(const SceneDescription& scene, const char* soundFileName, dynamic_array<uint8_t>& out,
                    dynamic_array<uint8_t>& outSounds, core::string& error);
/// A file holding an empty PreloadData under local ID 1 (the global managers' assets, a scene's shared assets).
bool SerializePreloadDataFile(dynamic_array<uint8_t>& out);
/// Writes the bytes into a new file beside `path`, flushes it to storage and renames it over `path`. False, with
/// the reason logged and no new file left behind, when any step fails.
bool WriteFileAtomically(const core::string& path, const void* data, size_t size);
