// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Rectangular clipping of UI elements: clipper components (`ClipProvider` implementations) register with
// `ClipProviderRegistry` while enabled, and the canvas rebuild asks the registry once per rebuild, between the
// layout and the graphic passes, to let each of them recompute its clipping. `Clipping` holds the rectangle
// arithmetic the clippers share. Main thread; the registry is created on first use (one per scripting domain).
#pragma once

#include "Managed/KorvaEngine/CoreModule/Rect.h"
#include "Platform/Velmir/VelmirObject.h"

struct VelmirImage;
struct VelmirList;

namespace KorvaUI
{
struct IndexedUniqueList;

// "Korva.UI.ClipProviderRegistry".
struct ClipProviderRegistry : VelmirObject
{
    IndexedUniqueList* clippers; // of ClipProvider

    static ClipProviderRegistry* Instance();
    /// Null is ignored; a clipper already registered stays registered once.
    static void Register(VelmirObject* clipper);
    /// Removes the clipper when present.
    static void Unregister(VelmirObject* clipper);
    /// ApplyClipping on every clipper in the set's order; a clipper's exception is logged and the rest still run.
    void Cull();
    /// Forgets the instance (the assembly's loader, for a new domain).
    static void Reset();
};

// "Korva.UI.Clipping".
struct Clipping
{
    /// The overlap of two rectangles; touching edges give a rectangle of zero width or height, rectangles apart
    /// the zero rectangle.
    static KorvaEngine::Rect IntersectRects(KorvaEngine::Rect a, KorvaEngine::Rect b);
    /// The overlap of the masks' root-canvas rectangles (each mask answers `get_canvasRect`); valid only when it
    /// has a positive width and height, else the zero rectangle. An empty list is invalid.
    static KorvaEngine::Rect IntersectMaskRects(VelmirList* masks, bool& valid);
};

void RegisterUIClippingClasses(VelmirImage* image);
} // namespace KorvaUI
