/*
 * Tests the least-squares fitting routine through its C interface. The routine's control defaults
 * are checked exactly. It must recover a quadratic from noiseless samples, and it must give up
 * when there are fewer points than parameters. An evaluation callback can stop a fit by setting
 * info, and the default printout must stay silent.
 */
#include "platform/lmfit.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

// The model that lm_evaluate_default reaches through lm_data_type: p holds the three coefficients,
// highest power first.
double Quadratic(double t, double* p) { return p[0] * t * t + p[1] * t + p[2]; }

} // namespace

TEST(Lmfit, DefaultsAreThoseOfLmfit2)
{
    lm_control_type control;
    lm_initialize_control(&control);
    // Exact comparisons, so any change to a tolerance, the step bound or the call limit shows up
    // here.
    EXPECT_EQ(control.ftol, 30 * DBL_EPSILON);
    EXPECT_EQ(control.xtol, 30 * DBL_EPSILON);
    EXPECT_EQ(control.gtol, 30 * DBL_EPSILON);
    EXPECT_EQ(control.epsilon, 30 * DBL_EPSILON);
    EXPECT_EQ(control.stepbound, 100.0);
    EXPECT_EQ(control.maxcall, 100);
}

TEST(Lmfit, FitsANonLinearModel)
{
    double t[20], y[20];
    for (int i = 0; i < 20; ++i) {
        t[i] = i * 0.5;
        // Noiseless samples at t = 0, 0.5, …, 9.5, so the fit must hit the coefficients almost
        // exactly; for example t = 2 gives 1.2 − 4 + 7 = 4.2.
        y[i] = 0.3 * t[i] * t[i] - 2.0 * t[i] + 7.0;
    }
    lm_data_type data{t, y, Quadratic};
    double par[3] = {1.0, 1.0, 1.0};
    lm_control_type control;
    lm_initialize_control(&control);
    lm_minimize(20, 3, par, lm_evaluate_default, lm_print_default, &data, &control);
    EXPECT_NEAR(par[0], 0.3, 1e-9);
    EXPECT_NEAR(par[1], -2.0, 1e-9);
    EXPECT_NEAR(par[2], 7.0, 1e-9);
    // info 1 to 4 are accepted as converged outcomes, and fnorm, the remaining residual norm, must
    // be near zero for exact data.
    EXPECT_GE(control.info, 1);
    EXPECT_LE(control.info, 4);
    EXPECT_LT(control.fnorm, 1e-9);
    EXPECT_GT(control.nfev, 0);
    // The bound allows four evaluations per unit of maxcall, 400 with the defaults.
    EXPECT_LE(control.nfev, control.maxcall * 4);
}

TEST(Lmfit, TooFewPointsGiveNotComputed)
{
    double t[2] = {0.0, 1.0}, y[2] = {1.0, 2.0};
    lm_data_type data{t, y, Quadratic};
    double par[3] = {1.0, 1.0, 1.0};
    lm_control_type control;
    lm_initialize_control(&control);
    // Two points for three parameters: nothing is fitted, every parameter comes back NaN and info
    // is 0.
    lm_minimize(2, 3, par, lm_evaluate_default, lm_print_default, &data, &control);
    for (double p : par)
        EXPECT_TRUE(std::isnan(p));
    EXPECT_EQ(control.info, 0);
}

TEST(Lmfit, AnEvaluationCanStopTheFit)
{
    // Setting *info negative inside an evaluation asks the routine to stop, which it reports as
    // info 10; data is never read, so nullptr is passed.
    const auto stop = [](double*, int m, double* fvec, void*, int* info) {
        for (int i = 0; i < m; ++i)
            fvec[i] = 1.0;
        *info = -1;
    };
    double par[2] = {0.0, 0.0};
    lm_control_type control;
    lm_initialize_control(&control);
    lm_minimize(4, 2, par, stop, lm_print_default, nullptr, &control);
    EXPECT_EQ(control.info, 10);
}

TEST(Lmfit, DefaultPrintoutPrintsNothing)
{
    double t[3] = {0, 1, 2}, y[3] = {1, 2, 3}, fvec[3] = {0, 0, 0};
    double par[3] = {0, 1, 1};
    lm_data_type data{t, y, Quadratic};
    // Both streams are captured, so output on either one fails the test.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    lm_print_default(3, par, 3, fvec, &data, 0, 1, 1);
    lm_print_default(3, par, 3, fvec, &data, -1, 0, 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}
