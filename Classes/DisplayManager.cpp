// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Classes/DisplayManager.h"

#include <algorithm>
#include <cmath>

#include "Classes/KorvaAppController.h"
#include "Classes/KorvaView.h"

namespace
{
// Gives each screen a connection and drives its buffers through an installed table of function
// pointers; that table and the single manager are the state shared here. A size query finds the
// connection by handle, and EnsureDisplayInited gives it a view and, through RecreateSurface, a
// surface. From then on the frame steps reach it, since they walk the connections that have a
// surface. A new resolution is noted on request and takes effect in Present. The table must be
// installed and the manager created first, or size queries answer false.
DisplaySurfaceOperations s_DisplaySurfaceOperations;
std::unique_ptr<DisplayManager> s_DisplayManager;

// Pixels of a size in points at `scale`, each side brought to the nearest whole number.
ShellSize DisplayPixelSize(const ShellSize& points, float scale)
{
    // Point sizes and scales need not multiply to whole pixels: 414 x 736 points at 2.6086 come to
    // 1079.96 x 1919.93 and give 1080 x 1920, where cutting off the fraction would lose a pixel on
    // each side.
    return {std::round(static_cast<float>(points.width) * scale), std::round(static_cast<float>(points.height) * scale)};
}

} // namespace

bool IsDisplayMultisamplingSupported()
{
    return s_DisplaySurfaceOperations.msaaSupported != nullptr && s_DisplaySurfaceOperations.msaaSupported();
}

void SetDisplaySurfaceOperations(const DisplaySurfaceOperations& operations)
{
    s_DisplaySurfaceOperations = operations;
}

DisplayConnection::DisplayConnection(ShellScreen* screen) : m_Screen(screen)
{
    m_ScreenSize = DisplayPixelSize(screen->bounds, screen->nativeScale);
}

DisplayConnection::~DisplayConnection()
{
    // The record's buffer fields are plain pointers, so freeing the record would not release what
    // they point to; the API has to do that first. The owned view goes before the window it may
    // have been added to. A window and view handed in from outside are left alone.
    if (m_Surface != nullptr && s_DisplaySurfaceOperations.destroySurface != nullptr)
        s_DisplaySurfaceOperations.destroySurface(*m_Surface);
    m_Surface.reset();
    m_OwnedView.reset();
    m_OwnedWindow.reset();
}

void DisplayConnection::CreateWithWindowAndView(ShellWindow* window, ShellView* view)
{
    m_Window = window;
    m_View = view;
    // The view's scale can differ from the screen's native one, because ScreenScaleFactor lets the
    // engine pick another, so the size is worked out again.
    m_ScreenSize = DisplayPixelSize(view->GetBounds(), view->GetContentScaleFactor());
}

void DisplayConnection::CreateView(bool renderingView, bool showRightAway)
{
    if (m_Screen->isMain)
        ShellAssertionFailure("DisplayConnection for mainScreen should be created with createWithWindow:andView:");
    if (m_View != nullptr)
        return;
    m_OwnedWindow = std::make_unique<ShellWindow>(m_Screen);
    m_OwnedWindow->SetBounds(m_Screen->bounds);
    if (renderingView)
        m_OwnedView = std::make_unique<KorvaRenderingView>();
    else
        m_OwnedView = std::make_unique<ShellView>();
    // Bounds and scale must be set before CreateWithWindowAndView, which computes the pixel size
    // from them: 1920 x 1080 points at scale 1 become a screen size of 1920 x 1080 pixels.
    m_OwnedView->SetBounds(m_Screen->bounds);
    m_OwnedView->SetContentScaleFactor(ScreenScaleFactor(*m_Screen));
    CreateWithWindowAndView(m_OwnedWindow.get(), m_OwnedView.get());
    if (showRightAway)
    {
        m_OwnedWindow->AddSubview(m_OwnedView.get());
        m_OwnedWindow->SetHidden(false);
    }
}

