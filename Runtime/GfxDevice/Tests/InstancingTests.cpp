// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <vector>

#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/Instancing.h"
#include "Runtime/GfxDevice/ShaderKeywordSet.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/GfxDevice/Tests/GfxTestSupport.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Utilities/BootConfigData.h"

namespace
{
// A short form of StructMember for the tables below. The offset is in bytes from the start of one
// instance, and a shape of 4 by 4 is a matrix, 1 by 4 a vector and 1 by 1 a scalar.
struct Member
{
    const char* name;
    int offset;
    int type; // 0 float, 1 int, 3 half
    int rows;
    int columns;
};

// One program whose only instancing buffer holds one structure array.
struct ProgramBuilder
{
    GpuProgramParameters params;

    // Each call appends a further buffer, so a test can chain or repeat calls to get a program
    // with several. The members keep the order in which they are listed, which need not be the
    // order of their offsets.
    ProgramBuilder& InstancingBuffer(const char* name, uint32_t size, int arraySize, int structSize, std::vector<Member> members)
    {
        const size_t index = params.GetConstantBuffers().size();
        params.ResizeConstantBuffers(index + 1);
        // The reference is taken after the resize, which may move the buffers that are already
        // there.
        ConstantBuffer& cb = params.GetConstantBuffer(index);
        cb.name = TestPropertyName(name);
        cb.size = size;
        cb.kind = kConstantBufferInstancing;
        StructParameter structure;
        // This name turns up in the warning about non-array properties, so the expected log text
        // depends on it.
        structure.name = TestPropertyName("InstanceData");
        structure.index = 0;
        structure.structSize = structSize;
        structure.arraySize = arraySize;
        for (const Member& m : members)
            structure.members.push_back(StructMember{TestPropertyName(m.name), m.offset, m.type, static_cast<uint8_t>(m.rows),
                                                     static_cast<uint8_t>(m.columns)});
        cb.structs.push_back(structure);
        return *this;
    }
    // Declares a value that the program reads outside its constant buffers. Such a value cannot
    // differ between the instances of one draw, which is what the compatibility and API draw tests
    // rely on.
    ProgramBuilder& GlobalValue(const char* name)
    {
        ValueParameter value{TestPropertyName(name), 0, 0, 0, 1, 4, 0};
        // The accessor gives read-only access, so the cast is what lets the builder add to the
        // array.
        const_cast<dynamic_array<ValueParameter>&>(params.GetValueParams()).push_back(value);
        return *this;
    }
};

// Fills the six program slots with one or two programs and leaves the others null. Several tests
// build the same layout twice, so a build has to replace the former result and not add to it.
void Build(InstancingLayout& layout, const GpuProgramParameters* a, const GpuProgramParameters* b = nullptr)
{
    const GpuProgramParameters* programs[6] = {a, b, nullptr, nullptr, nullptr, nullptr};
    layout.BuildFromPrograms(programs);
}

// A device that records the instanced draws and the uploaded instancing data.
class InstancingDevice : public GfxDeviceRecording
{
public:
    // Keeps only the instance count, which is the bucket the buffers are bound for and can be
    // larger than the number of instances drawn.
    void BindConstantBuffers(const int*, const int*, int, int instanceCount) override { m_Buckets.push_back(instanceCount); }
    // Copies the data during the call, so the tests can read it after the draw whatever becomes of
    // the source memory.
    void UpdateConstantBuffer(int name, int size, const void* data) override
    {
        const auto* bytes = static_cast<const uint8_t*>(data);
        m_Uploads.emplace_back(name, std::vector<uint8_t>(bytes, bytes + size));
    }
    // Records the first range only, so the tests expect one range for each draw.
    void DrawBuffers(GfxBuffer*, uint32_t, GfxBuffer* const*, const uint32_t*, int, const DrawBuffersRange* ranges, int,
                     VertexDeclaration*) override
    {
        m_DrawnInstances.push_back(ranges[0].instanceCount);
    }
    void ApplyShaderProperties(const ShaderPropertySheet& properties) override
    {
        m_Applied.emplace_back(kMemTempAlloc, properties);
    }

    std::vector<int> m_Buckets;
    std::vector<std::pair<int, std::vector<uint8_t>>> m_Uploads;
    std::vector<uint32_t> m_DrawnInstances;
    // A deque, because adding at its end does not move the sheets already stored, as a growing
    // vector would.
    std::deque<ShaderPropertySheet> m_Applied;
};

// The offset counts bytes while the count is in floats, so offset 64 with count 4 reads bytes 64
// to 79. The range is not checked; callers make sure that the upload is long enough.
std::vector<float> Floats(const std::vector<uint8_t>& bytes, size_t offset, size_t count)
{
    std::vector<float> out(count);
    std::memcpy(out.data(), bytes.data() + offset, count * 4);
    return out;
}

class InstancingTest : public testing::Test
{
protected:
    // The capabilities are static state shared by all tests in the process, so they go back to
    // unsupported here. For the same reason a test that builds a layout first computes the
    // capabilities it needs.
    void TearDown() override { Instancing::ComputeCaps(false, 0, 0); }
};
} // namespace

