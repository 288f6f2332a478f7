// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Compute pipeline states over Vulkan compute pipelines (one per thread-group size) and the compute encoder, which
// records its dispatches straight into the command buffer.
#include "Platform/Metal/MetalVulkan.h"

#include "Runtime/Logging/LogAssert.h"

#include <algorithm>
#include <mutex>
#include <regex>
#include <tuple>
#include <vector>

namespace metal
{
namespace
{
// Turns a kernel and a descriptor into a compute pipeline state and records dispatches of it into
// a command buffer. A kernel with stage input is compiled again with generated GLSL that fills its
// input globals from storage buffers before the kernel's own code runs; the region and buffer
// offsets it needs arrive as push constants. The encoder's setters only store state: a dispatch
// checks it, writes new descriptor sets, binds the pipeline for its thread-group size and ends
// with a barrier. Pipelines and encoders share one process-wide pipeline layout, made on first use
// and destroyed by ReleaseComputePipelineLayout.
constexpr uint32_t kFirstStorageImageBinding = 64;
constexpr uint32_t kKernelBufferSet = 2;
constexpr uint32_t kKernelTextureSet = 5;
// Vulkan numbers descriptor sets from 0 without gaps, so a layout that reaches set 5 needs six set
// layouts, the unused positions included.
constexpr uint32_t kComputeSetCount = 6;
// The push constants of stage-input kernels: the region's origin and size (uvec4 each), then the part of each
// stage-input buffer's offset below the binding step (bytes, one word per buffer).
constexpr uint32_t kStageInputRegionBytes = 32;
// Vulkan guarantees at least 128 bytes of push constants on every device, so this size needs no
// check against the device limits.
constexpr uint32_t kStageInputPushBytes = 128;
// One 4-byte offset word per buffer in what the region leaves free: (128 - 32) / 4 = 24 buffers.
constexpr uint32_t kMaxStageInputBuffers = (kStageInputPushBytes - kStageInputRegionBytes) / 4;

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
    VkDeviceSize storageOffsetAlignment = 1; // where storage buffers may be bound (16 on lavapipe)
};

// Shared by every pipeline state and encoder of the process. It is written inside the call_once
// below and by ReleaseComputePipelineLayout, and read without a lock, so the release must not run
// while another thread still encodes or builds pipelines.
ComputePipelineLayoutVk s_ComputePipelineLayout;
std::once_flag s_ComputePipelineLayoutOnce;

const ComputePipelineLayoutVk& GetComputePipelineLayout(VulkanContext& context)
{
    // Pipeline states may be created and PipelineFor called on several threads at once; call_once
    // makes the later callers wait until the handles and limits are all filled in.
    std::call_once(s_ComputePipelineLayoutOnce,
                   [&context]
                   {
                       // The same create info serves twice: with no bindings it makes the empty
                       // set layout here, and further down, once the bindings are filled in, the
                       // texture set layout.
                       VkDescriptorSetLayoutCreateInfo info =
                           MakeVk<VkDescriptorSetLayoutCreateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO);
                       vkCreateDescriptorSetLayout(context.device, &info, nullptr, &s_ComputePipelineLayout.emptySet);
                       // Borrowed from the render pipeline layout, not created here, so this
                       // struct does not own it and must not destroy it.
                       s_ComputePipelineLayout.bufferSet = GetRenderPipelineLayout(context).kernelSet;
                       // 31 sampled textures, 16 samplers and 31 storage images make 78 bindings.
                       // The array index i runs over the three groups without gaps while the
                       // binding numbers do not: i = 31 is sampler 0 at binding 32, i = 47 is
                       // storage image 0 at binding 64, and i = 77 is storage image 30 at binding
                       // 94. WriteTextureSet walks the same order with the same arithmetic, so the
                       // two must change together.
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
                       vkCreateDescriptorSetLayout(context.device, &info, nullptr, &s_ComputePipelineLayout.textureSet);
                       // The position in this array is the set number: the buffers must stay third
                       // (set 2) and the textures sixth (set 5), as kernels declare them and as
                       // PrepareDispatch binds them.
                       const VkDescriptorSetLayout sets[kComputeSetCount] = {
                           s_ComputePipelineLayout.emptySet,  s_ComputePipelineLayout.emptySet,
                           s_ComputePipelineLayout.bufferSet, s_ComputePipelineLayout.emptySet,
                           s_ComputePipelineLayout.emptySet,  s_ComputePipelineLayout.textureSet};
                       VkPipelineLayoutCreateInfo layoutInfo =
                           MakeVk<VkPipelineLayoutCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO);
                       layoutInfo.setLayoutCount = kComputeSetCount;
                       layoutInfo.pSetLayouts = sets;
                       // The range is part of the layout for kernels without stage input too. That
                       // lets one layout serve every pipeline; such kernels declare no push
                       // constants and PrepareDispatch pushes none for them.
                       const VkPushConstantRange stageInput{VK_SHADER_STAGE_COMPUTE_BIT, 0, kStageInputPushBytes};
                       layoutInfo.pushConstantRangeCount = 1;
                       layoutInfo.pPushConstantRanges = &stageInput;
                       vkCreatePipelineLayout(context.device, &layoutInfo, nullptr, &s_ComputePipelineLayout.layout);
                       VkPhysicalDeviceProperties properties;
                       vkGetPhysicalDeviceProperties(context.physicalDevice, &properties);
                       s_ComputePipelineLayout.maxTotalThreads = properties.limits.maxComputeWorkGroupInvocations;
                       for (int axis = 0; axis < 3; ++axis)
                           s_ComputePipelineLayout.maxGroupSize[axis] = properties.limits.maxComputeWorkGroupSize[axis];
                       // WriteBufferSet takes offsets modulo this value. Vulkan requires a storage
                       // buffer descriptor's offset to be a multiple of it.
                       s_ComputePipelineLayout.storageOffsetAlignment = properties.limits.minStorageBufferOffsetAlignment;
                   });
    return s_ComputePipelineLayout;
}

