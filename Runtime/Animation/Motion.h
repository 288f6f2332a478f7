// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The two abstract asset bases of the animation module. A Motion (the animation clip) is what a controller state
// plays; a RuntimeAnimatorController is what an animator runs. Both keep two-way user links, so that a change of
// a clip reaches the controllers that use it, and a change of a controller reaches its animators, through object
// messages. Main thread.
#pragma once

#include "Runtime/BaseClasses/MessageDescriptor.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/UserList.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/DynamicArray.h"

class AnimationClip;

inline constexpr int kMotionClassID = 207;
inline constexpr int kRuntimeAnimatorControllerClassID = 93;

// Object messages of the animation assets (no parameter).
extern MessageDescriptor kDidModifyMotion;             // "OnDidModifyMotion"
extern MessageDescriptor kDidDeleteMotion;             // "OnDidDeleteMotion"
extern MessageDescriptor kDidModifyAnimatorController; // "OnDidModifyAnimatorController"
extern MessageDescriptor kDidModifyOverrideClip;       // "OnDidModifyOverrideClip"

class Motion : public NamedObject
{
public:
    explicit Motion(MemLabelId label);
    ~Motion() override;
    const Type* GetType() const override { return TypeOf<Motion>(); }
    /// Removes every link of the user list, both ways.
    void CleanupBeforeDestroy() override;

    virtual float GetDuration() = 0;
    virtual float GetAverageAngularSpeed() = 0;
    virtual Vector3f GetAverageSpeed() = 0;
    virtual float GetApparentSpeed() = 0;
    virtual bool IsHumanMotion() = 0;
    virtual bool IsLooping() = 0;
    /// A new array (label DynamicArray) with the clips this motion plays.
    virtual dynamic_array<PPtr<AnimationClip>> CollectClips() = 0;
    virtual bool IsLegacy() = 0;
    /// Links `users` and the motion's user list both ways.
    virtual void AddUser(UserList& users) { m_Users.AddUser(users); }

    /// Sends `message` (no parameter) to every linked user, last link first.
    void NotifyUsers(const MessageDescriptor& message);
    UserList& GetUsers() { return m_Users; }

private:
    UserList m_Users;
};

class RuntimeAnimatorController : public NamedObject
{
public:
    explicit RuntimeAnimatorController(MemLabelId label);
    ~RuntimeAnimatorController() override;
    const Type* GetType() const override { return TypeOf<RuntimeAnimatorController>(); }
    /// Sends "OnDidModifyAnimatorController" to every user, then removes the dependency links and the user links.
    void CleanupBeforeDestroy() override;

    /// A new array with the controller's clip references (resolved or not).
    virtual dynamic_array<PPtr<AnimationClip>> CopyAnimationClips() const = 0;
    /// Override clips of an override controller; the base has none.
    virtual const void* GetAnimationClipOverrides() const { return nullptr; }
    /// Relinks the dependency list with the user list of every clip of CopyAnimationClips that is loaded.
    void RefreshClipUsers();

    /// Sends `message` (no parameter) to every user, last link first.
    void NotifyUsers(const MessageDescriptor& message);
    UserList& GetUsers() { return m_Users; }
    UserList& GetDependencies() { return m_Dependencies; }

private:
    UserList m_Users;
    UserList m_Dependencies;
};

/// Registers Motion (207), RuntimeAnimatorController (93), AnimationClip (74), AnimatorController (91),
/// AnimatorOverrideController (221), Avatar (90) and the constraint components (1880..1886) with module "Animation".
/// Before the type registry's numbering.
void RegisterAnimationClasses();
