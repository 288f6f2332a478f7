// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Animation/AnimationSetBindings.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Animation/AnimationBindingCache.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Kinora/ClipMotion.h"
#include "Runtime/Animation/Kinora/RuntimeAllocator.h"
#include "Runtime/Animation/Kinora/StreamedClip.h"
#include "Runtime/Animation/Kinora/ValueArray.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
// Turns the bindings of a list of clips into one shared value layout plus per-clip tables that
// lead from it to the clip's own values. BuildAnimationSetBindings first gathers the distinct
// bindings in a hash set and notes whether their values stay constant over the clips. It then
// sorts them, numbers them per kind, and fills lists, tables and layout in that sorted order, so
// the numbers agree between these outputs. What it returns comes from the caller's allocator,
// while the working lists are temporary. An allocation failure is collected in one flag, and
// everything built so far is released at the end.
constexpr int32_t kSetTransformClassID = 4;
constexpr int32_t kSetKindFloat = 1;
constexpr int32_t kSetKindDiscrete = 3;
constexpr int32_t kSetKindPosition = 6;
constexpr int32_t kSetKindRotation = 7;
constexpr int32_t kSetKindScale = 8;
constexpr int32_t kSetKindNone = 10;
// The sort puts higher states first, so the order of these numbers matters: varying bindings must
// rank above constant ones.
constexpr int32_t kSetStateUnseen = 0;
constexpr int32_t kSetStateConstant = 2;
constexpr int32_t kSetStateVarying = 3;
// Absolute difference allowed per component: 0.5 and 0.5000005 count as the same constant, 0.5 and
// 0.50001 do not.
constexpr float kSetConstantTolerance = 1e-6f;
// The clips' value tables hold 16-bit positions.
constexpr uint32_t kSetMaxClipValues = 32767;

// What the build learns about one distinct binding. The first pass over the clips sets state and
// constant; kind and index are filled in after sorting, because the index is the rank within the
// kind.
struct BindingValueSlot
{
    int32_t kind = kSetKindNone;
    int32_t index = -1;
    int32_t state = kSetStateUnseen;
    // Holds up to four floats, enough for a quaternion; positions, scales and Euler rotations use
    // the first three. The values come from the first clip that has the binding as a constant.
    float constant[4] = {};
};

// Entries stay in the order in which they were first seen. The hash set refers to them by
// position, so sorting is done on a separate list of pointers and never on the entries themselves.
struct SetEntry
{
    GenericBinding binding;
    BindingValueSlot slot;
};

bool SetIsTransform(const GenericBinding& b)
{
    return b.typeID == kSetTransformClassID;
}

// Quaternion and Euler curves both drive a transform's rotation, so equality, hashing and grouping
// treat them as one target.
bool SetIsRotation(uint32_t attribute)
{
    return attribute == kTransformAttributeRotation || attribute == kTransformAttributeEuler;
}

int SetComponentCount(const GenericBinding& b)
{
    return SetIsTransform(b) ? GetTransformAttributeComponentCount(b.attribute) : 1;
}

// A quaternion binding in one clip and an Euler binding of the same path in another share an
// entry. For such pairs customType is left out of the comparison, since an Euler binding carries
// its rotation order there and the order may differ between clips.
bool SetBindingsEqual(const GenericBinding& a, const GenericBinding& b)
{
    const bool rotations = SetIsRotation(a.attribute) && SetIsRotation(b.attribute);
    return a.path == b.path && (a.attribute == b.attribute || rotations) && a.typeID == b.typeID &&
           a.isPPtrCurve == b.isPPtrCurve && (rotations || a.customType == b.customType) && a.script == b.script;
}

// Open addressing over {stored hash, entry}: 0xFFFFFFFF marks an empty bucket, 0xFFFFFFFE a deleted one; probes
// visit h, h + 1, h + 3, h + 6 ... The set takes 64 buckets at the first insertion and keeps a third of them free.
class BindingHashSet
{
public:
    explicit BindingHashSet(dynamic_array<SetEntry>& entries) : m_Entries(entries), m_Buckets(kMemTempAlloc) {}

