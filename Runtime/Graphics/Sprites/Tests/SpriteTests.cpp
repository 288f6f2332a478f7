// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Sprites and atlases: defaults, bounds with offset, flips and pivot bounds, padding, the stored form with the clone
// flag, users told of destruction, atlas binding through the manager (one ID per atlas, the lowest of several
// with the warning), late binding when an atlas registers, render data marked changed when textures reload.
#include "Runtime/Graphics/Sprites/Sprite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/Tests/BinaryTransferTestSupport.h"
#include "Runtime/Graphics/Mesh/Tests/MeshTestSupport.h"
#include "Runtime/Graphics/Textures/Texture.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Checks sprites and their atlases against the one shared atlas manager. The fixture clears that
// manager before and after a test, so registered atlases and requested tags don't carry over.
// Objects come from Make, which lists them for TearDown to destroy; a test that destroys one
// itself has to take it off the list first. To bind, a test gives an atlas a tag and an entry
// under a key, gives a sprite the same tag and key, then loads directly or lets the atlas
// registration do it. RecordingSpriteUser writes the sprite's notifications into a log the test
// compares.
struct SpriteTest : testing::Test
{
    void SetUp() override { GetSpriteAtlasManager().Clear(); }
    void TearDown() override
    {
        // Destroyed atlases stay listed in the manager until its next update, so the Clear has to
        // follow this loop to drop their IDs.
        for (Object* object : objects)
            DestroyTestObject(object);
        GetSpriteAtlasManager().Clear();
    }
    template <class T> T* Make(const char* name)
    {
        // The cast down from Object holds because the type asked for is TypeOf<T>() itself.
        T* object = static_cast<T*>(
            Object::CreateByType(TypeOf<T>(), TypeOf<T>(), kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        object->SetName(name);
        objects.push_back(object);
        return object;
    }
    std::vector<Object*> objects;
};

// Several users share one log by reference, so the entries show the order between users as well as
// the calls. The log must outlive them.
struct RecordingSpriteUser : SpriteUser
{
    // The node is built with a pointer to its user, which is how a sprite that holds just the node
    // reaches the callbacks.
    explicit RecordingSpriteUser(std::vector<std::string>& log, const char* name) : node(this), log(log), name(name) {}
    void OnSpriteDestroyed(Sprite&) override { log.push_back(std::string(name) + " destroyed"); }
    void OnSpriteRenderDataChanged(Sprite&) override { log.push_back(std::string(name) + " changed"); }
    ListNode<SpriteUser> node;
    std::vector<std::string>& log;
    const char* name;
};

// Compares with a small absolute tolerance, since sizes in units come from pixel divisions and
// values such as 0.1 have no exact float form.
void ExpectVector(const Vector3f& actual, const Vector3f& expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-6f);
    EXPECT_NEAR(actual.y, expected.y, 1e-6f);
    EXPECT_NEAR(actual.z, expected.z, 1e-6f);
}

// Sets one part of the key and leaves the rest at its defaults, so two calls with the same id give
// matching keys for the atlas and the sprite.
SpriteRenderDataKey KeyOf(int64_t id)
{
    SpriteRenderDataKey key;
    key.second = id;
    return key;
}
} // namespace

