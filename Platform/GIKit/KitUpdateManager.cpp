// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The update manager, its worker thread and command queue, systems, solution spaces, probe sets and the solver.
// The solver's formula is described in README.md.
#include "Platform/GIKit/KitUpdateManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace gikit
{
// Computes direct light, a one-value bounce and ambient light for systems and probe sets on a
// worker thread that runs queued commands in order. Callers keep their own maps of what exists,
// while the worker's maps, lights and settings change only inside commands, which is why the
// solver reads them without locks. Update publishes finished results, then queues a Solve, which
// spreads the systems over the thread group and handles probe sets last. Results cross back
// through staging buffers under a mutex. New inputs take effect once InputChanged or InvalidateAll
// restarts the iterations.
struct TaskContext
{
    MultithreadCpuUpdateManager* manager = nullptr;
    std::vector<CpuSystem*> systems;
    // Shared cursor into systems: threads that step the same context each draw a different index,
    // so no system is solved twice in one pass.
    std::atomic<size_t> next{0};
};

namespace
{
// Allocates through the kit allocator and constructs in place, with at least 16-byte alignment.
// Returns null when the allocator does, so callers have to check the result.
template <class T, class... Args> T* KitNew(const char* tag, Args&&... args)
{
    void* block = GetAllocator().Allocate(sizeof(T), alignof(T) < 16 ? 16 : alignof(T), tag);
    return block != nullptr ? new (block) T(std::forward<Args>(args)...) : nullptr;
}

// Counterpart of KitNew: runs the destructor, then returns the block. It accepts null, and the
// object must have come from the allocator that is still installed.
template <class T> void KitDelete(T* object, const char* tag)
{
    if (object == nullptr)
        return;
    object->~T();
    GetAllocator().Free(object, tag);
}

float KitDot3(const float* a, const float* b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// Scales v to unit length in place. A vector too short to have a direction returns false and is
// left as it was.
bool KitNormalize3(float* v)
{
    const float length = std::sqrt(KitDot3(v, v));
    // Written as a negated comparison so that a NaN length fails too; a plain length <= 1e-12f
    // test would let it through to the division.
    if (!(length > 1e-12f))
        return false;
    for (int i = 0; i < 3; ++i)
        v[i] /= length;
    return true;
}

// The order-2 real spherical harmonics basis at the unit direction d.
void KitShBasis(const float* d, float* out)
{
    out[0] = 0.2820948f;
    out[1] = 0.48860252f * d[1];
    out[2] = 0.48860252f * d[2];
    out[3] = 0.48860252f * d[0];
    out[4] = 1.0925485f * d[0] * d[1];
    out[5] = 1.0925485f * d[1] * d[2];
    out[6] = 0.31539157f * (3.0f * d[2] * d[2] - 1.0f);
    out[7] = 1.0925485f * d[0] * d[2];
    out[8] = 0.54627424f * (d[0] * d[0] - d[1] * d[1]);
}

/// Light arriving at a point from one light: its colour scaled by attenuation and cone, and the unit direction
/// towards the light. False when nothing arrives.
struct KitIncoming
{
    float colour[3];
    float toLight[3];
};
} // namespace

bool ExecuteTaskStep(TaskContext* context, intptr_t);

// Solver steps without state of their own. They run on the worker thread, or in group tasks that
// the worker waits for, so no command can change the lights or settings while they read them.
struct SolverAccess
{
    // Calls visit once for each light that reaches the position, with the colour after falloff and
    // cone but before any surface cosine; callers apply their own weighting. Nothing is tested for
    // occlusion.
    template <class Visit>
    static void ForEachLight(const MultithreadCpuUpdateManager& manager, const float* position, Visit visit)
    {
        for (const auto& [id, light] : manager.m_Directional)
        {
            KitIncoming in;
            // The stored direction is the way the light travels, so it is negated to point towards
            // the light. Directional lights have no falloff, and one with a zero direction is
            // skipped.
            for (int i = 0; i < 3; ++i)
                in.toLight[i] = -light.direction[i];
            if (!KitNormalize3(in.toLight))
                continue;
            for (int i = 0; i < 3; ++i)
                in.colour[i] = light.colour[i];
            visit(in);
        }
        for (const auto& [id, light] : manager.m_Points)
        {
            KitIncoming in;
            if (!Towards(light.position, position, light.range, light.falloffTable, in, light.colour))
                continue;
            visit(in);
        }
        for (const auto& [id, light] : manager.m_Spots)
        {
            KitIncoming in;
            if (!Towards(light.position, position, light.range, light.falloffTable, in, light.colour))
                continue;
            float axis[3] = {light.direction[0], light.direction[1], light.direction[2]};
            if (!KitNormalize3(axis))
                continue;
            // toLight points from the surface to the light and axis points out of the light, hence
            // the minus: a point straight ahead of the spot gives 1.
            const float cosine = -KitDot3(in.toLight, axis);
            // The angles are full cone angles in radians, so each is halved before it is compared
            // with the angle off the axis.
            const float cosOuter = std::cos(light.outerAngle * 0.5f);
            const float cosInner = std::cos(light.innerAngle * 0.5f);
            // Maps the cosine to 0 at the outer edge and 1 at the inner. With cones of 60 and 30
            // degrees, a point 20 degrees off axis gives (0.940 - 0.866) / (0.966 - 0.866), about
            // 0.74, which the smoothing below turns into about 0.83. If the inner cone is not
            // narrower than the outer, the edge is hard and the division by zero is avoided.
            float t = cosInner > cosOuter ? (cosine - cosOuter) / (cosInner - cosOuter) : (cosine >= cosOuter ? 1.0f : 0.0f);
            t = std::clamp(t, 0.0f, 1.0f);
            const float cone = t * t * (3.0f - 2.0f * t);
            for (int i = 0; i < 3; ++i)
                in.colour[i] *= cone;
            visit(in);
        }
    }

    // Fills in the unit direction and attenuated colour for a light with a position. On false, in
    // may be only partly written and must not be used.
    static bool Towards(const float* lightPosition, const float* position, float range, const float* table, KitIncoming& in,
                        const float* colour)
    {
        for (int i = 0; i < 3; ++i)
            in.toLight[i] = lightPosition[i] - position[i];
        const float distance = std::sqrt(KitDot3(in.toLight, in.toLight));
        // A light without a positive range reaches nothing, and a point on top of the light has no
        // direction to divide out. The negated tests reject NaN as well.
        if (!(range > 0.0f) || !(distance > 1e-6f))
            return false;
        for (int i = 0; i < 3; ++i)
            in.toLight[i] /= distance;
        float defaultTable[kFalloffTableSize];
        if (table == nullptr)
        {
            GetDefaultFalloffTable(defaultTable);
            table = defaultTable;
        }
        // The table is indexed by distance as a fraction of the range, so a point 5 units from a
        // light of range 20 samples at 0.25.
        const float attenuation = SampleFalloffTable(table, distance / range);
        for (int i = 0; i < 3; ++i)
            in.colour[i] = colour[i] * attenuation;
        return attenuation > 0.0f;
    }

    // Runs one iteration for one system: direct light per point, an average of it, a uniform
    // indirect term from that average, then encoding into the staging buffers. It writes only to
    // this system and its space, which is what allows different systems to be solved in parallel.
    static void SolveSystem(MultithreadCpuUpdateManager& manager, CpuSystem& system)
    {
        SolutionSpace* space = system.m_WorkerSolution;
        if (space == nullptr)
            return;
        // A system is solved while it has iterations left or explicitly requested solves;
        // otherwise the pass costs nothing for it.
        const int32_t left = space->m_IterationsLeft.load();
        const int32_t pendingSolves = system.m_PendingSolves.load();
        if (left <= 0 && pendingSolves <= 0)
            return;
        const WorkerProperties& properties = manager.m_Worker;
        const int32_t width = space->m_Width;
        const int32_t height = space->m_Height;
        const size_t texels = static_cast<size_t>(width) * static_cast<size_t>(height);
        const bool directional = manager.m_Properties.solveMode == 1;

        // Direct light per point, and its average over the points that land in the output.
        std::vector<float> direct(system.m_Workspace.points.size() * 3, 0.0f);
        // Four floats per point: the sum of directions to the lights weighted by luminance, then
        // the sum of those luminances. Directionality is derived from them below.
        std::vector<float> towards(system.m_Workspace.points.size() * 4, 0.0f);
        double sum[3] = {0.0, 0.0, 0.0};
        size_t inside = 0;
        for (size_t p = 0; p < system.m_Workspace.points.size(); ++p)
        {
            const InputPoint& point = system.m_Workspace.points[p];
            float normal[3] = {point.normal[0], point.normal[1], point.normal[2]};
            // A point without a usable normal gets no direct light and is left out of the average,
            // but its texel still receives the indirect term below.
            if (!KitNormalize3(normal))
                continue;
            float* out = &direct[p * 3];
            float* dir = &towards[p * 4];
            ForEachLight(manager, point.position,
                         [&](const KitIncoming& in)
                         {
                             const float lambert = std::max(0.0f, KitDot3(normal, in.toLight));
                             const float luminance = (in.colour[0] + in.colour[1] + in.colour[2]) * lambert / 3.0f;
                             for (int i = 0; i < 3; ++i)
                             {
                                 out[i] += in.colour[i] * lambert;
                                 dir[i] += in.toLight[i] * luminance;
                             }
                             dir[3] += luminance;
                         });
            // Only points that land in the output count towards the average, and each point counts
            // once even if several share a texel.
            if (point.texelX >= 0 && point.texelY >= 0 && point.texelX < width && point.texelY < height)
            {
                for (int i = 0; i < 3; ++i)
                    sum[i] += out[i];
                ++inside;
            }
        }
        // Stored on the system because it is used twice: for the bounce just below, and by
        // SolveProbeSet later in the same pass. With no point inside, it is zero rather than a
        // division by zero.
        for (int i = 0; i < 3; ++i)
            system.m_DirectAverage[i] = inside > 0 ? static_cast<float>(sum[i] / static_cast<double>(inside)) : 0.0f;

        float indirect[3];
        for (int i = 0; i < 3; ++i)
        {
            // The bounce is one value per channel for the whole system. With bounceScale 1, albedo
            // 0.5, direct average 2.0 and emissive 0.1 it is 1.1; an environment average of 0.3
            // and an output scale of 1 then add 1.4 to the texel of each point.
            const float bounce =
                properties.bounceScale * (system.m_Albedo.average[i] * system.m_DirectAverage[i] + system.m_Emissive.average[i]);
            indirect[i] = properties.indirectOutputScale * (manager.m_EnvironmentAverage[i] + bounce);
        }

        // Texels that no point lands on keep the value 0.
        std::vector<uint32_t> irradiance(texels, 0u);
        std::vector<uint32_t> directionality(directional ? texels : 0, 0u);
        for (size_t p = 0; p < system.m_Workspace.points.size(); ++p)
        {
            const InputPoint& point = system.m_Workspace.points[p];
            if (point.texelX < 0 || point.texelY < 0 || point.texelX >= width || point.texelY >= height)
                continue;
            const size_t texel =
                static_cast<size_t>(point.texelY) * static_cast<size_t>(width) + static_cast<size_t>(point.texelX);
            float total[3];
            for (int i = 0; i < 3; ++i)
                total[i] = direct[p * 3 + i] + indirect[i];
            // Points that share a texel are not blended: the last one in workspace order wins, for
            // irradiance and directionality alike.
            irradiance[texel] = space->m_IrradianceOutput == kIrradianceOutputRGB9E5 ? EncodeRGB9E5(total[0], total[1], total[2])
                                                                                     : EncodeRGBM(total[0], total[1], total[2]);
            if (directional)
            {
                float* dir = &towards[p * 4];
                const float luminance = dir[3];
                float axis[3] = {dir[0], dir[1], dir[2]};
                const bool hasAxis = KitNormalize3(axis);
                const float totalLuminance = (total[0] + total[1] + total[2]) / 3.0f;
                uint32_t packed = 0;
                // Packs the axis into the low three bytes, x lowest, mapping -1..1 to 0..255.
                // Without a main direction each component is 0, which is stored as 128.
                for (int i = 0; i < 3; ++i)
                    packed |= static_cast<uint32_t>(std::lround(((hasAxis ? axis[i] : 0.0f) * 0.5f + 0.5f) * 255.0f)) << (8 * i);
                // The top byte holds how much of the total light is direct. A direct luminance of
                // 0.3 in a total of 0.4 gives 0.75, stored as 191; a black texel gives 0 instead
                // of dividing by zero.
                const float share = totalLuminance > 0.0f ? std::clamp(luminance / totalLuminance, 0.0f, 1.0f) : 0.0f;
                packed |= static_cast<uint32_t>(std::lround(share * 255.0f)) << 24;
                directionality[texel] = packed;
            }
        }
        {
            // An output equal to the one last handed over (and taken) is not handed over again, so that a solve
            // that changes nothing uploads nothing; InvalidateAll asks for one hand-over regardless.
            std::lock_guard<std::mutex> lock(space->m_Mutex);
            // The request is read and cleared under the lock that InvalidateAll sets it under, so
            // it is used up by one solve and covers both outputs of that solve.
            const bool rewrite = space->m_Rewrite;
            space->m_Rewrite = false;
            const auto handOver = [&](int kind, std::vector<uint32_t>& texels)
            {
                // Skipping is allowed only when the staging data has already been taken. If it is
                // still pending, the newer result replaces it, so a slow consumer skips
                // intermediate results and gets the latest.
                if (!rewrite && space->m_Valid[kind] && !space->m_Pending[kind] && space->m_Staging[kind] == texels)
                    return;
                space->m_Staging[kind].swap(texels);
                space->m_Pending[kind] = true;
            };
            handOver(0, irradiance);
            if (directional)
                handOver(1, directionality);
        }
        // Lowered only after the outputs are marked pending. In the other order, IsConverged could
        // see no iterations left and nothing pending while the last result was still on its way.
        if (left > 0)
            space->m_IterationsLeft.store(left - 1);
        if (pendingSolves > 0)
            system.m_PendingSolves.fetch_sub(1);
    }

    // Projects the light at each probe onto nine coefficients per channel. It must run after the
    // systems of the same pass, because the bounce reads the direct averages they have just
    // stored.
    static void SolveProbeSet(MultithreadCpuUpdateManager& manager, ProbeSet& probeSet)
    {
        if (probeSet.m_IterationsLeft <= 0)
            return;
        // A restart sets two iterations: the first, with 2 left, leaves the bounce out, and the
        // second, with 1 left, includes it.
        const bool withBounce = probeSet.m_IterationsLeft <= 1;
        const WorkerProperties& properties = manager.m_Worker;
        float bounce[3] = {0.0f, 0.0f, 0.0f};
        if (withBounce && !manager.m_Systems.empty())
        {
            for (const auto& [id, system] : manager.m_Systems)
                for (int i = 0; i < 3; ++i)
                    bounce[i] += system->m_Albedo.average[i] * system->m_DirectAverage[i] + system->m_Emissive.average[i];
            // Probes use the mean over all registered systems, wherever the probe stands. Two
            // systems that contribute 1.0 and 3.0 give 2.0 at a bounceScale of 1.
            for (int i = 0; i < 3; ++i)
                bounce[i] *= properties.bounceScale / static_cast<float>(manager.m_Systems.size());
        }
        const size_t probes = probeSet.m_Positions.size() / 3;
        std::vector<float> coefficients(probes * 3 * kProbeShCoefficients, 0.0f);
        constexpr float kConstantProjection = 3.5449077f; // sqrt(4 pi): a constant radiance's first coefficient
        for (size_t p = 0; p < probes; ++p)
        {
            float* out = &coefficients[p * 3 * kProbeShCoefficients];
            // Ambient light has no direction, so it goes into the first coefficient of each
            // channel only. An ambient radiance of 0.5 is stored as about 1.77, and multiplying by
            // the first basis value, 0.282, gives 0.5 back.
            for (int c = 0; c < 3; ++c)
                out[c * kProbeShCoefficients] =
                    properties.indirectOutputScale * (manager.m_EnvironmentAverage[c] + bounce[c]) * kConstantProjection;
            ForEachLight(manager, &probeSet.m_Positions[p * 3],
                         [&](const KitIncoming& in)
                         {
                             float basis[kProbeShCoefficients];
                             KitShBasis(in.toLight, basis);
                             // Coefficients are grouped by channel, nine for red, then green, then
                             // blue, which is the layout Update copies to the caller's buffer.
                             for (int c = 0; c < 3; ++c)
                                 for (int k = 0; k < kProbeShCoefficients; ++k)
                                     out[c * kProbeShCoefficients + k] += in.colour[c] * basis[k];
                         });
        }
        {
            std::lock_guard<std::mutex> lock(probeSet.m_Mutex);
            // A result that Update has not yet published is replaced by this newer one. The old
            // buffer is freed after the lock is released.
            probeSet.m_Staging.swap(coefficients);
            probeSet.m_StagingReady = true;
        }
        --probeSet.m_IterationsLeft;
    }
};

bool ExecuteTaskStep(TaskContext* context, intptr_t)
{
    // With three systems and two threads, the indices 0, 1 and 2 are solved once each, and the
    // draws of 3 and 4 return false and end their tasks. The task parameter plays no part in the
    // choice.
    const size_t index = context->next.fetch_add(1);
    if (index >= context->systems.size())
        return false;
    SolverAccess::SolveSystem(*context->manager, *context->systems[index]);
    return true;
}

// ---- SolutionSpace

bool SolutionSpace::HasPendingOutputs() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Pending[0] || m_Pending[1];
}

// Copies finished outputs into the textures on the calling thread. The mutex is held throughout,
// so a solve that wants to hand over a result waits until the copy is done.
void SolutionSpace::TakePendingOutputs()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    for (int kind = 0; kind < 2; ++kind)
    {
        if (!m_Pending[kind])
            continue;
        // Cleared before the texture is looked up, so an output without a texture also stops being
        // pending; otherwise IsConverged would stay false for its system.
        m_Pending[kind] = false;
        m_Valid[kind] = true;
        IGpuTextureUpdater* updater = m_Outputs[kind] != nullptr ? m_Outputs[kind]->GetUpdater() : nullptr;
        if (updater == nullptr)
            continue;
        uint8_t* destination = static_cast<uint8_t*>(updater->GetTextureData());
        const int32_t pitch = updater->GetRowPitch();
        if (destination != nullptr && pitch >= m_Width * 4 && updater->Lock())
        {
            // Rows are copied one by one because the texture pitch may exceed the row size. At a
            // width of 100 and a pitch of 512, each row writes 400 bytes and leaves the other 112
            // alone, since they may belong to neighbouring systems in the atlas.
            for (int32_t y = 0; y < m_Height; ++y)
                std::memcpy(destination + static_cast<size_t>(y) * pitch, &m_Staging[kind][static_cast<size_t>(y) * m_Width],
                            static_cast<size_t>(m_Width) * 4);
            updater->Unlock();
        }
        updater->BeginCommit();
        updater->EndCommit();
    }
}

