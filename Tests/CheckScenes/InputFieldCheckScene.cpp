// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Tests/CheckScenes/InputFieldCheckScene.h"

#include "Tools/DataBuilder/CheckSceneData.h"

namespace
{
// The field's rect hangs from the canvas's lower left corner by its own; the label fills it. The field has no
// transition, so nothing tints; its image only catches the taps for the graphic raycaster.
const char kInputFieldCheckScene[] = R"(# The input field check: a field of 8 characters edited through the on-screen keyboard.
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

object Field
parent Canvas
component RectTransform
property m_AnchorMin 0 0
property m_AnchorMax 0 0
property m_Pivot 0 0
property m_SizeDelta 550 100
property m_AnchoredPosition 100 617
component CanvasRenderer
script KorvaUI.dll Korva.UI Image
field m_TintColor.r float 1
field m_TintColor.g float 1
field m_TintColor.b float 1
field m_TintColor.a float 0
script KorvaUI.dll Korva.UI InputField
field transition int 0
field m_LabelText ref<Text> Entered Text
field m_MaxLength int 8

object Entered Text
parent Field
component RectTransform
property m_AnchorMin 0 0
property m_AnchorMax 1 1
property m_SizeDelta 0 0
component CanvasRenderer
script KorvaUI.dll Korva.UI Text
field m_FontSettings.m_Font ref<Font> builtin:Arial.ttf
field m_FontSettings.m_FontSize int 48
field m_ReceivesRaycasts bool 0

object Input Field Check
script KorvaInputFieldCheck.dll Korva.InputFieldCheck FieldLogger
order 1000
field field ref<InputField> Field
field label ref<Text> Entered Text
)";
} // namespace

const char* GetInputFieldCheckSceneDescription()
{
    return kInputFieldCheckScene;
}

bool BuildInputFieldCheckData(const char* bundleFolder)
{
    return BuildCheckSceneData(bundleFolder, kInputFieldCheckScene);
}
