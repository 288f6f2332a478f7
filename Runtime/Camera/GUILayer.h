// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The screen-space GUI of cameras: the GUILayer camera component (class ID 92), whose presence makes its camera
// draw the registered GUI elements after it rendered and answer hit tests; the abstract GUIElement (class ID 133)
// concrete element kinds derive from (none exists in this system, the registry is ready for them); the process-wide
// element registry (made and freed with the GUILayer class); DrawGUITexture, a textured screen rectangle with
// optional nine-slice borders, rounded corners and border widths through "Hidden/Internal-GUITexture"; and the
// pixel snapping of GUI points and rectangles through the GUI drawing matrices. Main thread.
#pragma once

#include <cstdint>

#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"

class Material;
class Texture;
struct ShaderGlobalContext;

inline constexpr int kGUILayerClassID = 92;
inline constexpr int kGUIElementClassID = 133;

// A screen-space element drawn by cameras with a GUILayer: registered while it is enabled and active.
class GUIElement : public Behaviour
{
public:
    explicit GUIElement(MemLabelId label);
    ~GUIElement() override;

    const Type* GetType() const override { return TypeOf<GUIElement>(); }
    /// Draws the element into the camera's pixel rectangle.
    virtual void RenderGUIElement(const Rectf& screenRect, ShaderGlobalContext& context) = 0;
    /// The element's rectangle in screen pixels for a camera of that pixel rectangle.
    virtual Rectf GetScreenRect(const Rectf& cameraRect) = 0;

    void RegisterWithManagers() override;
    void UnregisterFromManagers() override;
};

// The camera component; no fields.
class GUILayer : public Behaviour
{
public:
    explicit GUILayer(MemLabelId label);
    ~GUILayer() override;

    const Type* GetType() const override { return TypeOf<GUILayer>(); }
    /// The layer is found on its camera's game object when needed: no manager keeps it.
    void RegisterWithManagers() override {}
    void UnregisterFromManagers() override {}
    /// The topmost element (greatest local z, the lower instance ID among equals) whose rectangle holds the screen
    /// position, among those on a layer of the camera's culling mask other than layer 2; null outside the camera's
    /// rectangle, without a camera or without such an element.
    GUIElement* HitTest(const Vector2f& screenPosition) const;
};

/// Registers GUIElement and GUILayer with the type registry (the GUILayer class's start-up makes the registry).
void RegisterGUILayerClasses();
/// The camera rendering's GUI step: the registered elements on a layer of `cullingMask`, by ascending local z,
/// into `screenRect`. Applies the pending registrations first.
void RenderGUILayer(uint32_t cullingMask, ShaderGlobalContext& context, const Rectf& screenRect);
/// Registered elements after the pending changes (tests).
int CountRegisteredGUIElements();

/// The GUI drawing matrix (GUI coordinates to -1..1) and its inverse; identity at start-up.
void SetGUITextureMatrices(const Matrix4x4f& matrix, const Matrix4x4f& inverse);
/// The screen size in pixels snapping works with; 0 (the start-up value) turns snapping off.
void SetGUITextureScreenSize(float width, float height);
/// The GUI point moved to the nearest pixel centre-ish position (0.48 rounding) through the matrices; `outPixel`
/// (or null) receives the pixel. Unchanged while the screen size is 0.
Vector2f SnapGUIPointToPixel(const Vector2f& point, Vector2f* outPixel = nullptr);
/// Both corners snapped; `outPixels` (or null) receives the rectangle between the pixel corners.
Rectf SnapGUIRectToPixels(const Rectf& rect, Rectf* outPixels = nullptr);

struct GUITextureBorders
{
    int left = 0;
    int right = 0;
    int top = 0;
    int bottom = 0;
};

/// Draws `texture` over `screenRect` (GUI coordinates) from `sourceRect` (0..1 of the texture's data), nine-sliced
/// when any border is set, in `color`, with the rounded-rectangle values `borderWidths` and `cornerRadiuses` (four
/// each), through `material` (null: the GUI texture material) pass `pass` (-1 every pass). Logs "DrawGUITexture:
/// texture is null" and "Invalid pass number (%d) for Graphics.DrawTexture. Material=%s, npasses=%d"; draws nothing
/// without the material or a vertex chunk.
void DrawGUITexture(const Rectf& screenRect, Texture* texture, const Rectf& sourceRect, const GUITextureBorders& borders,
                    const ColorRGBA32& color, const float borderWidths[4], const float cornerRadiuses[4], Material* material,
                    int pass);
/// The short form: the whole texture, no rounded-rectangle values.
void DrawGUITexture(const Rectf& screenRect, Texture* texture, const GUITextureBorders& borders, const ColorRGBA32& color,
                    Material* material, int pass);
/// Forgets the cached GUI materials (engine clean-up, tests).
void ClearGUITextureMaterials();
