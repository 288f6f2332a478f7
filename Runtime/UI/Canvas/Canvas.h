// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The canvas (class 223): the component that owns a tree of UI geometry. A canvas is a root canvas (no usable
// canvas above it) or nested in another canvas. The canvas manager lists the root canvases and the nested ones
// that override sorting; every other nested canvas sits in its parent's `childCanvases`, in drawing order. A
// registered canvas is in exactly one of these places; leaving and entering go through UpdateParentCanvas's
// rules. Root canvases of the two screen-space modes drive their own rect transform (CanvasPlacement.cpp).
// Main thread only.
#pragma once

#include <cstdint>

#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/ListNode.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/UI/Canvas/CanvasGeometry.h"
#include "Runtime/UI/Canvas/CanvasRendererData.h"
#include "Runtime/Utilities/DynamicArray.h"

class Camera;
class Material;
class MessageDescriptor;
class Transform;

// Sent by a canvas to its whole transform hierarchy when it joins or leaves its managers, is being destroyed or
// changes override sorting; the group's change message. No parameter.
extern MessageDescriptor kOnCanvasHierarchyChanged;
extern MessageDescriptor kOnCanvasGroupChanged;

namespace UI
{
class RectTransform;
class CanvasBatchIntermediateRenderer;

inline constexpr int kCanvasClassID = 223;

// Render modes, the values of "m_RenderMode".
enum RenderMode : int32_t
{
    kRenderModeScreenSpaceOverlay = 0,
    kRenderModeScreenSpaceCamera = 1,
    kRenderModeWorldSpace = 2,
};

// The canvas's own dirty bits.
enum CanvasDirtyBits : int16_t
{
    kCanvasGeometryDirty = 2,
    kCanvasRenderersDirty = 4,
};

// Floors of the scale factor and reference pixels per unit: the setters' and CheckConsistency's.
inline constexpr float kMinCanvasScaleFactorSet = 0.0001f;
inline constexpr float kMinCanvasScaleFactorConsistent = 0.001f;
// The data of class version 2 or lower had no channel flags: such canvases get texture coordinate 1, normal
// and tangent.
inline constexpr int32_t kCanvasChannelsOfVersion2 = 25;

class Canvas : public Behaviour
{
public:
    static constexpr int kSerializeVersion = 3;

    explicit Canvas(MemLabelId label);
    ~Canvas() override;

    const Type* GetType() const override { return TypeOf<Canvas>(); }
    void CleanupBeforeDestroy() override;
    void AwakeAfterLoad(int32_t awakeMode) override;
    /// Raises the scale factor to 0.001, brings the canvas's place in line with "m_OverrideSorting", re-sorts an
    /// overlay canvas's manager and adds a missing RectTransform.
    void CheckConsistency() override;
    void TransferVirtual(BinaryWriteTransfer& transfer) override;
    void TransferVirtual(BinaryReadTransfer& transfer) override;
    void TransferVirtual(PPtrRemapTransfer& transfer) override;
    void TransferVirtual(TypeTreeBuildTransfer& transfer) override;
    void TransferVirtual(TypeTreeReadTransfer& transfer) override;
    void OnGameObjectDestroying() override;
    void RegisterWithManagers() override;
    void UnregisterFromManagers() override;
    /// Releases the batches (none are built yet by this library) and sets both dirty bits.
    virtual void ReleaseBatchResources();

    /// Behaviour's fields, then the canvas's twelve (version 3): four one-byte bools right after
    /// "m_PlaneDistance", alignment before "m_SortingLayerID".
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    // Tree terms.
    Canvas* GetParentCanvas() const { return m_ParentCanvas; }
    bool IsRootCanvas() const { return m_ParentCanvas == nullptr; }
    Canvas* GetRootCanvas();
    /// The first canvas up the chain that overrides sorting, else the root.
    Canvas* GetSortingCanvas();
    /// The first canvas up the chain that overrides pixel-perfect, else the root.
    Canvas* GetPixelPerfectCanvas();
    const dynamic_array<Canvas*>& GetChildCanvases() const { return m_ChildCanvases; }
    bool IsBeingDestroyed() const { return m_IsBeingDestroyed; }

