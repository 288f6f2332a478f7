// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The canvas module's registration: its classes (Canvas, CanvasGroup, CanvasRenderer, under module "UI") and
// its record in the runtime module list (one class, three callbacks that do nothing). Main thread, before the
// type registry's numbering.
#pragma once

void RegisterUIClasses();
