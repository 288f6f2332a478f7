// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The event tracker component of "KorvaEngine.KorvaAnalyticsModule.dll": AnalyticsEventTracker sends a named
// analytics event with parameters on one of its lifecycle messages or on an explicit call, once its trigger's rules
// pass. The rules compare members of scene objects (read by name through the runtime's metadata, fields first,
// then properties) with configured values; the payload refuses to send with a missing name, a parameter without a
// name or missing required data. Sending goes through StandardAnalyticsEvents.Custom. Lists are List<T> fields.
// Main thread (script messages).
#pragma once

#include <cstdint>

#include "Managed/KorvaEngine/CoreModule/Object.h"
#include "Managed/KorvaEngine/CoreModule/ScriptBehaviour.h"
#include "Managed/KorvaEngine/KorvaAnalyticsModule/Analytics.h"
#include "Platform/Velmir/VelmirObject.h"

struct VelmirArray;
struct VelmirDictionary;
struct VelmirList;
struct VelmirString;

namespace KorvaEngine
{
struct GameObject;

namespace Analytics
{
// The texts the trackers choose.
struct TrackerTexts
{
    static constexpr const char kRuleWarningFormat[] = "Analytics event tracker rule {0} was not tested: {1}{2}";
    static constexpr const char kOnObject[] = " (on ";
    static constexpr const char kTargetMissing[] = "the tracked property or its value is missing";
    static constexpr const char kValueMissing[] = "the value to compare with is missing";
    static constexpr const char kNoEventName[] = "The analytics event has no name.";
    static constexpr const char kInvalidCustomData[] = "An analytics event parameter has a value but no name.";
    static constexpr const char kMissingRequiredData[] = "An analytics event lacks a required parameter.";
    // The declared type name of a value compared as an enumeration.
    static constexpr const char kEnumMarker[] = "enum";
    // The group key of the required parameters without a group.
    static constexpr const char kUngrouped[] = "<none>";
};

struct TrackedProperty : VelmirObject
{
    Object* m_Target;
    VelmirString* m_Path; // member names joined by "."
    VelmirArray* m_Types; // accepted type names

    /// Null for a missing target or path; else the member path's value, boxed for values. A part that names
    /// neither a field nor a property raises NullReferenceException.
    VelmirObject* GetValue();
};

struct ValueSource : VelmirObject
{
    int32_t m_Kind; // 1 fixed text, 2 tracked property
    VelmirString* m_DeclaredType;
    VelmirString* m_FixedValue;
    TrackedProperty* m_Property;

    /// The value as text with surrounding white space removed; null when there is none.
    VelmirString* GetValueText();
    bool IsValid();
};

struct TrackerRule : VelmirObject
{
    TrackedProperty* m_Target;
    int32_t m_Operator; // 0 ==, 1 !=, 2 >, 3 >=, 4 <, 5 <=, 6 strictly between, 7 between
    ValueSource* m_Value;
    ValueSource* m_Value2;

    bool Test();
    /// The test with its failure flag and message.
    bool Test(bool& error, VelmirString*& message);
};

struct TrackerTrigger : VelmirObject
{
    bool m_EditorFlag;
    int32_t m_Kind;           // 0 lifecycle, 2 timer
    int32_t m_LifecycleEvent; // 1 Awake .. 7 OnDestroy
    bool m_ApplyRules;
    VelmirList* m_Rules;   // List<TrackerRule>
    int32_t m_Combination; // 0 all, 1 any, 2 none
    float m_InitialDelay;
    float m_RepeatDelay;
    int32_t m_RepetitionLimit;
    int32_t m_RepetitionCount;

    void Construct();
    bool Test(GameObject* gameObject);
};

struct EventParameter : VelmirObject
{
    int32_t m_Requirement; // 1 required
    VelmirString* m_Group;
    VelmirString* m_Unread;
    VelmirString* m_Name;
    ValueSource* m_Value;
};

struct EventPayload : VelmirObject
{
    bool m_EditorFlag;
    VelmirString* m_DefaultText;
    VelmirList* m_Parameters; // List<EventParameter>
    VelmirString* m_Name;

    static VelmirDictionary* s_Parameters; // reused by every send

    void Construct();
    AnalyticsSendResult Send();
    VelmirDictionary* GetParameters();
    bool IsCustomDataValid();
    bool IsRequiredDataValid();
};

struct AnalyticsEventTracker;

// The timer of a tracker whose trigger kind is 2: waits the initial delay, then attempts after every repeat
// delay (one frame when it is 0 or less) until the repetition count passes a set limit. An IEnumerator for the
// behaviour's coroutine runner.
struct TrackerTimer : VelmirObject
{
    AnalyticsEventTracker* m_Tracker;
    VelmirObject* m_Current; // the wait to yield (WaitForSeconds or null for one frame)
    int32_t m_State;         // 0 before the first step

    bool MoveNext();
    VelmirObject* get_Current() { return m_Current; }
    void Reset() { m_State = 0; }
};

struct AnalyticsEventTracker : ScriptBehaviour
{
    TrackerTrigger* m_Trigger;
    EventPayload* m_EventPayload;

    void Construct();
    /// Attempts at once, whatever the trigger's kind: the trigger's test, then the payload's send.
    void TriggerEvent();
    void Awake() { OnLifecycle(1); }
    /// The "Start" message, then the timer when the trigger's kind is 2.
    void Start();
    void OnEnable() { OnLifecycle(3); }
    void OnDisable() { OnLifecycle(4); }
    void OnApplicationPause(bool paused) { OnLifecycle(paused ? 5 : 6); }
    /// The timer coroutine's enumerator.
    TrackerTimer* TimedTrigger();
    void OnDestroy() { OnLifecycle(7); }

private:
    void OnLifecycle(int32_t message);
};
// The older tracker: sends a named event with the current values of configured object members.
struct TrackedField : VelmirObject
{
    VelmirString* m_Name;
    Object* m_Target;
    VelmirString* m_Path;
    VelmirString* m_Unread;
    bool m_UseFixedValue;
    VelmirObject* m_FixedValue;

    /// The fixed value, or the member path's value on the target (null when a part names no member).
    VelmirObject* GetValue();
};

struct AnalyticsTracker : ScriptBehaviour
{
    VelmirString* m_EventName;
    VelmirDictionary* m_Parameters; // not serialized; kept across sends until the field list changes
    int32_t m_PreviousFieldsHash;
    VelmirList* m_Fields; // List<TrackedField>
    int32_t m_Trigger;    // 0 explicit call only, 1..6 Awake, Start, OnEnable, OnDisable, OnApplicationPause, OnDestroy

    void Construct();
    void TriggerEvent();
    AnalyticsSendResult SendEvent();
    void BuildParameters();
    void Awake() { OnLifecycle(1); }
    void Start() { OnLifecycle(2); }
    void OnEnable() { OnLifecycle(3); }
    void OnDisable() { OnLifecycle(4); }
    void OnApplicationPause(bool) { OnLifecycle(5); }
    void OnDestroy() { OnLifecycle(6); }

private:
    void OnLifecycle(int32_t message);
};
} // namespace Analytics
} // namespace KorvaEngine
