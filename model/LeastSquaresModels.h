#pragma once
// Model functions for lm_minimize (platform/lmfit.h): value at t for the parameters par.
#include <algorithm>
#include <cmath>

// Straight line: par[0] * t + par[1].
double LineModel(double t, double* par);

// Power law: par[0] * t^par[1] + par[2], computed as exp(par[1] * ln t) with a t that is not positive taken
// as 1e-12 and the exponent clamped to [-745, 700], so no parameter the minimiser tries overflows.
double PowerLawModel(double t, double* par);
// Its pieces, for a fit that keeps ln t and t^b between evaluations: PowerLawModel(t, par) is
// PowerLawFromPower(PowerLawPower(par[1], PowerLawLog(t)), par), to the last bit.
inline double PowerLawLog(double t) { return std::log(t > 0 ? t : 1e-12); }
inline double PowerLawPower(double b, double logT) { return std::exp(std::clamp(b * logT, -745.0, 700.0)); }
inline double PowerLawFromPower(double power, const double* par) { return power * par[0] + par[2]; }

// Smooth step of width s centred on m, rising with x: 1 / (1 + e^((m - x) / s)). A width below 1e-9
// is a sharp step (1 from m on), falling instead for a negative width.
double Sigmoid(double x, double m, double s);

// Volumetric capnogram, CO2 against expired volume: baseline par[0], plateau par[1], and two steps
// between them, the first of weight par[2] at par[3] with width par[4], the second at par[5] with
// width par[6] (volumes in ml).
double CapnogramModel(double x, double* par);
// Its last step, for a fit that keeps the steps between evaluations: CapnogramModel(x, par) is
// CapnogramFromSteps(par, Sigmoid(x, par[3], par[4]), Sigmoid(x, par[5], par[6])), to the last bit.
inline double CapnogramFromSteps(const double* par, double first, double second)
{
    const double steps = par[2] * first + (1 - par[2]) * second;
    return par[0] + (par[1] - par[0]) * steps;
}
