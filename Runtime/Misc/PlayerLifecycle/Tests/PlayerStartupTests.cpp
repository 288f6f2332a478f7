// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectUtility.h"
#include "Runtime/Misc/PlayerLifecycle/PlayerStartup.h"
#include "Runtime/Scripting/ScriptingBindings.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/EngineCallbacks.h"

namespace
{
template <class T> T* CreateObject()
{
    return static_cast<T*>(Object::CreateByType(TypeOf<T>(), TypeOf<T>(), kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
}

// A world with one object of each kind the shutdown treats apart, named for the test's messages.
struct TrackedObject
{
    const char* name;
    InstanceID id;
};

std::vector<TrackedObject> s_Tracked;
std::vector<std::string> s_AliveAtBegin;
std::vector<std::string> s_AliveAfterNonManagers;

std::vector<std::string> AliveTrackedObjects()
{
    std::vector<std::string> alive;
    for (const TrackedObject& tracked : s_Tracked)
        if (FindObjectInInstanceIDMap(tracked.id) != nullptr)
            alive.push_back(tracked.name);
    return alive;
}

std::vector<std::string> s_DestroyedManagers;

void RecordDestroyedManager(void* userData, Object*, int eventCode)
{
    if (eventCode == kObjectDestroyedEvent)
        s_DestroyedManagers.push_back(static_cast<const char*>(userData));
}

void RecordAtBegin()
{
    s_AliveAtBegin = AliveTrackedObjects();
}

void RecordAfterNonManagers()
{
    s_AliveAfterNonManagers = AliveTrackedObjects();
}

class CleanupAllObjectsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EngineCallbacks::Get().objectCleanupBegins.Register(&RecordAtBegin);
        EngineCallbacks::Get().nonManagerObjectsDeleted.Register(&RecordAfterNonManagers);
    }
    void TearDown() override
    {
        EngineCallbacks::Get().objectCleanupBegins.Unregister(&RecordAtBegin);
        EngineCallbacks::Get().nonManagerObjectsDeleted.Unregister(&RecordAfterNonManagers);
        s_Tracked.clear();
        s_DestroyedManagers.clear();
    }

    static void Track(const char* name, Object* object) { s_Tracked.push_back({name, object->GetInstanceID()}); }
};
} // namespace

TEST_F(CleanupAllObjectsTest, DestroysHierarchiesThenObjectsThenManagersWithPlayerSettingsLast)
{
    GameObject* root = CreateGameObjectWithComponents(core::string("Root"), "Transform", nullptr);
    GameObject* child = CreateGameObjectWithComponents(core::string("Child"), "Transform", nullptr);
    static_cast<Transform*>(child->FindComponentOfType(TypeOf<Transform>()))
        ->SetParent(static_cast<Transform*>(root->FindComponentOfType(TypeOf<Transform>())), true);
    GameObject* dontSaveRoot = CreateGameObjectWithComponents(core::string("DontSaveRoot"), "Transform", nullptr);
    dontSaveRoot->SetHideFlags(4);
    GameObject* persistent = CreateGameObjectWithComponents(core::string("Persistent"), "Transform", nullptr);
    persistent->SetIsPersistent(true);
    Component* plain = CreateObject<Component>();
    Component* dontSave = CreateObject<Component>();
    dontSave->SetHideFlags(4);
    // Created in ascending slot order, so that only the shutdown's descending slot order deletes them the other way.
    PlayerSettings* player = CreateObject<PlayerSettings>();
    SetManagerInTable(kManagerPlayerSettings, player);
    TimeManager* time = CreateObject<TimeManager>();
    SetManagerInTable(kManagerTime, time);
    TimeManager* laterSlot = CreateObject<TimeManager>();
    SetManagerInTable(kManagerDelayedCall, laterSlot);
    player->AddEventListener(&RecordDestroyedManager, const_cast<char*>("PlayerSettings"));
    time->AddEventListener(&RecordDestroyedManager, const_cast<char*>("slot 7"));
    laterSlot->AddEventListener(&RecordDestroyedManager, const_cast<char*>("slot 8"));
    Track("Root", root);
    Track("Child", child);
    Track("DontSaveRoot", dontSaveRoot);
    Track("Persistent", persistent);
    Track("Plain", plain);
    Track("DontSave", dontSave);
    Track("slot 7", time);
    Track("slot 8", laterSlot);
    Track("PlayerSettings", player);

    CleanupAllObjects();

    EXPECT_EQ(s_AliveAtBegin, (std::vector<std::string>{"Root", "Child", "DontSaveRoot", "Persistent", "Plain", "DontSave",
                                                        "slot 7", "slot 8", "PlayerSettings"}));
    // Game objects went first (the one marked with hide flag 4 among the remaining roots); of the other objects only
    // those marked with hide flag 4 and the managers outlive the first deletion pass.
    EXPECT_EQ(s_AliveAfterNonManagers, (std::vector<std::string>{"DontSave", "slot 7", "slot 8", "PlayerSettings"}));
    EXPECT_TRUE(AliveTrackedObjects().empty());
    EXPECT_EQ(s_DestroyedManagers, (std::vector<std::string>{"slot 8", "slot 7", "PlayerSettings"}));
    EXPECT_FALSE(IsManagerInTable(kManagerTime));
    EXPECT_FALSE(IsManagerInTable(kManagerDelayedCall));
    EXPECT_FALSE(IsManagerInTable(kManagerPlayerSettings));
    dynamic_array<Object*> left(kMemTempAlloc);
    FindAllObjectsOfType(TypeOf<Object>(), left, false);
    EXPECT_TRUE(left.empty());
}

// Every binding name the player registers has one implementation: a second one would be refused with an error.
TEST(PlayerBindingFamilies, NoBindingNameIsImplementedTwice)
{
    LogCapture log;
    RegisterPlayerBindingFamilies();
    RegisterAllBindings();
    EXPECT_EQ(log.Text(), "");
}

static std::vector<std::string> s_HookedBindingNames;

static void RecordBindingName(const char* name, const void*)
{
    s_HookedBindingNames.emplace_back(name);
}

// Registered names are "<namespace>.<class>::<method>" without a parameter list: the runtime's lookup joins the
// managed side's full name to them, and the hooks (the job compiler's name table among them) see the same form.
TEST(PlayerBindingFamilies, EveryNameIsNamespaceClassAndMethodWithoutParameterList)
{
    AddBindingHook(&RecordBindingName);
    RegisterPlayerBindingFamilies();
    RegisterAllBindings();
    ASSERT_FALSE(s_HookedBindingNames.empty());
    std::vector<std::string> malformed;
    for (const std::string& name : s_HookedBindingNames)
    {
        const size_t separator = name.find("::");
        const bool wellFormed = separator != std::string::npos && separator > 0 && separator + 2 < name.size() &&
                                name.find_first_of("()") == std::string::npos;
        if (!wellFormed)
            malformed.push_back(name);
    }
    EXPECT_EQ(malformed, std::vector<std::string>{});
}
