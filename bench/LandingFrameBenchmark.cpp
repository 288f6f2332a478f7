// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// korva_frame_benchmark: level 1's landing frame drawn by the engine, against the same meshes drawn by a plain
// OpenGL ES program of its own, in one process. The player runs on the main thread as korva-player runs it (the
// game's bundle, level 1 from the menu by a tap script, on the virtual clock); its frames before the landing run
// as batch frames, a few before it are drawn to warm the driver's shader caches up. From the landing frame on, the
// player waits after each frame for Google Benchmark, which runs on a thread of its own: each iteration of the
// engine case lets the player run one drawn frame, and the plain case draws the scene the engine had in view at
// the landing frame (copied out of the engine once). Both report the processor time of the whole process a frame
// (the software rasterizer's threads included), then the program prints both figures and their ratio.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <semaphore>
#include <stdlib.h>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "Classes/Player/PlayerMain.h"
#include "bench/LandingScene.h"
#include "bench/PlainForwardFrame.h"

namespace
{
constexpr char kUsage[] =
    "usage: korva_frame_benchmark --bundle DIR --taps FILE [--renderer gles3|metal] [--landing-frame N]\n"
    "                             [--frames N] [Google Benchmark options]\n"
    "  --bundle DIR         the game's bundle, menu and levels (korva-build-data's output)\n"
    "  --taps FILE          the tap script that plays level 1 from the menu (Tests/Game/level1.taps)\n"
    "  --renderer NAME      the engine's rendering API: gles3 (the default) or metal\n"
    "  --landing-frame N    the frame the measured frames start at (default 560, the jumper on the ground)\n"
    "  --frames N           how many frames each side draws (default 60)\n";

// The frame time the tap script was made for: one physics step a frame.
constexpr char kFixedFrameTime[] = "0.0153846";
// The shadow map the game's quality level gives a directional light on a 1334-pixel screen.
constexpr int kPlainShadowMapSize = 2048;
// Frames drawn before the landing frame, so that the measured frames find the shaders built.
constexpr long kWarmUpFrames = 10;
// Frames the player runs after the last one the benchmark can ask for, so that it never ends under a waiting case.
constexpr long kSpareFrames = 10;

struct Options
{
    const char* bundle = nullptr;
    const char* taps = nullptr;
    const char* renderer = "gles3";
    long landingFrame = 560;
    long frames = 60;
};

bool ReadCount(const char* text, long minimum, long* outValue)
{
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < minimum || value > 1000000)
        return false;
    *outValue = value;
    return true;
}

// The program's own options; the rest go to Google Benchmark, in order, after argv[0].
bool ReadOptions(int argc, char** argv, Options* outOptions, std::vector<char*>* outRest)
{
    outRest->push_back(argv[0]);
    for (int i = 1; i < argc; ++i)
    {
        const std::string name = argv[i];
        const bool takesValue =
            name == "--bundle" || name == "--taps" || name == "--renderer" || name == "--landing-frame" || name == "--frames";
        if (!takesValue)
        {
            outRest->push_back(argv[i]);
            continue;
        }
        if (i + 1 >= argc)
        {
            std::fprintf(stderr, "korva_frame_benchmark: %s needs a value\n", name.c_str());
            return false;
        }
        const char* value = argv[++i];
        if (name == "--bundle")
            outOptions->bundle = value;
        else if (name == "--taps")
            outOptions->taps = value;
        else if (name == "--renderer")
            outOptions->renderer = value;
        else if (!ReadCount(value, name == "--frames" ? 1 : kWarmUpFrames + 1,
                            name == "--frames" ? &outOptions->frames : &outOptions->landingFrame))
        {
            std::fprintf(stderr, "korva_frame_benchmark: %s needs a whole number, not '%s'\n", name.c_str(), value);
            return false;
        }
    }
    if (outOptions->bundle == nullptr || outOptions->taps == nullptr)
    {
        std::fputs(kUsage, stderr);
        return false;
    }
    if (std::strcmp(outOptions->renderer, "gles3") != 0 && std::strcmp(outOptions->renderer, "metal") != 0)
    {
        std::fprintf(stderr, "korva_frame_benchmark: --renderer needs gles3 or metal, not '%s'\n", outOptions->renderer);
        return false;
    }
    return true;
}

