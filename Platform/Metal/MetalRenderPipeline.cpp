// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Libraries compiled at run time with shaderc, and render pipeline states over Vulkan pipelines.
#include "Platform/Metal/MetalVulkan.h"

#include "Runtime/Logging/LogAssert.h"

#include <shaderc/shaderc.h>

#include <algorithm>
#include <cstring>
#include <sstream>

namespace metal
{
namespace
{
// Starts a function section. It has to stand at the very start of a line, and the trailing space
// is part of the match; a line that differs is kept as ordinary shader text.
constexpr const char* kPipelineFunctionPragma = "#pragma korva_function ";

// One function of a library text, as PipelineSplitSections cuts it out and NewLibraryWithSource
// compiles it. The type has no default; the parser sets it before a section is stored. The patch
// fields keep their defaults for everything but a post-tessellation vertex function.
struct LibrarySection
{
    FunctionType type;
    PatchType patchType = PatchType::None;
    uint32_t controlPoints = 0;
    TessellationFactorStepFunction factorStepFunction = TessellationFactorStepFunction::PerPatch;
    std::string name;
    int firstLine; // line of the section's first body line in the library text (1-based)
    std::string body;
};

class LibraryVk final : public Library
{
public:
    LibraryVk(const CompileOptions& options, std::vector<Ref<Function>> functions)
        : Library(options), m_Functions(std::move(functions))
    {
    }
    Ref<Function> NewFunctionWithName(const char* name) const override
    {
        // A plain search in section order: of two functions with one name the first is returned. A
        // null name matches nothing and is tested before the comparison.
        for (const Ref<Function>& function : m_Functions)
            if (name != nullptr && function->Name() == name)
                return function;
        return nullptr;
    }

private:
    std::vector<Ref<Function>> m_Functions;
};

/// What a module declares that the layer binds: the stage input of a vertex module (variables of the Input storage
/// class with a Location, with their types; `patch` ones are patch data, the arrayed inputs of a post-tessellation
/// function control-point data) and the buffer indices it reads from its stage's set (storage or uniform block
/// variables decorated with that set), so that a draw writes descriptors only for the buffers the shaders read.
struct PipelineModuleInterface
{
    std::vector<uint32_t> inputLocations; // fetched through the vertex descriptor: every input but patch data
    std::vector<Attribute> attributes;
    uint32_t bufferBindings = 0;        // bit per index 0..30
    uint32_t uniformBufferBindings = 0; // of those, the ones read as uniform blocks
};

// Counts on DataType listing each family as four consecutive values, for one to four components:
// Int with 3 components is Int + 2, which is Int3. Counts outside 1..4 give None rather than a
// value of the neighbouring family.
DataType PipelineDataType(bool isFloat, bool isSigned, uint32_t components)
{
    if (components < 1 || components > 4)
        return DataType::None;
    const DataType first = isFloat ? DataType::Float : isSigned ? DataType::Int : DataType::UInt;
    return static_cast<DataType>(static_cast<int>(first) + static_cast<int>(components) - 1);
}

// Reads the interface straight from the SPIR-V words. The first loop only gathers decorations,
// types and variables into tables, because SPIR-V puts decorations ahead of the variables they
// name; the tables are joined by id afterwards. Attributes are filled in for vertex functions
// alone, the buffer masks for all kinds.
PipelineModuleInterface PipelineScanModule(const std::vector<uint32_t>& spirv, FunctionType type, PatchType patchType)
{
    constexpr uint32_t kOpTypeInt = 21;
    constexpr uint32_t kOpTypeFloat = 22;
    constexpr uint32_t kOpTypeVector = 23;
    constexpr uint32_t kOpTypeArray = 28;
    constexpr uint32_t kOpTypePointer = 32;
    constexpr uint32_t kOpDecorate = 71;
    constexpr uint32_t kOpVariable = 59;
    constexpr uint32_t kDecorationPatch = 15;
    constexpr uint32_t kDecorationLocation = 30;
    constexpr uint32_t kDecorationBinding = 33;
    constexpr uint32_t kDecorationDescriptorSet = 34;
    constexpr uint32_t kStorageClassInput = 1;
    constexpr uint32_t kStorageClassUniform = 2;
    constexpr uint32_t kStorageClassStorageBuffer = 12;
    // The numeric value of the function type doubles as the number of the descriptor set that
    // holds its buffers, so the order of FunctionType has to match the sets in
    // GetRenderPipelineLayout.
    const uint32_t stageSet = static_cast<uint32_t>(type);
    std::vector<std::pair<uint32_t, uint32_t>> locations, bindings, sets; // id, value
    std::vector<std::pair<uint32_t, uint32_t>> inputs;                    // variable id, pointer type id
    std::vector<uint32_t> blocks, patches;
    // Type ids: scalars {32-bit, float, signed}, vectors and arrays {component or element type, count}, pointers.
    struct ScalarType
    {
        bool is32Bit, isFloat, isSigned;
    };
    std::vector<std::pair<uint32_t, ScalarType>> scalars;
    std::vector<std::pair<uint32_t, std::pair<uint32_t, uint32_t>>> vectors, arrays;
    std::vector<std::pair<uint32_t, uint32_t>> pointers;
    // The module header takes the first five words. After it each instruction begins with a word
    // that holds its length in words in the upper half and its opcode in the lower: 0x00040047 is
    // a decoration (71) of four words.
    for (size_t i = 5; i < spirv.size();)
    {
        const uint32_t count = spirv[i] >> 16;
        const uint32_t opcode = spirv[i] & 0xFFFFu;
        // A length of zero would keep the loop in place for ever, and one beyond the end would
        // read past the vector; either ends the scan with what was gathered so far.
        if (count == 0 || i + count > spirv.size())
            break;
        // Operand positions differ by opcode: a decoration has its target at word 1 and its value
        // at word 3, a type has its own id at word 1, but a variable has its type at word 1 and
        // its own id at word 2. The length tests come before the operand tests so that nothing is
        // read beyond the instruction.
        if (opcode == kOpDecorate && count >= 4 && spirv[i + 2] == kDecorationLocation)
            locations.emplace_back(spirv[i + 1], spirv[i + 3]);
        else if (opcode == kOpDecorate && count >= 4 && spirv[i + 2] == kDecorationBinding)
            bindings.emplace_back(spirv[i + 1], spirv[i + 3]);
        else if (opcode == kOpDecorate && count >= 4 && spirv[i + 2] == kDecorationDescriptorSet)
            sets.emplace_back(spirv[i + 1], spirv[i + 3]);
        else if (opcode == kOpDecorate && count >= 3 && spirv[i + 2] == kDecorationPatch)
            patches.push_back(spirv[i + 1]);
        else if (opcode == kOpTypeInt && count >= 4)
            scalars.push_back({spirv[i + 1], {spirv[i + 2] == 32, false, spirv[i + 3] != 0}});
        else if (opcode == kOpTypeFloat && count >= 3)
            scalars.push_back({spirv[i + 1], {spirv[i + 2] == 32, true, true}});
        else if (opcode == kOpTypeVector && count >= 4)
            vectors.push_back({spirv[i + 1], {spirv[i + 2], spirv[i + 3]}});
        else if (opcode == kOpTypeArray && count >= 4)
            arrays.push_back({spirv[i + 1], {spirv[i + 2], spirv[i + 3]}});
        else if (opcode == kOpTypePointer && count >= 4)
            pointers.emplace_back(spirv[i + 1], spirv[i + 3]);
        else if (opcode == kOpVariable && count >= 4 && spirv[i + 3] == kStorageClassInput)
            inputs.emplace_back(spirv[i + 2], spirv[i + 1]);
        else if (opcode == kOpVariable && count >= 4 &&
                 (spirv[i + 3] == kStorageClassStorageBuffer || spirv[i + 3] == kStorageClassUniform))
            blocks.push_back(spirv[i + 2]);
        i += count;
    }
    auto contains = [](const std::vector<uint32_t>& ids, uint32_t id)
    { return std::find(ids.begin(), ids.end(), id) != ids.end(); };
    // Searches a table of pairs and returns a pointer to the value, or null for an unknown id. The
    // pointer stays valid because the tables no longer grow at this point.
    auto find = [](const auto& table, uint32_t id) -> const auto*
    {
        for (const auto& [key, value] : table)
            if (key == id)
                return &value;
        return static_cast<decltype(&table.front().second)>(nullptr);
    };
    // A 32-bit scalar or vector type; None for any other.
    auto dataType = [&](uint32_t typeId)
    {
        // A vector is first reduced to its component type and count; a type that is not a vector
        // counts as one component. A 3-component vector of 32-bit floats becomes Float3, while a
        // matrix or a 16-bit scalar gives None.
        uint32_t components = 1;
        if (const auto* vector = find(vectors, typeId))
        {
            components = vector->second;
            typeId = vector->first;
        }
        const ScalarType* scalar = find(scalars, typeId);
        return scalar != nullptr && scalar->is32Bit ? PipelineDataType(scalar->isFloat, scalar->isSigned, components)
                                                    : DataType::None;
    };
    PipelineModuleInterface result;
    if (type == FunctionType::Vertex)
        for (const auto& [id, location] : locations)
        {
            // Outputs carry Location decorations as well, so only ids that are variables of the
            // Input class count. Built-in inputs such as the vertex index have no Location and do
            // not come up here.
            const auto input = std::find_if(inputs.begin(), inputs.end(), [id = id](const auto& v) { return v.first == id; });
            if (input == inputs.end())
                continue;
            Attribute attribute;
            attribute.attributeIndex = location;
            attribute.patchData = contains(patches, id);
            attribute.patchControlPointData = patchType != PatchType::None && !attribute.patchData;
            const uint32_t* pointee = find(pointers, input->second);
            // Zero is no valid SPIR-V id, so an unknown pointer, or a control-point input that is
            // not an array, ends up as None. NewLibraryWithSource refuses a post-tessellation
            // function with such an input.
            uint32_t typeId = pointee != nullptr ? *pointee : 0;
            // Control points are arrays of their type, one element per control point.
            const auto* array = attribute.patchControlPointData ? find(arrays, typeId) : nullptr;
            if (attribute.patchControlPointData)
                typeId = array != nullptr ? array->first : 0;
            attribute.attributeType = dataType(typeId);
            result.attributes.push_back(attribute);
            // Patch data is left out because the control stage reads it from a storage buffer; the
            // fixed-function vertex fetch must not ask for it.
            if (!attribute.patchData)
                result.inputLocations.push_back(location);
        }
    std::sort(result.inputLocations.begin(), result.inputLocations.end());
    std::sort(result.attributes.begin(), result.attributes.end(),
              [](const Attribute& a, const Attribute& b) { return a.attributeIndex < b.attributeIndex; });
    for (const auto& [id, set] : sets)
    {
        if (set != stageSet || !contains(blocks, id))
            continue;
        // Indices below 32 map to their own bit, and the test also keeps the shift within the
        // mask's width. In render functions a uniform block sits at kFirstUniformBufferBinding +
        // index and is folded back to that index: the one at +3 sets bit 3 in both masks. Kernels
        // have no uniform range, so such a binding of theirs sets nothing.
        for (const auto& [boundId, binding] : bindings)
            if (boundId == id && binding < 32)
                result.bufferBindings |= 1u << binding;
            else if (boundId == id && type != FunctionType::Kernel && binding >= kFirstUniformBufferBinding &&
                     binding < kFirstUniformBufferBinding + kMaxUniformBufferBindings)
            {
                result.bufferBindings |= 1u << (binding - kFirstUniformBufferBinding);
                result.uniformBufferBindings |= 1u << (binding - kFirstUniformBufferBinding);
            }
    }
    return result;
}

/// The words after a post-tessellation function's control-point count: "factors" and the step function's name,
/// nothing after it.
bool PipelineParseFactorStep(const std::string& factors, std::istringstream& words, TessellationFactorStepFunction* step)
{
    constexpr std::pair<const char*, TessellationFactorStepFunction> kSteps[] = {
        {"constant", TessellationFactorStepFunction::Constant},
        {"per-patch", TessellationFactorStepFunction::PerPatch},
        {"per-instance", TessellationFactorStepFunction::PerInstance},
        {"per-patch-and-per-instance", TessellationFactorStepFunction::PerPatchAndPerInstance}};
    std::string name, rest;
    // The reads happen in this order: the word factors, then the step's name, then an attempt at
    // one more word, whose success means there is text too many. On failure the caller's step is
    // left untouched.
    if (factors != "factors" || !(words >> name) || words >> rest)
        return false;
    for (const auto& [word, value] : kSteps)
        if (name == word)
        {
            *step = value;
            return true;
        }
    return false;
}

bool PipelineSplitSections(const std::string& source, std::string* prelude, std::vector<LibrarySection>* sections,
                           std::string* error)
{
    std::istringstream lines(source);
    std::string line;
    int number = 0;
    std::string* target = prelude;
    while (std::getline(lines, line))
    {
        ++number;
        if (line.rfind(kPipelineFunctionPragma, 0) == 0)
        {
            std::istringstream words(line.substr(std::strlen(kPipelineFunctionPragma)));
            std::string kind;
            std::string name;
            words >> kind >> name;
            LibrarySection section;
            if (kind == "vertex")
                section.type = FunctionType::Vertex;
            else if (kind == "fragment")
                section.type = FunctionType::Fragment;
            else if (kind == "kernel")
                section.type = FunctionType::Kernel;
            else
            {
                *error = "line " + std::to_string(number) + ": unknown function kind '" + kind + "'";
                return false;
            }
            if (name.empty())
            {
                *error = "line " + std::to_string(number) + ": a function section without a name";
                return false;
            }
            std::string patch;
            // Only for vertex functions are further words read; after the name of a fragment or
            // kernel function they have no effect.
            if (section.type == FunctionType::Vertex && words >> patch)
            {
                std::string domain;
                // Stays 0 when the number or the domain is missing, and a word that is not a
                // number gives 0 as well, so the range test below refuses all of these.
                int controlPoints = 0;
                words >> domain >> controlPoints;
                if (patch != "patch" || (domain != "triangle" && domain != "quad") || controlPoints < 1 || controlPoints > 32)
                {
                    *error = "line " + std::to_string(number) +
                             ": a post-tessellation vertex function is 'vertex NAME patch triangle|quad N' with N 1..32";
                    return false;
                }
                section.patchType = domain == "triangle" ? PatchType::Triangle : PatchType::Quad;
                section.controlPoints = static_cast<uint32_t>(controlPoints);
                std::string factors;
                // The factors clause may be absent, which leaves the step at its default of
                // PerPatch. For the line "vertex NAME patch quad 16 factors per-instance", the
                // parser is called with that first word already taken and the step's name still in
                // the stream.
                if (words >> factors && !PipelineParseFactorStep(factors, words, &section.factorStepFunction))
                {
                    *error = name + ":" + std::to_string(number) +
                             ": the factors of a post-tessellation vertex function step as 'factors "
                             "constant|per-patch|per-instance|per-patch-and-per-instance'";
                    return false;
                }
            }
            section.name = name;
            section.firstLine = number + 1;
            sections->push_back(section);
            // Taken anew after each push, since push_back may move the sections in memory and
            // leave the earlier pointer dangling.
            target = &sections->back().body;
            continue;
        }
        *target += line;
        *target += '\n';
    }
    return true;
}

// One compiler for the whole process: releasing the last compiler makes the GLSL front end drop its tables of
// built-in symbols, which every later compile would then parse again (most of a library's compile time). Compiling
// only reads the compiler, so threads may share it; it lives until the process ends.
shaderc_compiler_t PipelineSharedCompiler()
{
    static const shaderc_compiler_t compiler = shaderc_compiler_initialize();
    return compiler;
}

// A vertex function with a patch type becomes a tessellation evaluation shader, because in Vulkan
// that is the stage that runs after the tessellator. The return below the switch is reached only
// by a value outside the enum.
shaderc_shader_kind PipelineShaderKind(FunctionType type, PatchType patchType)
{
    switch (type)
    {
    case FunctionType::Vertex:
        return patchType != PatchType::None ? shaderc_tess_evaluation_shader : shaderc_vertex_shader;
    case FunctionType::Fragment:
        return shaderc_fragment_shader;
    case FunctionType::Kernel:
        return shaderc_compute_shader;
    }
    return shaderc_vertex_shader;
}

// Picks the Vulkan format with the same component count and width. Normalized names map to UNORM
// or SNORM, which shaders read as floats, and the plain integer names to UINT or SINT, which need
// an integer input in the shader. Invalid, and a value outside the enum, give VK_FORMAT_UNDEFINED.
VkFormat PipelineVertexFormat(VertexFormat format)
{
    switch (format)
    {
    case VertexFormat::Float:
        return VK_FORMAT_R32_SFLOAT;
    case VertexFormat::Float2:
        return VK_FORMAT_R32G32_SFLOAT;
    case VertexFormat::Float3:
        return VK_FORMAT_R32G32B32_SFLOAT;
    case VertexFormat::Float4:
        return VK_FORMAT_R32G32B32A32_SFLOAT;
    case VertexFormat::Half2:
        return VK_FORMAT_R16G16_SFLOAT;
    case VertexFormat::Half4:
        return VK_FORMAT_R16G16B16A16_SFLOAT;
    case VertexFormat::UChar4Normalized:
        return VK_FORMAT_R8G8B8A8_UNORM;
    case VertexFormat::Char4Normalized:
        return VK_FORMAT_R8G8B8A8_SNORM;
    case VertexFormat::UShort2Normalized:
        return VK_FORMAT_R16G16_UNORM;
    case VertexFormat::Short2Normalized:
        return VK_FORMAT_R16G16_SNORM;
    case VertexFormat::UChar4:
        return VK_FORMAT_R8G8B8A8_UINT;
    case VertexFormat::Int:
        return VK_FORMAT_R32_SINT;
    case VertexFormat::Int2:
        return VK_FORMAT_R32G32_SINT;
    case VertexFormat::Int3:
        return VK_FORMAT_R32G32B32_SINT;
    case VertexFormat::Int4:
        return VK_FORMAT_R32G32B32A32_SINT;
    case VertexFormat::UInt:
        return VK_FORMAT_R32_UINT;
    case VertexFormat::UInt2:
        return VK_FORMAT_R32G32_UINT;
    case VertexFormat::UInt3:
        return VK_FORMAT_R32G32B32_UINT;
    case VertexFormat::UInt4:
        return VK_FORMAT_R32G32B32A32_UINT;
    case VertexFormat::Half3:
        return VK_FORMAT_R16G16B16_SFLOAT;
    case VertexFormat::UChar2Normalized:
        return VK_FORMAT_R8G8_UNORM;
    case VertexFormat::UChar3Normalized:
        return VK_FORMAT_R8G8B8_UNORM;
    case VertexFormat::Char2Normalized:
        return VK_FORMAT_R8G8_SNORM;
    case VertexFormat::Char3Normalized:
        return VK_FORMAT_R8G8B8_SNORM;
    case VertexFormat::UShort3Normalized:
        return VK_FORMAT_R16G16B16_UNORM;
    case VertexFormat::UShort4Normalized:
        return VK_FORMAT_R16G16B16A16_UNORM;
    case VertexFormat::Short3Normalized:
        return VK_FORMAT_R16G16B16_SNORM;
    case VertexFormat::Short4Normalized:
        return VK_FORMAT_R16G16B16A16_SNORM;
    case VertexFormat::UChar2:
        return VK_FORMAT_R8G8_UINT;
    case VertexFormat::UChar3:
        return VK_FORMAT_R8G8B8_UINT;
    case VertexFormat::Char2:
        return VK_FORMAT_R8G8_SINT;
    case VertexFormat::Char3:
        return VK_FORMAT_R8G8B8_SINT;
    case VertexFormat::Char4:
        return VK_FORMAT_R8G8B8A8_SINT;
    case VertexFormat::UShort2:
        return VK_FORMAT_R16G16_UINT;
    case VertexFormat::UShort3:
        return VK_FORMAT_R16G16B16_UINT;
    case VertexFormat::UShort4:
        return VK_FORMAT_R16G16B16A16_UINT;
    case VertexFormat::Short2:
        return VK_FORMAT_R16G16_SINT;
    case VertexFormat::Short3:
        return VK_FORMAT_R16G16B16_SINT;
    case VertexFormat::Short4:
        return VK_FORMAT_R16G16B16A16_SINT;
    case VertexFormat::Invalid:
        break;
    }
    return VK_FORMAT_UNDEFINED;
}

VkBlendFactor PipelineBlendFactor(BlendFactor factor)
{
    switch (factor)
    {
    case BlendFactor::Zero:
        return VK_BLEND_FACTOR_ZERO;
    case BlendFactor::One:
        return VK_BLEND_FACTOR_ONE;
    case BlendFactor::SourceColor:
        return VK_BLEND_FACTOR_SRC_COLOR;
    case BlendFactor::OneMinusSourceColor:
        return VK_BLEND_FACTOR_ONE_MINUS_SRC_COLOR;
    case BlendFactor::SourceAlpha:
        return VK_BLEND_FACTOR_SRC_ALPHA;
    case BlendFactor::OneMinusSourceAlpha:
        return VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
    case BlendFactor::DestinationColor:
        return VK_BLEND_FACTOR_DST_COLOR;
    case BlendFactor::OneMinusDestinationColor:
        return VK_BLEND_FACTOR_ONE_MINUS_DST_COLOR;
    case BlendFactor::DestinationAlpha:
        return VK_BLEND_FACTOR_DST_ALPHA;
    case BlendFactor::OneMinusDestinationAlpha:
        return VK_BLEND_FACTOR_ONE_MINUS_DST_ALPHA;
    case BlendFactor::SourceAlphaSaturated:
        return VK_BLEND_FACTOR_SRC_ALPHA_SATURATE;
    }
    return VK_BLEND_FACTOR_ONE;
}

// For MIN and MAX Vulkan ignores the blend factors, so whatever PipelineBlendFactor gave for them
// has no effect. A value outside the enum falls back to ADD.
VkBlendOp PipelineBlendOperation(BlendOperation operation)
{
    switch (operation)
    {
    case BlendOperation::Add:
        return VK_BLEND_OP_ADD;
    case BlendOperation::Subtract:
        return VK_BLEND_OP_SUBTRACT;
    case BlendOperation::ReverseSubtract:
        return VK_BLEND_OP_REVERSE_SUBTRACT;
    case BlendOperation::Min:
        return VK_BLEND_OP_MIN;
    case BlendOperation::Max:
        return VK_BLEND_OP_MAX;
    }
    return VK_BLEND_OP_ADD;
}

/// GLSL text compiled into SPIR-V for the layer's own stages; empty after logging on failure (a fault of the layer).
std::vector<uint32_t> PipelineCompileInternal(const std::string& text, shaderc_shader_kind kind, const char* name)
{
    shaderc_compile_options_t options = shaderc_compile_options_initialize();
    shaderc_compile_options_set_target_env(options, shaderc_target_env_vulkan, shaderc_env_version_vulkan_1_3);
    shaderc_compilation_result_t result =
        shaderc_compile_into_spv(PipelineSharedCompiler(), text.c_str(), text.size(), kind, name, "main", options);
    std::vector<uint32_t> spirv;
    if (shaderc_result_get_compilation_status(result) == shaderc_compilation_status_success)
    {
        // shaderc gives the length in bytes and the data as characters, while Vulkan wants 32-bit
        // words; the copy also lets the words outlive the result.
        spirv.resize(shaderc_result_get_length(result) / 4);
        std::memcpy(spirv.data(), shaderc_result_get_bytes(result), spirv.size() * 4);
    }
    else
        KORVA_ERROR("Metal layer: the %s stage does not compile: %s", name, shaderc_result_get_error_message(result));
    shaderc_result_release(result);
    shaderc_compile_options_release(options);
    return spirv;
}

/// The components of a stage input type (1..4) and its GLSL name.
uint32_t PipelineComponents(DataType type)
{
    // Works by position: each family has four entries and None is 0, so Int3, whose value is 7,
    // gives (7 - 1) % 4 + 1 = 3. None itself gives 0.
    return type == DataType::None ? 0 : (static_cast<uint32_t>(type) - 1) % 4 + 1;
}

std::string PipelineGlslType(DataType type)
{
    const uint32_t components = PipelineComponents(type);
    // Comparisons by order: float types come first, then int, then uint. None would pass as a
    // float of no components; NewLibraryWithSource refuses post-tessellation functions with such
    // an input, and only the stages around those functions are written with this.
    const bool isFloat = type <= DataType::Float4;
    const bool isSigned = !isFloat && type <= DataType::Int4;
    if (components == 1)
        return isFloat ? "float" : isSigned ? "int" : "uint";
    return std::string(isFloat ? "vec" : isSigned ? "ivec" : "uvec") + std::to_string(components);
}

/// The vertex format that holds a stage input type as it is (Float3 for vec3 ...); per-patch data must come in it,
/// because the layer's control stage reads it unconverted.
VertexFormat PipelineSameNamedFormat(DataType type)
{
    // Indexed by the value of DataType, so the entries have to follow that enum exactly, with
    // Invalid in the place of None. NewRenderPipelineState compares the result with the format the
    // vertex descriptor gives.
    constexpr VertexFormat kFormats[] = {VertexFormat::Invalid, VertexFormat::Float, VertexFormat::Float2, VertexFormat::Float3,
                                         VertexFormat::Float4,  VertexFormat::Int,   VertexFormat::Int2,   VertexFormat::Int3,
                                         VertexFormat::Int4,    VertexFormat::UInt,  VertexFormat::UInt2,  VertexFormat::UInt3,
                                         VertexFormat::UInt4};
    return kFormats[static_cast<int>(type)];
}

/// The vertex stage of a patch pipeline: each control-point input passes through, with the instance for the control
/// stage's factor lookup at location 31 (beyond the vertex descriptor's attributes).
std::string PipelinePatchVertexSource(const Function& function)
{
    // The declarations gather in one string and the assignments in another, because both grow in a
    // single pass over the attributes. A vec3 at location 2 yields an input korvaIn2, an output
    // korvaOut2 and the assignment from one to the other. Inputs and outputs are numbered apart,
    // so sharing a location is no conflict.
    std::string text = "#version 450\nlayout(location = 31) out int korvaInstance;\n";
    std::string body;
    for (const Attribute& attribute : function.StageInputAttributes())
    {
        if (!attribute.patchControlPointData)
            continue;
        const std::string l = std::to_string(attribute.attributeIndex);
        const std::string type = PipelineGlslType(attribute.attributeType);
        text += "layout(location = " + l + ") in " + type + " korvaIn" + l + ";\nlayout(location = " + l + ") out " + type +
                " korvaOut" + l + ";\n";
        body += "    korvaOut" + l + " = korvaIn" + l + ";\n";
    }
    // gl_InstanceIndex includes the draw's first instance; the control stage takes it off again
    // with baseInstance.
    return text + "void main()\n{\n    korvaInstance = gl_InstanceIndex;\n" + body + "}\n";
}

/// The control stage of a patch pipeline: control points pass through; the first invocation reads the patch's
/// per-patch stage input from its buffer (unconverted 32-bit words at the vertex descriptor's offsets) and its half
/// factors (the layout the encoder's factor buffer documents, placed by the pipeline's factor step function), clamps
/// the factors to the pipeline's maximum and, in power-of-two partitioning, rounds them up to a power of two.
std::string PipelinePatchControlSource(const RenderPipelineDescriptor& descriptor, const Function& function,
                                       uint32_t patchDataStride)
{
    const bool triangle = function.PatchType() == PatchType::Triangle;
    // The push constant block is the shader's view of PatchDrawConstantsVk and has to keep the
    // same order and sizes. Its members are 32-bit, and firstWord, instanceStrideWords and
    // patchDataFirstWord count words, not bytes.
    std::string text = "#version 450\nlayout(vertices = " + std::to_string(function.PatchControlPointCount()) +
                       ") out;\n"
                       "layout(location = 31) in int korvaInstance[];\n"
                       "layout(std430, set = 0, binding = " +
                       std::to_string(kTessellationFactorBinding) +
                       ") readonly buffer KorvaTessellationFactors { uint korvaFactors[]; };\n"
                       "layout(push_constant) uniform KorvaPatchDraw { uint firstWord; uint instanceStrideWords; "
                       "uint patchStart; uint baseInstance; uint patchDataFirstWord; } korvaDraw;\n";
    // The first string runs in every invocation, each copying its own control point. The second
    // runs in the first invocation alone, since per-patch outputs are common to the whole patch
    // and need writing once.
    std::string body;
    std::string patchBody;
    for (const Attribute& attribute : function.StageInputAttributes())
    {
        const std::string l = std::to_string(attribute.attributeIndex);
        const std::string type = PipelineGlslType(attribute.attributeType);
        if (attribute.patchControlPointData)
        {
            text += "layout(location = " + l + ") in " + type + " korvaIn" + l + "[];\nlayout(location = " + l + ") out " + type +
                    " korvaOut" + l + "[];\n";
            body += "    korvaOut" + l + "[gl_InvocationID] = korvaIn" + l + "[gl_InvocationID];\n";
            continue;
        }
        if (!attribute.patchData)
            continue;
        text += "layout(location = " + l + ") patch out " + type + " korvaPatch" + l + ";\n";
        // Offsets become word indices: a vec2 at offset 8 is read from words 2 and 3 of its
        // patch's record. NewRenderPipelineState has made sure that the offset is a multiple of 4,
        // so the division loses nothing.
        const uint32_t firstWord = descriptor.vertexDescriptor.attributes[attribute.attributeIndex].offset / 4;
        // Each opening is completed by the index and the closing brackets added in the loop below.
        // Float words are reinterpreted bit by bit, int words are converted with their bits kept,
        // and uint words stand as they are in plain parentheses.
        const char* word = attribute.attributeType <= DataType::Float4 ? "uintBitsToFloat(korvaPatchWords[patchWord + "
                           : attribute.attributeType <= DataType::Int4 ? "int(korvaPatchWords[patchWord + "
                                                                       : "(korvaPatchWords[patchWord + ";
        std::string words;
        for (uint32_t c = 0; c < PipelineComponents(attribute.attributeType); ++c)
            words += std::string(c != 0 ? ", " : "") + word + std::to_string(firstWord + c) + "u])";
        patchBody += "    korvaPatch" + l + " = " + type + "(" + words + ");\n";
    }
    // The buffer is declared only when some attribute reads it, so a function without patch data
    // does not refer to kPatchDataBinding. The line that computes patchWord is put in front of the
    // reads that use it. With a stride of 16 bytes, patchStart 2 and gl_PrimitiveID 1 it gives
    // patchDataFirstWord + 12.
    if (!patchBody.empty())
    {
        text += "layout(std430, set = 0, binding = " + std::to_string(kPatchDataBinding) +
                ") readonly buffer KorvaPatchData { uint korvaPatchWords[]; };\n";
        patchBody = "    const uint patchWord = korvaDraw.patchDataFirstWord + (korvaDraw.patchStart + uint(gl_PrimitiveID)) * " +
                    std::to_string(patchDataStride / 4) + "u;\n" + patchBody;
    }
    const bool powerOfTwo = descriptor.tessellationPartitionMode == 0;
    // The clamp comes before the rounding. In power-of-two mode with a maximum of 16, a factor of
    // 5 has a log2 of about 2.32, which rounds up to 3 and gives 8; 20 is cut to 16 and stays
    // there. Factors of 1 or less skip the logarithm and pass unchanged, so an outer factor of
    // zero still discards the patch.
    text += "float korvaFactor(float f)\n{\n    f = min(f, " + std::to_string(descriptor.maxTessellationFactor) + ".0);\n" +
            (powerOfTwo ? "    if (f > 1.0)\n        f = exp2(ceil(log2(f)));\n" : "") + "    return f;\n}\n";
    const TessellationFactorStepFunction step = descriptor.tessellationFactorStepFunction;
    // The instance passed on by the vertex stage includes the draw's base instance, so that is
    // subtracted before scaling: base 10 and instance 12 with a stride of 8 words move the read by
    // 16 words. Element 0 will do, as all control points of a patch share one instance. A step
    // function that does not advance per instance adds nothing here.
    const std::string instanceStep =
        TessellationFactorsStepPerInstance(step)
            ? " + uint(korvaInstance[0] - int(korvaDraw.baseInstance)) * korvaDraw.instanceStrideWords"
            : "";
    // A triangle's four half factors fill two words and a quad's six fill three. With patchStart 4
    // and gl_PrimitiveID 1, a quad patch starts 15 words further on.
    const std::string patchStep =
        TessellationFactorsStepPerPatch(step)
            ? std::string(" + (korvaDraw.patchStart + uint(gl_PrimitiveID)) * ") + (triangle ? "2u" : "3u")
            : "";
    // The copies stand before the early return, or all control points but the first would stay
    // unwritten. Each factor word holds two halves: the low 16 bits unpack to x, the high 16 to y.
    text += "void main()\n{\n" + body + "    if (gl_InvocationID != 0)\n        return;\n" + patchBody +
            "    const uint base = korvaDraw.firstWord" + instanceStep + patchStep +
            ";\n"
            "    const vec2 a = unpackHalf2x16(korvaFactors[base]);\n"
            "    const vec2 b = unpackHalf2x16(korvaFactors[base + 1u]);\n";
    // The buffer holds the edge factors first and the inside factors after them. For a triangle
    // these are a.x, a.y and b.x, then b.y; for a quad a and b are the four edges and c the two
    // inside factors, which is why only a quad reads a third word.
    if (triangle)
        text += "    gl_TessLevelOuter[0] = korvaFactor(a.x);\n    gl_TessLevelOuter[1] = korvaFactor(a.y);\n"
                "    gl_TessLevelOuter[2] = korvaFactor(b.x);\n    gl_TessLevelInner[0] = korvaFactor(b.y);\n";
    else
        text += "    const vec2 c = unpackHalf2x16(korvaFactors[base + 2u]);\n"
                "    gl_TessLevelOuter[0] = korvaFactor(a.x);\n    gl_TessLevelOuter[1] = korvaFactor(a.y);\n"
                "    gl_TessLevelOuter[2] = korvaFactor(b.x);\n    gl_TessLevelOuter[3] = korvaFactor(b.y);\n"
                "    gl_TessLevelInner[0] = korvaFactor(c.x);\n    gl_TessLevelInner[1] = korvaFactor(c.y);\n";
    return text + "}\n";
}

/// The evaluation stage's SPIR-V with the pipeline's spacing and vertex order in place of the ones it was compiled
/// with (the execution modes of its entry point).
std::vector<uint32_t> PipelineWithTessellationModes(std::vector<uint32_t> spirv, const RenderPipelineDescriptor& descriptor)
{
    constexpr uint32_t kOpExecutionMode = 16;
    constexpr uint32_t kSpacingEqual = 1, kSpacingFractionalEven = 2, kSpacingFractionalOdd = 3;
    constexpr uint32_t kVertexOrderCw = 4, kVertexOrderCcw = 5;
    // Power of two and integer partitioning both step by whole factors (the control stage rounds the former).
    const uint32_t spacing = descriptor.tessellationPartitionMode == 2   ? kSpacingFractionalOdd
                             : descriptor.tessellationPartitionMode == 3 ? kSpacingFractionalEven
                                                                         : kSpacingEqual;
    const uint32_t order = descriptor.tessellationOutputWindingOrder == 1 ? kVertexOrderCcw : kVertexOrderCw;
    // Rewrites operands in place and inserts nothing. That is enough because NewLibraryWithSource
    // compiles each post-tessellation function with equal_spacing and cw in its text, so there is
    // a mode of each sort to replace. The domain mode is neither spacing nor winding and stays as
    // compiled.
    for (size_t i = 5; i < spirv.size();)
    {
        const uint32_t count = spirv[i] >> 16;
        if (count == 0 || i + count > spirv.size())
            break;
        if ((spirv[i] & 0xFFFFu) == kOpExecutionMode && count >= 3)
        {
            uint32_t& mode = spirv[i + 2];
            if (mode == kSpacingEqual || mode == kSpacingFractionalEven || mode == kSpacingFractionalOdd)
                mode = spacing;
            else if (mode == kVertexOrderCw || mode == kVertexOrderCcw)
                mode = order;
        }
        i += count;
    }
    return spirv;
}

// The first index into the pipeline table of RenderPipelineStateVk. Topology is dynamic state
// there, and in general Vulkan lets it vary only within a class, so lists and strips of one class
// share a pipeline. Patches are not a PrimitiveType; PipelineFor gives them index 3.
int PipelineTopologyClass(PrimitiveType type)
{
    switch (type)
    {
    case PrimitiveType::Point:
        return 0;
    case PrimitiveType::Line:
    case PrimitiveType::LineStrip:
        return 1;
    default:
        return 2;
    }
}
} // namespace

// With PatchType::None passed on, a vertex function always compiles as a true vertex shader here.
// Failure is logged and shown by an empty vector.
std::vector<uint32_t> CompileLayerShader(const std::string& text, FunctionType type, const std::string& name)
{
    return PipelineCompileInternal(text, PipelineShaderKind(type, PatchType::None), name.c_str());
}

VkPrimitiveTopology ToVkTopology(PrimitiveType type)
{
    switch (type)
    {
    case PrimitiveType::Point:
        return VK_PRIMITIVE_TOPOLOGY_POINT_LIST;
    case PrimitiveType::Line:
        return VK_PRIMITIVE_TOPOLOGY_LINE_LIST;
    case PrimitiveType::LineStrip:
        return VK_PRIMITIVE_TOPOLOGY_LINE_STRIP;
    case PrimitiveType::Triangle:
        return VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
    case PrimitiveType::TriangleStrip:
        return VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP;
    }
    return VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
}

// All or nothing: the remaining sections are still tried after one fails, so the caller gets their
// messages together, but a single failure means no library. The error text is also written on
// success, when it may hold the compiler's warnings, so test the returned library and not the
// text.
Ref<Library> NewLibraryWithSource(Device& device, const std::string& source, const CompileOptions& options, std::string* error)
{
    (void)device;
    std::string messages;
    std::string prelude;
    std::vector<LibrarySection> sections;
    if (!PipelineSplitSections(source, &prelude, &sections, &messages))
    {
        if (error != nullptr)
            *error = messages;
        return nullptr;
    }
    const shaderc_compiler_t compiler = PipelineSharedCompiler();
    shaderc_compile_options_t compileOptions = shaderc_compile_options_initialize();
    shaderc_compile_options_set_target_env(compileOptions, shaderc_target_env_vulkan, shaderc_env_version_vulkan_1_3);
    shaderc_compile_options_set_source_language(compileOptions, shaderc_source_language_glsl);
    std::vector<Ref<Function>> functions;
    bool failed = false;
    for (const LibrarySection& section : sections)
    {
        // Kernels take their thread-group size with each dispatch (specialisation constants 0..2).
        // Post-tessellation vertex functions get their domain here and each pipeline's spacing and winding later.
        const char* localSize = section.type == FunctionType::Kernel
                                    ? "layout(local_size_x_id = 0, local_size_y_id = 1, local_size_z_id = 2) in;\n"
                                : section.patchType == PatchType::Triangle ? "layout(triangles, equal_spacing, cw) in;\n"
                                : section.patchType == PatchType::Quad     ? "layout(quads, equal_spacing, cw) in;\n"
                                                                           : "";
        // A copy, because TakeKernelStageInputs is handed a pointer to the body while the section
        // itself is const; the text compiled below is built from the copy.
        std::string body = section.body;
        std::vector<StageInputDeclarationVk> stageInputs;
        std::string stageInputError;
        // The kind is tested first, so render functions never go through the stage-input parse. A
        // kernel that fails it is skipped before a compilation result exists, which is why the
        // continue has nothing to release.
        if (section.type == FunctionType::Kernel &&
            !TakeKernelStageInputs(&body, section.firstLine, &stageInputs, &stageInputError))
        {
            messages += section.name + ":" + stageInputError + "\n";
            failed = true;
            continue;
        }
        // The version line has to lead, then the extensions, then the layout line for the
        // section's kind. The line-directive extension allows the quoted name that the stage-input
        // text gives in its own directive.
        const std::string head = "#version 450\n#extension GL_EXT_scalar_block_layout : require\n"
                                 "#extension GL_GOOGLE_cpp_style_line_directive : require\n" +
                                 std::string(localSize);
        const std::string sectionText = "#line 1\n" + prelude + "#line " + std::to_string(section.firstLine) + "\n" + body;
        const std::string text = head + sectionText;
        shaderc_compilation_result_t result =
            shaderc_compile_into_spv(compiler, text.c_str(), text.size(), PipelineShaderKind(section.type, section.patchType),
                                     section.name.c_str(), "main", compileOptions);
        // Warnings arrive this way too, so the text is collected before the status is looked at.
        const char* resultMessages = shaderc_result_get_error_message(result);
        if (resultMessages != nullptr)
            messages += resultMessages;
        if (shaderc_result_get_compilation_status(result) != shaderc_compilation_status_success)
            failed = true;
        else
        {
            std::vector<uint32_t> spirv(shaderc_result_get_length(result) / 4);
            std::memcpy(spirv.data(), shaderc_result_get_bytes(result), spirv.size() * 4);
            PipelineModuleInterface interface = PipelineScanModule(spirv, section.type, section.patchType);
            // The layer's own stages between the vertex fetch and a post-tessellation function pass its stage input
            // on in the function's types: 32-bit scalars and vectors.
            for (const Attribute& attribute : interface.attributes)
                if (section.patchType != PatchType::None && attribute.attributeType == DataType::None)
                {
                    messages += section.name + ": stage input " + std::to_string(attribute.attributeIndex) +
                                " is of a type the layer does not read (32-bit float, int or uint scalars and vectors)\n";
                    failed = true;
                }
            auto* function = new FunctionVk(section.type, section.name, std::move(spirv), std::move(interface.inputLocations),
                                            interface.bufferBindings, section.patchType, section.controlPoints,
                                            std::move(interface.attributes), section.factorStepFunction);
            function->SetUniformBufferBindings(interface.uniformBufferBindings);
            // Stage-input variants run the section's main after the fetch code (MetalComputePipeline.h).
            if (!stageInputs.empty())
                function->SetStageInput(std::move(stageInputs), head + "#define main korvaKernelMain\n" + sectionText +
                                                                    "\n#undef main\n#line 1 \"stage input\"\n");
            functions.push_back(Ref<Function>::Adopt(function));
        }
        shaderc_result_release(result);
    }
    shaderc_compile_options_release(compileOptions);
    if (error != nullptr)
        *error = messages;
    if (failed)
        return nullptr;
    return Ref<Library>::Adopt(new LibraryVk(options, std::move(functions)));
}

namespace
{
// One layout for all render pipelines, so descriptor sets bound for one of them stay valid when
// another is bound.
RenderPipelineLayoutVk s_RenderPipelineLayout;
// Makes the first caller build the layout while others wait for it.
std::once_flag s_RenderPipelineLayoutOnce;
} // namespace

// Call it at the end of the context's life, when no pending work needs the layout: the once flag
// stays set, so GetRenderPipelineLayout does not build it a second time.
void ReleaseRenderPipelineLayout(VulkanContext& context)
{
    RenderPipelineLayoutVk& layout = s_RenderPipelineLayout;
    vkDestroyPipelineLayout(context.device, layout.layout, nullptr);
    for (VkDescriptorSetLayout set :
         {layout.stageSets[0], layout.stageSets[1], layout.kernelSet, layout.textureSets[0], layout.textureSets[1]})
        vkDestroyDescriptorSetLayout(context.device, set, nullptr);
    layout = RenderPipelineLayoutVk();
}

// The order of the sets array below fixes the numbers shaders must write: 0, 1 and 2 for the
// buffers of vertex, fragment and kernel functions, 3 and 4 for the textures and samplers of
// vertex and fragment functions. PipelineScanModule relies on the first three.
const RenderPipelineLayoutVk& GetRenderPipelineLayout(VulkanContext& context)
{
    std::call_once(
        s_RenderPipelineLayoutOnce,
        [&context]
        {
            // The vertex stage of a patch pipeline is the evaluation stage; the layer's control stage
            // reads the factors (set 0, binding 31), the per-patch stage input (binding 32) and the draw's push
            // constants.
            const VkShaderStageFlags tessellationStages =
                context.tessellationShader
                    ? VK_SHADER_STAGE_TESSELLATION_CONTROL_BIT | VK_SHADER_STAGE_TESSELLATION_EVALUATION_BIT
                    : 0;
            // The vertex function's buffers and textures are made visible to the evaluation stage
            // also, because a post-tessellation vertex function runs there.
            const VkShaderStageFlags vertexStages = VK_SHADER_STAGE_VERTEX_BIT | tessellationStages;
            // Storage buffers of the vertex, fragment and kernel stages (sets 0, 1, 2). The control stage reads none
            // of the vertex stage's own (the driver's limit of storage buffers per stage is 32).
            const VkShaderStageFlags bufferStages[3] = {vertexStages & ~VK_SHADER_STAGE_TESSELLATION_CONTROL_BIT,
                                                        VK_SHADER_STAGE_FRAGMENT_BIT, VK_SHADER_STAGE_COMPUTE_BIT};
            for (int stage = 0; stage < 3; ++stage)
            {
                // Sized for the largest case, the vertex stage with tessellation. The other stages
                // fill fewer entries, and count tells Vulkan how many are in use.
                VkDescriptorSetLayoutBinding bindings[kMaxBufferBindings + 2 + kMaxUniformBufferBindings];
                for (uint32_t i = 0; i < kMaxBufferBindings; ++i)
                {
                    bindings[i] = {};
                    bindings[i].binding = i;
                    bindings[i].descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
                    bindings[i].descriptorCount = 1;
                    bindings[i].stageFlags = bufferStages[stage];
                }
                const bool patches = stage == 0 && tessellationStages != 0;
                if (patches)
                {
                    bindings[kMaxBufferBindings] = {kTessellationFactorBinding, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1,
                                                    VK_SHADER_STAGE_TESSELLATION_CONTROL_BIT, nullptr};
                    bindings[kMaxBufferBindings + 1] = {kPatchDataBinding, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1,
                                                        VK_SHADER_STAGE_TESSELLATION_CONTROL_BIT, nullptr};
                }
                // Uniform blocks are appended from here. An entry's place in the array is free, as
                // each names its own binding number, so a stage without the two patch buffers
                // leaves no gap.
                uint32_t count = kMaxBufferBindings + (patches ? 2 : 0);
                // The render stages' uniform blocks.
                for (uint32_t i = 0; stage < 2 && i < kMaxUniformBufferBindings; ++i)
                    bindings[count++] = {kFirstUniformBufferBinding + i, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1,
                                         bufferStages[stage], nullptr};
                VkDescriptorSetLayoutCreateInfo info =
                    MakeVk<VkDescriptorSetLayoutCreateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO);
                info.bindingCount = count;
                info.pBindings = bindings;
                vkCreateDescriptorSetLayout(context.device, &info, nullptr,
                                            stage < 2 ? &s_RenderPipelineLayout.stageSets[stage]
                                                      : &s_RenderPipelineLayout.kernelSet);
            }
            for (int stage = 0; stage < 2; ++stage)
            {
                VkDescriptorSetLayoutBinding bindings[kMaxTextureBindings + kMaxSamplerBindings];
                for (uint32_t i = 0; i < kMaxTextureBindings + kMaxSamplerBindings; ++i)
                {
                    const bool sampler = i >= kMaxTextureBindings;
                    bindings[i] = {};
                    // Samplers follow the textures in the array but have a number range of their
                    // own: entry kMaxTextureBindings + 2 becomes binding kFirstSamplerBinding + 2.
                    bindings[i].binding = sampler ? kFirstSamplerBinding + (i - kMaxTextureBindings) : i;
                    bindings[i].descriptorType = sampler ? VK_DESCRIPTOR_TYPE_SAMPLER : VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE;
                    bindings[i].descriptorCount = 1;
                    bindings[i].stageFlags = stage == 0 ? vertexStages : VkShaderStageFlags(VK_SHADER_STAGE_FRAGMENT_BIT);
                }
                VkDescriptorSetLayoutCreateInfo info =
                    MakeVk<VkDescriptorSetLayoutCreateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO);
                info.bindingCount = kMaxTextureBindings + kMaxSamplerBindings;
                info.pBindings = bindings;
                vkCreateDescriptorSetLayout(context.device, &info, nullptr, &s_RenderPipelineLayout.textureSets[stage]);
            }
            const VkDescriptorSetLayout sets[5] = {s_RenderPipelineLayout.stageSets[0], s_RenderPipelineLayout.stageSets[1],
                                                   s_RenderPipelineLayout.kernelSet, s_RenderPipelineLayout.textureSets[0],
                                                   s_RenderPipelineLayout.textureSets[1]};
            VkPipelineLayoutCreateInfo info = MakeVk<VkPipelineLayoutCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO);
            info.setLayoutCount = 5;
            info.pSetLayouts = sets;
            // The control stage alone reads the push constants. Without tessellation support no
            // range is declared, as its stage flag would not be allowed.
            const VkPushConstantRange patchDraw{VK_SHADER_STAGE_TESSELLATION_CONTROL_BIT, 0, sizeof(PatchDrawConstantsVk)};
            info.pushConstantRangeCount = tessellationStages != 0 ? 1 : 0;
            info.pPushConstantRanges = &patchDraw;
            vkCreatePipelineLayout(context.device, &info, nullptr, &s_RenderPipelineLayout.layout);
        });
    return s_RenderPipelineLayout;
}

