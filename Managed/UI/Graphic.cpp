// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/UI/Graphic.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "Managed/KorvaEngine/CoreModule/Attributes.h"
#include "Managed/KorvaEngine/CoreModule/Behaviour.h"
#include "Managed/KorvaEngine/CoreModule/Camera.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/CoreModuleRegistration.h"
#include "Managed/KorvaEngine/CoreModule/Events.h"
#include "Managed/KorvaEngine/CoreModule/GameObject.h"
#include "Managed/KorvaEngine/CoreModule/Mesh.h"
#include "Managed/KorvaEngine/CoreModule/Rendering.h"
#include "Managed/KorvaEngine/CoreModule/Transform.h"
#include "Managed/KorvaEngine/TextRenderingModule/TextRenderingModule.h"
#include "Managed/KorvaEngine/UIModule/Canvas.h"
#include "Managed/KorvaEngine/UIModule/UIModule.h"
#include "Managed/UI/Layout.h"
#include "Managed/UI/UIAssembly.h"
#include "Managed/UI/UIContainers.h"
#include "Managed/UI/UIManaged.h"
#include "Managed/UI/UITweens.h"
#include "Managed/UI/VertexHelper.h"
#include "Platform/Velmir/BaseLibrary/VelmirBaseLibrary.h"
#include "Platform/Velmir/BaseLibrary/VelmirCollections.h"
#include "Platform/Velmir/BaseLibrary/VelmirDelegate.h"
#include "Platform/Velmir/BaseLibrary/VelmirGenerics.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirString.h"

