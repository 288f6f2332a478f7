// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The loader of "KorvaEngine.KorvaAnalyticsModule.dll".
#include "Managed/KorvaEngine/KorvaAnalyticsModule/KorvaAnalyticsModule.h"

#include "Managed/KorvaEngine/CoreModule/Attributes.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/CoreModuleRegistration.h"
#include "Managed/KorvaEngine/CoreModule/GameObject.h"
#include "Managed/KorvaEngine/KorvaAnalyticsModule/Analytics.h"
#include "Managed/KorvaEngine/KorvaAnalyticsModule/AnalyticsTrackers.h"
#include "Platform/Velmir/BaseLibrary/VelmirBaseLibrary.h"
#include "Platform/Velmir/BaseLibrary/VelmirCollections.h"
#include "Platform/Velmir/BaseLibrary/VelmirDelegate.h"
#include "Platform/Velmir/BaseLibrary/VelmirGenerics.h"
#include "Platform/Velmir/VelmirArray.h"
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

// Where tools list the two tracker components.
constexpr char kEventTrackerMenuPath[] = "Analytics/Analytics Event Tracker";
constexpr char kTrackerMenuPath[] = "Analytics/AnalyticsTracker";

template <const char* Path> void InitTrackerMenu(VelmirObject* attribute)
{
    static_cast<ComponentMenuPath*>(attribute)->m_ComponentMenu = VelmirStringNew(Path);
}

// TrackerLimits: the designer's limits, which the running component does not enforce.
int32_t s_TrackerMaxParameters = 10;
int32_t s_TrackerMaxRules = 5;

