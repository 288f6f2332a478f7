// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Classes/UIEventCheckScripts.h"

#include <string>
#include <utility>

#include "Managed/KorvaEngine/CoreModule/Camera.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/CoreModuleRegistration.h"
#include "Managed/KorvaEngine/CoreModule/DebugLog.h"
#include "Managed/KorvaEngine/CoreModule/Time.h"
#include "Managed/UI/EventData.h"
#include "Managed/UI/EventDispatch.h"
#include "Managed/UI/Raycasters.h"
#include "Managed/UI/UIAssembly.h"
#include "Platform/Velmir/BaseLibrary/VelmirBaseLibrary.h"
#include "Platform/Velmir/BaseLibrary/VelmirCollections.h"
#include "Platform/Velmir/BaseLibrary/VelmirGenerics.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirRuntime.h"
#include "Platform/Velmir/VelmirString.h"

namespace
{
// Supplies two script classes for checking UI event delivery: a raycaster that answers for a fixed
// rectangle, and a behaviour that logs the events it receives. Registration hands the runtime a
// loader function, and that loader describes both native structs to the runtime as classes of the
// given image. The logger takes its method names and parameter types from the UI assembly's
// handler interfaces, so that assembly has to be opened before either class is built.
constexpr char kUIEventCheckNamespace[] = "Korva.UIEventCheck";

// Answers one hit, on its own object, for pointers in [left, left + width) x [bottom, bottom + height).
struct AreaRaycaster : KorvaUI::RaycasterBase
{
    // The loader exposes these four under the same names, in the same units as the pointer's
    // position. A width or height of zero or less leaves an area that no position falls into.
    float left;
    float bottom;
    float width;
    float height;

    void Raycast(KorvaUI::PointerEvent* record, VelmirList* results)
    {
        // The right and top edges are excluded: with left 0 and width 100, x = 0 hits and x = 100
        // does not, so two areas side by side never both answer on their shared edge.
        const KorvaEngine::Vector2 p = record->position;
        if (p.x < left || p.x >= left + width || p.y < bottom || p.y >= bottom + height)
            return;
        // Value-initialised, so result fields not assigned below stay zero.
        KorvaUI::RaycastResult hit{};
        hit.m_GameObject = get_gameObject();
        hit.module = this;
        // The size before the append is the place this hit takes in the list, counting results
        // already there: 0 for the first, 2 when two precede it.
        hit.index = static_cast<float>(results->_size);
        hit.screenPoint = p;
        VelmirListAdd(results, &hit);
    }
    // Raycast compares the pointer's position with the rectangle directly, so there is no camera
    // to give.
    KorvaEngine::Camera* get_raycastCamera() { return nullptr; }
};

// Logs "UI event check: <kind> on frame <n>" for the kinds it handles; n is the player's frame number counted from 0,
// as the tap script counts (the engine's frame count, which the first frame's update makes 1, minus one).
struct PressLogger : KorvaEngine::ScriptBehaviour
{
    // The kind is a template argument, so each one gets a separate function to register and the
    // event object can be ignored. An engine frame count of 5 is logged as frame 4.
    template <KorvaUI::HandlerKind Kind> void Handle(VelmirObject*)
    {
        const std::string line = std::string("UI event check: ") + KorvaUI::EventDispatch::KindName(Kind) + " on frame " +
                                 std::to_string(KorvaEngine::Time::get_frameCount() - 1);
        KorvaEngine::DebugLog::Log(reinterpret_cast<VelmirObject*>(VelmirStringNew(line.c_str())));
    }
};

template <KorvaUI::HandlerKind Kind> void AddLoggedKind(VelmirClassBuilder& builder)
{
    // Reading the name and the event parameter's type from the interface's own declaration keeps
    // the logger's method in step with it; a handler of this shape takes its event as parameter 0.
    const VelmirMethod* declared = KorvaUI::EventDispatch::HandlerMethodOf(Kind);
    builder
        .Method<&PressLogger::Handle<Kind>>(VelmirMethodGetName(declared), VelmirCorlibType(kVelmirCorlibVoid),
                                            {{VelmirMethodGetParam(declared, 0), "eventData"}},
                                            KorvaEngine::kCoreMethod | kVelmirMethodAttributeVirtual)
        .Implements(KorvaUI::EventDispatch::InterfaceOf(Kind));
}

void LoadUIEventCheckScripts(VelmirImage* image)
{
    VelmirDomainAssemblyOpen(VelmirDomainGet(), KorvaUI::kUIAssembly);
    const KorvaEngine::CoreModuleClasses& c = KorvaEngine::GetCoreModuleClasses();
    const KorvaUI::UIClasses& u = KorvaUI::GetUIClasses();
    const VelmirType* floatType = VelmirCorlibType(kVelmirCorlibSingle);
    // The closed list type for raycast results, needed as the type of Raycast's second parameter.
    const VelmirType* resultList =
        VelmirClassGetType(VelmirGenericInstanceGet(VelmirGetBaseClasses().list, {VelmirClassGetType(u.raycastResult)}));
    constexpr uint32_t kOverride = KorvaEngine::kCoreMethod | kVelmirMethodAttributeVirtual;
    // The size is that of the C++ struct and the fields are given as member pointers, so a member
    // added to the struct but not here stays unknown to the runtime.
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
    // Kept in a variable because each call below adds one method and one interface to the same
    // class.
    VelmirClassBuilder logger(VelmirImageAddClass(
        image,
        {.nameSpace = kUIEventCheckNamespace, .name = "PressLogger", .parent = c.scriptBehaviour, .size = sizeof(PressLogger)}));
    AddLoggedKind<KorvaUI::HandlerKind::PointerDown>(logger);
    AddLoggedKind<KorvaUI::HandlerKind::PointerUp>(logger);
    AddLoggedKind<KorvaUI::HandlerKind::PointerClick>(logger);
    // The selection shows that the event system read its initial selection from the scene.
    AddLoggedKind<KorvaUI::HandlerKind::Select>(logger);
}
} // namespace

void RegisterUIEventCheckScripts()
{
    // Set on the first call and never cleared, so later calls in the same process don't register
    // the assembly again.
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    VelmirRegisterAssembly(kUIEventCheckAssembly, &LoadUIEventCheckScripts);
}
