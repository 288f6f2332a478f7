// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The world of korva_animation_assets_tests: the object model with the animation classes, a probe asset that
// records the animation messages it receives, and a controller that plays a list of clips.
#pragma once

#include <string>
#include <vector>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/BaseClasses/Component.h"

class MotionUserProbe : public NamedObject
{
public:
    explicit MotionUserProbe(MemLabelId label) : NamedObject(label), m_Users(this) {}
    const Type* GetType() const override { return TypeOf<MotionUserProbe>(); }
    static void InitializeClass();

    UserList m_Users;
    std::vector<std::string> m_Received; // message names in arrival order
    /// Every probe that received a message, in arrival order over all probes (tests clear it).
    static std::vector<const MotionUserProbe*>& Arrivals();
};

class TestAnimatorController : public RuntimeAnimatorController
{
public:
    explicit TestAnimatorController(MemLabelId label) : RuntimeAnimatorController(label) {}
    const Type* GetType() const override { return TypeOf<TestAnimatorController>(); }
    dynamic_array<PPtr<AnimationClip>> CopyAnimationClips() const override { return m_Clips; }

    dynamic_array<PPtr<AnimationClip>> m_Clips{kMemDynamicArray};
};

// A component with fields of every animatable kind, for property layouts: "m_Speed" (float), "m_Tint.r".."m_Tint.a"
// (floats nested in a struct), "m_Count" (int), "m_Toggle" (a byte marked as a toggle), "m_Byte" (a plain byte),
// "m_Skipped" (a float marked to be skipped) and "m_Hidden.x" (a float inside a struct marked to be skipped, whose
// mark it inherits).
class AnimatedTestComponent : public Component
{
public:
    struct Tint
    {
        float r = 0, g = 0, b = 0, a = 0;
        static const char* GetTypeString() { return "ColorRGBA"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(r, "r");
            transfer.Transfer(g, "g");
            transfer.Transfer(b, "b");
            transfer.Transfer(a, "a");
        }
    };
    struct Hidden
    {
        float x = 0;
        static const char* GetTypeString() { return "Hidden"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer) { transfer.Transfer(x, "x"); }
    };

    explicit AnimatedTestComponent(MemLabelId label) : Component(label) {}
    const Type* GetType() const override { return TypeOf<AnimatedTestComponent>(); }
    void TransferVirtual(TypeTreeBuildTransfer& transfer) override;
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    float m_Speed = 0;
    Tint m_Tint;
    int32_t m_Count = 0;
    uint8_t m_Toggle = 0;
    uint8_t m_Byte = 0;
    float m_Skipped = 0;
    Hidden m_Hidden;
};

/// The object's binary form, and a binary read of such bytes into an object (blocks of 256 bytes).
std::vector<uint8_t> WriteAnimationTestObject(Object& object);
void ReadAnimationTestObject(Object& object, const std::vector<uint8_t>& bytes);

template <typename T> T* CreateAnimationTestObject()
{
    return static_cast<T*>(Object::CreateByType(TypeOf<T>(), TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
}
