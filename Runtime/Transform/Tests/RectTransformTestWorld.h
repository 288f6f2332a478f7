// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Game objects with rect transforms for the rect transform tests: a component that records the rect messages by
// game object name, and a fixture that builds rect trees on top of the transform tests' scene.
#pragma once

#include <string>
#include <vector>

#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Tests/TransformTestWorld.h"

// Records "<game object>.<message>" for "OnRectTransformDimensionsChange" and "OnRectTransformRemoved".
class RectMessageRecorder : public Component
{
public:
    explicit RectMessageRecorder(MemLabelId label) : Component(label) {}
    const Type* GetType() const override { return TypeOf<RectMessageRecorder>(); }
    static void InitializeClass();
};

/// The rect messages recorded since the last clear, in order.
std::vector<std::string>& RectMessages();

/// Registers the test class above; before the type registry's numbering.
void RegisterRectTransformTestClasses();

class RectTransformTest : public TransformTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    /// An active game object named `name` whose transform is a rect transform with default values (and a
    /// message recorder), below `parent` when given (without keeping the world pose).
    UI::RectTransform* MakeRect(const char* name, Transform* parent = nullptr);
};
