// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Modules/CloudWebServices/Public/CloudWebServicesManager.h"

#include <algorithm>

#include "Modules/CloudWebServices/Public/CloudServiceHandler.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Modules/PlayerLoopCallbacks.h"

namespace CloudWebService
{
// Creates cloud service handlers on demand and updates the listed ones each frame. The map owns
// one reference per handler, while the update list holds plain pointers that own nothing. The
// player loop calls a free function, which looks up the manager and walks the list. A handler
// being destroyed has to pass through ForgetHandler, or both collections would keep a dangling
// pointer.
static constexpr PersistentTypeID kCloudWebServicesManagerClassID = 301;

CloudWebServicesManager::CloudWebServicesManager(MemLabelId label) : GlobalGameManager(label) {}

CloudWebServicesManager::~CloudWebServicesManager()
{
    ReleaseAllHandlers();
}

CloudServiceHandler* CloudWebServicesManager::GetOrCreateHandler(int32_t type)
{
    const auto found = m_Handlers.find(type);
    if (found != m_Handlers.end())
        return found->second;
    if (type != kCloudServiceAnalytics && type != kCloudServiceEditor)
        return nullptr;
    // The handler starts with a reference count of one, which belongs to the map. The returned
    // pointer adds none, so a caller that keeps it needs its own AddRef.
    CloudServiceHandler* handler = KORVA_NEW(CloudServiceHandler, kMemCloudService)(type);
    m_Handlers[type] = handler;
    return handler;
}

void CloudWebServicesManager::ReleaseAllHandlers()
{
    // Release may destroy a handler, which forgets itself in the map: walk a copy.
    const std::map<int32_t, CloudServiceHandler*> handlers = m_Handlers;
    // Emptied before the first Release, so ForgetHandler finds no entry. A handler with other
    // references lives on, but a later request for its type makes a new one.
    m_Handlers.clear();
    for (const auto& entry : handlers)
        entry.second->Release();
}

void CloudWebServicesManager::UpdateHandlers()
{
    // The index advances only when nothing was removed: if the first of two handlers leaves, the
    // second slides to index 0 and still runs this frame.
    for (size_t i = 0; i < m_UpdateList.size();)
    {
        CloudServiceHandler* handler = m_UpdateList[i];
        if (handler->Update())
            RemoveFromUpdateList(handler);
        else
            ++i;
    }
}

void CloudWebServicesManager::AddToUpdateList(CloudServiceHandler* handler)
{
    // A second entry would run the handler's Update twice in one frame.
    if (std::find(m_UpdateList.begin(), m_UpdateList.end(), handler) == m_UpdateList.end())
        m_UpdateList.push_back(handler);
}

void CloudWebServicesManager::RemoveFromUpdateList(CloudServiceHandler* handler)
{
    m_UpdateList.erase(std::remove(m_UpdateList.begin(), m_UpdateList.end(), handler), m_UpdateList.end());
}

void CloudWebServicesManager::ForgetHandler(CloudServiceHandler* handler)
{
    RemoveFromUpdateList(handler);
    for (auto entry = m_Handlers.begin(); entry != m_Handlers.end(); ++entry)
    {
        if (entry->second == handler)
        {
            m_Handlers.erase(entry);
            return;
        }
    }
}

CloudWebServicesManager* GetCloudWebServicesManagerPtr()
{
    return static_cast<CloudWebServicesManager*>(GetManagerFromTable(kManagerCloudWebServices));
}

void CloudWebServicesUpdate()
{
    // The step is installed at registration, so it has to cope with an empty manager slot.
    if (CloudWebServicesManager* manager = GetCloudWebServicesManagerPtr())
        manager->UpdateHandlers();
}

void RegisterCloudWebServicesManagerType()
{
    GetTypeRegistry().RegisterType(MakeTypeRegistrationRecord<CloudWebServicesManager, GlobalGameManager>(
        kCloudWebServicesManagerClassID, "CloudWebServicesManager", "", "CloudWebServices", kTypeConcrete));
    PlayerLoopCallbacks::Get().stepFunctions[kEarlyUpdateCloudWebServicesUpdate] = &CloudWebServicesUpdate;
}
} // namespace CloudWebService
