// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The names of the classes a managed class derives from, nearest first. A field's older serialized names are
// registered under the class that declares it, so the guided read of a subclass (a typed event, a script's own
// widget class) looks them up under these names too.
#pragma once

#include <cstddef>
#include <span>

#include "Runtime/Utilities/ScriptingTypes.h"

class ScriptingBaseClassNames
{
public:
    /// Walks the parents of `klass` (nothing for null); a chain deeper than kMaxDepth keeps its nearest classes.
    explicit ScriptingBaseClassNames(ScriptingClassPtr klass);

    std::span<const char* const> Get() const { return {m_Names, m_Count}; }

    static constexpr size_t kMaxDepth = 32;

private:
    const char* m_Names[kMaxDepth];
    size_t m_Count = 0;
};
