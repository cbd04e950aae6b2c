// The discrete Fourier transform of a power-of-two length, in place, and a window to take it through.
// Used to shape the square's band-limited edge once per sample rate, and by the tests to read
// spectra back.
#pragma once

#include <complex>
#include <vector>

// values.size() must be a power of two. The inverse includes the division by the length.
void FourierTransform(std::vector<std::complex<double>>& values, bool inverse = false);

// The Kaiser window at position (-1 to 1 across it, 1 at the middle): beta trades the width of a
// peak for the depth of its side lobes.
double KaiserWindow(double position, double beta);
