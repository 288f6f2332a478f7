// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Modules/ModuleInterfaces.h"

#include "Runtime/Modules/AnimationInterface.h"
#include "Runtime/Modules/VRDevice.h"

namespace
{
// Each slot holds a bare pointer that its setter overwrites. Nothing here creates, deletes or
// locks, so an object must outlive its stay in the slot. The null initialisers are constants, so a
// setter called from another file's dynamic initialiser is not undone later.
IAnimation* s_Animation = nullptr;
SkinMatrixJobFunction s_SkinMatrixJob = nullptr;
IAudio* s_Audio = nullptr;
ICaptureScreenshot* s_CaptureScreenshot = nullptr;
IEnlighten* s_Enlighten = nullptr;
IIMGUI* s_IMGUI = nullptr;
IPhysics* s_Physics = nullptr;
IRaycast* s_Raycast = nullptr;
TextRendering::ITextRendering* s_TextRendering = nullptr;
IUISystem* s_UISystem = nullptr;
void* s_LowLevelNetwork = nullptr;
IVRDevice* s_VRDevice = nullptr;
} // namespace

IAnimation* GetKinoraAnimation()
{
    return s_Animation;
}
// Kept apart from the animation slot: setting or clearing one leaves the other as it was, so a
// caller that needs both tests both.
SkinMatrixJobFunction GetSkinMatrixJob()
{
    return s_SkinMatrixJob;
}
void SetSkinMatrixJob(SkinMatrixJobFunction job)
{
    s_SkinMatrixJob = job;
}
IAudio* GetAudioModule()
{
    return s_Audio;
}
ICaptureScreenshot* GetCaptureScreenshot()
{
    return s_CaptureScreenshot;
}
IEnlighten* GetEnlightenRuntimeManager()
{
    return s_Enlighten;
}
IIMGUI* GetIMGUIModule()
{
    return s_IMGUI;
}
IPhysics* GetPhysicsModule()
{
    return s_Physics;
}
IRaycast* GetRaycastInterface()
{
    return s_Raycast;
}
TextRendering::ITextRendering* GetTextRenderingModule()
{
    return s_TextRendering;
}

// The previous pointer is dropped, not deleted. Storing `a` and then null makes the getter answer
// null while `a` lives on, and its owner still has to release it.
void SetKinoraAnimation(IAnimation* animation)
{
    s_Animation = animation;
}
void SetAudioModule(IAudio* audio)
{
    s_Audio = audio;
}
void SetCaptureScreenshot(ICaptureScreenshot* captureScreenshot)
{
    s_CaptureScreenshot = captureScreenshot;
}
void SetEnlightenRuntimeManager(IEnlighten* enlighten)
{
    s_Enlighten = enlighten;
}
void SetIMGUIModule(IIMGUI* imgui)
{
    s_IMGUI = imgui;
}
void SetPhysicsModule(IPhysics* physics)
{
    s_Physics = physics;
}
void SetRaycastInterface(IRaycast* raycast)
{
    s_Raycast = raycast;
}
void SetTextRenderingModule(TextRendering::ITextRendering* textRendering)
{
    s_TextRendering = textRendering;
}
void SetUISystemInterface(IUISystem* uiSystem)
{
    s_UISystem = uiSystem;
}
void SetLowLevelNetworkInterface(void* network)
{
    s_LowLevelNetwork = network;
}

// No pointer stands behind this getter: the null is a constant, and no setter can change it.
IAssetBundle* GetAssetBundleInterface()
{
    return nullptr;
}
ICloth* GetClothInterface()
{
    return nullptr;
}
IPhysics2D* GetPhysics2DModule()
{
    return nullptr;
}
ITerrain* GetTerrainInterface()
{
    return nullptr;
}
// Unlike the getters around it, this one reads a slot, so its answer changes once SetVRDevice has
// stored a device.
IVRDevice* GetVRDevice()
{
    return s_VRDevice;
}
void SetVRDevice(IVRDevice* device)
{
    s_VRDevice = device;
}
IOcclusionCulling* GetOcclusionCullingInterface()
{
    return nullptr;
}
IPauseListener* GetPauseListenerInterface()
{
    return nullptr;
}
ITimeUpdate* GetTimeUpdateInterface()
{
    return nullptr;
}
IRenderUpdate* GetRenderUpdateInterface()
{
    return nullptr;
}
IPhysicsCallback* GetPhysicsCallbackInterface()
{
    return nullptr;
}