bool SolutionSpace::IsOutputValid(int32_t kind) const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return kind >= 0 && kind < 2 && m_Valid[kind];
}

// True once no iterations are left and the last result has been taken, so the outputs match the
// inputs as of the latest restart. Solves requested through SetPendingSolveCount are not
// considered.
bool SolutionSpace::IsConverged() const
{
    return m_IterationsLeft.load() <= 0 && !HasPendingOutputs();
}

// ---- CpuSystem and ProbeSet

void CpuSystem::Release()
{
    this->~CpuSystem();
    GetAllocator().Free(this, "CpuSystem");
}

CpuSystem::~CpuSystem()
{
    // Both pointers name the same space once the queued switches have run, so only one of them is
    // freed.
    KitDelete(m_Solution != nullptr ? m_Solution : m_WorkerSolution, "SolutionSpace");
}

// Gives the system a new space, or none when null, and takes over its ownership. The space it
// replaces is freed here, so callers must not keep using it.
bool CpuSystem::SetSolutionSpace(SolutionSpace* solution)
{
    if (solution != nullptr)
    {
        const int32_t irradianceFormat =
            solution->m_IrradianceOutput == kIrradianceOutputRGB9E5 ? kTextureFormatRGB9E5 : kTextureFormatRGBA8;
        const int32_t required[2] = {irradianceFormat, kTextureFormatRGBA8};
        for (int kind = 0; kind < 2; ++kind)
        {
            IGpuTextureUpdater* updater =
                solution->m_Outputs[kind] != nullptr ? solution->m_Outputs[kind]->GetUpdater() : nullptr;
            // Formats are checked before anything changes: on false the system keeps its old space
            // and the new one still belongs to the caller.
            if (updater != nullptr && !updater->IsFormatCompatible(required[kind]))
            {
                ReportError("SetGpuTexture: incompatible texture format");
                return false;
            }
        }
        solution->m_Owner = this;
    }
    // Setting the same space again must not free it, so it does not count as a previous one.
    SolutionSpace* previous = m_Solution != solution ? m_Solution : nullptr;
    m_Solution = solution;
    // Without a manager there is no queue to go through, so the worker's pointer is switched and
    // the old space freed at once.
    if (m_Manager == nullptr)
    {
        KitDelete(previous, "SolutionSpace");
        m_WorkerSolution = solution;
        return true;
    }
    // The worker may be solving into the previous space: it switches in queue order.
    m_Manager->Enqueue(
        [this, solution, previous]
        {
            m_WorkerSolution = solution;
            KitDelete(previous, "SolutionSpace");
        });
    return true;
}

