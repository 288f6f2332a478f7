// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/UI/CanvasGroup/CanvasGroup.h"

#include <algorithm>
#include <cmath>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageDescriptor.h"
#include "Runtime/BaseClasses/MessageDispatchTable.h"
#include "Runtime/Serialize/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialize/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialize/Transfer/PPtrRemapTransfer.h"
#include "Runtime/Serialize/Transfer/TypeTreeBuildTransfer.h"
#include "Runtime/Serialize/Transfer/TypeTreeReadTransfer.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/UI/Canvas/Canvas.h"

namespace
{
// Turns changes of a canvas group into one message down the hierarchy, and answers alpha queries
// by walking up it. A new alpha, a changed transform parent or child list and most loads end in
// NotifyCanvasGroupChanged. The message carries no alpha: a receiver works its own out again
// through AccumulateGroupAlpha, as CanvasRenderer does when it synchronises. Nothing is cached, so
// a query reads the groups as they stand. This handler skips disabled groups because the alpha
// walk skips them too.
void CanvasGroupTransformChangedHandler(Component* receiver, int, MessageData&)
{
    UI::CanvasGroup* group = static_cast<UI::CanvasGroup*>(receiver);
    if (group->GetEnabled())
        group->NotifyCanvasGroupChanged();
}
} // namespace

namespace UI
{
CanvasGroup::CanvasGroup(MemLabelId label)
    : Behaviour(label), m_Alpha(1.0f), m_Interactable(true), m_BlocksRaycasts(true), m_IgnoreParentGroups(false)
{
}

void CanvasGroup::SetAlpha(float alpha)
{
    // NaN has no place in [0, 1]: stored, it would make the branch's geometry NaN and every later value look new.
    if (alpha == m_Alpha || std::isnan(alpha))
        return;
    m_Alpha = std::clamp(alpha, 0.0f, 1.0f);
    if (GetEnabled())
        NotifyCanvasGroupChanged();
}

// Leaves the enabled test to its callers, since RegisterWithManagers and UnregisterFromManagers
// announce the group without one.
void CanvasGroup::NotifyCanvasGroupChanged()
{
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActiveInHierarchy())
        return;
    Transform* transform = static_cast<Transform*>(gameObject->FindComponentOfType(TypeOf<Transform>()));
    if (transform == nullptr)
        return;
    MessageData data;
    transform->SendMessageToHierarchy(kOnCanvasGroupChanged, data);
}

void CanvasGroup::AwakeAfterLoad(int32_t awakeMode)
{
    Behaviour::AwakeAfterLoad(awakeMode);
    // Both bits must be set to stay silent: mode 5 or 7 sends nothing, mode 1 or 4 still notifies.
    if ((awakeMode & 5) != 5)
        NotifyCanvasGroupChanged();
}

void CanvasGroup::CheckConsistency()
{
    Behaviour::CheckConsistency();
    // Stored data holding NaN reads as the default, fully opaque.
    m_Alpha = std::isnan(m_Alpha) ? 1.0f : std::clamp(m_Alpha, 0.0f, 1.0f);
}

void CanvasGroup::TransferVirtual(BinaryWriteTransfer& transfer)
{
    Transfer(transfer);
}

void CanvasGroup::TransferVirtual(BinaryReadTransfer& transfer)
{
    Transfer(transfer);
}

void CanvasGroup::TransferVirtual(PPtrRemapTransfer& transfer)
{
    // The group's own fields are a float and three flags, with no object references to remap, so
    // the base class's are enough.
    Behaviour::TransferVirtual(transfer);
}

void CanvasGroup::TransferVirtual(TypeTreeBuildTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}

void CanvasGroup::TransferVirtual(TypeTreeReadTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}

void CanvasGroup::InitializeClass()
{
    MessageDispatchTable& table = GetMessageDispatchTable();
    table.RegisterCallback(TypeOf<CanvasGroup>(), kOnTransformParentChanged, &CanvasGroupTransformChangedHandler, nullptr);
    table.RegisterCallback(TypeOf<CanvasGroup>(), kOnTransformChildrenChanged, &CanvasGroupTransformChangedHandler, nullptr);
}

// Groups of 0.5 and 0.4 with 0.5 inherited give 0.1. If the 0.4 group ignores its parents, the
// result is 0.2 and the inherited value is not applied.
float AccumulateGroupAlpha(const Transform* from, const Transform* stop, float inherited)
{
    float alpha = 1.0f;
    for (const Transform* t = from; t != nullptr && t != stop; t = t->GetParent())
    {
        const GameObject* gameObject = t->GetGameObjectPtr();
        const CanvasGroup* group =
            gameObject != nullptr ? static_cast<CanvasGroup*>(gameObject->FindComponentOfType(TypeOf<CanvasGroup>())) : nullptr;
        if (group == nullptr || !group->GetEnabled())
            continue;
        alpha *= group->GetAlpha();
        if (group->GetIgnoreParentGroups())
            return alpha;
    }
    return alpha * inherited;
}

float GetGroupAlpha(Canvas& canvas)
{
    Canvas* parent = canvas.GetParentCanvas();
    if (parent == nullptr)
        return AccumulateGroupAlpha(canvas.GetTransformPtr(), nullptr, 1.0f);
    // The parent's transform is left out of this walk because the recursive call starts there;
    // otherwise a group on the parent canvas would be multiplied in twice.
    return AccumulateGroupAlpha(canvas.GetTransformPtr(), parent->GetTransformPtr(), GetGroupAlpha(*parent));
}
} // namespace UI
