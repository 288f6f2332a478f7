// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/UI/Canvas/CanvasManager.h"

#include <algorithm>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Application/ScreenManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Modules/ModuleInterfaces.h"
#include "Runtime/Modules/PlayerLoopCallbacks.h"
#include "Runtime/ScriptComponents/ModuleScriptingClasses.h"
#include "Runtime/ScriptComponents/ScriptAssemblyManager.h"
#include "Runtime/Scripting/ScriptingCall.h"
#include "Runtime/UI/Canvas/Canvas.h"
#include "Runtime/UI/Canvas/CanvasBatchRenderer.h"
#include "Runtime/UI/Canvas/CanvasDrawing.h"
#include "Runtime/UI/CanvasRenderer/CanvasRenderer.h"
#include "Runtime/Utilities/EngineCallbacks.h"
#include "Runtime/Utilities/FastPropertyName.h"

namespace
{
// Keeps the list of registered canvases and runs their share of a frame: placing them, updating
// them after the scripts' callback, and handing them to cameras or drawing overlays.
// CreateCanvasManager makes the single instance and installs plain functions into the player loop
// and engine callbacks; each forwards to the instance while it exists. Camera and world-space
// canvases are emitted per camera, overlay canvases are drawn directly per display. Canvases must
// be updated before they are emitted or drawn. Next to the list, sets of dirty renderers per
// canvas collect changes until SyncDirtyRenderers consumes them.
UI::CanvasManager* s_CanvasManager = nullptr;
// With both functions null, GetCanvasDisplaySize answers with the main screen's size for each
// display.
UI::CanvasDisplayQuery s_CanvasDisplayQuery = {nullptr, nullptr};

// Sorting key of the render-mode order: the sorting canvas's order.
int16_t CanvasListSortingOrder(UI::Canvas* canvas)
{
    return canvas->GetSortingOrder();
}

// Order for SortCanvases: render mode first, then a key that depends on the mode. Camera canvases
// go from far to near, so plane distance 100 comes before 10; overlays go by ascending sorting
// order. The instance ID settles ties, so equal keys still give a definite order.
bool CanvasListBefore(UI::Canvas* a, UI::Canvas* b)
{
    const int32_t modeA = a->GetRenderMode(), modeB = b->GetRenderMode();
    if (modeA != modeB)
        return modeA < modeB;
    if (modeA == UI::kRenderModeScreenSpaceCamera && a->GetPlaneDistance() != b->GetPlaneDistance())
        return a->GetPlaneDistance() > b->GetPlaneDistance();
    if (modeA == UI::kRenderModeScreenSpaceOverlay)
    {
        const int16_t orderA = CanvasListSortingOrder(a), orderB = CanvasListSortingOrder(b);
        if (orderA != orderB)
            return orderA < orderB;
    }
    return a->GetInstanceID() < b->GetInstanceID();
}

// The frame entry points as the player loop calls them; each acts on the instance while there is one.
void CanvasRectTransformsStep()
{
    if (s_CanvasManager != nullptr)
        s_CanvasManager->UpdateCanvasRectTransforms();
}

void CanvasCameraPlacementStep()
{
    if (s_CanvasManager != nullptr)
        s_CanvasManager->UpdateCameraCanvases();
}

void CanvasOverlayStep(int display)
{
    if (s_CanvasManager != nullptr)
        s_CanvasManager->RenderOverlayCanvases(display);
}

void CanvasWillRenderStep()
{
    if (s_CanvasManager != nullptr)
        s_CanvasManager->WillRenderAndUpdateCanvases();
}

void CanvasEmitOffscreenStep()
{
    if (s_CanvasManager != nullptr)
        s_CanvasManager->EmitCanvasesForOffscreenCameras();
}

void CanvasEmitOnscreenStep()
{
    if (s_CanvasManager != nullptr)
        s_CanvasManager->EmitCanvasesForOnscreenCameras();
}

// A camera rendered on its own first brings the canvases up to date, then takes the canvases it sees.
void CanvasStandaloneCameraRender(Camera& camera)
{
    if (s_CanvasManager == nullptr)
        return;
    // The order matters: canvases are placed before the update, and the update comes before the
    // camera takes their batches.
    s_CanvasManager->UpdateCameraCanvases();
    s_CanvasManager->WillRenderAndUpdateCanvases();
    s_CanvasManager->RenderCanvasesForCamera(camera);
}

void CanvasClearVRWarning()
{
    if (s_CanvasManager != nullptr)
        s_CanvasManager->ClearOverlayVRWarning();
}

bool CanvasDefaultVRActive()
{
    // The player fills no VR slot: a device is never present.
    return GetVRDevice() != nullptr;
}

// Not null after SetVRActiveQuery either, which puts the default back when given null.
UI::CanvasVRActiveQuery s_CanvasVRActiveQuery = &CanvasDefaultVRActive;

// Sets a global shader property, so the value stays until the next call. Each drawing path
// therefore sets its own before it draws or emits. Without a shader context it does nothing.
void SetCanvasGUIZTestMode(float mode)
{
    static FastPropertyName s_GUIZTestMode;
    // The property's index is looked up on first use and then kept.
    if (s_GUIZTestMode.index == -1)
        s_GUIZTestMode.Init("korva_GUIZTestMode");
    if (ShaderGlobalContext* context = GetShaderGlobalContext())
        context->properties.SetFloat(s_GUIZTestMode.index, mode);
}
} // namespace