void CpuSystem::SetPendingSolveCount(int32_t count)
{
    m_PendingSolves.store(count);
}

int32_t CpuSystem::GetPendingSolveCount() const
{
    return m_PendingSolves.load();
}

void ProbeSet::Release()
{
    this->~ProbeSet();
    GetAllocator().Free(this, "ProbeSet");
}

// ---- MultithreadCpuUpdateManager

bool AreUpdateManagerPropertiesSupported(const UpdateManagerProperties& properties)
{
    if (properties.propertiesVersion != 1 || properties.outputChannels != 4 ||
        (properties.irradianceOutput != kIrradianceOutputRGB9E5 && properties.irradianceOutput != kIrradianceOutputRGBM) ||
        (properties.solveMode != 0 && properties.solveMode != 1))
    {
        ReportError("CreateUpdateManager: unsupported properties (version %d, channels %d, output %d, mode %d)",
                    properties.propertiesVersion, properties.outputChannels, properties.irradianceOutput, properties.solveMode);
        return false;
    }
    return true;
}

MultithreadCpuUpdateManager* CreateUpdateManager(const UpdateManagerProperties& properties)
{
    if (!AreUpdateManagerPropertiesSupported(properties))
        return nullptr;
    return KitNew<MultithreadCpuUpdateManager>("UpdateManager", properties);
}

