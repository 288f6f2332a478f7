// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/UI/UIBindings.h"

#include <cstdint>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Textures/Texture.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Scripting/ScriptingBindingConventions.h"
#include "Runtime/Scripting/ScriptingBindings.h"
#include "Runtime/Scripting/ScriptingWrapper.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/UI/Canvas/Canvas.h"
#include "Runtime/UI/CanvasGroup/CanvasGroup.h"
#include "Runtime/UI/CanvasRenderer/CanvasRenderer.h"
#include "Runtime/UI/CanvasRenderer/UIVertexStreams.h"
#include "Runtime/UI/RectTransformUtility/RectTransformUtility.h"

namespace
{
// An engine-object argument of class T, or null (also for an object of another class).
template <typename T> T* UIBindingArgument(ScriptingObjectPtr argument)
{
    // The class test guards the static_cast, and the null test must come before it because Is is
    // called on the object. A mesh handed to SetMaterial, for example, arrives there as null, and
    // no exception is raised here.
    Object* object = ScriptingGetObjectArgument(argument);
    return object != nullptr && object->Is<T>() ? static_cast<T*>(object) : nullptr;
}

// Turns a native result into a script reference. A null object becomes a null reference without
// reaching the wrapper call, so getters can pass on optional results directly.
ScriptingObjectPtr UIBindingWrapper(Object* object)
{
    return object != nullptr ? GetOrCreateScriptingWrapper(object) : nullptr;
}

// Canvas.
UI::Canvas& CanvasSelf(ScriptingObjectPtr self)
{
    // Shared entry for the instance bindings of Canvas. It yields a reference, so callers chain
    // straight onto it; a bad self raises before the native method is reached.
    return ScriptingGetSelf<UI::Canvas>(self);
}
// The mode crosses to script as a plain 32-bit integer, so both sides have to agree on its
// numbers.
int32_t Canvas_get_renderMode(ScriptingObjectPtr self)
{
    return CanvasSelf(self).GetRenderMode();
}
bool Canvas_get_isRootCanvas(ScriptingObjectPtr self)
{
    return CanvasSelf(self).IsRootCanvas();
}
float Canvas_get_scaleFactor(ScriptingObjectPtr self)
{
    return CanvasSelf(self).GetScaleFactor();
}
// The value is handed on as it comes, with no range check at this level; zero, negative or NaN
// input is left to the canvas.
void Canvas_set_scaleFactor(ScriptingObjectPtr self, float value)
{
    CanvasSelf(self).SetScaleFactor(value);
}
float Canvas_get_referencePixelsPerUnit(ScriptingObjectPtr self)
{
    return CanvasSelf(self).GetReferencePixelsPerUnit();
}
// Like the scale factor, this value is forwarded unchecked.
void Canvas_set_referencePixelsPerUnit(ScriptingObjectPtr self, float value)
{
    CanvasSelf(self).SetReferencePixelsPerUnit(value);
}
// Read-only for script: the binding table has no setter for this property.
bool Canvas_get_pixelPerfect(ScriptingObjectPtr self)
{
    return CanvasSelf(self).GetPixelPerfect();
}
int32_t Canvas_get_renderOrder(ScriptingObjectPtr self)
{
    return CanvasSelf(self).GetRenderOrder();
}
bool Canvas_get_overrideSorting(ScriptingObjectPtr self)
{
    return CanvasSelf(self).GetOverrideSorting();
}
void Canvas_set_overrideSorting(ScriptingObjectPtr self, bool value)
{
    CanvasSelf(self).SetOverrideSorting(value);
}
// Widens the result to the 32-bit integer that script expects, so negative orders keep their sign.
int32_t Canvas_get_sortingOrder(ScriptingObjectPtr self)
{
    return CanvasSelf(self).GetSortingOrder();
}
// Worked values: 32767 stays 32767, 40000 becomes -25536, 65535 becomes -1 and 70000 becomes 4464
// (70000 - 65536). A script that sets a large order can therefore end up with a smaller or
// negative one.
void Canvas_set_sortingOrder(ScriptingObjectPtr self, int32_t value)
{
    // Sorting orders are stored in 16 bits: the value is cut, not clamped.
    CanvasSelf(self).SetSortingOrder(static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(value) & 0xFFFFu)));
}
int32_t Canvas_get_targetDisplay(ScriptingObjectPtr self)
{
    return CanvasSelf(self).GetTargetDisplay();
}
int32_t Canvas_get_sortingLayerID(ScriptingObjectPtr self)
{
    return CanvasSelf(self).GetSortingLayerID();
}
// Unlike the sorting order, the layer ID keeps all 32 bits; cutting it the same way would make it
// a different ID.
void Canvas_set_sortingLayerID(ScriptingObjectPtr self, int32_t value)
{
    CanvasSelf(self).SetSortingLayerID(value);
}
// The native canvas is converted to its script wrapper, since script code cannot hold the native
// pointer itself.
ScriptingObjectPtr Canvas_get_rootCanvas(ScriptingObjectPtr self)
{
    return UIBindingWrapper(CanvasSelf(self).GetRootCanvas());
}
// The camera is read from the root canvas and not from self, so a nested canvas reports the camera
// of the root it belongs to.
ScriptingObjectPtr Canvas_get_worldCamera(ScriptingObjectPtr self)
{
    return UIBindingWrapper(CanvasSelf(self).GetRootCanvas()->GetWorldCamera());
}
// A static binding: it takes no self, so there is no instance check, and a null material reaches
// script as a null reference.
ScriptingObjectPtr Canvas_GetDefaultCanvasMaterial()
{
    return UIBindingWrapper(UI::Canvas::GetDefaultCanvasMaterial());
}
ScriptingObjectPtr Canvas_GetETC1SupportedCanvasMaterial()
{
    return UIBindingWrapper(UI::Canvas::GetETC1SupportedCanvasMaterial());
}

