// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// A plain 3-row by 4-column float matrix, element eRC in row R and column C, stored row by row. Serialized as
// "Matrix3x4f" with the twelve floats "e00" .. "e23" in that order.
#pragma once

struct Matrix3x4f
{
    float e[3][4] = {};

    float Get(int row, int column) const { return e[row][column]; }

    static const char* GetTypeString() { return "Matrix3x4f"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        static const char* const kNames[3][4] = {
            {"e00", "e01", "e02", "e03"}, {"e10", "e11", "e12", "e13"}, {"e20", "e21", "e22", "e23"}};
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 4; ++column)
                transfer.Transfer(e[row][column], kNames[row][column]);
    }
};
static_assert(sizeof(Matrix3x4f) == 48);
