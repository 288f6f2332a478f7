// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The realtime GI runtime manager: module start-up and clean-up, the kit update manager's creation, the per-frame
// update with its convergence test, the albedo and apply queues, lights and environment, and the output texture
// sets of the GI atlases.
#include "Runtime/GI/EnlightenRuntimeManager.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/Camera/Lighting/LightProbes.h"
#include "Runtime/Camera/Lighting/RenderSettings.h"
#include "Runtime/GI/EnlightenSceneMapping.h"
#include "Runtime/GI/GIDebugRendererCycler.h"
#include "Runtime/GI/GIInputHashes.h"
#include "Runtime/GI/GIMetaPass.h"
#include "Runtime/GI/GISystemTextures.h"
#include "Runtime/GI/HLRTThreadGroup.h"
#include "Runtime/GI/KorvaGPUTexture.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureFormat.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Graphics/Textures/SharedTextureData.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Modules/ModuleInterfaces.h"
#include "Runtime/Modules/PlayerLoopCallbacks.h"
#include "Runtime/SceneManager/KorvaScene.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/Settings/GraphicsSettings.h"
#include "Runtime/Utilities/EngineCallbacks.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"
#include "Runtime/Utilities/SpookyHash.h"

namespace
{
// Drives realtime GI through the kit's update manager. Scene changes load system and probe data
// into the data store and add it to the kit; a per-frame step then feeds in albedo, lights and
// environment and uploads the results. A system has two keys, the radiosity hash of its stored
// data and the GUID the kit knows it by, and the manager's maps translate between them. Albedo
// passes through two queues, one for rendering and one for applying. The kit works on memory owned
// here, so removal and a flush come before that memory is freed or resized.
int32_t gGIOutputFormats[2] = {kTexFormatRGB9e5Float, kTexFormatRGBA32};
EnlightenRuntimeManager* gGIRuntime = nullptr;
gikit::AnsiAllocator* gGIKitAllocator = nullptr;
EnlightenRuntimeServices gGIRuntimeServices;

// Both budgets are 8 ms in different units: ProcessRenderQueue compares whole milliseconds, the
// apply loop in Update compares nanoseconds.
constexpr int kGIRenderQueueBudgetMs = 8;
constexpr uint64_t kGIApplyQueueBudgetNs = 8000000;

// Keeps the order of the two words. AddSystem and AddProbeSet convert back in the same order, so a
// swap on one side would break lookups by GUID.
gikit::Guid GIRuntimeKitGuid(const Hash128& hash)
{
    return gikit::Guid{hash.u64[0], hash.u64[1]};
}

void GIRuntimeKitErrorSink(const char* message)
{
    // The message goes through "%s" so that a percent sign inside it is not taken as a format.
    KORVA_ERROR("%s", message);
}

bool GIRuntimeDefaultRealtimeEnabled()
{
    const LightmapSettings* settings = GetLightmapSettings();
    return settings != nullptr && settings->GetGISettingsForReading().IsRealtimeGIEnabled();
}

uint64_t GIRuntimeDefaultNow()
{
    // A steady clock does not step back, so the unsigned differences taken by the time budgets
    // cannot wrap around.
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

// Albedo and emission of a system through the meta pass: its renderers from the scene mapping, each placed in the
// system by its realtime lightmap scale-offset, rendered at twice the output size, dilated once over the system's
// chart map (the "ecm" file, 2w x 2h) and reduced once to the output size.
bool GIRuntimeDefaultRenderSystemImage(const Hash128& systemGuid, bool emission, int width, int height, uint8_t* out)
{
    const LightmapSettings* settings = GetLightmapSettings();
    if (settings == nullptr || out == nullptr || width <= 0 || height <= 0)
        return false;
    const EnlightenSceneMapping& mapping = settings->GetEnlightenSceneMapping();
    const int systemIndex = mapping.FindSystemIndex(systemGuid);
    if (systemIndex < 0)
        return false;
    const EnlightenSystemInformation& system = mapping.GetSystems()[static_cast<size_t>(systemIndex)];
    const EnlightenRendererInformation* renderers = mapping.GetSystemRenderers(systemIndex);
    const int rendererCount = mapping.GetSystemRendererCount(systemIndex);
    dynamic_array<MetaRendererEntry> entries(kMemTempAlloc);
    // A null renderer list gives an empty entry list instead of a failure, so the system is still
    // rendered, with nothing in it.
    for (int i = 0; renderers != nullptr && i < rendererCount; ++i)
    {
        MetaRendererEntry entry;
        entry.instanceID = renderers[i].renderer.GetInstanceID();
        const Renderer* renderer = FindMeshRendererByInstanceID(entry.instanceID);
        entry.lightmapST = GetRendererDynamicLightmapST(renderer, &renderers[i]);
        entries.push_back(entry);
    }
    // Without the system's loaded data the dilation runs without charts.
    const RadiosityData* data =
        gGIRuntime != nullptr ? gGIRuntime->GetDataStore().FindSystem(system.radiositySystemHash) : nullptr;
    const GITexelMap* chartMap = data != nullptr ? data->texelMap : nullptr;
    // One reduction halves each side and so undoes the doubled render size: an output of 64 x 32
    // is drawn at 128 x 64 and reduced once.
    constexpr int kReductions = 1;
    constexpr int kDilations = 1;
    // Emission is written in 16-bit channels, so out must hold width * height * 8 bytes here,
    // against 4 bytes a texel for albedo. ReRenderSystem passes the same sizes on as row pitches,
    // width * 8 and width * 4.
    if (emission)
        return RenderEmissionForGI(width * 2, height * 2, entries.data(), entries.size(), reinterpret_cast<uint16_t*>(out),
                                   kReductions, kDilations, kGIMetaRealtimeEmission, true, chartMap);
    return RenderAlbedoForGI(width * 2, height * 2, entries.data(), entries.size(), out, kReductions, kDilations, kGIMetaAlbedo,
                             true, chartMap);
}

bool GIRuntimeRealtimeEnabled()
{
    // A missing hook counts as realtime GI being off.
    return gGIRuntimeServices.isRealtimeGIEnabled != nullptr && gGIRuntimeServices.isRealtimeGIEnabled();
}

uint64_t GIRuntimeNow()
{
    // Without a clock hook the time stands at 0, so elapsed time is 0 as well and no time budget
    // runs out.
    return gGIRuntimeServices.nowNanoseconds != nullptr ? gGIRuntimeServices.nowNanoseconds() : 0;
}

// Folds each mode other than 1, and missing settings, to 0. CreateUpdateManager stores the result,
// and a later difference makes Update rebuild the update manager.
int32_t GIRuntimeLightmapsMode()
{
    const LightmapSettings* settings = GetLightmapSettings();
    return settings != nullptr && settings->GetLightmapsMode() == 1 ? 1 : 0;
}

// The returned table carries a new reference, taken by AcquireFalloffTable, which the receiver has
// to release.
SharedLightData::KorvaInputLightFalloffTable* GIRuntimeFalloffProvider()
{
    return gGIRuntime != nullptr ? gGIRuntime->AcquireFalloffTable() : nullptr;
}

// Texture sets keep instance IDs and not pointers, so each use looks the texture up again and gets
// null once it has been destroyed. ID 0 means no texture, and an object of another type also gives
// null.
Texture2D* GIRuntimeTextureFromID(int32_t instanceID)
{
    return instanceID != 0 ? dynamic_cast<Texture2D*>(InstanceIDToObject(instanceID)) : nullptr;
}

// Sums the block lengths and counts zero or negative ones as nothing: lengths 100, -1 and 28 give
// 128. A null object gives 0.
size_t GIRuntimeFramedBytes(const GIFramedObject* object)
{
    size_t bytes = 0;
    for (int i = 0; object != nullptr && i < object->blockCount; ++i)
        bytes += object->blocks[i].length > 0 ? static_cast<size_t>(object->blocks[i].length) : 0;
    return bytes;
}

// Our kit's content of the framed GI files: the radiosity core's first block starts with the system GUID (16
// bytes; the output size is the core header's, see RadiosityData::GetOutputSize); the input workspace's first
// block holds the GUID, an int32 point count, 4 padding bytes and the points (32 bytes each).
bool GIRuntimeReadCore(RadiosityData& data, gikit::RadSystemCore* out)
{
    const GIFramedObject* core = data.systemCore;
    if (core == nullptr || core->blockCount < 1 || core->blocks[0].data == nullptr || core->blocks[0].length < 16)
        return false;
    // Copied byte by byte because the block is raw file data with no promised alignment for the
    // GUID type.
    std::memcpy(&out->systemId, core->blocks[0].data, 16);
    int width = 0;
    int height = 0;
    if (!data.GetOutputSize(width, height))
        return false;
    out->outputWidth = width;
    out->outputHeight = height;
    return true;
}

bool GIRuntimeReadWorkspace(const GIFramedObject* workspace, gikit::InputWorkspace* out)
{
    if (workspace == nullptr || workspace->blockCount < 1 || workspace->blocks[0].data == nullptr ||
        workspace->blocks[0].length < 24)
        return false;
    const uint8_t* bytes = static_cast<const uint8_t*>(workspace->blocks[0].data);
    int32_t count = 0;
    std::memcpy(&out->systemId, bytes, 16);
    std::memcpy(&count, bytes + 16, 4);
    // The number of whole points that really fit after the 24-byte header. With 32-byte points a
    // block of 104 bytes leaves 80, so 2 fit and a stored count of 3 is refused before anything is
    // read past the block.
    const int64_t available =
        (static_cast<int64_t>(workspace->blocks[0].length) - 24) / static_cast<int64_t>(sizeof(gikit::InputPoint));
    if (count < 0 || count > available)
        return false;
    out->points.resize(static_cast<size_t>(count));
    if (count > 0)
        std::memcpy(out->points.data(), bytes + 24, static_cast<size_t>(count) * sizeof(gikit::InputPoint));
    return true;
}

// Workspace and material are kept together because the kit's buffer functions take both.
// GIRuntimeLoadWorkspace fills the workspace from the record and gives the material the system's
// GUID.
struct GIRuntimeMaterialView
{
    gikit::MaterialWorkspace workspace;
    gikit::MaterialData material;
};

// The dynamic material workspace lives in the record's buffer (zeroed at allocation); it is copied out and back
// because the buffer's size follows the material data, which may be smaller than the kit's workspace.
bool GIRuntimeLoadWorkspace(RadiosityData& data, const Hash128& guid, GIRuntimeMaterialView* view)
{
    uint8_t* buffer = data.GetDynamicMaterialWorkspace();
    if (buffer == nullptr || data.materialData == nullptr)
        return false;
    // Copies no more than either side holds. With 100 framed bytes of material data the size is
    // 116, unless the kit's structure is smaller. GIRuntimeStoreWorkspace must use the same
    // formula, or the copy back would not match what was loaded.
    const size_t size = std::min(GIRuntimeFramedBytes(data.materialData) + 16, sizeof(gikit::MaterialWorkspace));
    // Clears the whole structure first, because the copy may be shorter and the tail would
    // otherwise be indeterminate.
    std::memset(&view->workspace, 0, sizeof(view->workspace));
    std::memcpy(&view->workspace, buffer, size);
    view->material.systemId = GIRuntimeKitGuid(guid);
    return true;
}

// Call this only after GIRuntimeLoadWorkspace succeeded for the same record: that call checks the
// buffer and the material data for null, and this one relies on it.
void GIRuntimeStoreWorkspace(RadiosityData& data, const GIRuntimeMaterialView& view)
{
    const size_t size = std::min(GIRuntimeFramedBytes(data.materialData) + 16, sizeof(gikit::MaterialWorkspace));
    std::memcpy(data.GetDynamicMaterialWorkspace(), &view.workspace, size);
}

// A static object, so the start-up function is registered before main uses the module. Clean-up is
// not tied to it here; InitializeGIModule registers CleanupGIModule with playerQuit.
RuntimeInitCleanupRegistration sGIModuleRegistration([](void*) { InitializeGIModule(); }, nullptr, 0);
} // namespace

// ---- module state

int32_t GetGIOutputFormat(int kind)
{
    // Index 1 is directionality, and each other kind falls back to index 0, irradiance, so the
    // array is never read out of range.
    return gGIOutputFormats[kind == 1 ? 1 : 0];
}

bool IsGIOutputRGB9e5()
{
    return gGIOutputFormats[0] == kTexFormatRGB9e5Float;
}

// Changes only the stored format. An update manager built for the old one stays in place until
// Update finds the difference through NeedsUpdateManagerRecreate and builds a new one.
void SetGIIrradianceOutputFormat(int32_t format)
{
    gGIOutputFormats[0] = format;
}

// Runs from the graphicsCapsInitialized callback, since the choice depends on what the device
// supports. The shared-exponent format is preferred and RGBA32 is the fallback; AddSystem and
// CreateUpdateManager later derive the kit's own format codes from this choice.
void SelectGIOutputFormat()
{
    constexpr int kGraphicsFormatRGB9E5 = 73;
    const bool supported = GetGraphicsCaps().IsFormatSupported(static_cast<GraphicsFormat>(kGraphicsFormatRGB9E5), 0, 0);
    SetGIIrradianceOutputFormat(supported ? kTexFormatRGB9e5Float : kTexFormatRGBA32);
    // The lightmap settings decode realtime lightmaps by the same format.
    SetRealtimeLightmapOutputFormat(gGIOutputFormats[0]);
}

// Fills in the defaults on first use. "First" is judged by the two hooks being null together, so a
// caller may clear one of them and keep its other replacements, while clearing both brings all the
// defaults back on the next call.
EnlightenRuntimeServices& GetEnlightenRuntimeServices()
{
    if (gGIRuntimeServices.isRealtimeGIEnabled == nullptr && gGIRuntimeServices.nowNanoseconds == nullptr)
        ResetEnlightenRuntimeServices();
    return gGIRuntimeServices;
}

void ResetEnlightenRuntimeServices()
{
    // Starts from a fresh structure, so a hook that is not assigned below goes back to its initial
    // value too.
    gGIRuntimeServices = EnlightenRuntimeServices();
    gGIRuntimeServices.isRealtimeGIEnabled = &GIRuntimeDefaultRealtimeEnabled;
    gGIRuntimeServices.nowNanoseconds = &GIRuntimeDefaultNow;
    gGIRuntimeServices.environmentHash = &ComputeEnvironmentHash;
    gGIRuntimeServices.captureEnvironment = &ProcessSkybox;
    gGIRuntimeServices.renderSystemImage = &GIRuntimeDefaultRenderSystemImage;
}

// Scales the processor count by the clamped percentage, rounds down and returns at least 1. Eight
// processors at 25 percent give 2, six at 20 percent give 1 (from 1.2), four at 150 percent give
// 4, and 0 percent still gives 1.
int ComputeGIWorkerThreadCount(int processorCount, int usagePercent)
{
    const float usage = std::clamp(static_cast<float>(usagePercent) / 100.0f, 0.0f, 1.0f);
    const int count = std::min(static_cast<int>(static_cast<float>(processorCount) * usage), processorCount);
    return count > 1 ? count : 1;
}

int ComputeGIWorkerThreadCount(int processorCount)
{
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    if (settings == nullptr)
        return 1;
    // Shader tiers count from 1 and the settings array from 0, so tier 2 reads entry 1. The clamp
    // keeps a tier outside the known range on a valid entry.
    const int tier = std::clamp(GetGraphicsCaps().shaderTier - 1, 0, kGraphicsTierCount - 1);
    return ComputeGIWorkerThreadCount(processorCount, settings->GetTierSettings(tier).realtimeGICPUUsage);
}

// With linear intensity the light's final colour is only scaled by the bounce intensity. Otherwise
// intensity and bounce are multiplied in first and the product is then converted from gamma to
// linear, so the order matters: the conversion is not a plain scale. Alpha is never converted.
ColorRGBAf ComputeGILightColor(bool linearIntensity, const ColorRGBAf& finalColor, const ColorRGBAf& color, float intensity,
                               float bounceIntensity)
{
    if (linearIntensity)
        return ColorRGBAf(finalColor.r * bounceIntensity, finalColor.g * bounceIntensity, finalColor.b * bounceIntensity,
                          finalColor.a * bounceIntensity);
    return ColorRGBAf(GammaToLinearChannel(intensity * color.r * bounceIntensity),
                      GammaToLinearChannel(intensity * color.g * bounceIntensity),
                      GammaToLinearChannel(intensity * color.b * bounceIntensity), intensity * color.a * bounceIntensity);
}

// Takes degrees and returns radians. It shrinks the tangent of the half angle and not the angle
// itself: 90 degrees has a half-angle tangent of 1, and 2 * atan(0.71875) is about 1.25 radians,
// or 71 degrees.
float ComputeGISpotInnerAngle(float spotAngleDegrees)
{
    const float half = spotAngleDegrees * 0.5f * 0.017453292f;
    return 2.0f * std::atan(std::tan(half) * 0.71875f);
}

// Puts a "GI" folder beside the scene and names the subfolder after the scene without its
// extension: "Levels/Cave.scene" gives "Levels/GI/Cave", and "Cave.scene" gives "GI/Cave". The dot
// is searched for in the file name only, so a dot in a parent folder's name does no harm. An empty
// path stays empty.
core::string GetGIFolderFromScenePath(const core::string& scenePath)
{
    if (scenePath.empty())
        return core::string();
    const std::string path(scenePath.c_str());
    const size_t slash = path.find_last_of('/');
    const std::string parent = slash == std::string::npos ? std::string() : path.substr(0, slash);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos)
        name.resize(dot);
    const std::string folder = (parent.empty() ? std::string("GI") : parent + "/GI") + "/" + name;
    return core::string(folder.c_str());
}