    /// The entry of the binding, added with a fresh slot when new.
    SetEntry& Insert(const GenericBinding& binding)
    {
        if (m_Buckets.empty())
            Rebuild(64);
        const uint32_t hash = Hash(binding);
        if (int32_t found = Find(binding, hash); found >= 0)
            return m_Entries[found];
        // Growing comes before the push: Rebuild places every entry in the array, so a new one
        // already pushed would be placed twice. With 64 buckets the room ends at 42 entries; 42 is
        // not below 64 / 3, so the table doubles to 128.
        if (m_Free == 0)
            Rebuild(m_Live < m_Buckets.size() / 3 ? m_Buckets.size() : m_Buckets.size() * 2);
        m_Entries.push_back({binding, BindingValueSlot()});
        Place(hash, static_cast<uint32_t>(m_Entries.size() - 1));
        ++m_Live;
        --m_Free;
        return m_Entries.back();
    }
    /// The entry of the binding, or -1.
    int32_t Find(const GenericBinding& binding) const { return m_Buckets.empty() ? -1 : Find(binding, Hash(binding)); }

private:
    static constexpr uint32_t kEmpty = 0xFFFFFFFFu;
    static constexpr uint32_t kDeleted = 0xFFFFFFFEu;
    struct Bucket
    {
        uint32_t hash;
        uint32_t entry;
    };

    // Bindings that compare equal must hash equal, hence the one fixed value for both rotation
    // forms. Clearing the two low bits keeps a hash from ever matching the empty or deleted
    // marker, at the price that probing starts only at multiples of four.
    static uint32_t Hash(const GenericBinding& b)
    {
        const uint32_t attribute = SetIsRotation(b.attribute) ? 0x20002u : b.attribute * 65537u;
        return (b.path ^ attribute) & ~3u;
    }
    int32_t Find(const GenericBinding& binding, uint32_t hash) const
    {
        const size_t mask = m_Buckets.size() - 1;
        size_t at = hash & mask;
        // The growing step reaches every bucket exactly once while the bucket count is a power of
        // two. With 8 buckets the offsets are 0, 1, 3, 6, 2, 7, 5, 4. The bound on step ends the
        // search even if no empty bucket is met.
        for (size_t step = 1; step <= m_Buckets.size(); at = (at + step++) & mask)
        {
            const Bucket& bucket = m_Buckets[at];
            // Place would have used this bucket for the binding, so an empty one proves it is
            // absent.
            if (bucket.hash == kEmpty)
                return -1;
            if (bucket.hash == hash && SetBindingsEqual(m_Entries[bucket.entry].binding, binding))
                return static_cast<int32_t>(bucket.entry);
        }
        return -1;
    }
    // Takes the first free bucket on the probe path without looking for duplicates, so the caller
    // must have searched before. The loop has no other end than a free bucket, which Insert
    // guarantees through m_Free.
    void Place(uint32_t hash, uint32_t entry)
    {
        const size_t mask = m_Buckets.size() - 1;
        size_t at = hash & mask;
        for (size_t step = 1; m_Buckets[at].hash != kEmpty && m_Buckets[at].hash != kDeleted; at = (at + step++) & mask)
        {
        }
        m_Buckets[at] = {hash, entry};
    }
    // Count must be a power of two for the mask and the probe sequence to work. Hashes are
    // computed again from the entries, so the old buckets can be dropped first.
    void Rebuild(size_t count)
    {
        m_Buckets.clear();
        m_Buckets.resize_initialized(count, Bucket{kEmpty, 0});
        for (uint32_t i = 0; i < m_Entries.size(); ++i)
            Place(Hash(m_Entries[i].binding), i);
        // Two thirds of the buckets may be filled: 64 buckets allow 42 entries, and 128 buckets
        // with 42 already live leave room for 85 - 42 = 43 more.
        m_Free = count * 2 / 3 - m_Live;
    }

