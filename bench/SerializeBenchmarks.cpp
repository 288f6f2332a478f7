// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The binary read of serialized object data against memcpy of the same bytes: ten thousand plain-data objects stored
// as a serialized file stores them (each at a 16-byte multiple), read one by one as the file reads an object (the
// file's one binary stream reopened on the object's bytes of the file's cached blocks, the object's Transfer, the
// stream ended). Two kinds of object with the same fields: one read field by field through its own Transfer, as
// every engine type is (its vectors and quaternion still in one piece each: the headline), and one whose stored layout
// is declared to be its memory layout (copied in one piece; no engine type declares it).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Serialize/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialize/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialize/Transfer/BlockMemoryCacheWriter.h"
#include "Runtime/Serialize/Transfer/MemoryCacherReadBlocks.h"
#include "Runtime/Serialize/Transfer/SerializeMath.h"
#include "bench/BenchmarkCases.h"

namespace
{
constexpr int kObjectCount = 10000;
constexpr uint64_t kFileBlockSize = 64 * 1024; // a typical cache block of a serialized file
constexpr uint64_t kObjectAlignment = 16;

// Position, rotation, scale, mass, layer and flags: 52 bytes, all 4-byte values without padding.
struct FieldObject
{
    Vector3f m_Position{0, 0, 0};
    Quaternionf m_Rotation{0, 0, 0, 1};
    Vector3f m_Scale{1, 1, 1};
    float m_Mass = 0;
    int32_t m_Layer = 0;
    uint32_t m_Flags = 0;

    static const char* GetTypeString() { return "FieldObject"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Position, "m_Position");
        transfer.Transfer(m_Rotation, "m_Rotation");
        transfer.Transfer(m_Scale, "m_Scale");
        transfer.Transfer(m_Mass, "m_Mass");
        transfer.Transfer(m_Layer, "m_Layer");
        transfer.Transfer(m_Flags, "m_Flags");
    }
};

// The same fields, declared as stored exactly as they lie in memory.
struct PlainObject : FieldObject
{
    static constexpr bool kStoredAsInMemory = true;
    static const char* GetTypeString() { return "PlainObject"; }
};
static_assert(sizeof(PlainObject) == 52);

// The object data of the file: each object written by the binary write transfer, padded to 16 bytes.
struct ObjectData
{
    std::vector<uint8_t> bytes;
    std::vector<uint64_t> offsets;
    std::vector<uint64_t> sizes;
    std::vector<const uint8_t*> blocks;

    ObjectData()
    {
        for (int i = 0; i < kObjectCount; ++i)
        {
            FieldObject object;
            const float f = static_cast<float>(i);
            object.m_Position = Vector3f(f, f * 2, f * 3);
            object.m_Rotation = Quaternionf(0, 0, f / kObjectCount, 1);
            object.m_Mass = f * 0.5f;
            object.m_Layer = i % 32;
            object.m_Flags = static_cast<uint32_t>(i) * 2654435761u;

            BlockMemoryCacheWriter memory(kMemSerialization);
            BinaryWriteTransfer writer;
            writer.GetStream().Init(memory);
            object.Transfer(writer);
            writer.GetStream().Finish();
            const uint64_t length = memory.GetLength();
            offsets.push_back(bytes.size());
            sizes.push_back(length);
            for (uint64_t done = 0; done < length; done += BlockMemoryCacheWriter::kBlockSize)
            {
                const uint64_t chunk = std::min<uint64_t>(BlockMemoryCacheWriter::kBlockSize, length - done);
                const uint8_t* block = memory.GetBlocks()[done / BlockMemoryCacheWriter::kBlockSize];
                bytes.insert(bytes.end(), block, block + chunk);
            }
            bytes.resize((bytes.size() + kObjectAlignment - 1) / kObjectAlignment * kObjectAlignment);
        }
        for (uint64_t offset = 0; offset < bytes.size(); offset += kFileBlockSize)
            blocks.push_back(bytes.data() + offset);
    }
};

ObjectData& TheObjectData()
{
    static ObjectData data;
    return data;
}

// How an engine object is read: the file calls its Transfer through a virtual function, so the object's fields are
// read in a function of their own that the reading loop cannot see into. The plain object, a value of a type stored
// as in memory, is copied in place as a field of that type would be.
[[gnu::noinline]] void TransferEngineObject(FieldObject& object, BinaryReadTransfer& transfer)
{
    object.Transfer(transfer);
}

template <class Object> void TransferObject(Object& object, BinaryReadTransfer& transfer)
{
    if constexpr (std::is_same_v<Object, FieldObject>)
        TransferEngineObject(object, transfer);
    else
        transfer.Transfer(object, "m_Object");
}

template <class Object> void EngineBinaryRead(benchmark::State& state)
{
    ObjectData& data = TheObjectData();
    MemoryCacherReadBlocks file(data.blocks.data(), static_cast<int32_t>(data.bytes.size()), kFileBlockSize);
    std::vector<Object> objects(kObjectCount);
    CacheStreamReader stream;
    // The file's object table, as its reader holds it while it reads: the calls below cannot move it.
    const uint64_t* const offsets = data.offsets.data();
    const uint64_t* const sizes = data.sizes.data();
    for (auto _ : state)
    {
        for (int i = 0; i < kObjectCount; ++i)
        {
            const uint64_t offset = offsets[i];
            const uint64_t size = sizes[i];
            if (stream.GetProvider() == &file)
                stream.Reopen(offset, size);
            else
                stream.Init(file, offset, size);
            BinaryReadTransfer transfer(stream, kNoTransferFlags, kMemDefault);
            TransferObject(objects[i], transfer);
            if (transfer.GetStream().End() != offset + size)
                state.SkipWithError("an object read a different number of bytes than stored");
        }
        benchmark::DoNotOptimize(objects.data());
    }
    if (objects[kObjectCount - 1].m_Layer != (kObjectCount - 1) % 32 ||
        objects[kObjectCount - 1].m_Flags != static_cast<uint32_t>(kObjectCount - 1) * 2654435761u)
        state.SkipWithError("the objects read back wrong");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.bytes.size()));
}

void MemcpyRead(benchmark::State& state)
{
    ObjectData& data = TheObjectData();
    std::vector<uint8_t> copy(data.bytes.size());
    for (auto _ : state)
    {
        std::memcpy(copy.data(), data.bytes.data(), data.bytes.size());
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.bytes.size()));
}
} // namespace

void RegisterSerializeBenchmarks()
{
    // The field-by-field read first: it is the one engine types take.
    benchmark::RegisterBenchmark("binary_read_10k_field_objects/korva", &EngineBinaryRead<FieldObject>)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("binary_read_10k_field_objects/memcpy", &MemcpyRead)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("binary_read_10k_plain_objects/korva", &EngineBinaryRead<PlainObject>)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("binary_read_10k_plain_objects/memcpy", &MemcpyRead)->Unit(benchmark::kMicrosecond);
}
