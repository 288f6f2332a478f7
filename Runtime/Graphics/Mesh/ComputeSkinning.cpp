// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Graphics/Mesh/ComputeSkinning.h"

#include <memory>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/ComputeShader.h"
#include "Runtime/Utilities/FastPropertyName.h"

namespace
{
// Three bone settings times four normal and tangent combinations. The count bounds the index check
// in the text builder, the variant's kernel list and the loop that creates the programs, so a new
// setting has to change it together with the index arithmetic in ComputeSkinningKernelText.
constexpr int kComputeSkinningKernelCount = 12;

// Has to match local_size_x in the OpenGL ES resource text. With 100 vertices a dispatch needs two
// groups, and the shader's test against g_VertCount makes invocations 100 to 127 return without
// writing.
constexpr uint32_t kComputeSkinningThreads = 64;

// The OpenGL ES kernels' resources: buffers at their fixed bindings, the vertex count a uniform.
constexpr char kComputeSkinningResourcesGLES[] = R"(layout(local_size_x = 64) in;
layout(std430, binding = 0) readonly buffer g_SourceVBO { float sourceVertices[]; };
layout(std430, binding = 1) readonly buffer g_SourceSkin { uint sourceSkin[]; };
layout(std430, binding = 2) readonly buffer g_mBones { mat4 bones[]; };
layout(std430, binding = 3) writeonly buffer g_MeshVertsOut { float skinnedVertices[]; };
uniform uint g_VertCount;
)";

// The Metal kernels' resources (the device's binding model): the buffers at buffer indices 0..3, each seen from its
// first byte, so after the 4-byte counter the device keeps in front of a compute buffer's data, and the vertex count
// in the constant buffer at index 4. The thread-group size comes with the blob.
constexpr char kComputeSkinningResourcesMetal[] = R"(#pragma korva_function kernel computeMain
layout(set = 2, binding = 0, scalar) readonly buffer g_SourceVBO { uint sourceCounter; float sourceVertices[]; };
layout(set = 2, binding = 1, scalar) readonly buffer g_SourceSkin { uint skinCounter; uint sourceSkin[]; };
layout(set = 2, binding = 2, scalar) readonly buffer g_mBones { uint bonesCounter; mat4 bones[]; };
layout(set = 2, binding = 3, scalar) writeonly buffer g_MeshVertsOut { uint outputCounter; float skinnedVertices[]; };
layout(set = 2, binding = 4, scalar) readonly buffer korva_SkinningConstants { uint g_VertCount; };
)";
// Binding 4 in the Metal resource text has to stay equal to this index; if one changed alone, the
// kernels would look for their vertex count in the wrong place.
constexpr int kComputeSkinningMetalConstantsIndex = 4;
constexpr char kComputeSkinningMetalConstants[] = "korva_SkinningConstants";

// The code every kernel shares; the kernel's own constants and its resources come first.
constexpr char kComputeSkinningBody[] = R"(const uint kStride = 3u + (HAS_NORMALS ? 3u : 0u) + (HAS_TANGENTS ? 4u : 0u);

// A bone outside the pose adds nothing, as on the CPU.
highp mat4 Influence(uint bone, highp float weight)
{
    return bone < uint(bones.length()) ? bones[bone] * weight : mat4(0.0);
}

highp vec3 SourceVector(uint at)
{
    return vec3(sourceVertices[at], sourceVertices[at + 1u], sourceVertices[at + 2u]);
}

void WriteVector(uint at, highp vec3 value)
{
    skinnedVertices[at] = value.x;
    skinnedVertices[at + 1u] = value.y;
    skinnedVertices[at + 2u] = value.z;
}

void main()
{
    uint v = gl_GlobalInvocationID.x;
    if (v >= g_VertCount)
        return;
    highp mat4 m;
    if (BONES == 1)
        m = Influence(sourceSkin[v], 1.0);
    else if (BONES == 2)
    {
        uint s = v * 4u;
        m = Influence(sourceSkin[s + 2u], uintBitsToFloat(sourceSkin[s])) +
            Influence(sourceSkin[s + 3u], uintBitsToFloat(sourceSkin[s + 1u]));
    }
    else
    {
        uint s = v * 8u;
        m = Influence(sourceSkin[s + 4u], uintBitsToFloat(sourceSkin[s])) +
            Influence(sourceSkin[s + 5u], uintBitsToFloat(sourceSkin[s + 1u])) +
            Influence(sourceSkin[s + 6u], uintBitsToFloat(sourceSkin[s + 2u])) +
            Influence(sourceSkin[s + 7u], uintBitsToFloat(sourceSkin[s + 3u]));
    }
    uint at = v * kStride;
    WriteVector(at, (m * vec4(SourceVector(at), 1.0)).xyz);
    uint next = at + 3u;
    if (HAS_NORMALS)
    {
        WriteVector(next, mat3(m) * SourceVector(next));
        next += 3u;
    }
    if (HAS_TANGENTS)
    {
        WriteVector(next, mat3(m) * SourceVector(next));
        skinnedVertices[next + 3u] = sourceVertices[next + 3u];
    }
}
)";

