// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The smoke-test script assembly "KorvaSmokeTest.dll" that the built level0 carries a component of: the class
// "Korva.SmokeTest.SmokeTestBehaviour" uses the script-side engine API as game code does. It prints its Awake (with
// the serialized fields the level gave it), Start, first three Updates and OnApplicationQuit, so a run of the player
// shows that scenes load scripts with their fields and that the quit sequence reaches them. At Start it reads the
// application, screen and display facts and counts the runs in the player preferences ("SmokeTest@Runs", read back
// by the next run), logging the count through DebugLog; each Update reads the frame time and the touches, and a
// touch that begins moves its transform one unit along x; the engine's latest position and the location service's
// statuses are logged when they change. "Korva.SmokeTest.MovieCheckBehaviour" starts a full-screen
// movie of the clip `movie` (in the data folder) in frame `startFrame` and logs its updates and the player's pause
// and resume with the frame count and the time since start-up, so a run shows the player waiting for the movie.
#pragma once

inline constexpr char kSmokeTestAssembly[] = "KorvaSmokeTest.dll";

/// Starts a full-screen movie of the clip at `path` over the game, ended by a touch with `cancelOnTouch`. The check
/// runs' player sets it; without one (the data builder) the movie check logs that it cannot start a movie.
using SmokeTestMovieStarter = void (*)(const char* path, bool cancelOnTouch);
void SetSmokeTestMovieStarter(SmokeTestMovieStarter starter);

/// Makes the assembly known to the scripting runtime; before the root domain starts; later calls do nothing.
void RegisterSmokeTestScripts();
