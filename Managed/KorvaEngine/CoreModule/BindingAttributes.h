// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The binding metadata attributes (namespace KorvaEngine.Bindings): which native header declares a function,
// under which native name a member is implemented, how a static member is reached. They have no behaviour at
// run time: reflection constructs them from the binding metadata, so they only store and check their
// arguments. A null name raises ArgumentNullException and an empty one ArgumentException, both naming the
// parameter. Also here: BindingsFormat.Format, the base library's composite formatting for the core module's
// own texts. Any attached thread.
#pragma once

#include <cstdint>

#include "Platform/Velmir/VelmirObject.h"

struct VelmirArray;
struct VelmirString;

namespace KorvaEngine::Bindings
{
// The fixed texts of the attributes.
struct BindingTexts
{
    static constexpr const char kEmptyArgument[] = "The value must not be empty.";
    // Put before a BindingClassAttribute's name to form its qualified native name.
    static constexpr const char kQualifiedNamePrefix[] = "::Korva::";
};

struct BindingHeaderAttribute : VelmirObject
{
    VelmirString* header;
    void Construct(VelmirString* headerName);
};

struct BindingMethodAttribute : VelmirObject
{
    VelmirString* name;
    bool threadSafe;
    bool freeFunction;
    bool throws;
    bool explicitThis;

    void Construct() {}
    void Construct(VelmirString* methodName);
    void Construct(VelmirString* methodName, bool isFreeFunction);
    void Construct(VelmirString* methodName, bool isFreeFunction, bool isThreadSafe);
    void set_name(VelmirString* value) { name = value; }
    void set_threadSafe(bool value) { threadSafe = value; }
    void set_freeFunction(bool value) { freeFunction = value; }
    void set_throws(bool value) { throws = value; }
    void set_explicitThis(bool value) { explicitThis = value; }
};

struct BindingFreeFunctionAttribute : BindingMethodAttribute
{
    void ConstructFree() { freeFunction = true; }
    void ConstructFree(VelmirString* methodName);
    void ConstructFree(VelmirString* methodName, bool isThreadSafe);
};

struct BindingPropertyAttribute : BindingMethodAttribute
{
    int32_t targetKind;
    void ConstructProperty(VelmirString* propertyName) { BindingMethodAttribute::Construct(propertyName); }
    void ConstructProperty(VelmirString* propertyName, bool isFreeFunction, int32_t kind);
    void set_targetKind(int32_t value) { targetKind = value; }
};

struct BindingNameAttribute : VelmirObject
{
    VelmirString* name;
    void Construct(VelmirString* nativeName);
};

struct BindingConditionalAttribute : VelmirObject
{
    VelmirString* condition;
    bool enabled;
    void Construct(VelmirString* conditionText);
    void set_condition(VelmirString* value) { condition = value; }
    void set_enabled(bool value) { enabled = value; }
};

struct BindingTypeAttribute : VelmirObject
{
    VelmirString* header;
    int32_t kind;
    void Construct() { kind = 0; }
    void Construct(int32_t typeKind) { kind = typeKind; }
    void Construct(VelmirString* headerName);
    void set_header(VelmirString* value) { header = value; }
    void set_kind(int32_t value) { kind = value; }
};

struct BindingClassAttribute : VelmirObject
{
    VelmirString* name;
    VelmirString* qualifiedName;
    void Construct(VelmirString* className);
};

struct BindingStaticAccessorAttribute : VelmirObject
{
    VelmirString* name;
    int32_t kind;
    void Construct(VelmirString* accessorName, int32_t accessorKind)
    {
        name = accessorName;
        kind = accessorKind;
    }
    void set_name(VelmirString* value) { name = value; }
    void set_kind(int32_t value) { kind = value; }
};

struct BindingMarshalAttribute : VelmirObject
{
    VelmirString* name;
    int32_t kind;
    void Construct(int32_t marshalKind, VelmirString* typeName)
    {
        kind = marshalKind;
        name = typeName;
    }
};

struct BindingAssetAttribute : VelmirObject
{
    VelmirString* name;
    VelmirObject* argument;
    void Construct(VelmirString* assetName, VelmirObject* assetArgument)
    {
        name = assetName;
        argument = assetArgument;
    }
};

struct BindingPairAttribute : VelmirObject
{
    VelmirString* first;
    VelmirString* second;
    void Construct(VelmirString* firstName, VelmirString* secondName)
    {
        first = firstName;
        second = secondName;
    }
};

struct BindingUsageAttribute : VelmirObject
{
    bool required;
    bool exposed;
    void Construct() {}
    void set_required(bool value) { required = value; }
    void set_exposed(bool value) { exposed = value; }
};

// Markers: the binding generator reads that a member carries them; each stores at most one flag.
// The native side hands the caller a result it owns.
struct BindingOwnedResultAttribute : VelmirObject
{
    bool owned;
    void Construct() { owned = true; }
    void set_owned(bool value) { owned = value; }
};

// How many wrapper levels the generated call passes through before the native function; 1 unless set.
struct BindingCallLevelAttribute : VelmirObject
{
    int32_t level;
    void Construct() { level = 1; }
    void set_level(int32_t value) { level = value; }
};

// The generator leaves the member out of the native tables.
struct BindingOmitAttribute : VelmirObject
{
    void Construct() {}
};

// A remark for readers of the metadata; the text is not kept.
struct BindingRemarkAttribute : VelmirObject
{
    void Construct(VelmirString*) {}
};

struct BindingsFormat
{
    /// String.Format(format, arguments).
    static VelmirString* Format(VelmirString* format, VelmirArray* arguments);
};
} // namespace KorvaEngine::Bindings
