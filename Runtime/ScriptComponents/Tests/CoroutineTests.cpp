// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/ScriptComponents/Coroutine.h"

#include <gtest/gtest.h>

#include "Runtime/ScriptComponents/Tests/ScriptBehaviourTestWorld.h"

namespace ScriptBehaviourTests
{
} // namespace ScriptBehaviourTests
