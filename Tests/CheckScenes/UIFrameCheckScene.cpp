// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Tests/CheckScenes/UIFrameCheckScene.h"

#include "Tools/DataBuilder/CheckSceneData.h"

namespace
{
// Each rectangle is the unit quad under a rect transform anchored at its canvas's lower left corner with its pivot
// there too, so that the anchored position is the rectangle's lower left pixel and the scale its size. The nested
// canvas covers its parent exactly (anchors 0 to 1, no size delta).
const char kUIFrameCheckScene[] =
    R"(# The UI frame check: three coloured rectangles of an overlay canvas over the camera's clear colour.
object Main Camera
position 0 0 -10
component Camera

asset Mesh Quad
asset Shader UI/Default
asset Material UI Quad Material
property m_Shader UI/Default

object Canvas
component RectTransform
component Canvas
property m_RenderMode 0

object Red
parent Canvas
scale 200 200 1
component RectTransform
property m_AnchorMin 0 0
property m_AnchorMax 0 0
property m_Pivot 0 0
property m_SizeDelta 1 1
property m_AnchoredPosition 100 100
component CanvasRenderer

object Nested Canvas
parent Canvas
component RectTransform
property m_AnchorMin 0 0
property m_AnchorMax 1 1
property m_SizeDelta 0 0
component Canvas

object Green
parent Nested Canvas
scale 200 200 1
component RectTransform
property m_AnchorMin 0 0
property m_AnchorMax 0 0
property m_Pivot 0 0
property m_SizeDelta 1 1
property m_AnchoredPosition 200 200
component CanvasRenderer

object Blue
parent Canvas
scale 100 100 1
component RectTransform
property m_AnchorMin 0 0
property m_AnchorMax 0 0
property m_Pivot 0 0
property m_SizeDelta 1 1
property m_AnchoredPosition 600 100
component CanvasRenderer

object UI Frame Check
script KorvaUIFrameCheck.dll Korva.UIFrameCheck CanvasFiller
field red ref<CanvasRenderer> Red
field green ref<CanvasRenderer> Green
field blue ref<CanvasRenderer> Blue
field canvas ref<Canvas> Canvas
field nestedCanvas ref<Canvas> Nested Canvas
field quad ref<Mesh> Quad
field material ref<Material> UI Quad Material
)";

// The label's rect hangs from the canvas's upper left corner by its own upper left corner; the scene gives it the
// built-in font, as the game's labels have it, so that a label loaded from a scene draws without a script.
const char kUITextCheckScene[] = R"(# The UI text check: a text label of an overlay canvas whose number the taps count up.
object Main Camera
position 0 0 -10
component Camera

object Canvas
component RectTransform
component Canvas
property m_RenderMode 0

object Label
parent Canvas
component RectTransform
property m_AnchorMin 0 1
property m_AnchorMax 0 1
property m_Pivot 0 1
property m_SizeDelta 400 80
property m_AnchoredPosition 0 0
component CanvasRenderer
script KorvaUI.dll Korva.UI Text
field m_FontSettings.m_Font ref<Font> builtin:Arial.ttf
field m_FontSettings.m_FontSize int 48
field m_Content string Korva 0

object UI Text Check
script KorvaUIFrameCheck.dll Korva.UIFrameCheck TextTicker
field label ref<Text> Label
)";

// The UI layout check: an overlay canvas scaled by a canvas scaler (screen-relative, reference 750 x 1334, balance
// 0.5) holding a vertical group (gap 10, margins 20, widths expanded) of three opaque images of ideal height 100
// stacked from the top, a toggle (grey) with a white check mark and a horizontal slider (0..1) with a yellow fill
// and a white handle; neither control tints. In screen pixels from the lower left corner on a 750 x 1334 screen:
// the group spans the top 360 rows, the toggle (100, 700) to (200, 800) with its check mark 20 inside, the slider
// (100, 400) to (600, 440) with a 40-wide handle centred on the value.
const char kUILayoutCheckScene[] = R"(# The UI layout check: a scaled canvas with a vertical group, a toggle and a slider.
object Main Camera
position 0 0 -10
component Camera

object Event System
script KorvaUI.dll Korva.UI EventSystem
order -1000
script KorvaUI.dll Korva.UI StandaloneInputModule
field m_AllowActivationOnMobileDevice bool 1

object Canvas
component RectTransform
component Canvas
property m_RenderMode 0
script KorvaUI.dll Korva.UI GraphicRaycaster
script KorvaUI.dll Korva.UI CanvasScaler
field scaleMode int 1
field referenceResolution.x float 750
field referenceResolution.y float 1334
field screenMatchMode int 0
field widthHeightBalance float 0.5

