// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/DrawBatch.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/ShaderPropertyNames.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/threaded/Tests/GfxThreadTestLog.h"
#include "Runtime/GfxDevice/threaded/ThreadedDisplayList.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Threads/Semaphore.h"

namespace
{
// The null device logging clears, world matrices and uploads (with the first uploaded byte), from any thread.
class DisplayListTestDevice : public GfxDeviceNull
{
public:
    void SetWorldMatrix(const Matrix4x4f& matrix) override
    {
        std::string line = "SetWorldMatrix(";
        for (int i = 0; i < 16; ++i)
            line += std::to_string(static_cast<int>(matrix.m_Data[i])) + (i < 15 ? " " : ")");
        Record("%s", line.c_str());
    }
    void UploadTexture2D(TextureID texture, int, const uint8_t* data, int dataSize, int, int, GraphicsFormat, int, uint32_t,
                         int) override
    {
        Record("UploadTexture2D(%u, %d bytes, %d..%d)", texture.m_ID, dataSize, data[0], data[dataSize - 1]);
    }
    /// Logs the vertex stage's prepared values, `m_ValueBytes` of them, as hexadecimal words.
    void SetShadersThreadable(GpuProgram* const*, const void* const*, const uint8_t* const* values) override
    {
        std::string line = "SetShadersThreadable(";
        for (size_t word = 0; word < m_ValueBytes / 4; ++word)
        {
            uint32_t value;
            std::memcpy(&value, values[kShaderVertex] + word * 4, 4);
            char hex[16];
            std::snprintf(hex, sizeof(hex), word == 0 ? "%08x" : " %08x", value);
            line += hex;
        }
        Record("%s)", line.c_str());
    }
    void DestroyGpuProgram(GpuProgram* program) override
    {
        Record("DestroyGpuProgram(%d)", program->m_ProgramKind);
        delete program;
    }
    void DrawBuffers(GfxBuffer*, uint32_t, GfxBuffer* const*, const uint32_t*, int vertexBufferCount, const DrawBuffersRange*,
                     int rangeCount, VertexDeclaration*) override
    {
        Record("DrawBuffers(%d, %d)", vertexBufferCount, rangeCount);
    }
    std::vector<std::string> Lines() { return m_Log.Lines(); }
    size_t m_ValueBytes = 0;

protected:
    void Record(const char* format, ...) override __attribute__((format(printf, 2, 3)))
    {
        va_list args;
        va_start(args, format);
        m_Log.AddV(format, args);
        va_end(args);
    }

private:
    GfxThreadTestLog m_Log;
};

struct DisplayListTestRig
{
    explicit DisplayListTestRig(bool threaded)
        : real(KORVA_NEW(DisplayListTestDevice, kMemGfxDevice)()), client(std::make_unique<GfxDeviceClient>(real, threaded))
    {
    }
    /// The real device's lines once every call has run (without the FinishRendering that waited for them).
    std::vector<std::string> Lines()
    {
        client->FinishRendering();
        std::vector<std::string> lines = real->Lines();
        EXPECT_EQ(lines.back(), "FinishRendering");
        lines.pop_back();
        return lines;
    }
    /// Ends a recording that may run only once: it runs, and no list comes back.
    void EndSingleUseRecording()
    {
        ThreadedDisplayList* list = reinterpret_cast<ThreadedDisplayList*>(1);
        ShaderPropertySheet empty;
        EXPECT_FALSE(client->EndRecording(&list, empty));
        EXPECT_EQ(list, nullptr);
    }
    DisplayListTestDevice* real;
    std::unique_ptr<GfxDeviceClient> client; // destroys the real device
};

// A recorded clear whose colour (four floats) is patched from the float array "_DLColor".
ThreadedDisplayList* RecordPatchedClear(GfxDeviceClient& client, const ShaderPropertySheet& values)
{
    client.BeginRecording();
    client.Clear(1, ColorRGBAf{9, 9, 9, 9}, 1.0f, 0);
    GfxDisplayListPatch patch;
    patch.place = client.GetRecordedSize() - 8 - sizeof(ColorRGBAf); // the colour comes before depth and stencil
    patch.property = InternPropertyName("_DLColor");
    patch.count = 4;
    client.AddRecordingPatch(kGfxPatchFloat, patch);
    ThreadedDisplayList* list = nullptr;
    EXPECT_TRUE(client.EndRecording(&list, values));
    return list;
}

void SetDisplayListColor(ShaderPropertySheet& sheet, std::vector<float> values)
{
    sheet.SetArray(InternPropertyName("_DLColor"), kShaderPropFloat, values.data(), static_cast<int>(values.size()));
}

// Holds the render worker inside a plug-in callback until the test lets it go.
Semaphore s_DisplayListWorkerGate;
void DisplayListHoldWorker(void*)
{
    s_DisplayListWorkerGate.WaitForSignal();
}

class ThreadedDisplayListModes : public testing::TestWithParam<bool>
{
};

// The line the test device logs for values prepared directly from `values` and `builtins`.
std::string ExpectedShaderLine(const GpuProgramParameters& parameters, const ShaderPropertySheet& values,
                               const BuiltinShaderParamValues& builtins, size_t* outBytes)
{
    PrepareValuesContext context;
    context.globalSheet = &values;
    context.builtins = &builtins;
    dynamic_array<uint8_t> prepared;
    parameters.PrepareValuesForBinding(context, prepared);
    *outBytes = prepared.size();
    std::string line = "SetShadersThreadable(";
    for (size_t word = 0; word < prepared.size() / 4; ++word)
    {
        uint32_t value;
        std::memcpy(&value, prepared.data() + word * 4, 4);
        char hex[16];
        std::snprintf(hex, sizeof(hex), word == 0 ? "%08x" : " %08x", value);
        line += hex;
    }
    return line + ")";
}
} // namespace

