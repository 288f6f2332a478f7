// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Graphics/Mesh/MeshFilter.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageDescriptor.h"
#include "Runtime/BaseClasses/MessageDispatchTable.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Serialize/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialize/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialize/Transfer/FieldNameConversionRegistry.h"
#include "Runtime/Serialize/Transfer/PPtrRemapTransfer.h"
#include "Runtime/Serialize/Transfer/TypeTreeBuildTransfer.h"
#include "Runtime/Serialize/Transfer/TypeTreeReadTransfer.h"

// Passes a mesh filter's mesh on to the renderer of the same game object, through a function
// pointer that the renderer class installs, so this code never calls the renderer directly.
// Loading, setting a mesh and adding a component all end in AssignMeshToRenderer, which reads the
// stored m_Mesh; destruction passes ID 0 instead. In both cases the renderer is updated before the
// message goes out, so receivers find it already holding the new mesh.
MessageDescriptor kOnMeshFilterChanged("OnMeshFilterChanged", kMessageOptionNone);

namespace
{
MeshFilterRendererAssigner s_RendererAssigner = nullptr;

void HandleDidAddComponent(Component* receiver, int, MessageData&)
{
    // The cast relies on InitializeClass registering this handler for the MeshFilter type. It lets
    // a renderer added after the filter still receive the mesh.
    static_cast<MeshFilter*>(receiver)->AssignMeshToRenderer();
}
} // namespace

void SetMeshFilterRendererAssigner(MeshFilterRendererAssigner assigner)
{
    s_RendererAssigner = assigner;
}

MeshFilterRendererAssigner GetMeshFilterRendererAssigner()
{
    return s_RendererAssigner;
}

void MeshFilter::InitializeClass()
{
    // Data that stores the reference as "m_LodMesh" still loads into the field Transfer names
    // "m_Mesh".
    RegisterFieldNameConversion("MeshFilter", "m_LodMesh", "m_Mesh");
    GetMessageDispatchTable().RegisterCallback(TypeOf<MeshFilter>(), kOnDidAddComponent, &HandleDidAddComponent,
                                               TypeOf<Component>());
}

void MeshFilter::AwakeAfterLoad(int32_t awakeMode)
{
    Component::AwakeAfterLoad(awakeMode);
    AssignMeshToRenderer();
}

void MeshFilter::AssignMeshToRenderer()
{
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr)
        return;
    // Null before MeshRenderer::InitializeClass and after its CleanupClass; the message is sent
    // regardless.
    if (s_RendererAssigner != nullptr)
        s_RendererAssigner(*gameObject, m_Mesh.GetInstanceID());
    MessageData data;
    SendMessageToGameObject(kOnMeshFilterChanged, data);
}

void MeshFilter::OnGameObjectDestroying()
{
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr)
        return;
    // Only the renderer's mesh is cleared; m_Mesh keeps its reference.
    if (s_RendererAssigner != nullptr)
        s_RendererAssigner(*gameObject, 0);
    MessageData data;
    SendMessageToGameObject(kOnMeshFilterChanged, data);
}

Mesh* MeshFilter::GetSharedMesh() const
{
    return ResolveMesh(m_Mesh.GetInstanceID());
}

void MeshFilter::SetSharedMesh(Mesh* mesh)
{
    // Must precede the assignment, which reads the ID back from m_Mesh.
    m_Mesh = mesh;
    AssignMeshToRenderer();
}

void MeshFilter::TransferVirtual(BinaryWriteTransfer& transfer)
{
    Transfer(transfer);
}

void MeshFilter::TransferVirtual(BinaryReadTransfer& transfer)
{
    Transfer(transfer);
}

void MeshFilter::TransferVirtual(PPtrRemapTransfer& transfer)
{
    Transfer(transfer);
}

void MeshFilter::TransferVirtual(TypeTreeBuildTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}

void MeshFilter::TransferVirtual(TypeTreeReadTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}
