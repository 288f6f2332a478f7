// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The game's scenes in build order, each as a scene description text (SceneDescription.h). level0 is what the
// player shows first.
#include "Tools/DataBuilder/SceneDescription.h"

namespace
{
const char kMainScene[] = R"(# The stage the player starts on.
object World

object Stage
parent World
position 0 -1 0
scale 20 1 20

object Main Camera
position 0 1 -10
component Camera

# The smoke test's script: it reports its awakening (with the fields below), start, first updates and the quit.
object Smoke Test
script KorvaSmokeTest.dll Korva.SmokeTest SmokeTestBehaviour
field greeting string Hello from level0
field jumps int 3
field heights float[] 1.5 2.5
field settings.gravity float 9.5
field partner ref Smoke Test

# The game's save data: loaded from the player preferences once per run, before any game component reads it.
object Save Data
script KorvaGame.dll Korva.Game SaveDataLoader
)";
} // namespace

const std::vector<GameSceneSource>& GetGameScenes()
{
    static const std::vector<GameSceneSource> s_Scenes = {
        {"Assets/Scenes/Main.korvascene", kMainScene},
    };
    return s_Scenes;
}
