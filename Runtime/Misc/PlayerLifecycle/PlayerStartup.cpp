// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Misc/PlayerLifecycle/PlayerStartup.h"

#include <cstdlib>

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
#include "Modules/Audio/Public/ScriptBindings/AudioBindings.h"
#include "Modules/IMGUI/IMGUIEventBindings.h"
#include "Modules/IMGUI/IMGUIModule.h"
#include "Modules/KorvaAnalytics/Public/AnalyticsBindings.h"
#include "Modules/KorvaWebRequest/Public/KorvaWebRequest.h"
#include "Modules/KorvaWebRequest/ScriptBindings/WebRequestBindings.h"
#include "Modules/TLS/TlsModule.h"
#include "Modules/TextRendering/ScriptBindings/TextRenderingBindings.h"
#include "Platform/Velmir/VelmirGC.h"
#include "Platform/iOS/MotionSensors.h"
#include "PlatformDependent/iPhonePlayer/AssetCatalogFileSystemHandler.h"
#include "PlatformDependent/iPhonePlayer/InstallInfo.h"
#include "PlatformDependent/iPhonePlayer/PlatformServices.h"
#include "PlatformDependent/iPhonePlayer/PlayerPrefs.h"
#include "PlatformDependent/iPhonePlayer/ScreenManagerIPhone.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Animation/ConstraintBindings.h"
#include "Runtime/Animation/Director/AnimatorBindings.h"
#include "Runtime/Application/ScreenManager.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageDescriptor.h"
#include "Runtime/BaseClasses/MessageDispatchTable.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Camera/CameraBindings.h"
#include "Runtime/Camera/CommandBuffers/CommandBufferBindings.h"
#include "Runtime/Camera/Lighting/RenderSettingsBindings.h"
#include "Runtime/Camera/SplashScreen.h"
#include "Runtime/Director/Core/PlayableHandleBindings.h"
#include "Runtime/Dynamics/PhysicsBindings.h"
#include "Runtime/File/AsyncReadManager.h"
#include "Runtime/File/FileSystem.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Mesh/MeshBindings.h"
#include "Runtime/Graphics/SceneRenderingBindings.h"
#include "Runtime/Graphics/Sprites/Sprite.h"
#include "Runtime/Graphics/Sprites/SpriteBindings.h"
#include "Runtime/Graphics/Textures/ImageConversion.h"
#include "Runtime/Graphics/Textures/RenderBufferManager.h"
#include "Runtime/Graphics/Textures/RenderTextureBindings.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Graphics/Textures/Texture2DBindings.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Input/TouchInput.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/ApplicationBindings.h"
#include "Runtime/Misc/BatchDelete/BatchDeleteObjects.h"
#include "Runtime/Misc/GameCenter.h"
#include "Runtime/Misc/GameCenterBindings.h"
#include "Runtime/Misc/GameObjectUtility/DebuggerPrompt.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectDestruction.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectQueries.h"
#include "Runtime/Misc/MessageQueue.h"
#include "Runtime/Misc/PlatformIdentificationTexts.h"
#include "Runtime/Misc/PlayerLifecycle/EngineClassRegistration.h"
#include "Runtime/Misc/PlayerLifecycle/PlayerFrame.h"
#include "Runtime/Misc/PlayerLifecycle/PlayerGraphics.h"
#include "Runtime/Misc/PlayerLifecycle/PlayerLoopSteps.h"
#include "Runtime/Misc/PlayerLifecycle/PlayerPause.h"
#include "Runtime/Misc/PlayerLifecycle/PlayerPlugIns.h"
#include "Runtime/Misc/PlayerLifecycle/PlayerRuntime.h"
#include "Runtime/Misc/PlayerLifecycle/SceneHousekeeping.h"
#include "Runtime/Misc/PlayerLifecycle/ScreenOrientationSetup.h"
#include "Runtime/Misc/ScreenCapture.h"
#include "Runtime/Misc/Shell/ShellEntryPoints.h"
#include "Runtime/Misc/Shell/ShellSettingsQueries.h"
#include "Runtime/Misc/StrippedModules.h"
#include "Runtime/Misc/TerrainStartupData.h"
#include "Runtime/Modules/AudioInterface.h"
#include "Runtime/Modules/ModuleInterfaces.h"
#include "Runtime/Modules/PlayerLoopCallbacks.h"
#include "Runtime/Modules/RuntimeModuleRegistry.h"
#include "Runtime/PreloadManager/AsyncOperation.h"
#include "Runtime/PreloadManager/PreloadManager.h"
#include "Runtime/Resources/BuiltinResourceManager.h"
#include "Runtime/Resources/ResourceManager.h"
#include "Runtime/SceneManager/Loading/GlobalManagerLoading.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/ScriptComponents/ScriptingRootDomain.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/CoreScriptingInvokers.h"
#include "Runtime/Scripting/ManagedAttributeManager.h"
#include "Runtime/Serialize/Persistent/PathNamePersistentManager.h"
#include "Runtime/Serialize/SerializedFile/ClassIDRedirects.h"
#include "Runtime/Serialize/Transfer/BasicTypeConversions.h"
#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Shaders/GraphicsBindings.h"
#include "Runtime/Shaders/ShaderBindings.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/UI/UIBindings.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/Utilities/EngineCallbacks.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Runtime/Utilities/GUID.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/Version.h"

