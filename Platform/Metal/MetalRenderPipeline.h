// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Libraries, functions and render pipeline states of our Metal-shaped layer.
//
// Shading source: a library's text is a prelude followed by sections "#pragma korva_function vertex|fragment|kernel
// NAME", each a complete GLSL 4.50 translation unit with its own `main` (the layer puts "#version 450" and the
// scalar-block-layout extension in front; the text must not carry a #version line). The prelude goes in front of
// every section. Binding model: per stage, buffer indices 0..30 are storage buffers at set = stage (vertex 0,
// fragment 1, kernel 2), binding = index; vertex-fetch buffers named by a pipeline's vertex descriptor are vertex
// bindings of the same index.
//
// Post-tessellation vertex functions: "#pragma korva_function vertex NAME patch triangle|quad N [factors STEP]" (N
// control points, 1..32; STEP constant, per-patch, per-instance or per-patch-and-per-instance, per-patch when the
// section names none: the step function of the factors that the program computing them writes, reported by the
// function for the pipeline's descriptor to take; another word is refused with the section and line). The section is
// a tessellation evaluation shader without its input layout line (the layer adds the domain, and each pipeline's
// partition mode and winding); it reads gl_TessCoord, gl_PrimitiveID (the patch, counted from the draw's patch
// start), the control points' stage input as `layout(location = L) in vec4 name[];`, fetched through the vertex
// descriptor with the per-patch-control-point step, and per-patch stage input as
// `layout(location = L) patch in vec4 name;`, fetched through a layout with the per-patch step (patch p of the draw,
// counted from its patch start, reads the element at p x stride; every instance reads the same elements, as with the
// control points). Stage input is 32-bit: float, int and uint scalars and vectors (another type is refused when the
// library compiles). The layer's own vertex and tessellation control stages pass the control points through; the
// control stage reads the per-patch data from its buffer (as a storage buffer) and hands it on as `patch out`, and
// takes the factors from the tessellation factor buffer where the pipeline's factor step function places them.
#pragma once

#include "Platform/Metal/MetalObjects.h"

#include <cstdint>
#include <string>
#include <vector>

