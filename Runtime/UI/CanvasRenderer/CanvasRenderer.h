// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The canvas renderer: hands one piece of UI geometry to the canvas it lives under. Scripts give it a mesh, up to
// eight materials, textures, a colour, a clip rectangle and culling switches at run time; every change sets bits
// in the renderer's dirty word and queues the renderer in its canvas's dirty set. The canvas update copies the
// changes into the renderer's element(s) (Synchronize). It never draws by itself; the only persistent state is
// "m_CullTransparentMesh". Main thread.
#pragma once

#include <cstdint>

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/UI/Canvas/CanvasRendererData.h"
#include "Runtime/Utilities/DynamicArray.h"

class Mesh;
class Texture;
class SharedMeshData;

namespace UI
{
class Canvas;

// A class ID of our own: no other class claims it.
inline constexpr int kCanvasRendererClassID = 2210;

// Bits of the renderer's dirty word.
enum CanvasRendererDirty : uint16_t
{
    kDirtyWorldBounds = 0x001,
    kDirtyMatrix = 0x002,
    kDirtyLocalBounds = 0x004,
    kDirtyMaterials = 0x008,
    kDirtyClipping = 0x010,
    kDirtyMesh = 0x020,
    kDirtyColor = 0x040,
    kDirtyGroupAlpha = 0x080,
    kDirtyElementIndex = 0x100,
    kDirtyCull = 0x200,
    kDirtySyncWhenInactive = 0x400,
    kDirtyGeometry = 0x800,
};

class CanvasRenderer : public Component
{
public:
    explicit CanvasRenderer(MemLabelId label);
    ~CanvasRenderer() override;

    const Type* GetType() const override { return TypeOf<CanvasRenderer>(); }
    /// Releases both elements, clears the state and leaves the canvas's dirty set.
    void CleanupBeforeDestroy() override;
    /// Registers the transform's interest in moves and sibling order (once), then finds the canvas of a renderer
    /// that no canvas has gathered yet.
    void AwakeAfterLoad(int32_t awakeMode) override;
    /// Withdraws the interest in moves and sibling order; a normal deactivation first takes up the changes still
    /// pending for this transform, so that nothing reaches the renderer while it is inactive.
    void Deactivate(DeactivateKind kind) override;
    void CheckConsistency() override;
    void OnGameObjectDestroying() override;
    void TransferVirtual(BinaryWriteTransfer& transfer) override;
    void TransferVirtual(BinaryReadTransfer& transfer) override;
    void TransferVirtual(PPtrRemapTransfer& transfer) override;
    void TransferVirtual(TypeTreeBuildTransfer& transfer) override;
    void TransferVirtual(TypeTreeReadTransfer& transfer) override;

    /// Component's fields, then "m_CullTransparentMesh" (one byte, no alignment after it).
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        Component::Transfer(transfer);
        transfer.Transfer(m_CullTransparentMesh, "m_CullTransparentMesh", kNotAnimatableMetaFlag);
    }

    // Script-facing state. Setters compare before they mark, except SetColor.
    void SetColor(const ColorRGBAf& color);
    const ColorRGBAf& GetColor() const { return m_Color; }
    /// Takes a reference on the mesh's shared data (null drops it); warns about more than 8 sub-meshes.
    void SetMesh(Mesh* mesh);
    /// A negative count is refused with an error.
    void SetMaterialCount(int32_t count);
    void SetPopMaterialCount(int32_t count);
    int32_t GetMaterialCount() const { return static_cast<int32_t>(m_Materials.size()); }
    int32_t GetPopMaterialCount() const { return static_cast<int32_t>(m_PopMaterials.size()); }
    /// An index outside 0 .. count - 1 logs "Failed setting material. Index is out of bounds." and changes nothing.
    void SetMaterial(Object* material, int32_t index);
    void SetPopMaterial(Object* material, int32_t index);
    /// The material's instance ID at `index`, 0 when out of range.
    int32_t GetMaterialID(int32_t index) const;
    int32_t GetPopMaterialID(int32_t index) const;
    void SetTexture(Texture* texture);
    void SetAlphaTexture(Texture* texture);
    void EnableRectClipping(const Rectf& rect);
    void DisableRectClipping();
    bool GetRectClipping() const { return m_EnableRectClipping; }
    const Rectf& GetClipRect() const { return m_ClipRect; }
    void SetCull(bool cull);
    bool GetCull() const { return m_Cull; }
    bool GetCullTransparentMesh() const { return m_CullTransparentMesh; }
    void SetCullTransparentMesh(bool cull) { m_CullTransparentMesh = cull; }
    void SetHasPopInstruction(bool pop);
    bool HasPopInstruction() const { return m_HasPopInstruction; }
    /// The depth of the main element in its sorting canvas's drawing order, -1 when not gathered.
    int32_t GetAbsoluteDepth() const { return m_MainElement.IsAttached() ? m_MainElement.absoluteDepth : -1; }
    /// Mesh, colour, materials and textures back to none; pop materials, clipping and culling are kept.
    void Clear();