// CanvasGroup.
UI::CanvasGroup& GroupSelf(ScriptingObjectPtr self)
{
    // The CanvasGroup counterpart of CanvasSelf, with the same rule that a bad self raises before
    // any member is touched.
    return ScriptingGetSelf<UI::CanvasGroup>(self);
}
float CanvasGroup_get_alpha(ScriptingObjectPtr self)
{
    return GroupSelf(self).GetAlpha();
}
// The alpha is passed on unclamped, so any limit to the range 0 to 1 has to come from the group
// itself.
void CanvasGroup_set_alpha(ScriptingObjectPtr self, float value)
{
    GroupSelf(self).SetAlpha(value);
}
// This flag and the two below have getters but no setters in the binding table, so script can only
// read them through it.
bool CanvasGroup_get_interactable(ScriptingObjectPtr self)
{
    return GroupSelf(self).GetInteractable();
}
bool CanvasGroup_get_blocksRaycasts(ScriptingObjectPtr self)
{
    return GroupSelf(self).GetBlocksRaycasts();
}
bool CanvasGroup_get_ignoreParentGroups(ScriptingObjectPtr self)
{
    return GroupSelf(self).GetIgnoreParentGroups();
}

// CanvasRenderer.
UI::CanvasRenderer& RendererSelf(ScriptingObjectPtr self)
{
    // The CanvasRenderer counterpart of CanvasSelf. The bindings that also take an engine object
    // call it first and keep the reference.
    return ScriptingGetSelf<UI::CanvasRenderer>(self);
}
// Write-only in the binding table; no getter for this flag is registered.
void CanvasRenderer_set_hasPopInstruction(ScriptingObjectPtr self, bool value)
{
    RendererSelf(self).SetHasPopInstruction(value);
}
int32_t CanvasRenderer_get_materialCount(ScriptingObjectPtr self)
{
    return RendererSelf(self).GetMaterialCount();
}
// The count arrives signed and is not checked here, so negative values reach the renderer
// unchanged.
void CanvasRenderer_set_materialCount(ScriptingObjectPtr self, int32_t count)
{
    RendererSelf(self).SetMaterialCount(count);
}
// Sets a count separate from materialCount; SetPopMaterial fills the slots that belong to it.
void CanvasRenderer_set_popMaterialCount(ScriptingObjectPtr self, int32_t count)
{
    RendererSelf(self).SetPopMaterialCount(count);
}
int32_t CanvasRenderer_get_absoluteDepth(ScriptingObjectPtr self)
{
    return RendererSelf(self).GetAbsoluteDepth();
}
bool CanvasRenderer_get_hasMoved(ScriptingObjectPtr self)
{
    return RendererSelf(self).HasMoved();
}
bool CanvasRenderer_get_cull(ScriptingObjectPtr self)
{
    return RendererSelf(self).GetCull();
}
void CanvasRenderer_set_cull(ScriptingObjectPtr self, bool value)
{
    RendererSelf(self).SetCull(value);
}
// Structs cross the script boundary by address in the _Injected bindings. The pointer is
// dereferenced without a test, so it has to refer to a valid color for the length of the call.
void CanvasRenderer_SetColor_Injected(ScriptingObjectPtr self, const ColorRGBAf* color)
{
    RendererSelf(self).SetColor(*color);
}
// The result goes out through the pointer instead of a return value, so the caller must supply the
// storage.
void CanvasRenderer_GetColor_Injected(ScriptingObjectPtr self, ColorRGBAf* color)
{
    *color = RendererSelf(self).GetColor();
}
// The rectangle is read through the pointer during the call. DisableRectClipping is the
// counterpart and needs no rectangle.
void CanvasRenderer_EnableRectClipping_Injected(ScriptingObjectPtr self, const Rectf* rect)
{
    RendererSelf(self).EnableRectClipping(*rect);
}
void CanvasRenderer_DisableRectClipping(ScriptingObjectPtr self)
{
    RendererSelf(self).DisableRectClipping();
}
void CanvasRenderer_SetMaterial(ScriptingObjectPtr self, ScriptingObjectPtr material, int32_t index)
{
    // The self is resolved before the material, so a null or destroyed renderer raises before the
    // other argument is looked at. The setters below keep this order.
    UI::CanvasRenderer& renderer = RendererSelf(self);
    renderer.SetMaterial(UIBindingArgument<Material>(material), index);
}
// Takes the same route as SetMaterial but addresses the pop materials, whose index is counted
// separately.
void CanvasRenderer_SetPopMaterial(ScriptingObjectPtr self, ScriptingObjectPtr material, int32_t index)
{
    UI::CanvasRenderer& renderer = RendererSelf(self);
    renderer.SetPopMaterial(UIBindingArgument<Material>(material), index);
}
void CanvasRenderer_SetTexture(ScriptingObjectPtr self, ScriptingObjectPtr texture)
{
    UI::CanvasRenderer& renderer = RendererSelf(self);
    // An argument that is not a texture is passed on as null, just like a missing one.
    renderer.SetTexture(UIBindingArgument<Texture>(texture));
}
void CanvasRenderer_SetAlphaTexture(ScriptingObjectPtr self, ScriptingObjectPtr texture)
{
    UI::CanvasRenderer& renderer = RendererSelf(self);
    // The alpha texture goes through its own setter, so it is independent of the main texture at
    // this level.
    renderer.SetAlphaTexture(UIBindingArgument<Texture>(texture));
}
void CanvasRenderer_SetMesh(ScriptingObjectPtr self, ScriptingObjectPtr mesh)
{
    UI::CanvasRenderer& renderer = RendererSelf(self);
    // A wrong or destroyed mesh reaches the renderer as null, so SetMesh has to accept null.
    renderer.SetMesh(UIBindingArgument<Mesh>(mesh));
}
void CanvasRenderer_Clear(ScriptingObjectPtr self)
{
    RendererSelf(self).Clear();
}

