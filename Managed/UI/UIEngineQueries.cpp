// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/UI/UIEngineQueries.h"

#include "Managed/KorvaEngine/CoreModule/Application.h"
#include "Managed/KorvaEngine/CoreModule/Binding.h"
#include "Managed/KorvaEngine/CoreModule/Object.h"
#include "Managed/UI/UICamera.h"

namespace KorvaUI
{
int32_t UiSortingLayerValue(int32_t layerId)
{
    static KorvaEngine::Binding<int32_t(int32_t)> s_Binding("KorvaEngine.SortingLayer::GetLayerValueFromID(System.Int32)");
    return s_Binding(layerId);
}

int32_t UiOperatingSystemFamily()
{
    static KorvaEngine::Binding<int32_t()> s_Binding("KorvaEngine.SystemInfo::GetOperatingSystemFamily()");
    return s_Binding();
}

int32_t UiCursorLockState()
{
    return KorvaEngine::Cursor::get_lockState();
}

float UiCameraDepth(KorvaEngine::Object* camera)
{
    static KorvaEngine::Binding<float(KorvaEngine::Object*)> s_Binding("KorvaEngine.Camera::get_depth()");
    return s_Binding(camera);
}
} // namespace KorvaUI
