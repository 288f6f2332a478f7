// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Platform/iOS/DisplayGLES.h"

#include <GLES3/gl32.h>
#include <png.h>

#include <cstdio>
#include <cstring>

#include "Platform/iOS/ContextGLES.h"
#include "Platform/iOS/DisplayBufferPlan.h"
#include "Platform/iOS/FrameSaver.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/opengles/BlitProgramGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
// The main display's buffers. The system framebuffer holds what the screen shows; the target (rendering size) and
// the multisample framebuffer exist when the plan asks for them. Colour buffers are renderbuffers: present resolves
// and scales them onto the system buffer with framebuffer blits.
struct DisplayState
{
    // Made before the other framebuffers; its presence is what DestroyDisplayFramebufferGLES tests
    // to decide whether there is anything to delete.
    GLContextObject systemFramebuffer;
    uint32_t colorBuffer = 0;
    GLContextObject targetFramebuffer;
    uint32_t targetColorBuffer = 0;
    GLContextObject msaaFramebuffer;
    uint32_t msaaColorBuffer = 0;
    // Attached to the framebuffer the engine renders into, with that framebuffer's size and sample
    // count; 0 when the request turns depth and stencil off.
    uint32_t depthBuffer = 0;
    int width = 0; // the system size
    int height = 0;
    // Equal to the system size when there is no separate target, so the multisample resolve can
    // use it in both cases.
    int targetWidth = 0;
    int targetHeight = 0;
    // The default plan has no target and no multisampling, so without a display present finds
    // nothing to resolve or scale.
    DisplayBufferPlanGLES plan;
};
DisplayState s_Display;

BlitProgramGLES s_ShellBlit;

// Asked at the start of SaveFrame: false skips the whole frame, null lets every frame through.
bool (*s_PresentGate)() = nullptr;
// Called at present once the picture is resolved, before it is scaled onto the system buffer.
void (*s_FrameResolved)() = nullptr;
// Whether frames are saved (a folder was given to the frame saver).
bool s_SavingFrames = false;

// At present: reads the frame back for the frame saver, which flips, encodes and writes it. Where the engine renders
// into a target of its own, the screen's picture is in the system framebuffer.
bool ReadDisplayFrameGLES(uint8_t* pixels, int width, int height, void* userData)
{
    (void)userData;
    if (!IsGfxDevice())
        return false;
    // When the engine renders straight into the system framebuffer, the device's own screenshot
    // already reads the right picture. Otherwise that framebuffer has to be bound for reading
    // here.
    if (s_Display.plan.renderingFramebuffer == kDisplaySystemFramebuffer || gGL == nullptr)
        return GetRealGfxDevice().CaptureScreenshot(0, 0, width, height, pixels);
    GLint savedRead = 0;
    gGL->gl.glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &savedRead);
    gGL->gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, s_Display.systemFramebuffer.name);
    gGL->gl.glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    // The earlier read binding is put back because the device was not told about the change.
    gGL->gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<uint32_t>(savedRead));
    return true;
}

// At present, before the frame is read: the multisample buffer resolves, the target is scaled onto the system buffer.
// The bindings are made and restored directly, so that the device's record of them stays what it was.
void PrepareDisplayPresent()
{
    if (gGL == nullptr || (!s_Display.plan.msaa && !s_Display.plan.target))
    {
        // Rendered straight into the screen's buffer: resolved as it is.
        if (s_FrameResolved != nullptr)
            s_FrameResolved();
        return;
    }
    GLESApi& api = *gGL;
    GLint savedRead = 0;
    GLint savedDraw = 0;
    api.gl.glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &savedRead);
    api.gl.glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &savedDraw);
    if (s_Display.plan.msaa)
    {
        // Without a separate target the samples resolve straight into the system framebuffer, and
        // no scaling step follows.
        const GLContextObject& into =
            s_Display.plan.resolveInto == kDisplayTargetFramebuffer ? s_Display.targetFramebuffer : s_Display.systemFramebuffer;
        api.gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, s_Display.msaaFramebuffer.name);
        api.gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, into.name);
        // OpenGL ES requires equal source and destination rectangles when the source is
        // multisampled, so this blit cannot scale as well. A 540x960 rendering for a 1080x1920
        // screen is resolved at 540x960 first and stretched by the second blit.
        api.gl.glBlitFramebuffer(0, 0, s_Display.targetWidth, s_Display.targetHeight, 0, 0, s_Display.targetWidth,
                                 s_Display.targetHeight, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    // At this point the full picture is in the target, or in the system framebuffer when there is
    // no target.
    if (s_FrameResolved != nullptr)
        s_FrameResolved();
    if (s_Display.plan.blitToSystem)
    {
        // From the rendering size to the screen's size, filtered linearly since the two differ.
        api.gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, s_Display.targetFramebuffer.name);
        api.gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, s_Display.systemFramebuffer.name);
        api.gl.glBlitFramebuffer(0, 0, s_Display.targetWidth, s_Display.targetHeight, 0, 0, s_Display.width, s_Display.height,
                                 GL_COLOR_BUFFER_BIT, GL_LINEAR);
    }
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
    // Has to run before the frame is saved: with a target or multisampling, the system framebuffer
    // does not hold this frame's picture until then.
    PrepareDisplayPresent();
    // The size is 0 while no display exists, and nothing is read back then.
    if (s_Display.width > 0 && s_Display.height > 0)
        SaveDisplayFrame(s_Display.width, s_Display.height, ReadDisplayFrameGLES, nullptr);
}
} // namespace

