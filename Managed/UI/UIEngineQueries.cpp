// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/UI/UIEngineQueries.h"

#include "Managed/KorvaEngine/CoreModule/Application.h"
#include "Managed/KorvaEngine/CoreModule/Binding.h"

namespace KorvaUI
{
// Gives the UI library three engine queries as plain functions: two call bindings found by
// signature text, each held in a function-local static built on first call, and the third forwards
// to the engine's Cursor class.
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
} // namespace KorvaUI
