#include "analysis/LoopsAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>

#include "model/StudySignals.h"
#include "platform/IniFile.h"

namespace {

class LoopsAnalysisTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        path = ::testing::TempDir() + "loops-settings.ini";
        std::ofstream(path) << "[Loop]\r\nloopTitlePV=Pressure\r\nloopColorPes=255\r\nloopXZeroPV=0.25\r\n"
                               "loopYMarkUnitFV=50\r\nloopYMarkUnitPes=20\r\n";
    }
    void TearDown() override { std::remove(path.c_str()); }

    std::string path;
};

TEST_F(LoopsAnalysisTest, SettingsGiveEachLoopItsLooksAndGeometry)
{
    LoopsAnalysis loops{TIniFile(path)};
    EXPECT_EQ(loops.PlotLooks(LoopsAnalysis::kPawVolume).title, "Pressure");
    EXPECT_EQ(loops.PlotLooks(LoopsAnalysis::kFlowVolume).title, " Flow-Volume");
    EXPECT_EQ(loops.PlotLooks(LoopsAnalysis::kPesVolume).colour, 255u);
    EXPECT_EQ(loops.PlotLooks(LoopsAnalysis::kFlowVolume).axisColour, 0x464646u);
    // The Flow-Volume loop's y tick unit is fixed; the others are read.
    EXPECT_EQ(loops.Geometry(LoopsAnalysis::kFlowVolume).YTickUnit(), -10);
    EXPECT_EQ(loops.Geometry(LoopsAnalysis::kPesVolume).YTickUnit(), 20);
    EXPECT_EQ(loops.Geometry(LoopsAnalysis::kPawVolume).Origin(400, 200).x, 100);
    for (auto plot : {LoopsAnalysis::kFlowVolume, LoopsAnalysis::kPawVolume, LoopsAnalysis::kPesVolume})
        EXPECT_EQ(loops.Geometry(plot).GetZoom(), LoopsAnalysis::kStartZoom);
}

// Flow-Volume takes (500 - V, -flow), the pressure loops (P, V): a sample of larger pressure lands
// right of one of smaller pressure, a larger volume above, and on the Flow-Volume loop further left.
TEST_F(LoopsAnalysisTest, EachSampleBecomesOnePointOfEachLoop)
{
    LoopsAnalysis loops{TIniFile(path)};
    for (int i = 0; i < 3; ++i)
        loops.AddSample(100, 0, 80, 40); // volume, flow, Paw, Pes
    for (int i = 0; i < 3; ++i)
        loops.AddSample(300, 50, 160, 80);
    const int w = 500, h = 500;
    const auto current = [&](LoopsAnalysis::Plot plot) {
        return loops.Geometry(plot).TakeLoops(w, h).current;
    };
    for (auto plot : {LoopsAnalysis::kPawVolume, LoopsAnalysis::kPesVolume}) {
        const auto points = current(plot);
        ASSERT_GE(points.size(), 2u);
        const LoopPixel before = points.front(), last = points.back();
        EXPECT_GT(last.x, before.x) << plot;
        EXPECT_LT(last.y, before.y) << plot;
    }
    const auto fv = current(LoopsAnalysis::kFlowVolume);
    ASSERT_GE(fv.size(), 2u);
    EXPECT_LT(fv.back().x, fv.front().x) << "more volume lies further left";
    EXPECT_NE(fv.back().y, fv.front().y) << "flow is the other axis";
}

// The review program reads the loops from the study's buffers: the same samples must give the same
// points on every loop as the acquisition program's feed (drawn from the other end).
TEST_F(LoopsAnalysisTest, StudySamplesGiveTheLoopsOfTheLiveFeed)
{
    LoopsAnalysis live{TIniFile(path)}, review{TIniFile(path)};
    StudySignals signals(nullptr, 64);
    const int n = 40;
    for (int i = 1; i <= n; ++i) {
        const int volume = 10 * i, flow = 300 - 17 * i, paw = 40 + 3 * i, pes = 20 - 2 * i;
        live.AddSample(volume, flow, paw, pes);
        signals.GetVolumeBuffer()->Add(volume);
        signals.GetFlowBuffer()->Add(flow);
        signals.GetPawBuffer()->Add(paw);
        signals.GetPesBuffer()->Add(pes);
    }
    review.UseStudySignals(signals);
    review.SetLoopBounds(0, 0, n);
    const int w = 600, h = 400;
    for (auto plot : {LoopsAnalysis::kFlowVolume, LoopsAnalysis::kPawVolume, LoopsAnalysis::kPesVolume}) {
        const auto fed = live.Geometry(plot).TakeLoops(w, h).current;
        auto read = review.Geometry(plot).TakeLoops(w, h).current;
        ASSERT_GE(fed.size(), size_t(n - 2)) << plot;
        std::reverse(read.begin(), read.end());
        EXPECT_EQ(read, fed) << plot;
    }
}

