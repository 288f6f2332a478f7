// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <sched.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/File/AsyncReadManager.h"
#include "Runtime/File/FileSystem.h"
#include "Runtime/GfxDevice/AsyncUploadManager.h"
#include "Runtime/GfxDevice/DrawBatch.h"
#include "Runtime/GfxDevice/GPUFence.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/GfxDevice/GfxDevicePlugins.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ScalableBufferManager.h"
#include "Runtime/GfxDevice/ShaderPropertyNames.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/threaded/GfxThreadWaitTime.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Profiler/TimeHelper.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Threads/Thread.h"

namespace
{
// The null device logging each back-end call with whether it ran on the main thread.
class ClientTestDevice : public GfxDeviceNull
{
public:
    // One logged call. The thread flag is taken while the call runs, so it tells who made the call
    // and not who reads the log.
    struct Line
    {
        std::string text;
        bool mainThread;
    };
    // Returns a copy made under the lock, because the worker may be appending while the test
    // looks. Calls logged later do not show up in a copy already taken.
    std::vector<Line> Lines()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Lines;
    }
    std::vector<std::string> Texts()
    {
        std::vector<std::string> texts;
        for (const Line& line : Lines())
            texts.push_back(line.text);
        return texts;
    }
    /// The lines of calls a client forwards on the main thread even when threaded (`forwarded`), or the others.
    std::vector<std::string> Texts(bool forwarded)
    {
        // Order is kept within the chosen group, but the order between the two groups is lost.
        // That is what the comparison of modes needs, since a forwarded call may run before a
        // recorded one that was made earlier.
        std::vector<std::string> texts;
        for (const Line& line : Lines())
            if (IsForwardedCall(line.text) == forwarded)
                texts.push_back(line.text);
        return texts;
    }
    /// Made on the calling thread even when threaded (the pose buffer's initialisation inside a hand-over).
    static bool IsForwardedCall(const std::string& text)
    {
        // rfind with position 0 matches at the start of the text only, so it is a prefix test:
        // "CreateBuffer(256, 1)" counts as forwarded whatever its arguments are.
        for (const char* forwarded : {"CreateBuffer", "CreateGPUSkinPoseBuffer", "InitGPUSkinPoseBuffer"})
            if (text.rfind(forwarded, 0) == 0)
                return true;
        return false;
    }

    // Calls the null device does not log itself.
    void InvalidateState() override
    {
        GfxDeviceNull::InvalidateState();
        Record("InvalidateState");
    }
    void IssuePluginTextureUpdate(GfxPluginTextureUpdateFunction, TextureID texture, uint32_t userData) override
    {
        Record("IssuePluginTextureUpdate(%u, %u)", texture.m_ID, userData);
    }
    void UpdateConstantBuffer(int name, int size, const void* data) override
    {
        // Logs the first byte of the data, or -1 when there is none. The script's two calls become
        // "(3, 32, 6)" and "(4, 0, -1)", which tells an absent block from a block of zeros.
        Record("UpdateConstantBuffer(%d, %d, %d)", name, size, data != nullptr ? *static_cast<const uint8_t*>(data) : -1);
    }
    void BindConstantBuffers(const int* oldIDs, const int* newIDs, int count, int instanceCount) override
    {
        // Prints two pairs whatever the count says, so a caller must pass at least two ids in both
        // arrays.
        Record("BindConstantBuffers(%d: %d->%d, %d->%d, %d)", count, oldIDs[0], newIDs[0], oldIDs[1], newIDs[1], instanceCount);
    }
    bool HasGPUFencePassed(uint64_t deviceFence) override
    {
        // Logged before the base class answers, so a test can see which thread asked the real
        // device about a fence.
        Record("HasGPUFencePassed(%llu)", static_cast<unsigned long long>(deviceFence));
        return GfxDeviceNull::HasGPUFencePassed(deviceFence);
    }
    void DrawNullGeometry(int topology, int vertexCount, int instanceCount) override
    {
        Record("DrawNullGeometry(%d, %d, %d)", topology, vertexCount, instanceCount);
    }
    void DrawIndexedNullGeometry(int topology, GfxBuffer*, int indexCount, int instanceCount, int baseVertex) override
    {
        Record("DrawIndexedNullGeometry(%d, %d, %d, %d)", topology, indexCount, instanceCount, baseVertex);
    }
    void DeallocRenderSurface(RenderSurfaceBase* surface) override
    {
        // The texture id is read before the base call, since the surface may be gone afterwards.
        Record("DeallocRenderSurface(%u)", surface->textureID.m_ID);
        GfxDeviceNull::DeallocRenderSurface(surface);
    }
    void UploadTexture2DArray(TextureID texture, const uint8_t* data, size_t elementSize, int, int, int depth, GraphicsFormat,
                              int, uint32_t) override
    {
        // The last byte of the last slice stands for the whole block. With 256 bytes per slice and
        // 6 slices that is index 1535, so a copy that stopped short would show another value.
        Record("UploadTexture2DArray(%u, %zu x %d, last %d)", texture.m_ID, elementSize, depth, data[elementSize * depth - 1]);
    }
    void GenerateMips(TextureID texture) override { Record("GenerateMips(%u)", texture.m_ID); }
    void ReleaseSharedMeshData(GfxRefCountedData* data) override
    {
        // The line is written before the base class drops the reference. Its place in the log can
        // then be compared with that of the command that read the data.
        Record("ReleaseSharedMeshData");
        GfxDeviceNull::ReleaseSharedMeshData(data);
    }
    void ReleaseSharedTextureData(GfxRefCountedData* data) override
    {
        Record("ReleaseSharedTextureData");
        GfxDeviceNull::ReleaseSharedTextureData(data);
    }
    void ReleaseAsyncCommandArg(GfxRefCountedData* data) override
    {
        Record("ReleaseAsyncCommandArg");
        GfxDeviceNull::ReleaseAsyncCommandArg(data);
    }
    void SetStereoMatrix(StereoscopicEye eye, StereoMatrixType type, const Matrix4x4f& matrix) override
    {
        // Element 12 is the one matrix value the tests change from identity, so printing it is
        // enough to tell which matrix arrived.
        Record("SetStereoMatrix(%d, %d, %g)", eye, type, matrix.m_Data[12]);
        GfxDeviceNull::SetStereoMatrix(eye, type, matrix);
    }
    void GetStereoViewProjectionMatrix(StereoscopicEye eye, Matrix4x4f& out) const override
    {
        // Writing to the log changes the device, while this getter is const in the interface. The
        // cast is what lets the call be logged like the others.
        const_cast<ClientTestDevice*>(this)->Record("GetStereoViewProjectionMatrix(%d)", eye);
        GfxDeviceNull::GetStereoViewProjectionMatrix(eye, out);
    }
    void SetStereoViewport(StereoscopicEye eye, const RectInt& rect) override
    {
        Record("SetStereoViewport(%d, %d)", eye, rect.width);
        GfxDeviceNull::SetStereoViewport(eye, rect);
    }
    void SetStereoScissorRects(const RectInt rects[2]) override
    {
        Record("SetStereoScissorRects(%d, %d)", rects[0].x, rects[1].x);
        GfxDeviceNull::SetStereoScissorRects(rects);
    }
    void* GetNativeGfxDevice() override
    {
        Record("GetNativeGfxDevice");
        return &nativeObject;
    }
    void* GetNativeTexturePointer(TextureID texture) override
    {
        Record("GetNativeTexturePointer(%u)", texture.m_ID);
        return &nativeObject;
    }
    void* GetNativeBufferPointer(GfxBuffer* buffer) override
    {
        Record("GetNativeBufferPointer(%u)", static_cast<unsigned>(buffer->GetDesc().size));
        return &nativeObject;
    }
    // Its address serves as the native object. The tests compare the pointer they get back with
    // this address and do not look at the value.
    int nativeObject = 0;
    // A lost device until HandleInvalidState recovers it on the calling thread.
    bool IsValidState() override { return !lost; }
    bool HandleInvalidState() override
    {
        Record("HandleInvalidState");
        lost = false;
        return true;
    }
    // Atomic because the test sets it from its own thread while the device may be in use on the
    // worker.
    std::atomic<bool> lost{false};
    void SaveStereoConstants() override { Record("SaveStereoConstants"); }
    void RestoreStereoConstants() override { Record("RestoreStereoConstants"); }
    void InsertGPUFence(GPUFence* fence, int stage) override
    {
        // The generation is read when the call runs on the real device, not when it was recorded,
        // so the fence record must still exist by then.
        Record("InsertGPUFence(%d, generation %u)", stage, fence->generation.load());
    }
    void WaitOnGPUFence(GPUFence* fence, int stage) override
    {
        Record("WaitOnGPUFence(%d, generation %u)", stage, fence->generation.load());
    }
    // The upload manager is not made here: the steps are only logged.
    void AsyncResourceUpload(int timeSliceMs, int bufferSizeMB) override
    {
        Record("AsyncResourceUpload(%d, %d)", timeSliceMs, bufferSizeMB);
    }
    void SyncAsyncResourceUpload(int bufferSizeMB, AsyncUploadRequest* request, uint32_t version) override
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(m_SyncUploadDelayMs));
        Record("SyncAsyncResourceUpload(%d, offset %u, %u)", bufferSizeMB, request->offset, version);
    }
    void CopyTextureRegion(TextureID source, int, int, int, int srcX, int, int width, int, TextureID destination, int, int, int,
                           int, int dstY) override
    {
        // Prints the source column, the width and the destination row out of the many integers.
        // The script passes 3, 5 and 7 for them, so swapped arguments would change the line.
        Record("CopyTextureRegion(%u, %d, %d -> %u, %d)", source.m_ID, srcX, width, destination.m_ID, dstY);
    }
    void SetTextureName(TextureID texture, const char* name) override { Record("SetTextureName(%u, '%s')", texture.m_ID, name); }
    void ApplyShaderProperties(const ShaderPropertySheet& properties) override
    {
        // The lookup goes by interned name and by kind, so a sheet without a float of this name
        // gives a negative index and is logged as -1.
        const int index = properties.FindPropertyIndex(kShaderPropFloat, InternPropertyName("_ClientTestScale"));
        Record("ApplyShaderProperties(%g)", index >= 0 ? *static_cast<const float*>(properties.GetValueData(index)) : -1.0f);
    }
    GfxBuffer* CreateGPUSkinPoseBuffer() override
    {
        Record("CreateGPUSkinPoseBuffer");
        GfxBufferDesc desc;
        desc.size = 64;
        return new GfxBufferNull(desc);
    }
    void InitGPUSkinPoseBuffer(GfxBuffer*) override { Record("InitGPUSkinPoseBuffer"); }
    void UpdateSkinPoseBuffer(GfxBuffer*, const void* poseData) override
    {
        const auto* pose = static_cast<const GfxSkinPoseData*>(poseData);
        // Prints the first and the last float of the pose. For three bones the last index is 3 *
        // 16 - 1 = 47, the value the script sets to 5, so the line reads "3 bones, 1..5" when the
        // whole pose arrived.
        Record("UpdateSkinPoseBuffer(%d bones, %g..%g)", pose->boneCount, pose->matrices[0],
               pose->matrices[pose->boneCount * 16 - 1]);
    }
    void SkinOnGPU(const void* skinData) override
    {
        const auto* skin = static_cast<const GfxSkinOnGPUData*>(skinData);
        // Reads two strides whatever the stream count is, so the caller's stride array must hold
        // two values.
        Record("SkinOnGPU(%d streams, strides %u %u, %d vertices, %d bones, flush %d)", skin->streamCount, skin->strides[0],
               skin->strides[1], skin->vertexCount, skin->bonesPerVertex, skin->flush ? 1 : 0);
    }
    void DeleteGPUSkinPoseBuffer(GfxBuffer* buffer) override
    {
        Record("DeleteGPUSkinPoseBuffer");
        delete buffer;
    }
    GpuProgram* CreateGpuProgram(int programType, const dynamic_array<uint8_t>& code, GpuProgramCreateInfo&) override
    {
        Record("CreateGpuProgram(%d, %zu bytes)", programType, code.size());
        auto* program = new GpuProgram();
        // The kind is kept in the program so that DestroyGpuProgram can still name it when it logs
        // the deletion.
        program->m_ProgramKind = programType;
        return program;
    }
    void DestroyGpuProgram(GpuProgram* program) override
    {
        Record("DestroyGpuProgram(%d)", program->m_ProgramKind);
        delete program;
    }
    // Compute programs are the first code byte, boxed.
    ComputeProgram* CreateComputeProgram(const uint8_t* code, size_t size) override
    {
        Record("CreateComputeProgram(%zu bytes)", size);
        // The box makes every program a separate heap object, so a leak or a double destroy is
        // noticeable. The pointer is no real ComputeProgram and must be cast back to a byte
        // pointer before it is read.
        return reinterpret_cast<ComputeProgram*>(new uint8_t(code[0]));
    }
    void DestroyComputeProgram(ComputeProgram*& program) override
    {
        Record("DestroyComputeProgram(%d)", *reinterpret_cast<uint8_t*>(program));
        delete reinterpret_cast<uint8_t*>(program);
        // The handle comes in by reference and is cleared, so the caller is not left with a
        // pointer to the freed box.
        program = nullptr;
    }
    void DispatchComputeProgram(ComputeProgram* program, int x, int y, int z) override
    {
        Record("DispatchComputeProgram(%d, %d, %d, %d)", *reinterpret_cast<uint8_t*>(program), x, y, z);
    }
    void GetComputeBufferData(ComputeBufferID id, void* out, size_t size, size_t offset) override
    {
        Record("GetComputeBufferData(%u, %zu, %zu)", id.m_ID, size, offset);
        // Fills the whole output with the low byte of the id. Buffer 3 gives the word 0x03030303,
        // which lets the script check that the caller's own memory was written.
        std::memset(out, static_cast<int>(id.m_ID), size);
    }

    /// Logs the stages bound and the first eight words of each stage's prepared values.
    void SetShadersThreadable(GpuProgram* const* programs, const void* const*, const uint8_t* const* values) override
    {
        std::string line = "SetShadersThreadable(";
        // Stages without a program are left out, so the number before the colon is needed to tell
        // which stage the words belong to. For a bound stage 32 bytes are read, and the values
        // must be at least that long.
        for (int stage = 0; stage < kShaderTypeCount; ++stage)
        {
            if (programs[stage] == nullptr)
                continue;
            line += " " + std::to_string(stage) + ":";
            for (int word = 0; word < 8; ++word)
            {
                uint32_t value;
                std::memcpy(&value, values[stage] + word * 4, 4);
                char hex[16];
                std::snprintf(hex, sizeof(hex), " %08x", value);
                line += hex;
            }
        }
        Record("%s)", line.c_str());
    }

    int m_SyncUploadDelayMs = 0; // a slow upload: a caller that did not wait would find nothing logged yet

