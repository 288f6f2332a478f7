// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Float curves driving fields of a script playable's managed object: bool, float and double fields named by a
// field path (a field name, or names of nested value-type fields joined by '.'). The playable owns its
// evaluator and has it write the fields at its local time just before "PrepareFrame". Main thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Utilities/DynamicArray.h"

struct VelmirObject;
using ScriptingObjectPtr = VelmirObject*;

class IAnimatedPropertyEvaluator
{
public:
    virtual ~IAnimatedPropertyEvaluator() = default;
    /// Writes every bound field of `object` at `time`; nothing for a null object.
    virtual void Evaluate(ScriptingObjectPtr object, float time) = 0;
};

/// Destroys an evaluator the animation runtime made for a playable (label Animation); null is ignored.
void DestroyAnimatedPropertyEvaluator(IAnimatedPropertyEvaluator* evaluator);

// Where a field lives in a managed object: its type code (2 bool, 12 float, 13 double) and byte offset from
// the object's start (header included).
struct ManagedFieldBinding
{
    int32_t m_TypeCode;
    int32_t m_Offset;
    int32_t m_Reserved;
};

// One input record: a field path and the curve that drives it (a float curve record of a clip).
struct AnimatedPropertyCurve
{
    const char* m_Attribute;
    const AnimationCurve* m_Curve;
};

struct AnimatedPropertyEntry
{
    explicit AnimatedPropertyEntry(const AnimationCurve& curve) : m_Curve(curve) {}
    ManagedFieldBinding m_Binding{};
    AnimationCurve m_Curve; // a copy of the record's curve
};

class AnimatedPropertyEvaluator : public IAnimatedPropertyEvaluator
{
public:
    /// Binds every record in order, dropping silently those that do not resolve; null when `records` is null.
    /// The caller owns the result and frees it with DestroyAnimatedPropertyEvaluator.
    static AnimatedPropertyEvaluator* Create(const AnimatedPropertyCurve* records, size_t count, ScriptingObjectPtr object);
    ~AnimatedPropertyEvaluator() override;

    /// False for a null object or a path that does not resolve to a bool, float or double field.
    bool Bind(const AnimatedPropertyCurve& record, ScriptingObjectPtr object);
    void Evaluate(ScriptingObjectPtr object, float time) override;
    size_t GetEntryCount() const { return m_Entries.size(); }
    const AnimatedPropertyEntry& GetEntry(size_t index) const { return *m_Entries[index]; }

private:
    dynamic_array<AnimatedPropertyEntry*> m_Entries{kMemDynamicArray};
};

/// Resolves a field path in the object's class; false when a part is missing or the last field is not a bool,
/// float or double. Fields of the managed PlayableBehaviour and ScriptableObject classes do not count.
bool ResolveManagedFieldPath(const char* path, ScriptingObjectPtr object, ManagedFieldBinding* outBinding);