    dynamic_array<SetEntry>& m_Entries;
    dynamic_array<Bucket> m_Buckets;
    size_t m_Live = 0;
    size_t m_Free = 0;
};

// Sort rank of a transform curve: positions, then rotations in either form, then everything else,
// scales included. The layout step also uses it to pick the counter of a kind.
int SetTransformGroup(uint32_t attribute)
{
    return attribute == kTransformAttributePosition ? 0 : SetIsRotation(attribute) ? 1 : 2;
}

// Orders varying bindings before constant ones. As non-transform bindings are always marked
// varying, the result is varying transforms, then the other bindings, then constant transforms.
// Within a state, transforms go by group and path, the others by type and then field by field.
bool CompareBindingsForSet(const SetEntry* a, const SetEntry* b)
{
    if (a->slot.state != b->slot.state)
        return a->slot.state > b->slot.state;
    const bool at = SetIsTransform(a->binding), bt = SetIsTransform(b->binding);
    if (at && bt)
    {
        const int ga = SetTransformGroup(a->binding.attribute), gb = SetTransformGroup(b->binding.attribute);
        if (ga != gb)
            return ga < gb;
        return a->binding.path < b->binding.path;
    }
    if (at != bt)
        return at;
    const GenericBinding& x = a->binding;
    const GenericBinding& y = b->binding;
    if (x.typeID != y.typeID)
        return x.typeID < y.typeID;
    if (x.isPPtrCurve != y.isPPtrCurve)
        return x.isPPtrCurve < y.isPPtrCurve;
    if (x.customType != y.customType)
        return x.customType < y.customType;
    if (x.path != y.path)
        return x.path < y.path;
    if (x.script != y.script)
        return x.script < y.script;
    const uint32_t xa = x.attribute == kTransformAttributeEuler ? kTransformAttributeRotation : x.attribute;
    const uint32_t ya = y.attribute == kTransformAttributeEuler ? kTransformAttributeRotation : y.attribute;
    return xa < ya;
}

// Copies a temporary list into the caller's allocator. An empty list gives null without being a
// failure. The flag is only ever cleared, so several calls can run in a row and be checked once.
template <typename T> T* SetCopyOut(const dynamic_array<T>& list, uint64_t& count, RuntimeBaseAllocator& allocator, bool& ok)
{
    count = list.size();
    if (list.empty())
        return nullptr;
    T* out = static_cast<T*>(allocator.Allocate(sizeof(T) * list.size(), 4));
    if (out == nullptr)
    {
        ok = false;
        return nullptr;
    }
    // A raw byte copy, so T must be trivially copyable.
    std::memcpy(static_cast<void*>(out), list.data(), sizeof(T) * list.size());
    return out;
}

// One 16-bit table with every element set to fill. A count of zero gives null and leaves ok alone:
// no binding of that kind exists then, so nothing indexes the table.
int16_t* SetAllocTable(uint32_t count, int16_t fill, RuntimeBaseAllocator& allocator, bool& ok)
{
    if (count == 0)
        return nullptr;
    int16_t* table = static_cast<int16_t*>(allocator.Allocate(sizeof(int16_t) * count, 2));
    if (table == nullptr)
    {
        ok = false;
        return nullptr;
    }
    std::fill(table, table + count, fill);
    return table;
}
} // namespace

int GetTransformAttributeComponentCount(uint32_t attribute)
{
    if (attribute == kTransformAttributeRotation)
        return 4;
    if (attribute == kTransformAttributePosition || attribute == kTransformAttributeScale ||
        attribute == kTransformAttributeEuler)
        return 3;
    return 1;
}

