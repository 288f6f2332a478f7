// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// korva-check-audio FILE: measures the mix of a headless run of the audio check scene ("korva-build-data
// --audio-check") written by "korva-player --audio-out FILE", with a WAV reader and a DFT of its own so that
// nothing of the engine's audio code judges its own output. Exits 0 when every check holds, else 1 with one line
// per failed check; 2 when the file cannot be read as 16-bit PCM WAV.
// korva-check-audio --game FILE FRAME_TIME FIRST_TAP_FRAME LANDING_FRAME: the mix of a played jump of the first
// level on a virtual clock of FRAME_TIME seconds per frame (frame n starts n × FRAME_TIME into the mix): before the first tap
// only the ambient loop (220 Hz) fading in, within 0.5 s of the landing the scored landing's track (1175 Hz) above -40 dBFS. The
// timeline is the check script's: the beep (1000 Hz, volume 0.5, 1 s) from 0.5 s, the tone (440 Hz) from 2.0 s at volume 1 - (t -
// 2) until 3.0 s, the far tone (440 Hz, 3D, 6 m to the right, linear rolloff 1..11 m) from 3.5 s to 4.5 s.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
struct Mix
{
    int channels = 0;
    int rate = 0;
    std::vector<float> samples; // interleaved
    size_t Frames() const { return channels > 0 ? samples.size() / static_cast<size_t>(channels) : 0; }
    float At(size_t frame, int channel) const
    {
        return samples[frame * static_cast<size_t>(channels) + static_cast<size_t>(channel)];
    }
};

uint32_t ReadLE(const uint8_t* p, int bytes)
{
    uint32_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value |= static_cast<uint32_t>(p[i]) << (8 * i);
    return value;
}

// RIFF WAVE with a PCM "fmt " chunk of 16-bit samples and a "data" chunk; other chunks are skipped.
bool ReadMix(const char* path, Mix& out, std::string& error)
{
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr)
    {
        error = "cannot open the file";
        return false;
    }
    std::vector<uint8_t> bytes;
    uint8_t buffer[65536];
    size_t read = 0;
    while ((read = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + read);
    std::fclose(file);
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
    {
        error = "not a RIFF WAVE file";
        return false;
    }
    bool haveFormat = false;
    for (size_t at = 12; at + 8 <= bytes.size();)
    {
        const uint32_t size = ReadLE(&bytes[at + 4], 4);
        const size_t body = at + 8;
        if (size > bytes.size() - body)
        {
            error = "a chunk runs past the end of the file";
            return false;
        }
        if (std::memcmp(&bytes[at], "fmt ", 4) == 0 && size >= 16)
        {
            if (ReadLE(&bytes[body], 2) != 1 || ReadLE(&bytes[body + 14], 2) != 16)
            {
                error = "the samples are not 16-bit PCM";
                return false;
            }
            out.channels = static_cast<int>(ReadLE(&bytes[body + 2], 2));
            out.rate = static_cast<int>(ReadLE(&bytes[body + 4], 4));
            haveFormat = out.channels > 0 && out.rate > 0;
        }
        else if (std::memcmp(&bytes[at], "data", 4) == 0 && haveFormat)
        {
            for (size_t i = 0; i + 1 < size; i += 2)
                out.samples.push_back(static_cast<float>(static_cast<int16_t>(ReadLE(&bytes[body + i], 2))) / 32767.0f);
            return true;
        }
        at = body + size + (size & 1);
    }
    error = "no format and data chunks";
    return false;
}

// Magnitude of the frequency `hz` over frames [begin, end) of one channel: a single DFT bin, normalised so that a
// sine of amplitude A gives about A.
double BinMagnitude(const Mix& mix, int channel, size_t begin, size_t end, double hz)
{
    double re = 0.0, im = 0.0;
    const double step = 2.0 * M_PI * hz / mix.rate;
    for (size_t i = begin; i < end; ++i)
    {
        re += mix.At(i, channel) * std::cos(step * static_cast<double>(i - begin));
        im -= mix.At(i, channel) * std::sin(step * static_cast<double>(i - begin));
    }
    return 2.0 * std::sqrt(re * re + im * im) / static_cast<double>(end - begin);
}

// Frames [first, last] of one sound.
struct Segment
{
    size_t first;
    size_t last;
};

