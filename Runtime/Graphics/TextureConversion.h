// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Copies one element of a texture into a texture of another format on the device: the source is drawn into a
// temporary render texture of the destination's format (2D sources with the copy blit, cubes face by face with
// the conversion blit) and the temporary is copied into the destination, mip by mip when it has mips. Readable
// CPU pixels are never touched. Refusals are logged under "Graphics.ConvertTexture" and return false; the
// temporary always goes back to the pool. Main thread.
#pragma once

class Texture;

bool ConvertTexture(Texture* src, int srcElement, Texture* dst, int dstElement);
