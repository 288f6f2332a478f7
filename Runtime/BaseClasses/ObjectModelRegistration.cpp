// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/BaseClasses/ObjectModelRegistration.h"

#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/CollectorAttributes.h"
#include "Runtime/BaseClasses/DelayedCallManager.h"
#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageDispatchTable.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/Settings/GraphicsSettings.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Transform.h"

namespace
{
// Gives the type registry one record per class, naming the class and its direct base, then starts
// those classes and later runs their clean-up. A record can carry an initializer and a clean-up
// function, which the registry calls in InitializeRegisteredClasses and CleanupRegisteredClasses.
// All three functions work on the same type registry, and the last two also share the message
// dispatch table. They must therefore run in the order registration, initialization, clean-up.
const TypeAttribute kTagManagerAttributes[] = {{kCollectorNoTraversalAttributeKey, 0}};
} // namespace

void RegisterObjectModelClasses()
{
    KORVA_ASSERT_MAIN_THREAD();
    TypeRegistry& registry = GetTypeRegistry();
    // The base is a template argument, so it need not be registered first: Behaviour comes before
    // its base Component here, and GlobalGameManager before GameManager. Object, where these base
    // chains end, is not registered by this function.
    TypeRegistrationRecord behaviour =
        MakeTypeRegistrationRecord<Behaviour, Component>(8, "Behaviour", "", "Core", kTypeAbstract);
    // Class functions are set on the record before RegisterType receives it. Classes that need
    // none pass the made record straight through.
    behaviour.initializeClass = &Behaviour::InitializeClass;
    behaviour.cleanupClass = &Behaviour::CleanupClass;
    registry.RegisterType(behaviour);
    registry.RegisterType(MakeTypeRegistrationRecord<Component, EditorExtension>(2, "Component", "Korva", "Core", kTypeConcrete));
    registry.RegisterType(MakeTypeRegistrationRecord<EditorExtension, Object>(18, "EditorExtension", "", "Core", kTypeAbstract));
    registry.RegisterType(
        MakeTypeRegistrationRecord<NamedObject, EditorExtension>(130, "NamedObject", "", "Core", kTypeAbstract));
    TypeRegistrationRecord gameObject =
        MakeTypeRegistrationRecord<GameObject, EditorExtension>(1, "GameObject", "", "Core", kTypeConcrete);
    gameObject.initializeClass = &GameObject::InitializeClass;
    gameObject.cleanupClass = &GameObject::CleanupClass;
    registry.RegisterType(gameObject);
    registry.RegisterType(
        MakeTypeRegistrationRecord<GlobalGameManager, GameManager>(6, "GlobalGameManager", "", "Core", kTypeAbstract));
    registry.RegisterType(MakeTypeRegistrationRecord<GameManager, Object>(9, "GameManager", "", "Core", kTypeAbstract));
    registry.RegisterType(
        MakeTypeRegistrationRecord<LevelGameManager, GameManager>(3, "LevelGameManager", "", "Core", kTypeAbstract));
    registry.RegisterType(
        MakeTypeRegistrationRecord<DelayedCallManager, GlobalGameManager>(98, "DelayedCallManager", "", "Core", kTypeConcrete));
    registry.RegisterType(
        MakeTypeRegistrationRecord<TimeManager, GlobalGameManager>(5, "TimeManager", "", "Core", kTypeConcrete));
    TypeRegistrationRecord inputManager =
        MakeTypeRegistrationRecord<InputManager, GlobalGameManager>(13, "InputManager", "", "Core", kTypeConcrete);
    inputManager.initializeClass = &InputManager::InitializeClass;
    inputManager.cleanupClass = &InputManager::CleanupClass;
    registry.RegisterType(inputManager);
    TypeRegistrationRecord playerSettings =
        MakeTypeRegistrationRecord<PlayerSettings, GlobalGameManager>(129, "PlayerSettings", "", "Core", kTypeConcrete);
    // Only an initializer is set, so CleanupRegisteredClasses has no function from here to run for
    // this class.
    playerSettings.initializeClass = &PlayerSettings::InitializeClass;
    registry.RegisterType(playerSettings);
    registry.RegisterType(
        MakeTypeRegistrationRecord<BuildSettings, GlobalGameManager>(141, "BuildSettings", "", "Core", kTypeConcrete));
    registry.RegisterType(
        MakeTypeRegistrationRecord<GraphicsSettings, GlobalGameManager>(30, "GraphicsSettings", "", "Core", kTypeConcrete));
    registry.RegisterType(
        MakeTypeRegistrationRecord<QualitySettings, GlobalGameManager>(47, "QualitySettings", "", "Core", kTypeConcrete));
    TypeRegistrationRecord transform =
        MakeTypeRegistrationRecord<Transform, Component>(4, "Transform", "", "Core", kTypeConcrete);
    transform.initializeClass = &Transform::InitializeClass;
    transform.cleanupClass = &Transform::CleanupClass;
    registry.RegisterType(transform);
    // The namespace "UI" is passed apart from the class name, matching the C++ type
    // UI::RectTransform.
    TypeRegistrationRecord rectTransform =
        MakeTypeRegistrationRecord<UI::RectTransform, Transform>(224, "RectTransform", "UI", "Core", kTypeConcrete);
    rectTransform.initializeClass = &UI::RectTransform::InitializeClass;
    rectTransform.cleanupClass = &UI::RectTransform::CleanupClass;
    registry.RegisterType(rectTransform);
    TypeRegistrationRecord tagManager =
        MakeTypeRegistrationRecord<TagManager, GlobalGameManager>(78, "TagManager", "", "Core", kTypeConcrete);
    // The record points at the array instead of holding its entries, so the array needs static
    // storage to outlive this function. The count below must equal the array's length, now 1;
    // adding an entry means raising it too.
    tagManager.type.attributes = kTagManagerAttributes;
    tagManager.type.attributeCount = 1;
    registry.RegisterType(tagManager);
}

void InitializeRegisteredClasses()
{
    KORVA_ASSERT_MAIN_THREAD();
    // Comes before the other steps, which work on the registered classes; a class registered after
    // this call would miss them.
    GetTypeRegistry().Initialize();
    GetMessageDispatchTable().SetBaseType(TypeOf<Object>());
    FillManagerTypes();
    // Two separate passes: every initializer has returned before the first post-initializer
    // starts, so a post-initializer can rely on the set-up of other classes whatever their order.
    GetTypeRegistry().CallInitializeClass();
    GetTypeRegistry().CallPostInitializeClass();
    GetMessageDispatchTable().Initialize();
}

void CleanupRegisteredClasses()
{
    KORVA_ASSERT_MAIN_THREAD();
    // Reverses the start-up order: the message table was initialized last, so it is cleared first,
    // before the class clean-ups run.
    GetMessageDispatchTable().Clear();
    GetTypeRegistry().CallCleanupClass();
}