namespace UI
{
CanvasManager::CanvasManager() : m_Canvases(kMemDefault) {}

CanvasManager::~CanvasManager() = default;

bool CanvasManager::Contains(const Canvas* canvas) const
{
    return std::find(m_Canvases.begin(), m_Canvases.end(), canvas) != m_Canvases.end();
}

// Ignores null and canvases already listed. An overlay is inserted before the first canvas with a
// higher sorting order, hence after its equals: adding order 5 to 0, 5, 5, 9 puts it in front of
// the 9. Other modes go to the end; the full order by mode comes from SortCanvases.
void CanvasManager::AddCanvas(Canvas* canvas)
{
    if (canvas == nullptr || Contains(canvas))
        return;
    if (canvas->GetRenderMode() != kRenderModeScreenSpaceOverlay)
    {
        m_Canvases.push_back(canvas);
        return;
    }
    const int16_t order = CanvasListSortingOrder(canvas);
    auto it = std::find_if(m_Canvases.begin(), m_Canvases.end(),
                           [order](Canvas* listed) { return CanvasListSortingOrder(listed) > order; });
    m_Canvases.insert(it, canvas);
}

void CanvasManager::RemoveCanvas(Canvas* canvas)
{
    auto it = std::find(m_Canvases.begin(), m_Canvases.end(), canvas);
    if (it == m_Canvases.end())
        return;
    m_Canvases.erase(it);
    // The dirty set is keyed by the canvas's address. Left behind, it could be taken for that of a
    // later canvas at the same address.
    ForgetCanvas(canvas);
}

// Canvases without a game object or inactive in the hierarchy are not tracked. The set holds a
// renderer once however often it is marked, so SyncDirtyRenderers synchronises it once.
void CanvasManager::MarkRendererDirty(Canvas* canvas, CanvasRenderer* renderer)
{
    if (canvas == nullptr || canvas->GetGameObjectPtr() == nullptr || !canvas->GetGameObject().IsActiveInHierarchy())
        return;
    m_DirtyRenderers[canvas].insert(renderer);
}

// The sets hold bare pointers on which SyncDirtyRenderers later calls Synchronize, so a renderer
// has to be taken out before it is destroyed.
void CanvasManager::ForgetRendererDirty(Canvas* canvas, CanvasRenderer* renderer)
{
    if (canvas != nullptr)
        m_DirtyRenderers[canvas].erase(renderer);
}

void CanvasManager::ForgetCanvas(Canvas* canvas)
{
    if (canvas != nullptr)
        m_DirtyRenderers.erase(canvas);
}

bool CanvasManager::IsRendererDirty(Canvas* canvas, CanvasRenderer* renderer) const
{
    // Uses find rather than operator[], which would add an entry for each canvas asked about.
    auto it = m_DirtyRenderers.find(canvas);
    return it != m_DirtyRenderers.end() && it->second.count(renderer) != 0;
}

void CanvasManager::SyncDirtyRenderers(Canvas* canvas)
{
    auto it = m_DirtyRenderers.find(canvas);
    if (it == m_DirtyRenderers.end())
        return;
    // Synchronising never adds to a set, but take the set out first so that nothing can invalidate the walk.
    std::set<CanvasRenderer*> renderers;
    // Leaves an empty set in the map, so renderers marked from now on are kept for the next
    // synchronisation.
    renderers.swap(it->second);
    for (CanvasRenderer* renderer : renderers)
        renderer->Synchronize();
}

// The position in the list, which matches the drawing order only once SortCanvases has run. A
// canvas that is not listed gets the list's size, one past the last position.
int32_t CanvasManager::GetRenderOrder(const Canvas* canvas) const
{
    auto it = std::find(m_Canvases.begin(), m_Canvases.end(), canvas);
    return static_cast<int32_t>(it - m_Canvases.begin());
}

void CanvasManager::SortCanvases()
{
    std::sort(m_Canvases.begin(), m_Canvases.end(), &CanvasListBefore);
}

Vector2f CanvasManager::GetCanvasDisplaySize(int index) const
{
    // Display 0 is always the main screen. With three displays reported, 1 and 2 are asked for
    // their size, while 0, 3 and negative indices fall through to the screen, as does a failed
    // size query.
    if (s_CanvasDisplayQuery.getDisplayCount != nullptr && index >= 1 && index < s_CanvasDisplayQuery.getDisplayCount())
    {
        int32_t width = 0, height = 0;
        if (s_CanvasDisplayQuery.getDisplaySize(index, &width, &height))
            return Vector2f(static_cast<float>(width), static_cast<float>(height));
    }
    const ScreenManager* screen = GetScreenManagerPtr();
    // Without a screen manager the size is 0 by 0.
    if (screen == nullptr)
        return Vector2f(0.0f, 0.0f);
    return Vector2f(static_cast<float>(screen->GetWidth()), static_cast<float>(screen->GetHeight()));
}

void CanvasManager::UpdateCanvasRectTransforms()
{
    // Placement can re-sort or re-list canvases through the messages it sends: walk a copy.
    dynamic_array<Canvas*> canvases(m_Canvases);
    for (Canvas* canvas : canvases)
        canvas->UpdateCanvasRectTransform(false);
}

void CanvasManager::UpdateCameraCanvases()
{
    // Walks a copy, so that changes to the list during placement cannot invalidate the loop.
    dynamic_array<Canvas*> canvases(m_Canvases);
    for (Canvas* canvas : canvases)
        if (canvas->GetRenderMode() == kRenderModeScreenSpaceCamera)
            canvas->PlaceInFrontOfCamera();
}

void CanvasManager::WillRenderAndUpdateCanvases()
{
    // The scripts' rebuilds (layout, clipping, graphics) run first; a managed exception is logged by the call.
    // The UI module's script classes are looked up on first use, once the script assemblies are loaded.
    const UIScriptingClasses* classes = GetScriptAssemblyManagerPtr() != nullptr ? &GetUIScriptingClasses() : nullptr;
    // Without loaded script assemblies or without the callback, the scripts' part is skipped and
    // the canvases are still updated.
    if (classes != nullptr && classes->canvasSendWillRenderCanvases != nullptr)
    {
        ScriptingCall call(classes->canvasSendWillRenderCanvases);
        ScriptingExceptionPtr exception = nullptr;
        call.Invoke(&exception);
    }
    Canvas::ProcessParentChanges();
    // Copied only now, so canvases listed or removed during the script callback and the parent
    // changes are already accounted for.
    dynamic_array<Canvas*> canvases(m_Canvases);
    for (Canvas* canvas : canvases)
        canvas->UpdateCanvas(false);
}

// Draws the overlays of one display in list order. The device state is prepared at the first
// matching canvas, so a display without overlays keeps its stencil, viewport and screen
// parameters.
void CanvasManager::RenderOverlayCanvases(int display)
{
    if (!IsGfxDevice())
        return;
    bool prepared = false;
    dynamic_array<Canvas*> canvases(m_Canvases);
    for (Canvas* canvas : canvases)
    {
        if (canvas->GetTargetDisplay() != display || canvas->GetRenderMode() != kRenderModeScreenSpaceOverlay)
            continue;
        if (!prepared)
        {
            // Once per display: a fresh stencil, the display's viewport and screen, and an always-passing depth test.
            prepared = true;
            GfxDevice& device = GetGfxDevice();
            device.Clear(kGfxClearStencil, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
            const Vector2f size = GetCanvasDisplaySize(display);
            RectInt viewport;
            // Adds 0.5 so that the cast rounds to the nearest pixel instead of cutting off.
            viewport.width = static_cast<int>(size.x + 0.5f);
            viewport.height = static_cast<int>(size.y + 0.5f);
            device.SetViewport(viewport);
            // The slot is looked up by name once and reused for later displays.
            static const int s_ScreenParams = BuiltinVectorSlot("_ScreenParams");
            BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
            float* screen = values.vectors[s_ScreenParams];
            screen[0] = size.x;
            screen[1] = size.y;
            // Shaders expect 1 + 1/width and 1 + 1/height in the last two components: for a width
            // of 1920 this is about 1.00052.
            screen[2] = 1.0f + 1.0f / size.x;
            screen[3] = 1.0f + 1.0f / size.y;
            values.dirty = 1;
            SetCanvasGUIZTestMode(8.0f);
        }
        WarnOverlayUnderVR(*canvas);
        DrawOverlay(*canvas);
    }
}

// Warns once for the first overlay drawn while VR is active; the flag then silences the others. It
// only reports, and the canvas is drawn all the same.
void CanvasManager::WarnOverlayUnderVR(Canvas& canvas)
{
    // The flag is tested first, so the VR query is no longer called once the warning has been
    // given.
    if (m_OverlayVRWarningShown || s_CanvasVRActiveQuery == nullptr || !s_CanvasVRActiveQuery())
        return;
    const GameObject* gameObject = canvas.GetGameObjectPtr();
    const char* name = gameObject != nullptr ? gameObject->GetName() : nullptr;
    // Without a game object the message has no name and 0 as its context.
    const int32_t context = gameObject != nullptr ? gameObject->GetInstanceID() : 0;
    if (name != nullptr && name[0] != '\0')
        KORVA_WARNING_OBJECT(context,
                             "A Canvas named \"%s\" with a render mode of ScreenSpaceOverlay is being used while VR is also "
                             "enabled. This Canvas will continue to incur a rendering cost, but will not be visible while in "
                             "VR. Is this intentional?",
                             name);
    else
        KORVA_WARNING_OBJECT(context,
                             "A Canvas with a render mode of ScreenSpaceOverlay is being used while VR is also enabled. This "
                             "Canvas will continue to incur a rendering cost, but will not be visible while in VR. Is this "
                             "intentional?");
    m_OverlayVRWarningShown = true;
}

// Pairs canvases with cameras: a camera canvas goes only to its own camera, a world-space canvas
// to each listed camera that still exists. Two world-space canvases and three cameras give six
// calls. Overlays are left out, as RenderOverlayCanvases draws them.
void CanvasManager::EmitCanvases(const dynamic_array<int32_t>& cameraIDs)
{
    SetCanvasGUIZTestMode(4.0f);
    // One counter for the whole pass, handed to each emission in turn; it is not restarted per
    // canvas or camera.
    int counter = 0;
    dynamic_array<Canvas*> canvases(m_Canvases);
    for (Canvas* canvas : canvases)
    {
        const int32_t mode = canvas->GetRenderMode();
        if (mode != kRenderModeScreenSpaceCamera && mode != kRenderModeWorldSpace)
            continue;
        // Stays null for a world-space canvas, where it is not compared, and for a camera canvas
        // without a camera, which then matches none and is not emitted.
        const Camera* own = mode == kRenderModeScreenSpaceCamera ? canvas->GetWorldCamera() : nullptr;
        for (int32_t id : cameraIDs)
        {
            // The list holds IDs, not pointers, so a camera destroyed in the meantime gives null
            // and is skipped. The cast is unchecked: the IDs must be those of cameras.
            Camera* camera = static_cast<Camera*>(InstanceIDToObject(id));
            if (camera == nullptr || (mode == kRenderModeScreenSpaceCamera && camera != own))
                continue;
            EmitBatchRenderers(*canvas, camera, counter, false);
        }
    }
}

void CanvasManager::EmitCanvasesForOffscreenCameras()
{
    if (RenderManager* renderManager = GetRenderManagerPtr())
        EmitCanvases(renderManager->GetOffScreenCameras());
}

void CanvasManager::EmitCanvasesForOnscreenCameras()
{
    if (RenderManager* renderManager = GetRenderManagerPtr())
        EmitCanvases(renderManager->GetOnScreenCameras());
}

// Counterpart of EmitCanvases for a single camera rendered outside the frame's passes. The same
// canvases qualify, but the last argument of EmitBatchRenderers is true here. The canvases must be
// updated beforehand, as CanvasStandaloneCameraRender does.
void CanvasManager::RenderCanvasesForCamera(Camera& camera)
{
    SetCanvasGUIZTestMode(4.0f);
    int counter = 0;
    dynamic_array<Canvas*> canvases(m_Canvases);
    for (Canvas* canvas : canvases)
    {
        const int32_t mode = canvas->GetRenderMode();
        if (mode == kRenderModeWorldSpace || (mode == kRenderModeScreenSpaceCamera && canvas->GetWorldCamera() == &camera))
            EmitBatchRenderers(*canvas, &camera, counter, true);
    }
}

// Passing null restores the default query, so callers can undo their replacement without keeping
// the old one.
void CanvasManager::SetVRActiveQuery(CanvasVRActiveQuery query)
{
    s_CanvasVRActiveQuery = query != nullptr ? query : &CanvasDefaultVRActive;
}

void CanvasManager::SetDisplayQuery(const CanvasDisplayQuery* query)
{
    // The struct is copied, so the caller's need not stay alive, but the functions it points to
    // must. Null returns to the main screen's size for each display.
    s_CanvasDisplayQuery = query != nullptr ? *query : CanvasDisplayQuery{nullptr, nullptr};
}

// Null before CreateCanvasManager and after DestroyCanvasManager, so callers have to check.
CanvasManager* GetCanvasManagerPtr()
{
    return s_CanvasManager;
}

void CreateCanvasManager()
{
    // A second call does nothing, which also keeps the two engine callbacks from being registered
    // twice.
    if (s_CanvasManager != nullptr)
        return;
    s_CanvasManager = KORVA_NEW(CanvasManager, kMemDefault)();
    PlayerLoopCallbacks& loop = PlayerLoopCallbacks::Get();
    // The same step fills an early and a late slot, so the rect transforms are updated at both
    // points of the frame.
    loop.stepFunctions[kEarlyUpdateUpdateCanvasRectTransform] = &CanvasRectTransformsStep;
    loop.stepFunctions[kPostLateUpdateUpdateCanvasRectTransform] = &CanvasRectTransformsStep;
    loop.canvasBeforeRendering = &CanvasCameraPlacementStep;
    loop.canvasAfterBeforeRendering = &CanvasWillRenderStep;
    loop.afterDisplayCameras = &CanvasOverlayStep;
    loop.emitCanvasGeometryFirst = &CanvasEmitOffscreenStep;
    loop.emitCanvasGeometrySecond = &CanvasEmitOnscreenStep;
    // Unlike the loop slots, which are simply assigned, these two are registrations that
    // DestroyCanvasManager has to take back.
    EngineCallbacks::Get().beforeStandaloneCameraRender.Register(&CanvasStandaloneCameraRender);
    EngineCallbacks::Get().exitPlayMode.Register(&CanvasClearVRWarning);
    SetUISystemInterface(s_CanvasManager);
}

// The loop slots are left installed: their steps do nothing without the instance.
void DestroyCanvasManager()
{
    if (s_CanvasManager == nullptr)
        return;
    // The interface points at the instance, so it is cleared before the instance is deleted.
    SetUISystemInterface(nullptr);
    EngineCallbacks::Get().beforeStandaloneCameraRender.Unregister(&CanvasStandaloneCameraRender);
    EngineCallbacks::Get().exitPlayMode.Unregister(&CanvasClearVRWarning);
    KORVA_DELETE(s_CanvasManager, kMemDefault);
    // The steps still installed in the loop test this pointer, so it must not keep the deleted
    // address. It also lets CreateCanvasManager build a new instance.
    s_CanvasManager = nullptr;
}
} // namespace UI