// A fresh output folder for the player in the system's temporary folder, its preferences those of a player that
// has seen the tutorial and the welcome pop-up (the tap script starts at the menu); empty when it cannot be made.
std::filesystem::path MakeOutputFolder()
{
    std::error_code error;
    std::string pattern = (std::filesystem::temp_directory_path(error) / "korva-frame-benchmark-XXXXXX").string();
    if (error || mkdtemp(pattern.data()) == nullptr)
    {
        std::fprintf(stderr, "korva_frame_benchmark: cannot make a temporary output folder\n");
        return {};
    }
    const std::filesystem::path output(pattern);
    const std::filesystem::path preferences = output / "Library" / "Preferences";
    std::filesystem::create_directories(preferences, error);
    std::ofstream file(preferences / "UserDefaults.txt", std::ios::binary | std::ios::trunc);
    file << "KorvaUserDefaults 1\ni 18 1\nKorva_TutorialSeen1\ni 18 1\nKorva_WelcomeShown1\n";
    file.close();
    if (error || !file)
    {
        std::fprintf(stderr, "korva_frame_benchmark: cannot write the preferences in '%s'\n", preferences.c_str());
        std::filesystem::remove_all(output, error);
        return {};
    }
    return output;
}

int64_t ProcessNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// The hand-over between the player on the main thread and the benchmark thread. The player, in its frame observer,
// waits on s_RunFrame; the engine case releases it for each frame it measures and waits on s_FrameDone, released by
// the observer once that frame has run (or by main when the player ended instead).
Options s_Options;
std::vector<char*> s_BenchmarkArguments; // argv[0] and the options the program does not read, for Google Benchmark
std::binary_semaphore s_RunFrame(0);
std::binary_semaphore s_FrameDone(0);
bool s_BenchmarksDone = false; // written by the benchmark thread before it releases s_RunFrame
bool s_PlayerEnded = false;    // written by main before it releases s_FrameDone
int64_t s_FrameStart = 0;
int64_t s_FrameNanoseconds = 0; // the last measured frame's processor time
bool s_MeasuringFrame = false;
LandingScene s_Scene;
std::thread s_BenchmarkThread;
int s_BenchmarkExitCode = 1;

// Keeps the real time a frame (the manual time: the processor time of the process) of each case, by name.
class FrameReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred && run.iterations > 0)
                m_Milliseconds[run.run_name.function_name] = run.GetAdjustedRealTime();
    }

    // "engine", "plain" and "engine / plain", in ms of processor time a frame; false without both figures.
    bool PrintRatio(const std::string& engineName, const std::string& plainName) const
    {
        const auto engine = m_Milliseconds.find(engineName);
        const auto plain = m_Milliseconds.find(plainName);
        if (engine == m_Milliseconds.end() || plain == m_Milliseconds.end())
            return false;
        std::printf("\nlanding frame, processor time a frame: engine (%s) %.2f ms, plain OpenGL ES %.2f ms, "
                    "engine / plain %.2fx\n",
                    s_Options.renderer, engine->second, plain->second, engine->second / plain->second);
        return true;
    }

private:
    std::map<std::string, double> m_Milliseconds;
};

void MeasureEngineFrames(benchmark::State& state)
{
    for (auto _ : state)
    {
        s_RunFrame.release();
        s_FrameDone.acquire();
        if (s_PlayerEnded)
        {
            state.SkipWithError("the player ended before the benchmark's last frame");
            break;
        }
        state.SetIterationTime(static_cast<double>(s_FrameNanoseconds) * 1e-9);
    }
}

void MeasurePlainFrames(benchmark::State& state)
{
    std::string error;
    std::unique_ptr<PlainForwardFrame> frame = PlainForwardFrame::Create(s_Scene, kPlainShadowMapSize, &error);
    if (frame == nullptr)
    {
        state.SkipWithError(error.c_str());
        return;
    }
    // The first frame builds the driver's shaders, as the engine's warm-up frames did.
    frame->Draw();
    for (auto _ : state)
    {
        const int64_t start = ProcessNanoseconds();
        if (!frame->Draw())
        {
            state.SkipWithError("the plain program's frame failed in the driver");
            break;
        }
        state.SetIterationTime(static_cast<double>(ProcessNanoseconds() - start) * 1e-9);
    }
}

