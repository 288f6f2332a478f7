// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The layer's own draws for packed targets (colour formats the driver cannot render into): unpacking a texture's
// level into the stand-in a pass renders into, and packing the stand-in's values into the texture's bits.
#include "Platform/Metal/MetalVulkan.h"

#include "Runtime/Logging/LogAssert.h"

#include <mutex>
#include <string>
#include <vector>

namespace metal
{
namespace
{
// One triangle over the whole target.
const char* const kPackingVertexSource = R"(#version 450
void main()
{
    vec2 corner = vec2(float((gl_VertexIndex << 1) & 2), float(gl_VertexIndex & 2));
    gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}
)";

// Each fragment reads the source texel at its own position.
const char* const kPackingFragmentPrelude = R"(#version 450
layout(set = 0, binding = 0) uniform texture2D korvaValues;
layout(set = 0, binding = 1) uniform sampler korvaNearest;
vec4 SourceTexel() { return texelFetch(sampler2D(korvaValues, korvaNearest), ivec2(gl_FragCoord.xy), 0); }
)";

const char* const kPackingFragmentBodies[] = {
    // Unpack
    R"(layout(location = 0) out vec4 result;
void main() { result = SourceTexel(); }
)",
    // PackRGB9E5: 9-bit mantissas in bits 0..26 and a shared exponent biased by 15 in bits 27..31, rounded to nearest;
    // values clamp to 0..65408, the largest the format holds.
    R"(layout(location = 0) out uint result;
void main()
{
    vec3 value = clamp(SourceTexel().rgb, vec3(0.0), vec3(65408.0));
    float largest = max(value.r, max(value.g, value.b));
    // floor(log2(largest)) read from the float's exponent bits, so exact powers of two are not misjudged.
    int exponent = max(-16, int((floatBitsToUint(largest) >> 23) & 0xFFu) - 127) + 16;
    float step = exp2(float(exponent - 24));
    if (floor(largest / step + 0.5) >= 512.0)
    {
        exponent += 1;
        step *= 2.0;
    }
    uvec3 mantissa = uvec3(floor(value / step + 0.5));
    result = mantissa.r | (mantissa.g << 9) | (mantissa.b << 18) | (uint(exponent) << 27);
}
)",
    // PackABGR4: each channel rounded to the nearest of 16 steps, red in bits 12..15 down to alpha in 0..3.
    R"(layout(location = 0) out uint result;
void main()
{
    uvec4 steps = uvec4(floor(clamp(SourceTexel(), 0.0, 1.0) * 15.0 + 0.5));
    result = (steps.r << 12) | (steps.g << 8) | (steps.b << 4) | steps.a;
}
)",
};

// The draws' shared objects, made on first use and kept for the process (as the render pipeline layout is).
struct PackingResources
{
    // Guards all the other fields. PackingPipeline holds it through the lookup and any compile, so
    // two threads that want the same pipeline cannot both make it; ReleasePackingResources takes
    // it too.
    std::mutex mutex;
    // Set as soon as making is tried, whatever the outcome, so that later calls answer from the
    // failed flag instead of compiling the shaders again.
    bool made = false;
    bool failed = false;
    VkDescriptorSetLayout setLayout = VK_NULL_HANDLE;
    VkPipelineLayout layout = VK_NULL_HANDLE;
    VkShaderModule vertex = VK_NULL_HANDLE;
    // One module for each entry of kPackingFragmentBodies, at the same index; MakePackingPipeline
    // picks one by the step's value.
    VkShaderModule fragments[std::size(kPackingFragmentBodies)] = {};
    std::vector<std::pair<uint64_t, VkPipeline>> pipelines; // by step and target format
};

// Made on first use, kept with the context until its shutdown.
PackingResources s_PackingResources;

// A module from GLSL text. CompileLayerShader answers a failed compile with an empty vector, after
// logging it; the module then stays null, which MakePackingResources takes as failure.
VkShaderModule PackingModule(VulkanContext& context, const std::string& text, FunctionType type, const char* name)
{
    const std::vector<uint32_t> spirv = CompileLayerShader(text, type, name);
    VkShaderModule module = VK_NULL_HANDLE;
    if (!spirv.empty())
    {
        VkShaderModuleCreateInfo info = MakeVk<VkShaderModuleCreateInfo>(VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO);
        info.codeSize = spirv.size() * 4;
        info.pCode = spirv.data();
        vkCreateShaderModule(context.device, &info, nullptr, &module);
    }
    return module;
}