// Checks the descriptor against the functions before anything is made, so that a mismatch comes
// back as text and not as a driver error. On failure it returns null and sets error if one was
// given; on success error is left as it was.
Ref<RenderPipelineState> NewRenderPipelineState(Device& device, const RenderPipelineDescriptor& descriptor, std::string* error)
{
    (void)device;
    const auto fail = [error](const std::string& message) -> Ref<RenderPipelineState>
    {
        if (error != nullptr)
            *error = message;
        return nullptr;
    };
    VulkanContext* context = GetVulkanContext();
    if (context == nullptr)
        return fail("no Vulkan device");
    if (!descriptor.vertexFunction)
        return fail("the pipeline has no vertex function");
    if (descriptor.vertexFunction->Type() != FunctionType::Vertex)
        return fail("function '" + descriptor.vertexFunction->Name() + "' is not a vertex function");
    if (descriptor.fragmentFunction && descriptor.fragmentFunction->Type() != FunctionType::Fragment)
        return fail("function '" + descriptor.fragmentFunction->Name() + "' is not a fragment function");
    if (descriptor.depthAttachmentPixelFormat != PixelFormat::Invalid && !IsDepthFormat(descriptor.depthAttachmentPixelFormat))
        return fail("the depth attachment format is not a depth format");
    if (descriptor.stencilAttachmentPixelFormat != PixelFormat::Invalid &&
        !IsStencilFormat(descriptor.stencilAttachmentPixelFormat))
        return fail("the stencil attachment format is not a stencil format");
    const bool patches = descriptor.vertexFunction->PatchType() != PatchType::None;
    if (patches && !context->tessellationShader)
        return fail("the driver has no tessellation stages for function '" + descriptor.vertexFunction->Name() + "'");
    // The one buffer that holds per-patch data, or -1 when the function reads none. Buffer and
    // stride both go to the state, whose control stage has the stride written into its source.
    int patchDataBuffer = -1;
    uint32_t patchDataStride = 0;
    for (const Attribute& attribute : descriptor.vertexFunction->StageInputAttributes())
    {
        const uint32_t location = attribute.attributeIndex;
        const std::string name = "attribute " + std::to_string(location);
        // The order matters: the location is checked against the limit before it is used as an
        // index, and the buffer index before layouts is read with it. PipelineFor indexes the same
        // arrays without a check and relies on this one.
        if (!descriptor.hasVertexDescriptor || location >= kMaxBufferBindings ||
            descriptor.vertexDescriptor.attributes[location].format == VertexFormat::Invalid ||
            descriptor.vertexDescriptor.attributes[location].bufferIndex >= kMaxBufferBindings)
            return fail("vertex function '" + descriptor.vertexFunction->Name() + "' reads " + name +
                        ", which the vertex descriptor does not give");
        const VertexAttributeDescriptor& given = descriptor.vertexDescriptor.attributes[location];
        const VertexBufferLayoutDescriptor& layout = descriptor.vertexDescriptor.layouts[given.bufferIndex];
        const VertexStepFunction step = layout.stepFunction;
        if (attribute.patchData)
        {
            // The control stage reads the data as words of a storage buffer, in the function's own type.
            const uint32_t size = PipelineComponents(attribute.attributeType) * 4;
            if (step != VertexStepFunction::PerPatch)
                return fail(name + " is patch data, but its layout does not step per patch");
            if (given.format != PipelineSameNamedFormat(attribute.attributeType))
                return fail(name + " is patch data in another format than the function reads, which the layer does not "
                                   "convert");
            // A vec3 takes 12 bytes: at offset 4 of a stride of 16 it just fits, at offset 8 it
            // would run to 20, into the next patch's record. The multiples of 4 are needed because
            // PipelinePatchControlSource divides both numbers by 4 to get word indices.
            if (given.offset % 4 != 0 || layout.stride % 4 != 0 || given.offset + size > layout.stride)
                return fail(name + " is patch data at offset " + std::to_string(given.offset) + " of a stride of " +
                            std::to_string(layout.stride) + ": both must be multiples of 4, the data inside the stride");
            // All patch data must share a buffer, since the control stage has a single binding for
            // it, kPatchDataBinding.
            if (patchDataBuffer >= 0 && patchDataBuffer != static_cast<int>(given.bufferIndex))
                return fail(name + " is patch data from a second buffer, which the layer does not model");
            patchDataBuffer = static_cast<int>(given.bufferIndex);
            patchDataStride = layout.stride;
            continue;
        }
        if (step == VertexStepFunction::PerPatch)
            return fail(name + (patches ? " steps per patch, but the function reads it per control point"
                                        : " steps per patch, but the vertex function draws no patches"));
        const bool perControlPoint = step == VertexStepFunction::PerPatchControlPoint;
        if (perControlPoint && !patches)
            return fail(name + " steps per control point, but the vertex function draws no patches");
        // In a patch pipeline the control points are the vertices, so an attribute steps with them
        // or has one value for all; any other step, per instance for one, is refused.
        if (patches && !perControlPoint && step != VertexStepFunction::Constant)
            return fail(name + " of a post-tessellation vertex function steps neither per control point nor not at all");
    }
    auto state = Ref<RenderPipelineStateVk>::Adopt(new RenderPipelineStateVk(*context, descriptor));
    // Has to come before the first PipelineFor: MakeModules runs once and puts the stride into the
    // control stage's source.
    state->SetPatchData(patchDataBuffer, patchDataStride);
    // Build the triangle (or patch) pipeline now, so that an error reaches the caller rather than the first draw.
    if (state->PipelineFor(patches ? std::nullopt : std::optional(PrimitiveType::Triangle)) == VK_NULL_HANDLE)
        return fail("the driver refused the pipeline");
    return Ref<RenderPipelineState>(std::move(state));
}

