// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// How many top mip levels an upload drops (quality settings and the device's maximum texture size), how many
// bytes they hold, and the uncompressed format a decompressed texture gets. Read-only over the capabilities.
#pragma once

#include <cstdint>

#include "Runtime/GfxDevice/GraphicsFormat.h"

/// The skip count: lowered until the kept top level is at least 8 texels both ways (one lower with
/// `keepOneMore`), capped at mipCount - 1, then raised until the top level fits the maximum texture size.
int MipsToSkip(int requestedSkip, int mipCount, int width, int height, bool keepOneMore);
/// MipsToSkip, then adds the skipped levels' byte sizes to `*inOutSkippedBytes` and halves the size per level;
/// true when the remaining top level fits the maximum texture size.
bool SkipMips(int requestedSkip, TextureFormat format, int mipCount, uint64_t* inOutSkippedBytes, int* inOutWidth,
              int* inOutHeight, int* outSkipCount, bool keepOneMore);
/// TextureFormat 24 becomes 17 when graphics format 48 is supported (usage 0); everything else becomes 4.
TextureFormat DecompressedFormatFor(TextureFormat format);