namespace
{
// The present callback runs while frames are saved or present has buffers to resolve and scale.
void UpdateDisplayPresentCallback()
{
    // To be worked out again whenever one of these four inputs changes, which is why the setters
    // and CreateDisplayBuffersGLES call this function. The present gate is no input: it is only
    // asked inside SaveFrame and does not install the callback by itself.
    const bool needed = s_SavingFrames || s_Display.plan.msaa || s_Display.plan.target || s_FrameResolved != nullptr;
    SetPresentCallbackGLES(needed ? SaveFrame : nullptr, nullptr);
}

// A sample count of 1 takes plain storage. The renderbuffer binding is left at 0, not at what it
// was before.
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

// Leaves the new framebuffer bound. It has colour only; the depth buffer is attached later, and
// only to the framebuffer the engine renders into.
GLContextObject MakeDisplayFramebuffer(GLESApi& api, uint32_t colorBuffer)
{
    GLContextObject framebuffer = api.CreateFramebuffer();
    api.BindFramebuffer(0, framebuffer);
    api.gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colorBuffer);
    return framebuffer;
}

// A framebuffer the display made (an empty record has no name).
bool IsDisplayFramebuffer(const GLContextObject& framebuffer)
{
    return framebuffer.name != 0 && framebuffer.name != GLContextObject{}.name;
}

void DeleteDisplayFramebuffer(GLContextObject& framebuffer)
{
    // Relies on `gGL` being set, which DestroyDisplayFramebufferGLES checks before it calls here.
    if (IsDisplayFramebuffer(framebuffer))
        gGL->DeleteFramebuffer(framebuffer, GLContextObject{0, gGL->GetCurrentContext()});
    // The empty record makes a second call do nothing.
    framebuffer = GLContextObject{};
}

void DeleteDisplayRenderbuffer(uint32_t& name)
{
    if (name != 0)
        gGL->gl.glDeleteRenderbuffers(1, &name);
    name = 0;
}
} // namespace

// The plain case: rendering size equal to the screen's, no multisampling, depth and stencil left
// on. The plan is then one framebuffer, and the engine renders directly into what the screen
// shows.
bool CreateDisplayFramebufferGLES(GfxDeviceGLES& device, int width, int height)
{
    DisplayBufferRequestGLES request;
    request.systemWidth = request.targetWidth = width;
    request.systemHeight = request.targetHeight = height;
    return CreateDisplayBuffersGLES(device, request);
}

