// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Serialize/Transfer/BasicTypeConversions.h"

#include <type_traits>

#include "Runtime/Serialize/Transfer/ConversionRegistry.h"
#include "Runtime/Serialize/Transfer/SerializeTraits.h"
#include "Runtime/Serialize/Transfer/TypeTreeReadTransfer.h"

namespace
{
// Written once, by the registration at start-up, before any file is read; only read afterwards.
bool s_BasicConversionsRegistered = false;
TypeForClassIDFunction s_TypeForClassID = nullptr;

// Integer and bool conversions: the stored value is widened by its own signedness, then reduced to the
// expected width by keeping its low bits (the C++ integral conversions do exactly this). A stored bool is
// read as its byte and zero-extended; an expected bool is 1 for any non-zero value.
template <class Stored, class Expected> bool ConvertInteger(void* value, TypeTreeReadTransfer& transfer)
{
    Stored stored = 0;
    transfer.ReadCurrentFieldValue(stored);
    if constexpr (std::is_same_v<Expected, bool>)
        *static_cast<bool*>(value) = stored != 0;
    else
        *static_cast<Expected*>(value) = static_cast<Expected>(stored);
    return true;
}

// float to double is exact; double to float and int to float round to nearest.
template <class Stored, class Expected> bool ConvertNumber(void* value, TypeTreeReadTransfer& transfer)
{
    Stored stored = 0;
    transfer.ReadCurrentFieldValue(stored);
    *static_cast<Expected*>(value) = static_cast<Expected>(stored);
    return true;
}

// A class reference stored as its class ID; the all-ones value of the stored width means none.
template <class Stored> bool ConvertClassID(void* value, TypeTreeReadTransfer& transfer)
{
    Stored stored = 0;
    transfer.ReadCurrentFieldValue(stored);
    const Type* type = nullptr;
    if (stored != static_cast<Stored>(-1) && s_TypeForClassID != nullptr)
        type = s_TypeForClassID(static_cast<int32_t>(stored));
    *static_cast<const Type**>(value) = type;
    return true;
}

void Register(const char* storedType, const char* expectedType, ConversionFunction function)
{
    RegisterConversionFunction(CommonTypeName(storedType), CommonTypeName(expectedType), function);
}

// Every integer type and bool as expected type, in the registration order of the columns.
template <class Stored> void RegisterIntegerConversionsFrom(const char* storedType)
{
    Register(storedType, "UInt64", &ConvertInteger<Stored, uint64_t>);
    Register(storedType, "SInt64", &ConvertInteger<Stored, int64_t>);
    Register(storedType, "int", &ConvertInteger<Stored, int32_t>);
    Register(storedType, "unsigned int", &ConvertInteger<Stored, uint32_t>);
    Register(storedType, "UInt16", &ConvertInteger<Stored, uint16_t>);
    Register(storedType, "SInt16", &ConvertInteger<Stored, int16_t>);
    Register(storedType, "UInt8", &ConvertInteger<Stored, uint8_t>);
    Register(storedType, "SInt8", &ConvertInteger<Stored, int8_t>);
    Register(storedType, "bool", &ConvertInteger<Stored, bool>);
}
} // namespace

void RegisterBasicTypeConversions(TypeForClassIDFunction typeForClassID)
{
    if (s_BasicConversionsRegistered)
        return;
    s_BasicConversionsRegistered = true;
    s_TypeForClassID = typeForClassID;

    Register("float", "double", &ConvertNumber<float, double>);
    Register("double", "float", &ConvertNumber<double, float>);
    Register("int", "float", &ConvertNumber<int32_t, float>);

    RegisterIntegerConversionsFrom<uint64_t>("UInt64");
    RegisterIntegerConversionsFrom<int32_t>("int");
    RegisterIntegerConversionsFrom<uint32_t>("unsigned int");
    RegisterIntegerConversionsFrom<uint16_t>("UInt16");
    RegisterIntegerConversionsFrom<int16_t>("SInt16");
    RegisterIntegerConversionsFrom<uint8_t>("UInt8");
    RegisterIntegerConversionsFrom<int8_t>("SInt8");
    RegisterIntegerConversionsFrom<uint8_t>("bool");

    Register("SInt16", "Type*", &ConvertClassID<int16_t>);
    Register("UInt16", "Type*", &ConvertClassID<uint16_t>);
    Register("int", "Type*", &ConvertClassID<int32_t>);
    Register("unsigned int", "Type*", &ConvertClassID<uint32_t>);
}

void ClearBasicTypeConversions()
{
    ClearConversionFunctions();
}
