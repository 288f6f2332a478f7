// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Animation/Kinora/ValueArray.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "Runtime/Animation/Kinora/RuntimeAllocator.h"

namespace kinora
{
namespace
{
// Creates, copies and frees the value records that a ValueArrayConstant describes. Creation counts
// the entries per storage kind and sizes memory from those counts: a ValueArray is one block with
// its sections behind the header, while a constant, a mask or a weights record is a header plus a
// separate buffer. Copies work by slot, over the shorter of two sections, or by entry, through a
// map and the kind and index of each entry. The layouts differ, so a record must go back through
// its matching free function, with the allocator that made it.
struct ValueArrayCounts
{
    uint32_t position = 0, rotation = 0, scale = 0, floats = 0, ints = 0, bools = 0;
};

// Looks at m_Type alone; m_Index is not checked, so the constant has to number each storage kind
// from 0 without gaps. Kinds {float, 2, trigger, float} give floats = 2 and bools = 1.
ValueArrayCounts ValueArrayCountKinds(const ValueArrayConstant* constant)
{
    ValueArrayCounts counts;
    if (constant == nullptr)
        return counts;
    for (uint32_t i = 0; i < constant->m_Count; ++i)
    {
        switch (constant->m_ValueArray[i].m_Type)
        {
        case kKindFloat:
            ++counts.floats;
            break;
        case kKindInt:
            ++counts.ints;
            break;
        // Both kinds draw their m_Index from one shared numbering, because they live in the same
        // section.
        case kKindBool:
        case kKindTrigger:
            ++counts.bools;
            break;
        case kKindPosition:
            ++counts.position;
            break;
        case kKindRotation:
            ++counts.rotation;
            break;
        case kKindScale:
            ++counts.scale;
            break;
        default:
            break;
        }
    }
    return counts;
}

// Works for powers of two only, since the mask relies on alignment - 1 having all lower bits set.
// For 70 and 16: 85 with the low four bits cleared gives 80.
constexpr size_t ValueArrayAlignUp(size_t value, size_t alignment)
{
    return (value + alignment - 1) & ~(alignment - 1);
}

// Block layout, from a 64-aligned start: header | positions, rotations, scales (16-aligned) | floats | ints | bools.
size_t ValueArrayBlockBytes(const ValueArrayCounts& counts)
{
    // The header is padded so that the first vector section starts on a multiple of 16. The
    // sections then follow by falling alignment, which leaves no gaps between them and makes the
    // plain sum below exact.
    size_t size = ValueArrayAlignUp(sizeof(ValueArray), 16);
    // Widened before adding, so that large counts do not wrap in 32 bits.
    size += sizeof(float4) * (static_cast<size_t>(counts.position) + counts.rotation + counts.scale);
    size += sizeof(float) * static_cast<size_t>(counts.floats) + sizeof(int32_t) * static_cast<size_t>(counts.ints);
    return size + counts.bools;
}

// An empty section gets a null pointer instead of an address that would belong to the next
// section.
template <class T> T* ValueArrayCarve(memory::InPlaceAllocator& carver, uint32_t count, size_t alignment)
{
    return count == 0 ? nullptr : static_cast<T*>(carver.Allocate(sizeof(T) * count, alignment));
}

// Carves the sections in the order that ValueArrayBlockBytes sums them; a new section has to be
// added in both places, or the carver runs past the size that was reserved.
ValueArray* ValueArrayCreate(const ValueArrayCounts& counts, RuntimeBaseAllocator& allocator)
{
    const size_t blockSize = ValueArrayBlockBytes(counts);
    void* block = allocator.Allocate(blockSize, 64);
    if (block == nullptr)
        return nullptr;
    memory::InPlaceAllocator carver(block, blockSize);
    // Must be the first carve: FreeValueArray hands the header's address back as the address of
    // the whole block.
    ValueArray* values = new (carver.Allocate(sizeof(ValueArray), 8)) ValueArray();
    float4* positions = ValueArrayCarve<float4>(carver, counts.position, 16);
    float4* rotations = ValueArrayCarve<float4>(carver, counts.rotation, 16);
    float4* scales = ValueArrayCarve<float4>(carver, counts.scale, 16);
    float* floats = ValueArrayCarve<float>(carver, counts.floats, 4);
    int32_t* ints = ValueArrayCarve<int32_t>(carver, counts.ints, 4);
    uint8_t* bools = ValueArrayCarve<uint8_t>(carver, counts.bools, 1);
    // The carved memory is raw, so each section is filled before the array is returned. A count of
    // 0 writes nothing, which makes the null pointers of empty sections harmless here.
    std::fill_n(positions, counts.position, float4());
    // All zeros would not be a rotation, so this section starts from the identity.
    std::fill_n(rotations, counts.rotation, QuaternionIdentity());
    std::fill_n(scales, counts.scale, float4(1.0f, 1.0f, 1.0f, 0.0f));
    std::fill_n(floats, counts.floats, 0.0f);
    std::fill_n(ints, counts.ints, 0);
    std::fill_n(bools, counts.bools, uint8_t{0});
    values->m_PositionCount = counts.position;
    values->m_PositionValues.Set(positions);
    values->m_QuaternionCount = counts.rotation;
    values->m_QuaternionValues.Set(rotations);
    values->m_ScaleCount = counts.scale;
    values->m_ScaleValues.Set(scales);
    values->m_FloatCount = counts.floats;
    values->m_FloatValues.Set(floats);
    values->m_IntCount = counts.ints;
    values->m_IntValues.Set(ints);
    values->m_BoolCount = counts.bools;
    values->m_BoolValues.Set(bools);
    return values;
}

template <class T>
void ValueArrayCopyPrefix(const OffsetPtr<T>& source, uint32_t sourceCount, OffsetPtr<T>& destination, uint32_t destinationCount)
{
    // With 5 source and 3 destination values, 3 are copied; with the counts swapped, the last 2
    // destination values keep what they hold.
    const uint32_t count = std::min(sourceCount, destinationCount);
    if (count != 0)
        std::copy_n(source.Get(), count, destination.Get());
}

/// Copies one value between entries of the same kind; entries of other kinds (or of no storage) are skipped.
void ValueArrayCopyEntry(const ValueConstant& from, const ValueArray& source, const ValueConstant& to, ValueArray& destination)
{
    // Compares the exact kind, not the storage: a bool and a trigger share a section but are not
    // copied into each other.
    if (from.m_Type != to.m_Type)
        return;
    // Slots are addressed by m_Index, not by the entry's position in its constant. Both indices
    // must lie inside their sections; nothing here checks them.
    switch (from.m_Type)
    {
    case kKindFloat:
        destination.m_FloatValues[to.m_Index] = source.m_FloatValues[from.m_Index];
        break;
    case kKindInt:
        destination.m_IntValues[to.m_Index] = source.m_IntValues[from.m_Index];
        break;
    case kKindBool:
    case kKindTrigger:
        destination.m_BoolValues[to.m_Index] = source.m_BoolValues[from.m_Index];
        break;
    case kKindPosition:
        destination.m_PositionValues[to.m_Index] = source.m_PositionValues[from.m_Index];
        break;
    case kKindRotation:
        destination.m_QuaternionValues[to.m_Index] = source.m_QuaternionValues[from.m_Index];
        break;
    case kKindScale:
        destination.m_ScaleValues[to.m_Index] = source.m_ScaleValues[from.m_Index];
        break;
    default:
        break;
    }
}

// Shared by masks (T = uint8_t) and weights (T = float). Bools are counted but get no section, so
// a constant made up of bools alone yields a header without a buffer.
template <class Record, class T>
Record* ValueArrayAllocSections(const ValueArrayConstant* constant, RuntimeBaseAllocator& allocator)
{
    const ValueArrayCounts counts = ValueArrayCountKinds(constant);
    void* memory = allocator.Allocate(sizeof(Record), 8);
    if (memory == nullptr)
        return nullptr;
    Record* record = new (memory) Record();
    const uint32_t total = counts.position + counts.rotation + counts.scale + counts.floats + counts.ints;
    T* buffer = nullptr;
    if (total != 0)
    {
        buffer = static_cast<T*>(allocator.Allocate(sizeof(T) * total, alignof(T)));
        if (buffer == nullptr)
        {
            // The header is given back before reporting failure, so a failed call leaves nothing
            // allocated.
            allocator.Deallocate(record);
            return nullptr;
        }
        std::fill_n(buffer, total, T{});
    }
    // The buffer holds position, rotation, scale, float, integer sections in that order.
    T* cursor = buffer;
    // Hands out the next `count` elements and moves on. For 2 positions, no rotations and 1 scale,
    // positions start at buffer + 0, rotations are null and scales start at buffer + 2.
    const auto section = [&cursor](uint32_t& countField, OffsetPtr<T>& pointer, uint32_t count)
    {
        countField = count;
        pointer.Set(count == 0 ? nullptr : cursor);
        cursor += count;
    };
    section(record->m_PositionCount, record->m_PositionValues, counts.position);
    section(record->m_QuaternionCount, record->m_QuaternionValues, counts.rotation);
    section(record->m_ScaleCount, record->m_ScaleValues, counts.scale);
    section(record->m_FloatCount, record->m_FloatValues, counts.floats);
    section(record->m_IntCount, record->m_IntValues, counts.ints);
    return record;
}

/// The first non-empty section of a mask or weights record is the start of its single buffer.
template <class Record> void* ValueArraySectionBuffer(Record& record)
{
    // The order must follow the section calls in ValueArrayAllocSections, not the field order of
    // the record. If integers were tried before floats, a record with both and no vectors would
    // return an address in the middle of the buffer, which cannot be deallocated.
    for (void* section : {static_cast<void*>(record.m_PositionValues.Get()), static_cast<void*>(record.m_QuaternionValues.Get()),
                          static_cast<void*>(record.m_ScaleValues.Get()), static_cast<void*>(record.m_FloatValues.Get()),
                          static_cast<void*>(record.m_IntValues.Get())})
        if (section != nullptr)
            return section;
    return nullptr;
}
} // namespace

// All entries share one kind, so an entry's position can serve directly as its index: count 3
// gives indices 0, 1, 2.
ValueArrayConstant* AllocValueConstantOfType(uint32_t type, uint32_t count, RuntimeBaseAllocator& allocator)
{
    void* memory = allocator.Allocate(sizeof(ValueArrayConstant), 8);
    if (memory == nullptr)
        return nullptr;
    ValueArrayConstant* constant = new (memory) ValueArrayConstant();
    if (count != 0)
    {
        auto* entries = static_cast<ValueConstant*>(allocator.Allocate(sizeof(ValueConstant) * count, 4));
        if (entries == nullptr)
        {
            allocator.Deallocate(constant);
            return nullptr;
        }
        for (uint32_t i = 0; i < count; ++i)
        {
            // The allocator returns raw memory; constructing the entry first gives m_ID its
            // default of 0.
            new (&entries[i]) ValueConstant();
            entries[i].m_Type = type;
            entries[i].m_Index = i;
        }
        constant->m_ValueArray.Set(entries);
    }
    constant->m_Count = count;
    return constant;
}

// Allocates placeholder entries and then overwrites them whole, ID and index included. Indices are
// not renumbered.
ValueArrayConstant* CloneValueConstantArray(const ValueConstant* source, uint32_t count, RuntimeBaseAllocator& allocator)
{
    ValueArrayConstant* constant = AllocValueConstantOfType(kKindNone, count, allocator);
    // With a count of 0 the source is not read, so it may be null.
    if (constant != nullptr && count != 0)
        std::copy_n(source, count, constant->m_ValueArray.Get());
    return constant;
}

void FreeValueConstantArray(ValueArrayConstant* constant, RuntimeBaseAllocator& allocator)
{
    if (constant == nullptr)
        return;
    // The entries go first, because their address is stored in the header released next.
    allocator.Deallocate(constant->m_ValueArray.Get());
    allocator.Deallocate(constant);
}

// A linear scan. Unnamed entries carry ID 0, so looking up 0 finds the first of those.
int32_t LookupValueId(const ValueArrayConstant* constant, uint32_t id)
{
    if (constant == nullptr)
        return -1;
    for (uint32_t i = 0; i < constant->m_Count; ++i)
        if (constant->m_ValueArray[i].m_ID == id)
            return static_cast<int32_t>(i);
    return -1;
}

ValueArray* AllocValueArray(const ValueArrayConstant* constant, RuntimeBaseAllocator& allocator)
{
    return ValueArrayCreate(ValueArrayCountKinds(constant), allocator);
}

// Float entries keep their m_Index, so the constant still addresses the floats correctly. Entries
// of other kinds have no slot in the result and must not be used to reach into it.
ValueArray* AllocFloatValueArray(const ValueArrayConstant* constant, RuntimeBaseAllocator& allocator)
{
    ValueArrayCounts counts;
    counts.floats = ValueArrayCountKinds(constant).floats;
    return ValueArrayCreate(counts, allocator);
}

void FreeValueArray(ValueArray* values, RuntimeBaseAllocator& allocator)
{
    // The header is the start of the single block.
    if (values != nullptr)
        allocator.Deallocate(values);
}

// Pairs values by slot, without looking at IDs, so both arrays should list their values of a kind
// in the same order.
void CopyAllValues(const ValueArray& source, ValueArray& destination)
{
    ValueArrayCopyPrefix(source.m_PositionValues, source.m_PositionCount, destination.m_PositionValues,
                         destination.m_PositionCount);
    ValueArrayCopyPrefix(source.m_QuaternionValues, source.m_QuaternionCount, destination.m_QuaternionValues,
                         destination.m_QuaternionCount);
    ValueArrayCopyPrefix(source.m_ScaleValues, source.m_ScaleCount, destination.m_ScaleValues, destination.m_ScaleCount);
    ValueArrayCopyPrefix(source.m_FloatValues, source.m_FloatCount, destination.m_FloatValues, destination.m_FloatCount);
    ValueArrayCopyPrefix(source.m_IntValues, source.m_IntCount, destination.m_IntValues, destination.m_IntCount);
    ValueArrayCopyPrefix(source.m_BoolValues, source.m_BoolCount, destination.m_BoolValues, destination.m_BoolCount);
}

void CopyAllFloats(const ValueArray& source, ValueArray& destination)
{
    ValueArrayCopyPrefix(source.m_FloatValues, source.m_FloatCount, destination.m_FloatValues, destination.m_FloatCount);
}

// The map needs one element per destination entry, and each element other than -1 must be a valid
// source entry. Several destinations may read the same source.
void CopyValuesThroughMap(const ValueArrayConstant& sourceConstant, const ValueArray& sourceValues,
                          const ValueArrayConstant& destinationConstant, ValueArray& destinationValues, const int32_t* map)
{
    for (uint32_t i = 0; i < destinationConstant.m_Count; ++i)
        if (map[i] != -1)
            ValueArrayCopyEntry(sourceConstant.m_ValueArray[map[i]], sourceValues, destinationConstant.m_ValueArray[i],
                                destinationValues);
}

// Here the map has one element per source entry. If two sources name the same destination, the
// later one overwrites the earlier.
void CopyValuesThroughSourceMap(const ValueArrayConstant& sourceConstant, const ValueArray& sourceValues,
                                const ValueArrayConstant& destinationConstant, ValueArray& destinationValues, const int32_t* map)
{
    for (uint32_t i = 0; i < sourceConstant.m_Count; ++i)
        if (map[i] != -1)
            ValueArrayCopyEntry(sourceConstant.m_ValueArray[i], sourceValues, destinationConstant.m_ValueArray[map[i]],
                                destinationValues);
}

// Flags start at 0, meaning nothing written yet, which is the state accumulation expects from a
// destination mask.
ValueMask* AllocValueMask(const ValueArrayConstant* constant, RuntimeBaseAllocator& allocator)
{
    return ValueArrayAllocSections<ValueMask, uint8_t>(constant, allocator);
}

void FreeValueMask(ValueMask* mask, RuntimeBaseAllocator& allocator)
{
    if (mask == nullptr)
        return;
    // The buffer has no field of its own; its address is recovered from the sections, so this must
    // happen while the header is still alive.
    allocator.Deallocate(ValueArraySectionBuffer(*mask));
    allocator.Deallocate(mask);
}

ValueWeights* AllocValueWeights(const ValueArrayConstant* constant, RuntimeBaseAllocator& allocator)
{
    return ValueArrayAllocSections<ValueWeights, float>(constant, allocator);
}

// Clears the numbers and keeps the counts and the buffer, so the record can be used again without
// a new allocation.
void ResetValueWeights(ValueWeights& weights)
{
    std::fill_n(weights.m_PositionValues.Get(), weights.m_PositionCount, 0.0f);
    std::fill_n(weights.m_QuaternionValues.Get(), weights.m_QuaternionCount, 0.0f);
    std::fill_n(weights.m_ScaleValues.Get(), weights.m_ScaleCount, 0.0f);
    std::fill_n(weights.m_FloatValues.Get(), weights.m_FloatCount, 0.0f);
    std::fill_n(weights.m_IntValues.Get(), weights.m_IntCount, 0.0f);
}

void FreeValueWeights(ValueWeights* weights, RuntimeBaseAllocator& allocator)
{
    if (weights == nullptr)
        return;
    allocator.Deallocate(ValueArraySectionBuffer(*weights));
    allocator.Deallocate(weights);
}
} // namespace kinora
