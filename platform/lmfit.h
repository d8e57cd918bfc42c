#pragma once
// Levenberg-Marquardt least-squares fitting with the interface of lmfit 2.x, computed by MINPACK's
// lmdif (cminpack).

struct lm_control_type
{
    double ftol;      // relative error desired in the sum of squares
    double xtol;      // relative error between the last two approximations
    double gtol;      // orthogonality desired between the residues and the Jacobian's columns
    double epsilon;   // step used to compute the Jacobian by differences
    double stepbound; // initial bound to the steps of the outer loop
    double fnorm;     // on return: norm of the residue vector
    int maxcall;      // at most maxcall * (n + 1) evaluations
    int nfev;         // on return: evaluations done
    int info;         // on return: outcome, MINPACK's info code (10: stopped by the evaluation)
};

// The data record of the default evaluation: residue i is user_y[i] - user_func(user_t[i], par).
struct lm_data_type
{
    double* user_t;
    double* user_y;
    double (*user_func)(double user_t_point, double* par);
};

// A negative *info set by the evaluation stops the fit.
typedef void(lm_evaluate_ftype)(double* par, int m_dat, double* fvec, void* data, int* info);
typedef void(lm_print_ftype)(int n_par, double* par, int m_dat, double* fvec, void* data, int iflag, int iter,
                             int nfev);

void lm_evaluate_default(double* par, int m_dat, double* fvec, void* data, int* info);
// Prints nothing: the programs have no console.
void lm_print_default(int n_par, double* par, int m_dat, double* fvec, void* data, int iflag, int iter, int nfev);

void lm_initialize_control(lm_control_type* control);

// Fits the n_par parameters in par to the m_dat data points. With fewer points than parameters the
// problem is underdetermined: every parameter is set to NaN (not computed) and info is 0.
void lm_minimize(int m_dat, int n_par, double* par, lm_evaluate_ftype* evaluate, lm_print_ftype* printout,
                 void* data, lm_control_type* control);
