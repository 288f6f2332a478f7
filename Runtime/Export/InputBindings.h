// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The native side of the script class KorvaEngine.Input: keys, axes, buttons, the mouse, touches and the text
// composition state, registered as internal calls under their "KorvaEngine.Input::..." names. Bad key codes and
// mouse buttons raise a managed ArgumentException in the calling script. Main thread (script calls).
#pragma once

/// Registers every KorvaEngine.Input binding; one of the binding families of RegisterAllBindings.
void RegisterInputBindings();
