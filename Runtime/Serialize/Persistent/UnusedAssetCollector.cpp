// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Serialize/Persistent/UnusedAssetCollector.h"

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/BatchDelete/BatchDeleteObjects.h"
#include "Runtime/PreloadManager/UnloadUnusedAssetsOperation.h"
#include "Runtime/Profiler/TimeHelper.h"
#include "Runtime/Serialize/Persistent/GenericSlowGarbageCollector.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/EngineCallbacks.h"

namespace
{
// Deletes loaded objects that nothing in use reaches, by marking and then sweeping. A collection
// lists the live objects as roots or candidates, builds the ID mapping, marks from the roots,
// global managers, callbacks and optionally managed memory, and batch-deletes the entries left
// unmarked. The phases depend on this order, since marks and deletion both work on the list made
// at the start. The managed tracer is one shared pointer that takes part in marking and is told
// which scripts are about to go.
constexpr uint32_t kHideFlagDontUnloadUnusedAsset = 32;

// Not owned: nothing here deletes it, so whoever sets it must keep it alive until it is replaced
// or reset. Null turns off managed tracing and the unload notice.
IUnusedAssetManagedTracer* s_ManagedTracer = nullptr;

// The ticks are unsigned, so fromTicks must not be later than toTicks. A span of 2,500,000
// nanoseconds gives 2.5.
double Milliseconds(uint64_t fromTicks, uint64_t toTicks)
{
    return static_cast<double>(TicksToNanoseconds(toTicks - fromTicks)) / 1.0e6;
}

// Which entries the collection starts with: scene game objects and transforms are left out (never deleted here;
// their components report their links), scene components are roots, others are roots by their flags.
enum class Classification
{
    kLeftOut,
    kRoot,
    kCandidate,
};

// The tests run from special to general, and the first match decides. A run-time component on a
// game object is a root even with flags 0, while a persistent component with flags 0 passes both
// early tests and becomes a candidate.
Classification Classify(const Object& object, bool keepNonPersistentObjects)
{
    const bool persistent = object.IsPersistent();
    if (!persistent && (object.Is<GameObject>() || object.Is<Transform>()))
        return Classification::kLeftOut;
    if (!persistent && object.Is<Component>())
    {
        // A script behaviour without a game object is a root only by its flags, as any other object.
        if (!object.IsScriptBehaviour() || static_cast<const Component&>(object).GetGameObjectPtr() != nullptr)
            return Classification::kRoot;
    }
    // Tests a single bit, so other flags do not matter: 33 & 32 is 32 and makes a root, 1 & 32 is
    // 0 and does not.
    const bool root = (object.GetHideFlags() & kHideFlagDontUnloadUnusedAsset) != 0 || (keepNonPersistentObjects && !persistent);
    return root ? Classification::kRoot : Classification::kCandidate;
}
} // namespace

void SetUnusedAssetManagedTracer(IUnusedAssetManagedTracer* tracer)
{
    s_ManagedTracer = tracer;
}

IUnusedAssetManagedTracer* GetUnusedAssetManagedTracer()
{
    return s_ManagedTracer;
}

void InstallUnusedAssetCollector()
{
    GenericSlowGarbageCollector::RegisterCollectorAttributeKinds();
    SetUnusedAssetCollectorFunction(&CollectUnusedAssets);
}

void CollectUnusedAssets(bool traceManagedReferences, bool keepNonPersistentObjects)
{
    const uint64_t startTicks = GetTicks();
    // Used twice: to notice objects that appear during marking, and to work out the number printed
    // at the end.
    const size_t objectsAtStart = GetLoadedObjectCount();

    // FindLiveObjects.
    GenericSlowGarbageCollector collector(kMemTempAlloc);
    {
        dynamic_array<Object*> objects(kMemTempAlloc);
        FindAllObjectsOfType(TypeOf<Object>(), objects, false);
        for (Object* object : objects)
        {
            const Classification classification = Classify(*object, keepNonPersistentObjects);
            if (classification != Classification::kLeftOut)
                collector.AddObject(object, classification == Classification::kRoot);
        }
    }
    const size_t objectsTracked = collector.GetEntryCount();
    (void)objectsTracked;
    const uint64_t liveTicks = GetTicks();

    // CreateObjectMapping.
    collector.CreateObjectMapping();
    const uint64_t mappingTicks = GetTicks();

    // MarkObjects: the global managers (not the per-scene ones), the extra roots, managed memory, then the walk.
    for (int slot = 0; slot < kGlobalManagerSlotCount; ++slot)
        if (Object* manager = GetManagerFromTable(slot))
            collector.MarkInstanceID(manager->GetInstanceID());
    // Null when the caller does not want managed tracing or no tracer is installed; marking then
    // uses native references alone.
    IUnusedAssetManagedTracer* tracer = traceManagedReferences ? s_ManagedTracer : nullptr;
    collector.SetManagedTracer(tracer);
    // Begin comes before the callbacks and End after the walk, because the collector holds the
    // tracer for that whole stretch.
    if (tracer != nullptr)
        tracer->Begin(collector, collector.GetEntryCount());
    EngineCallbacks::Get().collectUnusedAssetRoots.Invoke(collector);
    if (tracer != nullptr)
        tracer->TraceStatics();
    collector.Traverse();
    if (tracer != nullptr)
        tracer->End();
    const uint64_t markTicks = GetTicks();

    if (GetLoadedObjectCount() != objectsAtStart)
        KORVA_ERROR("UnloadUnusedAssets incorrect caused some assets to load. This can easily cause deadlocks or crashes.");

    // DeleteObjects.
    dynamic_array<InstanceID> unused(kMemTempAlloc);
    dynamic_array<InstanceID> unusedScripts(kMemTempAlloc);
    for (size_t i = 0; i < collector.GetEntryCount(); ++i)
    {
        if (collector.IsMarked(i))
            continue;
        const Object* object = collector.GetEntry(i).object;
        unused.push_back(object->GetInstanceID());
        if (object->IsScriptBehaviour())
            unusedScripts.push_back(object->GetInstanceID());
    }
    // Uses the installed tracer, not the local one, so scripts are announced even when managed
    // tracing was switched off for this run. It has to happen while the objects still exist.
    if (!unusedScripts.empty() && s_ManagedTracer != nullptr)
        s_ManagedTracer->NotifyUnloading(unusedScripts.data(), unusedScripts.size());
    BatchDelete::DeleteByInstanceIDs(unused.data(), unused.size());
    const uint64_t endTicks = GetTicks();

    const size_t objectsNow = GetLoadedObjectCount();
    // This is a net difference: 120 objects before and 117 after print 3, but one deletion and one
    // load during marking print 0. The signed casts let a growing count show as negative instead
    // of wrapping.
    PrintConsole("\nUnloading %d unused Assets to reduce memory usage. Loaded Objects now: %d.\n",
                 static_cast<int>(objectsAtStart) - static_cast<int>(objectsNow), static_cast<int>(objectsNow));
    // Neighbouring phases share a time stamp, so the four parts add up to the total apart from
    // rounding.
    PrintConsole("Total: %f ms (FindLiveObjects: %f ms CreateObjectMapping: %f ms MarkObjects: %f ms  DeleteObjects: %f ms)\n\n",
                 Milliseconds(startTicks, endTicks), Milliseconds(startTicks, liveTicks), Milliseconds(liveTicks, mappingTicks),
                 Milliseconds(mappingTicks, markTicks), Milliseconds(markTicks, endTicks));
}
