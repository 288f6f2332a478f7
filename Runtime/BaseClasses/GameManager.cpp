// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/BaseClasses/GameManager.h"

#include "Runtime/BaseClasses/GameManagerTable.h"

void GameManager::CleanupBeforeDestroy()
{
    GameManagerTable& table = GetManagerTable();
    for (Object*& manager : table.managers)
        if (manager == this)
            manager = nullptr;
}

const char* GlobalGameManager::GetName() const
{
    return GetType()->className;
}

const char* LevelGameManager::GetName() const
{
    return GetType()->className;
}
