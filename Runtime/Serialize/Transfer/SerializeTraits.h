// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// How a value of each C++ type is transferred and what type name it carries in type trees.
//
// A class with serialized fields declares
//     static const char* GetTypeString();                       // its type name, e.g. "Vector3f"
//     template <class TransferFunction> void Transfer(TransferFunction& transfer);
// and its Transfer function names its fields in declaration order:
//     transfer.Transfer(m_Speed, "m_Speed");
//     transfer.Transfer(m_Enabled, "m_Enabled", kBoolByteMetaFlag);
//     transfer.Align();
// Types that cannot carry members (basic types, engine containers, value types of the math library) get a
// SerializeTraits specialisation instead. Every transfer kind reaches a value's fields only through
// SerializeTraits<T>::Transfer, so one description serves all kinds.
#pragma once

#include <cstdint>
#include <map>
#include <type_traits>
#include <utility>
#include <vector>

#include "Runtime/Serialize/Transfer/TransferFlags.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/DynamicArray.h"

/// The pointer inside the common-strings block whose text equals `text`, else `text` itself. Built-in type
/// names are handed out this way so that two of them compare equal exactly when they are the same pointer.
/// Needs no initialisation; any thread.
const char* CommonTypeName(const char* text);

/// Compound types: the type's own static GetTypeString and member Transfer.
template <class T> struct SerializeTraits
{
    static constexpr bool kIsBasicType = false;
    static const char* GetTypeString() { return T::GetTypeString(); }
    template <class TransferFunction> static void Transfer(T& data, TransferFunction& transfer) { data.Transfer(transfer); }
};

// Basic types: each kind reads, writes or describes them itself through TransferBasicData.
#define KORVA_BASIC_SERIALIZE_TRAITS(CppType, TypeName)                                                                          \
    template <> struct SerializeTraits<CppType>                                                                                  \
    {                                                                                                                            \
        static constexpr bool kIsBasicType = true;                                                                               \
        static const char* GetTypeString()                                                                                       \
        {                                                                                                                        \
            static const char* const name = CommonTypeName(TypeName);                                                            \
            return name;                                                                                                         \
        }                                                                                                                        \
        template <class TransferFunction> static void Transfer(CppType& data, TransferFunction& transfer)                        \
        {                                                                                                                        \
            transfer.TransferBasicData(data);                                                                                    \
        }                                                                                                                        \
    };

KORVA_BASIC_SERIALIZE_TRAITS(bool, "bool")
KORVA_BASIC_SERIALIZE_TRAITS(char, "char")
KORVA_BASIC_SERIALIZE_TRAITS(int8_t, "SInt8")
KORVA_BASIC_SERIALIZE_TRAITS(uint8_t, "UInt8")
KORVA_BASIC_SERIALIZE_TRAITS(int16_t, "SInt16")
KORVA_BASIC_SERIALIZE_TRAITS(uint16_t, "UInt16")
KORVA_BASIC_SERIALIZE_TRAITS(int32_t, "int")
KORVA_BASIC_SERIALIZE_TRAITS(uint32_t, "unsigned int")
KORVA_BASIC_SERIALIZE_TRAITS(float, "float")
KORVA_BASIC_SERIALIZE_TRAITS(int64_t, "SInt64")
KORVA_BASIC_SERIALIZE_TRAITS(uint64_t, "UInt64")
KORVA_BASIC_SERIALIZE_TRAITS(double, "double")
#undef KORVA_BASIC_SERIALIZE_TRAITS

/// Types whose binary stored form is exactly their bytes in memory: trivially copyable, fields of 4-byte basic types
/// (or of such types) in transfer order, no padding and no Align in their transfer. The binary reader copies them
/// in one piece instead of field by field. A type opts in with a member `static constexpr bool kStoredAsInMemory =
/// true;` or by specialising StoredAsInMemory; the guided and writing kinds still go field by field.
template <class T, class = void> struct StoredAsInMemory : std::false_type
{
};
template <class T>
struct StoredAsInMemory<T, std::void_t<decltype(T::kStoredAsInMemory)>> : std::bool_constant<T::kStoredAsInMemory>
{
};
template <class T> inline constexpr bool kIsStoredAsInMemory = StoredAsInMemory<T>::value;

/// The stored width of a basic type in bytes (the widths of the type-name table).
template <class T> constexpr int BasicTypeByteSize()
{
    static_assert(SerializeTraits<T>::kIsBasicType);
    return static_cast<int>(sizeof(T));
}

// Sequences: an "Array" node ("size", then "data" described once) inside the member's node, then Align.
template <class Container, TransferMetaFlags kArrayMetaFlags> struct SequenceSerializeTraits
{
    static constexpr bool kIsBasicType = false;
    template <class TransferFunction> static void Transfer(Container& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(data, kArrayMetaFlags);
        transfer.Align();
    }
};

template <> struct SerializeTraits<core::string> : SequenceSerializeTraits<core::string, kHiddenMetaFlag>
{
    static const char* GetTypeString()
    {
        static const char* const name = CommonTypeName("string");
        return name;
    }
};

template <class T, size_t Align>
struct SerializeTraits<dynamic_array<T, Align>> : SequenceSerializeTraits<dynamic_array<T, Align>, kNoMetaFlags>
{
    static const char* GetTypeString()
    {
        static const char* const name = CommonTypeName("vector");
        return name;
    }
};

template <class T> struct SerializeTraits<std::vector<T>> : SequenceSerializeTraits<std::vector<T>, kNoMetaFlags>
{
    static const char* GetTypeString()
    {
        static const char* const name = CommonTypeName("vector");
        return name;
    }
};

// Maps: an array of "pair" elements; readers clear the map and insert each pair as it is read.
template <class Key, class Value, class Compare> struct SerializeTraits<std::map<Key, Value, Compare>>
{
    static constexpr bool kIsBasicType = false;
    static const char* GetTypeString()
    {
        static const char* const name = CommonTypeName("map");
        return name;
    }
    template <class TransferFunction> static void Transfer(std::map<Key, Value, Compare>& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleMap(data, kNoMetaFlags);
        transfer.Align();
    }
};

template <class First, class Second> struct SerializeTraits<std::pair<First, Second>>
{
    static constexpr bool kIsBasicType = false;
    static const char* GetTypeString()
    {
        static const char* const name = CommonTypeName("pair");
        return name;
    }
    template <class TransferFunction> static void Transfer(std::pair<First, Second>& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.first, "first");
        transfer.Transfer(data.second, "second");
    }
};
