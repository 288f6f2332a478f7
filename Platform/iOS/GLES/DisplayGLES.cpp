// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Platform/iOS/GLES/DisplayGLES.h"

#include <GLES3/gl32.h>
#include <png.h>

#include <cstdio>
#include <cstring>
#include <map>

#include "Platform/iOS/DisplayBufferPlan.h"
#include "Platform/iOS/FrameSaver.h"
#include "Platform/iOS/GLES/ContextGLES.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/GfxDevice/opengles/BlitProgramGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
// The main display's buffers. The system framebuffer holds what the screen shows; the target (rendering size) and
// the multisample framebuffer exist when the plan asks for them. Colour buffers are renderbuffers: present resolves
// and scales them onto the system buffer with framebuffer blits.
struct DisplayState
{
    GLContextObject systemFramebuffer;
    uint32_t colorBuffer = 0;
    GLContextObject targetFramebuffer;
    uint32_t targetColorBuffer = 0;
    GLContextObject msaaFramebuffer;
    uint32_t msaaColorBuffer = 0;
    uint32_t depthBuffer = 0;
    int width = 0; // the system size
    int height = 0;
    int targetWidth = 0;
    int targetHeight = 0;
    DisplayBufferPlanGLES plan;
};
DisplayState s_Display;
// The other displays' buffers by screen handle: never the device's back buffer, presented by the shell itself.
std::map<uintptr_t, DisplayState> s_OtherDisplays;
void (*s_PresentOtherDisplays)() = nullptr;

BlitProgramGLES s_ShellBlit;

bool (*s_PresentGate)() = nullptr;
void (*s_ScreenPresent)(uint32_t framebuffer, int width, int height) = nullptr;
void (*s_FrameResolved)() = nullptr;
// Whether frames are saved (a folder was given to the frame saver).
bool s_SavingFrames = false;

// Reads a display's system framebuffer directly, the read binding restored.
void ReadDisplaySystemFramebufferGLES(const DisplayState& display, uint8_t* pixels, int width, int height)
{
    GLint savedRead = 0;
    gGL->gl.glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &savedRead);
    gGL->gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, display.systemFramebuffer.name);
    gGL->gl.glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    gGL->gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<uint32_t>(savedRead));
}

// At present: reads the frame back for the frame saver, which flips, encodes and writes it. Where the engine renders
// into a target of its own, the screen's picture is in the system framebuffer.
bool ReadDisplayFrameGLES(uint8_t* pixels, int width, int height, void* userData)
{
    (void)userData;
    if (!IsGfxDevice())
        return false;
    if (s_Display.plan.renderingFramebuffer == kDisplaySystemFramebuffer || gGL == nullptr)
        return GetRealGfxDevice().CaptureScreenshot(0, 0, width, height, pixels);
    ReadDisplaySystemFramebufferGLES(s_Display, pixels, width, height);
    return true;
}

// Another display's frame: always its system framebuffer (`userData` is its state).
bool ReadOtherDisplayFrameGLES(uint8_t* pixels, int width, int height, void* userData)
{
    if (gGL == nullptr)
        return false;
    ReadDisplaySystemFramebufferGLES(*static_cast<const DisplayState*>(userData), pixels, width, height);
    return true;
}

// A framebuffer the display made (an empty record has no name).
bool IsDisplayFramebuffer(const GLContextObject& framebuffer)
{
    return framebuffer.name != 0 && framebuffer.name != GLContextObject{}.name;
}

// Tells the GPU that the depth and stencil, and with `color` colour 0, of the framebuffer bound to `target` need not
// be stored (discard on OpenGL ES 2, invalidate on 3: the device loads whichever the context has).
void DiscardDisplayAttachments(GLESApi& api, uint32_t target, bool color)
{
    static const uint32_t kAttachments[3] = {GL_COLOR_ATTACHMENT0, GL_DEPTH_ATTACHMENT, GL_STENCIL_ATTACHMENT};
    if (api.gl.glInvalidateFramebuffer != nullptr)
        api.gl.glInvalidateFramebuffer(target, color ? 3 : 2, color ? kAttachments : kAttachments + 1);
}

