// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/Game/TapButton.h"

#include "Managed/KorvaEngine/CoreModule/GameObject.h"
#include "Managed/UI/EventSystem.h"
#include "Managed/UI/UIManaged.h"
#include "Platform/Velmir/VelmirString.h"

namespace KorvaGame
{
// Checks the event system's pointer first and its selection's name second, so a touch off the UI
// never reads the selection. Both objects are tested for life before they are used.
bool TouchSelectsTapButton(int32_t fingerId)
{
    KorvaUI::EventSystem* system = KorvaUI::EventSystem::get_current();
    if (!KorvaUI::IsAlive(system) || !system->IsPointerOverUi(fingerId))
        return false;
    KorvaEngine::GameObject* selected = system->get_currentSelection();
    return KorvaUI::IsAlive(selected) && VelmirStringToUTF8(selected->get_name()) == kTapButtonName;
}
} // namespace KorvaGame