// RectTransformUtility: object arguments pass through as null when null or destroyed.
void RectTransformUtility_PixelAdjustPoint_Injected(const Vector2f* point, ScriptingObjectPtr element, ScriptingObjectPtr canvas,
                                                    Vector2f* result)
{
    *result = UI::PixelAdjustPoint(*point, UIBindingArgument<Transform>(element), UIBindingArgument<UI::Canvas>(canvas));
}
// Needs a real RectTransform: a plain Transform becomes null here, while PixelAdjustPoint above
// accepts one because it asks only for the base class.
void RectTransformUtility_PixelAdjustRect_Injected(ScriptingObjectPtr rectTransform, ScriptingObjectPtr canvas, Rectf* result)
{
    *result = UI::PixelAdjustRect(UIBindingArgument<UI::RectTransform>(rectTransform), UIBindingArgument<UI::Canvas>(canvas));
}
// Only the point crosses by address; the bool comes back directly. A null camera is a possible
// input and is handed on as null.
bool RectTransformUtility_PointInRectangle_Injected(const Vector2f* screenPoint, ScriptingObjectPtr rectTransform,
                                                    ScriptingObjectPtr camera)
{
    return UI::PointInRectangle(*screenPoint, UIBindingArgument<UI::RectTransform>(rectTransform),
                                UIBindingArgument<Camera>(camera));
}

