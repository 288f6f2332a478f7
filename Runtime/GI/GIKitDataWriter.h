// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Writes the GI data files of one realtime GI system in the layout our GI kit reads (see Platform/GIKit/README.md
// and the runtime's readers): input workspace ("iws.neo": the system GUID, the point count and the lit points),
// visibility ("vis", empty), radiosity core ("rsc.neo": the output size in its header, the GUID in its first
// block), the "rgb" image, the "ecm" chart map (one chart, twice the output size, as the meta pass renders) and the
// material data ("caw"). For the data builder and tests.
// Main thread.
#pragma once

#include <string>
#include <vector>

#include "Platform/GIKit/KitTypes.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/Hash128.h"

struct GIKitSystemFiles
{
    Hash128 radiosityHash; // the file names' hash
    Hash128 systemGuid;    // the system's input-system hash
    int32_t outputWidth = 0;
    int32_t outputHeight = 0;
    std::vector<gikit::InputPoint> points;
};

/// One file of a system: its path relative to the GI folder ("<2 hex>/<32 hex>.<kind>") and its bytes.
struct GIKitFile
{
    core::string relativePath;
    std::string bytes;
};
/// The six files of a system, for writers of their own (the data builder).
std::vector<GIKitFile> BuildGIKitSystemFiles(const GIKitSystemFiles& system);

/// Writes the six files under `folder` (creating its sub-folders); false, with the failing path logged, when a
/// folder or file cannot be written.
bool WriteGIKitSystemFiles(const core::string& folder, const GIKitSystemFiles& system);

/// Writes a probe set's core ("rpc.neo": the GUID in its first block) and positions ("pos") under `folder`; false,
/// with the failing path logged, when a file cannot be written.
bool WriteGIKitProbeSetFiles(const core::string& folder, const Hash128& probeSetHash, const Hash128& probeSetGuid,
                             const std::vector<float>& positions);
