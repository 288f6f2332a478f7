// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// KorvaEngine.Behaviour: the managed base of components that can be enabled. It adds no field.
#pragma once

#include "Managed/KorvaEngine/CoreModule/Component.h"

namespace KorvaEngine
{
struct Behaviour : Component
{
};
static_assert(sizeof(Behaviour) == sizeof(Object));
} // namespace KorvaEngine
