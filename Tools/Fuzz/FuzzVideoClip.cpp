// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Fuzz harness: a video clip's container as the media layer reads it (header, audio track table, frames,
// samples). A clip that decodes and that the writer accepts (it is stricter: a sample rate of 0, for one) is
// written again and read back, which must give the same clip.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "Platform/iOS/Media/ClipFormat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (8 << 20))
        return 0;
    media::Clip clip;
    std::string error;
    if (!media::DecodeClip(data, size, clip, error))
    {
        if (error.empty())
            std::abort(); // a refusal always says why
        return 0;
    }
    std::vector<uint8_t> written;
    if (!media::EncodeClip(clip, written, error))
        return 0;
    media::Clip again;
    if (!media::DecodeClip(written.data(), written.size(), again, error) || again.width != clip.width ||
        again.height != clip.height || again.frames != clip.frames || again.audioTracks.size() != clip.audioTracks.size())
        std::abort();
    return 0;
}
