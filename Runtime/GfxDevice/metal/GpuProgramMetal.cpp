// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/GfxDevice/metal/GpuProgramMetal.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Runtime/GfxDevice/VertexDeclaration.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/MetalCaps.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
// Copies the four bytes instead of casting the pointer, because a word in a blob may sit at any
// alignment. The value is taken in the machine's own byte order, and the caller must have checked
// that offset + 4 lies within the blob.
uint32_t ProgramReadWord(const uint8_t* blob, size_t offset)
{
    uint32_t value;
    std::memcpy(&value, blob + offset, sizeof(value));
    return value;
}

// Vertex formats by channel format (rows) and dimension 1..4 (the low three bits of the dimension byte); one-component
// 8- and 16-bit and half channels, and any other dimension, have none.
metal::VertexFormat ProgramChannelVertexFormat(uint8_t format, uint8_t dimension)
{
    using metal::VertexFormat;
    constexpr VertexFormat X = VertexFormat::Invalid;
    constexpr VertexFormat kFormats[13][4] = {
        {VertexFormat::Float, VertexFormat::Float2, VertexFormat::Float3, VertexFormat::Float4},
        {X, VertexFormat::Half2, VertexFormat::Half3, VertexFormat::Half4},
        {X, VertexFormat::UChar2Normalized, VertexFormat::UChar3Normalized, VertexFormat::UChar4Normalized},
        {X, VertexFormat::UChar2Normalized, VertexFormat::UChar3Normalized, VertexFormat::UChar4Normalized},
        {X, VertexFormat::Char2Normalized, VertexFormat::Char3Normalized, VertexFormat::Char4Normalized},
        {X, VertexFormat::UShort2Normalized, VertexFormat::UShort3Normalized, VertexFormat::UShort4Normalized},
        {X, VertexFormat::Short2Normalized, VertexFormat::Short3Normalized, VertexFormat::Short4Normalized},
        {X, VertexFormat::UChar2, VertexFormat::UChar3, VertexFormat::UChar4},
        {X, VertexFormat::Char2, VertexFormat::Char3, VertexFormat::Char4},
        {X, VertexFormat::UShort2, VertexFormat::UShort3, VertexFormat::UShort4},
        {X, VertexFormat::Short2, VertexFormat::Short3, VertexFormat::Short4},
        {VertexFormat::UInt, VertexFormat::UInt2, VertexFormat::UInt3, VertexFormat::UInt4},
        {VertexFormat::Int, VertexFormat::Int2, VertexFormat::Int3, VertexFormat::Int4},
    };
    // Bits above the low three are ignored, so a dimension byte of 0x13 counts as 3 components;
    // with format 0 that selects column 2 of row 0, Float3.
    const int components = dimension & 7;
    // Both checks must come before the table lookup: they keep the row within 0..12 and make
    // components - 1 a valid column.
    if (format >= 13 || components < 1 || components > 4)
        return X;
    return kFormats[format][components - 1];
}

/// The vertex format and size in bytes of a tessellated program's stage input attribute: the same-named format,
/// the size the attribute's bytes rounded up to a power of two (a three-component vector takes four).
struct ProgramStageInputFormat
{
    metal::VertexFormat format;
    uint32_t size;
};

// Type None, or a type without a case here, yields Invalid with size 0. The tessellation layout in
// CreatePipelineState tests that size to leave the attribute out, and must do so before dividing
// by it.
ProgramStageInputFormat ProgramTessellationStageInputFormat(metal::DataType type)
{
    using metal::DataType;
    using metal::VertexFormat;
    switch (type)
    {
    case DataType::Float:
        return {VertexFormat::Float, 4};
    case DataType::Float2:
        return {VertexFormat::Float2, 8};
    case DataType::Float3:
        return {VertexFormat::Float3, 16};
    case DataType::Float4:
        return {VertexFormat::Float4, 16};
    case DataType::Int:
        return {VertexFormat::Int, 4};
    case DataType::Int2:
        return {VertexFormat::Int2, 8};
    case DataType::Int3:
        return {VertexFormat::Int3, 16};
    case DataType::Int4:
        return {VertexFormat::Int4, 16};
    case DataType::UInt:
        return {VertexFormat::UInt, 4};
    case DataType::UInt2:
        return {VertexFormat::UInt2, 8};
    case DataType::UInt3:
        return {VertexFormat::UInt3, 16};
    case DataType::UInt4:
        return {VertexFormat::UInt4, 16};
    case DataType::None:
        break;
    }
    return {VertexFormat::Invalid, 0};
}