// Under the resources' mutex: the shaders and layouts, once.
bool MakePackingResources(VulkanContext& context, PackingResources& resources)
{
    if (resources.made)
        return !resources.failed;
    resources.made = true;
    // These must agree with the declarations in kPackingFragmentPrelude: texture at binding 0,
    // sampler at binding 1, both read by the fragment stage alone. RecordPackingDraw writes its
    // descriptors by the same numbers.
    const VkDescriptorSetLayoutBinding bindings[2] = {
        {0, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, 1, VK_SHADER_STAGE_FRAGMENT_BIT, nullptr},
        {1, VK_DESCRIPTOR_TYPE_SAMPLER, 1, VK_SHADER_STAGE_FRAGMENT_BIT, nullptr},
    };
    VkDescriptorSetLayoutCreateInfo setInfo =
        MakeVk<VkDescriptorSetLayoutCreateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO);
    setInfo.bindingCount = 2;
    setInfo.pBindings = bindings;
    vkCreateDescriptorSetLayout(context.device, &setInfo, nullptr, &resources.setLayout);
    VkPipelineLayoutCreateInfo layoutInfo = MakeVk<VkPipelineLayoutCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO);
    layoutInfo.setLayoutCount = 1;
    layoutInfo.pSetLayouts = &resources.setLayout;
    vkCreatePipelineLayout(context.device, &layoutInfo, nullptr, &resources.layout);
    resources.vertex = PackingModule(context, kPackingVertexSource, FunctionType::Vertex, "packing vertex");
    resources.failed = resources.vertex == VK_NULL_HANDLE;
    // The prelude goes first because it carries the version directive, which GLSL wants ahead of
    // all else, and the SourceTexel function the bodies call. The loop goes on after a failure, so
    // each broken body gets its own log message, yet a single failure makes every step
    // unavailable.
    for (size_t i = 0; i < std::size(kPackingFragmentBodies); ++i)
    {
        resources.fragments[i] = PackingModule(context, std::string(kPackingFragmentPrelude) + kPackingFragmentBodies[i],
                                               FunctionType::Fragment, "packing fragment");
        resources.failed = resources.failed || resources.fragments[i] == VK_NULL_HANDLE;
    }
    return !resources.failed;
}

