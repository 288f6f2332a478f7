// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The social check's script assembly "KorvaSocialCheck.dll" (korva-build-data --social-check): the
// class "Korva.SocialCheck.Reporter" signs in to the local Game Center, reports the score 1234 to "korva.total"
// (unless the leaderboard already holds it) and 100 % of "korva.first", and on its tenth frame asks for a
// screenshot "shot.png" at twice the screen's size, after a refused one outside the documents folder. Each step
// prints one "SocialCheck:" line. For the player's end-to-end test, never in the game's data.
#pragma once

inline constexpr char kSocialCheckAssembly[] = "KorvaSocialCheck.dll";

/// Makes the assembly known to the scripting runtime; before the root domain starts; later calls do nothing.
void RegisterSocialCheckScripts();