    // Script-facing operations.
    /// The root's mode; 1 reads as 0 when the root's camera does not resolve.
    int32_t GetRenderMode();
    int32_t GetOwnRenderMode() const { return m_RenderMode; }
    void SetRenderMode(int32_t mode) { m_RenderMode = mode; }
    float GetScaleFactor();
    /// On the root: below 0.0001 becomes 0.0001; NaN and the current value are ignored.
    void SetScaleFactor(float scale);
    float GetReferencePixelsPerUnit();
    void SetReferencePixelsPerUnit(float value);
    bool GetPixelPerfect();
    void SetPixelPerfect(bool value) { m_PixelPerfect = value; }
    int32_t GetRenderOrder();
    bool GetOverrideSorting() const { return m_OverrideSorting; }
    /// Nested canvases only: a changed value moves the canvas between its parent and the manager.
    void SetOverrideSorting(bool value);
    bool GetOverridePixelPerfect() const { return m_OverridePixelPerfect; }
    void SetOverridePixelPerfect(bool value) { m_OverridePixelPerfect = value; }
    int16_t GetSortingOrder();
    /// Ignored for a nested canvas without override; an overlay canvas re-sorts the manager.
    void SetSortingOrder(int16_t order);
    int8_t GetTargetDisplay();
    void SetTargetDisplay(int8_t display) { m_TargetDisplay = display; }
    int32_t GetSortingLayerID();
    /// Ignored for overlay canvases and nested ones without override; an unknown layer becomes 0.
    void SetSortingLayerID(int32_t id);
    int16_t GetSortingLayerValue() const { return m_SortingLayerValue; }
    /// The material of "UI/Default" (made once, hide flags 61, "Default UI Material"); on the error shader when
    /// the shader is missing, null when that is missing too. Main thread.
    static Material* GetDefaultCanvasMaterial();
    /// The same for "UI/DefaultETC1" ("ETC1 Supported UI Material"), cached separately.
    static Material* GetETC1SupportedCanvasMaterial();
    /// Forgets both cached materials (they are engine objects, destroyed with the others); the class clean-up.
    static void ForgetDefaultCanvasMaterials();
    /// The root's camera, resolved; null when it does not resolve.
    Camera* GetWorldCamera();
    void SetWorldCamera(Camera* camera);
    float GetPlaneDistance() const { return m_PlaneDistance; }
    void SetPlaneDistance(float distance) { m_PlaneDistance = distance; }
    float GetSortingBucketNormalizedSize() const { return m_SortingBucketNormalizedSize; }
    int32_t GetAdditionalShaderChannels() const { return m_AdditionalShaderChannelsFlag; }
    void SetAdditionalShaderChannels(int32_t channels) { m_AdditionalShaderChannelsFlag = channels; }
    float GetNestedOrder() const { return m_NestedOrder; }
    void SetNestedOrder(float order) { m_NestedOrder = order; }

    // Tree maintenance.
    /// Finds the nearest qualifying canvas above and moves this canvas there (or to the manager).
    void UpdateParentCanvas();
    /// A nested canvas's override sorting changed: moves it between its parent and the manager.
    void ApplyOverrideSorting();
    void AddChildCanvas(Canvas* child);
    void RemoveChildCanvas(Canvas* child);
    /// The message handler: re-finds the parent while registered.
    void OnCanvasHierarchyChanged();

    // Screen-space placement (CanvasPlacement.cpp).
    /// Sizes, anchors and places a screen-space root canvas; recurses into the child canvases.
    void UpdateCanvasRectTransform(bool placeCameraCanvas);
    /// Moves and turns a screen-space-camera root canvas to the plane distance in front of its camera.
    void PlaceInFrontOfCamera();

    // The renderer registry and the per-frame update.
    CanvasRendererData& GetRendererData() { return m_RendererData; }
    CanvasBatchData& GetBatchData() { return m_BatchData; }
    CanvasGeometryState& GetGeometryState() { return m_Geometry; }
    int16_t GetDirtyBits() const { return m_RendererData.dirtyBits; }
    void SetDirtyBits(int16_t bits) { m_RendererData.dirtyBits = static_cast<int16_t>(m_RendererData.dirtyBits | bits); }
    void ClearDirtyBits(int16_t bits) { m_RendererData.dirtyBits = static_cast<int16_t>(m_RendererData.dirtyBits & ~bits); }
    /// The root canvas's transform world-to-local matrix (identity without a transform).
    Matrix4x4f GetRootWorldToLocal();
    /// Stores GetRootWorldToLocal in the renderer data.
    void StoreRootWorldToLocal();
    /// When this canvas's transform moved, rotated or scaled since the last collection, takes every canvas
    /// transform changed that way and, for each registered canvas on them, stores its root matrix and sets both
    /// dirty bits.
    void RefreshRootMatrices();
    /// Orders `childCanvases` with CompareChildCanvases (stable).
    void SortChildCanvases();
    /// Once per frame from the manager: placement, matrices, renderer collection and synchronisation; then the
    /// same for the child canvases in order.
    void UpdateCanvas(bool updateRectTransform);
    bool IsCombinedBoundsDirty() const { return m_CombinedBoundsDirty; }
    void SetCombinedBoundsDirty(bool dirty) { m_CombinedBoundsDirty = dirty; }
    /// The canvas's own geometry bounds (in root canvas space) joined with its child canvases' combined bounds;
    /// finishes the pending geometry first and caches the result until the bounds are marked dirty again.
    MinMaxAABB GetCombinedBounds();
    /// The batch renderers made from this canvas this frame (they link themselves in).
    List<CanvasBatchIntermediateRenderer>& GetBatchRenderers() { return m_BatchRenderers; }
    /// Tells every batch renderer that the canvas goes away (they release sheets and buffers) and unlinks them.
    void ReleaseBatchRenderers();

