// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// main() of the test executables: the runtime start-up steps a test world needs, then GoogleTest.
#include <gtest/gtest.h>

#include "Runtime/Threads/Thread.h"

int main(int argc, char** argv)
{
    SetMainThreadID();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