EnlightenRuntimeManager* GetGIRuntime()
{
    return gGIRuntime;
}

bool IsGIRuntimeCreated()
{
    return gGIRuntime != nullptr;
}

// The kit gets its allocator and error sink before the manager exists, since the manager later
// creates kit objects. The manager is then published for the rest of the engine, and only after
// that are the callbacks hooked up, so a callback finds it ready.
void InitializeGIModule()
{
    GetEnlightenRuntimeServices();
    gGIKitAllocator = KORVA_NEW(gikit::AnsiAllocator, kMemGI)();
    gikit::SetAllocator(gGIKitAllocator);
    gikit::SetErrorSink(&GIRuntimeKitErrorSink);
    // hardware_concurrency may return 0 when the count is unknown, so at least one processor is
    // assumed.
    gGIRuntime = KORVA_NEW(EnlightenRuntimeManager, kMemGI)(static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));
    SetEnlightenRuntimeManager(gGIRuntime);
    SetLightFalloffTableProvider(&GIRuntimeFalloffProvider);
    if (!EngineCallbacks::Get().playerQuit.IsRegistered(&CleanupGIModule))
        EngineCallbacks::Get().playerQuit.Register(&CleanupGIModule);
    PlayerLoopCallbacks::Get().stepFunctions[kPostLateUpdateEnlightenRuntimeUpdate] = &GIRuntimeUpdateStep;
    EngineCallbacks::Get().graphicsCapsInitialized.Register(&SelectGIOutputFormat);
    GIDebugRendererCycler::Create();
    EngineCallbacks::Get().beforeCameraRender.Register(&GIDebugRendererCyclerCameraStep);
}

// Undoes the start-up so that nothing can reach the manager while it is taken down: the render
// callback, the published pointer and the falloff provider go first. The manager must be deleted
// while the kit's allocator is still set, because its destructor releases kit objects; the
// allocator itself is deleted last of the two.
void CleanupGIModule()
{
    EngineCallbacks::Get().beforeCameraRender.Unregister(&GIDebugRendererCyclerCameraStep);
    GIDebugRendererCycler::Destroy();
    SetEnlightenRuntimeManager(nullptr);
    SetLightFalloffTableProvider(nullptr);
    KORVA_DELETE(gGIRuntime, kMemGI);
    gGIRuntime = nullptr;
    gikit::SetAllocator(nullptr);
    gikit::SetErrorSink(nullptr);
    KORVA_DELETE(gGIKitAllocator, kMemGI);
    gGIKitAllocator = nullptr;
    EngineCallbacks::Get().graphicsCapsInitialized.Unregister(&SelectGIOutputFormat);
    EngineCallbacks::Get().playerQuit.Unregister(&CleanupGIModule);
    // Clears the step only while it is still ours, so a function that someone else has put there
    // stays.
    if (PlayerLoopCallbacks::Get().stepFunctions[kPostLateUpdateEnlightenRuntimeUpdate] == &GIRuntimeUpdateStep)
        PlayerLoopCallbacks::Get().stepFunctions[kPostLateUpdateEnlightenRuntimeUpdate] = nullptr;
}

void GIRuntimeUpdateStep()
{
    if (gGIRuntime != nullptr)
        gGIRuntime->Update();
}

// ---- the manager

EnlightenRuntimeManager::EnlightenRuntimeManager(int processorCount)
    : m_Lights(kMemDefault), m_ProbeOutput(kMemDynamicArray), m_ProcessorCount(std::max(1, processorCount))
{
    // One fixed GUID names the single environment that each system and probe set is given when
    // added. UpdateEnvironment and SetEnvironmentData then change the data behind that GUID, and
    // the systems need no new assignment.
    m_EnvironmentGuid.u64[0] = 0;
    m_EnvironmentGuid.u64[1] = 8;
    m_WorkerProperties = gikit::WorkerProperties();
}

