// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Modules/Audio/Public/AudioListener.h"

#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/Audio/Tests/AudioTestWorld.h"
#include "Platform/AudioKit/KitChannel.h"
#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Input/TimeManager.h"

namespace
{
// An audio world with a time manager whose frames last 0.02 s, so velocities are distance x 50.
class AudioMotionTest : public AudioWorld
{
protected:
    void SetUp() override
    {
        // The base fixture goes up first and comes down last, so the time manager lives inside the
        // audio world's span.
        AudioWorld::SetUp();
        m_Time = static_cast<TimeManager*>(Object::CreateByType(TypeOf<TimeManager>(), TypeOf<TimeManager>(), kInstanceIDNone,
                                                                kMemBaseObject, kCreateObjectDefault));
        SetManagerInTable(kManagerTime, m_Time);
        m_Time->ResetTime(true);
        // The velocities expected below are written for an inverse frame time of 1 / 0.02 = 50. A
        // fatal failure here skips the test body, while TearDown still runs.
        ASSERT_FLOAT_EQ(m_Time->GetInvDeltaTime(), 50.0f);
    }
    void TearDown() override
    {
        // The slot is emptied before the object is deleted, so that the table does not hold a
        // pointer to a deleted manager.
        SetManagerInTable(kManagerTime, nullptr);
        DeleteObjectInstance(m_Time);
        AudioWorld::TearDown();
    }

    TimeManager* m_Time = nullptr;
};

using AudioListenerTest = AudioWorld;
} // namespace

// Enabling a listener puts it in front, and disabling it hands the role back to the one still
// enabled: none, first, second, first, second.
TEST_F(AudioListenerTest, TheMostRecentlyEnabledListenerIsTheActiveOne)
{
    EXPECT_EQ(Manager().GetActiveListener(), nullptr);
    GameObject* first = MakeObject("First", Vector3f::zero);
    AudioListener* firstListener = AddListener(*first);
    EXPECT_EQ(Manager().GetActiveListener(), firstListener);
    GameObject* second = MakeObject("Second", Vector3f(1, 0, 0));
    AudioListener* secondListener = AddListener(*second);
    EXPECT_EQ(Manager().GetActiveListener(), secondListener);
    secondListener->SetEnabled(false);
    EXPECT_EQ(Manager().GetActiveListener(), firstListener);
    secondListener->SetEnabled(true);
    EXPECT_EQ(Manager().GetActiveListener(), secondListener);
}

TEST_F(AudioMotionTest, AListenerReportsItsVelocityFromTheFrameTime)
{
    GameObject* ear = MakeObject("Ear", Vector3f::zero);
    AudioListener* listener = AddListener(*ear);
    Step();
    EXPECT_EQ(listener->GetVelocity(), Vector3f::zero) << "a listener that never moves";
    MoveTo(*ear, Vector3f(10, 0, 0));
    Step();
    EXPECT_FLOAT_EQ(listener->GetVelocity().x, 500.0f) << "10 units in a frame of 0.02 s";
    EXPECT_FLOAT_EQ(listener->GetPosition().x, 10.0f);
    // Nothing moves in this frame. The velocity is the change since the previous update, so it
    // drops to 0 instead of staying at 500.
    Step();
    EXPECT_EQ(listener->GetVelocity(), Vector3f::zero);
}

