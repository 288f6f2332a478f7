// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Misc/ScreenCapture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Application/ScreenManager.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Export/ScreenBindings.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/TextureFormat.h"
#include "Runtime/Graphics/Textures/Image.h"
#include "Runtime/Graphics/Textures/ImageConversion.h"
#include "Runtime/Graphics/Textures/Texture.h"
#include "Runtime/Graphics/Textures/TextureSettings.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/PlayerLifecycle/PlayerLoop.h"
#include "Runtime/Misc/PlayerLifecycle/PlayerLoopSteps.h"
#include "Runtime/Modules/ModuleInterfaces.h"
#include "Runtime/Modules/PlayerLoopCallbacks.h"
#include "Runtime/Modules/RuntimeModuleRegistry.h"
#include "Runtime/Threads/Thread.h"

namespace
{
// One capture handed to the writer thread.
struct ScreenshotJob
{
    // The job holds its own copy of the path, so the writer thread never reads the pending
    // request, which the main thread may change meanwhile.
    std::string path;
    std::unique_ptr<ImageBuffer> image; // RGBA 32, rows bottom-up as the device reads them
};

// The thread and its job belong together: a job that is not null means a writer was started and
// has not been joined yet, even if it has already finished. Only the main thread sets or resets
// the job.
Thread s_ScreenshotWriter;
std::unique_ptr<ScreenshotJob> s_ScreenshotJob;

// Runs on the writer thread and only borrows the job, which must stay alive until
// WaitForScreenshotWriter has joined the thread. It flips the rows and drops the alpha byte: in an
// image 4 rows high, output row 0 comes from source row 3, and pixel 2 moves from byte 8 to byte
// 6.
void* WriteScreenshot(void* userData)
{
    ScreenshotJob& job = *static_cast<ScreenshotJob*>(userData);
    const ImageBuffer& source = *job.image;
    ImageBuffer rgb(source.GetWidth(), source.GetHeight(), kTexFormatRGB24);
    for (int y = 0; y < source.GetHeight(); ++y)
    {
        // PNG rows run top-down.
        const uint8_t* from = source.GetRowPtr(source.GetHeight() - 1 - y);
        uint8_t* to = rgb.GetRowPtr(y);
        for (int x = 0; x < source.GetWidth(); ++x)
            std::memcpy(to + x * 3, from + x * 4, 3);
    }
    if (!SaveImageToPNGFile(rgb, core::string(job.path.c_str())))
        KORVA_ERROR("Failed to store screen shot (%s)", job.path.c_str());
    return nullptr;
}

// Resolves an ID to an object of the wanted type, or null when the ID is 0, the object is gone or
// it has another type. Captures keep IDs instead of pointers so that an object destroyed during
// the renders is skipped.
template <class T> T* CaptureObjectOf(InstanceID id)
{
    Object* object = id != 0 ? InstanceIDToObject(id) : nullptr;
    return object != nullptr && object->Is<T>() ? static_cast<T*>(object) : nullptr;
}

// The device's presence is tested first, because the renderer can only be asked of an existing
// device.
bool DeviceCanReadFrames()
{
    if (!IsGfxDevice())
        return false;
    const GfxDeviceRenderer renderer = GetGfxDevice().GetRenderer();
    return renderer == kGfxRendererMetal || renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x;
}

// The image must already be RGBA 32 and exactly width by height, since the device writes straight
// into its pixel data.
bool ReadFrame(ImageBuffer& image, int width, int height)
{
    return GetGfxDevice().CaptureScreenshot(0, 0, width, height, image.GetImageData());
}

// A camera's state that a super-size capture changes and restores.
struct CapturedCamera
{
    InstanceID id;
    bool implicitProjection;
    Matrix4x4f projection;
};

// The bias a texture had before the capture, kept by ID so it can be put back afterwards.
struct CapturedTexture
{
    InstanceID id;
    float mipBias;
};

// Renders the frame n x n times with sub-pixel offsets and interleaves the renders.
std::unique_ptr<ImageBuffer> CaptureSuperSized(int width, int height, int n)
{
    // The result takes n x n times the memory of one frame: 1000 x 500 with n = 2 gives 2000 x
    // 1000 pixels of 4 bytes, 8 MB.
    auto result = std::make_unique<ImageBuffer>(width * n, height * n, kTexFormatRGBA32);
    ImageBuffer render(width, height, kTexFormatRGBA32);
    RenderManager& renderManager = GetRenderManager();
    // The projection is saved together with its mode, because an implicit one must be restored by
    // a reset and not by setting the matrix.
    std::vector<CapturedCamera> cameras;
    for (InstanceID id : renderManager.GetOnScreenCameras())
        if (Camera* camera = CaptureObjectOf<Camera>(id))
            cameras.push_back({id, camera->GetProjectionMatrixMode() == kProjectionImplicit, camera->GetProjectionMatrix()});
    int minAniso = 0, maxAniso = 0;
    GetGlobalAnisoLimits(minAniso, maxAniso);
    SetGlobalAnisoLimits(16, 16);
    std::vector<CapturedTexture> textures;
    dynamic_array<Object*> all(kMemTempAlloc);
    FindAllObjectsOfType(TypeOf<Texture>(), all, false);
    // The larger image needs finer mip levels than the screen size would select. The bias falls by
    // one level for each doubling and by one more on top: -2 for n = 2, -3 for n = 4.
    const float extraBias = -1.0f - std::log2(static_cast<float>(n));
    for (Object* object : all)
    {
        Texture& texture = static_cast<Texture&>(*object);
        textures.push_back({texture.GetInstanceID(), texture.GetSettings().m_MipBias});
        if (texture.HasMipMap() && texture.GetDimension() == kTexDim2D)
            texture.GetSettings().m_MipBias += extraBias;
        // Applied to textures without a changed bias as well, since the anisotropy limits have
        // changed for them too.
        texture.ApplySettings();
    }
    // A failed read ends both loops but does not return, so the limits, textures and cameras below
    // are restored in either case.
    bool ok = true;
    for (int y = 0; y < n && ok; ++y)
        for (int x = 0; x < n && ok; ++x)
        {
            // Offsets in pixels, from -0.5 up to but not including 0.5: n = 2 gives -0.5 and 0, n
            // = 4 gives -0.5, -0.25, 0 and 0.25.
            const float ox = static_cast<float>(x) / n - 0.5f;
            const float oy = static_cast<float>(y) / n - 0.5f;
            for (const CapturedCamera& captured : cameras)
            {
                Camera* camera = CaptureObjectOf<Camera>(captured.id);
                if (camera == nullptr)
                    continue;
                const Rectf rect = camera->GetScreenViewportRect();
                // Each pass starts from the saved matrix, so the offsets do not add up from one
                // render to the next.
                Matrix4x4f projection = captured.projection;
                // Clip space is 2 units wide, so one pixel is 2 / width. With a viewport 1000
                // pixels wide and ox = -0.5, dx is -0.001.
                const float dx = ox / (rect.width * 0.5f);
                const float dy = oy / (rect.height * 0.5f);
                // Both branches move the picture by -dx and -dy. The orthographic offset sits in
                // the translation column; in the perspective case column 2 is multiplied by z and
                // then divided by w = -z, which turns the sign around.
                if (camera->GetOrthographic())
                {
                    projection.Get(0, 3) -= dx;
                    projection.Get(1, 3) -= dy;
                }
                else
                {
                    projection.Get(0, 2) += dx;
                    projection.Get(1, 2) += dy;
                }
                camera->SetProjectionMatrix(projection);
            }
            // The canvases are prepared again for each pass, before the cameras render.
            RenderCanvasesHooks();
            EmitCanvasGeometryHooks();
            renderManager.RenderCameras(0);
            ok = ReadFrame(render, width, height);
            // Pixel (column, row) of render (x, y) lands at (column * n + x, row * n + y). With n
            // = 2, pixel (3, 1) of render (1, 0) goes to (7, 2).
            for (int row = 0; row < height && ok; ++row)
                for (int column = 0; column < width; ++column)
                    std::memcpy(result->GetRowPtr(row * n + y) + (column * n + x) * 4, render.GetRowPtr(row) + column * 4, 4);
        }
    // The limits go back before the textures, so that ApplySettings below works with the old
    // limits again.
    SetGlobalAnisoLimits(minAniso, maxAniso);
    for (const CapturedTexture& captured : textures)
        if (Texture* texture = CaptureObjectOf<Texture>(captured.id))
        {
            texture->GetSettings().m_MipBias = captured.mipBias;
            texture->ApplySettings();
        }
    for (const CapturedCamera& captured : cameras)
        if (Camera* camera = CaptureObjectOf<Camera>(captured.id))
        {
            if (captured.implicitProjection)
                camera->ResetProjectionMatrix();
            else
                camera->SetProjectionMatrix(captured.projection);
        }
    return ok ? std::move(result) : nullptr;
}

// Any factor below 2, including 0 and negative values, takes one plain frame. Null means that the
// screen has no size or the frame could not be read.
std::unique_ptr<ImageBuffer> TakeScreenImage(int superSize)
{
    ScreenManager& screen = GetScreenManager();
    const int width = screen.GetWidth();
    const int height = screen.GetHeight();
    if (width <= 0 || height <= 0)
        return nullptr;
    if (superSize >= 2)
        return CaptureSuperSized(width, height, superSize);
    auto image = std::make_unique<ImageBuffer>(width, height, kTexFormatRGBA32);
    return ReadFrame(*image, width, height) ? std::move(image) : nullptr;
}

class CaptureScreenshotImplementation final : public ICaptureScreenshot
{
public:
    bool IsCapturePending() override { return GetPendingScreenshot().pending; }

