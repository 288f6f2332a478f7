// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The script Animator of "KorvaEngine.AnimationModule.dll": its bool and trigger parameters by name and whether
// any playable output drives it, all binding wrappers keeping no state. Main thread.
#pragma once

#include "Managed/KorvaEngine/CoreModule/Behaviour.h"

struct VelmirString;

namespace KorvaEngine
{
struct Animator : Behaviour
{
    void SetBool(VelmirString* name, bool value);
    bool GetBool(VelmirString* name);
    void SetTrigger(VelmirString* name);
    void ResetTrigger(VelmirString* name);
    bool get_hasBoundPlayables();
};
static_assert(sizeof(Animator) == sizeof(Object));
} // namespace KorvaEngine
