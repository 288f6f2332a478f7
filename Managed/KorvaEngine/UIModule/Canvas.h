// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The script canvas API of "KorvaEngine.UIModule.dll": Canvas (binding wrappers and the static
// `WillRenderCanvases` event the engine raises once per frame through SendWillRenderCanvases), CanvasGroup,
// CanvasRenderer, RectTransformUtility (pixel adjustments, the rectangle test, screen points on rectangles and the
// mirrored and swapped layouts) and UISystemProfilerApi. Instance bindings raise NullReferenceException
// on a destroyed object. Main thread, like the script code and the engine call that reach them.
#pragma once

#include <cstdint>

#include "Managed/KorvaEngine/CoreModule/Behaviour.h"
#include "Managed/KorvaEngine/CoreModule/Camera.h"
#include "Managed/KorvaEngine/CoreModule/Color.h"
#include "Managed/KorvaEngine/CoreModule/Component.h"
#include "Managed/KorvaEngine/CoreModule/Mesh.h"
#include "Managed/KorvaEngine/CoreModule/Object.h"
#include "Managed/KorvaEngine/CoreModule/Ray.h"
#include "Managed/KorvaEngine/CoreModule/Rect.h"
#include "Managed/KorvaEngine/CoreModule/Rendering.h"
#include "Managed/KorvaEngine/CoreModule/Transform.h"
#include "Managed/KorvaEngine/CoreModule/Vector2.h"
#include "Managed/KorvaEngine/CoreModule/Vector3.h"

struct VelmirArray;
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
    Camera* get_worldCamera();
    static Material* GetDefaultCanvasMaterial();
    static Material* GetETC1SupportedCanvasMaterial();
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
    bool AcceptsRaycast(Vector2 /*screenPoint*/, Object* /*eventCamera*/) { return get_blocksRaycasts(); }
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
    void SetMaterial(Material* material, int32_t index);
    /// Material count = max(1, count); `material` at index 0; then the texture.
    void SetMaterialAndTexture(Material* material, Texture* texture);
    void SetPopMaterial(Material* material, int32_t index);
    void SetTexture(Texture* texture);
    void SetAlphaTexture(Texture* texture);
    void SetMesh(Mesh* mesh);
    void Clear();

    // The native vertex-stream conversions over script lists (List<UIVertex>, List<Vector3>, List<Color32>,
    // List<Vector2>, List<Vector4>, List<int>). A null list raises ArgumentNullException naming it.
    /// Each component list becomes as long as the record list and holds the records' attribute; then the index
    /// list becomes 0..n-1 for the n records.
    static void SplitUIVertexStreams(VelmirObject* vertices, VelmirObject* positions, VelmirObject* colors, VelmirObject* uv0,
                                     VelmirObject* uv1, VelmirObject* uv2, VelmirObject* uv3, VelmirObject* normals,
                                     VelmirObject* tangents, VelmirObject* indices);
    /// The component lists only, as SplitUIVertexStreams.
    static void SplitUIVertexStreamsOnly(VelmirObject* vertices, VelmirObject* positions, VelmirObject* colors, VelmirObject* uv0,
                                         VelmirObject* uv1, VelmirObject* uv2, VelmirObject* uv3, VelmirObject* normals,
                                         VelmirObject* tangents);
    /// The index list only, as SplitUIVertexStreams (the native index split).
    static void SplitIndicesStreamsInternal(VelmirObject* vertices, VelmirObject* indices);
    /// The record list becomes one record per index, built from the component lists at that index; an index
    /// outside a component list raises ArgumentException and leaves the record list unchanged.
    static void CreateUIVertexStream(VelmirObject* vertices, VelmirObject* positions, VelmirObject* colors, VelmirObject* uv0,
                                     VelmirObject* uv1, VelmirObject* uv2, VelmirObject* uv3, VelmirObject* normals,
                                     VelmirObject* tangents, VelmirObject* indices);
};
static_assert(sizeof(CanvasRenderer) == sizeof(Object));

// Static helpers over rect transforms and canvases; null objects pass to the natives as null. A camera counts as
// absent when it is null or destroyed.
struct RectTransformUtility
{
    // Four corners of scratch space, made by the static constructor.
    static VelmirArray* cornerScratch;
    static void StaticConstructor();

    static Vector2 PixelAdjustPoint(Vector2 point, Transform* elementTransform, Canvas* canvas);
    static Rect PixelAdjustRect(RectTransform* rectTransform, Canvas* canvas);
    static bool PointInRectangle(Vector2 screenPoint, RectTransform* rect, Camera* camera);
    static bool ContainsScreenPoint(RectTransform* rect, Vector2 screenPoint, Camera* camera)
    {
        return PointInRectangle(screenPoint, rect, camera);
    }
    /// The camera's ray through the screen point; without a camera the ray from (x, y, -100) along +z.
    static Ray ScreenPointToRay(Camera* camera, Vector2 screenPoint);
    /// Where the screen point's ray meets the rect transform's plane (through its world position, facing its
    /// rotation × (0, 0, -1)); false, with (0, 0, 0), when it misses. A null rect transform raises
    /// NullReferenceException once the ray is made.
    static bool ScreenPointToWorldOnRect(RectTransform* rect, Vector2 screenPoint, Camera* camera, Vector3& worldPoint);
    /// The hit of ScreenPointToWorldOnRect in the rect transform's local x and y; false, with (0, 0), on a miss.
    static bool ScreenPointToLocalPointInRectangle(RectTransform* rect, Vector2 screenPoint, Camera* camera, Vector2& localPoint);
    /// Mirrors the layout on `axis` (0 horizontal, 1 vertical): the pivot, and unless `keepPositioning` also the
    /// anchored position and the anchors; with `recursive` first every rect-transform child (positions mirrored).
    /// Null does nothing; an axis other than 0 or 1 raises IndexOutOfRangeException.
    static void MirrorLayoutOnAxis(RectTransform* rect, int32_t axis, bool keepPositioning, bool recursive);
    /// Swaps x and y of the pivot and the size delta, and unless `keepPositioning` of the anchored position and
    /// the anchors; with `recursive` first every rect-transform child (positions swapped). Null does nothing.
    static void SwapLayoutAxes(RectTransform* rect, bool keepPositioning, bool recursive);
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
