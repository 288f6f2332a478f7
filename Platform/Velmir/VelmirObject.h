// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Managed objects: the header every object starts with, creation, boxing and the per-object queries.
#pragma once

#include <cstdint>

#include "Platform/Velmir/VelmirConfig.h"

struct VelmirClass;
struct VelmirMethod;
struct VelmirException;

// The 16-byte header of every managed object. Script-side C++ mirrors of managed classes derive from it,
// so their first field lies at offset 16 and a pointer to the mirror is the managed reference.
struct VelmirObject
{
    VelmirClass* m_Class;
    void* m_Monitor; // lock word of the base library's monitor; zero while unlocked
};
static_assert(sizeof(VelmirObject) == kVelmirObjectHeaderSize);

// Mirrors derive from VelmirObject, which makes them non-standard-layout; GCC still computes offsetof for
// them exactly and only warns, so layout checks silence that one warning.
#define VELMIR_ASSERT_OFFSET(Type, member, offset)                                                                               \
    _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Winvalid-offsetof\"") static_assert(                       \
        offsetof(Type, member) == (offset), #Type "::" #member " must lie at byte " #offset);                                    \
    _Pragma("GCC diagnostic pop")

/// New object of the class with every field zero and no constructor run. Null after an error log for a null,
/// abstract or interface class, strings and arrays (they have their own makers), a thread not attached to the
/// runtime, or exhausted memory. The collector owns it; attached threads.
VelmirObject* VelmirObjectNew(VelmirClass* klass);
/// The class of an object; null for null; any thread.
VelmirClass* VelmirObjectGetClass(const VelmirObject* object);
/// The value data of a boxed value (the object address plus 16); null for null; any thread.
void* VelmirObjectUnbox(VelmirObject* object);
/// New boxed copy of `value`, which holds the value size of the value-type class. Null like VelmirObjectNew
/// and for classes that are not value types; attached threads.
VelmirObject* VelmirValueBox(VelmirClass* klass, const void* value);
/// The method that runs for `method` on this object: the override in the object's class or its nearest base,
/// the implementation mapped to an interface method, or `method` itself when it is not virtual or nothing
/// overrides it. Null only for a null method; any thread.
const VelmirMethod* VelmirObjectGetVirtualMethod(const VelmirObject* object, const VelmirMethod* method);
/// Runs the parameterless constructor of the object's class, or of its nearest base that registered one
/// (nothing runs when none did). A managed exception goes to `*exception` when given, else it is reported as
/// unhandled. A null object does nothing; attached threads.
void VelmirRuntimeObjectInit(VelmirObject* object, VelmirException** exception);
