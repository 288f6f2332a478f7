// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/GfxDevice/metal/MetalInternalClear.h"

#include <cstring>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Utilities/FastPropertyName.h"

namespace
{
// Position and colour in, the colour out; the matrices are the device's built-ins, written before the draw.
const char kClearProgramSource[] = R"(#pragma korva_function vertex mtlClearVertexShader
layout(set = 0, binding = 0, scalar) readonly buffer VGlobals
{
    layout(offset = 0) mat4 korva_ObjectToWorld;
    layout(offset = 64) mat4 korva_MatrixVP;
};
layout(location = 0) in vec4 in_POSITION0;
layout(location = 3) in vec4 in_COLOR0;
layout(location = 0) out vec4 vs_COLOR0;
void main()
{
    gl_Position = korva_MatrixVP * (korva_ObjectToWorld * in_POSITION0);
    vs_COLOR0 = in_COLOR0;
}
#pragma korva_function fragment mtlClearFragmentShader
layout(location = 0) in vec4 vs_COLOR0;
layout(location = 0) out vec4 SV_Target0;
void main() { SV_Target0 = vs_COLOR0; }
)";
// Given to both programs as their label.
constexpr const char* kClearProgramName = "Hidden/InternalClearMetal";
} // namespace

// Both stages come from one source text and are told apart by entry point name. A stage that
// cannot be created stays null in the result, while the parameters are filled in either way.
std::unique_ptr<MetalClearPrograms> CreateMetalClearPrograms()
{
    auto programs = std::make_unique<MetalClearPrograms>();
    auto vertex = std::make_unique<GpuProgramMetal>();
    // The size leaves out the terminating zero that sizeof counts for the array.
    if (vertex->CreateFromInternalSource(1, kClearProgramSource, sizeof(kClearProgramSource) - 1, "mtlClearVertexShader"))
    {
        vertex->SetLabel(kClearProgramName);
        // Position from attribute 0, colour (channel 3) from attribute 3.
        vertex->m_InputChannelMask = 9;
        // The mask 9 is 1 + 8, so bits 0 and 3 are set, and the values here send those two
        // channels to the attribute locations 0 and 3 that the vertex source declares.
        vertex->m_ChannelValues[0] = 0;
        vertex->m_ChannelValues[3] = 3;
        programs->vertex = std::move(vertex);
    }
    auto fragment = std::make_unique<GpuProgramMetal>();
    if (fragment->CreateFromInternalSource(2, kClearProgramSource, sizeof(kClearProgramSource) - 1, "mtlClearFragmentShader"))
    {
        fragment->SetLabel(kClearProgramName);
        programs->fragment = std::move(fragment);
    }
    GpuProgramParameters& parameters = programs->vertexParameters;
    parameters.ResizeConstantBuffers(1);
    ConstantBuffer& buffer = parameters.GetConstantBuffer(0);
    // Resolved now: a deferred name needs a FastPropertyName that outlives this call.
    buffer.name = ResolveFastPropertyNameNow("VGlobals");
    // Two 4x4 float matrices of 64 bytes each. This size and the offsets 0 and 64 below must agree
    // with the VGlobals block in the source, or the program would read the wrong matrix.
    buffer.size = 128;
    buffer.kind = kConstantBufferBuiltin;
    buffer.bindIndex = 0;
    parameters.AddMatrixParam("korva_ObjectToWorld", 0, 0, 0, 4, 4, 0, -1, kValueParamMatrix, nullptr);
    parameters.AddMatrixParam("korva_MatrixVP", 64, 0, 0, 4, 4, 0, -1, kValueParamMatrix, nullptr);
    parameters.ComputeValuesBufferSize();
    // The fragment program has no constants, so its parameters get no entries before this call.
    programs->fragmentParameters.ComputeValuesBufferSize();
    return programs;
}

