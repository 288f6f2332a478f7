// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The classes of korva_render, registered from the engine's one class list.
#pragma once

/// Registers Renderer (25, abstract), Camera (20), Light (108), Flare (2241), FlareLayer (124) and RenderSettings (2240). Main
/// thread, before the type registry's numbering.
void RegisterRenderClasses();
