// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Graphics/LOD/LODManager.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
// Picks, for each camera, which LODs of each group show and how far a cross-fade has gone.
// GetCameraLODData finds or creates the camera's entry, sizes its arrays to the group count and
// runs ComputeLOD, which turns camera distance into a value comparable with the group thresholds
// and passes it to SelectLOD. The masks and fades are input as well as output: an animated fade
// continues from what the last evaluation left. UpdateGroup fills the thresholds and fade words;
// until then a record has no LODs and stays hidden. ComputeLODFade turns a group's mask and fade
// into one renderer's value.
LODManager* s_LODManager = nullptr;

// The top bit of the 8-bit mask (128); shifting it left leaves no bit for a coarser neighbour.
constexpr uint8_t kLODLastBit = 1u << (kMaximumLODLevels - 1);

float LODFadeWordAsFloat(uint32_t word)
{
    return std::bit_cast<float>(word);
}

// Clearing bit 1 folds 0x80000003 onto 0x80000001, so both animated words match while the
// interpolated word 0x80000000 does not.
bool IsAnimatedLODFade(uint32_t word)
{
    return (word & ~2u) == kLODFadeAnimated;
}

// The animated cross-fade step of a LOD with fade word `word` and bit `bit`; false when the state is not one it
// continues.
bool AnimateLODCrossFade(uint32_t word, uint8_t bit, float step, uint8_t& mask, float& fade)
{
    // No time passed, so there is no progress to make; SelectLOD then snaps to the LOD.
    if (step <= 0.0f)
        return false;
    // Bit 1 is set only in kLODFadeAnimatedAfterFirst, so the first fading LOD never looks for a
    // finer one.
    if ((word & 2u) != 0)
    {
        // Fading out the finer LOD before this one.
        const uint8_t previous = static_cast<uint8_t>(bit >> 1);
        if (mask == previous)
        {
            // While two bits are set, fade is the finer LOD's share, so a move to the coarser LOD
            // starts at 1 and counts down. The step is first subtracted at the next evaluation.
            mask = static_cast<uint8_t>(previous | bit);
            fade = 1.0f;
            return true;
        }
        if (mask == (previous | bit))
        {
            fade -= step;
            if (fade <= 0.0f)
            {
                mask = bit;
                fade = 0.0f;
            }
            return true;
        }
    }
    // Without this exit next would be 0, and a hidden group (mask 0) would be taken for one
    // showing the coarser LOD.
    if (bit == kLODLastBit)
        return false;
    // Fading in from the coarser LOD after this one.
    const uint8_t next = static_cast<uint8_t>((bit << 1) & 0xFF);
    // For the group's last LOD, next is the culled bit, so a group coming back into range fades in
    // from nothing.
    if (mask == next)
    {
        mask = static_cast<uint8_t>(next | bit);
        fade = 0.0f;
        return true;
    }
    if (mask == (next | bit))
    {
        fade += step;
        if (fade >= 1.0f)
        {
            mask = bit;
            fade = 0.0f;
        }
        return true;
    }
    return false;
}

void SelectLOD(const LODGroupRecord& record, int maximumLOD, uint8_t firstBit, float value, float step, uint8_t& mask,
               float& fade)
{
    // A forced mask overrides distance, culling and any running fade.
    if (record.forcedMask != 0)
    {
        mask = record.forcedMask;
        fade = 0.0f;
        return;
    }
    const int count = record.lodCount;
    if (maximumLOD >= count || value >= record.cullDistance)
    {
        // Culled; a last LOD with an animated cross-fade fades out into nothing.
        if (count >= 1 && count <= kMaximumLODLevels - 1 && IsAnimatedLODFade(record.fadeWords[count - 1]))
        {
            // The culled state takes the bit above the last LOD: with 3 LODs, last is 4 and culled
            // is 8. Keeping that bit rather than 0 lets AnimateLODCrossFade recognise the state on
            // the way back.
            const uint8_t culled = static_cast<uint8_t>(1u << count);
            const uint8_t last = static_cast<uint8_t>(culled >> 1);
            if (step <= 0.0f)
            {
                mask = culled;
                fade = 0.0f;
            }
            else if (mask == last)
            {
                mask = static_cast<uint8_t>(last | culled);
                fade = 1.0f;
            }
            else if (mask == (last | culled))
            {
                fade -= step;
                if (fade <= 0.0f)
                {
                    mask = culled;
                    fade = 0.0f;
                }
            }
            else
            {
                // The group was not showing its last LOD alone, so there is nothing to fade from
                // and it is culled at once.
                mask = culled;
                fade = 0.0f;
            }
            return;
        }
        mask = 0;
        fade = 0.0f;
        return;
    }
    uint8_t bit = firstBit;
    for (int i = maximumLOD; i < count; ++i, bit = static_cast<uint8_t>(bit << 1))
    {
        // Thresholds are exclusive upper limits: with 2, 5 and 10, a value of 5 skips the first
        // two and picks LOD 2.
        const float threshold = record.thresholds[i];
        if (!(threshold > value))
            continue;
        const uint32_t word = record.fadeWords[i];
        // Read as floats, the marker words are negative zero or tiny negative numbers, so the test
        // for a positive band can't mistake them for a width.
        const float band = LODFadeWordAsFloat(word);
        if (band > 0.0f)
        {
            if (threshold - value < band)
            {
                // Inside the band both LODs show. Threshold 10, band 2 and value 9 give (10 - 9) /
                // 2 = 0.5, falling to 0 at the threshold.
                mask = static_cast<uint8_t>(bit | (bit << 1));
                fade = (threshold - value) / band;
            }
            else
            {
                mask = bit;
                fade = 0.0f;
            }
        }
        else if (word == kLODFadeInterpolated)
        {
            // The fade runs from the previous threshold to this one: 4 and 10 with value 7 give
            // 0.5. LOD 0 starts at worldSize, the value at which the relative height is 1; closer
            // than that the fade is negative, which ComputeLODFade cuts to 0.
            const float previous = i > 0 ? record.thresholds[i - 1] : record.worldSize;
            mask = bit;
            fade = (value - previous) / (threshold - previous);
        }
        else if (IsAnimatedLODFade(word))
        {
            if (!AnimateLODCrossFade(word, bit, step, mask, fade))
            {
                mask = bit;
                fade = 0.0f;
            }
        }
        else
        {
            mask = bit;
            fade = 0.0f;
        }
        return;
    }
    // Reached when only a LOD finer than the maximum level has a threshold above the value, since
    // cullDistance is the largest of all thresholds.
    mask = 0;
    fade = 0.0f;
}
} // namespace

