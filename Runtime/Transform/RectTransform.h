// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The transform of user-interface objects: besides position, rotation and scale it places a rectangle in the
// parent's rectangle through two anchors (fractions of the parent rectangle), a pivot (a fraction of its own
// rectangle), an anchored position and a size delta. The rect values and the local position are kept
// consistent both ways: writing the values moves the local position, and moving the transform through the
// Transform interface rewrites the anchored position.
//
// Main thread only. Nested rectangle updates (a setter reached from a message its own update sent) are cut
// off by one process-wide depth counter instead of recursing.
#pragma once

#include <cstdint>

#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Transform/Transform.h"

class GenericPropertyBinding;

// Sent to the game object whose rectangle changed size or place, and to the game objects of a subtree whose rect
// transform component is being removed. No parameter.
extern MessageDescriptor kOnRectTransformDimensionsChange;
extern MessageDescriptor kOnRectTransformRemoved;

namespace UI
{
class RectTransform;
}

// What the sprite system tells a rect transform about the sprite renderer of its game object.
struct RectTransformSpriteInfo
{
    bool hasSprite;    // the renderer references a sprite
    Vector2f rectSize; // the sprite's rectangle in pixels
    float pixelsPerUnit;
    Vector2f boundsMin; // minimum corner of the sprite's bounds, in local units
};

// Hooks of the systems above the object model, installed by them at start-up (null removes them).
struct RectTransformHooks
{
    /// False when the game object has no sprite renderer; otherwise fills `outInfo`.
    bool (*getSpriteInfo)(GameObject& gameObject, RectTransformSpriteInfo* outInfo);
    /// Calls the scripts' "SendReapplyDrivenProperties" for the rect transform's managed wrapper.
    void (*reapplyDrivenProperties)(UI::RectTransform& rectTransform);
};

namespace UI
{
class RectTransform : public Transform
{
public:
    /// The binding type under which the animation system routes rect transform curves.
    static constexpr int32_t kAnimationBindingType = 28;

    explicit RectTransform(MemLabelId label);
    ~RectTransform() override;

    const Type* GetType() const override { return TypeOf<RectTransform>(); }
    void TransferVirtual(BinaryWriteTransfer& transfer) override;
    void TransferVirtual(BinaryReadTransfer& transfer) override;
    void TransferVirtual(PPtrRemapTransfer& transfer) override;
    void TransferVirtual(TypeTreeBuildTransfer& transfer) override;
    void TransferVirtual(TypeTreeReadTransfer& transfer) override;
    void AwakeAfterLoad(int32_t awakeMode) override;
    /// Transform's reset, then the rect values' defaults; the rectangle is recomputed on the next read.
    void Reset() override;
    /// Fits the size (and pivot) to the game object's sprite, when it has a sprite renderer.
    void PostReset() override;
    /// Removing the component sends "OnRectTransformRemoved" to the subtree; scripts reapply driven values.
    void Deactivate(DeactivateKind kind) override;
    /// Anchors and pivot to the centre, size delta 100 x 100; the anchored position is kept.
    void ResetRectDefaults() override;

    /// Transform's fields, then "m_AnchorMin", "m_AnchorMax", "m_AnchoredPosition", "m_SizeDelta", "m_Pivot".
    /// After a read the rectangle is recomputed on next use.
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        Transform::Transfer(transfer);
        transfer.Transfer(m_AnchorMin, "m_AnchorMin");
        transfer.Transfer(m_AnchorMax, "m_AnchorMax");
        transfer.Transfer(m_AnchoredPosition, "m_AnchoredPosition");
        transfer.Transfer(m_SizeDelta, "m_SizeDelta");
        transfer.Transfer(m_Pivot, "m_Pivot");
        if constexpr (TransferFunction::IsReading())
            m_RectDirty = 1;
    }

