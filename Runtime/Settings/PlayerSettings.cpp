// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Settings/PlayerSettings.h"

#include <algorithm>

#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/BaseClasses/MessageDescriptor.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Serialize/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialize/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialize/Transfer/FieldNameConversionRegistry.h"
#include "Runtime/Serialize/Transfer/PPtrRemapTransfer.h"
#include "Runtime/Serialize/Transfer/SerializeEngineTypes.h"
#include "Runtime/Serialize/Transfer/SerializeMath.h"
#include "Runtime/Serialize/Transfer/TypeTreeBuildTransfer.h"
#include "Runtime/Serialize/Transfer/TypeTreeReadTransfer.h"

// Holds the player's configuration and takes it from defaults to use. The constructor fills in the
// defaults through Reset, a Transfer pass overwrites the fields found in the data,
// CheckConsistency forces a few values into range, and AwakeAfterLoad hands the stack-trace modes
// to the log. InitializeClass has to run before older data is read, because it registers the old
// field names. The three message descriptors for pause, focus and quit are defined here too.
MessageDescriptor kOnApplicationPause("OnApplicationPause", kMessageSendToScripts, TypeOf<NonObjectType::Bool>());
MessageDescriptor kOnApplicationFocus("OnApplicationFocus", kMessageSendToScripts, TypeOf<NonObjectType::Bool>());
MessageDescriptor kOnApplicationQuit("OnApplicationQuit", kMessageSendToScripts);

// Each current name must equal the string that Transfer passes for the field, not the C++
// identifier, as the two can differ where a serialized name holds spaces. With the first row, a
// width stored as defaultWebScreenWidth lands in defaultScreenWidthWeb instead of leaving it at
// 960. The array size is fixed in the header, so a missing row would leave null names for
// InitializeClass to register.
const PlayerSettings::FieldRename PlayerSettings::kFieldRenames[7] = {
    {"defaultWebScreenWidth", "defaultScreenWidthWeb"},
    {"defaultWebScreenHeight", "defaultScreenHeightWeb"},
    {"iPhoneBundleVersion", "bundleVersion"},
    {"enableHWStatistics", "submitAnalytics"},
    {"preloadShaders", "keepLoadedShadersAlive"},
    {"Override IPod Music", "muteOtherAudioSources"},
    {"singlePassStereoRendering", "m_StereoRenderingPath"},
};

void PlayerSettings::InitializeClass()
{
    for (const FieldRename& rename : kFieldRenames)
        RegisterFieldNameConversion("PlayerSettings", rename.oldName, rename.currentName);
}

// The strings and arrays get their memory labels here because Reset only assigns to them or clears
// them. The plain bool and integer members have no initializer of their own and hold no defined
// value until Reset has run.
PlayerSettings::PlayerSettings(MemLabelId label)
    : GlobalGameManager(label), companyName(kMemString), productName(kMemString), m_StackTraceTypes(kMemDynamicArray),
      macAppStoreCategory(kMemString), bundleVersion(kMemString), preloadedAssets(kMemDynamicArray),
      m_ColorGamuts(kMemDynamicArray), cloudProjectId(kMemString), projectName(kMemString), organizationId(kMemString),
      m_SplashScreen(this), m_MobileMTRenderingBaked(false)
{
    // Loading replaces only the fields present in the data, so every field starts at its default.
    Reset();
}

PlayerSettings::~PlayerSettings() = default;