// After the frame is resolved and scaled: the multisample and target buffers are spent, and no framebuffer's depth
// and stencil is read again; discarding them saves their write-back on tile-based GPUs.
void DiscardDisplayBuffersAfterPresent(GLESApi& api, const DisplayState& display)
{
    if (!display.plan.discard)
        return;
    if (display.plan.msaa)
    {
        api.gl.glBindFramebuffer(GL_FRAMEBUFFER, display.msaaFramebuffer.name);
        DiscardDisplayAttachments(api, GL_FRAMEBUFFER, true);
    }
    if (display.plan.target)
    {
        api.gl.glBindFramebuffer(GL_FRAMEBUFFER, display.targetFramebuffer.name);
        DiscardDisplayAttachments(api, GL_FRAMEBUFFER, true);
    }
    api.gl.glBindFramebuffer(GL_FRAMEBUFFER, display.systemFramebuffer.name);
    DiscardDisplayAttachments(api, GL_FRAMEBUFFER, false);
}

// At present, before the frame is read: the multisample buffer resolves, the target is scaled onto the system buffer,
// then what need not be stored is discarded. The bindings are made and restored directly, so that the device's
// record of them stays what it was.
void PrepareDisplayPresent(const DisplayState& display, void (*resolved)())
{
    if (gGL == nullptr || !IsDisplayFramebuffer(display.systemFramebuffer))
    {
        if (resolved != nullptr)
            resolved();
        return;
    }
    GLESApi& api = *gGL;
    GLint savedRead = 0;
    GLint savedDraw = 0;
    api.gl.glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &savedRead);
    api.gl.glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &savedDraw);
    if (display.plan.msaa)
    {
        const GLContextObject& into =
            display.plan.resolveInto == kDisplayTargetFramebuffer ? display.targetFramebuffer : display.systemFramebuffer;
        api.gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, display.msaaFramebuffer.name);
        api.gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, into.name);
        // Only colour is resolved: the samples' depth and stencil need not be stored.
        if (display.plan.discard)
            DiscardDisplayAttachments(api, GL_READ_FRAMEBUFFER, false);
        api.gl.glBlitFramebuffer(0, 0, display.targetWidth, display.targetHeight, 0, 0, display.targetWidth, display.targetHeight,
                                 GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    if (resolved != nullptr)
        resolved();
    if (display.plan.blitToSystem)
    {
        api.gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, display.targetFramebuffer.name);
        api.gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, display.systemFramebuffer.name);
        api.gl.glBlitFramebuffer(0, 0, display.targetWidth, display.targetHeight, 0, 0, display.width, display.height,
                                 GL_COLOR_BUFFER_BIT, GL_LINEAR);
    }
    DiscardDisplayBuffersAfterPresent(api, display);
    api.gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<uint32_t>(savedRead));
    api.gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<uint32_t>(savedDraw));
}

// At present: resolves and scales the display's buffers, then hands the frame to the frame saver.
void SaveFrame(void* userData)
{
    (void)userData;
    // Frames rendered for layout only are neither resolved nor saved.
    if (s_PresentGate != nullptr && !s_PresentGate())
        return;
    PrepareDisplayPresent(s_Display, s_FrameResolved);
    if (s_Display.width > 0 && s_Display.height > 0)
        SaveDisplayFrame(s_Display.width, s_Display.height, ReadDisplayFrameGLES, nullptr);
    // The other displays present after the main one, within the same frame.
    if (s_PresentOtherDisplays != nullptr)
        s_PresentOtherDisplays();
    if (s_ScreenPresent != nullptr && s_Display.width > 0 && s_Display.height > 0)
        s_ScreenPresent(s_Display.systemFramebuffer.name, s_Display.width, s_Display.height);
}
} // namespace