// The binding pass must finish over all clips before any table is sized, because kinds, indices
// and constancy are known only once every clip has been seen.
AnimationSetBindings* BuildAnimationSetBindings(const dynamic_array<AnimationClip*>& clips, RuntimeBaseAllocator& allocator)
{
    const uint32_t clipCount = static_cast<uint32_t>(clips.size());
    kinora::AnimatorClipSet* clipSet = kinora::AllocAnimatorClipSet(clipCount, allocator);
    if (clipSet == nullptr)
        return nullptr;
    clipSet->m_SecondIndex = 4;

    // The clips that take part: those with a muscle clip.
    dynamic_array<const dynamic_array<GenericBinding>*> clipBindings(kMemTempAlloc);
    clipBindings.resize_initialized(clipCount, nullptr);
    for (uint32_t i = 0; i < clipCount; ++i)
    {
        AnimationClip* clip = clips[i];
        clipSet->m_Clips[i].m_Clip = clip;
        if (clip == nullptr || clip->GetMuscleClip() == nullptr)
            continue;
        // Points into the clip itself, so the clips must stay alive and unchanged during the
        // build. A null here marks a clip that the later loops skip.
        clipBindings[i] = &clip->m_ClipBindingConstant.genericBindings;
        const kinora::ClipMuscleConstant& constant = *clip->GetMuscleClip();
        if (kinora::HasMotionCurves(constant) || kinora::HasRootCurves(constant))
            clipSet->m_Flags = 1;
    }

    // Distinct bindings with their constancy over every clip.
    dynamic_array<SetEntry> entries(kMemTempAlloc);
    BindingHashSet set(entries);
    for (uint32_t i = 0; i < clipCount; ++i)
    {
        if (clipBindings[i] == nullptr)
            continue;
        const kinora::Clip* runtime = clips[i]->GetMuscleClip()->m_Clip.Get();
        // Values in a clip are numbered with the streamed and dense curves first and the constant
        // ones after them, so a position below this count belongs to an animated curve.
        const uint32_t varyingCount =
            runtime != nullptr ? runtime->m_StreamedClip.curveCount + runtime->m_DenseClip.m_CurveCount : 0;
        const float* constants = runtime != nullptr ? runtime->m_ConstantClip.data.Get() : nullptr;
        const uint32_t constantCount = runtime != nullptr ? runtime->m_ConstantClip.dataCount : 0;
        uint32_t v = 0;
        for (const GenericBinding& binding : *clipBindings[i])
        {
            BindingValueSlot& slot = set.Insert(binding).slot;
            const int components = SetComponentCount(binding);
            // With 10 varying values, a position curve at v = 12 reads constants 2 to 4 and so
            // needs at least 5 of them. The first test also keeps the subtraction from wrapping
            // below zero. A clip without runtime data has no constants, so its bindings all become
            // varying.
            if (v < varyingCount || !SetIsTransform(binding) || v - varyingCount + components > constantCount)
                slot.state = kSetStateVarying;
            else if (slot.state == kSetStateUnseen)
            {
                slot.state = kSetStateConstant;
                std::copy(constants + (v - varyingCount), constants + (v - varyingCount) + components, slot.constant);
            }
            else if (slot.state == kSetStateConstant)
            {
                // Compares with the first clip's value and not the previous clip's, so small
                // differences cannot add up unnoticed over many clips. Once varying, a binding
                // never returns to constant.
                for (int c = 0; c < components; ++c)
                    if (std::fabs(constants[v - varyingCount + c] - slot.constant[c]) > kSetConstantTolerance)
                        slot.state = kSetStateVarying;
            }
            // The clip's values lie one after another in binding order, so v must advance for
            // every binding, whatever its kind.
            v += static_cast<uint32_t>(components);
        }
    }

    // Pointers into entries are taken only now, when no further insertion can move the array.
    dynamic_array<SetEntry*> sorted(kMemTempAlloc);
    for (SetEntry& entry : entries)
        sorted.push_back(&entry);
    // The stable sort leaves bindings that compare equal in first-seen order, so the same clip
    // list gives the same layout.
    std::stable_sort(sorted.begin(), sorted.end(), &CompareBindingsForSet);

    // Kinds and indices.
    int32_t positions = 0, rotations = 0, scales = 0, floats = 0, ints = 0, pptrs = 0;
    for (SetEntry* entry : sorted)
    {
        const GenericBinding& b = entry->binding;
        BindingValueSlot& slot = entry->slot;
        if (SetIsTransform(b))
        {
            // The counters run in sorted order, so varying curves of a kind get the low indices
            // and constant ones the high. State and constant are carried over, because the list
            // and table steps still need them.
            if (b.attribute == kTransformAttributePosition)
                slot = {kSetKindPosition,
                        positions++,
                        slot.state,
                        {slot.constant[0], slot.constant[1], slot.constant[2], slot.constant[3]}};
            else if (b.attribute == kTransformAttributeScale)
                slot = {kSetKindScale,
                        scales++,
                        slot.state,
                        {slot.constant[0], slot.constant[1], slot.constant[2], slot.constant[3]}};
            else if (SetIsRotation(b.attribute))
                slot = {kSetKindRotation,
                        rotations++,
                        slot.state,
                        {slot.constant[0], slot.constant[1], slot.constant[2], slot.constant[3]}};
            else
                slot.kind = kSetKindNone, slot.index = -1;
        }
        else if (b.isIntCurve != 0)
            slot.kind = kSetKindDiscrete, slot.index = ints++ + pptrs;
        else if (b.isPPtrCurve != 0)
            slot.kind = kSetKindDiscrete, slot.index = ints + pptrs++;
        else if (IsMuscleBinding(b))
            slot.kind = kSetKindNone, slot.index = -1;
        else
            slot.kind = kSetKindFloat, slot.index = floats++;
    }

    // The lists of the set.
    dynamic_array<GenericBinding> floatList(kMemTempAlloc), intList(kMemTempAlloc), pptrList(kMemTempAlloc);
    dynamic_array<TransformCurveTarget> transformList(kMemTempAlloc);
    dynamic_array<float> constantList(kMemTempAlloc);
    // Varying transforms sort first, so the position after the last varying one is also their
    // number. The values of the rest are appended in the same order: a constant position followed
    // by a constant quaternion adds 3 + 4 = 7 floats.
    int32_t animatedTransforms = 0;
    for (const SetEntry* entry : sorted)
    {
        const GenericBinding& b = entry->binding;
        if (SetIsTransform(b))
        {
            transformList.push_back({b.path, b.attribute});
            if (entry->slot.state == kSetStateVarying)
                animatedTransforms = static_cast<int32_t>(transformList.size());
            else
                constantList.insert(constantList.end(), entry->slot.constant, entry->slot.constant + SetComponentCount(b));
        }
        else if (b.isPPtrCurve != 0)
            pptrList.push_back(b);
        else if (b.isIntCurve != 0)
            intList.push_back(b);
        else if (!IsMuscleBinding(b))
            floatList.push_back(b);
    }

    // Per clip: the tables from the shared layout to the clip's value positions.
    bool ok = true;
    for (uint32_t i = 0; i < clipCount && ok; ++i)
    {
        if (clipBindings[i] == nullptr)
            continue;
        const kinora::ClipMuscleConstant& constant = *clips[i]->GetMuscleClip();
        uint32_t totalValues = 0;
        // The size check runs before any table is allocated, so a clip that is too long costs no
        // table memory. Its bindings were counted in the first pass and keep their places in the
        // shared layout.
        for (const GenericBinding& binding : *clipBindings[i])
            totalValues += static_cast<uint32_t>(SetComponentCount(binding));
        for (int32_t entry : constant.m_IndexArray)
            totalValues = std::max<uint32_t>(totalValues, static_cast<uint32_t>(entry) + 1u); // -1 (unused) counts 0
        // At the limit of 32767 values the highest position is 32766, which still fits int16_t,
        // and -1 stays free to mean that the clip lacks the curve.
        if (totalValues > kSetMaxClipValues)
        {
            KORVA_ERROR_OBJECT(
                clips[i]->GetInstanceID(),
                "Animation Clip %s has %u values, more than the %u a clip set can address; it is left out of the set",
                clips[i]->GetName(), totalValues, kSetMaxClipValues);
            continue;
        }
        kinora::ClipBinding& tables = clipSet->m_Clips[i].m_Binding;
        const uint32_t discrete = static_cast<uint32_t>(ints + pptrs);
        tables.m_PositionIndex = SetAllocTable(static_cast<uint32_t>(positions), -1, allocator, ok);
        // The quaternion and Euler tables are both sized for all rotations, as either form may
        // occur for the same index. A clip fills one of them for a curve and leaves -1 in the
        // other.
        tables.m_QuaternionIndex = SetAllocTable(static_cast<uint32_t>(rotations), -1, allocator, ok);
        tables.m_EulerIndex = SetAllocTable(static_cast<uint32_t>(rotations), -1, allocator, ok);
        tables.m_EulerOrder = SetAllocTable(static_cast<uint32_t>(rotations), -1, allocator, ok);
        tables.m_ScaleIndex = SetAllocTable(static_cast<uint32_t>(scales), -1, allocator, ok);
        tables.m_FloatIndex = SetAllocTable(static_cast<uint32_t>(floats), -1, allocator, ok);
        tables.m_IntIndex = SetAllocTable(discrete, -1, allocator, ok);
        tables.m_IntIsReference = SetAllocTable(discrete, 0, allocator, ok);
        // Leave before the fill loop, which writes through the tables without checking them for
        // null.
        if (!ok)
            break;
        uint32_t v = 0;
        uint32_t lastVarying = 0;
        for (const GenericBinding& binding : *clipBindings[i])
        {
            // The lookup cannot fail: the first pass inserted every binding of every participating
            // clip. The entry may stem from another clip's binding, so rotation form and order are
            // read from this clip's binding instead.
            const SetEntry& entry = entries[set.Find(binding)];
            const int16_t position = static_cast<int16_t>(v);
            const int32_t index = entry.slot.index;
            switch (entry.slot.kind)
            {
            case kSetKindPosition:
                tables.m_PositionIndex[index] = position;
                break;
            case kSetKindScale:
                tables.m_ScaleIndex[index] = position;
                break;
            case kSetKindFloat:
                tables.m_FloatIndex[index] = position;
                break;
            case kSetKindRotation:
                if (binding.attribute == kTransformAttributeEuler)
                {
                    tables.m_EulerIndex[index] = position;
                    tables.m_EulerOrder[index] = binding.customType;
                }
                else
                    tables.m_QuaternionIndex[index] = position;
                break;
            case kSetKindDiscrete:
                tables.m_IntIndex[index] = position;
                if (binding.isPPtrCurve != 0)
                    tables.m_IntIsReference[index] = 1;
                break;
            default:
                break;
            }
            v += static_cast<uint32_t>(SetComponentCount(binding));
            // The state is the one over the whole set, so a curve constant in this clip still
            // counts when it varies between clips.
            if (entry.slot.state == kSetStateVarying)
                lastVarying = v;
        }
        // Covers the values up to the last varying binding, extended by the index array. A varying
        // position followed by a scale constant over the set gives 3 and not 6. An index array
        // entry of 7 would raise that to 8.
        uint32_t valueCount = lastVarying;
        for (int32_t entry : constant.m_IndexArray)
            valueCount = std::max<uint32_t>(valueCount, static_cast<uint32_t>(entry + 1));
        clipSet->m_Clips[i].m_BuilderData = valueCount;
    }

    // The shared value layout: floats, ints, object references, transforms.
    const uint32_t layoutCount =
        static_cast<uint32_t>(floatList.size() + intList.size() + pptrList.size() + transformList.size());
    if (ok)
    {
        clipSet->m_ValueConstant = kinora::AllocValueConstantOfType(kinora::kKindNone, layoutCount, allocator);
        ok = clipSet->m_ValueConstant != nullptr;
    }
    if (ok)
    {
        kinora::ValueConstant* layout = clipSet->m_ValueConstant->m_ValueArray.Get();
        uint32_t at = 0;
        for (uint32_t k = 0; k < floatList.size(); ++k)
            layout[at++] = {floatList[k].attribute, kinora::kKindFloat, k};
        for (uint32_t k = 0; k < intList.size(); ++k)
            layout[at++] = {intList[k].attribute, kinora::kKindInt, k};
        for (uint32_t k = 0; k < pptrList.size(); ++k)
            layout[at++] = {pptrList[k].attribute, kinora::kKindInt, static_cast<uint32_t>(intList.size()) + k};
        // One counter per group, run in sorted order like the numbering above, so a layout index
        // matches the one used in the clip tables.
        uint32_t transformIndex[3] = {0, 0, 0};
        for (const TransformCurveTarget& target : transformList)
        {
            const int group = SetTransformGroup(target.attribute);
            if (target.attribute >= kTransformAttributePosition && target.attribute <= kTransformAttributeEuler)
                layout[at] = {target.path,
                              group == 0   ? kinora::kKindPosition
                              : group == 1 ? kinora::kKindRotation
                                           : kinora::kKindScale,
                              transformIndex[group]++};
            // Advances even when the attribute is outside the known range and nothing was written,
            // so the layout keeps one place per transform curve.
            ++at;
        }
        const uint32_t gravity = AnimationBindingHash("GravityWeight");
        const int32_t found = kinora::LookupValueId(clipSet->m_ValueConstant, gravity);
        // LookupValueId gives a place in the layout; what is stored is that entry's index within
        // its kind.
        clipSet->m_FirstIndex = found >= 0 ? static_cast<int32_t>(layout[found].m_Index) : -1;
    }

    AnimationSetBindings* result = nullptr;
    if (ok)
    {
        void* memory = allocator.Allocate(sizeof(AnimationSetBindings), 8);
        ok = memory != nullptr;
        if (ok)
        {
            result = new (memory) AnimationSetBindings();
            // The clip set is attached before the lists are copied, so that if a copy fails,
            // destroying the result releases the clip set as well.
            result->clipSet = clipSet;
            result->animatedTransformCount = animatedTransforms;
            result->floatCurves = SetCopyOut(floatList, result->floatCurveCount, allocator, ok);
            result->intCurves = SetCopyOut(intList, result->intCurveCount, allocator, ok);
            result->pptrCurves = SetCopyOut(pptrList, result->pptrCurveCount, allocator, ok);
            result->transformCurves = SetCopyOut(transformList, result->transformCurveCount, allocator, ok);
            result->constantValues = SetCopyOut(constantList, result->constantValueCount, allocator, ok);
        }
    }
    if (!ok)
    {
        // A result already holds the clip set, so exactly one of the two branches may release it.
        if (result != nullptr)
            DestroyAnimationSetBindings(result, allocator);
        else
            kinora::FreeAnimatorClipSet(clipSet, allocator);
        return nullptr;
    }
    return result;
}

// Keeps the order and number of the references, so clip i of the set is entry i of the
// controller's list.
AnimationSetBindings* BuildAnimationSetBindingsFromPPtrs(const dynamic_array<PPtr<AnimationClip>>& clips,
                                                         RuntimeBaseAllocator& allocator)
{
    dynamic_array<AnimationClip*> resolved(kMemDynamicArray);
    for (const PPtr<AnimationClip>& clip : clips)
        resolved.push_back(static_cast<AnimationClip*>(clip));
    return BuildAnimationSetBindings(resolved, allocator);
}

// Takes the same allocator the set was built with. The struct goes last, since the pointers are
// read from it; no destructor is run, as it holds only counts and raw pointers.
void DestroyAnimationSetBindings(AnimationSetBindings* set, RuntimeBaseAllocator& allocator)
{
    if (set == nullptr)
        return;
    allocator.Deallocate(set->floatCurves);
    allocator.Deallocate(set->intCurves);
    allocator.Deallocate(set->pptrCurves);
    allocator.Deallocate(set->transformCurves);
    allocator.Deallocate(set->constantValues);
    kinora::FreeAnimatorClipSet(set->clipSet, allocator);
    allocator.Deallocate(set);
}
