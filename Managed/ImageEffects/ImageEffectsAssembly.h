// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The image effects' script assembly "KorvaEngine.ImageEffects.dll": the camera image effects (namespace
// "KorvaEngine.ImageEffects") compiled to C++ over the scripting runtime. Register it before the root domain
// starts; scenes then name its classes. Main thread.
#pragma once

struct VelmirClass;

namespace KorvaEngine::ImageEffects
{
inline constexpr char kImageEffectsAssembly[] = "KorvaEngine.ImageEffects.dll";
inline constexpr char kImageEffectsNamespace[] = "KorvaEngine.ImageEffects";

/// Makes the assembly known to the scripting runtime; later calls do nothing.
void RegisterImageEffectsAssembly();

// The classes of the loaded assembly; null before it is opened.
struct ImageEffectsClasses
{
    VelmirClass* singleShaderEffectBase = nullptr;
    VelmirClass* postProcessEffectBase = nullptr;
    VelmirClass* grayscale = nullptr;
    VelmirClass* sepiaTone = nullptr;
    VelmirClass* twirl = nullptr;
    VelmirClass* vortex = nullptr;
    VelmirClass* colorCorrectionRamp = nullptr;
    VelmirClass* bloomOptimized = nullptr;
    VelmirClass* blurOptimized = nullptr;
    VelmirClass* coneTapBlur = nullptr;
    VelmirClass* antialiasing = nullptr;
    VelmirClass* quadDrawingHelper = nullptr;
    VelmirClass* contrastEnhance = nullptr;
    VelmirClass* contrastStretch = nullptr;
    VelmirClass* creaseShading = nullptr;
    VelmirClass* fisheye = nullptr;
    VelmirClass* screenOverlay = nullptr;
    VelmirClass* edgeDetection = nullptr;
    VelmirClass* tiltShift = nullptr;
    VelmirClass* vignette = nullptr;
    VelmirClass* motionBlur = nullptr;
    VelmirClass* noiseAndGrain = nullptr;
    VelmirClass* noiseAndScratches = nullptr;
    VelmirClass* colorCorrectionLookup = nullptr;
    VelmirClass* colorCorrectionCurves = nullptr;
    VelmirClass* ambientObscurance = nullptr;
    VelmirClass* ambientOcclusion = nullptr;
    VelmirClass* globalFog = nullptr;
    VelmirClass* tonemapping = nullptr;
    VelmirClass* cameraMotionBlur = nullptr;
    VelmirClass* depthOfField = nullptr;
    VelmirClass* depthOfFieldDeprecated = nullptr;
};
const ImageEffectsClasses& GetImageEffectsClasses();
} // namespace KorvaEngine::ImageEffects
