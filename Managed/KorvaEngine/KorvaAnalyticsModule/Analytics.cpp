// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/KorvaEngine/KorvaAnalyticsModule/Analytics.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Managed/KorvaEngine/CoreModule/Binding.h"
#include "Managed/KorvaEngine/CoreModule/DebugLog.h"
#include "Managed/KorvaEngine/CoreModule/ManagedExceptions.h"
#include "Managed/KorvaEngine/KorvaAnalyticsModule/KorvaAnalyticsModule.h"
#include "Platform/Velmir/BaseLibrary/VelmirBaseLibrary.h"
#include "Platform/Velmir/BaseLibrary/VelmirCollections.h"
#include "Platform/Velmir/BaseLibrary/VelmirDelegate.h"
#include "Platform/Velmir/BaseLibrary/VelmirFormat.h"
#include "Platform/Velmir/BaseLibrary/VelmirReflection.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirGC.h"
#include "Platform/Velmir/VelmirInvoke.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirString.h"

namespace KorvaEngine
{
namespace
{
// 2^96: the decimal type's magnitude limit.
constexpr double kAnalyticsDecimalLimit = 79228162514264337593543950336.0;

// The arguments must already be objects, so a caller turns numbers into strings first, as Custom
// does with its result code.
VelmirString* FormatAnalyticsText(const char* format, std::initializer_list<VelmirObject*> arguments)
{
    return VelmirStringFormat(VelmirStringNew(format), arguments.begin(), static_cast<int>(arguments.size()));
}

// The arguments are addresses of the values, in the delegate's parameter order; null is passed for
// a delegate without parameters.
void InvokeAnalyticsDelegate(VelmirDelegate* callback, void** arguments)
{
    VelmirException* exception = nullptr;
    VelmirDelegateInvoke(callback, arguments, &exception);
    // The invocation hands an exception back through the pointer instead of throwing it, so it is
    // raised again here; otherwise a failing callback would go unnoticed.
    if (exception != nullptr)
        VelmirRaiseException(exception);
}

// The decimal's conversion to double, as the base library does it.
double AnalyticsDecimalToDouble(VelmirObject* boxed)
{
    VelmirClass* decimal = VelmirGetBaseClasses().decimal;
    const VelmirMethod* toDouble = nullptr;
    void* iterator = nullptr;
    // Looks the conversion up by name and parameter count on each call. The loop runs to the end
    // of the method list, so with several matches the last one wins.
    while (const VelmirMethod* method = VelmirClassGetMethods(decimal, &iterator))
        if (std::strcmp(VelmirMethodGetName(method), "ToDouble") == 0 && VelmirMethodGetParamCount(method) == 1)
            toDouble = method;
    // The method is called without an instance, and its one argument is the address of the decimal
    // inside the box.
    void* arguments[] = {VelmirObjectUnbox(boxed)};
    VelmirException* exception = nullptr;
    VelmirObject* result = VelmirRuntimeInvoke(toDouble, nullptr, arguments, &exception);
    if (exception != nullptr)
        VelmirRaiseException(exception);
    // The invocation returns a boxed double, so the number is read out of the box.
    return *static_cast<double*>(VelmirObjectUnbox(result));
}

// A float through its shortest text and the decimal type: 1.1f arrives as the double 1.1. Values the decimal
// type cannot hold raise the overflow error.
double AnalyticsFloatThroughDecimal(float value)
{
    // The limit itself is already out of range: 2^96 raises, while the next smaller float passes.
    // NaN and the infinities are caught by the first test.
    if (!std::isfinite(value) || std::fabs(static_cast<double>(value)) >= kAnalyticsDecimalLimit)
        VelmirBaseRaise(VelmirGetBaseClasses().overflowException, Analytics::AnalyticsTexts::kDecimalOverflow);
    // Widening 0.1f directly would give about 0.10000000149; parsing its short text "0.1" gives
    // the double nearest to 0.1.
    const std::string text = VelmirFormatSingle(value);
    return std::strtod(text.c_str(), nullptr);
}

// The length is passed along with the characters, so the text is not cut at a zero character.
VelmirString* AnalyticsValueText(VelmirObject* value)
{
    const std::u16string text = VelmirFormatObject(value, "");
    return VelmirStringNewUTF16(text.data(), static_cast<int32_t>(text.size()));
}
} // namespace

namespace Analytics
{
// --- CustomEventData -------------------------------------------------------------------------------------------

void CustomEventData::Construct(VelmirString* name)
{
    // The binding is a function-local static, built on the first call and reused afterwards. Its
    // name spells out the parameter types, so the name and the template signature must change
    // together.
    static Binding<void*(CustomEventData*, VelmirString*)> s_Create(
        "KorvaEngine.Analytics.CustomEventData::Internal_Create(KorvaEngine.Analytics.CustomEventData,System.String)");
    // From here on the object holds a native event, which Destroy gives back.
    m_Ptr = s_Create(this, name);
}

bool CustomEventData::AddString(VelmirString* key, VelmirString* value)
{
    // The name lists only the script-side parameters; the template adds the object in front
    // because this is an instance method. The other Add methods follow the same pattern.
    static Binding<bool(CustomEventData*, VelmirString*, VelmirString*)> s_Add(
        "KorvaEngine.Analytics.CustomEventData::AddString(System.String,System.String)");
    return s_Add(this, key, value);
}

// AddDictionary also sends signed and unsigned 8-bit values and signed 16-bit values through here,
// as they all fit in 32 signed bits.
bool CustomEventData::AddInt32(VelmirString* key, int32_t value)
{
    static Binding<bool(CustomEventData*, VelmirString*, int32_t)> s_Add(
        "KorvaEngine.Analytics.CustomEventData::AddInt32(System.String,System.Int32)");
    return s_Add(this, key, value);
}

// Also takes the unsigned 16-bit values of a dictionary.
bool CustomEventData::AddUInt32(VelmirString* key, uint32_t value)
{
    static Binding<bool(CustomEventData*, VelmirString*, uint32_t)> s_Add(
        "KorvaEngine.Analytics.CustomEventData::AddUInt32(System.String,System.UInt32)");
    return s_Add(this, key, value);
}

bool CustomEventData::AddInt64(VelmirString* key, int64_t value)
{
    static Binding<bool(CustomEventData*, VelmirString*, int64_t)> s_Add(
        "KorvaEngine.Analytics.CustomEventData::AddInt64(System.String,System.Int64)");
    return s_Add(this, key, value);
}

bool CustomEventData::AddUInt64(VelmirString* key, uint64_t value)
{
    static Binding<bool(CustomEventData*, VelmirString*, uint64_t)> s_Add(
        "KorvaEngine.Analytics.CustomEventData::AddUInt64(System.String,System.UInt64)");
    return s_Add(this, key, value);
}

bool CustomEventData::AddBool(VelmirString* key, bool value)
{
    static Binding<bool(CustomEventData*, VelmirString*, bool)> s_Add(
        "KorvaEngine.Analytics.CustomEventData::AddBool(System.String,System.Boolean)");
    return s_Add(this, key, value);
}

// Floats and decimals from a dictionary end up here too, after their conversion to double.
bool CustomEventData::AddDouble(VelmirString* key, double value)
{
    static Binding<bool(CustomEventData*, VelmirString*, double)> s_Add(
        "KorvaEngine.Analytics.CustomEventData::AddDouble(System.String,System.Double)");
    return s_Add(this, key, value);
}

// Reads the dictionary's entry arrays directly instead of using an enumerator. Keys must be
// strings and values object references; a dictionary that stores plain integers would be misread,
// because each value slot is taken as a pointer. The result is true once the walk completes and
// does not reflect what the single Add calls returned.
bool CustomEventData::AddDictionary(VelmirDictionary* data)
{
    NullCheck(data);
    // The count covers used slots, including freed ones. After adding three entries and removing
    // one, it can still be 3, with one slot marked free by a negative hash code.
    for (int32_t i = 0; i < data->_count; ++i)
    {
        if (*static_cast<int32_t*>(VelmirArrayAddressAt(data->_hashCodes, sizeof(int32_t), static_cast<uintptr_t>(i))) < 0)
            continue; // a free entry
        // Hash codes, keys and values are parallel arrays, so the same index selects one entry in
        // all three.
        VelmirString* key =
            *static_cast<VelmirString**>(VelmirArrayAddressAt(data->_keys, sizeof(void*), static_cast<uintptr_t>(i)));
        VelmirObject* value =
            *static_cast<VelmirObject**>(VelmirArrayAddressAt(data->_values, sizeof(void*), static_cast<uintptr_t>(i)));
        // Must come before the class lookup, since null has no class. The entry is kept, with a
        // fixed text as its value.
        if (value == nullptr)
        {
            AddString(key, VelmirStringNew(AnalyticsTexts::kNullValue));
            continue;
        }
        VelmirClass* klass = VelmirObjectGetClass(value);
        // Only meaningful for boxed values; the string branch uses the object itself.
        const void* raw = VelmirObjectUnbox(value);
        // Compares for the exact class, so an enumeration does not match its underlying integer
        // type and reaches the value-type branch, which sends its text.
        auto is = [klass](VelmirCorlibClass id) { return klass == VelmirGetCorlibClass(id); };
        // The general value-type test has to stay behind the specific ones, because numbers,
        // characters and booleans are value types as well. Casting to the exact width first keeps
        // the sign: a signed byte of -5 arrives as -5, an unsigned byte of 200 as 200.
        if (is(kVelmirCorlibString))
            AddString(key, reinterpret_cast<VelmirString*>(value));
        else if (is(kVelmirCorlibChar))
            AddString(key, VelmirStringNewUTF16(static_cast<const char16_t*>(raw), 1));
        else if (is(kVelmirCorlibSByte))
            AddInt32(key, *static_cast<const int8_t*>(raw));
        else if (is(kVelmirCorlibByte))
            AddInt32(key, *static_cast<const uint8_t*>(raw));
        else if (is(kVelmirCorlibInt16))
            AddInt32(key, *static_cast<const int16_t*>(raw));
        else if (is(kVelmirCorlibUInt16))
            AddUInt32(key, *static_cast<const uint16_t*>(raw));
        else if (is(kVelmirCorlibInt32))
            AddInt32(key, *static_cast<const int32_t*>(raw));
        else if (is(kVelmirCorlibUInt32))
            AddUInt32(key, *static_cast<const uint32_t*>(raw));
        else if (is(kVelmirCorlibInt64))
            AddInt64(key, *static_cast<const int64_t*>(raw));
        else if (is(kVelmirCorlibUInt64))
            AddUInt64(key, *static_cast<const uint64_t*>(raw));
        else if (is(kVelmirCorlibBoolean))
            AddBool(key, *static_cast<const bool*>(raw));
        else if (is(kVelmirCorlibSingle))
            AddDouble(key, AnalyticsFloatThroughDecimal(*static_cast<const float*>(raw)));
        else if (is(kVelmirCorlibDouble))
            AddDouble(key, *static_cast<const double*>(raw));
        else if (klass == VelmirGetBaseClasses().decimal)
            AddDouble(key, AnalyticsDecimalToDouble(value));
        else if (VelmirClassIsValueType(klass))
            AddString(key, AnalyticsValueText(value)); // structures and enumerations: their text (member name)
        else
        {
            // Reached by reference types other than string, such as an array or a list.
            VelmirObject* typeName = VelmirStringNew(VelmirReflectionFullName(klass).c_str());
            const std::string message =
                VelmirStringToUTF8(FormatAnalyticsText(AnalyticsTexts::kUnsupportedValueFormat, {typeName}));
            // Entries before this one have already been added to the native event. The exception
            // leaves AddDictionary, so AnalyticsApi::CustomEvent does not get to the send.
            RaiseArgumentException(message.c_str());
        }
    }
    return true;
}

void CustomEventData::Destroy()
{
    static Binding<void(void*)> s_Destroy("KorvaEngine.Analytics.CustomEventData::Internal_Destroy(System.IntPtr)");
    // Makes repeated calls harmless: after Dispose, a later Dispose or Finalize finds null and
    // does nothing.
    if (m_Ptr == nullptr)
        return;
    s_Destroy(m_Ptr);
    // Cleared after the release so that the same native event is not destroyed twice.
    m_Ptr = nullptr;
}

void CustomEventData::Dispose()
{
    Destroy();
    // The native event is already gone, so the collector need not run the finalizer for this
    // object.
    VelmirGCSuppressFinalize(this);
}

// Takes a plain object and casts it, so it may only be used with CustomEventData instances. It
// covers events that were not disposed by hand.
void CustomEventData::Finalize(VelmirObject* object)
{
    static_cast<CustomEventData*>(object)->Destroy();
}

// --- KorvaAnalyticsHandler ---------------------------------------------------------------------------------------

void KorvaAnalyticsHandler::Construct()
{
    static Binding<void*(KorvaAnalyticsHandler*)> s_Create(
        "KorvaEngine.Analytics.KorvaAnalyticsHandler::Internal_Create(KorvaEngine.Analytics.KorvaAnalyticsHandler)");
    m_Ptr = s_Create(this);
}

// For events without data; an event with parameters goes through SendCustomEvent with a filled
// CustomEventData.
AnalyticsSendResult KorvaAnalyticsHandler::SendCustomEventName(VelmirString* name)
{
    static Binding<AnalyticsSendResult(KorvaAnalyticsHandler*, VelmirString*)> s_Send(
        "KorvaEngine.Analytics.KorvaAnalyticsHandler::SendCustomEventName(System.String)");
    return s_Send(this, name);
}

AnalyticsSendResult KorvaAnalyticsHandler::SendCustomEvent(CustomEventData* data)
{
    static Binding<AnalyticsSendResult(KorvaAnalyticsHandler*, CustomEventData*)> s_Send(
        "KorvaEngine.Analytics.KorvaAnalyticsHandler::SendCustomEvent(KorvaEngine.Analytics.CustomEventData)");
    return s_Send(this, data);
}

void KorvaAnalyticsHandler::Destroy()
{
    static Binding<void(void*)> s_Destroy("KorvaEngine.Analytics.KorvaAnalyticsHandler::Internal_Destroy(System.IntPtr)");
    // The same guard as in CustomEventData: the handler is released at most once, whether through
    // Dispose or Finalize.
    if (m_Ptr == nullptr)
        return;
    s_Destroy(m_Ptr);
    m_Ptr = nullptr;
}

void KorvaAnalyticsHandler::Dispose()
{
    Destroy();
    VelmirGCSuppressFinalize(this);
}

void KorvaAnalyticsHandler::Finalize(VelmirObject* object)
{
    static_cast<KorvaAnalyticsHandler*>(object)->Destroy();
}

// --- AnalyticsApi and StandardAnalyticsEvents ------------------------------------------------------------------

KorvaAnalyticsHandler* AnalyticsApi::s_Handler = nullptr;

// Creates the handler on first use and keeps it. Null means it exists but is not initialized; the
// next call asks the same handler again instead of creating another.
KorvaAnalyticsHandler* AnalyticsApi::GetAnalyticsHandler()
{
    if (s_Handler == nullptr)
    {
        s_Handler = static_cast<KorvaAnalyticsHandler*>(VelmirObjectNew(GetKorvaAnalyticsModuleClasses().korvaAnalyticsHandler));
        s_Handler->Construct();
    }
    return s_Handler != nullptr && s_Handler->IsInitialized() ? s_Handler : nullptr;
}

AnalyticsSendResult AnalyticsApi::CustomEvent(VelmirString* name)
{
    // Checked before the handler is looked up, so a missing name raises even when analytics is not
    // initialized.
    if (name == nullptr || VelmirStringGetLength(name) == 0)
        RaiseArgumentException(AnalyticsTexts::kEmptyEventName);
    KorvaAnalyticsHandler* handler = GetAnalyticsHandler();
    // An unavailable handler is reported as a result, not raised, so callers have to look at the
    // return value.
    if (handler == nullptr)
        return AnalyticsSendResult::NotInitialized;
    return handler->SendCustomEventName(name);
}

AnalyticsSendResult AnalyticsApi::CustomEvent(VelmirString* name, VelmirDictionary* data)
{
    if (name == nullptr || VelmirStringGetLength(name) == 0)
        RaiseArgumentException(AnalyticsTexts::kEmptyEventName);
    KorvaAnalyticsHandler* handler = GetAnalyticsHandler();
    if (handler == nullptr)
        return AnalyticsSendResult::NotInitialized;
    // A null dictionary means an event by name only. An empty dictionary is not null and still
    // takes the path below.
    if (data == nullptr)
        return handler->SendCustomEventName(name);
    CustomEventData* eventData = static_cast<CustomEventData*>(VelmirObjectNew(GetKorvaAnalyticsModuleClasses().customEventData));
    // Must run before AddDictionary, as it creates the native event that the entries are added to.
    eventData->Construct(name);
    eventData->AddDictionary(data);
    return handler->SendCustomEvent(eventData);
}

void StandardAnalyticsEvents::OnValidationFailed(VelmirString* message)
{
    RaiseArgumentException(VelmirStringToUTF8(message).c_str());
}

AnalyticsSendResult StandardAnalyticsEvents::Custom(VelmirString* name, VelmirDictionary* data)
{
    // Checked here as well as in AnalyticsApi, so that the standard events raise with their own
    // message.
    if (name == nullptr || VelmirStringGetLength(name) == 0)
        OnValidationFailed(VelmirStringNew(AnalyticsTexts::kStandardEmptyName));
    // Both paths send the same event name; the choice only decides whether event data is built.
    const AnalyticsSendResult result = data != nullptr ? AnalyticsApi::CustomEvent(name, data) : AnalyticsApi::CustomEvent(name);
    if (result == AnalyticsSendResult::Ok)
        return result;
    const int32_t code = static_cast<int32_t>(result);
    VelmirObject* codeText = VelmirStringNew(std::to_string(code).c_str());
    // Too many items or no event data count as refused and are logged as errors. Other failures,
    // such as NotInitialized, are logged as warnings.
    const bool refused = result == AnalyticsSendResult::TooManyItems || result == AnalyticsSendResult::NoEventData;
    VelmirString* text =
        FormatAnalyticsText(refused ? AnalyticsTexts::kStandardErrorFormat : AnalyticsTexts::kStandardWarningFormat,
                            {name, codeText, VelmirStringNew("")});
    if (refused)
        DebugLog::LogError(text);
    else
        DebugLog::LogWarning(text);
    // A failed send is logged but not raised, so the caller still receives the result.
    return result;
}

// --- Session notifications ---------------------------------------------------------------------------------------

VelmirDelegate* AnalyticsSessionInfo::s_SessionStateChanged = nullptr;

void AnalyticsSessionInfo::CallSessionStateChanged(AnalyticsSessionState state, int64_t sessionId, int64_t sessionElapsedTime,
                                                   bool sessionChanged)
{
    if (s_SessionStateChanged == nullptr)
        return;
    // Holds the addresses of this function's own parameters, which stay valid until it returns.
    // Their order has to match the delegate's parameters.
    void* arguments[] = {&state, &sessionId, &sessionElapsedTime, &sessionChanged};
    InvokeAnalyticsDelegate(s_SessionStateChanged, arguments);
}
} // namespace Analytics

// --- Remote settings ---------------------------------------------------------------------------------------------

VelmirDelegate* RemoteSettings::s_Updated = nullptr;
// Null while nobody listens; the notification methods below test for that before invoking.
VelmirDelegate* RemoteSettings::s_BeforeFetchFromServer = nullptr;
VelmirDelegate* RemoteSettings::s_Completed = nullptr;

// The flag is not passed on, because the delegate is invoked without arguments.
void RemoteSettings::RemoteSettingsUpdated(bool)
{
    if (s_Updated != nullptr)
        InvokeAnalyticsDelegate(s_Updated, nullptr);
}

void RemoteSettings::RemoteSettingsBeforeFetchFromServer()
{
    if (s_BeforeFetchFromServer != nullptr)
        InvokeAnalyticsDelegate(s_BeforeFetchFromServer, nullptr);
}

void RemoteSettings::RemoteSettingsUpdateCompleted(bool wasUpdatedFromServer, bool settingsChanged, int32_t serverResponse)
{
    if (s_Completed == nullptr)
        return;
    // The order is the delegate's: whether the update came from the server, whether settings
    // changed, then the response code. Swapping the two flags would compile without complaint.
    void* arguments[] = {&wasUpdatedFromServer, &settingsChanged, &serverResponse};
    InvokeAnalyticsDelegate(s_Completed, arguments);
}

void RemoteConfigSettings::RemoteConfigSettingsUpdated(RemoteConfigSettings* settings, bool wasLastUpdatedFromServer)
{
    // The callback belongs to this settings object, unlike the static ones of RemoteSettings, so
    // the object is checked before its field is read.
    VelmirDelegate* callback = NullCheck(settings)->updated;
    if (callback == nullptr)
        return;
    void* arguments[] = {&wasLastUpdatedFromServer};
    InvokeAnalyticsDelegate(callback, arguments);
}

void RemoteConfigSettings::Destroy()
{
    static Binding<void(void*)> s_Destroy("KorvaEngine.RemoteConfigSettings::Internal_Destroy(System.IntPtr)");
    // Same rule as for the analytics objects: release once, then clear the pointer, so Dispose and
    // Finalize can both end up here.
    if (m_Ptr == nullptr)
        return;
    s_Destroy(m_Ptr);
    m_Ptr = nullptr;
}

void RemoteConfigSettings::Dispose()
{
    Destroy();
    // After an explicit Dispose nothing is left for the finalizer to release.
    VelmirGCSuppressFinalize(this);
}

void RemoteConfigSettings::Finalize(VelmirObject* object)
{
    static_cast<RemoteConfigSettings*>(object)->Destroy();
}
} // namespace KorvaEngine
