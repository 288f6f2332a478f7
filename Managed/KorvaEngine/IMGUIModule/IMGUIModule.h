// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The managed assembly "KorvaEngine.IMGUIModule.dll": the immediate-mode GUI's script side (GUIEvents.h). Its
// loader opens the core and text rendering modules first.
#pragma once

struct VelmirClass;
struct VelmirImage;

namespace KorvaEngine
{
inline constexpr const char kIMGUIModuleAssembly[] = "KorvaEngine.IMGUIModule.dll";

// The classes of the loaded assembly; all null until it is opened, reset when it is loaded again.
struct IMGUIModuleClasses
{
    VelmirImage* image = nullptr;
    VelmirClass* event = nullptr;
    VelmirClass* guiUtility = nullptr;
    VelmirClass* gui = nullptr;
    VelmirClass* windowCallback = nullptr; // KorvaEngine.GUI/WindowCallback: (int32 id)
    VelmirClass* guiTargetAttribute = nullptr;
    VelmirClass* guiAbortException = nullptr;
    VelmirClass* guiContent = nullptr;
    VelmirClass* guiStyle = nullptr;
    VelmirClass* guiStyleState = nullptr;
    VelmirClass* textSelectionSettings = nullptr;
    VelmirClass* guiSkin = nullptr;
    VelmirClass* textEditor = nullptr;
    VelmirClass* skinChangedHandler = nullptr; // KorvaEngine.GUISkin/SkinChangedHandler: no arguments
    VelmirClass* stylePainter = nullptr;
    VelmirClass* layoutOption = nullptr;
    VelmirClass* layoutOptions = nullptr;
    VelmirClass* guiLayoutEntry = nullptr;
    VelmirClass* guiLayoutGroup = nullptr;
    VelmirClass* guiScrollGroup = nullptr;
    VelmirClass* layoutStateCache = nullptr;
    VelmirClass* guiLayoutUtility = nullptr;
    VelmirClass* processEventHandler = nullptr; // KorvaEngine.GUIUtility/ProcessEventHandler: (int32, IntPtr) -> bool
    VelmirClass* endContainerHandler = nullptr; // KorvaEngine.GUIUtility/EndContainerHandler: (Exception) -> bool
};

/// Makes "KorvaEngine.IMGUIModule.dll" known to the runtime (and the core and text rendering modules with it). Before the root
/// domain starts; later calls do nothing; main thread.
void RegisterIMGUIModuleAssembly();
/// The classes of the loaded assembly; any thread once loaded.
const IMGUIModuleClasses& GetIMGUIModuleClasses();
} // namespace KorvaEngine
