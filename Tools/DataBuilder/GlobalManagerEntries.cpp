// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Tools/DataBuilder/GlobalManagerEntries.h"

#include <algorithm>
#include <iterator>

#include "Managed/KorvaEngine/AnimationModule/AnimationModule.h"
#include "Managed/KorvaEngine/AudioModule/AudioModule.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/GameCenterModule/GameCenterModule.h"
#include "Managed/KorvaEngine/IMGUIModule/IMGUIModule.h"
#include "Managed/KorvaEngine/KorvaAnalyticsModule/KorvaAnalyticsModule.h"
#include "Managed/KorvaEngine/KorvaWebRequestModule/KorvaWebRequestModule.h"
#include "Managed/KorvaEngine/PhysicsModule/PhysicsModule.h"
#include "Managed/KorvaEngine/TextRenderingModule/TextRenderingModule.h"
#include "Managed/KorvaEngine/UIModule/UIModule.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/CloudWebServices/Public/CloudWebServicesManager.h"
#include "Modules/KorvaAnalytics/Public/KorvaAnalytics.h"
#include "Modules/KorvaConnect/Public/ConnectSettings.h"
#include "Modules/PerformanceReporting/Public/PerformanceReporting.h"
#include "Runtime/BaseClasses/DelayedCallManager.h"
#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Resources/ResourceManager.h"
#include "Runtime/Resources/RuntimeInitializeOnLoadManager.h"
#include "Runtime/ScriptComponents/ScriptAssemblyManager.h"
#include "Runtime/Serialize/SerializedFile/SerializedFileFormat.h"
#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/Settings/GraphicsSettings.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Tools/DataBuilder/CheckSceneData.h"
#include "Tools/DataBuilder/ColourShader.h"
#include "Tools/DataBuilder/SceneDescription.h"
#include "Tools/DataBuilder/UIShaders.h"

