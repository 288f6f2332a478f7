// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Command buffers: the stream encoding and its alignment, copies of buffers and event tables, and execution on
// the recording device (device calls in order, restored state, temporary render textures and their pool).
#include "Runtime/Camera/CommandBuffers/CommandBufferExecution.h"
#include "Runtime/Camera/CommandBuffers/RenderingCommandBuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/Tests/RenderTestEnvironment.h"
#include "Runtime/GfxDevice/AsyncReadbackManager.h"
#include "Runtime/GfxDevice/GPUFence.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderKeywords.h"
#include "Runtime/GfxDevice/ShaderPropertyNames.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Graphics/Textures/BuiltinTextures.h"
#include "Runtime/Graphics/Textures/RenderBufferManager.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "Runtime/Graphics/Textures/SharedTextureData.h"
#include "Runtime/Graphics/Textures/Tests/RenderTextureTestSupport.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Shaders/ComputeShader.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/Tests/ShaderTestDevice.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/LogMessageOnce.h"
#include "Runtime/Utilities/TextUtilities.h"

namespace
{
// Checks command buffers at three levels: the bytes that recording puts in the stream, the copies
// and reference counts of buffers and event tables, and the calls a recording device logs when a
// buffer is executed. Most tests record into a fixture's m_Buffer, clear the device log, execute
// against m_Context, a private copy of the global shader context, and then compare log, messages
// and shader values. Draw tests plug in callbacks that write to file-level vectors. Caps, the
// temporary texture pool, once-only messages and the plugged-in functions are shared by the
// process, so whoever changes them has to put them back.
uint32_t StreamWordAt(const RenderingCommandBuffer& buffer, uint64_t offset)
{
    uint32_t value;
    // Copied bytewise, so the offset needs no alignment. The caller keeps offset + 4 within the
    // stream.
    std::memcpy(&value, buffer.GetStream().m_Data + offset, 4);
    return value;
}

// The sizes are passed on unchecked; a later test uses this to record a width of -5.
RenderTextureDesc TempDesc(int width, int height)
{
    // Zeroing first leaves the fields not set here at 0, among them the flags that the random
    // write test adds to.
    RenderTextureDesc desc{};
    desc.width = width;
    desc.height = height;
    desc.msaaSamples = 1;
    desc.volumeDepth = 1;
    desc.colorFormat = 0;
    desc.depthBufferBits = 0;
    desc.dimension = 2;
    return desc;
}

// Gives 0 when the context has no texture under the name.
uint32_t BoundTextureID(ShaderGlobalContext& context, int32_t name)
{
    const ShaderTextureEntry* entry = context.properties.FindTextureEntry(name);
    return entry != nullptr ? entry->texEnv.textureID : 0;
}

TEST(RenderingCommandBufferTest, AlignedPayloadsStartAtMultiplesOfEightAndOneBytePayloadsPadTheNextTypeWord)
{
    // A new buffer starts with one reference, which the test gives up at the end.
    RenderingCommandBuffer* buffer = NewRenderingCommandBuffer(kMemRenderer);
    // DrawRenderer: type at 0, a 12-byte payload at 4..16; the aligned fence command's type word is at 16 and its
    // payload at the next multiple of 8 after it: 24.
    buffer->AppendCommand(kRenderCommandDrawRenderer, 12);
    // AppendCommand returns the start of the payload. The type word takes 16..20, the payload
    // 24..40, so 4 bytes of padding lie between them.
    uint8_t* fencePayload = buffer->AppendCommand(kRenderCommandCreateGPUFence, 16);
    EXPECT_EQ(StreamWordAt(*buffer, 16), uint32_t{kRenderCommandCreateGPUFence});
    EXPECT_EQ(fencePayload - buffer->GetStream().m_Data, 24);
    EXPECT_EQ(buffer->GetStream().m_Size, 40u);
    // SetInvertCulling: type at 40, one byte at 44; the next type word at 48.
    buffer->SetInvertCulling(true);
    // 40 + 4 + 1 = 45: no padding is added behind a payload, so the size may be odd until the next
    // command is appended.
    EXPECT_EQ(buffer->GetStream().m_Size, 45u);
    buffer->ReleaseTemporaryRT(7);
    // 45 is rounded up to 48 for the type word, and the 4-byte payload follows at 52.
    EXPECT_EQ(StreamWordAt(*buffer, 48), uint32_t{kRenderCommandReleaseTemporaryRT});
    EXPECT_EQ(StreamWordAt(*buffer, 52), 7u);
    buffer->Release();
}

TEST(RenderingCommandBufferTest, PayloadSizesOfTheTable)
{
    struct Case
    {
        uint32_t type;
        // Bytes of the fixed payload, without the type word in front of it.
        uint32_t size;
        // True when the payload has to start at a multiple of 8.
        bool aligned;
    };
    // The last case is a bare type number for which both functions still answer: size 0 and no
    // alignment.
    const Case cases[] = {{kRenderCommandDrawMesh, 80, false},
                          {kRenderCommandCopyCounterValue, 24, true},
                          {kRenderCommandSetRenderTargetMulti, 144, false},
                          {kRenderCommandGetTemporaryRT, 56, false},
                          {kRenderCommandSetViewProjectionMatrices, 132, false},
                          {kRenderCommandIssuePluginCustomBlit, 48, true},
                          {kRenderCommandSetInvertCulling, 1, false},
                          {kRenderCommandRequestAsyncReadbackTexture, 48, true},
                          {49, 0, false}};
    for (const Case& c : cases)
    {
        // The type is printed on failure, since every case shares these two lines.
        EXPECT_EQ(GetRenderCommandFixedSize(c.type), c.size) << c.type;
        EXPECT_EQ(IsAlignedRenderCommand(c.type), c.aligned) << c.type;
    }
}

TEST(RenderingCommandBufferTest, CopiesKeepFencesAndBlocksButNotScriptHandlesAndUseTheGraphicsQueue)
{
    RenderingCommandBuffer* buffer = NewRenderingCommandBuffer(kMemRenderer);
    buffer->SetName("copy me");
    // Set away from the graphics queue, so the copy's queue below shows that the type is not
    // copied.
    buffer->SetQueueType(1);
    buffer->SetGlobalFloat(5, 2.0f);
    // The sheet starts with the test's reference; AddPropertyBlock makes it two and the copy
    // three.
    auto* block = KORVA_NEW(ShaderPropertySheet, kMemRenderer)(kMemRenderer);
    buffer->AddPropertyBlock(block);
    // The fence lives on the stack. Its count starts at 1 by hand, AddFence makes it 2 and copying
    // the buffer 3.
    GPUFence fence{};
    fence.refCount.store(1);
    buffer->AddFence(&fence);
    buffer->AddScriptHandle(42);
    {
        auto* copy = KORVA_NEW(RenderingCommandBuffer, kMemRenderer)(kMemRenderer, *buffer);
        EXPECT_EQ(copy->GetRefCount(), 1);
        EXPECT_EQ(copy->GetName(), "copy me");
        EXPECT_EQ(copy->GetQueueType(), RenderingCommandBuffer::kGraphicsQueue);
        // The stream is compared by size and then by content; the memcmp reads only as many bytes
        // as both streams hold.
        EXPECT_EQ(copy->GetStream().m_Size, buffer->GetStream().m_Size);
        EXPECT_EQ(std::memcmp(copy->GetStream().m_Data, buffer->GetStream().m_Data, buffer->GetStream().m_Size), 0);
        EXPECT_EQ(block->GetRefCount(), 3); // the test, the source and the copy
        EXPECT_EQ(fence.refCount.load(), 3);
        EXPECT_TRUE(copy->GetScriptHandles().empty());
        // Releasing the copy gives the block back; the fence record is not from a pool here, so keep it out.
        const_cast<dynamic_array<GPUFence*>&>(copy->GetFences()).clear();
        copy->Release();
    }
    // Back from 3 to 2: the released copy gave up its own reference and no other.
    EXPECT_EQ(block->GetRefCount(), 2);
    // The same precaution for the source: its release must not hand a stack fence to the pool.
    const_cast<dynamic_array<GPUFence*>&>(buffer->GetFences()).clear();
    buffer->Release();
    EXPECT_EQ(block->GetRefCount(), 1);
    block->Release();
}

TEST(RenderEventsContextTest, CopyingAContextCopiesBuffersAndKeepsNullEntries)
{
    // The table has one list of buffers, with a parallel list of masks, for each event.
    RenderEventsContext events(RenderEventsContext::kCameraEventCount);
    RenderingCommandBuffer* buffer = NewRenderingCommandBuffer(kMemRenderer);
    buffer->SetViewport(1, 2, 3, 4);
    events.AddCommandBuffer(3, buffer, 5);
    // A null buffer still takes a slot with its mask, so the indices of buffers and masks stay in
    // step.
    events.AddCommandBuffer(3, nullptr, 1);
    events.AddCommandBuffer(7, buffer);
    // The test's reference plus one for each of the two entries that hold the buffer; the null
    // entry adds none.
    EXPECT_EQ(buffer->GetRefCount(), 3);
    EXPECT_EQ(events.CountCommandBuffers(), 3);
    {
        // The copy clones the buffers instead of sharing them, so its entry is another object with
        // a stream of the same size.
        RenderEventsContext copy(events);
        ASSERT_EQ(copy.GetBuffers(3).size(), 2u);
        EXPECT_NE(copy.GetBuffers(3)[0], buffer);
        EXPECT_EQ(copy.GetBuffers(3)[0]->GetStream().m_Size, buffer->GetStream().m_Size);
        EXPECT_EQ(copy.GetBuffers(3)[1], nullptr);
        EXPECT_EQ(copy.GetMasks(3)[0], 5);
        EXPECT_EQ(copy.GetMasks(3)[1], 1);
        // Null entries count too: two at event 3 and one at event 7.
        EXPECT_EQ(copy.CountCommandBuffers(), 3);
    }
    // Destroying the copy released its clones and left the source's references alone.
    EXPECT_EQ(buffer->GetRefCount(), 3);
    // Removes the entry at event 3; the one at event 7 keeps its reference, so the count goes from
    // 3 to 2.
    events.RemoveCommandBuffer(3, buffer);
    EXPECT_EQ(buffer->GetRefCount(), 2);
    events.ClearAll();
    EXPECT_EQ(events.CountCommandBuffers(), 0);
    EXPECT_EQ(buffer->GetRefCount(), 1);
    buffer->Release();
    // A table of no events is valid and counts nothing.
    EXPECT_EQ(RenderEventsContext(0).CountCommandBuffers(), 0);
}

// Runs m_Buffer on the recording device of the base class. The constructor brings the shared
// render state to a known start, and the destructor puts it back so the next test does not depend
// on this one.
class CommandBufferExecutionTest : public RenderTextureTestBase
{
protected:
    CommandBufferExecutionTest()
    {
        // The whole struct is saved, so a test may change any cap without restoring it itself.
        m_Caps = GetGraphicsCaps();
        MakeRenderTestFormatsRenderable();
        GetGraphicsCaps().npotRenderTextureSupport = 1;
        // A warning that an earlier test already logged would otherwise be suppressed here and
        // missing from the expected messages.
        ClearLogMessagesOnce();
        // Temporaries other tests left in the pool would count among the ones these tests release.
        GetRenderBufferManager().ReleaseAll();
        m_Buffer = NewRenderingCommandBuffer(kMemRenderer);
        m_Buffer->SetName("test buffer");
        // A copy of the global context, so values set by the commands stay out of the global one.
        m_Context.CopyFrom(*GetShaderGlobalContext());
    }
    ~CommandBufferExecutionTest() override
    {
        // The buffer goes before the pool is emptied, and the caps come back last, after the
        // cleanup that ran under the test's caps.
        m_Buffer->Release();
        GetRenderBufferManager().ReleaseAll();
        RenderTexture::SetBackBufferActive();
        ClearLogMessagesOnce();
        GetGraphicsCaps() = m_Caps;
    }
    // The false asks for the device state to be restored after the run. Tests that want to see
    // what stays bound call ExecuteCommandBuffer themselves with true.
    void Execute(CommandBufferTempRTList* list = nullptr, int32_t queueType = RenderingCommandBuffer::kGraphicsQueue)
    {
        ExecuteCommandBuffer(*m_Buffer, m_Context, false, list, queueType, nullptr);
    }

