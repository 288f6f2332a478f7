// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The base library image ("mscorlib.dll") and the classes of it that the runtime itself relies on. The runtime
// registers these when the root domain starts; loaders registered for "mscorlib.dll" add the rest of the
// base library to the same image afterwards.
#pragma once

#include "Platform/Velmir/VelmirMetadata.h"

enum VelmirCorlibClass : int
{
    kVelmirCorlibObject,
    kVelmirCorlibValueType,
    kVelmirCorlibEnum,
    kVelmirCorlibVoid,
    kVelmirCorlibBoolean,
    kVelmirCorlibChar,
    kVelmirCorlibSByte,
    kVelmirCorlibByte,
    kVelmirCorlibInt16,
    kVelmirCorlibUInt16,
    kVelmirCorlibInt32,
    kVelmirCorlibUInt32,
    kVelmirCorlibInt64,
    kVelmirCorlibUInt64,
    kVelmirCorlibSingle,
    kVelmirCorlibDouble,
    kVelmirCorlibIntPtr,
    kVelmirCorlibUIntPtr,
    kVelmirCorlibString,
    kVelmirCorlibArray,
    kVelmirCorlibType,
    kVelmirCorlibRuntimeType,
    kVelmirCorlibException,
    kVelmirCorlibSystemException,
    kVelmirCorlibNullReferenceException,
    kVelmirCorlibArgumentException,
    kVelmirCorlibArgumentNullException,
    kVelmirCorlibMemberAccessException,
    kVelmirCorlibMissingMemberException,
    kVelmirCorlibMissingMethodException,
    kVelmirCorlibClassCount
};

/// The base library image; null while the runtime is not initialised; any thread.
VelmirImage* VelmirGetCorlib();
/// One of the runtime's own base library classes; null while the runtime is not initialised; any thread.
VelmirClass* VelmirGetCorlibClass(VelmirCorlibClass id);
/// The byval type of one of those classes; null while the runtime is not initialised; any thread.
const VelmirType* VelmirCorlibType(VelmirCorlibClass id);