EnlightenRuntimeManager::~EnlightenRuntimeManager()
{
    // The active light probes may still point into m_ProbeOutput, which dies with this object, so
    // that pointer is withdrawn first. The comparison leaves coefficients from another source
    // alone.
    if (LightProbes* probes = GetActiveLightProbes();
        probes != nullptr && probes->GetRealtimeCoefficients() == m_ProbeOutput.data())
        probes->SetRealtimeCoefficients(nullptr, 0);
    RemoveAll(true);
    if (m_UpdateManager != nullptr)
        m_UpdateManager->Update();
    while (!m_RenderQueue.GetKeys().empty())
        m_RenderQueue.Erase(m_RenderQueue.GetKeys()[0]);
    while (!m_ApplyQueue.GetKeys().empty())
        m_ApplyQueue.Erase(m_ApplyQueue.GetKeys()[0]);
    if (m_UpdateManager != nullptr)
    {
        m_UpdateManager->Release();
        m_UpdateManager = nullptr;
    }
    if (m_ThreadGroup != nullptr)
        m_ThreadGroup->Release();
    // Must come after the update manager and thread group are released, because the adapters made
    // in AddSystem hold pointers into the pixels of these textures.
    ReleaseAllOutputTextureSets();
    m_Lights.Clear();
    m_EnvironmentHash = Hash128();
    if (m_EnvironmentData != nullptr)
        KORVA_FREE(kMemGI, m_EnvironmentData);
    if (m_FalloffTable != nullptr)
        m_FalloffTable->Release();
}

// Creates the table on first use. The manager keeps the reference from creation, and each call
// adds one for the caller, who has to release it; the table therefore lives at least as long as
// the manager.
SharedLightData::KorvaInputLightFalloffTable* EnlightenRuntimeManager::AcquireFalloffTable()
{
    if (m_FalloffTable == nullptr)
        m_FalloffTable = KORVA_NEW(SharedLightData::KorvaInputLightFalloffTable, kMemGI)(kMemGI);
    m_FalloffTable->AddRef();
    return m_FalloffTable;
}

// Replaces the update manager and brings the new one to the state of the old. The systems and
// probe sets are removed from the old manager but stay in the data store, from which they are
// added again below. If creation fails, m_UpdateManager stays null, Update does nothing, and
// UpdateScene tries again at the next scene change.
void EnlightenRuntimeManager::CreateUpdateManager()
{
    RemoveAll(false);
    if (m_UpdateManager != nullptr)
    {
        m_UpdateManager->Flush();
        m_UpdateManager->StopWorker();
        m_UpdateManager->Release();
        m_UpdateManager = nullptr;
    }
    if (m_ThreadGroup != nullptr)
    {
        m_ThreadGroup->Release();
        m_ThreadGroup = nullptr;
    }
    // The new manager knows no lights and no environment. Forgetting what was sent makes
    // UpdateLights see each light as added, and makes UpdateEnvironment compare against the
    // default hash.
    m_Lights.Clear();
    m_EnvironmentHash = Hash128();

    gikit::UpdateManagerProperties properties;
    properties.irradianceOutput = IsGIOutputRGB9e5() ? gikit::kIrradianceOutputRGB9E5 : gikit::kIrradianceOutputRGBM;
    properties.propertiesVersion = 1;
    properties.solveMode = GIRuntimeLightmapsMode();
    properties.outputChannels = 4;
    // Remembers the format, mode and thread count this manager is built with.
    // NeedsUpdateManagerRecreate compares them with the current values, so they must be recorded
    // at the same moment as the properties are chosen.
    m_CreatedOutputFormat = gGIOutputFormats[0];
    m_CreatedLightmapsMode = GIRuntimeLightmapsMode();
    m_WorkerThreadCount = ComputeGIWorkerThreadCount(m_ProcessorCount);
    m_ThreadGroup = HLRTThreadGroup::Create(m_WorkerThreadCount);
    properties.threadGroup = m_ThreadGroup;
    properties.workerAffinity = -1;
    m_UpdateManager = HLRTManager::Create(properties);
    if (m_UpdateManager == nullptr)
        return;
    // Forced, because m_WorkerProperties may already equal the settings although this new manager
    // has not received them.
    UpdateWorkerProperties(true);

    // Re-add what the store still holds.
    if (const LightmapSettings* settings = GetLightmapSettings(); settings != nullptr)
    {
        for (const Hash128& hash : m_DataStore.GetLoadedSystems())
            AddSystem(hash, settings->GetEnlightenSceneMapping());
        m_UpdateManager->InvalidateAll(-1);
    }
    UpdateProbeSets(false);
}

// Format, lightmaps mode and thread count are fixed when the manager is created, so a change in
// one of them needs a new manager. Settings that can change on a live manager go through
// UpdateWorkerProperties instead.
bool EnlightenRuntimeManager::NeedsUpdateManagerRecreate() const
{
    return ComputeGIWorkerThreadCount(m_ProcessorCount) != m_WorkerThreadCount || gGIOutputFormats[0] != m_CreatedOutputFormat ||
           GIRuntimeLightmapsMode() != m_CreatedLightmapsMode;
}

// Copies the GI settings to the kit's worker, with 1.0 for each value when there are no settings.
// Without force it returns early when nothing differs, which matters because Update calls it each
// frame and a change invalidates all solutions.
void EnlightenRuntimeManager::UpdateWorkerProperties(bool force)
{
    float bounceScale = 1.0f;
    float indirectScale = 1.0f;
    float coherence = 1.0f;
    if (const LightmapSettings* settings = GetLightmapSettings(); settings != nullptr)
    {
        const GISettings& gi = settings->GetGISettingsForReading();
        bounceScale = gi.m_BounceScale;
        indirectScale = gi.m_IndirectOutputScale;
        coherence = gi.m_TemporalCoherenceThreshold;
    }
    gikit::WorkerProperties& properties = m_WorkerProperties;
    if (!force && properties.bounceScale == bounceScale && properties.indirectOutputScale == indirectScale &&
        properties.temporalCoherenceThreshold == coherence && (properties.flags & 0x40) == 0 &&
        properties.maxOutstandingUpdates == 2)
        return;
    properties.updateSpacing = 0.2f;
    properties.flags &= static_cast<uint8_t>(~0x40);
    properties.indirectOutputScale = indirectScale;
    properties.bounceScale = bounceScale;
    properties.temporalCoherenceThreshold = coherence;
    properties.maxOutstandingUpdates = 2;
    // Without a manager the values are only kept in m_WorkerProperties; CreateUpdateManager sends
    // them later with force set.
    if (m_UpdateManager == nullptr)
        return;
    m_UpdateManager->SetWorkerProperties(properties);
    m_UpdateManager->InvalidateAll(-1);
}

// One frame of work: render queued albedo, refresh environment, lights and worker settings, apply
// finished albedo, run the kit, then upload the textures it changed. A manager must already exist,
// since the first one comes from UpdateScene; this method only replaces one whose settings are out
// of date. Each early return leaves the queues as they are for a later frame.
void EnlightenRuntimeManager::Update()
{
    if (!GIRuntimeRealtimeEnabled() || m_UpdateManager == nullptr)
        return;
    if (NeedsUpdateManagerRecreate())
        CreateUpdateManager();
    if (m_UpdateManager == nullptr)
        return;
    // Comes before the pause check, so the flag stays current while paused. It describes the state
    // left by earlier frames, before this one adds new work.
    m_Converged = IsConverged();
    if (m_Paused)
        return;
    // A full queue makes the whole step wait for a later frame. Synchronous mode goes on
    // regardless, because it flushes the manager itself further down.
    if (m_UpdateManager->IsUpdateQueueFull() && !m_SynchronousMode)
        return;

    const int32_t previousLength = m_PreviousRenderQueueLength;
    const int32_t currentLength = static_cast<int32_t>(m_RenderQueue.GetKeys().size());
    m_PreviousRenderQueueLength = currentLength;
    if (!ProcessRenderQueue(kGIRenderQueueBudgetMs))
    {
        // While the queue keeps shrinking the rest waits; once it stops, the rest runs every fifth frame.
        ++m_RenderQueueStalledFrames;
        if (currentLength < previousLength || m_RenderQueueStalledFrames < 5)
            return;
        m_RenderQueueStalledFrames = 0;
    }

    // These inputs go in before the kit's Update below, so that this frame's update can already
    // work with them.
    UpdateEnvironment();
    UpdateLights();
    UpdateWorkerProperties(false);

    if (!m_ApplyQueue.GetKeys().empty())
    {
        const uint64_t start = GIRuntimeNow();
        while (!m_ApplyQueue.GetKeys().empty())
        {
            // A copy and not a reference, because Erase removes the very element it would refer
            // to.
            const Hash128 guid = m_ApplyQueue.GetKeys()[0];
            if (ApplyAlbedo(guid))
                m_ApplyQueue.Erase(guid);
            else
                KORVA_ERROR("Failed to issue albedo update.");
            if (GIRuntimeNow() - start >= kGIApplyQueueBudgetNs)
                break;
        }
        // The kit is told of changed input once, after the last waiting system was applied, and
        // not once for each system.
        if (m_ApplyQueue.GetKeys().empty())
            m_UpdateManager->InputChanged();
        // ComputeGITextureHash mixes this counter into the albedo and emissive hashes, so a hash
        // taken after this point differs from an earlier one.
        ++m_AlbedoVersion;
    }

    // Synchronous mode asks for one solve from each system and repeats update and flush until none
    // is pending, so the results are there when the frame goes on. With no systems it runs a
    // single pass.
    if (m_SynchronousMode)
    {
        for (auto& [guid, system] : m_Systems)
            system->SetPendingSolveCount(1);
        for (;;)
        {
            m_UpdateManager->Update();
            ++m_UpdateCount;
            m_UpdateManager->Flush();
            bool pending = false;
            for (auto& [guid, system] : m_Systems)
                pending = pending || system->GetPendingSolveCount() > 0;
            if (m_Systems.empty() || !pending)
                break;
        }
    }
    else
    {
        m_UpdateManager->Update();
        ++m_UpdateCount;
    }

    bool textureChanged = false;
    for (auto& [hash, set] : m_OutputTextureSets)
    {
        for (int slot = 0; slot < 3; ++slot)
        {
            if (!set->dirty[slot])
                continue;
            // Cleared before the upload, so a change marked while Apply runs stays marked and is
            // uploaded in the next frame.
            set->dirty[slot] = false;
            if (Texture2D* texture = GIRuntimeTextureFromID(set->textures[slot]); texture != nullptr)
                texture->Apply(false, false);
            // Set even when the texture no longer exists, because the contents behind the slot
            // have changed either way.
            textureChanged = true;
        }
    }
    if (textureChanged)
        ++m_OutputVersion;
    bool probesChanged = false;
    for (auto& [guid, entry] : m_ProbeSets)
    {
        // Compares the output version of each probe set with the one seen last frame. The
        // comparison must not be cut short, since each entry has to store its new version or it
        // would report the same change again.
        const uint32_t version = entry.probeSet->GetOutputVersion();
        probesChanged = probesChanged || version != entry.outputVersion;
        entry.outputVersion = version;
    }

    for (auto it = m_OutputTextureSets.begin(); it != m_OutputTextureSets.end();)
    {
        GIOutputTextureSet* set = it->second;
        // A set goes only when no user and no pending operation is left. Erasing through the
        // returned iterator keeps the loop valid.
        if (set->refCount.load() == 0 && set->pendingCount.load() == 0)
        {
            DestroyOutputTextureSet(set);
            KORVA_DELETE(set, kMemGI);
            it = m_OutputTextureSets.erase(it);
        }
        else
            ++it;
    }
    // Called after the loops over the sets have ended, so a listener that adds or removes some
    // does not invalidate an iterator in use.
    if (probesChanged)
        EngineCallbacks::Get().lightProbesChanged.Invoke();
}