// The strongest frequency of the middle half second of the sound (all of it when shorter) on one channel, on a 5 Hz
// grid from 100 Hz to 5000 Hz, and its magnitude.
double StrongestFrequency(const Mix& mix, const Segment& sound, double* outMagnitude, int channel = 0)
{
    const size_t middle = sound.first + (sound.last - sound.first) / 2;
    const size_t half = std::min(static_cast<size_t>(mix.rate) / 4, (sound.last - sound.first) / 2);
    double bestHz = 0.0;
    *outMagnitude = 0.0;
    for (double hz = 100.0; hz <= 5000.0; hz += 5.0)
    {
        const double magnitude = BinMagnitude(mix, channel, middle - half, middle + half, hz);
        if (magnitude > *outMagnitude)
        {
            *outMagnitude = magnitude;
            bestHz = hz;
        }
    }
    return bestHz;
}

int s_Checks = 0;
int s_Failures = 0;

void Check(bool holds, const std::string& what)
{
    ++s_Checks;
    if (holds)
        return;
    std::printf("FAILED: %s\n", what.c_str());
    ++s_Failures;
}

// The game's mix: the ambient loop alone before the first tap, the scored landing's track after the landing.
int CheckGameMix(const Mix& mix, double firstTap, double landing)
{
    constexpr double kAmbientHz = 220.0;
    constexpr double kScoreHz = 1175.0;
    const double minus40 = std::pow(10.0, -40.0 / 20.0);
    const size_t window = static_cast<size_t>(mix.rate) / 20; // 50 ms: a whole number of ambient periods (11)
    const size_t tapFrame = static_cast<size_t>(firstTap * mix.rate);
    // Before the first tap every window holds nothing but the ambient tone: none of the effect tracks' tones, and a
    // peak within the tone's level (twice its mean in a window, as a fade from nothing ends at twice its mean).
    const double effectTones[] = {1500.0, 880.0, kScoreHz, 660.0, 523.0};
    const double minus60 = std::pow(10.0, -60.0 / 20.0);
    double firstLevel = -1.0;
    double lastLevel = 0.0;
    for (size_t at = 0; at + window <= tapFrame; at += window)
    {
        const std::string when = "at " + std::to_string(static_cast<double>(at) / mix.rate) + " s before the first tap";
        float peak = 0.0f;
        for (size_t i = at; i < at + window; ++i)
            peak = std::max(peak, std::max(std::fabs(mix.At(i, 0)), std::fabs(mix.At(i, 1))));
        const double ambient = BinMagnitude(mix, 0, at, at + window, kAmbientHz);
        Check(peak <= ambient * 2.2 + 4.0 / 32767.0,
              when + " the peak " + std::to_string(peak) + " is above the ambient tone's level " + std::to_string(ambient));
        for (double hz : effectTones)
            Check(BinMagnitude(mix, 0, at, at + window, hz) < minus60, when + " the mix holds " + std::to_string(hz) + " Hz");
        if (firstLevel < 0.0)
            firstLevel = ambient;
        lastLevel = ambient;
    }
    std::printf("ambient before the first tap: %.5f rising to %.5f\n", firstLevel, lastLevel);
    Check(firstLevel >= 0.0 && lastLevel > firstLevel, "the ambient loop does not fade in before the first tap");
    // After the landing: the scored landing's track.
    const size_t begin = static_cast<size_t>(landing * mix.rate);
    const size_t end = std::min(mix.Frames(), begin + static_cast<size_t>(mix.rate) / 2);
    Check(end > begin + window, "the mix ends before 0.5 s after the landing");
    double score = 0.0;
    float peak = 0.0f;
    for (size_t at = begin; at + window <= end; at += window)
        score = std::max(score, BinMagnitude(mix, 0, at, at + window, kScoreHz));
    for (size_t i = begin; i < end; ++i)
        peak = std::max(peak, std::fabs(mix.At(i, 0)));
    std::printf("within 0.5 s of the landing: peak %.1f dBFS, the score track at %.1f dBFS\n", 20.0 * std::log10(peak),
                20.0 * std::log10(score));
    Check(peak > minus40, "the mix is below -40 dBFS within 0.5 s of the landing");
    Check(score > minus40, "the scored landing's track is below -40 dBFS within 0.5 s of the landing");
    std::printf("%d passed, %d failed\n", s_Checks - s_Failures, s_Failures);
    return s_Failures == 0 ? 0 : 1;
}
} // namespace

