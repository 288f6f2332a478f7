// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/KorvaEngine/CoreModule/SupportedRenderingFeatures.h"

#include <cstddef>
#include <cstring>

#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/CoreModuleRegistration.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirRegistration.h"

namespace KorvaEngine
{
namespace
{
constexpr int32_t kRenderFeaturesBakeMixed = 1;
constexpr int32_t kRenderFeaturesBakeBaked = 2;

void WriteSupportedAnswer(void* address, bool supported)
{
    const uint8_t value = supported ? 1 : 0;
    std::memcpy(address, &value, sizeof(value));
}

bool BakeTypeSupported(const SupportedRenderingFeatures& features, int32_t bakeType)
{
    if (bakeType == kRenderFeaturesBakeMixed &&
        ((features.m_SupportedLightmapBakeTypes & kRenderFeaturesBakeBaked) == 0 || features.m_SupportedMixedLightingModes == 0))
        return false;
    return (bakeType & ~features.m_SupportedLightmapBakeTypes) == 0;
}

bool MixedModeSupported(const SupportedRenderingFeatures& features, int32_t mixedMode)
{
    if ((features.m_SupportedLightmapBakeTypes & kRenderFeaturesBakeMixed) == 0 || mixedMode < 0 || mixedMode > 2)
        return false;
    return (features.m_SupportedMixedLightingModes & (1 << mixedMode)) != 0;
}
} // namespace

SupportedRenderingFeatures* SupportedRenderingFeatures::s_Active = nullptr;

void SupportedRenderingFeatures::Construct()
{
    m_ReservedWord = 0;
    m_DefaultMixedLightingMode = 0;
    m_SupportedMixedLightingModes = 7;
    m_SupportedLightmapBakeTypes = 7;
    m_SupportedLightmapsModes = 1;
    for (bool& on : m_ReservedSwitches)
        on = true;
}

SupportedRenderingFeatures* SupportedRenderingFeatures::New()
{
    auto* features = static_cast<SupportedRenderingFeatures*>(VelmirObjectNew(GetCoreModuleClasses().supportedRenderingFeatures));
    features->Construct();
    return features;
}

SupportedRenderingFeatures* SupportedRenderingFeatures::get_active()
{
    if (s_Active == nullptr)
        s_Active = New();
    return s_Active;
}

void SupportedRenderingFeatures::IsLightmapBakeTypeSupportedByRef(int32_t bakeType, void* isSupportedPtr)
{
    WriteSupportedAnswer(isSupportedPtr, BakeTypeSupported(*get_active(), bakeType));
}

void SupportedRenderingFeatures::IsMixedLightingModeSupportedByRef(int32_t mixedMode, void* isSupportedPtr)
{
    WriteSupportedAnswer(isSupportedPtr, MixedModeSupported(*get_active(), mixedMode));
}

void SupportedRenderingFeatures::IsLightmapsModeSupportedByRef(int32_t mode, void* isSupportedPtr)
{
    WriteSupportedAnswer(isSupportedPtr, (mode & ~get_active()->m_SupportedLightmapsModes) == 0);
}

void SupportedRenderingFeatures::FallbackMixedLightingModeByRef(void* fallbackModePtr)
{
    const SupportedRenderingFeatures& features = *get_active();
    const int32_t preferred = features.m_DefaultMixedLightingMode;
    int32_t mode = 0;
    if (preferred != 0 && (preferred & ~features.m_SupportedMixedLightingModes) == 0)
        mode = preferred == 4 ? 2 : preferred == 2 ? 1 : 0;
    else if (MixedModeSupported(features, 2))
        mode = 2;
    else if (MixedModeSupported(features, 1))
        mode = 1;
    std::memcpy(fallbackModePtr, &mode, sizeof(mode));
}

bool SupportedRenderingFeatures::IsLightmapBakeTypeSupported(int32_t bakeType)
{
    bool supported = false;
    IsLightmapBakeTypeSupportedByRef(bakeType, &supported);
    return supported;
}

bool SupportedRenderingFeatures::IsMixedLightingModeSupported(int32_t mixedMode)
{
    bool supported = false;
    IsMixedLightingModeSupportedByRef(mixedMode, &supported);
    return supported;
}

void SupportedRenderingFeatures::Reset()
{
    s_Active = New();
}

void RegisterCoreRenderPipelineClasses(VelmirImage* image, CoreModuleClasses& c)
{
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    const VelmirType* boolType = VelmirCorlibType(kVelmirCorlibBoolean);
    const VelmirType* int32Type = VelmirCorlibType(kVelmirCorlibInt32);
    const VelmirType* intPtrType = VelmirCorlibType(kVelmirCorlibIntPtr);
    constexpr uint32_t kStatic = kCoreMethod | kVelmirMethodAttributeStatic;
    constexpr uint32_t kStaticAccessor = kStatic | kVelmirMethodAttributeSpecialName;
    // The engine's questions are internal to the class: only the engine calls them, by name.
    constexpr uint32_t kEngineCalled =
        kVelmirMethodAttributePrivate | kVelmirMethodAttributeHideBySig | kVelmirMethodAttributeStatic;

    using F = SupportedRenderingFeatures;
    c.supportedRenderingFeatures = VelmirImageAddClass(
        image, {.nameSpace = "KorvaEngine.Experimental.Rendering", .name = "SupportedRenderingFeatures", .size = sizeof(F)});
    const VelmirType* featuresType = VelmirClassGetType(c.supportedRenderingFeatures);
    VelmirClassBuilder builder(c.supportedRenderingFeatures);
    builder.Field("m_ReservedWord", int32Type, &F::m_ReservedWord, kVelmirFieldAttributePrivate)
        .Field("m_DefaultMixedLightingMode", int32Type, &F::m_DefaultMixedLightingMode, kVelmirFieldAttributePrivate)
        .Field("m_SupportedMixedLightingModes", int32Type, &F::m_SupportedMixedLightingModes, kVelmirFieldAttributePrivate)
        .Field("m_SupportedLightmapBakeTypes", int32Type, &F::m_SupportedLightmapBakeTypes, kVelmirFieldAttributePrivate)
        .Field("m_SupportedLightmapsModes", int32Type, &F::m_SupportedLightmapsModes, kVelmirFieldAttributePrivate);
    const char* const switchNames[] = {"m_ReservedSwitch0", "m_ReservedSwitch1", "m_ReservedSwitch2", "m_ReservedSwitch3"};
    for (size_t i = 0; i < 4; ++i)
        builder.Field(switchNames[i], boolType, offsetof(F, m_ReservedSwitches) + i, kVelmirFieldAttributePrivate);
    builder.StaticField("s_Active", featuresType, &F::s_Active, kVelmirFieldAttributePrivate | kVelmirFieldAttributeStatic)
        .Method<&F::Construct>(".ctor", voidType, {}, kCoreConstructor)
        .Method<&F::get_defaultMixedLightingMode>("get_defaultMixedLightingMode", int32Type, {}, kCoreSpecialMethod)
        .Method<&F::get_supportedMixedLightingModes>("get_supportedMixedLightingModes", int32Type, {}, kCoreSpecialMethod)
        .Method<&F::get_supportedLightmapBakeTypes>("get_supportedLightmapBakeTypes", int32Type, {}, kCoreSpecialMethod)
        .Method<&F::get_supportedLightmapsModes>("get_supportedLightmapsModes", int32Type, {}, kCoreSpecialMethod)
        .Method<&F::get_active>("get_active", featuresType, {}, kStaticAccessor)
        .Method<&F::set_active>("set_active", voidType, {{featuresType, "value"}}, kStaticAccessor)
        .Method<&F::IsLightmapBakeTypeSupportedByRef>("IsLightmapBakeTypeSupportedByRef", voidType,
                                                      {{int32Type, "lightmapBakeType"}, {intPtrType, "isSupportedPtr"}},
                                                      kEngineCalled)
        .Method<&F::IsMixedLightingModeSupportedByRef>("IsMixedLightingModeSupportedByRef", voidType,
                                                       {{int32Type, "mixedMode"}, {intPtrType, "isSupportedPtr"}}, kEngineCalled)
        .Method<&F::IsLightmapsModeSupportedByRef>("IsLightmapsModeSupportedByRef", voidType,
                                                   {{int32Type, "mode"}, {intPtrType, "isSupportedPtr"}}, kEngineCalled)
        .Method<&F::FallbackMixedLightingModeByRef>("FallbackMixedLightingModeByRef", voidType, {{intPtrType, "fallbackModePtr"}},
                                                    kEngineCalled)
        .Method<&F::IsLightmapBakeTypeSupported>("IsLightmapBakeTypeSupported", boolType, {{int32Type, "bakeType"}}, kStatic)
        .Method<&F::IsMixedLightingModeSupported>("IsMixedLightingModeSupported", boolType, {{int32Type, "mixedMode"}}, kStatic)
        .Property("defaultMixedLightingMode", "get_defaultMixedLightingMode", nullptr)
        .Property("supportedMixedLightingModes", "get_supportedMixedLightingModes", nullptr)
        .Property("supportedLightmapBakeTypes", "get_supportedLightmapBakeTypes", nullptr)
        .Property("supportedLightmapsModes", "get_supportedLightmapsModes", nullptr)
        .Property("active", "get_active", "set_active");
    SupportedRenderingFeatures::Reset();
}
} // namespace KorvaEngine
