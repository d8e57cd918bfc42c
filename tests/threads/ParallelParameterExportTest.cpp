#include "app/ParametersTextFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "model/ProcessData.h"
#include "model/StudyData.h"
#include "model/TBreath.h"
#include "tests/fixtures/FileContents.h"
#include "tests/fixtures/LoadedLungStudy.h"

namespace fs = std::filesystem;

namespace {

// Breaths that differ from one another: rates, volumes, pauses, dead spaces, CO2 slopes, an
// expiratory valve and inspiratory holds, so that every analysis gives each row values of its own.
std::vector<LoadedLungStudy::Stretch> VariedBreathing()
{
    std::vector<LoadedLungStudy::Stretch> stretches;
    const double rates[] = {15, 21, 12, 18};
    const double volumes[] = {500, 420, 620, 550};
    const double deadSpaces[] = {150, 120, 190, 160};
    for (int i = 0; i < 12; ++i) {
        SyntheticLungParams p;
        p.rate = rates[i % 4];
        p.tidalVolume = volumes[(i + 1) % 4];
        p.deadSpace = deadSpaces[(i + 2) % 4];
        p.co2Slope = 4.0 + 2.0 * i;
        p.alveolarCo2 = 34.0 + i;
        p.pauseSeconds = 0.1 * (i % 4);
        p.resistance = 8.0 + i;
        p.intrinsicPeep = i % 3 == 2 ? 3.0 : 0.0;
        if (i % 4 == 1)
            p.manoeuvres.push_back({LungManoeuvre::Kind::InspiratoryHold, 2, 1.0});
        stretches.push_back({p, 70.0});
    }
    return stretches;
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    for (size_t from = 0, at; (at = text.find("\r\n", from)) != std::string::npos; from = at + 2)
        lines.push_back(text.substr(from, at - from));
    return lines;
}

std::vector<std::string> Fields(const std::string& line)
{
    std::vector<std::string> fields;
    std::stringstream in(line);
    for (std::string field; std::getline(in, field, '\t');)
        fields.push_back(field);
    return fields;
}

// What the program's analyses hold after an export: the values of the last row.
std::vector<double> AnalysisState(LoadedLungStudy& s)
{
    const ProcessData& p = s.rig.processData;
    return {p.GetPesSwing(),           p.GetPEEPiDyn(),          p.GetCLdyn(),          double(p.GetPLee()),
            p.GetPtpSystem(),          p.GetWobInsp(),           s.capnography.GetVTeAvg(), s.capnography.GetSIII(),
            s.engines.stressIndex.PawFit().b};
}

} // namespace

// The export recomputes the breaths on several workers, each with analyses of its own: the file is
// byte for byte the one the export thread writes alone, every breath in turn with the program's
// analyses, whatever the settings of those analyses and whichever breaths are marked; and the
// program's analyses end with the last row's values as they do then.
TEST(ParallelParameterExport, RowsAreThoseOfTheExportThreadAlone)
{
    LoadedLungStudy study(VariedBreathing(), true);
    ASSERT_GE(study.Breaths(), 180);
    const fs::path folder = fs::temp_directory_path() / ("parallelexport-" + std::to_string(::getpid()));
    fs::create_directories(folder);

    struct Case
    {
        const char* name;
        std::function<void(LoadedLungStudy&)> prepare;
    };
    const Case cases[] = {
        {"every breath, the analyses as they start", [](LoadedLungStudy&) {}},
        {"every breath, other compliance, interval, tolerance, breath count and PaCO2",
         [](LoadedLungStudy& s) {
             s.engines.ptp.SetChestWallCompliance(80);
             s.engines.campbell.Compliance().Set(80);
             for (int i = 0; i < 4; ++i)
                 s.engines.stressIndex.DownTime();
             s.engines.stressIndex.UpTolerance();
             s.capnography.DownBreath();
             s.capnography.UpPaCO2();
         }},
        {"marked breaths, capnography over the marked ones",
         [](LoadedLungStudy& s) {
             int i = 0;
             for (TBreath* b = s.rig.study.GetFirstBreath(); b; b = b->GetNext(), ++i)
                 b->SetMarked(i % 3 != 1 && i % 7 != 0);
             while (s.capnography.GetAverageCount() > 0)
                 s.capnography.DownBreath();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare(study);
        ParametersTextFile file(study.rig.study, study.rig.processData, &study.capnography);
        const auto exportWith = [&](int workers, const std::string& name) {
            file.SetWorkers([&study] { return study.Reanalysis(); }, workers);
            const std::string path = (folder / name).string();
            EXPECT_EQ(file.WriteParametersFile(path, 16.0, 0), ParametersTextFile::Outcome::Written);
            return FileContents(path);
        };
        const std::string alone = exportWith(1, "alone.txt");
        const std::vector<double> stateAlone = AnalysisState(study);
        const std::string parallel = exportWith(4, "parallel.txt");
        const std::vector<double> stateParallel = AnalysisState(study);

        // The comparison means something: many rows, with analysis values of their own, and the
        // stress index computed.
        const std::vector<std::string> rows = Lines(alone);
        ASSERT_GE(rows.size(), 6u + 100u);
        std::set<std::string> analysed;
        int stressIndices = 0;
        for (size_t r = 6; r < rows.size(); ++r) {
            const std::vector<std::string> f = Fields(rows[r]);
            ASSERT_EQ(f.size(), size_t(ParametersTextFile::kFieldCount)) << rows[r];
            // PTP-System, WOBresInsp, EtCO2, VDphys, SIII.
            analysed.insert(f[35] + " " + f[44] + " " + f[58] + " " + f[68] + " " + f[75]);
            stressIndices += f[56] != "-";
        }
        EXPECT_GT(analysed.size(), 12u);
        EXPECT_GT(stressIndices, int(rows.size() - 6) / 2);

        const std::vector<std::string> parallelRows = Lines(parallel);
        ASSERT_EQ(parallelRows.size(), rows.size());
        for (size_t r = 0; r < rows.size(); ++r)
            ASSERT_EQ(parallelRows[r], rows[r]) << "line " << r + 1;
        EXPECT_EQ(parallel, alone);
        for (size_t i = 0; i < stateAlone.size(); ++i)
            EXPECT_TRUE(stateParallel[i] == stateAlone[i] || (std::isnan(stateParallel[i]) && std::isnan(stateAlone[i])))
                << "analysis value " << i << ": " << stateParallel[i] << " against " << stateAlone[i];
    }
    fs::remove_all(folder);
}