/// The GLSL type names a stage-input line may declare.
bool ComputeStageInputTypeKnown(const std::string& type)
{
    // Each of these names is also a GLSL constructor that accepts one scalar or a four-component
    // vector. The generated code relies on that when it writes TYPE(value) and TYPE(0) for an
    // input.
    static const char* const kTypes[] = {"float", "vec2",  "vec3", "vec4",  "int",   "ivec2",
                                         "ivec3", "ivec4", "uint", "uvec2", "uvec3", "uvec4"};
    return std::find_if(std::begin(kTypes), std::end(kTypes), [&type](const char* known) { return type == known; }) !=
           std::end(kTypes);
}

/// The value of an attribute of `format` at byte address `address` of the buffer read by `load` (a GLSL function
/// name), as the vec4, ivec4 or uvec4 GLSL expression the attribute's global is converted from; empty for a format
/// the fetch code does not read.
std::string ComputeStageInputFetchExpression(VertexFormat format, const std::string& load, const std::string& address)
{
    // Builds the call that loads the 32-bit word `index` words past the attribute's start. With
    // load "korvaLoad3" and address "A", word(0) is "korvaLoad3(A)" and word(1) is "korvaLoad3(A +
    // 4u)". The address goes in without parentheses, which holds because it is a sum and the word
    // offset is only added to it.
    const auto word = [&](int index)
    { return load + "(" + address + (index != 0 ? " + " + std::to_string(index * 4) + "u" : "") + ")"; };
    // The loaded word is a uint holding the float's bits, so they are reinterpreted; a float()
    // conversion would turn the bit pattern into a number.
    const auto floatWord = [&](int index) { return "uintBitsToFloat(" + word(index) + ")"; };
    // The first `count` fields of `bits` bits of word `index`, lowest first (one value, or a vector of them): as they
    // are, or sign-extended (shifted to the top, then arithmetically down).
    const auto ofCount = [](const char* type, int count)
    { return count == 1 ? std::string(type) : std::string(type[0] == 'u' ? "uvec" : "ivec") + std::to_string(count); };
    // Lists one shift amount per field, `step` apart. Type "uint", count 4, first 0, step 8 and
    // suffix "u" give "uvec4(0u, 8u, 16u, 24u)"; a count of 1 gives the bare number, since GLSL
    // has no one-component vector constructor.
    const auto shifts = [&ofCount](const char* type, int count, int first, int step, const char* suffix)
    {
        std::string list;
        for (int i = 0; i < count; ++i)
            list += (i != 0 ? ", " : "") + std::to_string(first + i * step) + suffix;
        return count == 1 ? list : ofCount(type, count) + "(" + list + ")";
    };
    // Copies the word into every component, shifts each by its own amount and masks off the rest.
    // For four 8-bit fields the word 0x04030201 shifted by 0, 8, 16 and 24 and masked with 255
    // gives (1, 2, 3, 4).
    const auto unsignedFields = [&](int index, int bits, int count)
    {
        return "((" + ofCount("uint", count) + "(" + word(index) + ") >> " + shifts("uint", count, 0, bits, "u") + ") & " +
               std::to_string((1u << bits) - 1) + "u)";
    };
    // For 8-bit fields the left shifts are 24, 16, 8 and 0, which bring each field to the top of
    // its component; the right shift by 24 on a signed value then copies the sign bit down. A
    // field of 0xFF becomes 0xFF000000 and then -1, where a mask would give 255.
    const auto signedFields = [&](int index, int bits, int count)
    {
        return "((" + ofCount("int", count) + "(int(" + word(index) + ")) << " + shifts("int", count, 32 - bits, -bits, "") +
               ") >> " + std::to_string(32 - bits) + ")";
    };
    switch (format)
    {
    // Components the format lacks are filled as vertex fetch does it: 0 for y and z, 1 for w. Each
    // case yields a four-component value, float, signed or unsigned after the format, so the
    // caller can convert it the same way for any input type.
    case VertexFormat::Float:
        return "vec4(" + floatWord(0) + ", 0.0, 0.0, 1.0)";
    case VertexFormat::Float2:
        return "vec4(" + floatWord(0) + ", " + floatWord(1) + ", 0.0, 1.0)";
    case VertexFormat::Float3:
        return "vec4(" + floatWord(0) + ", " + floatWord(1) + ", " + floatWord(2) + ", 1.0)";
    case VertexFormat::Float4:
        return "vec4(" + floatWord(0) + ", " + floatWord(1) + ", " + floatWord(2) + ", " + floatWord(3) + ")";
    case VertexFormat::Half2:
        return "vec4(unpackHalf2x16(" + word(0) + "), 0.0, 1.0)";
    case VertexFormat::Half4:
        return "vec4(unpackHalf2x16(" + word(0) + "), unpackHalf2x16(" + word(1) + "))";
    case VertexFormat::UChar4Normalized:
        return "unpackUnorm4x8(" + word(0) + ")";
    case VertexFormat::Char4Normalized:
        return "unpackSnorm4x8(" + word(0) + ")";
    case VertexFormat::UShort2Normalized:
        return "vec4(unpackUnorm2x16(" + word(0) + "), 0.0, 1.0)";
    case VertexFormat::Short2Normalized:
        return "vec4(unpackSnorm2x16(" + word(0) + "), 0.0, 1.0)";
    case VertexFormat::UChar4:
        return unsignedFields(0, 8, 4);
    case VertexFormat::Int:
        return "ivec4(int(" + word(0) + "), 0, 0, 1)";
    case VertexFormat::Int2:
        return "ivec4(int(" + word(0) + "), int(" + word(1) + "), 0, 1)";
    case VertexFormat::Int3:
        return "ivec4(int(" + word(0) + "), int(" + word(1) + "), int(" + word(2) + "), 1)";
    case VertexFormat::Int4:
        return "ivec4(int(" + word(0) + "), int(" + word(1) + "), int(" + word(2) + "), int(" + word(3) + "))";
    case VertexFormat::UInt:
        return "uvec4(" + word(0) + ", 0u, 0u, 1u)";
    case VertexFormat::UInt2:
        return "uvec4(" + word(0) + ", " + word(1) + ", 0u, 1u)";
    case VertexFormat::UInt3:
        return "uvec4(" + word(0) + ", " + word(1) + ", " + word(2) + ", 1u)";
    case VertexFormat::UInt4:
        return "uvec4(" + word(0) + ", " + word(1) + ", " + word(2) + ", " + word(3) + ")";
    case VertexFormat::Half3:
        // Formats of three 16-bit components load two whole words and use only the low half of the
        // second; the formats of two or three 8-bit components likewise load one whole word and
        // drop its upper bytes.
        return "vec4(unpackHalf2x16(" + word(0) + "), unpackHalf2x16(" + word(1) + ").x, 1.0)";
    case VertexFormat::UChar2Normalized:
        return "vec4(unpackUnorm4x8(" + word(0) + ").xy, 0.0, 1.0)";
    case VertexFormat::UChar3Normalized:
        return "vec4(unpackUnorm4x8(" + word(0) + ").xyz, 1.0)";
    case VertexFormat::Char2Normalized:
        return "vec4(unpackSnorm4x8(" + word(0) + ").xy, 0.0, 1.0)";
    case VertexFormat::Char3Normalized:
        return "vec4(unpackSnorm4x8(" + word(0) + ").xyz, 1.0)";
    case VertexFormat::UShort3Normalized:
        return "vec4(unpackUnorm2x16(" + word(0) + "), unpackUnorm2x16(" + word(1) + ").x, 1.0)";
    case VertexFormat::UShort4Normalized:
        return "vec4(unpackUnorm2x16(" + word(0) + "), unpackUnorm2x16(" + word(1) + "))";
    case VertexFormat::Short3Normalized:
        return "vec4(unpackSnorm2x16(" + word(0) + "), unpackSnorm2x16(" + word(1) + ").x, 1.0)";
    case VertexFormat::Short4Normalized:
        return "vec4(unpackSnorm2x16(" + word(0) + "), unpackSnorm2x16(" + word(1) + "))";
    case VertexFormat::UChar2:
        return "uvec4(" + unsignedFields(0, 8, 2) + ", 0u, 1u)";
    case VertexFormat::UChar3:
        return "uvec4(" + unsignedFields(0, 8, 3) + ", 1u)";
    case VertexFormat::Char2:
        return "ivec4(" + signedFields(0, 8, 2) + ", 0, 1)";
    case VertexFormat::Char3:
        return "ivec4(" + signedFields(0, 8, 3) + ", 1)";
    case VertexFormat::Char4:
        return signedFields(0, 8, 4);
    case VertexFormat::UShort2:
        return "uvec4(" + unsignedFields(0, 16, 2) + ", 0u, 1u)";
    case VertexFormat::UShort3:
        return "uvec4(" + unsignedFields(0, 16, 2) + ", " + unsignedFields(1, 16, 1) + ", 1u)";
    case VertexFormat::UShort4:
        return "uvec4(" + unsignedFields(0, 16, 2) + ", " + unsignedFields(1, 16, 2) + ")";
    case VertexFormat::Short2:
        return "ivec4(" + signedFields(0, 16, 2) + ", 0, 1)";
    case VertexFormat::Short3:
        return "ivec4(" + signedFields(0, 16, 2) + ", " + signedFields(1, 16, 1) + ", 1)";
    case VertexFormat::Short4:
        return "ivec4(" + signedFields(0, 16, 2) + ", " + signedFields(1, 16, 2) + ")";
    case VertexFormat::Invalid:
        break;
    }
    // An empty string is the caller's signal that the format is not readable; it becomes an error
    // that names the input.
    return "";
}

