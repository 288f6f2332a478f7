// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Game objects with transforms for the transform tests: a component that records the transform messages, a
// second transform class, and a fixture that builds trees in a fresh active scene and destroys them again.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/SceneManager/KorvaScene.h"
#include "Runtime/Transform/Transform.h"

// Records "<game object>.<message>" for the three transform messages.
class TransformMessageRecorder : public Component
{
public:
    explicit TransformMessageRecorder(MemLabelId label) : Component(label) {}
    const Type* GetType() const override { return TypeOf<TransformMessageRecorder>(); }
    static void InitializeClass();
};

// Another transform class, for component merges between different classes.
class TestTransformKind : public Transform
{
public:
    explicit TestTransformKind(MemLabelId label) : Transform(label) {}
    const Type* GetType() const override { return TypeOf<TestTransformKind>(); }
};

/// The messages recorded since the last clear, in order.
std::vector<std::string>& TransformMessages();

/// Registers the test classes above; before the type registry's numbering.
void RegisterTransformTestClasses();

class TransformTest : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    /// An active game object named `name` with a transform (and a message recorder), below `parent` when given
    /// (through SetParent without keeping the world pose).
    Transform* MakeTransform(const char* name, Transform* parent = nullptr);
    /// A registered object of class T that the fixture destroys.
    template <typename T> T* CreateOwned()
    {
        T* object = static_cast<T*>(Object::CreateByType(TypeOf<T>(), TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Owned.push_back(object->GetInstanceID());
        return object;
    }

    KorvaScene* m_Scene = nullptr;

private:
    std::vector<InstanceID> m_Owned;
};
