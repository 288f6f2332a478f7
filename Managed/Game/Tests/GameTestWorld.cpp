// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The world of korva_game_tests (GameTestWorld.h), started once as a global test environment. The scripting
// runtime's collector is initialised by the executable's start-up step (korva_velmir_test_startup).
#include "Managed/Game/Tests/GameTestWorld.h"

#include "Managed/Game/GameAssembly.h"
#include "Managed/Game/GameCenterService.h"
#include "Managed/Game/JumperRules.h"
#include "Managed/Game/Level.h"
#include "Managed/Game/MainMenu.h"
#include "Managed/Game/Replay.h"
#include "Managed/Game/SaveData.h"
#include "Managed/Game/SoundPlayers.h"
#include "Managed/Game/Widgets.h"
#include "Managed/KorvaEngine/AnimationModule/AnimationModule.h"
#include "Managed/KorvaEngine/AnimationModule/Animator.h"
#include "Managed/KorvaEngine/AudioModule/Audio.h"
#include "Managed/KorvaEngine/AudioModule/AudioModule.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/GameCenterModule/SocialPlatform.h"
#include "Managed/KorvaEngine/PhysicsModule/PhysicsModule.h"
#include "Modules/Audio/Public/AudioModule.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirGC.h"
#include "Platform/Velmir/VelmirInternalCall.h"
#include "Platform/Velmir/VelmirObject.h"
#include "Platform/Velmir/VelmirRuntime.h"
#include "Platform/Velmir/VelmirString.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Animation/Director/Animator.h"
#include "Runtime/Animation/Motion.h"
#include "Runtime/BaseClasses/DelayedCallManager.h"
#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageDispatchTable.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/Dynamics/PhysicsBindings.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/PhysicsModule.h"
#include "Runtime/Dynamics/Tests/PhysicsScriptingClasses.h"
#include "Runtime/Graphics/SceneRenderingBindings.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectDestruction.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectUtility.h"
#include "Runtime/ScriptComponents/ScriptAssemblyManager.h"
#include "Runtime/ScriptComponents/ScriptAsset.h"
#include "Runtime/ScriptComponents/ScriptBehaviour.h"
#include "Runtime/ScriptComponents/ScriptingRootDomain.h"
#include "Runtime/ScriptComponents/Tests/ScriptComponentTestSupport.h"
#include "Runtime/Scripting/ScriptingBindings.h"
#include "Runtime/Scripting/ScriptingClassRegistration.h"
#include "Runtime/Scripting/ScriptingWrapper.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TestMain.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/PlatformClock.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

