// The discrete Fourier transform of a power-of-two length, in place. Used to shape the square's
// band-limited edge once per sample rate, and by the tests to read spectra back.
#pragma once

#include <complex>
#include <vector>

// values.size() must be a power of two. The inverse includes the division by the length.
void FourierTransform(std::vector<std::complex<double>>& values, bool inverse = false);
