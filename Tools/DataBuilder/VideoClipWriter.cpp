// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Tools/DataBuilder/VideoClipWriter.h"

#include <string>
#include <vector>

#include "Platform/iOS/Media/ClipFormat.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/BasicString.h"
#include "Tools/DataBuilder/DataBuilder.h"

// Encodes the whole clip in memory before the disk is touched, so that a clip the encoder refuses
// is logged with its path and reason and leaves no file. A good clip goes to WriteFileAtomically,
// whose result is the answer.
bool WriteVideoClip(const core::string& path, const media::Clip& clip)
{
    std::vector<uint8_t> bytes;
    std::string error;
    if (!media::EncodeClip(clip, bytes, error))
    {
        KORVA_ERROR("'%s': the video clip cannot be written: %s", path.c_str(), error.c_str());
        return false;
    }
    return WriteFileAtomically(path, bytes.data(), bytes.size());
}
