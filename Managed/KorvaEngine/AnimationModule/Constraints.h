// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The script constraints of "KorvaEngine.AnimationModule.dll" (namespace KorvaEngine.Animations): the six
// constraint components share one base class whose members reach the engine's constraint through bindings: the
// weight, the active switch and the weighted list of source Transforms. Main thread.
#pragma once

#include <cstdint>

#include "Managed/KorvaEngine/CoreModule/Behaviour.h"

struct VelmirImage;

namespace KorvaEngine
{
// One source: a Transform (null when unset) and its weight.
struct ConstraintSource
{
    Object* m_SourceTransform;
    float m_Weight;
};

struct ConstraintComponent : Behaviour
{
    float get_weight();
    void set_weight(float weight);
    bool get_constraintActive();
    void set_constraintActive(bool active);
    int32_t get_sourceCount();
    /// Appends the source and answers its index.
    int32_t AddSource(ConstraintSource source);
    /// An index outside the list raises ArgumentOutOfRangeException.
    void RemoveSource(int32_t index);
    ConstraintSource GetSource(int32_t index);
    void SetSource(int32_t index, ConstraintSource source);
};
static_assert(sizeof(ConstraintComponent) == sizeof(Behaviour));

struct AnimationModuleClasses;
/// Registers the source value, the base class and the six constraint classes, noting them in `classes`. Part of
/// the assembly's loader.
void RegisterConstraintClasses(VelmirImage* image, AnimationModuleClasses& classes);
} // namespace KorvaEngine
