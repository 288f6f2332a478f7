// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Camera/CullingGroupCulling.h"

#include <algorithm>

#include "Runtime/Camera/CullingGroup/CullingGroup.h"
#include "Runtime/Geometry/Plane.h"
#include "Runtime/Jobs/JobSystem.h"

namespace
{
// Recomputes one state byte per sphere for the listed culling groups, with the distance band in
// the low bits and visibility in the top bit. UpdateCullingGroupsForCamera turns each group into a
// record of raw pointers, deals the spheres out in chunks so the jobs get about equal work, and
// waits for them. Each chunk writes its own slice of a state array, so the jobs need no locking.
// Groups that target the camera send events only after the wait, because handlers may change the
// list.
constexpr int kMinimumSpheresPerGroupJob = 256;
constexpr int kMaxCullingGroupJobs = 16;

// What one group's spheres go through: 0 clear visibility, 1 visibility, 2 bands, 3 bands then visibility.
enum CullingGroupJobKind
{
    kCullingGroupClearVisibility = 0,
    kCullingGroupVisibility = 1,
    kCullingGroupBands = 2,
    kCullingGroupBandsAndVisibility = 3,
};

// The pointers are borrowed from the group and hold only while its arrays are not resized. The
// jobs finish before any event handler runs, which keeps them valid.
struct CullingGroupRecord
{
    const float* spheres;
    uint8_t* states;
    const float* thresholds;
    int bandCount;
    int kind;
    bool clearBeyondLastBand;
    float reference[3];
};

// A run of one group's spheres that one job handles.
struct CullingGroupChunk
{
    int record;
    int first;
    int count;
};

// Read-only for the jobs. Job j handles the chunks from firstChunk[j] up to, but not including,
// firstChunk[j + 1].
struct CullingGroupJobData
{
    const Plane* planes;
    int planeCount;
    dynamic_array<CullingGroupRecord> records{kMemTempJobAlloc};
    dynamic_array<CullingGroupChunk> chunks{kMemTempJobAlloc};
    dynamic_array<int> firstChunk{MemLabelId(kMemTempJobAlloc)}; // per job, plus the end
};

// Bands must come before visibility: ComputeSphereDistanceBands overwrites the whole byte, while
// the plane test changes only the visible bit. In the other order each visible sphere would lose
// its bit.
void RunCullingGroupChunk(const CullingGroupJobData& data, const CullingGroupChunk& chunk)
{
    const CullingGroupRecord& record = data.records[static_cast<size_t>(chunk.record)];
    // A sphere takes four floats but one state byte: a chunk that starts at sphere 250 reads from
    // float 1000 and writes from byte 250.
    const float* spheres = record.spheres + 4 * chunk.first;
    uint8_t* states = record.states + chunk.first;
    if (record.kind == kCullingGroupBands || record.kind == kCullingGroupBandsAndVisibility)
        ComputeSphereDistanceBands(spheres, chunk.count, record.reference, record.thresholds, record.bandCount, states);
    if (record.kind == kCullingGroupVisibility || record.kind == kCullingGroupBandsAndVisibility)
        CullSpheresByPlanes(spheres, chunk.count, data.planes, data.planeCount, states);
    else if (record.kind == kCullingGroupClearVisibility)
        for (int i = 0; i < chunk.count; ++i)
            states[i] &= kCullingGroupBandMask;
    // A band equal to bandCount lies past the last threshold. With 2 distances, bands 0 and 1 keep
    // their visibility and band 2 loses it.
    if (record.clearBeyondLastBand)
        for (int i = 0; i < chunk.count; ++i)
            if ((states[i] & kCullingGroupBandMask) >= record.bandCount)
                states[i] &= kCullingGroupBandMask;
}

void CullingGroupJob(void* userData, unsigned index)
{
    const auto& data = *static_cast<const CullingGroupJobData*>(userData);
    for (int c = data.firstChunk[index]; c < data.firstChunk[index + 1]; ++c)
        RunCullingGroupChunk(data, data.chunks[static_cast<size_t>(c)]);
}
} // namespace

void CullSpheresByPlanes(const float* spheres, int count, const Plane* planes, int planeCount, uint8_t* states)
{
    for (int i = 0; i < count; ++i)
    {
        const Vector3f center(spheres[4 * i], spheres[4 * i + 1], spheres[4 * i + 2]);
        const float radius = spheres[4 * i + 3];
        bool visible = true;
        // Stops at the first plane that rejects the sphere. With radius 2, a distance of -2 is
        // still visible and -2.5 is not.
        for (int p = 0; p < planeCount && visible; ++p)
            visible = planes[p].GetDistanceToPoint(center) >= -radius;
        states[i] = visible ? static_cast<uint8_t>(states[i] | kCullingGroupVisible)
                            : static_cast<uint8_t>(states[i] & kCullingGroupBandMask);
    }
}

