// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The camera members the event system reads: the hit order compares the depths of the raycasters' cameras.
// Main thread.
#pragma once

namespace KorvaEngine
{
struct Object;
}

namespace KorvaUI
{
/// The camera's depth ("KorvaEngine.Camera::get_depth()"); the camera must be alive.
float UiCameraDepth(KorvaEngine::Object* camera);
} // namespace KorvaUI
