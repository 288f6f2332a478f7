// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Platform/iOS/DisplayGLES.h"

#include <GLES3/gl32.h>
#include <png.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "Platform/iOS/ContextGLES.h"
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
int s_SavedFrames = 0;
bool s_SaveFailureReported = false;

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

void SaveFrame(void* userData)
{
    (void)userData;
    if (s_SaveFolder.empty() || !IsGfxDevice())
        return;
    GfxDevice& device = GetRealGfxDevice();
    const int width = s_Display.width;
    const int height = s_Display.height;
    if (width <= 0 || height <= 0)
        return;
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    std::string error;
    bool ok = device.CaptureScreenshot(0, 0, width, height, pixels.data());
    if (ok)
    {
        // GL's rows start at the bottom; PNG rows at the top.
        const size_t rowBytes = static_cast<size_t>(width) * 4;
        std::vector<uint8_t> row(rowBytes);
        for (int y = 0; y < height / 2; ++y)
        {
            uint8_t* top = pixels.data() + static_cast<size_t>(y) * rowBytes;
            uint8_t* bottom = pixels.data() + static_cast<size_t>(height - 1 - y) * rowBytes;
            std::memcpy(row.data(), top, rowBytes);
            std::memcpy(top, bottom, rowBytes);
            std::memcpy(bottom, row.data(), rowBytes);
        }
        char name[32];
        std::snprintf(name, sizeof(name), "frame-%05d.png", s_SavedFrames);
        ok = MakeFolders(s_SaveFolder) || (error = "cannot create the folder", false);
        if (ok)
            ok = WritePngRGBA8(s_SaveFolder + "/" + name, width, height, pixels.data(), &error);
    }
    else
        error = "the frame could not be read";
    if (ok)
        ++s_SavedFrames;
    else if (!s_SaveFailureReported)
    {
        s_SaveFailureReported = true;
        KORVA_ERROR("Saving frames to '%s' failed: %s", s_SaveFolder.c_str(), error.c_str());
    }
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

void SetFrameSavingFolderGLES(const std::string& folder)
{
    s_SaveFolder = folder;
    s_SavedFrames = 0;
    s_SaveFailureReported = false;
    SetPresentCallbackGLES(folder.empty() ? nullptr : SaveFrame, nullptr);
}

int GetSavedFrameCountGLES()
{
    return s_SavedFrames;
}

bool WritePngRGBA8(const std::string& path, int width, int height, const uint8_t* pixels, std::string* error)
{
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGBA;
    if (png_image_write_to_file(&image, path.c_str(), 0, pixels, width * 4, nullptr) == 0)
    {
        if (error != nullptr)
            *error = path + ": " + image.message;
        png_image_free(&image);
        return false;
    }
    return true;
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