TEST_F(InstancingTest, CapabilityFlagsByRenderer)
{
    struct Case
    {
        bool supported;
        int maxConstantBufferSize;
        int renderer;
        uint32_t flags;
        uint32_t maxSize;
    };
    // Renderers 11 and 16 share the bits 0x3 and differ in 0x4 and 0x8; the bucket test below
    // shows the first rounding instance counts up and the second binding the exact count. A
    // maximum of 0 leaves just 0x1, a missing support clears flags and size even though 65536 is
    // passed, and 1 << 20 is cut down to 65536.
    const Case cases[] = {
        {true, 65536, 11, 0x7, 65536}, {true, 16384, 16, 0xB, 16384}, {true, 65536, 8, 0x1, 65536},
        {true, 0, 11, 0x1, 0},         {false, 65536, 11, 0x0, 0},    {true, 1 << 20, 17, 0x7, 65536},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.renderer);
        Instancing::ComputeCaps(c.supported, c.maxConstantBufferSize, c.renderer);
        EXPECT_EQ(Instancing::GetCapsFlags(), c.flags);
        EXPECT_EQ(Instancing::GetMaxBufferSize(), c.maxSize);
    }
    // The loop leaves the capabilities of its last case behind, so they are set again before the
    // two queries.
    Instancing::ComputeCaps(true, 65536, 11);
    EXPECT_TRUE(Instancing::IsEnabled());
    EXPECT_TRUE(Instancing::HasBucketedPerDrawSizes());
}

TEST_F(InstancingTest, KeywordModes)
{
    // Keywords 25 and 26 both start enabled, so the call has to clear as well as set. Modes 0 and
    // 5 select neither, and keyword 3 stands for the ones that must stay untouched.
    for (int mode : {0, 1, 2, 5})
    {
        ShaderKeywordSet set;
        set.Enable(25);
        set.Enable(26);
        set.Enable(3);
        SetInstancingKeywords(set, mode);
        EXPECT_EQ(set.IsEnabled(25), mode == 1);
        EXPECT_EQ(set.IsEnabled(26), mode == 2);
        EXPECT_TRUE(set.IsEnabled(3));
    }
}

TEST_F(InstancingTest, MaximumFromArraySizeOrPerDrawBufferRoom)
{
    // Without per-draw sizes the declared array length is the limit: 500 instances of 80 bytes,
    // which is just the declared 40000.
    Instancing::ComputeCaps(true, 65536, 8); // no per-draw sizes
    ProgramBuilder unsized;
    unsized.InstancingBuffer("KorvaInstancing_Props", 40000, 500, 80,
                             {{"_Color", 64, 0, 1, 4}, {"korva_ObjectToWorldArray", 0, 0, 4, 4}});
    InstancingLayout layout;
    Build(layout, &unsized.params);
    EXPECT_EQ(layout.m_PerDrawSized, 0);
    EXPECT_EQ(layout.m_MaxInstances, 500u);

    // With per-draw sizes the declared array of two no longer limits anything, and the capability
    // maximum of 65536 bytes takes over. The same layout is built again, so the 500 from before
    // must not survive.
    Instancing::ComputeCaps(true, 65536, 11);
    ProgramBuilder sized;
    sized.InstancingBuffer("KorvaInstancing_Props", 160, 2, 80,
                           {{"korva_ObjectToWorldArray", 0, 0, 4, 4}, {"_Color", 64, 0, 1, 4}});
    Build(layout, &sized.params);
    EXPECT_EQ(layout.m_PerDrawSized, 1);
    EXPECT_EQ(layout.m_MaxInstances, 818u); // (65536 - 64) / 80
    // One entry for each buffer, used as an index into m_Properties. It names the property with
    // the highest offset, which decides how many instances fit.
    ASSERT_EQ(layout.m_LastProperty.size(), 1u);
    EXPECT_EQ(layout.m_Properties[layout.m_LastProperty[0]].offset, 64);
}

TEST_F(InstancingTest, LastPropertyPastTheBufferRoomMakesTheLayoutUnusable)
{
    // A capability maximum of 64 bytes leaves no room for a property at offset 64 (it used to wrap to a huge
    // count), and 100 bytes leave room for no whole instance of stride 80.
    for (int maxSize : {64, 100, 32})
    {
        SCOPED_TRACE(maxSize);
        // The room is (maximum - offset of the last property) / stride: (64 - 64) / 80 and (100 -
        // 64) / 80 both give 0, while 32 lies below the offset itself, so the difference would be
        // negative.
        Instancing::ComputeCaps(true, maxSize, 11);
        ProgramBuilder sized;
        sized.InstancingBuffer("KorvaInstancing_Props", 160, 2, 80,
                               {{"korva_ObjectToWorldArray", 0, 0, 4, 4}, {"_Color", 64, 0, 1, 4}});
        InstancingLayout layout;
        Build(layout, &sized.params);
        EXPECT_FALSE(layout.IsUsable());

        InstancingDevice device;
        ShaderPropertySheet sheet(kMemTempAlloc);
        // The sheet holds three real matrices, so the refusal below can only come from the layout
        // and not from a lack of instances.
        float matrices[16 * 3] = {};
        sheet.SetArray(TestPropertyName("korva_ObjectToWorldArray"), kShaderPropMatrix, matrices, 3);
        EXPECT_FALSE(Instancing::DrawAPI(device, layout, sheet, nullptr, Instancing::DrawSetup{}, DrawBuffersRange{}));
        EXPECT_TRUE(device.m_DrawnInstances.empty());
    }
}