protected:
    // Overrides the base device's logging hook, so calls the null device logs itself end up in the
    // same list. The format attribute counts the hidden object pointer as argument 1, which makes
    // the format string number 2.
    void Record(const char* format, ...) override __attribute__((format(printf, 2, 3)))
    {
        // vsnprintf cuts a longer line at 511 characters instead of overrunning the array. The
        // formatting needs no lock, because the array belongs to this call.
        char line[512];
        va_list args;
        va_start(args, format);
        std::vsnprintf(line, sizeof(line), format, args);
        va_end(args);
        // Taken just for the append. Calls can come from the main thread and the worker at the
        // same time, and Lines() may be copying the list.
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Lines.push_back({line, Thread::CurrentThreadIsMainThread()});
    }

private:
    std::mutex m_Mutex;
    std::vector<Line> m_Lines;
};

// Direct uses the logging device with nothing in front of it. The other two put a client in front,
// without and with a worker thread, and must lead to the same calls.
enum ClientTestMode
{
    kClientTestDirect,
    kClientTestNonThreaded,
    kClientTestThreaded,
};

// The device under test in one of the three modes, over a logging device the test can read after the script.
struct ClientTestRig
{
    explicit ClientTestRig(ClientTestMode mode) : real(KORVA_NEW(ClientTestDevice, kMemGfxDevice)())
    {
        // From here on the client owns the real device. The raw pointer stays usable for reading
        // the log as long as the rig lives.
        if (mode != kClientTestDirect)
            client = std::make_unique<GfxDeviceClient>(real, mode == kClientTestThreaded);
    }
    ~ClientTestRig()
    {
        // Deletes the device in direct mode only. With a client the device goes away together with
        // it, and deleting it here too would free it twice.
        if (!client)
            KORVA_DELETE(real, kMemGfxDevice);
    }
    // Scripts talk to the device through this reference, so the same code runs in the three modes.
    GfxDevice& Device() { return client ? static_cast<GfxDevice&>(*client) : *real; }
    ClientTestDevice* real;
    std::unique_ptr<GfxDeviceClient> client; // destroys the real device
};

// A batch of two items as a caller hands it over: one temporary-job block holding the items, then their ranges and
// per-item data, which the device frees after the draw (the record itself is the caller's and goes at once).
DrawBatch MakeClientTestBatch()
{
    // Items, ranges and item data share one allocation. Freeing the block's start therefore frees
    // the three arrays together.
    struct Block
    {
        DrawBatchEntry items[2];
        DrawBuffersRange ranges[3];
        uint32_t itemData[2][2];
    };
    auto* block = static_cast<Block*>(KORVA_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(Block), alignof(Block)));
    *block = Block{};
    // The two items use 2 and 1 ranges, which together make the three ranges in the block. They
    // appear in the expected log line as "2/2" and "4/1".
    block->items[0] = {nullptr, kDrawBatchNextMesh, 2, 0, {0, 0, 0}};
    block->items[1] = {nullptr, kDrawBatchInvertCulling, 1, 0, {0, 0, 0}};
    // The rest of the block is zero, so 36 indices and the item value 77 are easy to recognise in
    // the log line.
    block->ranges[0].indexCount = 36;
    block->itemData[0][0] = 77;
    DrawBatch batch{};
    batch.itemCount = 2;
    batch.items = block->items;
    batch.ranges = block->ranges;
    batch.itemData = reinterpret_cast<const uint8_t*>(block->itemData);
    // The bits combine to 0x4000000 + 0x500 = 0x4000500, the second mask in the expected log line.
    batch.itemDataBindMask = (1u << 26) | (5u << 8); // fragment stage, buffer index 5
    // The bytes of one item: two 32-bit words. Both items together fill the 16 bytes of itemData.
    batch.itemDataSize = 8;
    batch.minBufferTailSize = 48;
    return batch;
}

