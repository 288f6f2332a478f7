// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Modules/IMGUI/IMGUIModule.h"

#include "Modules/IMGUI/GUIDeviceRenderer.h"
#include "Modules/IMGUI/GUIManager.h"
#include "Modules/IMGUI/GUIStyleBindings.h"
#include "Modules/IMGUI/GUIStyleResources.h"
#include "Modules/IMGUI/IMGUIScriptGUI.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Modules/ModuleInterfaces.h"
#include "Runtime/Modules/PlayerLoopCallbacks.h"
#include "Runtime/Modules/RuntimeModuleRegistry.h"
#include "Runtime/Utilities/EngineCallbacks.h"

namespace
{
// Owns the GUI manager and the script module and ties them to the player loop, the engine
// callbacks and the style bindings. The queued-events step prunes participants and then has the
// manager dispatch input, while the overlay hook repaints one display per call. Domain unload and
// reload set and clear a flag in the manager's shared state. The manager pointer doubles as the
// running flag: while it is null, the callbacks here do nothing.
GUIManager* s_IMGUIManager = nullptr;
// Holds a reference to the manager, so it is created after the manager and deleted before it.
IMGUIScriptModule* s_IMGUIScriptModule = nullptr;
// The scripts' style drawing goes to the device while the module runs.
GUIDeviceStyleRenderer s_IMGUIDeviceStyleRenderer;

void IMGUISendQueuedEvents()
{
    if (s_IMGUIManager == nullptr)
        return;
    // Pruning comes first so that the dispatch below does not meet participants whose behaviours
    // were destroyed.
    if (s_IMGUIScriptModule != nullptr)
        s_IMGUIScriptModule->PruneParticipants();
    TimeManager* time = GetTimeManagerPtr();
    s_IMGUIManager->SendQueuedEvents(GetGUIEventManager(), time != nullptr ? static_cast<float>(time->GetRealtime()) : 0.0f);
}

void IMGUIRepaintDisplay(int displayIndex)
{
    if (s_IMGUIManager != nullptr)
        s_IMGUIManager->Repaint(displayIndex);
}
// No script runs OnGUI from the start of a scripting domain unload until the domain is back.
void IMGUISuppressForDomainUnload()
{
    if (s_IMGUIManager != nullptr)
        s_IMGUIManager->GetSharedState().guiSuppressed = true;
}

void IMGUIResumeAfterDomainReload()
{
    if (s_IMGUIManager != nullptr)
        s_IMGUIManager->GetSharedState().guiSuppressed = false;
}
} // namespace

void StartIMGUIModule()
{
    // A second start would otherwise leak the first manager and register the domain callbacks
    // twice.
    if (s_IMGUIManager != nullptr)
        return;
    s_IMGUIManager = KORVA_NEW(GUIManager, kMemManager)();
    PlayerLoopCallbacks& callbacks = PlayerLoopCallbacks::Get();
    callbacks.stepFunctions[kPreUpdateIMGUISendQueuedEvents] = &IMGUISendQueuedEvents;
    callbacks.displayOverlay = &IMGUIRepaintDisplay;
    s_IMGUIScriptModule = KORVA_NEW(IMGUIScriptModule, kMemManager)(*s_IMGUIManager);
    SetIMGUIModule(s_IMGUIScriptModule);
    SetGUIStyleBindingsRenderer(&s_IMGUIDeviceStyleRenderer);
    EngineCallbacks::Get().beforeScriptingDomainUnload.Register(&IMGUISuppressForDomainUnload);
    EngineCallbacks::Get().scriptingDomainReloaded.Register(&IMGUIResumeAfterDomainReload);
}

void CleanupIMGUIModule()
{
    if (s_IMGUIManager == nullptr)
        return;
    PlayerLoopCallbacks& callbacks = PlayerLoopCallbacks::Get();
    // Cleared only while it is still this module's function, so a step that someone else has since
    // taken over keeps working. The overlay hook is treated the same way.
    if (callbacks.stepFunctions[kPreUpdateIMGUISendQueuedEvents] == &IMGUISendQueuedEvents)
        callbacks.stepFunctions[kPreUpdateIMGUISendQueuedEvents] = nullptr;
    if (callbacks.displayOverlay == &IMGUIRepaintDisplay)
        callbacks.displayOverlay = nullptr;
    EngineCallbacks::Get().beforeScriptingDomainUnload.Unregister(&IMGUISuppressForDomainUnload);
    EngineCallbacks::Get().scriptingDomainReloaded.Unregister(&IMGUIResumeAfterDomainReload);
    // The script module and the renderer are withdrawn before anything is deleted, so the engine
    // cannot reach a freed module through the published pointer.
    SetIMGUIModule(nullptr);
    SetGUIStyleBindingsRenderer(nullptr);
    ForgetGUIDeviceResources();
    CleanupGUIStyleResources();
    // Must precede the manager's deletion: the script module's destructor clears its hooks and
    // removes its participants through its manager reference.
    KORVA_DELETE(s_IMGUIScriptModule, kMemManager);
    s_IMGUIScriptModule = nullptr;
    KORVA_DELETE(s_IMGUIManager, kMemManager);
    s_IMGUIManager = nullptr;
}

GUIManager* GetGUIManagerPtr()
{
    return s_IMGUIManager;
}

IMGUIScriptModule* GetIMGUIScriptModulePtr()
{
    return s_IMGUIScriptModule;
}

void RegisterIMGUIModule()
{
    // Only stores the two entry points; nothing is created until the engine calls initialize.
    RuntimeModule& module = GetStaticRuntimeModule(kRuntimeModuleIMGUI);
    module.initialize = &StartIMGUIModule;
    module.cleanup = &CleanupIMGUIModule;
}