TEST_F(SpriteTest, DefaultsBoundsAndPadding)
{
    Sprite* sprite = Make<Sprite>("Hud");
    EXPECT_EQ(sprite->GetPixelsToUnits(), 100.0f);
    EXPECT_EQ(sprite->GetPivot().x, 0.0f);
    EXPECT_EQ(sprite->GetPivot().y, 0.0f);
    EXPECT_EQ(sprite->GetSpriteAtlasID(), 0);
    EXPECT_EQ(sprite->GetSpriteID(), 0u);

    sprite->SetRect(Rectf(0, 0, 200, 100));
    AABB bounds = sprite->GetBounds(false, false, false);
    // At 100 pixels per unit the 200 by 100 rect measures 2 by 1 units, so the half sizes are 1
    // and 0.5. The box is centred on the origin although the pivot is the corner (0, 0).
    ExpectVector(bounds.GetCenter(), Vector3f(0, 0, 0));
    ExpectVector(bounds.GetExtent(), Vector3f(1, 0.5f, 0.1f));
    // Around pivot (0, 0): a box that holds the sprite however it is flipped.
    ExpectVector(sprite->GetBounds(false, false, true).GetExtent(), Vector3f(2, 1, 0.1f));
    // 50 pixels are 0.5 units, and the box moves against the offset, to -0.5. Flipping in x
    // mirrors that to +0.5.
    sprite->SetOffset(Vector2f(50, 0));
    ExpectVector(sprite->GetBounds(false, false, false).GetCenter(), Vector3f(-0.5f, 0, 0));
    ExpectVector(sprite->GetBounds(true, false, false).GetCenter(), Vector3f(0.5f, 0, 0));

    sprite->SetRect(Rectf(0, 0, 16, 20));
    sprite->GetRenderData().textureRect = Rectf(0, 0, 10, 10);
    sprite->GetRenderData().textureRectOffset = Vector2f(2, 3);
    // The 10 by 10 texture rect sits at (2, 3) inside the 16 by 20 sprite. Left and bottom are the
    // offset, 2 and 3; right is 16 - 10 - 2 = 4 and top is 20 - 10 - 3 = 7.
    const Vector4f padding = sprite->GetPadding();
    EXPECT_EQ(padding.x, 2.0f);
    EXPECT_EQ(padding.y, 3.0f);
    EXPECT_EQ(padding.z, 4.0f);
    EXPECT_EQ(padding.w, 7.0f);
    const Vector4f uvs = sprite->GetOuterUVs();
    EXPECT_EQ(uvs.z, 1.0f) << "no texture: the whole texture";
}

TEST_F(SpriteTest, TheStoredFormRoundTripsAndOnlyTheCloneFlagRaisesTheChangeFlags)
{
    Sprite* sprite = Make<Sprite>("Stored");
    sprite->SetRect(Rectf(1, 2, 3, 4));
    sprite->SetPivot(Vector2f(0.5f, 0.25f));
    sprite->SetAtlasTags({core::string("ui")});
    sprite->GetRenderData().settingsRaw = 3;
    // Both rounds share bit 0x4000 and expect the same stored values back. The extra low bit of
    // the second must leave renderDataChanged as it was.
    for (TransferFlags flags : {TransferFlags(0x4000), TransferFlags(0x4001)})
    {
        SCOPED_TRACE(flags);
        Sprite* copy = Make<Sprite>("Copy");
        // Cleared before the read, so a flag found set afterwards was raised by the read and not
        // by creation.
        copy->GetRenderData().renderDataChanged = false;
        copy->GetRenderData().meshChanged = false;
        ReadObjectBytes(*copy, WriteObjectBytes(*sprite, flags), flags);
        EXPECT_STREQ(copy->GetName(), "Stored");
        EXPECT_EQ(copy->GetRect().height, 4.0f);
        EXPECT_EQ(copy->GetPivot().y, 0.25f);
        ASSERT_EQ(copy->GetAtlasTags().size(), 1u);
        EXPECT_STREQ(copy->GetAtlasTags()[0].c_str(), "ui");
        EXPECT_EQ(copy->GetRenderData().settingsRaw, 3u);
        EXPECT_EQ(copy->GetRenderData().renderDataChanged, flags == 0x4000);
    }
}

