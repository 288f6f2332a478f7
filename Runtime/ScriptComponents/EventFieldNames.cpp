// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/ScriptComponents/EventFieldNames.h"

#include "Runtime/Serialize/Transfer/FieldNameConversionRegistry.h"

namespace
{
// (class, old name, current name); a field renamed twice has a row per old name.
struct EventFieldRename
{
    const char* className;
    const char* oldName;
    const char* currentName;
};

// Each row leads straight to the current name, so nothing has to be chained: for
// PersistentListener both m_Enabled and enabled map to m_EnabledState. Rows are keyed by class
// name, which is why m_PersistentListeners is listed under KorvaEventBase and again under
// KorvaEvent.
constexpr EventFieldRename kEventFieldRenames[] = {
    {"KorvaEventBase", "m_PersistentListeners", "m_PersistentGroup"},
    {"KorvaEvent", "m_PersistentListeners", "m_PersistentGroup"},
    {"PersistentListenerGroup", "m_Listeners", "m_Entries"},
    {"PersistentListener", "instance", "m_Instance"},
    {"PersistentListener", "methodName", "m_MethodName"},
    {"PersistentListener", "mode", "m_Mode"},
    {"PersistentListener", "arguments", "m_Arguments"},
    {"PersistentListener", "m_Enabled", "m_EnabledState"},
    {"PersistentListener", "enabled", "m_EnabledState"},
    {"ListenerArguments", "objectArgument", "m_ObjectArgument"},
    {"ListenerArguments", "objectArgumentAssemblyTypeName", "m_ObjectArgumentAssemblyTypeName"},
    {"ListenerArguments", "intArgument", "m_IntArgument"},
    {"ListenerArguments", "floatArgument", "m_FloatArgument"},
    {"ListenerArguments", "stringArgument", "m_StringArgument"},
};
} // namespace

void RegisterEventFieldNameConversions()
{
    // The table is constexpr and its strings are literals, so the pointers passed here stay valid
    // for the whole run, even if the registry keeps them.
    for (const EventFieldRename& rename : kEventFieldRenames)
        RegisterFieldNameConversion(rename.className, rename.oldName, rename.currentName);
}
