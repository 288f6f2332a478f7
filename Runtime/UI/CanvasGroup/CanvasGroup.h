// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The canvas group (class 225): fades, locks or hides from pointer events a whole branch of the UI hierarchy.
// The engine keeps the alpha in [0, 1], tells the branch when anything that affects it changed, and multiplies
// the alphas of the groups between a renderer and its canvas and between a canvas and its parent canvas. The
// two flags are only stored; the widget library reads them. Main thread.
#pragma once

#include "Runtime/BaseClasses/Behaviour.h"

class Transform;

namespace UI
{
class Canvas;

inline constexpr int kCanvasGroupClassID = 225;

class CanvasGroup : public Behaviour
{
public:
    explicit CanvasGroup(MemLabelId label);
    ~CanvasGroup() override = default;

    const Type* GetType() const override { return TypeOf<CanvasGroup>(); }
    /// Notifies the branch unless the object was just created or cloned (mode bits 1 and 4 both set).
    void AwakeAfterLoad(int32_t awakeMode) override;
    /// Clamps the alpha to [0, 1].
    void CheckConsistency() override;
    void TransferVirtual(BinaryWriteTransfer& transfer) override;
    void TransferVirtual(BinaryReadTransfer& transfer) override;
    void TransferVirtual(PPtrRemapTransfer& transfer) override;
    void TransferVirtual(TypeTreeBuildTransfer& transfer) override;
    void TransferVirtual(TypeTreeReadTransfer& transfer) override;
    void RegisterWithManagers() override { NotifyCanvasGroupChanged(); }
    void UnregisterFromManagers() override { NotifyCanvasGroupChanged(); }

    /// Behaviour's fields, "m_Alpha", the three flags (one byte each), alignment.
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        Behaviour::Transfer(transfer);
        transfer.Transfer(m_Alpha, "m_Alpha");
        transfer.Transfer(m_Interactable, "m_Interactable");
        transfer.Transfer(m_BlocksRaycasts, "m_BlocksRaycasts");
        transfer.Transfer(m_IgnoreParentGroups, "m_IgnoreParentGroups");
        transfer.Align();
    }

    float GetAlpha() const { return m_Alpha; }
    /// The current value is ignored; else clamped, stored and, while enabled, announced to the branch.
    void SetAlpha(float alpha);
    bool GetInteractable() const { return m_Interactable; }
    bool GetBlocksRaycasts() const { return m_BlocksRaycasts; }
    bool GetIgnoreParentGroups() const { return m_IgnoreParentGroups; }
    void SetIgnoreParentGroups(bool ignore) { m_IgnoreParentGroups = ignore; }

    /// Sends "OnCanvasGroupChanged" to the game object's hierarchy when it is active.
    void NotifyCanvasGroupChanged();

    /// Registers the two transform message handlers; the class's start-up. Main thread.
    static void InitializeClass();

private:
    float m_Alpha;
    bool m_Interactable;
    bool m_BlocksRaycasts;
    bool m_IgnoreParentGroups;
};

/// The product of the enabled groups from `from` up to, not including, `stop`, times `inherited`; an ignoring
/// group ends the walk and drops `inherited`. Only the first group of each game object counts.
float AccumulateGroupAlpha(const Transform* from, const Transform* stop, float inherited);
/// The alpha of a canvas's geometry: the groups up to the parent canvas times the parent's alpha.
float GetGroupAlpha(Canvas& canvas);
} // namespace UI