// One script of device calls covering the recorded operations; ends with FinishRendering so that every
// recorded command has run when it returns.
void RunClientTestScript(GfxDevice& device, std::vector<uint8_t>& referencedPixels)
{
    // The pixels come from the caller because one upload below passes them by reference. They must
    // stay in place until the final FinishRendering, and can then be used again for the next mode.
    GfxBlendState blend;
    blend.alphaToMask = 1;
    device.SetBlendState(device.CreateBlendState(blend));
    device.SetDepthState(device.CreateDepthState(GfxDepthState{}));
    device.SetStencilState(device.CreateStencilState(GfxStencilState{}), 3);
    device.SetRasterState(device.CreateRasterState(GfxRasterState{}));
    device.SetSRGBWrite(true);
    device.SetWireframe(true);
    device.SetGlobalInvertCulling(true);
    device.SetForceCullMode(1);
    device.SetObjectInvertCulling(true);
    Matrix4x4f matrix;
    matrix.SetIdentity();
    device.SetWorldMatrix(matrix);
    device.SetViewMatrix(matrix);
    device.SetProjectionMatrix(matrix);
    // Two stages, their values from the global sheet (vertex) and the material's (fragment).
    GpuProgramParameters vertexParameters, fragmentParameters;
    vertexParameters.AddVectorParam("_ClientTestOffset", 0, 0, 0, 4, -1, -1, nullptr);
    vertexParameters.ComputeValuesBufferSize();
    fragmentParameters.AddVectorParam("_ClientTestTint", 0, 0, 0, 4, -1, -1, nullptr);
    fragmentParameters.AddTextureParam("_ClientTestTex", 0, 0, false, 2, nullptr);
    fragmentParameters.ComputeValuesBufferSize();
    // The programs and parameter records live on this stack frame while recorded commands may
    // point to them. The FinishRendering at the end makes the worker finish before they go out of
    // scope.
    GpuProgram vertexProgram, fragmentProgram;
    vertexProgram.m_ProgramKind = kShaderVertex;
    fragmentProgram.m_ProgramKind = kShaderFragment;
    // Indexed by stage: vertex is 1 and fragment is 2, so entry 0 is null. Stages that are not
    // listed are null as well and count as unbound.
    GpuProgram* programs[kShaderTypeCount] = {nullptr, &vertexProgram, &fragmentProgram};
    const void* parameters[kShaderTypeCount] = {nullptr, &vertexParameters, &fragmentParameters};
    ShaderPropertySheet material, global;
    // In the expected log line these floats appear as raw bits: 1, 2, 3, 4 as 3f800000 40000000
    // 40400000 40800000, and 0.5, 0.25, 0.125, 1 as 3f000000 3e800000 3e000000 3f800000.
    const float offset[4] = {1, 2, 3, 4}, tint[4] = {0.5f, 0.25f, 0.125f, 1};
    global.SetVector(InternPropertyName("_ClientTestOffset"), offset);
    material.SetVector(InternPropertyName("_ClientTestTint"), tint);
    material.SetTextureWithID(InternPropertyName("_ClientTestTex"), 31, 2);
    // A back end takes values that are already prepared. Where the cast fails, the device gets the
    // sheets instead and prepares the values on its own. Both branches must end in the same
    // SetShadersThreadable line.
    if (auto* threadable = dynamic_cast<GfxThreadableDevice*>(&device))
    {
        // As the pass code binds on a back end: the values prepared by the caller.
        PrepareValuesContext context;
        context.localSheet = &material;
        context.globalSheet = &global;
        context.builtins = &device.GetBuiltinParamValues();
        // Declared outside the loop because valuePointers refers to this memory until the call
        // below has been made.
        dynamic_array<uint8_t> values[kShaderTypeCount];
        const uint8_t* valuePointers[kShaderTypeCount] = {};
        for (int stage : {kShaderVertex, kShaderFragment})
        {
            static_cast<const GpuProgramParameters*>(parameters[stage])->PrepareValuesForBinding(context, values[stage]);
            valuePointers[stage] = values[stage].data();
        }
        threadable->SetShadersThreadable(programs, parameters, valuePointers);
    }
    else
    {
        device.SetShadersMainThread(programs, parameters, &material, &global);
        // Asked right after the call, before the stream has been finished, so the answer cannot
        // depend on the worker having caught up.
        EXPECT_TRUE(device.IsShaderActive(kShaderFragment));
        EXPECT_FALSE(device.IsShaderActive(kShaderGeometry));
    }
    device.SetViewport(RectInt{1, 2, 300, 200});
    device.SetScissorRect(RectInt{3, 4, 50, 60});
    device.DisableScissor();

    // These surfaces belong to the script and not to the device. The worker may look at them until
    // FinishRendering returns, so they stay in this scope until then.
    RenderSurfaceBase color = {};
    color.textureID = TextureID{7};
    color.width = color.height = 64;
    color.isColor = 1;
    RenderSurfaceBase depth = {};
    depth.textureID = TextureID{8};
    depth.width = depth.height = 64;
    RenderTargetSetup setup = {};
    setup.color[0] = &color;
    setup.depth = &depth;
    setup.colorCount = 1;
    device.SetRenderTargets(setup);
    GfxTextureBinding textures[2] = {};
    textures[0].texture = TextureID{21};
    textures[1].texture = TextureID{22};
    device.SetTextures(kShaderVertex, 2, textures);
    SamplerBinding sampler = {0, 3};
    device.SetSamplers(kShaderVertex, 1, &sampler);
    device.SetTextureParams(TextureID{21}, 2, 1, 0, 0, 0, 4, 0.5f, 0);
    device.Clear(1, ColorRGBAf{0.25f, 0.5f, 0.75f, 1.0f}, 1.0f, 0);

    GfxBufferDesc desc;
    desc.size = 256;
    desc.target = 1;
    GfxBuffer* buffer = device.CreateBuffer(desc);
    std::vector<uint8_t> contents(256, 9);
    // The final 0 asks for a copy of the contents. A value of 1 would pass them by reference, as
    // the release test does on purpose.
    device.InitializeBuffer(buffer, contents.data(), 0);
    // The pointer is memory for the caller to fill, 64 bytes meant for offset 16 of the buffer. It
    // must not be used after EndBufferWrite, which says how many bytes were written.
    auto* write = static_cast<uint8_t*>(device.BeginBufferWrite(buffer, 16, 64));
    std::memset(write, 5, 64);
    device.EndBufferWrite(buffer, 64);
    uint32_t stride = 16;
    DrawBuffersRange range = {4, 0, 6, 0, 0, 4, 1};
    device.DrawBuffers(nullptr, 2, &buffer, &stride, 1, &range, 1, nullptr);
    // Deleting right after the draw relies on commands running in the order they were made: the
    // draw still finds the buffer, even when the worker is far behind.
    device.DeleteBuffer(buffer);
    device.DrawBatch(MakeClientTestBatch());

    std::vector<uint8_t> pixels(16 * 16 * 4, 1);
    device.UploadTexture2D(TextureID{11}, 2, pixels.data(), static_cast<int>(pixels.size()), 16, 16, 4, 1, 0, 0);
    // Here the next-to-last argument is 1, so the pixels are read where they are. The upload above
    // passes 0, and its pixels are copied.
    device.UploadTexture2D(TextureID{12}, 2, referencedPixels.data(), static_cast<int>(referencedPixels.size()), 16, 16, 4, 1, 1,
                           0);
    // 5 MiB is 5242880 bytes, exactly 1024 * 1280 * 4, so the size agrees with the dimensions
    // passed along with it.
    std::vector<uint8_t> large(5u << 20, 3); // above half the ring: streamed
    device.UploadTexture2D(TextureID{13}, 2, large.data(), static_cast<int>(large.size()), 1024, 1280, 4, 1, 0, 0);
    device.DeleteTexture(TextureID{11});

    device.InvalidateState();
    const uint8_t constants[32] = {6};
    device.UpdateConstantBuffer(3, sizeof(constants), constants);
    device.UpdateConstantBuffer(4, 0, nullptr); // recorded without a data block
    const int oldIDs[2] = {1, 2}, newIDs[2] = {3, 4};
    device.BindConstantBuffers(oldIDs, newIDs, 2, 1);
    device.DrawNullGeometry(4, 3, 2);
    device.DrawIndexedNullGeometry(4, nullptr, 6, 1, 2);

    // Render surfaces made, drawn into through a render pass of two subpasses, resolved and freed by the device.
    RenderSurfaceBase* first = device.CreateRenderColorSurface(TextureID{41}, 32, 32, 1, 1, 2, 4, 0);
    RenderSurfaceBase* second = device.CreateRenderColorSurface(TextureID{42}, 32, 32, 1, 1, 2, 4, 0);
    RenderSurfaceBase* passDepth = device.CreateRenderDepthSurface(TextureID{43}, 32, 32, 1, 1, 2, 2, 0);
    // Attachment 0 is cleared and drawn in the first subpass. The second subpass reads it as its
    // input and draws into attachment 1, so the order of this array gives the indices below their
    // meaning.
    RenderPassAttachment attachments[3] = {{first, kSurfaceClear, kSurfaceStore, {0.5f, 0, 0, 1}, 0},
                                           {second, kSurfaceDontCareLoad, kSurfaceStore, {}, 0},
                                           {passDepth, kSurfaceClear, kSurfaceStore, {1, 0, 0, 0}, 0}};
    const int32_t firstColors[1] = {0}, secondColors[1] = {1}, secondInputs[1] = {0};
    RenderPassSubPass subPasses[2] = {{nullptr, 0, firstColors, 1, 0}, {secondInputs, 1, secondColors, 1, 0}};
    device.BeginRenderPass(RenderPassSetup{attachments, 3, subPasses, 2, 2});
    device.DrawNullGeometry(4, 6, 1);
    device.NextSubPass();
    device.DrawNullGeometry(4, 3, 1);
    device.EndRenderPass();
    // The alias is a second surface for the memory of an existing one, under its own texture id.
    // It is destroyed after the surface it was made from.
    RenderSurfaceBase* alias = device.AliasRenderSurface(TextureID{44}, second);
    // The size is known as soon as the call returns, so the caller does not have to wait for the
    // worker before using the surface.
    EXPECT_EQ(alias->width, 32);
    device.ResolveColorSurface(first, alias);
    device.DiscardContents(second);
    device.DestroyRenderSurface(first);
    device.DestroyRenderSurface(second);
    device.DestroyRenderSurface(passDepth);
    device.DestroyRenderSurface(alias);

    // Texture uploads of every shape, copies, mips and names.
    std::vector<uint8_t> face(8 * 8 * 4 * 6, 4);
    device.UploadTextureCube(TextureID{14}, face.data(), static_cast<int>(face.size()), 8 * 8 * 4, 8, 4, 1, 0);
    device.UploadTexture3D(TextureID{15}, face.data(), static_cast<int>(face.size()), 8, 8, 6, 4, 1, 0);
    device.UploadTextureSubData2D(TextureID{12}, pixels.data(), 64, 0, 2, 2, 4, 4, 4, 0);
    // Changes the very last byte before the array upload, so its log line ends in "last 8" only if
    // all 6 * 256 = 1536 bytes came through.
    face.back() = 8;
    device.UploadTexture2DArray(TextureID{16}, face.data(), 8 * 8 * 4, 8, 8, 6, 4, 1, 0);
    device.GenerateMips(TextureID{16});
    device.CopyTextureRegion(TextureID{12}, 0, 0, 1, 3, 0, 5, 5, TextureID{16}, 1, 0, 1, 0, 7);
    device.SetTextureName(TextureID{16}, "array");

    // GPU skinning from the caller's temporary pose and stream arrays, gone before the worker runs the job.
    GfxBuffer* pose = device.CreateAndInitGPUSkinPoseBuffer();
    {
        std::vector<Matrix4x4f> bones(3);
        for (Matrix4x4f& bone : bones)
            bone.SetIdentity();
        // The last float of the last bone. The log prints it as the end of the pose, which shows
        // that the three matrices were taken before this block ended.
        bones[2].m_Data[15] = 5;
        const GfxSkinPoseData poseData{bones[0].m_Data, 3};
        device.UpdateSkinPoseBuffer(pose, &poseData);
        // One buffer stands in for both streams and for the other buffer arguments, because the
        // logging device prints counts and strides and does not read the buffers.
        GfxBuffer* streams[2] = {pose, pose};
        const uint32_t skinStrides[2] = {12, 8};
        GfxSkinOnGPUData skin = {streams, skinStrides, 2, pose, pose, 30, 2, nullptr, 1, true};
        device.SkinOnGPU(&skin);
    }
    device.DeleteGPUSkinPoseBuffer(pose);

    // A grab, and a screenshot into the caller's memory that the worker fills while the caller waits.
    device.GrabIntoRenderTexture(nullptr, nullptr, 0, 0, 8, 4);
    // Filled with 0xEE beforehand, so the 16 zero bytes expected below can come only from the
    // capture having written them.
    std::vector<uint8_t> shot(2 * 2 * 4, 0xEE);
    EXPECT_TRUE(device.CaptureScreenshot(0, 0, 2, 2, shot.data()));
    EXPECT_EQ(shot, std::vector<uint8_t>(2 * 2 * 4, 0));

    // A program made by the back end (on the worker when threaded), compute behind the client's handles.
    dynamic_array<uint8_t> source(kMemTest);
    source.resize_initialized(40, 1);
    GpuProgramCreateInfo createInfo;
    // The program is used on the next line, so the call must have its result when it returns,
    // whichever thread did the work.
    GpuProgram* created = device.CreateGpuProgram(kShaderFragment, source, createInfo);
    EXPECT_TRUE(created != nullptr && created->m_ProgramKind == kShaderFragment);
    device.DestroyGpuProgram(created);
    // The first byte, 9, becomes the back end's program, so the dispatch below is logged as
    // "DispatchComputeProgram(9, 4, 2, 1)". That shows that the client's handle led to the right
    // program.
    const uint8_t kernelCode[3] = {9, 8, 7};
    ComputeProgram* kernel = device.CreateComputeProgram(kernelCode, sizeof(kernelCode));
    device.DispatchComputeProgram(kernel, 4, 2, 1);
    const uint32_t computeWords[4] = {5, 6, 7, 8};
    device.SetComputeBufferData(ComputeBufferID{17}, computeWords, sizeof(computeWords), 0);
    uint32_t readBack[2] = {};
    device.GetComputeBufferData(ComputeBufferID{3}, readBack, sizeof(readBack), 4);
    // Checks the second word, bytes 4 to 7 of the output, so a read-back that filled only part of
    // the 8 bytes fails.
    EXPECT_EQ(readBack[1], 0x03030303u);
    device.DestroyComputeProgram(kernel);
    EXPECT_EQ(kernel, nullptr);

    // Stereo: the eye's matrices, its view-projection (answered by the client's own block, recomputed on the real
    // device), rectangles and the saved constants.
    Matrix4x4f eyeView;
    eyeView.SetIdentity();
    eyeView.m_Data[12] = 3;
    device.SetStereoMatrix(kStereoscopicEyeRight, kStereoMatrixView, eyeView);
    device.SetStereoMatrix(kStereoscopicEyeRight, kStereoMatrixProjection, matrix);
    Matrix4x4f viewProjection;
    device.GetStereoViewProjectionMatrix(kStereoscopicEyeRight, viewProjection);
    // View and projection are identity except for the 3 in the view's element 12, so their product
    // carries that 3 unchanged.
    EXPECT_FLOAT_EQ(viewProjection.m_Data[12], 3.0f);
    device.SetStereoViewport(kStereoscopicEyeLeft, RectInt{0, 0, 150, 200});
    const RectInt scissors[2] = {{1, 0, 10, 10}, {2, 0, 10, 10}};
    device.SetStereoScissorRects(scissors);
    device.SaveStereoConstants();
    device.RestoreStereoConstants();

    // A GPU fence from the pool, inserted and waited on; an upload manager step and a synchronous upload.
    CreateGPUFencePool();
    GPUFence* gpuFence = AcquireGPUFence();
    device.InsertGPUFence(gpuFence, 1);
    device.WaitOnGPUFence(gpuFence, 2);
    device.AsyncResourceUpload(2, 4);
    AsyncUploadRequest uploadRequest;
    uploadRequest.offset = 77;
    // The request lives on this stack frame and is passed by address. This works because the call
    // returns only after the upload has run.
    device.SyncAsyncResourceUpload(4, &uploadRequest, 1);

    device.BeginFrame();
    device.EndFrame();
    device.PresentFrame();
    // Waits here for a fence inserted just before, so the worker has presented the first frame
    // before the second begins. Without a worker the fence is 0 and there is nothing to wait for.
    device.WaitOnCPUFence(device.InsertCPUFence());
    device.BeginFrame();
    device.EndFrame();
    device.PresentFrame();
    device.FinishRendering();
    // Only the pool's reference is left: the worker dropped the ones the client's commands carried.
    EXPECT_EQ(gpuFence->refCount.load(), 1);
    DestroyGPUFencePool();
}
} // namespace

