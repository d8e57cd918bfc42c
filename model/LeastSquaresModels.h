#pragma once
// Model functions for lm_minimize (platform/lmfit.h): value at t for the parameters par.

// Straight line: par[0] * t + par[1].
double LineModel(double t, double* par);

// Power law: par[0] * t^par[1] + par[2], computed as exp(par[1] * ln t) with a t that is not positive taken
// as 1e-12 and the exponent clamped to [-745, 700], so no parameter the minimiser tries overflows.
double PowerLawModel(double t, double* par);