void RunBenchmarks()
{
    int argc = static_cast<int>(s_BenchmarkArguments.size()) - 1;
    benchmark::Initialize(&argc, s_BenchmarkArguments.data());
    const std::string engineName = std::string("LandingFrame/korva-") + s_Options.renderer;
    const std::string plainName = "LandingFrame/plain-gles3";
    benchmark::RegisterBenchmark(plainName.c_str(), &MeasurePlainFrames)
        ->UseManualTime()
        ->Iterations(s_Options.frames)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(engineName.c_str(), &MeasureEngineFrames)
        ->UseManualTime()
        ->Iterations(s_Options.frames)
        ->Unit(benchmark::kMillisecond);
    std::printf("landing scene: %zu meshes, %d x %d, shadow map %d x %d\n", s_Scene.meshes.size(), s_Scene.width, s_Scene.height,
                kPlainShadowMapSize, kPlainShadowMapSize);
    FrameReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    s_BenchmarkExitCode = reporter.PrintRatio(engineName, plainName) ? 0 : 1;
    if (s_BenchmarkExitCode != 0)
        std::fprintf(stderr, "korva_frame_benchmark: no figures of both sides (a case failed or was filtered out)\n");
    s_BenchmarksDone = true;
    s_RunFrame.release();
}

// After each player frame: the frames before the warm-up run undrawn; at the landing frame the scene is copied and
// the benchmarks start; from then on each frame waits for the engine case until the benchmarks are done.
bool ObservePlayerFrame(long frame)
{
    const long firstDrawn = s_Options.landingFrame - kWarmUpFrames;
    if (frame + 1 < firstDrawn)
        return false;
    if (frame < s_Options.landingFrame || s_BenchmarksDone)
        return !s_BenchmarksDone;
    if (s_MeasuringFrame)
    {
        s_FrameNanoseconds = ProcessNanoseconds() - s_FrameStart;
        s_FrameDone.release();
    }
    else if (!s_BenchmarkThread.joinable())
    {
        std::string error;
        if (!CopyLandingScene(&s_Scene, &error))
        {
            std::fprintf(stderr, "korva_frame_benchmark: frame %ld: %s\n", frame, error.c_str());
            s_BenchmarksDone = true;
            return false;
        }
        std::fprintf(stderr, "korva_frame_benchmark: the landing scene copied at frame %ld\n", frame);
        s_BenchmarkThread = std::thread(&RunBenchmarks);
    }
    s_RunFrame.acquire();
    s_MeasuringFrame = !s_BenchmarksDone;
    s_FrameStart = ProcessNanoseconds();
    return s_MeasuringFrame;
}
} // namespace

int main(int argc, char** argv)
{
    if (!ReadOptions(argc, argv, &s_Options, &s_BenchmarkArguments))
        return 2;
    const std::filesystem::path output = MakeOutputFolder();
    if (output.empty())
        return 2;
    s_BenchmarkArguments.push_back(nullptr);
    const std::string frameCount = std::to_string(s_Options.landingFrame + s_Options.frames + kSpareFrames);
    std::vector<char*> playerArguments = {argv[0],
                                          const_cast<char*>("--bundle"),
                                          const_cast<char*>(s_Options.bundle),
                                          const_cast<char*>("--output"),
                                          const_cast<char*>(output.c_str()),
                                          const_cast<char*>("--taps"),
                                          const_cast<char*>(s_Options.taps),
                                          const_cast<char*>("--frames"),
                                          const_cast<char*>(frameCount.c_str()),
                                          const_cast<char*>("--fixed-dt"),
                                          const_cast<char*>(kFixedFrameTime),
                                          const_cast<char*>("--unpaced"),
                                          const_cast<char*>("--renderer"),
                                          const_cast<char*>(s_Options.renderer),
                                          nullptr};
    SetPlayerFrameObserver(&ObservePlayerFrame);
    const int playerExitCode = PlayerMain(static_cast<int>(playerArguments.size()) - 1, playerArguments.data());
    SetPlayerFrameObserver(nullptr);
    std::error_code removeError;
    std::filesystem::remove_all(output, removeError);
    s_PlayerEnded = true;
    s_FrameDone.release();
    if (!s_BenchmarkThread.joinable())
    {
        std::fprintf(stderr, "korva_frame_benchmark: the player ended (exit code %d) before the landing frame %ld\n",
                     playerExitCode, s_Options.landingFrame);
        return 1;
    }
    s_BenchmarkThread.join();
    return playerExitCode != 0 ? playerExitCode : s_BenchmarkExitCode;
}