namespace
{
bool s_EngineGraphicsInitialized = false;
// Serves "res:" paths from the application's data assets; mounted from start-up to shutdown.
AssetCatalogFileSystemHandler* s_AssetCatalogHandler = nullptr;

// Hide flag 4 keeps an object out of saved data; such objects go late at shutdown.
constexpr uint32_t kHideFlagDontSave = 4;

[[noreturn]] void ExitWithStartupFailure(const char* what)
{
    PrintConsole("   %s\n", what);
    std::exit(1);
}

bool HasHideFlagDontSave(const Object& object)
{
    return (object.GetHideFlags() & kHideFlagDontSave) != 0;
}

// A game object without a transform counts as a root: nothing above it takes it along.
bool IsRootGameObject(const GameObject& gameObject)
{
    const Transform* transform = static_cast<const Transform*>(gameObject.FindComponentOfType(TypeOf<Transform>()));
    return transform == nullptr || transform->GetParent() == nullptr;
}

// Deletes the objects of `ids` that still exist; an earlier deletion may have taken some along.
void DeleteObjectsByID(const dynamic_array<InstanceID>& ids)
{
    for (InstanceID id : ids)
        DeleteObjectInstance(FindObjectInInstanceIDMap(id));
}

// Deletes every object that is not a manager; without `includeDontSave` those marked with hide flag 4 stay.
void DeleteObjectsExceptManagers(bool includeDontSave)
{
    dynamic_array<InstanceID> ids(kMemTempAlloc);
    FindAllObjectIDsOfType(TypeOf<Object>(), ids, false);
    for (InstanceID id : ids)
    {
        Object* object = FindObjectInInstanceIDMap(id);
        if (object != nullptr && !object->Is(TypeOf<GameManager>()) && (includeDontSave || !HasHideFlagDontSave(*object)))
            DeleteObjectInstance(object);
    }
}
} // namespace

void RegisterPlayerBindingFamilies()
{
    RegisterShaderBindings();
    RegisterTexture2DBindings();
    RegisterGraphicsBindings();
    RegisterRenderTextureBindings();
    RegisterCameraBindings();
    RegisterRenderSettingsBindings();
    RegisterSceneRenderingBindings();
    RegisterCommandBufferBindings();
    RegisterPhysicsBindings();
    RegisterTextRenderingBindings();
    RegisterAudioBindings();
    RegisterAnimatorBindings();
    RegisterConstraintBindings();
    RegisterMeshBindings();
    RegisterSpriteBindings();
    RegisterUIBindings();
    RegisterApplicationBindings();
    RegisterGameCenterBindings();
    KorvaAnalyticsService::RegisterKorvaAnalyticsBindings();
    RegisterPlayableHandleBindings();
    RegisterIMGUIBindings();
    RegisterWebRequestBindings();
}