LODManager::LODManager() : m_Groups(kMemRenderer), m_Cameras(kMemRenderer)
{
    m_Groups.push_back(LODGroupRecord()); // index 0: no group
}

LODManager::~LODManager()
{
    // The array holds plain pointers, so the manager must free each entry itself.
    for (CameraData* data : m_Cameras)
        KORVA_DELETE(data, kMemRenderer);
}

uint32_t LODManager::AddGroup()
{
    m_Groups.push_back(LODGroupRecord());
    return static_cast<uint32_t>(m_Groups.size() - 1);
}

void LODManager::UpdateGroup(uint32_t index, const LODGroupDescription& group, const Vector3f& worldReferencePoint,
                             float worldSize)
{
    if (index == 0 || index >= m_Groups.size())
        return;
    LODGroupRecord& record = m_Groups[index];
    // The owner and the forced mask survive the rebuild; the rest returns to zero, so levels
    // beyond a smaller new count keep no old thresholds or fade words.
    const void* owner = record.group;
    const uint8_t forced = record.forcedMask;
    record = LODGroupRecord();
    record.group = owner;
    record.forcedMask = forced;
    record.worldReferencePoint = worldReferencePoint;
    record.worldSize = worldSize;
    const int count = std::clamp(group.lodCount, 0, kMaximumLODLevels);
    record.lodCount = count;
    // In the interpolated mode every LOD but the last (and a billboard before it) fades towards the next.
    int nonFading = 0;
    // With 4 LODs this gives 3, or 2 when the last is a billboard; LODs from that index on take
    // the cross-fade path below.
    if (group.fadeMode == kLODFadeModeSpeedTree)
        nonFading = std::max(0, group.lastLODIsBillboard ? count - 2 : count - 1);
    for (int i = 0; i < count; ++i)
    {
        const LODGroupDescription::Level& level = group.levels[i];
        // The value at which the group shrinks to this relative height: size 2 and height 0.5 give
        // 4.
        const float threshold = worldSize / level.screenRelativeHeight;
        record.thresholds[i] = threshold;
        record.cullDistance = std::max(record.cullDistance, threshold);
        if (std::fabs(worldSize) <= 1e-6f)
            continue;
        if (i < nonFading && group.fadeMode == kLODFadeModeSpeedTree)
        {
            record.fadeWords[i] = kLODFadeInterpolated;
            continue;
        }
        if (i < nonFading || group.fadeMode == kLODFadeModeNone)
            continue;
        if (group.animateCrossFading)
            record.fadeWords[i] = i > nonFading ? kLODFadeAnimatedAfterFirst : kLODFadeAnimated;
        if (i >= kMaximumLODLevels - 1)
        {
            // The eighth LOD has no bit to fade into.
            if (level.rendererCount > 0)
                KORVA_WARNING_OBJECT(group.contextInstanceID, "Cross-fading from LOD%d to Culled is disabled.", i);
            // An animated word set above stays, so LOD 7 can still take over gradually from LOD 6
            // if it has the after-first word.
            break;
        }
        if (group.animateCrossFading)
            continue;
        if (level.fadeTransitionWidth > 1e-5f)
        {
            // The width is a fraction of the step up to the previous height, where LOD 0 counts
            // from 1. Size 1, height 0.25, previous height 0.5 and width 1 give a band of 4 - 2 =
            // 2, the LOD's whole range.
            const float previousHeight = i == 0 ? 1.0f : group.levels[i - 1].screenRelativeHeight;
            const float band =
                threshold - worldSize / (level.screenRelativeHeight +
                                         level.fadeTransitionWidth * (previousHeight - level.screenRelativeHeight));
            record.fadeWords[i] = std::bit_cast<uint32_t>(std::max(band, 0.0f));
        }
    }
}