// Holds the shader together with the property names its parameters are set by. Installation fills
// a local state and moves it into the global one only after all the kernel programs exist, so a
// half-built shader is never dispatched.
struct ComputeSkinningState
{
    std::unique_ptr<ComputeShader> shader;
    int32_t bones = -1;
    int32_t sourceVertices = -1;
    int32_t sourceSkin = -1;
    int32_t skinnedVertices = -1;
    int32_t vertexCount = -1;
};
ComputeSkinningState s_ComputeSkinning;

// A null buffer yields ID 0 instead of being dereferenced, so the dispatch passes on its four
// buffers without testing them.
ComputeBufferID ComputeSkinningBufferID(const GfxBuffer* buffer)
{
    return ComputeBufferID{buffer != nullptr ? buffer->GetDesc().computeBufferID : 0u};
}

// Runs one kernel over the vertices with a group count worked out by the caller. groupsX has to
// cover vertexCount at 64 vertices a group: nothing here raises it, and vertices past the last
// group would not be written.
void DispatchComputeSkinning(GfxDevice& device, const ComputeSkinningDispatch& dispatch, GfxBuffer* sourceVertices,
                             GfxBuffer* skin, GfxBuffer* pose, GfxBuffer* output, int vertexCount)
{
    (void)device;
    ComputeShader* shader = s_ComputeSkinning.shader.get();
    if (shader == nullptr)
        return;
    const uint32_t kernel = static_cast<uint32_t>(dispatch.kernel);
    // vertexCount must not be negative: the cast would turn -1 into 4294967295, and the shader's
    // range test would then stop no invocation.
    const uint32_t count = static_cast<uint32_t>(vertexCount);
    // The count is set for the shader as a whole, while the buffers are bound for the one kernel
    // about to run. All five have to be set before the dispatch that reads them.
    shader->SetValueParam(s_ComputeSkinning.vertexCount, 4, &count, false);
    shader->SetBufferParam(kernel, s_ComputeSkinning.bones, ComputeSkinningBufferID(pose), false);
    shader->SetBufferParam(kernel, s_ComputeSkinning.sourceVertices, ComputeSkinningBufferID(sourceVertices), false);
    shader->SetBufferParam(kernel, s_ComputeSkinning.sourceSkin, ComputeSkinningBufferID(skin), false);
    shader->SetBufferParam(kernel, s_ComputeSkinning.skinnedVertices, ComputeSkinningBufferID(output), false);
    shader->DispatchComputeShader(kernel, dispatch.groupsX, 1, 1, nullptr);
}

// A kernel's text: the version line (OpenGL ES), its constants, its resources, the shared code.
std::string ComputeSkinningKernelText(int kernel, bool metal)
{
    if (kernel < 0 || kernel >= kComputeSkinningKernelCount)
        return std::string();
    // kernel / 4 is 0, 1 or 2 and stands for 1, 2 or 4 bones; the two low bits choose normals and
    // tangents. Kernel 9 gives 9 / 4 = 2, so 4 bones, with normals and without tangents; kernel 7
    // gives 2 bones with both.
    const int bones = kernel / 4 == 0 ? 1 : kernel / 4 * 2;
    // GLSL wants the version directive ahead of all other code, so the OpenGL ES text starts with
    // it and adds its resources after the constants. The Metal resources use none of the constants
    // and can lead. In both texts the constants precede the shared body, which needs them.
    std::string text = metal ? kComputeSkinningResourcesMetal : "#version 310 es\n";
    text += "#define BONES " + std::to_string(bones) + "\n";
    text += std::string("#define HAS_NORMALS ") + ((kernel & 1) != 0 ? "true" : "false") + "\n";
    text += std::string("#define HAS_TANGENTS ") + ((kernel & 2) != 0 ? "true" : "false") + "\n";
    return text + (metal ? "" : kComputeSkinningResourcesGLES) + kComputeSkinningBody;
}

// A Metal kernel's program blob: its text, then the thread-group size as three 32-bit words.
std::string ComputeSkinningMetalBlob(int kernel)
{
    std::string blob = ComputeSkinningKernelText(kernel, true);
    const uint32_t threads[3] = {kComputeSkinningThreads, 1, 1};
    // The 12 bytes follow the last character directly, with no terminator between, in the byte
    // order of the running machine.
    blob.append(reinterpret_cast<const char*>(threads), sizeof(threads));
    return blob;
}

