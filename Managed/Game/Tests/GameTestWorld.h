// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The test world of the game assembly: the object model with the scripting, physics and light classes, the scripting
// runtime started once with "KorvaEngine.CoreModule.dll", "KorvaEngine.PhysicsModule.dll" and "KorvaGame.dll",
// every binding registered, and the physics module started. Each test gets a physics manager, a delayed-call
// manager, a tag manager that knows the game's tags and a scripting manager over those assemblies; the player
// preferences are kept in a map and the screen size in variables behind the engine's bindings.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Runtime/Math/Vector3.h"
#include "Runtime/Testing/TestJobSystem.h"
#include "Runtime/Utilities/InstanceID.h"

struct VelmirArray;
namespace KorvaEngine
{
struct AudioClip;
}

class DelayedCallManager;
class GameObject;
class PhysicsManager;
class ScriptAssemblyManager;
class ScriptBehaviour;
class TagManager;
class TimeManager;
struct VelmirObject;

namespace GameTests
{
// An audio source as the world's source bindings keep it: the sound players reach no audio manager here.
struct FakeSourceState
{
    float volume = 1.0f;
    KorvaEngine::AudioClip* clip = nullptr;
    bool playing = false;
    bool mute = false;
};

// The entry of StoreOrder for a request to keep a copy of the preferences file.
inline constexpr char kKeepDamagedCopyEntry[] = "keep a copy of the file";

class GameTest : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    static std::map<std::string, int32_t>& Stored();
    static void SetScreen(int32_t width, int32_t height);

    /// A game object with a transform at `position` and the named engine components.
    GameObject* Make(const char* name, const Vector3f& position, std::initializer_list<const char*> components = {});
    /// Adds the game's script component `className` ("Korva.Game") and wakes it; its managed instance.
    VelmirObject* AddScript(GameObject& gameObject, const char* className);
    template <class T> T* AddGameScript(GameObject& gameObject, const char* className)
    {
        return reinterpret_cast<T*>(AddScript(gameObject, className));
    }
    /// The managed wrapper of an engine object.
    template <class T> static T* Wrap(const void* object) { return reinterpret_cast<T*>(WrapObject(object)); }
    static VelmirObject* WrapObject(const void* object);
    /// Gives the object one of the tags the game's tag manager knows ("Surface", "JumperFeet", "Untagged").
    void Tag(GameObject& gameObject, const char* tag);
    /// Runs `steps` physics steps of 0.02 s.
    void Step(int steps);

    /// What scripts asked of audio sources, in order: "stop", "volume V" (one decimal), "clip NAME", "play DELAY",
    /// "mute", "unmute"; each source's state by its managed object (volumes clamped to [0, 1] as the engine's);
    /// the names of the clips made by Clip. All three are emptied before each test.
    static std::vector<std::string>& SoundCalls();
    static std::map<const void*, FakeSourceState>& SoundSources();
    static std::map<const void*, std::string>& ClipNames();
    /// A clip that counts as a live engine object, known by `name` in the call log.
    KorvaEngine::AudioClip* Clip(const char* name);
    /// Puts the clips into the slots of a clip array from slot 0 on.
    static void FillClips(VelmirArray* array, std::initializer_list<KorvaEngine::AudioClip*> clips);
    /// Every store of the preferences in order, as "key=value", and each request to keep a copy of the preferences
    /// file, as kKeepDamagedCopyEntry; emptied before each test.
    static std::vector<std::string>& StoreOrder();
    /// The answers of the engine's integer random range, in order (out of range or none left: its minimum).
    static std::vector<int32_t>& RandomInts();
    /// The build indices scripts asked to load, in order; emptied before each test.
    static std::vector<int32_t>& LoadedScenes();
    /// The addresses scripts opened, the screenshot names asked for and the target frame rate (-1 unset).
    static std::vector<std::string>& OpenedUrls();
    static std::vector<std::string>& Screenshots();
    static int32_t& TargetFrameRate();
    /// The key code whose key-up the input answers true (-1: none).
    static int32_t& KeyUp();
    /// What Resources.Load answers, by path (a missing path answers null); emptied before each test.
    static std::map<std::string, GameObject*>& ResourceObjects();
    /// Game Center: whether the platform reports the local player signed in, what the next sign-in answers
    /// (1 success, 0 failure), and the calls the social API made of the platform: "authenticate", "banner",
    /// "score <value> <board>", "progress <id>", "leaderboard". Scores and progress reports keep their callbacks
    /// for the test to answer (SocialAnswer).
    static bool& SocialSignedIn();
    static std::vector<std::string>& SocialCalls();
    /// Answers the oldest pending report with `success`; false when none is pending.
    static bool SocialAnswer(bool success);
    /// Answers the pending sign-in (the platform's result operation), signing in on success.
    static void SocialSignInAnswer(bool success);

    /// Frames on a virtual clock at time scale 1 from here on (two warm-up frames run at once).
    void StartFixedFrames();
    /// Advances the virtual clock by `seconds` and runs the time manager's update; the frame time.
    float TickFrame(double seconds);

    /// The bool parameters scripts set on the world's Animators, by name (one animated model per test); emptied
    /// before each test. Reading an unset one answers false.
    static std::map<std::string, bool>& PoseBools();
    /// What scripts asked of the quality settings, in order: "shadow distance D" (whole units), "vsync N"; emptied
    /// before each test.
    static std::vector<std::string>& QualityCalls();

    PhysicsManager* m_Physics = nullptr;
    TimeManager* m_Time = nullptr;
    DelayedCallManager* m_Calls = nullptr;
    TagManager* m_Tags = nullptr;
    ScriptAssemblyManager* m_Scripts = nullptr;
    std::vector<InstanceID> m_Objects;
    int m_FakeNative = 0;
    std::optional<TestJobSystemScope> m_JobSystem;
};
} // namespace GameTests