namespace
{
// The present callback runs while frames are saved or present has buffers to resolve, scale or discard.
void UpdateDisplayPresentCallback()
{
    const bool needed = s_SavingFrames || s_Display.plan.msaa || s_Display.plan.target || s_Display.plan.discard ||
                        s_FrameResolved != nullptr || s_PresentOtherDisplays != nullptr || s_ScreenPresent != nullptr;
    SetPresentCallbackGLES(needed ? SaveFrame : nullptr, nullptr);
}

uint32_t MakeDisplayRenderbuffer(GLESApi& api, uint32_t format, int samples, int width, int height)
{
    uint32_t name = 0;
    api.gl.glGenRenderbuffers(1, &name);
    api.gl.glBindRenderbuffer(GL_RENDERBUFFER, name);
    if (samples > 1)
        api.gl.glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, format, width, height);
    else
        api.gl.glRenderbufferStorage(GL_RENDERBUFFER, format, width, height);
    api.gl.glBindRenderbuffer(GL_RENDERBUFFER, 0);
    return name;
}

GLContextObject MakeDisplayFramebuffer(GLESApi& api, uint32_t colorBuffer)
{
    GLContextObject framebuffer = api.CreateFramebuffer();
    api.BindFramebuffer(0, framebuffer);
    api.gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colorBuffer);
    return framebuffer;
}

void DeleteDisplayFramebuffer(GLContextObject& framebuffer)
{
    if (IsDisplayFramebuffer(framebuffer))
        gGL->DeleteFramebuffer(framebuffer, GLContextObject{0, gGL->GetCurrentContext()});
    framebuffer = GLContextObject{};
}

void DeleteDisplayRenderbuffer(uint32_t& name)
{
    if (name != 0)
        gGL->gl.glDeleteRenderbuffers(1, &name);
    name = 0;
}
} // namespace

bool CreateDisplayFramebufferGLES(GfxDeviceGLES& device, int width, int height)
{
    DisplayBufferRequestGLES request;
    request.systemWidth = request.targetWidth = width;
    request.systemHeight = request.targetHeight = height;
    return CreateDisplayBuffersGLES(device, request);
}

namespace
{
void DeleteDisplayBuffers(DisplayState& display)
{
    if (gGL != nullptr && IsDisplayFramebuffer(display.systemFramebuffer))
    {
        DeleteDisplayFramebuffer(display.msaaFramebuffer);
        DeleteDisplayFramebuffer(display.targetFramebuffer);
        DeleteDisplayFramebuffer(display.systemFramebuffer);
        DeleteDisplayRenderbuffer(display.msaaColorBuffer);
        DeleteDisplayRenderbuffer(display.targetColorBuffer);
        DeleteDisplayRenderbuffer(display.colorBuffer);
        DeleteDisplayRenderbuffer(display.depthBuffer);
    }
    display = DisplayState{};
}

bool HasDisplayExtensionGLES(const char* name)
{
    return gGL != nullptr && gGL->QueryExtension(name);
}

// Makes a display's buffers as the plan for `request` asks; the framebuffer the engine would render into is left
// bound. False, with the reason logged and nothing left made, when a framebuffer is incomplete.
bool MakeDisplayBuffers(GLESApi& api, const DisplayBufferRequestGLES& request, DisplayState& display)
{
    // OpenGL ES 3 has every extension the buffers use; on OpenGL ES 2 the context's list decides.
    const DisplayBufferPlanGLES plan =
        PlanDisplayBuffersGLES(request, ChooseDisplayExtensionsGLES(GetRenderingAPI() == 2 ? 2 : 3, &HasDisplayExtensionGLES));
    const int samples = plan.msaa ? request.msaaSamples : 1;
    display.colorBuffer = MakeDisplayRenderbuffer(api, GL_RGBA8, 1, request.systemWidth, request.systemHeight);
    display.systemFramebuffer = MakeDisplayFramebuffer(api, display.colorBuffer);
    if (plan.target)
    {
        display.targetColorBuffer = MakeDisplayRenderbuffer(api, GL_RGBA8, 1, request.targetWidth, request.targetHeight);
        display.targetFramebuffer = MakeDisplayFramebuffer(api, display.targetColorBuffer);
    }
    if (plan.msaa)
    {
        display.msaaColorBuffer = MakeDisplayRenderbuffer(api, GL_RGBA8, samples, request.targetWidth, request.targetHeight);
        display.msaaFramebuffer = MakeDisplayFramebuffer(api, display.msaaColorBuffer);
    }
    const GLContextObject framebuffers[3] = {display.systemFramebuffer, display.targetFramebuffer, display.msaaFramebuffer};
    if (plan.depthFormat != 0)
    {
        display.depthBuffer = MakeDisplayRenderbuffer(api, plan.depthFormat, samples, request.targetWidth, request.targetHeight);
        api.BindFramebuffer(0, framebuffers[plan.depthOn]);
        api.gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, display.depthBuffer);
        if (plan.stencil)
            api.gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, display.depthBuffer);
    }
    for (const GLContextObject& framebuffer : framebuffers)
    {
        if (!IsDisplayFramebuffer(framebuffer))
            continue;
        api.BindFramebuffer(0, framebuffer);
        const uint32_t status = api.gl.glCheckFramebufferStatus(GL_FRAMEBUFFER);
        if (status != GL_FRAMEBUFFER_COMPLETE)
        {
            KORVA_ERROR("Display: a framebuffer of the display is incomplete (0x%x)", status);
            DeleteDisplayBuffers(display);
            return false;
        }
    }
    api.BindFramebuffer(0, framebuffers[plan.renderingFramebuffer]);
    display.width = request.systemWidth;
    display.height = request.systemHeight;
    display.targetWidth = request.targetWidth;
    display.targetHeight = request.targetHeight;
    display.plan = plan;
    return true;
}

