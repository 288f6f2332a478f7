// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Modules/IMGUI/IMGUIModule.h"

#include "Modules/IMGUI/GUIManager.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/PlayerLoopCallbacks.h"
#include "Runtime/Modules/RuntimeModuleRegistry.h"

namespace
{
GUIManager* s_IMGUIManager = nullptr;

void IMGUISendQueuedEvents()
{
    if (s_IMGUIManager == nullptr)
        return;
    TimeManager* time = GetTimeManagerPtr();
    s_IMGUIManager->SendQueuedEvents(GetGUIEventManager(), time != nullptr ? static_cast<float>(time->GetRealtime()) : 0.0f);
}

void IMGUIRepaintDisplay(int displayIndex)
{
    if (s_IMGUIManager != nullptr)
        s_IMGUIManager->Repaint(displayIndex);
}
} // namespace

void StartIMGUIModule()
{
    if (s_IMGUIManager != nullptr)
        return;
    s_IMGUIManager = KORVA_NEW(GUIManager, kMemManager)();
    PlayerLoopCallbacks& callbacks = PlayerLoopCallbacks::Get();
    callbacks.stepFunctions[kPreUpdateIMGUISendQueuedEvents] = &IMGUISendQueuedEvents;
    callbacks.displayOverlay = &IMGUIRepaintDisplay;
}

void CleanupIMGUIModule()
{
    if (s_IMGUIManager == nullptr)
        return;
    PlayerLoopCallbacks& callbacks = PlayerLoopCallbacks::Get();
    if (callbacks.stepFunctions[kPreUpdateIMGUISendQueuedEvents] == &IMGUISendQueuedEvents)
        callbacks.stepFunctions[kPreUpdateIMGUISendQueuedEvents] = nullptr;
    if (callbacks.displayOverlay == &IMGUIRepaintDisplay)
        callbacks.displayOverlay = nullptr;
    KORVA_DELETE(s_IMGUIManager, kMemManager);
    s_IMGUIManager = nullptr;
}

GUIManager* GetGUIManagerPtr() { return s_IMGUIManager; }

void RegisterIMGUIModule()
{
    RuntimeModule& module = GetStaticRuntimeModule(kRuntimeModuleIMGUI);
    module.initialize = &StartIMGUIModule;
    module.cleanup = &CleanupIMGUIModule;
}
