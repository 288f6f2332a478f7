// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// korva-print-game-buttons: prints the data builder's button table (GameWidgets.h), one button a line, for the
// checks of saved frames that look at every button of a screen:
//   SCREEN|PARENT|NAME|X0,Y0,X1,Y1|ACTIVE
// SCREEN is "menu" or "level"; the rectangle is in screen pixels from the lower left ([X0, X1) x [Y0, Y1)); ACTIVE is
// 1 for a button the scene starts active. Exits 0.
#include <cstdio>

#include "Tools/DataBuilder/GameWidgets.h"

int main()
{
    for (const GameButton& button : GetGameButtons())
        std::printf("%s|%s|%s|%g,%g,%g,%g|%d\n", button.screen == GameScreen::kMenu ? "menu" : "level", button.parent.c_str(),
                    button.name.c_str(), button.x, button.y, button.x + button.width, button.y + button.height,
                    button.active ? 1 : 0);
    return 0;
}