namespace metal
{
class Device;

enum class FunctionType
{
    Vertex,
    Fragment,
    Kernel,
};

/// The patches a post-tessellation vertex function draws; None for every other function.
enum class PatchType
{
    None,
    Triangle,
    Quad,
};

/// How a patch draw finds the factors of patch p of instance i in the tessellation factor buffer: at offset +
/// (stepping per instance ? i x instance stride : 0) + (stepping per patch ? p x factor size : 0). Constant: every
/// patch of every instance reads the one record at the offset.
enum class TessellationFactorStepFunction
{
    Constant,
    PerPatch,
    PerInstance,
    PerPatchAndPerInstance,
};

inline bool TessellationFactorsStepPerPatch(TessellationFactorStepFunction step)
{
    return step == TessellationFactorStepFunction::PerPatch || step == TessellationFactorStepFunction::PerPatchAndPerInstance;
}
inline bool TessellationFactorsStepPerInstance(TessellationFactorStepFunction step)
{
    return step == TessellationFactorStepFunction::PerInstance || step == TessellationFactorStepFunction::PerPatchAndPerInstance;
}

/// The type of a function's stage input attribute (the layer reads 32-bit scalars and vectors only).
enum class DataType
{
    None,
    Float,
    Float2,
    Float3,
    Float4,
    Int,
    Int2,
    Int3,
    Int4,
    UInt,
    UInt2,
    UInt3,
    UInt4,
};

/// One stage input attribute of a vertex function. A post-tessellation function's attributes are control-point data
/// (`in T name[]`) or patch data (`patch in T name`); an ordinary vertex function's are neither.
struct Attribute
{
    uint32_t attributeIndex = 0;
    DataType attributeType = DataType::None;
    bool patchData = false;
    bool patchControlPointData = false;
};

/// One compiled section of a library.
class Function : public Object
{
public:
    FunctionType Type() const { return m_Type; }
    const std::string& Name() const { return m_Name; }
    /// Vertex functions: the input locations the section fetches through the vertex descriptor (attribute indices;
    /// a post-tessellation function's control-point data, not its patch data). Kernels: their stage input's locations.
    const std::vector<uint32_t>& InputLocations() const { return m_InputLocations; }
    /// Vertex functions: every stage input attribute, by attribute index.
    const std::vector<Attribute>& StageInputAttributes() const { return m_StageInputAttributes; }
    /// The buffer indices the section reads (bit per index 0..30); buffers bound at other indices are not passed to
    /// it, as on the platform, where a stale binding the shader ignores costs nothing.
    uint32_t BufferBindings() const { return m_BufferBindings; }
    /// Of those, the indices the section reads as uniform blocks (bit per index 0..3).
    uint32_t UniformBufferBindings() const { return m_UniformBufferBindings; }
    /// Post-tessellation vertex functions: the patch type and the control points per patch (else None and 0).
    metal::PatchType PatchType() const { return m_PatchType; }
    uint32_t PatchControlPointCount() const { return m_PatchControlPointCount; }
    /// Post-tessellation vertex functions: the step function of the factors their section declares (per patch when
    /// it declares none), which the program writing the factors follows.
    metal::TessellationFactorStepFunction TessellationFactorStepFunction() const { return m_FactorStepFunction; }

protected:
    Function(FunctionType type, std::string name) : m_Type(type), m_Name(std::move(name)) {}
    std::vector<uint32_t> m_InputLocations;
    std::vector<Attribute> m_StageInputAttributes;
    uint32_t m_BufferBindings = 0;
    uint32_t m_UniformBufferBindings = 0;
    metal::PatchType m_PatchType = metal::PatchType::None;
    uint32_t m_PatchControlPointCount = 0;
    metal::TessellationFactorStepFunction m_FactorStepFunction = metal::TessellationFactorStepFunction::PerPatch;

private:
    FunctionType m_Type;
    std::string m_Name;
};

struct CompileOptions
{
    bool fastMathEnabled = true; // recorded; the stand-in's compiler has no fast-math switch
};

class Library : public Object
{
public:
    /// The section called `name`, or null.
    virtual Ref<Function> NewFunctionWithName(const char* name) const = 0;
    const CompileOptions& Options() const { return m_Options; }

protected:
    explicit Library(const CompileOptions& options) : m_Options(options) {}

private:
    CompileOptions m_Options;
};

/// Compiles every section of `source`. On failure null, with `error` holding the compiler's messages (section name
/// and line of each); warnings leave the library and are also put into `error`. Any thread.
Ref<Library> NewLibraryWithSource(Device& device, const std::string& source, const CompileOptions& options, std::string* error);

/// How a vertex attribute's bytes are read (the driver converts them for the vertex stage; kernels' stage input
/// through the layer's fetch code).
enum class VertexFormat
{
    Invalid,
    Float,
    Float2,
    Float3,
    Float4,
    Half2,
    Half4,
    UChar4Normalized,
    Char4Normalized,
    UShort2Normalized,
    Short2Normalized,
    UChar4,
    Int,
    Int2,
    Int3,
    Int4,
    UInt,
    UInt2,
    UInt3,
    UInt4,
    Half3,
    UChar2Normalized,
    UChar3Normalized,
    Char2Normalized,
    Char3Normalized,
    UShort3Normalized,
    UShort4Normalized,
    Short3Normalized,
    Short4Normalized,
    UChar2,
    UChar3,
    Char2,
    Char3,
    Char4,
    UShort2,
    UShort3,
    UShort4,
    Short2,
    Short3,
    Short4,
};

enum class VertexStepFunction
{
    Constant,
    PerVertex,
    PerInstance,
    PerPatch,
    PerPatchControlPoint,
};

inline constexpr int kMaxBufferBindings = 31;
/// Vertex and fragment functions may read buffer indices 0..3 as uniform blocks, declared at binding
/// kFirstUniformBufferBinding + index of their stage's set: the driver loads a uniform block's values once for all of
/// a draw's lanes, where it loads a storage buffer's once per lane.
inline constexpr uint32_t kFirstUniformBufferBinding = 40;
inline constexpr uint32_t kMaxUniformBufferBindings = 4;

struct VertexAttributeDescriptor
{
    VertexFormat format = VertexFormat::Invalid;
    uint32_t offset = 0;
    uint32_t bufferIndex = 0;
};

struct VertexBufferLayoutDescriptor
{
    uint32_t stride = 0;
    VertexStepFunction stepFunction = VertexStepFunction::PerVertex;
    uint32_t stepRate = 1;
};

struct VertexDescriptor
{
    VertexAttributeDescriptor attributes[kMaxBufferBindings];
    VertexBufferLayoutDescriptor layouts[kMaxBufferBindings];
};

enum class BlendFactor
{
    Zero,
    One,
    SourceColor,
    OneMinusSourceColor,
    SourceAlpha,
    OneMinusSourceAlpha,
    DestinationColor,
    OneMinusDestinationColor,
    DestinationAlpha,
    OneMinusDestinationAlpha,
    SourceAlphaSaturated,
};

enum class BlendOperation
{
    Add,
    Subtract,
    ReverseSubtract,
    Min,
    Max,
};

struct RenderPipelineColorAttachmentDescriptor
{
    PixelFormat pixelFormat = PixelFormat::Invalid;
    bool blendingEnabled = false;
    BlendFactor sourceRGBBlendFactor = BlendFactor::One;
    BlendFactor destinationRGBBlendFactor = BlendFactor::Zero;
    BlendOperation rgbBlendOperation = BlendOperation::Add;
    BlendFactor sourceAlphaBlendFactor = BlendFactor::One;
    BlendFactor destinationAlphaBlendFactor = BlendFactor::Zero;
    BlendOperation alphaBlendOperation = BlendOperation::Add;
    uint8_t writeMask = 0xF; // bit 0 red .. bit 3 alpha
};

struct RenderPipelineDescriptor
{
    Ref<Function> vertexFunction;
    Ref<Function> fragmentFunction;
    bool hasVertexDescriptor = false;
    VertexDescriptor vertexDescriptor;
    RenderPipelineColorAttachmentDescriptor colorAttachments[kMaxColorAttachments];
    /// The depth format (Depth32Float) of the passes the pipeline draws in; Invalid for passes without depth.
    PixelFormat depthAttachmentPixelFormat = PixelFormat::Invalid;
    /// Stencil8 for passes with a stencil attachment, else Invalid.
    PixelFormat stencilAttachmentPixelFormat = PixelFormat::Invalid;
    uint32_t sampleCount = 1;
    bool alphaToCoverageEnabled = false;
    /// Tessellation settings of a pipeline with a post-tessellation vertex function (the platform's values:
    /// partition mode 0 power of two, 1 integer, 2 fractional odd, 3 fractional even; winding 0 clockwise, 1
    /// counter-clockwise; the factor step function, constant as on the platform unless set). Factors above the
    /// maximum are clamped to it.
    uint32_t tessellationPartitionMode = 0;
    uint32_t tessellationOutputWindingOrder = 0;
    uint32_t maxTessellationFactor = 16;
    TessellationFactorStepFunction tessellationFactorStepFunction = TessellationFactorStepFunction::Constant;
    std::string label;
};

/// Everything a draw's pipeline fixes; cull mode, winding, viewport, scissor and depth-stencil state are encoder
/// state. Vulkan pipelines per primitive class are made on first use, invisible to callers.
class RenderPipelineState : public Object
{
public:
    const RenderPipelineDescriptor& Descriptor() const { return m_Descriptor; }

protected:
    explicit RenderPipelineState(const RenderPipelineDescriptor& descriptor) : m_Descriptor(descriptor) {}

private:
    RenderPipelineDescriptor m_Descriptor;
};

/// A pipeline state for `descriptor`, or null with `error` naming the problem (no vertex function, a function of
/// the wrong type, a vertex input without attribute, a colour format that cannot blend). Any thread.
Ref<RenderPipelineState> NewRenderPipelineState(Device& device, const RenderPipelineDescriptor& descriptor, std::string* error);

enum class PrimitiveType
{
    Point,
    Line,
    LineStrip,
    Triangle,
    TriangleStrip,
};

enum class IndexType
{
    UInt16,
    UInt32,
};

enum class CullMode
{
    None,
    Front,
    Back,
};

enum class Winding
{
    Clockwise,
    CounterClockwise,
};

enum class TriangleFillMode
{
    Fill,
    Lines,
};

/// Clamp: fragments beyond the near and far planes are kept at the depth range's ends instead of clipped.
enum class DepthClipMode
{
    Clip,
    Clamp,
};

struct Viewport
{
    double originX = 0.0;
    double originY = 0.0;
    double width = 0.0;
    double height = 0.0;
    double znear = 0.0;
    double zfar = 1.0;
};

struct ScissorRect
{
    uint32_t x = 0;
    uint32_t y = 0;
    uint32_t width = 0;
    uint32_t height = 0;
};
} // namespace metal