// True when each solution space has settled and each existing output texture has valid contents
// and no waiting upload. Systems without a solution space or texture set do not hold it up, so
// with no systems the answer is true.
bool EnlightenRuntimeManager::IsConverged()
{
    for (auto& [guid, system] : m_Systems)
    {
        if (gikit::SolutionSpace* space = system->GetSolutionSpace(); space != nullptr && !space->IsConverged())
            return false;
        const GIOutputTextureSet* set = system->outputTextures;
        if (set == nullptr)
            continue;
        for (int slot = 0; slot < 3; ++slot)
        {
            // Slot 1 is directionality. It is ignored when the manager was created with lightmaps
            // mode 0.
            if (slot == 1 && m_CreatedLightmapsMode == 0)
                continue;
            if (GIRuntimeTextureFromID(set->textures[slot]) != nullptr && (set->dirty[slot] || !set->valid[slot]))
                return false;
        }
    }
    return true;
}

// ---- systems

void EnlightenRuntimeManager::RecordSystem(const Hash128& radiosityHash, const Hash128& guid, AtlasedSystem* system)
{
    // The four records belong together: radiosity hash to GUID, GUID to system, GUID back to hash,
    // and a place in the render queue so that a new system gets its first albedo. RemoveSystem
    // undoes the three maps.
    m_AddedSystems[radiosityHash] = guid;
    m_Systems[guid] = system;
    m_GuidToSystemHash[guid] = radiosityHash;
    m_RenderQueue.InsertUnique(guid);
}

// Builds the kit system from stored data, gives it two output textures, adds it to the manager and
// then allocates its solution space. Only a system that the manager accepted is recorded. A hash
// that was already added returns false without a message, so callers may try one again.
bool EnlightenRuntimeManager::AddSystem(const Hash128& radiosityHash, const EnlightenSceneMapping& mapping)
{
    if (m_UpdateManager == nullptr || m_AddedSystems.count(radiosityHash) != 0)
        return false;
    const core::string hex = Hash128ToString(radiosityHash);
    RadiosityData* data = m_DataStore.FindSystem(radiosityHash);
    gikit::RadSystemCore core;
    gikit::InputWorkspace workspace;
    // Data our kit cannot read counts as missing.
    if (data == nullptr || data->systemCore == nullptr || !GIRuntimeReadCore(*data, &core) ||
        !GIRuntimeReadWorkspace(data->inputWorkspace, &workspace))
    {
        KORVA_ERROR("Error adding Enlighten system data: %s. RadiosityData is missing.", hex.c_str());
        return false;
    }
    Hash128 guid;
    guid.u64[0] = core.systemId.a;
    guid.u64[1] = core.systemId.b;
    AtlasedSystem* system = static_cast<AtlasedSystem*>(m_UpdateManager->AllocateSystem(&workspace, nullptr, 1));
    if (system == nullptr)
    {
        KORVA_ERROR("Error adding Enlighten system %s: Failed to allocate system.", hex.c_str());
        return false;
    }
    // The texture adapters are made before the system is added, so that the kit never sees it without them.
    gikit::IGpuTexture* adapters[gikit::kOutputKindCount] = {nullptr, nullptr, nullptr, nullptr};
    const EnlightenSystemInformation* info = mapping.FindSystem(guid);
    const EnlightenSystemAtlasInformation* atlas = info != nullptr ? mapping.GetSystemAtlas(info) : nullptr;
    // The kit's output size must fit the system's rectangle of its atlas before any texel is written there.
    const bool fits = atlas != nullptr && info->atlasOffsetX >= 0 && info->atlasOffsetY >= 0 &&
                      info->atlasOffsetX + core.outputWidth <= atlas->atlasSize &&
                      info->atlasOffsetY + core.outputHeight <= atlas->atlasSize;
    if (atlas != nullptr && !fits)
        KORVA_ERROR("Enlighten system %s: output %dx%d does not fit its atlas rectangle at (%d, %d) of %d.", hex.c_str(),
                    core.outputWidth, core.outputHeight, info->atlasOffsetX, info->atlasOffsetY, atlas->atlasSize);
    for (int kind = 0; kind < 2; ++kind)
    {
        // Only irradiance follows the selected format; directionality is RGBA8 in both cases.
        const int32_t formatCode = kind == 0 && IsGIOutputRGB9e5() ? gikit::kTextureFormatRGB9E5 : gikit::kTextureFormatRGBA8;
        // A system with no atlas, or one that does not fit, gets pitch 0 and no region but is
        // still added to the kit.
        const int32_t pitch = fits ? GetRowBytesFromWidthAndFormat(atlas->atlasSize, gGIOutputFormats[kind]) : 0;
        void* region = fits ? GetSystemOutputRegion(guid, system, kind, mapping) : nullptr;
        KorvaGPUTextureUpdater* updater =
            KorvaGPUTextureUpdater::Create(formatCode, pitch, region, core.outputWidth, core.outputHeight, 1, kind);
        KorvaGPUTexture* texture = KorvaGPUTexture::Create(updater);
        // A created texture takes charge of the updater. When creation fails nobody else holds the
        // updater, so it is released here.
        if (texture == nullptr && updater != nullptr)
            updater->Release();
        adapters[kind] = texture;
        system->adapters[kind] = texture;
    }
    if (!m_UpdateManager->AddSystem(system))
    {
        // Not recorded in a map yet, so this is the last chance to release the system.
        system->Release();
        KORVA_ERROR("Error adding Enlighten system %s: Failed to add system to manager.", hex.c_str());
        return false;
    }
    gikit::SolutionSpace* space = m_UpdateManager->AllocateSolutionSpace(
        &core, adapters, IsGIOutputRGB9e5() ? gikit::kIrradianceOutputRGB9E5 : gikit::kIrradianceOutputRGBM);
    // Not fatal: the system is recorded all the same, and IsConverged passes over one without a
    // solution space.
    if (space == nullptr)
        KORVA_ERROR("Error adding Enlighten system %s: Failed to allocate system solution space.", hex.c_str());
    else if (!system->SetSolutionSpace(space))
        m_UpdateManager->ReleaseSolutionSpaces(&space, 1);
    m_UpdateManager->SetSystemEnvironment(core.systemId, GIRuntimeKitGuid(m_EnvironmentGuid));
    RecordSystem(radiosityHash, guid, system);
    return true;
}

// Takes the system out of the kit and out of the maps, but leaves its data in the store; callers
// that unload the data flush first. An unknown hash is ignored. The GUID may stay in the render
// queue, where ReRenderSystem no longer finds it and ProcessRenderQueue drops it.
void EnlightenRuntimeManager::RemoveSystem(const Hash128& radiosityHash)
{
    auto added = m_AddedSystems.find(radiosityHash);
    if (added == m_AddedSystems.end())
        return;
    const Hash128 guid = added->second;
    auto system = m_Systems.find(guid);
    if (system != m_Systems.end() && m_UpdateManager != nullptr)
    {
        if (gikit::SolutionSpace* space = system->second->GetSolutionSpace(); space != nullptr)
            m_UpdateManager->ReleaseSolutionSpaces(&space, 1);
        m_UpdateManager->RemoveSystem(GIRuntimeKitGuid(guid), 0);
    }
    m_GuidToSystemHash.erase(guid);
    m_Systems.erase(guid);
    m_ApplyQueue.Erase(guid);
    m_AddedSystems.erase(added);
}

// Empties both maps, probe sets first. With unloadData the stored data goes too, after a flush for
// each entry, so that the kit has finished with the data before it is freed. CreateUpdateManager
// passes false because it adds the same data again.
void EnlightenRuntimeManager::RemoveAll(bool unloadData)
{
    while (!m_AddedProbeSets.empty())
    {
        // Copied, because the removal destroys the map entry that the key lives in. Taking the
        // first entry each time avoids holding an iterator across that removal.
        const Hash128 hash = m_AddedProbeSets.begin()->first;
        RemoveProbeSet(hash);
        if (unloadData)
        {
            if (m_UpdateManager != nullptr)
                m_UpdateManager->Flush();
            m_DataStore.RemoveProbeSet(hash);
        }
    }
    while (!m_AddedSystems.empty())
    {
        const Hash128 hash = m_AddedSystems.begin()->first;
        RemoveSystem(hash);
        if (unloadData)
        {
            if (m_UpdateManager != nullptr)
                m_UpdateManager->Flush();
            m_DataStore.RemoveSystem(hash);
        }
    }
}

// ---- IEnlighten: scenes (loading and adding the systems of the scene's GI folder)

namespace
{
// A handle without a scene gives an empty folder name, as does a scene with an empty path.
core::string GIRuntimeSceneFolder(int32_t sceneHandle)
{
    const KorvaScene* scene = GetSceneManager().GetSceneByHandle(sceneHandle);
    return scene != nullptr ? GetGIFolderFromScenePath(scene->GetPath()) : core::string();
}

// Gathers the radiosity hashes the mapping asks for. With sceneOnly only the scene's own range
// counts: a first index of 3 and a count of 2 give systems 3 and 4, and a scene without a range
// gives none. Otherwise the handle is ignored and the whole mapping is taken.
void GIRuntimeCollectSystems(const EnlightenSceneMapping& mapping, int32_t sceneHandle, bool sceneOnly, SortedHashSet& out)
{
    const auto& systems = mapping.GetSystems();
    size_t first = 0;
    size_t count = systems.size();
    if (sceneOnly)
    {
        const int range = mapping.FindSceneRange(sceneHandle);
        if (range < 0)
            return;
        const SceneRange& sceneRange = mapping.GetSceneRanges()[range];
        first = static_cast<size_t>(sceneRange.first);
        count = static_cast<size_t>(sceneRange.count);
    }
    for (size_t i = first; i < first + count && i < systems.size(); ++i)
        out.PushKey(systems[i].radiositySystemHash);
}
} // namespace

