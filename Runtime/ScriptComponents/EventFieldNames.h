// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The older serialized names of the fields of the script event classes (KorvaEngine.Events), as the widget
// library's and the game's data still carry them. Registered with the field-name conversions from the script
// component class's initialisation; main thread.
#pragma once

void RegisterEventFieldNameConversions();