namespace GameTests
{
namespace
{
// Replaces the device side of the engine with recording functions and builds fresh managers around
// each test. The environment starts the root domain once and then binds the fakes; GameTest::SetUp
// creates the managers, loads the assemblies and clears what the last test left. Fakes and
// accessors meet in the s_ variables: a test seeds answers there, runs game code and reads the
// calls back. Sign-in and report results arrive only when the test gives them. TearDown destroys
// the test's objects before the managers.
std::map<std::string, int32_t> s_Stored;
int32_t s_ScreenWidth = 1136;
int32_t s_ScreenHeight = 640;
std::vector<std::string> s_QualityCalls;

void FakeQualitySetShadowDistance(float distance)
{
    // The cast drops the fraction, so a distance of 12.9 is recorded as "shadow distance 12".
    s_QualityCalls.push_back("shadow distance " + std::to_string(static_cast<int>(distance)));
}

void FakeQualitySetVSyncCount(int32_t count)
{
    s_QualityCalls.push_back("vsync " + std::to_string(count));
}

std::vector<std::string> s_StoreOrder;
std::vector<int32_t> s_RandomInts;

// Reports success for each write, so the map and the order list always agree on what was stored.
bool TrySetInt(VelmirString* key, int32_t value)
{
    s_Stored[VelmirStringToUTF8(key)] = value;
    // The map keeps only the last value of a key; this list keeps each write as "key=value", so
    // repeated writes and their order stay visible.
    s_StoreOrder.push_back(VelmirStringToUTF8(key) + "=" + std::to_string(value));
    return true;
}
// Takes the next queued number, or returns min when the queue is empty, so unseeded tests are
// repeatable.
int32_t FakeRandomRangeInt(int32_t min, int32_t max)
{
    if (s_RandomInts.empty())
        return min;
    const int32_t value = s_RandomInts.front();
    s_RandomInts.erase(s_RandomInts.begin());
    // The upper bound is exclusive. A queued 2 for the range 0 to 2 is used up and gives 0, while
    // a queued 1 gives 1.
    return value >= min && value < max ? value : min;
}
// Puts a marker among the writes, so a test can tell whether the copy was kept before or after a
// key was overwritten.
void KeepDamagedCopy()
{
    s_StoreOrder.push_back(kKeepDamagedCopyEntry);
}
int32_t GetInt(VelmirString* key, int32_t defaultValue)
{
    // Uses find rather than the index operator, which would add the key and spoil tests that check
    // it was never stored.
    auto found = s_Stored.find(VelmirStringToUTF8(key));
    return found != s_Stored.end() ? found->second : defaultValue;
}
int32_t ScreenWidth()
{
    return s_ScreenWidth;
}
int32_t ScreenHeight()
{
    return s_ScreenHeight;
}

std::vector<std::string> s_SoundCalls;
// Keyed by the address of the managed source; a source not seen before gets a default state on
// first use.
std::map<const void*, FakeSourceState> s_SoundSources;
std::map<const void*, std::string> s_ClipNames;
std::map<std::string, bool> s_PoseBools;
std::vector<int32_t> s_LoadedScenes;
std::vector<std::string> s_OpenedUrls;
std::vector<std::string> s_Screenshots;
int32_t s_TargetFrameRate = -1;
// The one key that counts as just released; it stays so until the test changes it.
int32_t s_KeyUp = -1;
std::map<std::string, GameObject*> s_Resources;
bool s_SocialSignedIn = false;
std::vector<std::string> s_SocialCalls;
std::vector<uint32_t> s_SocialPending; // handles of the report callbacks, held until answered
double s_WorldClock = 0.0;

// Frees the handles of reports that no test answered, because an unfreed handle would keep its
// callback alive into later tests.
void ForgetSocialPending()
{
    for (uint32_t handle : s_SocialPending)
        VelmirGCHandleFree(handle);
    s_SocialPending.clear();
}

// Records the build index and loads nothing, so the objects of the running test stay in place. The
// scene name is ignored.
VelmirObject* FakeLoadScene(VelmirString*, int32_t buildIndex, bool, bool)
{
    s_LoadedScenes.push_back(buildIndex);
    return nullptr;
}
void FakeOpenURL(VelmirString* url)
{
    s_OpenedUrls.push_back(VelmirStringToUTF8(url));
}
void FakeSetTargetFrameRate(int32_t value)
{
    s_TargetFrameRate = value;
}
void FakeCaptureScreenshot(VelmirString* name, int32_t superSize, int32_t)
{
    // A capture named "shot" with superSize 2 is recorded as "shot x2".
    s_Screenshots.push_back(VelmirStringToUTF8(name) + " x" + std::to_string(superSize));
}
bool FakeGetKeyUp(int32_t key)
{
    return key == s_KeyUp;
}
// Answers from the objects a test put in the map and ignores the requested type. An unknown path
// gives null.
VelmirObject* FakeResourcesLoad(VelmirString* path, VelmirObject*)
{
    const auto found = s_Resources.find(VelmirStringToUTF8(path));
    if (found == s_Resources.end())
        return nullptr;
    // Game code expects a managed object, so the native one is handed over through its scripting
    // wrapper.
    return reinterpret_cast<VelmirObject*>(GetOrCreateScriptingWrapper(found->second));
}
bool FakeSocialAuthenticated()
{
    return s_SocialSignedIn;
}
// Only records the request. The answer comes from SocialSignInAnswer, which lets a test act while
// the sign-in is still open.
void FakeSocialAuthenticate()
{
    s_SocialCalls.push_back("authenticate");
}
// Serves as both the user name and the user id.
VelmirString* FakeSocialText()
{
    return VelmirStringNew("Player");
}
bool FakeSocialUnderage()
{
    return false;
}
VelmirObject* FakeSocialImage()
{
    return nullptr;
}
// The social player's placeholder picture: a texture the world pretends to make.
int32_t FakeGraphicsFormat(int32_t textureFormat, bool)
{
    return textureFormat;
}
// Claims success without creating a native texture, which is enough for code that only needs the
// constructor to pass.
bool FakeCreateTexture2D(VelmirObject*, int32_t, int32_t, int32_t, int32_t, void*)
{
    return true;
}
void FakeSocialReportScore(int64_t score, VelmirString* board, VelmirObject* callback)
{
    s_SocialCalls.push_back("score " + std::to_string(score) + " " + VelmirStringToUTF8(board));
    // The callback is held through a handle because the collector does not look for references in
    // this vector, and the answer may come much later.
    s_SocialPending.push_back(VelmirGCHandleNew(callback));
}
void FakeSocialReportProgress(VelmirString* id, double, VelmirObject* callback)
{
    s_SocialCalls.push_back("progress " + VelmirStringToUTF8(id));
    // Shares one queue with the score reports, so SocialAnswer serves both kinds in the order they
    // were made. The progress value is not recorded.
    s_SocialPending.push_back(VelmirGCHandleNew(callback));
}
void FakeSocialShowLeaderboard()
{
    s_SocialCalls.push_back("leaderboard");
}
// The flag is dropped, so turning the banner on and turning it off leave the same entry.
void FakeSocialBanner(bool)
{
    s_SocialCalls.push_back("banner");
}

float FakeSourceGetVolume(KorvaEngine::AudioSource* source)
{
    return s_SoundSources[source].volume;
}
void FakeSourceSetVolume(KorvaEngine::AudioSource* source, float volume)
{
    // The state keeps the volume clamped to 0 to 1, while the call list below shows the value as
    // passed: 1.5 is stored as 1 and recorded as "volume 1.5".
    s_SoundSources[source].volume = volume < 0.0f ? 0.0f : volume > 1.0f ? 1.0f : volume;
    // Three characters keep one decimal: 0.3 prints as "0.300000" and becomes "volume 0.3".
    s_SoundCalls.push_back("volume " + std::to_string(volume).substr(0, 3));
}
void FakeSourceSetClip(KorvaEngine::AudioSource* source, KorvaEngine::AudioClip* clip)
{
    s_SoundSources[source].clip = clip;
    // The name comes from Clip(). A clip made any other way is recorded with an empty name.
    s_SoundCalls.push_back("clip " + s_ClipNames[clip]);
}
void FakeSourcePlay(KorvaEngine::AudioSource* source, uint64_t delay)
{
    // Nothing ends a track by itself here: playing stays true until Stop is called or the test
    // changes it.
    s_SoundSources[source].playing = true;
    s_SoundCalls.push_back("play " + std::to_string(delay));
}
void FakeSourceStop(KorvaEngine::AudioSource* source)
{
    s_SoundSources[source].playing = false;
    s_SoundCalls.push_back("stop");
}
void FakeSourceSetMute(KorvaEngine::AudioSource* source, bool mute)
{
    s_SoundSources[source].mute = mute;
    s_SoundCalls.push_back(mute ? "mute" : "unmute");
}
// The animator is ignored, so all animators share one set of bools by name.
void FakeAnimatorSetBool(KorvaEngine::Animator*, VelmirString* name, bool value)
{
    s_PoseBools[VelmirStringToUTF8(name)] = value;
}
bool FakeAnimatorGetBool(KorvaEngine::Animator*, VelmirString* name)
{
    // A bool that was never set reads as false and is not added to the map.
    const auto found = s_PoseBools.find(VelmirStringToUTF8(name));
    return found != s_PoseBools.end() && found->second;
}

// Handed to StartPhysicsScriptingClasses as a callback, to add the classes the game needs beyond
// physics.
void RegisterGameWorldClasses()
{
    RegisterAudioClasses();
    RegisterAnimationClasses();
    RegisterAnimatorClass();
    // The level's main light, set up for low graphics.
    RegisterLightClass();
}

class GameEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        // Audio sources for the sound players and the model's Animator (their bindings are the tests' own: no
        // audio manager runs here, no controller plays).
        StartPhysicsScriptingClasses(&RegisterGameWorldClasses);
        // The game opens the animation module for the jumper's Animator.
        KorvaEngine::RegisterAnimationModuleAssembly();
        KorvaEngine::RegisterAudioModuleAssembly();
        KorvaGame::RegisterGameAssembly();
        RegisterPhysicsBindings();
        // The main light's settings (the quality settings' calls are replaced by recording ones below).
        RegisterSceneRenderingBindings();
        const char* const arguments[] = {""};
        // The classes, assemblies and bindings above are registered before the domain starts. If
        // the start fails, the assertion leaves SetUp before any fake is bound.
        ASSERT_TRUE(StartScriptingRootDomain("Data/Managed", "Data/Managed", 1, arguments));
        // The preferences and the screen: a map and two variables instead of the device's (after the start, which
        // registers the engine's bindings).
        VelmirAddInternalCall("KorvaEngine.PlayerPrefs::TrySetInt", reinterpret_cast<const void*>(&TrySetInt));
        VelmirAddInternalCall("KorvaEngine.PlayerPrefs::GetInt", reinterpret_cast<const void*>(&GetInt));
        VelmirAddInternalCall("KorvaEngine.PlayerPrefs::KeepDamagedCopy", reinterpret_cast<const void*>(&KeepDamagedCopy));
        VelmirAddInternalCall("KorvaEngine.Screen::get_width", reinterpret_cast<const void*>(&ScreenWidth));
        VelmirAddInternalCall("KorvaEngine.Screen::get_height", reinterpret_cast<const void*>(&ScreenHeight));
        // The casts erase the signatures, so the compiler cannot notice a fake whose parameters
        // differ from the call it replaces. Change both together.
        const std::pair<const char*, const void*> calls[] = {
            {"KorvaEngine.AudioSource::get_volume", reinterpret_cast<const void*>(&FakeSourceGetVolume)},
            {"KorvaEngine.AudioSource::set_volume", reinterpret_cast<const void*>(&FakeSourceSetVolume)},
            {"KorvaEngine.AudioSource::set_clip", reinterpret_cast<const void*>(&FakeSourceSetClip)},
            {"KorvaEngine.AudioSource::Play", reinterpret_cast<const void*>(&FakeSourcePlay)},
            {"KorvaEngine.AudioSource::Stop", reinterpret_cast<const void*>(&FakeSourceStop)},
            {"KorvaEngine.AudioSource::set_mute", reinterpret_cast<const void*>(&FakeSourceSetMute)},
            {"KorvaEngine.Animator::SetBoolString", reinterpret_cast<const void*>(&FakeAnimatorSetBool)},
            {"KorvaEngine.Animator::GetBoolString", reinterpret_cast<const void*>(&FakeAnimatorGetBool)},
            {"KorvaEngine.QualitySettings::set_shadowDistance", reinterpret_cast<const void*>(&FakeQualitySetShadowDistance)},
            {"KorvaEngine.QualitySettings::set_vSyncCount", reinterpret_cast<const void*>(&FakeQualitySetVSyncCount)},
        };
        for (const auto& [name, function] : calls)
            VelmirAddInternalCall(name, function);
        // Scene loads, the URL opener, frame rate, screen capture, key-up, resources and Game Center: recorded or
        // answered by the world.
        const std::string platform = "KorvaEngine.SocialPlatforms.GameCenter.GameCenterPlatform::";
        // The names are std::string here because the Game Center entries are joined from the
        // platform prefix.
        const std::pair<std::string, const void*> engineCalls[] = {
            {"KorvaEngine.SceneManagement.SceneManager::LoadSceneAsyncNameIndexInternal",
             reinterpret_cast<const void*>(&FakeLoadScene)},
            {"KorvaEngine.Application::OpenURL", reinterpret_cast<const void*>(&FakeOpenURL)},
            {"KorvaEngine.Application::set_targetFrameRate", reinterpret_cast<const void*>(&FakeSetTargetFrameRate)},
            {"KorvaEngine.ScreenCapture::CaptureScreenshot", reinterpret_cast<const void*>(&FakeCaptureScreenshot)},
            {"KorvaEngine.Input::GetKeyUpInt", reinterpret_cast<const void*>(&FakeGetKeyUp)},
            {"KorvaEngine.Random::RandomRangeInt", reinterpret_cast<const void*>(&FakeRandomRangeInt)},
            {"KorvaEngine.Resources::Load", reinterpret_cast<const void*>(&FakeResourcesLoad)},
            {platform + "GetAuthenticated", reinterpret_cast<const void*>(&FakeSocialAuthenticated)},
            {platform + "Authenticate", reinterpret_cast<const void*>(&FakeSocialAuthenticate)},
            {platform + "Internal_UserName", reinterpret_cast<const void*>(&FakeSocialText)},
            {platform + "Internal_UserID", reinterpret_cast<const void*>(&FakeSocialText)},
            {platform + "GetIsUnderage", reinterpret_cast<const void*>(&FakeSocialUnderage)},
            {platform + "GetUserImage", reinterpret_cast<const void*>(&FakeSocialImage)},
            {platform + "InternalReportScore", reinterpret_cast<const void*>(&FakeSocialReportScore)},
            {platform + "InternalReportProgress", reinterpret_cast<const void*>(&FakeSocialReportProgress)},
            {platform + "Internal_ShowLeaderboardUI", reinterpret_cast<const void*>(&FakeSocialShowLeaderboard)},
            {platform + "ShowDefaultAchievementBanner", reinterpret_cast<const void*>(&FakeSocialBanner)},
            {"KorvaEngine.Experimental.Rendering.GraphicsFormatUtility::GetGraphicsFormat_Native_TextureFormat",
             reinterpret_cast<const void*>(&FakeGraphicsFormat)},
            {"KorvaEngine.Texture2D::Internal_CreateImpl", reinterpret_cast<const void*>(&FakeCreateTexture2D)},
        };
        for (const auto& [name, function] : engineCalls)
            VelmirAddInternalCall(name.c_str(), function);
    }
    void TearDown() override { StopPhysicsScriptingWorld(); }
};
} // namespace