// The value is an index into the table, whose order has to match the numbers stored in the blend
// state: 0 is Zero and 1 is One, which the default test in CreatePipelineState also relies on. A
// value of 11 or more becomes One.
metal::BlendFactor ProgramBlendFactor(uint8_t value)
{
    using metal::BlendFactor;
    constexpr BlendFactor kFactors[11] = {BlendFactor::Zero,
                                          BlendFactor::One,
                                          BlendFactor::DestinationColor,
                                          BlendFactor::SourceColor,
                                          BlendFactor::OneMinusDestinationColor,
                                          BlendFactor::SourceAlpha,
                                          BlendFactor::OneMinusSourceColor,
                                          BlendFactor::DestinationAlpha,
                                          BlendFactor::OneMinusDestinationAlpha,
                                          BlendFactor::SourceAlphaSaturated,
                                          BlendFactor::OneMinusSourceAlpha};
    return value < 11 ? kFactors[value] : BlendFactor::One;
}

/// The colour formats the platform blends: the 8-, 16-bit and half-float ones and the linear extended-range ones,
/// not 32-bit floats, alpha-only or the sRGB extended-range forms.
bool ProgramFormatBlends(metal::PixelFormat format)
{
    using metal::PixelFormat;
    switch (format)
    {
    case PixelFormat::RGBA8Unorm:
    case PixelFormat::BGRA8Unorm:
    case PixelFormat::RGBA16Float:
    case PixelFormat::R8Unorm:
    case PixelFormat::RG8Unorm:
    case PixelFormat::RGBA8Unorm_sRGB:
    case PixelFormat::BGRA8Unorm_sRGB:
    case PixelFormat::R16Unorm:
    case PixelFormat::BGRA10_XR:
    case PixelFormat::BGR10_XR:
        return true;
    default:
        return false;
    }
}

// Index 0 is Add, and a value of 5 or more also falls back to Add, so an unknown operation still
// gives a valid descriptor.
metal::BlendOperation ProgramBlendOperation(uint8_t value)
{
    using metal::BlendOperation;
    constexpr BlendOperation kOperations[5] = {BlendOperation::Add, BlendOperation::Subtract, BlendOperation::ReverseSubtract,
                                               BlendOperation::Min, BlendOperation::Max};
    return value < 5 ? kOperations[value] : BlendOperation::Add;
}
} // namespace

// Makes the file-local table reachable from other files, so that they and the pipeline's vertex
// descriptor agree on one mapping.
metal::VertexFormat MetalChannelVertexFormat(uint8_t format, uint8_t dimension)
{
    return ProgramChannelVertexFormat(format, dimension);
}

namespace metal
{
// A marker key with each byte 0xFE. The memset covers padding as well as fields, so the whole
// object has a known byte pattern; a real key must not take this value.
PipeKey PipeKeyEmptyDeleted::Empty()
{
    PipeKey key;
    std::memset(static_cast<void*>(&key), 0xFE, sizeof(key));
    return key;
}

// Differs from the empty marker only in its first 49 bytes, which are 0xFF, while the tail stays
// 0xFE. If the key's layout changes, it must stay at least 49 bytes long, or the second memset
// would write past it.
PipeKey PipeKeyEmptyDeleted::Deleted()
{
    PipeKey key;
    std::memset(static_cast<void*>(&key), 0xFE, sizeof(key));
    std::memset(static_cast<void*>(&key), 0xFF, 49);
    return key;
}
} // namespace metal