namespace KorvaUI
{
using KorvaEngine::Canvas;
using KorvaEngine::CanvasRenderer;
using KorvaEngine::Color;
using KorvaEngine::Color32;
using KorvaEngine::Material;
using KorvaEngine::Mesh;
using KorvaEngine::Rect;
using KorvaEngine::Vector2;
using KorvaEngine::Vector3;

namespace
{
// Class statics: static storage the collector scans, forgotten with the domain.
Material* s_DefaultUiMaterial = nullptr;
// Filled by UiGraphic::OnEnable and returned by get_PrimaryTexture; it stays null until the first
// graphic has been enabled.
KorvaEngine::Texture2D* s_FallbackWhiteTexture = nullptr;
// One scratch mesh for the graphics: a geometry rebuild refills it, runs the modifiers and hands
// it to the renderer. Its contents belong to the rebuild in progress, so nothing may count on them
// afterwards.
Mesh* s_SharedWorkMesh = nullptr;
// Shared in the same way as the mesh. It still holds the vertices of the previous user, so whoever
// fills it has to clear it first.
VertexHelper* s_SharedVertexHelper = nullptr;
// Created on first use by CanvasGraphicRegistry::Instance.
CanvasGraphicRegistry* s_GraphicRegistry = nullptr;
// Stands in as the answer for canvases without an entry. It is one shared object, so a caller that
// added to it would make the graphic appear under each such canvas.
IndexedUniqueList* s_EmptyGraphicList = nullptr;

// The declared overridable members and interface methods, found once per load.
struct GraphicMethods
{
    // Handles of the base class's methods. The Call... wrappers invoke through them, so that an
    // override in a derived managed class runs instead of the base version.
    const VelmirMethod* markAllDirty = nullptr;
    const VelmirMethod* markLayoutDirty = nullptr;
    const VelmirMethod* markGeometryDirty = nullptr;
    const VelmirMethod* markMaterialDirty = nullptr;
    const VelmirMethod* tintColor = nullptr;
    const VelmirMethod* receivesRaycasts = nullptr;
    const VelmirMethod* assignedMaterial = nullptr;
    const VelmirMethod* fallbackMaterial = nullptr;
    const VelmirMethod* effectiveMaterial = nullptr;
    const VelmirMethod* primaryTexture = nullptr;
    const VelmirMethod* rebuildGeometry = nullptr;
    const VelmirMethod* pushMaterial = nullptr;
    // Two overloads share the managed name OnPopulateMesh: this one takes the vertex helper, the
    // next one takes a mesh.
    const VelmirMethod* populateHelper = nullptr;
    const VelmirMethod* populateMesh = nullptr;
    const VelmirMethod* passesRaycastFilters = nullptr;
    const VelmirMethod* modifyRenderMaterial = nullptr;
    const VelmirMethod* modifyMesh = nullptr;
    const VelmirMethod* modifyMeshObsolete = nullptr;
    // This handle belongs to the raycast filter interface, and the next one to the engine's canvas
    // renderer, as the target of colour tweens.
    const VelmirMethod* acceptsRaycastAt = nullptr;
    const VelmirMethod* rendererSetColor = nullptr;
    // The three interface classes are kept beside the methods, so components can be tested before
    // an interface method is called on them.
    VelmirClass* materialModifier = nullptr;
    VelmirClass* meshModifier = nullptr;
    VelmirClass* raycastFilter = nullptr;
};
// Filled in the last part of RegisterUIGraphicClasses. Until then the handles are null, so no
// graphic may be used before registration has finished.
GraphicMethods s_GraphicMethods;

VelmirObject* GraphicTypeObject(VelmirClass* klass)
{
    return VelmirTypeGetObject(VelmirClassGetType(klass));
}

// A component list borrowed from the pool and handed back on every path.
struct GraphicBorrowedComponents
{
    // Borrowed on construction and released by the destructor, so early returns and exceptions
    // give the list back as well. The struct must not be copied, because both copies would release
    // the same list.
    VelmirList* list = ListRecycler::Get(ListKind::Component);
    ~GraphicBorrowedComponents()
    {
        // Goes through RunGuarded because destructors are noexcept by default: an exception that
        // left this one would end the process.
        RunGuarded([this] { ListRecycler::Release(ListKind::Component, list); });
    }
    // Every component of the object, in component order.
    void Fill(KorvaEngine::GameObject* gameObject)
    {
        // Cleared on each fill, since PassesRaycastFilters reuses one borrowed list for a whole
        // chain of parents.
        UiListClear(list);
        gameObject->GetComponentsInternal(GraphicTypeObject(KorvaEngine::GetCoreModuleClasses().component), false, false, true,
                                          false, list);
    }
};

// The last argument separates this test from GraphicIsA: true lets an interface match, while false
// looks at base classes alone. A null object answers false in both.
bool GraphicImplements(VelmirObject* object, VelmirClass* interfaceClass)
{
    return object != nullptr && VelmirClassIsSubclassOf(VelmirObjectGetClass(object), interfaceClass, true);
}

bool GraphicIsA(VelmirObject* object, VelmirClass* klass)
{
    return object != nullptr && VelmirClassIsSubclassOf(VelmirObjectGetClass(object), klass, false);
}

// Invokes a System.Action (null does nothing); a listener's exception propagates.
void GraphicInvokeHandlers(VelmirDelegate* handlers)
{
    // Null is the normal state of a handler field to which nobody has subscribed.
    if (handlers == nullptr)
        return;
    // The invocation reports a listener's exception through this variable, so it has to be raised
    // again by hand. Without that, a failing listener would go unnoticed.
    VelmirException* exception = nullptr;
    VelmirDelegateInvoke(handlers, nullptr, &exception);
    if (exception != nullptr)
        VelmirRaiseException(exception);
}

// Combining accepts only no-argument callbacks: anything else is a cast error.
VelmirDelegate* GraphicCombineHandler(VelmirDelegate* handlers, VelmirDelegate* action)
{
    // A null action passes the check and goes on to the combine call; the type test is for real
    // objects, whose class must be the no-argument action.
    if (action != nullptr && !GraphicIsA(action, VelmirGetBaseClasses().action))
        VelmirBaseRaise(VelmirGetBaseClasses().invalidCastException, "Specified cast is not valid.");
    return VelmirDelegateCombine(handlers, action);
}

// A graphic needs a canvas renderer and a rect transform on its object.
void GraphicRequireRendererAndRect(VelmirObject* attribute)
{
    // Passed to ClassAttribute in the registration below, where it fills the two type slots of the
    // attribute object.
    auto* required = static_cast<KorvaEngine::RequiredComponents*>(attribute);
    required->m_Type0 = GraphicTypeObject(KorvaEngine::GetUIModuleClasses().canvasRenderer);
    required->m_Type1 = GraphicTypeObject(KorvaEngine::GetCoreModuleClasses().rectTransform);
}

// The method of that name whose first parameter is of `parameterClass`, or null.
const VelmirMethod* GraphicFindOverload(VelmirClass* klass, const char* name, VelmirClass* parameterClass)
{
    // The iterator starts as null and is advanced by the runtime, which returns null after the
    // last method and so ends the loop.
    void* iterator = nullptr;
    // Name and parameter count are the same for both forms of OnPopulateMesh and of ModifyMesh, so
    // the type of the parameter decides. Types are compared by address.
    while (const VelmirMethod* method = VelmirClassGetMethods(klass, &iterator))
        if (std::strcmp(VelmirMethodGetName(method), name) == 0 && VelmirMethodGetParamCount(method) == 1 &&
            VelmirMethodGetParam(method, 0) == VelmirClassGetType(parameterClass))
            return method;
    return nullptr;
}

// Exact comparison, without tolerance: the slightest change counts as a new colour. A colour with
// a NaN channel is unequal even to itself.
bool SameColor(Color a, Color b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

// Position of the canvas's entry in the registry's lists, or -1 (engine identity of the wrapper).
int32_t GraphicRegistryFind(CanvasGraphicRegistry* registry, Canvas* canvas)
{
    // The list alternates canvas and set: [canvasA, setA, canvasB, setB]. Hence the step of two;
    // canvasB is found at index 2, and its set lies at index 3.
    auto* canvases = static_cast<VelmirList*>(registry->m_GraphicsByCanvas);
    for (int32_t i = 0; i < canvases->_size; i += 2)
        if (UiListItem(canvases, i) == canvas)
            return i;
    return -1;
}
} // namespace

// ---- UiGraphic -------------------------------------------------------------------------------------------------

void UiGraphic::Construct()
{
    // A new graphic is opaque white, takes part in raycasts and builds its geometry through the
    // mesh path until the flag is changed.
    m_TintColor = Color(1.0f, 1.0f, 1.0f, 1.0f);
    m_ReceivesRaycasts = true;
    m_LegacyMeshPath = true;
    // Created here for the object's lifetime: FadeTintTo uses the runner without a null test. Init
    // ties it to this graphic.
    m_TintTweenRunner = TweenDriver::New();
    m_TintTweenRunner->Init(this);
}

// Tests liveness and not just null, because the engine can destroy the material while the static
// still refers to its wrapper; in that case it is fetched again.
Material* UiGraphic::get_SharedDefaultUiMaterial()
{
    if (!IsAlive(s_DefaultUiMaterial))
        s_DefaultUiMaterial = Canvas::GetDefaultCanvasMaterial();
    return s_DefaultUiMaterial;
}

Mesh* UiGraphic::get_SharedWorkMesh()
{
    if (!IsAlive(s_SharedWorkMesh))
    {
        // The static is set after the name and flags have been applied, so an exception on the way
        // does not leave a half-prepared mesh behind for later callers.
        Mesh* mesh = Mesh::New();
        mesh->set_name(NewUiText("Shared UI Graphic Mesh"));
        mesh->set_hideFlags(static_cast<KorvaEngine::HideFlags>(kSharedWorkMeshHideFlags));
        s_SharedWorkMesh = mesh;
    }
    return s_SharedWorkMesh;
}

// The helper is tested for null alone, unlike the mesh above: once created it is kept until
// CanvasGraphicRegistry::Reset.
VertexHelper* UiGraphic::SharedVertexHelper()
{
    if (s_SharedVertexHelper == nullptr)
        s_SharedVertexHelper = VertexHelper::New();
    return s_SharedVertexHelper;
}

// The tint is written into the vertices by OnPopulateMesh, so a change needs new geometry but no
// new material. An equal colour returns early and saves the rebuild.
void UiGraphic::set_TintColor(Color value)
{
    if (SameColor(m_TintColor, value))
        return;
    m_TintColor = value;
    CallMarkGeometryDirty();
}

// Reads the depth from the renderer without a null test; it relies on the required-component
// attribute, which asks for a canvas renderer on the object.
int32_t UiGraphic::get_RenderDepth()
{
    return get_OwnCanvasRenderer()->get_absoluteDepth();
}

// Looked up once and then kept. A failed lookup stores null and is repeated on the next call; both
// mesh builders allow for a null result.
KorvaEngine::RectTransform* UiGraphic::get_OwnRectTransform()
{
    if (m_CachedRectTransform == nullptr)
        m_CachedRectTransform = static_cast<KorvaEngine::RectTransform*>(
            GetComponent(GraphicTypeObject(KorvaEngine::GetCoreModuleClasses().rectTransform)));
    return m_CachedRectTransform;
}

// The cache is tested for null and not for liveness, so a renderer that has been destroyed is
// still returned. OnDisable and FadeTintTo therefore check IsAlive themselves.
CanvasRenderer* UiGraphic::get_OwnCanvasRenderer()
{
    if (m_CachedCanvasRenderer == nullptr)
        m_CachedCanvasRenderer =
            static_cast<CanvasRenderer*>(GetComponent(GraphicTypeObject(KorvaEngine::GetUIModuleClasses().canvasRenderer)));
    return m_CachedCanvasRenderer;
}

// Searches again when the cached canvas has been destroyed or was never found. The result can
// still be null, for a graphic outside any canvas; the registry functions accept that and do
// nothing.
Canvas* UiGraphic::get_OwningCanvas()
{
    if (!IsAlive(m_CachedCanvas))
        FindOwningCanvas();
    return m_CachedCanvas;
}

// The fallback is fetched through the managed method, so a derived class can supply its own
// default.
Material* UiGraphic::get_AssignedMaterial()
{
    if (IsAlive(m_AssignedMaterial))
        return m_AssignedMaterial;
    return static_cast<Material*>(CallManaged(s_GraphicMethods.fallbackMaterial, this));
}

// Marks the material alone as dirty: the vertices do not depend on it.
void UiGraphic::set_AssignedMaterial(Material* value)
{
    if (SameObject(m_AssignedMaterial, value))
        return;
    m_AssignedMaterial = value;
    CallMarkMaterialDirty();
}

// Passes the material through the modifiers on this object in component order, each receiving the
// result of the one before. With base M and modifiers X and Y the outcome is Y(X(M)). The graphic
// itself takes part if its class implements the interface.
Material* UiGraphic::get_EffectiveMaterial()
{
    GraphicBorrowedComponents components;
    components.Fill(get_gameObject());
    Material* material = CallAssignedMaterial();
    for (int32_t i = 0; i < components.list->_size; ++i)
    {
        VelmirObject* component = UiListItem(components.list, i);
        // Enabled state is not tested here, so a modifier that is switched off is asked too and
        // has to decide for itself what to return.
        if (GraphicImplements(component, s_GraphicMethods.materialModifier))
            material = GraphicModifiers::ModifyRenderMaterial(component, material);
    }
    return material;
}

// The base graphic has no texture of its own and reports the shared white one. A derived class
// overrides this to show an image.
KorvaEngine::Texture* UiGraphic::get_PrimaryTexture()
{
    return s_FallbackWhiteTexture;
}

// Goes through the Call wrappers, so a derived class that overrides just one of the three steps is
// still honoured.
void UiGraphic::MarkAllDirty()
{
    CallMarkLayoutDirty();
    CallMarkGeometryDirty();
    CallMarkMaterialDirty();
}

void UiGraphic::MarkLayoutDirty()
{
    // An inactive graphic records nothing here. Nothing is lost by that, because OnEnable marks
    // layout, geometry and material again.
    if (!CallIsActive(this))
        return;
    // Layout has no dirty flag of its own in this class; the request for this rect transform is
    // the whole record. Listeners are told after it has been made.
    LayoutRebuildTask::RequestRebuild(LayoutCalls::AsRect(get_transform()));
    GraphicInvokeHandlers(m_LayoutDirtiedHandlers);
}

void UiGraphic::MarkGeometryDirty()
{
    if (!CallIsActive(this))
        return;
    // The flag is what Rebuild looks at, while the registration just makes Rebuild run. The flag
    // is set first, so the work is remembered even if it cannot be done at once, as with a culled
    // renderer.
    m_GeometryDirty = true;
    CanvasRebuildRegistry::TryRegisterForGraphicRebuild(this);
    GraphicInvokeHandlers(m_GeometryDirtiedHandlers);
}

void UiGraphic::MarkMaterialDirty()
{
    if (!CallIsActive(this))
        return;
    // Same pattern as for geometry with a separate flag, so a material change leaves the vertices
    // alone. Both kinds may be marked before one Rebuild, which then handles them together.
    m_RenderMaterialDirty = true;
    CanvasRebuildRegistry::TryRegisterForGraphicRebuild(this);
    GraphicInvokeHandlers(m_MaterialDirtiedHandlers);
}

// Completes what Rebuild postpones: a culled graphic keeps its dirty flags but does no work. Once
// it is visible again and something is still pending, it is queued anew; otherwise it would show
// outdated geometry or material.
void UiGraphic::HandleCullStateChanged()
{
    if (!get_OwnCanvasRenderer()->get_cull() && (m_GeometryDirty || m_RenderMaterialDirty))
        CanvasRebuildRegistry::TryRegisterForGraphicRebuild(this);
}

void UiGraphic::Rebuild(int32_t pass)
{
    // The dirty flags stay set on this return, and HandleCullStateChanged relies on them.
    if (get_OwnCanvasRenderer()->get_cull())
        return;
    // The rebuild may be run for several passes, but a graphic does its work in this one; in the
    // others it leaves its flags untouched.
    if (pass != kRebuildPassBeforeRender)
        return;
    if (m_GeometryDirty)
    {
        CallRebuildGeometry();
        // Cleared after the work: if the rebuild throws, the geometry still counts as dirty and is
        // built at the next opportunity. The material flag below follows the same rule.
        m_GeometryDirty = false;
    }
    if (m_RenderMaterialDirty)
    {
        CallPushMaterialToRenderer();
        m_RenderMaterialDirty = false;
    }
}

// Makes the transform available as a virtual method of the canvas element interface, which the
// class declares at registration.
KorvaEngine::Transform* UiGraphic::GetTransform()
{
    return get_transform();
}

void UiGraphic::PushMaterialToRenderer()
{
    if (!CallIsActive(this))
        return;
    CanvasRenderer* renderer = get_OwnCanvasRenderer();
    // The count is set first, so that slot 0 exists when the material is put into it.
    renderer->set_materialCount(1);
    // Takes the effective material, with the modifiers applied, and not the assigned one.
    renderer->SetMaterial(CallEffectiveMaterial(), 0);
    renderer->SetTexture(CallPrimaryTexture());
}

// Both paths end with the shared mesh on the renderer. They differ in the form the modifiers see:
// a Mesh on the first, a VertexHelper on the second.
void UiGraphic::RebuildGeometry()
{
    if (m_LegacyMeshPath)
        GenerateMeshViaMesh();
    else
        GenerateMeshViaVertexHelper();
}

// `helperForm` says what `target` really is, and the casts below trust it: true goes with a
// VertexHelper, false with a Mesh. The components edit the target in place and in component order,
// so a later one sees the changes of the earlier ones.
void UiGraphic::RunModifiers(VelmirObject* target, bool helperForm)
{
    GraphicBorrowedComponents components;
    components.Fill(get_gameObject());
    for (int32_t i = 0; i < components.list->_size; ++i)
    {
        VelmirObject* component = UiListItem(components.list, i);
        if (!GraphicImplements(component, s_GraphicMethods.meshModifier))
            continue;
        if (helperForm)
            GraphicModifiers::ModifyMesh(component, static_cast<VertexHelper*>(target));
        else
            GraphicModifiers::ModifyMeshObsolete(component, static_cast<Mesh*>(target));
    }
}

void UiGraphic::GenerateMeshViaVertexHelper()
{
    VertexHelper* helper = SharedVertexHelper();
    KorvaEngine::RectTransform* rect = get_OwnRectTransform();
    // A missing rect transform is given a negative size, which has the same outcome as a rect
    // turned inside out: no geometry.
    const Rect area = rect != nullptr ? rect->get_rect() : Rect(0.0f, 0.0f, -1.0f, -1.0f);
    // A size of zero still counts as valid and is populated. A width of -1, for example, leads to
    // the clear, which also removes what the previous graphic left in the shared helper.
    if (rect != nullptr && area.m_Width >= 0.0f && area.m_Height >= 0.0f)
        CallOnPopulateMesh(helper);
    else
        helper->ClearAll();
    // Runs after the clear as well, so modifiers can meet an empty helper and must cope with
    // having no vertices.
    RunModifiers(helper, true);
    Mesh* mesh = get_SharedWorkMesh();
    // The modifiers have finished by now; a change made to the helper after this point would not
    // reach the renderer.
    helper->WriteToMesh(mesh);
    get_OwnCanvasRenderer()->SetMesh(mesh);
}

void UiGraphic::GenerateMeshViaMesh()
{
    Mesh* mesh = get_SharedWorkMesh();
    KorvaEngine::RectTransform* rect = get_OwnRectTransform();
    const Rect area = rect != nullptr ? rect->get_rect() : Rect(0.0f, 0.0f, -1.0f, -1.0f);
    // Invokes the mesh overload through the managed method. Its base version fills the shared
    // helper by way of the other overload, so a class that overrides just the helper form works on
    // this path too.
    if (rect != nullptr && area.m_Width >= 0.0f && area.m_Height >= 0.0f)
        CallManaged(s_GraphicMethods.populateMesh, this, {mesh});
    else
        mesh->Clear();
    // Modifiers receive the finished mesh here, through the older form of ModifyMesh.
    RunModifiers(mesh, false);
    get_OwnCanvasRenderer()->SetMesh(mesh);
}

Color32 UiGraphic::ToVertexColor(Color color)
{
    // Clamps first, then cuts off the fraction: 0.5 gives 127.5 and is stored as 127, 1.0 gives
    // 255, -0.2 gives 0 and 2.0 gives 255. Without the clamp, converting a value outside the
    // byte's range would be undefined.
    const auto channel = [](float value) { return static_cast<uint8_t>(std::clamp(value, 0.0f, 1.0f) * 255.0f); };
    return Color32(channel(color.r), channel(color.g), channel(color.b), channel(color.a));
}

// Base geometry: one tinted rectangle over the whole area, with texture coordinates from 0 to 1. A
// derived class overrides this to draw another shape.
void UiGraphic::OnPopulateMesh(VertexHelper* helper)
{
    const Rect r = GetPixelSnappedRect();
    const float x0 = r.m_XMin;
    const float y0 = r.m_YMin;
    // The far corner is minimum plus size. A rect with minimum (-50, -20) and size 100 by 40 spans
    // x from -50 to 50 and y from -20 to 20.
    const float x1 = r.m_XMin + r.m_Width;
    const float y1 = r.m_YMin + r.m_Height;
    // Read through the wrapper, so an overridden tint property is respected.
    const Color32 color = ToVertexColor(CallTintColor());
    // Needed because the helper is shared: without it the quad would be added to the previous
    // graphic's vertices, and the indices 0 to 3 below would point at those.
    helper->ClearAll();
    // The corners go round the rectangle: lower left, upper left, upper right, lower right. The
    // triangle indices below depend on this order.
    helper->AppendSimpleVertex(Vector3{x0, y0, 0.0f}, color, Vector2{0.0f, 0.0f});
    helper->AppendSimpleVertex(Vector3{x0, y1, 0.0f}, color, Vector2{0.0f, 1.0f});
    helper->AppendSimpleVertex(Vector3{x1, y1, 0.0f}, color, Vector2{1.0f, 1.0f});
    helper->AppendSimpleVertex(Vector3{x1, y0, 0.0f}, color, Vector2{1.0f, 0.0f});
    // The two triangles share the diagonal from corner 0 to corner 2 and run in the same
    // direction, so both face the same way.
    helper->AppendTriangle(0, 1, 2);
    helper->AppendTriangle(2, 3, 0);
}

// Bridge from the older overload to the newer one: it populates the shared helper and writes the
// result into the given mesh. The caller must not have contents of its own in that helper, as they
// are replaced.
void UiGraphic::OnPopulateMeshObsolete(Mesh* mesh)
{
    VertexHelper* helper = SharedVertexHelper();
    CallOnPopulateMesh(helper);
    helper->WriteToMesh(mesh);
}

namespace
{
// The canvas whose pixel grid the graphic snaps to: a live, pixel-perfect screen-space canvas with a scale; else null.
Canvas* GraphicSnappingCanvas(Canvas* canvas)
{
    // Liveness is tested first because the other conditions read from the canvas. A null result
    // means "do not snap", and both callers then return the unadjusted value.
    if (!IsAlive(canvas) || canvas->get_renderMode() == 2 || canvas->get_scaleFactor() == 0.0f || !canvas->get_pixelPerfect())
        return nullptr;
    return canvas;
}
} // namespace

// Returns the rectangle in the graphic's own space, moved to whole pixels when the canvas asks for
// it. OnPopulateMesh builds on it, so the snapping shows up directly in the vertices.
Rect UiGraphic::GetPixelSnappedRect()
{
    Canvas* canvas = GraphicSnappingCanvas(get_OwningCanvas());
    if (canvas == nullptr)
        return get_OwnRectTransform()->get_rect();
    return KorvaEngine::RectTransformUtility::PixelAdjustRect(get_OwnRectTransform(), canvas);
}

// Uses the same test as the rectangle above, so points and rectangles of one graphic are either
// both snapped or both left as they are.
Vector2 UiGraphic::SnapPointToPixels(Vector2 point)
{
    Canvas* canvas = GraphicSnappingCanvas(get_OwningCanvas());
    if (canvas == nullptr)
        return point;
    return KorvaEngine::RectTransformUtility::PixelAdjustPoint(point, get_transform(), canvas);
}

// Decides whether a hit on this graphic counts. The walk starts at its own object and climbs
// through the parents; the first canvas group or filter that objects ends it with false, and
// reaching the top or a canvas with its own sorting gives true.
bool UiGraphic::PassesRaycastFilters(Vector2 screenPoint, KorvaEngine::Camera* eventCamera)
{
    if (!get_isActiveAndEnabled())
        return false;
    const KorvaEngine::UIModuleClasses& ui = KorvaEngine::GetUIModuleClasses();
    GraphicBorrowedComponents components;
    KorvaEngine::Transform* t = get_transform();
    // Once set, this stays true for the rest of the climb, because further groups are skipped
    // before they could change it.
    bool ignoreParentGroups = false;
    bool continueUpwards = true;
    while (IsAlive(t))
    {
        components.Fill(t->get_gameObject());
        for (int32_t i = 0; i < components.list->_size; ++i)
        {
            VelmirObject* component = UiListItem(components.list, i);
            // Such a canvas is the last level examined. The flag does not leave the loop at once,
            // so the remaining components on the same object still have their say.
            if (GraphicIsA(component, ui.canvas) && IsAlive(static_cast<Canvas*>(component)) &&
                static_cast<Canvas*>(component)->get_overrideSorting())
                continueUpwards = false;
            // The engine's canvas group answers with its blocks-raycasts flag.
            if (GraphicIsA(component, ui.canvasGroup))
            {
                auto* group = static_cast<KorvaEngine::CanvasGroup*>(component);
                if (!IsAlive(group) || ignoreParentGroups)
                    continue;
                // Read before the blocking test, so a group that ignores its parents still counts
                // itself. If a child group ignores its parents and blocks raycasts, a parent group
                // that does not block is skipped and the hit stands.
                ignoreParentGroups = group->get_ignoreParentGroups();
                if (!group->get_blocksRaycasts())
                    return false;
                // A canvas group has now been answered for in full, so it is not asked a second
                // time through the filter interface.
                continue;
            }
            // Filters are not affected by a group that ignores its parents: they are asked on each
            // level the walk reaches.
            if (!GraphicImplements(component, s_GraphicMethods.raycastFilter))
                continue;
            if (!GraphicModifiers::AcceptsRaycastAt(component, screenPoint, eventCamera))
                return false;
        }
        // Tested after the whole object has been examined and before the move to the parent.
        if (!continueUpwards)
            break;
        t = t->get_parent();
    }
    return true;
}

// The shorter form fades red, green and blue, and adds alpha if asked to.
void UiGraphic::FadeTintTo(Color target, float duration, bool ignoreTimeScale, bool useAlpha)
{
    FadeTintTo(target, duration, ignoreTimeScale, useAlpha, true);
}

void UiGraphic::FadeTintTo(Color target, float duration, bool ignoreTimeScale, bool useAlpha, bool useRgb)
{
    CanvasRenderer* renderer = get_OwnCanvasRenderer();
    // With neither colour nor alpha selected there is nothing to animate. A tween already running
    // is left alone in that case.
    if ((!useRgb && !useAlpha) || !IsAlive(renderer))
        return;
    // The renderer already shows the target. An older tween could still carry it away again, so
    // that tween is stopped before returning.
    if (SameColor(renderer->GetColor(), target))
    {
        m_TintTweenRunner->StopTween();
        return;
    }
    ColorTween tween{};
    // Starts from what the renderer shows now, not from the tint. A fade that interrupts another
    // therefore goes on from the colour reached so far, without a jump.
    tween.startColor = renderer->GetColor();
    tween.targetColor = target;
    // Both flags select the full mode, just `useRgb` the colour mode, and just `useAlpha` the
    // alpha mode. The case with neither has returned above.
    tween.tweenMode = useRgb && useAlpha ? kColorTweenAll : (useRgb ? kColorTweenRgbOnly : kColorTweenAlphaOnly);
    tween.duration = duration;
    tween.ignoreTimeScale = ignoreTimeScale;
    const VelmirType* colorType = VelmirClassGetType(KorvaEngine::GetCoreModuleClasses().color);
    VelmirClass* action = VelmirGenericInstanceGet(KorvaEngine::Events::GetEventClasses().eventAction[1], {colorType});
    // The tween calls SetColor on the renderer itself. The graphic's own tint field stays as it is
    // and no geometry is rebuilt, which keeps a fade cheap.
    tween.AddValueListener(VelmirDelegateCreate(action, renderer, s_GraphicMethods.rendererSetColor));
    m_TintTweenRunner->StartColorTween(tween);
}

// The target's red, green and blue play no part: with `useRgb` false the tween works in alpha
// mode.
void UiGraphic::FadeAlphaTo(float alpha, float duration, bool ignoreTimeScale)
{
    FadeTintTo(MakeAlphaOnlyColor(alpha), duration, ignoreTimeScale, true, false);
}

// The combined delegate replaces the field, so the result must be stored. A callback of the wrong
// type raises a cast error before the field changes.
void UiGraphic::AddLayoutDirtiedHandler(VelmirDelegate* action)
{
    m_LayoutDirtiedHandlers = GraphicCombineHandler(m_LayoutDirtiedHandlers, action);
}
// The result has to be stored here too. There is no type check as in adding: what was never
// combined cannot be found.
void UiGraphic::RemoveLayoutDirtiedHandler(VelmirDelegate* action)
{
    m_LayoutDirtiedHandlers = VelmirDelegateRemove(m_LayoutDirtiedHandlers, action);
}
// Subscribers are called from MarkGeometryDirty, after the graphic has been offered for rebuild.
void UiGraphic::AddGeometryDirtiedHandler(VelmirDelegate* action)
{
    m_GeometryDirtiedHandlers = GraphicCombineHandler(m_GeometryDirtiedHandlers, action);
}
void UiGraphic::RemoveGeometryDirtiedHandler(VelmirDelegate* action)
{
    m_GeometryDirtiedHandlers = VelmirDelegateRemove(m_GeometryDirtiedHandlers, action);
}
// Subscribers are called from MarkMaterialDirty, again once the flag is set and the rebuild
// requested.
void UiGraphic::AddMaterialDirtiedHandler(VelmirDelegate* action)
{
    m_MaterialDirtiedHandlers = GraphicCombineHandler(m_MaterialDirtiedHandlers, action);
}
void UiGraphic::RemoveMaterialDirtiedHandler(VelmirDelegate* action)
{
    m_MaterialDirtiedHandlers = VelmirDelegateRemove(m_MaterialDirtiedHandlers, action);
}

// Looks for the nearest object, starting with its own, that carries a canvas, and keeps the first
// enabled canvas on it. The list comes from the pool and is returned at the end.
void UiGraphic::FindOwningCanvas()
{
    VelmirList* canvases = ListRecycler::Get(ListKind::Canvas);
    VelmirObject* canvasType = GraphicTypeObject(KorvaEngine::GetUIModuleClasses().canvas);
    // The object first, then upwards; inactive objects are skipped.
    for (KorvaEngine::Transform* t = get_transform(); IsAlive(t); t = t->get_parent())
    {
        KorvaEngine::GameObject* gameObject = t->get_gameObject();
        // An inactive object contributes nothing, but the climb continues past it.
        if (gameObject->get_activeInHierarchy())
            t->GetComponents(canvasType, canvases);
        // The nearest object with a canvas ends the search, whether or not that canvas is enabled.
        if (canvases->_size > 0)
            break;
    }
    // No canvas up to the root: the cache is emptied, so an old canvas is not kept by mistake.
    if (canvases->_size == 0)
        m_CachedCanvas = nullptr;
    else
    {
        for (int32_t i = 0; i < canvases->_size; ++i)
        {
            auto* canvas = static_cast<Canvas*>(UiListItem(canvases, i));
            // If none of the canvases found is enabled, the field keeps its earlier value. The two
            // hierarchy callbacks below set it to null beforehand for that reason.
            if (canvas->get_isActiveAndEnabled())
            {
                m_CachedCanvas = canvas;
                break;
            }
        }
    }
    ListRecycler::Release(ListKind::Canvas, canvases);
}

void UiGraphic::OnEnable()
{
    // Searches afresh instead of trusting the cache, since the object may have been moved while it
    // was disabled.
    FindOwningCanvas();
    CanvasGraphicRegistry::RegisterGraphic(get_OwningCanvas(), this);
    // Must be in place before a rebuild asks for the primary texture, so it comes ahead of the
    // dirty marks.
    if (!IsAlive(s_FallbackWhiteTexture))
        s_FallbackWhiteTexture = KorvaEngine::Texture2D::get_whiteTexture();
    // Marks made while the graphic was inactive were ignored; marking everything here makes up for
    // them.
    CallMarkAllDirty();
}

// Undoes OnEnable: the graphic leaves its canvas's set, drops out of the pending rebuilds and
// empties its renderer, so that nothing of it remains on screen.
void UiGraphic::OnDisable()
{
    CanvasGraphicRegistry::UnregisterGraphic(get_OwningCanvas(), this);
    CanvasRebuildRegistry::UnregisterFromRebuild(this);
    CanvasRenderer* renderer = get_OwnCanvasRenderer();
    // While an object is being destroyed its renderer may go first, hence the test.
    if (IsAlive(renderer))
        renderer->Clear();
}

void UiGraphic::OnRectTransformDimensionsChange()
{
    if (!NullCheck(get_gameObject())->get_activeInHierarchy())
        return;
    CallMarkGeometryDirty();
    // During a layout rebuild the size change is the layout's own result. Marking the layout dirty
    // again would ask for another rebuild from inside the current one.
    if (!CanvasRebuildRegistry::IsRebuildingLayout())
        CallMarkLayoutDirty();
}

// Sent while the old parent is still in place, so the owning canvas is still the one under which
// the graphic was registered. Once the parent has changed, that canvas could no longer be found
// from here.
void UiGraphic::OnBeforeTransformParentChanged()
{
    CanvasGraphicRegistry::UnregisterGraphic(get_OwningCanvas(), this);
}

void UiGraphic::OnTransformParentChanged()
{
    // Cleared even for an inactive graphic, so that the next use searches from the new position.
    m_CachedCanvas = nullptr;
    if (!CallIsActive(this))
        return;
    // Second half of a move: the graphic was unregistered before the parent changed and is entered
    // here under its new canvas. Everything is marked dirty, because size, pixel grid and
    // inherited state may differ.
    FindOwningCanvas();
    CanvasGraphicRegistry::RegisterGraphic(get_OwningCanvas(), this);
    CallMarkAllDirty();
}

void UiGraphic::OnCanvasHierarchyChanged()
{
    // The old canvas is remembered before the cache is cleared; it is needed to take the graphic
    // out of the right entry.
    Canvas* old = m_CachedCanvas;
    m_CachedCanvas = nullptr;
    if (!CallIsActive(this))
        return;
    FindOwningCanvas();
    // When the search ends at the same canvas, the registration is still correct and is left
    // untouched.
    if (!SameObject(m_CachedCanvas, old))
    {
        // `old` may be null or destroyed; the registry returns without doing anything in that
        // case.
        CanvasGraphicRegistry::UnregisterGraphic(old, this);
        if (CallIsActive(this))
            CanvasGraphicRegistry::RegisterGraphic(get_OwningCanvas(), this);
    }
}

// The wrappers from here on invoke the method found at registration, so overrides in derived
// managed classes take effect. Calling the C++ method directly would run the base version.
void UiGraphic::CallMarkAllDirty()
{
    CallManaged(s_GraphicMethods.markAllDirty, this);
}
void UiGraphic::CallMarkLayoutDirty()
{
    CallManaged(s_GraphicMethods.markLayoutDirty, this);
}
void UiGraphic::CallMarkGeometryDirty()
{
    CallManaged(s_GraphicMethods.markGeometryDirty, this);
}
void UiGraphic::CallMarkMaterialDirty()
{
    CallManaged(s_GraphicMethods.markMaterialDirty, this);
}
// Methods that return a value type or a bool go through CallManagedValue, which takes the type of
// the result as its template argument; those that return an object use CallManaged and a cast.
Color UiGraphic::CallTintColor()
{
    return CallManagedValue<Color>(s_GraphicMethods.tintColor, this);
}
bool UiGraphic::CallReceivesRaycasts()
{
    return CallManagedValue<bool>(s_GraphicMethods.receivesRaycasts, this);
}
Material* UiGraphic::CallAssignedMaterial()
{
    return static_cast<Material*>(CallManaged(s_GraphicMethods.assignedMaterial, this));
}
Material* UiGraphic::CallEffectiveMaterial()
{
    return static_cast<Material*>(CallManaged(s_GraphicMethods.effectiveMaterial, this));
}
KorvaEngine::Texture* UiGraphic::CallPrimaryTexture()
{
    return static_cast<KorvaEngine::Texture*>(CallManaged(s_GraphicMethods.primaryTexture, this));
}
void UiGraphic::CallRebuildGeometry()
{
    CallManaged(s_GraphicMethods.rebuildGeometry, this);
}
void UiGraphic::CallPushMaterialToRenderer()
{
    CallManaged(s_GraphicMethods.pushMaterial, this);
}
// The wrapper always calls the overload with the vertex helper; the mesh overload is invoked
// directly in GenerateMeshViaMesh.
void UiGraphic::CallOnPopulateMesh(VertexHelper* helper)
{
    CallManaged(s_GraphicMethods.populateHelper, this, {helper});
}
bool UiGraphic::CallPassesRaycastFilters(Vector2 screenPoint, KorvaEngine::Camera* eventCamera)
{
    // Arguments are passed as pointers: the point is a value type, so its address is given, while
    // the camera is an object and its reference is passed as it is.
    return CallManagedValue<bool>(s_GraphicMethods.passesRaycastFilters, this, {&screenPoint, eventCamera});
}

// ---- CanvasGraphicRegistry ---------------------------------------------------------------------------------------
// The entries are one list of pairs (canvas, its set): canvases are few, and the wrapper of an engine object is
// one object for the object's life.

CanvasGraphicRegistry* CanvasGraphicRegistry::Instance()
{
    if (s_GraphicRegistry == nullptr)
    {
        // The list is attached before the static is set, so the shared registry is not seen
        // without its list.
        auto* registry = static_cast<CanvasGraphicRegistry*>(VelmirObjectNew(GetUIClasses().canvasGraphicRegistry));
        registry->m_GraphicsByCanvas = NewUiList(VelmirGetCorlibClass(kVelmirCorlibObject));
        s_GraphicRegistry = registry;
    }
    return s_GraphicRegistry;
}

void CanvasGraphicRegistry::RegisterGraphic(Canvas* canvas, UiGraphic* graphic)
{
    // A graphic outside any canvas reaches this with null; it is simply not listed.
    if (!IsAlive(canvas))
        return;
    CanvasGraphicRegistry* registry = Instance();
    const int32_t entry = GraphicRegistryFind(registry, canvas);
    auto* entries = static_cast<VelmirList*>(registry->m_GraphicsByCanvas);
    if (entry >= 0)
    {
        // Registering may be repeated, for instance when enabling and a parent change come
        // together; a graphic already in the set is not entered twice.
        static_cast<IndexedUniqueList*>(UiListItem(entries, entry + 1))->AddIfAbsent(graphic);
        return;
    }
    IndexedUniqueList* graphics = IndexedUniqueList::New();
    graphics->Add(graphic);
    // Canvas first, its set directly after it: the search and the removal depend on this pairing.
    // Nothing may be inserted between the two.
    UiListAddObject(entries, canvas);
    UiListAddObject(entries, graphics);
}

void CanvasGraphicRegistry::UnregisterGraphic(Canvas* canvas, UiGraphic* graphic)
{
    if (!IsAlive(canvas))
        return;
    CanvasGraphicRegistry* registry = Instance();
    const int32_t entry = GraphicRegistryFind(registry, canvas);
    if (entry < 0)
        return;
    auto* entries = static_cast<VelmirList*>(registry->m_GraphicsByCanvas);
    auto* graphics = static_cast<IndexedUniqueList*>(UiListItem(entries, entry + 1));
    graphics->Remove(graphic);
    // A pair whose set is empty is dropped, so the registry does not hold on to canvases that have
    // no graphics left.
    if (graphics->get_Count() == 0)
    {
        // The higher index goes first. With a pair at 2 and 3, removing 3 leaves the canvas at 2;
        // the other way round the set would slide to 2, and index 3 would hit the next canvas.
        UiListRemoveAt(entries, entry + 1);
        UiListRemoveAt(entries, entry);
    }
}

// Does not return null for an unknown canvas but the shared empty list, so callers can loop
// without a test. For a known canvas it is the registry's own set, which changes as graphics come
// and go.
IndexedUniqueList* CanvasGraphicRegistry::GraphicsOf(Canvas* canvas)
{
    CanvasGraphicRegistry* registry = Instance();
    const int32_t entry = canvas != nullptr ? GraphicRegistryFind(registry, canvas) : -1;
    if (entry >= 0)
        return static_cast<IndexedUniqueList*>(UiListItem(static_cast<VelmirList*>(registry->m_GraphicsByCanvas), entry + 1));
    if (s_EmptyGraphicList == nullptr)
        s_EmptyGraphicList = IndexedUniqueList::New();
    return s_EmptyGraphicList;
}

// True means at least one graphic is registered, as empty entries are removed. A null canvas
// answers false without creating the registry.
bool CanvasGraphicRegistry::HasEntry(Canvas* canvas)
{
    return canvas != nullptr && GraphicRegistryFind(Instance(), canvas) >= 0;
}

// Forgets the statics of the graphics as well as the registry's own, because they refer to objects
// of the domain being left. They are created or fetched again when next needed.
void CanvasGraphicRegistry::Reset()
{
    s_GraphicRegistry = nullptr;
    s_EmptyGraphicList = nullptr;
    s_DefaultUiMaterial = nullptr;
    s_FallbackWhiteTexture = nullptr;
    s_SharedWorkMesh = nullptr;
    s_SharedVertexHelper = nullptr;
}

// ---- interfaces --------------------------------------------------------------------------------------------------

Material* GraphicModifiers::ModifyRenderMaterial(VelmirObject* modifier, Material* material)
{
    // Expects an object that implements the interface; get_EffectiveMaterial tests for that before
    // calling.
    return static_cast<Material*>(CallManaged(s_GraphicMethods.modifyRenderMaterial, modifier, {material}));
}

// The newer form of the interface method, used when the graphic builds through the vertex helper.
void GraphicModifiers::ModifyMesh(VelmirObject* modifier, VertexHelper* helper)
{
    CallManaged(s_GraphicMethods.modifyMesh, modifier, {helper});
}

// The older form with a finished mesh. The handle was chosen by parameter type, as both forms have
// the same name.
void GraphicModifiers::ModifyMeshObsolete(VelmirObject* modifier, Mesh* mesh)
{
    CallManaged(s_GraphicMethods.modifyMeshObsolete, modifier, {mesh});
}

// False from the filter rejects the hit and ends the walk in PassesRaycastFilters.
bool GraphicModifiers::AcceptsRaycastAt(VelmirObject* filter, Vector2 screenPoint, KorvaEngine::Camera* eventCamera)
{
    return CallManagedValue<bool>(s_GraphicMethods.acceptsRaycastAt, filter, {&screenPoint, eventCamera});
}

// Declares the three interfaces, then the graphic, then the registry, and at last looks up the
// method handles. The lookups need the finished declarations, so this order has to be kept.
void RegisterUIGraphicClasses(VelmirImage* image)
{
    using namespace KorvaEngine;
    UIClasses& u = GetUIClassesForLoading();
    const CoreModuleClasses& c = GetCoreModuleClasses();
    const UIModuleClasses& ui = GetUIModuleClasses();
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    const VelmirType* boolType = VelmirCorlibType(kVelmirCorlibBoolean);
    const VelmirType* intType = VelmirCorlibType(kVelmirCorlibInt32);
    const VelmirType* floatType = VelmirCorlibType(kVelmirCorlibSingle);
    const VelmirType* v2 = VelmirClassGetType(c.vector2);
    const VelmirType* colorType = VelmirClassGetType(c.color);
    const VelmirType* materialType = VelmirClassGetType(c.material);
    const VelmirType* meshType = VelmirClassGetType(c.mesh);
    const VelmirType* textureType = VelmirClassGetType(c.texture);
    const VelmirType* cameraType = VelmirClassGetType(c.camera);
    const VelmirType* canvasType = VelmirClassGetType(ui.canvas);
    const VelmirType* helperType = VelmirClassGetType(u.vertexHelper);
    const VelmirType* actionType = VelmirClassGetType(VelmirGetBaseClasses().action);
    // Done before new classes are declared, so that no object of an earlier load is reachable
    // through the statics registered below.
    CanvasGraphicRegistry::Reset();

    constexpr VelmirClassKind kInterface = kVelmirClassKindInterface;
    u.renderMaterialModifier =
        VelmirImageAddClass(image, {.nameSpace = kUINamespace, .name = "IRenderMaterialModifier", .kind = kInterface});
    VelmirClassBuilder(u.renderMaterialModifier)
        .AbstractMethod("ModifyRenderMaterial", materialType, {{materialType, "baseMaterial"}});
    u.meshModifier = VelmirImageAddClass(image, {.nameSpace = kUINamespace, .name = "IMeshModifier", .kind = kInterface});
    // Both forms are abstract, so an implementing class has to provide the mesh form as well as
    // the helper form.
    VelmirClassBuilder(u.meshModifier)
        .AbstractMethod("ModifyMesh", voidType, {{meshType, "mesh"}})
        .Attribute(u.obsoleteNote, &InitObsoleteNote<kPopulateMeshObsoleteText, false>)
        .AbstractMethod("ModifyMesh", voidType, {{helperType, "verts"}});
    u.raycastLocationFilter =
        VelmirImageAddClass(image, {.nameSpace = kUINamespace, .name = "IRaycastLocationFilter", .kind = kInterface});
    VelmirClassBuilder(u.raycastLocationFilter)
        .AbstractMethod("AcceptsRaycastAt", boolType, {{v2, "screenPoint"}, {cameraType, "eventCamera"}});

    u.uiGraphic = VelmirImageAddClass(image, {.nameSpace = kUINamespace,
                                              .name = "UiGraphic",
                                              .parent = u.uiComponentBase,
                                              .size = sizeof(UiGraphic),
                                              .flags = kVelmirTypeAttributePublic | kVelmirTypeAttributeAbstract});
    using G = UiGraphic;
    // Public virtual, for methods that other code may call and derived classes may override; the
    // protected variant below is for the steps of the rebuild and for engine messages.
    constexpr uint32_t kVirtual = kCoreMethod | kVelmirMethodAttributeVirtual;
    constexpr uint32_t kVirtualAccessor = kCoreSpecialMethod | kVelmirMethodAttributeVirtual;
    constexpr uint32_t kProtectedVirtual =
        kVelmirMethodAttributeFamily | kVelmirMethodAttributeHideBySig | kVelmirMethodAttributeVirtual;
    // Caches, dirty flags and handlers are working state: they are rebuilt at run time and marked
    // as not to be stored.
    constexpr uint32_t kTransient = kVelmirFieldAttributePrivate | kVelmirFieldAttributeNotSerialized;
    constexpr uint32_t kStaticAccessor = kCoreSpecialMethod | kVelmirMethodAttributeStatic;
    using FadeFour = void (G::*)(Color, float, bool, bool);
    using FadeFive = void (G::*)(Color, float, bool, bool, bool);
    // Material, tint and raycast flag are the stored fields. An Attribute call applies to the
    // entry before it, so new entries must not be put between a member and its attribute.
    // Accessors declared virtual here are the ones the wrappers can redirect to a derived class.
    VelmirClassBuilder(u.uiGraphic)
        .Field("m_AssignedMaterial", materialType, &G::m_AssignedMaterial, kVelmirFieldAttributeFamily)
        .Attribute(c.serializeField)
        .Field("m_TintColor", colorType, &G::m_TintColor, kVelmirFieldAttributePrivate)
        .Attribute(c.serializeField)
        .Field("m_ReceivesRaycasts", boolType, &G::m_ReceivesRaycasts, kVelmirFieldAttributePrivate)
        .Attribute(c.serializeField)
        .Field("m_CachedRectTransform", VelmirClassGetType(c.rectTransform), &G::m_CachedRectTransform, kTransient)
        .Field("m_CachedCanvasRenderer", VelmirClassGetType(ui.canvasRenderer), &G::m_CachedCanvasRenderer, kTransient)
        .Field("m_CachedCanvas", canvasType, &G::m_CachedCanvas, kTransient)
        .Field("m_GeometryDirty", boolType, &G::m_GeometryDirty, kTransient)
        .Field("m_RenderMaterialDirty", boolType, &G::m_RenderMaterialDirty, kTransient)
        .Field("m_LayoutDirtiedHandlers", actionType, &G::m_LayoutDirtiedHandlers, kTransient)
        .Field("m_GeometryDirtiedHandlers", actionType, &G::m_GeometryDirtiedHandlers, kTransient)
        .Field("m_MaterialDirtiedHandlers", actionType, &G::m_MaterialDirtiedHandlers, kTransient)
        .Field("m_TintTweenRunner", VelmirClassGetType(u.tweenDriver), &G::m_TintTweenRunner, kTransient)
        .Field("m_LegacyMeshPath", boolType, &G::m_LegacyMeshPath, kTransient)
        .StaticField("s_DefaultUiMaterial", materialType, &s_DefaultUiMaterial, kCoreStaticField)
        .StaticField("s_FallbackWhiteTexture", VelmirClassGetType(c.texture2D), &s_FallbackWhiteTexture, kCoreStaticField)
        .StaticField("s_SharedWorkMesh", meshType, &s_SharedWorkMesh, kCoreStaticField)
        .StaticField("s_SharedVertexHelper", helperType, &s_SharedVertexHelper, kCoreStaticField)
        .Method<&G::Construct>(".ctor", voidType, {}, kCoreConstructor)
        .Method<&G::get_SharedDefaultUiMaterial>("get_SharedDefaultUiMaterial", materialType, {}, kStaticAccessor)
        .Method<&G::get_SharedWorkMesh>("get_SharedWorkMesh", meshType, {}, kStaticAccessor)
        .Method<&G::MakeAlphaOnlyColor>("MakeAlphaOnlyColor", colorType, {{floatType, "alpha"}},
                                        kCoreMethod | kVelmirMethodAttributeStatic)
        .Method<&G::get_TintColor>("get_TintColor", colorType, {}, kVirtualAccessor)
        .Method<&G::set_TintColor>("set_TintColor", voidType, {{colorType, "value"}}, kVirtualAccessor)
        .Method<&G::get_ReceivesRaycasts>("get_ReceivesRaycasts", boolType, {}, kVirtualAccessor)
        .Method<&G::set_ReceivesRaycasts>("set_ReceivesRaycasts", voidType, {{boolType, "value"}}, kVirtualAccessor)
        .Method<&G::get_LegacyMeshPath>("get_LegacyMeshPath", boolType, {}, kCoreSpecialMethod)
        .Method<&G::set_LegacyMeshPath>("set_LegacyMeshPath", voidType, {{boolType, "value"}}, kCoreSpecialMethod)
        .Method<&G::get_RenderDepth>("get_RenderDepth", intType, {}, kCoreSpecialMethod)
        .Method<&G::get_OwnRectTransform>("get_OwnRectTransform", VelmirClassGetType(c.rectTransform), {}, kCoreSpecialMethod)
        .Method<&G::get_OwnCanvasRenderer>("get_OwnCanvasRenderer", VelmirClassGetType(ui.canvasRenderer), {}, kCoreSpecialMethod)
        .Method<&G::get_OwningCanvas>("get_OwningCanvas", canvasType, {}, kCoreSpecialMethod)
        .Method<&G::MarkAllDirty>("MarkAllDirty", voidType, {}, kVirtual)
        .Method<&G::MarkLayoutDirty>("MarkLayoutDirty", voidType, {}, kVirtual)
        .Method<&G::MarkGeometryDirty>("MarkGeometryDirty", voidType, {}, kVirtual)
        .Method<&G::MarkMaterialDirty>("MarkMaterialDirty", voidType, {}, kVirtual)
        .Method<&G::get_FallbackMaterial>("get_FallbackMaterial", materialType, {}, kVirtualAccessor)
        .Method<&G::get_AssignedMaterial>("get_AssignedMaterial", materialType, {}, kVirtualAccessor)
        .Method<&G::set_AssignedMaterial>("set_AssignedMaterial", voidType, {{materialType, "value"}}, kVirtualAccessor)
        .Method<&G::get_EffectiveMaterial>("get_EffectiveMaterial", materialType, {}, kVirtualAccessor)
        .Method<&G::get_PrimaryTexture>("get_PrimaryTexture", textureType, {}, kVirtualAccessor)
        .Method<&G::HandleCullStateChanged>("HandleCullStateChanged", voidType, {}, kVirtual)
        .Method<&G::Rebuild>("Rebuild", voidType, {{VelmirClassGetType(u.rebuildPass), "update"}}, kVirtual)
        .Method<&G::GetTransform>("GetTransform", VelmirClassGetType(c.transform), {}, kVirtual)
        .Method<&G::LayoutRebuildFinished>("LayoutRebuildFinished", voidType, {}, kVirtual)
        .Method<&G::GraphicRebuildFinished>("GraphicRebuildFinished", voidType, {}, kVirtual)
        .Method<&G::PushMaterialToRenderer>("PushMaterialToRenderer", voidType, {}, kProtectedVirtual)
        .Method<&G::RebuildGeometry>("RebuildGeometry", voidType, {}, kProtectedVirtual)
        .Method<&G::FillVertexListObsolete>(
            "FillVertexListObsolete", voidType,
            {{VelmirClassGetType(VelmirGenericInstanceGet(VelmirGetBaseClasses().list,
                                                          {VelmirClassGetType(GetTextRenderingModuleClasses().uiVertex)})),
              "vbo"}},
            kProtectedVirtual)
        .Attribute(u.obsoleteNote, &InitObsoleteNote<kFillVertexListObsoleteText, true>)
        .Method<&G::OnPopulateMeshObsolete>("OnPopulateMesh", voidType, {{meshType, "m"}}, kProtectedVirtual)
        .Attribute(u.obsoleteNote, &InitObsoleteNote<kPopulateMeshObsoleteText, false>)
        .Method<&G::OnPopulateMesh>("OnPopulateMesh", voidType, {{helperType, "vh"}}, kProtectedVirtual)
        .Method<&G::ResizeToNativeSize>("ResizeToNativeSize", voidType, {}, kVirtual)
        .Method<&G::GetPixelSnappedRect>("GetPixelSnappedRect", VelmirClassGetType(c.rect), {}, kCoreMethod)
        .Method<&G::SnapPointToPixels>("SnapPointToPixels", v2, {{v2, "point"}}, kCoreMethod)
        .Method<&G::PassesRaycastFilters>("PassesRaycastFilters", boolType, {{v2, "sp"}, {cameraType, "eventCamera"}}, kVirtual)
        .Method<static_cast<FadeFour>(&G::FadeTintTo)>(
            "FadeTintTo", voidType,
            {{colorType, "targetColor"}, {floatType, "duration"}, {boolType, "ignoreTimeScale"}, {boolType, "useAlpha"}},
            kVirtual)
        .Method<static_cast<FadeFive>(&G::FadeTintTo)>("FadeTintTo", voidType,
                                                       {{colorType, "targetColor"},
                                                        {floatType, "duration"},
                                                        {boolType, "ignoreTimeScale"},
                                                        {boolType, "useAlpha"},
                                                        {boolType, "useRGB"}},
                                                       kVirtual)
        .Method<&G::FadeAlphaTo>("FadeAlphaTo", voidType,
                                 {{floatType, "alpha"}, {floatType, "duration"}, {boolType, "ignoreTimeScale"}}, kVirtual)
        .Method<&G::AddLayoutDirtiedHandler>("AddLayoutDirtiedHandler", voidType, {{actionType, "action"}}, kCoreMethod)
        .Method<&G::RemoveLayoutDirtiedHandler>("RemoveLayoutDirtiedHandler", voidType, {{actionType, "action"}}, kCoreMethod)
        .Method<&G::AddGeometryDirtiedHandler>("AddGeometryDirtiedHandler", voidType, {{actionType, "action"}}, kCoreMethod)
        .Method<&G::RemoveGeometryDirtiedHandler>("RemoveGeometryDirtiedHandler", voidType, {{actionType, "action"}}, kCoreMethod)
        .Method<&G::AddMaterialDirtiedHandler>("AddMaterialDirtiedHandler", voidType, {{actionType, "action"}}, kCoreMethod)
        .Method<&G::RemoveMaterialDirtiedHandler>("RemoveMaterialDirtiedHandler", voidType, {{actionType, "action"}}, kCoreMethod)
        .Method<&G::OnEnable>("OnEnable", voidType, {}, kProtectedVirtual)
        .Method<&G::OnDisable>("OnDisable", voidType, {}, kProtectedVirtual)
        .Method<&G::OnRectTransformDimensionsChange>("OnRectTransformDimensionsChange", voidType, {}, kProtectedVirtual)
        .Method<&G::OnBeforeTransformParentChanged>("OnBeforeTransformParentChanged", voidType, {}, kProtectedVirtual)
        .Method<&G::OnTransformParentChanged>("OnTransformParentChanged", voidType, {}, kProtectedVirtual)
        .Method<&G::OnDidApplyAnimationProperties>("OnDidApplyAnimationProperties", voidType, {}, kProtectedVirtual)
        .Method<&G::OnCanvasHierarchyChanged>("OnCanvasHierarchyChanged", voidType, {}, kProtectedVirtual)
        .Property("SharedDefaultUiMaterial", "get_SharedDefaultUiMaterial", nullptr)
        .Property("SharedWorkMesh", "get_SharedWorkMesh", nullptr)
        .Property("TintColor", "get_TintColor", "set_TintColor")
        .Property("ReceivesRaycasts", "get_ReceivesRaycasts", "set_ReceivesRaycasts")
        .Property("LegacyMeshPath", "get_LegacyMeshPath", "set_LegacyMeshPath")
        .Property("RenderDepth", "get_RenderDepth", nullptr)
        .Property("OwnRectTransform", "get_OwnRectTransform", nullptr)
        .Property("OwnCanvasRenderer", "get_OwnCanvasRenderer", nullptr)
        .Property("OwningCanvas", "get_OwningCanvas", nullptr)
        .Property("FallbackMaterial", "get_FallbackMaterial", nullptr)
        .Property("AssignedMaterial", "get_AssignedMaterial", "set_AssignedMaterial")
        .Property("EffectiveMaterial", "get_EffectiveMaterial", nullptr)
        .Property("PrimaryTexture", "get_PrimaryTexture", nullptr)
        .Implements(u.canvasElement)
        .ClassAttribute(c.requiredComponents, &GraphicRequireRendererAndRect);

    u.canvasGraphicRegistry = VelmirImageAddClass(image, {.nameSpace = kUINamespace,
                                                          .name = "CanvasGraphicRegistry",
                                                          .size = sizeof(CanvasGraphicRegistry),
                                                          .flags = kVelmirTypeAttributePublic | kVelmirTypeAttributeSealed});
    // The pair list is declared as a plain object, since its entries alternate between two types.
    // HasEntry and Reset are not declared and remain available to C++ code alone.
    VelmirClassBuilder(u.canvasGraphicRegistry)
        .Field("m_GraphicsByCanvas", VelmirCorlibType(kVelmirCorlibObject), &CanvasGraphicRegistry::m_GraphicsByCanvas,
               kVelmirFieldAttributePrivate | kVelmirFieldAttributeInitOnly)
        .StaticField("s_Instance", VelmirClassGetType(u.canvasGraphicRegistry), &s_GraphicRegistry, kCoreStaticField)
        .StaticField("s_EmptyGraphicList", VelmirClassGetType(u.indexedUniqueList), &s_EmptyGraphicList, kCoreStaticField)
        .Method<&CanvasGraphicRegistry::RegisterGraphic>("RegisterGraphic", voidType,
                                                         {{canvasType, "c"}, {VelmirClassGetType(u.uiGraphic), "graphic"}},
                                                         kCoreMethod | kVelmirMethodAttributeStatic)
        .Method<&CanvasGraphicRegistry::UnregisterGraphic>("UnregisterGraphic", voidType,
                                                           {{canvasType, "c"}, {VelmirClassGetType(u.uiGraphic), "graphic"}},
                                                           kCoreMethod | kVelmirMethodAttributeStatic)
        .Method<&CanvasGraphicRegistry::GraphicsOf>("GraphicsOf", VelmirClassGetType(u.indexedUniqueList),
                                                    {{canvasType, "canvas"}}, kCoreMethod | kVelmirMethodAttributeStatic);

    GraphicMethods& m = s_GraphicMethods;
    // Emptied as a whole first, so a handle from an earlier load cannot remain if a lookup is
    // later dropped.
    m = GraphicMethods{};
    // The last argument is the number of parameters. The names must match the strings given to the
    // class builder above, and a renamed method has to be changed in both places.
    m.markAllDirty = FindUiMethod(u.uiGraphic, "MarkAllDirty", 0);
    m.markLayoutDirty = FindUiMethod(u.uiGraphic, "MarkLayoutDirty", 0);
    m.markGeometryDirty = FindUiMethod(u.uiGraphic, "MarkGeometryDirty", 0);
    m.markMaterialDirty = FindUiMethod(u.uiGraphic, "MarkMaterialDirty", 0);
    m.tintColor = FindUiMethod(u.uiGraphic, "get_TintColor", 0);
    m.receivesRaycasts = FindUiMethod(u.uiGraphic, "get_ReceivesRaycasts", 0);
    m.assignedMaterial = FindUiMethod(u.uiGraphic, "get_AssignedMaterial", 0);
    m.fallbackMaterial = FindUiMethod(u.uiGraphic, "get_FallbackMaterial", 0);
    m.effectiveMaterial = FindUiMethod(u.uiGraphic, "get_EffectiveMaterial", 0);
    m.primaryTexture = FindUiMethod(u.uiGraphic, "get_PrimaryTexture", 0);
    m.rebuildGeometry = FindUiMethod(u.uiGraphic, "RebuildGeometry", 0);
    m.pushMaterial = FindUiMethod(u.uiGraphic, "PushMaterialToRenderer", 0);
    m.passesRaycastFilters = FindUiMethod(u.uiGraphic, "PassesRaycastFilters", 2);
    // Looked up on the interface and not on the graphic, so the same handle serves for each
    // component that implements it.
    m.modifyRenderMaterial = FindUiMethod(u.renderMaterialModifier, "ModifyRenderMaterial", 1);
    m.acceptsRaycastAt = FindUiMethod(u.raycastLocationFilter, "AcceptsRaycastAt", 2);
    // Belongs to the engine's renderer; FadeTintTo binds it into the delegate that receives the
    // tween's colours.
    m.rendererSetColor = FindUiMethod(ui.canvasRenderer, "SetColor", 1);
    m.materialModifier = u.renderMaterialModifier;
    m.meshModifier = u.meshModifier;
    m.raycastFilter = u.raycastLocationFilter;
    // Name and count do not identify these four, since their classes declare two one-parameter
    // methods of the same name; the class of the parameter picks the right one.
    m.populateHelper = GraphicFindOverload(u.uiGraphic, "OnPopulateMesh", u.vertexHelper);
    m.populateMesh = GraphicFindOverload(u.uiGraphic, "OnPopulateMesh", c.mesh);
    m.modifyMesh = GraphicFindOverload(u.meshModifier, "ModifyMesh", u.vertexHelper);
    m.modifyMeshObsolete = GraphicFindOverload(u.meshModifier, "ModifyMesh", c.mesh);
}
} // namespace KorvaUI
