// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Tools/DataBuilder/AudioClipWriter.h"

#include <cmath>

namespace
{
// Low byte first, as RIFF requires on any host: 0x1234 becomes 0x34, 0x12.
void Put16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
} // namespace

// Layout: "RIFF", size, "WAVE", a 16-byte "fmt " chunk (PCM, 1 channel, rate, byte rate, block 2, 16 bits), then
// the "data" chunk with the frames.
std::vector<uint8_t> MakeToneWav(float frequency, float seconds, int rate)
{
    // The cast drops a partial frame: 0.5 s at 22050 gives 11025.
    const uint32_t frames = static_cast<uint32_t>(seconds * static_cast<float>(rate));
    std::vector<uint8_t> out = {'R', 'I', 'F', 'F'};
    out.reserve(44 + static_cast<size_t>(frames) * 2);
    // Counts what follows this field: 4 for "WAVE", 24 for the format chunk, 8 for the data
    // header, then the samples. One second at 22050 gives 44136.
    Put32(out, 36 + frames * 2);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    Put32(out, 16);
    Put16(out, 1);
    Put16(out, 1);
    Put32(out, static_cast<uint32_t>(rate));
    Put32(out, static_cast<uint32_t>(rate) * 2);
    Put16(out, 2);
    Put16(out, 16);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    Put32(out, frames * 2);
    const double step = 2.0 * 3.14159265358979323846 * frequency / rate;
    // The phase comes from the index, not a running sum, so rounding does not build up. Negative
    // samples keep their two's complement bits through the unsigned cast.
    for (uint32_t i = 0; i < frames; ++i)
        Put16(out, static_cast<uint16_t>(static_cast<int16_t>(std::lround(16383.0 * std::sin(step * i)))));
    return out;
}