void RegisterEngineScriptAssemblies()
{
    KorvaEngine::RegisterCoreModuleAssembly();
    KorvaEngine::RegisterPhysicsModuleAssembly();
    KorvaEngine::RegisterTextRenderingModuleAssembly();
    KorvaEngine::RegisterAudioModuleAssembly();
    KorvaEngine::RegisterAnimationModuleAssembly();
    KorvaEngine::RegisterUIModuleAssembly();
    KorvaEngine::RegisterGameCenterModuleAssembly();
    KorvaEngine::RegisterKorvaAnalyticsModuleAssembly();
    KorvaEngine::RegisterKorvaWebRequestModuleAssembly();
    KorvaEngine::RegisterIMGUIModuleAssembly();
}

void PlayerStartupNoGraphics(const char* bundlePath)
{
    const core::string dataFolder = JoinPath(bundlePath, "Data");
    const core::string managedFolder = JoinPath(dataFolder, "Managed");
    const char* const scriptingArguments[] = {""};
    RegisterEngineScriptAssemblies();
    // Binding families of the libraries above the scripting layer register here, before the root domain
    // registers the rest; the runtime accepts them before it starts.
    RegisterPlayerBindingFamilies();
    if (!StartScriptingRootDomain(managedFolder.c_str(), managedFolder.c_str(), 1, scriptingArguments))
        ExitWithStartupFailure("VELMIR intialization failed");
    s_AssetCatalogHandler = KORVA_NEW(AssetCatalogFileSystemHandler, kMemPermanent)("res:");
    GetFileSystem()->Mount(s_AssetCatalogHandler);
    if (!PlayerInitEngineNoGraphics(dataFolder.c_str(), bundlePath))
        ExitWithStartupFailure("engine intialization failed");
    ApplyScreenOrientationFromPlayerSettings();
}

bool PlayerInitEngineNoGraphics(const char* dataFolder, const char* applicationFolder)
{
    WaitForNativeDebuggerIfRequested();
    FileSystem::SetCurrentDirectory(dataFolder);
    CreatePersistentManager();
    RegisterBuiltinResourceFiles(applicationFolder);
    if (!InitializeEngineNoGraphics())
    {
        PrintConsole("PlayerInitEngineNoGraphics: InitializeEngine failed\n");
        return false;
    }
    // A missing archive is no error: the content is then read from the data folder itself.
    GetFileSystem()->InstallPlayerDataArchive(dataFolder, JoinPath(dataFolder, "data.korva3d").c_str());

    if (!IsFileCreated(JoinPath(dataFolder, "globalgamemanagers")))
    {
        // A missing folder is the cause to name first: the missing file is only its consequence.
        if (!IsDirectoryCreated(applicationFolder))
            PrintConsole("The bundle folder %s does not exist\n", applicationFolder);
        else if (!IsDirectoryCreated(dataFolder))
            PrintConsole("The bundle has no Data folder: %s does not exist\n", dataFolder);
        PrintConsole("No GlobalGameManagers file was found at %s, quitting player!\n", dataFolder);
        return false;
    }
    const core::string error = LoadGlobalGameManagers("globalgamemanagers");
    // Build settings of an older engine end the process here, on the main thread, whichever thread read them.
    BuildSettings::ExitIfIncompatibleDataWasRead();
    if (!error.empty())
    {
        PrintConsole("PlayerInitEngineNoGraphics settings: %s\n", error.c_str());
        return false;
    }
    EngineCallbacks::Get().globalManagersLoaded.Invoke();
    return true;
}

void RegisterBuiltinResourceFiles(const char* applicationFolder)
{
    PathNamePersistentManager* manager = GetPersistentManager();
    manager->SetPathRemap("library/korva default resources", JoinPath(applicationFolder, "Data/korva default resources"));
    core::string extraResources("Resources/korva_builtin_extra", kMemString);
    ToLowerASCII(extraResources);
    manager->SetPathRemap(extraResources, "Resources/korva_builtin_extra");
}

