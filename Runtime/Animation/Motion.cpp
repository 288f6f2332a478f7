// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Animation/Motion.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/AnimatorOverrideController.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/ConstraintComponents.h"
#include "Runtime/BaseClasses/TypeRegistry.h"

// Carries change messages along user lists and registers the module's classes. A controller keeps
// two lists: its users receive the messages it sends, while its dependencies are what
// RefreshClipUsers links to the user list of each loaded clip, so a message sent by a clip arrives
// at the controller. Both cleanup methods drop their links before the base cleanup runs.
MessageDescriptor kDidModifyMotion("OnDidModifyMotion", kMessageOptionNone);
MessageDescriptor kDidDeleteMotion("OnDidDeleteMotion", kMessageOptionNone);
MessageDescriptor kDidModifyAnimatorController("OnDidModifyAnimatorController", kMessageOptionNone);
MessageDescriptor kDidModifyOverrideClip("OnDidModifyOverrideClip", kMessageOptionNone);

namespace
{
void MotionSendToUsers(UserList& users, const MessageDescriptor& message)
{
    MessageData data;
    users.SendMessage(message, data);
}
} // namespace

Motion::Motion(MemLabelId label) : NamedObject(label), m_Users(this) {}

Motion::~Motion() = default;

// Unlike the controller's cleanup, this sends no message. A subclass that wants its users told has
// to notify them before calling it, because the list is empty afterwards.
void Motion::CleanupBeforeDestroy()
{
    m_Users.Clear();
    NamedObject::CleanupBeforeDestroy();
}

void Motion::NotifyUsers(const MessageDescriptor& message)
{
    MotionSendToUsers(m_Users, message);
}

RuntimeAnimatorController::RuntimeAnimatorController(MemLabelId label) : NamedObject(label), m_Users(this), m_Dependencies(this)
{
}

RuntimeAnimatorController::~RuntimeAnimatorController() = default;

void RuntimeAnimatorController::CleanupBeforeDestroy()
{
    // Animators drop their controller state while the links still lead to them.
    NotifyUsers(kDidModifyAnimatorController);
    m_Dependencies.Clear();
    m_Users.Clear();
    NamedObject::CleanupBeforeDestroy();
}

void RuntimeAnimatorController::NotifyUsers(const MessageDescriptor& message)
{
    MotionSendToUsers(m_Users, message);
}

void RuntimeAnimatorController::RefreshClipUsers()
{
    // The old links go first, so a clip that left the controller stops notifying it. References
    // that resolve to no clip are skipped, so a clip loaded later is linked only when this runs
    // again.
    const dynamic_array<PPtr<AnimationClip>> clips = CopyAnimationClips();
    m_Dependencies.Clear();
    m_Dependencies.Reserve(clips.size());
    for (const PPtr<AnimationClip>& reference : clips)
        if (AnimationClip* clip = reference)
            clip->AddUser(m_Dependencies);
}

void RegisterAnimationClasses()
{
    TypeRegistry& registry = GetTypeRegistry();
    registry.RegisterType(
        MakeTypeRegistrationRecord<Motion, NamedObject>(kMotionClassID, "Motion", "", "Animation", kTypeAbstract));
    registry.RegisterType(MakeTypeRegistrationRecord<RuntimeAnimatorController, NamedObject>(
        kRuntimeAnimatorControllerClassID, "RuntimeAnimatorController", "", "Animation", kTypeAbstract));
    // Kept in a local because initializeClass has to be set before the record is handed to the
    // registry.
    TypeRegistrationRecord clip =
        MakeTypeRegistrationRecord<AnimationClip, Motion>(kAnimationClipClassID, "AnimationClip", "", "Animation", kTypeConcrete);
    clip.initializeClass = &AnimationClip::InitializeClass;
    registry.RegisterType(clip);
    RegisterAnimatorControllerClass();
    RegisterAnimatorOverrideControllerClass();
    RegisterConstraintClasses();
    RegisterAvatarType("Animation");
}
