// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The script face of what draws and lights a scene: KorvaEngine.Renderer (the renderer component's switch and its
// sorting; KorvaEngine.MeshRenderer and KorvaEngine.MeshFilter add nothing), KorvaEngine.SortingLayer (a sorting layer's place in
// the draw order), KorvaEngine.Light (its shadows, render mode and intensity) and KorvaEngine.QualitySettings (the current
// quality level's shadow distance and vertical sync count). Each member is the binding of the same name; instance members raise
// NullReferenceException on a destroyed object through their natives. Main thread.
#pragma once

#include <cstdint>

#include "Managed/KorvaEngine/CoreModule/Behaviour.h"

namespace KorvaEngine
{
// KorvaEngine.LightShadows: no shadows, hard shadows, soft shadows.
enum class LightShadows : int32_t
{
    None = 0,
    Hard = 1,
    Soft = 2,
};

// KorvaEngine.LightRenderMode: chosen by the engine, always per pixel, always per vertex.
enum class LightRenderMode : int32_t
{
    Auto = 0,
    ForcePixel = 1,
    ForceVertex = 2,
};

struct Renderer : Component
{
    bool get_enabled();
    void set_enabled(bool value);
    /// The unique ID of the renderer's sorting layer.
    int32_t get_sortingLayerID();
    /// The renderer's order within its sorting layer.
    int32_t get_sortingOrder();
};
static_assert(sizeof(Renderer) == sizeof(Object));

// Engine object classes the engine's class table names so that a build keeps them; their marker methods do
// nothing and they add no field.
struct MeshFilter : Component
{
    void DontStripMeshFilter() {}
};
static_assert(sizeof(MeshFilter) == sizeof(Object));

struct MeshRenderer : Renderer
{
    void DontStripMeshRenderer() {}
};
static_assert(sizeof(MeshRenderer) == sizeof(Object));

class SortingLayer
{
public:
    /// The draw-order value of the sorting layer with unique ID `id`.
    static int32_t GetLayerValueFromID(int32_t id);
};

struct Light : Behaviour
{
    void set_shadows(LightShadows value);
    void set_renderMode(LightRenderMode value);
    void set_intensity(float value);
};
static_assert(sizeof(Light) == sizeof(Object));

class QualitySettings
{
public:
    /// The active colour space: 0 gamma, 1 linear.
    static int32_t get_activeColorSpace();
    /// Casters beyond the distance cast no shadow; a negative distance is stored as 0.
    static void set_shadowDistance(float value);
    static void set_vSyncCount(int32_t value);
};
} // namespace KorvaEngine