// Loads the wanted systems that the store does not hold yet and returns the milliseconds left, or
// -1 once the budget is used up. With a budget of 10, loads that take 4 ms return 6. The clock is
// read after each system, so a call with something to load gets through at least one.
int32_t EnlightenRuntimeManager::LoadSystemData(const core::string& folder, SortedHashSet& wanted, int32_t budgetMs)
{
    const uint64_t start = GIRuntimeNow();
    int64_t elapsedMs = 0;
    for (const Hash128& hash : wanted)
    {
        // Skipping what is already loaded lets a later call carry on where a time-sliced one
        // stopped.
        if (m_DataStore.FindSystem(hash) != nullptr)
            continue;
        // All four run even when one fails.
        const bool workspace = m_DataStore.LoadInputWorkspace(folder, hash);
        const bool visibility = m_DataStore.LoadVisibilityData(folder, hash);
        const bool core = m_DataStore.LoadSystemCore(folder, hash);
        const bool material = m_DataStore.LoadMaterialData(folder, hash);
        elapsedMs = static_cast<int64_t>((GIRuntimeNow() - start) / 1000000);
        if (elapsedMs >= budgetMs)
            return -1;
        if (!(workspace && visibility && core && material))
            KORVA_ERROR("Failed loading Enlighten system data for hash: 0x%s", Hash128ToString(hash).c_str());
    }
    return static_cast<int32_t>(budgetMs - elapsedMs);
}

// Follows the same budget rule as LoadSystemData, with one file per hash. LoadSceneDataTimeSliced
// passes in what that method left over.
int32_t EnlightenRuntimeManager::LoadProbeSetData(const core::string& folder, SortedHashSet& wanted, int32_t budgetMs)
{
    const uint64_t start = GIRuntimeNow();
    int64_t elapsedMs = 0;
    for (const Hash128& hash : wanted)
    {
        if (m_DataStore.FindProbeSet(hash) != nullptr)
            continue;
        m_DataStore.LoadProbeSet(folder, hash);
        elapsedMs = static_cast<int64_t>((GIRuntimeNow() - start) / 1000000);
        if (elapsedMs >= budgetMs)
            return -1;
    }
    return static_cast<int32_t>(budgetMs - elapsedMs);
}

void EnlightenRuntimeManager::SceneLoaded(int32_t sceneHandle, int32_t loadMode)
{
    // Load modes 1 and 5 are treated as additive: UpdateScene then looks only at the new scene's
    // own systems and keeps the ones already present.
    UpdateScene(sceneHandle, loadMode == 1 || loadMode == 5, GIRuntimeSceneFolder(sceneHandle));
}

// Only loads data into the store; nothing is added to the kit here. It returns true when both
// kinds finished with time to spare, and a false result means that it can be called again to go
// on. Updates are resumed only on completion.
bool EnlightenRuntimeManager::LoadSceneDataTimeSliced(int32_t budgetMs, int32_t sceneHandle, LightmapSettings* settings, int32_t)
{
    SortedHashSet systems;
    SortedHashSet probeSets;
    if (settings != nullptr)
    {
        GIRuntimeCollectSystems(settings->GetEnlightenSceneMapping(), sceneHandle, false, systems);
        for (const Hash128& hash : settings->GetEnlightenSceneMapping().GetProbesets())
            probeSets.PushKey(hash);
    }
    const core::string folder = GIRuntimeSceneFolder(sceneHandle);
    const int32_t left = LoadSystemData(folder, systems, budgetMs);
    if (left > 0 && LoadProbeSetData(folder, probeSets, left) > 0)
    {
        m_Paused = false;
        return true;
    }
    return false;
}

// Brings the kit and the store in line with the scene's mapping. It loads what is missing, makes
// sure a manager exists, removes and adds systems by comparing sets, checks the result against the
// store once more, and then does the same for the probe sets. An additive load removes nothing
// that is merely not wanted by the new scene.
void EnlightenRuntimeManager::UpdateScene(int32_t sceneHandle, bool additive, const core::string& folder)
{
    if (m_UpdateManager != nullptr)
        m_UpdateManager->Flush();
    LightmapSettings* settings = GetLightmapSettings();
    SortedHashSet wanted;
    SortedHashSet wantedProbeSets;
    if (settings != nullptr)
    {
        GIRuntimeCollectSystems(settings->GetEnlightenSceneMapping(), sceneHandle, additive, wanted);
        for (const Hash128& hash : settings->GetEnlightenSceneMapping().GetProbesets())
            wantedProbeSets.PushKey(hash);
    }
    // The largest int serves as a budget that is not reached in practice, so here everything is
    // loaded in one go.
    LoadSystemData(folder, wanted, 2147483647);
    LoadProbeSetData(folder, wantedProbeSets, 2147483647);
    if (m_UpdateManager == nullptr)
        CreateUpdateManager();
    if (m_UpdateManager == nullptr || settings == nullptr)
        return;
    const EnlightenSceneMapping& mapping = settings->GetEnlightenSceneMapping();

    // Collected only now, because CreateUpdateManager may already have added systems from the
    // store, and these must count as present.
    SortedHashSet present;
    for (const auto& [hash, guid] : m_AddedSystems)
        present.PushKey(hash);
    SortedHashSet::DifferenceResult difference;
    // With A and B present and B and C wanted, A is reported as removed and C as added.
    present.Difference(wanted, difference);
    bool changed = false;
    if (!additive)
    {
        for (const Hash128& hash : difference.removed)
        {
            // The order matters: the kit lets go of the system, the flush waits for work in
            // progress, and only then is the data freed.
            RemoveSystem(hash);
            m_UpdateManager->Flush();
            m_DataStore.RemoveSystem(hash);
            changed = true;
        }
    }
    // AddSystem stands on the left of the || so that it runs for each hash. The other way round,
    // the first success would skip the remaining ones.
    for (const Hash128& hash : difference.added)
        changed = AddSystem(hash, mapping) || changed;

    m_DataStore.CommitNewlyLoaded();
    if (!additive)
        m_DataStore.UnloadSystemsNotIn(wanted);
    // Whatever the store no longer holds is removed; whatever it holds is present.
    SortedHashSet loaded;
    for (const Hash128& hash : m_DataStore.GetLoadedSystems())
        loaded.PushKey(hash);
    SortedHashSet presentAfter;
    for (const auto& [hash, guid] : m_AddedSystems)
        presentAfter.PushKey(hash);
    SortedHashSet::DifferenceResult resync;
    presentAfter.Difference(loaded, resync);
    for (const Hash128& hash : resync.removed)
    {
        RemoveSystem(hash);
        changed = true;
    }
    for (const Hash128& hash : resync.added)
        changed = AddSystem(hash, mapping) || changed;
    if (changed)
        m_UpdateManager->InvalidateAll(-1);
    m_DataStore.CommitNewlyLoaded();
    if (!additive)
        m_DataStore.UnloadProbeSetsNotIn(wantedProbeSets);
    UpdateProbeSets(!additive);
    // Comes last, because it publishes the textures that the AddSystem calls above created for
    // their atlases.
    PublishAtlasOutputs(*settings);
}

// Flushes first because the probe sets write through pointers into this array, and a resize may
// move it. All coefficients start at zero; the old values are not kept.
void EnlightenRuntimeManager::ResizeProbeOutput(size_t count)
{
    if (m_UpdateManager != nullptr)
        m_UpdateManager->Flush();
    m_ProbeOutput.resize_uninitialized(count);
    if (count > 0)
        std::memset(static_cast<void*>(m_ProbeOutput.data()), 0, count * sizeof(SphericalHarmonicsL2));
}

// Removes the set from the kit and from the three maps. The stored data stays, and an unknown hash
// is ignored. The kit comes first because the GUID is read from the entry that is erased last.
void EnlightenRuntimeManager::RemoveProbeSet(const Hash128& hash)
{
    auto added = m_AddedProbeSets.find(hash);
    if (added == m_AddedProbeSets.end())
        return;
    if (m_UpdateManager != nullptr)
        m_UpdateManager->RemoveProbeSet(GIRuntimeKitGuid(added->second), 0);
    m_GuidToSystemHash.erase(added->second);
    m_ProbeSets.erase(added->second);
    m_AddedProbeSets.erase(added);
}

// Gives the kit a probe set that writes its coefficients straight into m_ProbeOutput, starting at
// firstProbe. The array must therefore have its final size before this is called, and
// m_UpdateManager must not be null; UpdateProbeSets sees to both the sizing and the check.
bool EnlightenRuntimeManager::AddProbeSet(const Hash128& hash, int32_t firstProbe)
{
    const core::string hex = Hash128ToString(hash);
    ProbeSetCoreData* data = m_DataStore.FindProbeSet(hash);
    const GIFramedObject* core = data != nullptr ? data->probeSetCore : nullptr;
    if (core == nullptr || data->positions == nullptr || core->blockCount < 1 || core->blocks[0].data == nullptr ||
        core->blocks[0].length < 16)
    {
        KORVA_ERROR("Error adding Enlighten probeset %s: Data not available.", hex.c_str());
        return false;
    }
    if (firstProbe < 0)
        return false;
    gikit::RadProbeSetCore kitCore;
    std::memcpy(&kitCore.probeSetId, core->blocks[0].data, 16);
    kitCore.probeCount = static_cast<int32_t>(data->positions->positions.size());
    // The set's probes must lie inside the coefficient array.
    if (static_cast<size_t>(firstProbe) + static_cast<size_t>(kitCore.probeCount) > m_ProbeOutput.size())
    {
        KORVA_ERROR("Error adding Enlighten probe set: Failed to allocate probe set %s.", hex.c_str());
        return false;
    }
    std::vector<float> positions;
    // Flattened to three floats per probe, in x, y, z order, as the call below takes a plain float
    // pointer.
    for (const GIProbePosition& position : data->positions->positions)
        positions.insert(positions.end(), {position.x, position.y, position.z});
    gikit::ProbeSet* probeSet = m_UpdateManager->AllocateProbeSet(
        &kitCore, 0, positions.data(), gikit::kProbeShCoefficients, m_ProbeOutput.data() + firstProbe,
        static_cast<size_t>(kitCore.probeCount) * gikit::kProbeOutputBytes);
    if (probeSet == nullptr)
    {
        KORVA_ERROR("Error adding Enlighten probe set: Failed to allocate probe set %s.", hex.c_str());
        return false;
    }
    // On failure the set is released here, since no map refers to it yet.
    if (!m_UpdateManager->AddProbeSet(probeSet))
    {
        probeSet->Release();
        KORVA_ERROR("Error adding Enlighten probe set: Failed to add probe set %s to update manager.", hex.c_str());
        return false;
    }
    m_UpdateManager->SetProbeSetEnvironment(kitCore.probeSetId, GIRuntimeKitGuid(m_EnvironmentGuid));
    Hash128 guid;
    guid.u64[0] = kitCore.probeSetId.a;
    guid.u64[1] = kitCore.probeSetId.b;
    m_ProbeSets[guid].probeSet = probeSet;
    m_GuidToSystemHash[guid] = hash;
    m_AddedProbeSets[hash] = guid;
    return true;
}

