// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The view the game is drawn into: it keeps the pixel size and the content orientation of the main display's
// surface, tells the engine of size, orientation and safe-area changes, decides when the surface must be rebuilt
// and rebuilds it, and follows interface rotations. KorvaRenderingView is the plain kind the external displays
// use. Main thread.
#pragma once

#include <cstdint>

#include "Platform/iOS/ShellViews.h"

class KorvaRenderingView : public ShellView
{
public:
    /// The layer kind of every rendering view for the chosen API (2 and 3 OpenGL ES, 4 Metal); set once at launch.
    static void InitializeForAPI(int32_t api);
    static int32_t GetLayerAPI();
};

/// x, y, width, height in pixels, origin bottom-left.
struct ShellSafeArea
{
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
};

class KorvaView : public KorvaRenderingView
{
public:
    /// `bounds` in points at `scale` (the main screen's for the main view).
    KorvaView(const ShellSize& bounds, float scale);

    int32_t GetContentOrientation() const { return m_CurOrientation; }
    bool ShouldRecreateView() const { return m_ShouldRecreateView; }
    bool IsRotating() const { return m_ViewIsRotating; }
    const ShellSize& GetSurfaceSize() const { return m_SurfaceSize; }

    /// Pixel size and orientation to the engine, then the safe area.
    void OnUpdateSurfaceSize(const ShellSize& size);
    void LayoutSubviews() override;
    void SafeAreaInsetsDidChange();
    /// Rebuilds the main display's surface when the view or the engine's wishes changed since the last time.
    void RecreateRenderingSurfaceIfNeeded();
    void RecreateRenderingSurface();
    void WillRotateToOrientation(int32_t to, int32_t from);
    void DidRotate();
    /// How many surface rebuilds ran (for tests and the player's log).
    int GetRecreateCount() const { return m_RecreateCount; }

private:
    int32_t m_CurOrientation = 1;
    bool m_ShouldRecreateView = false;
    bool m_ViewIsRotating = false;
    ShellSize m_SurfaceSize;
    int m_RecreateCount = 0;
};

/// The view's safe area in pixels: the full view before system 11.0.
ShellSafeArea ComputeSafeAreaRect(const ShellView& view);
/// Hands ComputeSafeAreaRect to the engine.
void ReportSafeArea(const ShellView& view);