/// The fetch code of a stage-input variant: the stage-input buffers (storage buffers at their indices, aliasing
/// whatever the kernel declares there), the push constants, and `korvaFetchStageInput`, which fills each declared
/// global. `buffers` receives the buffer indices whose offsets the push constants carry, in their order. Empty with
/// `error` set when the description leaves an input undescribed or describes it in a way this cannot read.
std::string ComputeStageInputFetchSource(const FunctionVk& function, const StageInputOutputDescriptor& description,
                                         std::vector<uint32_t>* buffers, std::string* error)
{
    // Sets the message and returns the empty string that marks failure. `error` is written without
    // a null test, so the caller must pass a string; NewComputePipelineState passes a local one.
    const auto fail = [error](const std::string& message)
    {
        *error = message;
        return std::string();
    };
    // Gives each buffer index one position in `buffers`, handed out in order of first use. That
    // position is both its place in byteOffsets and the push-constant word WriteBufferSet fills,
    // so attributes interleaved in one buffer share a slot. Inputs reading buffers 3, 3 and 7 get
    // slots 0, 0 and 1. `buffers` has to start empty.
    const auto slotOf = [buffers](uint32_t index)
    {
        const auto found = std::find(buffers->begin(), buffers->end(), index);
        if (found != buffers->end())
            return static_cast<uint32_t>(found - buffers->begin());
        buffers->push_back(index);
        return static_cast<uint32_t>(buffers->size() - 1);
    };
    const std::string kernel = "kernel '" + function.Name() + "': ";
    std::string fetch, zeros;
    bool indexed = false;
    for (const StageInputDeclarationVk& input : function.StageInputs())
    {
        const std::string at = "stage input '" + input.name + "' (location " + std::to_string(input.location) + ")";
        // The index needs no check here: TakeKernelStageInputs accepted only locations 0..30.
        const VertexAttributeDescriptor& attribute = description.attributes[input.location];
        if (attribute.format == VertexFormat::Invalid)
            return fail(kernel + at + " has no attribute in the stage-input description");
        // This test has to come before the layout lookup below, which uses the buffer index as an
        // array index.
        if (attribute.bufferIndex >= static_cast<uint32_t>(kMaxBufferBindings))
            return fail(kernel + at + " reads buffer index " + std::to_string(attribute.bufferIndex) + ", outside 0..30");
        const StageInputLayoutDescriptor& layout = description.layouts[attribute.bufferIndex];
        // A stride of 0 is taken to mean that no layout was described at this index, also for the
        // constant step function, where the stride has no effect on the address.
        if (layout.stride == 0)
            return fail(kernel + at + " reads buffer index " + std::to_string(attribute.bufferIndex) + ", which has no layout");
        const std::string b = std::to_string(attribute.bufferIndex);
        std::string element;
        switch (layout.stepFunction)
        {
        case StageInputStepFunction::Constant:
            element = "0u";
            break;
        case StageInputStepFunction::ThreadPositionInGridX:
            element = "korvaPosition";
            break;
        case StageInputStepFunction::ThreadPositionInGridXIndexed:
            element = "korvaIndex";
            indexed = true;
            break;
        }
        // A step rate of 0 or 1 advances one element per step, so the division is written only
        // from 2 on; a rate of 0 must never reach the shader as a divisor. With rate 2, positions
        // 0 to 5 read elements 0, 0, 1, 1, 2, 2.
        if (layout.stepFunction != StageInputStepFunction::Constant && layout.stepRate > 1)
            element = "(" + element + " / " + std::to_string(layout.stepRate) + "u)";
        // Byte address of the attribute inside the bound range: the push-constant remainder, plus
        // element times stride, plus the attribute's offset. With remainder 4, element 2, stride
        // 24 and offset 12 that is 4 + 48 + 12 = 64.
        const std::string address = "korvaStageIn.byteOffsets[" + std::to_string(slotOf(attribute.bufferIndex)) + "] + " +
                                    element + " * " + std::to_string(layout.stride) + "u + " + std::to_string(attribute.offset) +
                                    "u";
        const std::string value = ComputeStageInputFetchExpression(attribute.format, "korvaLoad" + b, address);
        if (value.empty())
            return fail(kernel + at + " has a vertex format the stage-input fetch does not read");
        // The constructor of the declared type converts the fetched four components and drops the
        // ones it has no room for: a vec3 input fed by a Float2 attribute ends up as (x, y, 0).
        fetch += "    " + input.name + " = " + input.type + "(" + value + ");\n";
        // Collected beside the fetch so that a thread outside the region gives every declared
        // global a defined value; globals have none of their own at the start of main.
        zeros += "        " + input.name + " = " + input.type + "(0);\n";
    }
    // Tested only when some layout steps by index, so a description without indexed steps may
    // leave any value here.
    if (indexed && description.indexBufferIndex >= static_cast<uint32_t>(kMaxBufferBindings))
        return fail(kernel + "the index buffer index " + std::to_string(description.indexBufferIndex) + " is outside 0..30");
    // The index buffer goes through the same slot table after the attributes. It gets its own
    // offset word, or shares one when attributes read the same buffer index.
    const uint32_t indexSlot = indexed ? slotOf(description.indexBufferIndex) : 0;
    // The test comes after the index buffer has its slot, since that takes a word too. At 24
    // buffers byteOffsets ends exactly at byte 128, the end of the push-constant range.
    if (buffers->size() > kMaxStageInputBuffers)
        return fail(kernel + "stage input from more than " + std::to_string(kMaxStageInputBuffers) + " buffers");

    // Must match what PrepareDispatch pushes: under std430 origin lies at byte 0, size at 16 and
    // the uint array at 32 with four bytes per element. The array length is at least 1, because
    // the function is called for kernels that have inputs and every input registers a buffer.
    std::string text = "layout(push_constant, std430) uniform KorvaStageInRegion { uvec4 origin; uvec4 size; uint byteOffsets[" +
                       std::to_string(buffers->size()) + "]; } korvaStageIn;\n";
    for (const uint32_t index : *buffers)
    {
        const std::string b = std::to_string(index);
        text += "layout(set = 2, binding = " + b + ", std430) readonly buffer KorvaStageInBuffer" + b +
                " { uint words[]; } korvaStageIn" + b + ";\n";
        // Four bytes at any byte address: the second word only when they straddle two.
        const std::string words = "korvaStageIn" + b + ".words[";
        // Example: address 6 gives a shift of 16, so the upper half of word 1 supplies bytes 6 and
        // 7 and the lower half of word 2, shifted up by 16, supplies bytes 8 and 9. The test for a
        // shift of 0 is needed: GLSL leaves a shift by 32 undefined, and an aligned load would
        // touch one word more than it uses.
        text += "uint korvaLoad" + b + "(uint korvaAddress)\n{\n    const uint korvaShift = (korvaAddress & 3u) * 8u;\n" +
                "    uint korvaWord = " + words + "korvaAddress >> 2u] >> korvaShift;\n    if (korvaShift != 0u)\n" +
                "        korvaWord |= " + words + "(korvaAddress >> 2u) + 1u] << (32u - korvaShift);\n" +
                "    return korvaWord;\n}\n";
    }
    // The test against the origin stands first because || stops there, so the unsigned subtraction
    // after it never wraps. With a size of 0 on any axis the second test holds for every thread
    // and all of them take the zeros. Only x advances the fetch position: threads that differ in y
    // or z alone read the same element.
    text += "void korvaFetchStageInput()\n{\n    const uvec3 korvaThread = gl_GlobalInvocationID;\n"
            "    if (any(lessThan(korvaThread, korvaStageIn.origin.xyz)) ||\n"
            "        any(greaterThanEqual(korvaThread - korvaStageIn.origin.xyz, korvaStageIn.size.xyz)))\n    {\n" +
            zeros + "        return;\n    }\n    const uint korvaPosition = korvaThread.x - korvaStageIn.origin.x;\n";
    if (indexed)
    {
        const std::string i = std::to_string(description.indexBufferIndex);
        // Indices are fetched by position relative to the region's origin, not by grid position:
        // the thread at x = origin.x reads the first index at the bound offset.
        const std::string at = "korvaStageIn.byteOffsets[" + std::to_string(indexSlot) + "] + korvaPosition * ";
        // A 16-bit index lies in one word (indices start at an even byte).
        text += description.indexType == IndexType::UInt32
                    ? "    const uint korvaIndex = korvaLoad" + i + "(" + at + "4u);\n"
                    : "    const uint korvaIndexAddress = " + at + "2u;\n    const uint korvaIndex = (korvaStageIn" + i +
                          ".words[korvaIndexAddress >> 2u] >> ((korvaIndexAddress & 2u) * 8u)) & 0xFFFFu;\n";
    }
    // The generated main fills the globals first and then calls korvaKernelMain, so the kernel
    // text placed before this code has to define that function and declare the input globals under
    // the names used here.
    return text + fetch + "}\nvoid main()\n{\n    korvaFetchStageInput();\n    korvaKernelMain();\n}\n";
}