// A recorded program binding takes each call's sheet values, the built-in values current at the call and the
// sheet's texture: the replay binds what a direct preparation from the call's values binds. Afterwards the client
// answers the list's stages.
TEST_P(ThreadedDisplayListModes, ProgramValuesArePatchedFromSheetsAndBuiltins)
{
    DisplayListTestRig rig(GetParam());
    const int32_t camera = InternPropertyName("_WorldSpaceCameraPos");
    ASSERT_EQ(static_cast<uint32_t>(camera) & ~kBuiltinSlotMask, kBuiltinVectorIDBit);
    float* cameraValue = rig.client->GetBuiltinParamValues().vectors[static_cast<uint32_t>(camera) & kBuiltinSlotMask];
    GpuProgramParameters parameters;
    parameters.AddVectorParam("_DLTint", 0, 0, 0, 4, -1, -1, nullptr);
    parameters.AddVectorParam("_WorldSpaceCameraPos", 16, 0, 0, 4, -1, -1, nullptr);
    parameters.AddTextureParam("_DLMainTex", 3, 5, false, 2, nullptr);
    parameters.ComputeValuesBufferSize();
    GpuProgram program;
    program.m_ProgramKind = kShaderVertex;
    GpuProgram* programs[kShaderTypeCount] = {nullptr, &program};
    const void* parameterList[kShaderTypeCount] = {nullptr, &parameters};
    ShaderPropertySheet first, second;
    const float tint1[4] = {1, 2, 3, 4}, tint2[4] = {5, 6, 7, 8};
    first.SetVector(InternPropertyName("_DLTint"), tint1);
    first.SetTextureWithID(InternPropertyName("_DLMainTex"), 77, 2);
    second.SetVector(InternPropertyName("_DLTint"), tint2);
    second.SetTextureWithID(InternPropertyName("_DLMainTex"), 88, 2);

    // Both expected before the first call: the worker reads the value size while it replays.
    auto builtins = std::make_unique<BuiltinShaderParamValues>(rig.client->GetBuiltinParamValues());
    const uint32_t cameraSlot = static_cast<uint32_t>(camera) & kBuiltinSlotMask;
    std::fill(builtins->vectors[cameraSlot], builtins->vectors[cameraSlot] + 4, 20.0f);
    const std::string secondLine = ExpectedShaderLine(parameters, second, *builtins, &rig.real->m_ValueBytes);
    std::fill(builtins->vectors[cameraSlot], builtins->vectors[cameraSlot] + 4, 10.0f);
    const std::string firstLine = ExpectedShaderLine(parameters, first, *builtins, &rig.real->m_ValueBytes);
    EXPECT_NE(secondLine, firstLine);

    std::fill(cameraValue, cameraValue + 4, 10.0f);
    rig.client->BeginRecording();
    rig.client->SetShadersMainThread(programs, parameterList, nullptr, &first);
    ThreadedDisplayList* list = nullptr;
    ASSERT_TRUE(rig.client->EndRecording(&list, first));
    std::fill(cameraValue, cameraValue + 4, 20.0f);
    rig.client->SetShadersMainThread(programs, parameterList, nullptr, nullptr); // another binding in between
    list->Call(*rig.client, second);
    list->Release();
    const std::vector<std::string> lines = rig.Lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], firstLine);
    EXPECT_EQ(lines[2], secondLine);
    EXPECT_TRUE(rig.client->IsShaderActive(kShaderVertex));
    EXPECT_FALSE(rig.client->IsShaderActive(kShaderFragment));
}

