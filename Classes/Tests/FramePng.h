// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The frame checkers' PNG reading: a saved frame as 8-bit RGBA rows, top row first (other PNG kinds converted by
// libpng), and the pixel at a position counted from the lower left, as the engine draws.
#pragma once

#include <string>
#include <vector>

struct FramePng
{
    unsigned width = 0;
    unsigned height = 0;
    std::vector<unsigned char> pixels; // RGBA, rows top first

    /// The pixel at (x, y) from the lower left corner; the caller keeps x and y inside the frame.
    const unsigned char* At(int x, int y) const
    {
        return &pixels[(static_cast<size_t>(height - 1 - static_cast<unsigned>(y)) * width + static_cast<size_t>(x)) * 4];
    }
};

/// Reads `path` into `out`; false with "<path>: <reason>" in `error` when it is missing or not a readable PNG.
bool ReadFramePng(const std::string& path, FramePng& out, std::string& error);
