// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Modules/Audio/Public/AudioSampleProviderScripting.h"

#include <map>
#include <mutex>

#include "Modules/Audio/Public/AudioSampleProvider.h"
#include "Runtime/BaseClasses/ScriptingObjectHandle.h"
#include "Runtime/ScriptComponents/ModuleScriptingClasses.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingCall.h"

namespace
{
// Carries sample ring overflows from native producer threads to managed code. The setter stores
// one link per provider id, holding a weak handle and the domain current at that moment. Once the
// handler is installed, an overflow looks up the link by id, attaches the calling thread to the
// stored domain if needed and invokes the managed method with the dropped frame count. Both sides
// share one map, which is accessed under its mutex.
struct SampleProviderScriptingLink
{
    ScriptingObjectHandle object;
    ScriptingDomainPtr domain = nullptr;
};

// Set on the main thread, read by producer threads on an overflow.
struct SampleProviderScriptingLinks
{
    std::mutex lock;
    std::map<uint32_t, SampleProviderScriptingLink> links;
};

SampleProviderScriptingLinks& Links()
{
    // Built on first use; the language makes this initialisation thread-safe.
    static SampleProviderScriptingLinks s_Links;
    return s_Links;
}

void NotifySampleProviderOverflow(AudioSampleProvider& provider, uint32_t droppedFrames)
{
    SampleProviderScriptingLinks& links = Links();
    std::lock_guard<std::mutex> guard(links.lock);
    const auto found = links.links.find(provider.GetId());
    if (found == links.links.end())
        return;
    // The handle is weak, so a collected managed object ends the notification here.
    ScriptingObjectPtr object = ScriptingObjectHandle::GetTarget(found->second.object);
    if (object == nullptr)
        return;
    if (!ScriptingThreadIsAttached())
        ScriptingThreadAttach(found->second.domain);
    ScriptingMethodPtr method = GetAudioScriptingClasses().audioSampleProviderInvokeSampleFramesOverflow;
    if (method == nullptr)
        return;
    ScriptingCall call(object, method);
    call.AddInt(static_cast<int32_t>(droppedFrames));
    ScriptingExceptionPtr exception = nullptr;
    call.Invoke(&exception);
}
} // namespace

void SetAudioSampleProviderScriptingObject(uint32_t providerId, ScriptingObjectPtr object)
{
    AudioSampleProvider* provider = nullptr;
    if (!AcquireAudioSampleProvider(providerId, provider))
        return;
    // The reference just proves that the id is registered; links are keyed by id, not by pointer.
    provider->Release();
    SampleProviderScriptingLinks& links = Links();
    std::lock_guard<std::mutex> guard(links.lock);
    const auto found = links.links.find(providerId);
    if (found != links.links.end())
    {
        ScriptingObjectHandle::Release(found->second.object);
        links.links.erase(found);
    }
    if (object == nullptr)
        return;
    SampleProviderScriptingLink& link = links.links[providerId];
    ScriptingObjectHandle::AcquireWeak(link.object, object);
    // Kept because a producer thread may have no domain of its own when it overflows.
    link.domain = ScriptingGetCurrentDomain();
}

void InstallAudioSampleProviderScriptingLink()
{
    AudioSampleProvider::SetOverflowHandler(&NotifySampleProviderOverflow);
}
