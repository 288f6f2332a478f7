// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Tests/CheckScenes/SmokeTestScripts.h"

#include <cstring>
#include <string>

#include "Managed/KorvaEngine/CoreModule/Application.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/CoreModuleRegistration.h"
#include "Managed/KorvaEngine/CoreModule/DebugLog.h"
#include "Managed/KorvaEngine/CoreModule/GameObject.h"
#include "Managed/KorvaEngine/CoreModule/Input.h"
#include "Managed/KorvaEngine/CoreModule/PlayerPrefs.h"
#include "Managed/KorvaEngine/CoreModule/Screen.h"
#include "Managed/KorvaEngine/CoreModule/ScriptBehaviour.h"
#include "Managed/KorvaEngine/CoreModule/Time.h"
#include "Managed/KorvaEngine/CoreModule/Transform.h"
#include "Platform/Velmir/BaseLibrary/VelmirDelegate.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirGC.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirObject.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirRuntime.h"
#include "Platform/Velmir/VelmirString.h"
#include "Platform/iOS/LocationService.h"
#include "Runtime/Input/TouchInput.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Utilities/BasicString.h"

namespace
{
// A serializable class of the behaviour's fields.
struct SmokeTestSettings : VelmirObject
{
    float gravity;
};

void Log(const core::string& text)
{
    KorvaEngine::DebugLog::Log(VelmirStringNew(text.c_str()));
}

struct SmokeTestBehaviour : KorvaEngine::ScriptBehaviour
{
    // Fields the level sets (scene text "field" lines), printed at Awake.
    VelmirString* greeting;
    int32_t jumps;
    VelmirArray* heights;
    SmokeTestSettings* settings;
    SmokeTestBehaviour* partner;

    void Awake()
    {
        core::string heightList;
        for (uint32_t i = 0; heights != nullptr && i < ScriptingArrayLength(heights); ++i)
            heightList +=
                core::FormatString(" %.1f", reinterpret_cast<const float*>(reinterpret_cast<const uint8_t*>(heights) + 32)[i]);
        PrintConsole("SmokeTestBehaviour: Awake\n");
        PrintConsole("SmokeTestBehaviour: fields '%s', %d jumps, heights%s, gravity %.1f, partner %s\n",
                     ScriptingStringToCoreString(greeting).c_str(), jumps, heightList.c_str(),
                     settings != nullptr ? settings->gravity : 0.0f,
                     partner == this      ? "itself"
                     : partner != nullptr ? "other"
                                          : "none");
    }
    void Start()
    {
        using namespace KorvaEngine;
        PrintConsole("SmokeTestBehaviour: Start\n");
        s_Started = true;
        ListenToLowMemory();
        Display* display = Display::get_main();
        Log(core::FormatString("SmokeTestBehaviour: platform %d, screen %dx%d, main display %dx%d, data folder %s",
                               Application::get_platform(), Screen::get_width(), Screen::get_height(),
                               display->get_renderingWidth(), display->get_renderingHeight(),
                               VelmirStringToUTF8(Application::get_dataPath()).c_str()));
        // The run count in the preferences: written at shutdown, read back by the next run.
        VelmirString* key = VelmirStringNew("SmokeTest@Runs");
        const int32_t runs = PlayerPrefs::GetInt(key) + 1;
        PlayerPrefs::SetInt(key, runs);
        Log(core::FormatString("SmokeTestBehaviour: run %d", runs));
    }
    void Update()
    {
        using namespace KorvaEngine;
        static int s_Updates = 0;
        ++s_Updates;
        if (s_Updates <= 3)
            PrintConsole("SmokeTestBehaviour: Update %d\n", s_Updates);
        UpdateKeyboard(s_Updates);
        ReportSecondDisplay();
        ReportLocation();
        if (s_Updates == 2)
            Log(core::FormatString("SmokeTestBehaviour: frame %d, deltaTime %s", Time::get_frameCount(),
                                   Time::get_deltaTime() >= 0.0f ? "read" : "negative"));
        if (Input::get_touchCount() > 0 && Input::GetTouch(0).get_phase() == 0)
        {
            KorvaEngine::Transform* transform = get_transform();
            if (transform == nullptr)
                return;
            Vector3 position = transform->get_position();
            position.x += 1.0f;
            transform->set_position(position);
            Log(core::FormatString("SmokeTestBehaviour: touch began, transform x %.1f", transform->get_position().x));
        }
    }
    // The lifecycle as scripts see it once the behaviour started (the start-up's focus comes before Start): pause,
    // focus and low memory, each logged with the frame it arrived in.
    void OnApplicationPause(bool paused)
    {
        if (s_Started)
            PrintConsole("SmokeTestBehaviour: OnApplicationPause %s in frame %d\n", paused ? "true" : "false",
                         KorvaEngine::Time::get_frameCount());
    }
    void OnApplicationFocus(bool focused)
    {
        if (s_Started)
            PrintConsole("SmokeTestBehaviour: OnApplicationFocus %s in frame %d\n", focused ? "true" : "false",
                         KorvaEngine::Time::get_frameCount());
    }
    static void OnLowMemory() { PrintConsole("SmokeTestBehaviour: low memory\n"); }
    // Subscribes OnLowMemory to Application.lowMemory once per process.
    void ListenToLowMemory()
    {
        using namespace KorvaEngine;
        static bool s_Listening = false;
        if (s_Listening)
            return;
        const VelmirClass* klass = VelmirObjectGetClass(this);
        void* iterator = nullptr;
        while (const VelmirMethod* method = VelmirClassGetMethods(klass, &iterator))
        {
            if (std::strcmp(VelmirMethodGetName(method), "OnLowMemory") != 0)
                continue;
            VelmirDelegate* handler = VelmirDelegateCreate(GetCoreModuleClasses().applicationLowMemoryCallback, nullptr, method);
            Application::s_LowMemoryHandler = VelmirDelegateCombine(Application::s_LowMemoryHandler, handler);
            s_Listening = true;
            return;
        }
    }
    void OnApplicationQuit()
    {
        PrintConsole("SmokeTestBehaviour: OnApplicationQuit\n");
        if (s_KeyboardHandle != 0)
            VelmirGCHandleFree(s_KeyboardHandle);
        s_KeyboardHandle = 0;
    }