// The device must be done with all draws that used these pipelines. Variants that were never asked
// for are null and are passed over. The modules live as long as the state because PipelineFor may
// build further variants from them at later draws.
RenderPipelineStateVk::~RenderPipelineStateVk()
{
    for (auto& byClass : m_Pipelines)
        for (auto& byFill : byClass)
            for (auto& byClip : byFill)
                for (VkPipeline pipeline : byClip)
                    if (pipeline != VK_NULL_HANDLE)
                        vkDestroyPipeline(m_Context.device, pipeline, nullptr);
    for (VkShaderModule module : m_Modules)
        if (module != VK_NULL_HANDLE)
            vkDestroyShaderModule(m_Context.device, module, nullptr);
}

// Call with m_Mutex held, as PipelineFor does. Slots 0 to 3 are vertex, fragment, control and
// evaluation. Without patches the vertex function fills slot 0; with them it goes to slot 3, and
// the layer's own pass-through and control stages take slots 0 and 2.
bool RenderPipelineStateVk::MakeModules()
{
    if (m_ModulesMade)
        return !m_ModulesFailed;
    // Set before the work, so a failure is remembered and each later draw fails at once instead of
    // compiling again.
    m_ModulesMade = true;
    const RenderPipelineDescriptor& descriptor = Descriptor();
    // The casts rely on the functions being FunctionVk, the class NewLibraryWithSource creates. A
    // pipeline may have no fragment function, for example one that writes depth only; slot 1 then
    // stays empty.
    const auto* vertex = static_cast<const FunctionVk*>(descriptor.vertexFunction.Get());
    const auto* fragment = static_cast<const FunctionVk*>(descriptor.fragmentFunction.Get());
    std::vector<uint32_t> spirv[4];
    if (vertex->PatchType() == PatchType::None)
        spirv[0] = vertex->Spirv();
    else
    {
        spirv[0] = PipelineCompileInternal(PipelinePatchVertexSource(*vertex), shaderc_vertex_shader, "patch vertex");
        spirv[2] = PipelineCompileInternal(PipelinePatchControlSource(descriptor, *vertex, m_PatchDataStride),
                                           shaderc_tess_control_shader, "patch control");
        // The evaluation stage needs no compile, only the descriptor's spacing and winding written
        // into a copy of the words the library already holds.
        spirv[3] = PipelineWithTessellationModes(vertex->Spirv(), descriptor);
        m_ModulesFailed = spirv[0].empty() || spirv[2].empty();
    }
    if (fragment != nullptr)
        spirv[1] = fragment->Spirv();
    for (int i = 0; i < 4 && !m_ModulesFailed; ++i)
    {
        if (spirv[i].empty())
            continue;
        VkShaderModuleCreateInfo moduleInfo = MakeVk<VkShaderModuleCreateInfo>(VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO);
        moduleInfo.codeSize = spirv[i].size() * 4;
        moduleInfo.pCode = spirv[i].data();
        m_ModulesFailed = vkCreateShaderModule(m_Context.device, &moduleInfo, nullptr, &m_Modules[i]) != VK_SUCCESS;
    }
    return !m_ModulesFailed;
}

