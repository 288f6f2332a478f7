// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Scripting/ScriptingClassTables.h"

#include "Runtime/ScriptComponents/ClassProxies.h"

#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingClassLookup.h"
#include "Runtime/Utilities/CallbackArray.h"

namespace
{
// Zeroed arrays are empty and valid: both lists exist before any constructor runs.
CallbackArray<> s_ClassTableBuilders;
CallbackArray<> s_ClassTableDestroyers;

void RegisterOnce(CallbackArray<>& list, ScriptingClassTableFunction function)
{
    if (function != nullptr && !list.IsRegistered(function))
        list.Register(function);
}
} // namespace

void RegisterScriptingClassTable(ScriptingClassTableFunction builder, ScriptingClassTableFunction destroyer)
{
    RegisterOnce(s_ClassTableBuilders, builder);
    RegisterOnce(s_ClassTableDestroyers, destroyer);
}

void SetUpScriptingClasses(CommonScriptingClasses& common)
{
    s_ClassTableBuilders.Invoke();

    common.korvaEngineImage = ScriptingClassGetImage(GetCoreScriptingClasses().object);

    // The lookups run in this order so that the log lists missing classes the same way every run.
    common.iEnumerator = RequiredCorlibClass("System.Collections", "IEnumerator");
    common.systemObject = RequiredCorlibClass("System", "Object");
    common.systemType = RequiredCorlibClass("System", "Type");
    common.valueType = RequiredCorlibClass("System", "ValueType");
    common.attribute = RequiredCorlibClass("System", "Attribute");
    common.string = RequiredCorlibClass("System", "String");
    common.int32 = RequiredCorlibClass("System", "Int32");
    common.single = RequiredCorlibClass("System", "Single");
    common.doubleClass = RequiredCorlibClass("System", "Double");
    common.sByte = RequiredCorlibClass("System", "SByte");
    common.byteClass = RequiredCorlibClass("System", "Byte");
    common.charClass = RequiredCorlibClass("System", "Char");
    common.intPtr = RequiredCorlibClass("System", "IntPtr");
    common.uInt16 = RequiredCorlibClass("System", "UInt16");
    common.uInt32 = RequiredCorlibClass("System", "UInt32");
    common.uInt64 = RequiredCorlibClass("System", "UInt64");
    common.int16 = RequiredCorlibClass("System", "Int16");
    common.int64 = RequiredCorlibClass("System", "Int64");
    common.boolean = RequiredCorlibClass("System", "Boolean");
    common.multicastDelegate = RequiredCorlibClass("System", "MulticastDelegate");
    common.attributeUsageAttribute = RequiredCorlibClass("System", "AttributeUsageAttribute");
    common.hashtable = RequiredCorlibClass("System.Collections", "Hashtable");
    common.arrayList = RequiredCorlibClass("System.Collections", "ArrayList");
    common.iList = RequiredCorlibClass("System.Collections", "IList");
    common.iDictionary = RequiredCorlibClass("System.Collections", "IDictionary");
    common.dateTime = RequiredCorlibClass("System", "DateTime");
    common.fixedBufferAttribute = RequiredCorlibClass("System.Runtime.CompilerServices", "FixedBufferAttribute");
    common.iEnumeratorMoveNext = RequiredCorlibMethod("System.Collections", "IEnumerator", "MoveNext");
    common.iEnumeratorGetCurrent = RequiredCorlibMethod("System.Collections", "IEnumerator", "get_Current");
    common.iDisposableDispose = RequiredCorlibMethod("System", "IDisposable", "Dispose");
    common.enumClass = RequiredCorlibClass("System", "Enum");
    common.singleArray = common.single != nullptr ? ScriptingArrayClassOf(common.single, 1) : nullptr;

    SetUpClassProxies(GetClassProxyRegistry());
}

void TearDownScriptingClasses(CommonScriptingClasses& common)
{
    ClearClassProxies(GetClassProxyRegistry());
    s_ClassTableDestroyers.Invoke();
    common = CommonScriptingClasses{};
}
