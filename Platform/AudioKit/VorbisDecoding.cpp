// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Ogg Vorbis: whole streams through libvorbisfile, reading from memory through its callbacks; streams still arriving
// page by page through libogg and libvorbis's synthesis calls.
#include <algorithm>
#include <cstring>

#include <vorbis/vorbisfile.h>

#include "Platform/AudioKit/SoundDecoding.h"

namespace audiokit
{
namespace
{
// Turns Ogg Vorbis data into interleaved float samples in two ways. DecodeOggVorbis takes a
// complete stream in memory and lets libvorbisfile pull bytes through the read, seek and tell
// callbacks, which share one MemoryReader. OggVorbisStreamDecoder takes bytes as they arrive: Feed
// hands them to the Ogg sync layer, DecodePages cuts them into pages and packets, and DecodePacket
// reads the three headers and then appends audio to a pending buffer that Take drains. Both ways
// keep to the first stream's channel layout and apply the same channel and rate limits.
struct MemoryReader
{
    const uint8_t* data;
    size_t size;
    // Never exceeds size: reads are cut to what is left and seeks beyond the end are refused.
    // ReadMemory's unsigned subtraction relies on this.
    size_t position;
};

// Follows fread: the result counts whole elements, and 0 means the end. With 10 bytes left and 5
// elements of 4 bytes wanted, 8 bytes are copied and 2 is returned.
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

// Follows fseek: 0 on success, -1 with the position unchanged on failure. The position just past
// the last byte is allowed, since seeking to the end is how libvorbisfile learns the length.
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

// Empties the output, so a failure halfway through decoding does not hand partial samples to the
// caller. The reason is stored as a pointer, which works because callers pass string literals.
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
    // There is no close callback because the bytes belong to the caller.
    const ov_callbacks callbacks{&ReadMemory, &SeekMemory, nullptr, &TellMemory};
    OggVorbis_File file;
    // A failed open has already released the library's own state, so ov_clear is needed only on
    // the exits after this one.
    if (ov_open_callbacks(&reader, &file, nullptr, 0, callbacks) != 0)
        return VorbisDecodingFail("not an Ogg Vorbis stream", outError, out);
    const vorbis_info* info = ov_info(&file, -1);
    if (info == nullptr || info->channels < 1 || info->channels > kMaxDecodedChannels || info->rate < kMinDecodedFrequency ||
        info->rate > kMaxDecodedFrequency)
    {
        ov_clear(&file);
        return VorbisDecodingFail("unsupported Vorbis channel count or rate", outError, out);
    }
    // Kept as copies, because info points into state that ov_clear frees, and the channel count is
    // compared with later sections.
    const int channels = info->channels;
    const int rate = static_cast<int>(info->rate);
    out.samples.clear();
    int section = 0;
    for (;;)
    {
        float** pcm = nullptr;
        // Returns at most 4096 frames per call. pcm points at the library's own buffers, one per
        // channel, so they are copied out before the next call.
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
        // Tested before appending, so the output never grows past the limit. The limit counts
        // samples over all channels, not frames.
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

namespace audiokit
{
struct OggVorbisStreamDecoder::State
{
    ogg_sync_state sync;
    ogg_stream_state stream;
    vorbis_info info;
    vorbis_comment comment;
    vorbis_dsp_state dsp;
    vorbis_block block;
    // This flag and the next record which library structures have been initialised; the destructor
    // clears only those.
    bool streamStarted = false;
    bool synthesisStarted = false;
    int headersIn = 0;
    // Stays kErrNotReady until the third header is read, then becomes kOK or kErrFormat.
    Result headerState = kErrNotReady;
    // No more input is accepted, but frames already pending can still be taken.
    bool finished = false;
    std::vector<float> pending; // interleaved, from pendingStart on
    // Counts samples, not frames, so it moves in multiples of the channel count.
    size_t pendingStart = 0;
    uint64_t taken = 0;

    // The first three packets must be the Vorbis headers, and a bad one ends the stream. Synthesis
    // can start only after the third, because its setup depends on all of them.
    void DecodePacket(ogg_packet& packet)
    {
        if (headersIn < 3)
        {
            if (vorbis_synthesis_headerin(&info, &comment, &packet) != 0)
            {
                headerState = kErrFormat;
                finished = true;
                return;
            }
            if (++headersIn < 3)
                return;
            if (info.channels < 1 || info.channels > kMaxDecodedChannels || info.rate < kMinDecodedFrequency ||
                info.rate > kMaxDecodedFrequency || vorbis_synthesis_init(&dsp, &info) != 0)
            {
                headerState = kErrFormat;
                finished = true;
                return;
            }
            vorbis_block_init(&dsp, &block);
            synthesisStarted = true;
            headerState = kOK;
            return;
        }
        // A damaged audio packet is left out; decoding goes on with the next.
        if (vorbis_synthesis(&block, &packet) != 0 || vorbis_synthesis_blockin(&dsp, &block) != 0)
            return;
        float** pcm = nullptr;
        int frames = 0;
        while ((frames = vorbis_synthesis_pcmout(&dsp, &pcm)) > 0)
        {
            for (int f = 0; f < frames; ++f)
                for (int c = 0; c < info.channels; ++c)
                    pending.push_back(pcm[c][f]);
            // Marks the frames as consumed; without this, pcmout would offer the same ones again
            // and the loop would not end.
            vorbis_synthesis_read(&dsp, frames);
        }
    }

    void DecodePages()
    {
        ogg_page page;
        int got = 0;
        // -1 is a gap in the bytes: the sync skips it and finds the next page.
        while (!finished && (got = ogg_sync_pageout(&sync, &page)) != 0)
        {
            if (got < 0)
                continue;
            if (!streamStarted)
            {
                // The stream state is tied to a serial number, so it has to wait for the first
                // page.
                ogg_stream_init(&stream, ogg_page_serialno(&page));
                streamStarted = true;
            }
            else if (ogg_page_serialno(&page) != stream.serialno)
            {
                // A chained stream: this decoder keeps to the first, as the whole-file decoder does.
                finished = true;
                break;
            }
            if (ogg_stream_pagein(&stream, &page) != 0)
                continue;
            ogg_packet packet;
            int packetState = 0;
            // 0 means the next packet is not complete yet; its beginning stays in the stream state
            // until a later page brings the rest. A negative value marks a gap and is passed over.
            while (!finished && (packetState = ogg_stream_packetout(&stream, &packet)) != 0)
                if (packetState > 0)
                    DecodePacket(packet);
            // Checked after the packet loop, so the last page's audio is decoded before the stream
            // is closed to input.
            if (ogg_page_eos(&page) != 0)
                finished = true;
        }
    }
};

OggVorbisStreamDecoder::OggVorbisStreamDecoder() : m_State(std::make_unique<State>())
{
    ogg_sync_init(&m_State->sync);
    vorbis_info_init(&m_State->info);
    vorbis_comment_init(&m_State->comment);
}

// Takes things down in reverse: the block and the synthesis state refer to info, so they go before
// it.
OggVorbisStreamDecoder::~OggVorbisStreamDecoder()
{
    State& state = *m_State;
    if (state.synthesisStarted)
    {
        vorbis_block_clear(&state.block);
        vorbis_dsp_clear(&state.dsp);
    }
    vorbis_comment_clear(&state.comment);
    vorbis_info_clear(&state.info);
    if (state.streamStarted)
        ogg_stream_clear(&state.stream);
    ogg_sync_clear(&state.sync);
}

void OggVorbisStreamDecoder::Feed(const uint8_t* data, size_t size)
{
    State& state = *m_State;
    if (state.finished || data == nullptr || size == 0)
        return;
    // The sync layer lends the space to write into, and ogg_sync_wrote then says how much was
    // filled. Only after that can DecodePages see the new bytes.
    char* buffer = ogg_sync_buffer(&state.sync, static_cast<long>(size));
    if (buffer == nullptr)
    {
        state.finished = true;
        return;
    }
    std::memcpy(buffer, data, size);
    ogg_sync_wrote(&state.sync, static_cast<long>(size));
    state.DecodePages();
    // Bytes that never become a page must not pile up: a stream whose headers do not come within the first
    // 256 KiB is not one this decoder plays.
    if (state.headerState == kErrNotReady && state.sync.fill > (1 << 18))
    {
        state.headerState = kErrFormat;
        state.finished = true;
    }
}

Result OggVorbisStreamDecoder::HeaderState() const
{
    return m_State->headerState;
}

// Gives 0 until the headers are accepted, which hides values that have not passed the limits.
// PendingFrames also uses that 0 to avoid dividing by zero.
int OggVorbisStreamDecoder::Channels() const
{
    return m_State->headerState == kOK ? m_State->info.channels : 0;
}

int OggVorbisStreamDecoder::Frequency() const
{
    return m_State->headerState == kOK ? static_cast<int>(m_State->info.rate) : 0;
}

size_t OggVorbisStreamDecoder::PendingFrames() const
{
    const int channels = Channels();
    return channels == 0 ? 0 : (m_State->pending.size() - m_State->pendingStart) / static_cast<size_t>(channels);
}

uint64_t OggVorbisStreamDecoder::TakenFrames() const
{
    return m_State->taken;
}

// Hands out at most the pending frames and returns how many. A null out still consumes them, which
// skips audio. With 10 stereo frames pending and 4 requested, pendingStart moves on by 8 samples
// and taken by 4.
size_t OggVorbisStreamDecoder::Take(float* out, size_t frames)
{
    State& state = *m_State;
    const size_t count = std::min(frames, PendingFrames());
    const size_t samples = count * static_cast<size_t>(Channels());
    if (out != nullptr && samples != 0)
        std::memcpy(out, state.pending.data() + state.pendingStart, samples * sizeof(float));
    state.pendingStart += samples;
    state.taken += count;
    // Consumed samples stay at the front until the buffer is drained, which avoids moving the rest
    // on every call.
    if (state.pendingStart == state.pending.size())
    {
        state.pending.clear();
        state.pendingStart = 0;
    }
    return count;
}

bool OggVorbisStreamDecoder::Finished() const
{
    return m_State->finished;
}
} // namespace audiokit