    // The caps as they were before the constructor changed them.
    GraphicsCaps m_Caps;
    // The fixture's own reference; an event table that takes the buffer adds its own.
    RenderingCommandBuffer* m_Buffer = nullptr;
    ShaderGlobalContext m_Context;
};

TEST_F(CommandBufferExecutionTest, AnEmptyBufferChangesNoDeviceState)
{
    // Values other than 0, so that a run which reset the bias instead of leaving it would show.
    // The log is cleared after this because setting it is a device call too.
    m_Device->SetGlobalDepthBias(1.0f, 2.0f);
    m_Device->ClearLog();
    Execute();
    EXPECT_TRUE(m_Device->GetLog().empty());
    float bias = 0.0f;
    float slope = 0.0f;
    m_Device->GetGlobalDepthBias(&bias, &slope);
    EXPECT_EQ(bias, 1.0f);
    EXPECT_EQ(slope, 2.0f);
    EXPECT_EQ(m_Context.word, 0u);
}

TEST_F(CommandBufferExecutionTest, TenCommandsMakeTheExpectedDeviceCallsAndTheStateComesBack)
{
    RenderTexture* target = MakeTexture(32, 16, 0);
    // Created ahead of the run, so that binding it does not have to create it in the middle of the
    // expected calls.
    ASSERT_TRUE(target->Create());
    const int32_t tempName = InternPropertyName("_CommandBufferTemp");
    const float color[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    const float vector[4] = {1, 2, 3, 4};
    // AddTargetTexture stores the instance ID in the buffer's texture list and returns its index.
    // The identifier carries that index, its kind, and -1 where a temporary would have its name.
    m_Buffer->SetRenderTarget(
        RenderTargetIdentifier{m_Buffer->AddTargetTexture(target->GetInstanceID()), kRenderTargetListTexture, -1});
    m_Buffer->ClearRenderTarget(7, color, 1.0f, 0);
    m_Buffer->SetViewport(1, 2, 30, 14);
    m_Buffer->EnableScissorRect(2, 3, 4, 5);
    m_Buffer->SetGlobalDepthBias(0.5f, 1.5f);
    m_Buffer->SetInvertCulling(true);
    m_Buffer->SetGlobalVector(InternPropertyName("_CommandBufferVector"), vector);
    // Deliberately without a ReleaseTemporaryRT: the end of the execution has to return it.
    m_Buffer->GetTemporaryRT(tempName, TempDesc(8, 8), 1);
    // Culling is back at its first value here, which is why no third SetGlobalInvertCulling
    // follows at the end.
    m_Buffer->SetInvertCulling(false);
    m_Buffer->DisableScissorRect();

    // The bias the run has to restore after the command sets 0.5 and 1.5.
    m_Device->SetGlobalDepthBias(0.0f, 0.0f);
    m_Device->ClearLog();
    Execute();
    std::vector<std::string> calls;
    // Keeps the lines that start with one of six names and cuts them at the parenthesis, so the
    // order of the calls is compared and not their arguments. rfind with position 0 is a test for
    // a prefix.
    for (const std::string& line : m_Device->GetLog())
        if (line.rfind("SetRenderTargetsImpl", 0) == 0 || line.rfind("Clear(", 0) == 0 || line.rfind("SetViewport", 0) == 0 ||
            line.rfind("SetScissorRect", 0) == 0 || line.rfind("DisableScissor", 0) == 0 ||
            line.rfind("SetGlobalInvertCulling", 0) == 0)
            calls.push_back(line.substr(0, line.find('(') == std::string::npos ? line.size() : line.find('(')));
    const std::vector<std::string> expected = {
        "SetRenderTargetsImpl",
        "SetViewport", // binding the target sets its viewport
        "Clear",
        "SetViewport",
        "SetScissorRect",
        "SetGlobalInvertCulling",
        "SetGlobalInvertCulling",
        "DisableScissor",
        "SetRenderTargetsImpl",
        "SetViewport",    // the saved back buffer comes back
        "DisableScissor", // the scissor was off before
    };
    EXPECT_EQ(calls, expected);
    // Starts at 1, so the zeros below must come from the device.
    float bias = 1.0f;
    float slope = 1.0f;
    m_Device->GetGlobalDepthBias(&bias, &slope);
    EXPECT_EQ(bias, 0.0f);
    EXPECT_EQ(slope, 0.0f);
    // Null stands for the back buffer.
    EXPECT_EQ(RenderTexture::GetActive(0), nullptr);
    // Shader values are not device state: the vector stays in the context after the run. A
    // negative offset would mean that it is missing.
    const int vectorOffset = m_Context.properties.FindVectorPropertyOffset(InternPropertyName("_CommandBufferVector"));
    ASSERT_GE(vectorOffset, 0);
    // The never-released temporary went back to the pool.
    EXPECT_EQ(GetRenderBufferManager().GetUsedTextureCount(), 0);
    // Exactly one, because the constructor emptied the pool.
    EXPECT_EQ(GetRenderBufferManager().GetFreeTextureCount(), 1);
}

TEST_F(CommandBufferExecutionTest, ReleasingAnUnknownTemporaryIsSilentAndALaterLookupWarnsOnce)
{
    const int32_t name = InternPropertyName("_NeverMade");
    m_Buffer->ReleaseTemporaryRT(name);
    // Captures across every run below, so the final comparison also shows that the first run added
    // nothing.
    LogCapture log;
    Execute();
    EXPECT_EQ(log.Messages(), "");
    // Clear drops the commands but keeps the name, which the messages below still show.
    m_Buffer->Clear();
    m_Buffer->SetRenderTarget(RenderTargetIdentifier{-1, kRenderTargetTemporary, name});
    m_Buffer->SetGlobalTexture(InternPropertyName("_Other"), RenderTargetIdentifier{-1, kRenderTargetTemporary, name});
    Execute();
    // The second run repeats both lookups and must add no text. The two commands each get a
    // message because the text names the command.
    Execute();
    EXPECT_EQ(log.Messages(),
              "CommandBuffer: temporary render texture _NeverMade not found while executing test buffer (SetRenderTarget)\n"
              "CommandBuffer: temporary render texture _NeverMade not found while executing test buffer (SetGlobalTexture)\n");
}

// Whether a temporary goes back to the pool by its ReleaseTemporaryRT or at the end of the execution, the global name
// that still samples it is left on the built-in black texture, so a later draw never samples a texture the pool
// handed to another camera.
TEST_F(CommandBufferExecutionTest, ATemporaryBackInThePoolLeavesItsGlobalNameOnTheBlackTexture)
{
    // The fallback texture has to exist before its ID can be compared; it is cleaned up at the end
    // of the test.
    InitializeBuiltinTextures();
    ASSERT_NE(GetBlackTexture(), nullptr);
    const uint32_t black = GetBlackTexture()->GetTextureID().m_ID;
    const int32_t name = InternPropertyName("_CameraImage");
    const int32_t second = InternPropertyName("_SecondImage");
    // Temporaries are found by the name in the last field; the list index is not used and stays
    // -1.
    const RenderTargetIdentifier secondTemporary{-1, kRenderTargetTemporary, second};
    struct Case
    {
        const char* name;
        bool release;       // ReleaseTemporaryRT before the end
        bool pointAtSecond; // the name is then given a second temporary, never released
    };
    const Case cases[] = {
        {"released", true, false},
        {"never released: returned at the end", false, false},
        {"pointed at another temporary returned at the end", false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The commands are recorded anew for each case, while m_Context carries its bindings over.
        m_Buffer->Clear();
        m_Buffer->GetTemporaryRT(name, TempDesc(16, 16), 1);
        if (c.pointAtSecond)
        {
            m_Buffer->GetTemporaryRT(second, TempDesc(16, 16), 1);
            // Now the name samples the second temporary while its own texture is also in use. Both
            // go back at the end, and both names must end on black.
            m_Buffer->SetGlobalTexture(name, secondTemporary);
        }
        if (c.release)
            m_Buffer->ReleaseTemporaryRT(name);
        Execute();
        EXPECT_EQ(BoundTextureID(m_Context, name), black);
        if (c.pointAtSecond)
            EXPECT_EQ(BoundTextureID(m_Context, second), black);
        EXPECT_EQ(GetRenderBufferManager().GetUsedTextureCount(), 0);
        // Another camera takes the pooled texture: the name does not sample it.
        RenderTexture* other = GetRenderBufferManager().GetTempBufferFromDesc(TempDesc(16, 16));
        // The same description as the temporaries had, so the pool can hand out one of their
        // textures.
        ASSERT_NE(other, nullptr);
        EXPECT_NE(BoundTextureID(m_Context, name), other->GetTextureID().m_ID);
        // Returned, so the next case finds no used texture in the pool.
        GetRenderBufferManager().ReleaseTempBuffer(other);
    }
    CleanupBuiltinTextures();
}

TEST_F(CommandBufferExecutionTest, TemporariesInACallersListLiveUntilTheEndOfThatExecution)
{
    const int32_t name = InternPropertyName("_ListTemp");
    // No release is recorded, so the temporary is still in use when the stream ends.
    m_Buffer->GetTemporaryRT(name, TempDesc(8, 8), 0);
    CommandBufferTempRTList list(kMemTempAlloc);
    Execute(&list);
    // The executor empties the list it was given; the caller has nothing left to return.
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(GetRenderBufferManager().GetUsedTextureCount(), 0);
}

TEST_F(CommandBufferExecutionTest, BadCommandsFailAloneAndAnUnknownTypeEndsTheStream)
{
    // An identity matrix but for its first element, so a single non-finite value is enough for the
    // refusal.
    const float nanMatrix[16] = {std::nanf(""), 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    m_Buffer->GetTemporaryRT(InternPropertyName("_Negative"), TempDesc(-5, 8), 0);
    m_Buffer->SetViewProjectionMatrices(nanMatrix, nullptr);
    m_Buffer->SetViewport(0, 0, 10, 10);
    // Type 60 has no known payload size, so the reader cannot tell where the next command starts
    // and has to stop.
    m_Buffer->AppendCommand(60, 0);
    m_Buffer->SetViewport(5, 5, 10, 10);
    m_Device->ClearLog();
    LogCapture log;
    Execute();
    // One message per bad command, in stream order. The previous command, 16, is the SetViewport
    // recorded just before.
    EXPECT_EQ(log.Messages(), "RenderingCommandBuffer test buffer: GetTemporaryRT _Negative with invalid size -5 x 8\n"
                              "RenderingCommandBuffer test buffer: SetViewProjectionMatrices with a non-finite matrix\n"
                              "Unknown RenderingCommandBuffer command: 60 (previous command: 16) in test buffer\n");
    // The viewport after the two refused commands is set; the one behind the unknown type is not.
    EXPECT_EQ(m_Device->CountCalls("SetViewport(0, 0, 10, 10)"), 1);
    EXPECT_EQ(m_Device->CountCalls("SetViewport(5, 5, 10, 10)"), 0);
}

TEST_F(CommandBufferExecutionTest, CopyTextureCommandsCopyByTheirMode)
{
    // Two 4 x 4 RGBA32 textures of the texture list; the source's bytes count up.
    Texture2D* source = CreateTexture2D(kMemTexture, 4);
    Texture2D* target = CreateTexture2D(kMemTexture, 4);
    ASSERT_TRUE(source->InitTexture(4, 4, kTexFormatRGBA32, 0, 1, -1));
    ASSERT_TRUE(target->InitTexture(4, 4, kTexFormatRGBA32, 0, 1, -1));
    uint8_t* from = source->GetSharedTextureData()->GetData();
    // Values 1 to 64 and no 0, so a zero byte in the target means that it was not copied.
    for (int i = 0; i < 64; ++i)
        from[i] = static_cast<uint8_t>(i + 1);
    // The identifiers hold list indices, not textures, so they stay right only while the list is
    // filled in this order.
    const RenderTargetIdentifier sourceId{m_Buffer->AddSourceTexture(source->GetInstanceID()), kRenderTargetListTexture, -1};
    const RenderTargetIdentifier targetId{m_Buffer->AddSourceTexture(target->GetInstanceID()), kRenderTargetListTexture, -1};
    const std::vector<uint8_t> whole(from, from + 64);
    std::vector<uint8_t> region(64, 0);
    // Texel (1, 2) starts at byte (2 * 4 + 1) * 4 = 36 and goes to byte 3 * 4 = 12: the values 37
    // to 40 land in bytes 12 to 15.
    std::memcpy(region.data() + 3 * 4, from + (2 * 4 + 1) * 4, 4); // texel (1, 2) to (3, 0)
    struct Case
    {
        const char* name;
        int mode;
        const std::vector<uint8_t> expected;
    };
    // With these textures the first three modes give the same bytes although a 1 x 1 rectangle is
    // passed; only mode 4 obeys the rectangle. An unknown mode copies nothing and logs nothing.
    const Case cases[] = {
        {"whole texture", 1, whole},
        {"element with its mips", 2, whole},
        {"one mip", 3, whole},
        {"region", 4, region},
        {"unknown mode", 7, std::vector<uint8_t>(64, 0)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Zeroed each time, or the bytes of the previous case could pass for a copy.
        std::memset(target->GetSharedTextureData()->GetData(), 0, 64);
        m_Buffer->Clear();
        // Clear emptied the texture list as well. Adding both again in the same order makes the
        // stored identifiers valid.
        m_Buffer->AddSourceTexture(source->GetInstanceID());
        m_Buffer->AddSourceTexture(target->GetInstanceID());
        // Source element 0, mip 0, origin (1, 2), size 1 x 1; target element 0, mip 0, origin (3,
        // 0).
        m_Buffer->CopyTexture(sourceId, 0, 0, 1, 2, 1, 1, targetId, 0, 0, 3, 0, c.mode);
        LogCapture log;
        Execute();
        EXPECT_EQ(log.Messages(), "");
        const uint8_t* to = target->GetSharedTextureData()->GetData();
        EXPECT_EQ(std::vector<uint8_t>(to, to + 64), c.expected);
    }

    // A side that does not resolve is named and nothing is copied; a conversion goes to the texture conversion.
    m_Buffer->Clear();
    m_Buffer->AddSourceTexture(source->GetInstanceID());
    m_Buffer->CopyTexture(sourceId, 0, 0, 0, 0, 4, 4,
                          RenderTargetIdentifier{-1, kRenderTargetTemporary, InternPropertyName("_NoCopy")}, 0, 0, 0, 0, 1);
    m_Buffer->ConvertTexture(0, 0, 0, 0);
    // Changed after the copies above, which ran under the fixture's caps; the fixture's destructor
    // restores the value.
    GetGraphicsCaps().copyTextureSupport = 0;
    LogCapture log;
    Execute();
    EXPECT_EQ(log.Messages(),
              "CommandBuffer: temporary render texture _NoCopy not found while executing test buffer (Copy destination)\n"
              "Graphics.ConvertTexture is not supported on the target device.\n");
    // Both textures belong to the test, and the buffer refers to them only by instance ID.
    DeleteObjectInstance(source);
    DeleteObjectInstance(target);
}

TEST_F(CommandBufferExecutionTest, SeveralColourTargetsAreBoundTogetherOrNotAtAll)
{
    // None of the three is created here; binding them has to do it.
    RenderTexture* first = MakeTexture(16, 16, 0);
    RenderTexture* second = MakeTexture(16, 16, 0);
    RenderTexture* depth = MakeTexture(16, 16, 2);
    const RenderTargetIdentifier colors[2] = {
        {m_Buffer->AddTargetTexture(first->GetInstanceID()), kRenderTargetListTexture, -1},
        {m_Buffer->AddTargetTexture(second->GetInstanceID()), kRenderTargetListTexture, -1},
    };
    m_Buffer->SetRenderTargetMulti(
        colors, 2, RenderTargetIdentifier{m_Buffer->AddTargetTexture(depth->GetInstanceID()), kRenderTargetListTexture, -1});
    // Kept bound (no restore) so the device shows what the command bound; the textures were created on demand.
    ExecuteCommandBuffer(*m_Buffer, m_Context, true, nullptr, RenderingCommandBuffer::kGraphicsQueue, nullptr);
    ASSERT_TRUE(first->IsCreated() && second->IsCreated());
    // The order of the array is the order of the colour slots. Depth comes from a texture of its
    // own.
    EXPECT_EQ(m_Device->GetActiveRenderColorSurface(0), first->GetColorSurface());
    EXPECT_EQ(m_Device->GetActiveRenderColorSurface(1), second->GetColorSurface());
    EXPECT_EQ(m_Device->GetActiveRenderDepthSurface(), depth->GetDepthSurface());

    // One target that does not resolve binds none of them; a colour count outside 1..8 is refused.
    RenderTexture::SetBackBufferActive();
    m_Buffer->Clear();
    // The first entry does not resolve and the second does, so binding just the valid ones would
    // show as a device call.
    const RenderTargetIdentifier missing[2] = {
        {-1, kRenderTargetTemporary, InternPropertyName("_MissingColour")},
        {m_Buffer->AddTargetTexture(first->GetInstanceID()), kRenderTargetListTexture, -1}};
    m_Buffer->SetRenderTargetMulti(missing, 2, RenderTargetIdentifier{-1, kRenderTargetListTexture, -1});
    m_Buffer->SetRenderTargetMulti(missing, 0, RenderTargetIdentifier{-1, kRenderTargetListTexture, -1});
    m_Device->ClearLog();
    LogCapture log;
    Execute();
    // Not even a restoring call: neither command changed the binding, so there is nothing to put
    // back.
    EXPECT_EQ(m_Device->CountCalls("SetRenderTargetsImpl"), 0);
    EXPECT_EQ(log.Messages(),
              "CommandBuffer: temporary render texture _MissingColour not found while executing test buffer (SetRenderTarget "
              "color buffer)\n"
              "RenderingCommandBuffer test buffer: SetRenderTargetMulti with 0 colour targets (1 to 8)\n");
}

TEST_F(CommandBufferExecutionTest, RenderTargetActionsOverrideOnlyToDropContents)
{
    struct Case
    {
        const char* why;
        RenderTargetActions actions;
        // Three characters for colour, a space, three for depth; the checks below cut it at these
        // positions.
        const char* bound; // "colour load/store depth load/store" as the device got them
    };
    // The actions are colour load, colour store, depth load, depth store. A load of 2 and a store
    // of 3 reach the device; the 1s of the second case do not, and the surfaces' 0 stays.
    const Case cases[] = {
        {"load 2 and store 3 drop both contents", {2, 3, 2, 3}, "2/3 2/3"},
        {"other values keep the surfaces' pending load and store", {1, 1, 1, 0}, "0/0 0/0"},
        {"colour and depth are separate", {0, 0, 2, 3}, "0/0 2/3"},
    };
    RenderTexture* target = MakeTexture(16, 16, 2);
    RenderTexture* second = MakeTexture(16, 16, 0);
    // Created up front, so the one bind counted below is the command's.
    ASSERT_TRUE(target->Create() && second->Create());
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        // The single and the multiple form have to treat the actions alike, so each case runs
        // through both.
        for (bool multi : {false, true})
        {
            m_Buffer->Clear();
            const RenderTargetIdentifier id{m_Buffer->AddTargetTexture(target->GetInstanceID()), kRenderTargetListTexture, -1};
            if (multi)
            {
                // The first target is colour slot 0 and also the source of the depth surface.
                const RenderTargetIdentifier colors[2] = {
                    id, {m_Buffer->AddTargetTexture(second->GetInstanceID()), kRenderTargetListTexture, -1}};
                m_Buffer->SetRenderTargetMulti(colors, 2, id, 0, -1, 0, c.actions);
            }
            else
                m_Buffer->SetRenderTarget(id, 0, -1, 0, c.actions);
            m_Device->ClearLog();
            // True leaves the targets bound. Restoring them would log a second
            // SetRenderTargetsImpl and break the count of one.
            ExecuteCommandBuffer(*m_Buffer, m_Context, true, nullptr, RenderingCommandBuffer::kGraphicsQueue, nullptr);
            ASSERT_EQ(m_Device->CountCalls("SetRenderTargetsImpl"), 1);
            std::string line;
            for (const std::string& call : m_Device->GetLog())
                if (call.rfind("SetRenderTargetsImpl", 0) == 0)
                    line = call;
            // From "0/0 2/3" this takes "0/0" for colour and, with the next line, "2/3" for depth.
            const std::string colour = std::string(c.bound).substr(0, 3);
            const std::string depth = std::string(c.bound).substr(4);
            // Both colour slots get the same action. The text is copied into a std::string before
            // the temporary that Format returned is gone.
            const std::string expectedColors =
                multi ? Format("colors=[%u:%s %u:%s]", target->GetTextureID().m_ID, colour.c_str(), second->GetTextureID().m_ID,
                               colour.c_str())
                            .c_str()
                      : Format("colors=[%u:%s]", target->GetTextureID().m_ID, colour.c_str()).c_str();
            EXPECT_NE(line.find(expectedColors), std::string::npos) << line;
            EXPECT_NE(line.find(Format("depth=%u:%s", target->GetDepthSurface()->textureID.m_ID, depth.c_str()).c_str()),
                      std::string::npos)
                << line;
            // The back buffer again, so the next round starts from the same binding.
            RenderTexture::SetBackBufferActive();
        }
    }
}

TEST_F(CommandBufferExecutionTest, RandomWriteTargetsNeedTextureMadeForRandomWrites)
{
    const int32_t writable = InternPropertyName("_Writable");
    const int32_t plain = InternPropertyName("_Plain");
    RenderTextureDesc desc = TempDesc(8, 8);
    // The only difference between the two temporaries, so it decides which one is accepted.
    desc.flags |= kRTFlagRandomWrite;
    m_Buffer->GetTemporaryRT(writable, desc, 0);
    m_Buffer->GetTemporaryRT(plain, TempDesc(8, 8), 0);
    m_Buffer->SetRandomWriteTarget(1, RenderTargetIdentifier{-1, kRenderTargetTemporary, writable});
    m_Buffer->SetRandomWriteTarget(2, RenderTargetIdentifier{-1, kRenderTargetTemporary, plain});
    // Recorded twice on purpose: both must be refused, but the refusal is logged once.
    m_Buffer->SetRandomWriteTarget(2, RenderTargetIdentifier{-1, kRenderTargetTemporary, plain});
    m_Device->ClearLog();
    LogCapture log;
    Execute();
    // The temporary's texture ID is not known here, so the call is matched up to the ID and a
    // binding of 0 is ruled out separately.
    EXPECT_EQ(m_Device->CountCalls("SetRandomWriteTargetTexture(1, "), 1);
    EXPECT_EQ(m_Device->CountCalls("SetRandomWriteTargetTexture(1, 0)"), 0) << "the writable temporary is bound";
    // A refused texture clears the slot, for both commands.
    EXPECT_EQ(m_Device->CountCalls("SetRandomWriteTargetTexture(2, 0)"), 2);
    const std::string messages = log.Messages();
    // The message contains the name of a pooled texture, so it is checked by its beginning and its
    // end.
    const std::string refusal = "cannot be used with SetRandomWriteTarget because it does not have random write enabled\n";
    const size_t at = messages.find(refusal);
    ASSERT_NE(at, std::string::npos) << messages;
    EXPECT_EQ(messages.rfind("CommandBuffer: RenderTexture '", at), 0u) << messages;
    // The text ends with the first refusal, so no second message follows it.
    EXPECT_EQ(messages.size(), at + refusal.size()) << "logged once: " << messages;
}

TEST_F(CommandBufferExecutionTest, RandomWriteBuffersResetTheirCounterAndADisposedOneBindsNothing)
{
    // Set before the buffers are made; the assertion below checks that they got a device ID.
    GetGraphicsCaps().shaderFeatures |= 1u << 14; // compute
    ComputeBuffer reset(4, 4, 2);
    ComputeBuffer kept(4, 4, 2);
    auto* disposed = new ComputeBuffer(4, 4, 2);
    ASSERT_NE(reset.GetBufferID().m_ID, 0u);
    // The last argument decides whether the counter is kept: false sets it to 0 before the bind,
    // true leaves it.
    m_Buffer->SetRandomWriteTarget(1, &reset, false);
    m_Buffer->SetRandomWriteTarget(2, &kept, true);
    m_Buffer->SetRandomWriteTarget(3, disposed, false);
    m_Buffer->CopyCounterValue(disposed, &kept, 8);
    // Deleted between recording and running, so the commands must find out at execution that it is
    // gone.
    delete disposed;
    m_Device->ClearLog();
    Execute();
    std::vector<std::string> calls;
    for (const std::string& line : m_Device->GetLog())
        if (line.rfind("SetRandomWriteTargetBuffer", 0) == 0 || line.rfind("SetComputeBufferCounterValue", 0) == 0)
            calls.push_back(line);
    // The reset of slot 1 comes before its bind, slot 2 has no reset, and the disposed buffer
    // leaves 0 in slot 3.
    const std::vector<std::string> expected = {
        Format("SetComputeBufferCounterValue(%u, 0)", reset.GetBufferID().m_ID).c_str(),
        Format("SetRandomWriteTargetBuffer(1, %u)", reset.GetBufferID().m_ID).c_str(),
        Format("SetRandomWriteTargetBuffer(2, %u)", kept.GetBufferID().m_ID).c_str(),
        "SetRandomWriteTargetBuffer(3, 0)",
    };
    EXPECT_EQ(calls, expected);
}

TEST_F(CommandBufferExecutionTest, ATruncatedVariableCommandIsNotReadPastTheStream)
{
    const float values[2] = {1.0f, 2.0f};
    m_Buffer->SetGlobalArray(kRenderCommandSetGlobalFloatArray, InternPropertyName("_Floats"), values, 2);
    // Claim 1000 elements in a stream that holds 2.
    int32_t count = 1000;
    // The count lies 8 bytes into the stream and the two values behind it. 1000 floats would need
    // 4000 bytes where 8 are left.
    std::memcpy(const_cast<uint8_t*>(m_Buffer->GetStream().m_Data) + 8, &count, 4);
    LogCapture log;
    Execute();
    EXPECT_EQ(log.Messages(), "RenderingCommandBuffer test buffer: command 30 runs past the end of the stream\n");
    // The check comes before the values are used, so no part of the array reaches the context.
    EXPECT_LT(m_Context.properties.FindFloatPropertyOffset(InternPropertyName("_Floats")), 0);
}

TEST_F(CommandBufferExecutionTest, AsyncQueuesReportUnsuitableCommandsOnceAndStillRunThem)
{
    m_Buffer->SetViewport(0, 0, 8, 8);
    LogCapture log;
    // The 1 is the queue the buffer is run for, here an asynchronous one.
    Execute(nullptr, 1);
    Execute(nullptr, 1);
    EXPECT_EQ(log.Messages(),
              "Command buffer test buffer contains at least one command (command type: 16) that is not suitable to be "
              "executed in async compute: (previous command: -1)\n");
    // The report does not stop the command: it ran in both executions, while its message appeared
    // once.
    EXPECT_EQ(m_Device->CountCalls("SetViewport(0, 0, 8, 8)"), 2);
}

// A compute shader of one kernel (program set) with a constant "_Gain" at 0, a texture "_Ramp" of any dimension and a
// buffer "_Items": what the compute commands bind before they dispatch.
ComputeShader* MakeCommandBufferComputeShader(int* program)
{
    ComputeShader* shader = CreateTestComputeShader();
    shader->SetName("Command Compute");
    ComputeShaderVariant variant;
    variant.renderer = kGfxRendererMetal;
    ComputeShaderCB params;
    params.name = InternPropertyName("CommandParams");
    // One 16-byte block; the gain keeps its default offset of 0 and takes the first 4 bytes.
    params.size = 16;
    ComputeShaderParam gain;
    gain.name = InternPropertyName("_Gain");
    gain.columnCount = 1;
    // The parts are put in by copying, so each is complete before it goes into the next larger
    // one.
    params.params.push_back(gain);
    variant.constantBuffers.push_back(params);
    ComputeShaderKernel kernel;
    kernel.name = "CSMain";
    // The address of the caller's int serves as the program handle, so the int has to outlive the
    // shader.
    kernel.program = reinterpret_cast<ComputeProgram*>(program);
    // Bindings refer to constant buffers, textures and buffers by property name; this name must be
    // the one given to params above.
    kernel.constantBuffers.push_back({InternPropertyName("CommandParams"), 0, -1});
    kernel.textures.push_back({InternPropertyName("_Ramp"), 0, -1});
    kernel.buffers.push_back({InternPropertyName("_Items"), 0, -1});
    variant.kernels.push_back(kernel);
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and this function
    // has to return the shader.
    EXPECT_TRUE(shader->AddVariant(variant));
    // The variant must have been added for this renderer before it can be selected. The caller
    // destroys the returned shader.
    shader->SelectVariant(kGfxRendererMetal, 0);
    return shader;
}

TEST_F(CommandBufferExecutionTest, ComputeCommandsBindTheKernelAndDispatchDirectlyOrFromALiveBuffer)
{
    GetGraphicsCaps().shaderFeatures |= 1u << 14; // compute
    int program = 0;
    ComputeShader* shader = MakeCommandBufferComputeShader(&program);
    RenderTexture* ramp = MakeTexture(8, 8, 0);
    ComputeBuffer items(4, 4, 2);
    ComputeBuffer arguments(4, 4, 2);
    auto* released = new ComputeBuffer(4, 4, 2);
    const int32_t id = shader->GetInstanceID();
    const float gain = 2.5f;
    // The value is copied into the shader's constant data at execution, where the test reads it
    // back at offset 0.
    m_Buffer->SetComputeValueParam(id, InternPropertyName("_Gain"), &gain, 4);
    m_Buffer->SetComputeTextureParam(id, 0, InternPropertyName("_Ramp"), ramp->GetInstanceID(), RenderTargetIdentifier{});
    m_Buffer->SetComputeBufferParam(id, 0, InternPropertyName("_Items"), &items);
    // Four dispatches: by group counts, from a live arguments buffer at offset 12, from a buffer
    // deleted before the run, and with no shader.
    m_Buffer->DispatchCompute(id, 0, 4, 2, 1);
    m_Buffer->DispatchCompute(id, 0, &arguments, 12);
    m_Buffer->DispatchCompute(id, 0, released, 0);
    m_Buffer->DispatchCompute(0, 0, 1, 1, 1);
    // Before the run, so the third dispatch finds no buffer behind what it recorded.
    delete released;
    m_Device->ClearLog();
    LogCapture log;
    Execute(nullptr, 1); // compute commands suit an asynchronous queue
    float stored = 0.0f;
    std::memcpy(&stored, shader->GetConstantData().data(), 4);
    EXPECT_EQ(stored, 2.5f);
    ASSERT_TRUE(ramp->IsCreated());
    // The texture was not created before the run; resolving the parameter created it.
    EXPECT_EQ(shader->GetKernelState(0).textureIDs[0], ramp->GetTextureID().m_ID);
    EXPECT_EQ(shader->GetKernelState(0).bufferIDs[0], items.GetBufferID().m_ID);
    std::vector<std::string> dispatches;
    for (const std::string& line : m_Device->GetLog())
        if (line.rfind("DispatchComputeProgram", 0) == 0)
            dispatches.push_back(line);
    // The last two dispatches give messages and no device call. The exact log below also shows
    // that no command was reported as unsuitable for the queue.
    const std::vector<std::string> expected = {
        "DispatchComputeProgram(4, 2, 1)",
        Format("DispatchComputeProgramIndirect(%u, 12)", arguments.GetBufferID().m_ID).c_str(),
    };
    EXPECT_EQ(dispatches, expected);
    EXPECT_EQ(log.Messages(), "RenderingCommandBuffer test buffer: DispatchCompute with an invalid arguments buffer\n"
                              "RenderingCommandBuffer test buffer: DispatchCompute names no compute shader\n");
    DestroyTestObject(shader);
}

TEST_F(CommandBufferExecutionTest, AComputeTextureThatDoesNotResolveBindsTheBlackTexture)
{
    InitializeBuiltinTextures();
    ASSERT_NE(GetBlackTexture(), nullptr);
    GetGraphicsCaps().shaderFeatures |= 1u << 14;
    int program = 0;
    ComputeShader* shader = MakeCommandBufferComputeShader(&program);
    // Neither source resolves: the texture's instance ID is 0 and no temporary of that name was
    // made.
    m_Buffer->SetComputeTextureParam(shader->GetInstanceID(), 0, InternPropertyName("_Ramp"), 0,
                                     RenderTargetIdentifier{-1, kRenderTargetTemporary, InternPropertyName("_NoSuchTemp")});
    Execute();
    // The slot gets a real texture instead of being left empty.
    EXPECT_EQ(shader->GetKernelState(0).textureIDs[0], GetBlackTexture()->GetTextureID().m_ID);
    DestroyTestObject(shader);
}

// The plug-in callback is a plain function pointer, so what it saw is kept at file level.
GfxPluginCustomBlitParams s_CommandBufferBlit;
int s_CommandBufferBlitCalls = 0;
void RecordCommandBufferPluginBlit(uint32_t command, void* params)
{
    // Copied so the test can read it after the run. The command number is stored afterwards
    // because this assignment overwrites the whole struct.
    s_CommandBufferBlit = *static_cast<GfxPluginCustomBlitParams*>(params);
    s_CommandBufferBlit.command = command;
    ++s_CommandBufferBlitCalls;
}
// The device only logs this call, so the callback needs no body.
void IgnoreCommandBufferTextureUpdate(int, void*) {}

TEST_F(CommandBufferExecutionTest, PluginBlitsAndTextureUpdatesReachTheDevicesPluginEntries)
{
    RenderTexture* source = MakeTexture(8, 8, 0);
    RenderTexture* destination = MakeTexture(8, 8, 0);
    ASSERT_TRUE(source->Create());
    ASSERT_TRUE(destination->Create());
    const int32_t missing = InternPropertyName("_NoBlitTemp");
    // The counter is kept at file level and starts from 0 for this test.
    s_CommandBufferBlitCalls = 0;
    // The texture is named by the instance ID in the last field; the skipped blit below names a
    // temporary by kind and name instead.
    m_Buffer->IssuePluginCustomBlit(&RecordCommandBufferPluginBlit, 9, PluginTargetIdentifier{0, -1, source->GetInstanceID()},
                                    PluginTargetIdentifier{0, -1, destination->GetInstanceID()}, 3, 4);
    // A destination that does not resolve skips the blit.
    m_Buffer->IssuePluginCustomBlit(&RecordCommandBufferPluginBlit, 10, PluginTargetIdentifier{0, -1, source->GetInstanceID()},
                                    PluginTargetIdentifier{kRenderTargetTemporary, missing, 0}, 0, 0);
    m_Buffer->IssuePluginCustomTextureUpdate(&IgnoreCommandBufferTextureUpdate, TextureID{41}, 7);
    m_Device->ClearLog();
    LogCapture log;
    Execute();
    // One call although two blits were recorded. It is an ASSERT because the record below means
    // nothing without that call.
    ASSERT_EQ(s_CommandBufferBlitCalls, 1);
    EXPECT_EQ(s_CommandBufferBlit.command, 9u);
    // The callback gets the source as a texture ID and the destination as a colour surface.
    EXPECT_EQ(s_CommandBufferBlit.source.m_ID, source->GetTextureID().m_ID);
    EXPECT_EQ(s_CommandBufferBlit.destination, destination->GetColorSurface());
    EXPECT_EQ(s_CommandBufferBlit.firstParameter, 3u);
    EXPECT_EQ(s_CommandBufferBlit.secondParameter, 4u);
    EXPECT_EQ(log.Messages(), "CommandBuffer: temporary render texture _NoBlitTemp not found while executing test buffer "
                              "(Plugin Custom Blit Destination)\n");
    EXPECT_EQ(m_Device->CountCalls("IssuePluginTextureUpdate(callback, 41, 7)"), 1);
}

// Records whether each call saw a valid request.
class CommandBufferReadbackRecorder : public AsyncReadbackCallback
{
public:
    void Invoke(const AsyncGPUReadbackRequest& request) override { calls.push_back(request.IsValid()); }
    // One entry for each call, in the order the calls came.
    std::vector<bool> calls;
};

TEST_F(CommandBufferExecutionTest, ReadbacksGiveTheirCallbackARequestOrAFailureAtOnce)
{
    GetGraphicsCaps().shaderFeatures |= 1u << 14;
    ComputeBuffer live(4, 4, 2);
    auto* disposed = new ComputeBuffer(4, 4, 2);
    RenderTexture* gone = MakeTexture(8, 8, 0);
    // Shared, so that every command can keep a reference of its own; the use count at the end
    // relies on it.
    auto callback = std::make_shared<CommandBufferReadbackRecorder>();
    m_Buffer->RequestAsyncReadback(&live, 16, 0, callback);
    m_Buffer->RequestAsyncReadback(disposed, 16, 0, callback);
    m_Buffer->RequestAsyncReadbackTexture(gone, 0, 0, 8, 0, 8, 0, 1, kTexFormatRGBA32, callback);
    // Two of the three sources are gone before the run, one buffer and one texture.
    delete disposed;
    DestroyTexture(gone);

    // Without a readback manager no request can be made: each callback hears of it at once.
    Execute();
    // Even the live buffer's readback fails, and the callbacks have run by the time Execute
    // returns.
    EXPECT_EQ(callback->calls, (std::vector<bool>{false, false, false}));

    callback->calls.clear();
    // The same recorded commands run again, now with a manager to take the requests.
    CreateAsyncReadbackManager();
    LogCapture log;
    Execute();
    DestroyAsyncReadbackManager();
    // The live buffer's callback gets a valid request, the other two an invalid one.
    EXPECT_EQ(callback->calls, (std::vector<bool>{true, false, false}));
    // The recording device accepts the live buffer's request and fails it.
    EXPECT_EQ(log.Messages(), "This GfxDevice does not support asynchronous readback\nAsyncGPUReadback - ComputeBuffer is "
                              "NULL\nAsyncGPUReadback - Texture is NULL\n");
    // The requests are gone; the buffer still holds the callback (once per command) for its next run.
    EXPECT_EQ(callback.use_count(), 4);
}

TEST_F(CommandBufferExecutionTest, EventMasksChooseTheBuffersThatRun)
{
    RenderEventsContext events(RenderEventsContext::kLightEventCount);
    m_Buffer->SetGlobalFloat(InternPropertyName("_Masked"), 3.0f);
    // Mask 4 has no bit in common with the 3 asked for first (4 & 3 = 0), so the buffer is
    // skipped.
    events.AddCommandBuffer(2, m_Buffer, 4);
    ExecuteCommandBuffers(events, 2, 3, m_Context);
    EXPECT_LT(m_Context.properties.FindFloatPropertyOffset(InternPropertyName("_Masked")), 0);
    // -1 has every bit set, so 4 & -1 = 4 and the buffer runs.
    ExecuteCommandBuffers(events, 2, -1, m_Context);
    EXPECT_GE(m_Context.properties.FindFloatPropertyOffset(InternPropertyName("_Masked")), 0);
}
TEST_F(CommandBufferExecutionTest, AsynchronousBuffersStartBehindAPoolFence)
{
    RenderEventsContext events(RenderEventsContext::kCameraEventCount);
    RenderingCommandBuffer* graphics = NewRenderingCommandBuffer(kMemRenderer);
    graphics->SetViewport(0, 0, 1, 1);
    // Marks the second buffer as asynchronous while the first stays on the graphics queue.
    m_Buffer->SetQueueType(1);
    m_Buffer->SetViewport(0, 0, 2, 2);
    events.AddCommandBuffer(0, graphics);
    events.AddCommandBuffer(0, m_Buffer);
    // The table holds its own reference, so the test can give up its one now.
    graphics->Release();
    LogCapture log; // the viewport is no asynchronous command: it is reported, and still runs
    // Without a fence pool there is nothing to insert.
    m_Device->ClearLog();
    ExecuteCommandBuffers(events, 0, -1, m_Context);
    EXPECT_EQ(m_Device->CountCalls("InsertGPUFence"), 0);

    CreateGPUFencePool();
    m_Device->ClearLog();
    ExecuteCommandBuffers(events, 0, -1, m_Context);
    DestroyGPUFencePool();
    std::vector<std::string> calls;
    for (const std::string& line : m_Device->GetLog())
        if (line.rfind("InsertGPUFence", 0) == 0 || line.rfind("WaitOnGPUFence", 0) == 0 ||
            line.rfind("SetViewport(0, 0, ", 0) == 0)
            calls.push_back(line);
    // The fence is inserted after the graphics buffer's commands and waited on before the
    // asynchronous buffer's, so the second starts behind the first.
    const std::vector<std::string> expected = {"SetViewport(0, 0, 1, 1)", "InsertGPUFence(fence, 1)", "WaitOnGPUFence(fence, 0)",
                                               "SetViewport(0, 0, 2, 2)"};
    EXPECT_EQ(calls, expected);
    EXPECT_TRUE(log.Contains("that is not suitable to be executed in async compute"));
}
} // namespace

namespace
{
TEST(CameraCommandBufferTest, ACameraRenderRunsTheForwardAndLastEventsInOrder)
{
    ScopedTestGfxDevice device;
    // The screen size is shared by the process and is set back at the end.
    SetRenderTestScreenSize(200, 100);
    Camera* camera = CreateTestCameraObject("Event Camera");
    camera->SetClearFlags(kCameraClearSolidColor);
    const int events[] = {kCameraEventBeforeForwardOpaque, kCameraEventAfterForwardOpaque, kCameraEventBeforeForwardAlpha,
                          kCameraEventAfterForwardAlpha, kCameraEventAfterEverything};
    std::vector<RenderingCommandBuffer*> buffers;
    for (int event : events)
    {
        RenderingCommandBuffer* buffer = NewRenderingCommandBuffer(kMemRenderer);
        // The event's number is the viewport's x, so each logged call tells which event ran it.
        buffer->SetViewport(event, 0, 1, 1);
        camera->AddCommandBuffer(event, buffer);
        buffers.push_back(buffer);
    }
    EXPECT_EQ(camera->GetCommandBufferCount(), 5);
    device->ClearLog();
    // A whole camera render, so the events are reached by the render path and not by running the
    // buffers directly.
    camera->StandaloneRender(kRenderFlagActivateTarget, nullptr, nullptr, Camera::DefaultPerformRenderFunction::Get());
    std::vector<std::string> viewports;
    for (const std::string& line : device->GetLog())
        if (line.rfind("SetViewport(", 0) == 0 && line.find(", 0, 1, 1)") != std::string::npos)
            viewports.push_back(line);
    const std::vector<std::string> expected = {"SetViewport(10, 0, 1, 1)", "SetViewport(11, 0, 1, 1)", "SetViewport(16, 0, 1, 1)",
                                               "SetViewport(17, 0, 1, 1)", "SetViewport(20, 0, 1, 1)"};
    EXPECT_EQ(viewports, expected);
    // The events were added in array order, so the last buffer is the one of this event.
    camera->RemoveCommandBuffer(kCameraEventAfterEverything, buffers.back());
    EXPECT_EQ(camera->GetCommandBufferCount(), 4);
    // Only the test's reference is left once the camera has dropped the buffer.
    EXPECT_EQ(buffers.back()->GetRefCount(), 1);
    camera->RemoveAllCommandBuffers();
    for (RenderingCommandBuffer* buffer : buffers)
    {
        EXPECT_EQ(buffer->GetRefCount(), 1);
        buffer->Release();
    }
    DestroyTestGameObject(&camera->GetGameObject());
    SetRenderTestScreenSize(1280, 720);
}

// DrawRenderer draws a renderer's node through its draw callback with the material's passes.
struct CommandBufferDrawRecord
{
    int nodeIndex;
    // Counted over the whole mesh, so the node's first submesh is already added.
    int subMesh;
    // The device's world matrix at the moment of the draw.
    Matrix4x4f world;
};
// The draw callback takes no user pointer, so the records are kept at file level; SetUp clears
// them.
std::vector<CommandBufferDrawRecord> s_CommandBufferDraws;

void RecordCommandBufferNodeDraw(const RenderNode* nodes, int nodeIndex, uint32_t, int subMesh)
{
    (void)nodes;
    // The matrix is read during the call, since a later draw may set another.
    s_CommandBufferDraws.push_back({nodeIndex, subMesh, GetGfxDevice().GetWorldMatrix()});
}

// The test renderer's node: three submeshes from the second of a combined mesh, drawn by the recorder.
int AddCommandBufferTestNode(RenderNodeQueue& queue, BaseRenderer& renderer, const RenderNodeParameters& parameters)
{
    // Runs first because it fills the node that the lines below change. Its result, the next node
    // index, is passed on.
    const int next = renderer.AddAsRenderNode(queue, parameters);
    RenderNode& node = queue.GetNode(parameters.nodeIndex);
    // With a first submesh of 2 and a count of 3, the node's submeshes 0 to 2 are the mesh's 2 to
    // 4.
    node.renderData.firstSubMesh = 2;
    node.renderData.subMeshCount = 3;
    node.renderCallback = &RecordCommandBufferNodeDraw;
    return next;
}

// Sets up one renderer, material and buffer whose draws end in the recorder above. It does not
// save the graphics caps, so a test that changes them restores them itself.
class CommandBufferDrawRendererTest : public testing::Test
{
protected:
    void SetUp() override
    {
        s_CommandBufferDraws.clear();
        ClearLogMessagesOnce();
        // Replaces the node function of mesh renderers for the whole process until TearDown sets
        // it back to null.
        RegisterRenderNodeTypeFunctions(kRendererMesh, &AddCommandBufferTestNode, nullptr);
        m_Renderer = CreateTestRendererObject("drawn");
        m_Shader = CreateTestShaderWithCaster("Test/CommandBufferDraw", false);
        m_Material = Material::CreateMaterial(*m_Shader, 0);
        m_Buffer = NewRenderingCommandBuffer(kMemRenderer);
        m_Buffer->SetName("draw buffer");
        m_Context.CopyFrom(*GetShaderGlobalContext());
    }
    void TearDown() override
    {
        m_Buffer->Release();
        // The material goes before the shader it was created from.
        DestroyTestObject(m_Material);
        DestroyTestObject(m_Shader);
        DestroyTestGameObject(&m_Renderer->GetGameObject());
        RegisterRenderNodeTypeFunctions(kRendererMesh, nullptr, nullptr);
        ClearLogMessagesOnce();
    }
    void Execute()
    {
        ExecuteCommandBuffer(*m_Buffer, m_Context, false, nullptr, RenderingCommandBuffer::kGraphicsQueue, nullptr);
    }

    // A member, so the device exists before SetUp runs and is still there when TearDown has
    // finished.
    ScopedShaderTestDevice m_Device;
    RenderTestRenderer* m_Renderer = nullptr;
    Shader* m_Shader = nullptr;
    Material* m_Material = nullptr;
    RenderingCommandBuffer* m_Buffer = nullptr;
    ShaderGlobalContext m_Context;
};

TEST_F(CommandBufferDrawRendererTest, DrawsTheNodeWithItsMatrixAndClampsTheSubmesh)
{
    // A position with three different values, so the matrix seen by the draw can be told from an
    // identity.
    static_cast<Transform*>(m_Renderer->GetGameObject().FindComponentOfType(TypeOf<Transform>()))
        ->SetPosition(Vector3f(1.0f, 2.0f, 3.0f));
    m_Buffer->DrawRenderer(m_Renderer->GetInstanceID(), m_Material->GetInstanceID(), 5, -1);
    m_Buffer->DrawRenderer(m_Renderer->GetInstanceID(), m_Material->GetInstanceID(), 1, 0);
    Execute();
    ASSERT_EQ(s_CommandBufferDraws.size(), 2u);
    // Submesh 5 of a node with three is its last (2), counted from the node's first submesh (2).
    EXPECT_EQ(s_CommandBufferDraws[0].subMesh, 4);
    // Submesh 1 is within the count, so it is just offset: 2 + 1 = 3.
    EXPECT_EQ(s_CommandBufferDraws[1].subMesh, 3);
    EXPECT_EQ(s_CommandBufferDraws[0].nodeIndex, 0);
    // Every DrawRenderer command has a node of its own, in recording order.
    EXPECT_EQ(s_CommandBufferDraws[1].nodeIndex, 1);
    EXPECT_FLOAT_EQ(s_CommandBufferDraws[0].world.GetPosition().y, 2.0f);
}

TEST_F(CommandBufferDrawRendererTest, BadPassesAndMissingObjectsDrawNothing)
{
    LogCapture log;
    // Three commands that must draw nothing, for a bad pass, no material and no renderer, and then
    // a good one.
    m_Buffer->DrawRenderer(m_Renderer->GetInstanceID(), m_Material->GetInstanceID(), 0, 7);
    m_Buffer->DrawRenderer(m_Renderer->GetInstanceID(), 0, 0, -1);
    m_Buffer->DrawRenderer(0, m_Material->GetInstanceID(), 0, -1);
    m_Buffer->DrawRenderer(m_Renderer->GetInstanceID(), m_Material->GetInstanceID(), 0, -1);
    Execute();
    EXPECT_TRUE(log.Contains("RenderingCommandBuffer: invalid pass index 7 in DrawRenderer"));
    ASSERT_EQ(s_CommandBufferDraws.size(), 1u);
    // The refused commands still take up nodes 0 to 2, so the good one draws node 3.
    EXPECT_EQ(s_CommandBufferDraws[0].nodeIndex, 3);
    // Submesh 0 of the node is the mesh's submesh 2.
    EXPECT_EQ(s_CommandBufferDraws[0].subMesh, 2);
}

// The mesh library's plug-in stand-in: mesh 99 is gone, any other gets a node drawn by the recorder.
bool AddCommandBufferTestMeshNode(int32_t meshID, RenderNodeQueue& queue, int nodeIndex)
{
    if (meshID == 99)
        return false;
    // The node at this index must already exist in the queue; the function only gives it a
    // callback.
    queue.GetNode(nodeIndex).renderCallback = &RecordCommandBufferNodeDraw;
    return true;
}

TEST_F(CommandBufferDrawRendererTest, DrawMeshDrawsThePluggedInNodeWithTheCommandsMatrix)
{
    // Shared by the process, so it is taken out again right after the run, before the checks.
    SetCommandBufferMeshNodeFunction(&AddCommandBufferTestMeshNode);
    Matrix4x4f matrix = Matrix4x4f::identity;
    matrix.SetPosition(Vector3f(4.0f, 5.0f, 6.0f));
    Matrix4x4f broken = matrix;
    // One NaN is enough to have the command refused.
    broken.m_Data[0] = std::numeric_limits<float>::quiet_NaN();
    LogCapture log;
    m_Buffer->DrawMesh(7, matrix.GetPtr(), m_Material->GetInstanceID(), 1, -1, nullptr);
    m_Buffer->DrawMesh(99, matrix.GetPtr(), m_Material->GetInstanceID(), 0, -1, nullptr); // the mesh is gone
    m_Buffer->DrawMesh(7, broken.GetPtr(), m_Material->GetInstanceID(), 0, -1, nullptr);
    m_Buffer->DrawMesh(7, matrix.GetPtr(), 0, 0, -1, nullptr); // no material
    m_Buffer->DrawMesh(7, matrix.GetPtr(), m_Material->GetInstanceID(), 2, 0, nullptr);
    Execute();
    SetCommandBufferMeshNodeFunction(nullptr);
    EXPECT_TRUE(log.Contains("RenderingCommandBuffer draw buffer: DrawMesh with a non-finite matrix"));
    ASSERT_EQ(s_CommandBufferDraws.size(), 2u);
    EXPECT_EQ(s_CommandBufferDraws[0].nodeIndex, 0);
    EXPECT_EQ(s_CommandBufferDraws[0].subMesh, 1);
    EXPECT_FLOAT_EQ(s_CommandBufferDraws[0].world.GetPosition().y, 5.0f);
    // The fifth command draws node 4: as with DrawRenderer, the three skipped ones keep their
    // indices.
    EXPECT_EQ(s_CommandBufferDraws[1].nodeIndex, 4);
    EXPECT_EQ(s_CommandBufferDraws[1].subMesh, 2);
}

TEST_F(CommandBufferDrawRendererTest, DrawProceduralIndirectDrawsFromALiveArgumentsBuffer)
{
    // This fixture does not save the caps, so they are kept here and put back after the run.
    const GraphicsCaps caps = GetGraphicsCaps();
    GetGraphicsCaps().shaderFeatures |= 0x800 | 0x4000; // indirect draws and compute
    ComputeBuffer arguments(4, 4, 2);
    auto* released = new ComputeBuffer(4, 4, 2);
    const int32_t material = m_Material->GetInstanceID();
    m_Buffer->DrawProceduralIndirect(Matrix4x4f::identity.GetPtr(), material, 0, kPrimitiveTriangles, &arguments, 16, nullptr);
    m_Buffer->DrawProceduralIndirect(Matrix4x4f::identity.GetPtr(), material, 0, kPrimitiveTriangles, released, 0, nullptr);
    // The arguments buffer is live, but the pass index is out of range, so this one fails on its
    // own check.
    m_Buffer->DrawProceduralIndirect(Matrix4x4f::identity.GetPtr(), material, 3, kPrimitiveTriangles, &arguments, 0, nullptr);
    delete released;
    m_Device->ClearLog();
    LogCapture log;
    Execute();
    GetGraphicsCaps() = caps;
    // One indirect draw in total, and the next check finds it with the live buffer's ID and offset
    // 16. Together they rule out a draw from the other two commands.
    EXPECT_EQ(m_Device->CountCalls("DrawNullGeometryIndirect("), 1);
    EXPECT_EQ(m_Device->CountCalls(Format("DrawNullGeometryIndirect(%d, %u, 16)", static_cast<int>(kPrimitiveTriangles),
                                          arguments.GetBufferID().m_ID)
                                       .c_str()),
              1);
    EXPECT_TRUE(log.Contains("Graphics.DrawProceduralIndirect with invalid buffer"));
    EXPECT_TRUE(log.Contains("RenderingCommandBuffer: invalid pass index 3 in DrawProceduralIndirect"));
}

// The mesh library's draw stand-in: records the submesh asked for and the instancing keywords in force, and gives a
// 16-bit indexed draw from one stream.
struct CommandBufferMeshDrawRecord
{
    int subMesh;
    bool instancing;
    bool proceduralInstancing;
};
std::vector<CommandBufferMeshDrawRecord> s_CommandBufferMeshDraws;
// The draw function is not given the context, so a test that plugs it in sets this before it
// executes.
const ShaderGlobalContext* s_CommandBufferDrawContext = nullptr;

bool GetCommandBufferTestMeshDraw(const RenderNode&, uint32_t, int subMesh, CommandBufferMeshDraw& out)
{
    // Read while the draw is prepared, because the command puts the keywords back afterwards.
    s_CommandBufferMeshDraws.push_back({subMesh, s_CommandBufferDrawContext->keywords.IsEnabled(kShaderKeywordInstancingOn),
                                        s_CommandBufferDrawContext->keywords.IsEnabled(kShaderKeywordProceduralInstancingOn)});
    // Two bytes for each 16-bit index. The indirect test finds this and the stream count again in
    // the logged device call.
    out.indexStride = 2;
    out.vertexBufferCount = 1;
    return true;
}

TEST_F(CommandBufferDrawRendererTest, DrawMeshInstancedNeedsAnInstancingMaterialAndTurnsInstancingOnForItsDraw)
{
    SetCommandBufferMeshNodeFunction(&AddCommandBufferTestMeshNode);
    SetCommandBufferMeshDrawFunction(&GetCommandBufferTestMeshDraw);
    s_CommandBufferMeshDraws.clear();
    s_CommandBufferDrawContext = &m_Context;
    // The test keeps one reference to the instance data through both runs and gives it up after
    // the second.
    auto* instances = KORVA_NEW(ShaderPropertySheet, kMemRenderer)(kMemRenderer);
    m_Material->SetName("Plain");
    LogCapture log;
    // The material has no instancing variants yet, so the command is refused by name and asks for
    // no mesh draw.
    m_Buffer->DrawMeshInstanced(7, m_Material->GetInstanceID(), 1, -1, instances);
    Execute();
    EXPECT_EQ(log.Messages(),
              "CommandBuffer: material 'Plain' cannot be used with DrawMeshInstanced because it doesn't enable instancing.\n");
    EXPECT_TRUE(s_CommandBufferMeshDraws.empty());

    m_Material->m_EnableInstancingVariants = true;
    // Switched on beforehand to show that the draw turns it off for itself and that it comes back
    // on later.
    m_Context.keywords.Enable(kShaderKeywordProceduralInstancingOn);
    m_Buffer->Clear();
    m_Buffer->DrawMeshInstanced(7, m_Material->GetInstanceID(), 1, 0, instances);
    // Pass 4 does not exist, and the next command has no instance data, so one of these three
    // commands draws.
    m_Buffer->DrawMeshInstanced(7, m_Material->GetInstanceID(), 0, 4, instances);
    m_Buffer->DrawMeshInstanced(7, m_Material->GetInstanceID(), 0, 0, nullptr); // no instances
    Execute();
    SetCommandBufferMeshDrawFunction(nullptr);
    SetCommandBufferMeshNodeFunction(nullptr);
    instances->Release();
    ASSERT_EQ(s_CommandBufferMeshDraws.size(), 1u);
    EXPECT_EQ(s_CommandBufferMeshDraws[0].subMesh, 1);
    EXPECT_TRUE(s_CommandBufferMeshDraws[0].instancing);
    EXPECT_FALSE(s_CommandBufferMeshDraws[0].proceduralInstancing);
    EXPECT_TRUE(log.Contains("RenderingCommandBuffer: invalid pass index 4 in DrawMeshInstanced"));
    // The keywords are the context's own again after the command.
    EXPECT_FALSE(m_Context.keywords.IsEnabled(kShaderKeywordInstancingOn));
    EXPECT_TRUE(m_Context.keywords.IsEnabled(kShaderKeywordProceduralInstancingOn));
}

TEST_F(CommandBufferDrawRendererTest, DrawMeshInstancedIndirectDrawsFromALiveArgumentsBuffer)
{
    const GraphicsCaps caps = GetGraphicsCaps();
    // Compute has to be on for the arguments buffers made below.
    GetGraphicsCaps().shaderFeatures |= 1u << 14;
    SetCommandBufferMeshNodeFunction(&AddCommandBufferTestMeshNode);
    SetCommandBufferMeshDrawFunction(&GetCommandBufferTestMeshDraw);
    s_CommandBufferMeshDraws.clear();
    s_CommandBufferDrawContext = &m_Context;
    m_Material->m_EnableInstancingVariants = true;
    ComputeBuffer arguments(5, 4, 2);
    auto* released = new ComputeBuffer(5, 4, 2);
    // Submesh 2, pass 0, with the arguments read from byte 8 of the buffer.
    m_Buffer->DrawMeshInstancedIndirect(7, m_Material->GetInstanceID(), 2, 0, &arguments, 8, nullptr);
    m_Buffer->DrawMeshInstancedIndirect(7, m_Material->GetInstanceID(), 0, 0, released, 0, nullptr);
    // Gone before the run, so its command gives the one message expected below.
    delete released;
    m_Device->ClearLog();
    LogCapture log;
    Execute();
    SetCommandBufferMeshDrawFunction(nullptr);
    SetCommandBufferMeshNodeFunction(nullptr);
    GetGraphicsCaps() = caps;
    ASSERT_EQ(s_CommandBufferMeshDraws.size(), 1u);
    EXPECT_EQ(s_CommandBufferMeshDraws[0].subMesh, 2);
    // The indirect form uses the procedural keyword, which DrawMeshInstanced turns off.
    EXPECT_TRUE(s_CommandBufferMeshDraws[0].proceduralInstancing);
    EXPECT_EQ(m_Device->CountCalls("DrawBuffersIndirect("), 1);
    EXPECT_EQ(m_Device->CountCalls(Format("DrawBuffersIndirect(2, 1, %u, 8)", arguments.GetBufferID().m_ID).c_str()), 1);
    EXPECT_EQ(log.Messages(), "RenderingCommandBuffer draw buffer: DrawMeshInstancedIndirect with an invalid arguments buffer\n");
    EXPECT_FALSE(m_Context.keywords.IsEnabled(kShaderKeywordProceduralInstancingOn));
}

TEST_F(CommandBufferDrawRendererTest, DrawMeshWithoutTheMeshPlugInDrawsNothing)
{
    // The tests that plug in a mesh function set it back to null, so none is in place here and the
    // command has no way to get a node.
    m_Buffer->DrawMesh(7, Matrix4x4f::identity.GetPtr(), m_Material->GetInstanceID(), 0, -1, nullptr);
    Execute();
    EXPECT_TRUE(s_CommandBufferDraws.empty());
}
} // namespace
