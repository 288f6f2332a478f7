// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Camera/RenderTargetClear.h"

#include <algorithm>

#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ImmediateModeState.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/GfxDevice/SinglePassStereoSupport.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"

namespace
{
// Clears the active render target inside the device viewport by a plain device clear, a device
// clear scissored to the viewport, or a quad drawn with the clear shader. ClearRenderTarget picks
// the path from the viewport, the stereo state and the device caps, and hands over to
// ClearWithQuad when no device clear fits. The quad path loads orthographic matrices, applies the
// shader pass the flags select and draws one immediate quad. Scope objects put the changed device
// state back when the quad path ends.
constexpr int kClearShaderPassCount = 8;

// The clear quad's device state: wireframe off and the immediate geometry's material check skipped (the clear
// applied its own pass); both restored when it ends.
class ClearQuadScope
{
public:
    explicit ClearQuadScope(GfxDevice& device) : m_Device(device), m_Wireframe(device.GetWireframe())
    {
        if (m_Wireframe)
            m_Device.SetWireframe(false);
        // The destructor sets the check to false, not to a saved value, so these scopes must not
        // nest: an inner one ending would end the skip for the outer one too.
        m_Device.GetImmediateModeState().SetSkipMaterialCheck(true);
    }
    ~ClearQuadScope()
    {
        m_Device.GetImmediateModeState().SetSkipMaterialCheck(false);
        if (m_Wireframe)
            m_Device.SetWireframe(true);
    }
    ClearQuadScope(const ClearQuadScope&) = delete;
    ClearQuadScope& operator=(const ClearQuadScope&) = delete;

private:
    GfxDevice& m_Device;
    bool m_Wireframe;
};
} // namespace

bool IsViewportFullTarget(const GfxDevice& device)
{
    const RectInt viewport = device.GetViewport();
    // A negative mip level counts as 0, because shifting by a negative amount is undefined.
    const int mip = std::max(device.GetDeviceFlags().activeMipLevel, 0);
    // Sizes halve per mip and stop at 1: a width of 1024 at mip 3 gives 128, while a width of 4
    // gives 4 >> 3 = 0, raised to 1.
    const int width = std::max(device.GetActiveRenderTargetWidth() >> mip, 1);
    const int height = std::max(device.GetActiveRenderTargetHeight() >> mip, 1);
    return viewport.x == 0 && viewport.y == 0 && viewport.width == width && viewport.height == height;
}

void ClearRenderTarget(uint32_t flags, const ColorRGBAf& color, float depth, uint32_t stencil, ShaderGlobalContext& context)
{
    GfxDevice& device = GetGfxDevice();
    const GraphicsCaps& caps = GetGraphicsCaps();
    const bool full = IsViewportFullTarget(device);
    const GfxDeviceFlags& deviceFlags = device.GetDeviceFlags();
    // One eye of single-pass stereo: a device clear would clear the other eye too.
    const bool oneStereoEye = deviceFlags.singlePassStereo != 0 && (deviceFlags.stereoActiveEye == kStereoscopicEyeLeft ||
                                                                    deviceFlags.stereoActiveEye == kStereoscopicEyeRight);
    // A full viewport needs no scissor support, a partial one does. A single stereo eye or
    // requiresQuadClear rules out the device clear even for a full viewport.
    if ((full || caps.hasScissoredClear != 0) && !oneStereoEye && caps.requiresQuadClear == 0)
    {
        if (full)
        {
            device.Clear(flags, color, depth, stencil);
            return;
        }
        const bool scissorWasOn = device.IsScissorEnabled();
        const RectInt previousScissor = device.GetScissorRect();
        const RectInt viewport = device.GetViewport();
        // A camera clear has already scissored to its viewport.
        if (scissorWasOn && previousScissor == viewport)
        {
            device.Clear(flags, color, depth, stencil);
            return;
        }
        device.SetScissorRect(viewport);
        device.Clear(flags, color, depth, stencil);
        // If the scissor was off, only its off state comes back; the rectangle set above is not
        // replaced.
        if (scissorWasOn)
            device.SetScissorRect(previousScissor);
        else
            device.DisableScissor();
        return;
    }
    ClearWithQuad(flags, color, context);
}

void ClearWithQuad(uint32_t flags, const ColorRGBAf& color, ShaderGlobalContext& context)
{
    Shader* shader = Shader::GetClearShader();
    Glimstack::RuntimeShader* runtime = shader != nullptr ? shader->GetGlimstackShader() : nullptr;
    if (runtime == nullptr || runtime->GetSubShaderCount() == 0)
        return;
    Glimstack::SubShader& subShader = runtime->GetActiveSubShader();
    // The pass index is flags & 7, so 0 to 7. Exactly eight passes keep each index valid: colour
    // plus stencil (1 + 4) selects pass 5.
    if (subShader.GetPassCount() != kClearShaderPassCount)
        return;

    GfxDevice& device = GetGfxDevice();
    // Must be constructed before the orthographic matrices are loaded, so that it holds the
    // caller's matrices.
    DeviceMVPMatricesState matrices(device);
    LoadOrthoMatrices(device, -1.0f, 100.0f);
    DeviceStereoMatricesState stereoMatrices(device);
    if (device.GetDeviceFlags().singlePassStereo != 0)
    {
        // With single-pass stereo both eyes get the same 0 to 1 projection and identity views, so
        // the quad lands on the same place in each.
        Matrix4x4f ortho;
        ortho.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 100.0f);
        for (StereoscopicEye eye : kStereoscopicEyes)
        {
            device.SetStereoMatrix(eye, kStereoMatrixProjection, ortho);
            device.SetStereoMatrix(eye, kStereoMatrixView, Matrix4x4f::identity);
            device.SetStereoMatrix(eye, kStereoMatrixExtraA, Matrix4x4f::identity);
        }
    }
    // No return may come between here and the restore at the end, or the context would keep the
    // changed flag.
    const uint8_t previousFlag = context.stencilFlag;
    context.stencilFlag = 1;
    const int channels = subShader.GetPass(static_cast<int>(flags & 7u))
                             ->ApplyPass(0, runtime->m_DefaultProperties, context, shader, 0, nullptr, nullptr, nullptr);
    // -1 means the pass could not be applied: nothing is drawn, but the flag is still restored.
    // Any other value is the vertex channel mask for the quad.
    if (channels != -1)
    {
        ClearQuadScope scope(device);
        device.ImmediateBegin(kPrimitiveQuads, static_cast<uint32_t>(channels));
        device.ImmediateColor(color.r, color.g, color.b, color.a);
        device.ImmediateVertex(0.0f, 0.0f, -100.0f);
        device.ImmediateVertex(0.0f, 1.0f, -100.0f);
        device.ImmediateVertex(1.0f, 1.0f, -100.0f);
        device.ImmediateVertex(1.0f, 0.0f, -100.0f);
        device.ImmediateEnd();
    }
    context.stencilFlag = previousFlag;
}