TEST(GfxDeviceClient, EveryModeMakesTheSameBackEndCallsAndTheWorkerMakesThemOffTheMainThread)
{
    // Declared outside the rigs, so it outlives the devices that read it by reference.
    std::vector<uint8_t> referenced(16 * 16 * 4, 2);
    std::vector<std::string> expected;
    std::vector<std::string> expectedForwarded;
    {
        // The direct run comes first and sets the standard that the two client modes are compared
        // with.
        ClientTestRig rig(kClientTestDirect);
        RunClientTestScript(rig.Device(), referenced);
        expected = rig.real->Texts(false);
        expectedForwarded = rig.real->Texts(true);
    }
    // Pins the length of the log. A call lost in all three modes alike would not show when the
    // modes are compared with each other, but it changes this number.
    EXPECT_EQ(expected.size(), 92u);
    // The batch record reaches the device whole, its arrays intact (freed there: a leak or a double free fails).
    EXPECT_NE(
        std::find(expected.begin(), expected.end(), "DrawBatch(2: 2/2 4/1, 36 indices, masks 0 4000500, data 8: 77, tail 48)"),
        expected.end());
    // The prepared values: the vertex offset, the fragment tint, then the texture count and the binding of 31.
    EXPECT_NE(std::find(expected.begin(), expected.end(),
                        "SetShadersThreadable( 1: 00010000 3f800000 40000000 40400000 40800000 0000ffff 00000000 "
                        "ffffffff 2: 00010000 3f000000 3e800000 3e000000 3f800000 0000ffff 00000001 00000000)"),
              expected.end());
    ASSERT_EQ(expectedForwarded,
              (std::vector<std::string>{"CreateBuffer(256, 1)", "CreateGPUSkinPoseBuffer", "InitGPUSkinPoseBuffer"}));
    for (ClientTestMode mode : {kClientTestNonThreaded, kClientTestThreaded})
    {
        SCOPED_TRACE(mode == kClientTestThreaded ? "threaded" : "non-threaded");
        // A new rig gives an empty log for each mode, so the lists can be compared whole and a
        // call made twice fails as well.
        ClientTestRig rig(mode);
        RunClientTestScript(rig.Device(), referenced);
        // Forwarded calls run when made, so they may overtake recorded ones still in the stream.
        EXPECT_EQ(rig.real->Texts(false), expected);
        EXPECT_EQ(rig.real->Texts(true), expectedForwarded);
        for (const ClientTestDevice::Line& line : rig.real->Lines())
            EXPECT_EQ(line.mainThread, mode == kClientTestNonThreaded || ClientTestDevice::IsForwardedCall(line.text))
                << line.text;
    }
}

// Pixels uploaded by reference belong to shared texture data whose owner hands its reference to the device right
// after the upload: behind a client the reference is dropped only after the upload ran (it used to be dropped at
// once, freeing the pixels before the queued upload read them).
TEST(GfxDeviceClient, SharedTextureDataOutlivesTheUploadThatReadsItByReference)
{
    struct ClientTestTextureData : GfxRefCountedData
    {
        std::vector<uint8_t> pixels = std::vector<uint8_t>(16 * 16 * 4, 7);
    };
    for (ClientTestMode mode : {kClientTestNonThreaded, kClientTestThreaded})
    {
        SCOPED_TRACE(mode == kClientTestThreaded ? "threaded" : "non-threaded");
        ClientTestRig rig(mode);
        // The test hands over the one reference it starts with. ReleaseSharedTextureData gives it
        // away, so neither the object nor its pixels may be touched here afterwards.
        auto* data = new ClientTestTextureData();
        rig.Device().UploadTexture2D(TextureID{21}, 2, data->pixels.data(), static_cast<int>(data->pixels.size()), 16, 16, 4, 1,
                                     1, 0);
        rig.Device().ReleaseSharedTextureData(data);
        rig.Device().FinishRendering();
        const std::vector<std::string> lines = rig.real->Texts();
        // Searches by prefix, because the line goes on with the size of the upload.
        const auto upload = std::find_if(lines.begin(), lines.end(),
                                         [](const std::string& line) { return line.rfind("UploadTexture2D(21", 0) == 0; });
        const auto release = std::find(lines.begin(), lines.end(), "ReleaseSharedTextureData");
        ASSERT_NE(upload, lines.end());
        ASSERT_NE(release, lines.end()) << "the worker drops the reference";
        // The log is in the order of execution on the real device, so a smaller index means the
        // pixels were read before their owner was let go.
        EXPECT_LT(upload - lines.begin(), release - lines.begin());
    }
}

namespace
{
// Holds the worker inside a plug-in callback until the test lets it go.
Semaphore s_ClientTestWorkerGate;
void ClientTestHoldWorker(void*)
{
    s_ClientTestWorkerGate.WaitForSignal();
}
} // namespace

// An object whose memory a queued command reads by reference (a mesh's vertices, a texture's pixels, a command
// argument) is handed to the device right after that command: behind a threaded client its last reference is dropped
// by the worker after the command ran, also when the release comes while a display list is recorded. The worker is
// held so that the queued command has certainly not run when the release is made (mesh data and command arguments
// used to be dropped at once, texture data at once while recording: the queued read then found freed memory).
TEST(GfxDeviceClient, ReleasedDataOutlivesTheQueuedCommandsThatReadItByReference)
{
    struct ClientTestSharedBytes : GfxRefCountedData
    {
        std::vector<uint8_t> bytes = std::vector<uint8_t>(64, 7);
    };
    struct ReleaseCase
    {
        // A pointer to a virtual member, so the call reaches the client's override and one loop
        // can cover the three kinds of release.
        void (GfxDevice::*release)(GfxRefCountedData*);
        const char* line;
        // While recording, commands go into a display list and not straight to the worker, which
        // is a separate path the release has to follow in the right order.
        bool whileRecording;
    };
    const ReleaseCase cases[] = {
        {&GfxDevice::ReleaseSharedMeshData, "ReleaseSharedMeshData", false},
        {&GfxDevice::ReleaseSharedMeshData, "ReleaseSharedMeshData", true},
        {&GfxDevice::ReleaseSharedTextureData, "ReleaseSharedTextureData", true},
        {&GfxDevice::ReleaseAsyncCommandArg, "ReleaseAsyncCommandArg", false},
        {&GfxDevice::ReleaseAsyncCommandArg, "ReleaseAsyncCommandArg", true},
    };
    for (const ReleaseCase& releaseCase : cases)
        for (ClientTestMode mode : {kClientTestNonThreaded, kClientTestThreaded})
        {
            SCOPED_TRACE(std::string(releaseCase.line) + (releaseCase.whileRecording ? " while recording" : "") +
                         (mode == kClientTestThreaded ? ", threaded" : ", non-threaded"));
            ClientTestRig rig(mode);
            GfxBufferDesc desc;
            desc.size = 64;
            desc.target = 1;
            GfxBuffer* buffer = rig.Device().CreateBuffer(desc);
            // Threaded only. Without a worker the callback would run at once on this thread, which
            // would then wait for a signal it sends further down.
            if (mode == kClientTestThreaded)
                rig.Device().IssuePluginCallback(&ClientTestHoldWorker, nullptr);
            auto* data = new ClientTestSharedBytes();
            rig.Device().InitializeBuffer(buffer, data->bytes.data(), 1); // by reference
            // Recording starts after InitializeBuffer, so the read is in the normal stream while
            // the release falls inside the recording.
            if (releaseCase.whileRecording)
                rig.client->BeginRecording();
            (rig.Device().*releaseCase.release)(data);
            if (releaseCase.whileRecording)
            {
                ThreadedDisplayList* list = nullptr;
                // A list that is handed out carries a reference for the caller, which must be
                // released. When the result is false there is no list to release.
                if (rig.client->EndRecording(&list, ShaderPropertySheet()))
                    list->Release();
            }
            // The release has been made by now, so opening the gate here fixes the order: release
            // requested first, queued read run afterwards.
            if (mode == kClientTestThreaded)
                s_ClientTestWorkerGate.Signal();
            rig.Device().FinishRendering();
            const std::vector<std::string> lines = rig.real->Texts();
            const auto read = std::find(lines.begin(), lines.end(), "InitializeBuffer(1)");
            const auto release = std::find(lines.begin(), lines.end(), releaseCase.line);
            ASSERT_NE(read, lines.end());
            ASSERT_NE(release, lines.end());
            EXPECT_LT(read - lines.begin(), release - lines.begin());
            // The null buffer keeps its contents in m_Data. Finding the 64 sevens there shows that
            // the bytes were still intact when the command read them, beyond the mere order of the
            // log lines.
            EXPECT_EQ(static_cast<GfxBufferNull*>(buffer)->m_Data, std::vector<uint8_t>(64, 7));
            rig.Device().DeleteBuffer(buffer);
        }
}

