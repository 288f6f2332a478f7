// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// RunGuarded of UIManaged.h: kept apart so that the header stays a list of declarations.
#pragma once

#include "Platform/Velmir/VelmirException.h"

namespace KorvaUI
{
template <typename F> bool RunGuarded(F&& call, KorvaEngine::Object* context)
{
    try
    {
        call();
        return true;
    }
    catch (const VelmirRaisedException& raised)
    {
        LogUiException(raised.GetException(), context);
        return false;
    }
}
} // namespace KorvaUI
