// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The slots through which one module reaches another. A slot is null until the owning module's initialise
// callback stores its implementation, and null again after its clean-up; callers test for null and skip
// their optional work. Getters are plain reads of pointers written during start-up and clean-up.
#pragma once

class IAnimation;
class IAudio;
class ICaptureScreenshot;
class IEnlighten;
class IIMGUI;
class IPhysics;
class IRaycast;
class IUISystem;
class IAssetBundle;
class ICloth;
class IPhysics2D;
class ITerrain;
class IVRDevice;
class IOcclusionCulling;
class IPauseListener;
class ITimeUpdate;
class IRenderUpdate;
class IPhysicsCallback;
namespace TextRendering
{
class ITextRendering;
}

IAnimation* GetKinoraAnimation();
IAudio* GetAudioModule();
ICaptureScreenshot* GetCaptureScreenshot();
IEnlighten* GetEnlightenRuntimeManager();
IIMGUI* GetIMGUIModule();
IPhysics* GetPhysicsModule();
IRaycast* GetRaycastInterface();
TextRendering::ITextRendering* GetTextRenderingModule();

// Setters: module code only.
void SetKinoraAnimation(IAnimation* animation);
void SetAudioModule(IAudio* audio);
void SetCaptureScreenshot(ICaptureScreenshot* captureScreenshot);
void SetEnlightenRuntimeManager(IEnlighten* enlighten);
void SetIMGUIModule(IIMGUI* imgui);
void SetPhysicsModule(IPhysics* physics);
void SetRaycastInterface(IRaycast* raycast);
void SetTextRenderingModule(TextRendering::ITextRendering* textRendering);
/// Stored by the canvas manager's set-up; nothing reads it back.
void SetUISystemInterface(IUISystem* uiSystem);
/// Stored by the low-level network manager's set-up; nothing reads it back.
void SetLowLevelNetworkInterface(void* network);

// Slots that no module of the player fills: these answer null (the VR device's setter is in VRDevice.h, for
// test stand-ins).
IAssetBundle* GetAssetBundleInterface();
ICloth* GetClothInterface();
IPhysics2D* GetPhysics2DModule();
ITerrain* GetTerrainInterface();
IVRDevice* GetVRDevice();
/// Always null: scene and shadow-caster culling must test it and treat nothing as occluded.
IOcclusionCulling* GetOcclusionCullingInterface();
IPauseListener* GetPauseListenerInterface();
ITimeUpdate* GetTimeUpdateInterface();
IRenderUpdate* GetRenderUpdateInterface();
IPhysicsCallback* GetPhysicsCallbackInterface();
