// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The displays of the shell: one DisplayConnection per screen (window, rendering view and the surface record of
// the buffers the engine draws into), the DisplayManager that follows screens coming and going, hands the engine
// its display list and runs the per-frame steps over every display, and the plain functions the engine asks for
// display sizes with. Which buffers a surface has is the rendering API's business: the API installs its buffer
// operations (DisplaySurfaceOperations); recreateSurface here only decides which of them must be rebuilt.
// Connections own their window, view and surface. Main thread (the frame steps: the thread of the device work).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Platform/iOS/ShellViews.h"

/// What a surface is (re)built from; 0 or less for the rendering size means the system size.
struct RenderingSurfaceParams
{
    int32_t msaaSampleCount = 0;
    int32_t renderW = -1;
    int32_t renderH = -1;
    int32_t srgb = 0;
    int32_t wideColor = 0;
    int32_t metalFramebufferOnly = 0;
    int32_t disableDepthAndStencil = 0;
    int32_t useCVTextureCache = 0;
};

/// The per-display surface record; engine surfaces are opaque here. Zero-filled at creation.
struct KorvaDisplaySurfaceBase
{
    void* renderColorBuffer = nullptr;
    void* renderDepthBuffer = nullptr;
    void* systemColorBuffer = nullptr; // null when rendering goes straight into the presentable buffer
    void* systemDepthBuffer = nullptr;
    void* cvTextureCache = nullptr;
    void* cvTextureCacheTexture = nullptr;
    void* cvPixelBuffer = nullptr;
    uint32_t targetWidth = 0;
    uint32_t targetHeight = 0;
    uint32_t systemWidth = 0;
    uint32_t systemHeight = 0;
    int32_t msaaSamples = 0;
    int32_t useCVTextureCache = 0;
    int32_t srgb = 0;
    int32_t wideColor = 0;
    int32_t disableDepthAndStencil = 0;
    int32_t allowScreenshot = 0;
    int32_t api = 0;
    uintptr_t display = 0; // the screen's handle
    virtual ~KorvaDisplaySurfaceBase() = default;
};

/// The OpenGL ES part of a surface record: GL names of its buffers and their formats.
struct KorvaDisplaySurfaceGLES : KorvaDisplaySurfaceBase
{
    void* context = nullptr;
    uint32_t systemFB = 0;
    uint32_t systemColorRB = 0;
    uint32_t targetFB = 0;
    uint32_t targetColorTex = 0;
    uint32_t msaaFB = 0;
    uint32_t msaaColorRB = 0;
    void* resolvedColorBuffer = nullptr;
    uint32_t depthRB = 0;
    uint32_t colorFormat = 0;
    uint32_t depthFormat = 0;
};

/// The buffer operations of the selected rendering API. Every entry must be set.
struct DisplaySurfaceOperations
{
    std::unique_ptr<KorvaDisplaySurfaceBase> (*newSurface)() = nullptr;
    bool (*msaaSupported)() = nullptr;
    bool (*hasSystemBuffers)(const KorvaDisplaySurfaceBase& surface) = nullptr;
    void (*createSystemBuffers)(KorvaDisplaySurfaceBase& surface) = nullptr;
    void (*createTargetBuffers)(KorvaDisplaySurfaceBase& surface) = nullptr;
    void (*createDepthBuffers)(KorvaDisplaySurfaceBase& surface) = nullptr;
    void (*createRenderSurfaces)(KorvaDisplaySurfaceBase& surface) = nullptr;
    /// Every buffer and render surface of the record, before it is freed.
    void (*destroySurface)(KorvaDisplaySurfaceBase& surface) = nullptr;
    void (*destroyRenderSurfaces)(KorvaDisplaySurfaceBase& surface) = nullptr;
    void (*preparePresent)(KorvaDisplaySurfaceBase& surface) = nullptr;
    void (*present)(KorvaDisplaySurfaceBase& surface) = nullptr;
    void (*startFrameRendering)(KorvaDisplaySurfaceBase& surface) = nullptr;
    void (*endFrameRendering)(KorvaDisplaySurfaceBase& surface) = nullptr;
};

/// Installs the operations of the selected API (copied); before any surface exists.
void SetDisplaySurfaceOperations(const DisplaySurfaceOperations& operations);
/// Whether the selected API's surfaces can be multisampled.
bool IsDisplayMultisamplingSupported();

class KorvaRenderingView;

class DisplayConnection
{
public:
    /// The screen is not owned and outlives the connection.
    explicit DisplayConnection(ShellScreen* screen);
    ~DisplayConnection();
    DisplayConnection(const DisplayConnection&) = delete;
    DisplayConnection& operator=(const DisplayConnection&) = delete;