// The property holds two of the four floats: the others replay as 0. Each call takes its own sheet's values,
// queued calls in order; the list outlives its creator's reference until the queued call ran.
TEST_P(ThreadedDisplayListModes, FloatPatchReplaysEachCallsValues)
{
    DisplayListTestRig rig(GetParam());
    ShaderPropertySheet first, second;
    SetDisplayListColor(first, {0.5f, 0.25f});
    SetDisplayListColor(second, {2, 3, 4, 5, 6});
    ThreadedDisplayList* list = RecordPatchedClear(*rig.client, first);
    ASSERT_NE(list, nullptr);
    list->Call(*rig.client, second);
    list->Call(*rig.client, first);
    list->Release(); // the last call may still be queued
    EXPECT_EQ(rig.Lines(), (std::vector<std::string>{"Clear(1, 0.5, 0.25, 0, 0, 1, 0)", "Clear(1, 2, 3, 4, 5, 1, 0)",
                                                     "Clear(1, 0.5, 0.25, 0, 0, 1, 0)"}));
}

// A missing matrix property replays the identity.
TEST_P(ThreadedDisplayListModes, MissingMatrixReplaysIdentity)
{
    DisplayListTestRig rig(GetParam());
    rig.client->BeginRecording();
    Matrix4x4f matrix;
    for (float& value : matrix.m_Data)
        value = 7;
    rig.client->SetWorldMatrix(matrix);
    GfxDisplayListPatch patch;
    patch.place = rig.client->GetRecordedSize() - sizeof(Matrix4x4f);
    patch.property = InternPropertyName("_DLMissingMatrix");
    rig.client->AddRecordingPatch(kGfxPatchMatrix, patch);
    ThreadedDisplayList* list = nullptr;
    ShaderPropertySheet empty;
    ASSERT_TRUE(rig.client->EndRecording(&list, empty));
    list->Release();
    EXPECT_EQ(rig.Lines(), (std::vector<std::string>{"SetWorldMatrix(1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1)"}));
}

// A recording that uploads runs once and gives no list; the by-reference source may go right after the recording
// ended, as the bytes were copied into it. Threaded, the worker is held until the source is gone, so that the
// recording certainly runs afterwards.
TEST_P(ThreadedDisplayListModes, UploadingRecordingRunsOnceWithCopiedBytes)
{
    DisplayListTestRig rig(GetParam());
    if (GetParam())
        rig.client->IssuePluginCallback(&DisplayListHoldWorker, nullptr);
    rig.client->BeginRecording();
    auto source = std::make_unique<std::vector<uint8_t>>(4096, 0);
    (*source)[0] = 11;
    source->back() = 22;
    rig.client->UploadTexture2D(TextureID{5}, 2, source->data(), 4096, 32, 32, 0, 1, 1u /* by reference */, 0);
    ThreadedDisplayList* list = reinterpret_cast<ThreadedDisplayList*>(1);
    ShaderPropertySheet empty;
    EXPECT_FALSE(rig.client->EndRecording(&list, empty));
    EXPECT_EQ(list, nullptr);
    source.reset();
    if (GetParam())
        s_DisplayListWorkerGate.Signal();
    std::vector<std::string> lines = rig.Lines();
    lines.erase(std::remove(lines.begin(), lines.end(), "InvalidateState"), lines.end()); // around the held callback
    EXPECT_EQ(lines, (std::vector<std::string>{"UploadTexture2D(5, 4096 bytes, 11..22)"}));
}