// Every key of the section, each set away from its default, lands in its own plot's setting and in
// no other: the plots are read with the wrong suffix or a swapped key would show here.
TEST(LoopsAnalysisKeys, EveryKeyReachesItsPlot)
{
    using L = LoopsAnalysis;
    struct Key
    {
        const char* line; // as written in the file
        std::function<double(L&)> read;
        double expected;
    };
    // Ticks are read at zoom 1; the origin on a 1000 x 1000 picture.
    const auto xZero = [](L::Plot p) { return [p](L& l) { return double(l.Geometry(p).Origin(1000, 1000).x); }; };
    const auto yZero = [](L::Plot p) { return [p](L& l) { return double(l.Geometry(p).Origin(1000, 1000).y); }; };
    const auto xPix = [](L::Plot p) { return [p](L& l) { return double(l.Geometry(p).TickSpacing().xStep); }; };
    const auto yPix = [](L::Plot p) { return [p](L& l) { return double(l.Geometry(p).TickSpacing().yStep); }; };
    const auto xUnit = [](L::Plot p) { return [p](L& l) { return double(l.Geometry(p).XTickUnit()); }; };
    const auto yUnit = [](L::Plot p) { return [p](L& l) { return double(l.Geometry(p).YTickUnit()); }; };
    const auto colour = [](L::Plot p) { return [p](L& l) { return double(l.PlotLooks(p).colour); }; };
    const auto font = [](L::Plot p) { return [p](L& l) { return double(l.PlotLooks(p).titleFontSize); }; };
    const auto axis = [](L::Plot p) { return [p](L& l) { return double(l.PlotLooks(p).axisColour); }; };
    const Key keys[] = {
        {"loopColorFV=0x000011", colour(L::kFlowVolume), 0x11},
        {"loopXZeroFV=0.31", xZero(L::kFlowVolume), 310},
        {"loopYZeroFV=0.41", yZero(L::kFlowVolume), 410},
        {"loopXMarkPixFV=31", xPix(L::kFlowVolume), 31},
        {"loopYMarkPixFV=32", yPix(L::kFlowVolume), 32},
        {"loopXMarkUnitFV=33", xUnit(L::kFlowVolume), 33},
        {"loopYMarkUnitFV=34", yUnit(L::kFlowVolume), -10}, // not a key: the unit is fixed
        {"loopColorPV=0x000022", colour(L::kPawVolume), 0x22},
        {"loopXZeroPV=0.32", xZero(L::kPawVolume), 320},
        {"loopYZeroPV=0.42", yZero(L::kPawVolume), 420},
        {"loopXMarkPixPV=41", xPix(L::kPawVolume), 41},
        {"loopYMarkPixPV=42", yPix(L::kPawVolume), 42},
        {"loopXMarkUnitPV=43", xUnit(L::kPawVolume), 43},
        {"loopYMarkUnitPV=44", yUnit(L::kPawVolume), 44},
        {"loopColorPes=0x000033", colour(L::kPesVolume), 0x33},
        {"loopXZeroPes=0.33", xZero(L::kPesVolume), 330},
        {"loopYZeroPes=0.43", yZero(L::kPesVolume), 430},
        {"loopXMarkPixPes=51", xPix(L::kPesVolume), 51},
        {"loopYMarkPixPes=52", yPix(L::kPesVolume), 52},
        {"loopXMarkUnitPes=53", xUnit(L::kPesVolume), 53},
        {"loopYMarkUnitPes=54", yUnit(L::kPesVolume), 54},
        {"loopFontSize=19", font(L::kFlowVolume), 19},
        {"loopColorAxis=0x000044", axis(L::kFlowVolume), 0x44},
    };
    const std::string path = ::testing::TempDir() + "loops-keys.ini";
    {
        std::ofstream file(path);
        file << "[Loop]\r\n";
        for (const Key& k : keys)
            file << k.line << "\r\n";
        file << "loopTitleFV=F\r\nloopTitlePV=P\r\nloopTitlePes=E\r\n";
    }
    LoopsAnalysis loops{TIniFile(path)};
    std::remove(path.c_str());
    for (auto plot : {L::kFlowVolume, L::kPawVolume, L::kPesVolume})
        loops.Geometry(plot).SetZoom(1);
    for (const Key& k : keys)
        EXPECT_EQ(k.read(loops), k.expected) << k.line;
    // Read once for each plot.
    for (auto plot : {L::kPawVolume, L::kPesVolume}) {
        EXPECT_EQ(font(plot)(loops), 19) << plot;
        EXPECT_EQ(axis(plot)(loops), 0x44) << plot;
    }
    EXPECT_EQ(loops.PlotLooks(L::kFlowVolume).title, "F");
    EXPECT_EQ(loops.PlotLooks(L::kPawVolume).title, "P");
    EXPECT_EQ(loops.PlotLooks(L::kPesVolume).title, "E");
    // The tick pixels and units set the scale: 41 pixels per 43 cmH2O at 8 counts per cmH2O.
    const LoopPixel o = loops.Geometry(L::kPawVolume).Origin(1000, 1000);
    EXPECT_EQ(loops.Geometry(L::kPawVolume).ToPixel(43 * 8, 0, 1000, 1000).x, o.x + 41);
    EXPECT_EQ(loops.Geometry(L::kPawVolume).ToPixel(0, 44, 1000, 1000).y, o.y - 42);
}

} // namespace
