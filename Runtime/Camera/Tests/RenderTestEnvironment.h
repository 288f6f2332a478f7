// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The world of korva_render's tests: the object model with the shader and render classes, a screen of a size the
// tests choose, and a renderer kind of their own that counts what the scene asks of it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Camera/GUILayer.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Graphics/Textures/Texture.h"
#include "Runtime/Shaders/ComputeShader.h"

class GameObject;
class Object;
class Camera;
class Shader;
struct SerializedShader;
class GfxBuffer;
class GfxDevice;
class VertexDeclaration;

// A renderer kind for the tests: renderer type 1 with its local bounds set by the test.
class RenderTestRenderer : public Renderer
{
public:
    explicit RenderTestRenderer(MemLabelId label) : Renderer(kRendererMesh, label) {}
    const Type* GetType() const override { return TypeOf<RenderTestRenderer>(); }
    void BecameVisible() override
    {
        Renderer::BecameVisible();
        ++becameVisibleCount;
    }
    void BecameInvisible() override
    {
        Renderer::BecameInvisible();
        ++becameInvisibleCount;
        handleWhenInvisible = GetSceneHandle();
    }
    void SetLocalBounds(const AABB& bounds) { localBounds = bounds; }
    // The messages the renderer claims to handle, as a script on its game object would.
    uint32_t GetSupportedMessages() const override { return supportedMessages; }

    uint32_t supportedMessages = 0;
    int becameVisibleCount = 0;
    int becameInvisibleCount = 0;
    int32_t handleWhenInvisible = 0;
    AABB localBounds = AABB::zero;

protected:
    AABB GetLocalBoundsForUpdate() const override { return localBounds; }
};

// A second class of the same kind, so one game object can hold two renderers.
class RenderTestOtherRenderer : public RenderTestRenderer
{
public:
    explicit RenderTestOtherRenderer(MemLabelId label) : RenderTestRenderer(label) {}
    const Type* GetType() const override { return TypeOf<RenderTestOtherRenderer>(); }
};

// A 2D texture of a fixed size, as a camera target.
class RenderTestTexture : public Texture
{
public:
    explicit RenderTestTexture(MemLabelId label) : Texture(label) {}
    const Type* GetType() const override { return TypeOf<RenderTestTexture>(); }
    int GetDimension() const override { return dimension; }
    int GetGPUWidth() const override { return width; }
    int GetGPUHeight() const override { return height; }
    int GetDataWidth() const override { return width; }
    int GetDataHeight() const override { return height; }
    int width = 64;
    int height = 32;
    int dimension = 2; // 4: a cube map
};

// A GUI element kind for the tests: a fixed screen rectangle; counts its draws into a shared list.
class RenderTestGUIElement : public GUIElement
{
public:
    explicit RenderTestGUIElement(MemLabelId label) : GUIElement(label) {}
    const Type* GetType() const override { return TypeOf<RenderTestGUIElement>(); }
    void RenderGUIElement(const Rectf& screenRect, ShaderGlobalContext& context) override;
    Rectf GetScreenRect(const Rectf& cameraRect) override
    {
        (void)cameraRect;
        return screenRect;
    }

    Rectf screenRect = Rectf(0, 0, 0, 0);
    static std::vector<int32_t> s_DrawOrder; // instance IDs in the order they drew
};

/// A new active game object on `layer` with a Transform at local z `depth` and a RenderTestGUIElement.
RenderTestGUIElement* CreateTestGUIElementObject(const char* name, const Rectf& screenRect, float depth, int layer);

/// A registered test texture; destroy it with DestroyTestObject.
RenderTestTexture* CreateTestTexture();

// A compute shader class of the test world, so that tests can name a compute shader by instance ID.
class RenderTestComputeShader : public ComputeShader
{
public:
    explicit RenderTestComputeShader(MemLabelId label) : ComputeShader(label) {}
    const Type* GetType() const override { return TypeOf<RenderTestComputeShader>(); }
};
/// A registered compute shader without variants; destroy it with DestroyTestObject.
RenderTestComputeShader* CreateTestComputeShader();
void DestroyTestObject(Object* object);

/// Every render texture format and the depth formats become renderable (usage bit 3), with render textures of any
/// size up to 4096 pixels. The caller restores the caps.
void MakeRenderTestFormatsRenderable();
/// A registered shader built from its parsed form (as a loaded shader is); destroy it with DestroyTestObject.
Shader* CreateTestShaderFromParsed(const SerializedShader& parsed);
/// A registered shader of one subshader: a plain pass of the shader tests' program type and, with `shadowCaster`, a
/// "ShadowCaster" pass; `renderType` (or null) is the subshader's "RenderType" tag. Destroy it with DestroyTestObject.
Shader* CreateTestShaderWithCaster(const char* name, bool shadowCaster, const char* renderType = nullptr);
/// A registered shader of one subshader with one programmed pass per entry, tagged with that "LightMode" (null: no
/// tag). Destroy it with DestroyTestObject.
Shader* CreateTestShaderWithLightModes(const char* name, const std::vector<const char*>& lightModes);

/// Sets the size the test screen reports.
void SetRenderTestScreenSize(int32_t width, int32_t height);
/// A vertex buffer of one triangle of positions only (x, y, z per vertex) on `device`, with its declaration; the
/// caller deletes the buffer.
void CreatePositionTriangle(GfxDevice& device, const float (&vertices)[9], GfxBuffer*& outBuffer,
                            VertexDeclaration*& outDeclaration);
/// A new active game object with a Transform and a RenderTestRenderer.
RenderTestRenderer* CreateTestRendererObject(const char* name);
/// A new active game object with a Transform and a Camera.
Camera* CreateTestCameraObject(const char* name);
/// Destroys the game object and its components.
void DestroyTestGameObject(GameObject* object);
/// The stored fields at depth 1 of the object's type tree as "name type meta-flags" (hexadecimal).
std::vector<std::string> DescribeTopLevelFields(Object& object);