void RegisterAnalyticsTrackerClasses(VelmirImage* image, KorvaAnalyticsModuleClasses& a)
{
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    const VelmirType* boolType = VelmirCorlibType(kVelmirCorlibBoolean);
    const VelmirType* int32Type = VelmirCorlibType(kVelmirCorlibInt32);
    const VelmirType* floatType = VelmirCorlibType(kVelmirCorlibSingle);
    const VelmirType* stringType = VelmirCorlibType(kVelmirCorlibString);
    const VelmirType* strings = VelmirClassGetType(VelmirArrayClassGet(VelmirGetCorlibClass(kVelmirCorlibString), 1));
    const VelmirType* objectType = VelmirCorlibType(kVelmirCorlibObject);
    const CoreModuleClasses& core = GetCoreModuleClasses();
    auto listOf = [](VelmirClass* element)
    { return VelmirClassGetType(VelmirGenericInstanceGet(VelmirGetBaseClasses().list, {VelmirClassGetType(element)})); };
    auto addClass = [image](const char* name, uint32_t size, VelmirClass* parent = nullptr)
    {
        return VelmirImageAddClass(image, {.nameSpace = kAnalyticsNamespace,
                                           .name = name,
                                           .parent = parent,
                                           .size = size,
                                           .flags = kVelmirTypeAttributePublic | kVelmirTypeAttributeSerializable});
    };
    a.trackedProperty = addClass("TrackedProperty", sizeof(TrackedProperty));
    VelmirClassBuilder(a.trackedProperty)
        .Field("m_Target", VelmirClassGetType(core.object), &TrackedProperty::m_Target)
        .Field("m_Path", stringType, &TrackedProperty::m_Path)
        .Field("m_Types", strings, &TrackedProperty::m_Types)
        .Method<&TrackedProperty::GetValue>("GetValue", objectType, {});
    a.valueSource = addClass("ValueSource", sizeof(ValueSource));
    VelmirClassBuilder(a.valueSource)
        .Field("m_Kind", int32Type, &ValueSource::m_Kind)
        .Field("m_DeclaredType", stringType, &ValueSource::m_DeclaredType)
        .Field("m_FixedValue", stringType, &ValueSource::m_FixedValue)
        .Field("m_Property", VelmirClassGetType(a.trackedProperty), &ValueSource::m_Property)
        .Method<&ValueSource::GetValueText>("GetValueText", stringType, {})
        .Method<&ValueSource::IsValid>("IsValid", boolType, {});
    a.trackerRule = addClass("TrackerRule", sizeof(TrackerRule));
    VelmirClassBuilder(a.trackerRule)
        .Field("m_Target", VelmirClassGetType(a.trackedProperty), &TrackerRule::m_Target)
        .Field("m_Operator", int32Type, &TrackerRule::m_Operator)
        .Field("m_Value", VelmirClassGetType(a.valueSource), &TrackerRule::m_Value)
        .Field("m_Value2", VelmirClassGetType(a.valueSource), &TrackerRule::m_Value2)
        .Method<static_cast<bool (TrackerRule::*)()>(&TrackerRule::Test)>("Test", boolType, {});
    a.trackerTrigger = addClass("TrackerTrigger", sizeof(TrackerTrigger));
    VelmirClassBuilder(a.trackerTrigger)
        .Field("m_EditorFlag", boolType, &TrackerTrigger::m_EditorFlag)
        .Field("m_Kind", int32Type, &TrackerTrigger::m_Kind)
        .Field("m_LifecycleEvent", int32Type, &TrackerTrigger::m_LifecycleEvent)
        .Field("m_ApplyRules", boolType, &TrackerTrigger::m_ApplyRules)
        .Field("m_Rules", listOf(a.trackerRule), &TrackerTrigger::m_Rules)
        .Field("m_Combination", int32Type, &TrackerTrigger::m_Combination)
        .Field("m_InitialDelay", floatType, &TrackerTrigger::m_InitialDelay)
        .Field("m_RepeatDelay", floatType, &TrackerTrigger::m_RepeatDelay)
        .Field("m_RepetitionLimit", int32Type, &TrackerTrigger::m_RepetitionLimit)
        .Field("m_RepetitionCount", int32Type, &TrackerTrigger::m_RepetitionCount)
        .Method<&TrackerTrigger::Construct>(".ctor", voidType, {}, kCoreConstructor)
        .Method<&TrackerTrigger::Test>("Test", boolType, {{VelmirClassGetType(core.gameObject), "gameObject"}});
    a.eventParameter = addClass("EventParameter", sizeof(EventParameter));
    VelmirClassBuilder(a.eventParameter)
        .Field("m_Requirement", int32Type, &EventParameter::m_Requirement)
        .Field("m_Group", stringType, &EventParameter::m_Group)
        .Field("m_Unread", stringType, &EventParameter::m_Unread)
        .Field("m_Name", stringType, &EventParameter::m_Name)
        .Field("m_Value", VelmirClassGetType(a.valueSource), &EventParameter::m_Value);
    a.eventPayload = addClass("EventPayload", sizeof(EventPayload));
    VelmirClassBuilder(a.eventPayload)
        .Field("m_EditorFlag", boolType, &EventPayload::m_EditorFlag)
        .Field("m_DefaultText", stringType, &EventPayload::m_DefaultText)
        .Field("m_Parameters", listOf(a.eventParameter), &EventPayload::m_Parameters)
        .Field("m_Name", stringType, &EventPayload::m_Name)
        .StaticField("s_Parameters", objectType, &EventPayload::s_Parameters,
                     kVelmirFieldAttributePrivate | kVelmirFieldAttributeStatic)
        .Method<&EventPayload::Construct>(".ctor", voidType, {}, kCoreConstructor)
        .Method<&EventPayload::Send>("Send", VelmirClassGetType(a.analyticsSendResult), {},
                                     kCoreMethod | kVelmirMethodAttributeVirtual)
        .Method<&EventPayload::IsCustomDataValid>("IsCustomDataValid", boolType, {})
        .Method<&EventPayload::IsRequiredDataValid>("IsRequiredDataValid", boolType, {});
    a.trackerLimits = VelmirImageAddClass(image, {.nameSpace = kAnalyticsNamespace,
                                                  .name = "TrackerLimits",
                                                  .size = kVelmirObjectHeaderSize,
                                                  .flags = kAnalyticsStaticClass});
    VelmirClassBuilder(a.trackerLimits)
        .StaticField("maxParameters", int32Type, &s_TrackerMaxParameters,
                     kVelmirFieldAttributePublic | kVelmirFieldAttributeStatic)
        .StaticField("maxRules", int32Type, &s_TrackerMaxRules, kVelmirFieldAttributePublic | kVelmirFieldAttributeStatic);
    a.trackerTimer = VelmirImageAddClass(image, {.nameSpace = kAnalyticsNamespace,
                                                 .name = "TrackerTimer",
                                                 .size = sizeof(TrackerTimer),
                                                 .flags = kVelmirTypeAttributeNotPublic | kVelmirTypeAttributeSealed});
    VelmirClassBuilder(a.trackerTimer)
        .Field("m_Tracker", objectType, &TrackerTimer::m_Tracker, kVelmirFieldAttributePrivate)
        .Field("m_Current", objectType, &TrackerTimer::m_Current, kVelmirFieldAttributePrivate)
        .Field("m_State", int32Type, &TrackerTimer::m_State, kVelmirFieldAttributePrivate)
        .Method<&TrackerTimer::get_Current>("get_Current", objectType, {}, kCoreSpecialMethod)
        .Method<&TrackerTimer::MoveNext>("MoveNext", boolType, {})
        .Method<&TrackerTimer::Reset>("Reset", voidType, {})
        .Property("Current", "get_Current", nullptr)
        .Implements(VelmirGetBaseClasses().iEnumerator);
    a.analyticsEventTracker = addClass("AnalyticsEventTracker", sizeof(AnalyticsEventTracker), core.scriptBehaviour);
    VelmirClassBuilder(a.analyticsEventTracker)
        .ClassAttribute(core.componentMenuPath, &InitTrackerMenu<kEventTrackerMenuPath>)
        .Field("m_Trigger", VelmirClassGetType(a.trackerTrigger), &AnalyticsEventTracker::m_Trigger)
        .Field("m_EventPayload", VelmirClassGetType(a.eventPayload), &AnalyticsEventTracker::m_EventPayload)
        .Method<&AnalyticsEventTracker::Construct>(".ctor", voidType, {}, kCoreConstructor)
        .Method<&AnalyticsEventTracker::TriggerEvent>("TriggerEvent", voidType, {})
        .Method<&AnalyticsEventTracker::Awake>("Awake", voidType, {})
        .Method<&AnalyticsEventTracker::Start>("Start", voidType, {})
        .Method<&AnalyticsEventTracker::OnEnable>("OnEnable", voidType, {})
        .Method<&AnalyticsEventTracker::OnDisable>("OnDisable", voidType, {})
        .Method<&AnalyticsEventTracker::OnApplicationPause>("OnApplicationPause", voidType, {{boolType, "paused"}})
        .Method<&AnalyticsEventTracker::OnDestroy>("OnDestroy", voidType, {})
        .Method<&AnalyticsEventTracker::TimedTrigger>("TimedTrigger", VelmirClassGetType(VelmirGetBaseClasses().iEnumerator), {},
                                                      kVelmirMethodAttributePrivate | kVelmirMethodAttributeHideBySig);

    a.trackedField = addClass("TrackedField", sizeof(TrackedField));
    VelmirClassBuilder(a.trackedField)
        .Field("m_Name", stringType, &TrackedField::m_Name)
        .Field("m_Target", VelmirClassGetType(core.object), &TrackedField::m_Target)
        .Field("m_Path", stringType, &TrackedField::m_Path)
        .Field("m_Unread", stringType, &TrackedField::m_Unread)
        .Field("m_UseFixedValue", boolType, &TrackedField::m_UseFixedValue)
        .Field("m_FixedValue", objectType, &TrackedField::m_FixedValue)
        .Method<&TrackedField::GetValue>("GetValue", objectType, {});
    const VelmirType* dictionary = VelmirClassGetType(
        VelmirGenericInstanceGet(VelmirGetBaseClasses().dictionary, {stringType, VelmirCorlibType(kVelmirCorlibObject)}));
    a.analyticsTracker = addClass("AnalyticsTracker", sizeof(AnalyticsTracker), core.scriptBehaviour);
    VelmirClassBuilder(a.analyticsTracker)
        .ClassAttribute(core.componentMenuPath, &InitTrackerMenu<kTrackerMenuPath>)
        .Field("m_EventName", stringType, &AnalyticsTracker::m_EventName)
        .Field("m_Parameters", dictionary, &AnalyticsTracker::m_Parameters,
               kVelmirFieldAttributePrivate | kVelmirFieldAttributeNotSerialized)
        .Field("m_PreviousFieldsHash", int32Type, &AnalyticsTracker::m_PreviousFieldsHash, kVelmirFieldAttributePrivate)
        .Field("m_Fields", listOf(a.trackedField), &AnalyticsTracker::m_Fields)
        .Field("m_Trigger", int32Type, &AnalyticsTracker::m_Trigger)
        .Method<&AnalyticsTracker::Construct>(".ctor", voidType, {}, kCoreConstructor)
        .Method<&AnalyticsTracker::TriggerEvent>("TriggerEvent", voidType, {})
        .Method<&AnalyticsTracker::SendEvent>("SendEvent", VelmirClassGetType(a.analyticsSendResult), {})
        .Method<&AnalyticsTracker::BuildParameters>("BuildParameters", voidType, {})
        .Method<&AnalyticsTracker::Awake>("Awake", voidType, {})
        .Method<&AnalyticsTracker::Start>("Start", voidType, {})
        .Method<&AnalyticsTracker::OnEnable>("OnEnable", voidType, {})
        .Method<&AnalyticsTracker::OnDisable>("OnDisable", voidType, {})
        .Method<&AnalyticsTracker::OnApplicationPause>("OnApplicationPause", voidType, {{boolType, "paused"}})
        .Method<&AnalyticsTracker::OnDestroy>("OnDestroy", voidType, {});
}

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

    RegisterAnalyticsTrackerClasses(image, a);

    // The static slots start afresh with every runtime.
    EventPayload::s_Parameters = nullptr;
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
