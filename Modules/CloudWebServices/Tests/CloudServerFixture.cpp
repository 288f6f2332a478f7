// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Modules/CloudWebServices/Tests/CloudServerFixture.h"

#include "Classes/Korva/WWWConnection.h"
#include "Modules/KorvaWebRequest/Public/TransportiPhone.h"
#include "Platform/iOS/Network/NetworkConnection.h"

namespace CloudTestSupport
{
// Puts loopback-only networking and the shell's web connection on top of the base web request
// fixture; teardown removes the shell functions before the base fixture goes.
void CloudServerFixture::SetUp()
{
    WebRequestFixture::SetUp();
    SetNetworkLoopbackOnly(true);
    InstallWWWConnection();
}

void CloudServerFixture::TearDown()
{
    SetWebShellFunctions(nullptr);
    WebRequestFixture::TearDown();
}
} // namespace CloudTestSupport
