// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The Metal device's internal clear programs ("Hidden/InternalClearMetal"): a clear asked for while a render encoder
// is open cannot become load actions, so it is drawn as a quad on the far plane with the clear colour. Created on
// the first in-pass clear, destroyed with the device. Owner thread of the device.
#pragma once

#include <memory>

#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/metal/GpuProgramMetal.h"

struct MetalClearPrograms
{
    std::unique_ptr<GpuProgramMetal> vertex;   // null when it did not compile
    std::unique_ptr<GpuProgramMetal> fragment; // null when it did not compile
    GpuProgramParameters vertexParameters;
    GpuProgramParameters fragmentParameters;
};

/// Compiles the clear programs and describes their parameters (the built-in matrices in "VGlobals").
std::unique_ptr<MetalClearPrograms> CreateMetalClearPrograms();
