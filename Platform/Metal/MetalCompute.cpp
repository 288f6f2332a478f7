// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Compute pipeline states over Vulkan compute pipelines (one per thread-group size) and the compute encoder, which
// records its dispatches straight into the command buffer.
#include "Platform/Metal/MetalVulkan.h"

#include "Runtime/Logging/LogAssert.h"

#include <algorithm>
#include <mutex>
#include <tuple>
#include <vector>

namespace metal
{
namespace
{
constexpr uint32_t kFirstStorageImageBinding = 64;
constexpr uint32_t kKernelBufferSet = 2;
constexpr uint32_t kKernelTextureSet = 5;
constexpr uint32_t kComputeSetCount = 6;

/// The pipeline layout of kernels: set 2 the storage buffers, set 5 the textures, samplers and storage images;
/// the sets of the render stages (0, 1, 3, 4) have no bindings. Made on first use, kept with the context.
struct ComputePipelineLayoutVk
{
    VkDescriptorSetLayout emptySet = VK_NULL_HANDLE;
    VkDescriptorSetLayout bufferSet = VK_NULL_HANDLE;
    VkDescriptorSetLayout textureSet = VK_NULL_HANDLE;
    VkPipelineLayout layout = VK_NULL_HANDLE;
    uint32_t maxTotalThreads = 0;
    uint32_t maxGroupSize[3] = {0, 0, 0};
};

const ComputePipelineLayoutVk& GetComputePipelineLayout(VulkanContext& context)
{
    static ComputePipelineLayoutVk s_Layout;
    static std::once_flag s_Once;
    std::call_once(s_Once,
                   [&context]
                   {
                       VkDescriptorSetLayoutCreateInfo info =
                           MakeVk<VkDescriptorSetLayoutCreateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO);
                       vkCreateDescriptorSetLayout(context.device, &info, nullptr, &s_Layout.emptySet);
                       s_Layout.bufferSet = GetRenderPipelineLayout(context).kernelSet;
                       constexpr uint32_t count = kMaxTextureBindings * 2 + kMaxSamplerBindings;
                       VkDescriptorSetLayoutBinding bindings[count];
                       for (uint32_t i = 0; i < count; ++i)
                       {
                           bindings[i] = {};
                           bindings[i].descriptorCount = 1;
                           bindings[i].stageFlags = VK_SHADER_STAGE_COMPUTE_BIT;
                           if (i < kMaxTextureBindings)
                           {
                               bindings[i].binding = i;
                               bindings[i].descriptorType = VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE;
                           }
                           else if (i < kMaxTextureBindings + kMaxSamplerBindings)
                           {
                               bindings[i].binding = kFirstSamplerBinding + (i - kMaxTextureBindings);
                               bindings[i].descriptorType = VK_DESCRIPTOR_TYPE_SAMPLER;
                           }
                           else
                           {
                               bindings[i].binding = kFirstStorageImageBinding + (i - kMaxTextureBindings - kMaxSamplerBindings);
                               bindings[i].descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_IMAGE;
                           }
                       }
                       info.bindingCount = count;
                       info.pBindings = bindings;
                       vkCreateDescriptorSetLayout(context.device, &info, nullptr, &s_Layout.textureSet);
                       const VkDescriptorSetLayout sets[kComputeSetCount] = {s_Layout.emptySet,  s_Layout.emptySet,
                                                                             s_Layout.bufferSet, s_Layout.emptySet,
                                                                             s_Layout.emptySet,  s_Layout.textureSet};
                       VkPipelineLayoutCreateInfo layoutInfo =
                           MakeVk<VkPipelineLayoutCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO);
                       layoutInfo.setLayoutCount = kComputeSetCount;
                       layoutInfo.pSetLayouts = sets;
                       vkCreatePipelineLayout(context.device, &layoutInfo, nullptr, &s_Layout.layout);
                       VkPhysicalDeviceProperties properties;
                       vkGetPhysicalDeviceProperties(context.physicalDevice, &properties);
                       s_Layout.maxTotalThreads = properties.limits.maxComputeWorkGroupInvocations;
                       for (int axis = 0; axis < 3; ++axis)
                           s_Layout.maxGroupSize[axis] = properties.limits.maxComputeWorkGroupSize[axis];
                   });
    return s_Layout;
}

