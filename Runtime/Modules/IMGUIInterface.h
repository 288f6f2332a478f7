// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The interface through which scripting and serialization reach the immediate-mode GUI module
// (GetIMGUIModule; null when the module is not part of the program). Only the operations other subsystems
// call are declared; their order is the interface's slot order.
#pragma once

#include "Runtime/Utilities/ScriptingTypes.h"

class ScriptBehaviour;

class IIMGUI
{
public:
    /// Runs one behaviour's OnGUI for a display; true when the event was used.
    virtual bool ExecuteOnGUI(ScriptBehaviour& behaviour, int layoutMode, int skinMode, int displayIndex) = 0;
    /// Appends a behaviour's GUI list node to the module's participants.
    virtual void AddParticipant(ScriptBehaviour& behaviour) = 0;
    /// The managed class "GUIStyle" of the module's assembly; serialization gives it its own record.
    virtual ScriptingClassPtr GetGUIStyleClass() = 0;

protected:
    ~IIMGUI() = default;
};