    // The on-screen keyboard: opened at the tenth update with a limit of 8 characters; once editing ends, the text
    // and the status are logged.
    void UpdateKeyboard(int updates)
    {
        using namespace KorvaEngine;
        if (updates == 10)
        {
            TouchScreenKeyboard* keyboard =
                TouchScreenKeyboard::Open(VelmirStringNew(""), 0, true, false, false, false, VelmirStringNew(""), 8);
            s_KeyboardHandle = VelmirGCHandleNew(keyboard);
            PrintConsole("SmokeTestBehaviour: keyboard opened in frame %d\n", Time::get_frameCount());
            return;
        }
        auto* keyboard =
            s_KeyboardHandle != 0 ? static_cast<TouchScreenKeyboard*>(VelmirGCHandleGetTarget(s_KeyboardHandle)) : nullptr;
        if (keyboard == nullptr || s_KeyboardReported || keyboard->get_status() == 0)
            return;
        s_KeyboardReported = true;
        Log(core::FormatString("SmokeTestBehaviour: keyboard text '%s', status %d in frame %d",
                               VelmirStringToUTF8(keyboard->get_text()).c_str(), keyboard->get_status(), Time::get_frameCount()));
    }
    // The first time a second display is in the list, its rendering size is asked for (which gives it its surface)
    // and logged.
    void ReportSecondDisplay()
    {
        using namespace KorvaEngine;
        VelmirArray* displays = Display::get_displays();
        if (s_SecondDisplayReported || displays == nullptr || VelmirArrayGetLength(displays) < 2)
            return;
        s_SecondDisplayReported = true;
        Display* second = *static_cast<Display**>(VelmirArrayAddressAt(displays, sizeof(Display*), 1));
        Log(core::FormatString("SmokeTestBehaviour: display 1 renders at %dx%d in frame %d", second->get_renderingWidth(),
                               second->get_renderingHeight(), Time::get_frameCount()));
    }
    // The engine's latest position and the location service's statuses, logged when they change.
    void ReportLocation()
    {
        using namespace KorvaEngine;
        const LocationFix& fix = GetLatestLocation();
        const float reading[5] = {fix.latitude, fix.longitude, fix.altitude, fix.horizontalAccuracy, fix.verticalAccuracy};
        if (fix.timestamp != 0.0 && std::memcmp(reading, s_LastLocation, sizeof(reading)) != 0)
            PrintConsole("SmokeTestBehaviour: location %.4f %.4f %.1f (accuracy %.1f, %.1f) in frame %d\n", reading[0],
                         reading[1], reading[2], reading[3], reading[4], Time::get_frameCount());
        std::memcpy(s_LastLocation, reading, sizeof(reading));
        const LocationServiceState& state = LocationServiceState::Get();
        const int32_t statuses = state.locationStatus * 10 + state.headingStatus;
        if (statuses != s_LastLocationStatuses && s_LastLocationStatuses >= 0)
            PrintConsole("SmokeTestBehaviour: location status %d, heading status %d in frame %d\n", state.locationStatus,
                         state.headingStatus, Time::get_frameCount());
        s_LastLocationStatuses = statuses;
    }
    static uint32_t s_KeyboardHandle;
    static float s_LastLocation[5];
    static int32_t s_LastLocationStatuses;
    static bool s_KeyboardReported;
    static bool s_SecondDisplayReported;
    static bool s_Started;
};
uint32_t SmokeTestBehaviour::s_KeyboardHandle = 0;
bool SmokeTestBehaviour::s_KeyboardReported = false;
bool SmokeTestBehaviour::s_SecondDisplayReported = false;
bool SmokeTestBehaviour::s_Started = false;
float SmokeTestBehaviour::s_LastLocation[5] = {};
int32_t SmokeTestBehaviour::s_LastLocationStatuses = -1;

SmokeTestMovieStarter s_MovieStarter = nullptr;

// The movie check: a full-screen movie of `movie` (a path in the data folder) started in the update of frame
// `startFrame`; each update and the player's pause and resume are logged with the frame count and the time since
// start-up, so the frames the player waited for the movie show in the log.
struct MovieCheckBehaviour : KorvaEngine::ScriptBehaviour
{
    VelmirString* movie;
    int32_t startFrame;
    bool cancelOnTouch;