// Builds the pipeline for dynamic rendering: the target's format is chained in and there is no
// render pass object. It depends on nothing of the target but that format, which is why
// PackingPipeline can keep it under step and format alone. Call it only after MakePackingResources
// has succeeded, as it uses the modules and layout unchecked.
VkPipeline MakePackingPipeline(VulkanContext& context, const PackingResources& resources, PackingStep step, VkFormat format)
{
    VkPipelineShaderStageCreateInfo stages[2];
    for (VkPipelineShaderStageCreateInfo& stage : stages)
    {
        stage = MakeVk<VkPipelineShaderStageCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO);
        stage.pName = "main";
    }
    stages[0].stage = VK_SHADER_STAGE_VERTEX_BIT;
    stages[0].module = resources.vertex;
    stages[1].stage = VK_SHADER_STAGE_FRAGMENT_BIT;
    stages[1].module = resources.fragments[static_cast<size_t>(step)];
    // Left without bindings or attributes: the vertex shader works its corners out from
    // gl_VertexIndex. Indices 0, 1 and 2 give (-1,-1), (3,-1) and (-1,3), a triangle that covers
    // the whole viewport once clipped.
    VkPipelineVertexInputStateCreateInfo vertexInput =
        MakeVk<VkPipelineVertexInputStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO);
    VkPipelineInputAssemblyStateCreateInfo inputAssembly =
        MakeVk<VkPipelineInputAssemblyStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO);
    inputAssembly.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
    VkPipelineViewportStateCreateInfo viewport =
        MakeVk<VkPipelineViewportStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO);
    viewport.viewportCount = 1;
    viewport.scissorCount = 1;
    VkPipelineRasterizationStateCreateInfo raster =
        MakeVk<VkPipelineRasterizationStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO);
    raster.polygonMode = VK_POLYGON_MODE_FILL;
    raster.cullMode = VK_CULL_MODE_NONE;
    raster.lineWidth = 1.0f;
    VkPipelineMultisampleStateCreateInfo multisample =
        MakeVk<VkPipelineMultisampleStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO);
    multisample.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;
    VkPipelineColorBlendAttachmentState blend{};
    // Blending stays off and all four components are written, so the integer results reach the
    // target bit for bit; a zero mask would drop them.
    blend.colorWriteMask =
        VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_B_BIT | VK_COLOR_COMPONENT_A_BIT;
    VkPipelineColorBlendStateCreateInfo colorBlend =
        MakeVk<VkPipelineColorBlendStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO);
    colorBlend.attachmentCount = 1;
    colorBlend.pAttachments = &blend;
    VkPipelineDepthStencilStateCreateInfo depthStencil =
        MakeVk<VkPipelineDepthStencilStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO);
    // Viewport and scissor are set while recording, so one pipeline serves targets of any size.
    const VkDynamicState dynamicStates[] = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR};
    VkPipelineDynamicStateCreateInfo dynamic =
        MakeVk<VkPipelineDynamicStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO);
    dynamic.dynamicStateCount = 2;
    dynamic.pDynamicStates = dynamicStates;
    VkPipelineRenderingCreateInfo rendering =
        MakeVk<VkPipelineRenderingCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_RENDERING_CREATE_INFO);
    rendering.colorAttachmentCount = 1;
    rendering.pColorAttachmentFormats = &format;
    VkGraphicsPipelineCreateInfo info = MakeVk<VkGraphicsPipelineCreateInfo>(VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO);
    info.pNext = &rendering;
    info.stageCount = 2;
    info.pStages = stages;
    info.pVertexInputState = &vertexInput;
    info.pInputAssemblyState = &inputAssembly;
    info.pViewportState = &viewport;
    info.pRasterizationState = &raster;
    info.pMultisampleState = &multisample;
    info.pColorBlendState = &colorBlend;
    info.pDepthStencilState = &depthStencil;
    info.pDynamicState = &dynamic;
    info.layout = resources.layout;
    VkPipeline pipeline = VK_NULL_HANDLE;
    if (vkCreateGraphicsPipelines(context.device, VK_NULL_HANDLE, 1, &info, nullptr, &pipeline) != VK_SUCCESS)
        return VK_NULL_HANDLE;
    return pipeline;
}

// The pipeline of `step` into `format`, with the layout it binds; null pipeline after logging on failure.
std::pair<VkPipeline, VkPipelineLayout> PackingPipeline(VulkanContext& context, PackingStep step, VkFormat format,
                                                        VkDescriptorSetLayout* setLayout)
{
    PackingResources& resources = s_PackingResources;
    std::lock_guard lock(resources.mutex);
    KORVA_FAIL_COND_V(!MakePackingResources(context, resources), {}, "Metal layer: the packed-target draws are unavailable");
    *setLayout = resources.setLayout;
    // The step fills the upper 32 bits and the format the lower 32, so no two pairs share a key:
    // step 1 with format value 98 gives 0x100000062.
    const uint64_t key = (static_cast<uint64_t>(step) << 32) | static_cast<uint32_t>(format);
    for (const auto& [pipelineKey, pipeline] : resources.pipelines)
        if (pipelineKey == key)
            return {pipeline, resources.layout};
    const VkPipeline pipeline = MakePackingPipeline(context, resources, step, format);
    // A refused pipeline is not put in the list, so the next call for the same pair asks the
    // driver again and logs again.
    KORVA_FAIL_COND_V(pipeline == VK_NULL_HANDLE, {}, "Metal layer: the driver refused the packed-target draw into format %d",
                      static_cast<int>(format));
    resources.pipelines.emplace_back(key, pipeline);
    return {pipeline, resources.layout};
}
} // namespace

// Call it once the device has finished all work that uses these objects, since Vulkan forbids
// destroying a pipeline that a pending command buffer refers to. The Vulkan destroy calls ignore
// null handles, so objects that were not made need no test.
void ReleasePackingResources(VulkanContext& context)
{
    PackingResources& resources = s_PackingResources;
    std::lock_guard lock(resources.mutex);
    for (const auto& [key, pipeline] : resources.pipelines)
        vkDestroyPipeline(context.device, pipeline, nullptr);
    resources.pipelines.clear();
    vkDestroyShaderModule(context.device, resources.vertex, nullptr);
    for (VkShaderModule& fragment : resources.fragments)
    {
        vkDestroyShaderModule(context.device, fragment, nullptr);
        fragment = VK_NULL_HANDLE;
    }
    vkDestroyPipelineLayout(context.device, resources.layout, nullptr);
    vkDestroyDescriptorSetLayout(context.device, resources.setLayout, nullptr);
    resources.vertex = VK_NULL_HANDLE;
    resources.layout = VK_NULL_HANDLE;
    resources.setLayout = VK_NULL_HANDLE;
    resources.failed = true; // nothing is made again after the context's shutdown
}