bool IsDisplayRequestValid(const DisplayBufferRequestGLES& request)
{
    if (request.systemWidth > 0 && request.systemHeight > 0 && request.targetWidth > 0 && request.targetHeight > 0)
        return true;
    KORVA_ERROR("Display: invalid size %dx%d rendered at %dx%d", request.systemWidth, request.systemHeight, request.targetWidth,
                request.targetHeight);
    return false;
}
} // namespace

bool CreateDisplayBuffersGLES(GfxDeviceGLES& device, const DisplayBufferRequestGLES& request)
{
    if (!IsDisplayRequestValid(request))
        return false;
    DestroyDisplayFramebufferGLES();
    if (!MakeDisplayBuffers(device.GetApi(), request, s_Display))
        return false;
    const DisplayBufferPlanGLES& plan = s_Display.plan;
    const int samples = plan.msaa ? request.msaaSamples : 1;
    const GLContextObject framebuffers[3] = {s_Display.systemFramebuffer, s_Display.targetFramebuffer, s_Display.msaaFramebuffer};
    const GLContextObject rendering = framebuffers[plan.renderingFramebuffer];
    RenderSurfaceGLES color;
    RenderSurfaceGLES depth;
    std::memset(static_cast<void*>(&color), 0, sizeof(color));
    std::memset(static_cast<void*>(&depth), 0, sizeof(depth));
    color.width = depth.width = request.targetWidth;
    color.height = depth.height = request.targetHeight;
    color.depth = depth.depth = 1;
    color.samples = depth.samples = samples;
    color.dimension = depth.dimension = 2;
    color.isColor = 1;
    const uint32_t colorBuffers[3] = {s_Display.colorBuffer, s_Display.targetColorBuffer, s_Display.msaaColorBuffer};
    color.renderBuffer = colorBuffers[plan.renderingFramebuffer];
    color.format = 8;
    depth.renderBuffer = s_Display.depthBuffer; // 0: a depth surface without a native buffer
    depth.format = 92;
    device.GetFrameBuffer().RegisterExternalFramebuffer(color, depth, rendering.name, rendering.context);
    device.InvalidateState();
    UpdateDisplayPresentCallback();
    return true;
}

void DestroyDisplayFramebufferGLES()
{
    DeleteDisplayBuffers(s_Display);
}

bool CreateOtherDisplayBuffersGLES(GfxDeviceGLES& device, uintptr_t handle, const DisplayBufferRequestGLES& request)
{
    if (!IsDisplayRequestValid(request))
        return false;
    DestroyOtherDisplayBuffersGLES(handle);
    // Made outside the device's knowledge: it forgets its bindings afterwards, as after a plug-in's GL calls.
    device.BeforePluginCallback();
    DisplayState display;
    const bool made = MakeDisplayBuffers(device.GetApi(), request, display);
    if (made)
    {
        // A screen that was never drawn to shows black.
        GLESApi& api = device.GetApi();
        api.BindFramebuffer(0, display.systemFramebuffer);
        api.gl.glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        api.gl.glClear(GL_COLOR_BUFFER_BIT);
        s_OtherDisplays[handle] = display;
    }
    device.AfterPluginCallback();
    return made;
}

