// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/UI/Raycasters.h"

#include <sstream>

#include "Managed/KorvaEngine/CoreModule/Camera.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/CoreModuleRegistration.h"
#include "Managed/KorvaEngine/CoreModule/GameObject.h"
#include "Managed/UI/EventData.h"
#include "Managed/UI/UIAssembly.h"
#include "Managed/UI/UIManaged.h"
#include "Platform/Velmir/BaseLibrary/VelmirBaseLibrary.h"
#include "Platform/Velmir/BaseLibrary/VelmirCollections.h"
#include "Platform/Velmir/BaseLibrary/VelmirGenerics.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirString.h"

namespace KorvaUI
{
namespace
{
// The enabled raycasters: static storage the collector scans.
VelmirList* s_Raycasters = nullptr;

// Handles of the members that subclasses may override, filled at the end of
// RegisterUIRaycasterClasses. The Call helpers hand them to CallManaged together with the
// raycaster; until registration has run they are null.
struct RaycasterMethods
{
    const VelmirMethod* raycast = nullptr;
    const VelmirMethod* raycastCamera = nullptr;
    const VelmirMethod* sortOrderPriority = nullptr;
    const VelmirMethod* renderOrderPriority = nullptr;
};
RaycasterMethods s_RaycasterMethods;

// Linear search by reference, so two distinct raycasters on one object count as two entries. Gives
// -1 when the item is not listed.
int32_t RaycasterIndexOf(VelmirList* list, VelmirObject* item)
{
    for (int32_t i = 0; i < list->_size; ++i)
        if (UiListItem(list, i) == item)
            return i;
    return -1;
}
} // namespace

void RaycasterBase::OnEnable()
{
    RaycasterRegistry::Add(this);
}

void RaycasterBase::OnDisable()
{
    RaycasterRegistry::Remove(this);
}

// Camera and priorities go through the Call helpers, not the getters of this struct: a direct
// get_sortOrderPriority() would print INT32_MIN even for a subclass that overrides it.
VelmirString* RaycasterBase::ToString()
{
    std::ostringstream text;
    text << "Name: " << EventObjectText(get_gameObject()) << "\n"
         << "eventCamera: " << EventObjectText(CallRaycastCamera(this)) << "\n"
         << "sortOrderPriority: " << CallSortOrderPriority(this) << "\n"
         << "renderOrderPriority: " << CallRenderOrderPriority(this);
    return NewUiText(text.str());
}

void RaycasterBase::CallRaycast(RaycasterBase* raycaster, PointerEvent* record, VelmirList* results)
{
    CallManaged(s_RaycasterMethods.raycast, raycaster, {record, results});
}

KorvaEngine::Camera* RaycasterBase::CallRaycastCamera(RaycasterBase* raycaster)
{
    return static_cast<KorvaEngine::Camera*>(CallManaged(s_RaycasterMethods.raycastCamera, raycaster));
}

// A raycaster without an override answers INT32_MIN, the lowest value an int32_t holds, so one
// that returns even -1 compares higher.
int32_t RaycasterBase::CallSortOrderPriority(RaycasterBase* raycaster)
{
    return CallManagedValue<int32_t>(s_RaycasterMethods.sortOrderPriority, raycaster);
}

int32_t RaycasterBase::CallRenderOrderPriority(RaycasterBase* raycaster)
{
    return CallManagedValue<int32_t>(s_RaycasterMethods.renderOrderPriority, raycaster);
}

// Creates the list lazily, which also covers the first call after Reset or after a new
// registration has nulled the pointer.
VelmirList* RaycasterRegistry::Raycasters()
{
    if (s_Raycasters == nullptr)
        s_Raycasters = NewUiList(GetUIClasses().raycasterBase);
    return s_Raycasters;
}

// Adding a listed raycaster again changes nothing: enabling A, B and then A once more leaves A, B,
// with A at its first position.
void RaycasterRegistry::Add(RaycasterBase* raycaster)
{
    VelmirList* list = Raycasters();
    if (RaycasterIndexOf(list, raycaster) < 0)
        UiListAddObject(list, raycaster);
}

// Removing a raycaster that is not listed does nothing, because the -1 from the search fails the
// test before UiListRemoveAt.
void RaycasterRegistry::Remove(RaycasterBase* raycaster)
{
    VelmirList* list = Raycasters();
    const int32_t at = RaycasterIndexOf(list, raycaster);
    if (at >= 0)
        UiListRemoveAt(list, at);
}

// Drops just the reference and leaves the entries alone. A raycaster that is still enabled is
// absent from the next list until its OnEnable runs again.
void RaycasterRegistry::Reset()
{
    s_Raycasters = nullptr;
}

void RegisterUIRaycasterClasses(VelmirImage*)
{
    using namespace KorvaEngine;
    // The raycastResult, pointerEvent and raycasterBase classes must already be set in this table,
    // since their types are read below.
    UIClasses& u = GetUIClassesForLoading();
    const CoreModuleClasses& c = GetCoreModuleClasses();
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    const VelmirType* intType = VelmirCorlibType(kVelmirCorlibInt32);
    const VelmirType* stringType = VelmirCorlibType(kVelmirCorlibString);
    // The closed type List<RaycastResult>, needed for the second parameter of Raycast.
    const VelmirType* resultListType =
        VelmirClassGetType(VelmirGenericInstanceGet(VelmirGetBaseClasses().list, {VelmirClassGetType(u.raycastResult)}));
    constexpr uint32_t kAbstract = kCoreMethod | kVelmirMethodAttributeVirtual | kVelmirMethodAttributeAbstract;
    constexpr uint32_t kVirtualAccessor = kCoreSpecialMethod | kVelmirMethodAttributeVirtual;
    constexpr uint32_t kMessage = kVelmirMethodAttributeFamily | kVelmirMethodAttributeHideBySig | kVelmirMethodAttributeVirtual;
    // Cleared before its address is given out as storage of the managed static field, so that a
    // list from an earlier load is not picked up.
    s_Raycasters = nullptr;

    using R = RaycasterBase;
    VelmirClassBuilder(u.raycasterBase)
        .StaticField(
            "s_Raycasters",
            VelmirClassGetType(VelmirGenericInstanceGet(VelmirGetBaseClasses().list, {VelmirClassGetType(u.raycasterBase)})),
            &s_Raycasters, kCoreStaticField)
        .AbstractMethod("Raycast", voidType,
                        {{VelmirClassGetType(u.pointerEvent), "eventData"}, {resultListType, "resultAppendList"}}, kAbstract)
        .AbstractMethod("get_raycastCamera", VelmirClassGetType(c.camera), {}, kAbstract | kVelmirMethodAttributeSpecialName)
        .Method<&R::get_priority>("get_priority", intType, {}, kVirtualAccessor)
        .Attribute(u.obsoleteNote, &InitObsoleteNote<kRaycasterPriorityObsoleteText, false>)
        .Method<&R::get_sortOrderPriority>("get_sortOrderPriority", intType, {}, kVirtualAccessor)
        .Method<&R::get_renderOrderPriority>("get_renderOrderPriority", intType, {}, kVirtualAccessor)
        .Method<&R::OnEnable>("OnEnable", voidType, {}, kMessage)
        .Method<&R::OnDisable>("OnDisable", voidType, {}, kMessage)
        .Method<&R::ToString>("ToString", stringType, {}, kCoreOverride)
        .Property("raycastCamera", "get_raycastCamera", nullptr)
        .Property("priority", "get_priority", nullptr)
        .Property("sortOrderPriority", "get_sortOrderPriority", nullptr)
        .Property("renderOrderPriority", "get_renderOrderPriority", nullptr);

    RaycasterMethods& m = s_RaycasterMethods;
    // Starts from null handles, so none from an earlier registration survives.
    m = RaycasterMethods{};
    // The lookup goes by name and parameter count, 2 here for eventData and resultAppendList. It
    // must follow the builder above, which declares these methods.
    m.raycast = FindUiMethod(u.raycasterBase, "Raycast", 2);
    m.raycastCamera = FindUiMethod(u.raycasterBase, "get_raycastCamera", 0);
    m.sortOrderPriority = FindUiMethod(u.raycasterBase, "get_sortOrderPriority", 0);
    m.renderOrderPriority = FindUiMethod(u.raycasterBase, "get_renderOrderPriority", 0);
}
} // namespace KorvaUI
