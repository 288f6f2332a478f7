// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The script canvas API of "KorvaEngine.UIModule.dll": Canvas (binding wrappers and the static
// `WillRenderCanvases` event the engine raises once per frame through SendWillRenderCanvases), CanvasGroup,
// CanvasRenderer (the non-stream members), RectTransformUtility (the
// pixel adjustments and the rectangle test) and UISystemProfilerApi. Instance bindings raise NullReferenceException
// on a destroyed object. Main thread, like the script code and the engine call that reach them.
#pragma once

#include <cstdint>

#include "Managed/KorvaEngine/CoreModule/Behaviour.h"
#include "Managed/KorvaEngine/CoreModule/Component.h"
#include "Managed/KorvaEngine/CoreModule/Object.h"
#include "Managed/KorvaEngine/CoreModule/Color.h"
#include "Managed/KorvaEngine/CoreModule/Rect.h"
#include "Managed/KorvaEngine/CoreModule/Transform.h"
#include "Managed/KorvaEngine/CoreModule/Vector2.h"

struct VelmirDelegate;
struct VelmirString;

namespace KorvaEngine
{
struct Canvas : Behaviour
{
    // The subscribers of `WillRenderCanvases`; null when nobody subscribed.
    static VelmirDelegate* willRenderCanvases;

    /// Combines / removes a handler with a compare-and-swap loop; a result that is not a handler of the event's
    /// type raises InvalidCastException and leaves the list unchanged.
    static void add_willRenderCanvases(VelmirDelegate* value);
    static void remove_willRenderCanvases(VelmirDelegate* value);
    /// The engine's once-per-frame call: runs every subscriber in subscription order; an exception goes on to
    /// the engine, which logs it.
    static void SendWillRenderCanvases();
    static void RunWillRenderCanvases() { SendWillRenderCanvases(); }

    int32_t get_renderMode();
    bool get_isRootCanvas();
    float get_scaleFactor();
    void set_scaleFactor(float value);
    float get_referencePixelsPerUnit();
    void set_referencePixelsPerUnit(float value);
    bool get_pixelPerfect();
    int32_t get_renderOrder();
    bool get_overrideSorting();
    void set_overrideSorting(bool value);
    int32_t get_sortingOrder();
    void set_sortingOrder(int32_t value);
    int32_t get_targetDisplay();
    int32_t get_sortingLayerID();
    void set_sortingLayerID(int32_t value);
    Canvas* get_rootCanvas();
    Object* get_worldCamera();
    static Object* GetDefaultCanvasMaterial();
    static Object* GetETC1SupportedCanvasMaterial();
};
static_assert(sizeof(Canvas) == sizeof(Object));

struct CanvasGroup : Behaviour
{
    float get_alpha();
    void set_alpha(float value);
    bool get_interactable();
    bool get_blocksRaycasts();
    bool get_ignoreParentGroups();
    /// The raycast filter: the group blocks raycasts; neither argument is used.
    bool AcceptsRaycast(Vector2 screenPoint, Object* eventCamera) { return get_blocksRaycasts(); }
};
static_assert(sizeof(CanvasGroup) == sizeof(Object));

struct CanvasRenderer : Component
{
    void set_hasPopInstruction(bool value);
    int32_t get_materialCount();
    void set_materialCount(int32_t value);
    void set_popMaterialCount(int32_t value);
    int32_t get_absoluteDepth();
    bool get_hasMoved();
    bool get_cull();
    void set_cull(bool value);
    void SetColor(Color color);
    Color GetColor();
    void EnableRectClipping(Rect rect);
    void DisableRectClipping();
    void SetMaterial(Object* material, int32_t index);
    /// Material count = max(1, count); `material` at index 0; then the texture.
    void SetMaterialAndTexture(Object* material, Object* texture);
    void SetPopMaterial(Object* material, int32_t index);
    void SetTexture(Object* texture);
    void SetAlphaTexture(Object* texture);
    void SetMesh(Object* mesh);
    void Clear();

    // The native vertex-stream conversions over script lists (List<UIVertex>, List<Vector3>, List<Color32>,
    // List<Vector2>, List<Vector4>, List<int>). A null list raises ArgumentNullException naming it.
    /// Each component list becomes as long as the record list and holds the records' attribute.
    static void SplitUIVertexStreams(VelmirObject* vertices, VelmirObject* positions, VelmirObject* colors, VelmirObject* uv0,
                                     VelmirObject* uv1, VelmirObject* uv2, VelmirObject* uv3, VelmirObject* normals,
                                     VelmirObject* tangents);
    /// The index list becomes 0..n-1 for the n records.
    static void SplitIndicesStreams(VelmirObject* vertices, VelmirObject* indices);
    /// The record list becomes one record per index, built from the component lists at that index; an index
    /// outside a component list raises ArgumentException and leaves the record list unchanged.
    static void CreateUIVertexStream(VelmirObject* vertices, VelmirObject* positions, VelmirObject* colors, VelmirObject* uv0,
                                     VelmirObject* uv1, VelmirObject* uv2, VelmirObject* uv3, VelmirObject* normals,
                                     VelmirObject* tangents, VelmirObject* indices);
};
static_assert(sizeof(CanvasRenderer) == sizeof(Object));

// Static helpers over rect transforms and canvases; null objects pass to the natives as null.
struct RectTransformUtility
{
    static Vector2 PixelAdjustPoint(Vector2 point, Transform* elementTransform, Canvas* canvas);
    static Rect PixelAdjustRect(RectTransform* rectTransform, Canvas* canvas);
    static bool PointInRectangle(Vector2 screenPoint, RectTransform* rect, Object* camera);
    static bool RectangleContainsScreenPoint(RectTransform* rect, Vector2 screenPoint, Object* camera)
    {
        return PointInRectangle(screenPoint, rect, camera);
    }
    static Vector2 Transposed(Vector2 input) { return Vector2{input.y, input.x}; }
};

struct UISystemProfilerApi
{
    // The kind of a sample (32-bit); the engine only passes it on.
    enum SampleType : int32_t
    {
    };
    static void BeginSample(SampleType type);
    static void EndSample(SampleType type);
    static void AddMarker(VelmirString* name, Object* obj);
};
} // namespace KorvaEngine