TEST_F(InstancingTest, PropertiesBuiltinsAndGroups)
{
    // A renderer without per-draw sizes, so the declared array length of 100 is enough and the
    // properties are what is under test.
    Instancing::ComputeCaps(true, 65536, 8);
    ProgramBuilder vertex;
    vertex.InstancingBuffer("KorvaInstancing_Props", 64000, 100, 96,
                            {{"korva_LODFadeArray", 0, 0, 1, 2},
                             {"korva_SHArArray", 16, 0, 1, 4},
                             {"korva_SHAgArray", 32, 0, 1, 4},
                             {"korva_SHAbArray", 48, 0, 1, 4},
                             {"_Tint", 64, 0, 1, 4},
                             {"_Skip", 80, 7, 1, 4}});
    ProgramBuilder fragment; // declares _Tint again at the same offset
    fragment.InstancingBuffer("KorvaInstancing_Props", 64000, 100, 96, {{"_Tint", 64, 0, 1, 4}});
    InstancingLayout layout;
    // Both stages declare a buffer of the same name, which must end up as one buffer in the
    // layout.
    Build(layout, &vertex.params, &fragment.params);
    ASSERT_EQ(layout.m_Properties.size(), 5u); // the unsupported type 7 is left out, _Tint counted once
    EXPECT_EQ(layout.m_Buffers.size(), 1u);
    // The layout drops the Array ending, so code that looks a property up must use the short name.
    EXPECT_EQ(layout.m_Properties[0].name, TestPropertyName("korva_LODFade"));
    EXPECT_EQ(layout.m_Properties[0].builtin, 0);
    // Each built-in sets the bit of its index: LOD fade is 0, and the three SH values are 3, 4 and
    // 5. _Tint is no built-in and adds no bit.
    EXPECT_EQ(layout.m_BuiltinMask, 0x1u | 0x8u | 0x10u | 0x20u);
    // The three SH vectors lie at 16, 32 and 48, one straight after the other, so they can be
    // written as one block of 48 bytes. The group is marked by the bit of its first member.
    EXPECT_EQ(layout.m_GroupMask, 1u << 3);
    EXPECT_EQ(layout.FindPropertyKind(TestPropertyName("_Tint")), kInstancedVector);

    // The third vector is at 48 instead of 32, which leaves a hole of 16 bytes. A block copy would
    // then put its values in the wrong place, so no group may form.
    ProgramBuilder gap;
    gap.InstancingBuffer("KorvaInstancing_Props", 64000, 100, 96,
                         {{"korva_SHArArray", 0, 0, 1, 4}, {"korva_SHAgArray", 16, 0, 1, 4}, {"korva_SHAbArray", 48, 0, 1, 4}});
    Build(layout, &gap.params);
    EXPECT_EQ(layout.m_GroupMask, 0u);
}

TEST_F(InstancingTest, BufferWarningsAndSheetCompatibility)
{
    Instancing::ComputeCaps(true, 65536, 8);
    ProgramBuilder program;
    program.InstancingBuffer("KorvaInstancing_Props", 64000, 100, 16, {{"_Tint", 0, 0, 1, 4}});
    // An array size of 0 stands for a property that is not an array. The buffer is skipped with a
    // warning, while the valid one before it still gives the layout its maximum of 100.
    program.InstancingBuffer("KorvaInstancing_Bad", 64, 0, 16, {{"_Other", 0, 0, 1, 4}});
    program.GlobalValue("_Glossiness");
    InstancingLayout layout;
    {
        LogCapture log;
        Build(layout, &program.params);
        EXPECT_TRUE(log.Contains("Instancing: Ignore non-array property 'InstanceData' declared in CB 'KorvaInstancing_Bad'."));
    }
    EXPECT_EQ(layout.m_MaxInstances, 100u);

    // A sheet fits when each value it holds is either instanced or read by no program. _Tint is
    // the first kind and _Unused the second.
    ShaderPropertySheet vectorSheet(kMemTempAlloc);
    const float tint[4] = {1, 0, 0, 1};
    vectorSheet.SetVector(TestPropertyName("_Tint"), tint);
    vectorSheet.SetFloat(TestPropertyName("_Unused"), 1.0f);
    EXPECT_TRUE(layout.IsSheetCompatible(vectorSheet));

    // The program reads _Glossiness outside the instancing buffers, so renderers with different
    // values could not share a draw.
    ShaderPropertySheet outside(kMemTempAlloc);
    outside.SetFloat(TestPropertyName("_Glossiness"), 0.5f);
    EXPECT_FALSE(layout.IsSheetCompatible(outside));

    // A texture rules the sheet out, even though neither buffer nor global value of the program
    // mentions _MainTex.
    ShaderPropertySheet textured(kMemTempAlloc);
    textured.SetTextureWithID(TestPropertyName("_MainTex"), 12, 2);
    EXPECT_FALSE(layout.IsSheetCompatible(textured));

    ProgramBuilder plain;
    plain.InstancingBuffer("KorvaInstancing_Plain", 64, 4, 16, {{"_Tint", 0, 0, 1, 4}});
    // A value beside the structure array makes the whole buffer ignored, its valid _Tint included.
    // As it is the only buffer, nothing usable is left.
    plain.params.GetConstantBuffer(0).values.push_back(ValueParameter{TestPropertyName("_Loose"), 0, 4, 0, 1, 4, 0});
    LogCapture log;
    Build(layout, &plain.params);
    EXPECT_TRUE(log.Contains("Instancing: CB 'KorvaInstancing_Plain' has non-struct arrays. Ignoring."));
    EXPECT_FALSE(layout.IsUsable());
}