class ComputePipelineStateVk final : public ComputePipelineState
{
public:
    ComputePipelineStateVk(VulkanContext& context, Ref<Function> function, uint32_t maxTotalThreads)
        : ComputePipelineState(std::move(function), maxTotalThreads), m_Context(context)
    {
        const std::vector<uint32_t>& spirv = static_cast<const FunctionVk*>(ComputeFunction())->Spirv();
        VkShaderModuleCreateInfo info = MakeVk<VkShaderModuleCreateInfo>(VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO);
        info.codeSize = spirv.size() * 4;
        info.pCode = spirv.data();
        vkCreateShaderModule(context.device, &info, nullptr, &m_Module);
    }
    ~ComputePipelineStateVk() override
    {
        for (const auto& [size, pipeline] : m_Pipelines)
            vkDestroyPipeline(m_Context.device, pipeline, nullptr);
        if (m_Module != VK_NULL_HANDLE)
            vkDestroyShaderModule(m_Context.device, m_Module, nullptr);
    }
    bool IsValid() const { return m_Module != VK_NULL_HANDLE; }

    /// The Vulkan pipeline for thread groups of `size` (made on first use); VK_NULL_HANDLE after logging when the
    /// driver refuses it. Any thread.
    VkPipeline PipelineFor(const Size& size)
    {
        std::lock_guard lock(m_Mutex);
        const auto key = std::make_tuple(size.width, size.height, size.depth);
        for (const auto& [known, pipeline] : m_Pipelines)
            if (known == key)
                return pipeline;
        const uint32_t values[3] = {size.width, size.height, size.depth};
        VkSpecializationMapEntry entries[3];
        for (uint32_t i = 0; i < 3; ++i)
            entries[i] = {i, i * 4, 4};
        VkSpecializationInfo specialization{3, entries, sizeof(values), values};
        VkComputePipelineCreateInfo info = MakeVk<VkComputePipelineCreateInfo>(VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO);
        info.stage = MakeVk<VkPipelineShaderStageCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO);
        info.stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
        info.stage.module = m_Module;
        info.stage.pName = "main";
        info.stage.pSpecializationInfo = &specialization;
        info.layout = GetComputePipelineLayout(m_Context).layout;
        VkPipeline pipeline = VK_NULL_HANDLE;
        const VkResult result = vkCreateComputePipelines(m_Context.device, VK_NULL_HANDLE, 1, &info, nullptr, &pipeline);
        KORVA_FAIL_COND_V(result != VK_SUCCESS, VK_NULL_HANDLE, "vkCreateComputePipelines failed (%d) for kernel '%s'",
                          static_cast<int>(result), ComputeFunction()->Name().c_str());
        m_Pipelines.emplace_back(key, pipeline);
        return pipeline;
    }

private:
    VulkanContext& m_Context;
    VkShaderModule m_Module = VK_NULL_HANDLE;
    std::mutex m_Mutex;
    std::vector<std::pair<std::tuple<uint32_t, uint32_t, uint32_t>, VkPipeline>> m_Pipelines;
};

class ComputeCommandEncoderVk final : public ComputeCommandEncoder
{
public:
    explicit ComputeCommandEncoderVk(EncodingCommandBufferVk& commandBuffer)
        : m_CommandBuffer(Ref<EncodingCommandBufferVk>::Share(&commandBuffer)), m_Context(*GetVulkanContext()),
          m_Pools(Ref<DescriptorPoolsVk>::Adopt(new DescriptorPoolsVk(m_Context)))
    {
        m_CommandBuffer->Keep(m_Pools.Get());
    }

    void EndEncoding() override
    {
        KORVA_FAIL_COND(m_Ended, "EndEncoding: the compute encoder was already ended");
        m_Ended = true;
        m_CommandBuffer->CloseEncoder();
    }

    void SetComputePipelineState(ComputePipelineState* state) override
    {
        m_Pipeline = Ref<ComputePipelineStateVk>::Share(static_cast<ComputePipelineStateVk*>(state));
    }

