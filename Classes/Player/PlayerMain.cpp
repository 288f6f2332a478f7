// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The player program: runtime start-up, the engine without and with graphics, a number of frames of the player
// loop, then an orderly shutdown. korva-player's process entry (main.cpp) runs it, as does the check runs' player
// (Tests/CheckScenes), which installs the check scenes' scripts first.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "Classes/DisplayManager.h"
#include "Classes/FullScreenMovie.h"
#include "Classes/Korva/WWWConnection.h"
#include "Classes/KorvaAppController.h"
#include "Classes/KorvaFrameDriver.h"
#include "Classes/Player/AnimatorStateLog.h"
#include "Classes/Player/DesktopRun.h"
#include "Classes/Player/DirectorStepTrace.h"
#include "Classes/Player/ObjectTrace.h"
#include "Classes/Player/PlayerAppEngine.h"
#include "Classes/Player/PlayerMain.h"
#include "Classes/Player/RunCost.h"
#include "Classes/ScriptAssemblies/ScriptAssemblies.h"
#include "Classes/ShellStartup.h"
#include "Classes/SplashScreen.h"
#include "Platform/AudioKit/KitSystem.h"
#include "Platform/iOS/BundleInfo.h"
#include "Platform/iOS/DataAssets.h"
#include "Platform/iOS/DesktopWindow.h"
#include "Platform/iOS/DeviceProfile.h"
#include "Platform/iOS/FrameSaver.h"
#include "Platform/iOS/GLES/ContextGLES.h"
#include "Platform/iOS/GLES/DisplayGLES.h"
#include "Platform/iOS/GameKit.h"
#include "Platform/iOS/Media/MediaQueue.h"
#include "Platform/iOS/ShellApplication.h"
#include "Platform/iOS/ShellApplicationMain.h"
#include "Platform/iOS/ShellDisplayLink.h"
#include "Platform/iOS/ShellExceptions.h"
#include "Platform/iOS/ShellFrameClock.h"
#include "Platform/iOS/ShellServices.h"
#include "Platform/iOS/ShellSystemLog.h"
#include "Platform/iOS/TapScript.h"
#include "PlatformDependent/iPhonePlayer/DeviceInformation.h"
#include "PlatformDependent/iPhonePlayer/SystemInfo.h"
#include "Runtime/Application/DisplayState.h"
#include "Runtime/File/ApplicationShellFolders.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Graphics/Textures/ColorGamut.h"
#include "Runtime/Input/TouchInput.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/PlayerLifecycle/PlayerFrame.h"
#include "Runtime/Misc/PlayerLifecycle/PlayerGraphics.h"
#include "Runtime/Misc/PlayerLifecycle/PlayerRuntime.h"
#include "Runtime/Misc/PlayerLifecycle/PlayerStartup.h"
#include "Runtime/Misc/Shell/ShellEntryPoints.h"
#include "Runtime/Misc/Shell/ShellInputSources.h"
#include "Runtime/Misc/Shell/ShellTouchInputPlatform.h"
#include "Runtime/SceneManager/KorvaScene.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/PlatformClock.h"
#include "Runtime/Utilities/Version.h"