// A recording that destroys a program runs once and yields no list: a second replay would destroy it again.
TEST_P(ThreadedDisplayListModes, RecordingThatDestroysAProgramRunsOnce)
{
    DisplayListTestRig rig(GetParam());
    auto* program = new GpuProgram();
    program->m_ProgramKind = kShaderFragment;
    rig.client->BeginRecording();
    rig.client->DestroyGpuProgram(program);
    rig.EndSingleUseRecording();
    EXPECT_EQ(rig.Lines(), (std::vector<std::string>{"DestroyGpuProgram(2)"}));
}

// What a threaded call writes, seen in a recording that calls another list: 10131, the list pointer (8-byte
// aligned) and then only the value blocks of the kinds the list patches, back to back (floats, matrices, integers
// here). The call's reference is dropped by the recording's replay, so that recording runs once and yields no list.
TEST_P(ThreadedDisplayListModes, ACallWritesThePointerThenOnlyTheValueBlocks)
{
    struct CallLayoutCase
    {
        const char* name;
        bool patched;
        std::vector<std::string> lines; // the list's own run at EndRecording, then the replay of the recorded call
    };
    const CallLayoutCase cases[] = {
        {"no patches", false, {"Clear(1, 9, 9, 9, 9, 1, 0)", "Clear(1, 9, 9, 9, 9, 1, 0)"}},
        {"float, matrix and integer patches",
         true,
         {"Clear(1, 0.5, 0.25, 0, 0, 1, 3)", "SetWorldMatrix(1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1)", "Clear(1, 2, 3, 4, 5, 1, 6)",
          "SetWorldMatrix(1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1)"}},
    };
    for (const CallLayoutCase& layoutCase : cases)
    {
        SCOPED_TRACE(layoutCase.name);
        DisplayListTestRig rig(GetParam());
        ShaderPropertySheet first, second;
        SetDisplayListColor(first, {0.5f, 0.25f});
        SetDisplayListColor(second, {2, 3, 4, 5});
        first.SetFloat(InternPropertyName("_DLStencil"), 3);
        second.SetFloat(InternPropertyName("_DLStencil"), 6);

        rig.client->BeginRecording();
        rig.client->Clear(1, ColorRGBAf{9, 9, 9, 9}, 1.0f, 0);
        if (layoutCase.patched)
        {
            GfxDisplayListPatch patch;
            patch.place = rig.client->GetRecordedSize() - 8 - sizeof(ColorRGBAf);
            patch.property = InternPropertyName("_DLColor");
            patch.count = 4;
            rig.client->AddRecordingPatch(kGfxPatchFloat, patch);
            patch.place = rig.client->GetRecordedSize() - 4; // the stencil value
            patch.property = InternPropertyName("_DLStencil");
            patch.count = 1;
            rig.client->AddRecordingPatch(kGfxPatchInteger, patch);
            Matrix4x4f matrix;
            for (float& value : matrix.m_Data)
                value = 7;
            rig.client->SetWorldMatrix(matrix);
            patch.place = rig.client->GetRecordedSize() - sizeof(Matrix4x4f);
            patch.property = InternPropertyName("_DLMissingMatrix");
            rig.client->AddRecordingPatch(kGfxPatchMatrix, patch);
        }
        ThreadedDisplayList* list = nullptr;
        ASSERT_TRUE(rig.client->EndRecording(&list, first));

        rig.client->BeginRecording();
        ASSERT_EQ(rig.client->GetRecordedSize(), 0u);
        list->Call(*rig.client, second);
        const uint8_t* bytes = rig.client->GetRecordedBytes();
        uint32_t command = 0;
        uint64_t pointer = 0;
        std::memcpy(&command, bytes, 4);
        std::memcpy(&pointer, bytes + 8, 8);
        EXPECT_EQ(command, 10131u);
        EXPECT_EQ(pointer, reinterpret_cast<uintptr_t>(list));
        if (!layoutCase.patched)
            EXPECT_EQ(rig.client->GetRecordedSize(), 16u);
        else
        {
            ASSERT_EQ(rig.client->GetRecordedSize(), 16u + 4 * 4 + 64 + 4);
            float floats[4];
            std::memcpy(floats, bytes + 16, sizeof(floats));
            EXPECT_EQ(std::vector<float>(floats, floats + 4), (std::vector<float>{2, 3, 4, 5}));
            Matrix4x4f matrix;
            std::memcpy(matrix.m_Data, bytes + 32, 64);
            for (int i = 0; i < 16; ++i)
                EXPECT_EQ(matrix.m_Data[i], i % 5 == 0 ? 1.0f : 0.0f) << i;
            int32_t integer = 0;
            std::memcpy(&integer, bytes + 96, 4);
            EXPECT_EQ(integer, 6);
        }
        ThreadedDisplayList* outer = reinterpret_cast<ThreadedDisplayList*>(1);
        EXPECT_FALSE(rig.client->EndRecording(&outer, first));
        EXPECT_EQ(outer, nullptr);
        list->Release();
        EXPECT_EQ(rig.Lines(), layoutCase.lines);
    }
}