// Builds the world in dependency order: the job system, the managers with their table slots, the
// assemblies, and last the recorded and static state, which is cleared after loading so that
// nothing recorded during the load reaches a test.
void GameTest::SetUp()
{
    // Created before the physics manager and released after it in TearDown, so it outlives the
    // simulation.
    m_JobSystem.emplace(2);
    m_Physics = static_cast<PhysicsManager*>(Object::CreateByType(TypeOf<PhysicsManager>(), TypeOf<PhysicsManager>(),
                                                                  kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    // Engine code finds a manager through this table, so each one is entered as soon as it is
    // ready. The script assembly manager is kept in the fixture only.
    SetManagerInTable(kManagerPhysics, m_Physics);
    m_Time = static_cast<TimeManager*>(Object::CreateByType(TypeOf<TimeManager>(), TypeOf<TimeManager>(), kInstanceIDNone,
                                                            kMemBaseObject, kCreateObjectDefault));
    SetManagerInTable(kManagerTime, m_Time);
    m_Calls = static_cast<DelayedCallManager*>(Object::CreateByType(TypeOf<DelayedCallManager>(), TypeOf<DelayedCallManager>(), 0,
                                                                    kMemBaseObject, kCreateObjectDefault));
    SetManagerInTable(kManagerDelayedCall, m_Calls);
    m_Tags = static_cast<TagManager*>(
        Object::CreateByType(TypeOf<TagManager>(), TypeOf<TagManager>(), 0, kMemBaseObject, kCreateObjectDefault));
    // The tags start from the defaults, and the game's two tags then take the first two user
    // slots. Without them Tag() would find no number for these names.
    m_Tags->Reset();
    m_Tags->RegisterDefaultTag(TagManager::kFirstUserTag, core::string(KorvaGame::kSurfaceTag));
    m_Tags->RegisterDefaultTag(TagManager::kFirstUserTag + 1, core::string(KorvaGame::kContactTag));
    SetManagerInTable(kManagerTag, m_Tags);
    m_Scripts = static_cast<ScriptAssemblyManager*>(Object::CreateByType(
        TypeOf<ScriptAssemblyManager>(), TypeOf<ScriptAssemblyManager>(), 0, kMemBaseObject, kCreateObjectDefault));
    // The two arrays run in parallel, so each name needs its type at the same index: five engine
    // assemblies with type 2, then the game's own with type 1.
    dynamic_array<core::string> names(kMemTempAlloc);
    dynamic_array<int32_t> types(kMemTempAlloc);
    for (const char* name :
         {KorvaEngine::kEngineFacadeAssembly, KorvaEngine::kCoreModuleAssembly, KorvaEngine::kPhysicsModuleAssembly,
          KorvaEngine::kAnimationModuleAssembly, KorvaEngine::kAudioModuleAssembly})
    {
        names.push_back(core::string(name));
        types.push_back(2);
    }
    names.push_back(core::string(KorvaGame::kGameAssembly));
    types.push_back(1);
    // The list must be set before AwakeAfterLoad, which works from it.
    m_Scripts->SetAssemblyList(names, types);
    {
        // The engine's assemblies here lack classes that other subsystems bring; their lookups log.
        LogCapture log;
        m_Scripts->AwakeAfterLoad(0);
    }
    s_Stored.clear();
    s_QualityCalls.clear();
    s_SoundCalls.clear();
    s_SoundSources.clear();
    s_ClipNames.clear();
    s_PoseBools.clear();
    s_LoadedScenes.clear();
    s_StoreOrder.clear();
    s_RandomInts.clear();
    s_OpenedUrls.clear();
    s_Screenshots.clear();
    s_TargetFrameRate = -1;
    s_KeyUp = -1;
    s_Resources.clear();
    s_SocialSignedIn = false;
    s_SocialCalls.clear();
    // Unlike the plain lists around it, this one holds handles that have to be freed, so clear()
    // alone would leak them.
    ForgetSocialPending();
    // The statics below belong to classes that live as long as the domain, which is started once
    // for all tests; without these resets one test's sign-in, sources or level index would show up
    // in the next.
    KorvaEngine::SocialPlatforms::GameCenter::GameCenterPlatform::InitializeStatics();
    KorvaGame::MainMenu::ResetShared();
    KorvaGame::GameCenterService::ResetShared();
    KorvaGame::Widgets::ForgetAll();
    // Undoes a size that an earlier test set through SetScreen.
    SetScreen(1136, 640);
    KorvaGame::SaveDataLoader::Reset();
    KorvaGame::LevelManager::ResetShared();
    KorvaGame::ReplayRecorder::instance = nullptr;
    KorvaGame::MusicPlayer::ResetShared();
    KorvaGame::AmbientMusic::ResetShared();
}

// Takes the world down in the reverse sense of SetUp: objects first, while their managers still
// exist, then delayed calls and script assets, shared state, and the managers.
void GameTest::TearDown()
{
    // Objects are looked up by instance ID because the test may have destroyed some already; those
    // are skipped. Going backwards removes later objects before the ones they may have been
    // attached to.
    for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
        if (GameObject* object = static_cast<GameObject*>(FindObjectInInstanceIDMap(*it)))
            DestroyObjectWithRules(object, true);
    m_Objects.clear();
    // Drops calls still waiting for objects that are now gone.
    m_Calls->ClearAll();
    // The scripts are collected first and deleted afterwards, so the search does not run over a
    // set that is shrinking.
    dynamic_array<Object*> scripts(kMemTempAlloc);
    FindAllObjectsOfType(TypeOf<ScriptAsset>(), scripts, false);
    for (Object* script : scripts)
        DeleteObjectInstance(script);
    // The shared fields may still point at objects destroyed above, so they are emptied here and
    // not left until the next SetUp.
    KorvaGame::SaveDataLoader::Reset();
    KorvaGame::LevelManager::ResetShared();
    KorvaGame::ReplayRecorder::instance = nullptr;
    KorvaGame::MusicPlayer::ResetShared();
    KorvaGame::AmbientMusic::ResetShared();
    KorvaGame::MainMenu::ResetShared();
    KorvaGame::GameCenterService::ResetShared();
    KorvaGame::Widgets::ForgetAll();
    ForgetSocialPending();
    s_Resources.clear();
    // Takes out the test clock that StartFixedFrames may have installed.
    SetPlatformTimeSource(nullptr);
    // Each slot is emptied before its manager is deleted, so the table never holds a dangling
    // pointer.
    SetManagerInTable(kManagerDelayedCall, nullptr);
    DeleteObjectInstance(m_Calls);
    SetManagerInTable(kManagerTag, nullptr);
    DeleteObjectInstance(m_Tags);
    DeleteObjectInstance(m_Scripts);
    SetManagerInTable(kManagerPhysics, nullptr);
    DeleteObjectInstance(m_Physics);
    SetManagerInTable(kManagerTime, nullptr);
    DeleteObjectInstance(m_Time);
    m_JobSystem.reset();
}

// Returns the map itself, not a copy, as the other accessors of recorded state do, so a test can
// seed it, change it or clear it halfway.
std::map<std::string, int32_t>& GameTest::Stored()
{
    return s_Stored;
}

std::vector<std::string>& GameTest::SoundCalls()
{
    return s_SoundCalls;
}

std::map<const void*, FakeSourceState>& GameTest::SoundSources()
{
    return s_SoundSources;
}

std::map<const void*, std::string>& GameTest::ClipNames()
{
    return s_ClipNames;
}

std::map<std::string, bool>& GameTest::PoseBools()
{
    return s_PoseBools;
}

std::vector<std::string>& GameTest::QualityCalls()
{
    return s_QualityCalls;
}

std::vector<std::string>& GameTest::StoreOrder()
{
    return s_StoreOrder;
}

// Numbers are taken from the front, one for each random call, so a test must queue them in the
// order the game asks.
std::vector<int32_t>& GameTest::RandomInts()
{
    return s_RandomInts;
}

std::vector<int32_t>& GameTest::LoadedScenes()
{
    return s_LoadedScenes;
}

std::vector<std::string>& GameTest::OpenedUrls()
{
    return s_OpenedUrls;
}

std::vector<std::string>& GameTest::Screenshots()
{
    return s_Screenshots;
}

// Reads -1 until the game sets a rate.
int32_t& GameTest::TargetFrameRate()
{
    return s_TargetFrameRate;
}

int32_t& GameTest::KeyUp()
{
    return s_KeyUp;
}

// The map holds plain pointers and owns nothing. Objects from Make are destroyed in TearDown,
// which then clears the map.
std::map<std::string, GameObject*>& GameTest::ResourceObjects()
{
    return s_Resources;
}

bool& GameTest::SocialSignedIn()
{
    return s_SocialSignedIn;
}

std::vector<std::string>& GameTest::SocialCalls()
{
    return s_SocialCalls;
}

// Answers the oldest waiting report and returns false when there is none, so a test also learns
// whether a report was made.
bool GameTest::SocialAnswer(bool success)
{
    if (s_SocialPending.empty())
        return false;
    const uint32_t handle = s_SocialPending.front();
    // The entry is removed before the callback runs, so a callback that reports again adds to a
    // queue that no longer holds the answered one.
    s_SocialPending.erase(s_SocialPending.begin());
    // The target must be read before the handle is freed, since a freed handle no longer leads to
    // it.
    VelmirObject* callback = VelmirGCHandleGetTarget(handle);
    VelmirGCHandleFree(handle);
    KorvaEngine::SocialPlatforms::GameCenter::GameCenterPlatform::ProgressCallbackWrapper(callback, success);
    return true;
}

void GameTest::SocialSignInAnswer(bool success)
{
    // The flag is set before the callback, so code run by the callback already sees the new
    // sign-in state.
    s_SocialSignedIn = success;
    KorvaEngine::SocialPlatforms::GameCenter::GameCenterPlatform::AuthenticateCallbackWrapper(success ? 1 : 0, nullptr);
}

// Replaces real time with a clock that moves only in TickFrame, so frame lengths are the same on
// each run. Call it before the first TickFrame of a test.
void GameTest::StartFixedFrames()
{
    s_WorldClock = 0.0;
    // The clock is set to zero before it becomes the time source, so no value from an earlier test
    // is read.
    SetPlatformTimeSource([] { return s_WorldClock; });
    m_Time->ResetTime(true);
    m_Time->SetTimeScale(1.0f);
    // Two frames of zero length pass here, so the test's own first tick is not the first frame
    // after the reset.
    TickFrame(0.0);
    TickFrame(0.0);
}

// Moves the clock first and then updates the time manager, which reads it. Returns the delta the
// engine reports, which may differ from the seconds passed in if the manager limits it.
float GameTest::TickFrame(double seconds)
{
    s_WorldClock += seconds;
    m_Time->Update();
    return m_Time->GetDeltaTime();
}

KorvaEngine::AudioClip* GameTest::Clip(const char* name)
{
    auto* clip = reinterpret_cast<KorvaEngine::AudioClip*>(VelmirObjectNew(KorvaEngine::GetAudioModuleClasses().audioClip));
    // Points at a fixture member instead of a native clip, so the pointer is not null. All clips
    // share this address, which is why the names are keyed by the managed object.
    clip->m_CachedPtr = &m_FakeNative;
    s_ClipNames[clip] = name;
    return clip;
}

// Writes the clips from slot 0 on. Slots past the end of the list keep what they held, and the
// list must not be longer than the array.
void GameTest::FillClips(VelmirArray* array, std::initializer_list<KorvaEngine::AudioClip*> clips)
{
    uintptr_t index = 0;
    for (KorvaEngine::AudioClip* clip : clips)
        *static_cast<KorvaEngine::AudioClip**>(VelmirArrayAddressAt(array, sizeof(void*), index++)) = clip;
}

void GameTest::SetScreen(int32_t width, int32_t height)
{
    s_ScreenWidth = width;
    s_ScreenHeight = height;
}

// Creates the object with its transform, remembers it for TearDown and places it before adding the
// other components, so these are added to an object already in position.
GameObject* GameTest::Make(const char* name, const Vector3f& position, std::initializer_list<const char*> components)
{
    GameObject* object = CreateGameObjectWithComponents(core::string(name), "Transform", nullptr);
    m_Objects.push_back(object->GetInstanceID());
    static_cast<Transform*>(object->FindComponentOfType(TypeOf<Transform>()))->SetPosition(position);
    for (const char* component : components)
        AddComponentsByName(*object, component, nullptr);
    return object;
}

// Returns the managed instance, ready to be cast to the script's struct, or null when the game
// assembly has no such class.
VelmirObject* GameTest::AddScript(GameObject& gameObject, const char* className)
{
    ScriptingClassPtr klass = m_Scripts->FindClass(KorvaGame::kGameAssembly, "Korva.Game", className);
    if (klass == nullptr)
        return nullptr;
    ScriptBehaviour* behaviour = AddAwakeScriptComponent(gameObject, klass);
    return reinterpret_cast<VelmirObject*>(behaviour->GetInstance());
}

VelmirObject* GameTest::WrapObject(const void* object)
{
    return reinterpret_cast<VelmirObject*>(GetOrCreateScriptingWrapper(const_cast<Object*>(static_cast<const Object*>(object))));
}

// Works for the tags SetUp registered and the built-in ones.
void GameTest::Tag(GameObject& gameObject, const char* tag)
{
    const int64_t number = m_Tags->StringToTag(core::string(tag));
    // An unknown tag gives a negative number. The assertion returns here, before the cast could
    // turn it into some other valid-looking tag.
    ASSERT_GE(number, 0) << tag;
    gameObject.SetTag(static_cast<uint16_t>(number));
}

// Simulates physics directly in steps of 0.02 seconds, so Step(50) covers one second. The time
// manager is not updated, so its clock and delta stay as they were.
void GameTest::Step(int steps)
{
    for (int i = 0; i < steps; ++i)
        m_Physics->Simulate(0.02f);
}
} // namespace GameTests

void TestStartupBeforeTests()
{
    // GoogleTest takes ownership of the environment and deletes it, and it must be added before
    // the tests run for its SetUp to be called.
    testing::AddGlobalTestEnvironment(new GameTests::GameEnvironment);
}