namespace
{
// The largest frame count accepted; a larger one is surely a typing error.
constexpr long kMaxFrameCount = 1000000000L;

struct ShellOptions
{
    long frameCount = 1;
    const char* tapsPath = nullptr;
    const char* devicePath = nullptr;
    const char* saveFramesFolder = nullptr;
    std::vector<std::pair<long, long>> framesToSave; // ranges of frames, first and last; empty: every frame
    bool drawSavedFramesOnly = false;                // the other frames run as batch frames
    bool unpaced = false;
    double fixedFrameTime = 0.0;        // seconds per frame of the virtual clock; 0: the real clock
    const char* audioOutPath = nullptr; // the WAV file of the mix; null: the automatic output
    const char* traceObjectName = nullptr;
    const char* traceFile = nullptr;
    const char* directorTraceFile = nullptr;
    bool logAnimatorStates = false;
    bool reportCost = false;
    bool noGraphics = false; // no rendering API, no device, batch frames
    bool decodeCompressedTextures = false;
    int renderingAPI = 0; // --renderer: a ShellRenderingAPI; 0: the build settings' first API
    bool window = false;  // --window given
    bool framesGiven = false;
    const char* bundlePath = nullptr;   // applied once the options are read
    const char* outputFolder = nullptr; // likewise
};

// The system log's file in the output folder.
constexpr char kSystemLogFileName[] = "SystemLog.txt";

// The id of the main screen in the display list.
constexpr uintptr_t kMainScreenId = 1;

// The headless device's main screen, from its profile.
ShellScreen MakeMainScreen(const DeviceProfile& device)
{
    ShellScreen screen;
    screen.id = kMainScreenId;
    const double scale = device.screenScale;
    screen.bounds = {device.screenWidth / scale, device.screenHeight / scale};
    screen.nativeScale = device.screenScale;
    screen.maximumFramesPerSecond = device.maximumFramesPerSecond;
    screen.isMain = true;
    return screen;
}

// What the device profile tells the shell's services: the model and its screen density, the preferred language,
// the advertising framework and the launch screen's idiom.
void ApplyDeviceProfile(const DeviceProfile& device)
{
    SetDeviceModelOverride(device.model.c_str());
    SetDeviceGenerationQuery(GetCurrentDeviceGeneration);
    const float dpi = GetDeviceDPI();
    if (dpi > 0.0f)
        ShellApplication::Get().SetScreenDPI(dpi);
    GetPreferredLanguageOf(device.languages);
    AdvertisingIdentifierManager& advertising = AdvertisingIdentifierManager::Get();
    advertising.available = device.advertisingFramework;
    advertising.trackingEnabled = device.advertisingTrackingEnabled;
    advertising.identifier = device.advertisingIdentifier;
    SetLaunchScreenDevice(device.idiom);
}

// External screens the event script connected, by id; the display manager keeps pointers to them.
std::vector<std::unique_ptr<ShellScreen>> s_ExternalScreens;

// Screen connections of the event script; a disconnection of a screen that is not connected is logged and ignored.
bool DeliverScreenEvent(const PlatformEvent& event, long tick)
{
    DisplayManager* manager = DisplayManager::Instance();
    if (manager == nullptr)
        return false;
    const uintptr_t id = static_cast<uintptr_t>(event.numbers[0]);
    auto found = std::find_if(s_ExternalScreens.begin(), s_ExternalScreens.end(),
                              [id](const std::unique_ptr<ShellScreen>& screen) { return screen->id == id; });
    if (event.kind == kPlatformScreenConnect)
    {
        if (found != s_ExternalScreens.end() || id == kMainScreenId)
        {
            std::fprintf(stderr, "korva-player: tick %ld: screen %ld is connected already; ignored\n", tick,
                         static_cast<long>(id));
            return true;
        }
        auto screen = std::make_unique<ShellScreen>();
        screen->id = id;
        screen->nativeScale = event.scale;
        screen->bounds = {static_cast<double>(event.numbers[1]) / event.scale,
                          static_cast<double>(event.numbers[2]) / event.scale};
        s_ExternalScreens.push_back(std::move(screen));
        manager->ScreenDidConnect(s_ExternalScreens.back().get());
        return true;
    }
    if (found == s_ExternalScreens.end())
    {
        std::fprintf(stderr, "korva-player: tick %ld: screen %ld is not connected; the disconnection is ignored\n", tick,
                     static_cast<long>(id));
        return true;
    }
    manager->ScreenDidDisconnect(found->get());
    s_ExternalScreens.erase(found);
    return true;
}

// Logs the published touch table after a frame that had scripted touches.
void LogTouchTable(long frame)
{
    core::string line = core::FormatString("Frame %ld touches:", frame);
    for (int32_t i = 0; i < GetTouchCount(); ++i)
    {
        Touch touch;
        if (GetTouch(i, &touch))
            line += core::FormatString(" [finger %d phase %d at %.1f, %.1f]", touch.fingerId, touch.phase, touch.rawPosition.x,
                                       touch.rawPosition.y);
    }
    PrintConsole("%s\n", line.c_str());
}

// Reads a frame count of 0 to kMaxFrameCount written in decimal digits only.
bool ParseFrameCount(const char* text, long* outCount)
{
    if (text[0] < '0' || text[0] > '9')
        return false;
    char* end = nullptr;
    errno = 0;
    long value = std::strtol(text, &end, 10);
    if (errno != 0 || *end != '\0' || value > kMaxFrameCount)
        return false;
    *outCount = value;
    return true;
}

// "--save-frames-at" values: comma-separated frame numbers and FIRST-LAST ranges, each number a valid frame count and
// no range backwards; false on anything else.
bool ParseFramesToSave(const char* text, std::vector<std::pair<long, long>>* outRanges)
{
    const std::string list(text);
    size_t begin = 0;
    while (begin <= list.size())
    {
        size_t end = list.find(',', begin);
        if (end == std::string::npos)
            end = list.size();
        const std::string item = list.substr(begin, end - begin);
        const size_t dash = item.find('-');
        const std::string first = item.substr(0, dash);
        const std::string last = dash == std::string::npos ? first : item.substr(dash + 1);
        long firstFrame = 0;
        long lastFrame = 0;
        if (!ParseFrameCount(first.c_str(), &firstFrame) || !ParseFrameCount(last.c_str(), &lastFrame) || lastFrame < firstFrame)
            return false;
        outRanges->emplace_back(firstFrame, lastFrame);
        begin = end + 1;
    }
    return true;
}

// Whether `frame` lies in one of the ranges.
bool IsFrameToSave(const std::vector<std::pair<long, long>>& ranges, long frame)
{
    for (const auto& [first, last] : ranges)
        if (frame >= first && frame <= last)
            return true;
    return false;
}

// The full-screen movie a script started (StartPlayerFullScreenMovie); it lives until the next one starts or the
// frames end.
std::unique_ptr<AVKitVideoPlayback> s_ScriptMovie;

// The screen while a full-screen movie plays: the movie's frame, or black before its first frame shows.
bool ReadFullScreenMovieFrame(uint8_t* pixels, int width, int height, void*)
{
    if (!DrawFullScreenMovie(pixels, width, height))
        for (size_t i = 0; i < static_cast<size_t>(width) * static_cast<size_t>(height); ++i)
            std::memcpy(pixels + i * 4, "\0\0\0\xff", 4);
    return true;
}

// While a full-screen movie plays over the paused player the screen is the movie's: a touch that begins in the
// tick reaches the movie (which may end it at once), and as long as it goes on no player frame runs and a saved
// frame shows the movie. True when the tick was the movie's.
bool RunFullScreenMovieTick(const std::vector<TapEvent>& events, long frame,
                            const std::vector<std::pair<long, long>>& framesToSave, const KorvaAppController& appController)
{
    if (!IsFullScreenMoviePlaying() || !appController.IsPaused())
        return false;
    if (std::any_of(events.begin(), events.end(), [](const TapEvent& event) { return event.phase == kTapBegan; }))
        TouchFullScreenMovie();
    if (!IsFullScreenMoviePlaying() || !appController.IsPaused())
        return false;
    const DisplayManager* manager = DisplayManager::Instance();
    const KorvaDisplaySurfaceBase* surface =
        manager != nullptr && manager->GetMainDisplay() != nullptr ? manager->GetMainDisplay()->GetSurface() : nullptr;
    if (surface == nullptr || surface->systemWidth == 0 || surface->systemHeight == 0)
        return true;
    if (IsFrameToSave(framesToSave, frame))
        SelectSavedFrame(static_cast<int>(frame));
    SaveDisplayFrame(static_cast<int>(surface->systemWidth), static_cast<int>(surface->systemHeight), &ReadFullScreenMovieFrame,
                     nullptr);
    SelectSavedFrame(-1);
    return true;
}

// "--renderer" values: the shell's rendering API for each name.
bool ParseRendererName(const char* name, int* outAPI)
{
    static const struct
    {
        const char* name;
        int api;
    } kRenderers[] = {{"null", apiNull}, {"gles3", apiOpenGLES3}, {"metal", apiMetal}};
    for (const auto& renderer : kRenderers)
    {
        if (std::strcmp(name, renderer.name) == 0)
        {
            *outAPI = renderer.api;
            return true;
        }
    }
    return false;
}

// A value for an option: present, and not the next option.
bool IsOptionValue(const char* text)
{
    return text != nullptr && text[0] != '\0' && std::strncmp(text, "--", 2) != 0;
}

// "--fixed-dt SECONDS" at argv[index]; false, with the one line that says why, when the value is missing or bad.
bool ReadFixedFrameTimeOption(int argc, char** argv, int index, ShellOptions* outOptions)
{
    const char* value = index + 1 < argc ? argv[index + 1] : nullptr;
    const std::string reason = IsOptionValue(value) ? ShellFrameClock::ParseFixedFrameTime(value, &outOptions->fixedFrameTime)
                                                    : std::string("none given");
    if (reason.empty())
        return true;
    std::fprintf(stderr, "korva-player: --fixed-dt needs seconds per frame above 0 and below 1: %s\n", reason.c_str());
    return false;
}

// How an option takes its value and where the value goes. The kinds after kFile each serve one option and fill
// the fields their comments name.
enum class OptionKind
{
    kHelp,           // prints the usage text and stops the process
    kVersion,        // prints the build banner and stops the process
    kFlag,           // sets `flag`
    kPath,           // the next argument, whatever it is, into `text`
    kFolder,         // the next argument, unless empty or an option, into `text`
    kFile,           // the next argument, unless an option, into `text`
    kFrameCount,     // frameCount (and framesGiven)
    kRenderer,       // renderingAPI
    kFixedFrameTime, // fixedFrameTime
    kFrameList,      // framesToSave
    kObjectAndFile,  // traceObjectName and traceFile
};

struct ShellOption
{
    const char* name;
    const char* argument; // what --help calls the value; null: none
    OptionKind kind;
    bool ShellOptions::*flag;
    const char* ShellOptions::*text;
    const char* help; // lines of --help, '\n' between them
};

// The shell's options in --help order; both the parsing and the usage text come from here.
const ShellOption kShellOptions[] = {
    {"--help", nullptr, OptionKind::kHelp, nullptr, nullptr, "print this text and exit"},
    {"--version", nullptr, OptionKind::kVersion, nullptr, nullptr,
     "print the engine's branch, version, build type and scripting backend and exit"},
    {"--bundle", "PATH", OptionKind::kPath, nullptr, &ShellOptions::bundlePath,
     "the application folder that holds \"Data\" (default: the executable's folder)"},
    {"--output", "PATH", OptionKind::kPath, nullptr, &ShellOptions::outputFolder,
     "where documents, caches, the system log (SystemLog.txt) and other player output go\n"
     "(default: ./PlayerOutput)"},
    {"--frames", "N", OptionKind::kFrameCount, nullptr, nullptr,
     "run N frames of the player loop, then shut down (default: 1, in a window until it\n"
     "closes; 0 starts and stops)"},
    {"--window", nullptr, OptionKind::kFlag, &ShellOptions::window, nullptr,
     "play in a window of the device's screen (the default on a desktop unless\n"
     "--no-graphics, --save-frames or --renderer null is given): the mouse and\n"
     "touch screen touch, keys and game controllers play, sound goes to the audio device,\n"
     "and closing the window ends the run"},
    {"--taps", "FILE", OptionKind::kPath, nullptr, &ShellOptions::tapsPath,
     "scripted touches and sensor readings, one per line: \"FRAME ID X Y PHASE\",\n"
     "\"FRAME tap X Y\" or \"FRAME SENSOR X Y Z\" (frames count from 0)"},
    {"--device", "FILE", OptionKind::kFile, nullptr, &ShellOptions::devicePath,
     "the device to be: \"KEY=VALUE\" lines (SystemVersion, ScreenWidth, ScreenHeight,\n"
     "ScreenScale, MaximumFramesPerSecond, Idiom, Model, AppleLanguages,\n"
     "AdvertisingFramework, AdvertisingTrackingEnabled, AdvertisingIdentifier);\n"
     "default: a 750 x 1334 phone at scale 2, 60 Hz, system 11.0"},
    {"--save-frames", "DIR", OptionKind::kFolder, nullptr, &ShellOptions::saveFramesFolder,
     "write every presented frame as DIR/frame-NNNNN.png (the folder is created)"},
    {"--save-frames-at", "LIST", OptionKind::kFrameList, nullptr, nullptr,
     "with --save-frames: write only the frames of LIST, comma-separated frame\n"
     "numbers and FIRST-LAST ranges (\"120,300-302\"), each as DIR/frame-NNNNN.png\n"
     "with its frame number"},
    {"--draw-saved-frames-only", nullptr, OptionKind::kFlag, &ShellOptions::drawSavedFramesOnly, nullptr,
     "with --save-frames-at: the frames outside LIST run as batch frames\n"
     "and draw nothing, so that a long scripted run costs only the frames it saves"},
    {"--decode-compressed-textures", nullptr, OptionKind::kFlag, &ShellOptions::decodeCompressedTextures, nullptr,
     "the device offers no block-compressed texture format for\n"
     "sampling, so compressed textures are decoded by the engine before upload (to\n"
     "check the software decoders on a device that samples those formats)"},
    {"--no-graphics", nullptr, OptionKind::kFlag, &ShellOptions::noGraphics, nullptr,
     "start without a rendering API or graphics device and run every frame as a\n"
     "batch frame (nothing is rendered; not with --save-frames)"},
    {"--renderer", "NAME", OptionKind::kRenderer, nullptr, nullptr,
     "the rendering API to start with, overriding the first one the build lists:\n"
     "null (a device that draws nothing), gles3 or metal"},
    {"--unpaced", nullptr, OptionKind::kFlag, &ShellOptions::unpaced, nullptr,
     "run frames as fast as the machine allows instead of at the target frame rate"},
    {"--fixed-dt", "SECONDS", OptionKind::kFixedFrameTime, nullptr, nullptr,
     "run on a virtual clock that advances exactly SECONDS (above 0, below 1) per\n"
     "frame, for game time, audio and video alike, so that runs with the same taps are\n"
     "identical; pacing still waits on the real clock"},
    {"--audio-out", "FILE", OptionKind::kFile, nullptr, &ShellOptions::audioOutPath,
     "the audio mix goes to FILE as 16-bit PCM WAV instead of a device, mixed as\n"
     "far as the engine's clock advanced each frame (with --fixed-dt: every run of\n"
     "the same input writes the same bytes)"},
    {"--trace-object", "NAME FILE", OptionKind::kObjectAndFile, nullptr, nullptr,
     "after each frame write to FILE one line per active object named NAME:\n"
     "frame, instance ID, physics steps of the frame, world position and rotation\n"
     "as hexadecimal floats"},
    {"--trace-director", "FILE", OptionKind::kFile, nullptr, &ShellOptions::directorTraceFile,
     "after each frame write to FILE one line with the frame's fixed steps and\n"
     "how often each director step ran"},
    {"--report-cost", nullptr, OptionKind::kFlag, &ShellOptions::reportCost, nullptr,
     "at the end print the processor time per frame of the loop (median, 90th\n"
     "percentile and most, in ms; the whole process and the main thread alone)\n"
     "the peak resident set size and the process's threads"},
    {"--log-animator-states", nullptr, OptionKind::kFlag, &ShellOptions::logAnimatorStates, nullptr,
     "after each frame log one line per Animator whose base layer heads for\n"
     "another state: \"Korva.Animator: NAME enters state STATE in frame F\""},
};

// The usage text: each option's name and value padded to the help column, its further help lines indented to it.
const char* UsageText()
{
    static const std::string text = []
    {
        constexpr size_t kHelpColumn = 19;
        std::string usage = "Usage: korva-player [options]\n"
                            "\n"
                            "Runs the Korva player: in a window on a desktop (DISPLAY or WAYLAND_DISPLAY set), otherwise "
                            "headless.\n"
                            "\n"
                            "Options:\n";
        for (const ShellOption& option : kShellOptions)
        {
            std::string line = std::string("  ") + option.name;
            if (option.argument != nullptr)
                line += std::string(" ") + option.argument;
            line += line.size() < kHelpColumn ? std::string(kHelpColumn - line.size(), ' ') : std::string("  ");
            for (const char* help = option.help; *help != '\0';)
            {
                const char* end = std::strchr(help, '\n');
                const size_t length = end != nullptr ? static_cast<size_t>(end - help) : std::strlen(help);
                usage += line + std::string(help, length) + "\n";
                line.assign(kHelpColumn, ' ');
                help += length + (end != nullptr ? 1 : 0);
            }
        }
        return usage + "Other arguments are engine options (\"-name value\"), merged over Data/boot.config;\n"
                       "an unknown option starting with \"--\" is an error.\n";
    }();
    return text.c_str();
}

const ShellOption* FindShellOption(const char* argument)
{
    for (const ShellOption& option : kShellOptions)
        if (std::strcmp(argument, option.name) == 0)
            return &option;
    return nullptr;
}

// The value of `option` at argv[index + 1] (two values for kObjectAndFile) into `outOptions`: the number of
// arguments it took, or -1 after the one line that says why the value is missing or bad.
int ReadOptionValue(const ShellOption& option, int argc, char** argv, int index, ShellOptions* outOptions)
{
    const char* value = index + 1 < argc ? argv[index + 1] : nullptr;
    switch (option.kind)
    {
    case OptionKind::kHelp:
    case OptionKind::kVersion: // ReadShellOptions stops the process on these
        return 0;
    case OptionKind::kFlag:
        outOptions->*option.flag = true;
        return 0;
    case OptionKind::kPath:
        if (value == nullptr)
            break;
        outOptions->*option.text = value;
        return 1;
    case OptionKind::kFolder:
        if (value == nullptr || value[0] == '\0' || std::strncmp(value, "--", 2) == 0)
            break;
        outOptions->*option.text = value;
        return 1;
    case OptionKind::kFile:
        if (!IsOptionValue(value))
        {
            std::fprintf(stderr, "korva-player: %s needs a file\n", option.name);
            return -1;
        }
        outOptions->*option.text = value;
        return 1;
    case OptionKind::kFrameCount:
        if (value == nullptr)
            break;
        if (!ParseFrameCount(value, &outOptions->frameCount))
        {
            std::fprintf(stderr, "korva-player: %s needs a whole number from 0 to %ld, not '%s'\n%s", option.name, kMaxFrameCount,
                         value, UsageText());
            return -1;
        }
        outOptions->framesGiven = true;
        return 1;
    case OptionKind::kRenderer:
        if (value == nullptr || !ParseRendererName(value, &outOptions->renderingAPI))
        {
            std::fprintf(stderr, "korva-player: %s needs null, gles3 or metal\n%s", option.name, UsageText());
            return -1;
        }
        return 1;
    case OptionKind::kFixedFrameTime:
        return ReadFixedFrameTimeOption(argc, argv, index, outOptions) ? 1 : -1;
    case OptionKind::kFrameList:
        if (!IsOptionValue(value) || !ParseFramesToSave(value, &outOptions->framesToSave))
        {
            std::fprintf(stderr, "korva-player: %s needs frame numbers and FIRST-LAST ranges, comma-separated\n", option.name);
            return -1;
        }
        return 1;
    case OptionKind::kObjectAndFile:
        if (index + 2 >= argc || !IsOptionValue(value) || !IsOptionValue(argv[index + 2]))
        {
            std::fprintf(stderr, "korva-player: %s needs an object name and a file\n", option.name);
            return -1;
        }
        outOptions->traceObjectName = value;
        outOptions->traceFile = argv[index + 2];
        return 2;
    }
    // A missing path, folder or frame count.
    std::fprintf(stderr, "korva-player: %s needs %s\n%s", option.name,
                 option.kind == OptionKind::kFrameCount ? "a frame count"
                 : option.kind == OptionKind::kFolder   ? "a folder"
                                                        : "a path",
                 UsageText());
    return -1;
}

// Returns false when the arguments ask the process to stop at once; `outExitCode` then holds its code.
bool ReadShellOptions(int argc, char** argv, ShellOptions* outOptions, int* outExitCode)
{
    for (int i = 1; i < argc; ++i)
    {
        const char* argument = argv[i];
        const ShellOption* option = FindShellOption(argument);
        if (option == nullptr)
        {
            if (std::strncmp(argument, "--", 2) != 0)
                continue; // an engine option or its value
            // A mistyped shell option ("--frame 600") must not run with defaults as if it had been understood.
            std::fprintf(stderr, "korva-player: unknown option '%s'\n%s", argument, UsageText());
            *outExitCode = 2;
            return false;
        }
        if (option->kind == OptionKind::kHelp)
        {
            std::fputs(UsageText(), stdout);
            *outExitCode = 0;
            return false;
        }
        if (option->kind == OptionKind::kVersion)
        {
            std::printf(kBuildBannerFormat, GetBuildBranch(), GetEngineVersionString(), kBuildType, kScriptingBackend);
            std::fputc('\n', stdout);
            *outExitCode = 0;
            return false;
        }
        const int taken = ReadOptionValue(*option, argc, argv, i, outOptions);
        if (taken < 0)
        {
            *outExitCode = 2;
            return false;
        }
        i += taken;
    }
    if (outOptions->noGraphics && outOptions->saveFramesFolder != nullptr)
    {
        // Without a device no frame is drawn: saving none would pass for a run that saved them all.
        std::fprintf(stderr, "korva-player: --save-frames needs rendered frames and cannot be used with --no-graphics\n");
        *outExitCode = 2;
        return false;
    }
    if (outOptions->window && (outOptions->noGraphics || outOptions->renderingAPI == apiNull))
    {
        std::fprintf(stderr, "korva-player: --window needs a renderer and cannot be used with --no-graphics or "
                             "--renderer null\n");
        *outExitCode = 2;
        return false;
    }
    if (outOptions->noGraphics && outOptions->renderingAPI != 0)
    {
        std::fprintf(stderr, "korva-player: --renderer needs graphics and cannot be used with --no-graphics\n");
        *outExitCode = 2;
        return false;
    }
    if (outOptions->renderingAPI == apiNull && outOptions->saveFramesFolder != nullptr)
    {
        // The null device draws nothing, so there would be no frame to save.
        std::fprintf(stderr, "korva-player: --save-frames needs a renderer that draws and cannot be used with --renderer null\n");
        *outExitCode = 2;
        return false;
    }
    if (!outOptions->framesToSave.empty() && outOptions->saveFramesFolder == nullptr)
    {
        std::fprintf(stderr, "korva-player: --save-frames-at needs --save-frames\n");
        *outExitCode = 2;
        return false;
    }
    if (outOptions->drawSavedFramesOnly && outOptions->framesToSave.empty())
    {
        // Without a list every frame is saved, so every frame would have to be drawn.
        std::fprintf(stderr, "korva-player: --draw-saved-frames-only needs --save-frames-at\n");
        *outExitCode = 2;
        return false;
    }
    if (outOptions->bundlePath != nullptr)
    {
        // The start-up makes the data folder the engine's current directory and then names files inside it by the
        // full data folder path again: a relative bundle path would then point elsewhere.
        std::error_code error;
        const std::filesystem::path bundle = std::filesystem::absolute(outOptions->bundlePath, error);
        SetAppBundlePath(error ? outOptions->bundlePath : bundle.c_str());
    }
    if (outOptions->outputFolder != nullptr)
        SetPlayerOutputFolder(outOptions->outputFolder);
    return true;
}

// The loaded scenes by path (the name when a scene has no path), or "none", into a fixed buffer: the text
// outlives the shutdown, after which the memory manager no longer takes heap blocks back.
struct SceneDescription
{
    char text[512] = "none";
};

void DescribeLoadedScenes(SceneDescription& out)
{
    dynamic_array<KorvaScene*> loaded(kMemTempAlloc);
    GetSceneManager().CollectScenes(loaded);
    size_t used = 0;
    out.text[0] = '\0';
    for (KorvaScene* scene : loaded)
    {
        const core::string& name = scene->GetPath().empty() ? scene->GetName() : scene->GetPath();
        const int written = std::snprintf(out.text + used, sizeof(out.text) - used, "%s%s", used == 0 ? "" : ", ",
                                          name.empty() ? "(untitled)" : name.c_str());
        if (written < 0 || used + static_cast<size_t>(written) >= sizeof(out.text))
            break; // a list too long for the line is cut
        used += static_cast<size_t>(written);
    }
    if (out.text[0] == '\0')
        std::snprintf(out.text, sizeof(out.text), "none");
}

// An engine quit leaves the application loop instead of ending the process inside the frame: main then returns
// 0 after the shutdown the frame already ran, with the same output, and the sanitizers' exit checks run.
bool s_MainQuitRequested = false;

void LeaveApplicationLoop()
{
    s_MainQuitRequested = true;
    QuitApplication();
}

// What one run of the player carries through the application loop: its options and tools around the frames.
struct PlayerRun
{
    const ShellOptions& options;
    const TapScript& taps;
    ObjectTrace& trace;
    DirectorStepTrace& directorTrace;
    AnimatorStateLog& animatorStates;
    RunCost& cost;
    SceneDescription scenes;
    long framesRun = 0;
    bool framesBegun = false; // the display link was created: the graphics start and the first scene ran
};

PlayerRun* s_PlayerRun = nullptr;

PlayerFrameObserver s_FrameObserver = nullptr;
bool s_ObserverDrawsNextFrame = false; // what the observer said after the last frame

// The display link is created at the end of the graphics start: from here on frames run at every tick.
void CreatePlayerDisplayLink()
{
    PlayerRun& run = *s_PlayerRun;
    run.framesBegun = true;
    // A stop request ends the display link after shutting the player down itself, so the scenes are noted
    // while the player still runs.
    DescribeLoadedScenes(run.scenes);
    SetShellTapScript(&run.taps);
    // The display link calls the frames at the target frame rate, which scripts may change while it runs.
    ShellDisplayLink::Get().SetPaced(!run.options.unpaced);
    SetFrameRateChangeHandler(&CallbackFramerateChange);
    CallbackFramerateChange(-1);
    StartPlayerAppShellFrames();
    run.trace.BeginFrames();
    run.directorTrace.BeginFrames();
}

// The main screen of the running delegate, for the engine's colour gamut; null before and after it.
const ShellScreen* s_PlayerMainScreen = nullptr;

bool PlayerMainScreenShowsDisplayP3()
{
    return CanShowWideColor(s_PlayerMainScreen);
}

// The application delegate of korva-player: the application controller of the class the loop names, over the
// device's main screen, with the player's own tools around each frame of the display link.
class PlayerApplicationDelegate final : public ShellApplicationDelegate
{
public:
    PlayerApplicationDelegate(std::unique_ptr<KorvaAppController> controller, const DeviceProfile& device, PlayerRun& run)
        : m_MainScreen(MakeMainScreen(device)), m_Controller(std::move(controller)), m_Run(run)
    {
        DisplayManager::Initialize({&m_MainScreen});
        m_Controller->SetMainScreen(&m_MainScreen);
        s_PlayerMainScreen = &m_MainScreen;
        SetMainScreenDisplayP3Query(&PlayerMainScreenShowsDisplayP3);
    }
    // The displays go before the screens they point to and the views the controller owns.
    ~PlayerApplicationDelegate() override
    {
        SetMainScreenDisplayP3Query(nullptr);
        s_PlayerMainScreen = nullptr;
        DisplayManager::Destroy();
    }
    PlayerApplicationDelegate(const PlayerApplicationDelegate&) = delete;
    PlayerApplicationDelegate& operator=(const PlayerApplicationDelegate&) = delete;