// A new field needs a line here as well as in Transfer; otherwise it starts undefined, and data
// that lacks it leaves it so. The values are written directly and do not pass through
// CheckConsistency.
void PlayerSettings::Reset()
{
    productGUID = GUID();
    AndroidProfiler = false;
    AndroidFilterTouchesWhenObscured = false;
    AndroidEnableSustainedPerformanceMode = false;
    // Index 4 is auto-rotation, which the allowedAutorotate flags below then limit; all four start
    // as true.
    defaultScreenOrientation = 4;
    targetDevice = 2;
    useOnDemandResources = false;
    accelerometerFrequency = 60;
    companyName.clear();
    productName.clear();
    defaultCursor = PPtr<Texture2D>();
    cursorHotspot = Vector2f(0.0f, 0.0f);
    m_SplashScreen.Reset();
    m_HolographicTrackingLossScreen = PPtr<Texture2D>();
    defaultScreenWidth = 1024;
    defaultScreenHeight = 768;
    defaultScreenWidthWeb = 960;
    defaultScreenHeightWeb = 600;
    m_StereoRenderingPath = 0;
    m_ActiveColorSpace = 0;
    m_MTRendering = true;
    // Clearing first matters: resizing alone would keep the existing entries and give the value 1
    // only to new ones.
    m_StackTraceTypes.clear();
    m_StackTraceTypes.resize_initialized(kStackTraceLogTypeCount, 1);
    iosShowActivityIndicatorOnLoading = -1;
    androidShowActivityIndicatorOnLoading = -1;
    iosAppInBackgroundBehavior = 0;
    displayResolutionDialog = 1;
    iosAllowHTTPDownload = true;
    allowedAutorotateToPortrait = true;
    allowedAutorotateToPortraitUpsideDown = true;
    allowedAutorotateToLandscapeRight = true;
    allowedAutorotateToLandscapeLeft = true;
    useOSAutorotation = true;
    use32BitDisplayBuffer = true;
    preserveFramebufferAlpha = false;
    disableDepthAndStencilBuffers = false;
    androidBlitType = 0;
    defaultIsNativeResolution = true;
    macRetinaSupport = true;
    runInBackground = false;
    captureSingleScreen = false;
    muteOtherAudioSources = false;
    prepareIOSForRecording = false;
    forceIOSSpeakersWhenRecording = false;
    deferSystemGesturesMode = 0;
    hideHomeButton = false;
    submitAnalytics = true;
    usePlayerLog = true;
    bakeCollisionMeshes = false;
    forceSingleInstance = false;
    resizableWindow = false;
    macAppStoreCategory = "public.app-category.games";
    gpuSkinning = false;
    graphicsJobs = false;
    xboxPIXTextureCapture = false;
    xboxEnableAvatar = false;
    xboxEnableKinect = false;
    xboxEnableKinectAutoTracking = false;
    xboxEnableFitness = false;
    visibleInBackground = true;
    allowFullscreenSwitch = true;
    graphicsJobMode = 0;
    fullscreenMode = 1;
    xboxSpeechDB = 0;
    xboxEnableHeadOrientation = false;
    xboxEnableGuest = false;
    xboxEnablePIXSampling = false;
    metalFramebufferOnly = false;
    n3dsDisableStereoscopicView = false;
    n3dsEnableSharedListOpt = true;
    n3dsEnableVSync = false;
    xboxOneResolution = 0;
    xboxOneSResolution = 0;
    xboxOneXResolution = 3;
    xboxOneManagedLoggingLevel = 0;
    xboxOneLoggingLevel = 1;
    xboxOneDisableEsram = false;
    xboxOnePresentImmediateThreshold = 0;
    switchQueueCommandMemory = 0;
    videoMemoryForVertexBuffers = 0;
    psp2PowerMode = 0;
    psp2AcquireBGM = true;
    vulkanEnableSetSRGBWrite = false;
    vulkanUseSWCommandBuffers = false;
    // A fresh record brings its in-class defaults, here every ratio supported. vrSettings below is
    // reset the same way, which gives its HoloLens record depth format 1 rather than 0.
    m_SupportedAspectRatios = AspectRatios();
    bundleVersion = "1.0";
    preloadedAssets.clear();
    metroInputSource = 0;
    wsaTransparentSwapchain = false;
    m_HolographicPauseOnTrackingLoss = true;
    xboxOneDisableKinectGpuReservation = false;
    xboxOneEnable7thCore = true;
    isWsaHolographicRemotingEnabled = false;
    vrSettings = VRSettings();
    protectGraphicsMemory = false;
    useHDRDisplay = false;
    // The list must be emptied before the push, or each further Reset would add another 0.
    // Afterwards it holds exactly one gamut.
    m_ColorGamuts.clear();
    m_ColorGamuts.push_back(0);
    targetPixelDensity = 0;
    resolutionScalingMode = 0;
    androidSupportedAspectRatio = 1;
    androidMaxAspectRatio = 2.1f;
    cloudProjectId.clear();
    projectName.clear();
    organizationId.clear();
    cloudEnabled = false;
    enableNativePlatformBackendsForNewInputSystem = false;
    disableOldInputManagerSupport = false;
    // Only reading passes set this flag and the writer leaves it out, so it is cleared here to
    // keep a value from an earlier read from surviving.
    m_MobileMTRenderingBaked = false;
}