// Matches the kit's probe sets to those of the active light probes that are also loaded in the
// store. If some have gone, all are removed and the wanted ones are added again with their current
// offsets. At the end the light probes get the address of the coefficient array.
void EnlightenRuntimeManager::UpdateProbeSets(bool unloadRemoved)
{
    if (m_UpdateManager == nullptr)
        return;
    LightProbes* probes = GetActiveLightProbes();
    std::map<Hash128, int32_t, Hash128KeyOrder> offsets;
    SortedHashSet wanted;
    size_t total = 0;
    if (probes != nullptr)
    {
        for (const ProbeSetIndex& set : probes->GetData().m_ProbeSets)
        {
            // Offsets are noted for each listed set, but only sets with loaded data become wanted,
            // so a missing file does not lead to a failing add.
            offsets[set.m_Hash] = set.m_Offset;
            if (m_DataStore.FindProbeSet(set.m_Hash) != nullptr)
                wanted.PushKey(set.m_Hash);
        }
        total = probes->GetData().m_Positions.size();
    }
    SortedHashSet present;
    for (const auto& [hash, guid] : m_AddedProbeSets)
        present.PushKey(hash);
    SortedHashSet::DifferenceResult difference;
    present.Difference(wanted, difference);
    if (!difference.removed.empty())
    {
        // Offsets may have moved: every set goes and the wanted ones come back.
        for (const Hash128& hash : difference.removed)
            if (unloadRemoved)
            {
                RemoveProbeSet(hash);
                m_UpdateManager->Flush();
                m_DataStore.RemoveProbeSet(hash);
            }
        // The kit's sets hold addresses inside the array, so all of them must go before it is
        // resized.
        while (!m_AddedProbeSets.empty())
            RemoveProbeSet(m_AddedProbeSets.begin()->first);
        ResizeProbeOutput(total);
        difference.added.clear();
        for (const Hash128& hash : wanted)
            difference.added.push_back(hash);
    }
    else if (!difference.added.empty() ? (m_ProbeOutput.empty() || m_AddedProbeSets.empty())
                                       : (probes == nullptr || probes->GetData().m_ProbeSets.empty()))
        ResizeProbeOutput(total);
    for (const Hash128& hash : difference.added)
    {
        auto offset = offsets.find(hash);
        // The hashes to add come from the wanted ones, which all have an offset. The -1 covers a
        // miss, and AddProbeSet turns a negative start down.
        AddProbeSet(hash, offset != offsets.end() ? offset->second : -1);
    }
    if (!difference.added.empty() || !difference.removed.empty())
        m_UpdateManager->InvalidateAll(-1);
    // Done on each call and not only after a resize, because the active light probes may be a
    // different object than last time.
    if (probes != nullptr)
        probes->SetRealtimeCoefficients(m_ProbeOutput.data(), static_cast<int>(m_ProbeOutput.size()));
}

// Passes one set of three texture IDs per atlas to the lightmap settings. The systems of an atlas
// share its textures, so asking the atlas's first system is enough.
void EnlightenRuntimeManager::PublishAtlasOutputs(LightmapSettings& settings)
{
    const EnlightenSceneMapping& mapping = settings.GetEnlightenSceneMapping();
    dynamic_array<LightmapTextureIDs> ids(kMemTempAlloc);
    for (const EnlightenSystemAtlasInformation& atlas : mapping.GetSystemAtlases())
    {
        Texture2D* textures[3] = {nullptr, nullptr, nullptr};
        // Checks the index from the mapping before it is used; an atlas without a valid first
        // system gets no textures and no warning.
        const bool hasSystem = atlas.firstSystemId >= 0 && static_cast<size_t>(atlas.firstSystemId) < mapping.GetSystems().size();
        if (hasSystem)
        {
            const EnlightenSystemInformation& system = mapping.GetSystems()[atlas.firstSystemId];
            for (int slot = 0; slot < 3; ++slot)
                textures[slot] = GetSystemOutputTexture(system.radiositySystemHash, slot);
            if (textures[0] == nullptr)
                KORVA_WARNING("GI output for inputsystem: %s (%s) is missing.", Hash128ToString(system.inputSystemHash).c_str(),
                              Hash128ToString(system.radiositySystemHash).c_str());
        }
        // An entry is pushed even when textures are missing, with the black texture's ID in their
        // place, so that entry i always belongs to atlas i.
        ids.push_back(LightmapTextureIDs{GetTextureIDOrBlack(textures[0]), GetTextureIDOrBlack(textures[1]),
                                         GetTextureIDOrBlack(textures[2])});
    }
    settings.SetRealtimeLightmapTextureIDs(ids.data(), ids.size());
}

// ---- queues

bool EnlightenRuntimeManager::QueueRendererAlbedoUpdate(int32_t rendererInstanceID)
{
    const LightmapSettings* settings = GetLightmapSettings();
    if (settings == nullptr)
        return false;
    // The input system hash is the GUID that m_Systems and the queues are keyed by, so it can go
    // into the queue without translation.
    const Hash128 system = settings->GetEnlightenSceneMapping().GetInputSystemHashOfRenderer(rendererInstanceID);
    if (system == Hash128())
        return false;
    // A system that is already waiting is not queued twice, so many changed renderers of one
    // system cost a single render.
    m_RenderQueue.InsertUnique(system);
    return true;
}

// Queues the systems that have been added; their albedo is rendered over the following frames
// within the budget of ProcessRenderQueue.
void EnlightenRuntimeManager::QueueAllAlbedoUpdates()
{
    for (auto& [guid, system] : m_Systems)
        m_RenderQueue.InsertUnique(guid);
}

// Renders queued systems until the queue is found empty, which returns true, or the time is up,
// which returns false. The time is tested after each system, so one is rendered even with a budget
// of 0. Elapsed time is cut to whole milliseconds: 7.9 ms counts as 7 and still allows another
// system under a budget of 8.
bool EnlightenRuntimeManager::ProcessRenderQueue(int budgetMs)
{
    const uint64_t start = GIRuntimeNow();
    const bool enabled = GIRuntimeRealtimeEnabled();
    do
    {
        if (m_RenderQueue.GetKeys().empty())
            return true;
        const Hash128 guid = m_RenderQueue.GetKeys()[0];
        ReRenderSystem(guid, enabled);
        // Erased whatever ReRenderSystem returned, so a system that cannot be rendered does not
        // block those behind it.
        m_RenderQueue.Erase(guid);
    } while ((GIRuntimeNow() - start) / 1000000 < static_cast<uint64_t>(budgetMs));
    return false;
}

// Renders albedo and emission into the record's texture data, converts both into the kit's
// buffers, and queues the system for ApplyAlbedo. It returns false as soon as something is missing
// or a step fails, and the apply queue is then left alone. The kit itself gets the new values only
// when ApplyAlbedo runs.
bool EnlightenRuntimeManager::ReRenderSystem(const Hash128& systemGuid, bool realtimeGIEnabled)
{
    auto hash = m_GuidToSystemHash.find(systemGuid);
    if (hash == m_GuidToSystemHash.end())
        return false;
    RadiosityData* data = m_DataStore.FindSystem(hash->second);
    // The Get calls are made here for the checks; the code further down then uses the record's
    // fields directly, so it depends on this test having passed.
    if (data == nullptr || data->GetAlbedoTextureData() == nullptr || data->GetEmissiveTextureData() == nullptr ||
        data->GetAlbedoBuffer() == nullptr || data->GetEmissiveBuffer() == nullptr || data->materialData == nullptr)
        return false;
    GIRuntimeMaterialView view;
    if (!GIRuntimeLoadWorkspace(*data, systemGuid, &view))
        return false;
    int width = 0;
    int height = 0;
    if (!data->GetOutputSize(width, height) || width <= 0 || height <= 0)
        return false;
    auto* render = gGIRuntimeServices.renderSystemImage;
    if (render == nullptr || !render(systemGuid, false, width, height, data->albedoTextureData))
        return false;
    if (realtimeGIEnabled)
    {
        if (!render(systemGuid, true, width, height, data->emissiveTextureData))
            return false;
    }
    else
        std::memset(data->emissiveTextureData, 0, static_cast<size_t>(width) * height * 8);
    auto* albedo = reinterpret_cast<gikit::AlbedoBuffer*>(data->albedoBuffer);
    auto* emissive = reinterpret_cast<gikit::EmissiveBuffer*>(data->emissiveBuffer);
    if (!gikit::InitialiseAlbedoBufferFromTexture(&view.workspace, &view.material,
                                                  {data->albedoTextureData, width, height, width * 4}, 1, albedo))
        return false;
    const bool result = gikit::InitialiseEmissiveBufferFromTexture(
        &view.workspace, &view.material, {data->emissiveTextureData, width, height, width * 8}, 1, emissive);
    // The queue holds each system once, so rendering one again before it was applied simply
    // replaces its waiting values.
    if (result)
        m_ApplyQueue.InsertUnique(systemGuid);
    return result;
}

// Refreshes the system's albedo and emissive buffers from the dynamic material workspace and hands
// them to the kit. It needs buffers that ReRenderSystem has filled. The kit is given pointers into
// the data record, which is one reason why the record may be freed only after the system was
// removed and the manager flushed.
bool EnlightenRuntimeManager::ApplyAlbedo(const Hash128& systemGuid)
{
    auto hash = m_GuidToSystemHash.find(systemGuid);
    // A GUID that is not in the map is looked up under the default hash, so both kinds of miss end
    // in the same error below.
    const Hash128 dataHash = hash != m_GuidToSystemHash.end() ? hash->second : Hash128();
    RadiosityData* data = m_DataStore.FindSystem(dataHash);
    if (data == nullptr)
    {
        KORVA_ERROR("Failed to apply albedo. SystemCoreData %s not found.", Hash128ToString(dataHash).c_str());
        return false;
    }
    uint8_t* albedo = data->GetAlbedoBuffer();
    uint8_t* emissive = data->GetEmissiveBuffer();
    uint8_t* workspace = data->GetDynamicMaterialWorkspace();
    if (albedo == nullptr || emissive == nullptr || workspace == nullptr || data->materialData == nullptr ||
        m_UpdateManager == nullptr)
    {
        KORVA_ERROR("ApplyAlbedo: missing buffer... albedo:%p emissive:%p materialWS:%p materialData:%p.",
                    static_cast<void*>(albedo), static_cast<void*>(emissive), static_cast<void*>(workspace),
                    static_cast<void*>(data->materialData));
        return false;
    }
    GIRuntimeMaterialView view;
    // The result needs no check: the load fails only without a workspace buffer or material data,
    // and both were tested above.
    GIRuntimeLoadWorkspace(*data, systemGuid, &view);
    auto* albedoBuffer = reinterpret_cast<gikit::AlbedoBuffer*>(albedo);
    auto* emissiveBuffer = reinterpret_cast<gikit::EmissiveBuffer*>(emissive);
    gikit::UpdateAlbedoBuffer(&view.workspace, &view.material, albedoBuffer);
    gikit::UpdateEmissiveBuffer(&view.workspace, &view.material, emissiveBuffer);
    m_UpdateManager->SetSystemAlbedo(GIRuntimeKitGuid(systemGuid), albedoBuffer, emissiveBuffer, 1);
    return true;
}

