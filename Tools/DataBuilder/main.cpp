// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Process entry of korva-build-data: starts the runtime and the object model as the player does, writes the
// bundle folder given on the command line, and answers 0 only when every file was written.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/BaseClasses/MessageDispatchTable.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Misc/PlayerLifecycle/EngineClassRegistration.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/Argv.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"
#include "Tests/CheckScenes/AnimatorCheckScene.h"
#include "Tests/CheckScenes/AudioCheckScene.h"
#include "Tests/CheckScenes/CameraCheckScene.h"
#include "Tests/CheckScenes/CheckScenes.h"
#include "Tests/CheckScenes/EffectsCheckScene.h"
#include "Tests/CheckScenes/HumanoidCheckScene.h"
#include "Tests/CheckScenes/InputFieldCheckScene.h"
#include "Tests/CheckScenes/InstancingCheckScene.h"
#include "Tests/CheckScenes/LightmapCheckScene.h"
#include "Tests/CheckScenes/MovieCheckScene.h"
#include "Tests/CheckScenes/ProbeCheckScene.h"
#include "Tests/CheckScenes/RealtimeGICheckScene.h"
#include "Tests/CheckScenes/ShadowCheckScene.h"
#include "Tests/CheckScenes/SkinningCheckScene.h"
#include "Tests/CheckScenes/TextureCheckScene.h"
#include "Tests/CheckScenes/UIEventCheckScene.h"
#include "Tests/CheckScenes/UIFrameCheckScene.h"
#include "Tools/DataBuilder/BenchmarkScenes.h"
#include "Tools/DataBuilder/ColourShader.h"
#include "Tools/DataBuilder/DataBuilder.h"
#include "Tools/DataBuilder/GlobalManagerEntries.h"
#include "Tools/DataBuilder/MetalPrograms.h"
#include "Tools/DataBuilder/SceneDescription.h"

