// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Registration of Screen, ScreenCapture, CullingGroup, TouchScreenKeyboard with its constructor arguments and
// keyboard type, and the small platform classes: the iOS notifications, TrackedReference, the value-only
// attributes and the internal utilities.
#include <cstddef>

#include "Managed/KorvaEngine/CoreModule/AnimationCurve.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/CoreModuleRegistration.h"
#include "Managed/KorvaEngine/CoreModule/CullingGroup.h"
#include "Managed/KorvaEngine/CoreModule/InternalUtilities.h"
#include "Managed/KorvaEngine/CoreModule/ManagedStreamHelpers.h"
#include "Managed/KorvaEngine/CoreModule/Object.h"
#include "Managed/KorvaEngine/CoreModule/Screen.h"
#include "Platform/Velmir/BaseLibrary/VelmirBaseLibrary.h"
#include "Platform/Velmir/BaseLibrary/VelmirDelegate.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirString.h"

namespace KorvaEngine
{
namespace
{
constexpr uint32_t kCoreModulePlatformStaticClass =
    kVelmirTypeAttributePublic | kVelmirTypeAttributeAbstract | kVelmirTypeAttributeSealed;
constexpr uint32_t kCoreModulePlatformStatic = kCoreMethod | kVelmirMethodAttributeStatic;
constexpr uint32_t kCoreModulePlatformStaticAccessor = kCoreModulePlatformStatic | kVelmirMethodAttributeSpecialName;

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
    const char* const kKeyboardTypes[] = {
        "Default",      "ASCIICapable", "NumbersAndPunctuation",  "URL",    "NumberPad", "PhonePad",
        "NamePhonePad", "EmailAddress", "NintendoNetworkAccount", "Social", "Search"};
    for (size_t i = 0; i < std::size(kKeyboardTypes); ++i)
        VelmirEnumAddMember(c.touchScreenKeyboardType, kKeyboardTypes[i], static_cast<int64_t>(i));