    void SetBuffer(Buffer* buffer, size_t offset, int index, size_t readLength) override
    {
        KORVA_FAIL_COND(index < 0 || index >= kMaxBufferBindings, "SetBuffer: index %d outside 0..30", index);
        KORVA_FAIL_COND(buffer != nullptr && offset > buffer->Length(), "SetBuffer: offset %zu past the end of '%s' (%zu bytes)",
                        offset, buffer->Label().c_str(), buffer->Length());
        m_Buffers[index] = {Ref<Buffer>::Share(buffer), offset, readLength};
    }

    void SetTexture(Texture* texture, int index) override
    {
        KORVA_FAIL_COND(index < 0 || index >= static_cast<int>(kMaxTextureBindings), "SetTexture: index %d outside 0..30", index);
        m_Textures[index] = Ref<Texture>::Share(texture);
    }

    void SetSamplerState(SamplerState* sampler, int index) override
    {
        KORVA_FAIL_COND(index < 0 || index >= static_cast<int>(kMaxSamplerBindings), "SetSamplerState: index %d outside 0..15",
                        index);
        m_Samplers[index] = Ref<SamplerState>::Share(sampler);
    }

    void DispatchThreadgroups(const Size& threadgroups, const Size& threadsPerThreadgroup) override
    {
        if (!PrepareDispatch(threadsPerThreadgroup, "DispatchThreadgroups"))
            return;
        if (threadgroups.width != 0 && threadgroups.height != 0 && threadgroups.depth != 0)
            vkCmdDispatch(m_CommandBuffer->Handle(), threadgroups.width, threadgroups.height, threadgroups.depth);
        FinishDispatch();
    }

    void DispatchThreadgroupsWithIndirectBuffer(Buffer* indirectBuffer, size_t offset, const Size& threadsPerThreadgroup) override
    {
        KORVA_FAIL_COND(indirectBuffer == nullptr, "DispatchThreadgroupsWithIndirectBuffer: no indirect buffer");
        KORVA_FAIL_COND(offset % 4 != 0 || offset > indirectBuffer->Length() || indirectBuffer->Length() - offset < 12,
                        "DispatchThreadgroupsWithIndirectBuffer: 12 bytes at offset %zu do not fit '%s' (%zu bytes)", offset,
                        indirectBuffer->Label().c_str(), indirectBuffer->Length());
        if (!PrepareDispatch(threadsPerThreadgroup, "DispatchThreadgroupsWithIndirectBuffer"))
            return;
        m_CommandBuffer->KeepRead(indirectBuffer, offset, 12);
        vkCmdDispatchIndirect(m_CommandBuffer->Handle(), static_cast<BufferVk*>(indirectBuffer)->Handle(), offset);
        FinishDispatch();
    }

    int DispatchCount() const override { return m_DispatchCount; }

private:
    struct BoundBuffer
    {
        Ref<Buffer> buffer;
        size_t offset = 0;
        size_t readLength = 0; // 0: to the end of the buffer

        size_t Size() const
        {
            const size_t remaining = buffer->Length() - offset;
            return readLength != 0 ? std::min(readLength, remaining) : remaining;
        }
    };