MultithreadCpuUpdateManager::MultithreadCpuUpdateManager(const UpdateManagerProperties& properties) : m_Properties(properties)
{
    // Started in the constructor body, when all members exist, because WorkerLoop uses the mutex
    // and the queue straight away.
    m_Thread = std::thread([this] { WorkerLoop(); });
}

MultithreadCpuUpdateManager::~MultithreadCpuUpdateManager()
{
    // The worker must end first: it drains the queue, and those commands still use the systems and
    // probe sets released below. Removed objects have already left the owner maps and been
    // released by their own commands, so nothing is released twice.
    StopWorker();
    for (auto& [id, system] : m_OwnerSystems)
        system->Release();
    for (auto& [id, probeSet] : m_OwnerProbeSets)
        probeSet->Release();
    if (m_ThreadGroupStarted && m_Properties.threadGroup != nullptr)
        m_Properties.threadGroup->Stop();
}

void MultithreadCpuUpdateManager::Release()
{
    this->~MultithreadCpuUpdateManager();
    GetAllocator().Free(this, "UpdateManager");
}

CpuSystem* MultithreadCpuUpdateManager::CreateCpuSystem()
{
    struct PlainCpuSystem final : CpuSystem
    {
    };
    return KitNew<PlainCpuSystem>("CpuSystem");
}

