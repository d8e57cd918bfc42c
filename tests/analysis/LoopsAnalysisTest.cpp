#include "analysis/LoopsAnalysis.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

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

} // namespace