    ShellScreen* GetScreen() const { return m_Screen; }
    ShellWindow* GetWindow() const { return m_Window; }
    ShellView* GetView() const { return m_View; }
    /// Pixels.
    const ShellSize& GetScreenSize() const { return m_ScreenSize; }
    KorvaDisplaySurfaceBase* GetSurface() const { return m_Surface.get(); }
    const ShellSize& GetRequestedRenderingSize() const { return m_RequestedRenderingSize; }

    /// The main screen's window and view, which the application controller made (not owned).
    void CreateWithWindowAndView(ShellWindow* window, ShellView* view);
    /// External screens: a window on the screen and a view (a rendering view when `renderingView`), owned.
    void CreateView(bool renderingView, bool showRightAway = true);
    void ShouldShowWindow(bool show);
    /// Creates the surface record when there is none.
    void InitRendering();
    /// Rebuilds what the new parameters and the view's size change.
    void RecreateSurface(const RenderingSurfaceParams& params);
    /// Applied at the next Present.
    void RequestRenderingResolution(const ShellSize& size);
    void Present();

private:
    ShellScreen* m_Screen;
    ShellWindow* m_Window = nullptr;
    ShellView* m_View = nullptr;
    std::unique_ptr<ShellWindow> m_OwnedWindow;
    std::unique_ptr<ShellView> m_OwnedView;
    bool m_NeedRecreateSurface = false;
    ShellSize m_RequestedRenderingSize{-1.0, -1.0};
    ShellSize m_ScreenSize;
    std::unique_ptr<KorvaDisplaySurfaceBase> m_Surface;
};

class DisplayManager
{
public:
    /// Creates the instance over `screens` (main screen among them; not owned); a second call reports the misuse
    /// and keeps the existing instance.
    static void Initialize(const std::vector<ShellScreen*>& screens);
    /// The instance; null before Initialize.
    static DisplayManager* Instance();
    /// Destroys the instance and its connections; for the process end and tests.
    static void Destroy();

    DisplayConnection* GetDisplay(const ShellScreen* screen) const;
    /// The connection whose screen has `handle`; null when none.
    DisplayConnection* GetDisplayByHandle(uintptr_t handle) const;
    bool DisplayAvailable(const ShellScreen* screen) const { return GetDisplay(screen) != nullptr; }
    int GetDisplayCount() const { return static_cast<int>(m_Connections.size()); }
    DisplayConnection* GetMainDisplay() const { return m_MainDisplay; }

    /// Main screen first, then the others in connection order, at most 8.
    void UpdateDisplayListCacheInKorva();
    /// The index of the display with `handle` in that list; -1 when it is not in it.
    int GetDisplayListIndex(uintptr_t handle) const;
    /// Connections with a surface, in order.
    std::vector<DisplayConnection*> DisplaysWithSurface(bool skipMain = false) const;
    void StartFrameRendering();
    void EndFrameRendering();
    void Present();
    /// The present of every display with a surface but the main one (whose present the device runs).
    void PresentNonMainDisplays();

    /// A screen came: registered, and the display list sent again.
    void ScreenDidConnect(ShellScreen* screen);
    /// A screen went: its surfaces released from the engine, its connection removed, the list sent again. False
    /// for a screen without a connection.
    bool ScreenDidDisconnect(const ShellScreen* screen);

private:
    explicit DisplayManager(const std::vector<ShellScreen*>& screens);
    void RegisterScreen(ShellScreen* screen);
    /// The handles of the display list, main screen first, at most 8.
    std::vector<uintptr_t> DisplayList() const;

    std::vector<std::unique_ptr<DisplayConnection>> m_Connections;
    DisplayConnection* m_MainDisplay = nullptr;
};

/// The list the engine keeps has at most this many displays.
inline constexpr int kShellMaxDisplays = 8;

// Plain functions of the engine's display questions; a handle is the screen's id.
int GetShellDisplayCount();
/// Nothing for an unknown or null handle (false); otherwise the display is made ready first.
bool GetDisplaySystemSize(uintptr_t handle, int32_t* width, int32_t* height);
bool GetDisplayRenderingSize(uintptr_t handle, int32_t* width, int32_t* height);
/// Gives an external display its view and surface when it has none yet.
void EnsureDisplayInited(DisplayConnection& connection);
/// The render surfaces of every display with a surface; engine shutdown.
void ShutdownDisplays();
/// The content scale of a screen: 1 when its native scale is 0 or not a number; else the engine's target DPI scale
/// when it answers one above 0, else the native scale.
float ScreenScaleFactor(const ShellScreen& screen);
