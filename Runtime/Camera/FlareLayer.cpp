// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Camera/FlareLayer.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Flares.h"

namespace
{
// Ties a camera to the flare manager: registering the layer gives its camera a brightness array,
// unregistering drops it, and the render call draws flares if the layer is enabled. The layer
// stores no camera pointer, so each step looks the camera up on the game object and does nothing
// when the camera or the manager is absent.
Camera* FlareLayerCamera(const FlareLayer& layer)
{
    GameObject* object = layer.GetGameObjectPtr();
    return object != nullptr ? static_cast<Camera*>(object->FindComponentOfType(TypeOf<Camera>())) : nullptr;
}
} // namespace

FlareLayer::FlareLayer(MemLabelId label) : Behaviour(label) {}

FlareLayer::~FlareLayer() = default;

void FlareLayer::RegisterWithManagers()
{
    FlareManager* manager = GetFlareManagerPtr();
    if (Camera* camera = FlareLayerCamera(*this); camera != nullptr && manager != nullptr)
        manager->AddCamera(*camera);
}

void FlareLayer::UnregisterFromManagers()
{
    FlareManager* manager = GetFlareManagerPtr();
    if (Camera* camera = FlareLayerCamera(*this); camera != nullptr && manager != nullptr)
        manager->RemoveCamera(*camera);
}

void RegisterFlareLayerClass()
{
    GetTypeRegistry().RegisterType(
        MakeTypeRegistrationRecord<FlareLayer, Behaviour>(kFlareLayerClassID, "FlareLayer", "", "Core", kTypeConcrete));
}

void RenderCameraFlareLayer(Camera& camera, const Matrix4x4f& worldToView)
{
    FlareManager* manager = GetFlareManagerPtr();
    const auto* layer = static_cast<const FlareLayer*>(camera.GetGameObject().FindComponentOfType(TypeOf<FlareLayer>()));
    // RenderFlares takes the camera from the render manager and not from this call, so the camera
    // passed here must be the current one.
    if (manager != nullptr && layer != nullptr && layer->GetEnabled())
        manager->RenderFlares(worldToView);
}
