// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The loader of "KorvaEngine.KorvaAnalyticsModule.dll".
#include "Managed/KorvaEngine/KorvaAnalyticsModule/KorvaAnalyticsModule.h"

#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/CoreModuleRegistration.h"
#include "Managed/KorvaEngine/KorvaAnalyticsModule/Analytics.h"
#include "Platform/Velmir/BaseLibrary/VelmirBaseLibrary.h"
#include "Platform/Velmir/BaseLibrary/VelmirCollections.h"
#include "Platform/Velmir/BaseLibrary/VelmirDelegate.h"
#include "Platform/Velmir/BaseLibrary/VelmirGenerics.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirRuntime.h"
#include "Platform/Velmir/VelmirString.h"

namespace KorvaEngine
{
namespace
{
using namespace Analytics;

KorvaAnalyticsModuleClasses s_KorvaAnalyticsModuleClasses;

constexpr char kAnalyticsNamespace[] = "KorvaEngine.Analytics";
constexpr uint32_t kAnalyticsStaticClass = kVelmirTypeAttributePublic | kVelmirTypeAttributeAbstract | kVelmirTypeAttributeSealed;
constexpr uint32_t kAnalyticsStatic = kCoreMethod | kVelmirMethodAttributeStatic;
constexpr uint32_t kAnalyticsInternalStatic =
    kVelmirMethodAttributePrivate | kVelmirMethodAttributeHideBySig | kVelmirMethodAttributeStatic;
constexpr uint32_t kAnalyticsEventField = kVelmirFieldAttributePrivate | kVelmirFieldAttributeStatic;

void LoadKorvaAnalyticsModule(VelmirImage* image)
{
    s_KorvaAnalyticsModuleClasses = KorvaAnalyticsModuleClasses{};
    KorvaAnalyticsModuleClasses& a = s_KorvaAnalyticsModuleClasses;
    a.image = image;
    VelmirDomainAssemblyOpen(VelmirDomainGet(), kCoreModuleAssembly);

    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    const VelmirType* boolType = VelmirCorlibType(kVelmirCorlibBoolean);
    const VelmirType* int32Type = VelmirCorlibType(kVelmirCorlibInt32);
    const VelmirType* uint32Type = VelmirCorlibType(kVelmirCorlibUInt32);
    const VelmirType* int64Type = VelmirCorlibType(kVelmirCorlibInt64);
    const VelmirType* uint64Type = VelmirCorlibType(kVelmirCorlibUInt64);
    const VelmirType* doubleType = VelmirCorlibType(kVelmirCorlibDouble);
    const VelmirType* stringType = VelmirCorlibType(kVelmirCorlibString);
    const VelmirType* intPtrType = VelmirCorlibType(kVelmirCorlibIntPtr);
    const VelmirType* dictionary = VelmirClassGetType(
        VelmirGenericInstanceGet(VelmirGetBaseClasses().dictionary, {stringType, VelmirCorlibType(kVelmirCorlibObject)}));

    a.analyticsSendResult = AddModuleEnum(image, kAnalyticsNamespace, "AnalyticsSendResult",
                                          {{"Ok", 0},
                                           {"NotInitialized", 1},
                                           {"AnalyticsDisabled", 2},
                                           {"TooManyItems", 3},
                                           {"SizeLimitReached", 4},
                                           {"TooManyRequests", 5},
                                           {"NoEventData", 6}});
    const VelmirType* result = VelmirClassGetType(a.analyticsSendResult);
    a.analyticsSessionState = AddModuleEnum(image, kAnalyticsNamespace, "AnalyticsSessionState",
                                            {{"Stopped", 0}, {"Started", 1}, {"Paused", 2}, {"Resumed", 3}});

    a.customEventData = VelmirImageAddClass(
        image, {.nameSpace = kAnalyticsNamespace, .name = "CustomEventData", .size = sizeof(CustomEventData)});
    const VelmirType* eventData = VelmirClassGetType(a.customEventData);
    VelmirClassBuilder(a.customEventData)
        .Field("m_Ptr", intPtrType, &CustomEventData::m_Ptr, kVelmirFieldAttributePrivate)
        .Method<&CustomEventData::Construct>(".ctor", voidType, {{stringType, "name"}}, kCoreConstructor)
        .Method<&CustomEventData::AddString>("AddString", boolType, {{stringType, "key"}, {stringType, "value"}})
        .Method<&CustomEventData::AddInt32>("AddInt32", boolType, {{stringType, "key"}, {int32Type, "value"}})
        .Method<&CustomEventData::AddUInt32>("AddUInt32", boolType, {{stringType, "key"}, {uint32Type, "value"}})
        .Method<&CustomEventData::AddInt64>("AddInt64", boolType, {{stringType, "key"}, {int64Type, "value"}})
        .Method<&CustomEventData::AddUInt64>("AddUInt64", boolType, {{stringType, "key"}, {uint64Type, "value"}})
        .Method<&CustomEventData::AddBool>("AddBool", boolType, {{stringType, "key"}, {boolType, "value"}})
        .Method<&CustomEventData::AddDouble>("AddDouble", boolType, {{stringType, "key"}, {doubleType, "value"}})
        .Method<&CustomEventData::AddDictionary>("AddDictionary", boolType, {{dictionary, "eventData"}})
        .Method<&CustomEventData::Destroy>("Destroy", voidType, {},
                                           kVelmirMethodAttributePrivate | kVelmirMethodAttributeHideBySig)
        .Method<&CustomEventData::Dispose>("Dispose", voidType, {})
        .Finalizer(&CustomEventData::Finalize)
        .Implements(VelmirGetBaseClasses().iDisposable);

    a.korvaAnalyticsHandler = VelmirImageAddClass(
        image, {.nameSpace = kAnalyticsNamespace, .name = "KorvaAnalyticsHandler", .size = sizeof(KorvaAnalyticsHandler)});
    VelmirClassBuilder(a.korvaAnalyticsHandler)
        .Field("m_Ptr", intPtrType, &KorvaAnalyticsHandler::m_Ptr, kVelmirFieldAttributePrivate)
        .Method<&KorvaAnalyticsHandler::Construct>(".ctor", voidType, {}, kCoreConstructor)
        .Method<&KorvaAnalyticsHandler::IsInitialized>("IsInitialized", boolType, {})
        .Method<&KorvaAnalyticsHandler::SendCustomEventName>("SendCustomEventName", result, {{stringType, "customEventName"}})
        .Method<&KorvaAnalyticsHandler::SendCustomEvent>("SendCustomEvent", result, {{eventData, "eventData"}})
        .Method<&KorvaAnalyticsHandler::Destroy>("Destroy", voidType, {},
                                                 kVelmirMethodAttributePrivate | kVelmirMethodAttributeHideBySig)
        .Method<&KorvaAnalyticsHandler::Dispose>("Dispose", voidType, {})
        .Finalizer(&KorvaAnalyticsHandler::Finalize)
        .Implements(VelmirGetBaseClasses().iDisposable);

    using NameOnly = AnalyticsSendResult (*)(VelmirString*);
    using NameAndData = AnalyticsSendResult (*)(VelmirString*, VelmirDictionary*);
    a.analyticsApi = VelmirImageAddClass(image, {.nameSpace = kAnalyticsNamespace,
                                                 .name = "AnalyticsApi",
                                                 .size = kVelmirObjectHeaderSize,
                                                 .flags = kAnalyticsStaticClass});
    VelmirClassBuilder(a.analyticsApi)
        .StaticField("s_Handler", VelmirClassGetType(a.korvaAnalyticsHandler), &AnalyticsApi::s_Handler, kAnalyticsEventField)
        .Method<&AnalyticsApi::GetAnalyticsHandler>("GetAnalyticsHandler", VelmirClassGetType(a.korvaAnalyticsHandler), {},
                                                    kAnalyticsInternalStatic)
        .Method<static_cast<NameOnly>(&AnalyticsApi::CustomEvent)>("CustomEvent", result, {{stringType, "customEventName"}},
                                                                   kAnalyticsStatic)
        .Method<static_cast<NameAndData>(&AnalyticsApi::CustomEvent)>(
            "CustomEvent", result, {{stringType, "customEventName"}, {dictionary, "eventData"}}, kAnalyticsStatic);

    a.standardAnalyticsEvents = VelmirImageAddClass(image, {.nameSpace = kAnalyticsNamespace,
                                                            .name = "StandardAnalyticsEvents",
                                                            .size = kVelmirObjectHeaderSize,
                                                            .flags = kAnalyticsStaticClass});
    VelmirClassBuilder(a.standardAnalyticsEvents)
        .Method<&StandardAnalyticsEvents::get_debugMode>("get_debugMode", boolType, {},
                                                         kAnalyticsStatic | kVelmirMethodAttributeSpecialName)
        .Method<&StandardAnalyticsEvents::OnValidationFailed>("OnValidationFailed", voidType, {{stringType, "message"}},
                                                              kAnalyticsInternalStatic)
        .Method<&StandardAnalyticsEvents::Custom>("Custom", result, {{stringType, "customEventName"}, {dictionary, "eventData"}},
                                                  kAnalyticsStatic)
        .Property("debugMode", "get_debugMode", nullptr);

    a.analyticsSessionInfo = VelmirImageAddClass(image, {.nameSpace = kAnalyticsNamespace,
                                                         .name = "AnalyticsSessionInfo",
                                                         .size = kVelmirObjectHeaderSize,
                                                         .flags = kAnalyticsStaticClass});
    const VelmirType* sessionState = VelmirClassGetType(a.analyticsSessionState);
    a.sessionStateChangedHandler = VelmirDelegateTypeRegister(
        image, {.nameSpace = kAnalyticsNamespace, .name = "SessionStateChanged", .declaringClass = a.analyticsSessionInfo},
        voidType,
        {{sessionState, "sessionState"},
         {int64Type, "sessionId"},
         {int64Type, "sessionElapsedTime"},
         {boolType, "sessionChanged"}});
    VelmirClassBuilder(a.analyticsSessionInfo)
        .StaticField("sessionStateChanged", VelmirClassGetType(a.sessionStateChangedHandler),
                     &AnalyticsSessionInfo::s_SessionStateChanged, kAnalyticsEventField)
        .Method<&AnalyticsSessionInfo::CallSessionStateChanged>("CallSessionStateChanged", voidType,
                                                                {{sessionState, "sessionState"},
                                                                 {int64Type, "sessionId"},
                                                                 {int64Type, "sessionElapsedTime"},
                                                                 {boolType, "sessionChanged"}},
                                                                kAnalyticsInternalStatic);

    a.remoteSettings = VelmirImageAddClass(
        image,
        {.nameSpace = "KorvaEngine", .name = "RemoteSettings", .size = kVelmirObjectHeaderSize, .flags = kAnalyticsStaticClass});
    a.remoteSettingsUpdatedHandler = VelmirDelegateTypeRegister(
        image, {.nameSpace = "KorvaEngine", .name = "UpdatedEventHandler", .declaringClass = a.remoteSettings}, voidType, {});
    a.remoteSettingsCompletedHandler = VelmirDelegateTypeRegister(
        image, {.nameSpace = "KorvaEngine", .name = "CompletedEventHandler", .declaringClass = a.remoteSettings}, voidType,
        {{boolType, "wasUpdatedFromServer"}, {boolType, "settingsChanged"}, {int32Type, "serverResponse"}});
    const VelmirType* updatedHandler = VelmirClassGetType(a.remoteSettingsUpdatedHandler);
    VelmirClassBuilder(a.remoteSettings)
        .StaticField("Updated", updatedHandler, &RemoteSettings::s_Updated, kAnalyticsEventField)
        .StaticField("BeforeFetchFromServer", VelmirClassGetType(VelmirGetBaseClasses().action),
                     &RemoteSettings::s_BeforeFetchFromServer, kAnalyticsEventField)
        .StaticField("Completed", VelmirClassGetType(a.remoteSettingsCompletedHandler), &RemoteSettings::s_Completed,
                     kAnalyticsEventField)
        .Method<&RemoteSettings::RemoteSettingsUpdated>("RemoteSettingsUpdated", voidType,
                                                        {{boolType, "wasLastUpdatedFromServer"}}, kAnalyticsInternalStatic)
        .Method<&RemoteSettings::RemoteSettingsBeforeFetchFromServer>("RemoteSettingsBeforeFetchFromServer", voidType, {},
                                                                      kAnalyticsInternalStatic)
        .Method<&RemoteSettings::RemoteSettingsUpdateCompleted>(
            "RemoteSettingsUpdateCompleted", voidType,
            {{boolType, "wasUpdatedFromServer"}, {boolType, "settingsChanged"}, {int32Type, "serverResponse"}},
            kAnalyticsInternalStatic);

    a.remoteConfigSettings = VelmirImageAddClass(
        image, {.nameSpace = "KorvaEngine", .name = "RemoteConfigSettings", .size = sizeof(RemoteConfigSettings)});
    a.remoteConfigUpdatedHandler = VelmirDelegateTypeRegister(
        image, {.nameSpace = "KorvaEngine", .name = "UpdatedHandler", .declaringClass = a.remoteConfigSettings}, voidType,
        {{boolType, "wasLastUpdatedFromServer"}});
    VelmirClassBuilder(a.remoteConfigSettings)
        .Field("m_Ptr", intPtrType, &RemoteConfigSettings::m_Ptr, kVelmirFieldAttributePrivate)
        .Field("Updated", VelmirClassGetType(a.remoteConfigUpdatedHandler), &RemoteConfigSettings::updated,
               kVelmirFieldAttributePrivate)
        .Method<&RemoteConfigSettings::RemoteConfigSettingsUpdated>(
            "RemoteConfigSettingsUpdated", voidType,
            {{VelmirClassGetType(a.remoteConfigSettings), "rcs"}, {boolType, "wasLastUpdatedFromServer"}},
            kAnalyticsInternalStatic)
        .Method<&RemoteConfigSettings::Destroy>("Destroy", voidType, {},
                                                kVelmirMethodAttributePrivate | kVelmirMethodAttributeHideBySig)
        .Method<&RemoteConfigSettings::Dispose>("Dispose", voidType, {})
        .Finalizer(&RemoteConfigSettings::Finalize)
        .Implements(VelmirGetBaseClasses().iDisposable);

    // The static slots start afresh with every runtime.
    AnalyticsApi::s_Handler = nullptr;
    AnalyticsSessionInfo::s_SessionStateChanged = nullptr;
    RemoteSettings::s_Updated = nullptr;
    RemoteSettings::s_BeforeFetchFromServer = nullptr;
    RemoteSettings::s_Completed = nullptr;
}
} // namespace

void RegisterKorvaAnalyticsModuleAssembly()
{
    RegisterModuleAssemblyOnce(kKorvaAnalyticsModuleAssembly, &LoadKorvaAnalyticsModule);
}

const KorvaAnalyticsModuleClasses& GetKorvaAnalyticsModuleClasses()
{
    return s_KorvaAnalyticsModuleClasses;
}
} // namespace KorvaEngine
