// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The script analytics API over stand-in bindings that record what reaches the engine: the name check, the
// missing handler, the typing of dictionary values, the failures in the middle of a dictionary, the standard
// events' log lines and the remote settings notification.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Managed/KorvaEngine/CoreModule/Tests/CoreModuleTestWorld.h"
#include "Managed/KorvaEngine/KorvaAnalyticsModule/Analytics.h"
#include "Managed/KorvaEngine/KorvaAnalyticsModule/KorvaAnalyticsModule.h"
#include "Platform/Velmir/BaseLibrary/VelmirBaseLibrary.h"
#include "Platform/Velmir/BaseLibrary/VelmirCollections.h"
#include "Platform/Velmir/BaseLibrary/VelmirDelegate.h"
#include "Platform/Velmir/BaseLibrary/VelmirGenerics.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirInternalCall.h"
#include "Platform/Velmir/VelmirInvoke.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirRuntime.h"
#include "Platform/Velmir/VelmirString.h"

namespace AnalyticsModuleTests
{
namespace
{
using namespace KorvaEngine::Analytics;
using CoreModuleTests::CatchManaged;

// FakeHandlerCreate and FakeEventCreate hand out the addresses of these two ints as native
// pointers. No fake reads or writes through them, so their values do not matter: what counts is
// that the address is not null.
int s_NativeHandler = 0;
int s_NativeEvent = 0;
// FakeHandlerCreate reads this when the binding is called, not when it is registered. SetUp puts
// it back to false, so a test that expects a send to arrive must set it before its first send.
bool s_HandlerPresent = false;
// The answer of both send fakes. The Add fakes ignore it and report success, so a failing send can
// be tested apart from a failing parameter.
AnalyticsSendResult s_SendResult = AnalyticsSendResult::Ok;
// One line per send or Add call that reached a binding, in call order. Tests compare the whole
// list, which checks the order and the absence of further calls along with the content.
std::vector<std::string> s_Sent;
int s_EventsMade = 0;
int s_EventsDestroyed = 0;
double s_LastDouble = 0.0;

// A null result stands for an engine without the analytics service.
void* FakeHandlerCreate(KorvaAnalyticsHandler*)
{
    return s_HandlerPresent ? &s_NativeHandler : nullptr;
}
AnalyticsSendResult FakeSendName(KorvaAnalyticsHandler*, VelmirString* name)
{
    s_Sent.push_back("name " + VelmirStringToUTF8(name));
    return s_SendResult;
}
AnalyticsSendResult FakeSendEvent(KorvaAnalyticsHandler*, CustomEventData*)
{
    s_Sent.push_back("event");
    return s_SendResult;
}
void* FakeEventCreate(CustomEventData*, VelmirString*)
{
    ++s_EventsMade;
    return &s_NativeEvent;
}
void FakeEventDestroy(void*)
{
    ++s_EventsDestroyed;
}
// Numbers go through std::to_string, so the 64-bit maximum is logged in full as
// 18446744073709551615.
template <class T> std::string FakeText(T value)
{
    return std::to_string(value);
}
// Strings need this overload: for a VelmirString pointer it is preferred to the template above,
// whose std::to_string does not accept pointers.
std::string FakeText(VelmirString* value)
{
    return VelmirStringToUTF8(value);
}
// The kind names the binding that was called, not the class of the managed value. That is how a
// boxed UInt16 can show up as "UInt32 u16 65535" and reveal the widening done before the call.
template <class T> bool FakeAdd(const char* kind, VelmirString* key, T value)
{
    s_Sent.push_back(std::string(kind) + " " + VelmirStringToUTF8(key) + " " + FakeText(value));
    return true;
}
bool FakeAddString(CustomEventData*, VelmirString* key, VelmirString* value)
{
    return FakeAdd("String", key, value);
}
bool FakeAddInt32(CustomEventData*, VelmirString* key, int32_t value)
{
    return FakeAdd("Int32", key, value);
}
bool FakeAddUInt32(CustomEventData*, VelmirString* key, uint32_t value)
{
    return FakeAdd("UInt32", key, value);
}
bool FakeAddInt64(CustomEventData*, VelmirString* key, int64_t value)
{
    return FakeAdd("Int64", key, value);
}
bool FakeAddUInt64(CustomEventData*, VelmirString* key, uint64_t value)
{
    return FakeAdd("UInt64", key, value);
}
bool FakeAddBool(CustomEventData*, VelmirString* key, bool value)
{
    // As an int, true is logged as 1, which gives lines such as "Bool flag 1".
    return FakeAdd("Bool", key, static_cast<int>(value));
}
bool FakeAddDouble(CustomEventData*, VelmirString* key, double value)
{
    // The number is kept apart from the log line because std::to_string prints six decimals: 1.1
    // and the widened float 1.10000002384 would both read 1.100000 and the test could not tell
    // them apart.
    s_LastDouble = value;
    s_Sent.push_back("Double " + VelmirStringToUTF8(key));
    return true;
}

int s_UpdatedCalls = 0;
void TestUpdated()
{
    ++s_UpdatedCalls;
}
// Filled when the test assembly is loaded, so it can be used once SetUp has opened
// "AnalyticsTests.dll".
const VelmirMethod* s_TestUpdated = nullptr;

void LoadAnalyticsTestTypes(VelmirImage* image)
{
    // The method is registered as static, which is why the remote settings test can build its
    // delegate with a null target. GetLastMethod has to follow the Method call directly, since it
    // answers for the latest registration.
    VelmirClassBuilder builder(VelmirImageAddClass(image, {.nameSpace = "AnalyticsTests", .name = "Callbacks", .size = 16}));
    builder.Method<&TestUpdated>("Updated", VelmirCorlibType(kVelmirCorlibVoid), {},
                                 kVelmirMethodAttributePublic | kVelmirMethodAttributeStatic);
    s_TestUpdated = builder.GetLastMethod();
}

class AnalyticsModuleTest : public CoreModuleTests::CoreModuleTest
{
protected:
    // Both assemblies are registered before the base SetUp, because the module has to be known
    // before the root domain starts; they can be opened only afterwards.
    void SetUp() override
    {
        // SetUp runs for each test, while this flag lasts for the whole process and keeps the test
        // assembly from being registered twice. The module's own registration needs no flag, as
        // its later calls do nothing.
        static bool registered = false;
        KorvaEngine::RegisterKorvaAnalyticsModuleAssembly();
        if (!registered)
        {
            VelmirRegisterAssembly("AnalyticsTests.dll", &LoadAnalyticsTestTypes);
            registered = true;
        }
        CoreModuleTest::SetUp();
        ASSERT_NE(VelmirDomainAssemblyOpen(VelmirDomainGet(), KorvaEngine::kKorvaAnalyticsModuleAssembly), nullptr);
        ASSERT_NE(VelmirDomainAssemblyOpen(VelmirDomainGet(), "AnalyticsTests.dll"), nullptr);
        constexpr char kData[] = "KorvaEngine.Analytics.CustomEventData::";
        // The names have the form "Namespace.Class::Method" and must match the managed
        // declarations letter for letter. The casts drop the function types, so the compiler
        // cannot notice a fake whose parameters differ from its binding. std::string holds the
        // joined names, which would otherwise be gone before the loop below reads them.
        const std::pair<std::string, const void*> calls[] = {
            {"KorvaEngine.Analytics.KorvaAnalyticsHandler::Internal_Create", reinterpret_cast<const void*>(&FakeHandlerCreate)},
            {"KorvaEngine.Analytics.KorvaAnalyticsHandler::SendCustomEventName", reinterpret_cast<const void*>(&FakeSendName)},
            {"KorvaEngine.Analytics.KorvaAnalyticsHandler::SendCustomEvent", reinterpret_cast<const void*>(&FakeSendEvent)},
            {std::string(kData) + "Internal_Create", reinterpret_cast<const void*>(&FakeEventCreate)},
            {std::string(kData) + "Internal_Destroy", reinterpret_cast<const void*>(&FakeEventDestroy)},
            {std::string(kData) + "AddString", reinterpret_cast<const void*>(&FakeAddString)},
            {std::string(kData) + "AddInt32", reinterpret_cast<const void*>(&FakeAddInt32)},
            {std::string(kData) + "AddUInt32", reinterpret_cast<const void*>(&FakeAddUInt32)},
            {std::string(kData) + "AddInt64", reinterpret_cast<const void*>(&FakeAddInt64)},
            {std::string(kData) + "AddUInt64", reinterpret_cast<const void*>(&FakeAddUInt64)},
            {std::string(kData) + "AddBool", reinterpret_cast<const void*>(&FakeAddBool)},
            {std::string(kData) + "AddDouble", reinterpret_cast<const void*>(&FakeAddDouble)},
        };
        for (const auto& [name, function] : calls)
            VelmirAddInternalCall(name.c_str(), function);
        // These statics outlive a test, so they are put back here; otherwise the counts and lines
        // of one test would leak into the next.
        s_HandlerPresent = false;
        s_SendResult = AnalyticsSendResult::Ok;
        s_Sent.clear();
        s_EventsMade = s_EventsDestroyed = 0;
        s_UpdatedCalls = 0;
    }