// A recording that destroys a render surface frees its record when it runs: it runs once and yields no list.
TEST_P(ThreadedDisplayListModes, RecordingThatFreesASurfaceRunsOnce)
{
    DisplayListTestRig rig(GetParam());
    RenderSurfaceBase* surface = rig.client->CreateRenderColorSurface(TextureID{61}, 8, 8, 1, 1, 2, 4, 0);
    rig.client->BeginRecording();
    rig.client->DestroyRenderSurface(surface);
    EXPECT_EQ(surface, nullptr);
    rig.EndSingleUseRecording();
    EXPECT_EQ(rig.Lines(),
              (std::vector<std::string>{"CreateColorRenderSurfacePlatform(61, 4)", "DestroyRenderSurfacePlatform(61)"}));
}

// A recorded batched draw frees its items when it runs: the recording runs once and yields no list.
TEST_P(ThreadedDisplayListModes, RecordingThatDrawsABatchRunsOnce)
{
    DisplayListTestRig rig(GetParam());
    DrawBatch batch{};
    batch.itemCount = 1;
    batch.items = static_cast<DrawBatchEntry*>(KORVA_MALLOC(kMemTempJobAlloc, sizeof(DrawBatchEntry)));
    *batch.items = {nullptr, kDrawBatchNextMesh, 0, 0, {0, 0, 0}};
    rig.client->BeginRecording();
    rig.client->DrawBatch(batch);
    rig.EndSingleUseRecording();
    EXPECT_EQ(rig.Lines(), (std::vector<std::string>{"DrawBatch(1: 2/0, 0 indices, masks 0 0, data 0: 0, tail 0)"}));
}

// After a call the stencil reference is the list's.
TEST_P(ThreadedDisplayListModes, CallSetsTheListsStencilReference)
{
    DisplayListTestRig rig(GetParam());
    rig.client->BeginRecording();
    rig.client->SetStencilReference(5);
    ThreadedDisplayList* list = nullptr;
    ShaderPropertySheet empty;
    ASSERT_TRUE(rig.client->EndRecording(&list, empty));
    rig.client->SetStencilReference(1);
    list->Call(*rig.client, empty);
    EXPECT_EQ(rig.client->GetStencilReference(), 5);
    list->Release();
}

