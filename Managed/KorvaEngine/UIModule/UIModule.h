// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The managed assembly "KorvaEngine.UIModule.dll": the script canvas API (Canvas.h). Its loader opens the core
// module first, whose classes it builds on.
#pragma once

struct VelmirClass;
struct VelmirImage;

namespace KorvaEngine
{
inline constexpr const char kUIModuleAssembly[] = "KorvaEngine.UIModule.dll";

// The classes of the loaded assembly; all null until it is opened, reset when it is loaded again.
struct UIModuleClasses
{
    VelmirImage* image = nullptr;
    VelmirClass* canvas = nullptr;
    VelmirClass* willRenderCanvasesHandler = nullptr; // KorvaEngine.Canvas/WillRenderCanvasesHandler: no arguments
    VelmirClass* canvasGroup = nullptr;
    VelmirClass* canvasRenderer = nullptr;
    VelmirClass* rectTransformUtility = nullptr;
    VelmirClass* uiSystemProfilerApi = nullptr;
    VelmirClass* sampleType = nullptr; // KorvaEngine.UISystemProfilerApi/SampleType, 32-bit
};

/// Makes "KorvaEngine.UIModule.dll" known to the runtime (and the core module with it). Before the root domain
/// starts; later calls do nothing; main thread.
void RegisterUIModuleAssembly();
/// The classes of the loaded assembly; any thread once loaded.
const UIModuleClasses& GetUIModuleClasses();
} // namespace KorvaEngine
