list(APPEND KORVA_AUDIO_SOURCES
  Public/AudioClip.cpp
  Public/AudioKitCalls.cpp
  Public/AudioKitFileHooks.cpp
  Public/AudioListener.cpp
  Public/AudioManager.cpp
  Public/AudioManagerUpdate.cpp
  Public/AudioModule.cpp
  Public/AudioSampleProvider.cpp
  Public/AudioSource.cpp
  Public/AudioUtilities.cpp
  Public/ScriptBindings/AudioBindings.cpp
  Public/sound/SoundChannel.cpp
  Public/sound/SoundManager.cpp
)
list(APPEND KORVA_AUDIO_TEST_SOURCES
  Tests/AudioTestEnvironment.cpp
  Tests/AudioTestRegistration.cpp
  Tests/SoundManagerTests.cpp
  Tests/SoundChannelTests.cpp
  Tests/AudioClipTests.cpp
  Tests/AudioManagerTests.cpp
  Tests/AudioSourceTests.cpp
  Tests/AudioListenerTests.cpp
  Tests/AudioBindingsTests.cpp
  Tests/AudioSampleProviderTests.cpp
  Tests/AudioUtilitiesTests.cpp
)