// Replaces the display's buffers: plans them, makes them, checks them, then registers the
// rendering framebuffer with the device. An invalid size is refused before anything is touched, so
// the old display stays; an incomplete framebuffer leaves no display at all.
bool CreateDisplayBuffersGLES(GfxDeviceGLES& device, const DisplayBufferRequestGLES& request)
{
    if (request.systemWidth <= 0 || request.systemHeight <= 0 || request.targetWidth <= 0 || request.targetHeight <= 0)
    {
        KORVA_ERROR("Display: invalid size %dx%d rendered at %dx%d", request.systemWidth, request.systemHeight,
                    request.targetWidth, request.targetHeight);
        return false;
    }
    DestroyDisplayFramebufferGLES();
    GLESApi& api = device.GetApi();
    // The device's contexts are OpenGL ES 3 contexts: every extension the buffers use is core.
    const DisplayBufferPlanGLES plan = PlanDisplayBuffersGLES(request, ChooseDisplayExtensionsGLES(3, nullptr));
    // A request for 0 or 1 samples counts as 1, which selects plain storage and is also what the
    // surfaces report below.
    const int samples = plan.msaa ? request.msaaSamples : 1;
    s_Display.colorBuffer = MakeDisplayRenderbuffer(api, GL_RGBA8, 1, request.systemWidth, request.systemHeight);
    s_Display.systemFramebuffer = MakeDisplayFramebuffer(api, s_Display.colorBuffer);
    if (plan.target)
    {
        s_Display.targetColorBuffer = MakeDisplayRenderbuffer(api, GL_RGBA8, 1, request.targetWidth, request.targetHeight);
        s_Display.targetFramebuffer = MakeDisplayFramebuffer(api, s_Display.targetColorBuffer);
    }
    if (plan.msaa)
    {
        s_Display.msaaColorBuffer = MakeDisplayRenderbuffer(api, GL_RGBA8, samples, request.targetWidth, request.targetHeight);
        s_Display.msaaFramebuffer = MakeDisplayFramebuffer(api, s_Display.msaaColorBuffer);
    }
    // In the order of DisplayFramebufferGLES, so the plan's values index the array directly: 0
    // system, 1 target, 2 multisample. The order here and in `colorBuffers` must follow the enum.
    const GLContextObject framebuffers[3] = {s_Display.systemFramebuffer, s_Display.targetFramebuffer, s_Display.msaaFramebuffer};
    const GLContextObject rendering = framebuffers[plan.renderingFramebuffer];
    if (plan.depthFormat != 0)
    {
        // The depth buffer needs the sample count of the colour buffer beside it, or the
        // framebuffer would be incomplete.
        s_Display.depthBuffer =
            MakeDisplayRenderbuffer(api, plan.depthFormat, samples, request.targetWidth, request.targetHeight);
        // `depthOn` is -1 only when `depthFormat` is 0, so the index is valid inside this branch.
        api.BindFramebuffer(0, framebuffers[plan.depthOn]);
        api.gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, s_Display.depthBuffer);
        if (plan.stencil)
            api.gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, s_Display.depthBuffer);
    }
    for (const GLContextObject& framebuffer : framebuffers)
    {
        // Framebuffers the plan did not ask for are still empty records.
        if (!IsDisplayFramebuffer(framebuffer))
            continue;
        api.BindFramebuffer(0, framebuffer);
        const uint32_t status = api.gl.glCheckFramebufferStatus(GL_FRAMEBUFFER);
        if (status != GL_FRAMEBUFFER_COMPLETE)
        {
            KORVA_ERROR("Display: a framebuffer of the display is incomplete (0x%x)", status);
            // Deletes whatever was made so far; the size and plan are not recorded yet, so the
            // getters never report a display that failed.
            DestroyDisplayFramebufferGLES();
            return false;
        }
    }
    api.BindFramebuffer(0, rendering);
    s_Display.width = request.systemWidth;
    s_Display.height = request.systemHeight;
    s_Display.targetWidth = request.targetWidth;
    s_Display.targetHeight = request.targetHeight;
    s_Display.plan = plan;
    RenderSurfaceGLES color;
    RenderSurfaceGLES depth;
    // Starts both surfaces from zero, so fields not set below are 0.
    std::memset(static_cast<void*>(&color), 0, sizeof(color));
    std::memset(static_cast<void*>(&depth), 0, sizeof(depth));
    // The engine is given the rendering size, not the screen's; the difference is made up at
    // present.
    color.width = depth.width = request.targetWidth;
    color.height = depth.height = request.targetHeight;
    color.depth = depth.depth = 1;
    color.samples = depth.samples = samples;
    color.dimension = depth.dimension = 2;
    color.isColor = 1;
    const uint32_t colorBuffers[3] = {s_Display.colorBuffer, s_Display.targetColorBuffer, s_Display.msaaColorBuffer};
    // Picked by the same index as `rendering`, so the surface names the colour buffer attached to
    // that framebuffer.
    color.renderBuffer = colorBuffers[plan.renderingFramebuffer];
    color.format = 8;
    depth.renderBuffer = s_Display.depthBuffer; // 0: a depth surface without a native buffer
    depth.format = 92;
    device.GetFrameBuffer().RegisterExternalFramebuffer(color, depth, rendering.name, rendering.context);
    // The buffers were bound and attached through direct OpenGL ES calls, so state the device
    // remembers may no longer match the context.
    device.InvalidateState();
    // The new plan may need resolving or scaling at present where the old one did not, or the
    // reverse.
    UpdateDisplayPresentCallback();
    return true;
}

