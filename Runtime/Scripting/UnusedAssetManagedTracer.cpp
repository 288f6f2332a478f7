// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Scripting/UnusedAssetManagedTracer.h"

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/ScriptingObjectHandle.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingClassLookup.h"
#include "Runtime/Scripting/ScriptingWrapper.h"
#include "Runtime/Serialize/Persistent/GenericSlowGarbageCollector.h"
#include "Runtime/Serialize/Persistent/UnusedAssetCollector.h"
#include "Runtime/Threads/Thread.h"

namespace
{
// Lets the unused-asset collection see native objects that are referenced only from managed code.
// Begin opens a liveness walk, the trace calls feed it script instances and static fields, and the
// walk reports the wrappers it reaches to MarkWrappers, which marks their instance IDs in the
// collector. The collector and the walk are held only between Begin and End.
class ManagedTracer final : public IUnusedAssetManagedTracer
{
public:
    void Begin(GenericSlowGarbageCollector& collector, size_t capacity) override
    {
        m_Collector = &collector;
        // Only engine-object wrappers name native objects.
        ScriptingClassPtr filter = OptionalScriptingClass(kCoreModuleAssemblyName, "KorvaEngine", "Object");
        // Without the filter class no walk is opened, and the null m_Walk turns the trace calls
        // into no-ops.
        if (filter == nullptr)
            return;
        // The batch is at most 1024 and never zero: a capacity of 300 gives 300, while 0 or 5000
        // gives 1024.
        const int batch = capacity > 0 && capacity < 1024 ? static_cast<int>(capacity) : 1024;
        m_Walk = ScriptingLivenessBegin(filter, batch, &MarkWrappers, this, nullptr, nullptr);
    }
    void TraceScriptInstance(Object& scriptBehaviour) override
    {
        if (m_Walk != nullptr)
            ScriptingLivenessFromObject(m_Walk, ScriptingObjectHandle::GetTarget(scriptBehaviour.GetScriptWrapperHandle()));
    }
    void TraceStatics() override
    {
        if (m_Walk != nullptr)
            ScriptingLivenessFromStatics(m_Walk);
    }
    void End() override
    {
        if (m_Walk != nullptr)
            ScriptingLivenessEnd(m_Walk);
        m_Walk = nullptr;
        m_Collector = nullptr;
    }
    // Script instances are released with their native objects; nothing needs to be told beforehand here.
    void NotifyUnloading(const InstanceID*, size_t) override {}

private:
    // Static because the walk takes a plain function pointer; the tracer comes back through
    // userData, which Begin set to this.
    static void MarkWrappers(ScriptingObjectPtr* objects, int count, void* userData)
    {
        ManagedTracer& tracer = *static_cast<ManagedTracer*>(userData);
        for (int i = 0; i < count; ++i)
            tracer.m_Collector->MarkInstanceID(GetInstanceIDFromScriptingWrapper(objects[i]));
    }

    GenericSlowGarbageCollector* m_Collector = nullptr;
    VelmirLivenessState* m_Walk = nullptr;
};

// Static storage keeps the registered pointer valid for as long as it stays installed.
ManagedTracer s_Tracer;
} // namespace

void InstallUnusedAssetManagedTracer()
{
    KORVA_ASSERT_MAIN_THREAD();
    SetUnusedAssetManagedTracer(&s_Tracer);
}

void UninstallUnusedAssetManagedTracer()
{
    // Another tracer may have been installed since, and that one must stay in place.
    if (GetUnusedAssetManagedTracer() == &s_Tracer)
        SetUnusedAssetManagedTracer(nullptr);
}