// Zero means "not set" for both fields. Running it again is harmless, which matters because
// GetFunction calls it for each newly compiled variant of a patch function: values already filled
// in are nonzero, and the factor is already even.
void MetalApplyTessellationDefaults(MetalProgramTessellation& tessellation, uint32_t controlPointCount)
{
    // The division is by whole patches: 3 control points give 32 / 3 = 10 patches, 4 give 8. A
    // count of zero is tested first to avoid dividing by it, and leaves the field at 0.
    if (tessellation.patchesPerThreadgroup == 0)
        tessellation.patchesPerThreadgroup = controlPointCount != 0 ? 32 / controlPointCount : 0;
    // An unset maximum becomes 64 and an odd one is raised to the next even number, so 5 becomes 6
    // and 6 stays.
    if (tessellation.maxFactor == 0)
        tessellation.maxFactor = 64;
    else if ((tessellation.maxFactor & 1) != 0)
        ++tessellation.maxFactor;
}

// The cache holds one reference to each state, handed over by Detach in CreatePipelineState, so it
// must be given back here. The pointers are gathered first and the map cleared before the
// releases, so that the map does not hold a pointer to a released state. The null test covers
// builds that failed.
GpuProgramMetal::~GpuProgramMetal()
{
    std::vector<metal::RenderPipelineState*> states;
    m_Pipelines.ForEach([&states](const metal::PipeKey&, metal::RenderPipelineState* state) { states.push_back(state); });
    m_Pipelines.Clear();
    for (metal::RenderPipelineState* state : states)
        if (state != nullptr)
            state->Release();
}

// Returns a program object even when the blob is bad; the caller learns of a refusal or failed
// compile from the object's state, not from a null pointer. A null or empty blob gives the program
// as constructed, with no compile and no message. The caller owns the result.
GpuProgramMetal* GpuProgramMetal::Create(int programType, const uint8_t* blob, size_t size)
{
    auto* program = new GpuProgramMetal();
    if (blob == nullptr || size == 0)
        return program;
    uint32_t sourceOffset = 0;
    size_t nameOffset = 4;
    // Two layouts are accepted. With the magic word, nine header words (36 bytes) give the offsets
    // and tessellation settings. Otherwise the first word is the source offset and the entry name
    // starts at byte 4: for the name "main" the name fills bytes 4 to 8, so the source can start
    // at 9.
    if (size >= 36 && ProgramReadWord(blob, 0) == kMagic)
    {
        nameOffset = ProgramReadWord(blob, 4);
        program->m_Version = ProgramReadWord(blob, 8);
        sourceOffset = ProgramReadWord(blob, 12);
        MetalProgramTessellation& tessellation = program->m_Tessellation;
        tessellation.partitionMode = ProgramReadWord(blob, 16);
        tessellation.outputWindingOrder = ProgramReadWord(blob, 20);
        tessellation.maxFactor = ProgramReadWord(blob, 24);
        tessellation.patchesPerThreadgroup = ProgramReadWord(blob, 28);
        // The ninth word has a meaning only from version 2 on; for a lower version the base index
        // keeps its initial value.
        if (program->m_Version >= 2)
            tessellation.vertexBufferBaseIndex = static_cast<int32_t>(ProgramReadWord(blob, 32));
    }
    else if (size >= 4)
        sourceOffset = ProgramReadWord(blob, 0);
    else
        return program->RefuseBlob(size, "it is shorter than its first word");
    // This must precede the search for the name's end and the source length, since both subtract
    // an offset from size and would wrap around if it were larger. An offset equal to size is
    // refused too, so an empty source does not get through.
    if (sourceOffset >= size || nameOffset >= size)
        return program->RefuseBlob(size, "its source or entry name starts past its end");
    // The entry name must end inside the blob.
    const void* nameEnd = std::memchr(blob + nameOffset, 0, size - nameOffset);
    if (nameEnd == nullptr)
        return program->RefuseBlob(size, "its entry name does not end inside it");
    // The source runs to the end of the blob and needs no terminator, unlike the entry name. Both
    // are copied into strings, so the blob need not outlive this call.
    program->CreateFromSource(programType, reinterpret_cast<const char*>(blob + nameOffset),
                              reinterpret_cast<const char*>(blob + sourceOffset), size - sourceOffset);
    return program;
}

