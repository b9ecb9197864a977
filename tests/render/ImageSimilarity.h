#pragma once
// How alike two pictures look: the structural similarity (SSIM) of their luminance, the mean
// over 8 x 8 windows taken every 4 pixels, with the usual constants for 8-bit values. 1 is the
// same picture; a picture that differs only where the eye hardly tells (a changed facet, a
// slightly coarser far slope) stays close to 1, while a shifted edge or a lost texture
// drops it fast, which a per-pixel bound cannot tell apart.

#include "engine/base/Image.h"

#include <algorithm>
#include <vector>

// SSIM over the rows from top to bottom (exclusive, top row 0) and columns left to right.
inline double StructuralSimilarity(const TImage& a, const TImage& b, int top, int bottom, int left = 0,
                                   int right = -1) {
    if (right < 0) right = a.Width;
    auto luma = [](const TImage& image, int x, int y) {
        const uint8_t* p = image.Pixel(x, y);
        return 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
    };
    constexpr int Window = 8, Step = 4;
    constexpr double C1 = (0.01 * 255) * (0.01 * 255), C2 = (0.03 * 255) * (0.03 * 255);
    double sum = 0;
    int windows = 0;
    for (int y = std::max(top, 0); y + Window <= std::min(bottom, a.Height); y += Step)
        for (int x = std::max(left, 0); x + Window <= std::min(right, a.Width); x += Step) {
            double ma = 0, mb = 0, va = 0, vb = 0, cov = 0;
            for (int j = y; j < y + Window; ++j)
                for (int i = x; i < x + Window; ++i) {
                    const double la = luma(a, i, j), lb = luma(b, i, j);
                    ma += la, mb += lb, va += la * la, vb += lb * lb, cov += la * lb;
                }
            const double n = Window * Window;
            ma /= n, mb /= n;
            va = va / n - ma * ma, vb = vb / n - mb * mb, cov = cov / n - ma * mb;
            sum += (2 * ma * mb + C1) * (2 * cov + C2) / ((ma * ma + mb * mb + C1) * (va + vb + C2));
            ++windows;
        }
    return windows ? sum / windows : 1;
}

inline double StructuralSimilarity(const TImage& a, const TImage& b) {
    return StructuralSimilarity(a, b, 0, a.Height);
}
