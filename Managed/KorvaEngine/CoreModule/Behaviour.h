// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// KorvaEngine.Behaviour: the managed base of components that can be enabled. It adds no field; its three
// members are the Behaviour bindings.
#pragma once

#include "Managed/KorvaEngine/CoreModule/Component.h"

namespace KorvaEngine
{
struct Behaviour : Component
{
    bool get_enabled();
    void set_enabled(bool value);
    /// True exactly while the behaviour is enabled on an active game object and registered with its managers.
    bool get_isActiveAndEnabled();
};
static_assert(sizeof(Behaviour) == sizeof(Object));
} // namespace KorvaEngine
