#include "analysis/Capnogram.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "model/LeastSquaresModels.h"
#include "platform/lmfit.h"

namespace {

std::vector<float> FromModel(std::vector<double> p, int n)
{
    std::vector<float> y(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        y[static_cast<size_t>(i)] = static_cast<float>(CapnogramModel(i, p.data()));
    return y;
}

} // namespace

// An adult breath is fitted from the fixed start. A 30 ml breath lies wholly below that start's
// first step, where the model is flat: its fit starts again from the same start scaled to it.
TEST(Capnogram, FitRecoversADoubleSigmoidOfAnAdultOrASmallBreath)
{
    const struct
    {
        std::vector<double> truth;
        int n;
        std::vector<double> probes;
    } cases[] = {
        {{0.5, 42, 0.8, 160, 12, 320, 60}, 500, {100.0, 160.0, 250.0, 330.0, 450.0}},
        {{0, 38, 0.9, 8, 1, 18, 6}, 30, {4.0, 8.0, 12.0, 18.0, 26.0}},
    };
    for (const auto& c : cases) {
        const std::vector<float> y = FromModel(c.truth, c.n);
        std::vector<double> p(7, 99.0);
        ASSERT_TRUE(FitCapnogram(y.data(), c.n, p.data(), 7)) << c.n;
        for (double x : c.probes)
            EXPECT_NEAR(CapnogramModel(x, p.data()), CapnogramModel(x, const_cast<double*>(c.truth.data())), 0.05)
                << c.n << " ml at " << x;
    }
}

TEST(Capnogram, FitThatCannotBeMadeOrDoesNotFollowTheCurveFails)
{
    std::vector<double> p(7);
    const std::vector<float> y = FromModel({0, 40, 1, 150, 10, 300, 50}, 500);
    // Fewer points than parameters: nothing is fitted, nothing looks like a result.
    for (int n : {-1, 0, 6}) {
        EXPECT_FALSE(FitCapnogram(y.data(), n, p.data(), 7)) << n;
        for (double v : p)
            EXPECT_TRUE(std::isnan(v)) << n;
    }
    // CO2 with no shape the model can follow.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> noise(0, 40);
    std::vector<float> scattered(500);
    for (float& v : scattered)
        v = noise(random);
    EXPECT_FALSE(FitCapnogram(scattered.data(), 500, p.data(), 7));
}

TEST(Capnogram, PhaseSearchFindsWhereTheRiseBendsIntoThePlateau)
{
    double p[7] = {0, 40, 1, 150, 10, 300, 50};
    const int m = FindCapnogramPhases(p, 500);
    // The curvature of a logistic step is most negative 1.317 widths above its centre.
    EXPECT_NEAR(m, 150 + 1.317 * 10, 2);
    EXPECT_EQ(FindCapnogramPhases(p, 0), 0);
    // The model's own slope at the centre of a single step: height / (4 width).
    EXPECT_NEAR(CapnogramSlope(p, 150, 0.01), 40 / (4 * 10.0), 1e-3);
    EXPECT_NEAR(CapnogramCurvature(p, 150, 0.01), 0, 1e-3);
}

TEST(Capnogram, RawSlopeIsZeroWhereItsWindowLeavesTheCurveAndTheFirstSteepestWins)
{
    std::vector<float> a(100);
    for (int i = 0; i < 100; ++i)
        a[size_t(i)] = i >= 60 ? 10.0f : 0.0f;
    EXPECT_DOUBLE_EQ(RawSlope(a.data(), 100, 24, 50), 0);  // i < w / 2
    EXPECT_DOUBLE_EQ(RawSlope(a.data(), 100, 75, 50), 0);  // i + w / 2 reaches n
    EXPECT_DOUBLE_EQ(RawSlope(a.data(), 100, 40, 50), 10.0 / 50);
    // A vertical front gives a 50-point run of equal slopes: its first point is taken.
    EXPECT_EQ(FindMaxRawSlope(a.data(), 100), 35);
    EXPECT_EQ(FindMaxRawSlope(a.data(), 0), 0);
}

// The fit keeps each step of the model for the centres and widths it was last computed for; its
// result is, to the last bit, that of lmfit's default evaluation of CapnogramModel at every point,
// from the same start, on clean and noisy capnograms that run the minimiser to its call limit.
TEST(Capnogram, FitIsBitForBitThatOfTheDefaultEvaluation)
{
    struct Curve
    {
        std::vector<double> truth;
        int n;
        double noise;
    };
    const Curve curves[] = {
        {{0.5, 42, 0.8, 160, 12, 320, 60}, 500, 0.0},
        {{0.0, 38, 0.6, 120, 25, 250, 90}, 420, 0.8},
        {{1.0, 45, 0.9, 190, 8, 500, 150}, 650, 2.5},
        {{0.0, 30, 0.5, 150, 30, 400, 200}, 60, 0.3},
    };
    for (const Curve& c : curves) {
        SCOPED_TRACE(c.n);
        std::vector<float> y = FromModel(c.truth, c.n);
        std::mt19937 random(11);
        std::normal_distribution<float> noise(0.0f, float(c.noise));
        for (float& v : y)
            v += c.noise > 0 ? noise(random) : 0.0f;
        std::vector<double> p(7);
        FitCapnogram(y.data(), c.n, p.data(), 7);

        std::vector<double> t, v;
        for (int i = 0; i < c.n; ++i) {
            t.push_back(i);
            v.push_back(y[size_t(i)]);
        }
        std::vector<double> q = {0, 25, 0.5, 150, 30, 400, 200};
        lm_data_type data{t.data(), v.data(), CapnogramModel};
        lm_control_type control;
        lm_initialize_control(&control);
        lm_minimize(c.n, 7, q.data(), lm_evaluate_default, lm_print_default, &data, &control);
        EXPECT_GT(control.nfev, 100);
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(std::bit_cast<uint64_t>(p[size_t(i)]), std::bit_cast<uint64_t>(q[size_t(i)])) << "p" << i;
    }
}