void DisplayConnection::ShouldShowWindow(bool show)
{
    if (m_Window == nullptr)
        return;
    m_Window->SetHidden(!show);
    m_Window->SetScreen(show ? m_Screen : nullptr);
}

void DisplayConnection::InitRendering()
{
    if (m_Surface != nullptr || s_DisplaySurfaceOperations.newSurface == nullptr)
        return;
    m_Surface = s_DisplaySurfaceOperations.newSurface();
    m_Surface->api = GetShellLifecycleFlags().renderingAPI;
    m_Surface->display = m_Screen->id;
}

// Compares the wanted state with the record, stores the new values, then rebuilds the groups
// affected. On a 1920 x 1080 display, a request for 1280 x 720 with all else equal sets
// targetChanged alone: target buffers, depth buffers and render surfaces are made again while the
// system buffers stay. On a fresh, zero-filled record a non-zero size sets systemChanged, and all
// four groups are made.
void DisplayConnection::RecreateSurface(const RenderingSurfaceParams& params)
{
    InitRendering();
    if (m_Surface == nullptr)
        return;
    KorvaDisplaySurfaceBase& surface = *m_Surface;
    const DisplaySurfaceOperations& operations = s_DisplaySurfaceOperations;
    if (m_View != nullptr)
    {
        const float scale = m_View->GetContentScaleFactor();
        m_ScreenSize = {static_cast<float>(m_View->GetBounds().width) * scale,
                        static_cast<float>(m_View->GetBounds().height) * scale};
    }
    const uint32_t systemWidth = static_cast<uint32_t>(m_ScreenSize.width);
    const uint32_t systemHeight = static_cast<uint32_t>(m_ScreenSize.height);
    const bool msaaSupported = IsDisplayMultisamplingSupported();

    // These comparisons have to come before the assignments below, which overwrite the old values
    // they look at.
    const bool systemChanged = systemWidth != surface.systemWidth || systemHeight != surface.systemHeight;
    // Without multisampling support a requested sample count is no change: the record then holds
    // 0, and comparing it with a request of 4 would rebuild the buffers on every call.
    const bool msaaChanged = msaaSupported && surface.msaaSamples != params.msaaSampleCount;
    // A size of 0 or less counts as a change when the record still has a target size of its own:
    // with 1280 in targetWidth and 1920 in systemWidth, renderW -1 rebuilds; with 1920 in both it
    // does not.
    const bool targetChanged = (params.renderW > 0 && static_cast<uint32_t>(params.renderW) != surface.targetWidth) ||
                               (params.renderH > 0 && static_cast<uint32_t>(params.renderH) != surface.targetHeight) ||
                               (params.renderW <= 0 && surface.targetWidth != surface.systemWidth) ||
                               (params.renderH <= 0 && surface.targetHeight != surface.systemHeight);
    const bool cacheChanged = surface.useCVTextureCache != params.useCVTextureCache;
    const bool depthChanged = surface.disableDepthAndStencil != params.disableDepthAndStencil;

    surface.disableDepthAndStencil = params.disableDepthAndStencil;
    surface.systemWidth = systemWidth;
    surface.systemHeight = systemHeight;
    surface.targetWidth = params.renderW > 0 ? static_cast<uint32_t>(params.renderW) : systemWidth;
    surface.targetHeight = params.renderH > 0 ? static_cast<uint32_t>(params.renderH) : systemHeight;
    surface.msaaSamples = msaaSupported ? params.msaaSampleCount : 0;
    surface.srgb = params.srgb;
    surface.wideColor = params.wideColor;
    surface.useCVTextureCache = params.useCVTextureCache;

    // Buffers can be missing although the size is unchanged, so the API is asked as well.
    const bool systemRebuilt = systemChanged || !operations.hasSystemBuffers(surface);
    if (systemRebuilt)
        operations.createSystemBuffers(surface);
    const bool targetRebuilt = msaaChanged || cacheChanged || systemChanged || targetChanged;
    if (targetRebuilt)
        operations.createTargetBuffers(surface);
    if (msaaChanged || depthChanged || systemChanged || targetChanged)
        operations.createDepthBuffers(surface);
    if (targetRebuilt || systemRebuilt)
        operations.createRenderSurfaces(surface);
    const KorvaAppEngine& engine = GetShellEngine();
    if (engine.invalidateDisplaySize != nullptr)
        engine.invalidateDisplaySize(m_Screen->id);
}