// Clears by drawing a quad through the device's own immediate mode, with pipeline state chosen
// from the flags. That path uses the device's current programs, states and matrices, so they are
// saved first and put back after the draw.
void GfxDeviceMetalBase::DrawClearQuad(uint32_t clearFlags, const ColorRGBAf& color)
{
    // Built at the first clear and kept by the device for later ones.
    if (!m_ClearPrograms)
        m_ClearPrograms = CreateMetalClearPrograms();
    // Everything the clear changes comes back afterwards.
    const GfxBlendState* previousBlend = m_Context.blend;
    const GfxRasterState* previousRaster = m_Context.raster;
    const GfxDepthState* previousDepth = m_Context.depth;
    const GfxStencilState* previousStencil = m_Context.stencil;
    const int32_t previousReference = m_Context.stencilReference;
    MetalConstantBufferManager::SavedContents saved;
    // The clear's matrices pass through the constant buffers too, so their contents are saved
    // along with the state pointers.
    m_Context.constantBuffers.SaveContents(saved);
    GpuProgram* previousPrograms[6];
    const void* previousParameters[6];
    // Programs and parameters are saved in pairs per stage, since SetShadersThreadable takes both
    // arrays together when they are restored.
    for (int stage = 0; stage < 6; ++stage)
    {
        previousPrograms[stage] = m_Programs[stage];
        previousParameters[stage] = m_Parameters[stage];
    }

    // The vertex program takes slot 1 and the fragment program slot 2; the null entries keep the
    // caller's programs for other stages out of the clear.
    GpuProgram* programs[6] = {nullptr, m_ClearPrograms->vertex.get(), m_ClearPrograms->fragment.get(), nullptr, nullptr,
                               nullptr};
    const void* parameters[6] = {
        nullptr, &m_ClearPrograms->vertexParameters, &m_ClearPrograms->fragmentParameters, nullptr, nullptr, nullptr};
    SetShadersThreadable(programs, parameters, nullptr);

    GfxBlendState blend{};
    blend.separateMRTBlend = 1;
    // The flags choose what the quad writes: 1 is colour, 2 depth and 4 stencil. With clearFlags 6
    // the colour mask is 0, depth writing is on and the stencil is enabled, so the quad is drawn
    // without touching colour.
    blend.renderTarget[0].writeMask = (clearFlags & 1) != 0 ? 15 : 0;
    SetBlendState(CreateBlendState(blend));
    GfxDepthState depth{};
    depth.depthFunc = 8;
    depth.depthWrite = (clearFlags & 2) != 0 ? 1 : 0;
    SetDepthState(CreateDepthState(depth));
    GfxStencilState stencil{};
    stencil.enabled = (clearFlags & 4) != 0 ? 1 : 0;
    stencil.stencilFuncFront = stencil.stencilFuncBack = 8;
    stencil.stencilPassOpFront = stencil.stencilPassOpBack = (clearFlags & 4) != 0 ? 1 : 0;
    SetStencilState(CreateStencilState(stencil), 0);
    GfxRasterState raster{};
    raster.cullMode = 0;
    SetRasterState(CreateRasterState(raster));
    // In wireframe mode just the quad's edges would be filled, so it is switched off for the draw.
    const bool wireframe = m_Wireframe;
    SetWireframe(false);

    // Copied by value, because the setters below replace the device's current matrices.
    const Matrix4x4f world = m_WorldMatrix;
    const Matrix4x4f view = GetViewMatrix();
    const Matrix4x4f projection = m_ProjectionMatrix;
    Matrix4x4f identity;
    identity.SetIdentity();
    Matrix4x4f ortho;
    // Maps the unit square to the whole viewport: (0, 0) becomes (-1, -1) and (1, 1) becomes (1,
    // 1). With identity world and view matrices, a z of -100 lies at the far distance of 100.
    ortho.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 100.0f);
    SetWorldMatrix(identity);
    SetViewMatrix(identity);
    SetProjectionMatrix(ortho);

    // The quad lies on the far plane: depth and stencil take the far value and 0, whatever was asked.
    ImmediateBegin(kPrimitiveQuads, 9);
    // Set ahead of the corners, so that all four carry the clear colour.
    ImmediateColor(color.r, color.g, color.b, color.a);
    ImmediateVertex(0.0f, 0.0f, -100.0f);
    ImmediateVertex(0.0f, 1.0f, -100.0f);
    ImmediateVertex(1.0f, 1.0f, -100.0f);
    ImmediateVertex(1.0f, 0.0f, -100.0f);
    ImmediateEnd();

    SetWorldMatrix(world);
    SetViewMatrix(view);
    SetProjectionMatrix(projection);
    SetWireframe(wireframe);
    SetShadersThreadable(previousPrograms, previousParameters, nullptr);
    // Comes after the matrices and programs are back, so the saved bytes replace whatever the
    // clear and those setters left in the constant buffers.
    m_Context.constantBuffers.RestoreContents(saved);
    // The context holds these pointers under the Gfx state types while the setters take the device
    // types; the casts change the type and not the address.
    SetBlendState(reinterpret_cast<const DeviceBlendState*>(previousBlend));
    SetDepthState(reinterpret_cast<const DeviceDepthState*>(previousDepth));
    // The reference value goes back together with the state, since the clear had set it to 0.
    SetStencilState(reinterpret_cast<const DeviceStencilState*>(previousStencil), previousReference);
    SetRasterState(reinterpret_cast<const DeviceRasterState*>(previousRaster));
}