void DestroyDisplayFramebufferGLES()
{
    if (gGL != nullptr && IsDisplayFramebuffer(s_Display.systemFramebuffer))
    {
        // Framebuffers go before renderbuffers: storage still attached to a framebuffer that is
        // not bound would live on until that framebuffer is deleted.
        DeleteDisplayFramebuffer(s_Display.msaaFramebuffer);
        DeleteDisplayFramebuffer(s_Display.targetFramebuffer);
        DeleteDisplayFramebuffer(s_Display.systemFramebuffer);
        DeleteDisplayRenderbuffer(s_Display.msaaColorBuffer);
        DeleteDisplayRenderbuffer(s_Display.targetColorBuffer);
        DeleteDisplayRenderbuffer(s_Display.colorBuffer);
        DeleteDisplayRenderbuffer(s_Display.depthBuffer);
    }
    // Also done when `gGL` is null: the names are then forgotten without any OpenGL ES call. Size
    // and plan return to their defaults.
    s_Display = DisplayState{};
}

BlitProgramGLES& GetShellBlitProgram()
{
    // Prepared on each call, so the program follows the colour space active at that moment.
    s_ShellBlit.Prepare(false, GetShaderActiveColorSpace() == 1);
    return s_ShellBlit;
}

void ReleaseShellBlitProgram()
{
    s_ShellBlit.Release();
}

// 0 before a display is created and after it is destroyed.
int GetDisplayWidthGLES()
{
    return s_Display.width;
}
int GetDisplayHeightGLES()
{
    return s_Display.height;
}

// What the screen shows, even when the engine renders elsewhere; 0 without a display.
uint32_t GetDisplayFramebufferGLES()
{
    return IsDisplayFramebuffer(s_Display.systemFramebuffer) ? s_Display.systemFramebuffer.name : 0;
}

DisplayBufferPlanGLES GetDisplayBufferPlanGLES()
{
    return s_Display.plan;
}

// The same name as GetDisplayFramebufferGLES when there is neither a target nor multisampling. The
// default plan points at the system framebuffer, so the index is valid without a display too, and
// the result is then 0.
uint32_t GetDisplayRenderingFramebufferGLES()
{
    const GLContextObject framebuffers[3] = {s_Display.systemFramebuffer, s_Display.targetFramebuffer, s_Display.msaaFramebuffer};
    const GLContextObject& rendering = framebuffers[s_Display.plan.renderingFramebuffer];
    return IsDisplayFramebuffer(rendering) ? rendering.name : 0;
}

void SetPresentGateGLES(bool (*gate)())
{
    s_PresentGate = gate;
}

void SetFrameResolvedCallbackGLES(void (*callback)())
{
    s_FrameResolved = callback;
    // A callback alone is reason enough to run at present, even when there is nothing to resolve,
    // scale or save.
    UpdateDisplayPresentCallback();
}

void SetFrameSavingFolderGLES(const std::string& folder)
{
    SetFrameSavingFolder(folder);
    // An empty folder turns saving off; present keeps its callback if the buffers or the
    // frame-resolved callback still need it.
    s_SavingFrames = !folder.empty();
    UpdateDisplayPresentCallback();
}

int GetSavedFrameCountGLES()
{
    return GetSavedFrameCount();
}

// `error` may be null, the other pointers may not. Width and height are written only on success,
// but `pixels` may already be resized when decoding fails.
bool ReadPngRGBA8(const std::string& path, int* width, int* height, std::vector<uint8_t>* pixels, std::string* error)
{
    png_image image;
    // libpng's simplified reader expects a zeroed structure with the version set before the first
    // call.
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0)
    {
        if (error != nullptr)
            *error = path + ": " + image.message;
        png_image_free(&image);
        return false;
    }
    // Set between the two reading steps: the header is known by now, and libpng converts whatever
    // the file holds to this format. The size below depends on it, so a 4x2 image takes 4 * 2 * 4
    // = 32 bytes.
    image.format = PNG_FORMAT_RGBA;
    pixels->assign(PNG_IMAGE_SIZE(image), 0);
    // A row stride of 0 means tightly packed rows, top row first. No background colour is needed
    // because the alpha channel is kept.
    if (png_image_finish_read(&image, nullptr, pixels->data(), 0, nullptr) == 0)
    {
        if (error != nullptr)
            *error = path + ": " + image.message;
        png_image_free(&image);
        return false;
    }
    *width = static_cast<int>(image.width);
    *height = static_cast<int>(image.height);
    // No png_image_free here: a finished read has already released libpng's own data.
    return true;
}
