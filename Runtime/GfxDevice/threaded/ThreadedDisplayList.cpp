// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/GfxDevice/threaded/ThreadedDisplayList.h"

#include <algorithm>
#include <cstring>

#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
constexpr uint32_t kDisplayListElementSize[kGfxPatchKindCount] = {4, 16, 64, 4};
constexpr int kDisplayListPropertyType[kGfxPatchKindCount] = {kShaderPropFloat, kShaderPropVector, kShaderPropMatrix,
                                                              kShaderPropFloat};
} // namespace

ThreadedDisplayList::ThreadedDisplayList(const void* bytes, uint32_t size, const GfxDisplayListPatches& patches,
                                         bool hasShaderState, const bool stageActive[6], uint32_t stencilReferenceBits)
    : m_HasShaderState(hasShaderState), m_StencilReferenceBits(stencilReferenceBits)
{
    m_Bytes.assign(static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + size);
    for (int kind = 0; kind < kGfxPatchKindCount; ++kind)
    {
        m_Patches.patches[kind] = patches.patches[kind];
        for (const GfxDisplayListPatch& patch : m_Patches.patches[kind])
            m_Totals[kind] += kind == kGfxPatchInteger ? 1 : patch.count;
    }
    std::copy(stageActive, stageActive + 6, m_StageActive);
}

void ThreadedDisplayList::Release()
{
    if (m_References.fetch_sub(1, std::memory_order_release) != 1)
        return;
    std::atomic_thread_fence(std::memory_order_acquire);
    delete this;
}

uint32_t ThreadedDisplayList::GetBlockSize(int kind) const
{
    return static_cast<uint32_t>(m_Totals[kind] * kDisplayListElementSize[kind]);
}

void ThreadedDisplayList::FetchBlock(int kind, const ShaderPropertySheet& values, uint8_t* out) const
{
    const uint32_t elementSize = kDisplayListElementSize[kind];
    for (const GfxDisplayListPatch& patch : m_Patches.patches[kind])
    {
        const uint32_t count = kind == kGfxPatchInteger ? 1 : patch.count;
        const int index = values.FindPropertyIndex(kDisplayListPropertyType[kind], patch.property);
        uint32_t copied = 0;
        if (index >= 0)
        {
            copied = std::min<uint32_t>(count, static_cast<uint32_t>(std::max(values.GetArraySize(index), 1)));
            std::memcpy(out, values.GetValueData(index), size_t{copied} * elementSize);
        }
        if (kind == kGfxPatchInteger && copied != 0)
        {
            // Integers travel as integers; the sheet keeps every number as a float.
            float value;
            std::memcpy(&value, out, 4);
            const int32_t integer = static_cast<int32_t>(value);
            std::memcpy(out, &integer, 4);
        }
        // What the property lacks: zeros, identity for matrices.
        std::memset(out + size_t{copied} * elementSize, 0, size_t{count - copied} * elementSize);
        if (kind == kGfxPatchMatrix)
        {
            for (uint32_t element = copied; element < count; ++element)
                for (int diagonal = 0; diagonal < 4; ++diagonal)
                {
                    const float one = 1.0f;
                    std::memcpy(out + size_t{element} * 64 + diagonal * 20, &one, 4);
                }
        }
        out += size_t{count} * elementSize;
    }
}

void ThreadedDisplayList::WriteValueBlocks(GfxCommandWriter& writer, const ShaderPropertySheet& values) const
{
    for (int kind = 0; kind < kGfxPatchKindCount; ++kind)
    {
        const uint32_t size = GetBlockSize(kind);
        if (size == 0)
            continue;
        // Blocks follow one another without padding: each is a whole number of 4-byte words.
        FetchBlock(kind, values, static_cast<uint8_t*>(writer.GetQueue()->GetWriteDataPointer(size, 4)));
    }
}

void ThreadedDisplayList::CopyValueBlocks(GfxCommandReader& reader)
{
    for (int kind = 0; kind < kGfxPatchKindCount; ++kind)
    {
        const uint32_t size = GetBlockSize(kind);
        if (size == 0)
            continue;
        const uint8_t* block = static_cast<const uint8_t*>(reader.GetQueue()->GetReadDataPointer(size, 4));
        const uint32_t elementSize = kDisplayListElementSize[kind];
        for (const GfxDisplayListPatch& patch : m_Patches.patches[kind])
        {
            const size_t bytes = size_t{kind == kGfxPatchInteger ? 1u : patch.count} * elementSize;
            std::memcpy(m_Bytes.data() + patch.place, block, bytes);
            block += bytes;
        }
    }
}

void ThreadedDisplayList::PatchInPlace(const ShaderPropertySheet& values)
{
    dynamic_array<uint8_t> block{MemLabelId(kMemTempAlloc)};
    for (int kind = 0; kind < kGfxPatchKindCount; ++kind)
    {
        block.resize_uninitialized(GetBlockSize(kind));
        FetchBlock(kind, values, block.data());
        const uint8_t* value = block.data();
        for (const GfxDisplayListPatch& patch : m_Patches.patches[kind])
        {
            const size_t bytes = size_t{kind == kGfxPatchInteger ? 1u : patch.count} * kDisplayListElementSize[kind];
            std::memcpy(m_Bytes.data() + patch.place, value, bytes);
            value += bytes;
        }
    }
}

void ThreadedDisplayList::Call(GfxDeviceClient& client, const ShaderPropertySheet& values)
{
    if (client.IsSerializing())
    {
        AddRef(); // dropped by the worker after the replay
        GfxCommandWriter& writer = client.GetCommandWriter();
        writer.WriteCommand(kGfxCmd_CallDisplayList);
        writer.WritePointer(this);
        WriteValueBlocks(writer, values);
        writer.Publish();
    }
    else
    {
        PatchInPlace(values);
        client.GetWorker()->RunDisplayList(*this);
    }
    if (m_HasShaderState)
        client.SetStageActiveFromDisplayList(m_StageActive);
    client.SetStencilReference(static_cast<int>(m_StencilReferenceBits));
}