    /// Checks the encoder's state and binds the pipeline of this thread-group size and every set of the layout.
    bool PrepareDispatch(const Size& threads, const char* call)
    {
        KORVA_FAIL_COND_V(m_Ended, false, "%s: the compute encoder was already ended", call);
        KORVA_FAIL_COND_V(!m_Pipeline, false, "%s: no compute pipeline state is set", call);
        const ComputePipelineLayoutVk& layout = GetComputePipelineLayout(m_Context);
        const uint64_t total = static_cast<uint64_t>(threads.width) * threads.height * threads.depth;
        KORVA_FAIL_COND_V(total == 0 || total > m_Pipeline->MaxTotalThreadsPerThreadgroup() ||
                              threads.width > layout.maxGroupSize[0] || threads.height > layout.maxGroupSize[1] ||
                              threads.depth > layout.maxGroupSize[2],
                          false, "%s: %u x %u x %u threads per thread group do not fit kernel '%s' (at most %u)", call,
                          threads.width, threads.height, threads.depth, m_Pipeline->ComputeFunction()->Name().c_str(),
                          m_Pipeline->MaxTotalThreadsPerThreadgroup());
        const VkPipeline pipeline = m_Pipeline->PipelineFor(threads);
        if (pipeline == VK_NULL_HANDLE)
            return false;
        m_CommandBuffer->Keep(m_Pipeline.Get());
        const VkDescriptorSet buffers = WriteBufferSet(layout);
        const VkDescriptorSet textures = WriteTextureSet(layout);
        if (m_EmptySet == VK_NULL_HANDLE)
            m_EmptySet = m_Pools->Allocate(layout.emptySet);
        KORVA_FAIL_COND_V(buffers == VK_NULL_HANDLE || textures == VK_NULL_HANDLE || m_EmptySet == VK_NULL_HANDLE, false,
                          "%s: out of descriptor memory", call);
        const VkDescriptorSet sets[kComputeSetCount] = {m_EmptySet, m_EmptySet, buffers, m_EmptySet, m_EmptySet, textures};
        const VkCommandBuffer commands = m_CommandBuffer->Handle();
        vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_COMPUTE, pipeline);
        vkCmdBindDescriptorSets(commands, VK_PIPELINE_BIND_POINT_COMPUTE, layout.layout, 0, kComputeSetCount, sets, 0, nullptr);
        return true;
    }

    /// A later dispatch of the encoder sees this one's writes (the platform's serial dispatch).
    void FinishDispatch()
    {
        VkMemoryBarrier barrier = MakeVk<VkMemoryBarrier>(VK_STRUCTURE_TYPE_MEMORY_BARRIER);
        barrier.srcAccessMask = VK_ACCESS_SHADER_WRITE_BIT;
        barrier.dstAccessMask = VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT | VK_ACCESS_INDIRECT_COMMAND_READ_BIT;
        vkCmdPipelineBarrier(m_CommandBuffer->Handle(), VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT,
                             VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT | VK_PIPELINE_STAGE_DRAW_INDIRECT_BIT, 0, 1, &barrier, 0,
                             nullptr, 0, nullptr);
        ++m_DispatchCount;
    }

    VkDescriptorSet WriteBufferSet(const ComputePipelineLayoutVk& layout)
    {
        const VkDescriptorSet set = m_Pools->Allocate(layout.bufferSet);
        if (set == VK_NULL_HANDLE)
            return set;
        VkDescriptorBufferInfo infos[kMaxBufferBindings];
        VkWriteDescriptorSet writes[kMaxBufferBindings];
        uint32_t count = 0;
        for (uint32_t index = 0; index < kMaxBufferBindings; ++index)
        {
            const BoundBuffer& bound = m_Buffers[index];
            if (!bound.buffer)
                continue;
            m_CommandBuffer->KeepRead(bound.buffer.Get(), bound.offset, bound.Size());
            infos[count] = {static_cast<BufferVk*>(bound.buffer.Get())->Handle(), bound.offset,
                            bound.readLength != 0 ? static_cast<VkDeviceSize>(bound.Size()) : VK_WHOLE_SIZE};
            VkWriteDescriptorSet& write = writes[count];
            write = MakeVk<VkWriteDescriptorSet>(VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET);
            write.dstSet = set;
            write.dstBinding = index;
            write.descriptorCount = 1;
            write.descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
            write.pBufferInfo = &infos[count];
            ++count;
        }
        if (count != 0)
            vkUpdateDescriptorSets(m_Context.device, count, writes, 0, nullptr);
        return set;
    }

    /// Every binding is written (lavapipe reads each descriptor of a bound set): unbound slots, and storage slots
    /// of textures kernels cannot write, take the process's 1 x 1 texture and sampler.
    VkDescriptorSet WriteTextureSet(const ComputePipelineLayoutVk& layout)
    {
        const VkDescriptorSet set = m_Pools->Allocate(layout.textureSet);
        if (set == VK_NULL_HANDLE)
            return set;
        const DefaultSampledResourcesVk& defaults = GetDefaultSampledResources(m_Context);
        constexpr uint32_t count = kMaxTextureBindings * 2 + kMaxSamplerBindings;
        VkDescriptorImageInfo infos[count] = {};
        VkWriteDescriptorSet writes[count];
        for (uint32_t i = 0; i < count; ++i)
        {
            VkWriteDescriptorSet& write = writes[i];
            write = MakeVk<VkWriteDescriptorSet>(VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET);
            write.dstSet = set;
            write.descriptorCount = 1;
            write.pImageInfo = &infos[i];
            infos[i].imageLayout = VK_IMAGE_LAYOUT_GENERAL;
            if (i < kMaxTextureBindings || i >= kMaxTextureBindings + kMaxSamplerBindings)
            {
                const bool storage = i >= kMaxTextureBindings;
                const uint32_t index = storage ? i - kMaxTextureBindings - kMaxSamplerBindings : i;
                auto* texture = static_cast<TextureVk*>(m_Textures[index].Get());
                const bool usable = texture != nullptr && (!storage || TextureSupportsStorage(m_Context, texture->Descriptor()));
                if (usable)
                    m_CommandBuffer->Keep(texture);
                infos[i].imageView = usable ? texture->SampledView() : defaults.textureView;
                write.dstBinding = storage ? kFirstStorageImageBinding + index : index;
                write.descriptorType = storage ? VK_DESCRIPTOR_TYPE_STORAGE_IMAGE : VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE;
            }
            else
            {
                const uint32_t index = i - kMaxTextureBindings;
                SamplerState* sampler = m_Samplers[index].Get();
                if (sampler != nullptr)
                    m_CommandBuffer->Keep(sampler);
                infos[i].sampler = sampler != nullptr ? static_cast<SamplerVk*>(sampler)->Handle() : defaults.sampler;
                write.dstBinding = kFirstSamplerBinding + index;
                write.descriptorType = VK_DESCRIPTOR_TYPE_SAMPLER;
            }
        }
        vkUpdateDescriptorSets(m_Context.device, count, writes, 0, nullptr);
        return set;
    }

    Ref<EncodingCommandBufferVk> m_CommandBuffer;
    VulkanContext& m_Context;
    Ref<DescriptorPoolsVk> m_Pools;
    VkDescriptorSet m_EmptySet = VK_NULL_HANDLE;
    Ref<ComputePipelineStateVk> m_Pipeline;
    BoundBuffer m_Buffers[kMaxBufferBindings];
    Ref<Texture> m_Textures[kMaxTextureBindings];
    Ref<SamplerState> m_Samplers[kMaxSamplerBindings];
    bool m_Ended = false;
    int m_DispatchCount = 0;
};
} // namespace

