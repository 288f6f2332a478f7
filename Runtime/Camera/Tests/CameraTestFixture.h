// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The fixture of the camera tests: a 1280 x 720 test screen and cameras on their own game objects, destroyed
// after each test.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Tests/RenderTestEnvironment.h"
#include "Runtime/Transform/Transform.h"

class CameraTestFixture : public testing::Test
{
protected:
    void SetUp() override { SetRenderTestScreenSize(1280, 720); }
    void TearDown() override
    {
        for (GameObject* object : m_Objects)
            DestroyTestGameObject(object);
        SetRenderTestScreenSize(1280, 720);
    }
    /// A camera on a new active game object with a Transform.
    Camera* Make(const char* name = "camera")
    {
        Camera* camera = CreateTestCameraObject(name);
        m_Objects.push_back(camera->GetGameObjectPtr());
        return camera;
    }
    static Transform& TransformOf(Camera& camera)
    {
        return *static_cast<Transform*>(camera.GetGameObject().FindComponentOfType(TypeOf<Transform>()));
    }

    std::vector<GameObject*> m_Objects;
};
