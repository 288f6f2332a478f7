// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Compute on the OpenGL ES device (ES 3.1 and desktop 4.3 levels): compute programs, dispatch, compute buffers
// read and written by shaders, image bindings, random-write targets and the memory-barrier bookkeeping that keeps
// glMemoryBarrier calls to the resources actually written since the last barrier of each type.
#pragma once

#include <cstddef>
#include <cstdint>

// Barrier types in index order; kComputeBarrierBitsGLES holds the GL bit of each.
enum ComputeBarrierTypeGLES
{
    kBarrierVertexAttribArray = 0,
    kBarrierElementArray = 1,
    kBarrierUniform = 2,
    kBarrierTextureFetch = 3,
    kBarrierShaderImageAccess = 4,
    kBarrierCommand = 5,
    kBarrierPixelBuffer = 6,
    kBarrierTextureUpdate = 7,
    kBarrierBufferUpdate = 8,
    kBarrierFramebuffer = 9,
    kBarrierTransformFeedback = 10,
    kBarrierAtomicCounter = 11,
    kBarrierShaderStorage = 12,
    kBarrierTypeCount = 13
};
extern const uint32_t kComputeBarrierBitsGLES[kBarrierTypeCount];

// Barrier types a use may wait on: ordinary draws, draws with arguments from a buffer, dispatches.
constexpr uint32_t kBarrierMaskDraw = 0x3C2F;
constexpr uint32_t kBarrierMaskIndirectDraw = 0x3C6F;
constexpr uint32_t kBarrierMaskDispatch = 0x382C;

// Every resource a shader writes carries a stamp of `counter`; a barrier type remembers the counter at which it
// was last issued, so a read needs that barrier only when the resource's stamp is newer.
struct ComputeBarrierStateGLES
{
    using IssueFunction = void (*)(uint32_t bits, void* user);

    uint64_t lastStamp[kBarrierTypeCount] = {};
    uint64_t counter = 1;
    uint32_t pending = 0;
    uint32_t enabledMask = kBarrierMaskDraw;
    IssueFunction issue = nullptr; // null: glMemoryBarrier
    void* issueUser = nullptr;

    bool WrittenSince(int type, uint64_t stamp) const { return stamp > lastStamp[type]; }
    /// The type's bit becomes pending when the resource was written after the type's last barrier.
    void MarkPendingIfWritten(int type, uint64_t stamp);
    /// One glMemoryBarrier of the pending bits inside the enabled mask; the mask returns to the draw mask.
    void IssuePendingBarriers();
    /// Issues the type's barrier at once when the resource was written after its last one.
    void EnsureBarrier(int type, uint64_t stamp);

private:
    void Issue(uint32_t bits);
};

// Random-write targets: eight slots each holding a texture or a buffer id.
struct RandomWriteTargetsGLES
{
    static constexpr int kCount = 8;
    int highest = -1;
    uint32_t textures[kCount] = {};
    uint32_t buffers[kCount] = {};

    void SetTexture(int index, uint32_t textureID);
    void SetBuffer(int index, uint32_t bufferID);
    void Clear();
    bool HasActive() const { return highest != -1; }
};

// A compute program: the GL program name.
struct ComputeProgramGLES
{
    uint32_t program = 0;
};

/// True when the device's context runs compute (ES 3.1 and desktop 4.3 levels).
bool HasComputeSupportGLES();
/// Compiles and links a compute program; null when compute is not supported, on a compile failure, or (logging
/// "ERROR: Unable to link compute shader!") on a link failure.
ComputeProgramGLES* CreateComputeProgramGLES(const char* source);
void DestroyComputeProgramGLES(ComputeProgramGLES*& program);
/// Makes the program current, issues the barriers dispatches wait on, dispatches.
void DispatchComputeProgramGLES(ComputeBarrierStateGLES& barriers, const ComputeProgramGLES* program, uint32_t x, uint32_t y,
                                uint32_t z);
/// As above with the group counts read from an argument buffer at a byte offset; nothing for buffer 0.
void DispatchComputeProgramIndirectGLES(ComputeBarrierStateGLES& barriers, const ComputeProgramGLES* program,
                                        uint32_t argumentBuffer, uint32_t byteOffset);

// A value parameter of a compute program: type 0 float, 1 int, other unsigned.
struct ComputeUniformGLES
{
    int type = 0;
    int32_t location = -1;
    int arraySize = 1;
    int rows = 1;
    int columns = 1;
};
/// Sets a uniform from `byteSize` bytes: excess data is discarded with a warning, too little sets nothing and
/// logs an error. Returns the element count set (0 for none).
int SetComputeUniformGLES(const ComputeProgramGLES* program, const ComputeUniformGLES& parameter, size_t byteSize,
                          const void* data);

