// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Resources/ResourcesRegistration.h"

#include "Runtime/BaseClasses/CollectorAttributes.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Resources/ResourceManager.h"
#include "Runtime/Resources/RuntimeInitializeOnLoadManager.h"

namespace
{
// The resource manager lists every loadable asset: followed by the unused-asset collector it would keep them all.
const TypeAttribute kResourceManagerAttributes[] = {{kCollectorNoTraversalAttributeKey, 0}};
} // namespace

void RegisterResourceClasses()
{
    TypeRegistry& registry = GetTypeRegistry();
    TypeRegistrationRecord resourceManager =
        MakeTypeRegistrationRecord<ResourceManager, GlobalGameManager>(147, "ResourceManager", "", "Core", kTypeConcrete);
    resourceManager.type.attributes = kResourceManagerAttributes;
    resourceManager.type.attributeCount = 1;
    registry.RegisterType(resourceManager);
    TypeRegistrationRecord initializeOnLoad = MakeTypeRegistrationRecord<RuntimeInitializeOnLoadManager, GlobalGameManager>(
        300, "RuntimeInitializeOnLoadManager", "", "Core", kTypeConcrete);
    initializeOnLoad.initializeClass = &RuntimeInitializeOnLoadManager::InitializeClass;
    initializeOnLoad.cleanupClass = &RuntimeInitializeOnLoadManager::CleanupClass;
    registry.RegisterType(initializeOnLoad);
}
