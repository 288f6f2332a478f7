// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The managed assembly "KorvaEngine.CoreModule.dll": its loader registers the core engine classes with the
// scripting runtime, as ahead-of-time compiled script code would carry them.
#pragma once

struct VelmirClass;
struct VelmirImage;

namespace KorvaEngine
{
inline constexpr const char kCoreModuleAssembly[] = "KorvaEngine.CoreModule.dll";
// The engine API as a whole: the first assembly of the scripting manager's list. It carries no classes of its
// own; a class asked of it is found in the engine assemblies flagged for the fallback search.
inline constexpr const char kEngineFacadeAssembly[] = "KorvaEngine.dll";

// The classes of the loaded assembly; all null until it is opened, reset when the runtime shuts down and the
// assembly is loaded again.
struct CoreModuleClasses
{
    VelmirImage* image = nullptr;
    VelmirClass* korvaException = nullptr;
    VelmirClass* hideFlags = nullptr;
    VelmirClass* object = nullptr;
    VelmirClass* component = nullptr;
    VelmirClass* behaviour = nullptr;
    VelmirClass* scriptBehaviour = nullptr;
    VelmirClass* scriptableObject = nullptr;
    VelmirClass* gameObject = nullptr;
    VelmirClass* sendMessageOptions = nullptr;
    VelmirClass* scene = nullptr;
    VelmirClass* loadSceneMode = nullptr;
    VelmirClass* sceneManager = nullptr;
    VelmirClass* resources = nullptr;
    VelmirClass* singleInstanceComponent = nullptr;
    VelmirClass* requiredComponents = nullptr;
    VelmirClass* runInEditMode = nullptr;
    VelmirClass* imageEffectOpaque = nullptr;
    VelmirClass* imageEffectTransformsToLDR = nullptr;
    VelmirClass* imageEffectAfterScale = nullptr;
    VelmirClass* defaultExecutionOrder = nullptr;
    VelmirClass* componentMenuPath = nullptr;
    VelmirClass* parameterDefaultValue = nullptr;
    VelmirClass* attributeHelperEngine = nullptr;
    VelmirClass* korvaEventBase = nullptr;
    VelmirClass* korvaEvent = nullptr;
    VelmirClass* iSerializationCallbackReceiver = nullptr;
    VelmirClass* mathfInternal = nullptr;
    VelmirClass* mathf = nullptr;
    VelmirClass* vector2 = nullptr;
    VelmirClass* vector3 = nullptr;
    VelmirClass* vector4 = nullptr;
    VelmirClass* quaternion = nullptr;
    VelmirClass* matrix4x4 = nullptr;
    VelmirClass* rect = nullptr;
    VelmirClass* rectOffset = nullptr;
    VelmirClass* sprite = nullptr;
    VelmirClass* spriteAtlas = nullptr;
    VelmirClass* spriteAtlasManager = nullptr;
    VelmirClass* spriteAtlasAction = nullptr;  // SpriteAtlasManager.AtlasAction (atlas)
    VelmirClass* spriteAtlasRequest = nullptr; // SpriteAtlasManager.RequestAtlasCallback (tag, action)
    VelmirClass* spriteData = nullptr;
    VelmirClass* rangeInt = nullptr;
    VelmirClass* layerMask = nullptr;
    VelmirClass* ray = nullptr;
    VelmirClass* plane = nullptr;
    VelmirClass* random = nullptr;
    VelmirClass* bounds = nullptr;
    VelmirClass* color = nullptr;
    VelmirClass* color32 = nullptr;
    VelmirClass* yieldInstruction = nullptr;
    VelmirClass* waitForSeconds = nullptr;
    VelmirClass* waitForFixedUpdate = nullptr;
    VelmirClass* waitForEndOfFrame = nullptr;
    VelmirClass* coroutine = nullptr;
    VelmirClass* asyncOperation = nullptr;
    VelmirClass* scriptedYieldInstruction = nullptr;
    VelmirClass* waitForSecondsRealtime = nullptr;
    VelmirClass* setupCoroutine = nullptr;
    VelmirClass* korvaSynchronizationContext = nullptr;
    VelmirClass* workRequest = nullptr;
    VelmirClass* imeCompositionMode = nullptr;
    VelmirClass* touch = nullptr;
    VelmirClass* input = nullptr;
    VelmirClass* time = nullptr;
    VelmirClass* logType = nullptr;
    VelmirClass* iLogHandler = nullptr;
    VelmirClass* logger = nullptr;
    VelmirClass* debugLogHandler = nullptr;
    VelmirClass* debugLog = nullptr;
    VelmirClass* stackTraceUtility = nullptr;
    VelmirClass* unhandledExceptionHandler = nullptr;
    VelmirClass* space = nullptr;
    VelmirClass* transform = nullptr;
    VelmirClass* transformEnumerator = nullptr;
    VelmirClass* rectTransform = nullptr;
    VelmirClass* reapplyDrivenPropertiesHandler = nullptr; // RectTransform/ReapplyDrivenProperties: (RectTransform)
    VelmirClass* drivenRectProperties = nullptr;
    VelmirClass* drivenRectTransformTracker = nullptr;
    VelmirClass* playerPrefs = nullptr;
    VelmirClass* playerPrefsException = nullptr;
    VelmirClass* propertyName = nullptr;
    VelmirClass* playableHandle = nullptr;
    VelmirClass* playableOutputHandle = nullptr;
    VelmirClass* playable = nullptr;
    VelmirClass* playableOutput = nullptr;
    VelmirClass* playableGraph = nullptr;
    VelmirClass* playableBinding = nullptr;
    VelmirClass* playableBindingCreateOutputMethod = nullptr;
    VelmirClass* playableAsset = nullptr;
    VelmirClass* playableBehaviour = nullptr;
    VelmirClass* korvaLogWriter = nullptr;
    VelmirClass* application = nullptr;
    VelmirClass* applicationLowMemoryCallback = nullptr;
    VelmirClass* applicationLogCallback = nullptr;
    VelmirClass* applicationWantsToQuitCallback = nullptr;
    VelmirClass* beforeRenderCallbacks = nullptr;
    VelmirClass* beforeRenderOrderBlock = nullptr;
    VelmirClass* classLibraryInitializer = nullptr;
    VelmirClass* bootConfigData = nullptr;
    VelmirClass* display = nullptr;
    VelmirClass* cursor = nullptr;
    VelmirClass* screen = nullptr;
    VelmirClass* screenCapture = nullptr;
    VelmirClass* cameraClearFlags = nullptr;
    VelmirClass* depthTextureMode = nullptr;
    VelmirClass* camera = nullptr;
    VelmirClass* shader = nullptr;
    VelmirClass* texture = nullptr;
    VelmirClass* renderTexture = nullptr;
    VelmirClass* material = nullptr;
    VelmirClass* systemInfo = nullptr;
    VelmirClass* graphics = nullptr;
    VelmirClass* gl = nullptr;
    VelmirClass* texture2D = nullptr;
    VelmirClass* cubemap = nullptr;
    VelmirClass* mesh = nullptr;
    VelmirClass* renderer = nullptr;
    VelmirClass* light = nullptr;
    VelmirClass* lightShadows = nullptr;
    VelmirClass* lightRenderMode = nullptr;
    VelmirClass* qualitySettings = nullptr;
    VelmirClass* sortingLayer = nullptr;
    VelmirClass* meshFilter = nullptr;
    VelmirClass* meshRenderer = nullptr;
    VelmirClass* meshTopology = nullptr;
    VelmirClass* meshInternalShaderChannel = nullptr;
    VelmirClass* meshInternalVertexChannelType = nullptr;
    VelmirClass* textureFormat = nullptr;
    VelmirClass* textureWrapMode = nullptr;
    VelmirClass* filterMode = nullptr;
    VelmirClass* graphicsFormat = nullptr;
    VelmirClass* textureCreationFlags = nullptr;
    VelmirClass* formatUsage = nullptr;
    VelmirClass* graphicsFormatUtility = nullptr;
    VelmirClass* texture3D = nullptr;
    VelmirClass* texture2DArray = nullptr;
    VelmirClass* renderTextureDescriptor = nullptr;
    VelmirClass* renderBuffer = nullptr;
    VelmirClass* renderTextureFormat = nullptr;
    VelmirClass* renderTextureReadWrite = nullptr;
    VelmirClass* cubemapFace = nullptr;
    VelmirClass* operatingSystemFamily = nullptr;
    VelmirClass* cameraMonoOrStereoscopicEye = nullptr;
    VelmirClass* cameraStereoscopicEye = nullptr;
    VelmirClass* cameraCallback = nullptr;
    VelmirClass* sendMouseEvents = nullptr;
    VelmirClass* hitInfo = nullptr;
    VelmirClass* cullingGroup = nullptr;
    VelmirClass* computeBuffer = nullptr;
    VelmirClass* computeBufferType = nullptr;
    VelmirClass* gradient = nullptr;
    VelmirClass* keyframe = nullptr;
    VelmirClass* animationCurve = nullptr;
    VelmirClass* commandBuffer = nullptr;
    VelmirClass* supportedRenderingFeatures = nullptr;
    VelmirClass* scriptableRenderContext = nullptr;
    VelmirClass* iPipeline = nullptr;
    VelmirClass* iPipelineAsset = nullptr;
    VelmirClass* renderPipelineManager = nullptr;
    VelmirClass* guiLayer = nullptr;
    VelmirClass* cullingGroupEvent = nullptr;
    VelmirClass* touchScreenKeyboardType = nullptr;
    VelmirClass* touchScreenKeyboardArguments = nullptr;
    VelmirClass* touchScreenKeyboard = nullptr;
    VelmirClass* propertyAttribute = nullptr;
    VelmirClass* rangeAttribute = nullptr;
    VelmirClass* spacingAttribute = nullptr;
    VelmirClass* multiLineTextAttribute = nullptr;
    VelmirClass* hintAttribute = nullptr;
    VelmirClass* requiredComponentAttribute = nullptr;
    VelmirClass* markerAttribute = nullptr;
    VelmirClass* serializeField = nullptr;
    VelmirClass* formerlySerializedAsAttribute = nullptr;
    VelmirClass* apiCompatibilityVersionAttribute = nullptr;
    VelmirClass* typeInferenceHintAttribute = nullptr;
    VelmirClass* localNotification = nullptr;
    VelmirClass* remoteNotification = nullptr;
    VelmirClass* trackedReference = nullptr;
    VelmirClass* objectStack = nullptr;
    VelmirClass* delegateUtility = nullptr;
    VelmirClass* noAllocHelpers = nullptr;
    VelmirClass* unsafeUtility = nullptr;
    VelmirClass* managedStreamHelpers = nullptr;
    VelmirClass* playerEditorConnectionNative = nullptr;
    VelmirClass* playerConnectionInternal = nullptr;
    VelmirClass* messageEventArgs = nullptr;
    VelmirClass* playerConnectionMessageCallback = nullptr;
    VelmirClass* playerConnectionConnectionCallback = nullptr;
    VelmirClass* messageTypeSubscribers = nullptr;
    VelmirClass* playerEditorConnectionEvents = nullptr;
    VelmirClass* playerConnection = nullptr;
    VelmirClass* lowerResBlitTexture = nullptr;
    VelmirClass* preloadData = nullptr;
};

/// Makes "KorvaEngine.CoreModule.dll" and the facade "KorvaEngine.dll" known to the runtime, and adds the base library classes
/// the engine API raises that the runtime does not define itself. Call before the root domain starts; later calls do nothing;
/// main thread.
void RegisterCoreModuleAssembly();
/// Makes a module assembly that builds on the core module known to the runtime: the core module's assemblies first,
/// then `fileName` with its loader. A second call for the same file name does nothing. Call before the root domain
/// starts; main thread.
void RegisterModuleAssemblyOnce(const char* fileName, void (*loader)(VelmirImage* image));
/// The classes of the loaded assembly; any thread once loaded.
const CoreModuleClasses& GetCoreModuleClasses();
} // namespace KorvaEngine
