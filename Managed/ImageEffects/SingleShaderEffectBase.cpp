// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/ImageEffects/SingleShaderEffectBase.h"

#include "Managed/ImageEffects/EffectMarkers.h"
#include "Managed/ImageEffects/ImageEffectsAssembly.h"
#include "Managed/KorvaEngine/CoreModule/Attributes.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/Rendering.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirString.h"

namespace KorvaEngine::ImageEffects
{
// Registered under the name "Start". It only switches the component off when something is lacking;
// the material is created later, on the first GetEffectMaterial call.
void SingleShaderEffectBase::CheckOnStart()
{
    if (!SystemInfo::SupportsImageEffects())
    {
        set_enabled(false);
        return;
    }
    // The order of the two tests matters: a missing shader ends the expression before
    // get_isSupported is called on it.
    if (!Object::op_Implicit(effectShader) || !effectShader->get_isSupported())
        set_enabled(false);
}

Material* SingleShaderEffectBase::GetEffectMaterial()
{
    // True for a material that was never made and for one already destroyed, so the effect gets a
    // new one after being disabled and enabled again.
    if (Object::op_Equality(effectMaterial, nullptr))
    {
        effectMaterial = Material::New(effectShader);
        // An object with these flags is not saved with the scene or unloaded by the engine, so
        // ReleaseEffectMaterial has to destroy it.
        effectMaterial->set_hideFlags(HideFlags::HideAndDontSave);
    }
    return effectMaterial;
}

// Registered as "OnDisable". The pointer is left in place after the destruction, and
// GetEffectMaterial relies on the engine's equality, not a plain pointer test, to notice that.
void SingleShaderEffectBase::ReleaseEffectMaterial()
{
    if (Object::op_Implicit(effectMaterial))
        Object::DestroyImmediate(effectMaterial);
}

namespace
{
// An empty menu path keeps the base out of the add-component menu.
constexpr char kSingleShaderHiddenMenu[] = "";
} // namespace

VelmirClass* RegisterSingleShaderEffectBase(VelmirImage* image)
{
    const CoreModuleClasses& core = GetCoreModuleClasses();
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    VelmirClass* klass = VelmirImageAddClass(image, {.nameSpace = kImageEffectsNamespace,
                                                     .name = "SingleShaderEffectBase",
                                                     .parent = core.scriptBehaviour,
                                                     .size = sizeof(SingleShaderEffectBase),
                                                     .flags = kVelmirTypeAttributePublic});
    using B = SingleShaderEffectBase;
    // Both messages are virtual, so a derived class that overrides "OnDisable" must still call
    // this one, or the material outlives the effect.
    VelmirClassBuilder(klass)
        .Field("effectShader", VelmirClassGetType(core.shader), &B::effectShader, kVelmirFieldAttributePublic)
        .Field("effectMaterial", VelmirClassGetType(core.material), &B::effectMaterial, kVelmirFieldAttributePrivate)
        .Method<&B::CheckOnStart>("Start", voidType, {}, kVelmirMethodAttributeFamily | kVelmirMethodAttributeVirtual)
        .Method<&B::ReleaseEffectMaterial>("OnDisable", voidType, {},
                                           kVelmirMethodAttributeFamily | kVelmirMethodAttributeVirtual)
        .ClassAttribute(core.requiredComponents, &RequireCameraMarker)
        .ClassAttribute(core.componentMenuPath, &MenuPathMarker<kSingleShaderHiddenMenu>);
    return klass;
}
} // namespace KorvaEngine::ImageEffects
