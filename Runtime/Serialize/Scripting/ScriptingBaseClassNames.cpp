// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Serialize/Scripting/ScriptingBaseClassNames.h"

#include "Runtime/Scripting/ScriptingBackend.h"

// Collects parent names by walking up from the direct parent, so the name of klass itself is left
// out and a root class yields nothing.
ScriptingBaseClassNames::ScriptingBaseClassNames(ScriptingClassPtr klass)
{
    for (ScriptingClassPtr parent = klass != nullptr ? ScriptingClassGetParent(klass) : nullptr;
         parent != nullptr && m_Count < kMaxDepth; parent = ScriptingClassGetParent(parent))
        m_Names[m_Count++] = ScriptingClassGetName(parent);
}
