#include "model/LeastSquaresModels.h"

#include <algorithm>
#include <cmath>

double LineModel(double t, double* par) { return par[0] * t + par[1]; }

double PowerLawModel(double t, double* par)
{
    const double l = std::clamp(par[1] * std::log(t > 0 ? t : 1e-12), -745.0, 700.0);
    return std::exp(l) * par[0] + par[2];
}
