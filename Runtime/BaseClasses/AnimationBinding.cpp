// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/BaseClasses/AnimationBinding.h"
#include "Runtime/Threads/Thread.h"

namespace
{
// Holds the one pointer through which custom bindings reach the animation system's registrar, null
// until installed and not owned here, and supplies default path conversions that return an empty
// string for bindings that override neither.
const AnimationBindingRegistrar* s_AnimationBindingRegistrar = nullptr;
}

core::string IAnimationBinding::SerializedPropertyPathToCurveAttribute(Object&, const char*) const
{
    return core::string();
}

core::string IAnimationBinding::CurveAttributeToSerializedPropertyPath(const BoundCurve&) const
{
    return core::string();
}

void SetAnimationBindingRegistrar(const AnimationBindingRegistrar* registrar)
{
    KORVA_ASSERT_MAIN_THREAD();
    s_AnimationBindingRegistrar = registrar;
}

const AnimationBindingRegistrar* GetAnimationBindingRegistrar()
{
    return s_AnimationBindingRegistrar;
}
