// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/KorvaEngine/CoreModule/CullingGroup.h"

#include "Managed/KorvaEngine/CoreModule/Binding.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/CoreModuleRegistration.h"
#include "Platform/Velmir/BaseLibrary/VelmirDelegate.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirGC.h"
#include "Platform/Velmir/VelmirRegistration.h"

namespace KorvaEngine
{
void CullingGroup::Dispose()
{
    static Binding<void(CullingGroup*)> s_Dispose("KorvaEngine.CullingGroup::DisposeInternal()");
    s_Dispose(this);
    m_GroupPtr = nullptr;
}

void CullingGroup::Finalize(VelmirObject* object)
{
    static Binding<void(CullingGroup*)> s_FinalizerFailure("KorvaEngine.CullingGroup::FinalizerFailure()");
    auto* group = static_cast<CullingGroup*>(object);
    if (group->m_GroupPtr == nullptr)
        return;
    // System.Object's finalizer, which would run after this, does nothing.
    try
    {
        s_FinalizerFailure(group);
    }
    catch (const VelmirRaisedException& raised)
    {
        VelmirUnhandledException(raised.GetException());
    }
}

void CullingGroup::SendEvents(CullingGroup* group, void* events, int32_t count)
{
    if (group == nullptr || group->m_StateChangedHandler == nullptr || count <= 0)
        return;
    auto* event = static_cast<CullingGroupEvent*>(events);
    for (int32_t i = 0; i < count; ++i)
    {
        void* arguments[] = {&event[i]};
        VelmirDelegateInvoke(group->m_StateChangedHandler, arguments, nullptr);
    }
}

void RegisterCullingGroupClasses(VelmirImage* image, CoreModuleClasses& c)
{
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    const VelmirType* int32Type = VelmirCorlibType(kVelmirCorlibInt32);
    const VelmirType* intPtrType = VelmirCorlibType(kVelmirCorlibIntPtr);
    c.cullingGroupEvent = VelmirImageAddClass(image, {.nameSpace = "KorvaEngine",
                                                      .name = "CullingGroupEvent",
                                                      .kind = kVelmirClassKindValueType,
                                                      .size = sizeof(CullingGroupEvent)});
    c.cullingGroup =
        VelmirImageAddClass(image, {.nameSpace = "KorvaEngine", .name = "CullingGroup", .size = sizeof(CullingGroup)});
    VelmirClass* stateChanged = VelmirDelegateTypeRegister(image, {.name = "StateChanged", .declaringClass = c.cullingGroup},
                                                           voidType, {{VelmirClassGetType(c.cullingGroupEvent), "sphere"}});
    VelmirClassBuilder(c.cullingGroup)
        .Field("m_GroupPtr", intPtrType, &CullingGroup::m_GroupPtr, kVelmirFieldAttributePrivate)
        .Field("m_OnStateChanged", VelmirClassGetType(stateChanged), &CullingGroup::m_StateChangedHandler,
               kVelmirFieldAttributePrivate)
        .Method<&CullingGroup::Dispose>("Dispose", voidType, {}, kCoreMethod)
        .Method<&CullingGroup::SendEvents>(
            "SendEvents", voidType,
            {{VelmirClassGetType(c.cullingGroup), "cullingGroup"}, {intPtrType, "eventsPtr"}, {int32Type, "count"}},
            kVelmirMethodAttributePrivate | kVelmirMethodAttributeHideBySig | kVelmirMethodAttributeStatic)
        .Finalizer(&CullingGroup::Finalize);
}
} // namespace KorvaEngine
