// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Mip streaming: registration of textures and renderers, chain sizes, and the per-frame job's mip choice and
// budget fit, with renderers and cameras given through the manager's hooks.
#include "Runtime/Graphics/Textures/TextureStreaming.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/GfxDevice/TextureFormat.h"
#include "Runtime/Graphics/Textures/Tests/TextureTestSupport.h"
#include "Runtime/Graphics/Textures/Texture2D.h"

namespace
{
struct StreamingTestRenderer
{
    int32_t index = -1;
    AABB bounds{Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f)};
    std::vector<int32_t> textures;
};
// A map keeps its elements in place when others are added, so the index pointers handed out by the
// hooks stay valid. A container that moves its elements would leave them dangling.
std::map<Object*, StreamingTestRenderer> s_StreamingRenderers;
std::vector<StreamingCamera> s_StreamingCameras;

// The lambdas capture nothing, as conversion to plain function pointers requires, and therefore
// read the two globals above. The entries are matched by position, so their order must follow the
// hook structure.
const TextureStreamingRendererHooks kStreamingTestHooks = {
    [](Object&) { return true; },
    [](Object& object) { return s_StreamingRenderers[&object].bounds; },
    [](Object& object) { return &s_StreamingRenderers[&object].index; },
    [](Object& object, TextureStreamingListBuilder& builder)
    {
        for (int32_t id : s_StreamingRenderers[&object].textures)
            builder.AddTexture(id, 1.0f);
        return true;
    },
    [](dynamic_array<StreamingCamera>& cameras)
    {
        for (const StreamingCamera& camera : s_StreamingCameras)
            cameras.push_back(camera);
    },
    nullptr,
};

class TextureStreamingTests : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Starts from an empty manager even if one exists already, so counts and indices begin at
        // zero.
        CleanupTextureStreamingManager();
        InitializeTextureStreamingManager();
        SetTextureStreamingRendererHooks(&kStreamingTestHooks);
        Manager().SetMemoryBudget(512.0f);
        Manager().SetActive(true);
    }
    void TearDown() override
    {
        // The manager goes first, while the textures and the index fields it may refer to still
        // exist; the textures and the renderer records follow. Clearing every list lets this
        // function run twice without deleting anything again.
        CleanupTextureStreamingManager();
        SetTextureStreamingRendererHooks(nullptr);
        for (Texture2D* texture : m_Textures)
            DeleteObjectInstance(texture);
        m_Textures.clear();
        s_StreamingRenderers.clear();
        s_StreamingCameras.clear();
    }
    static TextureStreamingManager& Manager() { return *GetTextureStreamingManager(); }

    Texture2D* MakeTexture(int size, int mipCount, bool streaming, TextureFormat format = kTexFormatRGBA32)
    {
        Texture2D* texture = NewTestTexture();
        // Has to be set before InitTexture, which registers the texture with the manager and sorts
        // it into the streaming or non-streaming group.
        texture->m_StreamingMipmaps = streaming;
        texture->InitTexture(size, size, format, mipCount > 1 ? kTextureCreateMipmaps : 0, 1, mipCount);
        m_Textures.push_back(texture);
        return texture;
    }
    // A renderer stand-in: any object will do, the hooks answer for it.
    Object* MakeRenderer(std::vector<Texture2D*> textures, const AABB& bounds)
    {
        Texture2D* object = NewTestTexture();
        m_Textures.push_back(object);
        // The record is completed before AddRenderer, so hooks called during registration see the
        // final bounds and texture list.
        StreamingTestRenderer& renderer = s_StreamingRenderers[object];
        renderer.bounds = bounds;
        for (Texture2D* texture : textures)
            renderer.textures.push_back(texture->GetInstanceID());
        EXPECT_TRUE(Manager().AddRenderer(*object));
        return object;
    }
    static StreamingCamera CameraAt(float x, float y, float z)
    {
        StreamingCamera camera;
        camera.position[0] = x;
        camera.position[1] = y;
        camera.position[2] = z;
        camera.fieldOfView = 60.0f;
        camera.pixelHeight = 1080;
        return camera;
    }
    // Valid only for streaming textures, since non-streaming ones are numbered separately and
    // their index would select a wrong entry. Read it after SyncJob, when the job has finished.
    static const StreamingTextureResult& ResultOf(const Texture2D& texture)
    {
        return Manager().GetResults().textureResults[texture.m_StreamingIndex];
    }

    // Belongs to the fixture object, so it is created before SetUp and destroyed after TearDown;
    // the textures are deleted while their device still exists.
    ScopedTextureTestDevice m_Device;
    std::vector<Texture2D*> m_Textures;
};
} // namespace

