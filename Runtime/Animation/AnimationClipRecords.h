// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The records an animation clip stores: curves by path (rotation, Vector3, float, object reference) and events,
// with their transfers. Streams put each curve before its path; memory keeps the path first. A new curve record
// has no keys, wrap modes Clamp and rotation order 4. Plain values; the clip that holds them owns them.
#pragma once

#include <cstdint>

#include "Runtime/BaseClasses/AnimationBinding.h"
#include "Runtime/BaseClasses/DeclaredPPtr.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Serialize/Transfer/SerializeEngineTypes.h"
#include "Runtime/Serialize/Transfer/SerializeMath.h"
#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/Utilities/BasicString.h"

class ScriptAsset;
inline constexpr char kAnimationScriptReferenceName[] = "PPtr<ScriptAsset>";
using AnimationScriptPPtr = DeclaredPPtr<ScriptAsset, kAnimationScriptReferenceName>;

// A curve of one transform property by path; streamed as "curve", then "path".
template <typename Curve, const char* kTypeName> struct TransformCurveRecord
{
    core::string path;
    Curve curve{kMemAnimation};

    static const char* GetTypeString() { return kTypeName; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(curve, "curve");
        transfer.Transfer(path, "path");
    }
};
inline constexpr char kQuaternionCurveTypeName[] = "QuaternionCurve";
inline constexpr char kVector3CurveTypeName[] = "Vector3Curve";
using QuaternionCurve = TransformCurveRecord<AnimationCurveQuat, kQuaternionCurveTypeName>;
using Vector3Curve = TransformCurveRecord<AnimationCurveVec3, kVector3CurveTypeName>;

// The stream form of a property curve (float or object reference): keys, attribute, path, class, script.
template <class Record, class TransferFunction> void TransferPropertyCurve(Record& record, TransferFunction& transfer)
{
    transfer.Transfer(record.curve, "curve");
    transfer.Transfer(record.attribute, "attribute");
    transfer.Transfer(record.path, "path");
    transfer.Transfer(record.type, "classID");
    transfer.Transfer(record.script, "script");
}

struct FloatCurve
{
    core::string path;
    core::string attribute;
    const Type* type = nullptr; // the animated class
    AnimationScriptPPtr script; // the script whose field is animated, or none
    AnimationCurve curve{kMemAnimation};

    static const char* GetTypeString() { return "FloatCurve"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer) { TransferPropertyCurve(*this, transfer); }
};

struct PPtrKeyframe
{
    float time = 0.0f;
    PPtr<Object> value;

    static const char* GetTypeString() { return "PPtrKeyframe"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(time, "time");
        transfer.Transfer(value, "value");
    }
};

struct PPtrCurve
{
    core::string path;
    core::string attribute;
    const Type* type = nullptr;
    AnimationScriptPPtr script;
    dynamic_array<PPtrKeyframe> curve{kMemDynamicArray};

    static const char* GetTypeString() { return "PPtrCurve"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer) { TransferPropertyCurve(*this, transfer); }
};

// One event on a clip's time line: the script function to call and its one parameter.
struct AnimationEvent
{
    float time = 0.0f;
    core::string functionName;
    core::string data;
    PPtr<Object> objectReferenceParameter;
    float floatParameter = 0.0f;
    int32_t intParameter = 0;
    int32_t messageOptions = 0;

    static const char* GetTypeString() { return "AnimationEvent"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(time, "time");
        transfer.Transfer(functionName, "functionName");
        transfer.Transfer(data, "data");
        transfer.Transfer(objectReferenceParameter, "objectReferenceParameter");
        transfer.Transfer(floatParameter, "floatParameter");
        transfer.Transfer(intParameter, "intParameter");
        transfer.Transfer(messageOptions, "messageOptions");
    }
};

// What each curve of a clip's muscle clip drives, and the objects its object-reference curves switch between.
struct AnimationClipBindingConstant
{
    dynamic_array<GenericBinding> genericBindings{kMemDynamicArray};
    dynamic_array<PPtr<Object>> pptrCurveMapping{kMemDynamicArray};

