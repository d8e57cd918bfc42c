/*
 * Puts the lmfit-style interface on cminpack's lmdif. lm_minimize allocates lmdif's work arrays
 * and passes Residues as its callback, with a Problem record that carries the user's evaluation,
 * printout and data. Residues copies lmdif's parameters into Problem::par before each call, counts
 * evaluations, and passes on a negative info from the evaluation as lmdif's stop request.
 * Afterwards the control record receives the evaluation count, the outcome code and the norm of
 * the last residues.
 */
#include "platform/lmfit.h"

#include <cfloat>
#include <cmath>
#include <cminpack.h>
#include <limits>
#include <vector>

namespace {

// One tolerance serves ftol, xtol, gtol and the difference step.
constexpr double kUserTolerance = 30 * DBL_EPSILON;

struct Problem
{
    lm_evaluate_ftype* evaluate;
    lm_print_ftype* printout;
    void* data;
    std::vector<double> par; // the evaluation takes a mutable array; lmdif hands a const one
    int iteration = 0;
    int nfev = 0;
};

int Residues(void* p, int m, int n, const double* x, double* fvec, int iflag)
{
    auto* problem = static_cast<Problem*>(p);
    // Copied on print calls too, so par always matches the x lmdif is at.
    problem->par.assign(x, x + n);
    // lmdif calls with iflag 0 only to allow printing; fvec then holds the current residues and
    // nothing is evaluated.
    if (iflag == 0) {
        if (problem->printout != nullptr)
            problem->printout(n, problem->par.data(), m, fvec, problem->data, 0, problem->iteration++,
                              problem->nfev);
        return 0;
    }
    ++problem->nfev;
    int info = 0;
    problem->evaluate(problem->par.data(), m, fvec, problem->data, &info);
    // A negative return makes lmdif stop and return that value, which lm_minimize records as info
    // 10.
    return info < 0 ? info : 0;
}

double EuclideanNorm(const std::vector<double>& v)
{
    double sum = 0;
    for (double x : v)
        sum += x * x;
    return std::sqrt(sum);
}

} // namespace

void lm_evaluate_default(double* par, int m_dat, double* fvec, void* data, int* /*info*/)
{
    const auto* d = static_cast<const lm_data_type*>(data);
    // info is never set, so the default evaluation never stops a fit.
    for (int i = 0; i < m_dat; ++i)
        fvec[i] = d->user_y[i] - d->user_func(d->user_t[i], par);
}

void lm_print_default(int, double*, int, double*, void*, int, int, int) {}

void lm_initialize_control(lm_control_type* control)
{
    control->ftol = kUserTolerance;
    control->xtol = kUserTolerance;
    control->gtol = kUserTolerance;
    control->epsilon = kUserTolerance;
    control->stepbound = 100.0;
    control->fnorm = 0.0;
    control->maxcall = 100;
    control->nfev = 0;
    control->info = 0;
}

void lm_minimize(int m_dat, int n_par, double* par, lm_evaluate_ftype* evaluate, lm_print_ftype* printout,
                 void* data, lm_control_type* control)
{
    control->info = 0;
    control->nfev = 0;
    // NaN until a fit runs, so an early return leaves no norm that looks computed.
    control->fnorm = std::numeric_limits<double>::quiet_NaN();
    // With no parameters there is nothing to fit: par is left untouched and info stays 0.
    if (n_par <= 0)
        return;
    if (m_dat < n_par) {
        // The starting values would come back unchanged and look like a result.
        for (int i = 0; i < n_par; ++i)
            par[i] = std::numeric_limits<double>::quiet_NaN();
        return;
    }

    const int m = m_dat;
    const int n = n_par;
    std::vector<double> fvec(m), diag(n), fjac(static_cast<size_t>(m) * n), qtf(n);
    std::vector<double> wa1(n), wa2(n), wa3(n), wa4(m);
    std::vector<int> ipvt(n);
    Problem problem{evaluate, printout, data, {}};
    int nfev = 0;
    // Mode 1 lets lmdif scale the variables itself (diag is its output), stepbound is its factor,
    // and nprint 1 asks for a print call each iteration.
    const int info = lmdif(Residues, &problem, m, n, par, fvec.data(), control->ftol, control->xtol, control->gtol,
                           control->maxcall * (n + 1), control->epsilon, diag.data(), 1, control->stepbound, 1,
                           &nfev, fjac.data(), m, ipvt.data(), qtf.data(), wa1.data(), wa2.data(), wa3.data(),
                           wa4.data());
    control->nfev = nfev;
    // Only a stop passed on by Residues makes lmdif return a negative value; info 0 (improper
    // input) is kept as it is.
    control->info = info < 0 ? 10 : info;
    if (printout != nullptr)
        printout(n, par, m, fvec.data(), data, -1, 0, nfev);
    // fvec holds the residues at the returned par, as lmdif leaves them.
    control->fnorm = EuclideanNorm(fvec);
}