object Stack
parent Canvas
component RectTransform
property m_AnchorMin 0 1
property m_AnchorMax 1 1
property m_Pivot 0.5 1
property m_SizeDelta 0 360
property m_AnchoredPosition 0 0
script KorvaUI.dll Korva.UI VerticalLayoutGroup
field m_Margins.m_Left int 20
field m_Margins.m_Right int 20
field m_Margins.m_Top int 20
field m_Margins.m_Bottom int 20
field m_Gap float 10
field m_ExpandWidth bool 1
field m_ExpandHeight bool 0
field m_SizeChildWidth bool 1
field m_SizeChildHeight bool 1

object Red
parent Stack
component RectTransform
component CanvasRenderer
script KorvaUI.dll Korva.UI Image
field m_TintColor.r float 1
field m_TintColor.g float 0
field m_TintColor.b float 0
field m_TintColor.a float 1
script KorvaUI.dll Korva.UI LayoutElement
field m_IdealHeight float 100

object Green
parent Stack
component RectTransform
component CanvasRenderer
script KorvaUI.dll Korva.UI Image
field m_TintColor.r float 0
field m_TintColor.g float 1
field m_TintColor.b float 0
field m_TintColor.a float 1
script KorvaUI.dll Korva.UI LayoutElement
field m_IdealHeight float 100

object Blue
parent Stack
component RectTransform
component CanvasRenderer
script KorvaUI.dll Korva.UI Image
field m_TintColor.r float 0
field m_TintColor.g float 0
field m_TintColor.b float 1
field m_TintColor.a float 1
script KorvaUI.dll Korva.UI LayoutElement
field m_IdealHeight float 100

object Toggle
parent Canvas
component RectTransform
property m_AnchorMin 0 0
property m_AnchorMax 0 0
property m_Pivot 0 0
property m_SizeDelta 100 100
property m_AnchoredPosition 100 700
component CanvasRenderer
script KorvaUI.dll Korva.UI Image
field m_TintColor.r float 0.5019608
field m_TintColor.g float 0.5019608
field m_TintColor.b float 0.5019608
field m_TintColor.a float 1
script KorvaUI.dll Korva.UI Toggle
field transition int 0
field m_FadeKind int 0
field m_CheckGraphic ref<Image> Check

object Check
parent Toggle
component RectTransform
property m_AnchorMin 0 0
property m_AnchorMax 1 1
property m_SizeDelta -40 -40
component CanvasRenderer
script KorvaUI.dll Korva.UI Image
field m_ReceivesRaycasts bool 0

object Slider
parent Canvas
component RectTransform
property m_AnchorMin 0 0
property m_AnchorMax 0 0
property m_Pivot 0 0
property m_SizeDelta 500 40
property m_AnchoredPosition 100 400
script KorvaUI.dll Korva.UI Slider
field transition int 0
field m_FillBar ref<RectTransform> Fill
field m_Knob ref<RectTransform> Knob
field m_MaxLimit float 1

object Fill Zone
parent Slider
component RectTransform
property m_AnchorMin 0 0
property m_AnchorMax 1 1
property m_SizeDelta 0 0

object Fill
parent Fill Zone
component RectTransform
property m_SizeDelta 0 0
component CanvasRenderer
script KorvaUI.dll Korva.UI Image
field m_TintColor.r float 1
field m_TintColor.g float 1
field m_TintColor.b float 0
field m_TintColor.a float 1
field m_ReceivesRaycasts bool 0

object Knob Zone
parent Slider
component RectTransform
property m_AnchorMin 0 0
property m_AnchorMax 1 1
property m_SizeDelta 0 0

object Knob
parent Knob Zone
component RectTransform
property m_SizeDelta 40 0
component CanvasRenderer
script KorvaUI.dll Korva.UI Image

object UI Layout Check
script KorvaUILayoutCheck.dll Korva.UILayoutCheck LayoutLogger
field scaler ref<CanvasScaler> Canvas
field red ref<RectTransform> Red
field green ref<RectTransform> Green
field blue ref<RectTransform> Blue
field toggleBack ref<RectTransform> Toggle
field check ref<RectTransform> Check
field fill ref<RectTransform> Fill
field handle ref<RectTransform> Knob
field toggle ref<Toggle> Toggle
field slider ref<Slider> Slider
)";

// Each area hangs from the canvas's lower left corner by its own lower left corner; each masked image from its
// area's lower left corner, 50 pixels further out on every side.
const char kUIMaskCheckScene[] = R"(# The UI mask check: an image clipped by a stencil mask and one clipped by a rect mask.
object Main Camera
position 0 0 -10
component Camera

object Canvas
component RectTransform
component Canvas
property m_RenderMode 0

