// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Platform/AudioKit/Tests/KitTestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Runtime/Testing/TestRunFolder.h"

namespace
{
// Appends the low byte first, the order RIFF fields use, whatever the host's own byte order. The
// value 0x1234 becomes 34 12.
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
    // The RIFF size leaves out its own 8-byte header: 4 bytes for WAVE, 24 for the whole format
    // chunk and 8 for the data chunk's header make 36. Four 16-bit mono samples give 44.
    Put32(out, static_cast<uint32_t>(36 + data.size()));
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    Put32(out, 16);
    Put16(out, tag);
    Put16(out, channels);
    Put32(out, rate);
    // Bytes per second: 48000 x 1 x (16 / 8) = 96000.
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
    // The cast keeps the two's complement bits, so -8192 becomes 0xE000 and is stored as 00 E0.
    for (int16_t s : samples)
        Put16(data, static_cast<uint16_t>(s));
    return MakeWavImage(1, channels, rate, 16, data);
}

std::string WriteTestFile(const char* name, const std::vector<uint8_t>& bytes)
{
    std::string path = std::string(TestRunFolder()) + "/" + name;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    // EXPECT rather than ASSERT, because ASSERT returns no value. The test fails, but the path is
    // still returned.
    EXPECT_NE(file, nullptr) << path;
    if (file != nullptr)
    {
        // An empty vector may have a null data(), so nothing is written and the file stays empty.
        if (!bytes.empty())
            std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
    return path;
}

void KitTest::SetUp()
{
    audiokit::ClearFailures();
    // A failed ASSERT here makes gtest skip the test body, but TearDown still runs.
    ASSERT_EQ(audiokit::CreateSystem(&m_System), audiokit::kOK);
    ASSERT_EQ(m_System->SetOutput(audiokit::kOutputManual), audiokit::kOK);
    ASSERT_EQ(m_System->SetSoftwareFormat(kRate, audiokit::kFormatPCMFloat, 0, 8, 1), audiokit::kOK);
    ASSERT_EQ(m_System->Init(8, 0, nullptr), audiokit::kOK);
}

void KitTest::TearDown()
{
    // Null when CreateSystem gave no system. A test that replaces the system must store the new
    // one in m_System, so that it is released here.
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
    // The image goes in as a bare pointer, so its byte count has to travel in the info.
    info.length = static_cast<unsigned>(bytes.size());
    audiokit::Sound* sound = nullptr;
    EXPECT_EQ(m_System->CreateSound(reinterpret_cast<const char*>(bytes.data()), mode | audiokit::kModeOpenMemory, &info, &sound),
              audiokit::kOK);
    return sound;
}

std::vector<float> KitTest::Pull(unsigned frames)
{
    // Two interleaved floats a frame. The -99 fill tells a sample that Mix never wrote from real
    // silence.
    std::vector<float> out(static_cast<size_t>(frames) * 2, -99.0f);
    EXPECT_EQ(m_System->Mix(out.data(), frames), audiokit::kOK);
    return out;
}