void LODManager::ComputeLOD(CameraData& data, const LODParameters& parameters, float deltaTime) const
{
    const float half = parameters.isOrthographic != 0 ? parameters.orthoSize
                                                      : std::tan(parameters.fieldOfView / 360.0f * 2.0f * 3.14159265f * 0.5f);
    // Distance times this scale is world size over relative height, the unit of the thresholds. A
    // 60 degree field of view gives about 1.155 at bias 1; bias 2 halves it, so each LOD holds
    // twice as far.
    const float scale = 2.0f * half / m_LODBias;
    const int maximumLOD = m_MaximumLOD;
    const uint8_t firstBit = static_cast<uint8_t>(1u << std::clamp(maximumLOD, 0, kMaximumLODLevels - 1));
    const float step = deltaTime / kFadeDuration;
    const size_t count = std::min(m_Groups.size(), data.masks.size());
    if (count > 0)
    {
        data.masks[0] = 0;
        data.fades[0] = 0.0f;
    }
    for (size_t g = 1; g < count; ++g)
    {
        const LODGroupRecord& record = m_Groups[g];
        // In an orthographic view distance does not change size, so the scale alone is the value
        // for every group.
        float value = scale;
        if (parameters.isOrthographic == 0)
        {
            const Vector3f d = record.worldReferencePoint - parameters.cameraPosition;
            value *= std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        }
        SelectLOD(record, maximumLOD, firstBit, value, step, data.masks[g], data.fades[g]);
    }
}

const LODManager::CameraData& LODManager::GetCameraLODData(int32_t cameraID, const LODParameters& parameters, float deltaTime,
                                                           double now)
{
    CameraData* data = nullptr;
    for (CameraData* candidate : m_Cameras)
        if (candidate->cameraID == cameraID)
            data = candidate;
    if (data == nullptr)
    {
        data = KORVA_NEW(CameraData, kMemRenderer)();
        data->cameraID = cameraID;
        m_Cameras.push_back(data);
    }
    // Groups added since the camera's last evaluation start hidden and unfaded.
    data->masks.resize_initialized(m_Groups.size(), 0);
    data->fades.resize_initialized(m_Groups.size(), 0.0f);
    // A new entry's -1 forces the first evaluation. Repeated calls within a millisecond share one
    // result, so an animated fade is not stepped twice.
    if (data->lastEvaluation < 0.0 || now - data->lastEvaluation > 0.001)
    {
        data->lastEvaluation = now;
        ComputeLOD(*data, parameters, deltaTime);
    }
    return *data;
}

void LODManager::GarbageCollectCameraLODData(double now)
{
    // Walking backwards keeps the indices still to be visited valid after an erase.
    for (size_t i = m_Cameras.size(); i-- > 0;)
    {
        if (now - m_Cameras[i]->lastEvaluation > kFadeDuration)
        {
            KORVA_DELETE(m_Cameras[i], kMemRenderer);
            m_Cameras.erase(m_Cameras.begin() + static_cast<ptrdiff_t>(i));
        }
    }
}

void LODManager::RemoveCameraLODData(int32_t cameraID)
{
    for (size_t i = 0; i < m_Cameras.size(); ++i)
    {
        if (m_Cameras[i]->cameraID == cameraID)
        {
            KORVA_DELETE(m_Cameras[i], kMemRenderer);
            m_Cameras.erase(m_Cameras.begin() + static_cast<ptrdiff_t>(i));
            return;
        }
    }
}

float ComputeLODFade(uint8_t rendererMask, uint8_t groupMask, float groupFade)
{
    const int bits = std::popcount(static_cast<unsigned>(groupMask));
    if (bits == 1)
        return std::min(-groupFade, 0.0f); // the interpolated fade, passed negated
    // A renderer listed in both showing LODs stays solid, as fading it would make it flicker
    // between its own two shares.
    if ((groupMask & rendererMask) == groupMask || bits > 2)
        return 0.0f;
    // The share stays off 0, which means no fade, and off 0.5, so the two LODs fall on opposite
    // sides of the middle. Group mask 6 at 0.3 gives renderer mask 2 a share of 0.3 and mask 4 a
    // share of 0.7.
    const float fade = groupFade <= 0.5f ? std::clamp(groupFade, 0.001f, 0.499f) : std::clamp(groupFade, 0.501f, 0.999f);
    // The coarser of the two LODs fades in as the finer fades out.
    return ((rendererMask >> 1) & groupMask) != 0 ? 1.0f - fade : fade;
}

LODManager* GetLODManagerPtr()
{
    return s_LODManager;
}

void CreateLODManager()
{
    if (s_LODManager == nullptr)
        s_LODManager = KORVA_NEW(LODManager, kMemRenderer)();
}

void DestroyLODManager()
{
    KORVA_DELETE(s_LODManager, kMemRenderer);
    // Makes GetLODManagerPtr return null again and lets CreateLODManager build a new manager.
    s_LODManager = nullptr;
}
