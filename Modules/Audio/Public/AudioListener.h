// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The component that hears (class 81): its game object's position, velocity and orientation become the kit's
// listener attributes. The audio manager keeps enabled listeners in a list whose last entry is the active one;
// sources measure their distance to it. Main thread.
#pragma once

#include "Modules/Audio/Public/AudioBehaviour.h"
#include "Modules/Audio/Public/AudioExtensionProperties.h"
#include "Runtime/BaseClasses/ListNode.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"

inline constexpr int kAudioListenerClassID = 81;

class AudioListener : public AudioBehaviour
{
public:
    explicit AudioListener(MemLabelId label);
    ~AudioListener() override;

    const Type* GetType() const override { return TypeOf<AudioListener>(); }
    void Update() override;
    void FixedUpdate() override;
    void RegisterWithManagers() override;
    void UnregisterFromManagers() override;
    void TransferVirtual(BinaryWriteTransfer& transfer) override;
    void TransferVirtual(BinaryReadTransfer& transfer) override;
    void TransferVirtual(PPtrRemapTransfer& transfer) override;
    void TransferVirtual(TypeTreeBuildTransfer& transfer) override;
    void TransferVirtual(TypeTreeReadTransfer& transfer) override;
    template <class TransferFunction> void Transfer(TransferFunction& transfer) { Behaviour::Transfer(transfer); }

    /// Position, velocity (from the last position and the frame time) and orientation to the kit's listener 0.
    void UpdateListener();
    const Vector3f& GetPosition() const { return m_LastPosition; }
    const Vector3f& GetVelocity() const { return m_Velocity; }
    const Matrix4x4f& GetWorldToLocalMatrix() const { return m_WorldToLocal; }
    /// The spatializer extension properties scripts read and clear.
    AudioExtensionProperties& GetExtensionProperties() { return m_ExtensionProperties; }
    /// Empties the extension properties.
    void Reset() override;
    /// Inserts the game object's script filters into "FX_IgnoreVol" (a filter a source plays stays with it).
    void ApplyFilters();
    /// Registers the "OnDidAddComponent" handler: a script filter added later joins "FX_IgnoreVol".
    static void InitializeClass();

private:
    Vector3f m_LastPosition = Vector3f::zero;
    Vector3f m_Velocity = Vector3f::zero;
    int m_VelocityUpdateMode = 0; // 0 undetermined, 1 fixed update, 2 frame update
    Matrix4x4f m_WorldToLocal = Matrix4x4f::identity;
    ListNode<AudioListener> m_Node;
    AudioExtensionProperties m_ExtensionProperties;
};