// Hands a command to the worker, which runs commands in the order they were queued. The changes
// and frees in this class depend on that order: whatever was queued earlier has finished with an
// object before a later command frees it.
void MultithreadCpuUpdateManager::Enqueue(std::function<void()> command)
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (m_Thread.joinable() && !m_Quit)
        {
            m_Commands.push_back(std::move(command));
            m_Wake.notify_one();
            return;
        }
    }
    // No worker any more: the caller runs the command itself.
    command();
}

void MultithreadCpuUpdateManager::WorkerLoop()
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    for (;;)
    {
        // Quitting does not drop work: the loop ends only when the queue is empty, so frees that
        // are still queued are carried out.
        m_Wake.wait(lock, [this] { return m_Quit || !m_Commands.empty(); });
        if (m_Commands.empty())
            break; // quitting with nothing left
        std::function<void()> command = std::move(m_Commands.front());
        m_Commands.pop_front();
        m_Busy = true;
        // Commands run unlocked so that callers can go on queueing during a long solve. m_Busy
        // tells Flush that an empty queue does not yet mean idle.
        lock.unlock();
        command();
        lock.lock();
        m_Busy = false;
        if (m_Commands.empty())
            m_Idle.notify_all();
    }
    m_Idle.notify_all();
}

// Blocks until the queue is empty and the last command has returned. Calling it from inside a
// command would wait forever, as m_Busy stays set until that command ends. Results of a flushed
// solve are still published by the next Update.
void MultithreadCpuUpdateManager::Flush()
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    m_Idle.wait(lock, [this] { return m_Commands.empty() && !m_Busy; });
}

void MultithreadCpuUpdateManager::StopWorker()
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (!m_Thread.joinable())
            return;
        m_Quit = true;
        m_Wake.notify_one();
    }
    // Joined outside the lock, since the worker needs the mutex to finish. Afterwards the thread
    // is no longer joinable, so a second call returns early and Enqueue runs commands on the
    // caller.
    m_Thread.join();
}

bool MultithreadCpuUpdateManager::IsUpdateQueueFull() const
{
    return m_Outstanding.load() >= m_MaxOutstanding.load();
}