// Changes one renderer's emission without running the meta pass again. The colour is stored in the
// system's dynamic material workspace, the emissive buffer is rebuilt from the texture data
// already there, and the system is queued for ApplyAlbedo. Returns false when the renderer belongs
// to no known system, when data is missing, or when the kit refuses.
bool EnlightenRuntimeManager::UpdateRendererEmissiveColor(Renderer* renderer, const ColorRGBAf& color)
{
    const LightmapSettings* settings = GetLightmapSettings();
    if (settings == nullptr)
        return false;
    const EnlightenSceneMapping& mapping = settings->GetEnlightenSceneMapping();
    const int32_t instanceID = renderer != nullptr ? static_cast<Object*>(renderer)->GetInstanceID() : 0;
    const EnlightenRendererInformation* info = mapping.GetRendererInformation(instanceID);
    if (info == nullptr || info->systemId < 0 || static_cast<size_t>(info->systemId) >= mapping.GetSystems().size())
        return false;
    const EnlightenSystemInformation& system = mapping.GetSystems()[info->systemId];
    RadiosityData* data = m_DataStore.FindSystem(system.radiositySystemHash);
    if (data == nullptr || data->GetDynamicMaterialWorkspace() == nullptr || data->GetEmissiveTextureData() == nullptr ||
        data->GetEmissiveBuffer() == nullptr || data->materialData == nullptr)
        return false;
    GIRuntimeMaterialView view;
    GIRuntimeLoadWorkspace(*data, system.inputSystemHash, &view);
    // The three colour channels are converted to linear; alpha is passed on as it is.
    const float linear[4] = {GammaToLinearChannel(color.r), GammaToLinearChannel(color.g), GammaToLinearChannel(color.b),
                             color.a};
    // Scratch memory for the kit's lookup. The size the kit asks for is compared with these 64
    // bytes before the buffer is used, and a larger need makes the call fail.
    uint8_t lookup[64] = {};
    const gikit::Guid all{~0ull, ~0ull};
    const gikit::Guid instance = GIRuntimeKitGuid(info->instanceHash);
    if (gikit::CalcMaterialGuidsLookupWorkspaceSize(&view.material) > sizeof(lookup) ||
        !gikit::InitialiseMaterialEmissiveAsDynamic(&view.workspace, &view.material, instance, all, all, lookup) ||
        !gikit::SetMaterialEmissiveColour(&view.workspace, &view.material, instance, all, all, linear, lookup))
        return false;
    // Written back only after both kit calls succeeded. Until then the changes are in the local
    // copy, so a failure leaves the record's workspace as it was.
    GIRuntimeStoreWorkspace(*data, view);
    int width = 0;
    int height = 0;
    data->GetOutputSize(width, height);
    if (!gikit::InitialiseEmissiveBufferFromTexture(&view.workspace, &view.material,
                                                    {data->emissiveTextureData, width, height, width * 8}, 1,
                                                    reinterpret_cast<gikit::EmissiveBuffer*>(data->emissiveBuffer)))
        return false;
    m_ApplyQueue.InsertUnique(system.inputSystemHash);
    return true;
}

// ---- lights and environment

bool EnlightenRuntimeManager::SendLight(const Hash128& key, Light& light)
{
    if (m_UpdateManager == nullptr)
        return false;
    const SharedLightData& data = light.GetSharedLightData();
    const LightSettings& settings = data.settings;
    const int32_t type = settings.m_Type;
    if (type != kLightSpot && type != kLightDirectional && type != kLightPoint)
        return false;
    if (settings.m_BounceIntensity == 0.0f)
        return false;
    const GraphicsSettings* graphics = GetGraphicsSettingsPtr();
    const bool linear = graphics != nullptr && graphics->GetLightsUseLinearIntensity();
    const ColorRGBAf color =
        ComputeGILightColor(linear, data.finalColor, settings.m_Color, settings.m_Intensity, settings.m_BounceIntensity);
    // Stops a NaN or infinite colour before it reaches the solver, where it could spread through
    // the bounced light.
    if (!std::isfinite(color.r) || !std::isfinite(color.g) || !std::isfinite(color.b) || !std::isfinite(color.a))
    {
        KORVA_WARNING("Realtime GI: light %d has a colour or intensity that is not finite; it is not sent.",
                      light.GetInstanceID());
        return false;
    }
    const Matrix4x4f& matrix = data.localToWorld;
    // Column 3 of the matrix is the light's position and column 2 its forward axis. The fourth
    // component is 1 for a point and 0 for a direction.
    const float position[4] = {matrix.Get(0, 3), matrix.Get(1, 3), matrix.Get(2, 3), 1.0f};
    const float direction[4] = {matrix.Get(0, 2), matrix.Get(1, 2), matrix.Get(2, 2), 0.0f};
    const float colour[4] = {color.r, color.g, color.b, color.a};
    const gikit::Guid guid = GIRuntimeKitGuid(key);
    const float* table = AcquireFalloffTable()->GetTable();
    m_FalloffTable->Release(); // the manager's own reference keeps it
    if (type == kLightDirectional)
    {
        gikit::DirectionalLight kitLight{guid, {}, {}};
        std::memcpy(kitLight.direction, direction, sizeof(direction));
        std::memcpy(kitLight.colour, colour, sizeof(colour));
        m_UpdateManager->UpdateLight(kitLight);
    }
    else if (type == kLightPoint)
    {
        gikit::PointLight kitLight{guid, {}, {}, settings.m_Range, table};
        std::memcpy(kitLight.position, position, sizeof(position));
        std::memcpy(kitLight.colour, colour, sizeof(colour));
        m_UpdateManager->UpdateLight(kitLight);
    }
    else
    {
        // Both angles go in as radians: the outer one is converted here and
        // ComputeGISpotInnerAngle already returns radians.
        gikit::SpotLight kitLight{guid,
                                  {},
                                  {},
                                  {},
                                  settings.m_Range,
                                  settings.m_SpotAngle * 0.017453292f,
                                  ComputeGISpotInnerAngle(settings.m_SpotAngle),
                                  table};
        std::memcpy(kitLight.position, position, sizeof(position));
        std::memcpy(kitLight.direction, direction, sizeof(direction));
        std::memcpy(kitLight.colour, colour, sizeof(colour));
        m_UpdateManager->UpdateLight(kitLight);
    }
    return true;
}

// Finds changed lights by comparing sets of keys. A key covers the light's hash and its bake mode,
// so an edited light shows up as one key removed and one added, and no separate update path is
// needed. With realtime GI off the wanted set stays empty and all the lights sent before are
// removed.
void EnlightenRuntimeManager::UpdateLights()
{
    dynamic_array<Light*> lights(kMemTempAlloc);
    if (GIRuntimeRealtimeEnabled())
        CollectRealtimeGILights(lights);
    LightRecordSet wanted(kMemTempAlloc);
    for (Light* light : lights)
    {
        const Hash128 lightHash = ComputeGILightHash(*light);
        const LightmapBakeMode mode = light->GetSharedLightData().GetLightmapBakeMode();
        Hash128 modeHash = HashInt2(mode.lightmapBakeType, mode.mixedLightingMode);
        // The light's hash serves as the seed for hashing the bake mode, so a change in either one
        // gives a different key.
        uint64_t seeds[2] = {lightHash.u64[0], lightHash.u64[1]};
        SpookyHash::Hash128(&modeHash, sizeof(modeHash), &seeds[0], &seeds[1]);
        LightRecordElement& record = wanted.Push();
        record.key.u64[0] = seeds[0];
        record.key.u64[1] = seeds[1];
        const int32_t instanceID = light->GetInstanceID();
        // The record keeps the instance ID and not the pointer; the light is looked up again by
        // this ID before it is sent.
        std::memcpy(record.record, &instanceID, sizeof(instanceID));
    }
    LightRecordSet::DifferenceResult difference;
    if (m_Lights.Difference(wanted, difference) == 0)
        return;
    for (const Hash128& key : difference.removed)
    {
        if (m_UpdateManager != nullptr)
            m_UpdateManager->RemoveLight(GIRuntimeKitGuid(key));
        m_Lights.Erase(key);
    }
    for (const Hash128& key : difference.added)
    {
        // Looked up before Push, and skipped if absent, so that no empty record is left in
        // m_Lights.
        const LightRecordElement* source = wanted.Find(key);
        if (source == nullptr)
            continue;
        LightRecordElement& record = m_Lights.Push();
        record = *source;
        int32_t instanceID = 0;
        std::memcpy(&instanceID, source->record, sizeof(instanceID));
        // The record has been stored by now. If the light no longer exists, only the sending is
        // skipped.
        if (Light* light = dynamic_cast<Light*>(InstanceIDToObject(instanceID)); light != nullptr)
            SendLight(key, *light);
    }
}

// Stores a marker that no real hash is expected to equal, so the next UpdateEnvironment sees a
// difference and sends the environment again.
void EnlightenRuntimeManager::ResetEnvironment()
{
    m_EnvironmentHash.u64[0] = ~0ull;
    m_EnvironmentHash.u64[1] = ~0ull;
}

namespace
{
// Answers with the default hash when no realtime environment is wanted: GI is off, there are no
// settings, or the lighting mode is not 0 while baked lightmaps are on. UpdateEnvironment reads
// that value as a request to clear the environment.
Hash128 GIRuntimeCurrentEnvironmentHash()
{
    const LightmapSettings* settings = GetLightmapSettings();
    if (!GIRuntimeRealtimeEnabled() || settings == nullptr)
        return Hash128();
    const GISettings& gi = settings->GetGISettingsForReading();
    if (gi.m_EnvironmentLightingMode != 0 && gi.m_EnableBakedLightmaps)
        return Hash128();
    return gGIRuntimeServices.environmentHash != nullptr ? gGIRuntimeServices.environmentHash() : Hash128();
}
} // namespace

