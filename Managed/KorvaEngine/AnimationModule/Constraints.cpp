// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/KorvaEngine/AnimationModule/Constraints.h"

#include <iterator>

#include "Managed/KorvaEngine/AnimationModule/AnimationModule.h"
#include "Managed/KorvaEngine/CoreModule/Binding.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/CoreModuleRegistration.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirRegistration.h"

namespace KorvaEngine
{
// Forwards each ConstraintComponent member to the engine through a Binding named by a managed
// signature, and describes the same members to the Velmir runtime. Each Binding is a
// function-local static, so it is constructed on the member's first call and reused by later ones.
// The component adds no fields of its own: weight, active switch and source list are read and
// written across the bindings. RegisterConstraintClasses adds the source value class first, then
// the base class whose signatures use it, then the concrete classes that name that base as parent.
float ConstraintComponent::get_weight()
{
    static Binding<float(ConstraintComponent*)> s_Binding("KorvaEngine.Animations.ConstraintComponent::get_weight()");
    return s_Binding(this);
}

void ConstraintComponent::set_weight(float weight)
{
    static Binding<void(ConstraintComponent*, float)> s_Binding(
        "KorvaEngine.Animations.ConstraintComponent::set_weight(System.Single)");
    s_Binding(this, weight);
}

bool ConstraintComponent::get_constraintActive()
{
    static Binding<bool(ConstraintComponent*)> s_Binding("KorvaEngine.Animations.ConstraintComponent::get_constraintActive()");
    return s_Binding(this);
}

void ConstraintComponent::set_constraintActive(bool active)
{
    static Binding<void(ConstraintComponent*, bool)> s_Binding(
        "KorvaEngine.Animations.ConstraintComponent::set_constraintActive(System.Boolean)");
    s_Binding(this, active);
}

int32_t ConstraintComponent::get_sourceCount()
{
    static Binding<int32_t(ConstraintComponent*)> s_Binding("KorvaEngine.Animations.ConstraintComponent::get_sourceCount()");
    return s_Binding(this);
}

// The source arrives by value, but the bound function takes it by reference, hence the `_Injected`
// name and the `&` in its signature. The address passed is that of this call's own copy, which
// lives only until the call returns.
int32_t ConstraintComponent::AddSource(ConstraintSource source)
{
    static Binding<int32_t(ConstraintComponent*, ConstraintSource*)> s_Binding(
        "KorvaEngine.Animations.ConstraintComponent::AddSource_Injected(KorvaEngine.Animations.ConstraintSource&)");
    return s_Binding(this, &source);
}

// The index is not checked here. A negative or too large one reaches the binding unchanged, so the
// exception for it has to come from the engine side.
void ConstraintComponent::RemoveSource(int32_t index)
{
    static Binding<void(ConstraintComponent*, int32_t)> s_Binding(
        "KorvaEngine.Animations.ConstraintComponent::RemoveSource(System.Int32)");
    s_Binding(this, index);
}

ConstraintSource ConstraintComponent::GetSource(int32_t index)
{
    static Binding<void(ConstraintComponent*, int32_t, ConstraintSource*)> s_Binding(
        "KorvaEngine.Animations.ConstraintComponent::GetSource_Injected(System.Int32,KorvaEngine.Animations.ConstraintSource&)");
    // The bound function returns nothing and writes through the last argument instead. Zeroing the
    // struct first means that a call which writes nothing yields a null Transform and weight 0
    // rather than stack leftovers.
    ConstraintSource result{};
    s_Binding(this, index, &result);
    return result;
}

void ConstraintComponent::SetSource(int32_t index, ConstraintSource source)
{
    static Binding<void(ConstraintComponent*, int32_t, ConstraintSource*)> s_Binding(
        "KorvaEngine.Animations.ConstraintComponent::SetSource_Injected(System.Int32,KorvaEngine.Animations.ConstraintSource&)");
    s_Binding(this, index, &source);
}

// Reads the core module's class table for `transform` and `behaviour`, so the core module has to
// be loaded before this runs.
void RegisterConstraintClasses(VelmirImage* image, AnimationModuleClasses& a)
{
    const CoreModuleClasses& c = GetCoreModuleClasses();
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    const VelmirType* intType = VelmirCorlibType(kVelmirCorlibInt32);
    const VelmirType* floatType = VelmirCorlibType(kVelmirCorlibSingle);
    const VelmirType* boolType = VelmirCorlibType(kVelmirCorlibBoolean);
    constexpr uint32_t kPublic = kVelmirTypeAttributePublic;

    // The size comes from the C++ struct because values of this type cross the bindings as raw
    // memory. With 8-byte pointers it is 16: 8 for the Transform, 4 for the weight and 4 of tail
    // padding.
    a.constraintSource = VelmirImageAddClass(image, {.nameSpace = "KorvaEngine.Animations",
                                                     .name = "ConstraintSource",
                                                     .kind = kVelmirClassKindValueType,
                                                     .size = sizeof(ConstraintSource),
                                                     .flags = kPublic | kVelmirTypeAttributeSealed});
    // Scripts see the first field typed as Transform, although the C++ struct holds it as a plain
    // Object pointer.
    VelmirClassBuilder(a.constraintSource)
        .Field("m_SourceTransform", VelmirClassGetType(c.transform), &ConstraintSource::m_SourceTransform,
               kVelmirFieldAttributePrivate)
        .Field("m_Weight", floatType, &ConstraintSource::m_Weight, kVelmirFieldAttributePrivate);
    // Taken before the base class is filled, since AddSource, GetSource and SetSource need this
    // type in their signatures.
    const VelmirType* sourceType = VelmirClassGetType(a.constraintSource);

    a.constraintComponent = VelmirImageAddClass(image, {.nameSpace = "KorvaEngine.Animations",
                                                        .name = "ConstraintComponent",
                                                        .parent = c.behaviour,
                                                        .size = sizeof(ConstraintComponent),
                                                        .flags = kPublic | kVelmirTypeAttributeAbstract});
    // Properties find their accessors by name, so those strings must match the ones given to
    // Method. A null setter makes `sourceCount` read-only. The source methods are described with
    // the plain value type; the by-reference form exists only in the binding names.
    VelmirClassBuilder(a.constraintComponent)
        .Method<&ConstraintComponent::get_weight>("get_weight", floatType, {}, kCoreSpecialMethod)
        .Method<&ConstraintComponent::set_weight>("set_weight", voidType, {{floatType, "value"}}, kCoreSpecialMethod)
        .Property("weight", "get_weight", "set_weight")
        .Method<&ConstraintComponent::get_constraintActive>("get_constraintActive", boolType, {}, kCoreSpecialMethod)
        .Method<&ConstraintComponent::set_constraintActive>("set_constraintActive", voidType, {{boolType, "value"}},
                                                            kCoreSpecialMethod)
        .Property("constraintActive", "get_constraintActive", "set_constraintActive")
        .Method<&ConstraintComponent::get_sourceCount>("get_sourceCount", intType, {}, kCoreSpecialMethod)
        .Property("sourceCount", "get_sourceCount", nullptr)
        .Method<&ConstraintComponent::AddSource>("AddSource", intType, {{sourceType, "source"}})
        .Method<&ConstraintComponent::RemoveSource>("RemoveSource", voidType, {{intType, "index"}})
        .Method<&ConstraintComponent::GetSource>("GetSource", sourceType, {{intType, "index"}})
        .Method<&ConstraintComponent::SetSource>("SetSource", voidType, {{intType, "index"}, {sourceType, "source"}});

    // `slots` and `names` are parallel arrays: index 3, for example, pairs `a.parentConstraint`
    // with "ParentConstraint". The loop takes its bound from `slots` alone, so an entry added to
    // one array must be added at the same place in the other.
    VelmirClass** slots[] = {&a.positionConstraint, &a.rotationConstraint, &a.scaleConstraint,
                             &a.parentConstraint,   &a.aimConstraint,      &a.lookAtConstraint};
    const char* names[] = {"PositionConstraint", "RotationConstraint", "ScaleConstraint",
                           "ParentConstraint",   "AimConstraint",      "LookAtConstraint"};
    // The concrete classes add no fields, so they reuse the base's size, and their members come
    // from the parent.
    for (size_t i = 0; i < std::size(slots); ++i)
        *slots[i] = VelmirImageAddClass(image, {.nameSpace = "KorvaEngine.Animations",
                                                .name = names[i],
                                                .parent = a.constraintComponent,
                                                .size = sizeof(ConstraintComponent),
                                                .flags = kPublic | kVelmirTypeAttributeSealed});
}
} // namespace KorvaEngine
