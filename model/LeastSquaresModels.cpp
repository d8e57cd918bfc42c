#include "model/LeastSquaresModels.h"

double LineModel(double t, double* par) { return par[0] * t + par[1]; }