TEST(GfxDeviceClient, DestroyingAComputeProgramClearsTheCallersHandle)
{
    ClientTestRig rig(kClientTestThreaded);
    ComputeProgram* none = nullptr;
    // A null handle is accepted and records no command: the expected list below holds one destroy
    // line, the one for the real program.
    rig.Device().DestroyComputeProgram(none); // nothing at all
    const uint8_t code[1] = {6};
    ComputeProgram* kernel = rig.Device().CreateComputeProgram(code, sizeof(code));
    ASSERT_NE(kernel, nullptr);
    rig.Device().DestroyComputeProgram(kernel);
    // Checked before FinishRendering, so the handle is cleared by the call itself and not when the
    // worker gets to the command.
    EXPECT_EQ(kernel, nullptr);
    rig.Device().FinishRendering();
    EXPECT_EQ(rig.real->Texts(),
              (std::vector<std::string>{"CreateComputeProgram(1 bytes)", "DestroyComputeProgram(6)", "FinishRendering"}));
}

// Threaded, a program is made on the worker, unless the main thread owns the device: then it is made at once.
TEST(GfxDeviceClient, ProgramsAreMadeByTheThreadThatOwnsTheDevice)
{
    ClientTestRig rig(kClientTestThreaded);
    dynamic_array<uint8_t> source(kMemTest);
    source.resize_initialized(4, 1);
    GpuProgramCreateInfo info;
    GpuProgram* onWorker = rig.Device().CreateGpuProgram(kShaderVertex, source, info);
    // From here until ReleaseThreadOwnership the real device belongs to the main thread, and the
    // calls in between run on it directly.
    rig.Device().AcquireThreadOwnership();
    GpuProgram* onMain = rig.Device().CreateGpuProgram(kShaderFragment, source, info);
    rig.Device().DestroyGpuProgram(onMain);
    rig.Device().ReleaseThreadOwnership();
    // Ownership has gone back, so this destruction is sent to the worker although the calls just
    // before it ran on the main thread.
    rig.Device().DestroyGpuProgram(onWorker);
    rig.Device().FinishRendering();
    const std::vector<ClientTestDevice::Line> lines = rig.real->Lines();
    ASSERT_EQ(lines.size(), 5u);
    // Text and thread for each line. The program kinds tell the two programs apart: 1 is the
    // vertex program made on the worker, 2 the fragment program made on the main thread.
    const std::pair<const char*, bool> expected[] = {{"CreateGpuProgram(1, 4 bytes)", false},
                                                     {"CreateGpuProgram(2, 4 bytes)", true},
                                                     {"DestroyGpuProgram(2)", true},
                                                     {"DestroyGpuProgram(1)", false},
                                                     {"FinishRendering", false}};
    for (size_t i = 0; i < lines.size(); ++i)
    {
        EXPECT_EQ(lines[i].text, expected[i].first);
        EXPECT_EQ(lines[i].mainThread, expected[i].second) << lines[i].text;
    }
}

namespace
{
// What the plug-in callbacks saw: the event, the data and whether they ran on the main thread.
struct ClientTestPluginCall
{
    int eventID;
    void* data;
    bool mainThread;
};
// Guards the list below, which the callbacks fill from the worker when the client is threaded.
std::mutex s_ClientTestPluginMutex;
std::vector<ClientTestPluginCall> s_ClientTestPluginCalls;

void ClientTestPluginEvent(int eventID)
{
    std::lock_guard<std::mutex> lock(s_ClientTestPluginMutex);
    s_ClientTestPluginCalls.push_back({eventID, nullptr, Thread::CurrentThreadIsMainThread()});
}

void ClientTestPluginEventAndData(int eventID, void* data)
{
    std::lock_guard<std::mutex> lock(s_ClientTestPluginMutex);
    s_ClientTestPluginCalls.push_back({eventID, data, Thread::CurrentThreadIsMainThread()});
}
} // namespace

TEST(GfxDeviceClient, PluginEventsRunInOrderOnTheThreadThatOwnsTheDevice)
{
    // The list is shared by several tests, so each one empties it first and does not count calls
    // left by another.
    s_ClientTestPluginCalls.clear();
    int payload = 0;
    {
        ClientTestRig rig(kClientTestThreaded);
        rig.Device().IssuePluginEvent(&ClientTestPluginEvent, 7);
        rig.Device().IssuePluginEventAndData(&ClientTestPluginEventAndData, 8, &payload);
        rig.Device().FinishRendering();
    }
    ASSERT_EQ(s_ClientTestPluginCalls.size(), 2u);
    EXPECT_EQ(s_ClientTestPluginCalls[0].eventID, 7);
    EXPECT_EQ(s_ClientTestPluginCalls[1].eventID, 8);
    // The data pointer is passed through as it is: the callback gets the caller's address and not
    // a copy of what it points to.
    EXPECT_EQ(s_ClientTestPluginCalls[1].data, &payload);
    EXPECT_FALSE(s_ClientTestPluginCalls[0].mainThread);
    EXPECT_FALSE(s_ClientTestPluginCalls[1].mainThread);
    s_ClientTestPluginCalls.clear();
}

// Does nothing: the logging device records the texture update without calling the function, so all
// that is needed is an address to pass.
void ClientTestPluginTextureUpdate(int, void*) {}

void ClientTestPluginBlit(uint32_t command, void* params)
{
    std::lock_guard<std::mutex> lock(s_ClientTestPluginMutex);
    const auto* record = static_cast<const GfxPluginCustomBlitParams*>(params);
    s_ClientTestPluginCalls.push_back(
        {static_cast<int>(command + record->firstParameter), nullptr, Thread::CurrentThreadIsMainThread()});
}

// A plug-in blit reaches the plug-in with its record where the real device is: on the worker when threaded.
TEST(GfxDeviceClient, PluginBlitsRunWithTheirRecordWhereTheRealDeviceIs)
{
    for (const ClientTestMode mode : {kClientTestNonThreaded, kClientTestThreaded})
    {
        SCOPED_TRACE(mode == kClientTestThreaded ? "threaded" : "not threaded");
        s_ClientTestPluginCalls.clear();
        {
            ClientTestRig rig(mode);
            GfxPluginCustomBlitParams params;
            params.command = 30;
            params.firstParameter = 4;
            rig.Device().IssuePluginCustomBlit(&ClientTestPluginBlit, params);
            rig.Device().FinishRendering();
        }
        ASSERT_EQ(s_ClientTestPluginCalls.size(), 1u);
        EXPECT_EQ(s_ClientTestPluginCalls[0].eventID, 34);
        EXPECT_EQ(s_ClientTestPluginCalls[0].mainThread, mode != kClientTestThreaded);
    }
    s_ClientTestPluginCalls.clear();
}

// A threaded client sends the plug-ins' render events and texture fills to the worker, which brackets each render
// event on the real device; without a worker they run at once on the calling thread.
TEST(GfxDeviceClient, PluginRenderEventsAndTextureFillsRunWhereTheRealDeviceIs)
{
    int plugin = 0;
    // The address of the local variable serves as the plug-in's identity, and the same address is
    // used to remove it at the end.
    AddNativePlugin({&plugin, nullptr, &ClientTestPluginEvent});
    for (const ClientTestMode mode : {kClientTestNonThreaded, kClientTestThreaded})
    {
        SCOPED_TRACE(mode == kClientTestThreaded ? "threaded" : "not threaded");
        s_ClientTestPluginCalls.clear();
        const bool onWorker = mode == kClientTestThreaded;
        {
            ClientTestRig rig(mode);
            // Makes both devices globally known while the events run. They are reset before the
            // rig is destroyed, so the globals do not point to freed devices.
            SetGfxDevice(&rig.Device());
            SetRealGfxDevice(rig.real);
            rig.Device().IssueRenderEventToPlugins(9);
            rig.Device().IssuePluginTextureUpdate(&ClientTestPluginTextureUpdate, TextureID{41}, 6);
            rig.Device().FinishRendering();
            const std::vector<ClientTestDevice::Line> lines = rig.real->Lines();
            // The event itself leaves no line in the device's log. It shows as the two
            // InvalidateState calls around it, followed by the texture update and the finish.
            ASSERT_EQ(lines.size(), 4u);
            const char* const expected[] = {"InvalidateState", "InvalidateState", "IssuePluginTextureUpdate(41, 6)",
                                            "FinishRendering"};
            for (size_t i = 0; i < lines.size(); ++i)
            {
                EXPECT_EQ(lines[i].text, expected[i]);
                EXPECT_EQ(lines[i].mainThread, !onWorker) << i;
            }
            SetGfxDevice(nullptr);
            SetRealGfxDevice(nullptr);
        }
        ASSERT_EQ(s_ClientTestPluginCalls.size(), 1u);
        EXPECT_EQ(s_ClientTestPluginCalls[0].eventID, 9);
        EXPECT_EQ(s_ClientTestPluginCalls[0].mainThread, !onWorker);
    }
    RemoveNativePlugin(&plugin);
    s_ClientTestPluginCalls.clear();
}

TEST(GfxDeviceClient, EqualStateDescriptionsShareOneProxyAndOneCommand)
{
    ClientTestRig rig(kClientTestThreaded);
    GfxBlendState blend;
    DeviceBlendState* first = rig.Device().CreateBlendState(blend);
    // Equal settings give back the same pointer at once, so callers may compare state objects by
    // address.
    EXPECT_EQ(rig.Device().CreateBlendState(blend), first);
    blend.alphaToMask = 1;
    EXPECT_NE(rig.Device().CreateBlendState(blend), first);
    rig.Device().FinishRendering();
    // Three creation calls were made but two descriptions differ, so the real device must see two
    // creations. A comparison that is true adds one to the count.
    int creates = 0;
    for (const std::string& text : rig.real->Texts())
        creates += text == "CreateBlendState";
    EXPECT_EQ(creates, 2);
}

TEST(GfxDeviceClient, AnEmptyBufferWriteRecordsNothingAndFreesTheStaging)
{
    ClientTestRig rig(kClientTestThreaded);
    GfxBufferDesc desc;
    desc.size = 64;
    GfxBuffer* buffer = rig.Device().CreateBuffer(desc);
    // A size of 0 stands for everything from the offset to the end, here 64 bytes, and so still
    // yields memory to write into.
    ASSERT_NE(rig.Device().BeginBufferWrite(buffer, 0, 0), nullptr); // the whole buffer
    // Zero bytes written means there is nothing to send, so neither a begin nor an end of a write
    // may show up in the log below.
    rig.Device().EndBufferWrite(buffer, 0);
    rig.Device().DeleteBuffer(buffer);
    rig.Device().FinishRendering();
    EXPECT_EQ(rig.real->Texts(), (std::vector<std::string>{"CreateBuffer(64, 0)", "DeleteBuffer(64)", "FinishRendering"}));
}