// Metal names the threads per group at each dispatch, while Vulkan fixes them when a pipeline is
// created. The state therefore holds one shader module and builds a pipeline from it for every
// group size that is asked for. Its destructor destroys them all, so the state must outlive the
// GPU work that uses them; PrepareDispatch sees to that by handing it to the command buffer.
class ComputePipelineStateVk final : public ComputePipelineState
{
public:
    /// `spirv`: the kernel's module, or its stage-input variant, whose push constants carry the offsets of `stageInputBuffers`.
    ComputePipelineStateVk(VulkanContext& context, const ComputePipelineDescriptor& descriptor, uint32_t maxTotalThreads,
                           const std::vector<uint32_t>& spirv, std::vector<uint32_t> stageInputBuffers)
        : ComputePipelineState(descriptor, maxTotalThreads), m_Context(context),
          m_StageInputBuffers(std::move(stageInputBuffers)), m_ReadBuffers(descriptor.computeFunction->BufferBindings())
    {
        // The fetch code's buffers need not be among those the kernel itself declares. Without
        // their bits WriteBufferSet would skip them and the fetch would read descriptors that were
        // never written. Indices are at most 30, so each fits the 32-bit mask.
        for (const uint32_t index : m_StageInputBuffers)
            m_ReadBuffers |= 1u << index;
        VkShaderModuleCreateInfo info = MakeVk<VkShaderModuleCreateInfo>(VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO);
        // Vulkan wants the size in bytes, while the vector counts 32-bit SPIR-V words.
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
    // Decides whether a dispatch pushes the region and offsets. Every stage-input kernel has at
    // least one such buffer, so an empty list means the plain module.
    bool HasStageInput() const { return !m_StageInputBuffers.empty(); }
    /// The buffer indices of the stage input (the index buffer's included), in the order of their push constants.
    const std::vector<uint32_t>& StageInputBuffers() const { return m_StageInputBuffers; }
    /// The buffer indices the kernel reads (bit per index): only those are passed to it, as on the platform, where a
    /// buffer the kernel ignores costs nothing whatever its offset.
    uint32_t ReadBuffers() const { return m_ReadBuffers; }

    /// The Vulkan pipeline for thread groups of `size` (made on first use); VK_NULL_HANDLE after logging when the
    /// driver refuses it. Any thread.
    VkPipeline PipelineFor(const Size& size)
    {
        // Held during the driver's compile as well, so two threads that ask for the same new size
        // build it once; a thread asking for another size of this kernel waits meanwhile.
        std::lock_guard lock(m_Mutex);
        const auto key = std::make_tuple(size.width, size.height, size.depth);
        for (const auto& [known, pipeline] : m_Pipelines)
            if (known == key)
                return pipeline;
        const uint32_t values[3] = {size.width, size.height, size.depth};
        VkSpecializationMapEntry entries[3];
        // Specialization constants 0, 1 and 2 receive width, height and depth, read from bytes 0,
        // 4 and 8 of `values`. The kernel's module has to take its local size from these ids for
        // the requested group size to have an effect.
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
        // A refusal is not remembered: the next dispatch with this size tries the driver again and
        // logs again.
        KORVA_FAIL_COND_V(result != VK_SUCCESS, VK_NULL_HANDLE, "vkCreateComputePipelines failed (%d) for kernel '%s'",
                          static_cast<int>(result), ComputeFunction()->Name().c_str());
        m_Pipelines.emplace_back(key, pipeline);
        return pipeline;
    }

private:
    VulkanContext& m_Context;
    VkShaderModule m_Module = VK_NULL_HANDLE;
    std::vector<uint32_t> m_StageInputBuffers;
    uint32_t m_ReadBuffers;
    std::mutex m_Mutex;
    // Searched from front to back. Entries are added but never removed before the destructor, so a
    // handle once returned stays valid as long as the state lives.
    std::vector<std::pair<std::tuple<uint32_t, uint32_t, uint32_t>, VkPipeline>> m_Pipelines;
};

// Collects bindings and turns them into Vulkan commands at each dispatch. Bindings persist from
// one dispatch to the next until they are replaced, and the setters record nothing, so their order
// among themselves does not matter. The encoder holds references to what is bound, and a dispatch
// passes what it uses on to the command buffer, which keeps it until completion.
class ComputeCommandEncoderVk final : public ComputeCommandEncoder
{
public:
    explicit ComputeCommandEncoderVk(EncodingCommandBufferVk& commandBuffer)
        : m_CommandBuffer(Ref<EncodingCommandBufferVk>::Share(&commandBuffer)), m_Context(*GetVulkanContext()),
          m_Pools(Ref<DescriptorPoolsVk>::Adopt(new DescriptorPoolsVk(m_Context)))
    {
        // The descriptor sets come from these pools and are read when the GPU runs the commands,
        // possibly after the encoder is gone, so the command buffer has to hold the pools as well.
        m_CommandBuffer->Keep(m_Pools.Get());
    }