namespace
{
// Turns the command line into settings, starts the runtime, has one builder write the bundle and
// shuts the runtime down again. The leading options are taken off a copy of the arguments one
// after the other in a fixed order, until a bundle folder with at most one mode option is left.
// The mode either picks a builder from a table or sets up a scene that BuildPlayerData then
// writes. Errors in the command line end the run before the runtime is started, so those returns
// need no cleanup.
const char kUsage[] =
    "Usage: korva-build-data [--graphics-apis LIST] [--single-level [LEVEL]] [--smoke-test | --audio-check | --ui-event-check | "
    "--ui-tap-check |\n"
    "       --ui-frame-check | --ui-layout-check | --ui-text-check | --ui-mask-check | --ui-world-check |\n"
    "       --ui-input-check |\n"
    "       --effects-check | --effects-chain-check | --effects-motion-chain-check | --effects-colour-check |\n"
    "       --effects-fog-check | --social-check | --humanoid-check | --animator-check | --skinning-check |\n"
    "       --gpu-skinning-check | --shadow-check | --point-shadow-check | --spot-shadow-check |\n"
    "       --realtime-gi-check | --camera-check | --movie-check | --splash-check | --instancing-check |\n"
    "       --lightmap-check | --first-level-lightmap-check | --probe-check | --etc2-check |\n"
    "       --benchmark-scene NAME |\n"
    "       --replay-check FRAME,... | --without-pose-clips] [--analytics-test-url URL]\n"
    "       BUNDLE_FOLDER\n"
    "\n"
    "Writes the game's data into BUNDLE_FOLDER/Data (\"globalgamemanagers\" and its assets, the levels with\n"
    "their shared assets, \"boot.config\"), creating\n"
    "the folders when missing; run korva-player --bundle BUNDLE_FOLDER on the result.\n"
    "--smoke-test writes the tests' bundle instead: the first level also holds the player's smoke-test script.\n"
    "With --audio-check the first level is the audio check scene, whose mix a run with\n"
    "korva-player --audio-out FILE writes for the audio checker.\n"
    "With --ui-event-check the first level is the UI event check scene: an event system and a red\n"
    "rectangle whose press, release and click events a run with scripted taps logs; a click turns it green.\n"
    "With --ui-tap-check the first level is the UI tap check scene: a tap button over the left half of an\n"
    "overlay canvas, whose pressed colour and clicks a run with scripted taps shows and logs.\n"
    "With --ui-frame-check the first level is the UI frame check scene: an overlay canvas with three coloured\n"
    "rectangles (one in a nested canvas) that a run with --save-frames draws.\n"
    "With --ui-layout-check the first level is the UI layout check scene: a scaled overlay canvas with a\n"
    "vertical group of three images, a toggle and a slider, whose rectangles and values a run logs.\n"
    "With --ui-text-check the first level is the UI text check scene: a text label in the built-in font at\n"
    "the top left of an overlay canvas, whose number each scripted tap counts up.\n"
    "With --ui-mask-check the first level is the UI mask check scene: an image under a stencil mask and one\n"
    "under a rect mask, each larger than its mask, for a run with --save-frames.\n"
    "With --ui-world-check the first level is the UI world check scene: a world-space canvas's green image\n"
    "half hidden by a black box, under an overlay canvas's blue rectangle, for a run with --save-frames.\n"
    "With --ui-input-check the first level is the input field check scene: an input field of 8 characters\n"
    "edited through the on-screen keyboard, whose events and label a run with a scripted keyboard logs.\n"
    "With --effects-check the first level is the effects check scene: a camera with a blur over a black and\n"
    "white checkerboard that a tap turns off and on, for a run with --save-frames; with --effects-chain-check\n"
    "the camera carries every image effect at once, ending in a ramp without a ramp (all white); with\n"
    "--effects-colour-check the squares lie on orange and taps switch from grayscale to grayscale with a\n"
    "vignette, to the curves correction, to edge detection, to the lookup correction, then to the ramp\n"
    "correction; with --effects-fog-check the global fog covers three black cubes by their distance; with\n"
    "--effects-motion-chain-check the camera carries the tonemapping, motion blur and depth of field effects.\n"
    "With --social-check the first level is the social check scene: a script that signs in, reports a\n"
    "score and an achievement and takes screenshots.\n"
    "With --humanoid-check the first level is the humanoid check scene: a humanoid Animator whose left\n"
    "forearm a tap bends, logged by its check script.\n"
    "With --animator-check the first level is the Animator check scene: a chain of three bones whose Animator\n"
    "blends between two pose clips on a bool, which its check script switches and checks.\n"
    "With --skinning-check the first level is the skinning check scene: a black cylinder skinned to two\n"
    "bones whose child bone its check script turns by 90 degrees over frames 0 to 30, for --save-frames;\n"
    "--gpu-skinning-check writes the same with the \"gpuSkinning\" player setting on.\n"
    "With --shadow-check the first level is the shadow check scene: a capsule over ground lit by a sun, for a\n"
    "run with --save-frames whose frame korva-check-lit-frame --footprint compares with the capsule's shadow;\n"
    "with --point-shadow-check the ground is lit by a point light instead, with --spot-shadow-check by a\n"
    "spot light shining down.\n"
    "With --lightmap-check the first level is the lightmap check scene: the capsule over ground beside a wall,\n"
    "the sun baked into their lightmap by the builder, for a run with --save-frames whose frame\n"
    "korva-check-lit-frame --lightmap compares with the bake computed without the engine.\n"
    "With --first-level-lightmap-check the first level is the game's first level without its scripts: its\n"
    "ground, bars and landing zones lit by its sun baked into their lightmap with the shadow of the first\n"
    "jumper standing at its start, seen by the level's camera, for korva-check-lit-frame --first-level-lightmap.\n"
    "With --probe-check the first level is the light probe check scene: a grey sphere lit by light probes\n"
    "between a red and a green wall whose bounce the builder bakes into the probes.\n"
    "With --etc2-check the first level is the ETC2 check scene: a quad showing a 16 x 16 ETC2 RGBA8 texture\n"
    "texel for texel, for a run with --save-frames whose frame korva-check-etc2-frame decodes on its own.\n"
    "With --realtime-gi-check the first level is the realtime GI check scene: a white floor and a red wall in\n"
    "one GI system with its data files, lit through the realtime GI by a sun that its check script raises\n"
    "from 30 to 60 degrees over frames 0 to 60, for korva-check-lit-frame --realtime-gi.\n"
    "With --camera-check the first level is the camera check scene: a cube straight ahead whose name the main\n"
    "camera's script logs from the ray through the screen's centre each frame, and a second camera over the\n"
    "right half of the screen that inverts its image through an image filter, for --save-frames.\n"
    "With --movie-check the first level is the movie check scene: a grey screen over which its script starts a\n"
    "full-screen movie of the 2-second clip \"movie-check.kclip\" (red, then green) in frame 31, ended by a\n"
    "touch.\n"
    "--splash-check writes the game's bundle with the start-up splash screen on: the engine logo alone,\n"
    "centred without zoom for 2 seconds, then a 0.5-second fade to the first level.\n"
    "With --instancing-check the first level is the instancing check scene: 200 crates of one material with\n"
    "instancing on, which a player run with the engine option \"-log-instanced-draws 1\" logs as one instanced draw.\n"
    "--benchmark-scene NAME writes the player benchmark's scene NAME as the first level instead of the game's:\n"
    "empty, ragdoll, level (the game's), boxes-N (N falling boxes with a per-frame script each), cubes-N (N lit\n"
    "cubes in view, drawn with one material, for the render loop at scale).\n"
    "--replay-check FRAME,... writes the game's data with a script in the first level that presses the replay button\n"
    "in each frame FRAME (of the engine's frame count), for comparing an attempt with its replays.\n"
    "--analytics-test-url URL (before the bundle folder) switches analytics on in test mode, with the\n"
    "configuration at URL/config and the events at URL/events (an http or https address); without it\n"
    "analytics is off.\n"
    "--without-pose-clips leaves the jumper's pose clips out of \"resources.assets\" (for comparison runs).\n"
    "--single-level writes level 0 (or LEVEL, 0 to 7) alone as the first scene (build index 0) instead of the\n"
    "menu and the eight levels: the level's own test runs start on it.\n"
    "--graphics-apis LIST names the rendering APIs the player tries, in order: metal, gles3 or both,\n"
    "separated by commas (default gles3).\n"
    "--metal-constant-colour (after --graphics-apis, for tests) makes the colour shader's Metal fragment programs\n"
    "write constant magenta, so that comparisons of Metal frames with OpenGL ES ones can be shown to fail.\n";

// "metal,gles3" and the like: each name once, in order.
bool ParseGraphicsAPIList(const char* text, std::vector<int32_t>* apis)
{
    // Drops the default the caller put into the list, so that naming APIs replaces it and does not
    // add to it.
    apis->clear();
    std::string list = text;
    size_t start = 0;
    // Runs while start equals the size too, so that the empty piece after a trailing comma is
    // seen. "metal," has size 6: the first round takes "metal" and sets start to 6, and the second
    // finds an empty name and fails. Plain "metal" sets start to 6 with size 5 and ends the loop.
    while (start <= list.size())
    {
        // Without a further comma, find gives npos, which min turns into the end of the text, so
        // the last piece needs no case of its own.
        const size_t comma = std::min(list.find(',', start), list.size());
        const std::string name = list.substr(start, comma - start);
        // 0 stands for a name not known, which relies on neither API constant being 0.
        int32_t api = 0;
        if (name == "metal")
            api = kBuildGraphicsAPIMetal;
        else if (name == "gles3")
            api = kBuildGraphicsAPIGLES3;
        // Refuses unknown names, empty pieces and repeats: "gles3,gles3" fails at its second
        // piece. The list then holds the names read so far, so a caller must not use it after a
        // false.
        if (api == 0 || std::find(apis->begin(), apis->end(), api) != apis->end())
            return false;
        apis->push_back(api);
        start = comma + 1;
    }
    return !apis->empty();
}

// The options that write a check scene's bundle instead of the game's, each with its writer.
struct CheckBundleOption
{
    // Compared as a whole argument, so the leading dashes belong to it.
    const char* option;
    // Takes the bundle folder and returns true when the data was written. It is a plain function
    // pointer, so a builder that needs a further argument is wrapped in a lambda without captures.
    bool (*build)(const char* bundle);
};
// A new entry is accepted on the command line by being listed here, but its help text has to be
// added to kUsage by hand. Modes that only adjust what BuildPlayerData writes are read in main
// instead, except for --splash-check, whose entry switches its setting itself.
const CheckBundleOption kCheckBundleOptions[] = {
    {"--audio-check", &BuildAudioCheckData},
    {"--ui-event-check", &BuildUIEventCheckData},
    {"--ui-tap-check", &BuildUITapCheckData},
    {"--ui-frame-check", &BuildUIFrameCheckData},
    {"--ui-layout-check", &BuildUILayoutCheckData},
    {"--ui-text-check", &BuildUITextCheckData},
    {"--ui-mask-check", &BuildUIMaskCheckData},
    {"--ui-world-check", &BuildUIWorldCheckData},
    {"--ui-input-check", &BuildInputFieldCheckData},
    {"--effects-check", [](const char* bundle) { return BuildEffectsCheckData(bundle, EffectsCheckKind::kBlur); }},
    {"--effects-chain-check", [](const char* bundle) { return BuildEffectsCheckData(bundle, EffectsCheckKind::kChain); }},
    {"--effects-colour-check", [](const char* bundle) { return BuildEffectsCheckData(bundle, EffectsCheckKind::kColour); }},
    {"--effects-fog-check", [](const char* bundle) { return BuildEffectsCheckData(bundle, EffectsCheckKind::kFog); }},
    {"--effects-motion-chain-check",
     [](const char* bundle) { return BuildEffectsCheckData(bundle, EffectsCheckKind::kMotionAndFocusChain); }},
    {"--humanoid-check", &BuildHumanoidCheckData},
    {"--animator-check", &BuildAnimatorCheckData},
    {"--skinning-check", &BuildSkinningCheckData},
    {"--gpu-skinning-check", &BuildGPUSkinningCheckData},
    {"--shadow-check", [](const char* bundle) { return BuildShadowCheckData(bundle, ShadowCheckLight::kSun); }},
    {"--point-shadow-check", [](const char* bundle) { return BuildShadowCheckData(bundle, ShadowCheckLight::kPoint); }},
    {"--spot-shadow-check", [](const char* bundle) { return BuildShadowCheckData(bundle, ShadowCheckLight::kSpot); }},
    {"--lightmap-check", &BuildLightmapCheckData},
    {"--first-level-lightmap-check", &BuildFirstLevelLightmapCheckData},
    {"--probe-check", &BuildProbeCheckData},
    {"--etc2-check", &BuildEtc2CheckData},
    {"--realtime-gi-check", &BuildRealtimeGICheckData},
    {"--camera-check", &BuildCameraCheckData},
    {"--movie-check", &BuildMovieCheckData},
    {"--instancing-check", &BuildInstancingCheckData},
    {"--splash-check",
     [](const char* bundle)
     {
         // The splash setting outlives the call, so it is on for this build alone. The result is
         // kept in a variable so that the setting can be switched off before returning.
         SetGameSplashScreen(true);
         const bool built = BuildPlayerData(bundle);
         SetGameSplashScreen(false);
         return built;
     }},
};
} // namespace

