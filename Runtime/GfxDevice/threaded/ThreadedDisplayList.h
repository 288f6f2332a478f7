// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// A recorded run of device commands that can be called again and again with other shader values: every value a
// recorded command took from a property sheet is a patch (where in the recorded bytes it lives, which property it
// came from). A call fetches fresh values on the main thread; the worker copies them into the patch places right
// before it replays the bytes (threaded), or the caller patches and replays at once (not threaded).
// Shared: one reference for the creator plus one per queued threaded call; the last Release frees the list on
// whichever thread drops it. Call is main-thread only; the recorded bytes are written only by the thread replaying.
#pragma once

#include <atomic>
#include <cstdint>

#include "Runtime/Utilities/DynamicArray.h"

class GfxCommandReader;
class GfxCommandWriter;
class GfxDeviceClient;
class ShaderPropertySheet;
struct BuiltinShaderParamValues;

// Where a value goes in the recorded bytes and which property it comes from.
struct GfxDisplayListPatch
{
    uint64_t place = 0;       // byte offset in the recorded bytes
    int32_t property = -1;    // property name; -1 none
    int32_t cachedPlace = -1; // not kept across calls: the value is looked up by name
    uint32_t textureWords[2] = {0, 0};
    uint16_t cachedCount = 0;
    uint16_t count = 1;        // elements the recorded command expects
    uint32_t recordedWord = 0; // texture patches: the third word of the binding as recorded (kept when missing)
};
static_assert(sizeof(GfxDisplayListPatch) == 32);

// Values of 4 (float), 16 (vector) and 64 (matrix) bytes per element, one 16-byte texture binding and one 4-byte
// integer per patch. A property with built-in id bits (BuiltinShaderParams.h) is read from the device's built-in
// state instead of the values.
enum GfxDisplayListPatchKind
{
    kGfxPatchFloat = 0,
    kGfxPatchVector = 1,
    kGfxPatchMatrix = 2,
    kGfxPatchTexture = 3,
    kGfxPatchInteger = 4,
    kGfxPatchKindCount = 5,
};

// What the client collects while it records, handed to the list at the end of the recording.
struct GfxDisplayListPatches
{
    dynamic_array<GfxDisplayListPatch> patches[kGfxPatchKindCount];
};

class ThreadedDisplayList
{
public:
    /// Copies `size` recorded bytes (ending with the end-of-list command) and the patches.
    ThreadedDisplayList(const void* bytes, uint32_t size, const GfxDisplayListPatches& patches, bool hasShaderState,
                        const bool stageActive[6], uint32_t stencilReferenceBits);

    void AddRef() { m_References.fetch_add(1, std::memory_order_relaxed); }
    /// Drops one reference; the last one destroys the list.
    void Release();
    /// The creator's reference, if not yet released, plus one per queued threaded call.
    int32_t GetReferenceCount() const { return m_References.load(std::memory_order_acquire); }

    /// Runs the list with the values of `values` through `client`. Main thread.
    void Call(GfxDeviceClient& client, const ShaderPropertySheet& values);
    /// Worker side of a threaded call: copies the value blocks that follow the list pointer into the patch places.
    void CopyValueBlocks(GfxCommandReader& reader);

    const uint8_t* GetBytes() const { return m_Bytes.data(); }
    uint32_t GetSize() const { return static_cast<uint32_t>(m_Bytes.size()); }
    /// Bytes of the value block of `kind` a call writes.
    uint32_t GetBlockSize(int kind) const;

private:
    ~ThreadedDisplayList() = default;
    /// Writes every value of `kind`, patch after patch, into `out` (block order).
    void FetchBlock(int kind, const ShaderPropertySheet& values, const BuiltinShaderParamValues& builtins, uint8_t* out) const;
    void WriteValueBlocks(GfxCommandWriter& writer, const ShaderPropertySheet& values,
                          const BuiltinShaderParamValues& builtins) const;
    /// The 16-byte binding of a texture patch: the property's texture at the recorded index and sampler.
    static void FetchTextureBinding(const GfxDisplayListPatch& patch, const ShaderPropertySheet& values,
                                    const BuiltinShaderParamValues& builtins, uint8_t* out);
    void PatchInPlace(const ShaderPropertySheet& values, const BuiltinShaderParamValues& builtins);

    std::atomic<int32_t> m_References{1};
    dynamic_array<uint8_t> m_Bytes{MemLabelId(kMemDynamicArray)};
    GfxDisplayListPatches m_Patches;
    uint64_t m_Totals[kGfxPatchKindCount] = {};
    bool m_HasShaderState;
    bool m_StageActive[6];
    uint32_t m_StencilReferenceBits;
};