// UISystemProfilerApi: this engine records no UI samples; the arguments are only converted.
void UISystemProfilerApi_BeginSample(int32_t) {}
void UISystemProfilerApi_EndSample(int32_t) {}
void UISystemProfilerApi_AddMarker(ScriptingStringPtr name, ScriptingObjectPtr object)
{
    // Both conversions still run on the arguments, but their results are dropped and no marker is
    // stored.
    ScriptingStringArgument text(name);
    text.ToCoreString();
    ScriptingGetObjectArgument(object);
}

// Adjacent string literals are joined, so "CanvasGroup::get_alpha" becomes
// "KorvaEngine.CanvasGroup::get_alpha"; the name must therefore be a literal. The cast erases the
// function's type, so the compiler cannot notice a signature that differs from the script
// declaration.
#define KORVA_UI_BINDING(name, function)                                                                                         \
    {                                                                                                                            \
        "KorvaEngine." name, reinterpret_cast<const void*>(&function)                                                            \
    }
// Each row ties a script method name to its native function, and a function without a row is not
// registered. The three vertex and index stream rows point directly at functions in the UI
// namespace, with no adapter here, so changing those signatures changes the script interface too.
const ScriptingBinding kUIBindings[] = {
    KORVA_UI_BINDING("Canvas::get_renderMode", Canvas_get_renderMode),
    KORVA_UI_BINDING("Canvas::get_isRootCanvas", Canvas_get_isRootCanvas),
    KORVA_UI_BINDING("Canvas::get_scaleFactor", Canvas_get_scaleFactor),
    KORVA_UI_BINDING("Canvas::set_scaleFactor", Canvas_set_scaleFactor),
    KORVA_UI_BINDING("Canvas::get_referencePixelsPerUnit", Canvas_get_referencePixelsPerUnit),
    KORVA_UI_BINDING("Canvas::set_referencePixelsPerUnit", Canvas_set_referencePixelsPerUnit),
    KORVA_UI_BINDING("Canvas::get_pixelPerfect", Canvas_get_pixelPerfect),
    KORVA_UI_BINDING("Canvas::get_renderOrder", Canvas_get_renderOrder),
    KORVA_UI_BINDING("Canvas::get_overrideSorting", Canvas_get_overrideSorting),
    KORVA_UI_BINDING("Canvas::set_overrideSorting", Canvas_set_overrideSorting),
    KORVA_UI_BINDING("Canvas::get_sortingOrder", Canvas_get_sortingOrder),
    KORVA_UI_BINDING("Canvas::set_sortingOrder", Canvas_set_sortingOrder),
    KORVA_UI_BINDING("Canvas::get_targetDisplay", Canvas_get_targetDisplay),
    KORVA_UI_BINDING("Canvas::get_sortingLayerID", Canvas_get_sortingLayerID),
    KORVA_UI_BINDING("Canvas::set_sortingLayerID", Canvas_set_sortingLayerID),
    KORVA_UI_BINDING("Canvas::get_rootCanvas", Canvas_get_rootCanvas),
    KORVA_UI_BINDING("Canvas::get_worldCamera", Canvas_get_worldCamera),
    KORVA_UI_BINDING("Canvas::GetDefaultCanvasMaterial", Canvas_GetDefaultCanvasMaterial),
    KORVA_UI_BINDING("Canvas::GetETC1SupportedCanvasMaterial", Canvas_GetETC1SupportedCanvasMaterial),
    KORVA_UI_BINDING("CanvasGroup::get_alpha", CanvasGroup_get_alpha),
    KORVA_UI_BINDING("CanvasGroup::set_alpha", CanvasGroup_set_alpha),
    KORVA_UI_BINDING("CanvasGroup::get_interactable", CanvasGroup_get_interactable),
    KORVA_UI_BINDING("CanvasGroup::get_blocksRaycasts", CanvasGroup_get_blocksRaycasts),
    KORVA_UI_BINDING("CanvasGroup::get_ignoreParentGroups", CanvasGroup_get_ignoreParentGroups),
    KORVA_UI_BINDING("CanvasRenderer::set_hasPopInstruction", CanvasRenderer_set_hasPopInstruction),
    KORVA_UI_BINDING("CanvasRenderer::get_materialCount", CanvasRenderer_get_materialCount),
    KORVA_UI_BINDING("CanvasRenderer::set_materialCount", CanvasRenderer_set_materialCount),
    KORVA_UI_BINDING("CanvasRenderer::set_popMaterialCount", CanvasRenderer_set_popMaterialCount),
    KORVA_UI_BINDING("CanvasRenderer::get_absoluteDepth", CanvasRenderer_get_absoluteDepth),
    KORVA_UI_BINDING("CanvasRenderer::get_hasMoved", CanvasRenderer_get_hasMoved),
    KORVA_UI_BINDING("CanvasRenderer::get_cull", CanvasRenderer_get_cull),
    KORVA_UI_BINDING("CanvasRenderer::set_cull", CanvasRenderer_set_cull),
    KORVA_UI_BINDING("CanvasRenderer::SetColor_Injected", CanvasRenderer_SetColor_Injected),
    KORVA_UI_BINDING("CanvasRenderer::GetColor_Injected", CanvasRenderer_GetColor_Injected),
    KORVA_UI_BINDING("CanvasRenderer::EnableRectClipping_Injected", CanvasRenderer_EnableRectClipping_Injected),
    KORVA_UI_BINDING("CanvasRenderer::DisableRectClipping", CanvasRenderer_DisableRectClipping),
    KORVA_UI_BINDING("CanvasRenderer::SetMaterial", CanvasRenderer_SetMaterial),
    KORVA_UI_BINDING("CanvasRenderer::SetPopMaterial", CanvasRenderer_SetPopMaterial),
    KORVA_UI_BINDING("CanvasRenderer::SetTexture", CanvasRenderer_SetTexture),
    KORVA_UI_BINDING("CanvasRenderer::SetAlphaTexture", CanvasRenderer_SetAlphaTexture),
    KORVA_UI_BINDING("CanvasRenderer::SetMesh", CanvasRenderer_SetMesh),
    KORVA_UI_BINDING("CanvasRenderer::Clear", CanvasRenderer_Clear),
    KORVA_UI_BINDING("CanvasRenderer::SplitUIVertexStreamsInternal", UI::SplitUIVertexStreams),
    KORVA_UI_BINDING("CanvasRenderer::SplitIndicesStreamsInternal", UI::SplitIndicesStreams),
    KORVA_UI_BINDING("CanvasRenderer::CreateUIVertexStreamInternal", UI::CreateUIVertexStream),
    KORVA_UI_BINDING("RectTransformUtility::PixelAdjustPoint_Injected", RectTransformUtility_PixelAdjustPoint_Injected),
    KORVA_UI_BINDING("RectTransformUtility::PixelAdjustRect_Injected", RectTransformUtility_PixelAdjustRect_Injected),
    KORVA_UI_BINDING("RectTransformUtility::PointInRectangle_Injected", RectTransformUtility_PointInRectangle_Injected),
    KORVA_UI_BINDING("UISystemProfilerApi::BeginSample", UISystemProfilerApi_BeginSample),
    KORVA_UI_BINDING("UISystemProfilerApi::EndSample", UISystemProfilerApi_EndSample),
    KORVA_UI_BINDING("UISystemProfilerApi::AddMarker", UISystemProfilerApi_AddMarker),
};
#undef KORVA_UI_BINDING
} // namespace

void RegisterUIBindings()
{
    // The array is passed without a count and has no end marker, so its length comes from its type
    // and a new row needs no other change.
    RegisterBindings(kUIBindings);
}