// Program type 23 becomes stage 1, the stage GetFunction examines for patches; any other type
// becomes stage 2. The unremapped variant is compiled at once, so a broken shader is known at
// creation and not at the first draw.
void GpuProgramMetal::CreateFromSource(int programType, const char* entryName, const char* source, size_t length)
{
    m_Stage = programType == 23 ? 1 : 2;
    m_ProgramKind = m_Stage; // the second stage field: the threaded client reports a stage active by it
    m_Source.assign(source, length);
    m_EntryName = entryName;
    if (GetFunction(kMetalNoRemap) == nullptr)
    {
        // Unsupported, so that the shader falls back instead of drawing nothing with it.
        m_Failed = true;
        m_NotSupported = 1;
    }
}

// Returns this so that Create can log, mark and return the program in one statement. Nothing is
// compiled, and the source and entry name stay empty.
GpuProgramMetal* GpuProgramMetal::RefuseBlob(size_t size, const char* reason)
{
    KORVA_ERROR("Metal: a program blob of %zu bytes is refused: %s", size, reason);
    m_NotSupported = 1;
    return this;
}

// Takes the stage itself and not a program type. A failed compile is told by the return value
// alone; unlike CreateFromSource, it does not mark the program as failed or unsupported.
bool GpuProgramMetal::CreateFromInternalSource(int stage, const char* source, size_t length, const char* entryName)
{
    m_Stage = stage == 1 ? 1 : 2;
    m_ProgramKind = m_Stage;
    m_Source.assign(source, length);
    m_EntryName = entryName;
    return GetFunction(kMetalNoRemap) != nullptr;
}

// The key packs sixteen 4-bit entries, lowest first: the low eight fill XLT_REMAP_I and the high
// eight XLT_REMAP_O. A lowest byte of 0x21, for instance, makes the first two entries of
// XLT_REMAP_I 1 and 2. The no-remap key returns the source unchanged, without either macro.
std::string MetalSourceForRemap(const std::string& source, uint64_t remapKey)
{
    if (remapKey == kMetalNoRemap)
        return source;
    int fields[16];
    for (int i = 0; i < 16; ++i)
        fields[i] = static_cast<int>((remapKey >> (4 * i)) & 0xF);
    // Each entry is at most 15, so a line takes at most 45 characters and both, with the newline
    // and terminator, need 92 bytes. Adding entries or widening them calls for a new look at this
    // size.
    char defines[160];
    std::snprintf(defines, sizeof(defines),
                  "#define XLT_REMAP_I {%d,%d,%d,%d,%d,%d,%d,%d}\n#define XLT_REMAP_O {%d,%d,%d,%d,%d,%d,%d,%d}", fields[0],
                  fields[1], fields[2], fields[3], fields[4], fields[5], fields[6], fields[7], fields[8], fields[9], fields[10],
                  fields[11], fields[12], fields[13], fields[14], fields[15]);
    return std::string(defines) + "\n" + source;
}

// Returns an empty reference when the compile fails, after printing the error and the text. The
// optional used receives the options before compiling, so it is filled in on failure too.
metal::Ref<metal::Library> CompileMetalLibrary(metal::Device& device, const std::string& source, uint64_t remapKey,
                                               metal::CompileOptions* used)
{
    metal::CompileOptions options;
    // The marker is looked for as plain text, so it turns fast math off wherever it appears in the
    // source, even inside a comment.
    options.fastMathEnabled = source.find("KORVA_DISABLE_FASTMATH") == std::string::npos;
    if (used != nullptr)
        *used = options;
    const std::string text = MetalSourceForRemap(source, remapKey);
    std::string error;
    metal::Ref<metal::Library> library = metal::NewLibraryWithSource(device, text, options, &error);
    if (!library)
    {
        // The stand-in's compiler gives one text; it is the description, and there is no separate reason.
        PrintConsole("%s\n%s\n\n", error.empty() ? "<unknown>" : error.c_str(), "");
        // Prints the text that was really compiled, macros included, so that line numbers in the
        // error match it. It goes through "%s" because shader source may itself contain percent
        // signs.
        PrintConsole("%s", text.c_str());
    }
    return library;
}