// Gives the variant that fits one draw, building it on first use and keeping it in a table indexed
// by topology class, line fill, depth clamp and depth-only. No type means patches. Null means that
// the draw cannot be made. The lock is held through the driver's compile, so threads that want one
// variant at the same time build it once.
VkPipeline RenderPipelineStateVk::PipelineFor(std::optional<PrimitiveType> type, bool lines, bool depthClamp, bool depthOnly)
{
    std::lock_guard lock(m_Mutex);
    const bool patches = Descriptor().vertexFunction->PatchType() != PatchType::None;
    // Type and function must agree: a post-tessellation function takes no primitive type, and any
    // other function needs one. Past this point class 3 and patches mean the same.
    KORVA_FAIL_COND_V(patches != !type.has_value(), VK_NULL_HANDLE,
                      patches ? "Draw: pipeline '%s' has a post-tessellation vertex function and draws only patches"
                              : "Draw: pipeline '%s' draws no patches",
                      Descriptor().label.c_str());
    const int topologyClass = type ? PipelineTopologyClass(*type) : 3;
    // Only triangles (and the patches' triangles) have a fill mode; what the driver lacks fills and clips.
    lines = lines && topologyClass >= 2 && m_Context.fillModeNonSolid;
    // Requests that the driver or the format cannot meet are dropped before the table is indexed,
    // so they share the plain variant instead of filling a second slot with an equal pipeline.
    depthClamp = depthClamp && m_Context.depthClamp;
    depthOnly = depthOnly && IsDepthFormat(Descriptor().depthAttachmentPixelFormat);
    // A reference into the table: the create call at the end writes its handle right into the
    // slot. When creation fails Vulkan sets the handle to null, so a later draw tries again.
    VkPipeline& pipeline = m_Pipelines[topologyClass][lines ? 1 : 0][depthClamp ? 1 : 0][depthOnly ? 1 : 0];
    if (pipeline != VK_NULL_HANDLE)
        return pipeline;
    const RenderPipelineDescriptor& descriptor = Descriptor();
    if (!MakeModules())
        return VK_NULL_HANDLE;
    constexpr VkShaderStageFlagBits kModuleStages[4] = {VK_SHADER_STAGE_VERTEX_BIT, VK_SHADER_STAGE_FRAGMENT_BIT,
                                                        VK_SHADER_STAGE_TESSELLATION_CONTROL_BIT,
                                                        VK_SHADER_STAGE_TESSELLATION_EVALUATION_BIT};
    VkPipelineShaderStageCreateInfo stages[4];
    uint32_t stageCount = 0;
    for (int i = 0; i < 4; ++i)
    {
        if (m_Modules[i] == VK_NULL_HANDLE)
            continue;
        VkPipelineShaderStageCreateInfo& stage = stages[stageCount++];
        stage = MakeVk<VkPipelineShaderStageCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO);
        stage.stage = kModuleStages[i];
        stage.module = m_Modules[i];
        stage.pName = "main";
    }

    std::vector<VkVertexInputBindingDescription> bindings;
    std::vector<VkVertexInputAttributeDescription> attributes;
    // Without a vertex descriptor both lists stay empty, which suits functions that fetch their
    // own data by vertex index. NewRenderPipelineState refuses a function with stage input when
    // there is no descriptor.
    if (descriptor.hasVertexDescriptor)
    {
        for (const uint32_t location : descriptor.vertexFunction->InputLocations())
        {
            const VertexAttributeDescriptor& attribute = descriptor.vertexDescriptor.attributes[location];
            attributes.push_back({location, attribute.bufferIndex, PipelineVertexFormat(attribute.format), attribute.offset});
            // Several attributes may read one buffer, but Vulkan allows each binding number once,
            // so the layout is added for the first of them only. Position and normal from buffer 0
            // give two attributes and one binding.
            const bool known = std::any_of(bindings.begin(), bindings.end(),
                                           [&attribute](const VkVertexInputBindingDescription& b)
                                           { return b.binding == attribute.bufferIndex; });
            if (!known)
            {
                const VertexBufferLayoutDescriptor& layout = descriptor.vertexDescriptor.layouts[attribute.bufferIndex];
                // Constant data is fetched with a stride of 0, so every vertex reads the same
                // element.
                const bool constant = layout.stepFunction == VertexStepFunction::Constant;
                // Control point c of patch p is element p x control points + c: the vertex index of the draw.
                bindings.push_back({attribute.bufferIndex, constant ? 0u : layout.stride,
                                    layout.stepFunction == VertexStepFunction::PerInstance ? VK_VERTEX_INPUT_RATE_INSTANCE
                                                                                           : VK_VERTEX_INPUT_RATE_VERTEX});
            }
        }
    }
    VkPipelineVertexInputStateCreateInfo vertexInput =
        MakeVk<VkPipelineVertexInputStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO);
    vertexInput.vertexBindingDescriptionCount = static_cast<uint32_t>(bindings.size());
    vertexInput.pVertexBindingDescriptions = bindings.data();
    vertexInput.vertexAttributeDescriptionCount = static_cast<uint32_t>(attributes.size());
    vertexInput.pVertexAttributeDescriptions = attributes.data();

    VkPipelineInputAssemblyStateCreateInfo inputAssembly =
        MakeVk<VkPipelineInputAssemblyStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO);
    inputAssembly.topology = type ? ToVkTopology(*type) : VK_PRIMITIVE_TOPOLOGY_PATCH_LIST;
    VkPipelineTessellationStateCreateInfo tessellation =
        MakeVk<VkPipelineTessellationStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_TESSELLATION_STATE_CREATE_INFO);
    tessellation.patchControlPoints = descriptor.vertexFunction->PatchControlPointCount();
    VkPipelineViewportStateCreateInfo viewport =
        MakeVk<VkPipelineViewportStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO);
    viewport.viewportCount = 1;
    viewport.scissorCount = 1;
    VkPipelineRasterizationStateCreateInfo raster =
        MakeVk<VkPipelineRasterizationStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO);
    raster.polygonMode = lines ? VK_POLYGON_MODE_LINE : VK_POLYGON_MODE_FILL;
    raster.depthClampEnable = depthClamp ? VK_TRUE : VK_FALSE;
    raster.lineWidth = 1.0f;
    VkPipelineMultisampleStateCreateInfo multisample =
        MakeVk<VkPipelineMultisampleStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO);
    multisample.rasterizationSamples = DriverSampleCount(m_Context, descriptor.sampleCount);
    multisample.alphaToCoverageEnable = descriptor.alphaToCoverageEnabled ? VK_TRUE : VK_FALSE;

    VkPipelineColorBlendAttachmentState blends[kMaxColorAttachments];
    VkFormat formats[kMaxColorAttachments];
    uint32_t colorCount = 0;
    // The count runs to the last attachment in use, so gaps keep their index: with attachments 0
    // and 2 set it is 3, and slot 1 gets an undefined format. Closing the gaps would send shader
    // output 2 to another target.
    for (uint32_t i = 0; i < kMaxColorAttachments; ++i)
        if (descriptor.colorAttachments[i].pixelFormat != PixelFormat::Invalid)
            colorCount = i + 1;
    for (uint32_t i = 0; i < colorCount; ++i)
    {
        const RenderPipelineColorAttachmentDescriptor& color = descriptor.colorAttachments[i];
        formats[i] = color.pixelFormat != PixelFormat::Invalid ? ColorAttachmentVkFormat(m_Context, color.pixelFormat)
                                                               : VK_FORMAT_UNDEFINED;
        VkPipelineColorBlendAttachmentState& blend = blends[i];
        blend = {};
        // Integer formats are never blended (the driver cannot): their values are written as they are.
        blend.blendEnable = color.blendingEnabled && !IsUnsignedIntegerFormat(color.pixelFormat) ? VK_TRUE : VK_FALSE;
        blend.srcColorBlendFactor = PipelineBlendFactor(color.sourceRGBBlendFactor);
        blend.dstColorBlendFactor = PipelineBlendFactor(color.destinationRGBBlendFactor);
        blend.colorBlendOp = PipelineBlendOperation(color.rgbBlendOperation);
        blend.srcAlphaBlendFactor = PipelineBlendFactor(color.sourceAlphaBlendFactor);
        blend.dstAlphaBlendFactor = PipelineBlendFactor(color.destinationAlphaBlendFactor);
        blend.alphaBlendOp = PipelineBlendOperation(color.alphaBlendOperation);
        blend.colorWriteMask = color.writeMask & 0xFu;
    }
    VkPipelineColorBlendStateCreateInfo colorBlend =
        MakeVk<VkPipelineColorBlendStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO);
    colorBlend.attachmentCount = colorCount;
    colorBlend.pAttachments = blends;
    // Whatever of these a draw uses has to be set on the command buffer first, as the pipeline
    // gives no value for it. In return, pipelines do not multiply with cull mode, depth state or
    // stencil state.
    const VkDynamicState dynamicStates[] = {VK_DYNAMIC_STATE_VIEWPORT,
                                            VK_DYNAMIC_STATE_SCISSOR,
                                            VK_DYNAMIC_STATE_CULL_MODE,
                                            VK_DYNAMIC_STATE_FRONT_FACE,
                                            VK_DYNAMIC_STATE_PRIMITIVE_TOPOLOGY,
                                            VK_DYNAMIC_STATE_DEPTH_TEST_ENABLE,
                                            VK_DYNAMIC_STATE_DEPTH_WRITE_ENABLE,
                                            VK_DYNAMIC_STATE_DEPTH_COMPARE_OP,
                                            VK_DYNAMIC_STATE_STENCIL_TEST_ENABLE,
                                            VK_DYNAMIC_STATE_STENCIL_OP,
                                            VK_DYNAMIC_STATE_STENCIL_COMPARE_MASK,
                                            VK_DYNAMIC_STATE_STENCIL_WRITE_MASK,
                                            VK_DYNAMIC_STATE_STENCIL_REFERENCE,
                                            VK_DYNAMIC_STATE_DEPTH_BIAS,
                                            VK_DYNAMIC_STATE_DEPTH_BIAS_ENABLE};
    // The depth and stencil tests are encoder state (the depth-stencil state and reference), set at each draw.
    VkPipelineDepthStencilStateCreateInfo depthStencil =
        MakeVk<VkPipelineDepthStencilStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO);
    VkPipelineDynamicStateCreateInfo dynamic =
        MakeVk<VkPipelineDynamicStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO);
    dynamic.dynamicStateCount = static_cast<uint32_t>(std::size(dynamicStates));
    dynamic.pDynamicStates = dynamicStates;
    VkPipelineRenderingCreateInfo rendering =
        MakeVk<VkPipelineRenderingCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_RENDERING_CREATE_INFO);
    rendering.colorAttachmentCount = colorCount;
    rendering.pColorAttachmentFormats = formats;
    if (descriptor.depthAttachmentPixelFormat != PixelFormat::Invalid)
        rendering.depthAttachmentFormat = ToVkFormat(descriptor.depthAttachmentPixelFormat);
    // This value lasts only for a pipeline without a depth format; with one, the branches below
    // replace it.
    if (descriptor.stencilAttachmentPixelFormat != PixelFormat::Invalid)
        rendering.stencilAttachmentFormat = ToVkFormat(descriptor.stencilAttachmentPixelFormat);
    // A combined depth image holds a stencil aspect that every pass with a depth attachment attaches too; a
    // depth-only image has none.
    if (depthOnly)
    {
        // The variant for passes whose depth image has no stencil aspect. Vulkan wants the
        // pipeline's formats to equal those of the pass, so both are replaced: depth by the 32-bit
        // float format, stencil by none.
        rendering.depthAttachmentFormat = VK_FORMAT_D32_SFLOAT;
        rendering.stencilAttachmentFormat = VK_FORMAT_UNDEFINED;
    }
    else if (IsDepthFormat(descriptor.depthAttachmentPixelFormat))
        rendering.stencilAttachmentFormat = rendering.depthAttachmentFormat;

    VkGraphicsPipelineCreateInfo info = MakeVk<VkGraphicsPipelineCreateInfo>(VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO);
    info.pNext = &rendering;
    info.stageCount = stageCount;
    info.pStages = stages;
    info.pVertexInputState = &vertexInput;
    info.pInputAssemblyState = &inputAssembly;
    info.pTessellationState = patches ? &tessellation : nullptr;
    info.pViewportState = &viewport;
    info.pRasterizationState = &raster;
    info.pMultisampleState = &multisample;
    info.pColorBlendState = &colorBlend;
    info.pDepthStencilState = &depthStencil;
    info.pDynamicState = &dynamic;
    info.layout = GetRenderPipelineLayout(m_Context).layout;
    const VkResult result = vkCreateGraphicsPipelines(m_Context.device, VK_NULL_HANDLE, 1, &info, nullptr, &pipeline);
    KORVA_FAIL_COND_V(result != VK_SUCCESS, VK_NULL_HANDLE, "vkCreateGraphicsPipelines failed (%d) for pipeline '%s'",
                      static_cast<int>(result), descriptor.label.c_str());
    return pipeline;
}