object Stencil Area
parent Canvas
component RectTransform
property m_AnchorMin 0 0
property m_AnchorMax 0 0
property m_Pivot 0 0
property m_SizeDelta 200 200
property m_AnchoredPosition 100 100
component CanvasRenderer
script KorvaUI.dll Korva.UI Image
field m_TintColor.r float 0
field m_TintColor.g float 1
field m_TintColor.b float 0
field m_TintColor.a float 1
script KorvaUI.dll Korva.UI Mask

object Stencil Masked
parent Stencil Area
component RectTransform
property m_AnchorMin 0 0
property m_AnchorMax 0 0
property m_Pivot 0 0
property m_SizeDelta 300 300
property m_AnchoredPosition -50 -50
component CanvasRenderer
script KorvaUI.dll Korva.UI Image
field m_TintColor.r float 1
field m_TintColor.g float 0
field m_TintColor.b float 0
field m_TintColor.a float 1

object Clip Area
parent Canvas
component RectTransform
property m_AnchorMin 0 0
property m_AnchorMax 0 0
property m_Pivot 0 0
property m_SizeDelta 200 200
property m_AnchoredPosition 400 100
script KorvaUI.dll Korva.UI RectMask2D

object Rect Masked
parent Clip Area
component RectTransform
property m_AnchorMin 0 0
property m_AnchorMax 0 0
property m_Pivot 0 0
property m_SizeDelta 300 300
property m_AnchoredPosition -50 -50
component CanvasRenderer
script KorvaUI.dll Korva.UI Image
field m_TintColor.r float 0
field m_TintColor.g float 0
field m_TintColor.b float 1
field m_TintColor.a float 1
)";

// The world canvas lies 5 units in front of the camera, its 2 x 2 unit image filling it; the black box stands 2.5
// units in front of the camera over the image's left half (its front face 0.05 nearer) and reaches past the image
// above and below. Black stays black under any light. The overlay canvas's blue rectangle hangs from its lower left
// corner across the border between box and image. The GUI counter's OnGUI runs in the frame's GUI passes.
const char kUIWorldCheckScene[] =
    R"(# The UI world check: a world canvas sorted and depth-tested with the scene, under an overlay canvas.
object Main Camera
position 0 0 -10
component Camera

asset Mesh Cube
asset Shader Korva/Colour
asset Material Black
property m_Shader Korva/Colour
colour _Color 0 0 0 1

object Box
position -0.25 0 -7.5
scale 0.5 1.2 0.1
component MeshFilter
property m_Mesh Cube
component MeshRenderer
property m_Materials Black

object World Canvas
position 0 0 -5
component RectTransform
property m_SizeDelta 2 2
component Canvas
property m_RenderMode 2

object Green
parent World Canvas
component RectTransform
property m_AnchorMin 0 0
property m_AnchorMax 1 1
property m_SizeDelta 0 0
component CanvasRenderer
script KorvaUI.dll Korva.UI Image
field m_TintColor.r float 0
field m_TintColor.g float 1
field m_TintColor.b float 0
field m_TintColor.a float 1

object Canvas
component RectTransform
component Canvas
property m_RenderMode 0

object Blue
parent Canvas
component RectTransform
property m_AnchorMin 0 0
property m_AnchorMax 0 0
property m_Pivot 0 0
property m_SizeDelta 110 60
property m_AnchoredPosition 320 700
component CanvasRenderer
script KorvaUI.dll Korva.UI Image
field m_TintColor.r float 0
field m_TintColor.g float 0
field m_TintColor.b float 1
field m_TintColor.a float 1

object GUI Counter
script KorvaUIFrameCheck.dll Korva.UIFrameCheck GUICounter
)";
} // namespace

const char* GetUIWorldCheckSceneDescription()
{
    return kUIWorldCheckScene;
}

bool BuildUIWorldCheckData(const char* bundleFolder)
{
    return BuildCheckSceneData(bundleFolder, kUIWorldCheckScene);
}

const char* GetUIMaskCheckSceneDescription()
{
    return kUIMaskCheckScene;
}

bool BuildUIMaskCheckData(const char* bundleFolder)
{
    return BuildCheckSceneData(bundleFolder, kUIMaskCheckScene);
}

const char* GetUITextCheckSceneDescription()
{
    return kUITextCheckScene;
}

bool BuildUITextCheckData(const char* bundleFolder)
{
    return BuildCheckSceneData(bundleFolder, kUITextCheckScene);
}

const char* GetUIFrameCheckSceneDescription()
{
    return kUIFrameCheckScene;
}

bool BuildUIFrameCheckData(const char* bundleFolder)
{
    return BuildCheckSceneData(bundleFolder, kUIFrameCheckScene);
}

const char* GetUILayoutCheckSceneDescription()
{
    return kUILayoutCheckScene;
}

bool BuildUILayoutCheckData(const char* bundleFolder)
{
    return BuildCheckSceneData(bundleFolder, kUILayoutCheckScene);
}
