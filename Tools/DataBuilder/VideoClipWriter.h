// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Writes video clips in the media layer's container (".kclip", Platform/iOS/Media/ClipFormat.h), for the game's
// data and for tests of the video player. Main thread.
#pragma once

#include "Runtime/Utilities/StringFwd.h"

namespace media
{
struct Clip;
}

/// Encodes the clip and writes it atomically to `path`. False, with the reason logged (a frame of the wrong size,
/// an audio track without channels, a failed write), leaving no new file.
bool WriteVideoClip(const core::string& path, const media::Clip& clip);