// Destroying a pool frees all its sets, so none is freed one by one. No command buffer that uses
// them may still be pending.
DescriptorPoolsVk::~DescriptorPoolsVk()
{
    for (VkDescriptorPool pool : m_Pools)
        vkDestroyDescriptorPool(m_Context.device, pool, nullptr);
}

// Only the newest pool is tried. If there is none or it is exhausted, the first round adds a pool
// and the second allocates from it; the 65th set therefore opens a second pool. Older pools are
// not searched again, and sets are given back only with their pool. No lock is taken, so calls on
// one object must not overlap.
VkDescriptorSet DescriptorPoolsVk::Allocate(VkDescriptorSetLayout layout)
{
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        if (!m_Pools.empty())
        {
            VkDescriptorSetAllocateInfo info =
                MakeVk<VkDescriptorSetAllocateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO);
            info.descriptorPool = m_Pools.back();
            info.descriptorSetCount = 1;
            info.pSetLayouts = &layout;
            VkDescriptorSet set = VK_NULL_HANDLE;
            if (vkAllocateDescriptorSets(m_Context.device, &info, &set) == VK_SUCCESS)
                return set;
        }
        constexpr uint32_t kSetsPerPool = 64;
        // Enough for 64 sets that each hold the largest number of every kind, so with layouts
        // inside these limits a pool runs out of sets before it runs out of descriptors. The two
        // extra storage buffers are the tessellation factors and the patch data of set 0.
        const VkDescriptorPoolSize sizes[5] = {{VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, kSetsPerPool * (kMaxBufferBindings + 2)},
                                               {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, kSetsPerPool * kMaxUniformBufferBindings},
                                               {VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, kSetsPerPool * kMaxTextureBindings},
                                               {VK_DESCRIPTOR_TYPE_SAMPLER, kSetsPerPool * kMaxSamplerBindings},
                                               {VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, kSetsPerPool * kMaxTextureBindings}};
        VkDescriptorPoolCreateInfo poolInfo = MakeVk<VkDescriptorPoolCreateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO);
        poolInfo.maxSets = kSetsPerPool;
        poolInfo.poolSizeCount = 5;
        poolInfo.pPoolSizes = sizes;
        VkDescriptorPool pool = VK_NULL_HANDLE;
        if (vkCreateDescriptorPool(m_Context.device, &poolInfo, nullptr, &pool) != VK_SUCCESS)
            return VK_NULL_HANDLE;
        m_Pools.push_back(pool);
    }
    return VK_NULL_HANDLE;
}
} // namespace metal
