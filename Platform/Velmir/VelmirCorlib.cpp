// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The part of the base library the runtime itself needs: the root classes, the primitives, strings, arrays,
// System.Type and the exceptions the runtime raises. The base library's loaders add everything else.
#include "Platform/Velmir/VelmirCorlib.h"

#include <iterator>

#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirMetadataInternal.h"

namespace
{
constexpr int kNoParent = -1;

struct CorlibEntry
{
    VelmirCorlibClass id;
    const char* name;
    VelmirClassShape shape;
    VelmirTypeCode code;
    uint32_t size; // instance size for reference shapes, data size for value types
    int parent;    // for reference shapes; value types derive from System.ValueType
    uint32_t flags;
    bool blittable;
};

constexpr uint32_t kPublic = kVelmirTypeAttributePublic;
constexpr uint32_t kSerializable = kVelmirTypeAttributeSerializable;
constexpr uint32_t kAbstract = kVelmirTypeAttributeAbstract;
constexpr uint32_t kSealed = kVelmirTypeAttributeSealed;
constexpr uint32_t kExceptionSize = sizeof(VelmirException);
constexpr uint32_t kArgumentExceptionSize = sizeof(VelmirArgumentException);
// System.Type holds its type descriptor in one pointer field.
constexpr uint32_t kTypeObjectSize = kVelmirObjectHeaderSize + sizeof(void*);

using enum VelmirClassShape;

constexpr CorlibEntry kCorlibEntries[] = {
    {kVelmirCorlibObject, "Object", Reference, kVelmirTypeObject, kVelmirObjectHeaderSize, kNoParent, kPublic | kSerializable,
     false},
    {kVelmirCorlibValueType, "ValueType", Reference, kVelmirTypeClass, kVelmirObjectHeaderSize, kVelmirCorlibObject,
     kPublic | kSerializable | kAbstract, false},
    {kVelmirCorlibEnum, "Enum", Reference, kVelmirTypeClass, kVelmirObjectHeaderSize, kVelmirCorlibValueType,
     kPublic | kSerializable | kAbstract, false},
    {kVelmirCorlibVoid, "Void", ValueType, kVelmirTypeVoid, 0, kNoParent, kPublic, false},
    {kVelmirCorlibBoolean, "Boolean", ValueType, kVelmirTypeBoolean, 1, kNoParent, kPublic | kSerializable, false},
    {kVelmirCorlibChar, "Char", ValueType, kVelmirTypeChar, 2, kNoParent, kPublic | kSerializable, false},
    {kVelmirCorlibSByte, "SByte", ValueType, kVelmirTypeSByte, 1, kNoParent, kPublic | kSerializable, true},
    {kVelmirCorlibByte, "Byte", ValueType, kVelmirTypeByte, 1, kNoParent, kPublic | kSerializable, true},
    {kVelmirCorlibInt16, "Int16", ValueType, kVelmirTypeInt16, 2, kNoParent, kPublic | kSerializable, true},
    {kVelmirCorlibUInt16, "UInt16", ValueType, kVelmirTypeUInt16, 2, kNoParent, kPublic | kSerializable, true},
    {kVelmirCorlibInt32, "Int32", ValueType, kVelmirTypeInt32, 4, kNoParent, kPublic | kSerializable, true},
    {kVelmirCorlibUInt32, "UInt32", ValueType, kVelmirTypeUInt32, 4, kNoParent, kPublic | kSerializable, true},
    {kVelmirCorlibInt64, "Int64", ValueType, kVelmirTypeInt64, 8, kNoParent, kPublic | kSerializable, true},
    {kVelmirCorlibUInt64, "UInt64", ValueType, kVelmirTypeUInt64, 8, kNoParent, kPublic | kSerializable, true},
    {kVelmirCorlibSingle, "Single", ValueType, kVelmirTypeSingle, 4, kNoParent, kPublic | kSerializable, true},
    {kVelmirCorlibDouble, "Double", ValueType, kVelmirTypeDouble, 8, kNoParent, kPublic | kSerializable, true},
    {kVelmirCorlibIntPtr, "IntPtr", ValueType, kVelmirTypeIntPtr, 8, kNoParent, kPublic | kSerializable, true},
    {kVelmirCorlibUIntPtr, "UIntPtr", ValueType, kVelmirTypeUIntPtr, 8, kNoParent, kPublic | kSerializable, true},
    {kVelmirCorlibString, "String", String, kVelmirTypeString, kVelmirStringCharsOffset, kVelmirCorlibObject,
     kPublic | kSerializable | kSealed, false},
    {kVelmirCorlibArray, "Array", Reference, kVelmirTypeClass, kVelmirArrayElementsOffset, kVelmirCorlibObject,
     kPublic | kSerializable | kAbstract, false},
    {kVelmirCorlibType, "Type", Reference, kVelmirTypeClass, kTypeObjectSize, kVelmirCorlibObject,
     kPublic | kSerializable | kAbstract, false},
    {kVelmirCorlibRuntimeType, "RuntimeType", Reference, kVelmirTypeClass, kTypeObjectSize, kVelmirCorlibType, kSealed, false},
    {kVelmirCorlibException, "Exception", Reference, kVelmirTypeClass, kExceptionSize, kVelmirCorlibObject,
     kPublic | kSerializable, false},
    {kVelmirCorlibSystemException, "SystemException", Reference, kVelmirTypeClass, kExceptionSize, kVelmirCorlibException,
     kPublic | kSerializable, false},
    {kVelmirCorlibNullReferenceException, "NullReferenceException", Reference, kVelmirTypeClass, kExceptionSize,
     kVelmirCorlibSystemException, kPublic | kSerializable, false},
    {kVelmirCorlibArgumentException, "ArgumentException", Reference, kVelmirTypeClass, kArgumentExceptionSize,
     kVelmirCorlibSystemException, kPublic | kSerializable, false},
    {kVelmirCorlibArgumentNullException, "ArgumentNullException", Reference, kVelmirTypeClass, kArgumentExceptionSize,
     kVelmirCorlibArgumentException, kPublic | kSerializable, false},
    {kVelmirCorlibMemberAccessException, "MemberAccessException", Reference, kVelmirTypeClass, kExceptionSize,
     kVelmirCorlibSystemException, kPublic | kSerializable, false},
    {kVelmirCorlibMissingMemberException, "MissingMemberException", Reference, kVelmirTypeClass, kExceptionSize,
     kVelmirCorlibMemberAccessException, kPublic | kSerializable, false},
    {kVelmirCorlibMissingMethodException, "MissingMethodException", Reference, kVelmirTypeClass, kExceptionSize,
     kVelmirCorlibMissingMemberException, kPublic | kSerializable, false},
};
static_assert(std::size(kCorlibEntries) == kVelmirCorlibClassCount);

constexpr bool EntriesInIdOrder()
{
    for (int i = 0; i < kVelmirCorlibClassCount; ++i)
    {
        if (kCorlibEntries[i].id != i)
            return false;
    }
    return true;
}
static_assert(EntriesInIdOrder(), "the corlib table is indexed by class id");
} // namespace

