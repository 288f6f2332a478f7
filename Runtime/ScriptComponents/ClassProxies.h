// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Class proxies: for the managed classes of the engine's assemblies, a static record that resolves its class once
// the script assemblies are loaded, keeps an empty managed array of that class alive through a strong handle,
// and lets both go when the scripting manager goes. Every proxy enters one registry under its registration name
// ("::Scripting::" + namespace with "::" for "." + "::" + class + "Proxy"); the class tables' set-up walks the
// registry to set every proxy up (SetUpClassProxies), their tear-down walks it to clear them (ClearClassProxies).
// A proxy resolves silently: a missing class leaves it unresolved.
//
// The registry is made by a run-time initialisation record of order -1 and freed by its clean-up; the proxies
// register at order 0. Each module's group of proxies is linked into the run-time initialisation from that
// module's class registration (RegisterEngineClassProxies for the engine's groups), since static records of a
// static library are not linked in on their own. Main thread, no lock.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/BaseClasses/ScriptingObjectHandle.h"
#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/Utilities/ScriptingTypes.h"

struct ClassProxyEntry
{
    const char* name;
    void (*setUp)();
    void (*clear)();
};
using ClassProxyRegistry = dynamic_array<ClassProxyEntry>;

// Where a proxy looks its class up.
struct ClassProxyDescription
{
    const char* assemblyFileName;
    const char* nameSpace;
    const char* className;
    const char* registrationName;
};

// The field record the KorvaEngine.Object proxy keeps of "m_CachedPtr".
struct FieldProxy
{
    int32_t offset = -1; // byte offset in a managed object; -1 while unresolved
    const char* name = "CachedPtr";
    ScriptingFieldPtr field = nullptr;
};

class ClassProxy
{
public:
    /// Looks the class up (no message when missing); when found, takes a strong handle on a new empty array of
    /// it. False when the class is missing.
    bool SetUp(const ClassProxyDescription& description);
    /// Forgets the class and releases the array handle (nothing to free when there is none).
    void Clear();

    ScriptingClassPtr GetClass() const { return m_Class; }
    const ScriptingObjectHandle& GetArrayHandle() const { return m_ArrayHandle; }

private:
    ScriptingClassPtr m_Class = nullptr;
    ScriptingObjectHandle m_ArrayHandle;
};

/// A new empty registry with room for 128 entries (record under ScriptingNativeRuntime, storage under
/// DynamicArray), and its release.
ClassProxyRegistry* NewClassProxyRegistry();
void DeleteClassProxyRegistry(ClassProxyRegistry* registry);
/// The process-wide registry; null before the run-time initialisation made it and after its clean-up.
ClassProxyRegistry* GetClassProxyRegistry();
/// Appends an entry (no duplicate check); a full registry doubles its capacity (1 from 0). Null registry: nothing.
void RegisterClassProxy(ClassProxyRegistry* registry, const char* name, void (*setUp)(), void (*clear)());
/// The two passes: every entry's function from index 0 while the index is below the registry's current size,
/// so that entries appended during a pass run in it. A null registry or function is skipped.
void SetUpClassProxies(ClassProxyRegistry* registry);
void ClearClassProxies(ClassProxyRegistry* registry);

/// Links the run-time initialisation records of the engine's proxy groups (304 proxies, 167 of them in
/// "KorvaEngine.CoreModule.dll"); each registers its proxy at order 0. Once per process; the scripting layer's
/// class registration calls it.
void RegisterEngineClassProxies();
/// The engine's proxy for a class (namespace and name as in its row); null when there is none.
const ClassProxy* FindEngineClassProxy(const char* nameSpace, const char* className);
/// The field record of the KorvaEngine.Object proxy.
const FieldProxy& GetObjectCachedPtrFieldProxy();
