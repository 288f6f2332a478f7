// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Classes/KorvaView.h"

#include "Classes/DisplayManager.h"
#include "Classes/KorvaAppController.h"
#include "Classes/RenderPluginDelegate.h"
#include "Platform/iOS/ShellApplication.h"
#include "Platform/iOS/ShellPlatformVersion.h"

namespace
{
// One value for all views, 0 until InitializeForAPI stores a code.
int32_t s_KorvaViewLayerAPI = 0;

// The parameters the engine wants the main surface built with, in the order the surface takes them.
RenderingSurfaceParams KorvaViewWantedParams()
{
    // Read afresh from the engine on each call, so a changed setting shows up at the next
    // comparison or rebuild. A missing switch entry counts as off, and a missing anti-aliasing
    // entry as 0 samples.
    const KorvaAppEngine& engine = GetShellEngine();
    RenderingSurfaceParams params;
    params.msaaSampleCount = engine.getQualityAntiAliasing != nullptr ? engine.getQualityAntiAliasing(0) : 0;
    if (engine.getRequestedRenderingSize != nullptr)
        engine.getRequestedRenderingSize(&params.renderW, &params.renderH);
    params.srgb = engine.isLinearColorSpace != nullptr && engine.isLinearColorSpace() ? 1 : 0;
    params.wideColor = engine.isWideColorGamutActive != nullptr && engine.isWideColorGamutActive() ? 1 : 0;
    params.metalFramebufferOnly = engine.getMetalFramebufferOnly != nullptr && engine.getMetalFramebufferOnly() ? 1 : 0;
    params.disableDepthAndStencil =
        engine.getDisableDepthAndStencilBuffers != nullptr && engine.getDisableDepthAndStencilBuffers() ? 1 : 0;
    params.useCVTextureCache = 0;
    return params;
}

// Null when the manager, the main display or its surface does not exist;
// RecreateRenderingSurfaceIfNeeded then goes straight to the rebuild.
KorvaDisplaySurfaceBase* KorvaViewMainSurface()
{
    DisplayManager* manager = DisplayManager::Instance();
    DisplayConnection* main = manager != nullptr ? manager->GetMainDisplay() : nullptr;
    return main != nullptr ? main->GetSurface() : nullptr;
}

bool KorvaViewPlayerPaused()
{
    const KorvaAppEngine& engine = GetShellEngine();
    // An engine without this entry counts as running, so a rebuild still asks for its layout
    // frame.
    return engine.isPaused != nullptr && engine.isPaused();
}

void KorvaViewRunShellFrame()
{
    const KorvaAppEngine& engine = GetShellEngine();
    if (engine.runShellFrame != nullptr)
        engine.runShellFrame();
}
} // namespace

void KorvaRenderingView::InitializeForAPI(int32_t api)
{
    s_KorvaViewLayerAPI = api;
}

int32_t KorvaRenderingView::GetLayerAPI()
{
    return s_KorvaViewLayerAPI;
}

KorvaView::KorvaView(const ShellSize& bounds, float scale)
{
    // The scale and bounds must be set before OnUpdateSurfaceSize, which multiplies by the scale
    // and reports a safe area computed from the bounds.
    SetContentScaleFactor(scale);
    SetBounds(bounds);
    OnUpdateSurfaceSize(bounds);
}

// Takes a size in points and hands the engine pixels. It only records and reports; the surface
// itself is rebuilt elsewhere.
void KorvaView::OnUpdateSurfaceSize(const ShellSize& size)
{
    m_SurfaceSize = size;
    const float scale = GetContentScaleFactor();
    // The product is truncated: 375 by 667 at scale 2 gives 750 by 1334, and 100.5 at scale 1.5
    // gives 150.
    const uint32_t width = static_cast<uint32_t>(size.width * scale);
    const uint32_t height = static_cast<uint32_t>(size.height * scale);
    const KorvaAppEngine& engine = GetShellEngine();
    // The engine may answer with another orientation to match the aspect, so its answer replaces
    // the stored one before the application is told.
    if (engine.updateScreenSizeAndOrientation != nullptr)
        m_CurOrientation = engine.updateScreenSizeAndOrientation(width, height, m_CurOrientation);
    // Only the game's main view may set the application's content orientation; another view just
    // keeps its own.
    if (GetShellLifecycleFlags().mainView == this)
        ShellApplication::Get().SetContentOrientation(m_CurOrientation);
    ReportSafeArea(*this);
}

void KorvaView::LayoutSubviews()
{
    // This comparison must come before OnUpdateSurfaceSize, which overwrites m_SurfaceSize;
    // afterwards the sizes would always match and no rebuild would be requested. The flag is acted
    // on later, by RecreateRenderingSurfaceIfNeeded or DidRotate.
    if (m_SurfaceSize != GetBounds())
        m_ShouldRecreateView = true;
    OnUpdateSurfaceSize(GetBounds());
}

void KorvaView::SafeAreaInsetsDidChange()
{
    ReportSafeArea(*this);
}

