// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/BaseClasses/ObjectModelRegistration.h"

#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/TypeRegistry.h"

void RegisterObjectModelClasses()
{
    TypeRegistry& registry = GetTypeRegistry();
    registry.RegisterType(MakeTypeRegistrationRecord<EditorExtension, Object>(18, "EditorExtension", "", "Core", kTypeAbstract));
    registry.RegisterType(MakeTypeRegistrationRecord<NamedObject, EditorExtension>(130, "NamedObject", "", "Core", kTypeAbstract));
    registry.RegisterType(MakeTypeRegistrationRecord<GlobalGameManager, GameManager>(6, "GlobalGameManager", "", "Core", kTypeAbstract));
    registry.RegisterType(MakeTypeRegistrationRecord<GameManager, Object>(9, "GameManager", "", "Core", kTypeAbstract));
    registry.RegisterType(MakeTypeRegistrationRecord<LevelGameManager, GameManager>(3, "LevelGameManager", "", "Core", kTypeAbstract));
}
