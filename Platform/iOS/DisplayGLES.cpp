// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Platform/iOS/DisplayGLES.h"

#include <GLES3/gl32.h>
#include <png.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>
#include <utility>

#include "Platform/iOS/ContextGLES.h"
#include "Platform/iOS/SavedFrameWriter.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/opengles/BlitProgramGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
struct DisplayState
{
    uint32_t framebuffer = 0;
    uint32_t colorBuffer = 0;
    uint32_t depthBuffer = 0;
    int width = 0;
    int height = 0;
};
DisplayState s_Display;

BlitProgramGLES s_ShellBlit;

std::string s_SaveFolder;
// Live while frames are saved; its threads encode the frames.
std::unique_ptr<SavedFrameWriter> s_FrameWriter;
bool s_SaveFailureReported = false;
bool (*s_PresentGate)() = nullptr;
// With a selection only the presents of selected frames are saved, each under its frame's number.
bool s_SaveSelectedOnly = false;
int s_SelectedFrameNumber = -1;

bool MakeFolders(const std::string& folder)
{
    std::string path;
    for (size_t i = 0; i <= folder.size(); ++i)
    {
        if (i == folder.size() || folder[i] == '/')
        {
            if (!path.empty() && mkdir(path.c_str(), 0755) != 0 && errno != EEXIST)
                return false;
        }
        if (i < folder.size())
            path += folder[i];
    }
    return true;
}

void ReportSaveFailure(const std::string& error)
{
    if (error.empty() || s_SaveFailureReported)
        return;
    s_SaveFailureReported = true;
    KORVA_ERROR("Saving frames to '%s' failed: %s", s_SaveFolder.c_str(), error.c_str());
}

// Half the processors, at most three: the frame loop and the driver's own threads keep the rest.
int SavedFrameWriterThreadCount()
{
    const unsigned processors = std::thread::hardware_concurrency();
    return static_cast<int>(std::clamp(processors / 2, 1u, 3u));
}

// Waits for the frames still being written, reports a failure among them and stops the writer.
void StopFrameWriter()
{
    if (s_FrameWriter == nullptr)
        return;
    s_FrameWriter->Wait();
    ReportSaveFailure(s_FrameWriter->TakeFailure());
    s_FrameWriter.reset();
}

// At present: reads the frame back and hands it to the writer, which flips, encodes and writes it.
void SaveFrame(void* userData)
{
    (void)userData;
    if (s_SaveFolder.empty() || !IsGfxDevice() || s_Display.width <= 0 || s_Display.height <= 0)
        return;
    if (s_PresentGate != nullptr && !s_PresentGate())
        return;
    if (s_SaveSelectedOnly && s_SelectedFrameNumber < 0)
        return;
    const int number = s_SaveSelectedOnly ? s_SelectedFrameNumber : -1;
    s_SelectedFrameNumber = -1;
    if (s_FrameWriter == nullptr)
    {
        if (!MakeFolders(s_SaveFolder))
        {
            ReportSaveFailure("cannot create the folder");
            return;
        }
        s_FrameWriter = std::make_unique<SavedFrameWriter>(s_SaveFolder, SavedFrameWriterThreadCount());
    }
    ReportSaveFailure(s_FrameWriter->TakeFailure());
    const int width = s_Display.width;
    const int height = s_Display.height;
    std::vector<uint8_t> pixels = s_FrameWriter->TakeBuffer(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    if (!GetRealGfxDevice().CaptureScreenshot(0, 0, width, height, pixels.data()))
    {
        ReportSaveFailure("the frame could not be read");
        return;
    }
    s_FrameWriter->Queue(std::move(pixels), width, height, number);
}
} // namespace

bool CreateDisplayFramebufferGLES(GfxDeviceGLES& device, int width, int height)
{
    if (width <= 0 || height <= 0)
    {
        KORVA_ERROR("Display: invalid size %dx%d", width, height);
        return false;
    }
    DestroyDisplayFramebufferGLES();
    GLESApi& api = device.GetApi();
    api.gl.glGenRenderbuffers(1, &s_Display.colorBuffer);
    api.gl.glBindRenderbuffer(GL_RENDERBUFFER, s_Display.colorBuffer);
    api.gl.glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    api.gl.glGenRenderbuffers(1, &s_Display.depthBuffer);
    api.gl.glBindRenderbuffer(GL_RENDERBUFFER, s_Display.depthBuffer);
    api.gl.glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
    api.gl.glBindRenderbuffer(GL_RENDERBUFFER, 0);
    GLContextObject framebuffer = api.CreateFramebuffer();
    s_Display.framebuffer = framebuffer.name;
    api.BindFramebuffer(0, framebuffer);
    api.gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, s_Display.colorBuffer);
    api.gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, s_Display.depthBuffer);
    api.gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, s_Display.depthBuffer);
    const uint32_t status = api.gl.glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE)
    {
        KORVA_ERROR("Display: the system framebuffer is incomplete (0x%x)", status);
        DestroyDisplayFramebufferGLES();
        return false;
    }
    s_Display.width = width;
    s_Display.height = height;
    RenderSurfaceGLES color;
    RenderSurfaceGLES depth;
    std::memset(static_cast<void*>(&color), 0, sizeof(color));
    std::memset(static_cast<void*>(&depth), 0, sizeof(depth));
    color.width = depth.width = width;
    color.height = depth.height = height;
    color.depth = depth.depth = 1;
    color.samples = depth.samples = 1;
    color.dimension = depth.dimension = 2;
    color.isColor = 1;
    color.renderBuffer = s_Display.colorBuffer;
    color.format = 8;
    depth.renderBuffer = s_Display.depthBuffer;
    depth.format = 92;
    device.GetFrameBuffer().RegisterExternalFramebuffer(color, depth, framebuffer.name, framebuffer.context);
    device.InvalidateState();
    return true;
}

void DestroyDisplayFramebufferGLES()
{
    if (gGL != nullptr && s_Display.framebuffer != 0)
    {
        GLContextObject framebuffer{s_Display.framebuffer, gGL->GetCurrentContext()};
        gGL->DeleteFramebuffer(framebuffer, GLContextObject{0, gGL->GetCurrentContext()});
        gGL->gl.glDeleteRenderbuffers(1, &s_Display.colorBuffer);
        gGL->gl.glDeleteRenderbuffers(1, &s_Display.depthBuffer);
    }
    s_Display = DisplayState{};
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
    return s_Display.framebuffer;
}

void SetPresentGateGLES(bool (*gate)())
{
    s_PresentGate = gate;
}

void SetFrameSavingFolderGLES(const std::string& folder)
{
    StopFrameWriter();
    s_SaveFolder = folder;
    s_SaveFailureReported = false;
    SetPresentCallbackGLES(folder.empty() ? nullptr : SaveFrame, nullptr);
}

void SetFrameSavingSelectedOnlyGLES(bool selectedOnly)
{
    s_SaveSelectedOnly = selectedOnly;
    s_SelectedFrameNumber = -1;
}

void SelectSavedFrameGLES(int number)
{
    s_SelectedFrameNumber = number;
}

int GetSavedFrameCountGLES()
{
    if (s_FrameWriter == nullptr)
        return 0;
    s_FrameWriter->Wait();
    ReportSaveFailure(s_FrameWriter->TakeFailure());
    return s_FrameWriter->GetWrittenCount();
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
