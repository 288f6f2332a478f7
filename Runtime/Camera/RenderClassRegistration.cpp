// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Camera/RenderClassRegistration.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Flare.h"
#include "Runtime/Camera/FlareLayer.h"
#include "Runtime/Camera/GUILayer.h"
#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/Camera/Lighting/LightProbes.h"
#include "Runtime/Camera/Lighting/ReflectionProbe.h"
#include "Runtime/Camera/Lighting/RenderSettings.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/Graphics/CustomRenderTexture.h"
#include "Runtime/Graphics/Renderer.h"

// Hands over to the registration function of each render class in turn, in a fixed order. It keeps
// no state, checks no result and has no guard, so a second call would run the whole list again. A
// class joins the list by adding its own function here.
void RegisterRenderClasses()
{
    RegisterRendererClass();
    RegisterCameraClass();
    RegisterLightClass();
    RegisterFlareClass();
    RegisterFlareLayerClass();
    RegisterGUILayerClasses();
    RegisterLightProbesClass();
    RegisterReflectionProbeClass();
    RegisterRenderSettingsClass();
    RegisterLightmapSettingsClass();
    RegisterCustomRenderTextureClass();
}