    void EndEncoding() override
    {
        KORVA_FAIL_COND(m_Ended, "EndEncoding: the compute encoder was already ended");
        m_Ended = true;
        // Tells the command buffer that no encoder is open any more, which it needs before it can
        // open another or be committed. The flag set above keeps a second EndEncoding from
        // reaching this line.
        m_CommandBuffer->CloseEncoder();
    }

    void SetComputePipelineState(ComputePipelineState* state) override
    {
        // The cast is unchecked: the state must be one that NewComputePipelineState made. Its
        // Vulkan pipeline is not chosen until a dispatch supplies the thread-group size.
        m_Pipeline = Ref<ComputePipelineStateVk>::Share(static_cast<ComputePipelineStateVk*>(state));
    }

    void SetBuffer(Buffer* buffer, size_t offset, int index, size_t readLength) override
    {
        KORVA_FAIL_COND(index < 0 || index >= kMaxBufferBindings, "SetBuffer: index %d outside 0..30", index);
        // An offset equal to the length is accepted, with zero bytes remaining. Refusing larger
        // ones is what keeps the subtraction in BoundBuffer::Size from wrapping. A refused call
        // leaves the earlier binding in place.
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

    void SetStageInRegion(const Origin& origin, const Size& size) override
    {
        m_RegionOrigin = origin;
        m_RegionSize = size;
    }

    void DispatchThreadgroups(const Size& threadgroups, const Size& threadsPerThreadgroup) override
    {
        if (!PrepareDispatch(threadsPerThreadgroup, "DispatchThreadgroups"))
            return;
        // A group count of 0 on any axis records no dispatch, but the call is still validated,
        // followed by a barrier and counted in DispatchCount.
        if (threadgroups.width != 0 && threadgroups.height != 0 && threadgroups.depth != 0)
            vkCmdDispatch(m_CommandBuffer->Handle(), threadgroups.width, threadgroups.height, threadgroups.depth);
        FinishDispatch();
    }

    void DispatchThreadgroupsWithIndirectBuffer(Buffer* indirectBuffer, size_t offset, const Size& threadsPerThreadgroup) override
    {
        KORVA_FAIL_COND(indirectBuffer == nullptr, "DispatchThreadgroupsWithIndirectBuffer: no indirect buffer");
        // The offset is compared with the length before it is subtracted, so the unsigned
        // difference cannot wrap. For a 64-byte buffer the last accepted offset is 52.
        KORVA_FAIL_COND(offset % 4 != 0 || offset > indirectBuffer->Length() || indirectBuffer->Length() - offset < 12,
                        "DispatchThreadgroupsWithIndirectBuffer: 12 bytes at offset %zu do not fit '%s' (%zu bytes)", offset,
                        indirectBuffer->Label().c_str(), indirectBuffer->Length());
        if (!PrepareDispatch(threadsPerThreadgroup, "DispatchThreadgroupsWithIndirectBuffer"))
            return;
        // The group counts are read by the GPU later, so the buffer and its 12-byte range are
        // registered with the command buffer even when the kernel has no binding for it.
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

        // Bytes the kernel may read from the offset on, cut to the end of the buffer: length 100,
        // offset 80 and readLength 64 give 20. The slot must hold a buffer.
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
        // Widened before multiplying: 65536 x 65536 x 1 would come out as 0 in 32 bits. The axis
        // limits are tested separately, because a group can stay within the total and still be too
        // long on one axis.
        const uint64_t total = static_cast<uint64_t>(threads.width) * threads.height * threads.depth;
        KORVA_FAIL_COND_V(total == 0 || total > m_Pipeline->MaxTotalThreadsPerThreadgroup() ||
                              threads.width > layout.maxGroupSize[0] || threads.height > layout.maxGroupSize[1] ||
                              threads.depth > layout.maxGroupSize[2],
                          false, "%s: %u x %u x %u threads per thread group do not fit kernel '%s' (at most %u)", call,
                          threads.width, threads.height, threads.depth, m_Pipeline->ComputeFunction()->Name().c_str(),
                          m_Pipeline->MaxTotalThreadsPerThreadgroup());
        // The fetch code reads all of these buffers unconditionally, so an empty slot refuses the
        // dispatch before anything is recorded.
        for (const uint32_t index : m_Pipeline->StageInputBuffers())
            KORVA_FAIL_COND_V(!m_Buffers[index].buffer, false,
                              "%s: no buffer at index %u, which kernel '%s' reads stage input from", call, index,
                              m_Pipeline->ComputeFunction()->Name().c_str());
        const VkPipeline pipeline = m_Pipeline->PipelineFor(threads);
        if (pipeline == VK_NULL_HANDLE)
            return false;
        // The recorded commands refer to a VkPipeline the state owns. Keeping the state lets the
        // caller set another one or release this one right after the dispatch.
        m_CommandBuffer->Keep(m_Pipeline.Get());
        // Starts as zeros. WriteBufferSet fills offset words from word 8 on and the region is
        // copied over words 0 to 7 later, so the two writes do not overlap and unused words stay
        // 0.
        uint32_t stageInput[kStageInputPushBytes / 4] = {};
        // Both sets are newly allocated for every dispatch: a set already bound in the command
        // buffer must not be rewritten, since the earlier dispatch would read the new contents.
        const VkDescriptorSet buffers = WriteBufferSet(layout, stageInput);
        const VkDescriptorSet textures = WriteTextureSet(layout);
        // The empty set has no contents that could change, so one per encoder is enough for all
        // its dispatches and for all four unused set positions.
        if (m_EmptySet == VK_NULL_HANDLE)
            m_EmptySet = m_Pools->Allocate(layout.emptySet);
        KORVA_FAIL_COND_V(buffers == VK_NULL_HANDLE || textures == VK_NULL_HANDLE || m_EmptySet == VK_NULL_HANDLE, false,
                          "%s: out of descriptor memory", call);
        const VkDescriptorSet sets[kComputeSetCount] = {m_EmptySet, m_EmptySet, buffers, m_EmptySet, m_EmptySet, textures};
        const VkCommandBuffer commands = m_CommandBuffer->Handle();
        vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_COMPUTE, pipeline);
        vkCmdBindDescriptorSets(commands, VK_PIPELINE_BIND_POINT_COMPUTE, layout.layout, 0, kComputeSetCount, sets, 0, nullptr);
        if (m_Pipeline->HasStageInput())
        {
            const uint32_t region[8] = {m_RegionOrigin.x,   m_RegionOrigin.y,    m_RegionOrigin.z,   0,
                                        m_RegionSize.width, m_RegionSize.height, m_RegionSize.depth, 0};
            std::copy(std::begin(region), std::end(region), stageInput);
            // Follows WriteBufferSet, which supplied the offset words. Vulkan requires these
            // values to be in place before the dispatch command; pushing all 128 bytes covers the
            // whole declared block whatever the buffer count is.
            vkCmdPushConstants(commands, layout.layout, VK_SHADER_STAGE_COMPUTE_BIT, 0, kStageInputPushBytes, stageInput);
        }
        return true;
    }