// Corrects values in place without logging, so stored data that is out of range loads with the
// nearest accepted value. A colour space of 2 becomes 1, and -1 becomes 0.
void PlayerSettings::CheckConsistency()
{
    m_ActiveColorSpace = std::clamp(m_ActiveColorSpace, 0, 1);
    // The default of 0 from Reset lies below the range, so an object whose data has no density
    // ends up with 30, not 0.
    targetPixelDensity = std::clamp(targetPixelDensity, kMinTargetPixelDensity, kMaxTargetPixelDensity);
    // A list of the right length is left alone. A shorter one keeps its entries and is filled up
    // with 1: two stored modes become those two followed by four ones.
    if (m_StackTraceTypes.size() != kStackTraceLogTypeCount)
        m_StackTraceTypes.resize_initialized(kStackTraceLogTypeCount, 1);
    // The threshold is unsigned, so only an upper limit is needed; 250 becomes 100.
    xboxOnePresentImmediateThreshold = std::min(xboxOnePresentImmediateThreshold, kMaxPresentImmediateThreshold);
}

void PlayerSettings::AwakeAfterLoad(int32_t awakeMode)
{
    GlobalGameManager::AwakeAfterLoad(awakeMode);
    // CheckConsistency has made the list exactly one entry per log type.
    const int count = std::min(static_cast<int>(m_StackTraceTypes.size()), static_cast<int>(kLogTypeCount));
    // The position in the list is the log type, so reordering the entries would give modes to the
    // wrong types. The smaller of the two counts keeps the index inside both the list and the
    // LogType range.
    for (int type = 0; type < count; ++type)
        SetStackTraceLogTypeFor(static_cast<LogType>(type), static_cast<StackTraceLogType>(m_StackTraceTypes[type]));
}

// The indexes match values 0 to 3 of defaultScreenOrientation. Its value 4, auto, is no single
// orientation, so passing it here logs the error and answers false; callers must pass the
// orientation the screen would turn to.
bool PlayerSettings::IsAutorotationAllowed(int orientationIndex) const
{
    switch (orientationIndex)
    {
    case 0:
        return allowedAutorotateToPortrait;
    case 1:
        return allowedAutorotateToPortraitUpsideDown;
    case 2:
        return allowedAutorotateToLandscapeRight;
    case 3:
        return allowedAutorotateToLandscapeLeft;
    default:
        KORVA_ERROR("orientation out of range");
        return false;
    }
}

void PlayerSettings::TransferVirtual(BinaryWriteTransfer& transfer)
{
    Transfer(transfer);
}

void PlayerSettings::TransferVirtual(BinaryReadTransfer& transfer)
{
    Transfer(transfer);
}

void PlayerSettings::TransferVirtual(PPtrRemapTransfer& transfer)
{
    Transfer(transfer);
}

// The type-tree passes go through TransferObjectAsRoot, while the binary and remap passes call
// Transfer directly. All five reach the same template, so field order is changed in one place
// only.
void PlayerSettings::TransferVirtual(TypeTreeBuildTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}

void PlayerSettings::TransferVirtual(TypeTreeReadTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}

// The table entry is dereferenced without a test, so this is only for code that runs after the
// settings are loaded; earlier callers need the pointer form.
PlayerSettings& GetPlayerSettings()
{
    return *static_cast<PlayerSettings*>(GetManagerFromTable(kManagerPlayerSettings));
}

PlayerSettings* GetPlayerSettingsPtr()
{
    return static_cast<PlayerSettings*>(GetManagerFromTable(kManagerPlayerSettings));
}

// Answers -1 while no settings are loaded, which callers can tell apart from 0 for gamma and 1 for
// linear. Testing the result for non-zero would therefore mistake the unloaded state for linear.
int GetActiveColorSpace()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr ? settings->GetActiveColorSpace() : -1;
}