void VelmirRegisterCorlib(VelmirRuntimeState& state, VelmirImage* image)
{
    for (const CorlibEntry& entry : kCorlibEntries)
    {
        VelmirClassDefinition definition;
        definition.nameSpace = "System";
        definition.name = entry.name;
        definition.size = entry.size;
        definition.flags = entry.flags;
        if (entry.shape == ValueType)
            definition.kind = kVelmirClassKindValueType;
        else if (entry.parent != kNoParent)
            definition.parent = state.corlibClasses[entry.parent];
        VelmirClass* klass = VelmirImageAddClassWithCode(image, definition, entry.shape, entry.code);
        klass->blittablePrimitive = entry.blittable;
        state.corlibClasses[entry.id] = klass;
    }

    const VelmirType* stringType = VelmirCorlibType(kVelmirCorlibString);
    const VelmirType* intPtrType = VelmirCorlibType(kVelmirCorlibIntPtr);
    constexpr uint32_t kPrivate = kVelmirFieldAttributePrivate;
    VelmirClassBuilder(state.corlibClasses[kVelmirCorlibType]).Field("_impl", intPtrType, kVelmirObjectHeaderSize, kPrivate);
    VelmirClassBuilder(state.corlibClasses[kVelmirCorlibException])
        .Field("_message", stringType, &VelmirException::m_Message, kPrivate)
        .Field("_innerException", VelmirCorlibType(kVelmirCorlibException), &VelmirException::m_InnerException, kPrivate)
        .Field("_stackFrames", VelmirClassGetType(VelmirArrayClassGet(state.corlibClasses[kVelmirCorlibIntPtr], 1)),
               &VelmirException::m_StackFrames, kPrivate)
        .Field("_HResult", VelmirCorlibType(kVelmirCorlibInt32), &VelmirException::m_HResult, kPrivate);
    VelmirClassBuilder(state.corlibClasses[kVelmirCorlibArgumentException])
        .Field("_paramName", stringType, &VelmirArgumentException::m_ParamName, kPrivate);
}

VelmirImage* VelmirGetCorlib()
{
    VelmirRuntimeState* state = VelmirGetRuntimeState();
    return state != nullptr ? state->corlib : nullptr;
}

VelmirClass* VelmirGetCorlibClass(VelmirCorlibClass id)
{
    VelmirRuntimeState* state = VelmirGetRuntimeState();
    if (state == nullptr || id < 0 || id >= kVelmirCorlibClassCount)
        return nullptr;
    return state->corlibClasses[id];
}

const VelmirType* VelmirCorlibType(VelmirCorlibClass id)
{
    return VelmirClassGetType(VelmirGetCorlibClass(id));
}