// Called once per frame by the thread that adds and removes systems and probe sets, because the
// owner maps it walks have no lock.
void MultithreadCpuUpdateManager::Update()
{
    // What earlier solves produced is handed over first, so that one update never publishes its own solve.
    for (auto& [id, probeSet] : m_OwnerProbeSets)
    {
        std::lock_guard<std::mutex> lock(probeSet->m_Mutex);
        if (!probeSet->m_StagingReady)
            continue;
        probeSet->m_StagingReady = false;
        std::memcpy(probeSet->m_Output, probeSet->m_Staging.data(),
                    std::min(probeSet->m_OutputBytes, probeSet->m_Staging.size() * sizeof(float)));
        // Raised after the copy with release order, so a reader that loads the new version with
        // acquire also sees the new coefficients.
        probeSet->m_OutputVersion.fetch_add(1, std::memory_order_release);
    }
    for (auto& [id, system] : m_OwnerSystems)
        system->OnFrame();
    if (!IsUpdateQueueFull())
    {
        // Counted before queueing, so that the worker's decrement cannot come first. With a limit
        // of 2 and two solves outstanding, Update publishes results but queues no third solve.
        m_Outstanding.fetch_add(1);
        Enqueue(
            [this]
            {
                Solve();
                m_Outstanding.fetch_sub(1);
            });
    }
}

void MultithreadCpuUpdateManager::Solve()
{
    m_SolveCount.fetch_add(1);
    TaskContext context;
    context.manager = this;
    for (auto& [id, system] : m_Systems)
        context.systems.push_back(system);
    // The context and the task array live on this stack frame. That works because Run returns only
    // when its tasks are done.
    IThreadGroup* group = m_Properties.threadGroup;
    if (group != nullptr && !context.systems.empty())
    {
        if (!m_ThreadGroupStarted)
        {
            group->Start();
            m_ThreadGroupStarted = true;
        }
        // One task per thread, all sharing the same context, so a thread that finishes a small
        // system early simply draws the next one.
        std::vector<Task> tasks(static_cast<size_t>(std::max(1, group->GetThreadCount())));
        for (size_t i = 0; i < tasks.size(); ++i)
            tasks[i] = Task{&context, nullptr, static_cast<intptr_t>(i)};
        group->Run(tasks.data());
    }
    // Whatever the group left (or everything without a group) is solved here.
    RunTaskToCompletion(Task{&context, nullptr, 0});
    for (auto& [id, probeSet] : m_ProbeSets)
        SolverAccess::SolveProbeSet(*this, *probeSet);
}

bool MultithreadCpuUpdateManager::HasSystem(const Guid& id) const
{
    return m_OwnerSystems.count(id) != 0;
}

bool MultithreadCpuUpdateManager::HasProbeSet(const Guid& id) const
{
    return m_OwnerProbeSets.count(id) != 0;
}

CpuSystem* MultithreadCpuUpdateManager::AllocateSystem(const InputWorkspace* workspace, const VisibilityData*, int32_t)
{
    if (workspace == nullptr)
    {
        ReportError("AllocateSystem: no input workspace");
        return nullptr;
    }
    CpuSystem* system = CreateCpuSystem();
    if (system == nullptr)
        return nullptr;
    system->m_Id = workspace->systemId;
    system->m_Workspace = *workspace;
    return system;
}

SolutionSpace* MultithreadCpuUpdateManager::AllocateSolutionSpace(const RadSystemCore* core, IGpuTexture* const* outputs,
                                                                  int32_t irradianceOutput)
{
    if (core == nullptr || core->outputWidth <= 0 || core->outputHeight <= 0 ||
        (irradianceOutput != kIrradianceOutputRGB9E5 && irradianceOutput != kIrradianceOutputRGBM))
    {
        ReportError("AllocateSolutionSpace: bad core or output code %d", irradianceOutput);
        return nullptr;
    }
    SolutionSpace* space = KitNew<SolutionSpace>("SolutionSpace");
    if (space == nullptr)
        return nullptr;
    space->m_Width = core->outputWidth;
    space->m_Height = core->outputHeight;
    space->m_IrradianceOutput = irradianceOutput;
    for (int kind = 0; kind < kOutputKindCount; ++kind)
        space->m_Outputs[kind] = outputs != nullptr ? outputs[kind] : nullptr;
    return space;
}

// Detaches spaces from their systems and frees them. Call it before removing the owning system,
// because that system's release frees its space as well.
void MultithreadCpuUpdateManager::ReleaseSolutionSpaces(SolutionSpace* const* spaces, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
    {
        SolutionSpace* space = spaces[i];
        if (space == nullptr)
            continue;
        CpuSystem* owner = space->m_Owner;
        // A space that was never given to a system is unknown to the worker and can be freed
        // immediately.
        if (owner == nullptr)
        {
            KitDelete(space, "SolutionSpace");
            continue;
        }
        owner->m_Solution = nullptr;
        space->m_Owner = nullptr;
        // The worker may be solving into it: it is detached and freed in queue order.
        Enqueue(
            [owner, space]
            {
                // Cleared before the space is freed, so that later solves find null and skip the
                // system.
                if (owner->m_WorkerSolution == space)
                    owner->m_WorkerSolution = nullptr;
                KitDelete(space, "SolutionSpace");
            });
    }
}