#if defined(__SANITIZE_ADDRESS__)
// The builder runs the scripting runtime to describe script classes: built with AddressSanitizer and run by hand it
// keeps the sanitizer's fake stack off, as the player does, so that the collector's conservative stack scan sees
// every frame. An ASAN_OPTIONS setting of the run still takes precedence.
extern "C" const char* __asan_default_options()
{
    return "detect_stack_use_after_return=0";
}
#endif

int main(int argc, char** argv)
{
    // Help is given only when it is the sole argument. It goes to stdout with exit code 0, while
    // the usage text after a mistake goes to stderr with exit code 2.
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0)
    {
        std::fputs(kUsage, stdout);
        return 0;
    }
    // Kept because argc and argv are pointed at the shortened list further down, while SetupArgv
    // is to receive the command line as it was given.
    char** const programArgv = argv;
    const int programArgc = argc;
    // Copies the pointers, not the strings: erasing an option here leaves the process's own argv
    // as it was.
    std::vector<char*> arguments(argv, argv + argc);
    // "--graphics-apis LIST" goes first: the rendering APIs the build settings list, in order of preference.
    std::vector<int32_t> graphicsAPIs = {kBuildGraphicsAPIGLES3};
    // At least four entries: the program, the option, its list and the bundle folder. With fewer
    // the option is left in place, and the check for the bundle folder further down answers with
    // the usage text.
    if (arguments.size() >= 4 && std::strcmp(arguments[1], "--graphics-apis") == 0)
    {
        if (!ParseGraphicsAPIList(arguments[2], &graphicsAPIs))
        {
            std::fprintf(stderr, "korva-build-data: --graphics-apis needs metal and gles3, separated by commas, not '%s'\n%s",
                         arguments[2], kUsage);
            return 2;
        }
        // Removes the option and its list, so that the next option stands at index 1 again:
        // program, --graphics-apis, metal, --smoke-test, folder becomes program, --smoke-test,
        // folder.
        arguments.erase(arguments.begin() + 1, arguments.begin() + 3);
    }
    // "--metal-constant-colour" (tests) comes next: the colour shader's Metal fragments write constant magenta.
    if (arguments.size() >= 3 && std::strcmp(arguments[1], "--metal-constant-colour") == 0)
    {
        SetMetalConstantColourShader(kColourShaderName);
        // Only the option itself goes, as it has no value. Like the blocks around it, this one
        // looks at index 1 alone, which is why these options have to come in this order.
        arguments.erase(arguments.begin() + 1);
    }
    // "--single-level [LEVEL]" goes before any other option; the rest is read as without it. A LEVEL is the
    // argument after it unless that is the last one, the bundle folder.
    const bool singleLevel = arguments.size() >= 3 && std::strcmp(arguments[1], "--single-level") == 0;
    // -1 means that no single level was asked for, 0 is the level taken when the option has no
    // LEVEL.
    int singleLevelIndex = singleLevel ? 0 : -1;
    if (singleLevel)
    {
        arguments.erase(arguments.begin() + 1);
        // With the option erased, three entries mean that something stands between the program and
        // the folder. In program, 3, folder that is the level; in program, folder there is none. A
        // leading dash marks the next option, as in --single-level --smoke-test folder, and level
        // 0 stays.
        if (arguments.size() >= 3 && arguments[1][0] != '-')
        {
            const std::string level = arguments[1];
            // Exactly one digit is taken, so "8", "07" and an empty argument are all refused, and
            // the subtraction below gives 0 to 7.
            if (level.size() != 1 || level[0] < '0' || level[0] > '7')
            {
                std::fprintf(stderr, "korva-build-data: --single-level takes a level from 0 to 7, not '%s'\n%s", level.c_str(),
                             kUsage);
                return 2;
            }
            singleLevelIndex = level[0] - '0';
            arguments.erase(arguments.begin() + 1);
        }
    }
    // "--analytics-test-url URL" may stand anywhere before the bundle folder.
    for (size_t i = 1; i + 2 < arguments.size(); ++i)
    {
        if (std::strcmp(arguments[i], "--analytics-test-url") != 0)
            continue;
        const std::string url = arguments[i + 1];
        // rfind with position 0 can match only at the start, which makes it a prefix test, here in
        // lower case only. Blanks, tabs and line ends are refused anywhere in the address.
        if ((url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0) || url.find_first_of(" \t\r\n") != std::string::npos)
        {
            std::fprintf(stderr, "korva-build-data: --analytics-test-url takes an http or https address, not '%s'\n%s",
                         url.c_str(), kUsage);
            return 2;
        }
        // One closing slash is cut, so that adding "/config" or "/events" does not give two in a
        // row. back() has a character to return, since the prefix test has passed.
        SetGameAnalyticsTestUrl(url.back() == '/' ? url.substr(0, url.size() - 1) : url);
        arguments.erase(arguments.begin() + static_cast<std::ptrdiff_t>(i),
                        arguments.begin() + static_cast<std::ptrdiff_t>(i) + 2);
        // Only the first occurrence is taken. A second one stays in the list, matches no mode
        // below and ends in the usage text.
        break;
    }
    // From here on argc and argv describe what is left. argv points into the vector's storage, so
    // `arguments` must not change any more, and there is no closing null entry as in the process's
    // own argv: index only below argc.
    argc = static_cast<int>(arguments.size());
    argv = arguments.data();
    // The counts include the program: 2 is a folder alone, 3 a mode and a folder, 4 a mode with a
    // value and a folder. An option with the wrong number of arguments thus matches nothing.
    const bool smokeTest = argc == 3 && std::strcmp(argv[1], "--smoke-test") == 0;
    const CheckBundleOption* checkBundle = nullptr;
    // The pointer refers to an entry of the static table, so it stays valid until the build below.
    for (const CheckBundleOption& candidate : kCheckBundleOptions)
        if (argc == 3 && std::strcmp(argv[1], candidate.option) == 0)
            checkBundle = &candidate;
    const bool socialCheck = argc == 3 && std::strcmp(argv[1], "--social-check") == 0;
    const bool benchmark = argc == 4 && std::strcmp(argv[1], "--benchmark-scene") == 0;
    const bool withoutPoseClips = argc == 3 && std::strcmp(argv[1], "--without-pose-clips") == 0;
    const bool replayCheck = argc == 4 && std::strcmp(argv[1], "--replay-check") == 0;
    // With no argument at all this is the program's own name, which the test of argc below turns
    // away.
    const char* bundle = argv[argc - 1];
    // Passes a lone folder or one recognised mode. A folder starting with a dash is taken for a
    // misplaced or misspelt option, so that --smoke-test without a folder does not create one of
    // that name; such a folder can still be given as "./-name".
    if ((argc != 2 && checkBundle == nullptr && !smokeTest && !socialCheck && !benchmark && !replayCheck && !withoutPoseClips) ||
        bundle[0] == '\0' || bundle[0] == '-')
    {
        std::fprintf(stderr, "korva-build-data: expected one bundle folder\n%s", kUsage);
        return 2;
    }
    // The scene is set only when the option was given, as && stops before the call otherwise. A
    // name SetBenchmarkScene does not accept ends the run with its message.
    if (std::string error; benchmark && !SetBenchmarkScene(argv[2], error))
    {
        std::fprintf(stderr, "korva-build-data: %s\n", error.c_str());
        return 2;
    }

    if (socialCheck)
        SetSocialCheckScene();
    if (replayCheck)
    {
        std::vector<int> pressFrames;
        // Each round reads one number and leaves `at` on the character behind it; the loop's ++at
        // then steps over the comma. For "10,20" the rounds give 10 and 20.
        for (const char* at = argv[2];; ++at)
        {
            char* end = nullptr;
            const long frame = std::strtol(at, &end, 10);
            // No digits read means an empty piece, so "10," fails in its second round. A number
            // too large for long comes back from strtol as the largest long and fails the upper
            // limit, which also keeps the cast to int below exact.
            if (end == at || (*end != '\0' && *end != ',') || frame < 0 || frame > 1000000)
            {
                std::fprintf(stderr, "korva-build-data: --replay-check needs frames from 0 to 1000000, separated by commas: %s\n",
                             argv[2]);
                return 2;
            }
            pressFrames.push_back(static_cast<int>(frame));
            at = end;
            // Has to leave before the loop's ++at, which would step past the end of the string.
            if (*at == '\0')
                break;
        }
        SetReplayCheckScene(pressFrames);
    }

    // The command line is settled here. Whatever was set above was set without a running runtime,
    // and from here on the steps build on one another.
    SetMainThreadID();
    // The check options' scenes name the check scenes' scripts and assets.
    InstallCheckScenes();
    // Gets the full command line, including the options taken off above.
    SetupArgv(programArgc, programArgv);
    InitializeMemory();
    ExecuteInitializations();
    // Rect transforms of the UI scenes process their changes through the job system when they are parented.
    InitializeJobSystem(1);
    // The classes are registered before the registry is initialised, and their own initialisers
    // run only after the manager types are filled in. The message table is initialised last, once
    // its base type is set. Keep new start-up steps in line with this order.
    RegisterEngineClasses();
    GetTypeRegistry().Initialize();
    // Scenes are made of real game objects and transforms before they are written.
    GetMessageDispatchTable().SetBaseType(TypeOf<Object>());
    FillManagerTypes();
    GetTypeRegistry().CallInitializeClass();
    GetMessageDispatchTable().Initialize();

    // This and the settings after it have to be in place before the build starts, as they decide
    // what it writes.
    SetGameGraphicsAPIs(graphicsAPIs);
    SetSmokeTestScene(smokeTest);
    // The benchmark's "level" scene and the replay check are level 0 alone; a check scene replaces the first scene
    // of a single-scene bundle.
    SetSingleLevelScene(benchmark || replayCheck || checkBundle != nullptr ? 0 : singleLevelIndex);
    SetJumperPoseClipsEnabled(!withoutPoseClips);
    // The smoke test, social, benchmark, replay and pose clip modes go through BuildPlayerData,
    // which they have prepared by their settings. The result is only stored, since the runtime has
    // to be shut down before the process ends, after a failed build too.
    const bool built = checkBundle != nullptr ? checkBundle->build(bundle) : BuildPlayerData(bundle);
    if (built)
        std::printf("Wrote the player data into %s/Data\n", bundle);
    else
        std::fprintf(stderr, "korva-build-data: the player data could not be written into %s/Data\n", bundle);

    // Undoes the start in reverse: the message table, the classes, the job system, the
    // initialisations and last this thread's memory. A later step must not need anything that an
    // earlier one has taken down.
    GetMessageDispatchTable().Clear();
    GetTypeRegistry().CallCleanupClass();
    ShutdownJobSystem();
    CleanupJobSystem();
    ExecuteCleanup();
    GetMemoryManager().ThreadCleanup();
    // 1 tells a failed build from a wrong command line, which returned 2.
    return built ? 0 : 1;
}