TEST(GfxDeviceClient, BufferWritesOutsideTheBufferAreRefusedByTheWorker)
{
    struct Case
    {
        // All cases use a 64-byte buffer. 48 + 16 = 64 just fits and 60 + 8 = 68 does not.
        // SIZE_MAX - 7 + 16 wraps round to 8, which looks valid, so the check cannot rely on the
        // plain sum.
        size_t offset, size, written;
        std::vector<std::string> calls; // besides creation, deletion and the final FinishRendering
    };
    const Case cases[] = {
        {48, 16, 16, {"BeginBufferWrite(48, 16)", "EndBufferWrite(16)"}}, // ends exactly at the end
        {60, 8, 8, {}},                                                   // runs past the end
        {SIZE_MAX - 7, 16, 16, {}},                                       // the sum wraps back into range
        {0, 8, 4096, {"BeginBufferWrite(0, 8)", "EndBufferWrite(8)"}},    // more written than was staged
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.offset);
        ClientTestRig rig(kClientTestThreaded);
        GfxBufferDesc desc;
        desc.size = 64;
        GfxBuffer* buffer = rig.Device().CreateBuffer(desc);
        // The client hands out staging memory even for a range that does not fit. The range is
        // judged later, when the worker runs the write.
        auto* staging = static_cast<uint8_t*>(rig.Device().BeginBufferWrite(buffer, c.offset, c.size));
        ASSERT_NE(staging, nullptr);
        // Fills exactly the requested size. In the last case 4096 bytes are claimed but 8 were
        // staged, and the worker's line shows the amount cut down to 8.
        std::memset(staging, 3, c.size);
        // Starts before the write is ended, so it also catches the message the worker logs while
        // the stream is being finished.
        LogCapture log;
        rig.Device().EndBufferWrite(buffer, c.written);
        rig.Device().DeleteBuffer(buffer);
        rig.Device().FinishRendering();
        std::vector<std::string> expected = {"CreateBuffer(64, 0)"};
        expected.insert(expected.end(), c.calls.begin(), c.calls.end());
        expected.insert(expected.end(), {"DeleteBuffer(64)", "FinishRendering"});
        EXPECT_EQ(rig.real->Texts(), expected);
        // The message and the missing calls go together: a refused write is reported, and an
        // accepted one is not.
        EXPECT_EQ(log.Contains("Illegal offset/size in BeginBufferWrite()"), c.calls.empty());
    }
}

TEST(GfxDeviceClient, CPUFencesSkipZeroAndAFenceNeverIssuedIsAnError)
{
    ClientTestRig rig(kClientTestThreaded);
    // The largest 32-bit number. Counting on from it gives 0, which is skipped, so the next fence
    // is 1.
    rig.client->SetLastCPUFenceForTesting(4294967295u);
    // Asking for the next fence does not use it up, which is why the insertion below still gets 1.
    EXPECT_EQ(rig.Device().GetNextCPUFence(), 1u);
    EXPECT_EQ(rig.Device().InsertCPUFence(), 1u);
    rig.Device().WaitOnCPUFence(1); // the worker's first fence is 1 as well
    LogCapture log;
    // Fence 5 was not issued, so the worker would never reach it. The call must report this and
    // return instead of waiting.
    rig.Device().WaitOnCPUFence(5);
    EXPECT_TRUE(log.Contains("CPU fence is invalid or very old!"));

    ClientTestRig direct(kClientTestNonThreaded);
    // Without a worker there is nothing to wait for and 0 comes back, the number that threaded
    // counting leaves out.
    EXPECT_EQ(direct.Device().InsertCPUFence(), 0u);
}

TEST(GfxDeviceClient, TheClientKnowsWhetherAFrameIsOpenAndEndsOnlyAnOpenOne)
{
    for (ClientTestMode mode : {kClientTestNonThreaded, kClientTestThreaded})
    {
        SCOPED_TRACE(mode == kClientTestThreaded ? "threaded" : "non-threaded");
        ClientTestRig rig(mode);
        GfxDevice& device = rig.Device();
        device.EndFrame(); // no frame open: nothing reaches the device
        device.BeginFrame();
        // Answered from the client's own flags, so it holds before the worker has run BeginFrame.
        EXPECT_EQ(device.GetDeviceFlags().insideFrame, 1);
        device.EndFrame();
        EXPECT_EQ(device.GetDeviceFlags().insideFrame, 0);
        // The frame was closed just above, so this second end is dropped as well: of three
        // EndFrame calls, one reaches the device.
        device.EndFrame();
        device.PresentFrame();
        device.BeginFrame();
        // Finishing does not close the open frame: there is no second EndFrame in the expected
        // list.
        device.FinishRendering();
        EXPECT_EQ(rig.real->Texts(),
                  (std::vector<std::string>{"BeginFrame", "EndFrame", "PresentFrame", "BeginFrame", "FinishRendering"}));
    }
}

TEST(GfxDeviceClient, ALostDeviceRecoversOnTheMainThreadAndItsOpenFrameIsBegunAgain)
{
    for (ClientTestMode mode : {kClientTestNonThreaded, kClientTestThreaded})
    {
        SCOPED_TRACE(mode == kClientTestThreaded ? "threaded" : "non-threaded");
        ClientTestRig rig(mode);
        GfxDevice& device = rig.Device();
        // Leaves no line in the log, so a device in good order is neither recovered nor has its
        // frame interrupted.
        EXPECT_TRUE(device.HandleInvalidState()); // valid: nothing to do
        device.BeginFrame();
        // Set after BeginFrame was called, so the recovery happens with a frame open and has to
        // close it first.
        rig.real->lost = true;
        EXPECT_FALSE(device.IsValidState());
        EXPECT_TRUE(device.HandleInvalidState());
        EXPECT_TRUE(device.IsValidState());
        // To the caller the frame is still open after the recovery, because it was ended and begun
        // again inside the call.
        EXPECT_EQ(device.GetDeviceFlags().insideFrame, 1);
        device.FinishRendering();
        const std::vector<ClientTestDevice::Line> lines = rig.real->Lines();
        std::vector<std::string> texts;
        for (const ClientTestDevice::Line& line : lines)
        {
            texts.push_back(line.text);
            if (line.text == "HandleInvalidState")
                EXPECT_TRUE(line.mainThread);
        }
        EXPECT_EQ(texts,
                  (std::vector<std::string>{"BeginFrame", "EndFrame", "HandleInvalidState", "BeginFrame", "FinishRendering"}));
    }
}

TEST(GfxDeviceClient, NativeObjectsAreAskedOfTheRealDeviceOnTheMainThreadAfterTheQueuedCalls)
{
    for (ClientTestMode mode : {kClientTestNonThreaded, kClientTestThreaded})
    {
        SCOPED_TRACE(mode == kClientTestThreaded ? "threaded" : "non-threaded");
        ClientTestRig rig(mode);
        GfxDevice& device = rig.Device();
        std::vector<uint8_t> pixels(4 * 4 * 4, 1);
        device.UploadTexture2D(TextureID{11}, 2, pixels.data(), static_cast<int>(pixels.size()), 4, 4, 4, 1, 0, 0);
        // The answer is needed at once, but the texture must exist by then. The upload queued
        // above therefore has to run first, and the expected list shows it in front of this query.
        EXPECT_EQ(device.GetNativeTexturePointer(TextureID{11}), &rig.real->nativeObject);
        EXPECT_EQ(device.GetNativeGfxDevice(), &rig.real->nativeObject);
        GfxBufferDesc desc;
        desc.size = 32;
        GfxBuffer* buffer = device.CreateBuffer(desc);
        EXPECT_EQ(device.GetNativeBufferPointer(buffer), &rig.real->nativeObject);
        // A null buffer gives null without asking the real device, so the list below holds a
        // single GetNativeBufferPointer line.
        EXPECT_EQ(device.GetNativeBufferPointer(nullptr), nullptr);
        device.DeleteBuffer(buffer);
        device.FinishRendering();
        const std::vector<ClientTestDevice::Line> lines = rig.real->Lines();
        std::vector<std::string> texts;
        for (const ClientTestDevice::Line& line : lines)
        {
            texts.push_back(line.text);
            // Matches the three kinds of query by their common prefix. The other lines may come
            // from the worker when the client is threaded.
            if (line.text.rfind("GetNative", 0) == 0)
                EXPECT_TRUE(line.mainThread) << line.text;
        }
        EXPECT_EQ(texts, (std::vector<std::string>{"UploadTexture2D(11, 4, 4, 4)", "GetNativeTexturePointer(11)",
                                                   "GetNativeGfxDevice", "CreateBuffer(32, 0)", "GetNativeBufferPointer(32)",
                                                   "DeleteBuffer(32)", "FinishRendering"}));
    }
}

TEST(GfxDeviceClient, TargetsOfDifferentSizesAreReportedAndStillSet)
{
    ClientTestRig rig(kClientTestThreaded);
    RenderSurfaceBase color = {};
    color.width = color.height = 512;
    color.isColor = 1;
    RenderSurfaceBase depth = {};
    depth.width = depth.height = 256;
    RenderTargetSetup setup = {};
    setup.color[0] = &color;
    setup.depth = &depth;
    setup.colorCount = 1;
    LogCapture log;
    rig.Device().SetRenderTargets(setup);
    // Checked before anything has been finished, so the message comes from the client during the
    // call and does not wait for the worker.
    EXPECT_TRUE(log.Contains("Dimensions of color surface does not match dimensions of depth surface"));
    // Both getters return the caller's own records from the client's state, so a mismatch is
    // reported but does not stop the targets from being set.
    EXPECT_EQ(rig.Device().GetActiveRenderColorSurface(0), &color);
    EXPECT_EQ(rig.Device().GetActiveRenderDepthSurface(), &depth);
    rig.Device().FinishRendering();
    // After FinishRendering the real device holds the same surface record, not a copy. The records
    // must therefore live at least until this point.
    EXPECT_EQ(rig.real->GetActiveRenderColorSurface(0), &color);
}

TEST(GfxDeviceClient, AScaledTargetReportsItsSizeRoundedUp)
{
    ClientTestRig rig(kClientTestThreaded);
    RenderSurfaceBase color = {};
    color.width = 101;
    color.height = 41;
    color.isColor = 1;
    color.flags = kSurfaceDynamicallyScalable;
    RenderTargetSetup setup = {};
    setup.color[0] = &color;
    setup.colorCount = 1;
    rig.Device().SetRenderTargets(setup);
    GetScalableBufferManager().SetScaleFactors(0.5f, 0.5f);
    // Both sizes are read while the factors are 0.5: 101 * 0.5 = 50.5 becomes 51, and 41 * 0.5 =
    // 20.5 becomes 21.
    const int width = rig.Device().GetActiveRenderTargetWidth();
    const int height = rig.Device().GetActiveRenderTargetHeight();
    // The manager is global, so the factors are put back before the checks and later tests see
    // unscaled targets again.
    GetScalableBufferManager().SetScaleFactors(1.0f, 1.0f);
    EXPECT_EQ(width, 51);
    EXPECT_EQ(height, 21);
    rig.Device().FinishRendering(); // the worker is done with the record
    color.flags = 0;
    EXPECT_EQ(rig.Device().GetActiveRenderTargetWidth(), 101);
}

