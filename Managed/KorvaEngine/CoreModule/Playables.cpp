// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/KorvaEngine/CoreModule/Playables.h"

#include "Managed/KorvaEngine/CoreModule/Binding.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/ValueTypeSupport.h"

namespace KorvaEngine::Playables
{
// Hashes and compares playable handles and asks the engine for their validity and managed type.
// The boxed Equals overloads unbox only a value of their own class and pass it to the typed
// comparison. Both handle kinds share this hash, which uses the same two fields as equality, so
// equal handles hash alike: node 0x100000002 with version 4 gives 1 ^ 2 ^ 4 = 7.
int32_t PlayableHandleHash(const void* handle, uint32_t version)
{
    // The pointer hashes as a 64-bit integer (its two halves combined), the version as itself.
    const uint64_t bits = reinterpret_cast<uintptr_t>(handle);
    const int32_t handleHash = static_cast<int32_t>(static_cast<uint32_t>(bits) ^ static_cast<uint32_t>(bits >> 32));
    return handleHash ^ static_cast<int32_t>(version);
}

bool PlayableHandle::Equals(VelmirObject* other) const
{
    const void* value = UnboxIfClass(other, GetCoreModuleClasses().playableHandle);
    return value != nullptr && Equals(*static_cast<const PlayableHandle*>(value));
}

bool PlayableHandle::IsValid() const
{
    static Binding<bool(PlayableHandle*)> s_IsValid(
        "KorvaEngine.Playables.PlayableHandle::IsValid_Injected(KorvaEngine.Playables.PlayableHandle&)");
    // The binding takes a non-const pointer while this method is const, so the engine gets the
    // address of a local copy and this handle stays unchanged.
    PlayableHandle copy = *this;
    return s_IsValid(&copy);
}

VelmirObject* PlayableHandle::GetPlayableType() const
{
    static Binding<VelmirObject*(PlayableHandle*)> s_GetPlayableType(
        "KorvaEngine.Playables.PlayableHandle::GetPlayableType_Injected(KorvaEngine.Playables.PlayableHandle&)");
    PlayableHandle copy = *this;
    return s_GetPlayableType(&copy);
}

bool PlayableOutputHandle::Equals(VelmirObject* other) const
{
    const void* value = UnboxIfClass(other, GetCoreModuleClasses().playableOutputHandle);
    return value != nullptr && Equals(*static_cast<const PlayableOutputHandle*>(value));
}
} // namespace KorvaEngine::Playables
