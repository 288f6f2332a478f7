// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Animation/ConstraintBindings.h"

#include <cstdint>

#include "Runtime/Animation/ConstraintComponents.h"
#include "Runtime/BaseClasses/ScriptingObjectHandle.h"
#include "Runtime/Scripting/ScriptingBindingConventions.h"
#include "Runtime/Scripting/ScriptingBindings.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingWrapper.h"
#include "Runtime/Transform/Transform.h"

namespace
{
// The managed ConstraintSource value.
struct ConstraintBindingSource
{
    // Scripts pass this struct by pointer and it is read and written in place, so the order and
    // types of its fields have to match the managed value. A null wrapper stands for a source
    // without a Transform.
    ScriptingObjectPtr transform;
    float weight;
};

// Raises for a null or destroyed constraint, which is why the functions below use the reference
// without a test of their own.
ConstraintComponent& ConstraintBindingSelf(ScriptingObjectPtr self)
{
    return ScriptingGetSelf<ConstraintComponent>(self);
}

// Turns a script's index into one that is valid for the current list: with 3 sources, 0 to 2 pass,
// while -1 and 3 raise. The callers index straight away with the result, so the exception has to
// leave this function.
size_t ConstraintBindingIndex(const ConstraintComponent& constraint, int32_t index)
{
    const size_t count = constraint.GetSources().size();
    if (index < 0 || static_cast<size_t>(index) >= count)
        RaiseScriptingException("System", "ArgumentOutOfRangeException", "Constraint source index %d is outside the %zu sources",
                                index, count);
    return static_cast<size_t>(index);
}

ConstraintSource ConstraintBindingFromManaged(const ConstraintBindingSource& managed)
{
    ConstraintSource source;
    void* native = managed.transform != nullptr ? GetCachedPtrFromScriptingWrapper(managed.transform) : nullptr;
    // The cached pointer has no type, so it is first taken as an Object and then checked at run
    // time; an object that is not a Transform ends up as a null source.
    source.m_SourceTransform = dynamic_cast<Transform*>(static_cast<Object*>(native));
    source.m_Weight = managed.weight;
    return source;
}

float ConstraintGetWeight(ScriptingObjectPtr self)
{
    return ConstraintBindingSelf(self).GetWeight();
}

void ConstraintSetWeight(ScriptingObjectPtr self, float weight)
{
    // The weight is passed on as given; the limit of 0 to 1 is applied when a job record is built.
    ConstraintBindingSelf(self).SetWeight(weight);
}

bool ConstraintGetActive(ScriptingObjectPtr self)
{
    return ConstraintBindingSelf(self).IsConstraintActive();
}

void ConstraintSetActive(ScriptingObjectPtr self, bool active)
{
    ConstraintBindingSelf(self).SetActive(active);
}

int32_t ConstraintGetSourceCount(ScriptingObjectPtr self)
{
    return static_cast<int32_t>(ConstraintBindingSelf(self).GetSources().size());
}

int32_t ConstraintAddSource(ScriptingObjectPtr self, const ConstraintBindingSource* source)
{
    ConstraintComponent& constraint = ConstraintBindingSelf(self);
    constraint.AddSource(ConstraintBindingFromManaged(*source));
    // The new source goes to the end, so its index is the new count less one: a third source
    // returns 2.
    return static_cast<int32_t>(constraint.GetSources().size()) - 1;
}

void ConstraintRemoveSource(ScriptingObjectPtr self, int32_t index)
{
    ConstraintComponent& constraint = ConstraintBindingSelf(self);
    constraint.RemoveSource(ConstraintBindingIndex(constraint, index));
}

void ConstraintGetSource(ScriptingObjectPtr self, int32_t index, ConstraintBindingSource* result)
{
    ConstraintComponent& constraint = ConstraintBindingSelf(self);
    // The index is checked before anything is written, so a bad one leaves the result untouched.
    const ConstraintSource& source = constraint.GetSources()[ConstraintBindingIndex(constraint, index)];
    Transform* transform = source.m_SourceTransform;
    result->transform = transform != nullptr ? GetOrCreateScriptingWrapper(transform) : nullptr;
    result->weight = source.m_Weight;
}

void ConstraintSetSource(ScriptingObjectPtr self, int32_t index, const ConstraintBindingSource* source)
{
    ConstraintComponent& constraint = ConstraintBindingSelf(self);
    // Replaces the Transform and the weight together; the number of sources does not change.
    constraint.EditSources()[ConstraintBindingIndex(constraint, index)] = ConstraintBindingFromManaged(*source);
}
} // namespace

void RegisterConstraintBindings()
{
// The cast drops the function's signature, so a mismatch with the managed declaration is not
// caught at compile time. Names ending in _Injected belong to the functions that take the source
// struct by pointer.
#define KORVA_CONSTRAINT_BINDING(member, function)                                                                               \
    RegisterBinding("KorvaEngine.Animations.ConstraintComponent::" member, reinterpret_cast<const void*>(&function))
    KORVA_CONSTRAINT_BINDING("get_weight", ConstraintGetWeight);
    KORVA_CONSTRAINT_BINDING("set_weight", ConstraintSetWeight);
    KORVA_CONSTRAINT_BINDING("get_constraintActive", ConstraintGetActive);
    KORVA_CONSTRAINT_BINDING("set_constraintActive", ConstraintSetActive);
    KORVA_CONSTRAINT_BINDING("get_sourceCount", ConstraintGetSourceCount);
    KORVA_CONSTRAINT_BINDING("AddSource_Injected", ConstraintAddSource);
    KORVA_CONSTRAINT_BINDING("RemoveSource", ConstraintRemoveSource);
    KORVA_CONSTRAINT_BINDING("GetSource_Injected", ConstraintGetSource);
    KORVA_CONSTRAINT_BINDING("SetSource_Injected", ConstraintSetSource);
#undef KORVA_CONSTRAINT_BINDING
}