    static const char* GetTypeString() { return "AnimationClipBindingConstant"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(genericBindings, "genericBindings");
        transfer.Align();
        transfer.Transfer(pptrCurveMapping, "pptrCurveMapping");
        transfer.Align();
    }
};

/// The persistent ID of the class a version-1 binding names; an unknown ID gets the registry's placeholder type
/// (and so keeps its value); -1 stays -1.
int32_t GenericBindingTypeIDFromClassID(int32_t classID);

// A binding takes 28 bytes in streams: path, attribute, the script reference (4 + 8), the class, two flags and
// two bytes of padding. Version 1 stored a "classID" in place of "typeID"; an ID no class has still reads as
// itself (through the registry's placeholder for it).
template <> struct SerializeTraits<GenericBinding>
{
    static constexpr bool kIsBasicType = false;
    static const char* GetTypeString() { return "GenericBinding"; }
    template <class TransferFunction> static void Transfer(GenericBinding& data, TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(data.path, "path");
        transfer.Transfer(data.attribute, "attribute");
        PPtr<Object> script(data.script);
        transfer.Transfer(script, "script");
        data.script = script.GetInstanceID();
        bool storedClassID = false;
        if constexpr (TransferFunction::IsReadingTypeTree())
        {
            if (transfer.IsVersionAtMost(1))
            {
                storedClassID = true;
                int32_t classID = -1;
                transfer.Transfer(classID, "classID");
                data.typeID = GenericBindingTypeIDFromClassID(classID);
            }
        }
        if (!storedClassID)
            transfer.Transfer(data.typeID, "typeID");
        transfer.Transfer(data.customType, "customType");
        transfer.Transfer(data.isPPtrCurve, "isPPtrCurve");
        transfer.Align();
    }
};

// Keys and curves of Vector3 and quaternion values, stored like the float curve (same type names).
template <typename T> struct AnimationKeyframeSerializeTraits
{
    static constexpr bool kIsBasicType = false;
    static const char* GetTypeString()
    {
        static const char* const name = CommonTypeName("Keyframe");
        return name;
    }
    template <class TransferFunction> static void Transfer(KeyframeTpl<T>& data, TransferFunction& transfer)
    {
        transfer.SetVersion(3);
        transfer.Transfer(data.time, "time");
        transfer.Transfer(data.value, "value");
        transfer.Transfer(data.inSlope, "inSlope");
        transfer.Transfer(data.outSlope, "outSlope");
        transfer.Transfer(data.weightedMode, "weightedMode");
        transfer.Transfer(data.inWeight, "inWeight");
        transfer.Transfer(data.outWeight, "outWeight");
    }
};

template <typename T> struct AnimationCurveSerializeTraits
{
    static constexpr bool kIsBasicType = false;
    static const char* GetTypeString()
    {
        static const char* const name = CommonTypeName("AnimationCurve");
        return name;
    }
    template <class TransferFunction> static void Transfer(AnimationCurveTpl<T>& data, TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(data.m_Curve, "m_Curve", kHiddenMetaFlag);
        transfer.Transfer(data.m_PreInfinity, "m_PreInfinity", kHiddenMetaFlag);
        transfer.Transfer(data.m_PostInfinity, "m_PostInfinity", kHiddenMetaFlag);
        transfer.Transfer(data.m_RotationOrder, "m_RotationOrder", kHiddenMetaFlag);
        if constexpr (TransferFunction::IsReading())
            data.InvalidateCache();
    }
};

template <> struct SerializeTraits<KeyframeTpl<Vector3f>> : AnimationKeyframeSerializeTraits<Vector3f>
{
};
template <> struct SerializeTraits<KeyframeTpl<Quaternionf>> : AnimationKeyframeSerializeTraits<Quaternionf>
{
};
template <> struct SerializeTraits<AnimationCurveVec3> : AnimationCurveSerializeTraits<Vector3f>
{
};
template <> struct SerializeTraits<AnimationCurveQuat> : AnimationCurveSerializeTraits<Quaternionf>
{
};
