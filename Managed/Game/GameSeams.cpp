// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/Game/GameSeams.h"

#include "Managed/Game/GameHelpers.h"
#include "Managed/KorvaEngine/CoreModule/Behaviour.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/GameObject.h"
#include "Managed/KorvaEngine/CoreModule/SceneRendering.h"
#include "Managed/KorvaEngine/CoreModule/Transform.h"
#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirRuntime.h"

namespace KorvaGame::Seams
{
namespace
{
// The results effect's class, in the image effects' assembly.
constexpr char kResultsEffectAssembly[] = "KorvaEngine.ImageEffects.dll";
// Namespace and class name are looked up as text, so they must match the registered class exactly;
// otherwise SetResultsEffectEnabled quietly does nothing.
constexpr char kResultsEffectNamespace[] = "KorvaEngine.ImageEffects";
constexpr char kResultsEffectClass[] = "BlurOptimized";
} // namespace

void SetModelRendererEnabled(KorvaEngine::Transform* animatedModel, bool enabled)
{
    auto* renderer = static_cast<KorvaEngine::Renderer*>(
        ComponentOf(NullCheck(animatedModel)->get_gameObject(), KorvaEngine::GetCoreModuleClasses().renderer));
    // The engine's own test is used instead of a pointer comparison, so that a destroyed renderer
    // counts as missing too.
    if (KorvaEngine::Object::op_Implicit(renderer))
        renderer->set_enabled(enabled);
}

void SetShadowDistance(float distance)
{
    KorvaEngine::QualitySettings::set_shadowDistance(distance);
}

void SetVSyncCount(int32_t count)
{
    KorvaEngine::QualitySettings::set_vSyncCount(count);
}

void UseLowGraphicsLight(KorvaEngine::Light* mainLight)
{
    // Need raises for a null or destroyed light before the first setter, so the light is never
    // left half changed by that error.
    KorvaEngine::Light* light = Need(mainLight);
    light->set_shadows(KorvaEngine::LightShadows::None);
    light->set_renderMode(KorvaEngine::LightRenderMode::ForceVertex);
    light->set_intensity(1.5f);
}

void SetResultsEffectEnabled(KorvaEngine::Transform* cameraRig, bool enabled)
{
    // The assembly and class are looked up on each call and nothing is cached, so the effect is
    // found even when its assembly becomes available later.
    VelmirAssembly* effects = VelmirDomainAssemblyOpen(VelmirDomainGet(), kResultsEffectAssembly);
    VelmirClass* blur = effects != nullptr ? VelmirClassFromName(VelmirAssemblyGetImage(effects), kResultsEffectNamespace, kResultsEffectClass)
                                           : nullptr;
    // This return comes before the rig is touched, so a null rig raises only once the effect's
    // class has been found.
    if (blur == nullptr)
        return;
    // The effect's C++ type is not linked here, so the component is handled as a Behaviour, which
    // is enough to reach its enabled switch.
    auto* effect = static_cast<KorvaEngine::Behaviour*>(ComponentOf(NullCheck(cameraRig)->get_gameObject(), blur));
    if (KorvaEngine::Object::op_Implicit(effect))
        effect->set_enabled(enabled);
}
} // namespace KorvaGame::Seams