TEST_F(TextureStreamingTests, TexturesRegisterOnceAsStreamingOrNonStreaming)
{
    // Streaming is requested, but a single mip leaves nothing to drop, so the texture counts as
    // non-streaming.
    Texture2D* single = MakeTexture(64, 1, true);
    EXPECT_EQ(Manager().GetStreamingTextureCount(), 0);
    EXPECT_EQ(Manager().GetNonStreamingTextureCount(), 1);
    EXPECT_EQ(Manager().GetNonStreamingMemory(), static_cast<uint64_t>(single->m_CompleteImageSize));
    EXPECT_FALSE(Manager().AddTexture(*single));
    EXPECT_EQ(Manager().GetNonStreamingTextureCount(), 1);

    Texture2D* streamed = MakeTexture(256, 9, true);
    EXPECT_EQ(Manager().GetStreamingTextureCount(), 1);
    EXPECT_EQ(Manager().GetData().textures[streamed->m_StreamingIndex].priority, 0);
    EXPECT_FALSE(Manager().AddTexture(*streamed));
    EXPECT_EQ(Manager().GetStreamingTextureCount(), 1);
    // This count covers streaming textures alone: two are registered by now, and it is 1.
    EXPECT_EQ(Manager().GetData().textureCount, 1);
}

TEST_F(TextureStreamingTests, RemovingTheMiddleOfThreeMovesTheLastIntoItsPlace)
{
    Texture2D* first = MakeTexture(16, 1, false);
    Texture2D* middle = MakeTexture(32, 1, false);
    Texture2D* last = MakeTexture(64, 1, false);
    ASSERT_EQ(last->m_StreamingIndex, 2);
    const uint64_t before = Manager().GetNonStreamingMemory();
    // The last entry fills the gap instead of all later ones moving down: 64 x 64 goes from index
    // 2 to 1, and its own m_StreamingIndex must be updated with it. The total drops by the 32 x 32
    // x 4 = 4096 bytes of the removed texture.
    EXPECT_TRUE(Manager().RemoveTexture(*middle));
    EXPECT_EQ(middle->m_StreamingIndex, -1);
    EXPECT_EQ(last->m_StreamingIndex, 1);
    EXPECT_EQ(first->m_StreamingIndex, 0);
    EXPECT_EQ(Manager().GetNonStreamingMemory(), before - static_cast<uint64_t>(middle->m_CompleteImageSize));
    EXPECT_FALSE(Manager().RemoveTexture(*middle));
}

TEST_F(TextureStreamingTests, ChainSizesCountMipsDownToEightAndPrioritiesClamp)
{
    Texture2D* texture = NewTestTexture();
    m_Textures.push_back(texture);
    texture->m_StreamingMipmaps = true;
    // Beyond the range of a stored priority; the record below must hold the clamped 127. It is set
    // before InitTexture because registration reads it.
    texture->m_StreamingMipmapsPriority = 300;
    texture->InitTexture(1024, 1024, kTexFormatRGBA32, kTextureCreateMipmaps, 1, 11);
    const StreamingTexture& record = Manager().GetData().textures[texture->m_StreamingIndex];
    // Sizes run from the given mip through mip 8. Mip 8 of 1024 is 4 x 4 x 4 = 64 bytes, mip 7
    // adds 8 x 8 x 4 = 256, and mip 0 totals 5592384. The 2 x 2 and 1 x 1 mips, 20 bytes together,
    // are left out.
    EXPECT_EQ(record.chainSize[8], 64);
    EXPECT_EQ(record.chainSize[7], 320);
    EXPECT_EQ(record.chainSize[0], 5592384);
    EXPECT_EQ(record.priority, 127);
    EXPECT_EQ(record.texelCount, 1024.0f * 1024.0f);

    // The budget is given in MiB and kept in bytes: 0.5 x 1048576 = 524288.
    Manager().SetMemoryBudget(0.5f);
    EXPECT_EQ(Manager().GetMemoryBudget(), 524288u);
}

TEST_F(TextureStreamingTests, ATextureNoCameraSeesStaysAtMaximumReduction)
{
    Texture2D* texture = MakeTexture(256, 9, true);
    MakeRenderer({texture}, AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f)));
    // Update starts the job and SyncJob waits for it; results are read only after both. No camera
    // was added, so nothing asks for more than the maximum reduction.
    Manager().Update();
    Manager().SyncJob();
    EXPECT_EQ(Manager().GetMaxLevelReduction(), 2);
    EXPECT_EQ(ResultOf(*texture).desiredMip, 2);
    EXPECT_EQ(ResultOf(*texture).assignedMip, 2);
}

