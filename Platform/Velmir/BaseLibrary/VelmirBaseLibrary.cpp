// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The base library's loader and state.
#include "Platform/Velmir/BaseLibrary/VelmirBaseLibrary.h"

#include "Platform/Velmir/BaseLibrary/VelmirBaseInternal.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
VelmirBaseState s_State;
} // namespace

VelmirBaseState& VelmirBase()
{
    return s_State;
}

const VelmirBaseClasses& VelmirGetBaseClasses()
{
    if (VelmirGetRuntimeState() == nullptr)
    {
        static const VelmirBaseClasses kNone{};
        return kNone;
    }
    return s_State.classes;
}

void VelmirUnloadBaseLibrary()
{
    // Swapped with empty maps, so the nodes and buckets go back now rather than at process exit, when the
    // engine's allocator is already gone.
    decltype(s_State.makers)().swap(s_State.makers);
    decltype(s_State.instances)().swap(s_State.instances);
    decltype(s_State.hresults)().swap(s_State.hresults);
    s_State.enumValues.clear();
    s_State.enumValues.shrink_to_fit();
}

void VelmirLoadBaseLibrary(VelmirImage* image)
{
    KORVA_FAIL_COND(image == nullptr, "Cannot load the base library without its image");
    // Every start registers afresh: the classes of an earlier start were freed with its metadata.
    s_State = VelmirBaseState{};
    VelmirBaseRegisterObject(image, s_State);
    VelmirBaseRegisterExceptions(image, s_State);
    VelmirBaseRegisterPrimitives(image, s_State);
    VelmirBaseRegisterStrings(image, s_State);
    VelmirBaseRegisterCollections(image, s_State);
    VelmirBaseRegisterDelegates(image, s_State);
    VelmirBaseRegisterReflection(image, s_State);
    VelmirBaseRegisterThreading(image, s_State);
    VelmirBaseRegisterConsoleIO(image, s_State);
    VelmirBaseRegisterValueTypes(image, s_State);
    VelmirBaseRegisterDiagnostics(image, s_State);
}
