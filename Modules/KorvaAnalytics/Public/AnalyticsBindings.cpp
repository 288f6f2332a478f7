// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Modules/KorvaAnalytics/Public/AnalyticsBindings.h"

#include "Modules/KorvaAnalytics/Public/KorvaAnalytics.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/ScriptingObjectHandle.h"
#include "Runtime/Scripting/ScriptingBindingConventions.h"
#include "Runtime/Scripting/ScriptingBindings.h"

namespace KorvaAnalyticsService
{
namespace
{
// Finds the native event behind a script object. The add functions call it before they check the
// key, so a missing key is reported only once the event has been found.
UserCustomEvent& AnalyticsBindingEvent(ScriptingObjectPtr self)
{
    return ScriptingGetNativeSelf<UserCustomEvent>(self);
}

// Returns a new event that the caller owns and hands back to CustomEventDataDestroy. The wrapper
// argument is not used. The converted name lives only during this call, so the event cannot rely
// on the pointer afterwards.
void* CustomEventDataCreate(ScriptingObjectPtr, ScriptingStringPtr name)
{
    ScriptingStringArgument text(name);
    return KORVA_NEW(UserCustomEvent, kMemCloudService)(text.ToCoreString().c_str());
}

void CustomEventDataDestroy(void* event)
{
    // The cast gives the delete the real type, without which the destructor could not run. The
    // memory label must be the same as in CustomEventDataCreate.
    KORVA_DELETE(static_cast<UserCustomEvent*>(event), kMemCloudService);
}

// A parameter needs a name: a null key raises ArgumentNullException "key".
void AnalyticsBindingCheckKey(ScriptingStringPtr key)
{
    // The check takes an object pointer, hence the cast from the string pointer. It has to come
    // before the key is converted to text.
    ScriptingCheckArgumentNotNull(reinterpret_cast<ScriptingObjectPtr>(key), "key");
}

// Strings have a function of their own because the value needs converting as well as the key. Only
// the key is checked for null here.
bool CustomEventDataAddString(ScriptingObjectPtr self, ScriptingStringPtr key, ScriptingStringPtr value)
{
    UserCustomEvent& event = AnalyticsBindingEvent(self);
    AnalyticsBindingCheckKey(key);
    ScriptingStringArgument keyText(key);
    ScriptingStringArgument valueText(value);
    return event.AddString(keyText.ToCoreString().c_str(), valueText.ToCoreString().c_str());
}

// Serves the value types that need no conversion. The member function is a template argument, so
// each instantiation is a plain function with its own address that the table below can register;
// for example, int32_t with AddInt32 becomes the script's AddInt32.
template <class T, bool (UserCustomEvent::*Add)(const char*, T)>
bool CustomEventDataAdd(ScriptingObjectPtr self, ScriptingStringPtr key, T value)
{
    UserCustomEvent& event = AnalyticsBindingEvent(self);
    AnalyticsBindingCheckKey(key);
    ScriptingStringArgument keyText(key);
    return (event.*Add)(keyText.ToCoreString().c_str(), value);
}

// Hands out the shared analytics object, not a new one. The added reference belongs to the script
// wrapper and is given back in AnalyticsHandlerDestroy, so the two must stay paired. Without an
// analytics object the result is null.
void* AnalyticsHandlerCreate(ScriptingObjectPtr)
{
    KorvaAnalytics* analytics = GetKorvaAnalytics();
    if (analytics != nullptr)
        analytics->AddRef();
    return analytics;
}

void AnalyticsHandlerDestroy(void* analytics)
{
    // Drops the wrapper's reference and does not delete directly, since others may still hold the
    // object.
    static_cast<KorvaAnalytics*>(analytics)->Release();
}

// Remote configuration settings keep no native object in this player.
void RemoteConfigSettingsDestroy(void*) {}

int32_t AnalyticsHandlerSendCustomEventName(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    ScriptingStringArgument text(name);
    return ScriptingGetNativeSelf<KorvaAnalytics>(self).SendCustomEventName(text.ToCoreString().c_str());
}

// The handler and the data are looked up in different ways: the data may be absent, so its pointer
// is read from the wrapper and may be null, which is passed on to SendCustomEvent.
int32_t AnalyticsHandlerSendCustomEvent(ScriptingObjectPtr self, ScriptingObjectPtr data)
{
    KorvaAnalytics& analytics = ScriptingGetNativeSelf<KorvaAnalytics>(self);
    // A null or disposed event is no event data.
    return analytics.SendCustomEvent(data != nullptr ? static_cast<UserCustomEvent*>(GetCachedPtrFromScriptingWrapper(data))
                                                     : nullptr);
}
} // namespace

// Ties each script method name to its native function. The casts to const void* remove the
// signatures, so the compiler cannot notice a mismatch: whoever changes a function's parameters or
// result must change the script declaration too, and a renamed script method needs its new name
// here.
void RegisterKorvaAnalyticsBindings()
{
    const struct
    {
        const char* name;
        const void* function;
    } bindings[] = {
        {"KorvaEngine.Analytics.CustomEventData::Internal_Create", reinterpret_cast<const void*>(&CustomEventDataCreate)},
        {"KorvaEngine.Analytics.CustomEventData::Internal_Destroy", reinterpret_cast<const void*>(&CustomEventDataDestroy)},
        {"KorvaEngine.Analytics.CustomEventData::AddString", reinterpret_cast<const void*>(&CustomEventDataAddString)},
        {"KorvaEngine.Analytics.CustomEventData::AddInt32",
         reinterpret_cast<const void*>(&CustomEventDataAdd<int32_t, &UserCustomEvent::AddInt32>)},
        {"KorvaEngine.Analytics.CustomEventData::AddUInt32",
         reinterpret_cast<const void*>(&CustomEventDataAdd<uint32_t, &UserCustomEvent::AddUInt32>)},
        {"KorvaEngine.Analytics.CustomEventData::AddInt64",
         reinterpret_cast<const void*>(&CustomEventDataAdd<int64_t, &UserCustomEvent::AddInt64>)},
        {"KorvaEngine.Analytics.CustomEventData::AddUInt64",
         reinterpret_cast<const void*>(&CustomEventDataAdd<uint64_t, &UserCustomEvent::AddUInt64>)},
        {"KorvaEngine.Analytics.CustomEventData::AddBool",
         reinterpret_cast<const void*>(&CustomEventDataAdd<bool, &UserCustomEvent::AddBool>)},
        {"KorvaEngine.Analytics.CustomEventData::AddDouble",
         reinterpret_cast<const void*>(&CustomEventDataAdd<double, &UserCustomEvent::AddDouble>)},
        {"KorvaEngine.Analytics.KorvaAnalyticsHandler::Internal_Create", reinterpret_cast<const void*>(&AnalyticsHandlerCreate)},
        {"KorvaEngine.Analytics.KorvaAnalyticsHandler::Internal_Destroy",
         reinterpret_cast<const void*>(&AnalyticsHandlerDestroy)},
        {"KorvaEngine.Analytics.KorvaAnalyticsHandler::SendCustomEventName",
         reinterpret_cast<const void*>(&AnalyticsHandlerSendCustomEventName)},
        {"KorvaEngine.Analytics.KorvaAnalyticsHandler::SendCustomEvent",
         reinterpret_cast<const void*>(&AnalyticsHandlerSendCustomEvent)},
        {"KorvaEngine.RemoteConfigSettings::Internal_Destroy", reinterpret_cast<const void*>(&RemoteConfigSettingsDestroy)},
    };
    // The table is a local, but the names are string literals and the functions are static code,
    // so both stay valid after it is gone.
    for (const auto& binding : bindings)
        RegisterBinding(binding.name, binding.function);
}
} // namespace KorvaAnalyticsService