INSTANTIATE_TEST_SUITE_P(ThreadedDisplayList, ThreadedDisplayListModes, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Threaded" : "NotThreaded"; });

// The creator releases the list while its first run and a call are still queued behind the held worker: the list
// lives on with the two calls' references, and the worker drops the last one after the second call ran.
TEST(ThreadedDisplayList, ListReleasedWhileCallsAreQueuedGoesAfterTheLastCall)
{
    DisplayListTestRig rig(true);
    ShaderPropertySheet first, second;
    SetDisplayListColor(first, {1, 2, 3, 4});
    SetDisplayListColor(second, {5, 6, 7, 8});
    rig.client->IssuePluginCallback(&DisplayListHoldWorker, nullptr);
    ThreadedDisplayList* list = RecordPatchedClear(*rig.client, first);
    ASSERT_NE(list, nullptr);
    list->Call(*rig.client, second);
    EXPECT_EQ(list->GetReferenceCount(), 3);
    list->Release();
    EXPECT_EQ(list->GetReferenceCount(), 2); // both queued calls; the main thread holds none now
    s_DisplayListWorkerGate.Signal();
    std::vector<std::string> lines = rig.Lines();
    lines.erase(std::remove_if(lines.begin(), lines.end(), [](const std::string& line) { return line.rfind("Clear", 0) != 0; }),
                lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{"Clear(1, 1, 2, 3, 4, 1, 0)", "Clear(1, 5, 6, 7, 8, 1, 0)"}));
}

// Without a worker, the calls that only a worker would queue reach the device while the list is recorded; the others
// wait in the list and run when it is called.
TEST(ThreadedDisplayList, ANonThreadedRecordingDrawsBuffersAtOnceAndKeepsTheViewport)
{
    DisplayListTestRig rig(false);
    rig.client->BeginRecording();
    rig.client->SetViewport(RectInt{0, 0, 32, 16});
    const DrawBuffersRange range = {4, 0, 6, 0, 0, 4, 1};
    rig.client->DrawBuffers(nullptr, 0, nullptr, nullptr, 0, &range, 1, nullptr);
    EXPECT_EQ(rig.real->Lines(), (std::vector<std::string>{"DrawBuffers(0, 1)"}));
    ThreadedDisplayList* list = nullptr;
    ShaderPropertySheet empty;
    ASSERT_TRUE(rig.client->EndRecording(&list, empty));
    list->Release();
    EXPECT_EQ(rig.Lines(), (std::vector<std::string>{"DrawBuffers(0, 1)", "SetViewport(0, 0, 32, 16)"}));
}

// A second BeginRecording is refused with an error and the first recording comes out whole.
TEST(ThreadedDisplayList, SecondBeginRecordingIsRefused)
{
    DisplayListTestRig rig(true);
    LogCapture log;
    ShaderPropertySheet values;
    SetDisplayListColor(values, {1, 2, 3, 4});
    rig.client->BeginRecording();
    rig.client->Clear(2, ColorRGBAf{0, 0, 0, 0}, 0.5f, 0);
    rig.client->BeginRecording();
    ThreadedDisplayList* list = nullptr;
    ASSERT_TRUE(rig.client->EndRecording(&list, values));
    list->Call(*rig.client, values);
    list->Release();
    EXPECT_NE(log.Text().find("GfxDevice: a display list is already being recorded"), std::string::npos) << log.Text();
    EXPECT_EQ(rig.Lines(), (std::vector<std::string>{"Clear(2, 0, 0, 0, 0, 0.5, 0)", "Clear(2, 0, 0, 0, 0, 0.5, 0)"}));
    EXPECT_FALSE(rig.client->EndRecording(&list, values));
}

// A client destroyed in the middle of a recording still stops its worker; the recorded calls never run.
TEST(ThreadedDisplayList, ClientDestroyedWhileRecordingQuits)
{
    auto rig = std::make_unique<DisplayListTestRig>(true);
    rig->client->BeginRecording();
    rig->client->Clear(1, ColorRGBAf{0, 0, 0, 0}, 1.0f, 0);
    EXPECT_TRUE(rig->real->Lines().empty());
    rig.reset(); // returns: the quit command reached the worker
}