    /// A later dispatch of the encoder sees this one's writes (the platform's serial dispatch).
    void FinishDispatch()
    {
        // Orders shader writes before the reads and writes of later dispatches. The indirect-read
        // access and stage are included so that one kernel can write the group counts a following
        // DispatchThreadgroupsWithIndirectBuffer reads.
        VkMemoryBarrier barrier = MakeVk<VkMemoryBarrier>(VK_STRUCTURE_TYPE_MEMORY_BARRIER);
        barrier.srcAccessMask = VK_ACCESS_SHADER_WRITE_BIT;
        barrier.dstAccessMask = VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT | VK_ACCESS_INDIRECT_COMMAND_READ_BIT;
        vkCmdPipelineBarrier(m_CommandBuffer->Handle(), VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT,
                             VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT | VK_PIPELINE_STAGE_DRAW_INDIRECT_BIT, 0, 1, &barrier, 0,
                             nullptr, 0, nullptr);
        ++m_DispatchCount;
    }

    /// The kernel's buffers. A stage-input buffer is bound at its offset rounded down to the driver's binding step
    /// (the layer's fetch code reads it, so the platform's any offset holds); the rest goes into `stageInput`
    /// (the push constants' word after the region for each such buffer).
    VkDescriptorSet WriteBufferSet(const ComputePipelineLayoutVk& layout, uint32_t* stageInput)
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
            // Unlike the texture set, slots that are empty or that the kernel does not read get no
            // descriptor at all, and such buffers are not kept for the GPU by this dispatch.
            if (!bound.buffer || (m_Pipeline->ReadBuffers() & (1u << index)) == 0)
                continue;
            m_CommandBuffer->KeepRead(bound.buffer.Get(), bound.offset, bound.Size());
            VkDeviceSize below = 0;
            // With no read length given the descriptor runs to the end of the Vulkan buffer;
            // otherwise the range is exact for ordinary buffers and is widened below for
            // stage-input ones.
            VkDeviceSize range = bound.readLength != 0 ? static_cast<VkDeviceSize>(bound.Size()) : VK_WHOLE_SIZE;
            const std::vector<uint32_t>& stageInputBuffers = m_Pipeline->StageInputBuffers();
            const auto slot = std::find(stageInputBuffers.begin(), stageInputBuffers.end(), index);
            if (slot != stageInputBuffers.end())
            {
                // Example with a binding step of 16, offset 22 and 9 readable bytes: the remainder
                // is 6, the descriptor starts at 16, and the range is 9 + 6 rounded up to 16. The
                // pushed 6 is added to each address in the shader, so the first byte fetched is
                // byte 22 again.
                below = bound.offset % layout.storageOffsetAlignment;
                stageInput[kStageInputRegionBytes / 4 + (slot - stageInputBuffers.begin())] = static_cast<uint32_t>(below);
                // Whole words (the Vulkan buffer has them), so that the fetch's word array reaches the last byte.
                if (range != VK_WHOLE_SIZE)
                    range = (range + below + 3) & ~VkDeviceSize{3};
            }
            // For a buffer that is not stage input `below` is 0, so the offset reaches Vulkan as
            // the caller gave it and has to meet the driver's binding step itself.
            infos[count] = {static_cast<BufferVk*>(bound.buffer.Get())->Handle(), bound.offset - below, range};
            VkWriteDescriptorSet& write = writes[count];
            write = MakeVk<VkWriteDescriptorSet>(VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET);
            write.dstSet = set;
            write.dstBinding = index;
            write.descriptorCount = 1;
            write.descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
            write.pBufferInfo = &infos[count];
            ++count;
        }
        // A kernel that reads no bound buffer leaves the count at 0; Vulkan accepts the set
        // unwritten as long as the shader uses none of its bindings.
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
            // The same texture can appear in a sampled and a storage slot of one set, and Vulkan
            // allows storage access in the general layout, so all image descriptors name that
            // layout. For sampler entries the field is ignored.
            infos[i].imageLayout = VK_IMAGE_LAYOUT_GENERAL;
            if (i < kMaxTextureBindings || i >= kMaxTextureBindings + kMaxSamplerBindings)
            {
                const bool storage = i >= kMaxTextureBindings;
                const uint32_t index = storage ? i - kMaxTextureBindings - kMaxSamplerBindings : i;
                // Each texture index is visited twice, once for reading and once for writing:
                // texture 3 goes to binding 3 and, if kernels may write it, also to binding 67.
                // The kernel picks the access by the binding it declares.
                auto* texture = static_cast<TextureVk*>(m_Textures[index].Get());
                const bool usable = texture != nullptr && (!storage || texture->KernelsMayWrite());
                if (usable)
                    m_CommandBuffer->Keep(texture);
                // A texture kernels may not write is replaced in its storage slot only; its
                // sampled slot still shows the real one.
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

    // A reference of the encoder's own, so the command buffer stays alive for as long as the
    // encoder can still record into it.
    Ref<EncodingCommandBufferVk> m_CommandBuffer;
    VulkanContext& m_Context;
    Ref<DescriptorPoolsVk> m_Pools;
    VkDescriptorSet m_EmptySet = VK_NULL_HANDLE;
    Ref<ComputePipelineStateVk> m_Pipeline;
    Origin m_RegionOrigin;
    Size m_RegionSize{0, 0, 0}; // until SetStageInRegion every thread reads zeros
    BoundBuffer m_Buffers[kMaxBufferBindings];
    Ref<Texture> m_Textures[kMaxTextureBindings];
    Ref<SamplerState> m_Samplers[kMaxSamplerBindings];
    bool m_Ended = false;
    int m_DispatchCount = 0;
};
} // namespace