TEST_F(TextureStreamingTests, ACameraInsideTheBoundsAsksForTheTopMip)
{
    Texture2D* near = MakeTexture(256, 9, true);
    Texture2D* far = MakeTexture(256, 9, true);
    MakeRenderer({near}, AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f)));
    MakeRenderer({far}, AABB(Vector3f(0.0f, 0.0f, 100000.0f), Vector3f(1.0f, 1.0f, 1.0f)));
    // Half a unit from the centre of a box with extent 1, so the camera is inside and the distance
    // is exactly zero.
    s_StreamingCameras.push_back(CameraAt(0.5f, 0.0f, 0.0f));
    Manager().Update();
    Manager().SyncJob();
    EXPECT_EQ(ResultOf(*near).desiredMip, 0);
    EXPECT_EQ(ResultOf(*near).distance, 0.0f);
    EXPECT_EQ(ResultOf(*far).desiredMip, 2); // too far to need more than the reduced chain
}

TEST_F(TextureStreamingTests, ABudgetBelowTheNonStreamingMemoryReducesEveryStreamedTextureAndStops)
{
    MakeTexture(1024, 1, false); // 4 MiB that stay resident
    Texture2D* a = MakeTexture(256, 9, true);
    Texture2D* b = MakeTexture(128, 8, true);
    MakeRenderer({a, b}, AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f)));
    s_StreamingCameras.push_back(CameraAt(0.0f, 0.0f, 0.0f));
    // 1 MiB is less than the 4 MiB already resident, so no choice of mips can fit. The job must
    // still end, with both textures at the maximum reduction.
    Manager().SetMemoryBudget(1.0f);
    Manager().Update();
    Manager().SyncJob();
    // The desired mip depends on the view alone and stays 0; only the assigned mip shows the
    // budget.
    EXPECT_EQ(ResultOf(*a).desiredMip, 0);
    EXPECT_EQ(ResultOf(*a).assignedMip, 2);
    EXPECT_EQ(ResultOf(*b).assignedMip, 2);
}

// Two 256 x 256 RGBA32 chains of 349524 bytes each, both wanted whole (349524 x 2 = 699048 bytes) under a budget of
// 524288: one mip dropped (262144 bytes) fits, so exactly one texture loses one mip. Within a priority the farther
// one loses it; with priorities 0 and 1 the priority-0 texture loses it, however near.
TEST_F(TextureStreamingTests, TheBudgetTakesMipsFromTheLowestPriorityThenTheFarthestFirst)
{
    // Both cases use the same scene and differ only in priority, so a change of the texture that
    // gives way comes from the priority alone.
    struct Case
    {
        const char* name;
        int nearPriority, farPriority;
        int nearMip, farMip;
    };
    const Case cases[] = {
        {"equal priorities", 0, 0, 0, 1},
        {"the near texture matters less", 0, 1, 1, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The framework calls TearDown once more after the loop, which then cleans up the last
        // case.
        TearDown(); // a fresh manager per case
        SetUp();
        auto make = [&](int priority)
        {
            Texture2D* texture = NewTestTexture();
            m_Textures.push_back(texture);
            texture->m_StreamingMipmaps = true;
            texture->m_StreamingMipmapsPriority = priority;
            texture->InitTexture(256, 256, kTexFormatRGBA32, kTextureCreateMipmaps, 1, 9);
            return texture;
        };
        Texture2D* near = make(c.nearPriority);
        Texture2D* far = make(c.farPriority);
        ASSERT_EQ(Manager().GetData().textures[near->m_StreamingIndex].chainSize[0], 349524);
        MakeRenderer({near}, AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f)));
        // The box starts 2 units from the camera: farther than the near one, which contains it,
        // yet close enough to want mip 0.
        MakeRenderer({far}, AABB(Vector3f(0.0f, 0.0f, 3.0f), Vector3f(1.0f, 1.0f, 1.0f)));
        s_StreamingCameras.push_back(CameraAt(0.0f, 0.0f, 0.0f));
        Manager().SetMemoryBudget(0.5f);
        Manager().Update();
        Manager().SyncJob();
        // Both must want mip 0 first, as otherwise an assigned mip of 1 could come from distance
        // and not from the budget. One dropped mip leaves 699048 - 262144 = 436904 bytes, which
        // fits.
        ASSERT_EQ(ResultOf(*near).desiredMip, 0);
        ASSERT_EQ(ResultOf(*far).desiredMip, 0);
        EXPECT_GT(ResultOf(*far).distance, ResultOf(*near).distance);
        EXPECT_EQ(ResultOf(*near).assignedMip, c.nearMip);
        EXPECT_EQ(ResultOf(*far).assignedMip, c.farMip);
    }
}