    /// Class start-up: the change systems, the message handler, the animation binding (with the animation
    /// system present).
    static void InitializeClass();
    static void CleanupClass();
    /// Installs the sprite and scripting hooks (null removes them); main thread.
    static void SetHooks(const RectTransformHooks* hooks);
    /// Installs only the scripting hook, keeping the sprite hook; main thread.
    static void SetReapplyDrivenPropertiesHook(void (*hook)(RectTransform& rectTransform));

    // Values.
    /// The rectangle in the transform's own space, brought up to date first.
    const Rectf& GetRect();
    /// The anchored position, after folding in moves made through the Transform interface.
    Vector2f GetAnchoredPosition();
    const Vector2f& GetAnchorMin() const { return m_AnchorMin; }
    const Vector2f& GetAnchorMax() const { return m_AnchorMax; }
    const Vector2f& GetSizeDelta() const { return m_SizeDelta; }
    const Vector2f& GetPivot() const { return m_Pivot; }
    /// Each setter ignores a value within 10 units in the last place of the stored one; otherwise it stores
    /// the value and updates this rectangle and its children's, messaging those whose rectangle changed.
    void SetAnchorMin(const Vector2f& value);
    void SetAnchorMax(const Vector2f& value);
    void SetAnchoredPosition(const Vector2f& value);
    void SetSizeDelta(const Vector2f& value);
    void SetPivot(const Vector2f& value);
    /// Stores the anchored position without any update (a transform replaced by a rect transform).
    void InitAnchoredPosition(const Vector2f& value) { m_AnchoredPosition = value; }

    // Re-parenting with the world pose kept.
    /// The world position and the rectangle's size.
    void SaveRectState(Vector3f* outPosition, Vector2f* outSize);
    /// Adjusts the size delta and anchored position so that the rectangle keeps `size` and the transform its
    /// world `position` under the new parent.
    void RestoreRectState(const Vector3f& position, const Vector2f& size, bool sendMessages);

    /// Folds the frame's moves made through the Transform interface into the anchored positions: the player-loop
    /// step "PostLateUpdate/UpdateRectTransform".
    static void UpdateRectTransforms();
    /// Lets scripts reapply the values they drive, when the scripting system is running.
    void SendReapplyDrivenProperties();

    // Driving-object bookkeeping of the canvas code: nothing is stored.
    void SetDrivingObject(Object*) {}
    void SetDrivenPropertyMask(int32_t) {}
    Object* GetDrivingObject() const { return nullptr; }

    /// Creates the binding of the eleven animatable rect values and hands it to the animation system under
    /// binding type 28; nothing without the animation system or when it exists. Part of class start-up.
    static void CreateAnimationBinding();
    /// Frees the binding; part of class clean-up.
    static void DestroyAnimationBinding();
    /// The animation binding of the rect values, or null without the animation system.
    static GenericPropertyBinding* GetAnimationBinding();

private:
    enum UpdateRectFlags : uint32_t
    {
        kLocalPositionChanged = 1 << 0,
        kRectChanged = 1 << 1,
    };

    void GetAnchorCorners(Vector2f* outMin, Vector2f* outMax);
    Rectf GetRectInParentSpace(const Vector2f& minCorner, const Vector2f& maxCorner) const;
    uint32_t UpdateRect();
    /// Refused (logged, the rect left dirty) when the parent chain loops.
    void UpdateRectAndChildren(bool sendMessages);
    /// The walk below UpdateRectAndChildren, once the chain is known not to loop.
    void UpdateRectAndLinkedChildren(bool sendMessages);
    void ApplyPendingTransformChanges(bool sendMessages);
    void UpdateAnchoredPositionFromLocal(bool sendMessages);
    void SetValue(Vector2f& field, const Vector2f& value);
    static void OnParentHierarchyChanged(const TransformAccess* entries, uint32_t count);

    Rectf m_Rect;
    Vector2f m_AnchorMin;
    Vector2f m_AnchorMax;
    Vector2f m_AnchoredPosition;
    Vector2f m_SizeDelta;
    Vector2f m_Pivot;
    uint8_t m_AnchorsWinOnce;
    uint8_t m_RectDirty;
};
} // namespace UI
