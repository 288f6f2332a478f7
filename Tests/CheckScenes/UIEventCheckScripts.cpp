// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Tests/CheckScenes/UIEventCheckScripts.h"

#include <string>
#include <utility>

#include "Managed/KorvaEngine/CoreModule/Camera.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/CoreModuleRegistration.h"
#include "Managed/KorvaEngine/CoreModule/DebugLog.h"
#include "Managed/KorvaEngine/CoreModule/Events.h"
#include "Managed/KorvaEngine/CoreModule/GameObject.h"
#include "Managed/KorvaEngine/CoreModule/Input.h"
#include "Managed/KorvaEngine/CoreModule/Time.h"
#include "Managed/KorvaEngine/UIModule/Canvas.h"
#include "Managed/KorvaEngine/UIModule/UIModule.h"
#include "Managed/UI/EventData.h"
#include "Managed/UI/EventDispatch.h"
#include "Managed/UI/EventSystem.h"
#include "Managed/UI/Raycasters.h"
#include "Managed/UI/Selectable.h"
#include "Managed/UI/UIAssembly.h"
#include "Managed/UI/UIManaged.h"
#include "Platform/Velmir/BaseLibrary/VelmirBaseLibrary.h"
#include "Platform/Velmir/BaseLibrary/VelmirCollections.h"
#include "Platform/Velmir/BaseLibrary/VelmirDelegate.h"
#include "Platform/Velmir/BaseLibrary/VelmirGenerics.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirRuntime.h"
#include "Platform/Velmir/VelmirString.h"

namespace
{
// Defines the script classes of two UI checks and adds them to the assembly's image when its
// loader runs. In the event check, AreaRaycaster names its own object as the hit, and the
// PressLogger on the same object logs the events that follow and recolours the rectangle. In the
// tap check, TapCheck listens to a real button and also polls the touches each frame, so its log
// shows both views of one tap. The classes build on the engine's UI assemblies, which the loader
// therefore opens before it reads their class tables.
constexpr char kUIEventCheckNamespace[] = "Korva.UIEventCheck";

// Answers one hit, on its own object, for pointers in [left, left + width) x [bottom, bottom + height).
struct AreaRaycaster : KorvaUI::RaycasterBase
{
    // Screen pixels from the lower left, filled from the scene's `field` lines under the names
    // registered in the loader. With left 100 and width 300, x = 100 is inside and x = 400 is
    // outside.
    float left;
    float bottom;
    float width;
    float height;

    void Raycast(KorvaUI::PointerEvent* record, VelmirList* results)
    {
        const KorvaEngine::Vector2 p = record->position;
        if (p.x < left || p.x >= left + width || p.y < bottom || p.y >= bottom + height)
            return;
        KorvaUI::RaycastResult hit{};
        hit.m_GameObject = get_gameObject();
        hit.module = this;
        // The number of hits already in the list, so it must be read before this one is added: 0
        // for the first hit, 2 after two others.
        hit.index = static_cast<float>(results->_size);
        hit.screenPoint = p;
        VelmirListAdd(results, &hit);
    }
    // No camera takes part, as the pointer is compared with the rectangle directly in screen
    // pixels.
    KorvaEngine::Camera* get_raycastCamera() { return nullptr; }
};

// Logs "UI event check: <kind> on frame <n>" for the kinds it handles; n is the player's frame number counted from 0,
// as the tap script counts (the engine's frame count, which the first frame's update makes 1, minus one). The canvas
// renderer on its object draws `quad` with `material` in red until the first click, then in green.
struct PressLogger : KorvaEngine::ScriptBehaviour
{
    KorvaEngine::Mesh* quad;
    KorvaEngine::Material* material;

    // Looks the component up anew on each call. The object may have no live renderer, so callers
    // test the result with IsAlive before they use it.
    KorvaEngine::CanvasRenderer* OwnRenderer()
    {
        return static_cast<KorvaEngine::CanvasRenderer*>(
            GetComponent(VelmirTypeGetObject(VelmirClassGetType(KorvaEngine::GetUIModuleClasses().canvasRenderer))));
    }

    void Start()
    {
        KorvaEngine::CanvasRenderer* renderer = OwnRenderer();
        // Without a renderer nothing is drawn, but the events are still logged, because Handle
        // writes its line before it looks at the renderer.
        if (!KorvaUI::IsAlive(renderer))
            return;
        renderer->SetMesh(quad);
        renderer->SetMaterialAndTexture(material, nullptr);
        renderer->SetColor(KorvaEngine::Color(1, 0, 0, 1));
    }