bool InitializeEngineNoGraphics()
{
    SetMainThreadID();
    InitializeJobSystem();
    StartBatchDeleteThread();
    RegisterEngineClasses();
    GetTypeRegistry().Initialize();
    CreateManagedAttributeManager();
    BuildClassIDRedirects();
    CreateAsyncReadManager();
    GetMessageDispatchTable().SetBaseType(TypeOf<Object>());
    FillManagerTypes();
    RuntimeModuleRegistry& modules = GetRuntimeModuleRegistry();
    RegisterGameCenterModule(modules);
    RegisterScreenCaptureModule(modules);
    RegisterImageConversionModule(modules);
    RegisterTlsModule(modules);
    RegisterWebRequestModule(modules);
    RegisterIMGUIModule();
    InitializeRuntimeModules(modules);
    modules.GetInitializeCallbacks().Invoke();
    CreateScreenManager();
    GetRenderBufferManager(); // the temporary render texture pool lives from here to engine clean-up
    GetTypeRegistry().CallInitializeClass();
    RegisterPlayerLoopCallbacks();
    RegisterMessageQueueCallbacks();
    InstallWindUpdateStep();
    InstallPlayerPlugIns();
    PlatformIdentificationSources identification;
    identification.deviceIdentifier = &GetVendorIdentifier;
    SetPlatformIdentificationSources(identification);
    RegisterPlatformIdentificationCallbacks();
    InstallSceneHousekeeping();
    return true;
}

void PlayerStartupGraphics()
{
    if (!PlayerCreateGraphicsDevice())
        ExitWithStartupFailure("gfx device intialization failed");
    // The shell's final blit maps this texture to the back buffer from the first frame on; a run without a
    // device has no back buffer for it to stand for.
    if (IsGfxDevice())
        GetScreenManager().GetLowResBlitTexture();
    if (!PlayerInitEngineGraphics())
    {
        // The device, the built-in resources and whatever managers did load go as at quit, so that a bundle whose
        // managers cannot be read ends the run without leaving the device's resources behind.
        PlayerShutdown();
        ExitWithStartupFailure("gfx intialization failed");
    }
    // The old input manager reads the shell's motion sensors unless the settings turned it off.
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    if (settings == nullptr || !settings->disableOldInputManagerSupport)
        StartMotionSensors(GetAccelerometerFrequency());
    InitializeTouchInput();
}

bool PlayerInitEngineGraphics()
{
    if (!InitializeEngineGraphics())
    {
        PrintConsole("PlayerInitEngineGraphics: InitializeEngineGraphics failed\n");
        return false;
    }
    if (const char* unsupported = PlayerCheckGraphicsRequirements(); unsupported[0] != '\0')
    {
        PrintConsole("PlayerInitEngineGraphics: GPU not supported; %s\n", unsupported);
        return false;
    }
    WaitForManagedDebuggerIfRequested();
    // The remaining global managers; their assets file is read when the data has one.
    const char* managerAssets = IsFileCreated(core::string("globalgamemanagers.assets")) ? "globalgamemanagers.assets" : nullptr;
    const core::string error = LoadGlobalManagers("globalgamemanagers", managerAssets, kAllGlobalManagerSlots);
    if (!error.empty())
    {
        PrintConsole("PlayerInitEngineGraphics: %s\n", error.c_str());
        return false;
    }
    // A resource file missing from the data is named now, not first seen as a null script load.
    if (const ResourceManager* resources = GetResourceManagerPtr())
        resources->ReportMissingFiles();
    PlayerApplyGraphicsColorSpace();
    EngineCallbacks::Get().playerGraphicsInitialized.Invoke();
    return true;
}

bool InitializeEngineGraphics()
{
    if (s_EngineGraphicsInitialized)
        return true;
    PrintConsole("Initialize engine version: %s\n", GetEngineVersionString());
    GetTypeRegistry().CallPostInitializeClass();
    GetMessageDispatchTable().Initialize();
    GetBuiltinResourceManager().InitializeResources();
    s_EngineGraphicsInitialized = true;
    EngineCallbacks::Get().engineGraphicsInitialized.Invoke();
    return true;
}

void PlayerShutdown()
{
    if (s_AssetCatalogHandler != nullptr)
    {
        if (FileSystem* fileSystem = GetFileSystem())
            fileSystem->Unmount(s_AssetCatalogHandler);
        KORVA_DELETE(s_AssetCatalogHandler, kMemPermanent);
        s_AssetCatalogHandler = nullptr;
    }
    PlayerCleanup(true);
    PlayerDestroyGraphicsDevice();
    RuntimeCleanup();
}

