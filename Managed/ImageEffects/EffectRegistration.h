// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// What the effects' registrations share: the script types their fields and messages use and the attribute sets of
// fields, constructors, overrides and messages. Internal to the assembly's loader; main thread, while it loads.
#pragma once

#include <cstdint>

#include "Managed/ImageEffects/ImageEffectsAssembly.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirRegistration.h"

namespace KorvaEngine::ImageEffects
{
struct EffectTypes
{
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    const VelmirType* boolType = VelmirCorlibType(kVelmirCorlibBoolean);
    const VelmirType* floatType = VelmirCorlibType(kVelmirCorlibSingle);
    const VelmirType* intType = VelmirCorlibType(kVelmirCorlibInt32);
    const VelmirType* stringType = VelmirCorlibType(kVelmirCorlibString);
    const VelmirType* shader = VelmirClassGetType(GetCoreModuleClasses().shader);
    const VelmirType* material = VelmirClassGetType(GetCoreModuleClasses().material);
    const VelmirType* texture = VelmirClassGetType(GetCoreModuleClasses().texture);
    const VelmirType* texture2D = VelmirClassGetType(GetCoreModuleClasses().texture2D);
    const VelmirType* renderTexture = VelmirClassGetType(GetCoreModuleClasses().renderTexture);
    const VelmirType* colour = VelmirClassGetType(GetCoreModuleClasses().color);
    const VelmirType* vector3 = VelmirClassGetType(GetCoreModuleClasses().vector3);
};

inline constexpr uint32_t kEffectField = kVelmirFieldAttributePublic;
inline constexpr uint32_t kEffectPrivateField = kVelmirFieldAttributePrivate;
inline constexpr uint32_t kEffectCtor = kVelmirMethodAttributePublic | kVelmirMethodAttributeHideBySig |
                                        kVelmirMethodAttributeSpecialName | kVelmirMethodAttributeRTSpecialName;
inline constexpr uint32_t kEffectOverride =
    kVelmirMethodAttributePublic | kVelmirMethodAttributeHideBySig | kVelmirMethodAttributeVirtual;
inline constexpr uint32_t kEffectMessage = kVelmirMethodAttributePrivate | kVelmirMethodAttributeHideBySig;
inline constexpr uint32_t kEffectMethod = kVelmirMethodAttributePublic | kVelmirMethodAttributeHideBySig;

/// A new public class `name` of the assembly's namespace under `parent`, `size` bytes.
inline VelmirClass* AddEffectClass(VelmirImage* image, const char* name, VelmirClass* parent, uint32_t size)
{
    return VelmirImageAddClass(
        image,
        {.nameSpace = kImageEffectsNamespace, .name = name, .parent = parent, .size = size, .flags = kVelmirTypeAttributePublic});
}
} // namespace KorvaEngine::ImageEffects