int main(int argc, char** argv)
{
    const bool game = argc == 6 && std::strcmp(argv[1], "--game") == 0;
    if (argc != 2 && !game)
    {
        std::fprintf(stderr, "Usage: korva-check-audio MIX.wav | --game MIX.wav FRAME_TIME FIRST_TAP_FRAME LANDING_FRAME\n");
        return 2;
    }
    const char* path = game ? argv[2] : argv[1];
    Mix mix;
    std::string error;
    if (!ReadMix(path, mix, error))
    {
        std::fprintf(stderr, "korva-check-audio: %s: %s\n", path, error.c_str());
        return 2;
    }
    if (mix.channels != 2 || mix.Frames() == 0)
    {
        std::fprintf(stderr, "korva-check-audio: %s: expected a stereo mix, not %d channels\n", path, mix.channels);
        return 2;
    }
    if (game)
    {
        const double frameTime = std::strtod(argv[3], nullptr);
        return CheckGameMix(mix, frameTime * std::strtod(argv[4], nullptr), frameTime * std::strtod(argv[5], nullptr));
    }

    // The sounds of the timeline: runs of samples above the noise floor of 16-bit rounding, split where more than one
    // mixer block is silent.
    constexpr float kAudible = 2.0f / 32767.0f;
    constexpr size_t kBlock = 1024; // the mixer's block: where a start or an end may fall
    std::vector<Segment> segments;
    for (size_t i = 0; i < mix.Frames(); ++i)
    {
        if (std::fabs(mix.At(i, 0)) <= kAudible && std::fabs(mix.At(i, 1)) <= kAudible)
            continue;
        if (segments.empty() || i - segments.back().last > kBlock)
            segments.push_back({i, i});
        segments.back().last = i;
    }
    for (const Segment& segment : segments)
        std::printf("sound: frames %zu to %zu (%.4f s to %.4f s)\n", segment.first, segment.last,
                    static_cast<double>(segment.first) / mix.rate, static_cast<double>(segment.last + 1) / mix.rate);
    if (segments.size() != 3)
    {
        std::printf("FAILED: the mix holds %zu sounds, not the beep, the tone and the far tone\n", segments.size());
        return 1;
    }
    const double block = static_cast<double>(kBlock) / mix.rate;
    // A sine of 16383 / 32767 at volume 1, centred: the balance law keeps gain 1 on both sides.
    constexpr double kFullPeak = 16383.0 / 32767.0;

    // The beep: volume 0.5 for 1 s at 1000 Hz.
    const Segment& beep = segments[0];
    const double beepSeconds = static_cast<double>(beep.last + 1 - beep.first) / mix.rate;
    Check(std::fabs(beepSeconds - 1.0) <= block,
          "the beep lasts " + std::to_string(beepSeconds) + " s, not 1 s within one block");
    const double beepPeak = 0.5 * kFullPeak;
    float peak[2] = {0, 0};
    float sideDifference = 0;
    for (size_t i = beep.first; i <= beep.last; ++i)
    {
        for (int c = 0; c < 2; ++c)
            peak[c] = std::max(peak[c], std::fabs(mix.At(i, c)));
        sideDifference = std::max(sideDifference, std::fabs(mix.At(i, 0) - mix.At(i, 1)));
    }
    for (int c = 0; c < 2; ++c)
    {
        std::printf("beep peak %s: %.5f\n", c == 0 ? "left" : "right", peak[c]);
        Check(std::fabs(peak[c] - beepPeak) <= 0.005 * beepPeak, std::string("the beep's ") + (c == 0 ? "left" : "right") +
                                                                     " peak is " + std::to_string(peak[c]) + ", not " +
                                                                     std::to_string(beepPeak) + " within 0.5 %");
    }
    Check(sideDifference <= kAudible, "the beep's two sides differ by up to " + std::to_string(sideDifference));
    double magnitude = 0.0;
    const double beepHz = StrongestFrequency(mix, beep, &magnitude);
    std::printf("beep frequency: %.0f Hz (magnitude %.4f)\n", beepHz, magnitude);
    Check(beepHz == 1000.0, "the beep's strongest frequency is " + std::to_string(beepHz) + " Hz, not 1000 Hz");
    Check(std::fabs(magnitude - beepPeak) <= 0.01 * beepPeak, "the beep's 1000 Hz magnitude is " + std::to_string(magnitude));

    // The tone: 1.5 s after the beep at 440 Hz, its level falling as 1 - (t - 2) over the second it plays, then
    // stopped.
    const Segment& tone = segments[1];
    const double toneDelay = static_cast<double>(tone.first - beep.first) / mix.rate;
    Check(std::fabs(toneDelay - 1.5) <= block, "the tone starts " + std::to_string(toneDelay) + " s after the beep, not 1.5 s");
    const double toneSeconds = static_cast<double>(tone.last + 1 - tone.first) / mix.rate;
    Check(toneSeconds <= 1.0 + block,
          "the tone is heard " + std::to_string(toneSeconds) + " s: not silent one block after 3.0 s");
    const double toneHz = StrongestFrequency(mix, {tone.first, tone.first + static_cast<size_t>(mix.rate) / 2}, &magnitude);
    std::printf("tone frequency: %.0f Hz\n", toneHz);
    Check(toneHz == 440.0, "the tone's strongest frequency is " + std::to_string(toneHz) + " Hz, not 440 Hz");
    // 10 ms windows over the first 0.9 s; the last part is below the 16-bit floor's relative precision.
    const size_t window = static_cast<size_t>(mix.rate) / 100;
    double worst = 0.0;
    size_t worstAt = tone.first;
    for (size_t at = tone.first; at + window <= tone.first + static_cast<size_t>(mix.rate) * 9 / 10; at += window)
    {
        float level = 0.0f;
        for (size_t i = at; i < at + window; ++i)
            level = std::max(level, std::fabs(mix.At(i, 0)));
        const double t = 2.0 + (static_cast<double>(at - tone.first) + 0.5 * static_cast<double>(window)) / mix.rate;
        const double deviation = std::fabs(level / kFullPeak - (1.0 - (t - 2.0)));
        if (deviation > worst)
        {
            worst = deviation;
            worstAt = at;
        }
    }
    std::printf("tone level: largest deviation from 1 - (t - 2) is %.4f at %.4f s into the tone\n", worst,
                static_cast<double>(worstAt - tone.first) / mix.rate);
    Check(worst <= 0.02, "the tone's level departs from 1 - (t - 2) by " + std::to_string(worst));

    // The far tone: 3D at 6 m to the listener's right with a linear rolloff from 1 m to 11 m, so half the level; the
    // balance law at full right pan keeps gain 1 on the right and silences the left. Played from 3.5 s to 4.5 s.
    const Segment& far = segments[2];
    const double farDelay = static_cast<double>(far.first - beep.first) / mix.rate;
    Check(std::fabs(farDelay - 3.0) <= block, "the far tone starts " + std::to_string(farDelay) + " s after the beep, not 3.0 s");
    const double farSeconds = static_cast<double>(far.last + 1 - far.first) / mix.rate;
    Check(std::fabs(farSeconds - 1.0) <= block,
          "the far tone lasts " + std::to_string(farSeconds) + " s, not 1 s within one block");
    const double farHz = StrongestFrequency(mix, far, &magnitude, 1);
    Check(farHz == 440.0, "the far tone's strongest frequency is " + std::to_string(farHz) + " Hz, not 440 Hz");
    float farPeak[2] = {0, 0};
    for (size_t i = far.first; i <= far.last; ++i)
        for (int c = 0; c < 2; ++c)
            farPeak[c] = std::max(farPeak[c], std::fabs(mix.At(i, c)));
    std::printf("far tone: %.0f Hz, peak left %.5f, right %.5f\n", farHz, farPeak[0], farPeak[1]);
    const double farExpected = 0.5 * kFullPeak;
    Check(std::fabs(farPeak[1] - farExpected) <= 0.005 * farExpected, "the far tone's right peak is " +
                                                                          std::to_string(farPeak[1]) + ", not " +
                                                                          std::to_string(farExpected) + " within 0.5 %");
    Check(farPeak[0] <= kAudible, "the far tone is heard on the left at " + std::to_string(farPeak[0]));
    Check(mix.Frames() > far.last + 1, "the mix ends with the far tone: nothing shows it stopped");

    std::printf("%d passed, %d failed\n", s_Checks - s_Failures, s_Failures);
    return s_Failures == 0 ? 0 : 1;
}