// The resource tables of the Metal kernels, which the Metal device does not reflect: the buffer indices above, the
// skinned vertices as a random-write target, the vertex count in a constant buffer of its own.
void ComputeSkinningMetalTables(const ComputeSkinningState& state, int32_t constants, ComputeShaderVariant& variant)
{
    ComputeShaderCB buffer;
    buffer.name = constants;
    buffer.size = 16;
    ComputeShaderParam count;
    count.name = state.vertexCount;
    count.type = 5;
    count.columnCount = 1;
    buffer.params.push_back(count);
    variant.constantBuffers.push_back(buffer);
    // Each kernel gets the same table, whatever its bone count. The kernel list has to be sized
    // before this call: over an empty list the loop would fill in nothing.
    for (ComputeShaderKernel& kernel : variant.kernels)
    {
        const auto resource = [](int32_t name, int32_t bindPoint)
        {
            ComputeShaderResource input;
            input.name = name;
            input.bindPoint = bindPoint;
            return input;
        };
        // Bind points 0 to 3 have to agree with the binding numbers in the Metal resource text.
        // The skinned vertices are listed apart because the kernels write them and only read the
        // other three.
        kernel.buffers = {resource(state.sourceVertices, 0), resource(state.sourceSkin, 1), resource(state.bones, 2)};
        kernel.randomWriteTargets = {resource(state.skinnedVertices, 3)};
        kernel.constantBuffers = {resource(constants, kComputeSkinningMetalConstantsIndex)};
    }
}
} // namespace

std::string GetComputeSkinningKernelSource(int kernel)
{
    return ComputeSkinningKernelText(kernel, false);
}

bool InstallComputeSkinning()
{
    // Starting from the removed state means that each early return below leaves the hook off, the
    // flag clear and no earlier shader behind.
    UninstallComputeSkinning();
    if (!IsGfxDevice())
        return false;
    GfxDevice& device = GetGfxDevice();
    const GfxDeviceRenderer renderer = device.GetRenderer();
    const bool gles =
        renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x || renderer == kGfxRendererOpenGLCore;
    const bool metal = renderer == kGfxRendererMetal;
    if ((!gles && !metal) || (GetGraphicsCaps().shaderFeatures & (1u << 14)) == 0)
        return false;
    ComputeSkinningState state;
    state.bones = ResolveFastPropertyNameNow("g_mBones");
    state.sourceVertices = ResolveFastPropertyNameNow("g_SourceVBO");
    state.sourceSkin = ResolveFastPropertyNameNow("g_SourceSkin");
    state.skinnedVertices = ResolveFastPropertyNameNow("g_MeshVertsOut");
    state.vertexCount = ResolveFastPropertyNameNow("g_VertCount");
    if (state.bones < 0 || state.vertexCount < 0)
        return false; // no property names yet: nothing could bind
    state.shader = std::make_unique<ComputeShader>(kMemShader);
    state.shader->SetName("internalskinning.compute");
    ComputeShaderVariant variant;
    variant.renderer = static_cast<int32_t>(renderer);
    variant.level = metal ? 0 : GetGraphicsCaps().gles.contextLevel;
    // The list is sized and named before the Metal tables and AddVariant, which work from it. The
    // programs are created afterwards by the same index, so program 3 belongs to the kernel named
    // Skin3.
    variant.kernels.resize(kComputeSkinningKernelCount);
    for (int k = 0; k < kComputeSkinningKernelCount; ++k)
        variant.kernels[static_cast<size_t>(k)].name = ("Skin" + std::to_string(k)).c_str();
    if (metal)
    {
        const int32_t constants = ResolveFastPropertyNameNow(kComputeSkinningMetalConstants);
        if (constants < 0)
            return false;
        ComputeSkinningMetalTables(state, constants, variant);
    }
    if (!state.shader->AddVariant(variant))
        return false;
    for (int k = 0; k < kComputeSkinningKernelCount; ++k)
    {
        // The length is passed along with the bytes because a Metal blob ends in binary words that
        // contain zero bytes and cannot be read as a terminated string.
        const std::string text = metal ? ComputeSkinningMetalBlob(k) : GetComputeSkinningKernelSource(k);
        if (!state.shader->CreateKernelProgram(0, static_cast<size_t>(k), reinterpret_cast<const uint8_t*>(text.data()),
                                               text.size()))
            return false;
    }
    state.shader->SelectVariant(24, 0);
    // The state is in place before the hook is set and the flag raised, so a dispatch through the
    // hook finds the shader and its names.
    s_ComputeSkinning = std::move(state);
    SetComputeSkinningDispatcher(&DispatchComputeSkinning);
    GetGraphicsCaps().hasComputeSkinning = 1;
    return true;
}

void UninstallComputeSkinning()
{
    // The hook goes first and the shader last, so no dispatch is routed here once its shader is
    // gone.
    SetComputeSkinningDispatcher(nullptr);
    GetGraphicsCaps().hasComputeSkinning = 0;
    s_ComputeSkinning = ComputeSkinningState{};
}
