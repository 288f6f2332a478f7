// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/KorvaEngine/AnimationModule/AnimationPlayables.h"

#include <string>

#include "Managed/KorvaEngine/AnimationModule/AnimationModule.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/CoreModuleRegistration.h"
#include "Managed/KorvaEngine/CoreModule/ManagedExceptions.h"
#include "Managed/KorvaEngine/CoreModule/TypedGenerics.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirRegistration.h"

namespace KorvaEngine
{
namespace Animations
{
namespace
{
// Gives scripts one value type per kind of animation playable, all stamped from a single template,
// plus a value type for the animation output. The kind's number ties everything together: it
// indexes the name table here and the playableWrappers array that registration fills. Construct
// and SetHandle pass a handle through CheckAnimationPlayableHandle, which looks up the registered
// class by that number, so the array must be filled before a valid handle can be matched.
struct AnimationPlayableName
{
    const char* nameSpace;
    const char* name;
};
// By AnimationPlayableKind.
constexpr AnimationPlayableName kAnimationPlayableNames[kAnimationPlayableKindCount] = {
    {"KorvaEngine.Animations", "AnimationClipPlayable"},
    {"KorvaEngine.Animations", "AnimationLayerMixerPlayable"},
    {"KorvaEngine.Animations", "AnimationMixerPlayable"},
    {"KorvaEngine.Animations", "AnimationMotionXToDeltaPlayable"},
    {"KorvaEngine.Animations", "AnimationOffsetPlayable"},
    {"KorvaEngine.Animations", "AnimatorControllerPlayable"},
    {"KorvaEngine.Experimental.Animations", "AnimationScriptPlayable"},
};
} // namespace

// The kind's number picks both the expected class and the name in the message. For Mixer, which is
// 2, the playable is compared with playableWrappers[2] and a mismatch names
// AnimationMixerPlayable.
void CheckAnimationPlayableHandle(const Playables::PlayableHandle& handle, AnimationPlayableKind kind)
{
    const int index = static_cast<int>(kind);
    // Validity is tested first, so the type is asked only of a valid handle. An invalid one
    // passes, which lets a wrapper be built around the null handle.
    if (!handle.IsValid() || IsPlayableOfType(handle, GetAnimationModuleClasses().playableWrappers[index]))
        return;
    const std::string message =
        std::string("Incompatible handle: the playable is not an ") + kAnimationPlayableNames[index].name + ".";
    RaiseInvalidCastException(message.c_str());
}

template <AnimationPlayableKind Kind> void AnimationPlayableWrapper<Kind>::Construct(Playables::PlayableHandle handle)
{
    if constexpr (Kind == AnimationPlayableKind::Controller)
    {
        // SetHandle looks at the handle already held, and a constructor may run on storage whose
        // content is arbitrary. Starting from the null handle keeps leftover bytes from being
        // taken for a valid playable and refused.
        m_Handle = Playables::PlayableHandle::get_Null();
        SetHandle(handle);
    }
    else
    {
        // The check comes before the store, so a handle of the wrong kind is not written to
        // m_Handle.
        CheckAnimationPlayableHandle(handle, Kind);
        m_Handle = handle;
    }
}

// Only a valid handle blocks the change. A wrapper holding the null handle accepts handle A; a
// second call with B raises while A is valid, and is accepted once A no longer is.
template <AnimationPlayableKind Kind> void AnimationPlayableWrapper<Kind>::SetHandle(Playables::PlayableHandle handle)
{
    if (m_Handle.IsValid())
        RaiseInvalidOperationException("Cannot set the handle: this AnimatorControllerPlayable already holds a valid playable.");
    CheckAnimationPlayableHandle(handle, Kind);
    m_Handle = handle;
}

// The member bodies are defined in this source file, so other sources can link to them only
// through these explicit instantiations. A new kind needs a line here as well as a name table row
// and an entry in playableWrappers.
template struct AnimationPlayableWrapper<AnimationPlayableKind::Clip>;
template struct AnimationPlayableWrapper<AnimationPlayableKind::LayerMixer>;
template struct AnimationPlayableWrapper<AnimationPlayableKind::Mixer>;
template struct AnimationPlayableWrapper<AnimationPlayableKind::MotionXToDelta>;
template struct AnimationPlayableWrapper<AnimationPlayableKind::Offset>;
template struct AnimationPlayableWrapper<AnimationPlayableKind::Controller>;
template struct AnimationPlayableWrapper<AnimationPlayableKind::Script>;

namespace
{
constexpr uint32_t kAnimationPlayableValueFlags = kVelmirTypeAttributePublic | kVelmirTypeAttributeSealed;
// get_Null takes no instance, so its getter flags need the static attribute on top of the
// special-name ones.
constexpr uint32_t kAnimationPlayableStaticGetter = kCoreSpecialMethod | kVelmirMethodAttributeStatic;

// One wrapper class: its handle, the static null value, the constructor, the handle getter and equality; the
// controller wrapper also has SetHandle.
template <AnimationPlayableKind Kind> VelmirClass* AddAnimationPlayableWrapper(VelmirImage* image, VelmirClass* handleClass)
{
    using Wrapper = AnimationPlayableWrapper<Kind>;
    // Indexed by the enum value, so the rows of the name table must keep the order of
    // AnimationPlayableKind.
    const AnimationPlayableName& name = kAnimationPlayableNames[static_cast<int>(Kind)];
    // The class is added before its members are described because its own type is needed for them:
    // the static null value, the result of get_Null and the parameter of Equals are all of the
    // wrapper type.
    VelmirClass* klass = VelmirImageAddClass(image, {.nameSpace = name.nameSpace,
                                                     .name = name.name,
                                                     .kind = kVelmirClassKindValueType,
                                                     .size = sizeof(Wrapper),
                                                     .flags = kAnimationPlayableValueFlags});
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    const VelmirType* boolType = VelmirCorlibType(kVelmirCorlibBoolean);
    const VelmirType* handleType = VelmirClassGetType(handleClass);
    const VelmirType* wrapperType = VelmirClassGetType(klass);
    VelmirClassBuilder builder(klass);
    // The static field is bound to the native s_NullHandle, the same storage get_Null returns
    // from. The calls in the chain depend on Kind, which is why the member templates are written
    // with the template keyword.
    builder.Field("m_Handle", handleType, &Wrapper::m_Handle, kVelmirFieldAttributePrivate)
        .StaticField("m_NullPlayable", wrapperType, &Wrapper::s_NullHandle, kCoreStaticField)
        .template Method<&Wrapper::Construct>(".ctor", voidType, {{handleType, "handle"}}, kCoreConstructor)
        .template Method<&Wrapper::get_Null>("get_Null", wrapperType, {}, kAnimationPlayableStaticGetter)
        .template Method<&Wrapper::GetHandle>("GetHandle", handleType, {})
        .template Method<&Wrapper::Equals>("Equals", boolType, {{wrapperType, "other"}})
        .Property("Null", "get_Null", nullptr);
    // SetHandle exists natively for every kind but is made known to the runtime only for the
    // controller wrapper, and there as a private method.
    if constexpr (Kind == AnimationPlayableKind::Controller)
        builder.template Method<&Wrapper::SetHandle>("SetHandle", voidType, {{handleType, "handle"}},
                                                     kVelmirMethodAttributePrivate | kVelmirMethodAttributeHideBySig);
    return klass;
}
} // namespace
} // namespace Animations

void RegisterAnimationPlayableClasses(VelmirImage* image, AnimationModuleClasses& a)
{
    using namespace Animations;
    const CoreModuleClasses& c = GetCoreModuleClasses();
    VelmirClass* handle = c.playableHandle;
    // Each literal index must equal the enum value of the kind beside it, since
    // CheckAnimationPlayableHandle finds the class by that value: Controller is 5 and goes to slot
    // 5. With two slots swapped, matching handles would be rejected and those of the other kind
    // accepted.
    a.playableWrappers[0] = AddAnimationPlayableWrapper<AnimationPlayableKind::Clip>(image, handle);
    a.playableWrappers[1] = AddAnimationPlayableWrapper<AnimationPlayableKind::LayerMixer>(image, handle);
    a.playableWrappers[2] = AddAnimationPlayableWrapper<AnimationPlayableKind::Mixer>(image, handle);
    a.playableWrappers[3] = AddAnimationPlayableWrapper<AnimationPlayableKind::MotionXToDelta>(image, handle);
    a.playableWrappers[4] = AddAnimationPlayableWrapper<AnimationPlayableKind::Offset>(image, handle);
    a.playableWrappers[5] = AddAnimationPlayableWrapper<AnimationPlayableKind::Controller>(image, handle);
    a.playableWrappers[6] = AddAnimationPlayableWrapper<AnimationPlayableKind::Script>(image, handle);

    a.animationPlayableOutput = VelmirImageAddClass(image, {.nameSpace = "KorvaEngine.Animations",
                                                            .name = "AnimationPlayableOutput",
                                                            .kind = kVelmirClassKindValueType,
                                                            .size = sizeof(AnimationPlayableOutput),
                                                            .flags = kAnimationPlayableValueFlags});
    const VelmirType* outputHandleType = VelmirClassGetType(c.playableOutputHandle);
    const VelmirType* outputType = VelmirClassGetType(a.animationPlayableOutput);
    // Unlike the wrappers, the output gets no constructor, Equals or kind check here; its
    // registered members are the handle, the static null value and the two getters.
    VelmirClassBuilder(a.animationPlayableOutput)
        .Field("m_Handle", outputHandleType, &AnimationPlayableOutput::m_Handle, kVelmirFieldAttributePrivate)
        .StaticField("m_NullPlayableOutput", outputType, &AnimationPlayableOutput::s_NullHandle, kCoreStaticField)
        .Method<&AnimationPlayableOutput::get_Null>("get_Null", outputType, {}, kAnimationPlayableStaticGetter)
        .Method<&AnimationPlayableOutput::GetHandle>("GetHandle", outputHandleType, {})
        .Property("Null", "get_Null", nullptr);
}
} // namespace KorvaEngine
