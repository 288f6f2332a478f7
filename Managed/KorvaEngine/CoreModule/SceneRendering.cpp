// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/KorvaEngine/CoreModule/SceneRendering.h"

#include "Managed/KorvaEngine/CoreModule/Binding.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/CoreModuleRegistration.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirRegistration.h"

namespace KorvaEngine
{
// Carries script calls on renderers, sorting layers, lights and quality settings to engine
// bindings, and describes those classes to the Velmir runtime. Each accessor keeps a
// function-local static Binding, built on its first call from a full signature string and reused
// afterwards; property values are not cached, so a read goes through the binding every time.
// Instance members pass `this` as a first argument that the signature string does not list, while
// static members pass only their own arguments. The registration function at the end stores the
// class handles in the shared CoreModuleClasses table and attaches the accessors to them by name.
bool Renderer::get_enabled()
{
    static Binding<bool(Renderer*)> s_Binding("KorvaEngine.Renderer::get_enabled()");
    return s_Binding(this);
}

void Renderer::set_enabled(bool value)
{
    static Binding<void(Renderer*, bool)> s_Binding("KorvaEngine.Renderer::set_enabled(System.Boolean)");
    s_Binding(this, value);
}

int32_t Renderer::get_sortingLayerID()
{
    static Binding<int32_t(Renderer*)> s_Binding("KorvaEngine.Renderer::get_sortingLayerID()");
    return s_Binding(this);
}

int32_t Renderer::get_sortingOrder()
{
    static Binding<int32_t(Renderer*)> s_Binding("KorvaEngine.Renderer::get_sortingOrder()");
    return s_Binding(this);
}

// Static, so the binding receives the ID alone. The ID is what Renderer::get_sortingLayerID
// returns; comparing draw order takes the value from here, not the ID itself.
int32_t SortingLayer::GetLayerValueFromID(int32_t id)
{
    static Binding<int32_t(int32_t)> s_Binding("KorvaEngine.SortingLayer::GetLayerValueFromID(System.Int32)");
    return s_Binding(id);
}

void Light::set_shadows(LightShadows value)
{
    // The string names the enum, while the C++ signature takes its underlying int32_t. The two
    // describe one parameter and have to change together.
    static Binding<void(Light*, int32_t)> s_Binding("KorvaEngine.Light::set_shadows(KorvaEngine.LightShadows)");
    s_Binding(this, static_cast<int32_t>(value));
}

void Light::set_renderMode(LightRenderMode value)
{
    static Binding<void(Light*, int32_t)> s_Binding("KorvaEngine.Light::set_renderMode(KorvaEngine.LightRenderMode)");
    // The cast loses nothing, since LightRenderMode is declared over int32_t: ForcePixel goes
    // across as 1 and ForceVertex as 2.
    s_Binding(this, static_cast<int32_t>(value));
}

void Light::set_intensity(float value)
{
    static Binding<void(Light*, float)> s_Binding("KorvaEngine.Light::set_intensity(System.Single)");
    s_Binding(this, value);
}

void QualitySettings::set_shadowDistance(float value)
{
    static Binding<void(float)> s_Binding("KorvaEngine.QualitySettings::set_shadowDistance(System.Single)");
    s_Binding(value);
}

void QualitySettings::set_vSyncCount(int32_t value)
{
    static Binding<void(int32_t)> s_Binding("KorvaEngine.QualitySettings::set_vSyncCount(System.Int32)");
    s_Binding(value);
}

// Adds this group of classes to `image` and writes their handles into `c`. The component and
// behaviour entries must already be set, because they are read here as parents. Within the
// function a class has to be added before another one names it as parent, before its type is used
// in a parameter list and before a builder adds methods to it.
void RegisterCoreSceneRenderingClasses(VelmirImage* image, CoreModuleClasses& c)
{
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    const VelmirType* boolType = VelmirCorlibType(kVelmirCorlibBoolean);
    const VelmirType* int32Type = VelmirCorlibType(kVelmirCorlibInt32);
    const VelmirType* floatType = VelmirCorlibType(kVelmirCorlibSingle);
    // Both enums come ahead of the Light methods, whose parameter types are taken from these two
    // handles.
    c.lightShadows =
        VelmirImageAddClass(image, {.nameSpace = "KorvaEngine", .name = "LightShadows", .kind = kVelmirClassKindEnum});
    c.lightRenderMode =
        VelmirImageAddClass(image, {.nameSpace = "KorvaEngine", .name = "LightRenderMode", .kind = kVelmirClassKindEnum});
    // The size is that of the C++ struct, which the header asserts to equal sizeof(Object). A
    // field added to the struct would break that assertion at build time.
    c.renderer = VelmirImageAddClass(
        image, {.nameSpace = "KorvaEngine", .name = "Renderer", .parent = c.component, .size = sizeof(Renderer)});
    c.light = VelmirImageAddClass(image, {.nameSpace = "KorvaEngine",
                                          .name = "Light",
                                          .parent = c.behaviour,
                                          .size = sizeof(Light),
                                          .flags = kVelmirTypeAttributePublic | kVelmirTypeAttributeSealed});
    // Abstract together with sealed is how metadata expresses a static class: it can be neither
    // created nor derived from. With no instance fields to hold, its size is just the object
    // header.
    c.qualitySettings = VelmirImageAddClass(
        image, {.nameSpace = "KorvaEngine",
                .name = "QualitySettings",
                .size = kVelmirObjectHeaderSize,
                .flags = kVelmirTypeAttributePublic | kVelmirTypeAttributeAbstract | kVelmirTypeAttributeSealed});
    c.meshFilter = VelmirImageAddClass(image, {.nameSpace = "KorvaEngine",
                                               .name = "MeshFilter",
                                               .parent = c.component,
                                               .size = sizeof(MeshFilter),
                                               .flags = kVelmirTypeAttributePublic | kVelmirTypeAttributeSealed});
    // Derives from the renderer handle stored above, so the enabled and sorting members registered
    // on Renderer are inherited and not repeated here. Unlike Light and MeshFilter it is not
    // sealed.
    c.meshRenderer = VelmirImageAddClass(image, {.nameSpace = "KorvaEngine",
                                                 .name = "MeshRenderer",
                                                 .parent = c.renderer,
                                                 .size = sizeof(MeshRenderer),
                                                 .flags = kVelmirTypeAttributePublic});
    // The marker methods are registered as private, so they are present in the metadata without
    // joining the public face of the two classes.
    constexpr uint32_t kMarker = kVelmirMethodAttributePrivate | kVelmirMethodAttributeHideBySig;
    VelmirClassBuilder(c.meshFilter).Method<&MeshFilter::DontStripMeshFilter>("DontStripMeshFilter", voidType, {}, kMarker);
    VelmirClassBuilder(c.meshRenderer)
        .Method<&MeshRenderer::DontStripMeshRenderer>("DontStripMeshRenderer", voidType, {}, kMarker);
    c.sortingLayer = VelmirImageAddClass(
        image, {.nameSpace = "KorvaEngine",
                .name = "SortingLayer",
                .size = kVelmirObjectHeaderSize,
                .flags = kVelmirTypeAttributePublic | kVelmirTypeAttributeAbstract | kVelmirTypeAttributeSealed});
    // Property finds its accessors by plain strings, which the compiler can't check, so each must
    // match a name given to Method in this chain. A null setter makes a property read-only:
    // sortingLayerID and sortingOrder can be read by script but not assigned.
    VelmirClassBuilder(c.renderer)
        .Method<&Renderer::get_enabled>("get_enabled", boolType, {}, kCoreSpecialMethod)
        .Method<&Renderer::set_enabled>("set_enabled", voidType, {{boolType, "value"}}, kCoreSpecialMethod)
        .Method<&Renderer::get_sortingLayerID>("get_sortingLayerID", int32Type, {}, kCoreSpecialMethod)
        .Method<&Renderer::get_sortingOrder>("get_sortingOrder", int32Type, {}, kCoreSpecialMethod)
        .Property("enabled", "get_enabled", "set_enabled")
        .Property("sortingLayerID", "get_sortingLayerID", nullptr)
        .Property("sortingOrder", "get_sortingOrder", nullptr);
    // An ordinary method and not a property accessor, so it goes without the kCoreSpecialMethod
    // flags that the accessors carry.
    VelmirClassBuilder(c.sortingLayer)
        .Method<&SortingLayer::GetLayerValueFromID>("GetLayerValueFromID", int32Type, {{int32Type, "id"}});
    // The return and parameter types are spelled out by hand beside the C++ method pointer, so a
    // changed signature has to be changed here as well. The getter is null for all three
    // properties, which makes them write-only to script.
    VelmirClassBuilder(c.light)
        .Method<&Light::set_shadows>("set_shadows", voidType, {{VelmirClassGetType(c.lightShadows), "value"}}, kCoreSpecialMethod)
        .Method<&Light::set_renderMode>("set_renderMode", voidType, {{VelmirClassGetType(c.lightRenderMode), "value"}},
                                        kCoreSpecialMethod)
        .Method<&Light::set_intensity>("set_intensity", voidType, {{floatType, "value"}}, kCoreSpecialMethod)
        .Property("shadows", nullptr, "set_shadows")
        .Property("renderMode", nullptr, "set_renderMode")
        .Property("intensity", nullptr, "set_intensity");
    // Write-only like the Light properties: a script can set the shadow distance and the vertical
    // sync count, but has no getter here to read them back.
    VelmirClassBuilder(c.qualitySettings)
        .Method<&QualitySettings::set_shadowDistance>("set_shadowDistance", voidType, {{floatType, "value"}}, kCoreSpecialMethod)
        .Method<&QualitySettings::set_vSyncCount>("set_vSyncCount", voidType, {{int32Type, "value"}}, kCoreSpecialMethod)
        .Property("shadowDistance", nullptr, "set_shadowDistance")
        .Property("vSyncCount", nullptr, "set_vSyncCount");
}
} // namespace KorvaEngine