void KorvaView::RecreateRenderingSurfaceIfNeeded()
{
    const RenderingSurfaceParams wanted = KorvaViewWantedParams();
    const KorvaDisplaySurfaceBase* surface = KorvaViewMainSurface();
    // A pending request from layout skips the comparison, since the surface can match every
    // setting while the view's size has changed.
    if (surface != nullptr && !m_ShouldRecreateView)
    {
        // A requested size of 0 or less stands for the system size.
        const uint32_t wantedWidth = wanted.renderW > 0 ? static_cast<uint32_t>(wanted.renderW) : surface->systemWidth;
        const uint32_t wantedHeight = wanted.renderH > 0 ? static_cast<uint32_t>(wanted.renderH) : surface->systemHeight;
        // Where multisampling is unsupported the sample count is ignored; otherwise a wanted count
        // the surface cannot take would force a rebuild at each check.
        const bool msaaSame = !IsDisplayMultisamplingSupported() || surface->msaaSamples == wanted.msaaSampleCount;
        if (surface->targetWidth == wantedWidth && surface->targetHeight == wantedHeight &&
            surface->disableDepthAndStencil == wanted.disableDepthAndStencil && msaaSame && surface->srgb == wanted.srgb &&
            surface->wideColor == wanted.wideColor)
            return;
    }
    RecreateRenderingSurface();
}

void KorvaView::RecreateRenderingSurface()
{
    ShellLifecycleFlags& flags = GetShellLifecycleFlags();
    if (!flags.gfxInited)
    {
        // The request is dropped, not kept for later: before graphics start there is no surface to
        // rebuild.
        m_ShouldRecreateView = false;
        return;
    }
    RenderingSurfaceParams params = KorvaViewWantedParams();
    RenderPluginDelegate* delegate = flags.renderDelegate;
    // The delegate gets the parameters by pointer before they are used, so its changes go into the
    // new surface.
    if (delegate != nullptr && delegate->Answers(RenderPluginDelegate::kOnBeforeMainDisplaySurfaceRecreate))
        delegate->OnBeforeMainDisplaySurfaceRecreate(&params);
    DisplayManager* manager = DisplayManager::Instance();
    DisplayConnection* main = manager != nullptr ? manager->GetMainDisplay() : nullptr;
    if (main != nullptr)
    {
        main->RecreateSurface(params);
        const KorvaAppEngine& engine = GetShellEngine();
        // Has to follow RecreateSurface, so that the engine is given the new surface's size, and
        // is skipped if no surface resulted.
        if (engine.setMainDisplayBackbuffer != nullptr && main->GetSurface() != nullptr)
            engine.setMainDisplayBackbuffer(main->GetSurface()->targetWidth, main->GetSurface()->targetHeight);
    }
    ++m_RecreateCount;
    if (delegate != nullptr && delegate->Answers(RenderPluginDelegate::kOnAfterMainDisplaySurfaceRecreate))
        delegate->OnAfterMainDisplaySurfaceRecreate();
    if (flags.appReady)
    {
        // The content is laid out for the new size before a frame is shown again.
        flags.skipPresent = true;
        // A paused player gets no layout frame, so the rebuild does not advance it.
        if (!KorvaViewPlayerPaused())
        {
            KorvaViewRunShellFrame();
            // During a rotation a second unpresented frame runs before presenting is allowed
            // again.
            if (m_ViewIsRotating)
                KorvaViewRunShellFrame();
        }
        flags.skipPresent = false;
    }
    m_ShouldRecreateView = false;
}

void KorvaView::WillRotateToOrientation(int32_t to, int32_t from)
{
    const int32_t target = ClampOrientation(to);
    // With no previous orientation (0) the target is taken directly. Otherwise the turn from the
    // old to the new interface orientation is applied to the content's current orientation, which
    // may differ from the interface's.
    m_CurOrientation =
        from == 0 ? target
                  : OrientationAfterTransform(m_CurOrientation, TransformBetweenOrientations(ClampOrientation(from), target));
    m_ViewIsRotating = true;
    if (GetShellLifecycleFlags().mainView == this)
        ShellApplication::Get().SetContentOrientation(m_CurOrientation);
}

void KorvaView::DidRotate()
{
    // Rebuilds before m_ViewIsRotating is cleared, because RecreateRenderingSurface reads that
    // flag to decide on its second layout frame.
    if (m_ShouldRecreateView)
        RecreateRenderingSurface();
    m_ViewIsRotating = false;
}

ShellSafeArea ComputeSafeAreaRect(const ShellView& view)
{
    const ShellSize& bounds = view.GetBounds();
    const float scale = view.GetContentScaleFactor();
    ShellEdgeInsets insets;
    // Before system version 11.0 the insets keep their defaults and the view's own are not asked
    // for.
    if (IsSystemVersionAtLeast(kSystemVersion11_0))
        insets = view.GetSafeAreaInsets();
    ShellSafeArea area;
    area.x = static_cast<float>(insets.left * scale);
    // The origin is at the bottom left, so y comes from the bottom inset. Bounds of 375 by 812 at
    // scale 3 with insets of 44 at the top and 34 at the bottom give x 0, y 102, width 1125 and
    // height 2202.
    area.y = static_cast<float>(insets.bottom * scale);
    area.width = static_cast<float>((bounds.width - insets.left - insets.right) * scale);
    area.height = static_cast<float>((bounds.height - insets.top - insets.bottom) * scale);
    return area;
}

void ReportSafeArea(const ShellView& view)
{
    // Computed from the view's current bounds, scale and insets on each call, so it has to run
    // after any of them changes; layout and inset changes both lead here.
    const ShellSafeArea area = ComputeSafeAreaRect(view);
    const KorvaAppEngine& engine = GetShellEngine();
    if (engine.setSafeAreaRect != nullptr)
        engine.setSafeAreaRect(area.x, area.y, area.width, area.height);
}