    Transform* GetTransformPtr() const;
    RectTransform* GetRectTransformPtr() const;

    /// Re-parented canvases since the last call find their parent canvas again. Main thread.
    static void ProcessParentChanges();
    /// Canvases moved among their siblings since the last call have their parent canvas gather its renderers
    /// again, so that the nested canvases are drawn in their new order. Main thread.
    static void ProcessSiblingChanges();

    /// Registers the message handler and the re-parenting and sibling-order systems and creates the canvas manager; the class's
    /// start-up. Main thread.
    static void InitializeClass();
    /// Destroys the canvas manager and unregisters the systems. Main thread.
    static void CleanupClass();

private:
    void MarkCombinedBoundsDirtyUpwards();
    void SendHierarchyMessage(const MessageDescriptor& message);
    void RefreshSortingLayerValue();

    // Serialized.
    int32_t m_RenderMode;
    PPtr<Camera> m_Camera;
    float m_PlaneDistance;
    bool m_PixelPerfect;
    bool m_ReceivesEvents;
    bool m_OverrideSorting;
    bool m_OverridePixelPerfect;
    float m_SortingBucketNormalizedSize;
    int32_t m_AdditionalShaderChannelsFlag;
    int32_t m_SortingLayerID;
    int16_t m_SortingOrder;
    int8_t m_TargetDisplay;

    // Runtime.
    float m_ScaleFactor;
    float m_ReferencePixelsPerUnit;
    Canvas* m_ParentCanvas;
    dynamic_array<Canvas*> m_ChildCanvases;
    float m_NestedOrder;
    int16_t m_SortingLayerValue;
    float m_CachedPlaneDistance;
    bool m_CachedPixelPerfect;
    bool m_CachedOverrideSorting;
    float m_CachedSortingBucketNormalizedSize;
    bool m_IsBeingDestroyed;
    bool m_CombinedBoundsDirty;
    MinMaxAABB m_CombinedBounds;
    List<CanvasBatchIntermediateRenderer> m_BatchRenderers;
    CanvasRendererData m_RendererData;
    CanvasBatchData m_BatchData;
    CanvasGeometryState m_Geometry;
};

template <class TransferFunction> void Canvas::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    transfer.SetVersion(kSerializeVersion);
    transfer.Transfer(m_RenderMode, "m_RenderMode");
    transfer.Transfer(m_Camera, "m_Camera");
    transfer.Transfer(m_PlaneDistance, "m_PlaneDistance");
    transfer.Transfer(m_PixelPerfect, "m_PixelPerfect");
    transfer.Transfer(m_ReceivesEvents, "m_ReceivesEvents");
    transfer.Transfer(m_OverrideSorting, "m_OverrideSorting");
    transfer.Transfer(m_OverridePixelPerfect, "m_OverridePixelPerfect");
    transfer.Transfer(m_SortingBucketNormalizedSize, "m_SortingBucketNormalizedSize");
    transfer.Transfer(m_AdditionalShaderChannelsFlag, "m_AdditionalShaderChannelsFlag");
    transfer.Align();
    transfer.Transfer(m_SortingLayerID, "m_SortingLayerID", kReferenceFieldMetaFlags);
    transfer.Transfer(m_SortingOrder, "m_SortingOrder", kHiddenMetaFlag);
    transfer.Transfer(m_TargetDisplay, "m_TargetDisplay", kHiddenMetaFlag);
    if constexpr (TransferFunction::IsReading())
    {
        if (transfer.IsVersionAtMost(2))
            m_AdditionalShaderChannelsFlag = kCanvasChannelsOfVersion2;
    }
}
} // namespace UI