TEST_F(SpriteTest, ReloadedTexturesMarkEverySpritesRenderDataChanged)
{
    Sprite* first = Make<Sprite>("First");
    Sprite* second = Make<Sprite>("Second");
    const int limit = GetMasterTextureLimit();
    // The reload step is a plain function pointer, so its lambdas cannot capture; the saved limit
    // reaches them as an argument.
    struct Case
    {
        const char* name;
        void (*reload)(int limit);
    };
    const Case cases[] = {
        {"all textures reloaded", [](int) { ReloadAllTextures(false, false, false); }},
        {"a new texture size limit", [](int previous) { SetMasterTextureLimit(previous + 1, true); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Cleared again for each case, or flags left set by the first reload would let the second
        // pass without doing anything.
        for (Sprite* sprite : {first, second})
            sprite->GetRenderData().renderDataChanged = sprite->GetRenderData().meshChanged = false;
        c.reload(limit);
        for (Sprite* sprite : {first, second})
        {
            EXPECT_TRUE(sprite->GetRenderData().renderDataChanged) << sprite->GetName();
            EXPECT_TRUE(sprite->GetRenderData().meshChanged) << sprite->GetName();
        }
    }
    SetMasterTextureLimit(limit, false);
    // Storing the limit alone reloads nothing.
    first->GetRenderData().renderDataChanged = false;
    // The limit differs from the stored one, so this is a real change and just the false argument
    // holds the reload back.
    SetMasterTextureLimit(limit + 2, false);
    EXPECT_FALSE(first->GetRenderData().renderDataChanged);
    SetMasterTextureLimit(limit, false);
}

TEST_F(SpriteTest, DestructionTellsEveryUserInOrderAndReleasesTheID)
{
    Sprite* sprite = Make<Sprite>("Going");
    // A sprite starts with ID 0, as the defaults test shows; waking it is what gives it one.
    sprite->AwakeAfterLoad(4);
    EXPECT_NE(sprite->GetSpriteID(), 0u);
    std::vector<std::string> log;
    RecordingSpriteUser first(log, "first"), second(log, "second");
    sprite->AddUser(first.node);
    sprite->AddUser(second.node);
    // The sprite is the list's one entry. Left there, TearDown would destroy it a second time.
    objects.clear();
    DestroyTestObject(sprite);
    EXPECT_EQ(log, (std::vector<std::string>{"first destroyed", "second destroyed"}));
    // The users outlive the sprite here, so their nodes must be unlinked from its list before it
    // goes.
    EXPECT_FALSE(first.node.IsInList());
    EXPECT_FALSE(second.node.IsInList());
}

TEST_F(SpriteTest, AtlasesRegisterOnceAndTheLowestOfSeveralWinsWithAWarning)
{
    SpriteAtlas* high = Make<SpriteAtlas>("High");
    SpriteAtlas* low = Make<SpriteAtlas>("Low");
    // Creation order does not settle which ID is lower, so the pointers are swapped to fit their
    // variable names. The object names may then disagree, but no check reads them.
    if (high->GetInstanceID() < low->GetInstanceID())
        std::swap(high, low);
    high->SetTag("A");
    low->SetTag("A");
    SpriteAtlasData packed;
    // The x of the rect tells later which atlas was used: 8 for high, 32 for low.
    packed.textureRect = Rectf(8, 8, 16, 16);
    high->AddRenderData(KeyOf(7), packed);
    packed.textureRect = Rectf(32, 32, 16, 16);
    low->AddRenderData(KeyOf(7), packed);
    SpriteAtlasManager& manager = GetSpriteAtlasManager();
    // The higher ID registers first, so picking by registration order would give the wrong atlas
    // and fail the test.
    manager.Register(high);
    manager.Register(high);
    ASSERT_NE(manager.GetRegisteredAtlases(core::string("A")), nullptr);
    EXPECT_EQ(manager.GetRegisteredAtlases(core::string("A"))->size(), 1u) << "registered twice, kept once";
    manager.Register(low);

    Sprite* sprite = Make<Sprite>("Icon");
    sprite->SetRenderDataKey(KeyOf(7));
    sprite->SetAtlasTags({core::string("A")});
    LogCapture log;
    sprite->LoadAtlasRenderData(true);
    // The warning lists the tag of each matching atlas, and both carry "A", hence "A,A,".
    EXPECT_EQ(log.Messages(), "Sprite Icon matches more than one atlases (A,A,). Default to first atlas.\n");
    EXPECT_EQ(sprite->GetSpriteAtlasID(), low->GetInstanceID());
    EXPECT_EQ(sprite->GetRenderData().textureRect.x, 32.0f) << "the atlas entry was copied";
}

TEST_F(SpriteTest, ASpriteWaitsForItsTagAndIsBoundWhenAnAtlasRegisters)
{
    Sprite* sprite = Make<Sprite>("Late");
    sprite->SetRenderDataKey(KeyOf(3));
    // No atlas is registered yet, so waking the sprite leaves it unbound and both tags become
    // requested.
    sprite->SetAtlasTags({core::string("B"), core::string("C")});
    std::vector<std::string> log;
    RecordingSpriteUser user(log, "user");
    sprite->AddUser(user.node);
    sprite->AwakeAfterLoad(0);
    EXPECT_EQ(sprite->GetSpriteAtlasID(), 0);
    EXPECT_EQ(GetSpriteAtlasManager().GetRequestedTags().size(), 2u);

    SpriteAtlas* atlas = Make<SpriteAtlas>("Late atlas");
    // Matches just the second of the sprite's tags, which is enough to bind it.
    atlas->SetTag("C");
    SpriteAtlasData packed;
    packed.settingsRaw = kSpriteSettingPacked;
    atlas->AddRenderData(KeyOf(3), packed);
    // Binding happens inside this call, so the tag and the render data have to be in place before
    // it.
    GetSpriteAtlasManager().Register(atlas);
    EXPECT_EQ(sprite->GetSpriteAtlasID(), atlas->GetInstanceID());
    EXPECT_EQ(sprite->GetRenderData().settingsRaw, kSpriteSettingPacked);
    // The log was already attached when the sprite woke, so the single entry also shows that
    // waking without an atlas notified nobody.
    EXPECT_EQ(log, (std::vector<std::string>{"user changed"}));
}

TEST_F(SpriteTest, DestroyedAtlasesAreSkippedByLookupsAndDroppedByTheNextUpdate)
{
    SpriteAtlas* kept = Make<SpriteAtlas>("Kept");
    SpriteAtlas* goneA = Make<SpriteAtlas>("Gone A");
    SpriteAtlas* goneB = Make<SpriteAtlas>("Gone B");
    kept->SetTag("A");
    goneA->SetTag("A");
    goneB->SetTag("B");
    SpriteAtlasManager& manager = GetSpriteAtlasManager();
    for (SpriteAtlas* atlas : {kept, goneA, goneB})
        manager.Register(atlas);
    for (SpriteAtlas* atlas : {goneA, goneB})
    {
        // Taken off the fixture's list before being destroyed, so that TearDown does not destroy
        // it again.
        objects.erase(std::find(objects.begin(), objects.end(), atlas));
        DestroyTestObject(atlas);
    }

    Sprite* sprite = Make<Sprite>("Icon");
    sprite->SetAtlasTags({core::string("A"), core::string("B")});
    LogCapture log;
    // Three registered atlases match the two tags, but the dead ones are left out before
    // candidates are counted, so one remains and nothing is logged.
    EXPECT_EQ(manager.FindAtlas(*sprite), kept) << "the only live candidate, without the several-atlases warning";
    EXPECT_EQ(log.Messages(), "");
    ASSERT_NE(manager.GetRegisteredAtlases(core::string("B")), nullptr) << "dropped lazily, not by the lookup";

    // Tag "A" shrinks from two IDs to one. Tag "B" loses its last, and its lookup then gives null,
    // not an empty list.
    manager.Update();
    ASSERT_NE(manager.GetRegisteredAtlases(core::string("A")), nullptr);
    EXPECT_EQ(*manager.GetRegisteredAtlases(core::string("A")), (std::vector<int32_t>{kept->GetInstanceID()}));
    EXPECT_EQ(manager.GetRegisteredAtlases(core::string("B")), nullptr) << "a tag whose only atlas is gone disappears";
}
