// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The pieces of the "KorvaEngine.CoreModule.dll" loader, one per group of classes, and the shorthands they
// share. Internal to the loader.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <utility>

#include "Platform/Velmir/VelmirMetadata.h"

struct VelmirImage;

namespace KorvaEngine
{
struct CoreModuleClasses;

// Method flags of the registrations.
inline constexpr uint32_t kCoreMethod = kVelmirMethodAttributePublic | kVelmirMethodAttributeHideBySig;
// Operators and property accessors.
inline constexpr uint32_t kCoreSpecialMethod = kCoreMethod | kVelmirMethodAttributeSpecialName;
inline constexpr uint32_t kCoreConstructor = kCoreSpecialMethod | kVelmirMethodAttributeRTSpecialName;
// Overrides of System.Object's Equals, GetHashCode and ToString.
inline constexpr uint32_t kCoreOverride = kCoreMethod | kVelmirMethodAttributeVirtual;
inline constexpr uint32_t kCoreStaticField = kVelmirFieldAttributePrivate | kVelmirFieldAttributeInitOnly;

/// An enumeration class of the module's image with its members (name, value), as the module assemblies declare
/// theirs.
VelmirClass* AddModuleEnum(VelmirImage* image, const char* nameSpace, const char* name,
                           std::initializer_list<std::pair<const char*, int64_t>> members);

/// Engine objects, behaviours and the engine exception.
void RegisterCoreObjectClasses(VelmirImage* image, CoreModuleClasses& classes);
/// Mathf, vectors, rotations and matrices.
void RegisterCoreMathClasses(VelmirImage* image, CoreModuleClasses& classes);
/// Rect, RectOffset, RangeInt, LayerMask, Ray, Plane, Random, Bounds, Color and Color32.
void RegisterCoreGeometryClasses(VelmirImage* image, CoreModuleClasses& classes);
/// Input, Touch, IMECompositionMode and Time; after the math classes.
void RegisterCoreInputClasses(VelmirImage* image, CoreModuleClasses& classes);
/// LogType, ILogHandler, Logger, DebugLogHandler and DebugLog; after the object classes.
void RegisterCoreLoggingClasses(VelmirImage* image, CoreModuleClasses& classes);
/// Space, Transform, Transform.Enumerator and RectTransform; after the object and math classes.
void RegisterCoreTransformClasses(VelmirImage* image, CoreModuleClasses& classes);
/// PlayerPrefs, PlayerPrefsException, PropertyName and KorvaLogWriter.
void RegisterCorePreferenceClasses(VelmirImage* image, CoreModuleClasses& classes);
/// KorvaEngine.Playables: PlayableHandle, PlayableOutputHandle, Playable and PlayableOutput.
void RegisterCorePlayableClasses(VelmirImage* image, CoreModuleClasses& classes);
/// PlayableGraph, PlayableBinding with its output-creation delegate, PlayableAsset and PlayableBehaviour; after
/// the playable handle and game object classes.
void RegisterCorePlayableAssetClasses(VelmirImage* image, CoreModuleClasses& classes);
/// Application, BeforeRenderCallbacks, ClassLibraryInitializer, BootConfigData, Display and Cursor; after the
/// logging and math classes.
void RegisterCoreApplicationClasses(VelmirImage* image, CoreModuleClasses& classes);
/// Screen, TouchScreenKeyboard and the small platform classes; after the geometry classes.
void RegisterCorePlatformClasses(VelmirImage* image, CoreModuleClasses& classes);
/// PlayerConnectionInternal and the KorvaEngine.Networking.PlayerConnection classes; after the object classes.
void RegisterCoreConnectionClasses(VelmirImage* image, CoreModuleClasses& classes);
/// Yield instructions, Coroutine, AsyncOperation, ScriptedYieldInstruction, SetupCoroutine and the coroutine
/// operations of ScriptBehaviour; after the object classes.
void RegisterCoreCoroutineClasses(VelmirImage* image, CoreModuleClasses& classes);
/// GameObject, SendMessageOptions, the members of Component and Behaviour, ScriptableObject.CreateInstance,
/// Scene, LoadSceneMode, SceneManager and Resources; after the object, transform and coroutine classes.
void RegisterCoreGameObjectClasses(VelmirImage* image, CoreModuleClasses& classes);
/// Camera (with its eye enumerations and callback type), CameraClearFlags, DepthTextureMode and SendMouseEvents; after the math,
/// geometry and game object classes.
void RegisterCoreCameraClasses(VelmirImage* image, CoreModuleClasses& classes);
/// Shader, Texture, RenderTexture, Material, SystemInfo and Graphics; after the object classes.
void RegisterCoreRenderingClasses(VelmirImage* image, CoreModuleClasses& classes);
/// Renderer, Light with LightShadows and LightRenderMode, QualitySettings; after the game object classes.
void RegisterCoreSceneRenderingClasses(VelmirImage* image, CoreModuleClasses& classes);
/// The attribute classes of script classes and AttributeHelperEngine; after the object classes.
void RegisterCoreAttributeClasses(VelmirImage* image, CoreModuleClasses& classes);
/// The binding metadata attributes of KorvaEngine.Bindings and BindingsFormat.
void RegisterCoreBindingAttributeClasses(VelmirImage* image);
/// KorvaEngine.Events (listener records, delegate types, calls, call list, events) and the typed scene event
/// fields of SceneManager; after the math and game object classes.
void RegisterCoreEventClasses(VelmirImage* image, CoreModuleClasses& classes);
} // namespace KorvaEngine
