#pragma once
// Model functions for lm_minimize (platform/lmfit.h): value at t for the parameters par.

// Straight line: par[0] * t + par[1].
double LineModel(double t, double* par);

// Power law: par[0] * t^par[1] + par[2], computed as exp(par[1] * ln t) with a t that is not positive taken
// as 1e-12 and the exponent clamped to [-745, 700], so no parameter the minimiser tries overflows.
double PowerLawModel(double t, double* par);

// Smooth step of width s centred on m, rising with x: 1 / (1 + e^((m - x) / s)). A width below 1e-9
// is a sharp step (1 from m on), falling instead for a negative width.
double Sigmoid(double x, double m, double s);

// Volumetric capnogram, CO2 against expired volume: baseline par[0], plateau par[1], and two steps
// between them, the first of weight par[2] at par[3] with width par[4], the second at par[5] with
// width par[6] (volumes in ml).
double CapnogramModel(double x, double* par);
