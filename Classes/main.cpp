// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Process entry of korva-player.
#include "Classes/Player/PlayerMain.h"

int main(int argc, char** argv)
{
    return PlayerMain(argc, argv);
}