TEST(GfxDeviceClient, CopyingBuiltinsEmptiesTheTargetMirrorAndTakesTheSRGBFlag)
{
    ClientTestRig rig(kClientTestThreaded);
    GfxDeviceNull other;
    other.SetSRGBWrite(true);
    rig.Device().CopyBuiltinParamsFrom(rig.Device()); // itself: nothing
    // A new client counts one colour target. Copying from itself must leave that alone and not go
    // through the emptying that the next copy does.
    EXPECT_EQ(rig.Device().GetActiveRenderTargetCount(), 1);
    rig.Device().CopyBuiltinParamsFrom(other);
    // The targets of the other device are not taken over. The count drops to 0 until targets are
    // set again, while the sRGB flag does come across.
    EXPECT_EQ(rig.Device().GetActiveRenderTargetCount(), 0);
    EXPECT_TRUE(rig.Device().GetSRGBWrite());
}

TEST(GfxDeviceClient, AnEmptyPropertySheetIsNotApplied)
{
    ClientTestRig rig(kClientTestThreaded);
    ShaderPropertySheet sheet;
    // The sheet holds nothing yet, so no command is recorded and the log below has one
    // ApplyShaderProperties line.
    rig.Device().ApplyShaderProperties(sheet);
    sheet.SetFloat(InternPropertyName("_ClientTestScale"), 2.0f);
    rig.Device().ApplyShaderProperties(sheet);
    sheet.SetFloat(InternPropertyName("_ClientTestScale"), 3.0f); // the recorded call applies its own copy
    rig.Device().FinishRendering();
    EXPECT_EQ(rig.real->Texts(), (std::vector<std::string>{"ApplyShaderProperties(2)", "FinishRendering"}));
}

TEST(GfxDeviceClient, RandomWriteTargetsAreMirroredWhereTheDeviceHasThem)
{
    // The caps are global. The old number is saved here and put back before the checks, so a
    // failing check does not leave it changed for other tests.
    const int32_t saved = GetGraphicsCaps().maxRandomWriteTargets;
    ClientTestRig rig(kClientTestThreaded);
    GetGraphicsCaps().maxRandomWriteTargets = 8;
    rig.Device().SetRandomWriteTargetBuffer(1, ComputeBufferID{4});
    const bool afterSet = rig.Device().HasActiveRandomWriteTarget();
    GetGraphicsCaps().maxRandomWriteTargets = 0;
    // The target set above is still in the client's mirror. With a limit of 0 the answer is
    // nevertheless no, so the limit is looked at on each query and not only when a target is set.
    const bool withoutTargets = rig.Device().HasActiveRandomWriteTarget();
    GetGraphicsCaps().maxRandomWriteTargets = 8;
    rig.Device().ClearRandomWriteTargets();
    const bool afterClear = rig.Device().HasActiveRandomWriteTarget();
    GetGraphicsCaps().maxRandomWriteTargets = saved;
    EXPECT_TRUE(afterSet);
    EXPECT_FALSE(withoutTargets);
    EXPECT_FALSE(afterClear);
    rig.Device().FinishRendering();
    // The queries in between were answered by the client and recorded nothing: just the set and
    // the clear reach the device.
    EXPECT_EQ(rig.real->Texts(),
              (std::vector<std::string>{"SetRandomWriteTargetBuffer(1, 4)", "ClearRandomWriteTargets", "FinishRendering"}));
}

TEST(GfxDeviceClient, GettersAnswerWhileTheMainThreadHoldsTheDevice)
{
    ClientTestRig rig(kClientTestThreaded);
    rig.Device().SetViewport(RectInt{1, 2, 3, 4});
    rig.Device().SetScissorRect(RectInt{5, 6, 7, 8});
    rig.Device().SetWireframe(true);
    rig.Device().SetSRGBWrite(true);
    // The four setters are recorded but still waiting in the client's stream, so the answers below
    // can come from the client's own state alone.
    EXPECT_TRUE(rig.real->Texts().empty()); // nothing published yet: the worker has not seen these
    EXPECT_EQ(rig.Device().GetViewport().width, 3);
    EXPECT_EQ(rig.Device().GetScissorRect().height, 8);
    // Setting a rectangle also switches the scissor on. No separate call is made for it here.
    EXPECT_TRUE(rig.Device().IsScissorEnabled());
    EXPECT_TRUE(rig.Device().GetWireframe());
    EXPECT_TRUE(rig.Device().GetSRGBWrite());
    EXPECT_EQ(rig.Device().GetActiveRenderTargetCount(), 1);
}

TEST(GfxDeviceClient, ProjectionInversionAndStereoSettingsReachTheRealDevice)
{
    for (ClientTestMode mode : {kClientTestNonThreaded, kClientTestThreaded})
    {
        ClientTestRig rig(mode);
        rig.Device().SetInvertProjectionMatrix(true);
        rig.Device().SetInvertProjectionMatrix(true); // already current: nothing recorded
        rig.Device().SetStereoActiveEye(kStereoscopicEyeRight);
        rig.Device().SetSinglePassStereo(2);
        // The client's own state answers at once.
        EXPECT_EQ(rig.Device().GetDeviceFlags().invertProjectionMatrix, 1);
        // The real device has the new flags for certain only after this, while the client's flags
        // were checked just before.
        rig.Device().FinishRendering();
        const GfxDeviceFlags& flags = rig.real->GetDeviceFlags();
        EXPECT_EQ(flags.invertProjectionMatrix, 1);
        EXPECT_EQ(flags.stereoActiveEye, kStereoscopicEyeRight);
        EXPECT_EQ(flags.singlePassStereo, 2);
    }
}

// With the stereo block on, the base view and projection setters pass their matrix on to both eyes: behind a
// client the real device does that itself when it runs the setter, so no eye command is recorded besides it. A
// matrix kind the block does not take is reported once, by the real device.
TEST(GfxDeviceClient, StereoMatricesReachTheRealDeviceOnceAndBadKindsAreReportedOnce)
{
    std::vector<std::string> expected;
    std::string expectedMessages;
    for (ClientTestMode mode : {kClientTestDirect, kClientTestNonThreaded, kClientTestThreaded})
    {
        SCOPED_TRACE(mode);
        ClientTestRig rig(mode);
        // The client keeps a stereo block of its own beside the real device's, so both must be
        // switched on. In direct mode the two lines reach the same block.
        rig.real->GetSinglePassStereoSupport().SetStereoEnabled(true);
        rig.Device().GetSinglePassStereoSupport().SetStereoEnabled(true);
        Matrix4x4f view;
        view.SetIdentity();
        view.m_Data[12] = 4;
        // A new capture for each mode, so the messages of one run are not counted in the next.
        LogCapture log;
        rig.Device().SetViewMatrix(view);
        // Kind 9 is not one the block takes. The logging override writes its line before the base
        // class looks at the kind, so the call appears in the log although it is then rejected.
        rig.Device().SetStereoMatrix(kStereoscopicEyeLeft, static_cast<StereoMatrixType>(9), view);
        rig.Device().FinishRendering();
        // The direct run comes first in the loop and provides the expected calls and messages. The
        // client modes must then match both exactly.
        if (mode == kClientTestDirect)
        {
            expected = rig.real->Texts();
            expectedMessages = log.Messages();
            // The first two lines come from the one SetViewMatrix call, passed on to eye 0 and eye
            // 1. The third is the explicit call with the bad kind.
            EXPECT_EQ(expected, (std::vector<std::string>{"SetStereoMatrix(0, 1, 4)", "SetStereoMatrix(1, 1, 4)",
                                                          "SetStereoMatrix(0, 9, 4)", "FinishRendering"}));
            EXPECT_EQ(expectedMessages, "Trying to set an unsupported stereo matrix.\nInvalid param to SetStereoMatrix()\n");
            continue;
        }
        EXPECT_EQ(rig.real->Texts(), expected);
        EXPECT_EQ(log.Messages(), expectedMessages);
        // The client's own block took the view for both eyes.
        EXPECT_FLOAT_EQ(rig.Device().GetStereoMatrix(kStereoscopicEyeRight, kStereoMatrixView).m_Data[12], 4.0f);
    }
}

// A GPU fence command carries one reference to its record, dropped by the worker after the call; a display list
// holding one is executed once and not handed out, so that no replay drops a reference nobody added.
TEST(GfxDeviceClient, GPUFenceCommandsHoldTheRecordUntilTheyRanAndRunOnceFromARecording)
{
    CreateGPUFencePool();
    for (ClientTestMode mode : {kClientTestNonThreaded, kClientTestThreaded})
    {
        SCOPED_TRACE(mode);
        ClientTestRig rig(mode);
        GPUFence* fence = AcquireGPUFence();
        // Stops the worker before the fence command, so the reference count below is read while
        // that command is certainly still queued.
        if (mode == kClientTestThreaded)
            rig.Device().IssuePluginCallback(&ClientTestHoldWorker, nullptr);
        rig.Device().InsertGPUFence(fence, 3);
        // One reference is the pool's and the second belongs to the queued command. Without a
        // worker the command has already run and dropped its own.
        EXPECT_EQ(fence->refCount.load(), mode == kClientTestThreaded ? 2 : 1);
        rig.client->BeginRecording();
        rig.Device().WaitOnGPUFence(fence, 4);
        ThreadedDisplayList* list = nullptr;
        // False and a null list tell the caller that there is nothing to keep or replay. The wait
        // itself still runs once and is found in the log below.
        EXPECT_FALSE(rig.client->EndRecording(&list, ShaderPropertySheet()));
        EXPECT_EQ(list, nullptr);
        if (mode == kClientTestThreaded)
            s_ClientTestWorkerGate.Signal();
        rig.Device().FinishRendering();
        // The held worker's callback is bracketed by state invalidations.
        std::vector<std::string> lines = rig.real->Texts();
        // Takes the two lines around the holding callback out of the threaded log, so both modes
        // can be compared with one list.
        lines.erase(std::remove(lines.begin(), lines.end(), "InvalidateState"), lines.end());
        EXPECT_EQ(lines, (std::vector<std::string>{"InsertGPUFence(3, generation 1)", "WaitOnGPUFence(4, generation 1)",
                                                   "FinishRendering"}));
        // Both commands have run and given back what they held, so no reference is lost and none
        // is dropped twice.
        EXPECT_EQ(fence->refCount.load(), 1); // the pool's
        ProcessCompletedGPUFences();
    }
    DestroyGPUFencePool();
}