// Does nothing while the hash equals the one last handled. On a change it captures the
// surroundings into a buffer and passes it to the kit, or clears the kit's environment when none
// is wanted or the capture fails.
void EnlightenRuntimeManager::UpdateEnvironment()
{
    const Hash128 current = GIRuntimeCurrentEnvironmentHash();
    if (current == m_EnvironmentHash || m_UpdateManager == nullptr)
        return;
    const gikit::Guid guid = GIRuntimeKitGuid(m_EnvironmentGuid);
    if (current != Hash128())
    {
        // 96 bytes for each resolution step squared, which is the 3 * 8 floats that
        // SetEnvironmentData counts. A resolution of 4 needs 1536 bytes. The buffer is kept
        // between captures and replaced only when this size changes.
        const int32_t bytes = m_EnvironmentResolution * m_EnvironmentResolution * 96;
        if (m_EnvironmentData != nullptr && m_EnvironmentDataSize != bytes)
        {
            KORVA_FREE(kMemGI, m_EnvironmentData);
            m_EnvironmentData = nullptr;
        }
        if (m_EnvironmentData == nullptr)
        {
            m_EnvironmentData = static_cast<float*>(KORVA_MALLOC_ALIGNED(kMemGI, static_cast<size_t>(bytes), 16));
            m_EnvironmentDataSize = m_EnvironmentData != nullptr ? bytes : 0;
        }
        auto* capture = gGIRuntimeServices.captureEnvironment;
        if (m_EnvironmentData != nullptr && capture != nullptr && capture(m_EnvironmentResolution, m_EnvironmentData))
            m_UpdateManager->SetEnvironment(guid, m_EnvironmentResolution, m_EnvironmentData);
        else
            m_UpdateManager->ClearEnvironment(guid);
    }
    else
        m_UpdateManager->ClearEnvironment(guid);
    m_UpdateManager->InputChanged();
    // Stored after a failed capture as well, so the capture is not repeated each frame; it is
    // tried again when the hash changes or ResetEnvironment is called.
    m_EnvironmentHash = current;
}

// Lets a caller supply the environment instead of having it captured. The array must have exactly
// the length that the current resolution calls for: 384 floats at a resolution of 4. Other lengths
// are refused and change nothing.
bool EnlightenRuntimeManager::SetEnvironmentData(const dynamic_array<float>& values)
{
    if (values.empty())
    {
        // An empty array drops the supplied data by forgetting the hash. If the surroundings have
        // a hash of their own, the next UpdateEnvironment finds a difference and captures them.
        m_EnvironmentHash = Hash128();
        return true;
    }
    const int32_t count = m_EnvironmentResolution * m_EnvironmentResolution * 3 * 8;
    if (values.size() != static_cast<size_t>(count))
        return false;
    const int32_t bytes = count * 4;
    if (m_EnvironmentData == nullptr)
    {
        m_EnvironmentData = static_cast<float*>(KORVA_MALLOC_ALIGNED(kMemGI, static_cast<size_t>(bytes), 16));
        if (m_EnvironmentData == nullptr)
            return false;
        m_EnvironmentDataSize = bytes;
    }
    std::memcpy(m_EnvironmentData, values.data(), static_cast<size_t>(bytes));
    if (m_UpdateManager != nullptr)
    {
        m_UpdateManager->SetEnvironment(GIRuntimeKitGuid(m_EnvironmentGuid), m_EnvironmentResolution, m_EnvironmentData);
        m_UpdateManager->InputChanged();
    }
    // Marks the current surroundings as handled, so the next UpdateEnvironment does not overwrite
    // the supplied data. It stays until the hash changes.
    m_EnvironmentHash = GIRuntimeCurrentEnvironmentHash();
    return true;
}

// ---- output texture sets

GIOutputTextureSet* EnlightenRuntimeManager::FindOutputTextureSet(const Hash128& atlasHash)
{
    auto found = m_OutputTextureSets.find(atlasHash);
    return found != m_OutputTextureSets.end() ? found->second : nullptr;
}

// Returns the address in the atlas texture where the system's texels of this kind begin, creating
// the atlas's texture set and textures as needed. AddSystem calls it once per kind, and the
// systems of one atlas share a set. The result is null when the system has no atlas or the texture
// has no pixels. Bounds are not checked here; AddSystem tests the rectangle first.
void* EnlightenRuntimeManager::GetSystemOutputRegion(const Hash128& systemGuid, AtlasedSystem* system, int kind,
                                                     const EnlightenSceneMapping& mapping)
{
    const EnlightenSystemInformation* info = mapping.FindSystem(systemGuid);
    const EnlightenSystemAtlasInformation* atlas = info != nullptr ? mapping.GetSystemAtlas(info) : nullptr;
    if (atlas == nullptr)
    {
        if (system != nullptr)
            system->outputTextures = nullptr;
        return nullptr;
    }
    // A reference to the map's own slot, so assigning the new set below also stores it in the map.
    GIOutputTextureSet*& set = m_OutputTextureSets[atlas->atlasHash];
    if (set == nullptr)
        set = KORVA_NEW(GIOutputTextureSet, kMemGI)();
    else
        set->refCount.fetch_add(1);

    const int slot = kind == 1 ? 1 : 0;
    const int type = kind == 1 ? kGITextureDirectionality : kGITextureIrradiance;
    if (GIRuntimeTextureFromID(set->textures[slot]) == nullptr)
    {
        Texture2D* texture = BuildSystemTexture(atlas->atlasSize, atlas->atlasSize, type);
        set->textures[slot] = texture != nullptr ? texture->GetInstanceID() : 0;
        // A new texture waits for its first upload and has no valid contents yet, which keeps
        // IsConverged from returning true for now.
        set->dirty[slot] = true;
        set->valid[slot] = false;
    }
    if (kind == 1)
    {
        // Slot 2 holds the image stored with the system's data. It is filled together with
        // directionality, so this happens once for each added system and not a second time for
        // irradiance.
        Texture2D* image = GIRuntimeTextureFromID(set->textures[2]);
        if (image == nullptr)
        {
            image = BuildSystemTexture(atlas->atlasSize, atlas->atlasSize, kGITextureDirectionality);
            set->textures[2] = image != nullptr ? image->GetInstanceID() : 0;
        }
        auto hash = m_GuidToSystemHash.find(systemGuid);
        RadiosityData* data = m_DataStore.FindSystem(hash != m_GuidToSystemHash.end() ? hash->second : Hash128());
        if (image != nullptr && data != nullptr && data->rgbxTexture != nullptr)
        {
            image->UnshareTextureData();
            const GIRGBXTexture& rgb = *data->rgbxTexture;
            const int rowBytes = GetRowBytesFromWidthAndFormat(atlas->atlasSize, image->GetTextureFormat());
            uint8_t* pixels = image->GetSharedTextureData()->GetData();
            // Only the part of the stored image inside the atlas is copied.
            const int width = std::min(rgb.width, atlas->atlasSize - info->atlasOffsetX);
            const int height = std::min(rgb.height, atlas->atlasSize - info->atlasOffsetY);
            // Source and target rows have different lengths, so each row is copied on its own. The
            // last condition ends the loop when the stored image is too short: with a width of 4
            // and 10 texels, rows 0 and 1 are copied and row 2, which would need 12, is not.
            for (int y = 0; pixels != nullptr && y < height && static_cast<size_t>(y + 1) * rgb.width <= rgb.texels.size(); ++y)
                std::memcpy(pixels + static_cast<size_t>(info->atlasOffsetY + y) * rowBytes +
                                static_cast<size_t>(info->atlasOffsetX) * 4,
                            &rgb.texels[static_cast<size_t>(y) * rgb.width], static_cast<size_t>(std::max(0, width)) * 4);
        }
        // The image is complete once copied, so it is marked valid at once and only its upload is
        // still to come.
        set->dirty[2] = true;
        set->valid[2] = true;
    }

    Texture2D* texture = GIRuntimeTextureFromID(set->textures[slot]);
    if (system != nullptr)
        system->outputTextures = set;
    if (texture == nullptr)
        return nullptr;
    // Done before the pixel address is taken, so that the address refers to the data the texture
    // has after this call.
    texture->UnshareTextureData();
    uint8_t* pixels = texture->GetSharedTextureData() != nullptr ? texture->GetSharedTextureData()->GetData() : nullptr;
    if (pixels == nullptr)
        return nullptr;
    const TextureFormat format = texture->GetTextureFormat();
    // Whole rows down plus texels across: with rows of 2048 bytes and 4-byte texels, an offset of
    // (16, 2) gives 2 * 2048 + 16 * 4 = 4160 bytes.
    return pixels + static_cast<size_t>(info->atlasOffsetY) * GetRowBytesFromWidthAndFormat(atlas->atlasSize, format) +
           static_cast<size_t>(info->atlasOffsetX) * GetBytesFromTextureFormat(format);
}

// Goes from radiosity hash to GUID to system to texture set, and answers null when a link is
// missing or the slot is not 0, 1 or 2. Several systems of one atlas get the same texture.
Texture2D* EnlightenRuntimeManager::GetSystemOutputTexture(const Hash128& radiosityHash, int slot)
{
    auto added = m_AddedSystems.find(radiosityHash);
    if (added == m_AddedSystems.end() || slot < 0 || slot > 2)
        return nullptr;
    auto system = m_Systems.find(added->second);
    if (system == m_Systems.end() || system->second->outputTextures == nullptr)
        return nullptr;
    return GIRuntimeTextureFromID(system->second->outputTextures->textures[slot]);
}

// Hashes the texture type and a version counter into the system's hash, so an unchanged result
// means unchanged contents. Albedo and emissive follow m_AlbedoVersion, the solver's outputs and
// the input workspace follow m_OutputVersion, and the other types depend on system and type alone.
// The counters are shared, so a change in one system changes these hashes for all of them.
Hash128 EnlightenRuntimeManager::ComputeGITextureHash(const Hash128& systemHash, int giTextureType) const
{
    uint64_t seeds[2] = {systemHash.u64[0], systemHash.u64[1]};
    const int32_t type = giTextureType;
    SpookyHash::Hash128(&type, sizeof(type), &seeds[0], &seeds[1]);
    if (giTextureType == kGITextureAlbedo || giTextureType == kGITextureEmissive)
        SpookyHash::Hash128(&m_AlbedoVersion, sizeof(m_AlbedoVersion), &seeds[0], &seeds[1]);
    else if (giTextureType == kGITextureIrradiance || giTextureType == kGITextureDirectionality ||
             giTextureType == kGITextureInputWorkspace)
        SpookyHash::Hash128(&m_OutputVersion, sizeof(m_OutputVersion), &seeds[0], &seeds[1]);
    Hash128 result;
    result.u64[0] = seeds[0];
    result.u64[1] = seeds[1];
    return result;
}

// Deletes the textures of a set that nobody uses and clears their IDs, so a second call finds
// nothing to delete. The set itself is not freed here; that is left to the caller, as is taking it
// out of the map.
void EnlightenRuntimeManager::DestroyOutputTextureSet(GIOutputTextureSet* set)
{
    if (set->refCount.load() > 0)
    {
        KORVA_ERROR("Attempting to release atlas texture that is in use. Cannot release texture.");
        return;
    }
    for (int32_t& id : set->textures)
    {
        if (Texture2D* texture = GIRuntimeTextureFromID(id); texture != nullptr)
            DeleteObjectInstance(texture);
        id = 0;
    }
}

void EnlightenRuntimeManager::ReleaseAllOutputTextureSets()
{
    for (auto& [hash, set] : m_OutputTextureSets)
    {
        DestroyOutputTextureSet(set);
        KORVA_DELETE(set, kMemGI);
    }
    m_OutputTextureSets.clear();
}
