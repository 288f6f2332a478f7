// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Ogg Vorbis through libvorbisfile, reading from memory through its callbacks.
#include <cstring>

#include <vorbis/vorbisfile.h>

#include "Platform/AudioKit/SoundDecoding.h"

namespace audiokit
{
namespace
{
struct MemoryReader
{
    const uint8_t* data;
    size_t size;
    size_t position;
};

size_t ReadMemory(void* buffer, size_t elementSize, size_t count, void* source)
{
    MemoryReader& reader = *static_cast<MemoryReader*>(source);
    if (elementSize == 0)
        return 0;
    size_t wanted = elementSize * count;
    const size_t left = reader.size - reader.position;
    if (wanted > left)
        wanted = left - left % elementSize;
    if (wanted != 0)
        std::memcpy(buffer, reader.data + reader.position, wanted);
    reader.position += wanted;
    return wanted / elementSize;
}

int SeekMemory(void* source, ogg_int64_t offset, int whence)
{
    MemoryReader& reader = *static_cast<MemoryReader*>(source);
    ogg_int64_t base = 0;
    if (whence == SEEK_CUR)
        base = static_cast<ogg_int64_t>(reader.position);
    else if (whence == SEEK_END)
        base = static_cast<ogg_int64_t>(reader.size);
    const ogg_int64_t target = base + offset;
    if (target < 0 || target > static_cast<ogg_int64_t>(reader.size))
        return -1;
    reader.position = static_cast<size_t>(target);
    return 0;
}

long TellMemory(void* source)
{
    return static_cast<long>(static_cast<MemoryReader*>(source)->position);
}

bool VorbisDecodingFail(const char* reason, const char** outError, DecodedAudio& out)
{
    out = DecodedAudio();
    if (outError != nullptr)
        *outError = reason;
    return false;
}
} // namespace

bool DecodeOggVorbis(const uint8_t* data, size_t size, DecodedAudio& out, const char** outError)
{
    if (data == nullptr || size == 0)
        return VorbisDecodingFail("no data", outError, out);
    MemoryReader reader{data, size, 0};
    const ov_callbacks callbacks{&ReadMemory, &SeekMemory, nullptr, &TellMemory};
    OggVorbis_File file;
    if (ov_open_callbacks(&reader, &file, nullptr, 0, callbacks) != 0)
        return VorbisDecodingFail("not an Ogg Vorbis stream", outError, out);
    const vorbis_info* info = ov_info(&file, -1);
    if (info == nullptr || info->channels < 1 || info->channels > kMaxDecodedChannels || info->rate < kMinDecodedFrequency ||
        info->rate > kMaxDecodedFrequency)
    {
        ov_clear(&file);
        return VorbisDecodingFail("unsupported Vorbis channel count or rate", outError, out);
    }
    const int channels = info->channels;
    const int rate = static_cast<int>(info->rate);
    out.samples.clear();
    int section = 0;
    for (;;)
    {
        float** pcm = nullptr;
        const long frames = ov_read_float(&file, &pcm, 4096, &section);
        if (frames == OV_HOLE)
            continue; // a gap in the data; decoding goes on after it
        if (frames < 0)
        {
            ov_clear(&file);
            return VorbisDecodingFail("damaged Vorbis data", outError, out);
        }
        if (frames == 0)
            break;
        // A chained stream may change its layout; this decoder keeps to the first one.
        const vorbis_info* current = ov_info(&file, -1);
        if (current == nullptr || current->channels != channels)
        {
            ov_clear(&file);
            return VorbisDecodingFail("Vorbis stream changes its channel count", outError, out);
        }
        if (out.samples.size() + static_cast<size_t>(frames) * channels > kMaxDecodedSamples)
        {
            ov_clear(&file);
            return VorbisDecodingFail("data too long", outError, out);
        }
        for (long f = 0; f < frames; ++f)
            for (int c = 0; c < channels; ++c)
                out.samples.push_back(pcm[c][f]);
    }
    out.channels = channels;
    out.frequency = rate;
    out.frames = static_cast<unsigned>(out.samples.size() / channels);
    ov_clear(&file);
    return true;
}
} // namespace audiokit