// A buffer shaders read and write: its GL name, size and the stamp of its last shader write; buffers with a
// counter also hold a 4-byte counter buffer and, while bound, a slot of the shared atomic-counter buffer.
struct ComputeBufferGLES
{
    uint32_t buffer = 0;
    uint32_t size = 0;
    uint64_t writeStamp = 0;
    uint32_t counterBuffer = 0; // 0: no counter
    int counterBinding = -1;
    int counterOffset = -1;
    int counterSlot = -1;
    uint64_t counterCopyStamp = 0;
    uint32_t bufferTexture = 0;       // TextureID of the buffer texture over the buffer; 0 until first needed
    uint32_t bufferTextureSource = 0; // the GL buffer the buffer texture reads (a new data buffer needs it again)
};

// The shared atomic-counter buffer (1024 bytes, zero-filled, made on first need) and the owners of its 256 slots.
// A buffer's counter lives in the slot while the buffer owns it and goes back to its own counter buffer when
// another buffer takes the slot, so every buffer keeps its own count.
class AtomicCounterSlotsGLES
{
public:
    static constexpr uint32_t kBufferSize = 1024;
    static constexpr int kSlotCount = 256;

    AtomicCounterSlotsGLES() = default;
    ~AtomicCounterSlotsGLES();
    AtomicCounterSlotsGLES(const AtomicCounterSlotsGLES&) = delete;
    AtomicCounterSlotsGLES& operator=(const AtomicCounterSlotsGLES&) = delete;

    /// Binds the buffer's counter: low 32 bits of the placement the atomic-counter binding, high 32 bits the byte
    /// offset in the shared buffer; nothing when either half is negative or the offset is outside the buffer.
    void BindCounter(ComputeBarrierStateGLES& barriers, ComputeBufferGLES& buffer, uint64_t placement);
    /// Writes the counter value into the buffer's counter buffer, and into its slot when it owns one.
    void SetCounterValue(ComputeBufferGLES& buffer, uint32_t value);
    /// Copies the source's 4-byte count into the destination buffer at a byte offset.
    void CopyCount(ComputeBarrierStateGLES& barriers, ComputeBufferGLES& source, ComputeBufferGLES& destination,
                   uint32_t destinationOffset);
    /// A destroyed buffer frees its slot.
    void Forget(const ComputeBufferGLES& buffer);
    uint32_t GetSharedBuffer() const { return m_Buffer; }

private:
    bool Owns(const ComputeBufferGLES& buffer) const
    {
        return buffer.counterSlot >= 0 && m_Owners[buffer.counterSlot] == &buffer;
    }
    uint32_t m_Buffer = 0;
    ComputeBufferGLES* m_Owners[kSlotCount] = {};
};
/// Binds the buffer as storage buffer `binding`; pending storage barrier when written since; `written` stamps it.
void BindComputeStorageBufferGLES(ComputeBarrierStateGLES& barriers, ComputeBufferGLES& buffer, uint32_t binding, bool written);
/// Uploads size bytes (0 = all) at offset, after a buffer-update barrier when shaders wrote it.
void SetComputeBufferDataGLES(ComputeBarrierStateGLES& barriers, ComputeBufferGLES& buffer, const void* data, size_t size,
                              size_t offset);
/// Reads size bytes at offset, after a buffer-update barrier when shaders wrote it; false when the map fails.
bool GetComputeBufferDataGLES(ComputeBarrierStateGLES& barriers, ComputeBufferGLES& buffer, void* destination, size_t size,
                              size_t offset);

// A texture as the image code sees it: its names, format and the stamp of its last shader write.
struct ImageTextureGLES
{
    uint32_t texture = 0;
    uint32_t target = 0;
    uint32_t internalFormat = 0;
    int mipCount = 1;
    int depth = 1;
    uint32_t view = 0; // made once for sRGB textures
    uint64_t writeStamp = 0;
};
/// Binds the texture as a write-only image on `unit`; sRGB formats go through an RGBA8/RGB8 view, and bind
/// nothing without texture views. Returns whether anything was bound.
bool BindImageTextureGLES(ComputeBarrierStateGLES& barriers, ImageTextureGLES& texture, uint32_t unit, bool hasTextureView);
/// A draw sampling the texture: pending texture-fetch barrier when a shader wrote it since the last one.
void NoteTextureSampledGLES(ComputeBarrierStateGLES& barriers, const ImageTextureGLES& texture);
