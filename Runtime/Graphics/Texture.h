// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The texture base class lives with the texture classes (korva_textures); this header forwards there.
#pragma once

#include "Runtime/Graphics/Textures/Texture.h"
