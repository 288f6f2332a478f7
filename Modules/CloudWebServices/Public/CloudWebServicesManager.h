// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The global manager of the cloud services (manager-table slot 17): one handler per service type, made on first
// request, and the list of initialised handlers it updates once per frame in the player-loop step
// "EarlyUpdate/CloudWebServicesUpdate". It stores no fields of its own.
// Ownership: the manager holds the first reference of each handler it made and releases them when it goes.
// Threads: main thread.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "Runtime/BaseClasses/GameManager.h"

namespace CloudWebService
{
class CloudServiceHandler;

class CloudWebServicesManager : public GlobalGameManager
{
public:
    explicit CloudWebServicesManager(MemLabelId label);
    /// Releases every handler it holds (in type order).
    ~CloudWebServicesManager() override;

    const Type* GetType() const override { return TypeOf<CloudWebServicesManager>(); }

    /// The handler of `type`, made for the Analytics and Editor types on first use; null for any other type.
    CloudServiceHandler* GetOrCreateHandler(int32_t type);
    /// One Release for each handler held; the map is emptied.
    void ReleaseAllHandlers();
    /// Runs Update of each listed handler in the order they were initialised; drops those that ask for it.
    void UpdateHandlers();

    // Called by the handlers themselves.
    void AddToUpdateList(CloudServiceHandler* handler);
    void RemoveFromUpdateList(CloudServiceHandler* handler);
    void ForgetHandler(CloudServiceHandler* handler);

    size_t GetUpdateListSize() const { return m_UpdateList.size(); }

private:
    std::map<int32_t, CloudServiceHandler*> m_Handlers;
    std::vector<CloudServiceHandler*> m_UpdateList;
};

/// The manager in slot 17, or null.
CloudWebServicesManager* GetCloudWebServicesManagerPtr();
/// The player-loop step "EarlyUpdate/CloudWebServicesUpdate".
void CloudWebServicesUpdate();
/// Registers the class (ID 301, "CloudWebServicesManager") and installs the player-loop step. Start-up.
void RegisterCloudWebServicesManagerType();
} // namespace CloudWebService