void ReleaseComputePipelineLayout(VulkanContext& context)
{
    // The buffer set is the render pipeline layout's kernel set, released with that layout.
    ComputePipelineLayoutVk& layout = s_ComputePipelineLayout;
    // Destroying a null handle does nothing in Vulkan, so this also works when no compute pipeline
    // was ever made. The device must still exist, and no pending GPU work may use the layout.
    vkDestroyPipelineLayout(context.device, layout.layout, nullptr);
    vkDestroyDescriptorSetLayout(context.device, layout.emptySet, nullptr);
    vkDestroyDescriptorSetLayout(context.device, layout.textureSet, nullptr);
    layout = ComputePipelineLayoutVk();
}

// Takes the stage-input declarations out of a kernel's source: each becomes an entry of `inputs`
// and is replaced by a plain global of the same type and name, which the fetch code later fills.
// `firstLine` is the number of the body's first line and appears in error messages. On failure the
// body is unchanged, but `inputs` may already hold the declarations accepted before the bad line.
bool TakeKernelStageInputs(std::string* body, int firstLine, std::vector<StageInputDeclarationVk>* inputs, std::string* error)
{
    static const std::regex kLine(R"(^\s*layout\s*\(\s*location\s*=\s*(\d+)\s*\)\s*in\s+(\w+)\s+(\w+)\s*;\s*(//.*)?$)");
    // Catches a line that begins as a location declaration but did not match the full form, so
    // that a misspelled input is reported here and not left for the shader compiler.
    static const std::regex kAnyInput(R"(^\s*layout\s*\(\s*location\b)");
    std::string result;
    size_t start = 0;
    for (int line = firstLine; start < body->size(); ++line)
    {
        size_t end = body->find('\n', start);
        if (end == std::string::npos)
            end = body->size();
        std::string text = body->substr(start, end - start);
        std::smatch match;
        const bool candidate = text.find("location") != std::string::npos; // most lines run no regular expression
        if (candidate && std::regex_match(text, match, kLine))
        {
            // Cutting to three digits keeps std::stoul from throwing on a very long number: 4000
            // is read as 400, which the range test below still refuses.
            const unsigned long location = std::stoul(match[1].str().substr(0, 3));
            const std::string type = match[2].str();
            const std::string at = std::to_string(line) + ": stage input '" + match[3].str() + "'";
            if (location >= static_cast<unsigned long>(kMaxBufferBindings) || !ComputeStageInputTypeKnown(type))
            {
                *error = at + ": a location 0..30 and a type of float, int or uint scalars or vectors";
                return false;
            }
            // Locations index the attributes of the stage-input description, so two inputs at one
            // location would silently read the same attribute.
            for (const StageInputDeclarationVk& known : *inputs)
                if (known.location == location)
                {
                    *error = at + ": location " + std::to_string(location) + " is taken";
                    return false;
                }
            inputs->push_back({static_cast<uint32_t>(location), type, match[3].str()});
            // Turns "layout(location = 2) in vec3 normal;" into "vec3 normal;". A trailing comment
            // is dropped, but the line itself remains, so later line numbers still agree with the
            // source.
            text = type + " " + match[3].str() + ";";
        }
        else if (candidate && std::regex_search(text, kAnyInput))
        {
            *error = std::to_string(line) + ": a stage-input line is 'layout(location = L) in TYPE name;'";
            return false;
        }
        result += text;
        // Writes back the newlines that were there and no others: a body without a final newline
        // does not gain one.
        if (end < body->size())
            result += '\n';
        // When the last line has no newline, `end` is the size of the body, so this steps past it
        // and ends the loop.
        start = end + 1;
    }
    *body = std::move(result);
    return true;
}

