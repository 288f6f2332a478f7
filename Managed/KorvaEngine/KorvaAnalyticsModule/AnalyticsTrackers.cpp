// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/KorvaEngine/KorvaAnalyticsModule/AnalyticsTrackers.h"

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Managed/KorvaEngine/CoreModule/Component.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/Coroutines.h"
#include "Managed/KorvaEngine/CoreModule/DebugLog.h"
#include "Managed/KorvaEngine/CoreModule/GameObject.h"
#include "Managed/KorvaEngine/CoreModule/TypedGenerics.h"
#include "Managed/KorvaEngine/KorvaAnalyticsModule/KorvaAnalyticsModule.h"
#include "Platform/Velmir/BaseLibrary/VelmirBaseLibrary.h"
#include "Platform/Velmir/BaseLibrary/VelmirCollections.h"
#include "Platform/Velmir/BaseLibrary/VelmirFormat.h"
#include "Platform/Velmir/BaseLibrary/VelmirGenerics.h"
#include "Platform/Velmir/BaseLibrary/VelmirReflection.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirInvoke.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirString.h"

namespace KorvaEngine::Analytics
{
namespace
{
// Turns tracker settings held in managed objects into analytics events, for a newer and an older
// tracker. In the newer one a lifecycle message or a timer step calls
// AnalyticsEventTracker::TriggerEvent, TrackerTrigger::Test weighs its rules and repetition limit,
// and EventPayload::Send checks the parameters and sends them as text. The older AnalyticsTracker
// has no rules: it rebuilds its dictionary from its fields and hands it straight to AnalyticsApi.
// Both read values by walking a dotted member path through run-time reflection. Payloads share one
// static dictionary, whereas each older tracker keeps its own between sends.
constexpr double kTrackerEpsilon = 1e-7;

// Strips only spaces, tabs, carriage returns and line feeds. For two spaces, "12" and a line feed,
// the first kept index is 2 and the last is 3, so the length is 3 - 2 + 1 = 2 and "12" remains.
std::string TrackerTrim(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// The value's text under an empty format, as a managed string; rules, payload values and the older
// tracker's fields all get their text here.
VelmirString* TrackerText(VelmirObject* value)
{
    const std::u16string text = VelmirFormatObject(value, "");
    return VelmirStringNewUTF16(text.data(), static_cast<int32_t>(text.size()));
}

// Reads member `name` of `value` (its run-time class): a field, else a property's getter. A name that is neither
// sets `found` false and gives null.
VelmirObject* ReadTrackedMember(VelmirObject* value, const std::string& name, bool& found)
{
    found = true;
    // The null check covers each step of a path: a null met before the last part raises here,
    // whichever missing-member behaviour the caller chose.
    VelmirClass* klass = VelmirObjectGetClass(NullCheck(value));
    const bool boxed = VelmirClassIsValueType(klass);
    if (VelmirField* field = VelmirClassGetFieldFromName(klass, name.c_str());
        field != nullptr && VelmirFieldGetOffset(field) >= 0)
    {
        // The field's offset counts from the start of the object, so the address is taken from the
        // object itself. A value-type field is boxed because the callers handle object references
        // only; further path parts then read from that box.
        VelmirClass* fieldClass = VelmirClassFromType(VelmirFieldGetType(field));
        void* address = reinterpret_cast<char*>(value) + VelmirFieldGetOffset(field);
        return VelmirClassIsValueType(fieldClass) ? VelmirValueBox(fieldClass, address) : *static_cast<VelmirObject**>(address);
    }
    // Properties are searched from the run-time class up through its parents, so the most derived
    // one with a getter wins. A property without a getter is passed over and the search goes on,
    // which lets a parent's readable property of the same name be found.
    for (VelmirClass* owner = klass; owner != nullptr; owner = VelmirClassGetParent(owner))
    {
        void* iterator = nullptr;
        while (const VelmirProperty* property = VelmirClassGetProperties(owner, &iterator))
        {
            const VelmirMethod* getter = VelmirPropertyGetGetMethod(property);
            if (std::strcmp(VelmirPropertyGetName(property), name.c_str()) != 0 || getter == nullptr)
                continue;
            VelmirException* exception = nullptr;
            // The getter is resolved against the object, so an override runs even when the
            // property was found on a parent. A value type's method expects the address of the
            // data inside the box, not the box.
            VelmirObject* result =
                VelmirRuntimeInvoke(VelmirObjectGetVirtualMethod(value, getter),
                                    boxed ? VelmirObjectUnbox(value) : static_cast<void*>(value), nullptr, &exception);
            // The invocation hands a managed exception back through the out parameter; it has to
            // be raised again here or the getter's failure would pass for a null value.
            if (exception != nullptr)
                VelmirRaiseException(exception);
            return result;
        }
    }
    found = false;
    return nullptr;
}

// The member path's value from `value`; `missing` is what a part naming no member does: raise or give null.
VelmirObject* ReadTrackedPath(VelmirObject* value, const std::string& path, bool raiseWhenMissing)
{
    size_t start = 0;
    // The bound includes path.size(), so an empty path or a trailing dot still yields one empty
    // part, which is looked up as a member name. For "a.b" the parts are [0,1) and [2,3); start
    // then becomes 4 and the loop ends.
    while (start <= path.size())
    {
        const size_t end = std::min(path.find('.', start), path.size());
        bool found = false;
        value = ReadTrackedMember(value, path.substr(start, end - start), found);
        if (!found)
        {
            if (raiseWhenMissing)
                VelmirRaiseNullReferenceException();
            return nullptr;
        }
        start = end + 1;
    }
    return value;
}

// Matches on name and parameter count alone, not on parameter types. With several matches the last
// one enumerated is returned, and with none the result is null.
const VelmirMethod* TrackerMethodNamed(VelmirClass* klass, const char* name, int parameterCount)
{
    const VelmirMethod* found = nullptr;
    void* iterator = nullptr;
    while (const VelmirMethod* method = VelmirClassGetMethods(klass, &iterator))
        if (std::strcmp(VelmirMethodGetName(method), name) == 0 && VelmirMethodGetParamCount(method) == parameterCount)
            found = method;
    return found;
}

// Invokes the method on exactly the object given, without virtual lookup, and raises whatever
// managed exception it produced in the caller's context.
void TrackerInvoke(const VelmirMethod* method, VelmirObject* self, void** arguments)
{
    VelmirException* exception = nullptr;
    VelmirRuntimeInvoke(method, self, arguments, &exception);
    if (exception != nullptr)
        VelmirRaiseException(exception);
}

// Builds a Dictionary<string, object>, the shape the analytics calls take. The initialisation
// after allocation must stay, since the dictionary is used through its managed methods straight
// away.
VelmirDictionary* NewTrackerDictionary()
{
    VelmirClass* klass = VelmirGenericInstanceGet(VelmirGetBaseClasses().dictionary,
                                                  {VelmirCorlibType(kVelmirCorlibString), VelmirCorlibType(kVelmirCorlibObject)});
    VelmirObject* dictionary = VelmirObjectNew(klass);
    VelmirRuntimeObjectInit(dictionary, nullptr);
    return static_cast<VelmirDictionary*>(dictionary);
}

// The value `x` unboxed as the declared class; the runtime's invalid cast when it is another.
const void* TrackerUnbox(VelmirObject* x, VelmirClass* declared)
{
    CastToType(x, declared);
    return VelmirObjectUnbox(x);
}

// Reads the target as a double. The declared name must match the boxed class exactly: an Int32
// target under a rule declared "System.Int64" is an invalid cast, not a widening. Int64 values
// beyond 2^53 are rounded, so 9007199254740993 compares as 9007199254740992. The caller passes six
// type names only, which leaves Decimal for the end.
double TrackerNumber(VelmirObject* x, const std::string& declared)
{
    auto corlib = [](VelmirCorlibClass id) { return VelmirGetCorlibClass(id); };
    if (declared == "System.Single")
        return *static_cast<const float*>(TrackerUnbox(x, corlib(kVelmirCorlibSingle)));
    if (declared == "System.Double")
        return *static_cast<const double*>(TrackerUnbox(x, corlib(kVelmirCorlibDouble)));
    if (declared == "System.Int16")
        return *static_cast<const int16_t*>(TrackerUnbox(x, corlib(kVelmirCorlibInt16)));
    if (declared == "System.Int32")
        return *static_cast<const int32_t*>(TrackerUnbox(x, corlib(kVelmirCorlibInt32)));
    if (declared == "System.Int64")
        return static_cast<double>(*static_cast<const int64_t*>(TrackerUnbox(x, corlib(kVelmirCorlibInt64))));
    // System.Decimal: through its text, which reads back exactly.
    CastToType(x, VelmirGetBaseClasses().decimal);
    return VelmirParseDouble(VelmirFormatObject(x, "")).value_or(0.0);
}

// Text that is no number raises FormatException instead of failing the rule, so the exception
// leaves TrackerRule::Test and stops the whole trigger test.
double TrackerParse(VelmirString* text)
{
    const std::optional<double> value =
        VelmirParseDouble(std::u16string_view(VelmirStringGetChars(text), static_cast<size_t>(VelmirStringGetLength(text))));
    if (!value)
        VelmirBaseRaise(VelmirGetBaseClasses().formatException, "Input string was not in a correct format.");
    return *value;
}

// Compares the target x with the rule's value a; an unknown operator gives false. The second value
// is read for operators 6 and 7 only, so it may be null for the others.
bool TrackerCompareNumbers(int32_t op, double x, double a, ValueSource* second)
{
    // Equality has a tolerance but the strict orderings have none: x = 5.00000005 against a = 5
    // differs by 5e-8, so it is both equal (0) and greater (2).
    const double d = std::fabs(x - a);
    switch (op)
    {
    case 0:
        return d < kTrackerEpsilon;
    case 1:
        return !(d < kTrackerEpsilon);
    case 2:
        return x > a;
    case 3:
        return x > a || d < kTrackerEpsilon;
    case 4:
        return x < a;
    case 5:
        return x < a || d < kTrackerEpsilon;
    case 6:
    case 7:
    {
        // a is the lower bound and c the upper. With a = 1, c = 10 and x = 10, the strict test
        // fails, so operator 6 gives false, while operator 7 accepts x because it lies within the
        // tolerance of an end.
        const double c = TrackerParse(NullCheck(second)->GetValueText());
        const bool inside = a < x && x < c;
        return op == 6 ? inside : inside || d < kTrackerEpsilon || std::fabs(x - c) < kTrackerEpsilon;
    }
    default:
        return false;
    }
}

std::string TrackerLower(std::string text)
{
    // Works byte by byte on UTF-8. The cast to unsigned char is required, because std::tolower is
    // undefined for the negative values a plain char can hold.
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The list slot holds a reference, hence the double indirection. Nothing checks the element's
// class or null, so T must match the list and the caller must handle empty entries.
template <class T> T* TrackerListItem(VelmirList* list, int32_t index)
{
    return *static_cast<T**>(VelmirListAddressAt(list, index));
}

// A null list counts as empty, which lets the loops below run without their own null test.
int32_t TrackerListCount(VelmirList* list)
{
    return list != nullptr ? list->_size : 0;
}

VelmirList* NewTrackerList(VelmirClass* element)
{
    return VelmirListNew(VelmirGenericInstanceGet(VelmirGetBaseClasses().list, {VelmirClassGetType(element)}));
}
} // namespace

// Shared by all payloads and refilled by each GetParameters call, so a returned dictionary holds
// its content only until the next call.
VelmirDictionary* EventPayload::s_Parameters = nullptr;

// An unusable target or an empty path gives null, but a path part that names no member raises,
// unlike TrackedField::GetValue.
VelmirObject* TrackedProperty::GetValue()
{
    if (!Object::op_Implicit(m_Target) || m_Path == nullptr || VelmirStringGetLength(m_Path) == 0)
        return nullptr;
    return ReadTrackedPath(m_Target, VelmirStringToUTF8(m_Path), true);
}

// Kind 2 reads the tracked property; every other kind uses the fixed text. Null means there is no
// value and stays distinct from an empty text, which TrackerRule::Test relies on to report a
// missing value.
VelmirString* ValueSource::GetValueText()
{
    if (m_Kind == 2)
    {
        VelmirObject* value = m_Property != nullptr ? m_Property->GetValue() : nullptr;
        return value != nullptr ? VelmirStringNew(TrackerTrim(VelmirStringToUTF8(TrackerText(value))).c_str()) : nullptr;
    }
    return m_FixedValue != nullptr ? VelmirStringNew(TrackerTrim(VelmirStringToUTF8(m_FixedValue)).c_str()) : nullptr;
}

// Kind 2 is valid when its property currently reads as non-null, so this check runs the tracked
// getters and can raise what they raise. Kind 1 is judged by its fixed text, and other kinds are
// invalid.
bool ValueSource::IsValid()
{
    if (m_Kind == 2)
        return m_Property != nullptr && m_Property->GetValue() != nullptr;
    if (m_Kind != 1)
        return false;
    if (m_FixedValue != nullptr && VelmirStringGetLength(m_FixedValue) > 0)
        return true;
    // An empty text is a valid value unless the declared type is text itself.
    const std::string declared = m_DeclaredType != nullptr ? VelmirStringToUTF8(m_DeclaredType) : std::string();
    VelmirClass* klass = nullptr;
    // A name without a comma carries no assembly, so the analytics assembly is tried first and the
    // plain name afterwards. A name found by neither lookup leaves klass null, which differs from
    // the string class and therefore counts as valid.
    if (declared.find(',') == std::string::npos)
        klass = VelmirReflectionFindClass(
            (declared + ", KorvaEngine.Analytics, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null").c_str());
    if (klass == nullptr)
        klass = VelmirReflectionFindClass(declared.c_str());
    return klass != VelmirGetCorlibClass(kVelmirCorlibString);
}

// Drops the error flag, so a rule that could not be evaluated looks the same as one that failed.
bool TrackerRule::Test()
{
    bool error = false;
    VelmirString* message = nullptr;
    return Test(error, message);
}

// Reads the target, then the rule's value as text, and lets the declared type choose the
// comparison. `error` is set only when one of the two is missing; a comparison that merely fails
// returns false with `error` clear. Mismatched classes and unreadable numbers or booleans raise
// instead.
bool TrackerRule::Test(bool& error, VelmirString*& message)
{
    error = false;
    message = nullptr;
    VelmirObject* x = m_Target != nullptr ? m_Target->GetValue() : nullptr;
    if (x == nullptr)
    {
        error = true;
        message = VelmirStringNew(TrackerTexts::kTargetMissing);
        return false;
    }
    VelmirString* text = m_Value != nullptr ? m_Value->GetValueText() : nullptr;
    if (m_Value == nullptr || (m_Value->m_Kind == 2 && m_Value->m_Property == nullptr) || text == nullptr)
    {
        error = true;
        message = VelmirStringNew(TrackerTexts::kValueMissing);
        return false;
    }
    const std::string declared = m_Value->m_DeclaredType != nullptr ? VelmirStringToUTF8(m_Value->m_DeclaredType) : std::string();
    const std::string valueText = VelmirStringToUTF8(text);
    if (declared == "System.String")
    {
        // The target must really be a string. The comparison is exact and case-sensitive, and
        // operators other than 0 and 1 give false, as they do for the other non-numeric types
        // below.
        const std::string xText =
            VelmirStringToUTF8(static_cast<VelmirString*>(CastToType(x, VelmirGetCorlibClass(kVelmirCorlibString))));
        return m_Operator == 0 ? xText == valueText : m_Operator == 1 ? xText != valueText : false;
    }
    if (declared == "System.Boolean")
    {
        const bool xValue = *static_cast<const bool*>(TrackerUnbox(x, VelmirGetCorlibClass(kVelmirCorlibBoolean)));
        // Case is ignored, so "True" and "TRUE" are both accepted, but any other text, such as
        // "1", raises.
        const std::string lower = TrackerLower(valueText);
        if (lower != "true" && lower != "false")
            VelmirBaseRaise(VelmirGetBaseClasses().formatException, "String was not recognized as a valid Boolean.");
        const bool v = lower == "true";
        return m_Operator == 0 ? xValue == v : m_Operator == 1 ? xValue != v : false;
    }
    if (declared == "System.Single" || declared == "System.Double" || declared == "System.Decimal" ||
        declared == "System.Int32" || declared == "System.Int16" || declared == "System.Int64")
        return TrackerCompareNumbers(m_Operator, TrackerNumber(x, declared), TrackerParse(text), m_Value2);
    if (declared == TrackerTexts::kEnumMarker)
    {
        // Enum values are compared by their formatted text without regard to case, so a member
        // Easy matches "easy".
        const bool same = TrackerLower(VelmirStringToUTF8(TrackerText(x))) == TrackerLower(valueText);
        return m_Operator == 0 ? same : m_Operator == 1 ? !same : false;
    }
    // For the remaining declared types the text is compared as it is, with no conversion to the
    // declared type.
    const bool equal = ObjectEquals(x, text);
    return m_Operator == 0 ? equal : m_Operator == 1 ? !equal : false;
}

void TrackerTrigger::Construct()
{
    m_EditorFlag = true;
    m_Rules = NewTrackerList(GetKorvaAnalyticsModuleClasses().trackerRule);
    // Both delays are in seconds; TrackerTimer::MoveNext passes them to WaitForSeconds.
    m_InitialDelay = 5.0f;
    m_RepeatDelay = 5.0f;
}

// Decides whether the event may go out and, when it passes, uses up one repetition. The count
// rises before the payload is sent, so a send that raises or is refused has still consumed it.
bool TrackerTrigger::Test(GameObject* gameObject)
{
    // Without rules the trigger passes at once, before the limit is looked at and without touching
    // the count.
    if (!m_ApplyRules)
        return true;
    // A limit below 1 means no limit. With a limit of 3, passing tests raise the count from 0 to 3
    // and the fourth is refused before a rule is evaluated.
    if (m_RepetitionLimit >= 1 && m_RepetitionCount >= m_RepetitionLimit)
        return false;
    const int32_t count = TrackerListCount(m_Rules);
    int32_t passed = 0;
    // Every rule is tested even when the outcome is already settled, so each one that cannot be
    // evaluated gets its own warning. Such a rule counts as not passed.
    for (int32_t i = 0; i < count; ++i)
    {
        bool error = false;
        VelmirString* message = nullptr;
        if (NullCheck(TrackerListItem<TrackerRule>(m_Rules, i))->Test(error, message))
            ++passed;
        else if (error)
        {
            // Stays null when there is no usable game object; the warning is then logged without
            // the object's name.
            VelmirObject* where = nullptr;
            if (Object::op_Implicit(gameObject))
                where = VelmirStringNew(
                    (std::string(TrackerTexts::kOnObject) + VelmirStringToUTF8(gameObject->get_name()) + ")").c_str());
            VelmirArray* arguments = VelmirArrayNew(VelmirGetCorlibClass(kVelmirCorlibObject), 3);
            // Rules are numbered from 1 in the warning.
            const int32_t number = i + 1;
            *static_cast<VelmirObject**>(VelmirArrayAddressAt(arguments, sizeof(void*), 0)) =
                VelmirValueBox(VelmirGetCorlibClass(kVelmirCorlibInt32), &number);
            *static_cast<VelmirObject**>(VelmirArrayAddressAt(arguments, sizeof(void*), 1)) = message;
            *static_cast<VelmirObject**>(VelmirArrayAddressAt(arguments, sizeof(void*), 2)) = where;
            DebugLog::LogWarningFormat(VelmirStringNew(TrackerTexts::kRuleWarningFormat), arguments);
        }
    }
    bool pass = false;
    // 0 asks for all rules, 1 for at least one and 2 for none. An empty list gives passed = count
    // = 0, so 0 and 2 pass and 1 fails.
    switch (m_Combination)
    {
    case 0:
        pass = passed == count;
        break;
    case 1:
        pass = passed > 0;
        break;
    case 2:
        pass = passed == 0;
        break;
    default:
        pass = false;
        break;
    }
    if (pass && m_RepetitionLimit >= 1)
        ++m_RepetitionCount;
    return pass;
}

void EventPayload::Construct()
{
    m_EditorFlag = true;
    m_Parameters = NewTrackerList(GetKorvaAnalyticsModuleClasses().eventParameter);
    // The empty name makes Send raise until a name has been set.
    m_Name = VelmirStringNew("");
}

// Fails on a parameter that has a valid value but no name to send it under. An unnamed parameter
// without a valid value is accepted, since GetParameters leaves it out.
bool EventPayload::IsCustomDataValid()
{
    for (int32_t i = 0; i < TrackerListCount(m_Parameters); ++i)
    {
        EventParameter* parameter = TrackerListItem<EventParameter>(m_Parameters, i);
        if (parameter == nullptr)
            continue;
        const bool unnamed = parameter->m_Name == nullptr || VelmirStringGetLength(parameter->m_Name) == 0;
        if (unnamed && parameter->m_Value != nullptr && parameter->m_Value->IsValid())
            return false;
    }
    return true;
}

// Looks only at parameters whose requirement is 1. Each ungrouped one must be valid, while a named
// group needs just one valid member: in a group of two, one empty parameter is fine if the other
// has a value.
bool EventPayload::IsRequiredDataValid()
{
    std::map<std::string, bool> groups; // group -> some parameter valid (ungrouped: all valid)
    bool ungroupedValid = true;
    for (int32_t i = 0; i < TrackerListCount(m_Parameters); ++i)
    {
        EventParameter* parameter = TrackerListItem<EventParameter>(m_Parameters, i);
        if (parameter == nullptr || parameter->m_Requirement != 1)
            continue;
        const bool valid = parameter->m_Value != nullptr && parameter->m_Value->IsValid();
        const std::string group = parameter->m_Group != nullptr ? VelmirStringToUTF8(parameter->m_Group) : std::string();
        if (group.empty() || group == TrackerTexts::kUngrouped)
            ungroupedValid = ungroupedValid && valid;
        else
            groups[group] = groups[group] || valid;
    }
    if (!ungroupedValid)
        return false;
    for (const auto& [group, valid] : groups)
        if (!valid)
            return false;
    return true;
}

// Refills the shared dictionary with the valid parameters, each as trimmed text, so numbers and
// booleans leave here as strings too. Validity and text are read separately, which means a tracked
// getter can run several times for one send.
VelmirDictionary* EventPayload::GetParameters()
{
    if (s_Parameters == nullptr)
        s_Parameters = NewTrackerDictionary();
    VelmirClass* klass = VelmirObjectGetClass(s_Parameters);
    TrackerInvoke(TrackerMethodNamed(klass, "Clear", 0), s_Parameters, nullptr);
    for (int32_t i = 0; i < TrackerListCount(m_Parameters); ++i)
    {
        EventParameter* parameter = TrackerListItem<EventParameter>(m_Parameters, i);
        if (parameter == nullptr || parameter->m_Value == nullptr || !parameter->m_Value->IsValid())
            continue;
        void* arguments[] = {parameter->m_Name, parameter->m_Value->GetValueText()};
        // Dictionary.Add raises on a null key and on a key already present, so two valid
        // parameters with the same name make the send fail. Send runs IsCustomDataValid first,
        // which keeps unnamed ones from getting this far.
        TrackerInvoke(TrackerMethodNamed(klass, "Add", 2), s_Parameters, arguments);
    }
    return s_Parameters;
}

// The checks run before GetParameters, so a refused payload leaves the shared dictionary
// untouched. Each failed check raises InvalidOperationException; the result of the send itself is
// returned, after StandardAnalyticsEvents::Custom has logged any failure.
AnalyticsSendResult EventPayload::Send()
{
    if (m_Name == nullptr || VelmirStringGetLength(m_Name) == 0)
        VelmirBaseRaise(VelmirGetBaseClasses().invalidOperationException, TrackerTexts::kNoEventName);
    if (!IsCustomDataValid())
        VelmirBaseRaise(VelmirGetBaseClasses().invalidOperationException, TrackerTexts::kInvalidCustomData);
    if (!IsRequiredDataValid())
        VelmirBaseRaise(VelmirGetBaseClasses().invalidOperationException, TrackerTexts::kMissingRequiredData);
    return StandardAnalyticsEvents::Custom(VelmirStringNew(TrackerTrim(VelmirStringToUTF8(m_Name)).c_str()), GetParameters());
}

void AnalyticsEventTracker::Construct()
{
    const KorvaAnalyticsModuleClasses& a = GetKorvaAnalyticsModuleClasses();
    m_Trigger = static_cast<TrackerTrigger*>(VelmirObjectNew(a.trackerTrigger));
    m_Trigger->Construct();
    m_EventPayload = static_cast<EventPayload*>(VelmirObjectNew(a.eventPayload));
    m_EventPayload->Construct();
}

void AnalyticsEventTracker::TriggerEvent()
{
    if (NullCheck(m_Trigger)->Test(get_gameObject()))
        NullCheck(m_EventPayload)->Send();
}

void AnalyticsEventTracker::Start()
{
    // Kind 0 triggers answer to lifecycle messages and kind 2 triggers to the timer, so at most
    // one of these two steps has an effect.
    OnLifecycle(2);
    if (m_Trigger != nullptr && m_Trigger->m_Kind == 2)
        StartCoroutine(TimedTrigger());
}

// Only the tracker is filled in; MoveNext takes the timer's m_State of 0 to mean that it has not
// run yet.
TrackerTimer* AnalyticsEventTracker::TimedTrigger()
{
    TrackerTimer* timer = static_cast<TrackerTimer*>(VelmirObjectNew(GetKorvaAnalyticsModuleClasses().trackerTimer));
    timer->m_Tracker = this;
    return timer;
}

// One step of the timed coroutine: true means wait on m_Current and call again. With both delays
// at 5, the first call only waits, the second triggers after about 5 seconds and the third after
// about 10. The trigger is fetched anew at each step, so a changed repeat delay applies from the
// next wait.
bool TrackerTimer::MoveNext()
{
    TrackerTrigger* trigger = NullCheck(NullCheck(m_Tracker)->m_Trigger);
    auto wait = [](float seconds) -> VelmirObject*
    {
        if (seconds <= 0.0f)
            return nullptr; // one frame
        WaitForSeconds* waiting = static_cast<WaitForSeconds*>(VelmirObjectNew(GetCoreModuleClasses().waitForSeconds));
        waiting->Construct(seconds);
        return waiting;
    };
    if (m_State == 0)
    {
        m_State = 1;
        // With no initial delay the first call falls through and triggers at once.
        if (trigger->m_InitialDelay > 0.0f)
        {
            m_Current = wait(trigger->m_InitialDelay);
            return true;
        }
    }
    m_Tracker->TriggerEvent();
    if (trigger->m_RepetitionLimit != 0 && trigger->m_RepetitionCount > trigger->m_RepetitionLimit)
        return false;
    m_Current = wait(trigger->m_RepeatDelay);
    return true;
}

// Sends only when the message number equals the configured lifecycle event; Start reports itself
// as 2.
void AnalyticsEventTracker::OnLifecycle(int32_t message)
{
    if (m_Trigger != nullptr && m_Trigger->m_Kind == 0 && m_Trigger->m_LifecycleEvent == message)
        TriggerEvent();
}
// --- The older tracker ---------------------------------------------------------------------------------------------

VelmirObject* TrackedField::GetValue()
{
    // A fixed value wins over the path and needs no target.
    if (m_UseFixedValue)
        return m_FixedValue;
    if (m_Path == nullptr)
        return nullptr;
    // A part that names no member gives null here, but a null target or a null along the way still
    // raises.
    return ReadTrackedPath(m_Target, VelmirStringToUTF8(m_Path), false);
}

void AnalyticsTracker::Construct()
{
    m_Parameters = NewTrackerDictionary();
    m_Fields = NewTrackerList(GetKorvaAnalyticsModuleClasses().trackedField);
}

void AnalyticsTracker::TriggerEvent()
{
    BuildParameters();
    SendEvent();
}

// Sends whatever the last BuildParameters left in the dictionary, so calling it alone repeats the
// earlier values. It goes to AnalyticsApi directly, without the payload checks or the logging of
// StandardAnalyticsEvents.
AnalyticsSendResult AnalyticsTracker::SendEvent()
{
    return AnalyticsApi::CustomEvent(m_EventName, m_Parameters);
}

void AnalyticsTracker::BuildParameters()
{
    // An order-dependent hash over the fields' own hash codes, used to notice that the field list
    // changed. An empty list gives 17, and one field with hash 5 gives 17 * 23 + 5 = 396. The
    // arithmetic is unsigned so that overflow wraps instead of being undefined.
    int32_t hash = 17;
    for (int32_t i = 0; i < TrackerListCount(m_Fields); ++i)
    {
        VelmirObject* field = TrackerListItem<VelmirObject>(m_Fields, i);
        VelmirObject* own = InvokeObjectVirtual(NullCheck(field), "GetHashCode", 0, nullptr);
        hash = static_cast<int32_t>(static_cast<uint32_t>(hash) * 23u +
                                    static_cast<uint32_t>(*static_cast<int32_t*>(VelmirObjectUnbox(own))));
    }
    VelmirClass* klass = VelmirObjectGetClass(NullCheck(m_Parameters));
    // A changed field list empties the dictionary, so names that are no longer tracked are not
    // sent again; otherwise the entries are overwritten in place.
    if (hash != m_PreviousFieldsHash)
        TrackerInvoke(TrackerMethodNamed(klass, "Clear", 0), m_Parameters, nullptr);
    m_PreviousFieldsHash = hash;
    for (int32_t i = 0; i < TrackerListCount(m_Fields); ++i)
    {
        TrackedField* field = TrackerListItem<TrackedField>(m_Fields, i);
        if (!Object::op_Implicit(field->m_Target) && !field->m_UseFixedValue)
            continue;
        // set_Item replaces an existing entry, where Add would raise on the second build. A field
        // whose value is null raises the null-reference error before anything is stored for it.
        void* arguments[] = {field->m_Name, TrackerText(NullCheck(field->GetValue()))};
        TrackerInvoke(TrackerMethodNamed(klass, "set_Item", 2), m_Parameters, arguments);
    }
}

void AnalyticsTracker::OnLifecycle(int32_t message)
{
    // Here m_Trigger is the lifecycle message number itself, not a trigger object, so neither
    // rules nor a repetition limit apply.
    if (m_Trigger == message)
        TriggerEvent();
}
} // namespace KorvaEngine::Analytics
