// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The flare layer (class ID 124): a camera component without fields. While it is registered its camera has a
// brightness array in the flare manager and draws the lens flares after the scene. Main thread.
#pragma once

#include "Runtime/BaseClasses/Behaviour.h"

class Camera;
class Matrix4x4f;

inline constexpr int kFlareLayerClassID = 124;

class FlareLayer : public Behaviour
{
public:
    explicit FlareLayer(MemLabelId label);
    ~FlareLayer() override;

    const Type* GetType() const override { return TypeOf<FlareLayer>(); }
    /// Adds the game object's camera to the flare manager; nothing without a camera or a manager.
    void RegisterWithManagers() override;
    /// Removes it again.
    void UnregisterFromManagers() override;
};

/// Registers FlareLayer with the type registry. Main thread, before the type registry's numbering.
void RegisterFlareLayerClass();
/// The lens-flare stage's draw for `camera`: the flare manager draws with `worldToView` only when the camera's
/// game object has an enabled FlareLayer.
void RenderCameraFlareLayer(Camera& camera, const Matrix4x4f& worldToView);
