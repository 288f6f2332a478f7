// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/GfxDevice/threaded/ThreadedDisplayList.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"

namespace
{
// Bytes per element, indexed by patch kind. FetchBlock, CopyValueBlocks and PatchInPlace all step
// through a block with these sizes, so they must agree. The texture entry must equal
// sizeof(GfxTextureBinding), because FetchBlock advances by that sizeof while the code that reads
// the block advances by this table.
constexpr uint32_t kDisplayListElementSize[kGfxPatchKindCount] = {4, 16, 64, 16, 4};
// The sheet type to search for each kind. Integer patches search the float properties, and
// FetchBlock converts the value it finds.
constexpr int kDisplayListPropertyType[kGfxPatchKindCount] = {kShaderPropFloat, kShaderPropVector, kShaderPropMatrix,
                                                              kShaderPropTexture, kShaderPropFloat};

// Elements one patch of `kind` carries: texture and integer patches one, the others as many as the command reads.
uint32_t DisplayListPatchElements(int kind, const GfxDisplayListPatch& patch)
{
    return kind == kGfxPatchTexture || kind == kGfxPatchInteger ? 1u : patch.count;
}

// -1 has all its bits set and would pass the mask test, so it is ruled out first.
bool IsBuiltinProperty(int32_t property)
{
    return property != -1 && (static_cast<uint32_t>(property) & ~kBuiltinSlotMask) != 0;
}

// The built-in value a patch names: its bytes and how many elements of `elementSize` follow in the built-in state.
const uint8_t* FindBuiltinValue(const BuiltinShaderParamValues& builtins, int32_t property, uint32_t elementSize,
                                uint32_t* outAvailable)
{
    // A built-in property packs its slot in the low mask bits and its kind in the bits above them.
    const uint32_t slot = static_cast<uint32_t>(property) & kBuiltinSlotMask;
    const uint32_t kind = static_cast<uint32_t>(property) & ~kBuiltinSlotMask;
    *outAvailable = 0;
    // The count runs to the end of the vector table, so an array may span several slots. From the
    // second-to-last slot, 32 bytes remain: 2 vectors, or 8 floats.
    if (kind == kBuiltinVectorIDBit && slot < static_cast<uint32_t>(kBuiltinVectorCount))
    {
        *outAvailable = (kBuiltinVectorCount - slot) * 16 / elementSize;
        return reinterpret_cast<const uint8_t*>(builtins.vectors[slot]);
    }
    if (kind == kBuiltinMatrixIDBit && slot < static_cast<uint32_t>(kBuiltinMatrixCount))
    {
        *outAvailable = (kBuiltinMatrixCount - slot) * 64 / elementSize;
        return reinterpret_cast<const uint8_t*>(builtins.matrices[slot].m_Data);
    }
    // An unknown kind or a slot out of range leaves the available count at 0, and FetchBlock then
    // writes its default values.
    return nullptr;
}
} // namespace

ThreadedDisplayList::ThreadedDisplayList(const void* bytes, uint32_t size, const GfxDisplayListPatches& patches,
                                         bool hasShaderState, const bool stageActive[6], uint32_t stencilReferenceBits)
    : m_HasShaderState(hasShaderState), m_StencilReferenceBits(stencilReferenceBits)
{
    // The bytes are copied before the patch loop, which reads the recorded texture words back out
    // of this copy.
    m_Bytes.assign(static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + size);
    for (int kind = 0; kind < kGfxPatchKindCount; ++kind)
    {
        m_Patches.patches[kind] = patches.patches[kind];
        for (GfxDisplayListPatch& patch : m_Patches.patches[kind])
        {
            // Totals are fixed here, so the writing and the reading side compute equal block sizes
            // and no size has to travel with a call.
            m_Totals[kind] += DisplayListPatchElements(kind, patch);
            // Read now, while nothing replays the bytes: calls fetch on the main thread as the worker replays.
            if (kind == kGfxPatchTexture)
                std::memcpy(&patch.recordedWord, m_Bytes.data() + patch.place + offsetof(GfxTextureBinding, multisampled), 4);
        }
    }
    std::copy(stageActive, stageActive + 6, m_StageActive);
}