    bool ApplicationDidFinishLaunching() override { return m_Controller->DidFinishLaunching(nullptr); }
    void ApplicationDidBecomeActive() override { m_Controller->DidBecomeActive(); }

    // The window's events of the tick go where the script's go.
    void ApplicationPollEvents(long tick) override
    {
        PollDesktopEvents([this, tick](const PlatformEvent& event) { ApplicationReceivedEvent(event, tick); });
    }

    void ApplicationReceivedEvent(const PlatformEvent& event, long tick) override
    {
        const bool screenEvent = event.kind == kPlatformScreenConnect || event.kind == kPlatformScreenDisconnect;
        if (screenEvent ? !DeliverScreenEvent(event, tick) : !DeliverPlatformEvent(*m_Controller, event))
            std::fprintf(stderr, "korva-player: tick %ld: event '%s' is not handled by this shell yet\n", tick,
                         GetPlatformEventName(event.kind));
    }

    // --frames and the script's FRAME numbers count display-link ticks; an inactive tick runs no player frame.
    void DisplayLinkFired(long tick) override
    {
        const ShellLifecycleFlags& lifecycle = GetShellLifecycleFlags();
        if (lifecycle.didResignActive || !lifecycle.appReady)
            return;
        const long frame = tick;
        const ShellOptions& options = m_Run.options;
        m_Run.cost.BeginFrame();
        m_Controller->PrepareRepaint();
        ProcessShellUIRequests();
        DeliverScriptedShellInput(frame);
        const bool windowTouches = DeliverDesktopTouches(frame);
        UpdateShellInputSources();
        if (RunFullScreenMovieTick(m_Run.taps.EventsOfFrame(frame), frame, options.framesToSave, *m_Controller))
        {
            m_Run.cost.EndFrame();
            ++m_Run.framesRun;
            return;
        }
        const bool saved = IsFrameToSave(options.framesToSave, frame);
        if (saved)
            SelectSavedFrame(static_cast<int>(frame));
        RunPlayerAppFrame(s_FrameObserver != nullptr ? s_ObserverDrawsNextFrame : saved || !options.drawSavedFramesOnly);
        m_Run.cost.EndFrame();
        SelectSavedFrame(-1);
        ++m_Run.framesRun;
        if (!ShellApplication::Get().IsDisplayLinkRunning())
            return;
        if (s_FrameObserver != nullptr)
            s_ObserverDrawsNextFrame = s_FrameObserver(frame);
        DescribeLoadedScenes(m_Run.scenes);
        if (!m_Run.taps.EventsOfFrame(frame).empty() || windowTouches)
            LogTouchTable(frame);
        m_Run.trace.WriteFrame(frame);
        m_Run.directorTrace.WriteFrame(frame);
        m_Run.animatorStates.WriteFrame(frame);
    }

