// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// KorvaEngine.Component: the managed base of components. It adds no field to KorvaEngine.Object.
#pragma once

#include "Managed/KorvaEngine/CoreModule/Object.h"

namespace KorvaEngine
{
struct Component : Object
{
};
static_assert(sizeof(Component) == sizeof(Object));
} // namespace KorvaEngine
