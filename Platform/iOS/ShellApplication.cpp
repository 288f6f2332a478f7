// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Platform/iOS/ShellApplication.h"

#include <cstdlib>

namespace
{
// Keeps the state in one static object, on which Quit calls the installed handler or else exits
// the process, and Reset assigns a newly constructed object, which also drops the handler.
ShellApplication s_Application;
} // namespace

ShellApplication& ShellApplication::Get()
{
    return s_Application;
}

void ShellApplication::RefreshEnabledOrientations(uint32_t orientationMask)
{
    m_EnabledOrientations = orientationMask;
    ++m_OrientationRefreshCount;
}

void ShellApplication::Quit()
{
    if (m_QuitHandler != nullptr)
    {
        m_QuitHandler();
        return;
    }
    std::exit(0);
}

void ShellApplication::Reset()
{
    *this = ShellApplication();
}