void DestroyOtherDisplayBuffersGLES(uintptr_t handle)
{
    auto found = s_OtherDisplays.find(handle);
    if (found == s_OtherDisplays.end())
        return;
    DeleteDisplayBuffers(found->second);
    s_OtherDisplays.erase(found);
}

uint32_t GetOtherDisplayFramebufferGLES(uintptr_t handle)
{
    auto found = s_OtherDisplays.find(handle);
    return found != s_OtherDisplays.end() && IsDisplayFramebuffer(found->second.systemFramebuffer)
               ? found->second.systemFramebuffer.name
               : 0;
}

void PresentOtherDisplayGLES(uintptr_t handle, int displayIndex)
{
    auto found = s_OtherDisplays.find(handle);
    if (found == s_OtherDisplays.end() || gGL == nullptr)
        return;
    DisplayState& display = found->second;
    PrepareDisplayPresent(display, nullptr);
    SaveOtherDisplayFrame(displayIndex, display.width, display.height, ReadOtherDisplayFrameGLES, &display);
}

void SetOtherDisplaysPresentGLES(void (*present)())
{
    s_PresentOtherDisplays = present;
    UpdateDisplayPresentCallback();
}

BlitProgramGLES& GetShellBlitProgram()
{
    s_ShellBlit.Prepare(false, GetShaderActiveColorSpace() == 1);
    return s_ShellBlit;
}

void ReleaseShellBlitProgram()
{
    s_ShellBlit.Release();
}

int GetDisplayWidthGLES()
{
    return s_Display.width;
}
int GetDisplayHeightGLES()
{
    return s_Display.height;
}

uint32_t GetDisplayFramebufferGLES()
{
    return IsDisplayFramebuffer(s_Display.systemFramebuffer) ? s_Display.systemFramebuffer.name : 0;
}

DisplayBufferPlanGLES GetDisplayBufferPlanGLES()
{
    return s_Display.plan;
}

uint32_t GetDisplayRenderingFramebufferGLES()
{
    const GLContextObject framebuffers[3] = {s_Display.systemFramebuffer, s_Display.targetFramebuffer, s_Display.msaaFramebuffer};
    const GLContextObject& rendering = framebuffers[s_Display.plan.renderingFramebuffer];
    return IsDisplayFramebuffer(rendering) ? rendering.name : 0;
}

void SetScreenPresentGLES(void (*present)(uint32_t framebuffer, int width, int height))
{
    s_ScreenPresent = present;
    UpdateDisplayPresentCallback();
}

void SetPresentGateGLES(bool (*gate)())
{
    s_PresentGate = gate;
}

void SetFrameResolvedCallbackGLES(void (*callback)())
{
    s_FrameResolved = callback;
    UpdateDisplayPresentCallback();
}

void SetFrameSavingFolderGLES(const std::string& folder)
{
    SetFrameSavingFolder(folder);
    s_SavingFrames = !folder.empty();
    UpdateDisplayPresentCallback();
}

int GetSavedFrameCountGLES()
{
    return GetSavedFrameCount();
}

bool ReadPngRGBA8(const std::string& path, int* width, int* height, std::vector<uint8_t>* pixels, std::string* error)
{
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0)
    {
        if (error != nullptr)
            *error = path + ": " + image.message;
        png_image_free(&image);
        return false;
    }
    image.format = PNG_FORMAT_RGBA;
    pixels->assign(PNG_IMAGE_SIZE(image), 0);
    if (png_image_finish_read(&image, nullptr, pixels->data(), 0, nullptr) == 0)
    {
        if (error != nullptr)
            *error = path + ": " + image.message;
        png_image_free(&image);
        return false;
    }
    *width = static_cast<int>(image.width);
    *height = static_cast<int>(image.height);
    return true;
}
