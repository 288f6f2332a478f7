// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Compute pipeline states of our Metal-shaped layer.
//
// A kernel is a library section "#pragma korva_function kernel NAME" (MetalRenderPipeline.h). As on the platform,
// the thread-group size comes with each dispatch, not with the source: the layer declares the section's local size
// as specialisation constants 0, 1 and 2, so a kernel section must not declare a local size of its own (the size
// reads as gl_WorkGroupSize). Binding model of the kernel stage: buffers at set 2, binding = index; textures read
// at set 5, binding = index, written (image2D with a format qualifier) at binding 64 + index; samplers at set 5,
// binding 32 + index.
//
// Stage input: a kernel section declares the attributes it reads from stage input as
// `layout(location = L) in TYPE name;` lines (TYPE float, vec2..vec4, int, ivec2..ivec4, uint, uvec2..uvec4), the
// form of a vertex function's input. Such a line becomes a global of the section, filled before the section's own
// `main` runs: a pipeline whose descriptor has a stage-input description compiles the kernel once more, with fetch
// code that reads attribute L from the buffer its description names (set 2, binding = buffer index, as the kernel's
// other buffers) in its format, from the element of the thread's layout step: the thread's grid position x counted
// from the region's origin (`SetStageInRegion`), the index read at that position from the index buffer, or element
// 0 for a constant layout; divided by the step rate. Threads outside the region read zeros. Components the format
// lacks read as (0, 0, 0, 1). The stage-input buffers (and the index buffer) may be bound at any offset: the layer
// binds them at the offset rounded down to the driver's binding step and gives the fetch code the rest (push
// constants), so such a kernel must not declare push constants. Without a stage-input description a pipeline of such
// a kernel is refused; pipelines of kernels without stage input are made as before.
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

/// A position in the grid of a dispatch.
struct Origin
{
    uint32_t x = 0;
    uint32_t y = 0;
    uint32_t z = 0;
};

/// How a stage-input layout steps through its buffer (the platform's values).
enum class StageInputStepFunction
{
    Constant = 0,                     // element 0 for every thread
    ThreadPositionInGridX = 5,        // the thread's grid position x counted from the region's origin
    ThreadPositionInGridXIndexed = 7, // the index at that position of the index buffer
};

struct StageInputLayoutDescriptor
{
    uint32_t stride = 0; // 0: no layout at this buffer index
    StageInputStepFunction stepFunction = StageInputStepFunction::ThreadPositionInGridX;
    uint32_t stepRate = 1;
};

/// The attributes (by location; format Invalid: not described) and the layouts (by buffer index) a kernel's stage
/// input is fetched with; the index buffer serves the indexed layouts.
struct StageInputOutputDescriptor
{
    VertexAttributeDescriptor attributes[kMaxBufferBindings];
    StageInputLayoutDescriptor layouts[kMaxBufferBindings];
    IndexType indexType = IndexType::UInt16;
    uint32_t indexBufferIndex = 0;
};

struct ComputePipelineDescriptor
{
    Ref<Function> computeFunction;
    std::string label;
    bool hasStageInput = false;
    StageInputOutputDescriptor stageInputDescriptor;
};

/// A kernel ready to dispatch; the Vulkan pipeline of each thread-group size is made on its first dispatch.
class ComputePipelineState : public Object
{
public:
    Function* ComputeFunction() const { return m_Descriptor.computeFunction.Get(); }
    const ComputePipelineDescriptor& Descriptor() const { return m_Descriptor; }
    /// The most threads one thread group may have (the driver's limit; 1024 on lavapipe).
    uint32_t MaxTotalThreadsPerThreadgroup() const { return m_MaxTotalThreads; }

protected:
    ComputePipelineState(const ComputePipelineDescriptor& descriptor, uint32_t maxTotalThreads)
        : m_Descriptor(descriptor), m_MaxTotalThreads(maxTotalThreads)
    {
    }

private:
    ComputePipelineDescriptor m_Descriptor;
    uint32_t m_MaxTotalThreads;
};

/// A pipeline state for the descriptor's kernel, or null with `error` naming the problem (no function, a function
/// that is not a kernel, a module the driver refuses, stage input the description leaves undescribed or describes
/// in a way the layer cannot fetch). Any thread.
Ref<ComputePipelineState> NewComputePipelineState(Device& device, const ComputePipelineDescriptor& descriptor,
                                                  std::string* error);
/// The same from the function alone (no label).
Ref<ComputePipelineState> NewComputePipelineStateWithFunction(Device& device, Function* function, std::string* error);
} // namespace metal
