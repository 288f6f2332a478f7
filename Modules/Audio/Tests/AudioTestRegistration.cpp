// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The environment of korva_audio_tests: the audio world's classes, without the scripting runtime.
#include "Modules/Audio/Tests/AudioTestWorld.h"

namespace
{
class AudioTestEnvironment : public testing::Environment
{
public:
    void SetUp() override { StartAudioTestWorld(nullptr); }
    void TearDown() override { StopAudioTestWorld(); }
};

const testing::Environment* const s_AudioEnvironment = testing::AddGlobalTestEnvironment(new AudioTestEnvironment);
} // namespace
