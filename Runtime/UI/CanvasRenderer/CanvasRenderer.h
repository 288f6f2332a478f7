// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The canvas renderer: hands one piece of UI geometry to the canvas it lives under. Scripts give it its mesh,
// materials and colour at run time; the only persistent state is "m_CullTransparentMesh". It never draws by
// itself. Main thread.
#pragma once

#include "Runtime/BaseClasses/Component.h"

namespace UI
{
class Canvas;

// A class ID of our own: no other class claims it.
inline constexpr int kCanvasRendererClassID = 2210;

class CanvasRenderer : public Component
{
public:
    explicit CanvasRenderer(MemLabelId label);
    ~CanvasRenderer() override = default;

    const Type* GetType() const override { return TypeOf<CanvasRenderer>(); }
    void TransferVirtual(BinaryWriteTransfer& transfer) override;
    void TransferVirtual(BinaryReadTransfer& transfer) override;
    void TransferVirtual(PPtrRemapTransfer& transfer) override;
    void TransferVirtual(TypeTreeBuildTransfer& transfer) override;
    void TransferVirtual(TypeTreeReadTransfer& transfer) override;

    /// Component's fields, then "m_CullTransparentMesh" (one byte, no alignment after it).
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        Component::Transfer(transfer);
        transfer.Transfer(m_CullTransparentMesh, "m_CullTransparentMesh", kStoredMetaFlag800000);
    }

    bool GetCullTransparentMesh() const { return m_CullTransparentMesh; }
    void SetCullTransparentMesh(bool cull) { m_CullTransparentMesh = cull; }
    /// The nearest canvas at or above the renderer's game object, or null.
    Canvas* FindCanvas() const;

private:
    bool m_CullTransparentMesh;
};
} // namespace UI
