// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The base-library classes and methods used all over the engine, filled when the scripting manager has
// loaded its assemblies (SetUpScriptingClasses) and zeroed when it is destroyed. A null slot means the class
// or method was not found (logged once per set-up); users test a slot before using it.
#pragma once

#include "Runtime/Utilities/ScriptingTypes.h"

// 33 references in this fixed order.
struct CommonScriptingClasses
{
    ScriptingImagePtr korvaEngineImage;        // 0: the image of the engine's KorvaEngine.Object class
    ScriptingClassPtr enumClass;               // 1: System.Enum
    ScriptingClassPtr iEnumerator;             // 2: System.Collections.IEnumerator
    ScriptingClassPtr systemObject;            // 3
    ScriptingClassPtr systemType;              // 4
    ScriptingClassPtr valueType;               // 5
    ScriptingClassPtr attribute;               // 6
    ScriptingClassPtr fixedBufferAttribute;    // 7: System.Runtime.CompilerServices.FixedBufferAttribute
    ScriptingClassPtr intPtr;                  // 8
    ScriptingClassPtr uInt16;                  // 9
    ScriptingClassPtr uInt32;                  // 10
    ScriptingClassPtr uInt64;                  // 11
    ScriptingClassPtr int16;                   // 12
    ScriptingClassPtr int32;                   // 13
    ScriptingClassPtr int64;                   // 14
    ScriptingClassPtr boolean;                 // 15
    ScriptingClassPtr multicastDelegate;       // 16
    ScriptingClassPtr attributeUsageAttribute; // 17
    ScriptingClassPtr hashtable;               // 18: System.Collections.Hashtable
    ScriptingClassPtr arrayList;               // 19: System.Collections.ArrayList
    ScriptingClassPtr dateTime;                // 20
    ScriptingClassPtr iDictionary;             // 21: System.Collections.IDictionary
    ScriptingClassPtr iList;                   // 22: System.Collections.IList
    ScriptingClassPtr sByte;                   // 23
    ScriptingClassPtr byteClass;               // 24
    ScriptingClassPtr charClass;               // 25
    ScriptingClassPtr string;                  // 26
    ScriptingClassPtr single;                  // 27
    ScriptingClassPtr singleArray;             // 28: System.Single[] (rank 1)
    ScriptingClassPtr doubleClass;             // 29
    ScriptingMethodPtr iEnumeratorMoveNext;    // 30: System.Collections.IEnumerator::MoveNext
    ScriptingMethodPtr iEnumeratorGetCurrent;  // 31: System.Collections.IEnumerator::get_Current
    ScriptingMethodPtr iDisposableDispose;     // 32: System.IDisposable::Dispose
};
static_assert(sizeof(CommonScriptingClasses) == 33 * sizeof(void*));

/// The record inside the scripting manager; the manager must exist (main thread, after the global managers
/// are loaded).
CommonScriptingClasses& GetCommonScriptingClasses();
