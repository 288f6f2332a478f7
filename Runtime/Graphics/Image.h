// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The CPU image types live with the textures.
#pragma once

#include "Runtime/Graphics/Textures/Image.h"