TEST_F(InstancingTest, DrawsAreCutAtTheLayoutMaximum)
{
    struct Case
    {
        int renderer;
        int arraySize;
        std::vector<uint32_t> draws;
    };
    // The same 1000 instances: an array of 500 gives 500 + 500, while the per-draw maximum of 818
    // gives 818 + 182.
    const Case cases[] = {{8, 500, {500, 500}}, {11, 2, {818, 182}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.renderer);
        Instancing::ComputeCaps(true, 65536, c.renderer);
        ProgramBuilder program;
        program.InstancingBuffer("KorvaInstancing_Props", 160, c.arraySize, 80,
                                 {{"korva_ObjectToWorldArray", 0, 0, 4, 4}, {"_Color", 64, 0, 1, 4}});
        InstancingLayout layout;
        Build(layout, &program.params);
        InstancingDevice device;
        ShaderPropertySheet sheet(kMemTempAlloc);
        // Only the element count matters here, since it sets the number of instances. No check
        // below reads a matrix.
        sheet.SetArray(TestPropertyName("korva_ObjectToWorldArray"), kShaderPropMatrix, nullptr, 1000);
        EXPECT_TRUE(Instancing::DrawAPI(device, layout, sheet, nullptr, Instancing::DrawSetup{}, DrawBuffersRange{}));
        EXPECT_EQ(device.m_DrawnInstances, c.draws);
        EXPECT_EQ(device.m_Uploads.size(), c.draws.size());
        // The upload covers the instances of its own draw and not the declared 160 bytes: 181 * 80
        // + 80 = 14560 for 182 instances, and 499 * 80 + 80 = 40000 for 500.
        EXPECT_EQ(device.m_Uploads.back().second.size(), (c.draws.back() - 1) * 80 + 80);
    }
}

TEST_F(InstancingTest, TheEngineOptionLogsEachInstancedDraw)
{
    Instancing::ComputeCaps(true, 65536, 8);
    ProgramBuilder program;
    program.InstancingBuffer("KorvaInstancing_Props", 64, 500, 64, {{"korva_ObjectToWorldArray", 0, 0, 4, 4}});
    InstancingLayout layout;
    Build(layout, &program.params);
    InstancingDevice device;
    ShaderPropertySheet sheet(kMemTempAlloc);
    // 600 instances at a maximum of 500 make two draws, so the log must name the count of each
    // draw and not the total.
    sheet.SetArray(TestPropertyName("korva_ObjectToWorldArray"), kShaderPropMatrix, nullptr, 600);
    DrawBuffersRange range{};
    range.indexCount = 36;
    for (const char* option : {"0", "1"})
    {
        SCOPED_TRACE(option);
        // The option changes between two draws of one process, so a value remembered from the
        // first draw would fail the second pass.
        GetBootConfigData().Set("log-instanced-draws", option);
        LogCapture log;
        EXPECT_TRUE(Instancing::DrawAPI(device, layout, sheet, nullptr, Instancing::DrawSetup{}, range));
        // The whole log is compared, so with the option off the draw must not log anything at all.
        EXPECT_EQ(log.Messages(), std::strcmp(option, "1") == 0 ? "GfxDevice: instanced draw of 500 instances, 36 indices\n"
                                                                  "GfxDevice: instanced draw of 100 instances, 36 indices\n"
                                                                : "");
    }
    // The boot configuration is shared by the process; left on, the option would add lines to the
    // logs of later tests.
    GetBootConfigData().Set("log-instanced-draws", "0");
}

TEST_F(InstancingTest, PerDrawBuffersAreBoundForTheBucketAndAllocatedForTheCount)
{
    struct Case
    {
        int renderer;
        int bucket;
        uint32_t boundSize;
    };
    // 40 instances of stride 80 ending at 80: allocated 39 * 80 + 80 = 3200 bytes. Renderer 11 binds a bucket of
    // 64 instances (5120 bytes) rounded up to 6144; renderer 16 binds 40 at the exact size.
    const Case cases[] = {{11, 64, 6144}, {16, 40, 3200}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.renderer);
        Instancing::ComputeCaps(true, 65536, c.renderer);
        ProgramBuilder program;
        program.InstancingBuffer("KorvaInstancing_Props", 160, 2, 80,
                                 {{"korva_ObjectToWorldArray", 0, 0, 4, 4}, {"_Color", 64, 0, 1, 4}});
        InstancingLayout layout;
        Build(layout, &program.params);
        InstancingDevice device;
        // One slot for each instancing buffer of the layout, which is one here. Entry 0 of the
        // three arrays describes the same buffer.
        uint64_t ids[1];
        int sizes[1];
        void* data[1];
        Instancing::SetupInstancingBuffers(layout, device, data, ids, sizes, 40);
        // The size to upload follows the real count of 40, even where the bound size is rounded
        // up.
        EXPECT_EQ(sizes[0], 3200);
        // An ID packs two values: the bound size in the upper 32 bits and the buffer's name in the
        // lower 32. The name is cut to 32 unsigned bits first and only then made signed, so that
        // it compares equal to the int property name.
        EXPECT_EQ(static_cast<uint32_t>(ids[0] >> 32), c.boundSize);
        EXPECT_EQ(static_cast<int32_t>(static_cast<uint32_t>(ids[0])), TestPropertyName("KorvaInstancing_Props"));
        EXPECT_EQ(device.m_Buckets, std::vector<int>{c.bucket});
        // Passes on the memory and size that the set-up filled in, under the name of the same
        // buffer.
        device.UpdateConstantBuffersFromData(nullptr, &program.params.GetConstantBuffer(0).name, sizes, data, 1);
    }
}

