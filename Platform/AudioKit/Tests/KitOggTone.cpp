// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Platform/AudioKit/Tests/KitOggTone.h"

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>
#include <vorbis/vorbisenc.h>

#include "Platform/AudioKit/SoundDecoding.h"

// Encodes a sine into memory with libvorbisenc and libogg, and measures how much of such a stream
// must arrive before its headers are known. Samples enter the analysis state, come out as blocks,
// become packets and then pages, and each page is appended to one byte vector. The measuring
// function feeds a finished stream to OggVorbisStreamDecoder in small pieces and watches its
// header state.
std::vector<uint8_t> MakeOggVorbisTone(int channels, int rate, int frames, float frequency, int framesPerPage)
{
    ogg_int64_t flushedUpTo = 0;
    std::vector<uint8_t> out;
    vorbis_info info;
    vorbis_info_init(&info);
    EXPECT_EQ(vorbis_encode_init_vbr(&info, channels, rate, 0.4f), 0);
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 1234);
    ogg_packet header, headerComment, headerCode;
    vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &headerComment);
    ogg_stream_packetin(&stream, &headerCode);
    ogg_page page;
    auto appendPage = [&out](const ogg_page& p)
    {
        out.insert(out.end(), p.header, p.header + p.header_len);
        out.insert(out.end(), p.body, p.body + p.body_len);
    };
    // Flushes the headers onto pages of their own, because Vorbis audio has to start on a fresh
    // page.
    while (ogg_stream_flush(&stream, &page) != 0)
        appendPage(page);

    const int chunk = 1024;
    // The <= gives one more pass after the last sample, with a count of 0, which tells libvorbis
    // that the stream ends. For 2500 frames the counts are 1024, 1024, 452 and 0; the extra
    // increment then ends the loop.
    for (int written = 0; written <= frames;)
    {
        const int count = written < frames ? std::min(chunk, frames - written) : 0;
        if (count > 0)
        {
            float** buffer = vorbis_analysis_buffer(&dsp, count);
            for (int f = 0; f < count; ++f)
                for (int c = 0; c < channels; ++c)
                    buffer[c][f] = 0.5f * std::sin(6.2831853f * frequency * (written + f) / rate);
        }
        vorbis_analysis_wrote(&dsp, count);
        written += count;
        if (count == 0)
            ++written;
        while (vorbis_analysis_blockout(&dsp, &block) == 1)
        {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet) != 0)
            {
                ogg_stream_packetin(&stream, &packet);
                // granulepos is the frame position at the packet's end. With 1000 frames per page
                // and packets ending at 576 and 1088, the second one forces the page out and
                // counting restarts at 1088.
                const bool flush = framesPerPage > 0 && packet.granulepos >= flushedUpTo + framesPerPage;
                if (flush)
                    flushedUpTo = packet.granulepos;
                while ((flush ? ogg_stream_flush(&stream, &page) : ogg_stream_pageout(&stream, &page)) != 0)
                    appendPage(page);
            }
        }
    }
    while (ogg_stream_flush(&stream, &page) != 0)
        appendPage(page);
    // The info is cleared last, since the analysis state and its block were set up from it.
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}

size_t OggVorbisHeaderBytes(const std::vector<uint8_t>& ogg)
{
    audiokit::OggVorbisStreamDecoder probe;
    size_t fed = 0;
    // Also stops when the decoder reports bad data, which the check below then catches. Headers
    // complete at byte 4000 give a result of 4032, the next multiple of 64.
    while (probe.HeaderState() == audiokit::kErrNotReady && fed < ogg.size())
    {
        const size_t piece = std::min<size_t>(64, ogg.size() - fed);
        probe.Feed(ogg.data() + fed, piece);
        fed += piece;
    }
    EXPECT_EQ(probe.HeaderState(), audiokit::kOK);
    return fed;
}
