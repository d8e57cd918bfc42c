#include "model/LeastSquaresModels.h"

double LineModel(double t, double* par) { return par[0] * t + par[1]; }

double PowerLawModel(double t, double* par) { return PowerLawFromPower(PowerLawPower(par[1], PowerLawLog(t)), par); }

double Sigmoid(double x, double m, double s)
{
    if (std::abs(s) < 1e-9) {
        const double step = x >= m ? 1.0 : 0.0;
        return s < 0 ? 1.0 - step : step;
    }
    // Far from the centre the step is flat; e^t is not taken where it would overflow.
    const double t = (m - x) / s;
    if (t > 60)
        return 0.0;
    if (t < -60)
        return 1.0;
    return 1.0 / (1.0 + std::exp(t));
}

double CapnogramModel(double x, double* par)
{
    return CapnogramFromSteps(par, Sigmoid(x, par[3], par[4]), Sigmoid(x, par[5], par[6]));
}
