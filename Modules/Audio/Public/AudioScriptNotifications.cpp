// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Modules/Audio/Public/AudioScriptNotifications.h"

#include "Modules/Audio/Public/AudioSource.h"
#include "Runtime/ScriptComponents/ModuleScriptingClasses.h"
#include "Runtime/ScriptComponents/ScriptAssemblyManager.h"
#include "Runtime/Scripting/ScriptingCall.h"
#include "Runtime/Scripting/ScriptingWrapper.h"

namespace
{
// The table of the managed audio module, built on first use once scripting is set up; null before.
AudioScriptingClasses* AudioScriptingClassesWhileScripting()
{
    // The manager is tested first because GetAudioScriptingClasses builds the table, which needs
    // scripting to be set up.
    return GetScriptAssemblyManagerPtr() != nullptr ? &GetAudioScriptingClasses() : nullptr;
}
} // namespace

void NotifyScriptsOfAudioConfigurationChange(bool deviceWasChanged)
{
    AudioScriptingClasses* classes = AudioScriptingClassesWhileScripting();
    // The method entry is tested apart from the table: a managed module without this method leaves
    // it null.
    if (classes == nullptr || classes->audioSettingsInvokeOnAudioConfigurationChanged == nullptr)
        return;
    ScriptingCall call(classes->audioSettingsInvokeOnAudioConfigurationChanged);
    call.AddBoolean(deviceWasChanged);
    ScriptingExceptionPtr exception = nullptr;
    // The exception lands in a local, so a throwing script handler does not disturb the caller's
    // configuration change.
    call.Invoke(&exception);
}

void NotifyScriptsOfAudioManagerUpdate()
{
    if (AudioScriptingClassesWhileScripting() != nullptr)
        AudioScriptingClasses::InvokeOnAudioManagerUpdate();
}

void NotifyScriptsOfAudioSourcePlay(AudioSource& source)
{
    if (AudioScriptingClassesWhileScripting() == nullptr)
        return;
    // The managed wrapper may be created here on demand; if none can be had, the notification is
    // dropped.
    if (ScriptingObjectPtr wrapper = GetOrCreateScriptingWrapper(&source))
        AudioScriptingClasses::InvokeOnAudioSourcePlay(wrapper);
}