// Registers the system and takes over its ownership. On false, for null or an id already in use,
// it stays with the caller.
bool MultithreadCpuUpdateManager::AddSystem(CpuSystem* system)
{
    if (system == nullptr || m_OwnerSystems.count(system->m_Id) != 0)
        return false;
    m_OwnerSystems[system->m_Id] = system;
    system->m_Manager = this;
    Enqueue([this, system] { m_Systems[system->m_Id] = system; });
    return true;
}

void MultithreadCpuUpdateManager::RemoveSystem(const Guid& id, int32_t)
{
    auto found = m_OwnerSystems.find(id);
    if (found == m_OwnerSystems.end())
        return;
    CpuSystem* system = found->second;
    // The system leaves the owner map now but is released on the worker, after any solve that
    // still uses it. The same id can be added again at once, since the erase is queued ahead of
    // the insert.
    m_OwnerSystems.erase(found);
    system->m_Manager = nullptr;
    Enqueue(
        [this, id, system]
        {
            m_Systems.erase(id);
            system->Release();
        });
}

ProbeSet* MultithreadCpuUpdateManager::AllocateProbeSet(const RadProbeSetCore* core, int32_t, const float* positions,
                                                        int32_t order, void* output, size_t outputBytes)
{
    // Here order is the number of coefficients, 9. Each probe needs 108 bytes, so ten probes need
    // an output of at least 1080.
    if (core == nullptr || core->probeCount < 0 || (core->probeCount > 0 && positions == nullptr) ||
        order != kProbeShCoefficients || output == nullptr ||
        outputBytes < static_cast<size_t>(core->probeCount) * kProbeOutputBytes)
    {
        ReportError("AllocateProbeSet: bad core, positions, order %d or output of %zu bytes", order, outputBytes);
        return nullptr;
    }
    ProbeSet* probeSet = KitNew<ProbeSet>("ProbeSet");
    if (probeSet == nullptr)
        return nullptr;
    probeSet->m_Id = core->probeSetId;
    probeSet->m_Positions.assign(positions, positions + static_cast<size_t>(core->probeCount) * 3);
    // The buffer stays the caller's. Only Update writes to it, and only while the set is in the
    // owner map, so it can be freed once RemoveProbeSet has returned.
    probeSet->m_Output = static_cast<float*>(output);
    probeSet->m_OutputBytes = static_cast<size_t>(core->probeCount) * kProbeOutputBytes;
    return probeSet;
}

bool MultithreadCpuUpdateManager::AddProbeSet(ProbeSet* probeSet)
{
    if (probeSet == nullptr || m_OwnerProbeSets.count(probeSet->m_Id) != 0)
        return false;
    m_OwnerProbeSets[probeSet->m_Id] = probeSet;
    Enqueue([this, probeSet] { m_ProbeSets[probeSet->m_Id] = probeSet; });
    return true;
}

void MultithreadCpuUpdateManager::RemoveProbeSet(const Guid& id, int32_t)
{
    auto found = m_OwnerProbeSets.find(id);
    if (found == m_OwnerProbeSets.end())
        return;
    ProbeSet* probeSet = found->second;
    m_OwnerProbeSets.erase(found);
    Enqueue(
        [this, id, probeSet]
        {
            m_ProbeSets.erase(id);
            probeSet->Release();
        });
}

void MultithreadCpuUpdateManager::SetWorkerProperties(const WorkerProperties& properties)
{
    // The limit applies at once because IsUpdateQueueFull reads it on the caller's thread. It is
    // kept at 1 or more, since 0 would stop Update from ever queueing a solve.
    m_MaxOutstanding.store(std::max(1, properties.maxOutstandingUpdates));
    Enqueue([this, properties] { m_Worker = properties; });
}

// Must run on the worker. The counters are set rather than added to, so many changes in a row
// still cost just two iterations after the last of them.
void MultithreadCpuUpdateManager::InvalidateWorkerSide()
{
    for (auto& [id, system] : m_Systems)
        if (system->m_WorkerSolution != nullptr)
            system->m_WorkerSolution->m_IterationsLeft.store(kConvergenceIterations);
    for (auto& [id, probeSet] : m_ProbeSets)
        probeSet->m_IterationsLeft = kConvergenceIterations;
}

void MultithreadCpuUpdateManager::InvalidateAll(int32_t)
{
    Enqueue(
        [this]
        {
            InvalidateWorkerSide();
            for (auto& [id, system] : m_Systems)
                if (SolutionSpace* space = system->m_WorkerSolution; space != nullptr)
                {
                    std::lock_guard<std::mutex> lock(space->m_Mutex);
                    space->m_Rewrite = true;
                }
        });
}

void MultithreadCpuUpdateManager::InputChanged()
{
    Enqueue([this] { InvalidateWorkerSide(); });
}

// Records the id only. The solver uses the manager's single environment average whatever the id,
// and an unknown system is ignored.
void MultithreadCpuUpdateManager::SetSystemEnvironment(const Guid& systemId, const Guid& environmentId)
{
    Enqueue(
        [this, systemId, environmentId]
        {
            auto found = m_Systems.find(systemId);
            if (found != m_Systems.end() && found->second->m_EnvironmentId != environmentId)
                found->second->m_EnvironmentId = environmentId;
        });
}

void MultithreadCpuUpdateManager::SetProbeSetEnvironment(const Guid& probeSetId, const Guid& environmentId)
{
    Enqueue(
        [this, probeSetId, environmentId]
        {
            auto found = m_ProbeSets.find(probeSetId);
            if (found != m_ProbeSets.end() && found->second->m_EnvironmentId != environmentId)
                found->second->m_EnvironmentId = environmentId;
        });
}