    void CaptureNow() override
    {
        // The request is copied and cleared before the capture, so a failure drops it instead of
        // trying again on each frame.
        const PendingScreenshot request = GetPendingScreenshot();
        ClearPendingScreenshot();
        if (!request.pending)
            return;
        std::unique_ptr<ImageBuffer> image = TakeScreenImage(request.superSize);
        if (image == nullptr)
        {
            KORVA_ERROR("Failed to capture screen shot");
            return;
        }
        // The earlier writer must be joined before its job is replaced, or the assignment would
        // free the image it is still reading. The main thread therefore blocks here if captures
        // come faster than files are written.
        WaitForScreenshotWriter();
        s_ScreenshotJob = std::make_unique<ScreenshotJob>(ScreenshotJob{request.path, std::move(image)});
        s_ScreenshotWriter.Run(&WriteScreenshot, s_ScreenshotJob.get());
    }
};

std::unique_ptr<CaptureScreenshotImplementation> s_CaptureService;

void InitializeScreenCaptureModule() {}

void StartScreenCaptureModule()
{
    s_CaptureService = std::make_unique<CaptureScreenshotImplementation>();
    SetCaptureScreenshot(s_CaptureService.get());
    PlayerLoopCallbacks::Get().stepFunctions[kPostLateUpdateUpdateCaptureScreenshot] = &UpdateCaptureScreenshot;
}

// The step and the service pointer are taken away before the service is destroyed, so neither can
// lead to a dead object. The wait comes last and lets a started file finish.
void StopScreenCaptureModule()
{
    PlayerLoopCallbacks::Get().stepFunctions[kPostLateUpdateUpdateCaptureScreenshot] = nullptr;
    SetCaptureScreenshot(nullptr);
    s_CaptureService.reset();
    WaitForScreenshotWriter();
}
} // namespace

// The tests run from left to right and the cheap ones come first; the device is only asked once a
// request waits in a rendered frame.
void UpdateCaptureScreenshot()
{
    ICaptureScreenshot* service = GetCaptureScreenshot();
    if (service == nullptr || !service->IsCapturePending() || !IsRenderingThisFrame() || !DeviceCanReadFrames())
        return;
    service->CaptureNow();
}

// Joins the thread before freeing its job. Without a job it returns at once, so it can be called
// at any time on the main thread.
void WaitForScreenshotWriter()
{
    if (s_ScreenshotJob == nullptr)
        return;
    s_ScreenshotWriter.WaitForExit(false);
    s_ScreenshotJob.reset();
}

void RegisterScreenCaptureModule(RuntimeModuleRegistry& registry)
{
    // Static, because the registry is handed its address and the descriptor must outlive this
    // call.
    static const RuntimeModuleDescriptor s_NoRequiredComponents{nullptr, 0};
    registry.RegisterModule(&s_NoRequiredComponents, &InitializeScreenCaptureModule, &StartScreenCaptureModule,
                            &StopScreenCaptureModule);
}