Ref<ComputeCommandEncoder> MakeComputeCommandEncoderVk(EncodingCommandBufferVk& commandBuffer)
{
    return Ref<ComputeCommandEncoder>::Adopt(new ComputeCommandEncoderVk(commandBuffer));
}

// Checks the descriptor, compiles a stage-input variant if the kernel needs one, and wraps the
// module in a state. Each failure returns null with a message. No Vulkan pipeline is built yet, so
// a kernel the driver refuses at that stage shows up at its first dispatch, in PipelineFor.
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
    // The test for a kernel function comes first, so the code from here on deals with kernels
    // only; the cast assumes that the function was made by this Vulkan layer.
    const auto& function = static_cast<const FunctionVk&>(*descriptor.computeFunction);
    // A kernel without stage input keeps its module; one with it compiles the variant of this description.
    std::vector<uint32_t> variant;
    std::vector<uint32_t> stageInputBuffers;
    if (!function.StageInputs().empty())
    {
        if (!descriptor.hasStageInput)
            return fail("kernel '" + function.Name() + "' reads stage input, but the pipeline has no stage-input description");
        // The fetch generator writes its message without a null test, while `error` here may be
        // null, so the message passes through a local string.
        std::string message;
        const std::string fetch =
            ComputeStageInputFetchSource(function, descriptor.stageInputDescriptor, &stageInputBuffers, &message);
        if (fetch.empty())
            return fail(message);
        // The fetch code is appended, not put in front, because it assigns to the globals and
        // calls the function that the kernel's text declares. A failed compile yields an empty
        // result, which is refused below and so cannot be mistaken for "no variant" further on.
        variant =
            CompileLayerShader(function.StageInputText() + fetch, FunctionType::Kernel, function.Name() + " with stage input");
        if (variant.empty())
            return fail("the stage-input variant of kernel '" + function.Name() + "' does not compile");
    }
    // An empty variant means a kernel without stage input, whose own module is used. Asking for
    // the layout here also creates it on first use, which supplies the device's limit on total
    // threads per group.
    auto state = Ref<ComputePipelineStateVk>::Adopt(
        new ComputePipelineStateVk(*context, descriptor, GetComputePipelineLayout(*context).maxTotalThreads,
                                   variant.empty() ? function.Spirv() : variant, std::move(stageInputBuffers)));
    // The constructor cannot return an error, so a missing shader module is detected here, before
    // the state is handed out.
    if (!state->IsValid())
        return fail("the driver refused the module of kernel '" + descriptor.computeFunction->Name() + "'");
    state->SetLabel(descriptor.label);
    return Ref<ComputePipelineState>(std::move(state));
}

Ref<ComputePipelineState> NewComputePipelineStateWithFunction(Device& device, Function* function, std::string* error)
{
    // Every field but the function keeps its default, so a label or a stage-input description has
    // to go through the descriptor form.
    ComputePipelineDescriptor descriptor;
    descriptor.computeFunction = Ref<Function>::Share(function);
    return NewComputePipelineState(device, descriptor, error);
}
} // namespace metal
