// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Export/AnalyticsBindings.h"

#include <cstdio>
#include <utility>

#include "Runtime/Scripting/ScriptingBindingConventions.h"
#include "Runtime/Scripting/ScriptingBindings.h"

namespace
{
// The results of the script API's sends.
constexpr int32_t kAnalyticsNotInitialized = 1;

// Without an analytics service there is no native handler.
void* AnalyticsHandlerCreate(ScriptingObjectPtr)
{
    // Null is the whole answer, so there is nothing for the destroy function to free.
    return nullptr;
}

// Also bound as the destroy function of the remote settings, which have no native object to free
// either.
void AnalyticsHandlerDestroy(void*) {}

int32_t AnalyticsHandlerSendName(ScriptingObjectPtr self, ScriptingStringPtr)
{
    ScriptingGetNativePointerSelf(self);
    return kAnalyticsNotInitialized;
}

int32_t AnalyticsHandlerSendEvent(ScriptingObjectPtr self, ScriptingObjectPtr)
{
    ScriptingGetNativePointerSelf(self);
    return kAnalyticsNotInitialized;
}

// The new event belongs to the script object that receives the pointer, and it lives until
// CustomEventDestroy is called with it.
void* CustomEventCreate(ScriptingObjectPtr, ScriptingStringPtr name)
{
    ScriptingStringArgument text(name);
    CustomAnalyticsEvent* event = new CustomAnalyticsEvent;
    event->name = text.ToCoreString().c_str();
    return event;
}

void CustomEventDestroy(void* event)
{
    // Deleting null does nothing, so an event that was never created may be passed too.
    delete static_cast<CustomAnalyticsEvent*>(event);
}

// Common path of the typed adders: they turn their value into text and state its size, and the key
// is checked and converted here. False means the event already has a parameter with that key.
bool CustomEventAdd(ScriptingObjectPtr self, ScriptingStringPtr key, CustomAnalyticsEvent::Kind kind, std::string text,
                    size_t valueSize)
{
    CustomAnalyticsEvent& event = ScriptingGetNativeSelf<CustomAnalyticsEvent>(self);
    // Checked before the key is read below. The cast is there because the check takes a general
    // object pointer.
    ScriptingCheckArgumentNotNull(reinterpret_cast<ScriptingObjectPtr>(key), "key");
    ScriptingStringArgument keyText(key);
    return event.Add(keyText.ToCoreString().c_str(), kind, std::move(text), valueSize);
}

bool CustomEventAddString(ScriptingObjectPtr self, ScriptingStringPtr key, ScriptingStringPtr value)
{
    ScriptingStringArgument text(value);
    // Kept in a named string so that its length in bytes can be passed along as the value's size.
    const std::string copy = text.ToCoreString().c_str();
    return CustomEventAdd(self, key, CustomAnalyticsEvent::kString, copy, copy.size());
}

bool CustomEventAddInt32(ScriptingObjectPtr self, ScriptingStringPtr key, int32_t value)
{
    // The value is stored as decimal text but counted with its binary width: −7 becomes "-7" and
    // counts 4 bytes. The other number adders do the same, with 8 for the 64-bit types.
    return CustomEventAdd(self, key, CustomAnalyticsEvent::kInt32, std::to_string(value), 4);
}

bool CustomEventAddUInt32(ScriptingObjectPtr self, ScriptingStringPtr key, uint32_t value)
{
    return CustomEventAdd(self, key, CustomAnalyticsEvent::kUInt32, std::to_string(value), 4);
}

bool CustomEventAddInt64(ScriptingObjectPtr self, ScriptingStringPtr key, int64_t value)
{
    return CustomEventAdd(self, key, CustomAnalyticsEvent::kInt64, std::to_string(value), 8);
}

bool CustomEventAddUInt64(ScriptingObjectPtr self, ScriptingStringPtr key, uint64_t value)
{
    return CustomEventAdd(self, key, CustomAnalyticsEvent::kUInt64, std::to_string(value), 8);
}

// Counts one byte, although the stored text has four or five characters.
bool CustomEventAddBool(ScriptingObjectPtr self, ScriptingStringPtr key, bool value)
{
    return CustomEventAdd(self, key, CustomAnalyticsEvent::kBool, value ? "true" : "false", 1);
}

bool CustomEventAddDouble(ScriptingObjectPtr self, ScriptingStringPtr key, double value)
{
    char text[32];
    // 17 significant digits are enough to read the same double back; 0.1 becomes
    // 0.10000000000000001. The longest result, such as -1.7976931348623157e+308, has 24 characters
    // and fits the buffer with its terminator.
    std::snprintf(text, sizeof(text), "%.17g", value);
    return CustomEventAdd(self, key, CustomAnalyticsEvent::kDouble, text, 8);
}

// Pairs a script method, written as class::method, with its native function. The pointer has lost
// its type, so the compiler cannot check that the signature matches the script's declaration.
struct AnalyticsBinding
{
    const char* name;
    const void* function;
};

// A function can be called from script only once it is listed here, and the name must match the
// script method exactly.
const AnalyticsBinding kAnalyticsBindings[] = {
    {"KorvaEngine.Analytics.KorvaAnalyticsHandler::Internal_Create", reinterpret_cast<const void*>(&AnalyticsHandlerCreate)},
    {"KorvaEngine.Analytics.KorvaAnalyticsHandler::Internal_Destroy", reinterpret_cast<const void*>(&AnalyticsHandlerDestroy)},
    {"KorvaEngine.Analytics.KorvaAnalyticsHandler::SendCustomEventName",
     reinterpret_cast<const void*>(&AnalyticsHandlerSendName)},
    {"KorvaEngine.Analytics.KorvaAnalyticsHandler::SendCustomEvent", reinterpret_cast<const void*>(&AnalyticsHandlerSendEvent)},
    {"KorvaEngine.Analytics.CustomEventData::Internal_Create", reinterpret_cast<const void*>(&CustomEventCreate)},
    {"KorvaEngine.Analytics.CustomEventData::Internal_Destroy", reinterpret_cast<const void*>(&CustomEventDestroy)},
    {"KorvaEngine.Analytics.CustomEventData::AddString", reinterpret_cast<const void*>(&CustomEventAddString)},
    {"KorvaEngine.Analytics.CustomEventData::AddInt32", reinterpret_cast<const void*>(&CustomEventAddInt32)},
    {"KorvaEngine.Analytics.CustomEventData::AddUInt32", reinterpret_cast<const void*>(&CustomEventAddUInt32)},
    {"KorvaEngine.Analytics.CustomEventData::AddInt64", reinterpret_cast<const void*>(&CustomEventAddInt64)},
    {"KorvaEngine.Analytics.CustomEventData::AddUInt64", reinterpret_cast<const void*>(&CustomEventAddUInt64)},
    {"KorvaEngine.Analytics.CustomEventData::AddBool", reinterpret_cast<const void*>(&CustomEventAddBool)},
    {"KorvaEngine.Analytics.CustomEventData::AddDouble", reinterpret_cast<const void*>(&CustomEventAddDouble)},
    // Remote configuration settings have no native object in this build either.
    {"KorvaEngine.RemoteConfigSettings::Internal_Destroy", reinterpret_cast<const void*>(&AnalyticsHandlerDestroy)},
};
} // namespace

bool CustomAnalyticsEvent::Add(const std::string& key, Kind kind, std::string text, size_t valueSize)
{
    // emplace leaves an existing entry as it is, so the first value given for a key stays, and a
    // repeat returns before the size is changed.
    if (!parameters.emplace(key, Parameter{kind, std::move(text)}).second)
        return false;
    // Counts the key's bytes plus the stated value size: an int32 under "level" adds 5 + 4 = 9.
    size += key.size() + valueSize;
    return true;
}

void RegisterAnalyticsBindings()
{
    // Registers the names and functions in table order; the table is constant and lasts as long as
    // the program.
    for (const AnalyticsBinding& binding : kAnalyticsBindings)
        RegisterBinding(binding.name, binding.function);
}
