// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The base library's loader and state.
#include "Platform/Velmir/BaseLibrary/VelmirBaseLibrary.h"

#include "Platform/Velmir/BaseLibrary/VelmirBaseInternal.h"
#include <utility>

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
    // Moving from an empty state releases every node and bucket array; an empty state holds no memory.
    VelmirBaseState empty;
    std::swap(s_State, empty);
}

void VelmirLoadBaseLibrary(VelmirImage* image)
{
    KORVA_FAIL_COND(image == nullptr, "Cannot load the base library without its image");
    // Every start registers afresh: the classes of an earlier start were freed with its metadata.
    VelmirUnloadBaseLibrary();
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
