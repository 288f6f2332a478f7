// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/SceneManager/Loading/SceneLoadRegistration.h"

#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/SceneManager/Loading/LoadSceneOperation.h"
#include "Runtime/SceneManager/Loading/PreloadData.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"

// Registers PreloadData as a final type derived from NamedObject, then gives the scene manager the
// function that creates its load operations, so both are in place before a scene load starts.
void RegisterSceneLoadClasses()
{
    GetTypeRegistry().RegisterType(
        MakeTypeRegistrationRecord<PreloadData, NamedObject>(PreloadData::kClassID, "PreloadData", "", "Core", kTypeFinal));
    SetLoadSceneOperationFactory(&CreateLoadSceneOperation);
}
