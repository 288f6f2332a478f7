// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "Managed/Game/SaveData.h"
#include "Runtime/BaseClasses/DelayedCallManager.h"
#include "Runtime/Resources/ResourceManager.h"
#include "Runtime/Resources/RuntimeInitializeOnLoadManager.h"
#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/Settings/GraphicsSettings.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Tools/DataBuilder/Tests/BuiltPlayerData.h"
#include "Tools/DataBuilder/Tests/DataBuilderTest.h"

// Every manager the builder writes holds the defaults its documentation lists, both as a fresh object and as read
// back from the built "globalgamemanagers" (a binary write and read). The input, physics, time, tag, quality and
// scripting managers have their own read-back tests above; the fields the game sets itself (names, splash screen,
// version, scenes, graphics APIs) are checked there too and left out here.
namespace
{
// Makes the object from its runtime type with kCreateObjectDefault and without an instance ID. The
// cast is unchecked, which holds because the same T names both the type asked for and the type
// returned. T has to be a type CreateByType can make, since callers dereference the result at
// once. The caller owns the object and hands it to DeleteObjectInstance.
template <class T> T* CreateFreshManager()
{
    return static_cast<T*>(Object::CreateByType(TypeOf<T>(), TypeOf<T>(), kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
}

// One table row for a setting that fits an integer. Bools, enums and ints are all widened to
// int64_t, so a single loop can compare fields of different types.
struct PlayerSettingsDefault
{
    // Points at the string literal that #field makes, so it stays valid without a copy and can be
    // printed when the row fails.
    const char* name;
    // A plain function pointer: only a lambda without captures converts to it, so a getter may
    // depend on nothing but its argument.
    int64_t (*get)(const PlayerSettings&);
    int64_t expected;
};
// Builds a row from a member name, so the printed name and the field read can't drift apart:
// (defaultScreenWidth, 1024) gives the text "defaultScreenWidth", a lambda returning
// s.defaultScreenWidth, and 1024. Use it for integer-like fields only. A float would lose its
// fraction in the cast, 2.1 becoming 2, which is why androidMaxAspectRatio is compared on its own
// further down.
#define KORVA_DEFAULT_FIELD(field, value)                                                                                        \
    PlayerSettingsDefault                                                                                                        \
    {                                                                                                                            \
#field, [](const PlayerSettings& s) { return static_cast<int64_t>(s.field); }, static_cast < int64_t>(value)             \
    }

// The written settings differ from the fresh ones in the game's orientations: portrait only.
void ExpectPlayerSettingsDefaults(const PlayerSettings& settings, bool written = false)
{
    // Rebuilt on every call because the two landscape rows depend on `written`: !written expects 1
    // for a fresh object and 0 for the read-back one. A static array would keep the values of the
    // first call and fail the second. The two portrait rows expect true in both passes.
    const PlayerSettingsDefault defaults[] = {
        KORVA_DEFAULT_FIELD(AndroidProfiler, false),
        KORVA_DEFAULT_FIELD(AndroidFilterTouchesWhenObscured, false),
        KORVA_DEFAULT_FIELD(AndroidEnableSustainedPerformanceMode, false),
        KORVA_DEFAULT_FIELD(defaultScreenOrientation, 4),
        KORVA_DEFAULT_FIELD(targetDevice, 2),
        KORVA_DEFAULT_FIELD(useOnDemandResources, false),
        KORVA_DEFAULT_FIELD(accelerometerFrequency, 60),
        KORVA_DEFAULT_FIELD(defaultScreenWidth, 1024),
        KORVA_DEFAULT_FIELD(defaultScreenHeight, 768),
        KORVA_DEFAULT_FIELD(defaultScreenWidthWeb, 960),
        KORVA_DEFAULT_FIELD(defaultScreenHeightWeb, 600),
        KORVA_DEFAULT_FIELD(m_StereoRenderingPath, 0),
        KORVA_DEFAULT_FIELD(m_ActiveColorSpace, 0),
        KORVA_DEFAULT_FIELD(m_MTRendering, true),
        KORVA_DEFAULT_FIELD(iosShowActivityIndicatorOnLoading, -1),
        KORVA_DEFAULT_FIELD(androidShowActivityIndicatorOnLoading, -1),
        KORVA_DEFAULT_FIELD(iosAppInBackgroundBehavior, 0),
        KORVA_DEFAULT_FIELD(displayResolutionDialog, 1),
        KORVA_DEFAULT_FIELD(iosAllowHTTPDownload, true),
        KORVA_DEFAULT_FIELD(allowedAutorotateToPortrait, true),
        KORVA_DEFAULT_FIELD(allowedAutorotateToPortraitUpsideDown, true),
        KORVA_DEFAULT_FIELD(allowedAutorotateToLandscapeRight, !written),
        KORVA_DEFAULT_FIELD(allowedAutorotateToLandscapeLeft, !written),
        KORVA_DEFAULT_FIELD(useOSAutorotation, true),
        KORVA_DEFAULT_FIELD(use32BitDisplayBuffer, true),
        KORVA_DEFAULT_FIELD(preserveFramebufferAlpha, false),
        KORVA_DEFAULT_FIELD(disableDepthAndStencilBuffers, false),
        KORVA_DEFAULT_FIELD(androidBlitType, 0),
        KORVA_DEFAULT_FIELD(defaultIsNativeResolution, true),
        KORVA_DEFAULT_FIELD(macRetinaSupport, true),
        KORVA_DEFAULT_FIELD(runInBackground, false),
        KORVA_DEFAULT_FIELD(captureSingleScreen, false),
        KORVA_DEFAULT_FIELD(muteOtherAudioSources, false),
        KORVA_DEFAULT_FIELD(deferSystemGesturesMode, 0),
        KORVA_DEFAULT_FIELD(hideHomeButton, false),
        KORVA_DEFAULT_FIELD(submitAnalytics, true),
        KORVA_DEFAULT_FIELD(usePlayerLog, true),
        KORVA_DEFAULT_FIELD(bakeCollisionMeshes, false),
        KORVA_DEFAULT_FIELD(forceSingleInstance, false),
        KORVA_DEFAULT_FIELD(resizableWindow, false),
        KORVA_DEFAULT_FIELD(gpuSkinning, false),
        KORVA_DEFAULT_FIELD(graphicsJobs, false),
        KORVA_DEFAULT_FIELD(xboxPIXTextureCapture, false),
        KORVA_DEFAULT_FIELD(xboxEnableAvatar, false),
        KORVA_DEFAULT_FIELD(xboxEnableKinect, false),
        KORVA_DEFAULT_FIELD(xboxEnableKinectAutoTracking, false),
        KORVA_DEFAULT_FIELD(xboxEnableFitness, false),
        KORVA_DEFAULT_FIELD(visibleInBackground, true),
        KORVA_DEFAULT_FIELD(allowFullscreenSwitch, true),
        KORVA_DEFAULT_FIELD(graphicsJobMode, 0),
        KORVA_DEFAULT_FIELD(fullscreenMode, 1),
        KORVA_DEFAULT_FIELD(xboxSpeechDB, 0),
        KORVA_DEFAULT_FIELD(xboxEnableHeadOrientation, false),
        KORVA_DEFAULT_FIELD(xboxEnableGuest, false),
        KORVA_DEFAULT_FIELD(xboxEnablePIXSampling, false),
        KORVA_DEFAULT_FIELD(metalFramebufferOnly, false),
        KORVA_DEFAULT_FIELD(n3dsDisableStereoscopicView, false),
        KORVA_DEFAULT_FIELD(n3dsEnableSharedListOpt, true),
        KORVA_DEFAULT_FIELD(n3dsEnableVSync, false),
        KORVA_DEFAULT_FIELD(xboxOneResolution, 0),
        KORVA_DEFAULT_FIELD(xboxOneSResolution, 0),
        KORVA_DEFAULT_FIELD(xboxOneXResolution, 3),
        KORVA_DEFAULT_FIELD(xboxOneManagedLoggingLevel, 0),
        KORVA_DEFAULT_FIELD(xboxOneLoggingLevel, 1),
        KORVA_DEFAULT_FIELD(xboxOneDisableEsram, false),
        KORVA_DEFAULT_FIELD(xboxOnePresentImmediateThreshold, 0),
        KORVA_DEFAULT_FIELD(switchQueueCommandMemory, 0),
        KORVA_DEFAULT_FIELD(videoMemoryForVertexBuffers, 0),
        KORVA_DEFAULT_FIELD(psp2PowerMode, 0),
        KORVA_DEFAULT_FIELD(psp2AcquireBGM, true),
        KORVA_DEFAULT_FIELD(vulkanEnableSetSRGBWrite, false),
        KORVA_DEFAULT_FIELD(vulkanUseSWCommandBuffers, false),
        KORVA_DEFAULT_FIELD(metroInputSource, 0),
        KORVA_DEFAULT_FIELD(wsaTransparentSwapchain, false),
        KORVA_DEFAULT_FIELD(m_HolographicPauseOnTrackingLoss, true),
        KORVA_DEFAULT_FIELD(xboxOneDisableKinectGpuReservation, false),
        KORVA_DEFAULT_FIELD(xboxOneEnable7thCore, true),
        KORVA_DEFAULT_FIELD(isWsaHolographicRemotingEnabled, false),
        KORVA_DEFAULT_FIELD(protectGraphicsMemory, false),
        KORVA_DEFAULT_FIELD(useHDRDisplay, false),
        KORVA_DEFAULT_FIELD(targetPixelDensity, 0),
        KORVA_DEFAULT_FIELD(resolutionScalingMode, 0),
        KORVA_DEFAULT_FIELD(androidSupportedAspectRatio, 1),
        KORVA_DEFAULT_FIELD(cloudEnabled, false),
        KORVA_DEFAULT_FIELD(enableNativePlatformBackendsForNewInputSystem, false),
        KORVA_DEFAULT_FIELD(disableOldInputManagerSupport, false),
        KORVA_DEFAULT_FIELD(prepareIOSForRecording, false),
        KORVA_DEFAULT_FIELD(forceIOSSpeakersWhenRecording, false),
    };
    // EXPECT rather than ASSERT, so one run reports every field that differs. Each row goes
    // through the same expression, so the streamed name is what tells which setting failed.
    for (const PlayerSettingsDefault& row : defaults)
        EXPECT_EQ(row.get(settings), row.expected) << row.name;
    // The checks from here on cover values that don't fit the integer table, such as strings,
    // vectors, references and containers, or that sit in nested structs.
    EXPECT_EQ(settings.productGUID, GUID());
    EXPECT_EQ(settings.cursorHotspot, Vector2f(0.0f, 0.0f));
    // A reference counts as unset when its instance ID is kInstanceIDNone, so the check needs no
    // texture object to exist.
    EXPECT_EQ(settings.defaultCursor.GetInstanceID(), kInstanceIDNone);
    EXPECT_EQ(settings.m_HolographicTrackingLossScreen.GetInstanceID(), kInstanceIDNone);
    // The loop below passes trivially on an empty container, so this size check is what catches
    // missing entries.
    EXPECT_EQ(settings.m_StackTraceTypes.size(), size_t(PlayerSettings::kStackTraceLogTypeCount));
    for (int32_t mode : settings.m_StackTraceTypes)
        EXPECT_EQ(mode, 1);
    // ASSERT because element 0 is read next, which would be out of range on an empty container. A
    // failure returns from this helper only: the checks below are skipped, while the calling test
    // carries on.
    ASSERT_EQ(settings.m_ColorGamuts.size(), 1u);
    EXPECT_EQ(settings.m_ColorGamuts[0], 0);
    EXPECT_TRUE(settings.preloadedAssets.empty());
    EXPECT_STREQ(settings.bundleVersion.c_str(), "1.0");
    EXPECT_STREQ(settings.macAppStoreCategory.c_str(), "public.app-category.games");
    // 2.1 has no exact binary form, so the comparison allows the few units of rounding that
    // EXPECT_FLOAT_EQ accepts.
    EXPECT_FLOAT_EQ(settings.androidMaxAspectRatio, 2.1f);
    EXPECT_TRUE(settings.cloudProjectId.empty());
    EXPECT_TRUE(settings.projectName.empty());
    EXPECT_TRUE(settings.organizationId.empty());
    const AspectRatios& ratios = settings.m_SupportedAspectRatios;
    // Passes only if all five ratios are enabled. A failure says that at least one is off, not
    // which one.
    EXPECT_TRUE(ratios.aspect4by3 && ratios.aspect5by4 && ratios.aspect16by10 && ratios.aspect16by9 && ratios.others);
    const VRSettings& vr = settings.vrSettings;
    EXPECT_EQ(vr.cardboard.depthFormat, 0);
    EXPECT_FALSE(vr.cardboard.enableTransitionView);
    EXPECT_EQ(vr.daydream.depthFormat, 0);
    // The flags are joined with ||, so EXPECT_FALSE holds only when each of them is off. The
    // oculus check below works the same way.
    EXPECT_FALSE(vr.daydream.useSustainedPerformanceMode || vr.daydream.enableVideoLayer || vr.daydream.useProtectedVideoMemory);
    // The default here is 1, unlike the 0 expected for cardboard and daydream above.
    EXPECT_EQ(vr.hololens.depthFormat, 1);
    EXPECT_FALSE(vr.hololens.depthBufferSharingEnabled);
    EXPECT_FALSE(vr.oculus.sharedDepthBuffer || vr.oculus.dashSupport);
    EXPECT_FALSE(vr.enable360StereoCapture);
}
#undef KORVA_DEFAULT_FIELD

// Takes no `written` flag because these values are the same in both passes. Scenes, graphics APIs
// and the version do differ for a built game, so the test checks them on the fresh object itself.
// A default that the builder starts to change would need a parameter, as in the other helpers.
void ExpectBuildSettingsDefaults(const BuildSettings& settings)
{
    EXPECT_TRUE(settings.GetPreloadedPlugins().empty());
    EXPECT_TRUE(settings.GetEnabledVRDevices().empty());
    EXPECT_TRUE(settings.GetBuildTags().empty());
    EXPECT_EQ(settings.GetBuildGUID(), GUID());
    EXPECT_FALSE(settings.IsEmbedded());
    EXPECT_TRUE(settings.HasShadows());
    EXPECT_TRUE(settings.HasSoftShadows());
    EXPECT_TRUE(settings.HasLocalLightShadows());
    EXPECT_TRUE(settings.IsDynamicBatchingEnabled());
    EXPECT_TRUE(settings.IsDebugBuild());
    EXPECT_TRUE(settings.UsesOnMouseEvents());
    EXPECT_FALSE(settings.HasClusterRendering());
    EXPECT_TRUE(settings.GetRuntimeClassHashes().empty());
    EXPECT_TRUE(settings.GetScriptHashes().empty());
}

// `renderingPath`: 0 in a fresh object; the game's written settings render every tier forward (1) without cascaded
// shadow maps and name the screen-space shadow collector `screenSpaceShadows` (none in a fresh object).
void ExpectGraphicsSettingsDefaults(const GraphicsSettings& settings, int32_t renderingPath,
                                    InstanceID screenSpaceShadows = kInstanceIDNone)
{
    // Each built-in shader type is expected in mode 1, in both passes. The type index is streamed
    // so that a failure names the slot.
    for (int type = 0; type < kBuiltinShaderTypeCount; ++type)
        EXPECT_EQ(settings.GetBuiltinShaderSettings(static_cast<BuiltinShaderType>(type)).m_Mode, 1) << type;
    // The shader reference is compared for this one slot; for the other types the loop above looks
    // at the mode alone.
    EXPECT_EQ(settings.GetBuiltinShaderSettings(kScreenSpaceShadows).m_Shader.GetInstanceID(), screenSpaceShadows);
    EXPECT_TRUE(settings.GetAlwaysIncludedShaders().empty());
    EXPECT_TRUE(settings.GetPreloadedShaders().empty());
    EXPECT_EQ(settings.GetCustomRenderPipeline(), kInstanceIDNone);
    EXPECT_EQ(settings.GetTransparencySortMode(), 0);
    EXPECT_EQ(settings.GetTransparencySortAxis(), Vector3f(0.0f, 0.0f, 1.0f));
    // Each tier has its own copy of the settings, so all of them are checked and the tier index is
    // streamed. Only the rendering path varies between the passes; the other tier values are
    // fixed.
    for (int tier = 0; tier < kGraphicsTierCount; ++tier)
    {
        const TierGraphicsSettings& t = settings.GetTierSettings(tier);
        EXPECT_EQ(t.renderingPath, renderingPath) << tier;
        EXPECT_EQ(t.hdrMode, 0) << tier;
        EXPECT_EQ(t.realtimeGICPUUsage, 0) << tier;
        EXPECT_FALSE(t.useCascadedShadowMaps || t.prefer32BitShadowMaps || t.enableLPPV || t.useHDR) << tier;
    }
    EXPECT_TRUE(settings.GetShaderDefinesPerShaderCompiler().empty());
    EXPECT_FALSE(settings.GetLightsUseLinearIntensity());
    EXPECT_FALSE(settings.GetLightsUseColorTemperature());
}

// The written resource manager lists the game's resources only, the nine characters; a fresh one lists nothing.
void ExpectEmptyLoadManagers(const ResourceManager& resources, const RuntimeInitializeOnLoadManager& onLoad,
                             const DelayedCallManager& delayed, bool written = false)
{
    // A set makes the comparison independent of the order in which the container lists its
    // entries, but it also folds duplicates together.
    std::set<std::string> paths;
    for (const auto& entry : resources.GetContainer())
        paths.insert(entry.first.c_str());
    std::set<std::string> characters;
    // Names are numbered from 0, so nine characters give "characters/jumper0" to
    // "characters/jumper8". The set is built in both passes but is expected only when `written` is
    // true.
    for (int character = 0; character < KorvaGame::kCharacterCount; ++character)
        characters.insert("characters/jumper" + std::to_string(character));
    EXPECT_EQ(paths, written ? characters : std::set<std::string>());
    // Catches duplicates that the set hides: ten entries with one path repeated still give nine
    // distinct paths and pass the line above, but fail here with 10 against 9.
    EXPECT_EQ(resources.GetContainer().size(), written ? characters.size() : 0u);
    // The written manager has one dependent-asset entry per character, so this count grows with
    // the character count too.
    EXPECT_EQ(resources.GetDependentAssets().size(), written ? characters.size() : 0u);
    // The load-time method lists and the delayed calls have to be empty in both passes, so
    // `written` plays no part from here on.
    EXPECT_TRUE(onLoad.GetAssemblyNames().empty());
    EXPECT_TRUE(onLoad.GetNamespaceNames().empty());
    EXPECT_TRUE(onLoad.GetClassInfos().empty());
    EXPECT_TRUE(onLoad.GetClassMethodInfos().empty());
    EXPECT_EQ(delayed.GetRecordCount(), 0u);
}
} // namespace

// Runs the same helpers twice, first on objects made in memory and then on managers loaded from
// the built data. A failure in the first pass points at an object's own defaults; one in the
// second pass alone points at what was written or read.
TEST_F(DataBuilderTest, EveryWrittenManagerHoldsItsDefaultsFreshAndReadBack)
{
    {
        // The helpers report the same source lines in both passes, so this label tells them apart.
        // The enclosing braces end it before the second pass, whose failures then carry "read
        // back" alone.
        SCOPED_TRACE("fresh");
        PlayerSettings* player = CreateFreshManager<PlayerSettings>();
        ExpectPlayerSettingsDefaults(*player);
        // Checked here and not in the shared helper, because the game fills in both names in the
        // written settings.
        EXPECT_TRUE(player->productName.empty());
        EXPECT_TRUE(player->companyName.empty());
        DeleteObjectInstance(player);
        BuildSettings* build = CreateFreshManager<BuildSettings>();
        ExpectBuildSettingsDefaults(*build);
        EXPECT_TRUE(build->GetScenes().empty());
        EXPECT_TRUE(build->GetGraphicsAPIs().empty());
        EXPECT_STREQ(build->GetVersion().c_str(), "1.6.0");
        DeleteObjectInstance(build);
        ResourceManager* resources = CreateFreshManager<ResourceManager>();
        RuntimeInitializeOnLoadManager* onLoad = CreateFreshManager<RuntimeInitializeOnLoadManager>();
        DelayedCallManager* delayed = CreateFreshManager<DelayedCallManager>();
        // The helper takes all three by reference, so they have to be alive together and are
        // deleted only after it returns.
        ExpectEmptyLoadManagers(*resources, *onLoad, *delayed);
        DeleteObjectInstance(resources);
        DeleteObjectInstance(onLoad);
        DeleteObjectInstance(delayed);
        GraphicsSettings* graphics = CreateFreshManager<GraphicsSettings>();
        // Path 0, and the omitted last argument means that no screen-space shadow shader is
        // expected.
        ExpectGraphicsSettingsDefaults(*graphics, 0);
        DeleteObjectInstance(graphics);
    }
    SCOPED_TRACE("read back");
    // Comes before any manager is loaded; if the copy fails, the ASSERT ends the test and none of
    // the loads run.
    ASSERT_TRUE(CopyBuiltPlayerData(m_Bundle));
    // dynamic_cast gives null both for a null result and for an object of another type, so the
    // null check below also covers a wrong type. Unlike the fresh objects, the loaded managers are
    // not deleted here.
    PlayerSettings* player = dynamic_cast<PlayerSettings*>(LoadWrittenManager(kManagerPlayerSettings));
    BuildSettings* build = dynamic_cast<BuildSettings*>(LoadWrittenManager(kManagerBuildSettings));
    ResourceManager* resources = dynamic_cast<ResourceManager*>(LoadWrittenManager(kManagerResource));
    RuntimeInitializeOnLoadManager* onLoad =
        dynamic_cast<RuntimeInitializeOnLoadManager*>(LoadWrittenManager(kManagerRuntimeInitializeOnLoad));
    DelayedCallManager* delayed = dynamic_cast<DelayedCallManager*>(LoadWrittenManager(kManagerDelayedCall));
    // Has to stand before the dereferences that follow. It covers five pointers at once, so a
    // failure doesn't say which of them is null.
    ASSERT_TRUE(player != nullptr && build != nullptr && resources != nullptr && onLoad != nullptr && delayed != nullptr);
    ExpectPlayerSettingsDefaults(*player, true);
    ExpectBuildSettingsDefaults(*build);
    ExpectEmptyLoadManagers(*resources, *onLoad, *delayed, true);
    GraphicsSettings* graphics = dynamic_cast<GraphicsSettings*>(LoadWrittenManager(kManagerGraphicsSettings));
    ASSERT_NE(graphics, nullptr);
    // Instance IDs are handed out at run time, so the expected one can't be a constant. It is
    // looked up from the file name and the local ID 7 within that file, and has to match the ID
    // that the loaded shader reference holds.
    ExpectGraphicsSettingsDefaults(*graphics, 1,
                                   GetPersistentManager()->PathAndLocalIDToInstanceID(kGlobalManagerAssetsFileName, 7));
}
