// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Compute pipeline states of our Metal-shaped layer.
//
// A kernel is a library section "#pragma korva_function kernel NAME" (MetalRenderPipeline.h). As on the platform,
// the thread-group size comes with each dispatch, not with the source: the layer declares the section's local size
// as specialisation constants 0, 1 and 2, so a kernel section must not declare a local size of its own (the size
// reads as gl_WorkGroupSize). Binding model of the kernel stage: buffers at set 2, binding = index; textures read
// at set 5, binding = index, written (image2D with a format qualifier) at binding 64 + index; samplers at set 5,
// binding 32 + index.
#pragma once

#include "Platform/Metal/MetalRenderPipeline.h"

#include <cstdint>
#include <string>

namespace metal
{
/// A grid or thread-group size.
struct Size
{
    uint32_t width = 1;
    uint32_t height = 1;
    uint32_t depth = 1;
};

struct ComputePipelineDescriptor
{
    Ref<Function> computeFunction;
    std::string label;
};

/// A kernel ready to dispatch; the Vulkan pipeline of each thread-group size is made on its first dispatch.
class ComputePipelineState : public Object
{
public:
    Function* ComputeFunction() const { return m_Function.Get(); }
    /// The most threads one thread group may have (the driver's limit; 1024 on lavapipe).
    uint32_t MaxTotalThreadsPerThreadgroup() const { return m_MaxTotalThreads; }

protected:
    ComputePipelineState(Ref<Function> function, uint32_t maxTotalThreads)
        : m_Function(std::move(function)), m_MaxTotalThreads(maxTotalThreads)
    {
    }

private:
    Ref<Function> m_Function;
    uint32_t m_MaxTotalThreads;
};

/// A pipeline state for the descriptor's kernel, or null with `error` naming the problem (no function, a function
/// that is not a kernel, a module the driver refuses). Any thread.
Ref<ComputePipelineState> NewComputePipelineState(Device& device, const ComputePipelineDescriptor& descriptor,
                                                  std::string* error);
/// The same from the function alone (no label).
Ref<ComputePipelineState> NewComputePipelineStateWithFunction(Device& device, Function* function, std::string* error);
} // namespace metal