void MultithreadCpuUpdateManager::SetSystemAlbedo(const Guid& systemId, const AlbedoBuffer* albedo,
                                                  const EmissiveBuffer* emissive, int32_t)
{
    const bool hasAlbedo = albedo != nullptr && albedo->valid != 0;
    const bool hasEmissive = emissive != nullptr && emissive->valid != 0;
    // Copied before queueing, so the caller may free its buffers on return. A null or invalid
    // buffer leaves the system's earlier values in place.
    const AlbedoBuffer albedoCopy = hasAlbedo ? *albedo : AlbedoBuffer{};
    const EmissiveBuffer emissiveCopy = hasEmissive ? *emissive : EmissiveBuffer{};
    Enqueue(
        [this, systemId, hasAlbedo, hasEmissive, albedoCopy, emissiveCopy]
        {
            auto found = m_Systems.find(systemId);
            if (found == m_Systems.end())
                return;
            if (hasAlbedo)
                found->second->m_Albedo = albedoCopy;
            if (hasEmissive)
                found->second->m_Emissive = emissiveCopy;
        });
}

// Reduces a cube map to its average colour on the calling thread, so data need not outlive the
// call. There is one environment at a time, and the latest one set replaces the previous one.
void MultithreadCpuUpdateManager::SetEnvironment(const Guid& id, int32_t resolution, const float* data)
{
    if (resolution <= 0 || data == nullptr)
    {
        ClearEnvironment(id);
        return;
    }
    // Only the average radiance of the cube is used (README); non-finite texels count as black.
    const size_t texels = static_cast<size_t>(6) * resolution * resolution;
    double sum[3] = {0.0, 0.0, 0.0};
    for (size_t t = 0; t < texels; ++t)
        for (int c = 0; c < 3; ++c)
            sum[c] += std::isfinite(data[t * 4 + c]) ? data[t * 4 + c] : 0.0f;
    float average[3];
    for (int c = 0; c < 3; ++c)
        average[c] = static_cast<float>(sum[c] / static_cast<double>(texels));
    Enqueue(
        [this, id, average0 = average[0], average1 = average[1], average2 = average[2]]
        {
            m_EnvironmentId = id;
            m_EnvironmentAverage[0] = average0;
            m_EnvironmentAverage[1] = average1;
            m_EnvironmentAverage[2] = average2;
            m_HasEnvironment = true;
        });
}

void MultithreadCpuUpdateManager::ClearEnvironment(const Guid& id)
{
    Enqueue(
        [this, id]
        {
            // Clearing an environment that has since been replaced does nothing, so a late clear
            // cannot darken the new one.
            if (m_HasEnvironment && m_EnvironmentId != id)
                return;
            m_HasEnvironment = false;
            std::fill(std::begin(m_EnvironmentAverage), std::end(m_EnvironmentAverage), 0.0f);
        });
}

void MultithreadCpuUpdateManager::UpdateLight(const DirectionalLight& light)
{
    // Adds the light or replaces the one with the same id among lights of its kind. A light that
    // changes kind needs RemoveLight first, or its old entry keeps shining.
    Enqueue([this, light] { m_Directional[light.id] = light; });
}

void MultithreadCpuUpdateManager::UpdateLight(const PointLight& light)
{
    Enqueue([this, light] { m_Points[light.id] = light; });
}

void MultithreadCpuUpdateManager::UpdateLight(const SpotLight& light)
{
    Enqueue([this, light] { m_Spots[light.id] = light; });
}

void MultithreadCpuUpdateManager::RemoveLight(const Guid& id)
{
    Enqueue(
        [this, id]
        {
            // The id does not say what kind of light it is, so all three maps are tried; erasing
            // an absent id does nothing.
            m_Directional.erase(id);
            m_Points.erase(id);
            m_Spots.erase(id);
        });
}

// Writes three floats of direct light per workspace point, by the same sum as SolveSystem and
// without bounce or environment. The vector is filled on the worker, so it must stay alive and
// untouched until Flush returns.
void MultithreadCpuUpdateManager::CopyInputLighting(const Guid& systemId, std::vector<float>* out)
{
    Enqueue(
        [this, systemId, out]
        {
            // Cleared first, so an unknown system gives an empty vector rather than old values.
            // Points without a usable normal stay at zero, which keeps the indices in line with
            // the workspace.
            out->clear();
            auto found = m_Systems.find(systemId);
            if (found == m_Systems.end())
                return;
            const CpuSystem& system = *found->second;
            out->assign(system.m_Workspace.points.size() * 3, 0.0f);
            for (size_t p = 0; p < system.m_Workspace.points.size(); ++p)
            {
                const InputPoint& point = system.m_Workspace.points[p];
                float normal[3] = {point.normal[0], point.normal[1], point.normal[2]};
                if (!KitNormalize3(normal))
                    continue;
                SolverAccess::ForEachLight(*this, point.position,
                                           [&](const KitIncoming& in)
                                           {
                                               const float lambert = std::max(0.0f, KitDot3(normal, in.toLight));
                                               for (int c = 0; c < 3; ++c)
                                                   (*out)[p * 3 + c] += in.colour[c] * lambert;
                                           });
            }
        });
}
} // namespace gikit