std::string GpuProgramMetal::SourceForRemap(uint64_t remapKey) const
{
    return MetalSourceForRemap(m_Source, remapKey);
}

// Each compile overwrites m_LastCompileOptions, which therefore describes the latest variant;
// without a device it is left alone.
metal::Ref<metal::Library> GpuProgramMetal::CompileLibrary(uint64_t remapKey)
{
    GfxDeviceMetal* device = GetMetalDevice();
    if (device == nullptr)
        return nullptr;
    return CompileMetalLibrary(device->GetMTLDevice(), m_Source, remapKey, &m_LastCompileOptions);
}

// Compiles a variant on first use and keeps it by remap key. The returned pointer is borrowed:
// m_Functions holds the reference. A failure is not remembered, so asking again for the same key
// compiles and prints again.
metal::Function* GpuProgramMetal::GetFunction(uint64_t remapKey)
{
    const auto found = m_Functions.find(remapKey);
    if (found != m_Functions.end())
        return found->second.Get();
    metal::Ref<metal::Library> library = CompileLibrary(remapKey);
    if (!library)
        return nullptr;
    metal::Ref<metal::Function> function = library->NewFunctionWithName(m_EntryName.c_str());
    if (!function)
    {
        PrintConsole("Metal: Failed to get shader entry point '%s'\n", m_EntryName.c_str());
        return nullptr;
    }
    // The raw pointer has to be taken before the move, which leaves the local reference empty.
    metal::Function* raw = function.Get();
    m_Functions[remapKey] = std::move(function);
    // Only a stage 1 function that declares a patch type, on a device with tessellation, makes the
    // program draw patches. The defaults wait until here because the control point count is known
    // only from the compiled function.
    if (m_Stage == 1 && GetMetalCaps().hasTessellation != 0 && raw->PatchType() != metal::PatchType::None)
    {
        m_DrawsPatches = true;
        MetalApplyTessellationDefaults(m_Tessellation, raw->PatchControlPointCount());
        m_Tessellation.factorStepFunction = raw->TessellationFactorStepFunction();
        // The kernel is optional and comes from the same library as the function, so both are
        // built from the same source and remap.
        if (metal::Ref<metal::Function> kernel = library->NewFunctionWithName("patchKernel"))
        {
            m_PatchKernel = std::move(kernel);
            m_HasPatchKernel = true;
        }
    }
    return raw;
}

// CreatePipelineState is passed in as the builder for the cache. The state stays owned by
// m_Pipelines until the destructor, so callers must not release it.
metal::RenderPipelineState* GpuProgramMetal::GetPipelineState(const metal::PipeKey& key)
{
    return m_Pipelines.Get(key, [this](const metal::PipeKey& k) { return CreatePipelineState(k); });
}

