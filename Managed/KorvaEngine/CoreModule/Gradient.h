// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// KorvaEngine.Gradient: a reference class holding one native colour gradient through `m_GradientPtr`, made by
// its constructor (the default two-key gradient) and freed by its finalizer. Construction on the main thread; the
// finalizer runs on the collector's thread and touches only this gradient.
#pragma once

#include "Platform/Velmir/VelmirObject.h"

struct VelmirImage;

namespace KorvaEngine
{
struct CoreModuleClasses;

struct Gradient : VelmirObject
{
    void* m_GradientPtr; // the native gradient

    /// A new gradient with a native gradient of its own.
    static Gradient* New();
    void Construct();
    /// Frees the native gradient and clears the pointer; System.Object's finalizer, which follows, does nothing.
    static void Finalize(VelmirObject* object);
};
VELMIR_ASSERT_OFFSET(Gradient, m_GradientPtr, 16)

/// Registers KorvaEngine.Gradient.
void RegisterGradientClass(VelmirImage* image, CoreModuleClasses& c);
} // namespace KorvaEngine