bool PlayerCleanup(bool force)
{
    WritePlayerPauseState(kPlayerPaused);
    if (!PlayerPrepareQuit(force))
    {
        WritePlayerPauseState(kPlayerRunning);
        return false;
    }
    EngineCallbacks::Get().playerQuit.Invoke();
    DestroyPreloadManager();
    PlayerPrefsSync();
    ShutdownTouchInput();
    CleanupEngine();
    DestroyPersistentManager();
    DestroyAsyncReadManager();
    // The last finalizers run while the runtime still stands; the runtime goes before the job system.
    RunScriptingFinalizers();
    // The Game Center's held script objects (the player's photo, queued callbacks) are handles of this runtime.
    ResetGameCenter();
    ShutdownScriptingRuntime();
    CleanupJobSystem();
    ClearBasicTypeConversions();
    return true;
}

bool PlayerPrepareQuit(bool force)
{
    if (GetPlayerSettingsPtr() == nullptr)
        return true;
    InputManager* input = GetInputManagerPtr();
    if (input != nullptr)
    {
        input->SetExitAfterQuit(true);
        input->SetStopAfterQuit(true);
    }
    MessageData noArgument;
    SendMessageToAllActiveGameObjects(kOnApplicationQuit, noArgument);
    // Without the managed application class nothing can refuse the quit.
    const bool canAsk = GetCoreScriptingClasses().applicationInternalApplicationWantsToQuit != nullptr;
    if (canAsk && !InvokeApplicationWantsToQuit() && !force && input != nullptr)
    {
        input->SetExitAfterQuit(false);
        input->SetStopAfterQuit(false);
    }
    const bool quitRequested = input == nullptr || input->GetExitAfterQuit() || input->GetStopAfterQuit();
    if (!force && !quitRequested)
        return false;
    InvokeApplicationQuit();
    if (IAudio* audio = GetAudioModule())
        audio->NotifyVideoPlayersOfQuit();
    if (ScreenManager* screen = GetScreenManagerPtr())
    {
        screen->ApplyCursorVisible(true);
        screen->SetCursorInsideWindow(false);
        screen->SetCursorLockMode(0);
        screen->SetCursorLockEnabled(false, kCursorLockPaused);
    }
    StopPreloadManager();
    GetSceneManager().AbandonLoadingScenes();
    return true;
}

void RunScriptingFinalizers()
{
    if (VelmirGCIsInitialized())
        VelmirGCRunFinalizers();
}

namespace
{
constexpr char kEngineSplashLogoName[] = "KorvaSplash-cube.png";

// The splash screen's logo sprites: the texture the sprite samples, its rectangle's aspect and its uv rectangle.
bool ResolveSplashLogoSprite(int32_t spriteInstanceID, SplashLogoImage* out)
{
    Object* object = InstanceIDToObject(InstanceID(spriteInstanceID));
    if (object == nullptr || !object->Is<Sprite>())
        return false;
    const Sprite& sprite = *static_cast<const Sprite*>(object);
    const SpriteRenderData& data = sprite.GetRenderData();
    Object* textureObject = InstanceIDToObject(data.texture.GetInstanceID());
    auto* texture = textureObject != nullptr && textureObject->Is<Texture2D>() ? static_cast<Texture2D*>(textureObject) : nullptr;
    const Rectf& rect = sprite.GetRect();
    if (texture == nullptr || rect.height <= 0.0f || texture->GetDataWidth() <= 0 || texture->GetDataHeight() <= 0)
        return false;
    const float width = static_cast<float>(texture->GetDataWidth());
    const float height = static_cast<float>(texture->GetDataHeight());
    out->texture = texture;
    out->aspect = rect.width / rect.height;
    out->uv = Rectf(data.textureRect.x / width, data.textureRect.y / height, data.textureRect.width / width,
                    data.textureRect.height / height);
    return true;
}

// The engine logo: the built-in sprite "KorvaSplash-cube.png" with its texture, loaded from the built-in
// resources file; 0 when the build's file does not hold them.
int32_t LoadEngineSplashLogoSprite()
{
    BuiltinResourceManager& resources = GetBuiltinResourceManager();
    Object* texture = resources.GetResource(TypeOf<Texture2D>(), kEngineSplashLogoName);
    Object* sprite = resources.GetResource(TypeOf<Sprite>(), kEngineSplashLogoName);
    return texture != nullptr && sprite != nullptr ? sprite->GetInstanceID() : 0;
}

// Once the splash has finished: the logo's sprite, then the texture it samples.
void ReleaseEngineSplashLogo()
{
    BuiltinResourceManager& resources = GetBuiltinResourceManager();
    resources.UnloadResource(TypeOf<Sprite>(), kEngineSplashLogoName);
    resources.UnloadResource(TypeOf<Texture2D>(), kEngineSplashLogoName);
}

const PlayerSplashScreen kPlayerSplashScreen{&IsSplashScreenFadingOrDone, &IsSplashScreenFinished,  &BeginSplashScreenFade,
                                             &SetSplashScreenPaused,      &RenderSplashScreenFrame, &RenderSplashScreenOverlay};
} // namespace