// Builds the descriptor in order: target formats and blending, functions, vertex input,
// tessellation. The functions come from the programs in the key, while the build count and patch
// strides are recorded on this object. The result carries a reference that passes to the caller;
// null means a program, the device or the build itself failed.
metal::RenderPipelineState* GpuProgramMetal::CreatePipelineState(const metal::PipeKey& key)
{
    if (key.vertexProgram == nullptr || key.fragmentProgram == nullptr)
        return nullptr;
    GfxDeviceMetal* device = GetMetalDevice();
    if (device == nullptr)
        return nullptr;
    // Counts attempts, so a build that fails further down is included, but a key without both
    // programs is not.
    ++m_PipelineBuilds;
    const MetalRenderTargetFormatKey* formats = device->GetRenderTargetFormatRegistry().Get(key.formatSetIndex);
    metal::RenderPipelineDescriptor descriptor;
    const auto* blend = static_cast<const GfxBlendState*>(key.blendState);
    if (formats != nullptr)
    {
        // A stored count of 0 is treated as 1 sample; alpha to coverage below then needs at least
        // 2.
        descriptor.sampleCount = std::max<uint32_t>(formats->sampleCount, 1);
        descriptor.depthAttachmentPixelFormat = static_cast<metal::PixelFormat>(formats->depthFormat);
        descriptor.stencilAttachmentPixelFormat = static_cast<metal::PixelFormat>(formats->stencilFormat);
        descriptor.alphaToCoverageEnabled = descriptor.sampleCount >= 2 && blend != nullptr && blend->alphaToMask != 0;
        for (int i = 0; i < formats->colorCount && i < metal::kMaxColorAttachments; ++i)
        {
            metal::RenderPipelineColorAttachmentDescriptor& color = descriptor.colorAttachments[i];
            color.pixelFormat = static_cast<metal::PixelFormat>(formats->colorFormats[i]);
            // A format of 0 marks a slot without a target. In that case, or with no blend state,
            // the rest of the attachment keeps the descriptor's defaults.
            if (formats->colorFormats[i] == 0 || blend == nullptr)
                continue;
            // Without separate blending, record 0 applies to every colour target.
            const GfxBlendTargetState& record = blend->renderTarget[blend->separateMRTBlend != 0 ? i : 0];
            // These values mean source times one plus destination times zero with all four
            // channels written, which is a plain overwrite. Skipping them also keeps formats that
            // cannot blend from being reported when no blending was asked for.
            const bool isDefault = record.srcBlend == 1 && record.dstBlend == 0 && record.srcBlendAlpha == 1 &&
                                   record.dstBlendAlpha == 0 && record.blendOp == 0 && record.blendOpAlpha == 0 &&
                                   record.writeMask == 15;
            if (isDefault)
                continue;
            if (!ProgramFormatBlends(color.pixelFormat))
            {
                PrintConsole("Metal: Blending not supported for format %d\n", static_cast<int>(formats->colorFormats[i]));
                continue;
            }
            color.blendingEnabled = true;
            color.rgbBlendOperation = ProgramBlendOperation(record.blendOp);
            color.alphaBlendOperation = ProgramBlendOperation(record.blendOpAlpha);
            color.sourceRGBBlendFactor = ProgramBlendFactor(record.srcBlend);
            color.destinationRGBBlendFactor = ProgramBlendFactor(record.dstBlend);
            color.sourceAlphaBlendFactor = ProgramBlendFactor(record.srcBlendAlpha);
            color.destinationAlphaBlendFactor = ProgramBlendFactor(record.dstBlendAlpha);
            color.writeMask = record.writeMask;
        }
    }
    // The key holds const pointers, but GetFunction may compile and cache a variant, so the
    // programs have to be modifiable.
    GpuProgramMetal* vertex = const_cast<GpuProgramMetal*>(key.vertexProgram);
    GpuProgramMetal* fragment = const_cast<GpuProgramMetal*>(key.fragmentProgram);
    // The output remap of the key concerns the fragment function alone; the vertex function is the
    // unremapped one compiled at creation. Fetching it here also settles the tessellation settings
    // read further down.
    descriptor.vertexFunction = metal::Ref<metal::Function>::Share(vertex->GetFunction(kMetalNoRemap));
    descriptor.fragmentFunction = metal::Ref<metal::Function>::Share(fragment->GetFunction(key.outputRemap));
    if (!fragment->GetLabel().empty())
        descriptor.label = fragment->GetLabel();

    metal::VertexDescriptor& vertexDescriptor = descriptor.vertexDescriptor;
    if (key.vertexDeclaration != nullptr && key.tessellated != 0 && descriptor.vertexFunction)
    {
        // The stage input of the patch kernel's output, in two passes: the control-point data in elements stepping
        // per control point at the first vertex buffer index, then the patch data in elements stepping per patch at
        // the next index. Each attribute sits at a multiple of its size; an element's stride is a multiple of its
        // largest attribute. Attributes of a type without a size get no format (the pipeline is refused).
        descriptor.hasVertexDescriptor = true;
        const std::vector<metal::Attribute>& attributes = descriptor.vertexFunction->StageInputAttributes();
        uint32_t strides[2] = {};
        for (int pass = 0; pass < 2; ++pass)
        {
            const uint32_t bufferIndex = key.firstVertexBufferIndex + pass;
            uint32_t offset = 0;
            uint32_t largest = 0;
            for (const metal::Attribute& attribute : attributes)
            {
                const bool inPass = pass == 0 ? attribute.patchControlPointData : attribute.patchData;
                const ProgramStageInputFormat format = ProgramTessellationStageInputFormat(attribute.attributeType);
                // Besides filtering by pass, this protects the division by format.size below and
                // the indexing of the attribute and layout arrays.
                if (!inPass || format.size == 0 || attribute.attributeIndex >= metal::kMaxBufferBindings ||
                    bufferIndex >= metal::kMaxBufferBindings)
                    continue;
                // Rounds up to a multiple of the attribute's size. With Float2, Float3 and Float
                // in that order, the offsets are 0, 16 (8 rounded up to 16) and 32, and the data
                // ends at 36.
                offset = (offset + format.size - 1) / format.size * format.size;
                vertexDescriptor.attributes[attribute.attributeIndex] = {format.format, offset, bufferIndex};
                offset += format.size;
                largest = std::max(largest, format.size);
            }
            // For that example the largest size is 16, so the stride is 36 rounded up to 48, which
            // keeps the attributes of the next element aligned as well. A pass without attributes
            // has stride 0 and gets no layout.
            strides[pass] = largest != 0 ? (offset + largest - 1) / largest * largest : 0;
            if (strides[pass] != 0)
                vertexDescriptor.layouts[bufferIndex] = {
                    strides[pass],
                    pass == 0 ? metal::VertexStepFunction::PerPatchControlPoint : metal::VertexStepFunction::PerPatch, 1};
        }
        // Each tessellated build replaces these, and a zero tells that the pass had no attributes.
        m_ControlPointStride = strides[0];
        m_PatchStride = strides[1];
    }
    else if (key.vertexDeclaration != nullptr)
    {
        descriptor.hasVertexDescriptor = true;
        const VertexChannelsInfo& channels = static_cast<const VertexDeclarationMetal*>(key.vertexDeclaration)->GetChannels();
        bool streamUsed[4] = {};
        const uint32_t mask = static_cast<uint32_t>(vertex->m_InputChannelMask);
        // Stops once no higher channel bit is left: a mask of 5 visits channels 0, 1 and 2, and
        // skips 1 below.
        for (int c = 0; c < kVertexInputChannelCount && (mask >> c) != 0; ++c)
        {
            if ((mask & (1u << c)) == 0)
                continue;
            const VertexChannelsInfo::Channel& channel = channels.channels[c];
            const int attribute = vertex->m_ChannelValues[c];
            // A negative value means the channel has no attribute to feed. The other limits guard
            // the attribute array and the four-entry stream arrays.
            if (attribute < 0 || attribute >= metal::kMaxBufferBindings || channel.stream >= 4)
                continue;
            vertexDescriptor.attributes[attribute] = {ProgramChannelVertexFormat(channel.format, channel.dimension),
                                                      channel.offset,
                                                      static_cast<uint32_t>(key.firstVertexBufferIndex + channel.stream)};
            streamUsed[channel.stream] = true;
        }
        for (int stream = 0; stream < 4; ++stream)
        {
            // A stride of 255 is a marker and not a length; such a stream gets no layout, nor does
            // one that no channel reads.
            if (key.streamStrides[stream] == 255 || !streamUsed[stream])
                continue;
            metal::VertexBufferLayoutDescriptor& layout = vertexDescriptor.layouts[key.firstVertexBufferIndex + stream];
            // A stride of 0 means every vertex reads the same data. Metal expresses this with a
            // constant step function, which requires a step rate of 0 and still wants a real
            // stride, here 16 bytes.
            if (key.streamStrides[stream] == 0)
                layout = {16, metal::VertexStepFunction::Constant, 0};
            else
                layout = {key.streamStrides[stream], metal::VertexStepFunction::PerVertex, 1};
        }
    }
    else if (descriptor.vertexFunction && !descriptor.vertexFunction->StageInputAttributes().empty())
    {
        // Without a declaration every attribute reads the same 16 bytes of buffer 0, in the format named like its
        // type (the layer reports the same types here as for tessellation stage input).
        descriptor.hasVertexDescriptor = true;
        for (const metal::Attribute& attribute : descriptor.vertexFunction->StageInputAttributes())
            if (attribute.attributeIndex < metal::kMaxBufferBindings)
                vertexDescriptor.attributes[attribute.attributeIndex] = {
                    ProgramTessellationStageInputFormat(attribute.attributeType).format, 0, 0};
        vertexDescriptor.layouts[0] = {16, metal::VertexStepFunction::Constant, 0};
    }
    // Must come after the vertex function has been fetched, since GetFunction fills in the
    // defaults and the factor step function copied here.
    if (key.tessellated != 0)
    {
        const MetalProgramTessellation& tessellation = vertex->GetTessellation();
        descriptor.tessellationPartitionMode = tessellation.partitionMode;
        descriptor.tessellationOutputWindingOrder = tessellation.outputWindingOrder;
        descriptor.maxTessellationFactor = MetalPipelineMaxTessellationFactor(tessellation.maxFactor);
        descriptor.tessellationFactorStepFunction = tessellation.factorStepFunction;
    }

    std::string error;
    metal::Ref<metal::RenderPipelineState> state =
        descriptor.vertexFunction ? metal::NewRenderPipelineState(device->GetMTLDevice(), descriptor, &error) : nullptr;
    if (!state)
    {
        // Without a vertex function there was no pipeline to try, and GetFunction has already
        // printed why, so no second message is given.
        if (descriptor.vertexFunction)
        {
            // Formatting stops at the buffer's size, so a very long error is cut off. The finished
            // text is then printed through "%s", so percent signs in it are not taken as format
            // directives.
            char message[10240];
            std::snprintf(message, sizeof(message), "Metal: Error creating pipeline state (%s): %s\n%s",
                          vertex->GetLabel().c_str(), error.c_str(), "");
            PrintConsole("%s", message);
        }
        return nullptr;
    }
    // Gives up the local reference without releasing it; the destructor's Release is its
    // counterpart.
    return state.Detach();
}

