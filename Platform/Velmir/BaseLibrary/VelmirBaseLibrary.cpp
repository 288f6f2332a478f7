// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The base library's loader and state.
#include "Platform/Velmir/BaseLibrary/VelmirBaseLibrary.h"

#include "Platform/Velmir/BaseLibrary/VelmirBaseInternal.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

namespace
{
// On the heap, so that the runtime clean-up frees its tables while the engine's memory manager still takes their
// blocks back (an exit-time destructor runs after it is gone).
VelmirBaseState* s_State = nullptr;

void ReleaseBaseLibraryState(void*)
{
    delete s_State;
    s_State = nullptr;
}

RuntimeInitCleanupRegistration s_StateCleanup(nullptr, &ReleaseBaseLibraryState);
} // namespace

VelmirBaseState& VelmirBase()
{
    if (s_State == nullptr)
        s_State = new VelmirBaseState();
    return *s_State;
}

const VelmirBaseClasses& VelmirGetBaseClasses()
{
    if (VelmirGetRuntimeState() == nullptr)
    {
        static const VelmirBaseClasses kNone{};
        return kNone;
    }
    return VelmirBase().classes;
}

void VelmirUnloadBaseLibrary()
{
    ReleaseBaseLibraryState(nullptr);
}

void VelmirLoadBaseLibrary(VelmirImage* image)
{
    KORVA_FAIL_COND(image == nullptr, "Cannot load the base library without its image");
    // Every start registers afresh: the classes of an earlier start were freed with its metadata.
    VelmirUnloadBaseLibrary();
    VelmirBaseState& state = VelmirBase();
    VelmirBaseRegisterObject(image, state);
    VelmirBaseRegisterExceptions(image, state);
    VelmirBaseRegisterPrimitives(image, state);
    VelmirBaseRegisterStrings(image, state);
    VelmirBaseRegisterCollections(image, state);
    VelmirBaseRegisterDelegates(image, state);
    VelmirBaseRegisterReflection(image, state);
    VelmirBaseRegisterThreading(image, state);
    VelmirBaseRegisterConsoleIO(image, state);
    VelmirBaseRegisterValueTypes(image, state);
    VelmirBaseRegisterDiagnostics(image, state);
    VelmirBaseRegisterRegex(image, state);
}
