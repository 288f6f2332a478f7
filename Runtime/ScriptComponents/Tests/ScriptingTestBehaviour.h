// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// A concrete behaviour for the destruction tests, registered by the scripting manager's test world. Kept apart
// from the world's header: the game-object utilities name the script class type their own way.
#pragma once

#include "Runtime/BaseClasses/Behaviour.h"

class ScriptingTestBehaviour : public Behaviour
{
public:
    explicit ScriptingTestBehaviour(MemLabelId label) : Behaviour(label) {}
    const Type* GetType() const override { return TypeOf<ScriptingTestBehaviour>(); }
    // No update lists: the tests watch only the enabled flag.
    void RegisterWithManagers() override {}
    void UnregisterFromManagers() override {}
};
