// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The loader of "KorvaEngine.UIModule.dll".
#include "Managed/KorvaEngine/UIModule/UIModule.h"

#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/CoreModuleRegistration.h"
#include "Managed/KorvaEngine/UIModule/Canvas.h"
#include "Platform/Velmir/BaseLibrary/VelmirDelegate.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirRuntime.h"
#include "Platform/Velmir/VelmirString.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Thread.h"

namespace KorvaEngine
{
namespace
{
UIModuleClasses s_UIModuleClasses;

void RegisterUICanvas(UIModuleClasses& u, const CoreModuleClasses& c)
{
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    const VelmirType* boolType = VelmirCorlibType(kVelmirCorlibBoolean);
    const VelmirType* int32Type = VelmirCorlibType(kVelmirCorlibInt32);
    const VelmirType* floatType = VelmirCorlibType(kVelmirCorlibSingle);
    const VelmirType* canvasType = VelmirClassGetType(u.canvas);
    u.willRenderCanvasesHandler = VelmirDelegateTypeRegister(u.image,
                                                             {.nameSpace = "KorvaEngine",
                                                              .name = "WillRenderCanvasesHandler",
                                                              .declaringClass = u.canvas,
                                                              .flags = kVelmirTypeAttributePublic | kVelmirTypeAttributeSealed},
                                                             voidType, {});
    const VelmirType* handlerType = VelmirClassGetType(u.willRenderCanvasesHandler);
    VelmirClassBuilder(u.canvas)
        .StaticField("willRenderCanvases", handlerType, &Canvas::willRenderCanvases, kVelmirFieldAttributePrivate)
        .Method<&Canvas::add_willRenderCanvases>("add_willRenderCanvases", voidType, {{handlerType, "value"}}, kCoreSpecialMethod)
        .Method<&Canvas::remove_willRenderCanvases>("remove_willRenderCanvases", voidType, {{handlerType, "value"}},
                                                    kCoreSpecialMethod)
        .Method<&Canvas::SendWillRenderCanvases>("SendWillRenderCanvases", voidType, {})
        .Method<&Canvas::RunWillRenderCanvases>("RunWillRenderCanvases", voidType, {})
        .Method<&Canvas::get_renderMode>("get_renderMode", int32Type, {}, kCoreSpecialMethod)
        .Method<&Canvas::get_isRootCanvas>("get_isRootCanvas", boolType, {}, kCoreSpecialMethod)
        .Method<&Canvas::get_scaleFactor>("get_scaleFactor", floatType, {}, kCoreSpecialMethod)
        .Method<&Canvas::set_scaleFactor>("set_scaleFactor", voidType, {{floatType, "value"}}, kCoreSpecialMethod)
        .Method<&Canvas::get_referencePixelsPerUnit>("get_referencePixelsPerUnit", floatType, {}, kCoreSpecialMethod)
        .Method<&Canvas::set_referencePixelsPerUnit>("set_referencePixelsPerUnit", voidType, {{floatType, "value"}},
                                                     kCoreSpecialMethod)
        .Method<&Canvas::get_pixelPerfect>("get_pixelPerfect", boolType, {}, kCoreSpecialMethod)
        .Method<&Canvas::get_renderOrder>("get_renderOrder", int32Type, {}, kCoreSpecialMethod)
        .Method<&Canvas::get_overrideSorting>("get_overrideSorting", boolType, {}, kCoreSpecialMethod)
        .Method<&Canvas::set_overrideSorting>("set_overrideSorting", voidType, {{boolType, "value"}}, kCoreSpecialMethod)
        .Method<&Canvas::get_sortingOrder>("get_sortingOrder", int32Type, {}, kCoreSpecialMethod)
        .Method<&Canvas::set_sortingOrder>("set_sortingOrder", voidType, {{int32Type, "value"}}, kCoreSpecialMethod)
        .Method<&Canvas::get_targetDisplay>("get_targetDisplay", int32Type, {}, kCoreSpecialMethod)
        .Method<&Canvas::get_sortingLayerID>("get_sortingLayerID", int32Type, {}, kCoreSpecialMethod)
        .Method<&Canvas::set_sortingLayerID>("set_sortingLayerID", voidType, {{int32Type, "value"}}, kCoreSpecialMethod)
        .Method<&Canvas::get_rootCanvas>("get_rootCanvas", canvasType, {}, kCoreSpecialMethod)
        .Method<&Canvas::get_worldCamera>("get_worldCamera", VelmirClassGetType(c.camera), {}, kCoreSpecialMethod)
        .Method<&Canvas::GetDefaultCanvasMaterial>("GetDefaultCanvasMaterial", VelmirClassGetType(c.material), {})
        .Method<&Canvas::GetETC1SupportedCanvasMaterial>("GetETC1SupportedCanvasMaterial", VelmirClassGetType(c.material), {})
        .Property("renderMode", "get_renderMode", nullptr)
        .Property("isRootCanvas", "get_isRootCanvas", nullptr)
        .Property("scaleFactor", "get_scaleFactor", "set_scaleFactor")
        .Property("referencePixelsPerUnit", "get_referencePixelsPerUnit", "set_referencePixelsPerUnit")
        .Property("pixelPerfect", "get_pixelPerfect", nullptr)
        .Property("renderOrder", "get_renderOrder", nullptr)
        .Property("overrideSorting", "get_overrideSorting", "set_overrideSorting")
        .Property("sortingOrder", "get_sortingOrder", "set_sortingOrder")
        .Property("targetDisplay", "get_targetDisplay", nullptr)
        .Property("sortingLayerID", "get_sortingLayerID", "set_sortingLayerID")
        .Property("rootCanvas", "get_rootCanvas", nullptr)
        .Property("worldCamera", "get_worldCamera", nullptr);
}

void RegisterUICanvasGroup(UIModuleClasses& u, const CoreModuleClasses& c)
{
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    const VelmirType* boolType = VelmirCorlibType(kVelmirCorlibBoolean);
    const VelmirType* floatType = VelmirCorlibType(kVelmirCorlibSingle);
    VelmirClassBuilder(u.canvasGroup)
        .Method<&CanvasGroup::get_alpha>("get_alpha", floatType, {}, kCoreSpecialMethod)
        .Method<&CanvasGroup::set_alpha>("set_alpha", voidType, {{floatType, "value"}}, kCoreSpecialMethod)
        .Method<&CanvasGroup::get_interactable>("get_interactable", boolType, {}, kCoreSpecialMethod)
        .Method<&CanvasGroup::get_blocksRaycasts>("get_blocksRaycasts", boolType, {}, kCoreSpecialMethod)
        .Method<&CanvasGroup::get_ignoreParentGroups>("get_ignoreParentGroups", boolType, {}, kCoreSpecialMethod)
        .Method<&CanvasGroup::AcceptsRaycast>(
            "AcceptsRaycast", boolType, {{VelmirClassGetType(c.vector2), "sp"}, {VelmirClassGetType(c.object), "eventCamera"}})
        .Property("alpha", "get_alpha", "set_alpha")
        .Property("interactable", "get_interactable", nullptr)
        .Property("blocksRaycasts", "get_blocksRaycasts", nullptr)
        .Property("ignoreParentGroups", "get_ignoreParentGroups", nullptr);
}

void RegisterUICanvasRenderer(UIModuleClasses& u, const CoreModuleClasses& c)
{
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    const VelmirType* boolType = VelmirCorlibType(kVelmirCorlibBoolean);
    const VelmirType* int32Type = VelmirCorlibType(kVelmirCorlibInt32);
    const VelmirType* materialType = VelmirClassGetType(c.material);
    const VelmirType* textureType = VelmirClassGetType(c.texture);
    const VelmirType* colorType = VelmirClassGetType(c.color);
    using R = CanvasRenderer;
    VelmirClassBuilder(u.canvasRenderer)
        .Method<&R::set_hasPopInstruction>("set_hasPopInstruction", voidType, {{boolType, "value"}}, kCoreSpecialMethod)
        .Method<&R::get_materialCount>("get_materialCount", int32Type, {}, kCoreSpecialMethod)
        .Method<&R::set_materialCount>("set_materialCount", voidType, {{int32Type, "value"}}, kCoreSpecialMethod)
        .Method<&R::set_popMaterialCount>("set_popMaterialCount", voidType, {{int32Type, "value"}}, kCoreSpecialMethod)
        .Method<&R::get_absoluteDepth>("get_absoluteDepth", int32Type, {}, kCoreSpecialMethod)
        .Method<&R::get_hasMoved>("get_hasMoved", boolType, {}, kCoreSpecialMethod)
        .Method<&R::get_cull>("get_cull", boolType, {}, kCoreSpecialMethod)
        .Method<&R::set_cull>("set_cull", voidType, {{boolType, "value"}}, kCoreSpecialMethod)
        .Method<&R::SetColor>("SetColor", voidType, {{colorType, "color"}})
        .Method<&R::GetColor>("GetColor", colorType, {})
        .Method<&R::EnableRectClipping>("EnableRectClipping", voidType, {{VelmirClassGetType(c.rect), "rect"}})
        .Method<&R::DisableRectClipping>("DisableRectClipping", voidType, {})
        .Method<&R::SetMaterial>("SetMaterial", voidType, {{materialType, "material"}, {int32Type, "index"}})
        .Method<&R::SetMaterialAndTexture>("SetMaterial", voidType, {{materialType, "material"}, {textureType, "texture"}})
        .Method<&R::SetPopMaterial>("SetPopMaterial", voidType, {{materialType, "material"}, {int32Type, "index"}})
        .Method<&R::SetTexture>("SetTexture", voidType, {{textureType, "texture"}})
        .Method<&R::SetAlphaTexture>("SetAlphaTexture", voidType, {{textureType, "texture"}})
        .Method<&R::SetMesh>("SetMesh", voidType, {{VelmirClassGetType(c.mesh), "mesh"}})
        .Method<&R::Clear>("Clear", voidType, {})
        .Property("hasPopInstruction", nullptr, "set_hasPopInstruction")
        .Property("materialCount", "get_materialCount", "set_materialCount")
        .Property("popMaterialCount", nullptr, "set_popMaterialCount")
        .Property("absoluteDepth", "get_absoluteDepth", nullptr)
        .Property("hasMoved", "get_hasMoved", nullptr)
        .Property("cull", "get_cull", "set_cull");
}

void RegisterUIRectTransformUtility(UIModuleClasses& u, const CoreModuleClasses& c)
{
    const VelmirType* boolType = VelmirCorlibType(kVelmirCorlibBoolean);
    const VelmirType* v2 = VelmirClassGetType(c.vector2);
    const VelmirType* rectTransformType = VelmirClassGetType(c.rectTransform);
    const VelmirType* canvasType = VelmirClassGetType(u.canvas);
    const VelmirType* cameraType = VelmirClassGetType(c.camera);
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    const VelmirType* int32Type = VelmirCorlibType(kVelmirCorlibInt32);
    const VelmirType* v2ByRef = VelmirClassGetByRefType(c.vector2);
    const VelmirType* v3ByRef = VelmirClassGetByRefType(c.vector3);
    using U = RectTransformUtility;
    u.rectTransformUtility = VelmirImageAddClass(u.image, {.nameSpace = "KorvaEngine",
                                                           .name = "RectTransformUtility",
                                                           .flags = kVelmirTypeAttributePublic | kVelmirTypeAttributeSealed});
    VelmirClassBuilder(u.rectTransformUtility)
        .Method<&U::PixelAdjustPoint>(
            "PixelAdjustPoint", v2,
            {{v2, "point"}, {VelmirClassGetType(c.transform), "elementTransform"}, {canvasType, "canvas"}})
        .Method<&U::PixelAdjustRect>("PixelAdjustRect", VelmirClassGetType(c.rect),
                                     {{rectTransformType, "rectTransform"}, {canvasType, "canvas"}})
        .Method<&U::PointInRectangle>("PointInRectangle", boolType,
                                      {{v2, "screenPoint"}, {rectTransformType, "rect"}, {cameraType, "cam"}})
        .Method<&U::ContainsScreenPoint>("ContainsScreenPoint", boolType,
                                         {{rectTransformType, "rect"}, {v2, "screenPoint"}, {cameraType, "cam"}})
        .Method<&U::ScreenPointToRay>("ScreenPointToRay", VelmirClassGetType(c.ray), {{cameraType, "cam"}, {v2, "screenPos"}})
        .Method<&U::ScreenPointToWorldOnRect>(
            "ScreenPointToWorldOnRect", boolType,
            {{rectTransformType, "rect"}, {v2, "screenPoint"}, {cameraType, "cam"}, {v3ByRef, "worldPoint"}})
        .Method<&U::ScreenPointToLocalPointInRectangle>(
            "ScreenPointToLocalPointInRectangle", boolType,
            {{rectTransformType, "rect"}, {v2, "screenPoint"}, {cameraType, "cam"}, {v2ByRef, "localPoint"}})
        .Method<&U::MirrorLayoutOnAxis>(
            "MirrorLayoutOnAxis", voidType,
            {{rectTransformType, "rect"}, {int32Type, "axis"}, {boolType, "keepPositioning"}, {boolType, "recursive"}})
        .Method<&U::SwapLayoutAxes>("SwapLayoutAxes", voidType,
                                    {{rectTransformType, "rect"}, {boolType, "keepPositioning"}, {boolType, "recursive"}})
        .Method<&U::Transposed>("Transposed", v2, {{v2, "input"}})
        .StaticField("cornerScratch", VelmirClassGetType(VelmirArrayClassGet(c.vector3, 1)), &U::cornerScratch,
                     kVelmirFieldAttributePrivate);
    RectTransformUtility::StaticConstructor();
}

void RegisterUIProfilerApi(UIModuleClasses& u, const CoreModuleClasses& c)
{
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    u.uiSystemProfilerApi = VelmirImageAddClass(u.image, {.nameSpace = "KorvaEngine",
                                                          .name = "UISystemProfilerApi",
                                                          .flags = kVelmirTypeAttributePublic | kVelmirTypeAttributeSealed});
    u.sampleType = VelmirImageAddClass(u.image, {.nameSpace = "KorvaEngine",
                                                 .name = "SampleType",
                                                 .kind = kVelmirClassKindEnum,
                                                 .declaringClass = u.uiSystemProfilerApi});
    const VelmirType* sampleType = VelmirClassGetType(u.sampleType);
    VelmirClassBuilder(u.uiSystemProfilerApi)
        .Method<&UISystemProfilerApi::BeginSample>("BeginSample", voidType, {{sampleType, "type"}})
        .Method<&UISystemProfilerApi::EndSample>("EndSample", voidType, {{sampleType, "type"}})
        .Method<&UISystemProfilerApi::AddMarker>(
            "AddMarker", voidType, {{VelmirCorlibType(kVelmirCorlibString), "name"}, {VelmirClassGetType(c.object), "obj"}});
}

void LoadUIModule(VelmirImage* image)
{
    s_UIModuleClasses = UIModuleClasses{};
    UIModuleClasses& u = s_UIModuleClasses;
    u.image = image;
    VelmirDomainAssemblyOpen(VelmirDomainGet(), kCoreModuleAssembly);
    const CoreModuleClasses& c = GetCoreModuleClasses();
    u.canvas =
        VelmirImageAddClass(image, {.nameSpace = "KorvaEngine", .name = "Canvas", .parent = c.behaviour, .size = sizeof(Canvas)});
    u.canvasGroup = VelmirImageAddClass(
        image, {.nameSpace = "KorvaEngine", .name = "CanvasGroup", .parent = c.behaviour, .size = sizeof(CanvasGroup)});
    u.canvasRenderer = VelmirImageAddClass(
        image, {.nameSpace = "KorvaEngine", .name = "CanvasRenderer", .parent = c.component, .size = sizeof(CanvasRenderer)});
    RegisterUICanvas(u, c);
    RegisterUICanvasGroup(u, c);
    RegisterUICanvasRenderer(u, c);
    RegisterUIRectTransformUtility(u, c);
    RegisterUIProfilerApi(u, c);
}
} // namespace

void RegisterUIModuleAssembly()
{
    RegisterModuleAssemblyOnce(kUIModuleAssembly, &LoadUIModule);
}

const UIModuleClasses& GetUIModuleClasses()
{
    return s_UIModuleClasses;
}
} // namespace KorvaEngine
