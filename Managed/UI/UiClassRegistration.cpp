// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/UI/UiClassRegistration.h"

#include "Platform/Velmir/VelmirRegistration.h"

namespace KorvaUI
{
// Supplies class registrations with shared pieces: a table of size-source properties and two loops
// that add properties or handler interfaces, then return the same builder so that a registration
// chain can go on.
const UiProperty kSizeSourceProperties[7] = {
    {"minimumWidth", "get_minimumWidth", nullptr},     {"idealWidth", "get_idealWidth", nullptr},
    {"stretchWidth", "get_stretchWidth", nullptr},     {"minimumHeight", "get_minimumHeight", nullptr},
    {"idealHeight", "get_idealHeight", nullptr},       {"stretchHeight", "get_stretchHeight", nullptr},
    {"sourcePriority", "get_sourcePriority", nullptr},
};

VelmirClassBuilder& AddUiProperties(VelmirClassBuilder& builder, std::span<const UiProperty> properties)
{
    for (const UiProperty& property : properties)
        builder.Property(property.name, property.getter, property.setter);
    return builder;
}

// An empty list leaves the builder as it was; EventDispatch maps each kind to its interface class.
VelmirClassBuilder& ImplementUiHandlers(VelmirClassBuilder& builder, std::initializer_list<HandlerKind> kinds)
{
    for (HandlerKind kind : kinds)
        builder.Implements(EventDispatch::InterfaceOf(kind));
    return builder;
}
} // namespace KorvaUI