// Records one draw from source into target, or returns false with nothing recorded when a
// pipeline, view or descriptor set is lacking. It must be called outside a rendering scope, as it
// begins its own. It records no barriers: both images must already be in the general layout, with
// earlier writes to the source made visible to the fragment stage, and the caller orders later
// reads of the target.
bool RecordPackingDraw(VulkanContext& context, VkCommandBuffer commands, DescriptorPoolsVk& pools, PackingStep step,
                       VkImageView source, VkImageView target, VkFormat targetFormat, VkExtent2D extent)
{
    VkDescriptorSetLayout setLayout = VK_NULL_HANDLE;
    const auto [pipeline, layout] = PackingPipeline(context, step, targetFormat, &setLayout);
    if (pipeline == VK_NULL_HANDLE)
        return false;
    KORVA_FAIL_COND_V(source == VK_NULL_HANDLE || target == VK_NULL_HANDLE, false,
                      "Metal layer: no view for a packed-target draw");
    // The set belongs to the caller's pools, which must stay alive until the command buffer has
    // finished executing.
    const VkDescriptorSet set = pools.Allocate(setLayout);
    KORVA_FAIL_COND_V(set == VK_NULL_HANDLE, false, "Metal layer: out of descriptor memory for a packed-target draw");
    // Position i here is the content of binding i. The image entry needs no sampler, and the
    // sampler entry no view or layout. Whatever filter the default sampler has is of no account,
    // because texelFetch reads a single texel without filtering.
    const VkDescriptorImageInfo images[2] = {
        {VK_NULL_HANDLE, source, VK_IMAGE_LAYOUT_GENERAL},
        {GetDefaultSampledResources(context).sampler, VK_NULL_HANDLE, VK_IMAGE_LAYOUT_UNDEFINED}};
    VkWriteDescriptorSet writes[2];
    for (uint32_t i = 0; i < 2; ++i)
    {
        writes[i] = MakeVk<VkWriteDescriptorSet>(VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET);
        writes[i].dstSet = set;
        writes[i].dstBinding = i;
        writes[i].descriptorCount = 1;
        writes[i].descriptorType = i == 0 ? VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE : VK_DESCRIPTOR_TYPE_SAMPLER;
        writes[i].pImageInfo = &images[i];
    }
    // The set must be written before it is bound below: changing it after binding would invalidate
    // the command buffer.
    vkUpdateDescriptorSets(context.device, 2, writes, 0, nullptr);

    VkRenderingAttachmentInfo attachment = MakeVk<VkRenderingAttachmentInfo>(VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO);
    attachment.imageView = target;
    attachment.imageLayout = VK_IMAGE_LAYOUT_GENERAL;
    attachment.loadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE; // every texel is written
    attachment.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    VkRenderingInfo rendering = MakeVk<VkRenderingInfo>(VK_STRUCTURE_TYPE_RENDERING_INFO);
    // Render area, viewport and scissor all span the same extent from the origin, so the fragment
    // for target texel (5, 3) has its centre at (5.5, 3.5), and truncation makes it fetch source
    // texel (5, 3). The source level therefore has to be at least as large as the extent.
    rendering.renderArea = {{0, 0}, extent};
    rendering.layerCount = 1;
    rendering.colorAttachmentCount = 1;
    rendering.pColorAttachments = &attachment;
    vkCmdBeginRendering(commands, &rendering);
    const VkViewport viewport{0.0f, 0.0f, static_cast<float>(extent.width), static_cast<float>(extent.height), 0.0f, 1.0f};
    const VkRect2D scissor{{0, 0}, extent};
    vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
    vkCmdSetViewport(commands, 0, 1, &viewport);
    vkCmdSetScissor(commands, 0, 1, &scissor);
    vkCmdBindDescriptorSets(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, layout, 0, 1, &set, 0, nullptr);
    vkCmdDraw(commands, 3, 1, 0, 0);
    vkCmdEndRendering(commands);
    return true;
}
} // namespace metal