    void Update()
    {
        using namespace KorvaEngine;
        const int32_t frame = Time::get_frameCount();
        PrintConsole("MovieCheckBehaviour: update in frame %d at %.3f s\n", frame, Time::get_realtimeSinceStartup());
        if (frame != startFrame)
            return;
        if (s_MovieStarter == nullptr)
        {
            PrintConsole("MovieCheckBehaviour: this program cannot start a movie\n");
            return;
        }
        const std::string path = VelmirStringToUTF8(Application::get_dataPath()) + "/" + VelmirStringToUTF8(movie);
        PrintConsole("MovieCheckBehaviour: movie started in frame %d\n", frame);
        s_MovieStarter(path.c_str(), cancelOnTouch);
    }
    void OnApplicationPause(bool paused)
    {
        PrintConsole("MovieCheckBehaviour: %s in frame %d at %.3f s\n", paused ? "paused" : "resumed",
                     KorvaEngine::Time::get_frameCount(), KorvaEngine::Time::get_realtimeSinceStartup());
    }
};

// The replay check's stand-in for the player's press on the replay button: in the update of each frame of
// `pressFrames` (the engine's frame count) it sends "OnReplayButton" to `level`, as the button's click would.
struct ReplayButtonPress : KorvaEngine::ScriptBehaviour
{
    VelmirArray* pressFrames; // int[]
    KorvaEngine::GameObject* level;