void ComputeSphereDistanceBands(const float* spheres, int count, const float* reference, const float* thresholds,
                                int thresholdCount, uint8_t* states)
{
    for (int i = 0; i < count; ++i)
    {
        const float dx = spheres[4 * i] - reference[0];
        const float dy = spheres[4 * i + 1] - reference[1];
        const float dz = spheres[4 * i + 2] - reference[2];
        const float radius = spheres[4 * i + 3];
        // Working with squares avoids a square root. A centre 5 away with radius 3 gives 25 - 9 =
        // 16, which exceeds thresholds 4 and 9 but not 16, so the band is 2.
        const float v = dx * dx + dy * dy + dz * dz - radius * radius;
        int band = 0;
        for (int t = 0; t < thresholdCount; ++t)
            band += v > thresholds[t] ? 1 : 0;
        // The cap keeps a large count from spilling into the visible bit.
        states[i] = static_cast<uint8_t>(std::min(band, static_cast<int>(kCullingGroupBandMask)));
    }
}

void UpdateCullingGroupsForCamera(const Plane* planes, int planeCount, int32_t cameraID)
{
    const dynamic_array<CullingGroup*>& groups = GetCullingGroups();
    if (groups.empty())
        return;
    CullingGroupJobData data;
    data.planes = planes;
    data.planeCount = planeCount;
    int total = 0;
    for (CullingGroup* group : groups)
    {
        CullingGroupRecord record{};
        record.spheres = group->GetBoundingSpheres().data();
        record.states = group->PrepareStates();
        record.thresholds = group->GetBoundingDistances().data();
        record.bandCount = static_cast<int>(group->GetBoundingDistances().size());
        // A camera ID of 0 matches no group, so such a call updates bands but gives no visibility
        // and sends no events.
        const bool target = cameraID != 0 && group->GetTargetCameraID() == cameraID;
        const bool bands = record.bandCount > 0;
        record.kind = target ? (bands ? kCullingGroupBandsAndVisibility : kCullingGroupVisibility)
                             : (bands ? kCullingGroupBands : kCullingGroupClearVisibility);
        record.clearBeyondLastBand = bands && !group->GetKeepVisibilityBeyondLastBand();
        const Vector3f reference = group->GetReferencePoint();
        record.reference[0] = reference.x, record.reference[1] = reference.y, record.reference[2] = reference.z;
        data.records.push_back(record);
        total += group->GetSphereCount();
    }

    // Deal the spheres out to the jobs, one job after another; a group may continue in the next job.
    const int workers = IsJobQueueCreated() ? GetJobQueueWorkerCount() : 0;
    // Rounds up, so 1000 spheres ask for 4 jobs. The job count is then capped by the worker count
    // and the fixed limit, and is at least 1 even without spheres.
    const int wanted = (total + kMinimumSpheresPerGroupJob - 1) / kMinimumSpheresPerGroupJob;
    const int jobs = workers == 0 ? 1 : std::max(1, std::min({kMaxCullingGroupJobs, 2 * workers + 2, wanted}));
    const int perJob = std::max(1, (total + jobs - 1) / jobs);
    int room = perJob;
    data.firstChunk.push_back(0);
    for (size_t r = 0; r < data.records.size(); ++r)
    {
        int first = 0;
        const int count = groups[r]->GetSphereCount();
        while (first < count)
        {
            // With groups of 300 and 700 spheres and 250 per job, the chunks are 250 | 50 + 200 |
            // 250 | 250 and firstChunk ends up as 0, 1, 3, 4, 5.
            if (room == 0)
            {
                data.firstChunk.push_back(static_cast<int>(data.chunks.size()));
                room = perJob;
            }
            const int take = std::min(room, count - first);
            data.chunks.push_back(CullingGroupChunk{static_cast<int>(r), first, take});
            first += take;
            room -= take;
        }
    }
    data.firstChunk.push_back(static_cast<int>(data.chunks.size()));
    const int jobCount = static_cast<int>(data.firstChunk.size()) - 1;
    if (IsJobQueueCreated() && jobCount > 0)
    {
        JobFence fence;
        ScheduleJobForEach(&fence, &CullingGroupJob, &data, jobCount);
        // data lives on this stack and the event handlers read the finished states, so the jobs
        // must be done before going on.
        SyncFence(fence);
    }
    else
        for (int j = 0; j < jobCount; ++j)
            CullingGroupJob(&data, static_cast<unsigned>(j));

    // An event handler may dispose of groups: only groups still listed report.
    dynamic_array<CullingGroup*> targets(kMemTempAlloc);
    // groups is the live list, which a handler can reorder or shorten, so the targets are copied
    // before the first event.
    for (CullingGroup* group : groups)
        if (cameraID != 0 && group->GetTargetCameraID() == cameraID)
            targets.push_back(group);
    for (CullingGroup* group : targets)
        if (std::find(groups.begin(), groups.end(), group) != groups.end())
            group->SendStateChanges();
}
