// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The world of korva_ui's tests: the object model with the shader, render and canvas classes, a screen of a size
// the tests choose, and a recorder component that notes the canvas messages it receives.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/Component.h"

class Camera;
class GfxDeviceRecording;
class Mesh;
class GameObject;
class Transform;

namespace UI
{
class Canvas;
class CanvasGroup;
class CanvasRenderer;
} // namespace UI

// Notes "<game object name>.<message>" for the canvas group, canvas hierarchy and rect dimension messages.
class UITestRecorder : public Component
{
public:
    explicit UITestRecorder(MemLabelId label) : Component(label) {}
    const Type* GetType() const override { return TypeOf<UITestRecorder>(); }
    static void InitializeClass();
};

/// The messages recorded since the last ClearUITestMessages.
std::vector<std::string>& UITestMessages();
void ClearUITestMessages();
/// How many recorded messages equal `entry`.
int CountUITestMessages(const std::string& entry);

/// Sets the size the test screen reports (1024 x 768 at start).
void SetUITestScreenSize(int32_t width, int32_t height);
/// A new active game object with a RectTransform and a recorder, under `parent` when given.
GameObject* CreateUITestObject(const char* name, GameObject* parent = nullptr);
/// CreateUITestObject plus a canvas of render mode `mode`.
UI::Canvas* CreateTestCanvas(const char* name, int32_t mode, GameObject* parent = nullptr);
UI::CanvasGroup* AddTestCanvasGroup(GameObject* object, float alpha);
UI::CanvasRenderer* AddTestCanvasRenderer(GameObject* object);
/// A new active game object with a Transform and a Camera.
Camera* CreateUITestCamera(const char* name);
Transform* TransformOf(GameObject* object);
/// Destroys the game object and its components at once.
void DestroyUITestObject(GameObject* object);
/// A registered mesh of four vertices (a 10 x 10 quad) with `subMeshCount` sub-meshes of the same two triangles.
Mesh* CreateUITestQuadMesh(const char* name, int subMeshCount);
void DestroyUITestMesh(Mesh* mesh);
/// The recording null device installed for the whole run.
GfxDeviceRecording& UITestDevice();

/// Runs `call`; the namespace-qualified class name of the managed exception it raised (and its message into
/// `message` when given), or nothing when it raised none.
std::optional<std::string> CatchUITestException(const std::function<void()>& call, std::string* message = nullptr);
