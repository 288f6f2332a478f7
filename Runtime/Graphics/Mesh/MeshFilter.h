// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// MeshFilter: the component naming the mesh a game object shows. It hands its mesh to the game object's mesh
// renderer (through the assigner the renderer library installs) and tells the components with
// "OnMeshFilterChanged". Main thread.
#pragma once

#include <cstdint>

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/PPtr.h"

class Mesh;
class MessageDescriptor;

inline constexpr int kMeshFilterClassID = 33;

/// Sent to all components of the filter's game object after it assigned (or took away) its mesh; no parameter.
extern MessageDescriptor kOnMeshFilterChanged;

/// Installed by the mesh renderer: gives the game object's mesh renderer, if any, the mesh of `meshInstanceID`
/// (0 takes it away) when its own differs.
using MeshFilterRendererAssigner = void (*)(GameObject& gameObject, int32_t meshInstanceID);
void SetMeshFilterRendererAssigner(MeshFilterRendererAssigner assigner);
MeshFilterRendererAssigner GetMeshFilterRendererAssigner();

class MeshFilter : public Component
{
public:
    explicit MeshFilter(MemLabelId label) : Component(label) {}
    const Type* GetType() const override { return TypeOf<MeshFilter>(); }
    /// The component behaviour, then AssignMeshToRenderer.
    void AwakeAfterLoad(int32_t awakeMode) override;
    /// The renderer loses the mesh; then "OnMeshFilterChanged".
    void OnGameObjectDestroying() override;
    void TransferVirtual(BinaryWriteTransfer& transfer) override;
    void TransferVirtual(BinaryReadTransfer& transfer) override;
    void TransferVirtual(PPtrRemapTransfer& transfer) override;
    void TransferVirtual(TypeTreeBuildTransfer& transfer) override;
    void TransferVirtual(TypeTreeReadTransfer& transfer) override;
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    /// Gives the renderer the mesh (when it differs), then "OnMeshFilterChanged" to all components, even when
    /// nothing changed. Nothing without a game object. Also the handler of "OnDidAddComponent".
    void AssignMeshToRenderer();
    int32_t GetMeshInstanceID() const { return m_Mesh.GetInstanceID(); }
    Mesh* GetSharedMesh() const;
    /// Stores the mesh and assigns it to the renderer.
    void SetSharedMesh(Mesh* mesh);

    static void InitializeClass();

private:
    PPtr<Mesh> m_Mesh;
};

template <class TransferFunction> void MeshFilter::Transfer(TransferFunction& transfer)
{
    Component::Transfer(transfer);
    transfer.Transfer(m_Mesh, "m_Mesh");
}
