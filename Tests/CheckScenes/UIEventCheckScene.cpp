// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Tests/CheckScenes/UIEventCheckScene.h"

#include "Tools/DataBuilder/CheckSceneData.h"

namespace
{
// The target is the red rectangle of an overlay canvas: the builder's unit quad under a rect transform anchored at
// the canvas's lower left corner with its pivot there too, scaled to the rectangle's size. The logger gives its
// canvas renderer the quad, the material and red at start and turns it green on a click.
const char kUIEventCheckScene[] = R"(# The UI event check: taps on the red rectangle become press, release and click events.
object Main Camera
position 0 0 -10
component Camera

asset Mesh Quad
asset Shader UI/Default
asset Material UI Quad Material
property m_Shader UI/Default

object Event System
script KorvaUI.dll Korva.UI EventSystem
field m_Selected ref<GameObject> Target
script KorvaUI.dll Korva.UI StandaloneInputModule
field m_AllowActivationOnMobileDevice bool 1

object Canvas
component RectTransform
component Canvas
property m_RenderMode 0

object Target
parent Canvas
scale 300 400 1
component RectTransform
property m_AnchorMin 0 0
property m_AnchorMax 0 0
property m_Pivot 0 0
property m_SizeDelta 1 1
property m_AnchoredPosition 100 467
component CanvasRenderer
script KorvaUIEventCheck.dll Korva.UIEventCheck AreaRaycaster
field left float 100
field bottom float 467
field width float 300
field height float 400
script KorvaUIEventCheck.dll Korva.UIEventCheck PressLogger
field quad ref<Mesh> Quad
field material ref<Material> UI Quad Material
)";

// The tap button covers the left half of the screen: a white image drawn through the button's colours, grey
// (128 of 255) when normal or highlighted and pure red while pressed, with no fade.
const char kUITapCheckScene[] = R"(# The UI tap check: a tap button of an overlay canvas, pressed and clicked by scripted taps.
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

object TapButton
parent Canvas
component RectTransform
property m_AnchorMin 0 0
property m_AnchorMax 0.5 1
property m_SizeDelta 0 0
component CanvasRenderer
script KorvaUI.dll Korva.UI Image
script KorvaUI.dll Korva.UI Button
field colors.normalColor.r float 0.5019608
field colors.normalColor.g float 0.5019608
field colors.normalColor.b float 0.5019608
field colors.normalColor.a float 1
field colors.highlightedColor.r float 0.5019608
field colors.highlightedColor.g float 0.5019608
field colors.highlightedColor.b float 0.5019608
field colors.highlightedColor.a float 1
field colors.pressedColor.r float 1
field colors.pressedColor.g float 0
field colors.pressedColor.b float 0
field colors.pressedColor.a float 1
field colors.colorMultiplier float 1
field colors.fadeDuration float 0

object Tap Check
script KorvaUIEventCheck.dll Korva.UIEventCheck TapCheck
field button ref<Button> TapButton
)";
} // namespace

const char* GetUITapCheckSceneDescription()
{
    return kUITapCheckScene;
}

bool BuildUITapCheckData(const char* bundleFolder)
{
    return BuildCheckSceneData(bundleFolder, kUITapCheckScene);
}

const char* GetUIEventCheckSceneDescription()
{
    return kUIEventCheckScene;
}

bool BuildUIEventCheckData(const char* bundleFolder)
{
    return BuildCheckSceneData(bundleFolder, kUIEventCheckScene);
}
