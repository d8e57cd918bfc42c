#pragma once
// Model functions for lm_minimize (platform/lmfit.h): value at t for the parameters par.

// Straight line: par[0] * t + par[1].
double LineModel(double t, double* par);
