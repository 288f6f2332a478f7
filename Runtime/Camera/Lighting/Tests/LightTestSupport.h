// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// A fixture for the lighting tests: lights on game objects of their own, placed and aimed in one call, all
// destroyed after each test so that the light manager's list starts empty.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/Camera/Tests/RenderTestEnvironment.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectUtility.h"
#include "Runtime/Transform/Transform.h"

class LightTestFixture : public testing::Test
{
protected:
    void TearDown() override
    {
        for (GameObject* object : m_Objects)
            DestroyTestGameObject(object);
        m_Objects.clear();
    }

    /// An enabled light of `type` on a new active game object at `position`, looking along `forward`.
    Light* MakeLight(int32_t type, const Vector3f& position = Vector3f(0, 0, 0), const Vector3f& forward = Vector3f(0, 0, 1),
                     const char* name = "light")
    {
        GameObject* object = CreateGameObjectWithComponents(core::string(name), "Transform", "Light", nullptr);
        m_Objects.push_back(object);
        Transform& transform = *static_cast<Transform*>(object->FindComponentOfType(TypeOf<Transform>()));
        Quaternionf rotation;
        if (LookRotationToQuaternion(forward, std::abs(forward.y) > 0.99f ? Vector3f(0, 0, 1) : Vector3f(0, 1, 0), &rotation))
            transform.SetRotation(rotation);
        transform.SetPosition(position);
        Light* light = static_cast<Light*>(object->FindComponentOfType(TypeOf<Light>()));
        light->SetLightType(type);
        light->EnsureTransformDataCurrent();
        return light;
    }

    std::vector<GameObject*> m_Objects;
};