    // Canvas side.
    /// Registers the main (pop false) or pop element with the canvas's data; marks 0xbff.
    void AttachToCanvas(Canvas& canvas, CanvasRendererData& data, bool pop);
    /// Copies the pending changes into the element(s), in the fixed order of the steps.
    void Synchronize();
    /// The message handlers.
    void OnCanvasGroupChanged();
    void OnCanvasHierarchyChanged();
    /// The parent-hierarchy pass for this renderer: finds the canvas again, marks 0x813 on a miss.
    void OnParentChanged();

    Canvas* GetCanvas() const { return m_Canvas; }
    uint16_t GetDirtyFlags() const { return m_DirtyFlags; }
    int32_t GetVertexContribution() const { return m_VertexContribution; }
    int32_t GetIndexContribution() const { return m_IndexContribution; }
    const CanvasElementHandle& GetMainElement() const { return m_MainElement; }
    const CanvasElementHandle& GetPopElement() const { return m_PopElement; }

    /// Moved, re-parented or re-ordered renderers since the last pass: a moved renderer re-synchronises its
    /// placement (and under a pixel-perfect screen-space canvas hears "OnRectTransformDimensionsChange"), a
    /// re-parented one finds its canvas again, a re-ordered one makes its canvas gather again. Main thread.
    static void RunTransformPasses();
    /// Runs the pending transform passes first, then answers whether any of the bits 0x407 is set on this renderer
    /// (it moved or changed since its canvas last synchronised it). Main thread.
    bool HasMoved();

    /// Installs the two message handlers and the three transform systems; the class's start-up. Main thread.
    static void InitializeClass();
    /// Unregisters the transform systems.
    static void CleanupClass();

private:
    void Mark(uint16_t bits);
    void LeaveCanvas();
    void MarkCanvasAncestors(Canvas* canvas);
    /// Finds the canvas above; false when there is neither a canvas nor an attached main element.
    bool FindCanvas();
    void UpdateContribution();
    /// Sets or clears the transform's interest in the move and sibling-order systems.
    void SetTransformInterest(bool interested);
    void SetMaterialIn(dynamic_array<int32_t>& materials, Object* material, int32_t index);
    void SetCountOf(dynamic_array<int32_t>& materials, int32_t count);

    ColorRGBAf m_Color;
    SharedMeshData* m_MeshData; // +1 ref while set, released by SetMesh(null) and the destructor
    MinMaxAABB m_LocalBounds;
    dynamic_array<int32_t> m_Materials;
    dynamic_array<int32_t> m_PopMaterials;
    TextureID m_TextureID;
    TextureID m_AlphaTextureID;
    Vector4f m_TexelSize;
    bool m_AlphaOnlyTexture;
    uint16_t m_DirtyFlags;
    bool m_Cull;
    bool m_CullTransparentMesh;
    bool m_EnableRectClipping;
    Rectf m_ClipRect;
    bool m_HasPopInstruction;
    Canvas* m_Canvas;
    int32_t m_VertexContribution;
    int32_t m_IndexContribution;
    CanvasElementHandle m_MainElement;
    CanvasElementHandle m_PopElement;
    bool m_InTransformSystems; // interest registered in the move and sibling-order systems
};
} // namespace UI