    using Arguments = TouchScreenKeyboardConstructorArguments;
    c.touchScreenKeyboardArguments =
        VelmirImageAddClass(image, {.nameSpace = "KorvaEngine",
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
    const std::initializer_list<VelmirParameterDefinition> openParameters = {{stringType, "text"},
                                                                             {keyboardType, "keyboardType"},
                                                                             {boolType, "autocorrection"},
                                                                             {boolType, "multiline"},
                                                                             {boolType, "secure"},
                                                                             {boolType, "alert"},
                                                                             {stringType, "textPlaceholder"},
                                                                             {int32Type, "characterLimit"}};
    VelmirClassBuilder(c.touchScreenKeyboard)
        .Field("m_Ptr", intPtrType, &TouchScreenKeyboard::m_Ptr, kVelmirFieldAttributePrivate)
        .Field("<canGetSelection>k__BackingField", boolType, &TouchScreenKeyboard::m_CanGetSelection,
               kVelmirFieldAttributePrivate)
        .Field("<canSetSelection>k__BackingField", boolType, &TouchScreenKeyboard::m_CanSetSelection,
               kVelmirFieldAttributePrivate)
        .StaticField("s_HideInput", boolType, &TouchScreenKeyboard::s_HideInput, kVelmirFieldAttributePrivate)
        .Method<&TouchScreenKeyboard::Construct>(".ctor", voidType, openParameters, kCoreConstructor)
        .Method<&TouchScreenKeyboard::Open>("Open", keyboard, openParameters, kCoreModulePlatformStatic)
        .Method<&TouchScreenKeyboard::Destroy>("Destroy", voidType, {},
                                               kVelmirMethodAttributePrivate | kVelmirMethodAttributeHideBySig)
        .Method<&TouchScreenKeyboard::get_isSupported>("get_isSupported", boolType, {}, kCoreModulePlatformStaticAccessor)
        .Method<&TouchScreenKeyboard::set_hideInput>("set_hideInput", voidType, {{boolType, "value"}},
                                                     kCoreModulePlatformStaticAccessor)
        .Method<&TouchScreenKeyboard::get_text>("get_text", stringType, {}, kCoreSpecialMethod)
        .Method<&TouchScreenKeyboard::set_text>("set_text", voidType, {{stringType, "value"}}, kCoreSpecialMethod)
        .Method<&TouchScreenKeyboard::get_active>("get_active", boolType, {}, kCoreSpecialMethod)
        .Method<&TouchScreenKeyboard::set_active>("set_active", voidType, {{boolType, "value"}}, kCoreSpecialMethod)
        .Method<&TouchScreenKeyboard::get_status>("get_status", int32Type, {}, kCoreSpecialMethod)
        .Method<&TouchScreenKeyboard::set_characterLimit>("set_characterLimit", voidType, {{int32Type, "value"}},
                                                          kCoreSpecialMethod)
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

// A class derived from System.Attribute (or `parent`) with the mirror's size.
VelmirClass* AddAttribute(VelmirImage* image, const char* nameSpace, const char* name, uint32_t size,
                          VelmirClass* parent = nullptr)
{
    return VelmirImageAddClass(image, {.nameSpace = nameSpace,
                                       .name = name,
                                       .parent = parent != nullptr ? parent : VelmirGetBaseClasses().attribute,
                                       .size = size,
                                       .flags = kVelmirTypeAttributePublic | kVelmirTypeAttributeSealed});
}

// Engine object classes named in the engine's class table only so that a build keeps them; their marker methods
// do nothing and add no field.
struct LowerResBlitTexture : Object
{
    void LowerResBlitTextureDontStripMe() {}
};
struct PreloadData : Object
{
    void PreloadDataDontStripMe() {}
};

void RegisterMarkerClasses(VelmirImage* image, CoreModuleClasses& c)
{
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    constexpr uint32_t kMarker = kVelmirMethodAttributePrivate | kVelmirMethodAttributeHideBySig;
    c.lowerResBlitTexture = VelmirImageAddClass(image, {.nameSpace = "KorvaEngine",
                                                        .name = "LowerResBlitTexture",
                                                        .parent = c.object,
                                                        .size = sizeof(LowerResBlitTexture),
                                                        .flags = kVelmirTypeAttributeNotPublic});
    VelmirClassBuilder(c.lowerResBlitTexture)
        .Method<&LowerResBlitTexture::LowerResBlitTextureDontStripMe>("LowerResBlitTextureDontStripMe", voidType, {}, kMarker);
    c.preloadData = VelmirImageAddClass(image, {.nameSpace = "KorvaEngine",
                                                .name = "PreloadData",
                                                .parent = c.object,
                                                .size = sizeof(PreloadData),
                                                .flags = kVelmirTypeAttributeNotPublic});
    VelmirClassBuilder(c.preloadData)
        .Method<&PreloadData::PreloadDataDontStripMe>("PreloadDataDontStripMe", voidType, {}, kMarker);
}

void RegisterAttributes(VelmirImage* image, CoreModuleClasses& c)
{
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    const VelmirType* int32Type = VelmirCorlibType(kVelmirCorlibInt32);
    const VelmirType* floatType = VelmirCorlibType(kVelmirCorlibSingle);
    const VelmirType* stringType = VelmirCorlibType(kVelmirCorlibString);
    const VelmirType* objectType = VelmirCorlibType(kVelmirCorlibObject);
    const VelmirType* typeType = VelmirCorlibType(kVelmirCorlibType);

    c.propertyAttribute = VelmirImageAddClass(image, {.nameSpace = "KorvaEngine",
                                                      .name = "PropertyAttribute",
                                                      .parent = VelmirGetBaseClasses().attribute,
                                                      .size = kVelmirObjectHeaderSize,
                                                      .flags = kVelmirTypeAttributePublic | kVelmirTypeAttributeAbstract});
    c.rangeAttribute = AddAttribute(image, "KorvaEngine", "RangeAttribute", sizeof(RangeAttribute), c.propertyAttribute);
    VelmirClassBuilder(c.rangeAttribute)
        .Field("min", floatType, &RangeAttribute::min)
        .Field("max", floatType, &RangeAttribute::max)
        .Method<&RangeAttribute::Construct>(".ctor", voidType, {{floatType, "min"}, {floatType, "max"}}, kCoreConstructor);
    c.spacingAttribute = AddAttribute(image, "KorvaEngine", "SpacingAttribute", sizeof(SpacingAttribute), c.propertyAttribute);
    using SpacingPlain = void (SpacingAttribute::*)();
    using SpacingHeight = void (SpacingAttribute::*)(float);
    VelmirClassBuilder(c.spacingAttribute)
        .Field("height", floatType, &SpacingAttribute::height)
        .Method<static_cast<SpacingPlain>(&SpacingAttribute::Construct)>(".ctor", voidType, {}, kCoreConstructor)
        .Method<static_cast<SpacingHeight>(&SpacingAttribute::Construct)>(".ctor", voidType, {{floatType, "height"}},
                                                                          kCoreConstructor);
    c.multiLineTextAttribute =
        AddAttribute(image, "KorvaEngine", "MultiLineTextAttribute", sizeof(MultiLineTextAttribute), c.propertyAttribute);
    VelmirClassBuilder(c.multiLineTextAttribute)
        .Field("minLines", int32Type, &MultiLineTextAttribute::minLines)
        .Field("maxLines", int32Type, &MultiLineTextAttribute::maxLines)
        .Method<&MultiLineTextAttribute::Construct>(".ctor", voidType, {{int32Type, "minLines"}, {int32Type, "maxLines"}},
                                                    kCoreConstructor);
    c.hintAttribute = AddAttribute(image, "KorvaEngine", "HintAttribute", sizeof(HintAttribute), c.propertyAttribute);
    VelmirClassBuilder(c.hintAttribute)
        .Field("hint", stringType, &HintAttribute::hint)
        .Method<&HintAttribute::Construct>(".ctor", voidType, {{stringType, "hint"}}, kCoreConstructor);
    c.requiredComponentAttribute =
        AddAttribute(image, "KorvaEngine", "RequiredComponentAttribute", sizeof(RequiredComponentAttribute));
    VelmirClassBuilder(c.requiredComponentAttribute)
        .Field("m_Type0", typeType, &RequiredComponentAttribute::m_Type)
        .Method<&RequiredComponentAttribute::Construct>(".ctor", voidType, {{typeType, "requiredComponent"}}, kCoreConstructor);
    c.markerAttribute = AddAttribute(image, "KorvaEngine", "MarkerAttribute", kVelmirObjectHeaderSize);
    c.serializeField = AddAttribute(image, "KorvaEngine", "SerializeField", kVelmirObjectHeaderSize);
    c.formerlySerializedAsAttribute =
        AddAttribute(image, "KorvaEngine.Serialization", "FormerlySerializedAsAttribute", sizeof(FormerlySerializedAsAttribute));
    VelmirClassBuilder(c.formerlySerializedAsAttribute)
        .Field("m_oldName", stringType, &FormerlySerializedAsAttribute::m_oldName, kVelmirFieldAttributePrivate)
        .Method<&FormerlySerializedAsAttribute::Construct>(".ctor", voidType, {{stringType, "oldName"}}, kCoreConstructor)
        .Method<&FormerlySerializedAsAttribute::get_oldName>("get_oldName", stringType, {}, kCoreSpecialMethod)
        .Property("oldName", "get_oldName", nullptr);
    c.apiCompatibilityVersionAttribute =
        AddAttribute(image, "KorvaEngine", "ApiCompatibilityVersionAttribute", sizeof(ApiCompatibilityVersionAttribute));
    VelmirClassBuilder(c.apiCompatibilityVersionAttribute)
        .Field("version", stringType, &ApiCompatibilityVersionAttribute::version)
        .Method<&ApiCompatibilityVersionAttribute::Construct>(".ctor", voidType, {{stringType, "version"}}, kCoreConstructor);
    c.typeInferenceHintAttribute =
        AddAttribute(image, "KorvaEngine", "TypeInferenceHintAttribute", sizeof(TypeInferenceHintAttribute));
    VelmirClassBuilder(c.typeInferenceHintAttribute)
        .Field("m_Rule", stringType, &TypeInferenceHintAttribute::m_Rule, kVelmirFieldAttributePrivate)
        .Method<&TypeInferenceHintAttribute::ConstructFromEnum>(".ctor", voidType, {{objectType, "rule"}}, kCoreConstructor)
        .Method<&TypeInferenceHintAttribute::Construct>(".ctor", voidType, {{stringType, "rule"}}, kCoreConstructor)
        .Method<&TypeInferenceHintAttribute::ToString>("ToString", stringType, {}, kCoreOverride);
}

void RegisterUtilities(VelmirImage* image, CoreModuleClasses& c)
{
    const VelmirBaseClasses& base = VelmirGetBaseClasses();
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    const VelmirType* boolType = VelmirCorlibType(kVelmirCorlibBoolean);
    const VelmirType* int32Type = VelmirCorlibType(kVelmirCorlibInt32);
    const VelmirType* uint32Type = VelmirCorlibType(kVelmirCorlibUInt32);
    const VelmirType* int64Type = VelmirCorlibType(kVelmirCorlibInt64);
    const VelmirType* intPtrType = VelmirCorlibType(kVelmirCorlibIntPtr);
    const VelmirType* objectType = VelmirCorlibType(kVelmirCorlibObject);
    const VelmirType* typeType = VelmirCorlibType(kVelmirCorlibType);
    const VelmirType* delegateType = VelmirClassGetType(base.delegate);
    const VelmirType* methodInfoType = VelmirClassGetType(base.methodInfo);
    const VelmirType* streamType = VelmirClassGetType(base.stream);
    const VelmirType* byteArray = VelmirClassGetType(VelmirArrayClassGet(VelmirGetCorlibClass(kVelmirCorlibByte), 1));
    constexpr uint32_t kFinalizableFlags = kVelmirTypeAttributePublic | kVelmirTypeAttributeSealed;

    c.localNotification = VelmirImageAddClass(image, {.nameSpace = "KorvaEngine.iOS",
                                                      .name = "LocalNotification",
                                                      .size = sizeof(LocalNotification),
                                                      .flags = kFinalizableFlags});
    VelmirClassBuilder(c.localNotification)
        .Field("m_Ptr", intPtrType, &LocalNotification::m_NotificationWrapper, kVelmirFieldAttributePrivate)
        .StaticField("m_NSReferenceDateTicks", int64Type, &LocalNotification::s_NSReferenceDateTicks,
                     kVelmirFieldAttributePrivate)
        .Finalizer(&LocalNotification::Finalize);
    c.remoteNotification = VelmirImageAddClass(image, {.nameSpace = "KorvaEngine.iOS",
                                                       .name = "RemoteNotification",
                                                       .size = sizeof(RemoteNotification),
                                                       .flags = kFinalizableFlags});
    VelmirClassBuilder(c.remoteNotification)
        .Field("m_Ptr", intPtrType, &RemoteNotification::m_NotificationWrapper, kVelmirFieldAttributePrivate)
        .Finalizer(&RemoteNotification::Finalize);

    c.trackedReference = VelmirImageAddClass(image, {.nameSpace = "KorvaEngine",
                                                     .name = "TrackedReference",
                                                     .size = sizeof(TrackedReference),
                                                     .flags = kVelmirTypeAttributePublic | kVelmirTypeAttributeAbstract});
    const VelmirType* tracked = VelmirClassGetType(c.trackedReference);
    VelmirClassBuilder(c.trackedReference)
        .Field("m_Ptr", intPtrType, &TrackedReference::m_Ptr, kVelmirFieldAttributeFamily)
        .Method<&TrackedReference::op_Equality>("op_Equality", boolType, {{tracked, "x"}, {tracked, "y"}},
                                                kCoreModulePlatformStatic | kVelmirMethodAttributeSpecialName)
        .Method<&TrackedReference::op_Inequality>("op_Inequality", boolType, {{tracked, "x"}, {tracked, "y"}},
                                                  kCoreModulePlatformStatic | kVelmirMethodAttributeSpecialName)
        .Method<&TrackedReference::Equals>("Equals", boolType, {{objectType, "o"}}, kCoreOverride)
        .Method<&TrackedReference::GetHashCode>("GetHashCode", int32Type, {}, kCoreOverride);

    c.objectStack = VelmirImageAddClass(image, {.nameSpace = "KorvaEngineInternal",
                                                .name = "ObjectStack",
                                                .parent = base.stack,
                                                .size = VelmirClassInstanceSize(base.stack),
                                                .flags = kVelmirTypeAttributeNotPublic});
    c.delegateUtility = VelmirImageAddClass(
        image, {.nameSpace = "KorvaEngineInternal",
                .name = "DelegateUtility",
                .size = kVelmirObjectHeaderSize,
                .flags = kVelmirTypeAttributeNotPublic | kVelmirTypeAttributeAbstract | kVelmirTypeAttributeSealed});
    using CreateWithTarget = VelmirDelegate* (*)(VelmirObject*, VelmirObject*, VelmirObject*);
    using CreateStatic = VelmirDelegate* (*)(VelmirObject*, VelmirObject*);
    VelmirClassBuilder(c.delegateUtility)
        .Method<static_cast<CreateWithTarget>(&DelegateUtility::CreateDelegate)>(
            "CreateDelegate", delegateType, {{methodInfoType, "method"}, {typeType, "type"}, {objectType, "target"}},
            kCoreModulePlatformStatic)
        .Method<static_cast<CreateStatic>(&DelegateUtility::CreateDelegate)>(
            "CreateDelegate", delegateType, {{typeType, "type"}, {methodInfoType, "method"}}, kCoreModulePlatformStatic)
        .Method<&DelegateUtility::GetMethodInfo>("GetMethodInfo", methodInfoType, {{delegateType, "d"}},
                                                 kCoreModulePlatformStatic);

    c.noAllocHelpers = VelmirImageAddClass(image, {.nameSpace = "KorvaEngine",
                                                   .name = "NoAllocHelpers",
                                                   .size = kVelmirObjectHeaderSize,
                                                   .flags = kVelmirTypeAttributeNotPublic | kVelmirTypeAttributeSealed});
    VelmirClassBuilder(c.noAllocHelpers)
        .Method<&NoAllocHelpers::ExtractArrayFromList>("ExtractArrayFromList", VelmirCorlibType(kVelmirCorlibArray),
                                                       {{objectType, "list"}}, kCoreModulePlatformStatic);
    c.unsafeUtility = VelmirImageAddClass(image, {.nameSpace = "Korva.Collections.LowLevel.Unsafe",
                                                  .name = "UnsafeUtility",
                                                  .size = kVelmirObjectHeaderSize,
                                                  .flags = kCoreModulePlatformStaticClass});
    VelmirClassBuilder(c.unsafeUtility)
        .Method<&UnsafeUtility::SizeOf>("SizeOf", int32Type, {{typeType, "type"}}, kCoreModulePlatformStatic)
        .Method<&UnsafeUtility::IsBlittable>("IsBlittable", boolType, {{typeType, "type"}}, kCoreModulePlatformStatic);

    c.managedStreamHelpers = VelmirImageAddClass(image, {.nameSpace = "KorvaEngine",
                                                         .name = "ManagedStreamHelpers",
                                                         .size = kVelmirObjectHeaderSize,
                                                         .flags = kVelmirTypeAttributeNotPublic | kVelmirTypeAttributeSealed});
    constexpr uint32_t kInternalStatic =
        kVelmirMethodAttributePrivate | kVelmirMethodAttributeHideBySig | kVelmirMethodAttributeStatic;
    VelmirClassBuilder(c.managedStreamHelpers)
        .Method<&ManagedStreamHelpers::ValidateLoadFromStream>("ValidateLoadFromStream", voidType, {{streamType, "stream"}},
                                                               kCoreModulePlatformStatic)
        .Method<&ManagedStreamHelpers::ManagedStreamRead>("ManagedStreamRead", voidType,
                                                          {{byteArray, "buffer"},
                                                           {int32Type, "offset"},
                                                           {int32Type, "count"},
                                                           {streamType, "stream"},
                                                           {intPtrType, "returnValueAddress"}},
                                                          kInternalStatic)
        .Method<&ManagedStreamHelpers::ManagedStreamSeek>(
            "ManagedStreamSeek", voidType,
            {{int64Type, "offset"}, {uint32Type, "origin"}, {streamType, "stream"}, {intPtrType, "returnValueAddress"}},
            kInternalStatic)
        .Method<&ManagedStreamHelpers::ManagedStreamLength>(
            "ManagedStreamLength", voidType, {{streamType, "stream"}, {intPtrType, "returnValueAddress"}}, kInternalStatic);
}
} // namespace

void RegisterCorePlatformClasses(VelmirImage* image, CoreModuleClasses& c)
{
    const VelmirType* int32Type = VelmirCorlibType(kVelmirCorlibInt32);
    const VelmirType* floatType = VelmirCorlibType(kVelmirCorlibSingle);
    c.screen = VelmirImageAddClass(
        image,
        {.nameSpace = "KorvaEngine", .name = "Screen", .size = kVelmirObjectHeaderSize, .flags = kCoreModulePlatformStaticClass});
    VelmirClassBuilder(c.screen)
        .Method<&Screen::get_width>("get_width", int32Type, {}, kCoreModulePlatformStaticAccessor)
        .Method<&Screen::get_height>("get_height", int32Type, {}, kCoreModulePlatformStaticAccessor)
        .Method<&Screen::get_dpi>("get_dpi", floatType, {}, kCoreModulePlatformStaticAccessor)
        .Property("width", "get_width", nullptr)
        .Property("height", "get_height", nullptr)
        .Property("dpi", "get_dpi", nullptr);
    c.screenCapture = VelmirImageAddClass(image, {.nameSpace = "KorvaEngine",
                                                  .name = "ScreenCapture",
                                                  .size = kVelmirObjectHeaderSize,
                                                  .flags = kCoreModulePlatformStaticClass});
    VelmirClass* stereoMode = VelmirImageAddClass(
        image, {.name = "StereoScreenCaptureMode", .kind = kVelmirClassKindEnum, .declaringClass = c.screenCapture});
    VelmirEnumAddMember(stereoMode, "LeftEye", 1);
    VelmirEnumAddMember(stereoMode, "RightEye", 2);
    VelmirEnumAddMember(stereoMode, "BothEyes", 3);
    VelmirClassBuilder(c.screenCapture)
        .Method<&ScreenCapture::CaptureScreenshot>(
            "CaptureScreenshot", VelmirCorlibType(kVelmirCorlibVoid),
            {{VelmirCorlibType(kVelmirCorlibString), "filename"}, {int32Type, "superSize"}}, kCoreModulePlatformStatic);
    RegisterCullingGroupClasses(image, c);
    RegisterAnimationCurveClasses(image, c);
    TouchScreenKeyboard::s_HideInput = false;
    RegisterKeyboard(image, c);
    RegisterAttributes(image, c);
    RegisterUtilities(image, c);
    RegisterMarkerClasses(image, c);
}
} // namespace KorvaEngine
