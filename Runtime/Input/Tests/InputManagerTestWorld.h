// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// An input manager with its default axes in its manager-table slot, removed again with the world.
#pragma once

#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/Input/InputManager.h"

class InputManagerTestWorld
{
public:
    InputManagerTestWorld()
        : m_Manager(static_cast<InputManager*>(
              Object::CreateByType(TypeOf<InputManager>(), TypeOf<InputManager>(), 0, kMemBaseObject, kCreateObjectDefault)))
    {
        SetManagerInTable(kManagerInput, m_Manager);
    }
    ~InputManagerTestWorld() { DeleteObjectInstance(m_Manager); }
    InputManagerTestWorld(const InputManagerTestWorld&) = delete;
    InputManagerTestWorld& operator=(const InputManagerTestWorld&) = delete;

    InputManager& Input() { return *m_Manager; }

    /// A new manager outside the table, for round trips; the caller deletes it.
    static InputManager* CreateDetached()
    {
        return static_cast<InputManager*>(
            Object::CreateByType(TypeOf<InputManager>(), TypeOf<InputManager>(), 0, kMemBaseObject, kCreateObjectDefault));
    }

private:
    InputManager* m_Manager;
};
