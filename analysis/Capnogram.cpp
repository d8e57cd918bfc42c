#include "analysis/Capnogram.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "model/FitTermCache.h"
#include "model/LeastSquaresModels.h"
#include "platform/lmfit.h"

namespace {

constexpr double kStart[kCapnogramParameters] = {0, 25, 0.5, 150, 30, 400, 200};
// The expired volume the fixed start's centres and widths (p3 .. p6) suit, ml.
constexpr double kStartVolume = 500;

double Model(const double* p, double x)
{
    // The model only reads its parameters; lmfit's model signature takes them unqualified.
    return CapnogramModel(x, const_cast<double*>(p));
}

// Part of the variance of the points that the model explains (1 - residual / total); 0 for points
// without variance.
double ExplainedVariance(const std::vector<double>& t, const std::vector<double>& y, const double* p)
{
    double mean = 0;
    for (double v : y)
        mean += v;
    mean /= double(y.size());
    double residual = 0, total = 0;
    for (size_t i = 0; i < y.size(); ++i) {
        const double r = y[i] - Model(p, t[i]);
        residual += r * r;
        total += (y[i] - mean) * (y[i] - mean);
    }
    return total > 0 ? 1 - residual / total : 0;
}

// The points of a fit with its two steps kept: the residues of CapnogramModel, as lmfit's default
// evaluation gives them, with no step computed twice for the same centre and width.
struct CapnogramPoints
{
    const std::vector<double>& x;
    const std::vector<double>& y;
    FitTermCache<2> first, second;

    CapnogramPoints(const std::vector<double>& x_, const std::vector<double>& y_)
        : x(x_), y(y_), first(x_.size()), second(x_.size())
    {
    }
};

void EvaluateCapnogram(double* par, int m, double* fvec, void* data, int* /*info*/)
{
    auto& d = *static_cast<CapnogramPoints*>(data);
    const auto step = [&](double centre, double width) {
        return [&d, m, centre, width](double* values) {
            for (int i = 0; i < m; ++i)
                values[i] = Sigmoid(d.x[size_t(i)], centre, width);
        };
    };
    const double* first = d.first.Values({par[3], par[4]}, step(par[3], par[4]));
    const double* second = d.second.Values({par[5], par[6]}, step(par[5], par[6]));
    for (int i = 0; i < m; ++i)
        fvec[i] = d.y[size_t(i)] - CapnogramFromSteps(par, first[i], second[i]);
}

} // namespace

bool FitCapnogram(const float* y, int n, double* p, int parameterCount)
{
    const int count = std::min(n, kMostCapnogramFitPoints);
    const int parameters = std::min(parameterCount, kCapnogramParameters);
    std::copy(kStart, kStart + parameters, p);
    if (count < parameters || parameters <= 0) {
        std::fill(p, p + parameterCount, std::numeric_limits<double>::quiet_NaN());
        return false;
    }
    std::vector<double> t(static_cast<size_t>(count)), v(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        t[size_t(i)] = i;
        v[size_t(i)] = y[i];
    }
    // lmfit's tolerances are so tight that its call limit ends most fits long after they have
    // settled, so its outcome code tells little: a fit counts when it describes the curve.
    const auto fit = [&](double* q) {
        CapnogramPoints points(t, v);
        lm_control_type control;
        lm_initialize_control(&control);
        lm_minimize(count, parameters, q, EvaluateCapnogram, lm_print_default, &points, &control);
        if (!std::all_of(q, q + parameters, [](double x) { return std::isfinite(x); }))
            return -std::numeric_limits<double>::infinity();
        return ExplainedVariance(t, v, q);
    };
    const double explained = fit(p);
    if (explained >= kLeastExplainedVariance)
        return true;
    // The fixed start sits on an adult breath: a small one lies wholly below its first step, where
    // the model is flat and the minimiser cannot move. The same start scaled to the breath's volume.
    double scaled[kCapnogramParameters];
    std::copy(kStart, kStart + parameters, scaled);
    const double s = double(count) / kStartVolume;
    for (int i : {3, 4, 5, 6})
        if (i < parameters)
            scaled[i] *= s;
    const double explainedScaled = fit(scaled);
    if (!(explainedScaled > explained))
        return false;
    std::copy(scaled, scaled + parameters, p);
    return explainedScaled >= kLeastExplainedVariance;
}

double CapnogramSlope(const double* p, double x, double h)
{
    return (Model(p, x + h / 2) - Model(p, x - h / 2)) / h;
}

double CapnogramCurvature(const double* p, double x, double h)
{
    return (CapnogramSlope(p, x + h / 2, h) - CapnogramSlope(p, x - h / 2, h)) / h;
}

int FindCapnogramPhases(const double* p, int count)
{
    int best = 0;
    double lowest = 0;
    for (int x = 0; x < count; ++x) {
        const double c = CapnogramCurvature(p, x, kCapnogramStep);
        if (x == 0 || c < lowest) {
            lowest = c;
            best = x;
        }
    }
    return best;
}

double RawSlope(const float* a, int n, int i, int w)
{
    const int half = w / 2;
    if (i < half || i + half >= n)
        return 0.0;
    return (double(a[i + half]) - double(a[i - half])) / w;
}

int FindMaxRawSlope(const float* a, int n)
{
    int best = 0;
    double steepest = 0;
    for (int i = 0; i < n; ++i) {
        const double s = RawSlope(a, n, i, kRawSlopeWindow);
        if (i == 0 || s > steepest) {
            steepest = s;
            best = i;
        }
    }
    return best;
}
