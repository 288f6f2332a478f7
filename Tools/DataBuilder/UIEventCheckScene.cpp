// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Tools/DataBuilder/UIEventCheckScene.h"

#include "Tools/DataBuilder/AudioCheckScene.h"

namespace
{
// Holds the text of a scene with an event system and one tap target, and either hands that text
// out or has BuildCheckSceneData write it as a bundle. The event system's m_Selected refers to the
// target by its object name, so the two must be renamed together.
const char kUIEventCheckScene[] = R"(# The UI event check: taps on the target become press, release and click events.
object Event System
script KorvaUI.dll Korva.UI EventSystem
field m_Selected ref<GameObject> Target
script KorvaUI.dll Korva.UI StandaloneInputModule
field m_AllowActivationOnMobileDevice bool 1

object Target
script KorvaUIEventCheck.dll Korva.UIEventCheck AreaRaycaster
field left float 100
field bottom float 467
field width float 300
field height float 400
script KorvaUIEventCheck.dll Korva.UIEventCheck PressLogger
)";
} // namespace

const char* GetUIEventCheckSceneDescription()
{
    // A constant with static storage: the pointer stays valid for the whole run and the caller
    // must not free it.
    return kUIEventCheckScene;
}

bool BuildUIEventCheckData(const char* bundleFolder)
{
    return BuildCheckSceneData(bundleFolder, kUIEventCheckScene);
}