bool PlayerLoadFirstScene()
{
    SendDisplayListToScripts();
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    if (settings != nullptr && settings->GetSplashScreen().GetShowSplashScreen())
    {
        SetSplashLogoResolver(&ResolveSplashLogoSprite, &LoadEngineSplashLogoSprite);
        SetSplashEngineLogoRelease(&ReleaseEngineSplashLogo);
        ResetSplashScreen();
        BeginSplashScreen();
        SetPlayerSplashScreen(&kPlayerSplashScreen);
        AsyncOperation* operation = nullptr;
        if (!PlayerLoadFirstLevel(true, &operation))
            return false;
        if (operation != nullptr)
        {
            operation->SetAllowSceneActivation(false);
            SetFirstSceneLoadingAsynchronously(operation);
        }
        return true;
    }
    return PlayerLoadFirstLevel(false, nullptr);
}

bool PlayerLoadFirstLevel(bool async, AsyncOperation** outOperation)
{
    GetSceneManager().CreateAndActivateEmptyScene();
    EngineCallbacks::Get().beforeFirstSceneLoad.Invoke();
    return LoadFirstBuildScene(async, outOperation);
}

namespace
{
// Empty when both files of the first scene open as serialized files; otherwise the refusal naming the file.
core::string CheckFirstSceneFiles(const core::string& levelPath, const core::string& sharedAssets)
{
    PathNamePersistentManager& manager = *GetPersistentManager();
    for (const core::string* path : {&sharedAssets, &levelPath})
    {
        if (!IsFileCreated(*path))
            return core::FormatString("The file '%s' of the first scene is missing.", path->c_str());
        if (manager.GetSerializedFileByPath(*path, kLockFlagNone) == nullptr)
        {
            const core::string error = manager.GetLoadErrorMessage(*path);
            return core::FormatString("The file '%s' of the first scene cannot be read%s%s", path->c_str(),
                                      error.empty() ? "." : ": ", error.c_str());
        }
    }
    return core::string();
}
} // namespace

bool LoadFirstBuildScene(bool async, AsyncOperation** outOperation)
{
    if (outOperation != nullptr)
        *outOperation = nullptr;
    RuntimeSceneManager& scenes = GetSceneManager();
    scenes.GetDontDestroyOnLoadScene().DetachRoots();
    if (TimeManager* time = GetTimeManagerPtr())
        time->ResetTime(true);

    const BuildSettings* build = GetBuildSettingsPtr();
    // A build without scenes keeps the empty scene.
    if (build == nullptr || build->GetSceneCount() == 0)
        return true;
    const core::string path = build->GetScenePathByBuildIndex(0);
    const core::string levelPath("level0", kMemString);
    const core::string sharedAssets("sharedassets0.assets", kMemString);
    const core::string refusal = CheckFirstSceneFiles(levelPath, sharedAssets);
    if (!refusal.empty())
    {
        PrintConsole("%s\n", refusal.c_str());
        return false;
    }
    if (async)
    {
        AsyncOperation* operation = scenes.LoadScene(path, levelPath, sharedAssets, GUID(), 0, 2, false);
        if (outOperation != nullptr)
            *outOperation = operation;
        else if (operation != nullptr)
            operation->Release();
        return operation != nullptr;
    }
    return scenes.LoadSceneSync(path, levelPath, sharedAssets, GUID(), 0, 2) != nullptr;
}