TEST_F(AudioMotionTest, ASourceApproachingTheListenerIsRaisedByTheDopplerFactor)
{
    GameObject* ear = MakeObject("Ear", Vector3f::zero);
    AddListener(*ear);
    GameObject* object = MakeObject("Source", Vector3f(0, 0, 10));
    AudioSource* source = AddSource(*object, MakeClip("doppler.wav", std::vector<int16_t>(4000, 16384)));
    // A curve with a single key is constant, here 1 at every distance. SetKeys takes a begin and
    // an end pointer, so &full + 1 closes a range of one key.
    const Keyframe full(0.0f, 1.0f);
    source->m_PanLevelCustomCurve.SetKeys(&full, &full + 1);
    source->Play(0.0);
    Step();
    EXPECT_FLOAT_EQ(source->GetCache().dopplerPitch, 1.0f);
    // 34 units per second towards the listener: (340 + 34) / 340.
    MoveTo(*object, Vector3f(0, 0, 10 - 34.0f * 0.02f));
    Step();
    EXPECT_NEAR(source->GetCache().dopplerPitch, 1.1f, 1e-5f);
    float frequency = 0;
    source->GetChannel()->GetKitChannel()->GetFrequency(&frequency);
    EXPECT_NEAR(frequency, 1.1f * kRate, 0.5f) << "the channel's rate carries the Doppler factor";

    // A level changed from 0 is used from the update after the change on.
    source->m_DopplerLevel = 0.0f;
    // The positions are absolute, each 34 x 0.02 = 0.68 units nearer than the last: 9.32, 8.64,
    // 7.96, 7.28. The speed stays at 34 units per second throughout, so differences in pitch come
    // from the level alone.
    MoveTo(*object, Vector3f(0, 0, 10 - 2 * 34.0f * 0.02f));
    Step();
    EXPECT_FLOAT_EQ(source->GetCache().dopplerPitch, 1.0f);
    source->m_DopplerLevel = 1.0f;
    MoveTo(*object, Vector3f(0, 0, 10 - 3 * 34.0f * 0.02f));
    Step();
    EXPECT_FLOAT_EQ(source->GetCache().dopplerPitch, 1.0f) << "the stored level was 0";
    // One update with the level back at 1 has passed, so the same speed gives 1.1 again.
    MoveTo(*object, Vector3f(0, 0, 10 - 4 * 34.0f * 0.02f));
    Step();
    EXPECT_NEAR(source->GetCache().dopplerPitch, 1.1f, 1e-5f);
}

TEST(AudioExtensionProperties, ReadsOutsideTheArrayAnswerZeroAndClearingRemovesEveryMatch)
{
    AudioExtensionProperties properties;
    for (const AudioExtensionProperty& entry : {AudioExtensionProperty{7, 1, 0.5f}, AudioExtensionProperty{9, 2, 1.5f},
                                                AudioExtensionProperty{7, 3, 2.5f}, AudioExtensionProperty{7, 4, 3.5f}})
        properties.m_Entries.push_back(entry);
    EXPECT_EQ(properties.ReadExtensionName(-1), 0);
    EXPECT_EQ(properties.ReadPropertyName(4), 0);
    EXPECT_FLOAT_EQ(properties.ReadValue(4), 0.0f);
    EXPECT_FLOAT_EQ(properties.ReadValue(1), 1.5f);
    // The entries at 2 and 3 both match and are neighbours, so a removal loop that steps on after
    // erasing would leave one behind. The entry that remains moves down to index 0.
    properties.Clear(7);
    ASSERT_EQ(properties.GetCount(), 1);
    EXPECT_EQ(properties.ReadExtensionName(0), 9);
    EXPECT_EQ(properties.ReadPropertyName(0), 2);
}

TEST_F(AudioListenerTest, ResetEmptiesTheExtensionPropertiesAndSourcesAreFoundByInstanceID)
{
    GameObject* object = MakeObject("Both", Vector3f::zero);
    AudioListener* listener = AddListener(*object);
    listener->GetExtensionProperties().m_Entries.push_back({1, 2, 3.0f});
    listener->Reset();
    EXPECT_EQ(listener->GetExtensionProperties().GetCount(), 0);
    AudioSource* source = AddSource(*object, nullptr);
    EXPECT_EQ(GetAudioSourceFromInstanceID(source->GetInstanceID()), source);
    // This ID belongs to a live object of another class, so the lookup has to check the type as
    // well as the existence.
    EXPECT_EQ(GetAudioSourceFromInstanceID(listener->GetInstanceID()), nullptr);
    EXPECT_EQ(GetAudioSourceFromInstanceID(0), nullptr);
}
