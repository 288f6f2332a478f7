// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// What the widget classes' registrations share: the member flags they give their fields and methods, properties
// added from a table (with the read-only properties of every layout size source) and the event handler interfaces
// declared from a list. Main thread, while the widget library's assembly loads.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>

#include "Managed/KorvaEngine/CoreModule/CoreModuleRegistration.h"
#include "Managed/UI/EventDispatch.h"
#include "Platform/Velmir/VelmirMetadata.h"

class VelmirClassBuilder;

namespace KorvaUI
{
// A private field the script serializer stores, and one it leaves out.
inline constexpr uint32_t kStored = kVelmirFieldAttributePrivate;
inline constexpr uint32_t kTransient = kVelmirFieldAttributePrivate | kVelmirFieldAttributeNotSerialized;
// Property accessors, virtual methods and the protected virtual methods subclasses override.
inline constexpr uint32_t kAccessor = KorvaEngine::kCoreSpecialMethod;
inline constexpr uint32_t kVirtual = KorvaEngine::kCoreMethod | kVelmirMethodAttributeVirtual;
inline constexpr uint32_t kVirtualAccessor = KorvaEngine::kCoreSpecialMethod | kVelmirMethodAttributeVirtual;
inline constexpr uint32_t kProtectedVirtual =
    kVelmirMethodAttributeFamily | kVelmirMethodAttributeHideBySig | kVelmirMethodAttributeVirtual;

/// A property over methods of the class by name; a null setter makes it read-only.
struct UiProperty
{
    const char* name;
    const char* getter;
    const char* setter;
};
/// Adds the properties in table order; their methods must be added first.
VelmirClassBuilder& AddUiProperties(VelmirClassBuilder& builder, std::span<const UiProperty> properties);

/// The read-only sizes and priority of a layout size source, over its get_ methods.
extern const UiProperty kSizeSourceProperties[7];

/// Declares the handler interfaces of `kinds`, in that order; the handler methods must be added first.
VelmirClassBuilder& ImplementUiHandlers(VelmirClassBuilder& builder, std::initializer_list<HandlerKind> kinds);
} // namespace KorvaUI
