// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The one object that knows every independently drawn canvas: the root canvases and the nested canvases that
// override sorting, in draw order. It is created by the canvas class's start-up, published as the process's UI
// system, and drives the canvas work of a frame (rect-transform refresh, camera-canvas placement). Main thread.
#pragma once

#include <cstdint>
#include <map>
#include <set>

#include "Runtime/Math/Vector2.h"
#include "Runtime/Modules/UISystemInterface.h"
#include "Runtime/Utilities/DynamicArray.h"

class Camera;

namespace UI
{
class Canvas;
class CanvasRenderer;

/// The display list as the canvas manager reads it: how many displays there are and the rendering size of one.
/// Installed by the player (the display list lives above this library); without it only the screen is known.
struct CanvasDisplayQuery
{
    int (*getDisplayCount)();
    /// False when the display has no record.
    bool (*getDisplaySize)(int index, int32_t* outWidth, int32_t* outHeight);
};

/// Whether a VR device is present and reports itself active. The default asks the module slot (never filled in
/// this player); tests install a stand-in.
using CanvasVRActiveQuery = bool (*)();

class CanvasManager : public IUISystem
{
public:
    CanvasManager();
    ~CanvasManager() override;

    /// Nothing when listed already; an overlay canvas goes before the first listed canvas of a greater sorting
    /// order, any other canvas at the end.
    void AddCanvas(Canvas* canvas);
    /// Removes a listed canvas keeping the order of the rest; nothing otherwise.
    void RemoveCanvas(Canvas* canvas);
    /// Puts the renderer into the canvas's dirty set; nothing for a null canvas or one on an inactive object.
    void MarkRendererDirty(Canvas* canvas, CanvasRenderer* renderer);
    /// Takes the renderer out of the canvas's dirty set; nothing for a null canvas.
    void ForgetRendererDirty(Canvas* canvas, CanvasRenderer* renderer);
    /// Drops the canvas's dirty set.
    void ForgetCanvas(Canvas* canvas);
    /// Synchronises every renderer of the canvas's dirty set in set order, then empties the set.
    void SyncDirtyRenderers(Canvas* canvas);
    /// True when the renderer waits in the canvas's dirty set.
    bool IsRendererDirty(Canvas* canvas, CanvasRenderer* renderer) const;
    /// The canvas's index in the list, the list's length when absent.
    int32_t GetRenderOrder(const Canvas* canvas) const;
    /// Render mode, then plane distance (larger first) for two camera canvases, sorting order for two overlay
    /// canvases, then instance ID.
    void SortCanvases();
    bool Contains(const Canvas* canvas) const;
    const dynamic_array<Canvas*>& GetCanvases() const { return m_Canvases; }

    /// The size of display `index` in pixels: from the display list for 1 .. count - 1, else the screen's.
    Vector2f GetCanvasDisplaySize(int index) const;

    /// UpdateCanvasRectTransform (without camera placement) on every listed canvas.
    void UpdateCanvasRectTransforms();
    /// PlaceInFrontOfCamera on every listed canvas of render mode 1.
    void UpdateCameraCanvases();
    /// Raises the scripts' "SendWillRenderCanvases" (when the UI script classes know it), then UpdateCanvas on
    /// every listed canvas in list order.
    void WillRenderAndUpdateCanvases();

    /// After the cameras of display `display`: prepares the overlay pass once (stencil clear, viewport, screen
    /// parameters, "korva_GUIZTestMode" 8) and draws every listed overlay canvas of that display.
    void RenderOverlayCanvases(int display);

    /// Sets "korva_GUIZTestMode" to 4, then emits every listed camera or world canvas into the cameras of
    /// `cameraIDs` (a camera canvas only into its own camera) with one sort-index counter for the whole call.
    void EmitCanvases(const dynamic_array<int32_t>& cameraIDs);
    /// EmitCanvases over the render manager's off-screen cameras (hook 4).
    void EmitCanvasesForOffscreenCameras();
    /// EmitCanvases over the render manager's on-screen cameras (hook 3).
    void EmitCanvasesForOnscreenCameras();
    /// A camera rendered on its own: every world canvas and the camera canvases of this camera, emitted even
    /// when the camera is not active.
    void RenderCanvasesForCamera(Camera& camera);
    /// Forgets that the overlay-under-VR warning was shown.
    void ClearOverlayVRWarning() { m_OverlayVRWarningShown = false; }

    /// Installs the VR query (null restores the default). Main thread.
    static void SetVRActiveQuery(CanvasVRActiveQuery query);
    /// Installs the display-list query (a copy is kept; null removes it). Main thread.
    static void SetDisplayQuery(const CanvasDisplayQuery* query);

private:
    dynamic_array<Canvas*> m_Canvases;
    std::map<Canvas*, std::set<CanvasRenderer*>> m_DirtyRenderers;
    bool m_OverlayVRWarningShown = false;

    void WarnOverlayUnderVR(Canvas& canvas);
};

/// The instance; null before the canvas class starts and after it is cleaned up. Main thread.
CanvasManager* GetCanvasManagerPtr();
/// Creates the instance, installs the rect-transform steps and the canvas hooks in the player loop, joins the
/// stand-alone camera render event and publishes it as the UI system (no effect when it exists).
void CreateCanvasManager();
/// Destroys the instance and withdraws the UI system.
void DestroyCanvasManager();
} // namespace UI