void CleanupEngine()
{
    // What the device still renders may use the resources that go below.
    if (IsGfxDevice())
        GetGfxDevice().FinishRendering();
    UnregisterPlatformIdentificationCallbacks();
    UninstallSceneHousekeeping();
    // Pooled temporaries go first, while the device that holds their surfaces and buffers is still there.
    DestroyRenderBufferManager();
    // Tearing the scene down writes fresh pages before the deleted objects' memory comes back (the delete thread's
    // stream moves on by a batch a root, the physics builds its record of touching pairs at the first removal): with
    // the heap's free pages handed back first, the shut-down stays below the run's resident peak.
    GetMemoryManager().ReleaseFreeSystemPages();
    CleanupAllObjects();
    ClearClassIDRedirects();
    GetMessageDispatchTable().Clear();
    GetTypeRegistry().CallCleanupClass();
    GetRuntimeModuleRegistry().GetCleanupCallbacks().Invoke();
    FreeManagedAttributeManager();
    CleanupEngineGraphics();
    StopBatchDeleteThread();
    ReleaseScreenManager();
    ShutdownJobSystem();
}

void CleanupAllObjects()
{
    EngineCallbacks& callbacks = EngineCallbacks::Get();
    callbacks.objectCleanupBegins.Invoke();

    dynamic_array<InstanceID> ids(kMemTempAlloc);
    FindAllObjectIDsOfType(TypeOf<GameObject>(), ids, false);
    for (InstanceID id : ids)
    {
        GameObject* gameObject = static_cast<GameObject*>(FindObjectInInstanceIDMap(id));
        if (gameObject != nullptr && !gameObject->IsPersistent() && !HasHideFlagDontSave(*gameObject) &&
            IsRootGameObject(*gameObject))
            DestroyObjectWithRules(gameObject, false);
    }
    ids.clear_dealloc();
    FindAllObjectIDsOfType(TypeOf<GameObject>(), ids, false);
    for (InstanceID id : ids)
    {
        GameObject* gameObject = static_cast<GameObject*>(FindObjectInInstanceIDMap(id));
        if (gameObject != nullptr && !gameObject->IsPersistent() && IsRootGameObject(*gameObject))
            DestroyObjectWithRules(gameObject, false);
    }

    // Deleting a persistent object takes the persistent manager's locks (MakeObjectUnpersistent) while the registry
    // is held: they are taken first, in the order loading takes them (file, integration, then the registry).
    PathNamePersistentManager* persistent = GetPersistentManager();
    if (persistent != nullptr)
        persistent->Lock(kLockFileMutex | kLockIntegrationMutex);
    LockObjectRegistry();
    DeleteObjectsExceptManagers(false);
    callbacks.nonManagerObjectsDeleted.Invoke();
    DeleteObjectsExceptManagers(true);
    // The player settings (slot 0) outlive every other manager: the others may consult them while going.
    for (int slot = kManagerSlotCount - 1; slot >= 1; --slot)
    {
        Object* manager = GetManagerFromTable(slot);
        if (manager == nullptr)
            continue;
        DeleteObjectInstance(manager);
        SetManagerInTable(slot, nullptr);
    }
    ids.clear_dealloc();
    FindAllObjectIDsOfType(TypeOf<Object>(), ids, false);
    DeleteObjectsByID(ids);
    UnlockObjectRegistry();
    if (persistent != nullptr)
        persistent->Unlock(kLockFileMutex | kLockIntegrationMutex);
    callbacks.objectCleanupEnds.Invoke();
}

void CleanupEngineGraphics()
{
    if (!s_EngineGraphicsInitialized)
        return;
    GetBuiltinResourceManager().DestroyAllResources();
    s_EngineGraphicsInitialized = false;
}
