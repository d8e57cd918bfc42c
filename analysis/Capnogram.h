#pragma once
// The pieces of the volumetric capnogram analysis: the double-sigmoid fit of an averaged expiration
// (one point per ml), the model's slope and curvature, and the slope of the averaged points.

constexpr int kCapnogramParameters = 7;
// The fit uses at most this many points (ml).
constexpr int kMostCapnogramFitPoints = 5000;
// Step of the model's slope and curvature, ml.
constexpr double kCapnogramStep = 10.0;
// Width of the raw slope, points (ml).
constexpr int kRawSlopeWindow = 50;
// A fit counts when the model explains at least this part of the points' variance.
constexpr double kLeastExplainedVariance = 0.9;

// Fits CapnogramModel to the points (i, y[i]), i = 0 .. min(n, 5000) - 1, from the fixed start
// (p0 0, p1 25, p2 0.5, p3 150, p4 30, p5 400, p6 200) and leaves the result in p. True when the
// parameters are finite and the model follows the points (kLeastExplainedVariance). When that fit
// does not, it is tried again with the centres and widths (p3 .. p6) scaled by the points' count
// over 500 ml, and the one that follows the points better is kept. With fewer points than
// parameters every parameter is not computed (NaN) and the result is false.
bool FitCapnogram(const float* y, int n, double* p, int parameterCount);

// Central differences of the model at x with step h.
double CapnogramSlope(const double* p, double x, double h);
double CapnogramCurvature(const double* p, double x, double h);

// The volume 0 .. count - 1 of the model's most negative curvature (step 10 ml), where phase III
// begins to bend away from the steep rise; the first one on ties, 0 when count <= 0.
int FindCapnogramPhases(const double* p, int count);

// (a[i + w/2] - a[i - w/2]) / w, 0 where the window leaves 0 .. n - 1.
double RawSlope(const float* a, int n, int i, int w);
// The index of the steepest raw slope (window 50) over 0 .. n - 1; the first one on ties, 0 when
// n <= 0.
int FindMaxRawSlope(const float* a, int n);