// The warm-up binds every bucket up to the maximum: a per-draw sized layout binds and uploads its buffers once,
// sized for the maximum and holding one instance of the material's values; other layouts prepare nothing.
TEST_F(InstancingTest, WarmupPreparesPerDrawBuffersForTheMaximum)
{
    struct Case
    {
        int renderer;
        bool prepared;
    };
    for (const Case& c : {Case{11, true}, Case{0, false}})
    {
        SCOPED_TRACE(c.renderer);
        Instancing::ComputeCaps(true, 65536, c.renderer);
        ProgramBuilder program;
        // The array length goes with the renderer: 2 for the layout sized per draw, 500 for the
        // one with a fixed array, which has nothing to prepare.
        program.InstancingBuffer("KorvaInstancing_Props", 160, c.prepared ? 2 : 500, 80,
                                 {{"korva_ObjectToWorldArray", 0, 0, 4, 4}, {"_Color", 64, 0, 1, 4}});
        InstancingLayout layout;
        Build(layout, &program.params);
        ShaderPropertySheet material(kMemTempAlloc);
        const float color[4] = {1, 2, 3, 4};
        material.SetVector(TestPropertyName("_Color"), color);
        // The layout is given a plain pointer, so the material must live until the warm-up has
        // read it. Both are locals of the same pass through the loop.
        layout.m_DefaultSheet = &material;
        InstancingDevice device;
        EXPECT_EQ(layout.PrepareForWarmup(device), c.prepared);
        if (!c.prepared)
        {
            EXPECT_TRUE(device.m_Buckets.empty());
            EXPECT_TRUE(device.m_Uploads.empty());
            // Nothing was uploaded in this case, so the checks below have no data to read.
            continue;
        }
        // (65536 - 64) / 80 = 818 instances; renderer 11 rounds to buckets of 32, capped at the maximum.
        EXPECT_EQ(layout.m_MaxInstances, 818u);
        // 818 rounded up to a multiple of 32 would be 832, which no longer fits in the buffer,
        // hence the cap at 818.
        EXPECT_EQ(device.m_Buckets, std::vector<int>{818});
        ASSERT_EQ(device.m_Uploads.size(), 1u);
        EXPECT_EQ(device.m_Uploads[0].first, TestPropertyName("KorvaInstancing_Props"));
        const std::vector<uint8_t>& bytes = device.m_Uploads[0].second;
        ASSERT_EQ(bytes.size(), 817u * 80u + 80u);
        EXPECT_EQ(Floats(bytes, 0, 16), std::vector<float>(16, 0.0f)); // no instance: a zero world matrix
        // Only the first instance takes the material's colour; the others stay zero, since the
        // warm-up needs the size of the buffer and not its contents.
        EXPECT_EQ(Floats(bytes, 64, 4), (std::vector<float>{1, 2, 3, 4}));
        EXPECT_EQ(Floats(bytes, 80, 20), std::vector<float>(20, 0.0f)); // the second instance is zeros
    }
}

