// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The world of korva_animation_assets_tests: the object model with the animation classes, a probe asset that
// records the animation messages it receives, and a controller that plays a list of clips.
#pragma once

#include <string>
#include <vector>

#include "Runtime/Animation/AnimationClip.h"

class MotionUserProbe : public NamedObject
{
public:
    explicit MotionUserProbe(MemLabelId label) : NamedObject(label), m_Users(this) {}
    const Type* GetType() const override { return TypeOf<MotionUserProbe>(); }
    static void InitializeClass();

    UserList m_Users;
    std::vector<std::string> m_Received; // message names in arrival order
};

class TestAnimatorController : public RuntimeAnimatorController
{
public:
    explicit TestAnimatorController(MemLabelId label) : RuntimeAnimatorController(label) {}
    const Type* GetType() const override { return TypeOf<TestAnimatorController>(); }
    dynamic_array<PPtr<AnimationClip>> CopyAnimationClips() const override { return m_Clips; }

    dynamic_array<PPtr<AnimationClip>> m_Clips{kMemDynamicArray};
};

template <typename T> T* CreateAnimationTestObject()
{
    return static_cast<T*>(Object::CreateByType(TypeOf<T>(), TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
}
