// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// What the effects' registrations share: the script types their fields and messages use, the attribute sets of
// fields, constructors, overrides and messages, and a builder of the members every effect declares alike. Internal
// to the assembly's loader; main thread, while it loads.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <type_traits>

#include "Managed/ImageEffects/EffectMarkers.h"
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

/// The members of effect class E in the forms every effect declares them: public and private fields, the
/// constructor (`Construct`), the resource check override (`PrepareResources`), `OnRenderImage` (source,
/// destination), argument-less messages, the run-in-edit-mode, required-camera and menu markers and field ranges and hints;
/// other members as VelmirClassBuilder adds them. Each call adds at once, so the order of calls is the order of the class's
/// members.
template <typename E> class EffectClassBuilder
{
public:
    explicit EffectClassBuilder(VelmirClass* klass) : m_Builder(klass) {}

    template <typename C, typename M> EffectClassBuilder& Field(const char* name, const VelmirType* type, M C::*member)
    {
        static_assert(std::is_base_of_v<C, E>);
        m_Builder.Field(name, type, member, kEffectField);
        return *this;
    }
    template <typename C, typename M> EffectClassBuilder& PrivateField(const char* name, const VelmirType* type, M C::*member)
    {
        static_assert(std::is_base_of_v<C, E>);
        m_Builder.Field(name, type, member, kEffectPrivateField);
        return *this;
    }
    EffectClassBuilder& Constructor()
    {
        m_Builder.template Method<&E::Construct>(".ctor", m_Types.voidType, {}, kEffectCtor);
        return *this;
    }
    EffectClassBuilder& ResourceCheck()
    {
        m_Builder.template Method<&E::PrepareResources>("PrepareResources", m_Types.boolType, {}, kEffectOverride);
        return *this;
    }
    EffectClassBuilder& RenderImage()
    {
        m_Builder.template Method<&E::OnRenderImage>("OnRenderImage", m_Types.voidType,
                                                     {{m_Types.renderTexture, "source"}, {m_Types.renderTexture, "destination"}},
                                                     kEffectMessage);
        return *this;
    }
    /// A message without arguments or result, such as "OnEnable".
    template <auto Function> EffectClassBuilder& Message(const char* name)
    {
        m_Builder.template Method<Function>(name, m_Types.voidType, {}, kEffectMessage);
        return *this;
    }
    EffectClassBuilder& RunInEditMode()
    {
        m_Builder.ClassAttribute(GetCoreModuleClasses().runInEditMode);
        return *this;
    }
    EffectClassBuilder& RequireCamera()
    {
        m_Builder.ClassAttribute(GetCoreModuleClasses().requiredComponents, &RequireCameraMarker);
        return *this;
    }
    template <const char* Path> EffectClassBuilder& Menu()
    {
        m_Builder.ClassAttribute(GetCoreModuleClasses().componentMenuPath, &MenuPathMarker<Path>);
        return *this;
    }
    /// Members in other forms, as VelmirClassBuilder adds them.
    template <auto Function>
    EffectClassBuilder& Method(const char* name, const VelmirType* returnType,
                               std::initializer_list<VelmirParameterDefinition> parameters, uint32_t flags)
    {
        m_Builder.template Method<Function>(name, returnType, parameters, flags);
        return *this;
    }
    EffectClassBuilder& StaticField(const char* name, const VelmirType* type, void* address, uint32_t flags)
    {
        m_Builder.StaticField(name, type, address, flags);
        return *this;
    }
    /// The editing range of the field added last.
    template <const FieldRange& Limits> EffectClassBuilder& Range()
    {
        m_Builder.Attribute(GetCoreModuleClasses().rangeAttribute, &RangeMarker<Limits>);
        return *this;
    }
    /// The editor's hint (tooltip) of the field added last.
    template <const char* Text> EffectClassBuilder& Hint()
    {
        m_Builder.Attribute(GetCoreModuleClasses().hintAttribute, &HintMarker<Text>);
        return *this;
    }
    /// A marker on the member added last.
    EffectClassBuilder& Attribute(VelmirClass* attributeClass)
    {
        m_Builder.Attribute(attributeClass);
        return *this;
    }

private:
    VelmirClassBuilder m_Builder;
    EffectTypes m_Types;
};
} // namespace KorvaEngine::ImageEffects
