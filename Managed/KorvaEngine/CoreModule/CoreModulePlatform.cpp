// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Registration of Screen, TouchScreenKeyboard with its constructor arguments and keyboard type, and the small
// platform classes: the iOS notifications, TrackedReference, the value-only attributes and the internal
// utilities.
#include <cstddef>

#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/CoreModuleRegistration.h"
#include "Managed/KorvaEngine/CoreModule/Screen.h"
#include "Platform/Velmir/BaseLibrary/VelmirBaseLibrary.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirString.h"

namespace KorvaEngine
{
namespace
{
constexpr uint32_t kStaticClass = kVelmirTypeAttributePublic | kVelmirTypeAttributeAbstract | kVelmirTypeAttributeSealed;
constexpr uint32_t kStatic = kCoreMethod | kVelmirMethodAttributeStatic;
constexpr uint32_t kStaticAccessor = kStatic | kVelmirMethodAttributeSpecialName;

void RegisterKeyboard(VelmirImage* image, CoreModuleClasses& c)
{
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    const VelmirType* boolType = VelmirCorlibType(kVelmirCorlibBoolean);
    const VelmirType* int32Type = VelmirCorlibType(kVelmirCorlibInt32);
    const VelmirType* uint32Type = VelmirCorlibType(kVelmirCorlibUInt32);
    const VelmirType* stringType = VelmirCorlibType(kVelmirCorlibString);
    const VelmirType* intPtrType = VelmirCorlibType(kVelmirCorlibIntPtr);

    c.touchScreenKeyboardType =
        VelmirImageAddClass(image, {.nameSpace = "KorvaEngine", .name = "TouchScreenKeyboardType", .kind = kVelmirClassKindEnum});
    const VelmirType* keyboardType = VelmirClassGetType(c.touchScreenKeyboardType);
    const char* const kKeyboardTypes[] = {"Default",    "ASCIICapable", "NumbersAndPunctuation", "URL",    "NumberPad",
                                          "PhonePad",   "NamePhonePad", "EmailAddress",          "NintendoNetworkAccount",
                                          "Social",     "Search"};
    for (size_t i = 0; i < std::size(kKeyboardTypes); ++i)
        VelmirEnumAddMember(c.touchScreenKeyboardType, kKeyboardTypes[i], static_cast<int64_t>(i));

    using Arguments = TouchScreenKeyboardConstructorArguments;
    c.touchScreenKeyboardArguments = VelmirImageAddClass(image, {.nameSpace = "KorvaEngine",
                                                                 .name = "TouchScreenKeyboard_InternalConstructorHelperArguments",
                                                                 .kind = kVelmirClassKindValueType,
                                                                 .size = sizeof(Arguments),
                                                                 .flags = kVelmirTypeAttributeNotPublic | kVelmirTypeAttributeSealed});
    VelmirClassBuilder(c.touchScreenKeyboardArguments)
        .Field("keyboardType", uint32Type, offsetof(Arguments, keyboardType))
        .Field("autocorrection", uint32Type, offsetof(Arguments, autocorrection))
        .Field("multiline", uint32Type, offsetof(Arguments, multiline))
        .Field("secure", uint32Type, offsetof(Arguments, secure))
        .Field("alert", uint32Type, offsetof(Arguments, alert))
        .Field("characterLimit", int32Type, offsetof(Arguments, characterLimit));

    c.touchScreenKeyboard = VelmirImageAddClass(image, {.nameSpace = "KorvaEngine",
                                                        .name = "TouchScreenKeyboard",
                                                        .size = sizeof(TouchScreenKeyboard),
                                                        .flags = kVelmirTypeAttributePublic | kVelmirTypeAttributeSealed});
    const VelmirType* keyboard = VelmirClassGetType(c.touchScreenKeyboard);
    const VelmirType* range = VelmirClassGetType(c.rangeInt);
    const std::initializer_list<VelmirParameterDefinition> openParameters = {
        {stringType, "text"},   {keyboardType, "keyboardType"},   {boolType, "autocorrection"}, {boolType, "multiline"},
        {boolType, "secure"},   {boolType, "alert"},              {stringType, "textPlaceholder"},
        {int32Type, "characterLimit"}};
    VelmirClassBuilder(c.touchScreenKeyboard)
        .Field("m_Ptr", intPtrType, &TouchScreenKeyboard::m_Ptr, kVelmirFieldAttributePrivate)
        .Field("<canGetSelection>k__BackingField", boolType, &TouchScreenKeyboard::m_CanGetSelection, kVelmirFieldAttributePrivate)
        .Field("<canSetSelection>k__BackingField", boolType, &TouchScreenKeyboard::m_CanSetSelection, kVelmirFieldAttributePrivate)
        .StaticField("s_HideInput", boolType, &TouchScreenKeyboard::s_HideInput, kVelmirFieldAttributePrivate)
        .Method<&TouchScreenKeyboard::Construct>(".ctor", voidType, openParameters, kCoreConstructor)
        .Method<&TouchScreenKeyboard::Open>("Open", keyboard, openParameters, kStatic)
        .Method<&TouchScreenKeyboard::Destroy>("Destroy", voidType, {}, kVelmirMethodAttributePrivate | kVelmirMethodAttributeHideBySig)
        .Method<&TouchScreenKeyboard::get_isSupported>("get_isSupported", boolType, {}, kStaticAccessor)
        .Method<&TouchScreenKeyboard::set_hideInput>("set_hideInput", voidType, {{boolType, "value"}}, kStaticAccessor)
        .Method<&TouchScreenKeyboard::get_text>("get_text", stringType, {}, kCoreSpecialMethod)
        .Method<&TouchScreenKeyboard::set_text>("set_text", voidType, {{stringType, "value"}}, kCoreSpecialMethod)
        .Method<&TouchScreenKeyboard::get_active>("get_active", boolType, {}, kCoreSpecialMethod)
        .Method<&TouchScreenKeyboard::set_active>("set_active", voidType, {{boolType, "value"}}, kCoreSpecialMethod)
        .Method<&TouchScreenKeyboard::get_status>("get_status", int32Type, {}, kCoreSpecialMethod)
        .Method<&TouchScreenKeyboard::set_characterLimit>("set_characterLimit", voidType, {{int32Type, "value"}}, kCoreSpecialMethod)
        .Method<&TouchScreenKeyboard::get_canGetSelection>("get_canGetSelection", boolType, {}, kCoreSpecialMethod)
        .Method<&TouchScreenKeyboard::get_canSetSelection>("get_canSetSelection", boolType, {}, kCoreSpecialMethod)
        .Method<&TouchScreenKeyboard::get_selection>("get_selection", range, {}, kCoreSpecialMethod)
        .Method<&TouchScreenKeyboard::set_selection>("set_selection", voidType, {{range, "value"}}, kCoreSpecialMethod)
        .Property("isSupported", "get_isSupported", nullptr)
        .Property("hideInput", nullptr, "set_hideInput")
        .Property("text", "get_text", "set_text")
        .Property("active", "get_active", "set_active")
        .Property("status", "get_status", nullptr)
        .Property("characterLimit", nullptr, "set_characterLimit")
        .Property("canGetSelection", "get_canGetSelection", nullptr)
        .Property("canSetSelection", "get_canSetSelection", nullptr)
        .Property("selection", "get_selection", "set_selection")
        .Finalizer(&TouchScreenKeyboard::Finalize);
}
} // namespace

void RegisterCorePlatformClasses(VelmirImage* image, CoreModuleClasses& c)
{
    const VelmirType* int32Type = VelmirCorlibType(kVelmirCorlibInt32);
    const VelmirType* floatType = VelmirCorlibType(kVelmirCorlibSingle);
    c.screen = VelmirImageAddClass(image, {.nameSpace = "KorvaEngine", .name = "Screen", .size = kVelmirObjectHeaderSize,
                                           .flags = kStaticClass});
    VelmirClassBuilder(c.screen)
        .Method<&Screen::get_width>("get_width", int32Type, {}, kStaticAccessor)
        .Method<&Screen::get_height>("get_height", int32Type, {}, kStaticAccessor)
        .Method<&Screen::get_dpi>("get_dpi", floatType, {}, kStaticAccessor)
        .Property("width", "get_width", nullptr)
        .Property("height", "get_height", nullptr)
        .Property("dpi", "get_dpi", nullptr);
    TouchScreenKeyboard::s_HideInput = false;
    RegisterKeyboard(image, c);
}
} // namespace KorvaEngine