    // The run's end: the player shuts down unless a quit or a termination already did.
    void ApplicationLoopDidEnd() override
    {
        if (!m_Run.framesBegun)
            return;
        SetShellTapScript(nullptr);
        SetFrameRateChangeHandler(nullptr);
        ReleaseShellTouches();
        // A movie still playing ends before the player shuts down (which resumes the player first).
        s_ScriptMovie.reset();
        ShellMainQueue::Get().Drain();
        if (ShellApplication::Get().IsDisplayLinkRunning())
            PlayerShutdown();
    }

private:
    ShellScreen m_MainScreen;
    std::unique_ptr<KorvaAppController> m_Controller;
    PlayerRun& m_Run;
};
} // namespace

#if defined(__SANITIZE_ADDRESS__)
// A player built with AddressSanitizer and run by hand keeps the sanitizer's fake stack off, as the test runs do:
// frames moved to that heap stack are not seen by the garbage collector's conservative stack scan, which would
// then free script objects that only locals hold. Nor does LeakSanitizer track the blocks of dynamic TLS, whose
// record goes wrong on this glibc and crashed its scan at exit (cmake/KorvaTesting.cmake says more). An
// ASAN_OPTIONS setting of the run still takes precedence.
extern "C" const char* __asan_default_options()
{
    return "detect_stack_use_after_return=0:intercept_tls_get_addr=0";
}
#endif

