// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The game's script assembly "KorvaGame.dll": the game components (namespace "Korva.Game") compiled to C++ over
// the scripting runtime. Register it before the root domain starts; scenes then name its classes.
#pragma once

namespace KorvaGame
{
inline constexpr char kGameAssembly[] = "KorvaGame.dll";
inline constexpr char kGameNamespace[] = "Korva.Game";

/// Makes the assembly known to the scripting runtime; later calls do nothing.
void RegisterGameAssembly();
} // namespace KorvaGame
