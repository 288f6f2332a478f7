// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The audio bindings as script code reaches them: looked up by binding name and called with a managed self
// whose native address is the engine object (a stand-in wrapper of the wrapper layout).
#include "Modules/Audio/Public/ScriptBindings/AudioBindings.h"

#include <cstring>

#include "Modules/Audio/Public/AudioListener.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/Audio/Tests/AudioTestWorld.h"
#include "Platform/Velmir/VelmirInternalCall.h"
#include "Runtime/BaseClasses/ScriptingObjectHandle.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Every sample is 16384, half of 16-bit full scale (16384 / 32768 = 0.5). The tests here look at
// state such as playing or stopped, so the level itself is never checked.
const std::vector<int16_t> kBindingTone(4000, 16384);

// The managed object layout the bindings read: a header, then the native address.
struct StandInWrapper
{
    alignas(8) unsigned char bytes[kScriptingWrapperCachedPtrOffset + sizeof(void*)] = {};
    // Taking an Object* converts a derived pointer to its base before the address is copied. The
    // wrapper does not own the object, and Self() points into this struct, so the wrapper has to
    // outlive each call made with it.
    explicit StandInWrapper(Object* native) { std::memcpy(bytes + kScriptingWrapperCachedPtrOffset, &native, sizeof(native)); }
    ScriptingObjectPtr Self() { return reinterpret_cast<ScriptingObjectPtr>(bytes); }
};

// The cast is unchecked: the signature a test writes must match the registered function exactly.
// ASSERT_NE cannot be used in a function that returns a value, so a missing name is recorded as a
// failure and null is returned.
template <typename Function> Function Bound(const char* name)
{
    void* function = VelmirLookupInternalCall(name);
    EXPECT_NE(function, nullptr) << name;
    return reinterpret_cast<Function>(function);
}

class AudioBindingsTest : public AudioWorld
{
protected:
    void SetUp() override
    {
        AudioWorld::SetUp();
        // Has to run before a test calls Bound, which finds functions by name only. It runs again
        // for each test in the same process.
        RegisterAudioBindings();
        GameObject* object = MakeObject("Source", Vector3f::zero);
        m_Source = AddSource(*object, MakeClip("binding.wav", kBindingTone));
    }
    AudioSource* m_Source = nullptr;
};
} // namespace

TEST_F(AudioBindingsTest, VolumeIsClampedAndMuteStored)
{
    StandInWrapper self(m_Source);
    auto setVolume = Bound<void (*)(ScriptingObjectPtr, float)>("KorvaEngine.AudioSource::set_volume");
    auto getVolume = Bound<float (*)(ScriptingObjectPtr)>("KorvaEngine.AudioSource::get_volume");
    auto setMute = Bound<void (*)(ScriptingObjectPtr, bool)>("KorvaEngine.AudioSource::set_mute");
    // 1.5 has to read back as 1.0 and -1 as 0.0. The upper end is read through the getter binding,
    // the lower end from the engine object, so both paths are covered.
    setVolume(self.Self(), 1.5f);
    EXPECT_EQ(getVolume(self.Self()), 1.0f);
    setVolume(self.Self(), -1.0f);
    EXPECT_EQ(m_Source->GetVolume(), 0.0f);
    setMute(self.Self(), true);
    EXPECT_TRUE(m_Source->GetMute());
}

TEST_F(AudioBindingsTest, PlayConvertsTheDeprecatedDelayAndWarnsOnlyForOne)
{
    StandInWrapper self(m_Source);
    auto play = Bound<void (*)(ScriptingObjectPtr, uint64_t)>("KorvaEngine.AudioSource::Play");
    auto isPlaying = Bound<bool (*)(ScriptingObjectPtr)>("KorvaEngine.AudioSource::get_isPlaying");
    LogCapture log;
    // The zero delay goes first because the log accumulates: after the delayed call it could no
    // longer be empty.
    play(self.Self(), 0);
    EXPECT_EQ(m_Source->GetScheduledTime(), 0.0);
    EXPECT_TRUE(log.Text().empty()) << log.Text();
    // A source still waiting for its start resumes on Play instead of being scheduled again.
    m_Source->Stop(true);
    // A delay of 44100 has to end up as -1.0, which fits 44100 samples at 44100 Hz being one
    // second, stored negative.
    play(self.Self(), 44100);
    EXPECT_EQ(m_Source->GetScheduledTime(), -1.0);
    EXPECT_TRUE(log.Contains("Delayed playback via the optional argument of Play is deprecated. Use PlayDelayed instead!"));
    Step();
    EXPECT_TRUE(isPlaying(self.Self()));
    Bound<void (*)(ScriptingObjectPtr)>("KorvaEngine.AudioSource::Stop")(self.Self());
    EXPECT_FALSE(m_Source->IsPlaying());
}

TEST_F(AudioBindingsTest, SettingTheSameClipKeepsASourcePlayingAndAnotherStopsIt)
{
    StandInWrapper self(m_Source);
    // A second wrapper around the clip the source already has, so set_clip must compare native
    // objects, not managed references.
    StandInWrapper sameClip(m_Source->GetAudioClip());
    AudioClip* other = MakeClip("binding-other.wav", kBindingTone);
    StandInWrapper otherClip(other);
    auto setClip = Bound<void (*)(ScriptingObjectPtr, ScriptingObjectPtr)>("KorvaEngine.AudioSource::set_clip");
    m_Source->Play(0.0);
    Step();
    ASSERT_TRUE(m_Source->IsPlaying());
    setClip(self.Self(), sameClip.Self());
    EXPECT_TRUE(m_Source->IsPlaying());
    setClip(self.Self(), otherClip.Self());
    EXPECT_FALSE(m_Source->IsPlaying());
    EXPECT_EQ(m_Source->GetAudioClip(), other);
    // Here the managed reference itself is null, unlike a wrapper that holds a null native
    // address.
    setClip(self.Self(), nullptr);
    EXPECT_EQ(m_Source->GetAudioClip(), nullptr);
}

TEST_F(AudioBindingsTest, ExtensionPropertiesReadZeroOutOfRangeAndClearEveryEntryOfAName)
{
    StandInWrapper self(m_Source);
    // Name 7 stands at both ends with 8 between, so a clear that stopped at the first match would
    // leave two entries instead of one.
    m_Source->GetExtensionProperties().m_Entries = {{7, 1, 0.5f}, {8, 2, 0.25f}, {7, 3, 0.75f}};
    auto count = Bound<int32_t (*)(ScriptingObjectPtr)>("KorvaEngine.AudioSource::GetNumExtensionProperties");
    auto name =
        Bound<void (*)(ScriptingObjectPtr, int32_t, int32_t*)>("KorvaEngine.AudioSource::INTERNAL_CALL_ReadExtensionName");
    auto value = Bound<float (*)(ScriptingObjectPtr, int32_t)>("KorvaEngine.AudioSource::ReadExtensionPropertyValue");
    auto clear =
        Bound<void (*)(ScriptingObjectPtr, const int32_t*)>("KorvaEngine.AudioSource::INTERNAL_CALL_ClearExtensionProperties");
    EXPECT_EQ(count(self.Self()), 3);
    EXPECT_EQ(value(self.Self(), 3), 0.0f);
    // Starts at -1 so that the 0 expected below proves the binding wrote the result for a bad
    // index.
    int32_t read = -1;
    name(self.Self(), -1, &read);
    EXPECT_EQ(read, 0);
    const int32_t cleared = 7;
    clear(self.Self(), &cleared);
    ASSERT_EQ(count(self.Self()), 1);
    name(self.Self(), 0, &read);
    EXPECT_EQ(read, 8);
}
