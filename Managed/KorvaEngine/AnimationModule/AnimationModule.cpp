// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The loader of "KorvaEngine.AnimationModule.dll".
#include "Managed/KorvaEngine/AnimationModule/AnimationModule.h"

#include "Managed/KorvaEngine/AnimationModule/AnimationEvent.h"
#include "Managed/KorvaEngine/AnimationModule/AnimationPlayables.h"
#include "Managed/KorvaEngine/AnimationModule/Animator.h"
#include "Managed/KorvaEngine/AnimationModule/AnimatorControllers.h"
#include "Managed/KorvaEngine/AnimationModule/Constraints.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/CoreModuleRegistration.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirRuntime.h"
#include "Platform/Velmir/VelmirString.h"

namespace KorvaEngine
{
namespace
{
// Holds the module's one table of classes and the loader that fills it. Registration only passes
// the loader on by address; when it runs, it clears the table, opens the core module and adds the
// classes group by group, each group writing its entries into the same table. Native code then
// reads them through GetAnimationModuleClasses, as the playable kind check does.
AnimationModuleClasses s_AnimationModuleClasses;

void LoadAnimationModule(VelmirImage* image)
{
    // Clearing first keeps class pointers of an earlier load from surviving beside the new ones.
    s_AnimationModuleClasses = AnimationModuleClasses{};
    AnimationModuleClasses& a = s_AnimationModuleClasses;
    a.image = image;
    // The core module has to be open before its table is used: c.behaviour becomes Animator's
    // parent just below, and the Register functions take further classes from the same table.
    VelmirDomainAssemblyOpen(VelmirDomainGet(), kCoreModuleAssembly);
    const CoreModuleClasses& c = GetCoreModuleClasses();

    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    const VelmirType* boolType = VelmirCorlibType(kVelmirCorlibBoolean);
    const VelmirType* stringType = VelmirCorlibType(kVelmirCorlibString);

    a.animator = VelmirImageAddClass(image, {.nameSpace = "KorvaEngine",
                                             .name = "Animator",
                                             .parent = c.behaviour,
                                             .size = sizeof(Animator),
                                             .flags = kVelmirTypeAttributePublic | kVelmirTypeAttributeSealed});
    // The property refers to its getter by name, so the two strings must stay equal. The null
    // setter makes it read-only.
    VelmirClassBuilder(a.animator)
        .Method<&Animator::SetBool>("SetBool", voidType, {{stringType, "name"}, {boolType, "value"}})
        .Method<&Animator::GetBool>("GetBool", boolType, {{stringType, "name"}})
        .Method<&Animator::SetTrigger>("SetTrigger", voidType, {{stringType, "name"}})
        .Method<&Animator::ResetTrigger>("ResetTrigger", voidType, {{stringType, "name"}})
        .Method<&Animator::get_hasBoundPlayables>("get_hasBoundPlayables", boolType, {}, kCoreSpecialMethod)
        .Property("hasBoundPlayables", "get_hasBoundPlayables", nullptr);
    // The controller classes go before the event class, which needs a.animatorStateInfo for one of
    // its fields.
    RegisterAnimatorControllerClasses(image, a);
    RegisterAnimationEventClass(image, a);
    RegisterConstraintClasses(image, a);
    RegisterAnimationPlayableClasses(image, a);
}
} // namespace

void RegisterAnimationModuleAssembly()
{
    RegisterModuleAssemblyOnce(kAnimationModuleAssembly, &LoadAnimationModule);
}

// Returns a reference to the live table, not a snapshot, so a reference kept across another load
// sees the new entries.
const AnimationModuleClasses& GetAnimationModuleClasses()
{
    return s_AnimationModuleClasses;
}
} // namespace KorvaEngine