TEST_F(InstancingTest, ApiDrawFillsInstancesFromArraysMaterialOrZero)
{
    Instancing::ComputeCaps(true, 65536, 8);
    ProgramBuilder program;
    // One instance takes 160 bytes: two matrices of 64, a float at 128, an int at 132 and a vector
    // from 144 to 159. Bytes 136 to 143 belong to no property.
    program.InstancingBuffer("KorvaInstancing_Props", 64000, 100, 160,
                             {{"korva_ObjectToWorldArray", 0, 0, 4, 4},
                              {"korva_WorldToObjectArray", 64, 0, 4, 4},
                              {"_Fade", 128, 0, 1, 1},
                              {"_Count", 132, 1, 1, 1},
                              {"_Tint", 144, 0, 1, 4}});
    program.GlobalValue("_Glossiness");
    InstancingLayout layout;
    Build(layout, &program.params);
    ASSERT_TRUE(layout.IsUsable());
    ShaderPropertySheet material(kMemTempAlloc);
    const float materialTint[4] = {0.5f, 0.5f, 0.5f, 1};
    material.SetVector(TestPropertyName("_Tint"), materialTint);
    layout.m_DefaultSheet = &material;

    ShaderPropertySheet sheet(kMemTempAlloc);
    std::vector<float> worlds(16 * 10, 0.0f);
    for (int i = 0; i < 10; ++i)
    {
        float* m = &worlds[static_cast<size_t>(16 * i)];
        // Ones on the diagonal and the translation in elements 12 to 14 make a matrix that is easy
        // to invert by hand: the inverse has the translation negated.
        m[0] = m[5] = m[10] = m[15] = 1.0f;
        m[12] = static_cast<float>(i); // translation x
    }
    // This array sets the instance count of 10. The arrays below are shorter on purpose, to show
    // what the remaining instances get.
    sheet.SetArray(TestPropertyName("korva_ObjectToWorldArray"), kShaderPropMatrix, worlds.data(), 10);
    const float fades[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    sheet.SetArray(TestPropertyName("_Fade"), kShaderPropFloat, fades, 4);
    // Given as floats for an int property, so they are cut towards zero: 2.9 becomes 2 and -1.5
    // becomes -1.
    const float counts[2] = {2.9f, -1.5f};
    sheet.SetArray(TestPropertyName("_Count"), kShaderPropFloat, counts, 2);
    sheet.SetFloat(TestPropertyName("_Glossiness"), 0.75f);

    InstancingDevice device;
    ASSERT_TRUE(Instancing::DrawAPI(device, layout, sheet, nullptr, Instancing::DrawSetup{}, DrawBuffersRange{}));
    ASSERT_EQ(device.m_Uploads.size(), 1u);
    const std::vector<uint8_t>& bytes = device.m_Uploads[0].second;
    for (size_t i = 0; i < 10; ++i)
    {
        SCOPED_TRACE(i);
        const size_t base = i * 160;
        // Element 12 of a matrix starts at byte 48, so the world translation is at 48 and that of
        // the inverse at 64 + 48 = 112. For instance 0 the inverse may hold -0, which still
        // compares equal to 0.
        EXPECT_EQ(Floats(bytes, base + 48, 1)[0], static_cast<float>(i));       // world translation x
        EXPECT_EQ(Floats(bytes, base + 64 + 48, 1)[0], -static_cast<float>(i)); // inverse translation x
        EXPECT_EQ(Floats(bytes, base + 128, 1)[0], i < 4 ? fades[i] : 0.0f);    // beyond the array: no material value
        int32_t count;
        // The property is stored as an int, so reading it through Floats would misread the bits.
        std::memcpy(&count, bytes.data() + base + 132, 4);
        EXPECT_EQ(count, i == 0 ? 2 : (i == 1 ? -1 : 0));
        // The sheet has no _Tint at all, so each instance takes the material's value. That differs
        // from _Fade, where the sheet has an array that is merely too short and the rest becomes
        // zero.
        EXPECT_EQ(Floats(bytes, base + 144, 4), std::vector<float>(materialTint, materialTint + 4));
    }
    // The value read outside the instancing buffers goes through an ordinary sheet with the base instance ID.
    ASSERT_EQ(device.m_Applied.size(), 1u);
    const ShaderPropertySheet& applied = device.m_Applied[0];
    EXPECT_EQ(applied.GetFloat(applied.FindPropertyIndex(kShaderPropFloat, TestPropertyName("_Glossiness"))), 0.75f);
    EXPECT_EQ(applied.GetFloat(applied.FindPropertyIndex(kShaderPropFloat, TestPropertyName("korva_BaseInstanceID"))), 0.0f);
    // A negative index means not found: values written to the instancing buffer must not be
    // applied a second time through the sheet.
    EXPECT_LT(applied.FindPropertyIndex(kShaderPropFloat, TestPropertyName("_Fade")), 0);
}

TEST_F(InstancingTest, ApiDrawWritesGivenLightProbeBlocksAndHalves)
{
    Instancing::ComputeCaps(true, 65536, 8);
    ProgramBuilder program;
    program.InstancingBuffer("KorvaInstancing_Props", 64000, 100, 64,
                             {{"korva_SHArArray", 0, 0, 1, 4},
                              {"korva_SHAgArray", 16, 0, 1, 4},
                              {"korva_SHAbArray", 32, 0, 1, 4},
                              {"korva_ProbesOcclusionArray", 48, 3, 1, 4}});
    InstancingLayout layout;
    Build(layout, &program.params);
    ShaderPropertySheet sheet(kMemTempAlloc);
    // The program has no matrix property, yet the count of this array still makes it a draw of two
    // instances.
    sheet.SetArray(TestPropertyName("korva_ObjectToWorldArray"), kShaderPropMatrix, nullptr, 2);
    float block[12];
    // Twelve different values, so that a swapped or shifted component shows up in the comparison.
    for (int i = 0; i < 12; ++i)
        block[i] = static_cast<float>(i + 1);
    const float occlusion[4] = {65504.0f, 1.0f, NAN, -2.0f};
    Instancing::LightProbeValues values;
    values.firstBlock = block;
    values.occlusion = occlusion;
    InstancingDevice device;
    ASSERT_TRUE(Instancing::DrawAPI(device, layout, sheet, &values, Instancing::DrawSetup{}, DrawBuffersRange{}));
    const std::vector<uint8_t>& bytes = device.m_Uploads.at(0).second;
    // Offset 64 is the second instance. The caller gave a single block of 12 floats, so the same
    // probe values must be repeated for it.
    EXPECT_EQ(Floats(bytes, 64, 12), std::vector<float>(block, block + 12));
    uint16_t halves[4];
    // Four halves take 8 bytes at offset 48 of the second instance. 65504 is the largest finite
    // half, and -2 is the sign bit 0x8000 plus 0x4000.
    std::memcpy(halves, bytes.data() + 64 + 48, 8);
    EXPECT_EQ(halves[0], 0x7BFF);
    EXPECT_EQ(halves[1], 0x3C00);
    // Not a number has all exponent bits set and a mantissa other than 0. The exact mantissa is
    // left open, so the two parts are checked apart.
    EXPECT_EQ(halves[2] & 0x7C00, 0x7C00);
    EXPECT_NE(halves[2] & 0x3FF, 0);
    EXPECT_EQ(halves[3], 0xC000);
}

TEST_F(InstancingTest, HalfConversion)
{
    struct Case
    {
        float value;
        uint16_t half;
    };
    // The edges of the format: 65520 lies halfway between 65504 and the next step, 65536, and
    // rounds to infinity. 5.960464e-8 is about 2^-24, the smallest value above zero, and 1e-9 is
    // so far below it that it becomes 0. Negative zero keeps its sign bit.
    const Case cases[] = {{0.0f, 0x0000}, {-0.0f, 0x8000},    {1.0f, 0x3C00},         {65504.0f, 0x7BFF}, {65520.0f, 0x7C00},
                          {1e9f, 0x7C00}, {INFINITY, 0x7C00}, {5.960464e-8f, 0x0001}, {1e-9f, 0x0000},    {0.333333f, 0x3555}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(Instancing::FloatToHalf(c.value), c.half);
    }
    const uint16_t nan = Instancing::FloatToHalf(NAN);
    EXPECT_EQ(nan & 0x7C00, 0x7C00);
    EXPECT_NE(nan & 0x3FF, 0);
}

TEST_F(InstancingTest, UnsupportedShapesAreReported)
{
    Instancing::ComputeCaps(true, 65536, 8);
    ProgramBuilder program;
    // Both types are supported, but the shapes are not: a 3 by 3 float matrix and a 2 by 3 int
    // matrix. Unlike an unsupported type, such a property does not get dropped by the build, and
    // the draw reports it.
    program.InstancingBuffer("KorvaInstancing_Props", 64000, 100, 64, {{"_Odd", 0, 0, 3, 3}, {"_Wide", 48, 1, 2, 3}});
    InstancingLayout layout;
    Build(layout, &program.params);
    ShaderPropertySheet sheet(kMemTempAlloc);
    sheet.SetArray(TestPropertyName("korva_ObjectToWorldArray"), kShaderPropMatrix, nullptr, 1);
    InstancingDevice device;
    // The capture starts after the build, so the warnings must come from the draw, which still
    // succeeds.
    LogCapture log;
    ASSERT_TRUE(Instancing::DrawAPI(device, layout, sheet, nullptr, Instancing::DrawSetup{}, DrawBuffersRange{}));
    EXPECT_TRUE(log.Contains("Instancing: Ignore property '_Odd' because the data type is not supported. Values are undefined."));
    EXPECT_TRUE(
        log.Contains("Instancing: Ignore property '_Wide' because the data type is not supported. Values are undefined."));
}

namespace
{
// Counts the calls of PrepareAny. It is global because the callback is a plain function, and a
// test has to reset it before each batch it measures.
int g_Prepared = 0;
// Accepts any node without looking at it, so the number of calls depends only on where the batch
// cuts its runs.
bool PrepareAny(const Instancing::InstancingRenderNode&, void*, uint32_t, Instancing::PreparedInstancedDraw* out)
{
    ++g_Prepared;
    out->range.indexCount = 36;
    return true;
}

// Lays out perInstance records for each instance, the first holding the node index in word 0 and
// the others left zero for the caller to fill. perInstance must be at least 1, or the write would
// hit an empty vector.
std::vector<Instancing::InstanceRecord> Records(const std::vector<uint32_t>& nodeIndices, uint32_t perInstance)
{
    std::vector<Instancing::InstanceRecord> records(nodeIndices.size() * perInstance, Instancing::InstanceRecord{{0, 0, 0, 0}});
    for (size_t i = 0; i < nodeIndices.size(); ++i)
        records[i * perInstance].words[0] = nodeIndices[i];
    return records;
}
} // namespace

TEST_F(InstancingTest, RenderLoopRunsFollowTheRendererState)
{
    Instancing::ComputeCaps(true, 65536, 8);
    ProgramBuilder program;
    program.InstancingBuffer("KorvaInstancing_Props", 64000, 500, 80,
                             {{"korva_ObjectToWorldArray", 0, 0, 4, 4}, {"_Tint", 64, 0, 1, 4}});
    InstancingLayout layout;
    Build(layout, &program.params);
    ShaderPropertySheet red(kMemTempAlloc), blue(kMemTempAlloc);
    const float redTint[4] = {1, 0, 0, 1}, blueTint[4] = {0, 0, 1, 1};
    red.SetVector(TestPropertyName("_Tint"), redTint);
    blue.SetVector(TestPropertyName("_Tint"), blueTint);
    // The two nodes differ in state key, tint and translation, so the uploaded bytes show which
    // node an instance was filled from.
    Instancing::InstancingRenderNode nodes[2];
    nodes[0].rendererSheet = &red;
    nodes[0].stateKey = 1;
    nodes[0].worldMatrix = Matrix4x4f::identity;
    nodes[1].rendererSheet = &blue;
    nodes[1].stateKey = 2;
    nodes[1].worldMatrix = Matrix4x4f::identity;
    nodes[1].worldMatrix.m_Data[12] = 3;

    // Neighbours always differ here, so no two can share a draw. The batch keeps the given order:
    // sorting by state would give two draws of two instead of four of one.
    const std::vector<Instancing::InstanceRecord> records = Records({0, 1, 0, 1}, 1);
    InstancingDevice device;
    g_Prepared = 0;
    ASSERT_TRUE(Instancing::DrawRenderLoopBatch(device, layout, nodes, records.data(), 4, nullptr, PrepareAny));
    EXPECT_EQ(device.m_DrawnInstances, (std::vector<uint32_t>{1, 1, 1, 1}));
    EXPECT_EQ(g_Prepared, 4);
    ASSERT_EQ(device.m_Applied.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
    {
        const ShaderPropertySheet& applied = device.m_Applied[i];
        // The base ID is the position of the draw's first instance in the shared buffer plus a
        // half: 2.5 for the third draw. It is needed because the four draws read the same upload;
        // the API draw above has 0.
        EXPECT_EQ(applied.GetFloat(applied.FindPropertyIndex(kShaderPropFloat, TestPropertyName("korva_BaseInstanceID"))),
                  i + 0.5f);
    }
    ASSERT_EQ(device.m_Uploads.size(), 1u); // one draw's buffers
    const std::vector<uint8_t>& bytes = device.m_Uploads[0].second;
    EXPECT_EQ(Floats(bytes, 80 + 48, 1)[0], 3.0f);                                    // instance 1: node 1's world matrix
    EXPECT_EQ(Floats(bytes, 80 + 64, 4), std::vector<float>(blueTint, blueTint + 4)); // and its own tint
    // Instance 2 goes back to node 0, so its tint is red again: the values follow the record and
    // not the one before it.
    EXPECT_EQ(Floats(bytes, 2 * 80 + 64, 4), std::vector<float>(redTint, redTint + 4));

    // One state throughout: 1000 instances at a maximum of 500 are two draws, prepared once.
    const std::vector<Instancing::InstanceRecord> many = Records(std::vector<uint32_t>(1000, 0), 1);
    // A fresh device, so the draws and sheets of the first batch do not mix with these.
    InstancingDevice second;
    g_Prepared = 0;
    ASSERT_TRUE(Instancing::DrawRenderLoopBatch(second, layout, nodes, many.data(), 1000, nullptr, PrepareAny));
    EXPECT_EQ(second.m_DrawnInstances, (std::vector<uint32_t>{500, 500}));
    EXPECT_EQ(g_Prepared, 1);
    // The sheet is applied for each draw even though the preparation runs once, since the base ID
    // changes from one draw to the next.
    EXPECT_EQ(second.m_Applied.size(), 2u);
}

TEST_F(InstancingTest, RenderLoopBuiltinsFromRecordsAndTheSpriteWarning)
{
    Instancing::ComputeCaps(true, 65536, 8);
    ProgramBuilder program;
    program.InstancingBuffer("KorvaInstancing_Props", 64000, 100, 80,
                             {{"korva_SHArArray", 0, 0, 1, 4},
                              {"korva_SHAgArray", 16, 0, 1, 4},
                              {"korva_SHAbArray", 32, 0, 1, 4},
                              {"korva_LODFadeArray", 48, 0, 1, 2},
                              {"korva_SpriteRendererColorArray", 64, 0, 1, 4}});
    InstancingLayout layout;
    Build(layout, &program.params);
    Instancing::InstancingRenderNode node;
    // Negative on purpose: the first component uploaded is the size of the fade without its sign,
    // and the second is cut down to steps of 1/16, here 8 / 16 = 0.5.
    node.lodFade = -0.5f;
    node.instanceID = 77;
    std::vector<Instancing::InstanceRecord> records = Records({0, 0}, 8); // record 0 plus seven SH records
    for (int instance = 0; instance < 2; ++instance)
    {
        for (int r = 0; r < 3; ++r)
        {
            const float value = static_cast<float>(10 * instance + r);
            const float vector[4] = {value, value, value, value};
            // Skips the header record, so the SH vectors of instance 1 go to records 9, 10 and 11
            // with the values 10, 11 and 12. The four floats fill the 16 bytes of one record.
            std::memcpy(records[static_cast<size_t>(instance * 8 + 1 + r)].words, vector, 16);
        }
    }
    InstancingDevice device;
    LogCapture log;
    // The count is in records and not in instances: 2 instances of 8 records make 16.
    ASSERT_TRUE(Instancing::DrawRenderLoopBatch(device, layout, &node, records.data(), 16, nullptr, PrepareAny));
    EXPECT_TRUE(log.Contains(
        "Instancing: Use SpriteColor or SpriteFlip for renderers that are not sprite renderers. Values are undefined."));
    const std::vector<uint8_t>& bytes = device.m_Uploads.at(0).second;
    // The second instance starts at byte 80. Its first SH vector holds 10 and the third, at offset
    // 32, holds 12, so the stride of 8 records was followed.
    EXPECT_EQ(Floats(bytes, 80 + 0, 1)[0], 10.0f);
    EXPECT_EQ(Floats(bytes, 80 + 32, 1)[0], 12.0f);
    EXPECT_EQ(Floats(bytes, 48, 2), (std::vector<float>{0.5f, 0.5f})); // |fade|, trunc(16 x 0.5) / 16
}
