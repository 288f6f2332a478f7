// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/Game/GameSeams.h"

namespace KorvaGame::Seams
{
void SetModelRendererEnabled(KorvaEngine::Transform*, bool) {}

void PlayTrack(int32_t) {}

void SetLabelText(KorvaEngine::Transform*, VelmirString*) {}

void SetShadowDistance(float) {}

void SetVSyncCount(int32_t) {}

void UseLowGraphicsLight(KorvaEngine::Transform*) {}

void CaptureScreenshot(VelmirString*, int32_t) {}

void FadeGraphic(KorvaEngine::Transform*, float) {}

void ResetGraphicAlpha(KorvaEngine::Transform*) {}

void SetImageFill(KorvaEngine::Transform*, float) {}

void SetLabelColor(KorvaEngine::Transform*, float, float, float, float) {}

void SetResultsEffectEnabled(KorvaEngine::Transform*, bool) {}

void ShowButtonSprite(KorvaEngine::Transform*, const char*, int32_t) {}

bool LabelShows(KorvaEngine::Transform*, const char*)
{
    return false;
}
} // namespace KorvaGame::Seams