namespace
{
int RunKorvaPlayer(int argc, char** argv)
{
    RecordPlayerStartTime();
    ShellOptions options;
    int exitCode = 0;
    if (!ReadShellOptions(argc, argv, &options, &exitCode))
        return exitCode;
    DeviceProfile device;
    if (options.devicePath != nullptr)
    {
        std::string error;
        if (!DeviceProfile::Load(options.devicePath, device, error))
        {
            std::fprintf(stderr, "korva-player: %s\n", error.c_str());
            return 2;
        }
    }
    {
        // The device's system log: a file in the run's output folder. An output folder that cannot be written
        // stops the run before anything starts: the log, preferences and reports would all be lost.
        std::error_code error;
        const std::filesystem::path output(GetPlayerOutputFolder().c_str());
        std::filesystem::create_directories(output, error);
        const std::string systemLog = (output / kSystemLogFileName).string();
        if (error || !ShellSystemLog::Get().Open(systemLog))
        {
            std::fprintf(stderr, "korva-player: cannot write the output folder '%s': %s\n", output.c_str(),
                         error ? error.message().c_str() : ("cannot create " + systemLog).c_str());
            return 2;
        }
    }
    InitShell(device.systemVersion.c_str());
    ApplyDeviceProfile(device);
    InstallShellTouchInputPlatform(true);

    // A bad tap script or trace file stops the run before anything starts.
    TapScript taps;
    if (options.tapsPath != nullptr)
    {
        std::string error;
        if (!taps.Load(options.tapsPath, error))
        {
            std::fprintf(stderr, "korva-player: %s\n", error.c_str());
            return 2;
        }
    }
    ObjectTrace trace;
    if (options.traceFile != nullptr)
    {
        std::string error;
        if (!trace.Open(options.traceObjectName, options.traceFile, error))
        {
            std::fprintf(stderr, "korva-player: %s\n", error.c_str());
            return 2;
        }
    }
    DirectorStepTrace directorTrace;
    AnimatorStateLog animatorStates;
    RunCost cost;
    if (options.reportCost)
        cost.Enable();
    if (options.logAnimatorStates)
        animatorStates.Enable();
    if (options.directorTraceFile != nullptr)
    {
        std::string error;
        if (!directorTrace.Open(options.directorTraceFile, error))
        {
            std::fprintf(stderr, "korva-player: %s\n", error.c_str());
            return 2;
        }
    }
    ShellFrameClock& frameClock = ShellFrameClock::Get();
    if (options.fixedFrameTime > 0.0)
    {
        // Before any other thread starts: from here on the engine's clock is the virtual one, and the audio
        // kit's realtime output mixes by it too.
        frameClock.InstallFixedFrameTime(options.fixedFrameTime);
        audiokit::SetOutputClock(&GetPlatformTime);
    }
    if (options.audioOutPath != nullptr)
    {
        // Made here, so that a path that cannot be written stops the run instead of falling back to silence.
        std::FILE* audioOut = std::fopen(options.audioOutPath, "wb");
        if (audioOut == nullptr)
        {
            std::fprintf(stderr, "korva-player: cannot create the audio output file '%s'\n", options.audioOutPath);
            return 2;
        }
        std::fclose(audioOut);
        audiokit::SetAutomaticOutputWavPath(options.audioOutPath);
    }
    // On a desktop the player plays in a window unless the run asks for no picture or saves frames headless.
    const bool headless = options.noGraphics || options.saveFramesFolder != nullptr || options.renderingAPI == apiNull;
    if (options.window || (!headless && DesktopWindow::IsDisplayAvailable()))
    {
        std::string error;
        if (OpenDesktopRun(device, options.renderingAPI == apiMetal, error))
        {
            if (!options.framesGiven)
                options.frameCount = kMaxFrameCount; // until the window closes
        }
        else if (options.window)
        {
            std::fprintf(stderr, "korva-player: %s\n", error.c_str());
            return 1;
        }
        else
            std::fprintf(stderr, "korva-player: %s; running headless\n", error.c_str());
    }

    PlayerRuntimeInit(argc, argv);
    LogRegisteredManagedModules();
    InstallWWWConnection();
    RegisterScriptAssemblies();
    {
        // The local Game Center's data, when the run's output folder holds one, and its record of reports, which
        // a later run with the same output folder reads back.
        const std::string gameCenterFolder = std::string(GetPlayerOutputFolder().c_str()) + "/GameCenter";
        const std::string gameKitData = gameCenterFolder + "/GameKit.txt";
        std::string error;
        if (std::filesystem::exists(gameKitData) && !GameKit::Get().LoadDataFile(gameKitData, error))
            std::fprintf(stderr, "korva-player: %s\n", error.c_str());
        GameKit::Get().SetReportFile(gameCenterFolder + "/Reports.txt");
        if (!GameKit::Get().LoadReportFile(error))
            std::fprintf(stderr, "korva-player: %s\n", error.c_str());
    }
    PlayerAppSettings appSettings;
    appSettings.noGraphics = options.noGraphics;
    appSettings.saveFramesFolder = options.saveFramesFolder;
    appSettings.renderingAPI = options.renderingAPI;
    appSettings.decodeCompressedTextures = options.decodeCompressedTextures;
    SetFrameSavingSelectedOnly(!options.framesToSave.empty());
    PlayerRun run{options, taps, trace, directorTrace, animatorStates, cost, SceneDescription(), 0, false};
    s_PlayerRun = &run;
    // The platform finds the application delegate by its class name.
    SetShellDelegateMaker(
        [&appSettings, &device, &run](const std::string& className) -> std::unique_ptr<ShellApplicationDelegate>
        {
            KorvaAppEngine engine = MakePlayerAppEngine(appSettings);
            engine.createDisplayLink = &CreatePlayerDisplayLink;
            std::unique_ptr<KorvaAppController> controller = MakeAppControllerOfClass(className, engine);
            if (controller == nullptr)
                return nullptr;
            return std::make_unique<PlayerApplicationDelegate>(std::move(controller), device, run);
        });
    SetShellApplicationLoopSettings({options.frameCount, &taps});
    ShellApplication::Get().SetQuitHandler(&LeaveApplicationLoop);
    // The launch starts the engine without graphics, the first activation schedules the graphics start and the
    // first scene, which run before the first tick; then the display link's ticks.
    const int loopExitCode = ShellApplicationMain(argc, argv, kAppControllerClassName);
    SetShellDelegateMaker(nullptr);
    CloseDesktopRun();
    s_PlayerRun = nullptr;
    if (loopExitCode != 0)
        return loopExitCode;
    // Frames asked for and not saved fail the run; the frame saver's line named the folder and why.
    const int outputExitCode = options.saveFramesFolder != nullptr && HasFrameSavingFailed() ? 1 : 0;

    std::string traceError;
    if (s_MainQuitRequested)
    {
        // As before a quit ended the process: no summary line.
        if (cost.IsEnabled())
            cost.Print();
        trace.Close(traceError);
        directorTrace.Close(traceError);
        return outputExitCode;
    }
    const long framesRun = run.framesRun + GetPlayerAppRepaintCount();
    // One line that says the run happened and what it did.
    std::printf("korva-player: ran %ld frame%s in %.3f s; scenes loaded: %s\n", framesRun, framesRun == 1 ? "" : "s",
                GetRealtimeSinceStartup(), run.scenes.text);
    if (cost.IsEnabled())
        cost.Print();
    if (!trace.Close(traceError) || !directorTrace.Close(traceError))
    {
        std::fprintf(stderr, "korva-player: %s\n", traceError.c_str());
        return 1;
    }
    return outputExitCode;
}
} // namespace

void SetPlayerFrameObserver(PlayerFrameObserver observer)
{
    s_FrameObserver = observer;
    s_ObserverDrawsNextFrame = false;
}

void StartPlayerFullScreenMovie(const char* path, bool cancelOnTouch)
{
    s_ScriptMovie.reset();
    s_ScriptMovie = std::make_unique<AVKitVideoPlayback>(media::MediaURL::FileURLWithPath(path), false,
                                                         kLayerVideoGravityResizeAspect, cancelOnTouch);
}

// An exception that escapes the player is the platform's uncaught exception: the shell's logger reports it, then
// the process stops.
int PlayerMain(int argc, char** argv)
{
    try
    {
        return RunKorvaPlayer(argc, argv);
    }
    catch (...)
    {
        StopWithUncaughtException(DescribeCurrentException());
    }
}
