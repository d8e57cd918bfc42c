/*
 * Checks the curve models given to the lmfit minimiser. The line, power-law, sigmoid and capnogram
 * models are evaluated at chosen points, and the line model is also fitted end to end through
 * FitLine, which runs the initialise-then-minimise sequence.
 */
#include "model/LeastSquaresModels.h"

#include "platform/lmfit.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace {

// The fit steps every caller follows.
std::vector<double> FitLine(std::vector<double> t, std::vector<double> y)
{
    // The data holds raw pointers into the local copies t and y, so they must stay alive and
    // unresized until lm_minimize returns.
    lm_data_type data{t.data(), y.data(), LineModel};
    // The start guess, slope 0.9 and intercept 1.0, is overwritten in place with the fitted
    // values.
    std::vector<double> par = {0.9, 1.0};
    lm_control_type control;
    lm_initialize_control(&control);
    // The point count is the data size and the parameter count is 2, matching par.
    lm_minimize(static_cast<int>(t.size()), 2, par.data(), lm_evaluate_default, lm_print_default, &data, &control);
    return par;
}

} // namespace

TEST(LeastSquaresModels, LineModelIsSlopeTimesTPlusIntercept)
{
    double par[2] = {0.9, 1.0};
    EXPECT_DOUBLE_EQ(LineModel(2.0, par), 2.8);
}

TEST(LeastSquaresModels, RecoversALineFromTheStandardStart)
{
    std::vector<double> t, y;
    for (int i = 0; i < 50; ++i) {
        // t runs from -10.0 to 24.3 in steps of 0.7, and every y lies exactly on 0.5 t + 3, so the
        // fit can reach 1e-9.
        t.push_back(-10.0 + i * 0.7);
        y.push_back(0.5 * t.back() + 3.0);
    }
    const auto par = FitLine(t, y);
    EXPECT_NEAR(par[0], 0.5, 1e-9);
    EXPECT_NEAR(par[1], 3.0, 1e-9);
}

TEST(LeastSquaresModels, ALineThroughOnePointIsNotComputed)
{
    const auto par = FitLine({1.0}, {2.0});
    EXPECT_TRUE(std::isnan(par[0]));
    EXPECT_TRUE(std::isnan(par[1]));
}

TEST(LeastSquaresModels, PowerLawModelIsScaledPowerPlusOffset)
{
    struct Case
    {
        double t, a, b, c, expected;
    };
    // In the last case t to the power b would be exp(1e6 times about 13.8), far beyond a double,
    // so 1 times exp(700) plus 0 is expected.
    const Case cases[] = {
        {4.0, 2.0, 0.5, 1.0, 5.0},   // 2 * sqrt(4) + 1
        {0.0, 2.0, 1.0, 3.0, 3.0},   // a t of 0 is taken as almost 0, not as a log of 0
        {-1.0, 2.0, 2.0, 3.0, 3.0},  // nor a negative one
        {1e-6, 1.0, -1e6, 0.0, std::exp(700.0)}, // the exponent is clamped, not infinite
    };
    for (const Case& k : cases) {
        double par[3] = {k.a, k.b, k.c};
        EXPECT_NEAR(PowerLawModel(k.t, par), k.expected, 1e-9 * std::abs(k.expected)) << k.t << " " << k.b;
    }
}

TEST(LeastSquaresModels, SigmoidIsASmoothStepAndASharpOneBelowItsSmallestWidth)
{
    struct Case
    {
        double x, m, s, expected;
    };
    const Case cases[] = {
        {150, 150, 30, 0.5},
        {180, 150, 30, 1 / (1 + std::exp(-1.0))},
        {120, 150, 30, 1 / (1 + std::exp(1.0))},
        {0, 150, 1, 0.0},     // far below: flat, no overflowing e^t
        {1e6, 150, 1, 1.0},   // far above
        {150, 150, 0, 1.0},   // a step from the centre on
        {149, 150, 0, 0.0},
        {149, 150, -1e-10, 1.0}, // a negative width reverses it
        {150, 150, -1e-10, 0.0},
    };
    for (const Case& k : cases)
        EXPECT_DOUBLE_EQ(Sigmoid(k.x, k.m, k.s), k.expected) << k.x << " " << k.m << " " << k.s;
}

TEST(LeastSquaresModels, CapnogramModelRisesFromBaselineToPlateauInTwoWeightedSteps)
{
    // With widths of 0 both steps are sharp, as the Sigmoid cases show. At 50 only the baseline 2
    // shows, at 200 the first step adds 0.25 of the 40 rise to give 12, and at 400 the value is
    // the plateau 42.
    double par[7] = {2, 42, 0.25, 100, 0, 300, 0};
    EXPECT_DOUBLE_EQ(CapnogramModel(50, par), 2);
    EXPECT_DOUBLE_EQ(CapnogramModel(200, par), 2 + 40 * 0.25);
    EXPECT_DOUBLE_EQ(CapnogramModel(400, par), 42);
}