namespace
{
// The build settings' rendering APIs, in order of preference.
std::vector<int32_t> s_GameGraphicsAPIs = {kBuildGraphicsAPIGLES3};

template <class T> T* CreateManager()
{
    return static_cast<T*>(Object::CreateByType(TypeOf<T>(), TypeOf<T>(), kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
}

constexpr GlobalManagerEntry kGlobalManagerEntries[] = {
    {kManagerPlayerSettings, &CreateGamePlayerSettings},
    {kManagerInput, &CreateGameInputManager},
    {kManagerTag, &CreateGameTagManager},
    {kManagerAudio, &CreateGameAudioManager},
    {kManagerScriptMapper, &CreateGameScriptMapper},
    {kManagerScriptAssembly, &CreateGameScriptingManager},
    {kManagerGraphicsSettings, &CreateGameGraphicsSettings},
    {kManagerTime, &CreateGameTimeManager},
    {kManagerDelayedCall, &CreateGameDelayedCallManager},
    {kManagerPhysics, &CreateGamePhysicsManager},
    {kManagerBuildSettings, &CreateGameBuildSettings},
    {kManagerQualitySettings, &CreateGameQualitySettings},
    {kManagerResource, &CreateGameResourceManager},
    {kManagerRuntimeInitializeOnLoad, &CreateGameRuntimeInitializeOnLoadManager},
    {kManagerCloudWebServices, &CreateGameCloudWebServicesManager},
    {kManagerKorvaAnalytics, &CreateGameKorvaAnalyticsManager},
    {kManagerKorvaConnectSettings, &CreateGameConnectSettings},
    {kManagerPerformanceReporting, &CreateGamePerformanceReportingManager},
};

constexpr bool SlotsAscend()
{
    for (size_t i = 1; i < std::size(kGlobalManagerEntries); ++i)
        if (kGlobalManagerEntries[i - 1].slot >= kGlobalManagerEntries[i].slot)
            return false;
    return true;
}
// The serialized file takes its objects in ascending local ID order.
static_assert(SlotsAscend());
static_assert(kGlobalManagerEntries[std::size(kGlobalManagerEntries) - 1].slot < kGlobalManagerSlotCount);
} // namespace

std::span<const GlobalManagerEntry> GetGlobalManagerEntries()
{
    return kGlobalManagerEntries;
}

namespace
{
bool s_GameGPUSkinning = false;
bool s_GameSplashScreen = false;
std::string s_GameAnalyticsTestUrl;
} // namespace

void SetGameAnalyticsTestUrl(const std::string& url)
{
    s_GameAnalyticsTestUrl = url;
}

Object* CreateGameCloudWebServicesManager()
{
    return CreateManager<CloudWebService::CloudWebServicesManager>();
}

Object* CreateGameKorvaAnalyticsManager()
{
    return CreateManager<KorvaAnalyticsService::KorvaAnalyticsManager>();
}

Object* CreateGamePerformanceReportingManager()
{
    return CreateManager<PerformanceReporting::PerformanceReportingManager>();
}

Object* CreateGameConnectSettings()
{
    // Analytics is off unless the build names a test server; then the connect client, analytics and performance
    // reporting are on in test mode, talking only to that server.
    KorvaConnect::KorvaConnectSettings* settings = CreateManager<KorvaConnect::KorvaConnectSettings>();
    if (!s_GameAnalyticsTestUrl.empty())
    {
        settings->m_Enabled = true;
        settings->m_TestMode = true;
        settings->m_TestConfigUrl = (s_GameAnalyticsTestUrl + "/config").c_str();
        settings->m_TestEventUrl = (s_GameAnalyticsTestUrl + "/events").c_str();
        settings->m_Analytics.SetEnabled(true);
        settings->m_PerformanceReporting.SetEnabled(true);
    }
    return settings;
}

void SetGameGPUSkinning(bool on)
{
    s_GameGPUSkinning = on;
}

void SetGameSplashScreen(bool on)
{
    s_GameSplashScreen = on;
}

Object* CreateGamePlayerSettings()
{
    PlayerSettings* settings = CreateManager<PlayerSettings>();
    settings->gpuSkinning = s_GameGPUSkinning;
    settings->productName = kGameProductName;
    settings->companyName = kGameCompanyName;
    // The game's screens are laid out for a portrait screen: the device may turn it upside down, never sideways.
    settings->defaultScreenOrientation = 4;
    settings->allowedAutorotateToPortrait = true;
    settings->allowedAutorotateToPortraitUpsideDown = true;
    settings->allowedAutorotateToLandscapeRight = false;
    settings->allowedAutorotateToLandscapeLeft = false;
    // The game shows no splash screen: the first scene loads before the first frame. The splash check shows the
    // engine logo alone, without zoom, so that its frames can be compared with the logo texture.
    SplashScreenSettings& splash = settings->GetSplashScreen();
    splash.m_ShowKorvaSplashScreen = s_GameSplashScreen;
    if (s_GameSplashScreen)
        splash.m_SplashScreenAnimation = SplashScreenSettings::kAnimationNone;
    return settings;
}

void SetGameGraphicsAPIs(const std::vector<int32_t>& apis)
{
    s_GameGraphicsAPIs = apis;
}

bool GameBuildListsGraphicsAPI(int32_t api)
{
    return std::find(s_GameGraphicsAPIs.begin(), s_GameGraphicsAPIs.end(), api) != s_GameGraphicsAPIs.end();
}

Object* CreateGameBuildSettings()
{
    BuildSettings* settings = CreateManager<BuildSettings>();
    settings->SetVersion(core::string(kSerializedFileEngineVersion, kMemString));
    dynamic_array<core::string> scenes(kMemTempAlloc);
    for (const GameSceneSource& scene : GetGameScenes())
        scenes.push_back(core::string(scene.path, kMemString));
    settings->SetScenes(scenes);
    // The game renders with OpenGL ES 3 (the shell's code 3) unless the build asks for Metal first.
    dynamic_array<int32_t> graphicsAPIs(kMemTempAlloc);
    for (const int32_t api : s_GameGraphicsAPIs)
        graphicsAPIs.push_back(api);
    settings->SetGraphicsAPIs(graphicsAPIs);
    return settings;
}

Object* CreateGameRuntimeInitializeOnLoadManager()
{
    // The game registers no load-time methods: its scripts start from their behaviours.
    return CreateManager<RuntimeInitializeOnLoadManager>();
}

Object* CreateGameGraphicsSettings()
{
    // The built-in render loops with every built-in feature on its default mode; every tier renders forward, so
    // the game's lit shader draws its base and additive passes. The game's quality level draws the sun's shadow map
    // as one cascade, so no tier uses cascaded shadow maps: the lit pass samples the map itself, and the frame needs
    // neither a depth texture nor a screen-space mask (together they cost a software-rasterised level frame as much
    // as its lit pass). The collector shader stays named, for a tier that turns cascades on.
    GraphicsSettings* settings = CreateManager<GraphicsSettings>();
    for (int tier = 0; tier < kGraphicsTierCount; ++tier)
    {
        TierGraphicsSettings tierSettings = settings->GetTierSettings(tier);
        tierSettings.renderingPath = 1;
        tierSettings.useCascadedShadowMaps = false;
        settings->SetTierSettings(tier, tierSettings);
    }
    BuiltinShaderSettings screenSpaceShadows = settings->GetBuiltinShaderSettings(kScreenSpaceShadows);
    screenSpaceShadows.m_Shader =
        ShaderReference(AlwaysIncludedShaderStandIn(FindAlwaysIncludedShader(kScreenSpaceShadowShaderName)));
    settings->SetBuiltinShaderSettings(kScreenSpaceShadows, screenSpaceShadows);
    return settings;
}

Object* CreateGameQualitySettings()
{
    QualitySettings* settings = CreateManager<QualitySettings>();
    // The game's level draws its shadow map at twice the default resolution: the levels keep the shadow distance
    // short (their layouts set it), so a texel covers a centimetre or so of ground and the 10 cm bars and the
    // jumper's limbs cast unbroken shadows. It allows soft shadows, which the sun casts: their filter blends the
    // texels' edges, so the shadows' outlines do not stair-step.
    dynamic_array<QualitySetting> levels = MakeDefaultQualityLevels();
    levels[kGameQualityLevel].shadowResolution = kGameShadowResolution;
    levels[kGameQualityLevel].shadows = kGameShadows;
    settings->SetLevels(levels, kGameQualityLevel);
    return settings;
}

Object* CreateGameInputManager()
{
    // The game is played with taps alone; the default axes (which a new input manager already holds) serve the
    // menus and the editor-style keys.
    return CreateManager<InputManager>();
}

Object* CreateGameTagManager()
{
    // The game's tags after the built-in ones, numbered from the first user tag in the order the scenes know them.
    TagManager* tags = CreateManager<TagManager>();
    if (tags == nullptr)
        return nullptr;
    const std::vector<std::string>& names = GetGameTags();
    for (size_t i = 0; i < names.size(); ++i)
        tags->RegisterDefaultTag(TagManager::kFirstUserTag + static_cast<uint32_t>(i), core::string(names[i].c_str()));
    return tags;
}

void SetScriptAssemblyList(ScriptAssemblyManager& manager, const std::vector<std::string>& scriptAssemblies)
{
    // Bit 1 puts an assembly into the fallback search of classes asked of the facade.
    constexpr int32_t kEngineAssembly = 2;
    dynamic_array<core::string> names(kMemTempAlloc);
    names.push_back(core::string(KorvaEngine::kEngineFacadeAssembly, kMemString));
    names.push_back(core::string(KorvaEngine::kCoreModuleAssembly, kMemString));
    names.push_back(core::string(KorvaEngine::kPhysicsModuleAssembly, kMemString));
    names.push_back(core::string(KorvaEngine::kTextRenderingModuleAssembly, kMemString));
    names.push_back(core::string(KorvaEngine::kAudioModuleAssembly, kMemString));
    names.push_back(core::string(KorvaEngine::kUIModuleAssembly, kMemString));
    names.push_back(core::string(KorvaEngine::kGameCenterModuleAssembly, kMemString));
    names.push_back(core::string(KorvaEngine::kKorvaAnalyticsModuleAssembly, kMemString));
    names.push_back(core::string(KorvaEngine::kKorvaWebRequestModuleAssembly, kMemString));
    names.push_back(core::string(KorvaEngine::kAnimationModuleAssembly, kMemString));
    names.push_back(core::string(KorvaEngine::kIMGUIModuleAssembly, kMemString));
    dynamic_array<int32_t> types(kMemTempAlloc);
    types.resize_initialized(names.size(), kEngineAssembly);
    // Then the assemblies of the scenes' scripts.
    constexpr int32_t kGameAssembly = 1;
    for (const std::string& assembly : scriptAssemblies)
    {
        names.push_back(core::string(assembly.c_str(), kMemString));
        types.push_back(kGameAssembly);
    }
    manager.SetAssemblyList(names, types);
}

Object* CreateGameScriptingManager()
{
    ScriptAssemblyManager* manager = CreateManager<ScriptAssemblyManager>();
    std::vector<std::string> scriptAssemblies;
    std::string error;
    if (CollectGameScriptAssemblies(scriptAssemblies, error))
        AppendCheckSceneScriptAssemblies(scriptAssemblies);
    else
        scriptAssemblies.clear();
    SetScriptAssemblyList(*manager, scriptAssemblies);
    return manager;
}

Object* CreateGameTimeManager()
{
    return CreateManager<TimeManager>();
}

Object* CreateGameDelayedCallManager()
{
    return CreateManager<DelayedCallManager>();
}

Object* CreateGameResourceManager()
{
    return CreateManager<ResourceManager>();
}

Object* CreateGameAudioManager()
{
    // The audio settings with their defaults (stereo at the kit's own rate, 512 virtual and 32 mixed voices), with
    // the block length spelled out as the kit's 1024 frames: a started manager stores the length in use, so the
    // data then reads back exactly as written.
    AudioManager* manager = CreateManager<AudioManager>();
    manager->m_DSPBufferSize = 1024;
    return manager;
}

Object* CreateGamePhysicsManager()
{
    // The physics settings with their defaults: the game's ragdoll uses the standard gravity and layer matrix.
    return CreateManager<PhysicsManager>();
}