    void Update()
    {
        using namespace KorvaEngine;
        const int32_t frame = Time::get_frameCount();
        for (uintptr_t i = 0; level != nullptr && i < VelmirArrayGetLength(pressFrames); ++i)
        {
            if (*static_cast<int32_t*>(VelmirArrayAddressAt(pressFrames, sizeof(int32_t), i)) != frame)
                continue;
            PrintConsole("ReplayButtonPress: replay pressed in frame %d\n", frame);
            level->SendMessage(VelmirStringNew("OnReplayButton"), nullptr, SendMessageOptions::RequireReceiver);
        }
    }
};

void LoadSmokeTestScripts(VelmirImage* image)
{
    const KorvaEngine::CoreModuleClasses& core = KorvaEngine::GetCoreModuleClasses();
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    const VelmirType* boolType = VelmirCorlibType(kVelmirCorlibBoolean);
    VelmirClass* settings = VelmirImageAddClass(image, {.nameSpace = "Korva.SmokeTest",
                                                        .name = "SmokeTestSettings",
                                                        .size = sizeof(SmokeTestSettings),
                                                        .flags = kVelmirTypeAttributePublic | kVelmirTypeAttributeSerializable});
    VelmirClassBuilder(settings).Field("gravity", VelmirCorlibType(kVelmirCorlibSingle), offsetof(SmokeTestSettings, gravity));
    VelmirClass* behaviour = VelmirImageAddClass(image, {.nameSpace = "Korva.SmokeTest",
                                                         .name = "SmokeTestBehaviour",
                                                         .parent = core.scriptBehaviour,
                                                         .size = sizeof(SmokeTestBehaviour)});
    VelmirClassBuilder(behaviour)
        .Field("greeting", VelmirCorlibType(kVelmirCorlibString), &SmokeTestBehaviour::greeting)
        .Field("jumps", VelmirCorlibType(kVelmirCorlibInt32), &SmokeTestBehaviour::jumps)
        .Field("heights",
               VelmirClassGetType(ScriptingArrayClassOf(VelmirClassFromType(VelmirCorlibType(kVelmirCorlibSingle)), 1)),
               &SmokeTestBehaviour::heights)
        .Field("settings", VelmirClassGetType(settings), &SmokeTestBehaviour::settings)
        .Field("partner", VelmirClassGetType(behaviour), &SmokeTestBehaviour::partner)
        .Method<&SmokeTestBehaviour::Awake>("Awake", voidType, {})
        .Method<&SmokeTestBehaviour::Start>("Start", voidType, {})
        .Method<&SmokeTestBehaviour::Update>("Update", voidType, {})
        .Method<&SmokeTestBehaviour::OnApplicationQuit>("OnApplicationQuit", voidType, {})
        .Method<&SmokeTestBehaviour::OnApplicationPause>("OnApplicationPause", voidType, {{boolType, "paused"}})
        .Method<&SmokeTestBehaviour::OnApplicationFocus>("OnApplicationFocus", voidType, {{boolType, "focused"}})
        .Method<&SmokeTestBehaviour::OnLowMemory>("OnLowMemory", voidType, {},
                                                  KorvaEngine::kCoreMethod | kVelmirMethodAttributeStatic);
    VelmirClass* movie = VelmirImageAddClass(image, {.nameSpace = "Korva.SmokeTest",
                                                     .name = "MovieCheckBehaviour",
                                                     .parent = core.scriptBehaviour,
                                                     .size = sizeof(MovieCheckBehaviour)});
    VelmirClassBuilder(movie)
        .Field("movie", VelmirCorlibType(kVelmirCorlibString), &MovieCheckBehaviour::movie)
        .Field("startFrame", VelmirCorlibType(kVelmirCorlibInt32), &MovieCheckBehaviour::startFrame)
        .Field("cancelOnTouch", boolType, &MovieCheckBehaviour::cancelOnTouch)
        .Method<&MovieCheckBehaviour::Update>("Update", voidType, {})
        .Method<&MovieCheckBehaviour::OnApplicationPause>("OnApplicationPause", voidType, {{boolType, "paused"}});
    VelmirClass* press = VelmirImageAddClass(image, {.nameSpace = "Korva.SmokeTest",
                                                     .name = "ReplayButtonPress",
                                                     .parent = core.scriptBehaviour,
                                                     .size = sizeof(ReplayButtonPress)});
    VelmirClassBuilder(press)
        .Field("pressFrames",
               VelmirClassGetType(ScriptingArrayClassOf(VelmirClassFromType(VelmirCorlibType(kVelmirCorlibInt32)), 1)),
               &ReplayButtonPress::pressFrames)
        .Field("level", VelmirClassGetType(core.gameObject), &ReplayButtonPress::level)
        .Method<&ReplayButtonPress::Update>("Update", voidType, {});
}
} // namespace

void SetSmokeTestMovieStarter(SmokeTestMovieStarter starter)
{
    s_MovieStarter = starter;
}

void RegisterSmokeTestScripts()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    VelmirRegisterAssembly(kSmokeTestAssembly, &LoadSmokeTestScripts);
}
