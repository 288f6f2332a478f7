// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// KorvaEngine.GUILayer: the camera component through which script code hit-tests the legacy screen-space GUI
// elements drawn over that camera. It has no state of its own; the hit test is the engine's binding and raises
// NullReferenceException on a destroyed layer. Main thread.
#pragma once

#include "Managed/KorvaEngine/CoreModule/Behaviour.h"
#include "Managed/KorvaEngine/CoreModule/Vector3.h"

struct VelmirImage;

namespace KorvaEngine
{
struct CoreModuleClasses;

struct GUILayer : Behaviour
{
    /// The topmost GUI element under the screen position (x and y; z is not used), or null.
    Object* HitTest(Vector3 screenPosition);
};
static_assert(sizeof(GUILayer) == sizeof(Object));

/// Registers KorvaEngine.GUILayer; after the camera classes.
void RegisterCoreGUILayerClasses(VelmirImage* image, CoreModuleClasses& classes);
} // namespace KorvaEngine