// The real device is asked about its fences only on the thread that owns it: processing asked for on the main
// thread (the frame's end, the wait for render-loop jobs) while the worker owns the device runs there, in command
// order, and a handle whose last reference the main thread drops is released there at the next processing;
// without a worker both happen at once on the main thread.
TEST(GfxDeviceClient, CompletedGPUFencesAreProcessedOnTheThreadThatOwnsTheRealDevice)
{
    CreateGPUFencePool();
    for (ClientTestMode mode : {kClientTestNonThreaded, kClientTestThreaded})
    {
        SCOPED_TRACE(mode);
        const bool threaded = mode == kClientTestThreaded;
        ClientTestRig rig(mode);
        // Both globals are set for the length of one mode: processing is called as a free function
        // and is given no device.
        SetGfxDevice(&rig.Device());
        SetRealGfxDevice(rig.real);
        GPUFence* fence = AcquireGPUFence();
        // The number 7 is written in by hand to make this fence easy to find in the log lines
        // checked below.
        fence->deviceFence = 7;
        fence->refCount.fetch_add(1); // a command buffer's, dropped below
        const uint32_t generation = fence->generation.load();
        if (threaded)
            rig.Device().IssuePluginCallback(&ClientTestHoldWorker, nullptr);
        ProcessCompletedGPUFences();
        rig.Device().WaitForAsyncCommands();
        // With the worker held, the processing asked for above cannot have run, so the generation
        // is unchanged. Without a worker it has run already and moved it on by one.
        EXPECT_EQ(fence->generation.load(), threaded ? generation : generation + 1) << "not before the worker ran";
        if (threaded)
            s_ClientTestWorkerGate.Signal();
        rig.Device().FinishRendering();
        // One step in both modes, although processing was asked for more than once by then: a
        // fence that has passed is retired a single time.
        EXPECT_EQ(fence->generation.load(), generation + 1);
        // Drops the reference added above, the last one left after processing. The device handle
        // is not released here but at the next processing, on the thread that owns the device.
        ReleaseGPUFence(fence);
        ProcessCompletedGPUFences();
        rig.Device().FinishRendering();
        std::vector<ClientTestDevice::Line> asked;
        // Keeps the lines that concern fences. What the holding callback and FinishRendering log
        // does not matter here.
        for (const ClientTestDevice::Line& line : rig.real->Lines())
            if (line.text.rfind("HasGPUFencePassed", 0) == 0 || line.text.rfind("ReleaseGPUFenceHandle", 0) == 0)
                asked.push_back(line);
        // Seen passed once (the later processings find the fence gone), its handle released on the same thread.
        ASSERT_EQ(asked.size(), 2u);
        EXPECT_EQ(asked[0].text, "HasGPUFencePassed(7)");
        EXPECT_EQ(asked[1].text, "ReleaseGPUFenceHandle(7)");
        for (const ClientTestDevice::Line& line : asked)
            EXPECT_EQ(line.mainThread, !threaded) << line.text;
        // The globals are cleared while the rig still exists, so they do not outlive the devices
        // they point to.
        SetGfxDevice(nullptr);
        SetRealGfxDevice(nullptr);
    }
    DestroyGPUFencePool();
}

// The upload manager's steps run where the real device runs; a synchronous upload has run when the call returns.
TEST(GfxDeviceClient, ASynchronousUploadHasRunWhenTheCallReturns)
{
    ClientTestRig rig(kClientTestThreaded);
    // Set before the first command is queued, so the worker does not read it while it is being
    // changed.
    rig.real->m_SyncUploadDelayMs = 20;
    rig.Device().AsyncResourceUpload(2, 4);
    AsyncUploadRequest request;
    request.offset = 5;
    rig.Device().SyncAsyncResourceUpload(8, &request, 3);
    // There is no FinishRendering before this on purpose: what is in the log now was run by the
    // time the call came back.
    const std::vector<ClientTestDevice::Line> lines = rig.real->Lines();
    // The asynchronous step was queued first, so it too has run: waiting for one command means the
    // commands in front of it are done.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, "AsyncResourceUpload(2, 4)");
    EXPECT_EQ(lines[1].text, "SyncAsyncResourceUpload(8, offset 5, 3)");
    EXPECT_FALSE(lines[0].mainThread);
    EXPECT_FALSE(lines[1].mainThread);
}

namespace
{
// Plain fields, written on the worker and read by the test after FinishRendering. The flag starts
// as true, so a callback that did not run fails the thread check.
struct ClientTestUploadLog
{
    GfxDevice* device = nullptr;
    bool mainThread = true;
    std::string bytes;
};

void ClientTestRecordUpload(GfxDevice& device, const AsyncUploadArgs& args)
{
    auto* log = static_cast<ClientTestUploadLog*>(args.userData);
    log->device = &device;
    log->mainThread = Thread::CurrentThreadIsMainThread();
    // Copies the bytes into the log, so the test does not depend on the upload's memory after the
    // callback has returned.
    log->bytes.assign(reinterpret_cast<const char*>(args.data), args.size);
}
} // namespace

// The upload manager steps on the render worker and hands the upload to the real device there, while the main
// thread polls the request's handle until it sees it finished.
TEST(GfxDeviceClient, AnUploadFinishedOnTheWorkerIsSeenByTheMainThreadPollingItsHandle)
{
    // A writable array, because mkdtemp replaces the six X characters in place with the name it
    // has chosen.
    char folder[] = "/tmp/korva-client-upload-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/blob";
    {
        FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fputs("0123456789", file);
        std::fclose(file);
    }
    CreateFileSystem();
    CreateAsyncReadManager();
    CreateAsyncUploadManager();
    {
        auto* real = KORVA_NEW(GfxDeviceNull, kMemGfxDevice)();
        // The client takes over the real device and is destroyed at the end of this block, before
        // the managers its worker uses.
        GfxDeviceClient client(real, true);
        ClientTestUploadLog log;
        const AsyncUploadHandle handle =
            GetAsyncUploadManager()->QueueAsyncUpload(path.c_str(), 3, 4, 0, {nullptr, &ClientTestRecordUpload, &log});
        // The number of rounds is limited, so an upload that gets stuck ends in the failed check
        // below and does not hang the test.
        for (int i = 0; i < 100000 && !handle.IsStale(); ++i)
        {
            client.AsyncResourceUpload(1000, 4);
            // Without this the recorded step could stay unpublished in the client's stream, and
            // the worker would not see it while the loop polls.
            client.FlushCommands();
            sched_yield();
        }
        EXPECT_TRUE(handle.IsStale());
        // After this the worker is done with the callback's log, and its fields can be read from
        // here.
        client.FinishRendering();
        // The callback must be given the real device. Handed the client, it would record commands
        // from the worker's own thread.
        EXPECT_EQ(log.device, real);
        EXPECT_FALSE(log.mainThread);
        EXPECT_EQ(log.bytes, "3456");
    }
    // The reader's thread is joined first: it may still be leaving the completion of the last read, whose slot the
    // upload manager frees.
    DestroyAsyncReadManager();
    DestroyAsyncUploadManager();
    DestroyFileSystem();
    // The file goes first, because rmdir removes empty folders only.
    std::remove(path.c_str());
    rmdir(folder);
}

TEST(GfxDeviceClient, StatisticsAfterASyncAreThoseOfThePreviousSync)
{
    ClientTestRig rig(kClientTestThreaded);
    rig.Device().RecordSetPassCall();
    rig.Device().RecordSetPassCall();
    // This call takes what the worker copied for the previous synchronisation and asks for a new
    // copy. There was no previous one, so the result below is 0.
    rig.Device().SyncDrawStats(); // the worker has copied nothing yet
    EXPECT_EQ(rig.Device().GetFrameStats().m_Batch.setPassCalls, 0);
    // Makes sure the copy asked for above has been made. Otherwise the next result would depend on
    // how fast the worker is.
    rig.Device().FinishRendering();
    rig.Device().SyncDrawStats(); // the copy the previous synchronisation asked for
    EXPECT_EQ(rig.Device().GetFrameStats().m_Batch.setPassCalls, 2);

    ClientTestRig direct(kClientTestNonThreaded);
    direct.Device().RecordSetPassCall();
    direct.Device().SyncDrawStats();
    // Without a worker there is no delay by one synchronisation: the call is counted at once.
    EXPECT_EQ(direct.Device().GetFrameStats().m_Batch.setPassCalls, 1);
}

TEST(GfxDeviceWorkerDeathTest, AnUnknownCommandIsFatal)
{
    // In this style the child process runs the test from the start again instead of just forking,
    // which is the dependable way when other threads may exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Unassigned inside the range, and outside it: the stream cannot be read past either.
    for (uint32_t id : {10049u, 10186u, 10209u, 10000u})
    {
        SCOPED_TRACE(id);
        // EXPECT_DEATH takes a regular expression, so the brackets of the message are escaped.
        // 10118 is the id of SetWireframe, the command run just before the unknown one.
        const std::string expected = "Gfx command not handled: " + std::to_string(id) + " \\(Last command: 10118\\)";
        // The block runs in a child process. The first RunCommand takes SetWireframe and its flag,
        // and the second meets the bad id. It may not be skipped, because the length of its data
        // is unknown.
        EXPECT_DEATH(
            {
                GfxDeviceNull real;
                ThreadedStreamBuffer queue(ThreadedStreamBuffer::kModeGrowable, 0, kMemTest);
                GfxCommandWriter writer(&queue);
                writer.WriteCommand(kGfxCmd_SetWireframe);
                writer.WriteBool(true);
                writer.WriteU32(id);
                writer.Publish();
                ThreadedStreamBuffer view(queue.GetReadBuffer(), queue.GetCurrentSize());
                GfxDeviceWorker worker(&real, &view);
                worker.RunCommand();
                worker.RunCommand();
            },
            expected.c_str());
    }
}

TEST(GfxThreadWaitTime, AnEndAddsTheTimeSinceItsStartAndALoneEndAddsNothing)
{
    // The counter is global, so it is set to zero first and time collected by other tests does not
    // count.
    ResetMainThreadWaitTicks();
    // The argument false marks an end and true a start. This end has no start before it and so
    // must not add time.
    AccumulateMainThreadWaitTime(false);
    EXPECT_EQ(GetMainThreadWaitTicks(), 0u);
    AccumulateMainThreadWaitTime(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    AccumulateMainThreadWaitTime(false);
    // Two milliseconds are 2000000 nanoseconds. sleep_for sleeps at least as long as asked, so a
    // lower bound is checked and no upper one.
    const uint64_t waited = TicksToNanoseconds(GetMainThreadWaitTicks());
    EXPECT_GE(waited, 2000000u);
    AccumulateMainThreadWaitTime(false); // the start was used up
    EXPECT_EQ(TicksToNanoseconds(GetMainThreadWaitTicks()), waited);
    ResetMainThreadWaitTicks();
    EXPECT_EQ(GetMainThreadWaitTicks(), 0u);
}

TEST(GfxDeviceClient, RenderThreadTimeLeavesOutTheWorkersWaitForCommands)
{
    ClientTestRig rig(kClientTestThreaded);
    rig.Device().BeginFrameStats();
    rig.Device().FinishRendering(); // the worker has started timing and now waits for the next command
    // No command is sent during these 50 ms, so the worker spends them waiting inside the interval
    // that is being timed.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    rig.Device().EndFrameStats();
    // The end of the timing is a recorded command too, so the real device's statistics are read
    // after the worker has run it.
    rig.Device().FinishRendering();
    const float renderTime = rig.real->GetFrameStats().m_RenderThreadTime;
    EXPECT_GE(renderTime, 0.0f);
    // The limit lies below the 50 ms of waiting but leaves 40 ms for real work and scheduling, so
    // a slow machine does not easily fail the test.
    EXPECT_LT(renderTime, 0.04f); // without the wait taken away it would be at least 0.05
}
