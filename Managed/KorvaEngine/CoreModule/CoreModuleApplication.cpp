// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Registration of Application (with its callback delegate types), BeforeRenderCallbacks with its order block,
// ClassLibraryInitializer, BootConfigData, Display and Cursor.
#include <cstddef>

#include "Managed/KorvaEngine/CoreModule/Application.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/CoreModuleRegistration.h"
#include "Platform/Velmir/BaseLibrary/VelmirBaseLibrary.h"
#include "Platform/Velmir/BaseLibrary/VelmirDelegate.h"
#include "Platform/Velmir/BaseLibrary/VelmirGenerics.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirString.h"

namespace KorvaEngine
{
namespace
{
constexpr uint32_t kStaticClass = kVelmirTypeAttributePublic | kVelmirTypeAttributeAbstract | kVelmirTypeAttributeSealed;
constexpr uint32_t kStatic = kCoreMethod | kVelmirMethodAttributeStatic;
constexpr uint32_t kApplicationStaticAccessor = kStatic | kVelmirMethodAttributeSpecialName;
constexpr uint32_t kInternalStatic =
    kVelmirMethodAttributePrivate | kVelmirMethodAttributeHideBySig | kVelmirMethodAttributeStatic;
constexpr uint32_t kPrivateStaticField = kVelmirFieldAttributePrivate | kVelmirFieldAttributeStatic;
} // namespace

void RegisterCoreApplicationClasses(VelmirImage* image, CoreModuleClasses& c)
{
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    const VelmirType* boolType = VelmirCorlibType(kVelmirCorlibBoolean);
    const VelmirType* int32Type = VelmirCorlibType(kVelmirCorlibInt32);
    const VelmirType* stringType = VelmirCorlibType(kVelmirCorlibString);
    const VelmirType* intPtrType = VelmirCorlibType(kVelmirCorlibIntPtr);
    const VelmirType* logType = VelmirClassGetType(c.logType);
    const VelmirType* actionType = VelmirClassGetType(VelmirGetBaseClasses().action);

    c.application = VelmirImageAddClass(
        image, {.nameSpace = "KorvaEngine", .name = "Application", .size = kVelmirObjectHeaderSize, .flags = kStaticClass});
    VelmirClass* lowMemory = VelmirDelegateTypeRegister(
        image, {.nameSpace = "KorvaEngine", .name = "LowMemoryCallback", .declaringClass = c.application}, voidType, {});
    VelmirClass* logCallback =
        VelmirDelegateTypeRegister(image, {.nameSpace = "KorvaEngine", .name = "LogCallback", .declaringClass = c.application},
                                   voidType, {{stringType, "condition"}, {stringType, "stackTrace"}, {logType, "type"}});
    c.applicationWantsToQuitCallback = VelmirDelegateTypeRegister(
        image, {.nameSpace = "KorvaEngine", .name = "WantsToQuitCallback", .declaringClass = c.application}, boolType, {});
    c.applicationLowMemoryCallback = lowMemory;
    c.applicationLogCallback = logCallback;
    VelmirClassBuilder(c.application)
        .StaticField("lowMemory", VelmirClassGetType(lowMemory), &Application::s_LowMemoryHandler, kPrivateStaticField)
        .StaticField("s_LogCallbackHandler", VelmirClassGetType(logCallback), &Application::s_LogHandlerMainThread,
                     kPrivateStaticField)
        .StaticField("s_LogCallbackHandlerThreaded", VelmirClassGetType(logCallback), &Application::s_LogHandlerAnyThread,
                     kPrivateStaticField)
        .StaticField("wantsToQuit", VelmirClassGetType(c.applicationWantsToQuitCallback), &Application::s_WantsToQuitHandlers,
                     kPrivateStaticField)
        .StaticField("quitting", actionType, &Application::s_QuittingHandlers, kPrivateStaticField)
        .Method<&Application::get_isPlaying>("get_isPlaying", boolType, {}, kApplicationStaticAccessor)
        .Method<&Application::get_platform>("get_platform", int32Type, {}, kApplicationStaticAccessor)
        .Method<&Application::get_dataPath>("get_dataPath", stringType, {}, kApplicationStaticAccessor)
        .Method<&Application::OpenURL>("OpenURL", voidType, {{stringType, "url"}}, kStatic)
        .Method<&Application::set_targetFrameRate>("set_targetFrameRate", voidType, {{int32Type, "value"}},
                                                   kApplicationStaticAccessor)
        .Method<&Application::get_isEditor>("get_isEditor", boolType, {}, kApplicationStaticAccessor)
        .Method<&Application::CallLowMemory>("CallLowMemory", voidType, {}, kInternalStatic)
        .Method<&Application::CallLogCallback>(
            "CallLogCallback", voidType,
            {{stringType, "logString"}, {stringType, "stackTrace"}, {logType, "type"}, {boolType, "invokedOnMainThread"}},
            kInternalStatic)
        .Method<&Application::Internal_ApplicationWantsToQuit>("Internal_ApplicationWantsToQuit", boolType, {}, kInternalStatic)
        .Method<&Application::Internal_ApplicationQuit>("Internal_ApplicationQuit", voidType, {}, kInternalStatic)
        .Method<&Application::InvokeOnBeforeRender>("InvokeOnBeforeRender", voidType, {}, kInternalStatic)
        .Property("isPlaying", "get_isPlaying", nullptr)
        .Property("platform", "get_platform", nullptr)
        .Property("dataPath", "get_dataPath", nullptr)
        .Property("targetFrameRate", nullptr, "set_targetFrameRate")
        .Property("isEditor", "get_isEditor", nullptr);
    Application::Reset();

    c.beforeRenderCallbacks = VelmirImageAddClass(
        image, {.nameSpace = "KorvaEngine",
                .name = "BeforeRenderCallbacks",
                .size = kVelmirObjectHeaderSize,
                .flags = kVelmirTypeAttributeNotPublic | kVelmirTypeAttributeAbstract | kVelmirTypeAttributeSealed});
    c.beforeRenderOrderBlock =
        VelmirImageAddClass(image, {.nameSpace = "KorvaEngine",
                                    .name = "OrderBlock",
                                    .kind = kVelmirClassKindValueType,
                                    .declaringClass = c.beforeRenderCallbacks,
                                    .size = sizeof(BeforeRenderOrderBlock),
                                    .flags = kVelmirTypeAttributeNestedPrivate | kVelmirTypeAttributeSealed});
    VelmirClassBuilder(c.beforeRenderOrderBlock)
        .Field("order", int32Type, offsetof(BeforeRenderOrderBlock, order), kVelmirFieldAttributePublic)
        .Field("callback", actionType, offsetof(BeforeRenderOrderBlock, callback), kVelmirFieldAttributePublic);
    VelmirClass* blockList =
        VelmirGenericInstanceRegister(VelmirGetBaseClasses().list, {VelmirClassGetType(c.beforeRenderOrderBlock)});
    VelmirClassBuilder(c.beforeRenderCallbacks)
        .StaticField("s_OrderBlocks", VelmirClassGetType(blockList), &BeforeRenderCallbacks::s_OrderBlocks, kPrivateStaticField)
        .Method<&BeforeRenderCallbacks::Invoke>("Invoke", voidType, {}, kInternalStatic);
    BeforeRenderCallbacks::Reset();

    c.classLibraryInitializer = VelmirImageAddClass(
        image, {.nameSpace = "KorvaEngine",
                .name = "ClassLibraryInitializer",
                .size = kVelmirObjectHeaderSize,
                .flags = kVelmirTypeAttributeNotPublic | kVelmirTypeAttributeAbstract | kVelmirTypeAttributeSealed});
    VelmirClassBuilder(c.classLibraryInitializer).Method<&ClassLibraryInitializer::Init>("Init", voidType, {}, kInternalStatic);

    c.bootConfigData = VelmirImageAddClass(image, {.nameSpace = "KorvaEngine",
                                                   .name = "BootConfigData",
                                                   .size = sizeof(BootConfigData),
                                                   .flags = kVelmirTypeAttributeNotPublic | kVelmirTypeAttributeSealed});
    VelmirClassBuilder(c.bootConfigData)
        .Field("m_BootConfigPtr", intPtrType, &BootConfigData::m_BootConfigPtr, kVelmirFieldAttributePrivate)
        .Method<&BootConfigData::Construct>(".ctor", voidType, {{intPtrType, "nativeHandle"}}, kCoreConstructor)
        .Method<&BootConfigData::WrapBootConfigData>("WrapBootConfigData", VelmirClassGetType(c.bootConfigData),
                                                     {{intPtrType, "nativeHandle"}}, kStatic);

    c.display = VelmirImageAddClass(image, {.nameSpace = "KorvaEngine", .name = "Display", .size = sizeof(Display)});
    const VelmirType* displayType = VelmirClassGetType(c.display);
    const VelmirType* displayArray = VelmirClassGetType(VelmirArrayClassGet(c.display, 1));
    const VelmirType* intPtrArray = VelmirClassGetType(VelmirArrayClassGet(VelmirGetCorlibClass(kVelmirCorlibIntPtr), 1));
    const VelmirType* v3 = VelmirClassGetType(c.vector3);
    VelmirClass* displaysUpdated = VelmirDelegateTypeRegister(
        image, {.nameSpace = "KorvaEngine", .name = "DisplaysUpdatedDelegate", .declaringClass = c.display}, voidType, {});
    using ConstructPlain = void (Display::*)();
    using ConstructHandle = void (Display::*)(void*);
    VelmirClassBuilder(c.display)
        .Field("nativeDisplay", intPtrType, &Display::m_DisplayHandle, kVelmirFieldAttributePublic)
        .StaticField("displays", displayArray, &Display::s_Displays, kVelmirFieldAttributePublic | kVelmirFieldAttributeStatic)
        .StaticField("_mainDisplay", displayType, &Display::s_MainDisplay, kPrivateStaticField)
        .StaticField("onDisplaysUpdated", VelmirClassGetType(displaysUpdated), &Display::s_DisplaysUpdated, kPrivateStaticField)
        .Method<static_cast<ConstructPlain>(&Display::Construct)>(".ctor", voidType, {}, kCoreConstructor)
        .Method<static_cast<ConstructHandle>(&Display::Construct)>(".ctor", voidType, {{intPtrType, "nativeDisplay"}},
                                                                   kCoreConstructor)
        .Method<&Display::get_renderingWidth>("get_renderingWidth", int32Type, {}, kCoreSpecialMethod)
        .Method<&Display::get_renderingHeight>("get_renderingHeight", int32Type, {}, kCoreSpecialMethod)
        .Method<&Display::get_systemWidth>("get_systemWidth", int32Type, {}, kCoreSpecialMethod)
        .Method<&Display::get_systemHeight>("get_systemHeight", int32Type, {}, kCoreSpecialMethod)
        .Method<&Display::RelativeMouseAt>("RelativeMouseAt", v3, {{v3, "inputMouseCoordinates"}}, kStatic)
        .Method<&Display::get_main>("get_main", displayType, {}, kApplicationStaticAccessor)
        .Method<&Display::RecreateDisplayList>("RecreateDisplayList", voidType, {{intPtrArray, "nativeDisplay"}}, kInternalStatic)
        .Method<&Display::FireDisplaysUpdated>("FireDisplaysUpdated", voidType, {}, kInternalStatic)
        .Property("renderingWidth", "get_renderingWidth", nullptr)
        .Property("renderingHeight", "get_renderingHeight", nullptr)
        .Property("systemWidth", "get_systemWidth", nullptr)
        .Property("systemHeight", "get_systemHeight", nullptr)
        .Property("main", "get_main", nullptr);
    Display::Reset();

    c.cursor = VelmirImageAddClass(
        image, {.nameSpace = "KorvaEngine", .name = "Cursor", .size = kVelmirObjectHeaderSize, .flags = kStaticClass});
    VelmirClassBuilder(c.cursor)
        .Method<&Cursor::get_lockState>("get_lockState", int32Type, {}, kApplicationStaticAccessor)
        .Property("lockState", "get_lockState", nullptr);
}
} // namespace KorvaEngine
