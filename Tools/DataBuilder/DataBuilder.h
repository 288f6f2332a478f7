// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// korva-build-data's work: the bundle folder the player starts from, its "Data" folder written through the
// engine's own serialization so that the player reads exactly what the engine writes. The runtime (memory
// manager, object model, registered classes) must be started first. Main thread.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <cstddef>
#include <cstdint>

#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/Utilities/StringFwd.h"

// The start-up options "boot.config" carries: the debugger prompts, off.
inline constexpr char kBootConfigText[] = "wait-for-native-debugger=0\nwait-for-managed-debugger=0\n";

class GameObject;
class Object;
class SerializedAssetFileWriter;
class Shader;
struct SceneDescription;

/// Creates `bundleFolder` and its "Data" folder when missing and writes "Data/globalgamemanagers", its
/// "globalgamemanagers.assets", "levelN" and "sharedassetsN.assets" for each scene of GetGameScenes, the scenes'
/// generated sounds in "shared.sounds", and
/// "Data/boot.config" and "Data/korva default resources". False, with the reason logged, on the first failure; a file is replaced
/// only when its new content was written completely.
bool BuildPlayerData(const char* bundleFolder);

/// The assets and bakes of scenes beyond the game's (the check scenes, Tests/CheckScenes), which the builder makes
/// through these once the program that writes those scenes installs them.
struct SceneAssetMakers
{
    /// Whether these make the content of the described asset `name` (of the type `asset` has).
    bool (*makes)(const Object& asset, const std::string& name);
    /// Gives such an asset its content; false when that fails.
    bool (*fill)(Object& asset, const std::string& name);
    /// Adds such a shader with its programs to `writer` under `localID`; false when that fails.
    bool (*addShader)(SerializedAssetFileWriter& writer, int64_t localID, Shader& shader);
    /// Bakes what a finished scene's objects need, after the builder's own bakes; false with `error` on failure.
    bool (*bakeScene)(const dynamic_array<GameObject*>& objects, dynamic_array<Object*>& assets, std::string& error);
};
/// Installs the makers the scenes' assets are made with beside the builder's own (null: none). Before the first
/// scene is serialized.
void SetSceneAssetMakers(const SceneAssetMakers* makers);

/// The name of the file that holds the objects scripts load by path, in the Data folder.
inline constexpr char kResourcesFileName[] = "resources.assets";
/// The name of the file that holds the payloads of every scene's generated clips, in the Data folder.
inline constexpr char kSharedSoundsFileName[] = "shared.sounds";

/// One object written into the resources file: the path scripts load it by, its local ID there, and the local IDs
/// of the other objects of the file, which load with it (a load reads the script assets among them first, then
/// the rest, then the object).
struct BuiltResource
{
    std::string path;
    int64_t localID = 0;
    std::vector<int64_t> dependencies;
};

/// The global managers file in `out`: every manager of GetGlobalManagerEntries under local ID slot + 1,
/// little-endian with type trees; the resource manager lists `resources` (objects of the resources file). The
/// managers live only while they are written. False (logged) on failure.
bool SerializeGlobalGameManagers(dynamic_array<uint8_t>& out, const std::vector<BuiltResource>& resources = {});

/// The level file of `scene`: each game object, then its components, under local IDs from 1, little-endian with
/// type trees. The objects live only while they are written. False with the reason in `error` (an unknown
/// component class, a component the object refuses).
/// `localIDs`, when given, receives the local ID of every described game object and asset by name, and
/// `objectCount` the number of objects written.
bool SerializeScene(const SceneDescription& scene, dynamic_array<uint8_t>& out, core::string& error,
                    std::map<std::string, int64_t>* localIDs = nullptr, int64_t* objectCount = nullptr);
/// The same, with the payloads of the scene's generated clips ("tone" lines) in `outSounds`, which their clips
/// name as `soundFileName` (the file the caller writes them to); the clips come right after the script assets.
/// False also for a tone on an object without an AudioSource.
bool SerializeScene(const SceneDescription& scene, const char* soundFileName, dynamic_array<uint8_t>& out,
                    dynamic_array<uint8_t>& outSounds, core::string& error, std::map<std::string, int64_t>* localIDs = nullptr,
                    int64_t* objectCount = nullptr);
/// The payloads of generated clips ("tone" lines) gathered for several scenes into one file: every clip names
/// `fileName` (the file the caller writes `bytes` to), and clips of equal tones share one payload.
struct SceneSoundBank
{
    std::string fileName;
    dynamic_array<uint8_t> bytes = dynamic_array<uint8_t>(kMemSerialization);
    std::map<std::pair<float, float>, std::pair<uint64_t, uint64_t>> tones; // (frequency, seconds) -> (offset, size)
};
/// The same, the payloads of the scene's clips added to `sounds` (those of tones it holds already reused).
bool SerializeScene(const SceneDescription& scene, SceneSoundBank& sounds, dynamic_array<uint8_t>& out, core::string& error,
                    std::map<std::string, int64_t>* localIDs = nullptr, int64_t* objectCount = nullptr);
/// A file holding an empty PreloadData under local ID 1 (the global managers' assets, a scene's shared assets).
bool SerializePreloadDataFile(dynamic_array<uint8_t>& out);
/// The installed font file the game's font is made from (Debian's fonts-dejavu-core).
inline constexpr char kGameFontPath[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
/// The local ID of the built-in font's material (its glyph texture as "_MainTex") in the default resources file.
inline constexpr int64_t kBuiltinFontMaterialLocalID = 10100;
/// The local ID of the built-in font resource ("Arial.ttf") in the default resources file.
inline constexpr int64_t kBuiltinFontLocalID = 10102;
/// The local ID of the built-in font's glyph texture in the default resources file.
inline constexpr int64_t kBuiltinFontTextureLocalID = 10103;
/// The local IDs of the engine's splash logo ("KorvaSplash-cube.png": texture and sprite, SplashLogo.h) in the
/// default resources file.
inline constexpr int64_t kBuiltinSplashLogoTextureLocalID = 10403;
inline constexpr int64_t kBuiltinSplashLogoSpriteLocalID = 10404;
/// The local ID of the built-in error shader ("Internal-ErrorShader.shader") in the default resources file.
inline constexpr int64_t kBuiltinErrorShaderLocalID = 17;
/// The default resources file ("Data/korva default resources") in `out`: the game's font, a dynamic font over
/// `fontPath` (family names from the file, size 16, ascent and line spacing from its face) under the built-in font's
/// local ID with its empty glyph texture and a material holding that texture, and the error shader (ColourShader.h)
/// under its local ID, and the engine's splash logo. False (logged, naming the path) when the file
/// cannot be read or is no font.
bool SerializeDefaultResources(const char* fontPath, dynamic_array<uint8_t>& out);
/// Writes the bytes into a new file beside `path`, flushes it to storage and renames it over `path`. False, with
/// the reason logged and no new file left behind, when any step fails.
bool WriteFileAtomically(const core::string& path, const void* data, size_t size);
