// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/KorvaEngine/CoreModule/PlayableAssets.h"

#include <cstring>

#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/ManagedExceptions.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirInvoke.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirObject.h"

namespace KorvaEngine::Playables
{
namespace
{
// Lets the engine run script-defined playable assets and receive their results at an address it
// supplies. Both entry points check that address before any script code runs, then go through
// InvokeAssetVirtual, which finds the base method by name and resolves the override for the
// asset's own class. The name search ignores parameters, takes the first match and gives null when
// there is none. A managed exception leaves an entry point before the result is written.
const VelmirMethod* FindPlayableAssetMethod(const char* name)
{
    void* iterator = nullptr;
    while (const VelmirMethod* method = VelmirClassGetMethods(GetCoreModuleClasses().playableAsset, &iterator))
        if (std::strcmp(VelmirMethodGetName(method), name) == 0)
            return method;
    return nullptr;
}

// Calls the asset's override of `name` (or the base's body) with `arguments`; a managed exception propagates.
// The result is the boxed value the method returned.
void* InvokeAssetVirtual(PlayableAsset* asset, const char* name, void** arguments)
{
    const VelmirMethod* method = VelmirObjectGetVirtualMethod(NullCheck(asset), FindPlayableAssetMethod(name));
    VelmirException* exception = nullptr;
    VelmirObject* result = VelmirRuntimeInvoke(method, asset, arguments, &exception);
    if (exception != nullptr)
        VelmirRaiseException(exception);
    // The callers read a value out of the box, so a method that returned no object is raised as a
    // null reference.
    if (result == nullptr)
        VelmirRaiseNullReferenceException();
    return VelmirObjectUnbox(result);
}

void CheckResultAddress(const void* result)
{
    if (result == nullptr)
        RaiseArgumentException("The address of the result must not be zero.");
}
} // namespace

void PlayableBinding::InitializeStatics()
{
    None = VelmirArrayNew(GetCoreModuleClasses().playableBinding, 0);
    DefaultDuration = std::numeric_limits<double>::infinity();
}

VelmirObject* PlayableAsset::get_outputs()
{
    // The one shared empty array, which is null until InitializeStatics has run.
    return reinterpret_cast<VelmirObject*>(PlayableBinding::None);
}

void PlayableAsset::Internal_CreatePlayable(PlayableAsset* asset, PlayableGraph graph, GameObject* owner, void* result)
{
    CheckResultAddress(result);
    Playable playable = Playable::get_Null();
    // The engine-null test sends a destroyed asset the same way as a null one: the null playable
    // is written and no exception is raised.
    if (Object::op_Inequality(asset, nullptr))
    {
        // The runtime takes value types by address and references as they are, hence &graph but
        // plain owner.
        void* arguments[] = {&graph, owner};
        playable = *static_cast<const Playable*>(InvokeAssetVirtual(asset, "CreatePlayable", arguments));
    }
    std::memcpy(result, &playable, sizeof(playable));
}

void PlayableAsset::Internal_GetPlayableAssetDuration(PlayableAsset* asset, void* result)
{
    CheckResultAddress(result);
    const double duration = *static_cast<const double*>(InvokeAssetVirtual(asset, "get_duration", nullptr));
    std::memcpy(result, &duration, sizeof(duration));
}

VelmirObject* PlayableBehaviour::Clone()
{
    // The runtime's member-wise copy: a new object of the same class with every field copied as it is (references
    // are shared, not cloned).
    VelmirClass* klass = VelmirObjectGetClass(this);
    VelmirObject* copy = VelmirObjectNew(klass);
    if (copy != nullptr)
    {
        // The copy starts behind the header, so the new object keeps its own monitor word. With a
        // 16-byte header and an instance size of 40, the 24 bytes from offset 16 on are copied.
        const size_t header = sizeof(VelmirObject);
        std::memcpy(reinterpret_cast<char*>(copy) + header, reinterpret_cast<const char*>(this) + header,
                    VelmirClassInstanceSize(klass) - header);
    }
    return copy;
}
} // namespace KorvaEngine::Playables