Ref<ComputeCommandEncoder> MakeComputeCommandEncoderVk(EncodingCommandBufferVk& commandBuffer)
{
    return Ref<ComputeCommandEncoder>::Adopt(new ComputeCommandEncoderVk(commandBuffer));
}

Ref<ComputePipelineState> NewComputePipelineState(Device& device, const ComputePipelineDescriptor& descriptor, std::string* error)
{
    (void)device;
    const auto fail = [error](const std::string& message) -> Ref<ComputePipelineState>
    {
        if (error != nullptr)
            *error = message;
        return nullptr;
    };
    VulkanContext* context = GetVulkanContext();
    if (context == nullptr)
        return fail("no Vulkan device");
    if (!descriptor.computeFunction)
        return fail("the pipeline has no compute function");
    if (descriptor.computeFunction->Type() != FunctionType::Kernel)
        return fail("function '" + descriptor.computeFunction->Name() + "' is not a kernel function");
    auto state = Ref<ComputePipelineStateVk>::Adopt(
        new ComputePipelineStateVk(*context, descriptor.computeFunction, GetComputePipelineLayout(*context).maxTotalThreads));
    if (!state->IsValid())
        return fail("the driver refused the module of kernel '" + descriptor.computeFunction->Name() + "'");
    state->SetLabel(descriptor.label);
    return Ref<ComputePipelineState>(std::move(state));
}

Ref<ComputePipelineState> NewComputePipelineStateWithFunction(Device& device, Function* function, std::string* error)
{
    ComputePipelineDescriptor descriptor;
    descriptor.computeFunction = Ref<Function>::Share(function);
    return NewComputePipelineState(device, descriptor, error);
}
} // namespace metal
