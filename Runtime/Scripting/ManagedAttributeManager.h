// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Queries of the custom attributes of script classes, answered by the core managed helper class
// KorvaEngine.AttributeHelperEngine. Created at engine initialisation and destroyed at engine clean-up; it
// holds no state. A raised exception is logged and gives the empty answer. Main thread.
#pragma once

#include <cstdint>

#include "Runtime/Utilities/ScriptingTypes.h"

class ManagedAttributeManager
{
public:
    /// The nearest base class that disallows adding a second component of its kind; null when none.
    ScriptingClassPtr GetParentTypeDisallowingMultipleInclusion(ScriptingClassPtr klass) const;
    /// The System.Type objects of the components the class requires; null when none could be asked.
    ScriptingArrayPtr GetRequiredComponents(ScriptingClassPtr klass) const;
    /// The class's default execution order; 0 when it has none or the call raised.
    int32_t GetDefaultExecutionOrderFor(ScriptingClassPtr klass) const;
};

/// Creates the manager (label ManagedAttributeManager); engine initialisation, main thread.
void CreateManagedAttributeManager();
/// Destroys it; engine clean-up, main thread. Nothing happens when there is none.
void FreeManagedAttributeManager();
/// The manager; it must exist. Main thread.
ManagedAttributeManager& GetManagedAttributeManager();
