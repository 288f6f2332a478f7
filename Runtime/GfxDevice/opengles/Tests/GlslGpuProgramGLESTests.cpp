// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>
