// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/UI/CanvasRenderer/CanvasRenderer.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Serialize/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialize/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialize/Transfer/PPtrRemapTransfer.h"
#include "Runtime/Serialize/Transfer/TypeTreeBuildTransfer.h"
#include "Runtime/Serialize/Transfer/TypeTreeReadTransfer.h"
#include "Runtime/UI/Canvas/Canvas.h"

namespace UI
{
CanvasRenderer::CanvasRenderer(MemLabelId label) : Component(label), m_CullTransparentMesh(false) {}

Canvas* CanvasRenderer::FindCanvas() const
{
    const GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr ? static_cast<Canvas*>(gameObject->FindComponentInParents(TypeOf<Canvas>())) : nullptr;
}

void CanvasRenderer::TransferVirtual(BinaryWriteTransfer& transfer)
{
    Transfer(transfer);
}

void CanvasRenderer::TransferVirtual(BinaryReadTransfer& transfer)
{
    Transfer(transfer);
}

void CanvasRenderer::TransferVirtual(PPtrRemapTransfer& transfer)
{
    Transfer(transfer);
}

void CanvasRenderer::TransferVirtual(TypeTreeBuildTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}

void CanvasRenderer::TransferVirtual(TypeTreeReadTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}
} // namespace UI