    // Each kind registered by AddLoggedKind gets its own instance of this template. The event data
    // goes unread and is taken as a plain object, so one signature serves kinds whose declared
    // parameter types differ.
    template <KorvaUI::HandlerKind Kind> void Handle(VelmirObject*)
    {
        const std::string line = std::string("UI event check: ") + KorvaUI::EventDispatch::KindName(Kind) + " on frame " +
                                 std::to_string(KorvaEngine::Time::get_frameCount() - 1);
        // A managed string is an object, so the cast changes just the pointer's C++ type.
        KorvaEngine::DebugLog::Log(reinterpret_cast<VelmirObject*>(VelmirStringNew(line.c_str())));
        KorvaEngine::CanvasRenderer* renderer = OwnRenderer();
        // Press, release and selection leave the colour alone, so green proves a full click. Later
        // clicks set the same green again.
        if (Kind == KorvaUI::HandlerKind::PointerClick && KorvaUI::IsAlive(renderer))
            renderer->SetColor(KorvaEngine::Color(0, 1, 0, 1));
    }
};

// Adds the frame in the same count as PressLogger: with an engine frame count of 31, a click logs
// "UI tap check: clicked on frame 30".
void UICheckLog(const std::string& text)
{
    const std::string line = text + " on frame " + std::to_string(KorvaEngine::Time::get_frameCount() - 1);
    KorvaEngine::DebugLog::Log(reinterpret_cast<VelmirObject*>(VelmirStringNew(line.c_str())));
}

// The tap check: logs "UI tap check: clicked" from the button's click listener, and "UI tap check: tap counted"
// whenever the game's tap test holds: touch 0 begins, its pointer is over a UI object and the event system's
// selection is the object named "TapButton".
struct TapCheck : KorvaEngine::ScriptBehaviour
{
    // Set by the scene's `field button` line. It must refer to a button before Start runs, which
    // adds the listener to its click event.
    KorvaUI::Button* button;