    // A new Dictionary<string, object> with the entries, in order.
    VelmirDictionary* NewData(std::initializer_list<std::pair<const char*, VelmirObject*>> entries)
    {
        // The dictionary is built through the runtime: the generic class is closed over string and
        // object, an instance is made, its constructor is run, and each entry goes in through the
        // managed Add method.
        const VelmirType* arguments[] = {VelmirCorlibType(kVelmirCorlibString), VelmirCorlibType(kVelmirCorlibObject)};
        VelmirClass* klass = VelmirGenericInstanceGet(VelmirGetBaseClasses().dictionary, {arguments[0], arguments[1]});
        VelmirObject* dictionary = VelmirObjectNew(klass);
        VelmirRuntimeObjectInit(dictionary, nullptr);
        // Add is found by name and by its two parameters, so an overload with another number of
        // parameters is passed over.
        const VelmirMethod* add = nullptr;
        void* iterator = nullptr;
        while (const VelmirMethod* method = VelmirClassGetMethods(klass, &iterator))
            if (std::strcmp(VelmirMethodGetName(method), "Add") == 0 && VelmirMethodGetParamCount(method) == 2)
                add = method;
        for (const auto& [key, value] : entries)
        {
            // Key and value are both references, so the slots hold the object pointers themselves.
            // A null value is therefore simply a null slot.
            void* slots[] = {VelmirStringNew(key), value};
            VelmirException* exception = nullptr;
            VelmirRuntimeInvoke(add, dictionary, slots, &exception);
            // The runtime hands back a managed exception through the out parameter; without this
            // check a failed Add would leave a shorter dictionary and a misleading failure later.
            EXPECT_EQ(exception, nullptr);
        }
        return static_cast<VelmirDictionary*>(dictionary);
    }
    // T has to have the storage size of the class named by id, since boxing gets just an address.
    // Callers therefore write uint16_t{65535}: a plain 65535 would make T an int for a two-byte
    // class.
    template <class T> VelmirObject* Box(VelmirCorlibClass id, T value)
    {
        return VelmirValueBox(VelmirGetCorlibClass(id), &value);
    }
    VelmirString* Text(const char* text) { return VelmirStringNew(text); }
};

// Methods are checked by their registered text, so a changed registration name fails here even if
// all C++ callers still compile.
TEST_F(AnalyticsModuleTest, TheAssemblyHoldsTheEntryPointsTheEngineLooksUp)
{
    const KorvaEngine::KorvaAnalyticsModuleClasses& a = KorvaEngine::GetKorvaAnalyticsModuleClasses();
    EXPECT_EQ(VelmirClassFromName(a.image, "KorvaEngine.Analytics", "AnalyticsSessionState"), a.analyticsSessionState);
    EXPECT_TRUE(CoreModuleTests::HasMethodNamed(a.analyticsSessionInfo, "CallSessionStateChanged"));
    EXPECT_TRUE(CoreModuleTests::HasMethodNamed(a.remoteConfigSettings, "RemoteConfigSettingsUpdated"));
    for (const char* name : {"RemoteSettingsBeforeFetchFromServer", "RemoteSettingsUpdateCompleted", "RemoteSettingsUpdated"})
        EXPECT_TRUE(CoreModuleTests::HasMethodNamed(a.remoteSettings, name)) << name;
}

TEST_F(AnalyticsModuleTest, AnEmptyNameRaisesEvenWithoutAHandler)
{
    // SetUp leaves the handler absent. If the handler were looked up before the name was checked,
    // CustomEvent would answer NotInitialized here and nothing would be raised.
    for (VelmirString* name : {Text(""), static_cast<VelmirString*>(nullptr)})
    {
        std::optional<CoreModuleTests::Raised> raised = CatchManaged([&] { AnalyticsApi::CustomEvent(name, NewData({})); });
        ASSERT_TRUE(raised.has_value());
        EXPECT_EQ(raised->className, "System.ArgumentException");
        EXPECT_EQ(raised->message, AnalyticsTexts::kEmptyEventName);
    }
    EXPECT_TRUE(s_Sent.empty());
}

TEST_F(AnalyticsModuleTest, WithoutTheServiceEverySendAnswersNotInitialized)
{
    EXPECT_EQ(AnalyticsApi::CustomEvent(Text("start")), AnalyticsSendResult::NotInitialized);
    // With a dictionary, the handler check has to come before the parameter set is made; the zero
    // in s_EventsMade below proves that order.
    EXPECT_EQ(AnalyticsApi::CustomEvent(Text("start"), NewData({{"a", Box(kVelmirCorlibInt32, 1)}})),
              AnalyticsSendResult::NotInitialized);
    // The getter answers null although a managed handler object exists, because the native side
    // behind that object could not be created.
    EXPECT_EQ(AnalyticsApi::GetAnalyticsHandler(), nullptr);
    EXPECT_NE(AnalyticsApi::s_Handler, nullptr); // the slot keeps the handler
    EXPECT_TRUE(s_Sent.empty());
    EXPECT_EQ(s_EventsMade, 0);
}

// A null dictionary takes the SendCustomEventName binding, so no parameter set is made and the log
// reads "name start" rather than "event".
TEST_F(AnalyticsModuleTest, ANullDictionarySendsByNameOnly)
{
    s_HandlerPresent = true;
    EXPECT_EQ(AnalyticsApi::CustomEvent(Text("start"), nullptr), AnalyticsSendResult::Ok);
    EXPECT_EQ(s_Sent, std::vector<std::string>{"name start"});
    EXPECT_EQ(s_EventsMade, 0);
}

// Small integers widen to the 32-bit bindings, and Single goes to Double. Char, enum and null
// travel as strings. The enum is the telling case: its box stores an int32, yet it arrives as
// "Started", so the choice follows the class of the value and not its storage.
TEST_F(AnalyticsModuleTest, DictionaryValuesAreTypedByTheirExactClass)
{
    s_HandlerPresent = true;
    const int32_t started = static_cast<int32_t>(AnalyticsSessionState::Started);
    VelmirDictionary* data =
        NewData({{"u16", Box(kVelmirCorlibUInt16, uint16_t{65535})},
                 {"i8", Box(kVelmirCorlibSByte, int8_t{-5})},
                 {"state", VelmirValueBox(KorvaEngine::GetKorvaAnalyticsModuleClasses().analyticsSessionState, &started)},
                 {"none", nullptr},
                 {"letter", Box(kVelmirCorlibChar, char16_t{u'K'})},
                 {"big", Box(kVelmirCorlibUInt64, uint64_t{18446744073709551615ull})},
                 {"flag", Box(kVelmirCorlibBoolean, true)},
                 {"text", Text("hello")},
                 {"ratio", Box(kVelmirCorlibSingle, 1.1f)}});
    EXPECT_EQ(AnalyticsApi::CustomEvent(Text("level"), data), AnalyticsSendResult::Ok);
    EXPECT_EQ(s_Sent, (std::vector<std::string>{"UInt32 u16 65535", "Int32 i8 -5", "String state Started", "String none null",
                                                "String letter K", "UInt64 big 18446744073709551615", "Bool flag 1",
                                                "String text hello", "Double ratio", "event"}));
    // Plain widening of 1.1f gives about 1.10000002384 and would fail this exact comparison. The
    // value has to be rounded to its short decimal form on the way, as a conversion through
    // System.Decimal does.
    EXPECT_EQ(s_LastDouble, 1.1);
    EXPECT_EQ(s_EventsMade, 1);
}

// Entries are handed over one at a time while the dictionary is walked, so those before the bad
// one have already reached the parameter set when the exception is raised. The missing "event"
// line shows that the send itself was not reached.
TEST_F(AnalyticsModuleTest, AnUnsupportedValueStopsTheDictionaryAfterTheEarlierEntriesAndSendsNothing)
{
    s_HandlerPresent = true;
    VelmirObject* array = reinterpret_cast<VelmirObject*>(VelmirArrayNew(VelmirGetCorlibClass(kVelmirCorlibInt32), 2));
    std::optional<CoreModuleTests::Raised> raised = CatchManaged(
        [&] {
            AnalyticsApi::CustomEvent(Text("level"), NewData({{"first", Box(kVelmirCorlibInt32, 7)}, {"list", array}}));
        });
    ASSERT_TRUE(raised.has_value());
    EXPECT_EQ(raised->className, "System.ArgumentException");
    EXPECT_EQ(raised->message, "A custom event parameter cannot hold a value of type System.Int32[].");
    EXPECT_EQ(s_Sent, std::vector<std::string>{"Int32 first 7"});

    // Single is a supported class, so this entry passes the choice by type and fails in the
    // conversion of its value, hence another exception class. No "Double nan" line appears,
    // because the binding is not reached.
    s_Sent.clear();
    raised = CatchManaged(
        [&] {
            AnalyticsApi::CustomEvent(Text("level"),
                                      NewData({{"first", Text("a")}, {"nan", Box(kVelmirCorlibSingle, std::nanf(""))}}));
        });
    ASSERT_TRUE(raised.has_value());
    EXPECT_EQ(raised->className, "System.OverflowException");
    EXPECT_EQ(s_Sent, std::vector<std::string>{"String first a"});
}

TEST_F(AnalyticsModuleTest, StandardEventsLogErrorsForRefusalsAndWarningsForOtherFailures)
{
    s_HandlerPresent = true;
    struct Case
    {
        AnalyticsSendResult result;
        int expectedType; // -1 nothing, 0 error, 2 warning
    };
    const Case cases[] = {{AnalyticsSendResult::Ok, -1},
                          {AnalyticsSendResult::NotInitialized, 2},
                          {AnalyticsSendResult::AnalyticsDisabled, 2},
                          {AnalyticsSendResult::TooManyItems, 0},
                          {AnalyticsSendResult::SizeLimitReached, 2},
                          {AnalyticsSendResult::TooManyRequests, 2},
                          {AnalyticsSendResult::NoEventData, 0}};
    for (const Case& c : cases)
    {
        s_SendResult = c.result;
        // The log grows across the cases, so each case is measured against the size it had just
        // before its own call.
        const size_t before = CoreModuleTests::RecordedManagedLog().size();
        // Custom hands the result on unchanged, whether or not it logs something.
        EXPECT_EQ(StandardAnalyticsEvents::Custom(Text("jump"), nullptr), c.result);
        const auto& log = CoreModuleTests::RecordedManagedLog();
        if (c.expectedType < 0)
        {
            EXPECT_EQ(log.size(), before);
            continue;
        }
        // This has to be an ASSERT: log.back() below is undefined on an empty log.
        ASSERT_EQ(log.size(), before + 1) << static_cast<int>(c.result);
        EXPECT_EQ(log.back().type, c.expectedType);
        const std::string code = std::to_string(static_cast<int>(c.result));
        EXPECT_EQ(log.back().text, c.expectedType == 0 ? "The analytics event 'jump' was refused (" + code + ")."
                                                       : "The analytics event 'jump' was not sent (" + code + ").");
    }
    // The exception for an empty name comes before any send, so the result left over from the last
    // case plays no part. The text is the standard events' own constant, not the one CustomEvent
    // uses.
    std::optional<CoreModuleTests::Raised> raised = CatchManaged([&] { StandardAnalyticsEvents::Custom(Text(""), nullptr); });
    ASSERT_TRUE(raised.has_value());
    EXPECT_EQ(raised->message, AnalyticsTexts::kStandardEmptyName);
}

TEST_F(AnalyticsModuleTest, RemoteSettingsUpdatesReachSubscribersWithoutTheFlag)
{
    // Without a subscriber the notification must pass quietly, so the engine may call it before a
    // script has registered.
    KorvaEngine::RemoteSettings::RemoteSettingsUpdated(true);
    EXPECT_EQ(s_UpdatedCalls, 0);
    // The handler takes no parameters, so the flag ends at RemoteSettingsUpdated: both true and
    // false lead to one call each, which makes two.
    KorvaEngine::RemoteSettings::s_Updated =
        VelmirDelegateCreate(KorvaEngine::GetKorvaAnalyticsModuleClasses().remoteSettingsUpdatedHandler, nullptr, s_TestUpdated);
    KorvaEngine::RemoteSettings::RemoteSettingsUpdated(true);
    KorvaEngine::RemoteSettings::RemoteSettingsUpdated(false);
    EXPECT_EQ(s_UpdatedCalls, 2);
}

TEST_F(AnalyticsModuleTest, DisposingTwiceReleasesTheParameterSetOnce)
{
    CustomEventData* data =
        static_cast<CustomEventData*>(VelmirObjectNew(KorvaEngine::GetKorvaAnalyticsModuleClasses().customEventData));
    // VelmirObjectNew gives the bare object; Construct is what obtains the native pointer from
    // FakeEventCreate.
    data->Construct(Text("x"));
    data->Dispose();
    // The first Dispose releases the native set and clears m_Ptr; the second finds null and does
    // nothing. If the pointer were kept, the same native set would be released twice.
    data->Dispose();
    EXPECT_EQ(s_EventsDestroyed, 1);
    EXPECT_EQ(data->m_Ptr, nullptr);
}
} // namespace
} // namespace AnalyticsModuleTests
