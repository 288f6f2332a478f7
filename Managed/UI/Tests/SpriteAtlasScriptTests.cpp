// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The script side of sprite atlases over the engine's own atlas manager: the request protocol, the registered-atlas
// event, an atlas's wrapper and the sprite values of SpriteData.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/Sprite.h"
#include "Managed/KorvaEngine/CoreModule/SpriteAtlas.h"
#include "Managed/UI/Tests/UITestWorld.h"
#include "Managed/UI/UIManaged.h"
#include "Platform/Velmir/BaseLibrary/VelmirBaseLibrary.h"
#include "Platform/Velmir/BaseLibrary/VelmirDelegate.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirString.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Graphics/Sprites/Sprite.h"
#include "Runtime/Graphics/Sprites/SpriteAtlas.h"
#include "Runtime/Modules/PlayerLoopCallbacks.h"
#include "Runtime/Testing/LogCapture.h"

namespace UITests
{
namespace
{
using KorvaEngine::GetCoreModuleClasses;
using KorvaEngine::U2D::SpriteAtlasManager;

// What the test listeners were handed.
std::vector<std::string> s_AtlasRequestTags;
// OnRequest pushes to this list and to the tags together, so entry i of one belongs to entry i of
// the other.
std::vector<VelmirDelegate*> s_AtlasRequestActions;
std::vector<VelmirObject*> s_AtlasRegisteredAtlases;

// The methods are static, so their delegates need no target object; what they record goes to the
// file's lists, which SetUp empties before each test.
struct AtlasTestListener
{
    static void OnRequest(VelmirString* tag, VelmirDelegate* action)
    {
        s_AtlasRequestTags.push_back(VelmirStringToUTF8(tag));
        s_AtlasRequestActions.push_back(action);
    }
    static void OnRegistered(VelmirObject* atlas) { s_AtlasRegisteredAtlases.push_back(atlas); }
    // Raises before recording anything, so a test that uses it must look at the log and the
    // manager's queue, not at the lists.
    static void OnRequestRaising(VelmirString*, VelmirDelegate*) { VelmirRaiseNullReferenceException(); }
};

// The listeners' class, added to the core module's image once per load of it.
VelmirClass* AtlasListenerClass()
{
    const KorvaEngine::CoreModuleClasses& c = GetCoreModuleClasses();
    // The image itself is asked on each call instead of a pointer kept in a static. A kept pointer
    // would outlive a reload of the image, and adding without looking first would register the
    // class twice.
    if (VelmirClass* found = VelmirClassFromName(c.image, "Korva.Sprites.Tests", "AtlasTestListener"))
        return found;
    VelmirClass* klass = VelmirImageAddClass(c.image, {.nameSpace = "Korva.Sprites.Tests", .name = "AtlasTestListener"});
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    constexpr uint32_t kStatic = kVelmirMethodAttributePublic | kVelmirMethodAttributeStatic;
    // The declared parameters have to match both the C++ signatures and the delegate types: two
    // for a request (tag and action), one for a registered atlas.
    VelmirClassBuilder(klass)
        .Method<&AtlasTestListener::OnRequest>(
            "OnRequest", voidType,
            {{VelmirCorlibType(kVelmirCorlibString), "tag"}, {VelmirClassGetType(c.spriteAtlasAction), "action"}}, kStatic)
        .Method<&AtlasTestListener::OnRequestRaising>(
            "OnRequestRaising", voidType,
            {{VelmirCorlibType(kVelmirCorlibString), "tag"}, {VelmirClassGetType(c.spriteAtlasAction), "action"}}, kStatic)
        .Method<&AtlasTestListener::OnRegistered>("OnRegistered", voidType, {{VelmirClassGetType(c.spriteAtlas), "atlas"}},
                                                  kStatic);
    return klass;
}

VelmirDelegate* AtlasListener(VelmirClass* delegateType, const char* method)
{
    // Each call makes a new delegate over the same static method. Two of them are therefore
    // different objects that stand for the same listener, which the removal of a listener relies
    // on.
    return VelmirDelegateCreate(delegateType, nullptr, KorvaUI::FindUiMethod(AtlasListenerClass(), method));
}

// The script manager's delegates are static fields and the engine's manager is global, so both
// outlive a test. They are reset on both sides of it; otherwise a listener or a queued tag would
// leak into the next one.
class SpriteAtlasScriptTest : public UITest
{
protected:
    void SetUp() override
    {
        UITest::SetUp();
        GetSpriteAtlasManager().Clear();
        s_AtlasRequestTags.clear();
        s_AtlasRequestActions.clear();
        s_AtlasRegisteredAtlases.clear();
        SpriteAtlasManager::atlasRequested = nullptr;
        SpriteAtlasManager::onAtlasRegistered = nullptr;
        SpriteAtlasManager::registerAction = nullptr;
    }
    void TearDown() override
    {
        // The listeners go first, then the manager's queue and registrations, and only then the
        // native objects, so the manager never keeps entries for sprites or atlases that are
        // already deleted. The base world is taken down last.
        SpriteAtlasManager::atlasRequested = nullptr;
        SpriteAtlasManager::onAtlasRegistered = nullptr;
        SpriteAtlasManager::registerAction = nullptr;
        GetSpriteAtlasManager().Clear();
        for (Object* object : m_Natives)
            DeleteObjectInstance(object);
        UITest::TearDown();
    }
    // Creates a native object by its type and leaves it to the fixture: TearDown deletes it, so a
    // test must not delete it too. T has to be a type derived from Object.
    template <class T> T* MakeNative()
    {
        auto* object = static_cast<T*>(
            Object::CreateByType(TypeOf<T>(), TypeOf<T>(), kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        m_Natives.push_back(object);
        return object;
    }
    std::vector<Object*> m_Natives;
};

TEST_F(SpriteAtlasScriptTest, ARequestWithoutListenersAnswersFalseAndMakesNoAction)
{
    EXPECT_FALSE(SpriteAtlasManager::RequestAtlas(VelmirStringNew("A")));
    // The action is made on demand. With no listener the request returns before that point, so the
    // field stays null.
    EXPECT_EQ(SpriteAtlasManager::registerAction, nullptr);
}

TEST_F(SpriteAtlasScriptTest, ListenersGetTheTagAndOneCachedActionThatRegistersTheAtlas)
{
    SpriteAtlasManager::add_atlasRequested(AtlasListener(GetCoreModuleClasses().spriteAtlasRequest, "OnRequest"));
    EXPECT_TRUE(SpriteAtlasManager::RequestAtlas(VelmirStringNew("A")));
    EXPECT_TRUE(SpriteAtlasManager::RequestAtlas(VelmirStringNew("B")));
    ASSERT_EQ(s_AtlasRequestTags, (std::vector<std::string>{"A", "B"}));
    ASSERT_NE(s_AtlasRequestActions[0], nullptr);
    // Both requests carry the same delegate. It holds no tag of its own, so the atlas passed to it
    // has to say which tag it answers.
    EXPECT_EQ(s_AtlasRequestActions[0], s_AtlasRequestActions[1]);

    // The listener hands its atlas to the action: the engine's manager registers it under its tag.
    auto* atlas = MakeNative<::SpriteAtlas>();
    atlas->SetTag("A");
    // For a reference type the argument entry is the object pointer itself, not the address of a
    // variable that holds it.
    void* arguments[] = {Wrap(atlas)};
    VelmirException* exception = nullptr;
    // An exception raised inside the delegate comes back through the last argument instead of
    // being thrown, so it has to be checked before the results mean anything.
    VelmirDelegateInvoke(s_AtlasRequestActions[0], arguments, &exception);
    ASSERT_EQ(exception, nullptr);
    const std::vector<int32_t>* registered = GetSpriteAtlasManager().GetRegisteredAtlases("A");
    // Stops the test here, since the next line dereferences the list.
    ASSERT_NE(registered, nullptr);
    EXPECT_EQ(*registered, (std::vector<int32_t>{atlas->GetInstanceID()}));

    // Removing the listener leaves nobody to ask.
    SpriteAtlasManager::remove_atlasRequested(AtlasListener(GetCoreModuleClasses().spriteAtlasRequest, "OnRequest"));
    EXPECT_FALSE(SpriteAtlasManager::RequestAtlas(VelmirStringNew("C")));
}

TEST_F(SpriteAtlasScriptTest, PostingARegisteredAtlasTellsItsListeners)
{
    // The wrapper is the managed object itself; the cast only views it through the script type's
    // layout and makes no new object.
    auto* atlas = reinterpret_cast<KorvaEngine::U2D::SpriteAtlas*>(Wrap(MakeNative<::SpriteAtlas>()));
    SpriteAtlasManager::PostRegisteredAtlas(atlas); // nobody listens: nothing happens
    SpriteAtlasManager::add_onAtlasRegistered(AtlasListener(GetCoreModuleClasses().spriteAtlasAction, "OnRegistered"));
    SpriteAtlasManager::PostRegisteredAtlas(atlas);
    // Exactly one entry: the earlier post, made with no listener, was dropped and not kept for
    // later listeners.
    EXPECT_EQ(s_AtlasRegisteredAtlases, (std::vector<VelmirObject*>{reinterpret_cast<VelmirObject*>(atlas)}));
    EXPECT_EQ(KorvaUI::UiClassName(atlas), "KorvaEngine.U2D.SpriteAtlas");
}

TEST_F(SpriteAtlasScriptTest, TheFrameStepAsksScriptsForAWaitingSpritesAtlasAndTheRegisteredAtlasBindsIt)
{
    // The manager's frame step is installed with it.
    ASSERT_NE(PlayerLoopCallbacks::Get().stepFunctions[kEarlyUpdateSpriteAtlasManagerUpdate], nullptr);
    auto* sprite = MakeNative<::Sprite>();
    sprite->SetAtlasTags({"B", "A"});
    // Only queues the sprite's tags. No script is asked until the frame step runs, so the
    // listeners can still be added after this line.
    GetSpriteAtlasManager().RequestLateBinding(*sprite);
    SpriteAtlasManager::add_atlasRequested(AtlasListener(GetCoreModuleClasses().spriteAtlasRequest, "OnRequest"));
    SpriteAtlasManager::add_onAtlasRegistered(AtlasListener(GetCoreModuleClasses().spriteAtlasAction, "OnRegistered"));
    // Calls the installed step directly, as the player loop would, so the test covers the
    // installation as well as the manager's update.
    PlayerLoopCallbacks::Get().stepFunctions[kEarlyUpdateSpriteAtlasManagerUpdate]();
    // The sprite lists B before A, yet A is asked for first: requests do not follow the order of
    // the sprite's own tags.
    EXPECT_EQ(s_AtlasRequestTags, (std::vector<std::string>{"A", "B"}));
    // A tag leaves the queue once a listener has been asked for it, although no atlas has arrived
    // yet.
    EXPECT_TRUE(GetSpriteAtlasManager().GetRequestedTags().empty());

    // The listener's answer: an atlas of tag B handed to the action binds the sprite and is posted to the scripts.
    auto* atlas = MakeNative<::SpriteAtlas>();
    atlas->SetTag("B");
    // The sprite's render data key ties it to the atlas. A matching tag is not enough, since an
    // atlas binds only sprites whose key it holds.
    atlas->AddRenderData(sprite->GetRenderDataKey(), SpriteAtlasData{});
    void* arguments[] = {Wrap(atlas)};
    VelmirException* exception = nullptr;
    // Entry 0 belongs to the request for A, but the atlas handed over has tag B. This works
    // because the action is shared and goes by the atlas's own tag.
    VelmirDelegateInvoke(s_AtlasRequestActions.at(0), arguments, &exception);
    ASSERT_EQ(exception, nullptr);
    // The sprite remembers its atlas by instance ID, not by pointer.
    EXPECT_EQ(sprite->GetSpriteAtlasID(), atlas->GetInstanceID());
    EXPECT_EQ(s_AtlasRegisteredAtlases, (std::vector<VelmirObject*>{Wrap(atlas)}));
}

TEST_F(SpriteAtlasScriptTest, ATagNobodyListensForIsWarnedAboutAndStaysQueued)
{
    auto* sprite = MakeNative<::Sprite>();
    sprite->SetAtlasTags({"A"});
    GetSpriteAtlasManager().RequestLateBinding(*sprite);
    LogCapture log;
    // Calls the manager's update without the player loop; no listener was added, so the request
    // for A cannot be answered.
    GetSpriteAtlasManager().Update();
    EXPECT_EQ(log.Messages(), "SpriteAtlasManager.atlasRequested wasn't listened to while A requested.\n");
    EXPECT_EQ(GetSpriteAtlasManager().GetRequestedTags(), (std::vector<core::string>{"A"}));
    // Without a new request the next frame announces nothing.
    log.Clear();
    // The tag is still queued here, so a non-empty queue alone does not make the manager ask
    // again. Only a new request does, which keeps an unanswered tag from being logged every frame.
    GetSpriteAtlasManager().Update();
    EXPECT_EQ(log.Text(), "");
}

TEST_F(SpriteAtlasScriptTest, AListenersExceptionIsLoggedWithItsPrefixAndTheTagStaysQueued)
{
    auto* sprite = MakeNative<::Sprite>();
    sprite->SetAtlasTags({"A"});
    GetSpriteAtlasManager().RequestLateBinding(*sprite);
    SpriteAtlasManager::add_atlasRequested(AtlasListener(GetCoreModuleClasses().spriteAtlasRequest, "OnRequestRaising"));
    LogCapture log;
    GetSpriteAtlasManager().Update();
    // The prefix, then the exception and its managed stack.
    EXPECT_EQ(log.Messages().rfind(
                  "Sprite Atlas : Exception triggering SpriteAtlasManager.atlasRequested callback.NullReferenceException\n", 0),
              0u)
        << log.Messages();
    // A listener that raises counts as not having answered, so its tag is kept just as if nobody
    // had listened.
    EXPECT_EQ(GetSpriteAtlasManager().GetRequestedTags(), (std::vector<core::string>{"A"}));
}

TEST_F(SpriteAtlasScriptTest, AHandlerOfAnotherTypeIsRefusedWithAnInvalidCast)
{
    // A valid delegate of the plain action type, so only its class can be the reason for the
    // refusal.
    VelmirDelegate* foreign = VelmirDelegateCreate(
        VelmirGetBaseClasses().action, nullptr, KorvaUI::FindUiMethod(UITestClass(kUITestNamespace, "TweenListener"), "OnClick"));
    std::string raised;
    try
    {
        // The accessor is called directly and not through VelmirDelegateInvoke, so the managed
        // exception arrives as a C++ one. If nothing were thrown, the name would stay empty and
        // the check below would fail.
        SpriteAtlasManager::add_onAtlasRegistered(foreign);
    }
    catch (const VelmirRaisedException& exception)
    {
        raised = VelmirClassGetName(VelmirObjectGetClass(reinterpret_cast<VelmirObject*>(exception.GetException())));
    }
    EXPECT_EQ(raised, "InvalidCastException");
    // The type is checked before the field is written, so a refused handler leaves the event as it
    // was.
    EXPECT_EQ(SpriteAtlasManager::onAtlasRegistered, nullptr);
}

TEST_F(SpriteAtlasScriptTest, AnAtlasBindsOnlySpritesItHoldsAndSpriteDataReadsTheBindings)
{
    auto* nativeSprite = MakeNative<::Sprite>();
    nativeSprite->SetRect(Rectf(0, 0, 64, 64));
    nativeSprite->SetBorder(Vector4f(1, 2, 3, 4));
    auto* sprite = reinterpret_cast<KorvaEngine::Sprite*>(Wrap(nativeSprite));
    auto* nativeAtlas = MakeNative<::SpriteAtlas>();
    auto* atlas = reinterpret_cast<KorvaEngine::U2D::SpriteAtlas*>(Wrap(nativeAtlas));
    EXPECT_FALSE(atlas->CanBindTo(sprite));
    // The only change between the two answers is this entry under the sprite's render data key, so
    // the key alone decides whether the atlas can bind the sprite.
    nativeAtlas->AddRenderData(nativeSprite->GetRenderDataKey(), SpriteAtlasData{});
    EXPECT_TRUE(atlas->CanBindTo(sprite));

    const KorvaEngine::Vector2 minimum = KorvaEngine::Sprites::SpriteData::GetMinSize(sprite);
    // The minimum size is the sum of opposite borders: 1 + 3 = 4 across and 2 + 4 = 6 up. The 64
    // by 64 rect plays no part.
    EXPECT_EQ(minimum.x, 4.0f);
    EXPECT_EQ(minimum.y, 6.0f);
    // The expected values are read from the native sprite, so these checks show that the script
    // side passes them on unchanged, not that they are right in themselves.
    EXPECT_EQ(KorvaEngine::Sprites::SpriteData::GetOuterUV(sprite).z, nativeSprite->GetOuterUVs().z);
    EXPECT_EQ(KorvaEngine::Sprites::SpriteData::GetPadding(sprite).x, nativeSprite->GetPadding().x);
    std::string raised;
    try
    {
        // A null sprite raises a managed exception that scripts can catch; it must not reach the
        // native getter.
        KorvaEngine::Sprites::SpriteData::GetInnerUV(nullptr);
    }
    catch (const VelmirRaisedException& exception)
    {
        raised = VelmirClassGetName(VelmirObjectGetClass(reinterpret_cast<VelmirObject*>(exception.GetException())));
    }
    EXPECT_EQ(raised, "NullReferenceException");
}
} // namespace
} // namespace UITests