    void Start()
    {
        // Finds the method by its registered name and its parameter count of 0, so renaming
        // OnClicked in the loader means changing this string too. The delegate takes `this` as its
        // target because OnClicked is an instance method.
        const VelmirMethod* clicked = KorvaUI::FindUiMethod(VelmirObjectGetClass(this), "OnClicked", 0);
        button->get_onClick()->AddListener(
            VelmirDelegateCreate(KorvaEngine::Events::GetEventClasses().eventAction[0], this, clicked));
    }
    void OnClicked() { UICheckLog("UI tap check: clicked"); }
    void Update()
    {
        // Touch 0 exists just when the count is at least 1, so this test comes before GetTouch.
        if (KorvaEngine::Input::get_touchCount() < 1)
            return;
        const KorvaEngine::Touch touch = KorvaEngine::Input::GetTouch(0);
        KorvaUI::EventSystem* system = KorvaUI::EventSystem::get_current();
        // The phase test makes a touch count once: one held over frames 10 to 14 can log on frame
        // 10 alone. The event system is tested for life before it is asked about the pointer.
        if (touch.get_phase() != 0 || !KorvaUI::IsAlive(system) || !system->IsPointerOverUi(touch.get_fingerId()))
            return;
        // This is the selection after the same frame's press, because the scene gives the event
        // system order -1000 and so updates it before this script. Without that order the first
        // tap could still find the old selection.
        KorvaEngine::GameObject* selected = system->get_currentSelection();
        if (KorvaUI::IsAlive(selected) && VelmirStringToUTF8(selected->get_name()) == "TapButton")
            UICheckLog("UI tap check: tap counted");
    }
};

// Takes the method's name and parameter type from the handler interface itself, so the added
// method matches what the interface declares. It is virtual because calls reach it through that
// interface.
template <KorvaUI::HandlerKind Kind> void AddLoggedKind(VelmirClassBuilder& builder)
{
    const VelmirMethod* declared = KorvaUI::EventDispatch::HandlerMethodOf(Kind);
    builder
        .Method<&PressLogger::Handle<Kind>>(VelmirMethodGetName(declared), VelmirCorlibType(kVelmirCorlibVoid),
                                            {{VelmirMethodGetParam(declared, 0), "eventData"}},
                                            KorvaEngine::kCoreMethod | kVelmirMethodAttributeVirtual)
        .Implements(KorvaUI::EventDispatch::InterfaceOf(Kind));
}

void LoadUIEventCheckScripts(VelmirImage* image)
{
    VelmirDomainAssemblyOpen(VelmirDomainGet(), KorvaEngine::kUIModuleAssembly);
    VelmirDomainAssemblyOpen(VelmirDomainGet(), KorvaUI::kUIAssembly);
    const KorvaEngine::CoreModuleClasses& c = KorvaEngine::GetCoreModuleClasses();
    const KorvaUI::UIClasses& u = KorvaUI::GetUIClasses();
    const VelmirType* floatType = VelmirCorlibType(kVelmirCorlibSingle);
    // The closed list type of raycast results, built at run time because Raycast's registered
    // signature must name the same list type as the method it overrides.
    const VelmirType* resultList =
        VelmirClassGetType(VelmirGenericInstanceGet(VelmirGetBaseClasses().list, {VelmirClassGetType(u.raycastResult)}));
    // Virtual, so that a call made through the raycaster base class reaches the methods of
    // AreaRaycaster.
    constexpr uint32_t kOverride = KorvaEngine::kCoreMethod | kVelmirMethodAttributeVirtual;
    VelmirClassBuilder(VelmirImageAddClass(image, {.nameSpace = kUIEventCheckNamespace,
                                                   .name = "AreaRaycaster",
                                                   .parent = u.raycasterBase,
                                                   .size = sizeof(AreaRaycaster)}))
        .Field("left", floatType, &AreaRaycaster::left)
        .Field("bottom", floatType, &AreaRaycaster::bottom)
        .Field("width", floatType, &AreaRaycaster::width)
        .Field("height", floatType, &AreaRaycaster::height)
        .Method<&AreaRaycaster::Raycast>("Raycast", VelmirCorlibType(kVelmirCorlibVoid),
                                         {{VelmirClassGetType(u.pointerEvent), "eventData"}, {resultList, "resultAppendList"}},
                                         kOverride)
        .Method<&AreaRaycaster::get_raycastCamera>("get_raycastCamera", VelmirClassGetType(c.camera), {},
                                                   kOverride | kVelmirMethodAttributeSpecialName);
    // Kept as a named builder because the AddLoggedKind calls below go on adding methods to the
    // same class.
    VelmirClassBuilder logger(VelmirImageAddClass(
        image,
        {.nameSpace = kUIEventCheckNamespace, .name = "PressLogger", .parent = c.scriptBehaviour, .size = sizeof(PressLogger)}));
    logger.Field("quad", VelmirClassGetType(c.mesh), &PressLogger::quad)
        .Field("material", VelmirClassGetType(c.material), &PressLogger::material)
        .Method<&PressLogger::Start>("Start", VelmirCorlibType(kVelmirCorlibVoid), {});
    // The kinds named in these calls are the ones that PressLogger receives. Another kind needs
    // one more call here and no change to Handle.
    AddLoggedKind<KorvaUI::HandlerKind::PointerDown>(logger);
    AddLoggedKind<KorvaUI::HandlerKind::PointerUp>(logger);
    AddLoggedKind<KorvaUI::HandlerKind::PointerClick>(logger);
    // The selection shows that the event system read its initial selection from the scene.
    AddLoggedKind<KorvaUI::HandlerKind::Select>(logger);

    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    VelmirClassBuilder(
        VelmirImageAddClass(
            image,
            {.nameSpace = kUIEventCheckNamespace, .name = "TapCheck", .parent = c.scriptBehaviour, .size = sizeof(TapCheck)}))
        .Field("button", VelmirClassGetType(u.button), &TapCheck::button)
        .Method<&TapCheck::Start>("Start", voidType, {})
        .Method<&TapCheck::Update>("Update", voidType, {})
        .Method<&TapCheck::OnClicked>("OnClicked", voidType, {}, KorvaEngine::kCoreMethod);
}
} // namespace

void RegisterUIEventCheckScripts()
{
    static bool registered = false;
    if (registered)
        return;
    // Set before the call, so the loader is handed over once however often this function runs. The
    // classes are added when the loader itself runs.
    registered = true;
    VelmirRegisterAssembly(kUIEventCheckAssembly, &LoadUIEventCheckScripts);
}