void DisplayConnection::RequestRenderingResolution(const ShellSize& size)
{
    // Nothing is rebuilt here, as a frame may be under way in the buffers. A second request before
    // the next Present replaces the first.
    m_RequestedRenderingSize = size;
    m_NeedRecreateSurface = true;
}

void DisplayConnection::Present()
{
    if (m_Surface == nullptr)
        return;
    s_DisplaySurfaceOperations.preparePresent(*m_Surface);
    s_DisplaySurfaceOperations.present(*m_Surface);
    // The rebuild waits until the finished frame has been handed over, so its buffers are not
    // replaced before they are presented.
    if (!m_NeedRecreateSurface)
        return;
    RenderingSurfaceParams params;
    params.msaaSampleCount = m_Surface->msaaSamples;
    params.renderW = static_cast<int32_t>(m_RequestedRenderingSize.width);
    params.renderH = static_cast<int32_t>(m_RequestedRenderingSize.height);
    params.srgb = m_Surface->srgb;
    params.wideColor = m_Surface->wideColor;
    params.disableDepthAndStencil = m_Surface->disableDepthAndStencil;
    params.useCVTextureCache = m_Surface->cvTextureCache != nullptr ? 1 : 0;
    RecreateSurface(params);
    m_NeedRecreateSurface = false;
    // The request is replaced by the size actually built: -1 x -1 on a 1920 x 1080 display reads
    // back as 1920 x 1080.
    m_RequestedRenderingSize = {static_cast<double>(m_Surface->targetWidth), static_cast<double>(m_Surface->targetHeight)};
}

void DisplayManager::Initialize(const std::vector<ShellScreen*>& screens)
{
    if (s_DisplayManager != nullptr)
    {
        ShellAssertionFailure("[DisplayManager Initialize] called after creating handler");
        return;
    }
    s_DisplayManager.reset(new DisplayManager(screens));
}

DisplayManager* DisplayManager::Instance()
{
    return s_DisplayManager.get();
}

void DisplayManager::Destroy()
{
    // Instance() answers null while the connections are released.
    std::unique_ptr<DisplayManager> dying = std::move(s_DisplayManager);
}

DisplayManager::DisplayManager(const std::vector<ShellScreen*>& screens)
{
    for (ShellScreen* screen : screens)
        RegisterScreen(screen);
}

void DisplayManager::RegisterScreen(ShellScreen* screen)
{
    if (GetDisplay(screen) != nullptr)
        return;
    m_Connections.push_back(std::make_unique<DisplayConnection>(screen));
    // m_MainDisplay points at the connection itself, not at its slot in the vector, so it stays
    // valid when the vector grows.
    if (screen->isMain)
        m_MainDisplay = m_Connections.back().get();
}

DisplayConnection* DisplayManager::GetDisplay(const ShellScreen* screen) const
{
    for (const std::unique_ptr<DisplayConnection>& connection : m_Connections)
        if (connection->GetScreen() == screen)
            return connection.get();
    return nullptr;
}

DisplayConnection* DisplayManager::GetDisplayByHandle(uintptr_t handle) const
{
    for (const std::unique_ptr<DisplayConnection>& connection : m_Connections)
        if (handle != 0 && connection->GetScreen()->id == handle)
            return connection.get();
    return nullptr;
}

