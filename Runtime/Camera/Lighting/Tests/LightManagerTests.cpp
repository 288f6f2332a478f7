// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Camera/Lighting/LightManager.h"
#include "Runtime/Camera/Lighting/RenderSettings.h"
#include "Runtime/Camera/Lighting/Tests/LightTestSupport.h"
#include "Runtime/Camera/Tests/RenderTestEnvironment.h"
#include "Runtime/Settings/Tests/SettingsTestObject.h"

namespace
{
using LightManagerTest = LightTestFixture;

std::vector<Light*> ListedLights()
{
    std::vector<Light*> lights;
    const LightManager& manager = *GetLightManager();
    for (const LightListNode* node = manager.GetFirst(); node != manager.GetEnd(); node = node->next)
        lights.push_back(node->light);
    return lights;
}

// Counts the notifications in order.
class RecordingListener : public LightManagerListener
{
public:
    void OnLightAdded(Light& light) override { events.push_back("added " + std::string(light.GetName())); }
    void OnLightRemoved(Light& light) override { events.push_back("removed " + std::string(light.GetName())); }
    void OnLightChanged(Light& light) override
    {
        events.push_back("changed " + std::string(light.GetName()) + " " + std::to_string(light.GetSettings().m_SpotAngle));
    }
    std::vector<std::string> events;
};
} // namespace

TEST_F(LightManagerTest, ListFollowsTheOrderOfEnabling)
{
    Light* a = MakeLight(kLightPoint, Vector3f(0, 0, 0), Vector3f(0, 0, 1), "A");
    Light* b = MakeLight(kLightPoint, Vector3f(0, 0, 0), Vector3f(0, 0, 1), "B");
    Light* c = MakeLight(kLightPoint, Vector3f(0, 0, 0), Vector3f(0, 0, 1), "C");
    EXPECT_EQ(ListedLights(), (std::vector<Light*>{a, b, c}));
    b->SetEnabled(false);
    EXPECT_EQ(ListedLights(), (std::vector<Light*>{a, c}));
    EXPECT_FALSE(b->GetListNode().IsLinked());
    b->SetEnabled(true);
    EXPECT_EQ(ListedLights(), (std::vector<Light*>{a, c, b}));
    // A second registration step does not link a light twice.
    b->RegisterWithManagers();
    EXPECT_EQ(ListedLights(), (std::vector<Light*>{a, c, b}));
    c->GetGameObject().SetActive(false);
    EXPECT_EQ(ListedLights(), (std::vector<Light*>{a, b}));
}

TEST_F(LightManagerTest, FindMainLightPicksTheBrightestDirectionalLight)
{
    for (int round = 0; round < 16; ++round)
    {
        SCOPED_TRACE(round);
        Light* first = MakeLight(kLightDirectional, Vector3f(0, 0, 0), Vector3f(0, -1, 0), "first");
        Light* second = MakeLight(kLightDirectional, Vector3f(0, 0, 0), Vector3f(0, -1, 0), "second");
        MakeLight(kLightPoint, Vector3f(0, 0, 0), Vector3f(0, 0, 1), "point")->SetIntensity(100.0f);
        EXPECT_EQ(GetLightManager()->FindMainLight(false), first); // equals: the first added wins
        second->SetShadowType(kShadowsHard);
        EXPECT_EQ(GetLightManager()->FindMainLight(false), second); // x16 with shadows
        first->SetIntensity(16.5f);
        EXPECT_EQ(GetLightManager()->FindMainLight(false), first);
        TearDown();
    }
}

TEST_F(LightManagerTest, RenderModeNotImportantIsNeverTheMainLight)
{
    Light* only = MakeLight(kLightDirectional, Vector3f(0, 0, 0), Vector3f(0, -1, 0));
    only->SetRenderMode(kLightRenderNotImportant);
    EXPECT_EQ(GetLightManager()->FindMainLight(false), nullptr);
    EXPECT_EQ(GetLightManager()->FindMainLight(true), nullptr);
    only->SetRenderMode(kLightRenderAuto);
    EXPECT_EQ(GetLightManager()->FindMainLight(true), only);
    only->SetIntensity(0.0005f); // below the per-camera test's threshold
    EXPECT_EQ(GetLightManager()->FindMainLight(true), nullptr);
    EXPECT_EQ(GetLightManager()->FindMainLight(false), only);
}

TEST_F(LightManagerTest, ListenersHearAdditionsRemovalsAndCheckedChanges)
{
    RecordingListener listener;
    GetLightManager()->AddListener(&listener);
    Light* light = MakeLight(kLightSpot, Vector3f(0, 0, 0), Vector3f(0, 0, 1), "L");
    listener.events.clear();
    light->SetSpotAngle(200.0f); // the listener sees the checked value
    light->SetEnabled(false);
    light->SetEnabled(true);
    GetLightManager()->RemoveListener(&listener);
    light->SetSpotAngle(20.0f);
    EXPECT_EQ(listener.events, (std::vector<std::string>{"changed L 179.000000", "removed L", "added L"}));
}

// The render settings' sun is a reference, not a pointer: once its light is destroyed the settings answer the
// manager's main light instead, and with no light left none.
TEST_F(LightManagerTest, ADestroyedSunFallsBackToTheMainLight)
{
    Light* sun = MakeLight(kLightDirectional, Vector3f(0, 0, 0), Vector3f(0, -1, 0), "sun");
    sun->SetIntensity(0.5f);
    Light* other = MakeLight(kLightDirectional, Vector3f(0, 0, 0), Vector3f(0, -1, 0), "other");
    SettingsTestObject<RenderSettings> settings;
    settings->SetSun(sun->GetInstanceID());
    EXPECT_EQ(settings->GetSun(), sun) << "the chosen sun, though dimmer";
    DestroyTestGameObject(m_Objects[0]);
    m_Objects.erase(m_Objects.begin());
    EXPECT_EQ(settings->GetSun(), other);
    DestroyTestGameObject(m_Objects[0]);
    m_Objects.clear();
    EXPECT_EQ(settings->GetSun(), nullptr);
}
