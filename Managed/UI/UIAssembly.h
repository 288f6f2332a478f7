// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The widget library's script assembly "KorvaUI.dll" (namespace "Korva.UI"): compiled managed code written in C++
// against the scripting runtime. Its loader opens the engine's core, UI and physics modules first, whose classes it
// builds on. Register it before the root domain starts; scenes then name its classes.
#pragma once

struct VelmirClass;
struct VelmirImage;

namespace KorvaUI
{
inline constexpr char kUIAssembly[] = "KorvaUI.dll";
inline constexpr char kUINamespace[] = "Korva.UI";

// The classes of the loaded assembly; all null until it is opened, reset when it is loaded again.
struct UIClasses
{
    VelmirImage* image = nullptr;
    VelmirClass* obsoleteNote = nullptr; // ObsoleteNoteAttribute
    // Containers and tweens.
    VelmirClass* indexedUniqueList = nullptr;
    VelmirClass* objectPool = nullptr;
    VelmirClass* colorTweenMode = nullptr;
    VelmirClass* colorTween = nullptr;
    VelmirClass* floatTween = nullptr;
    VelmirClass* colorTweenEvent = nullptr; // KorvaEvent`1<Color>
    VelmirClass* floatTweenEvent = nullptr; // KorvaEvent`1<float>
    VelmirClass* tweenCoroutine = nullptr;
    VelmirClass* tweenDriver = nullptr;
    // Component base and input source.
    VelmirClass* uiComponentBase = nullptr;
    VelmirClass* inputSource = nullptr;
    // Rebuild and clipping.
    VelmirClass* canvasElement = nullptr;
    VelmirClass* rebuildPass = nullptr;
    VelmirClass* canvasRebuildRegistry = nullptr;
    VelmirClass* clipProvider = nullptr;
    VelmirClass* clipProviderRegistry = nullptr;
    VelmirClass* clipping = nullptr;
    // Event records.
    VelmirClass* navigationDirection = nullptr;
    VelmirClass* pointerButton = nullptr;
    VelmirClass* raycastResult = nullptr;
    VelmirClass* usableEvent = nullptr;
    VelmirClass* uiEvent = nullptr;
    VelmirClass* axisEvent = nullptr;
    VelmirClass* pointerEvent = nullptr;
    // Dispatch.
    VelmirClass* eventHandler = nullptr;
    VelmirClass* handlerKind = nullptr;
    VelmirClass* eventDispatch = nullptr;
    // Event system, raycasters and input modules.
    VelmirClass* eventSystem = nullptr;
    VelmirClass* raycasterBase = nullptr;
    VelmirClass* inputModuleBase = nullptr;
    VelmirClass* pointerInputModuleBase = nullptr;
    VelmirClass* standaloneInputModule = nullptr;
    VelmirClass* touchInputModule = nullptr;
    VelmirClass* pressTransition = nullptr;
    VelmirClass* mouseButtonFrameData = nullptr;
    VelmirClass* buttonRecord = nullptr;
    VelmirClass* mouseSnapshot = nullptr;
    // Event trigger.
    VelmirClass* eventTrigger = nullptr;
    VelmirClass* triggerEntry = nullptr;
    VelmirClass* triggerEventKind = nullptr;
    VelmirClass* triggerCallback = nullptr; // KorvaEvent`1<UiEvent>
    // Physics queries and raycasters.
    VelmirClass* physicsQueryDelegates = nullptr;
    VelmirClass* physicsRaycaster = nullptr;
    VelmirClass* physics2DRaycaster = nullptr;
    // Drawable widgets.
    VelmirClass* vertexHelper = nullptr;
    // Graphics.
    VelmirClass* renderMaterialModifier = nullptr; // IRenderMaterialModifier
    VelmirClass* meshModifier = nullptr;           // IMeshModifier
    VelmirClass* raycastLocationFilter = nullptr;  // IRaycastLocationFilter
    VelmirClass* uiGraphic = nullptr;
    VelmirClass* canvasGraphicRegistry = nullptr;
    // Masking.
    VelmirClass* stencilMaskable = nullptr; // IStencilMaskable
    VelmirClass* rectClippable = nullptr;   // IRectClippable
    VelmirClass* cullStateEvent = nullptr;  // KorvaEvent`1<bool>
    VelmirClass* stencilMaterialEntry = nullptr;
    VelmirClass* stencilMaterialCache = nullptr;
    VelmirClass* maskHierarchyUtility = nullptr;
    VelmirClass* uiObjectUtility = nullptr;
    VelmirClass* mask = nullptr;
    VelmirClass* rectMask2D = nullptr;
    VelmirClass* maskableUiGraphic = nullptr;
    VelmirClass* imageClass = nullptr; // Image
    VelmirClass* imageDrawMode = nullptr;
    VelmirClass* partialFillShape = nullptr;
    VelmirClass* rawImage = nullptr;
    VelmirClass* graphicRaycaster = nullptr;
    VelmirClass* blockerKind = nullptr;
    VelmirClass* selectable = nullptr;
    VelmirClass* navigationMode = nullptr;
    VelmirClass* navigation = nullptr;
    VelmirClass* spriteState = nullptr;
    VelmirClass* button = nullptr;
    VelmirClass* buttonClickEvent = nullptr;
    VelmirClass* buttonSubmitRestore = nullptr;
    VelmirClass* transitionColors = nullptr;
    VelmirClass* transitionTriggers = nullptr;
    // Text and mesh effects.
    VelmirClass* textFontSettings = nullptr;
    VelmirClass* text = nullptr;
    VelmirClass* fontTextureTracker = nullptr;
    VelmirClass* baseMeshEffect = nullptr;
    VelmirClass* shadow = nullptr;
    VelmirClass* outline = nullptr;
    VelmirClass* positionAsUV1 = nullptr;
};

/// Makes "KorvaUI.dll" known to the runtime (and the engine modules it builds on). Before the root domain starts;
/// later calls do nothing; main thread.
void RegisterUIAssembly();
/// The classes of the loaded assembly; main thread once loaded.
const UIClasses& GetUIClasses();
UIClasses& GetUIClassesForLoading();
} // namespace KorvaUI
