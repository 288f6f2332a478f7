// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Classes/Player/AnimatorStateLog.h"

#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/AnimatorOverrideController.h"
#include "Runtime/Animation/Director/Animator.h"
#include "Runtime/Animation/Director/AnimatorControllerPlayable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/BasicString.h"

namespace
{
// The controller that holds the state names: the controller itself, or an override's base.
const AnimatorController* AnimatorStateLogNames(RuntimeAnimatorController* controller)
{
    // A null controller fails both casts and comes back as null, as does an override whose base is
    // not an AnimatorController; WriteFrame then logs the hash instead of a name.
    if (auto* overriding = dynamic_cast<AnimatorOverrideController*>(controller))
        return dynamic_cast<const AnimatorController*>(overriding->GetController());
    return dynamic_cast<const AnimatorController*>(controller);
}
} // namespace

void AnimatorStateLog::WriteFrame(long frame)
{
    if (!m_Enabled)
        return;
    dynamic_array<Object*> animators(kMemTempAlloc);
    // The loop below does no sorting, so the instance-ID order of the log lines rests on this
    // call.
    FindAllObjectsOfType(TypeOf<Animator>(), animators, true);
    for (Object* object : animators)
    {
        auto* animator = static_cast<Animator*>(object);
        AnimatorControllerPlayable* playable = animator->GetControllerPlayable();
        AnimatorStateInfo info;
        // Index 1 asks for the next state during a transition, index 0 for the current one. A
        // skipped Animator keeps its stored hash, so coming back in the same state logs nothing.
        if (playable == nullptr || !playable->IsValid() || !playable->GetStateInfo(0, playable->IsInTransition(0) ? 1 : 0, info))
            continue;
        // An Animator seen for the first time is logged even though its hash was just stored.
        // After that, a stored 7 followed by 7 is skipped, while 7 followed by 9 is logged and
        // stored.
        const auto [entry, added] = m_States.try_emplace(animator->GetInstanceID(), info.nameHash);
        if (!added && entry->second == info.nameHash)
            continue;
        entry->second = info.nameHash;
        const AnimatorController* names = AnimatorStateLogNames(animator->GetRuntimeAnimatorController());
        core::string name = names != nullptr ? names->StringFromID(static_cast<uint32_t>(info.nameHash)) : core::string();
        // The cast to unsigned gives eight plain digits for negative hashes too: -1 prints as
        // ffffffff, 255 as 000000ff.
        if (name.empty())
            name = core::FormatString("%08x", static_cast<uint32_t>(info.nameHash));
        const GameObject* gameObject = animator->GetGameObjectPtr();
        PrintConsole("Korva.Animator: %s enters state %s in frame %ld\n", gameObject != nullptr ? gameObject->GetName() : "",
                     name.c_str(), frame);
    }
}