void ThreadedDisplayList::Release()
{
    // Acquire and release in one step (not a release and a separate fence), so that the thread that drops the last
    // reference sees every other thread's reads of the list, and the thread sanitizer, which ignores fences, does too.
    if (m_References.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // The destructor is private, so owners can end a list only through Release.
    delete this;
}

// Two float patches with counts 3 and 1 total 4 elements, so the block takes 16 bytes. A kind
// without patches gives 0.
uint32_t ThreadedDisplayList::GetBlockSize(int kind) const
{
    return static_cast<uint32_t>(m_Totals[kind] * kDisplayListElementSize[kind]);
}

// Packs the values back to back in patch order; `out` must have room for GetBlockSize(kind) bytes.
// It reads the patches but never m_Bytes, which the worker may be overwriting for an earlier call.
void ThreadedDisplayList::FetchBlock(int kind, const ShaderPropertySheet& values, const BuiltinShaderParamValues& builtins,
                                     uint8_t* out) const
{
    const uint32_t elementSize = kDisplayListElementSize[kind];
    for (const GfxDisplayListPatch& patch : m_Patches.patches[kind])
    {
        const uint32_t count = DisplayListPatchElements(kind, patch);
        if (kind == kGfxPatchTexture)
        {
            FetchTextureBinding(patch, values, builtins, out);
            out += sizeof(GfxTextureBinding);
            continue;
        }
        // Stays 0 when the property isn't found, so the fill below covers the whole patch.
        uint32_t copied = 0;
        if (IsBuiltinProperty(patch.property))
        {
            uint32_t available = 0;
            if (const uint8_t* builtin = FindBuiltinValue(builtins, patch.property, elementSize, &available))
            {
                copied = std::min(count, available);
                std::memcpy(out, builtin, size_t{copied} * elementSize);
            }
        }
        else if (const int index = values.FindPropertyIndex(kDisplayListPropertyType[kind], patch.property); index >= 0)
        {
            // An array size below 1 counts as one element. A patch that expects 4 vectors from a
            // property holding 2 copies 32 bytes, and the other 32 are zeroed below.
            copied = std::min<uint32_t>(count, static_cast<uint32_t>(std::max(values.GetArraySize(index), 1)));
            std::memcpy(out, values.GetValueData(index), size_t{copied} * elementSize);
        }
        // With nothing copied, `out` holds no value yet, so there is nothing to convert. The cast
        // drops the fraction: 2.9 becomes 2.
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
            // Diagonal floats lie 20 bytes apart, one row of 16 plus one column of 4, at offsets
            // 0, 20, 40 and 60. Matrices that were copied are left alone.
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

void ThreadedDisplayList::FetchTextureBinding(const GfxDisplayListPatch& patch, const ShaderPropertySheet& values,
                                              const BuiltinShaderParamValues& builtins, uint8_t* out)
{
    const TexEnvValue* texEnv = nullptr;
    const uint32_t slot = static_cast<uint32_t>(patch.property) & kBuiltinSlotMask;
    if (!IsBuiltinProperty(patch.property))
    {
        const int index = values.FindPropertyIndex(kShaderPropTexture, patch.property);
        if (index >= 0)
            texEnv = static_cast<const TexEnvValue*>(values.GetValueData(index));
    }
    else if ((static_cast<uint32_t>(patch.property) & ~kBuiltinSlotMask) == kBuiltinTexEnvIDBits &&
             slot < static_cast<uint32_t>(kBuiltinTexEnvCount))
    {
        texEnv = &builtins.texEnvs[slot];
    }
    GfxTextureBinding binding;
    std::memset(static_cast<void*>(&binding), 0, sizeof(binding));
    std::memcpy(&binding.multisampled, &patch.recordedWord, 4);
    // Without a texture, the index, sampler and texture keep the zeros from the memset, and only
    // the recorded word survives.
    if (texEnv != nullptr)
    {
        binding.index = static_cast<int32_t>(patch.textureWords[0]);
        binding.samplerIndex = static_cast<int32_t>(patch.textureWords[1]);
        binding.texture = TextureID{texEnv->textureID};
    }
    std::memcpy(out, &binding, sizeof(binding));
}

// Writes the non-empty blocks in kind order. CopyValueBlocks must walk the same order and skip the
// same kinds, or the worker would read later commands from the wrong place.
void ThreadedDisplayList::WriteValueBlocks(GfxCommandWriter& writer, const ShaderPropertySheet& values,
                                           const BuiltinShaderParamValues& builtins) const
{
    for (int kind = 0; kind < kGfxPatchKindCount; ++kind)
    {
        const uint32_t size = GetBlockSize(kind);
        if (size == 0)
            continue;
        // Blocks follow one another without padding: each is a whole number of 4-byte words.
        FetchBlock(kind, values, builtins, static_cast<uint8_t*>(writer.GetQueue()->GetWriteDataPointer(size, 4)));
    }
}

void ThreadedDisplayList::CopyValueBlocks(GfxCommandReader& reader)
{
    for (int kind = 0; kind < kGfxPatchKindCount; ++kind)
    {
        const uint32_t size = GetBlockSize(kind);
        if (size == 0)
            continue;
        // Size and alignment must match the GetWriteDataPointer call in WriteValueBlocks.
        const uint8_t* block = static_cast<const uint8_t*>(reader.GetQueue()->GetReadDataPointer(size, 4));
        const uint32_t elementSize = kDisplayListElementSize[kind];
        for (const GfxDisplayListPatch& patch : m_Patches.patches[kind])
        {
            const size_t bytes = size_t{DisplayListPatchElements(kind, patch)} * elementSize;
            // Each call overwrites every patch in full, defaults included, so no value from an
            // earlier call remains.
            std::memcpy(m_Bytes.data() + patch.place, block, bytes);
            block += bytes;
        }
    }
}

// Writes m_Bytes on the calling thread, so it serves only the path where that thread also runs the
// replay.
void ThreadedDisplayList::PatchInPlace(const ShaderPropertySheet& values, const BuiltinShaderParamValues& builtins)
{
    dynamic_array<uint8_t> block{MemLabelId(kMemTempAlloc)};
    for (int kind = 0; kind < kGfxPatchKindCount; ++kind)
    {
        // An empty kind gives a zero-sized block and both patch loops do nothing, so it needs no
        // skip.
        block.resize_uninitialized(GetBlockSize(kind));
        FetchBlock(kind, values, builtins, block.data());
        const uint8_t* value = block.data();
        for (const GfxDisplayListPatch& patch : m_Patches.patches[kind])
        {
            const size_t bytes = size_t{DisplayListPatchElements(kind, patch)} * kDisplayListElementSize[kind];
            std::memcpy(m_Bytes.data() + patch.place, value, bytes);
            value += bytes;
        }
    }
}

void ThreadedDisplayList::Call(GfxDeviceClient& client, const ShaderPropertySheet& values)
{
    if (client.IsSerializing())
    {
        // The reference must be taken before the command can reach the worker; otherwise the list
        // could be freed while the queued pointer still names it.
        AddRef(); // dropped by the worker after the replay
        GfxCommandWriter& writer = client.GetCommandWriter();
        writer.WriteCommand(kGfxCmd_CallDisplayList);
        // The stream carries a bare pointer, kept alive by the reference above. The value blocks
        // must follow it directly, where CopyValueBlocks expects them.
        writer.WritePointer(this);
        WriteValueBlocks(writer, values, client.GetBuiltinParamValues());
        // A call recorded into another list holds one reference, which its replay drops: that list may run once.
        if (client.IsRecording())
            client.MarkRecordingNotReusable();
        else
            writer.Publish();
    }
    else
    {
        // Patching comes first, because the replay reads its values straight from the recorded
        // bytes.
        PatchInPlace(values, client.GetBuiltinParamValues());
        client.GetWorker()->RunDisplayList(*this);
    }
    // The client's own stage flags are brought in line with what the list recorded, but only if it
    // carried shader state.
    if (m_HasShaderState)
        client.SetStageActiveFromDisplayList(m_StageActive);
    // Unlike the stage flags, the stencil reference is handed to the client after every call, in
    // both modes.
    client.SetStencilReference(static_cast<int>(m_StencilReferenceBits));
}
