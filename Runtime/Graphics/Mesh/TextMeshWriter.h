// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Installs the writer through which text layout (korva_text) makes and destroys the meshes of cached texts.
// Part of RegisterMeshClasses. Main thread.
#pragma once

void InstallTextMeshWriter();
