// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The realtime GI data files: one file per GI system or probe set and kind, named after the hash in a sub-folder
// of its first two hex digits under the scene's GI folder, and the readers of the eight kinds. The framed kinds
// ("iws", "caw", "rsc", "rpc") are kept as opaque objects: their fixed header and their data blocks, each block an
// aligned byte buffer with its type word, loaded only for the sections a read asks for. Every length read from a
// file is checked against the bytes the file has left before anything is allocated for it. Readers log their
// failures (unless silent), free what they built and hand back nothing. Main thread.
#pragma once

#include <cstdint>

#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/Utilities/Hash128.h"

class FileAccessor;
class KorvaGeoStream;

inline constexpr uint32_t kGIFileMagic = 0xAD105174;

/// "neo" for -1 and 5, "ref" 0, "sse" 1, "nil" otherwise.
const char* GetGIPlatformName(int platform);
/// "<first two hex digits>/<32 hex digits>.<extension>".
core::string BuildGIFileRelativePath(const Hash128& hash, const core::string& extension);
/// The folder joined with the relative path, made absolute through the file system unless the folder is.
core::string ResolveGIFilePath(const core::string& folder, const core::string& relative);
/// Opens the file for reading; logs "Failed opening GI file ..." unless silent.
bool OpenGIFile(FileAccessor& file, const core::string& folder, const core::string& relative, bool silent);

/// One data block of a framed file; no buffer for a length of 0 or a block of an unloaded section.
struct GIDataBlock
{
    uint16_t type = 0;
    uint16_t word = 0;
    int32_t length = 0;
    void* data = nullptr; // 16-byte aligned, GI label
};

enum GIFramedKind : int
{
    kGIFramedInputWorkspace = 0, // "iws", version 17
    kGIFramedMaterialData,       // "caw", version 12
    kGIFramedRadSystemCore,      // "rsc", version 37
    kGIFramedRadProbeSetCore,    // "rpc", version 40
};

/// A framed GI object: the fixed header as stored and the blocks in file order.
struct GIFramedObject
{
    static constexpr int kMaxHeader = 192;
    static constexpr int kMaxBlocks = 5;
    GIFramedKind kind = kGIFramedInputWorkspace;
    uint8_t header[kMaxHeader] = {};
    int32_t headerSize = 0;
    GIDataBlock blocks[kMaxBlocks];
    int32_t blockCount = 0;
};
/// Frees every block buffer, then the object; null does nothing.
void ReleaseGIFramedObject(GIFramedObject* object);
/// Reads one framed object of `kind` loading the sections in `sectionMask`; null on failure (wrong magic and
/// a stream failure are logged as the kit's errors; a wrong version is not).
GIFramedObject* ReadGIFramedObject(KorvaGeoStream& stream, GIFramedKind kind, uint32_t sectionMask);

/// "vis": one aligned block of the stored length.
struct GIVisibilityData
{
    int32_t length = 0;
    void* data = nullptr;
};
GIVisibilityData* ReadVisibilityData(KorvaGeoStream& stream);
void ReleaseGIVisibilityData(GIVisibilityData* data);

/// "ecm": width × height values of 4 bytes, no buffer when the product is not positive.
struct GITexelMap
{
    void* values = nullptr;
    int32_t width = 0;
    int32_t height = 0;

    bool Read(KorvaGeoStream& stream);
};
void ReleaseGITexelMap(GITexelMap* map);

/// "pos": the probe positions of a probe set, four floats each.
struct GIProbePosition
{
    float x, y, z, w;
};
struct ProbeSetPositions
{
    dynamic_array<GIProbePosition> positions;

    bool Read(KorvaGeoStream& stream);
};
void ReleaseProbeSetPositions(ProbeSetPositions* positions);

/// "rgb": a chunked texture ("FORM"/"RTEX", "VERS", then "BODY" chunks).
struct GIRGBXTexture
{
    int32_t width = 0;
    int32_t height = 0;
    int32_t extra[2] = {0, 0};
    dynamic_array<uint32_t> texels;

    bool Load(KorvaGeoStream& stream);
};
void ReleaseGIRGBXTexture(GIRGBXTexture* texture);

// The readers: true with the object in `out`; on failure false (out untouched when the file is missing, null
// when it did not parse) after the message, or true with a null `out` when silent.
bool ReadGIInputWorkspace(GIFramedObject*& out, const core::string& folder, const Hash128& hash, int platform, bool silent);
bool ReadGIVisibilityData(GIVisibilityData*& out, const core::string& folder, const Hash128& hash, bool silent);
bool ReadGIMaterialData(GIFramedObject*& out, const core::string& folder, const Hash128& hash, bool silent);
bool ReadGIRadSystemCore(GIFramedObject*& out, const core::string& folder, const Hash128& hash, int platform, bool silent);
bool ReadGIRGBXTexture(GIRGBXTexture*& out, const core::string& folder, const Hash128& hash, bool silent);
bool ReadGITexelMap(GITexelMap*& out, const core::string& folder, const Hash128& hash, bool silent);
bool ReadGIRadProbeSetCore(GIFramedObject*& out, const core::string& folder, const Hash128& hash, int platform, bool silent);
bool ReadGIProbeSetPositions(ProbeSetPositions*& out, const core::string& folder, const Hash128& hash, bool silent);
