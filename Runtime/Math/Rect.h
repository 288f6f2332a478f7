// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Axis-aligned rectangle given by its corner and size.
#pragma once

// Keeps a corner and a size, deriving the far edges on demand, so changing x or y moves the
// rectangle without resizing it.
template <typename T> struct RectT
{
    T x, y, width, height;

    // Default initialisation leaves the four fields indeterminate.
    RectT() = default;
    constexpr RectT(T inX, T inY, T inWidth, T inHeight) : x(inX), y(inY), width(inWidth), height(inHeight) {}

    constexpr T GetXMax() const { return x + width; }
    constexpr T GetYMax() const { return y + height; }
    constexpr bool operator==(const RectT& r) const { return x == r.x && y == r.y && width == r.width && height == r.height; }
};

using Rectf = RectT<float>;
static_assert(sizeof(Rectf) == 16);
