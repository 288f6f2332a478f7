// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Platform/AudioKit/Tests/KitTestSupport.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <vorbis/vorbisenc.h>

#include "Runtime/Testing/TestRunFolder.h"

namespace
{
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

std::vector<uint8_t> MakeWavImage(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> out = {'R', 'I', 'F', 'F'};
    Put32(out, static_cast<uint32_t>(36 + data.size()));
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    Put32(out, 16);
    Put16(out, tag);
    Put16(out, channels);
    Put32(out, rate);
    Put32(out, rate * channels * (bits / 8));
    Put16(out, static_cast<uint16_t>(channels * (bits / 8)));
    Put16(out, bits);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    Put32(out, static_cast<uint32_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

std::vector<uint8_t> MakeWav16(uint16_t channels, uint32_t rate, const std::vector<int16_t>& samples)
{
    std::vector<uint8_t> data;
    for (int16_t s : samples)
        Put16(data, static_cast<uint16_t>(s));
    return MakeWavImage(1, channels, rate, 16, data);
}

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
    while (ogg_stream_flush(&stream, &page) != 0)
        appendPage(page);

    const int chunk = 1024;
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
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}

std::string WriteTestFile(const char* name, const std::vector<uint8_t>& bytes)
{
    std::string path = std::string(TestRunFolder()) + "/" + name;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    EXPECT_NE(file, nullptr) << path;
    if (file != nullptr)
    {
        if (!bytes.empty())
            std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
    return path;
}

void KitTest::SetUp()
{
    audiokit::ClearFailures();
    ASSERT_EQ(audiokit::CreateSystem(&m_System), audiokit::kOK);
    ASSERT_EQ(m_System->SetOutput(audiokit::kOutputManual), audiokit::kOK);
    ASSERT_EQ(m_System->SetSoftwareFormat(kRate, audiokit::kFormatPCMFloat, 0, 8, 1), audiokit::kOK);
    ASSERT_EQ(m_System->Init(8, 0, nullptr), audiokit::kOK);
}

void KitTest::TearDown()
{
    if (m_System != nullptr)
        m_System->Release();
    audiokit::ClearFailures();
    audiokit::Memory_Initialize(nullptr, nullptr, nullptr, 0);
    audiokit::Debug_SetLevel(0);
}

audiokit::Sound* KitTest::OpenMemory(const std::vector<uint8_t>& bytes, audiokit::Mode mode)
{
    audiokit::CreateSoundInfo info;
    info.size = sizeof(info);
    info.length = static_cast<unsigned>(bytes.size());
    audiokit::Sound* sound = nullptr;
    EXPECT_EQ(m_System->CreateSound(reinterpret_cast<const char*>(bytes.data()), mode | audiokit::kModeOpenMemory, &info, &sound),
              audiokit::kOK);
    return sound;
}

std::vector<float> KitTest::Pull(unsigned frames)
{
    std::vector<float> out(static_cast<size_t>(frames) * 2, -99.0f);
    EXPECT_EQ(m_System->Mix(out.data(), frames), audiokit::kOK);
    return out;
}