std::vector<uintptr_t> DisplayManager::DisplayList() const
{
    // The main display goes in before the cap is applied, so other screens cannot crowd it out.
    // With screens 5, 1 (main) and 7 registered in that order the list is 1, 5, 7, and
    // GetDisplayListIndex(7) is 2.
    std::vector<uintptr_t> handles;
    if (m_MainDisplay != nullptr)
        handles.push_back(m_MainDisplay->GetScreen()->id);
    for (const std::unique_ptr<DisplayConnection>& connection : m_Connections)
        if (connection.get() != m_MainDisplay && handles.size() < static_cast<size_t>(kShellMaxDisplays))
            handles.push_back(connection->GetScreen()->id);
    return handles;
}

int DisplayManager::GetDisplayListIndex(uintptr_t handle) const
{
    const std::vector<uintptr_t> handles = DisplayList();
    const auto found = std::find(handles.begin(), handles.end(), handle);
    return found != handles.end() ? static_cast<int>(found - handles.begin()) : -1;
}

void DisplayManager::UpdateDisplayListCacheInKorva()
{
    const std::vector<uintptr_t> handles = DisplayList();
    const KorvaAppEngine& engine = GetShellEngine();
    if (engine.updateDisplayListCache != nullptr)
        engine.updateDisplayListCache(handles.data(), static_cast<int>(handles.size()));
}

std::vector<DisplayConnection*> DisplayManager::DisplaysWithSurface(bool skipMain) const
{
    // The result is a separate list of borrowed pointers, good until ScreenDidDisconnect or
    // Destroy removes a connection. Each entry has a surface, which is why the frame steps use
    // GetSurface without a test.
    std::vector<DisplayConnection*> displays;
    for (const std::unique_ptr<DisplayConnection>& connection : m_Connections)
        if (connection->GetSurface() != nullptr && !(skipMain && connection.get() == m_MainDisplay))
            displays.push_back(connection.get());
    return displays;
}

void DisplayManager::StartFrameRendering()
{
    for (DisplayConnection* display : DisplaysWithSurface())
        s_DisplaySurfaceOperations.startFrameRendering(*display->GetSurface());
}

void DisplayManager::EndFrameRendering()
{
    for (DisplayConnection* display : DisplaysWithSurface())
        s_DisplaySurfaceOperations.endFrameRendering(*display->GetSurface());
}

void DisplayManager::Present()
{
    for (DisplayConnection* display : DisplaysWithSurface())
        display->Present();
}

void DisplayManager::PresentNonMainDisplays()
{
    for (DisplayConnection* display : DisplaysWithSurface(true))
        display->Present();
}

void DisplayManager::ScreenDidConnect(ShellScreen* screen)
{
    RegisterScreen(screen);
    UpdateDisplayListCacheInKorva();
}

bool DisplayManager::ScreenDidDisconnect(const ShellScreen* screen)
{
    auto found = std::find_if(m_Connections.begin(), m_Connections.end(),
                              [screen](const std::unique_ptr<DisplayConnection>& connection)
                              { return connection->GetScreen() == screen; });
    if (found == m_Connections.end())
        return false;
    // The engine lets go of the display's render surfaces before the connection destroys them.
    const KorvaDisplaySurfaceBase* surface = (*found)->GetSurface();
    const KorvaAppEngine& engine = GetShellEngine();
    if (surface != nullptr && engine.releaseDisplayFromCameras != nullptr)
        engine.releaseDisplayFromCameras((*found)->GetScreen()->id, surface->renderColorBuffer, surface->renderDepthBuffer);
    // Cleared before the erase, since the pointer would otherwise outlive the connection it points
    // at.
    if (found->get() == m_MainDisplay)
        m_MainDisplay = nullptr;
    // Erasing runs the connection's destructor, which frees surface, view and window. The list
    // goes out afterwards, so it no longer contains this handle.
    m_Connections.erase(found);
    UpdateDisplayListCacheInKorva();
    return true;
}

int GetShellDisplayCount()
{
    return DisplayManager::Instance() != nullptr ? DisplayManager::Instance()->GetDisplayCount() : 0;
}

