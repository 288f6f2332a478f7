// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Process entry of korva-check-player, the player of the check runs: korva-player's program with the check scenes'
// scripts registered beside the game's, and the smoke test's movie check starting its movies through the player.
#include "Classes/Player/PlayerMain.h"
#include "Classes/ScriptAssemblies/ScriptAssemblies.h"
#include "Tests/CheckScenes/CheckScriptAssemblies.h"
#include "Tests/CheckScenes/SmokeTestScripts.h"

int main(int argc, char** argv)
{
    SetScriptAssemblyRegistration(&RegisterGameAndCheckScriptAssemblies);
    SetSmokeTestMovieStarter(&StartPlayerFullScreenMovie);
    return PlayerMain(argc, argv);
}
