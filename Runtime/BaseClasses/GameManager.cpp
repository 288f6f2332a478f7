// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/BaseClasses/GameManager.h"

#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/Serialize/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialize/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialize/Transfer/PPtrRemapTransfer.h"
#include "Runtime/Serialize/Transfer/TypeTreeBuildTransfer.h"

// A manager takes itself out of the manager table before it is destroyed, names itself after its
// class, and hands serialization to its Transfer template. Transfer is not virtual, so each of the
// three classes overrides TransferVirtual to bind its own version; without the override, the
// base's Transfer would run instead. The cleanup compares every slot by pointer and clears each
// match, so it changes nothing for a manager that was never stored.
void GameManager::CleanupBeforeDestroy()
{
    GameManagerTable& table = GetManagerTable();
    for (Object*& manager : table.managers)
        if (manager == this)
            manager = nullptr;
}

// GetType is virtual, so a concrete manager reports its own class here without overriding GetName.
const char* GlobalGameManager::GetName() const
{
    return GetType()->className;
}

const char* LevelGameManager::GetName() const
{
    return GetType()->className;
}

void GameManager::TransferVirtual(BinaryWriteTransfer& transfer)
{
    Transfer(transfer);
}

void GameManager::TransferVirtual(BinaryReadTransfer& transfer)
{
    Transfer(transfer);
}

void GlobalGameManager::TransferVirtual(BinaryWriteTransfer& transfer)
{
    Transfer(transfer);
}

void GlobalGameManager::TransferVirtual(BinaryReadTransfer& transfer)
{
    Transfer(transfer);
}

void LevelGameManager::TransferVirtual(BinaryWriteTransfer& transfer)
{
    Transfer(transfer);
}

void LevelGameManager::TransferVirtual(BinaryReadTransfer& transfer)
{
    Transfer(transfer);
}

void GameManager::TransferVirtual(TypeTreeBuildTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}

void GlobalGameManager::TransferVirtual(TypeTreeBuildTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}

void LevelGameManager::TransferVirtual(TypeTreeBuildTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}

void GameManager::TransferVirtual(PPtrRemapTransfer& transfer)
{
    Transfer(transfer);
}

void GlobalGameManager::TransferVirtual(PPtrRemapTransfer& transfer)
{
    Transfer(transfer);
}

void LevelGameManager::TransferVirtual(PPtrRemapTransfer& transfer)
{
    Transfer(transfer);
}