void EnsureDisplayInited(DisplayConnection& connection)
{
    if (connection.GetView() == nullptr)
        connection.CreateView(true);
    // A record alone does not count as ready: it may exist without system buffers, and then the
    // rebuild below still runs.
    const KorvaDisplaySurfaceBase* surface = connection.GetSurface();
    if (surface != nullptr && s_DisplaySurfaceOperations.hasSystemBuffers(*surface))
        return;
    const KorvaAppEngine& engine = GetShellEngine();
    // renderW and renderH keep their -1, so the display starts with its target at the system size.
    // A hook the engine has not set gives 0 for its field.
    RenderingSurfaceParams params;
    params.msaaSampleCount = engine.getQualityAntiAliasing != nullptr ? engine.getQualityAntiAliasing(0) : 0;
    params.srgb = engine.isLinearColorSpace != nullptr && engine.isLinearColorSpace() ? 1 : 0;
    params.metalFramebufferOnly = engine.getMetalFramebufferOnly != nullptr && engine.getMetalFramebufferOnly() ? 1 : 0;
    params.disableDepthAndStencil =
        engine.getDisableDepthAndStencilBuffers != nullptr && engine.getDisableDepthAndStencilBuffers() ? 1 : 0;
    connection.RecreateSurface(params);
    DisplayConnection* mainDisplay = DisplayManager::Instance()->GetMainDisplay();
    // Building the display's buffers left its context current: the frame goes on on the main display.
    if (mainDisplay != nullptr && mainDisplay->GetSurface() != nullptr && mainDisplay != &connection)
        s_DisplaySurfaceOperations.startFrameRendering(*mainDisplay->GetSurface());
}

namespace
{
// Asking for a size is not a passive read: it can create the window, view and buffers of the
// display. When the answer is false, width and height are left as the caller had them.
bool DisplaySurfaceSize(uintptr_t handle, int32_t* width, int32_t* height, bool system)
{
    DisplayManager* manager = DisplayManager::Instance();
    DisplayConnection* connection = manager != nullptr ? manager->GetDisplayByHandle(handle) : nullptr;
    if (connection == nullptr)
        return false;
    EnsureDisplayInited(*connection);
    const KorvaDisplaySurfaceBase* surface = connection->GetSurface();
    if (surface == nullptr)
        return false;
    *width = static_cast<int32_t>(system ? surface->systemWidth : surface->targetWidth);
    *height = static_cast<int32_t>(system ? surface->systemHeight : surface->targetHeight);
    return true;
}
} // namespace

bool GetDisplaySystemSize(uintptr_t handle, int32_t* width, int32_t* height)
{
    return DisplaySurfaceSize(handle, width, height, true);
}

bool GetDisplayRenderingSize(uintptr_t handle, int32_t* width, int32_t* height)
{
    return DisplaySurfaceSize(handle, width, height, false);
}

void ShutdownDisplays()
{
    DisplayManager* manager = DisplayManager::Instance();
    if (manager == nullptr)
        return;
    // Buffers and records stay until each connection is destroyed; this lets go of the render
    // surfaces alone.
    for (DisplayConnection* display : manager->DisplaysWithSurface())
        s_DisplaySurfaceOperations.destroyRenderSurfaces(*display->GetSurface());
}

float ScreenScaleFactor(const ShellScreen& screen)
{
    // NaN needs its own test, since it compares unequal to 0 and would otherwise be passed on as a
    // scale.
    if (std::isnan(screen.nativeScale) || screen.nativeScale == 0.0f)
        return 1.0f;
    const KorvaAppEngine& engine = GetShellEngine();
    // -1 stands in for a missing hook and leads to the native scale. With a native scale of 3, an
    // engine answer of 2 gives 2, and an answer of 0 or less gives 3.
    const float target = engine.getTargetDPIScale != nullptr ? engine.getTargetDPIScale(screen.nativeScale) : -1.0f;
    return target > 0.0f ? target : screen.nativeScale;
}
