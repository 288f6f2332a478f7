// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/UI/SelectionTransitions.h"

#include <cstddef>

#include "Managed/KorvaEngine/CoreModule/Color32.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/CoreModuleRegistration.h"
#include "Managed/KorvaEngine/CoreModule/FieldMarkers.h"
#include "Managed/KorvaEngine/CoreModule/ValueTypeSupport.h"
#include "Managed/UI/UIAssembly.h"
#include "Managed/UI/UIManaged.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirString.h"

namespace KorvaUI
{
using KorvaEngine::Color;

namespace
{
// The inspector's editing range of the colour multiplier; the value is not clamped.
constexpr KorvaEngine::FieldRange kColorMultiplierRange{1.0f, 5.0f};

// Color32's implicit conversion puts each component over 255: 200 becomes about 0.784, 245 about
// 0.961, and an alpha of 128 about 0.502, a little above one half.
Color TransitionColorOf(uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    return KorvaEngine::Color32::op_Implicit(KorvaEngine::Color32(r, g, b, a));
}
} // namespace

TransitionColors TransitionColors::Default()
{
    // The values are matched to the fields by position, so this list has to follow the declaration
    // order in the struct. The last two are both floats: reordering those fields would still
    // compile and give a multiplier of 0.1 with a fade of one second.
    return TransitionColors{TransitionColorOf(255, 255, 255, 255),
                            TransitionColorOf(245, 245, 245, 255),
                            TransitionColorOf(200, 200, 200, 255),
                            TransitionColorOf(200, 200, 200, 128),
                            1.0f,
                            0.1f};
}

// The two floats are compared with ==, so fade times of 0.1 and 0.1001 make records unequal even
// when the four colours match, and a NaN in either float makes a record unequal to itself.
bool TransitionColors::op_Equality(TransitionColors lhs, TransitionColors rhs)
{
    return Color::op_Equality(lhs.normalColor, rhs.normalColor) &&
           Color::op_Equality(lhs.highlightedColor, rhs.highlightedColor) &&
           Color::op_Equality(lhs.pressedColor, rhs.pressedColor) && Color::op_Equality(lhs.disabledColor, rhs.disabledColor) &&
           lhs.colorMultiplier == rhs.colorMultiplier && lhs.fadeDuration == rhs.fadeDuration;
}

bool TransitionColors::Equals(VelmirObject* other) const
{
    const void* value = KorvaEngine::UnboxIfClass(other, GetUIClasses().transitionColors);
    // A null result short-circuits to false before the cast, which relies on the class check made
    // by the unboxing. The dereferenced argument has type TransitionColors, so overload resolution
    // picks the typed Equals and this method does not call itself.
    return value != nullptr && Equals(*static_cast<const TransitionColors*>(value));
}

TransitionTriggers* TransitionTriggers::New()
{
    auto* triggers = static_cast<TransitionTriggers*>(VelmirObjectNew(GetUIClasses().transitionTriggers));
    // Allocation and initialisation are two steps: this call is what gives the new record its four
    // trigger names. The class handle used for the allocation is filled in by
    // RegisterUISelectionTransitionClasses, which therefore has to run first.
    triggers->Construct();
    return triggers;
}

// Also registered as the managed .ctor, so records made through that constructor and records made
// by New start with the same names. They are only starting values, which the setters can replace.
void TransitionTriggers::Construct()
{
    m_NormalTrigger = NewUiText("Normal");
    m_HighlightedTrigger = NewUiText("Highlighted");
    m_PressedTrigger = NewUiText("Pressed");
    m_DisabledTrigger = NewUiText("Disabled");
}

void RegisterUISelectionTransitionClasses(VelmirImage* image)
{
    using namespace KorvaEngine;
    UIClasses& u = GetUIClassesForLoading();
    const CoreModuleClasses& c = GetCoreModuleClasses();
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    const VelmirType* boolType = VelmirCorlibType(kVelmirCorlibBoolean);
    const VelmirType* floatType = VelmirCorlibType(kVelmirCorlibSingle);
    const VelmirType* stringType = VelmirCorlibType(kVelmirCorlibString);
    const VelmirType* objectType = VelmirCorlibType(kVelmirCorlibObject);
    const VelmirType* colorType = VelmirClassGetType(c.color);

    // The size here and the offsets below come from the C++ struct, so a field added to the struct
    // also needs a Field entry for the runtime to know it.
    u.transitionColors = VelmirImageAddClass(image, {.nameSpace = kUINamespace,
                                                     .name = "TransitionColors",
                                                     .kind = kVelmirClassKindValueType,
                                                     .size = sizeof(TransitionColors),
                                                     .flags = kVelmirTypeAttributePublic | kVelmirTypeAttributeSerializable});
    // Can be taken only once the class has been added, and is needed before the methods are
    // described because they take or return the record itself.
    const VelmirType* colorsType = VelmirClassGetType(u.transitionColors);
    using C = TransitionColors;
    using TypedEquals = bool (C::*)(C) const;
    using ObjectEquals = bool (C::*)(VelmirObject*) const;
    // An Attribute call applies to the Field call before it, so the range must stay between
    // colorMultiplier and fadeDuration. The casts select one of the two Equals overloads, whose
    // address alone would be ambiguous; only the object version is registered as an override.
    VelmirClassBuilder(u.transitionColors)
        .Field("normalColor", colorType, offsetof(C, normalColor))
        .Field("highlightedColor", colorType, offsetof(C, highlightedColor))
        .Field("pressedColor", colorType, offsetof(C, pressedColor))
        .Field("disabledColor", colorType, offsetof(C, disabledColor))
        .Field("colorMultiplier", floatType, offsetof(C, colorMultiplier))
        .Attribute(c.rangeAttribute, &KorvaEngine::RangeMarker<kColorMultiplierRange>)
        .Field("fadeDuration", floatType, offsetof(C, fadeDuration))
        .Method<&C::Default>("Default", colorsType, {})
        .Method<&C::op_Equality>("op_Equality", boolType, {{colorsType, "lhs"}, {colorsType, "rhs"}}, kCoreSpecialMethod)
        .Method<&C::op_Inequality>("op_Inequality", boolType, {{colorsType, "lhs"}, {colorsType, "rhs"}}, kCoreSpecialMethod)
        .Method<static_cast<TypedEquals>(&C::Equals)>("Equals", boolType, {{colorsType, "other"}})
        .Method<static_cast<ObjectEquals>(&C::Equals)>("Equals", boolType, {{objectType, "obj"}}, kCoreOverride);

    u.transitionTriggers = VelmirImageAddClass(image, {.nameSpace = kUINamespace,
                                                       .name = "TransitionTriggers",
                                                       .size = sizeof(TransitionTriggers),
                                                       .flags = kVelmirTypeAttributePublic | kVelmirTypeAttributeSerializable});
    using T = TransitionTriggers;
    // The fields are private to managed code, hence the serializeField marker after each one.
    // Property entries name their accessors by string, which the compiler does not check: renaming
    // a get_ or set_ method here means changing the matching Property entry too.
    VelmirClassBuilder(u.transitionTriggers)
        .Field("m_NormalTrigger", stringType, &T::m_NormalTrigger, kVelmirFieldAttributePrivate)
        .Attribute(c.serializeField)
        .Field("m_HighlightedTrigger", stringType, &T::m_HighlightedTrigger, kVelmirFieldAttributePrivate)
        .Attribute(c.serializeField)
        .Field("m_PressedTrigger", stringType, &T::m_PressedTrigger, kVelmirFieldAttributePrivate)
        .Attribute(c.serializeField)
        .Field("m_DisabledTrigger", stringType, &T::m_DisabledTrigger, kVelmirFieldAttributePrivate)
        .Attribute(c.serializeField)
        .Method<&T::Construct>(".ctor", voidType, {}, kCoreConstructor)
        .Method<&T::get_normalTrigger>("get_normalTrigger", stringType, {}, kCoreSpecialMethod)
        .Method<&T::set_normalTrigger>("set_normalTrigger", voidType, {{stringType, "value"}}, kCoreSpecialMethod)
        .Method<&T::get_highlightedTrigger>("get_highlightedTrigger", stringType, {}, kCoreSpecialMethod)
        .Method<&T::set_highlightedTrigger>("set_highlightedTrigger", voidType, {{stringType, "value"}}, kCoreSpecialMethod)
        .Method<&T::get_pressedTrigger>("get_pressedTrigger", stringType, {}, kCoreSpecialMethod)
        .Method<&T::set_pressedTrigger>("set_pressedTrigger", voidType, {{stringType, "value"}}, kCoreSpecialMethod)
        .Method<&T::get_disabledTrigger>("get_disabledTrigger", stringType, {}, kCoreSpecialMethod)
        .Method<&T::set_disabledTrigger>("set_disabledTrigger", voidType, {{stringType, "value"}}, kCoreSpecialMethod)
        .Property("normalTrigger", "get_normalTrigger", "set_normalTrigger")
        .Property("highlightedTrigger", "get_highlightedTrigger", "set_highlightedTrigger")
        .Property("pressedTrigger", "get_pressedTrigger", "set_pressedTrigger")
        .Property("disabledTrigger", "get_disabledTrigger", "set_disabledTrigger");
}
} // namespace KorvaUI