// The label is set whether or not the blob was accepted. It names the pipeline when this is the
// fragment program and appears in the pipeline error when it is the vertex program.
GpuProgram* CreateGpuProgramMetal(int programType, const dynamic_array<uint8_t>& code, GpuProgramCreateInfo& info)
{
    GpuProgramMetal* program = GpuProgramMetal::Create(programType, code.data(), code.size());
    if (info.shaderName != nullptr)
        program->SetLabel(info.shaderName);
    return program;
}

// Writes the version 2 layout that Create reads: header, entry name with its terminator, then the
// source without one. For "main" the name takes 5 bytes, so the source starts at 36 + 5 = 41. The
// tessellation words are zero, leaving the maximum factor and patch count to the defaults. An
// empty source yields a blob that Create refuses.
dynamic_array<uint8_t> MakeMetalProgramBlob(const char* entryName, const std::string& source)
{
    const size_t nameLength = std::strlen(entryName) + 1;
    const uint32_t header[9] = {GpuProgramMetal::kMagic, 36, 2, static_cast<uint32_t>(36 + nameLength), 0, 0, 0, 0, 0};
    dynamic_array<uint8_t> blob;
    // The storage may start uninitialized because the three copies below fill it completely, with
    // no gaps.
    blob.resize_uninitialized(36 + nameLength + source.size());
    std::memcpy(blob.data(), header, sizeof(header));
    std::memcpy(blob.data() + 36, entryName, nameLength);
    std::memcpy(blob.data() + 36 + nameLength, source.data(), source.size());
    return blob;
}
