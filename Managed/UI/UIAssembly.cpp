// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/UI/UIAssembly.h"

#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/PhysicsModule/PhysicsModule.h"
#include "Managed/KorvaEngine/TextRenderingModule/TextRenderingModule.h"
#include "Managed/KorvaEngine/UIModule/UIModule.h"
#include "Managed/UI/CanvasRebuildRegistry.h"
#include "Managed/UI/Clipping.h"
#include "Managed/UI/UIContainers.h"
#include "Managed/UI/UITweens.h"
#include "Managed/UI/UiComponentBase.h"
#include "Platform/Velmir/VelmirRuntime.h"

namespace KorvaUI
{
namespace
{
UIClasses s_UIClasses;

void LoadUIAssembly(VelmirImage* image)
{
    s_UIClasses = UIClasses{};
    s_UIClasses.image = image;
    VelmirDomain* domain = VelmirDomainGet();
    VelmirDomainAssemblyOpen(domain, KorvaEngine::kUIModuleAssembly);
    VelmirDomainAssemblyOpen(domain, KorvaEngine::kTextRenderingModuleAssembly);
    VelmirDomainAssemblyOpen(domain, KorvaEngine::kPhysicsModuleAssembly);
    // Order: each group uses the classes of the ones before it.
    RegisterUIContainerClasses(image);
    RegisterUITweenClasses(image);
    RegisterUIComponentClasses(image);
    RegisterUIClippingClasses(image);
    RegisterUIRebuildClasses(image);
}
} // namespace

void RegisterUIAssembly()
{
    KorvaEngine::RegisterUIModuleAssembly();
    KorvaEngine::RegisterTextRenderingModuleAssembly();
    KorvaEngine::RegisterPhysicsModuleAssembly();
    KorvaEngine::RegisterModuleAssemblyOnce(kUIAssembly, &LoadUIAssembly);
}

const UIClasses& GetUIClasses()
{
    return s_UIClasses;
}

UIClasses& GetUIClassesForLoading()
{
    return s_UIClasses;
}
} // namespace KorvaUI
