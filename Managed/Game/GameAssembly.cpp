// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/Game/GameAssembly.h"

#include "Managed/Game/SaveData.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirRuntime.h"

namespace KorvaGame
{
namespace
{
void LoadGameAssembly(VelmirImage* image)
{
    // A restarted runtime gets fresh game state: the loaded data belonged to the old domain.
    SaveDataLoader::Reset();
    RegisterSaveDataClasses(image);
}
} // namespace

void RegisterGameAssembly()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    VelmirRegisterAssembly(kGameAssembly, &LoadGameAssembly);
}
} // namespace KorvaGame
