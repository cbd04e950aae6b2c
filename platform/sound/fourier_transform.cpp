/*
 * Reorders the values by bit-reversed index, then merges them in place with butterflies of
 * doubling length. The Kaiser window stands apart from the transform and comes from a power
 * series.
 */
#include "platform/sound/fourier_transform.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <utility>

void FourierTransform(std::vector<std::complex<double>>& values, bool inverse) {
    const std::size_t count = values.size();
    // j counts with the carry running from the top bit down: for count 8 it goes 4, 2, 6, 1, 5, 3,
    // 7. Swapping only when i < j keeps a pair from being swapped back.
    for (std::size_t i = 1, j = 0; i < count; ++i) {
        std::size_t bit = count >> 1;
        for (; (j & bit) != 0; bit >>= 1) j ^= bit;
        j |= bit;
        if (i < j) std::swap(values[i], values[j]);
    }
    // Each twiddle from its own sine and cosine: a recurrence would lose digits over long lengths.
    std::vector<std::complex<double>> twiddles(count / 2);
    const double sign = inverse ? 1.0 : -1.0;
    for (std::size_t k = 0; k < count / 2; ++k) {
        twiddles[k] = std::polar(1.0, sign * 2.0 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(count));
    }
    for (std::size_t length = 2; length <= count; length <<= 1) {
        // Shorter blocks share the one table by skipping entries: at count 8, length 4 uses
        // twiddles 0 and 2.
        const std::size_t stride = count / length;
        for (std::size_t start = 0; start < count; start += length) {
            for (std::size_t k = 0; k < length / 2; ++k) {
                const std::complex<double> odd = values[start + k + length / 2] * twiddles[k * stride];
                values[start + k + length / 2] = values[start + k] - odd;
                values[start + k] += odd;
            }
        }
    }
    if (inverse) {
        for (auto& value : values) value /= static_cast<double>(count);
    }
}

double KaiserWindow(double position, double beta) {
    const auto besselI0 = [](double x) {
        double sum = 1, term = 1;
        for (int k = 1; term > 1e-17 * sum; ++k) {
            term *= (x / (2 * k)) * (x / (2 * k));
            sum += term;
        }
        return sum;
    };
    // The max keeps the root real when rounding puts position just past 1.
    return besselI0(beta * std::sqrt(std::max(0.0, 1 - position * position))) / besselI0(beta);
}
