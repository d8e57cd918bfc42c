// Plain headers before Qt's: the lung fixture has a member named "slots", a Qt macro.
#include "tools/sim/MonitorSimulator.h"
#include "tests/fixtures/ReviewRig.h"
#include "tests/fixtures/StudyRecorder.h"
#include "tools/sim/SyntheticLung.h"

#include "analysis/CapnographyAnalysis.h"
#include "analysis/LoopsAnalysis.h"
#include "app/ParametersTextFile.h"
#include "app/SignalTextFile.h"
#include "model/ParameterCatalogue.h"
#include "model/ProcessData.h"
#include "model/StudyData.h"
#include "model/StudySignals.h"
#include "model/TBreath.h"
#include "review/BreathParameterList.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTimer>
#include <chrono>
#include <thread>
#include <csignal>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/qt/TFormLoops.h"
#include "analysis/qt/TFormParameters.h"
#include "app/AnalysisWindows.h"
#include "app/StatusPanels.h"
#include "app/SDIAppForm.h"
#include "app/TLinePlot.h"
#include "gui/TStripImage.h"
#include "gui/ColorRef.h"
#include "review/qt/ReviewBehaviour.h"
#include "tests/app/QtTestApplication.h"
#include "tests/app/StripMouse.h"

namespace {

constexpr const char* kComment = "Recruitment manoeuvre one";

// A study recorded from the device simulator's byte stream, with a comment a third of the way in,
// in a folder whose name has blanks.
class ReviewStudyTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        QtTestApplication();
        folder = new std::string(::testing::TempDir() + "vant review " + std::to_string(::getpid()));
        std::filesystem::create_directories(*folder);
        study = new std::string(*folder + "/simulated study.vant");
        ASSERT_TRUE(RecordSimulatedStudy(*study, 60, kComment, 20));
    }
    static void TearDownTestSuite()
    {
        std::filesystem::remove_all(*folder);
        delete study;
        delete folder;
    }
    void TearDown() override
    {
        if (w)
            w->Shutdown();
    }

    // A review window with the given command line, its timer left to the test.
    void Start(QStringList arguments = {QStringLiteral("vantorecap")})
    {
        w = std::make_unique<TSDIAppForm>(ProgramKind::Review, arguments);
        w->DrawTimer()->stop();
        w->resize(1000, 700);
        w->show();
        QCoreApplication::processEvents();
    }
    // A window with the study opened through Open File and loaded.
    void OpenStudy()
    {
        Start();
        w->Review()->askStudyFile = [] { return QString::fromStdString(*study); };
        w->ToolButton26Click();
        ASSERT_TRUE(ProcessEventsUntil([&] { return w->Review()->IsStudyLoaded(); }));
        w->DrawTimerTimer();
    }
    QScrollBar* ScrollBar() const { return w->findChild<QScrollBar*>("ReviewSrcollBar"); }
    QStringList ListLines() const
    {
        QStringList lines;
        const auto* list = w->findChild<QListWidget*>("ReviewParameters");
        for (int i = 0; i < list->count(); ++i)
            lines << list->item(i)->text();
        return lines;
    }
    void Key(Qt::Key key)
    {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(ScrollBar(), &press);
    }
    // The column of the middle of a breath's expiration on the strips.
    int ExpirationColumn(const TBreath* b) const
    {
        return w->Plot(kFlow)->WindowSampleToPixel((b->GetEndOfInspiration() + b->GetNext()->GetStart()) / 2);
    }
    // The breath's row of the parameters text file, by column name.
    std::map<std::string, std::string> FileRow(TBreath& b) const
    {
        const std::string path = *folder + "/row.txt";
        ParametersTextFile& file = *w->Core().ParametersFile();
        file.SetPressureScale(w->Core().PressureScale());
        EXPECT_TRUE(file.CreateParametersFile(path));
        EXPECT_TRUE(file.WriteParametersRow(b, false));
        EXPECT_TRUE(file.CloseParametersFile());
        std::ifstream in(path, std::ios::binary);
        const std::string row((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::string header = ParametersTextFile::HeaderText();
        header = header.substr(header.rfind("\r\n", header.size() - 3) + 2);
        std::map<std::string, std::string> fields;
        std::istringstream names(header), values(row);
        std::string name, value;
        while (std::getline(names, name, '\t') && std::getline(values, value, '\t'))
            fields[name] = value;
        return fields;
    }

    static std::string* folder;
    static std::string* study;
    std::unique_ptr<TSDIAppForm> w;
};
std::string* ReviewStudyTest::folder = nullptr;
std::string* ReviewStudyTest::study = nullptr;

// Equal as shown: "-" only with "-", numbers within half a unit of the last digit of each text.
::testing::AssertionResult SameValue(const std::string& shown, const std::string& written)
{
    if (shown == "-" || written == "-")
        return shown == written ? ::testing::AssertionSuccess()
                                : ::testing::AssertionFailure() << shown << " vs " << written;
    const auto unit = [](std::string t) {
        const size_t dot = t.find_first_of(".,");
        return dot == std::string::npos ? 1.0 : std::pow(10.0, -double(t.size() - dot - 1));
    };
    const auto number = [](std::string t) {
        for (char& c : t)
            c = c == ',' ? '.' : c;
        return std::strtod(t.c_str(), nullptr);
    };
    const double a = number(shown), b = number(written);
    if (std::fabs(a - b) <= (unit(shown) + unit(written)) / 2 + 5e-4 * std::fabs(a) + 1e-9)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << shown << " vs " << written;
}

// Each line of the breath list against the column of the parameters text file that holds the
// same value; EtCO2 is left out, as the file's EtCO2 is the capnography average's.
void ExpectListMatchesFile(const QStringList& lines, std::map<std::string, std::string> row, const TBreath& b)
{
    ASSERT_GE(lines.size(), 37);
    EXPECT_EQ(lines[0].toStdString(), " NUM: " + std::to_string(b.GetNumber()));
    EXPECT_TRUE(lines[1].startsWith("Time: +")) << lines[1].toStdString();
    const std::pair<const char*, const char*> columns[] = {
        {" RR: ", "RR"},           {" RSBI: ", "RSBI"},           {" Pplat: ", "Pplat"},
        {" VT: ", "VT"},           {" Ti: ", "Ti"},               {" Te: ", "Te"},
        {" MV: ", "MV"},           {" NIP: ", "NIP"},             {" PEEP: ", "PEEP"},
        {" PEF: ", "PEF"},         {" PIF: ", "PIF"},             {" PIP: ", "PIP"},
        {" VTi: ", "VTi"},         {" VTe: ", "VTe"},             {" Ti/Ttot: ", "Ti/Tt"},
        {" Cdyn: ", "Cdyn"},       {" MAP: ", "MAP"},             {" RAW: ", "RAW"},
        {" Cstat: ", "Cstat"},     {" DirvingPaw: ", "DrivingPaw"}, {" DrivingPL: ", "DrivingPL"},
        {" PEP: ", "PEP"},         {" PiMax: ", "PIMAX"},         {" PeMax: ", "PEMAX"},
        {" P0.1: ", "P01"},        {" SpO2: ", "SpO2"},           {" PLei: ", "PLei"},
        {" PLee: ", "PLee"},       {" PeSw: ", "PesSwing"},       {" PEEPi: ", "PEEPidyn"},
        {" CDYNLUNG: ", "CLdyn"},
    };
    for (const auto& [label, column] : columns) {
        const auto line = std::find_if(lines.begin(), lines.end(), [&](const QString& l) { return l.startsWith(label); });
        ASSERT_NE(line, lines.end()) << label;
        ASSERT_TRUE(row.count(column)) << column;
        EXPECT_TRUE(SameValue(line->mid(int(strlen(label))).toStdString(), row[column])) << label;
    }
    EXPECT_EQ(lines[8].toStdString(), " I:E: " + row["I:E"]);
    const int comments = int(lines.indexOf(" COMMENTS: "));
    ASSERT_EQ(comments, 35);
    EXPECT_EQ(lines.mid(36).join(QString()).toStdString(), row["Comments"]);
}

TEST_F(ReviewStudyTest, OpensFromTheCommandLineAndFromOpenFile)
{
    for (const bool commandLine : {true, false}) {
        SCOPED_TRACE(commandLine ? "command line" : "Open File");
        if (commandLine) {
            Start({QStringLiteral("vantorecap"), QString::fromStdString("\"" + *study + "\"")});
            for (int i = 0; i < 42; ++i)
                w->DrawTimerTimer();
            ASSERT_TRUE(ProcessEventsUntil([&] { return w->Review()->IsStudyLoaded(); }));
            w->DrawTimerTimer();
        } else {
            OpenStudy();
        }
        EXPECT_EQ(w->Review()->StudyPath().toStdString(), *study);
        EXPECT_FALSE(w->Review()->IsTextStudy());
        EXPECT_EQ(w->windowTitle().toStdString(), "Vantorecap - " + *study);
        EXPECT_FALSE(w->findChild<QListWidget*>("ReviewParameters")->isHidden());
        // The list's design width, or, where the face here needs more, room for the longest line
        // of the loaded study: its last breath's time line.
        const QListWidget* list = w->findChild<QListWidget*>("ReviewParameters");
        EXPECT_GE(list->width(), 165);
        ASSERT_NE(w->Study()->GetLastBreath(), nullptr);
        const QString timeLine = QString::fromStdString(BreathParameterList::TimeLine(w->Study()->GetLastBreath()->GetStart()));
        EXPECT_LE(QFontMetricsF(list->font()).horizontalAdvance(timeLine),
                  list->viewport()->width() - list->verticalScrollBar()->sizeHint().width());
        EXPECT_EQ(w->Plot(kFlow)->GetSampleCount(), unsigned(60 * 256 / 64 * 64));
        EXPECT_EQ(ScrollBar()->maximum(), int((60 * 256 - w->Plot(kFlow)->GetVisibleSampleCount()) / 256));
        ASSERT_NE(w->Study()->GetFirstBreath(), nullptr);
        // The replay refreshed the parameters window from the newest complete breath.
        const std::string rr = ParameterCatalogue::ParameterValueText(*w->Study(), 5);
        EXPECT_NE(rr, "-");
        EXPECT_EQ(w->AnalysisWindows().Parameters()->findChild<QLabel*>("Label2")->text().toStdString(), rr);
        w->Shutdown();
        w.reset();
    }
}

// While the loader thread replays, the GUI thread sees the load's texts at every draw tick, and a
// click selects nothing: the loader owns the processing until the end of the load is handed over.
TEST_F(ReviewStudyTest, UntilTheLoadHasEndedTheStatusBarShowsItAndClicksSelectNothing)
{
    Start();
    w->Review()->askStudyFile = [] { return QString::fromStdString(*study); };
    w->ToolButton26Click();
    // No events are processed here, so the end of the load cannot arrive yet.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!(w->Study()->GetFirstBreath() && w->Study()->GetFirstBreath()->GetNext() &&
             w->Study()->GetFirstBreath()->GetNext()->GetNext()) &&
           std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    TBreath* second = w->Study()->GetFirstBreath()->GetNext();
    ASSERT_NE(second->GetNext(), nullptr);
    w->DrawTimerTimer();
    EXPECT_TRUE(w->StatusText(kMonitorPortPanel).startsWith("Loading: ")) << w->StatusText(kMonitorPortPanel).toStdString();
    EXPECT_TRUE(w->StatusText(kLinkPanel).startsWith("Time: +")) << w->StatusText(kLinkPanel).toStdString();
    ClickStrip(w->StripImage(4), w->StripImage(4)->width() / 2);
    EXPECT_EQ(w->Review()->SelectedBreath(), nullptr);
    EXPECT_FALSE(second->IsSelected());

    ASSERT_TRUE(ProcessEventsUntil([&] { return w->Review()->IsStudyLoaded(); }));
    w->DrawTimerTimer();
    EXPECT_EQ(w->StatusText(kMonitorPortPanel), QString());
}

// A load ends with the status bar at the study's whole time, whatever the last draw tick during
// the load showed: 60 s for the study file, 4 samples less for its signal text file.
TEST_F(ReviewStudyTest, AfterTheLoadTheStatusBarShowsTheStudysTime)
{
    const std::string text = *folder + "/simulated study.txt";
    {
        ReviewRig rig;
        rig.Load(*study);
        SignalTextFile signals;
        ASSERT_EQ(signals.WriteSignalFile(text, rig.study, 16.0), SignalTextFile::Outcome::Written);
    }
    const std::pair<std::string, const char*> cases[] = {{*study, "Time: +00:01:00  (60s)"},
                                                         {text, "Time: +00:00:59  (59s)"}};
    for (const auto& [path, time] : cases) {
        SCOPED_TRACE(path);
        Start();
        w->Review()->askStudyFile = [&path] { return QString::fromStdString(path); };
        w->ToolButton26Click();
        w->DrawTimerTimer();
        ASSERT_TRUE(ProcessEventsUntil([&] { return w->Review()->IsStudyLoaded(); }));
        w->DrawTimerTimer();
        EXPECT_EQ(w->StatusText(kLinkPanel).toStdString(), time);
        w->Shutdown();
        w.reset();
    }
}

// A command-line study whose turn comes after Open File has opened one goes to its own instance.
TEST_F(ReviewStudyTest, ACommandLineStudyAfterOpenFileGetsItsOwnInstance)
{
    const QString harmless = QStandardPaths::findExecutable(QStringLiteral("true"));
    ASSERT_FALSE(harmless.isEmpty());
    Start({QStringLiteral("vantorecap"), QStringLiteral("/elsewhere/first.vant")});
    w->Review()->SetProgramPath(harmless);
    w->Review()->askStudyFile = [] { return QString::fromStdString(*study); };
    w->ToolButton26Click();
    ASSERT_TRUE(ProcessEventsUntil([&] { return w->Review()->IsStudyLoaded(); }));
    EXPECT_EQ(w->Review()->LastLaunchedProcess(), 0);
    for (int i = 0; i < 45; ++i)
        w->DrawTimerTimer();
    EXPECT_GT(w->Review()->LastLaunchedProcess(), 0);
    EXPECT_EQ(w->Review()->StudyPath().toStdString(), *study);
    EXPECT_EQ(w->windowTitle().toStdString(), "Vantorecap - " + *study);
}

TEST_F(ReviewStudyTest, ShownBreathValuesAreThoseOfTheParametersFile)
{
    OpenStudy();
    TBreath* commented = w->Study()->GetFirstBreath();
    while (commented && commented->GetComment().empty())
        commented = commented->GetNext();
    ASSERT_NE(commented, nullptr);
    ASSERT_NE(commented->GetNext(), nullptr);
    ScrollBar()->setValue(int(commented->GetStart() / 256) - 2);

    // By click: on the CO2 strip, which selects on the Flow strip. The capnography window, which
    // the replay leaves alone, takes the shown breath.
    EXPECT_FALSE(w->Core().Capnography().Shown().hasBreath);
    ClickStrip(w->StripImage(10), ExpirationColumn(commented));
    ASSERT_EQ(w->Review()->SelectedBreath(), commented);
    EXPECT_TRUE(w->Core().Capnography().Shown().hasBreath);
    EXPECT_FALSE(w->Core().Capnography().Shown().breathVolume.empty());
    ExpectListMatchesFile(ListLines(), FileRow(*commented), *commented);
    EXPECT_GT(ListLines().size(), 37); // the comment takes two lines of 15 characters at most

    // By the keys: Down the next breath, Up back.
    Key(Qt::Key_Down);
    TBreath* next = commented->GetNext();
    ASSERT_EQ(w->Review()->SelectedBreath(), next);
    EXPECT_TRUE(next->IsSelected());
    EXPECT_FALSE(commented->IsSelected());
    ExpectListMatchesFile(ListLines(), FileRow(*next), *next);
    Key(Qt::Key_Up);
    Key(Qt::Key_Up);
    TBreath* before = commented->GetPrevious();
    ASSERT_EQ(w->Review()->SelectedBreath(), before);
    ExpectListMatchesFile(ListLines(), FileRow(*before), *before);

    // Stepping to the first breath of the study moves the window to it.
    ScrollBar()->setValue(ScrollBar()->maximum());
    TBreath* first = w->Study()->GetFirstBreath();
    w->Review()->SelectedBreath()->SetSelected(false);
    while (w->Review()->SelectedBreath() != first)
        w->Review()->ShowPreviousBreath();
    EXPECT_TRUE(first->IsSelected());
    EXPECT_LE(w->Plot(kFlow)->GetWindowStart(), first->GetStart());
    w->Review()->ShowPreviousBreath();
    EXPECT_EQ(w->Review()->SelectedBreath(), first);
}

TEST_F(ReviewStudyTest, MarkingSurvivesScrolling)
{
    OpenStudy();
    TBreath* b = w->Study()->GetFirstBreath()->GetNext();
    ASSERT_NE(b->GetNext(), nullptr);
    ClickStrip(w->StripImage(4), ExpirationColumn(b), Qt::ControlModifier);
    ClickStrip(w->StripImage(4), ExpirationColumn(b->GetNext()));  // selects another one
    ASSERT_TRUE(b->IsMarked());
    const int x = ExpirationColumn(b);
    const int bottom = w->StripImage(4)->Image().height() - 2;
    for (const int position : {10, ScrollBar()->maximum(), 0}) {
        ScrollBar()->setValue(position);
        w->DrawTimerTimer();
    }
    EXPECT_TRUE(b->IsMarked());
    EXPECT_FALSE(b->GetNext()->IsMarked());
    EXPECT_EQ(w->StripImage(4)->Image().pixelColor(x, bottom), FromColorRef(0x200000));
}

TEST_F(ReviewStudyTest, LoopsShowTheShownBreathFromTheStudy)
{
    OpenStudy();
    w->ToolButton42Click();
    TFormLoops& loops = *w->LoopsWindow();
    loops.resize(470, 535);
    QCoreApplication::processEvents();
    const auto picture = [&](const char* name) { return loops.findChild<QLabel*>(name)->pixmap().toImage(); };
    const auto count = [](const QImage& img, QColor colour) {
        int n = 0;
        for (int y = 21; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                n += img.pixelColor(x, y) == colour;
        return n;
    };
    const QColor flowVolume = FromColorRef(0x80FF00);
    w->RedrawAll();
    EXPECT_EQ(count(picture("Image6"), flowVolume), 0);  // no breath shown yet

    TBreath* b = w->Study()->GetFirstBreath()->GetNext()->GetNext();
    ClickStrip(w->StripImage(4), ExpirationColumn(b));
    ASSERT_EQ(w->Review()->SelectedBreath(), b);
    w->RedrawAll();
    const QImage fv = picture("Image6"), pv = picture("Image7");
    EXPECT_GT(count(fv, flowVolume), 100);
    // The breath before it is the dimmed one (here the same curve, drawn over by the shown breath).
    const uint32_t previous = b->GetPrevious()->GetStart(), shown = b->GetStart(), next = b->GetNext()->GetStart();
    const LoopPlotGeometry::Loops drawn = w->Core().Loops().Geometry(LoopsAnalysis::kFlowVolume).TakeLoops(fv.width(), fv.height());
    EXPECT_EQ(drawn.previous.size(), shown - previous);
    EXPECT_EQ(drawn.current.size(), next - shown);

    // The shown breath's samples, as the acquisition's loops take them: Flow-Volume at
    // (500 - volume, -flow), Paw-Volume at (Paw, volume). Each point once: the pauses repeat one.
    StudySignals& signals = *w->Study()->GetLiveSignals();
    LoopsAnalysis& engine = w->Core().Loops();
    std::map<std::pair<int, int>, bool> onFv, onPv;
    for (uint32_t i = shown + 1; i <= next; i += 8) {
        const int v = signals.GetVolumeBuffer()->GetAt(i);
        const LoopPixel f = engine.Geometry(LoopsAnalysis::kFlowVolume)
                                .ToPixel(500 - v, -signals.GetFlowBuffer()->GetAt(i), fv.width(), fv.height());
        const LoopPixel p = engine.Geometry(LoopsAnalysis::kPawVolume)
                                .ToPixel(signals.GetPawBuffer()->GetAt(i), v, pv.width(), pv.height());
        onFv[{f.x, f.y}] = fv.valid(f.x, f.y) && fv.pixelColor(f.x, f.y) == flowVolume;
        onPv[{p.x, p.y}] = pv.valid(p.x, p.y) && pv.pixelColor(p.x, p.y) == FromColorRef(0xC0C080);
    }
    const auto hits = [](const std::map<std::pair<int, int>, bool>& points) {
        return int(std::count_if(points.begin(), points.end(), [](const auto& p) { return p.second; }));
    };
    ASSERT_GT(onFv.size(), 20u);
    ASSERT_GT(onPv.size(), 20u);
    EXPECT_GE(hits(onFv), int(onFv.size()) * 9 / 10);
    EXPECT_GE(hits(onPv), int(onPv.size()) * 9 / 10);
}

// The program's process: its executable and its arguments as the kernel has them.
std::vector<std::string> CommandLineOf(qint64 pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
    std::vector<std::string> words;
    std::string word;
    while (std::getline(in, word, '\0'))
        words.push_back(word);
    return words;
}

TEST_F(ReviewStudyTest, AFurtherStudyOpensInAnotherProgram)
{
    const char* program = std::getenv("VANTORECAP_PROGRAM");
    if (!program || !*program)
        GTEST_SKIP() << "VANTORECAP_PROGRAM names no built review program";
    OpenStudy();
    const std::string second = *folder + "/second \"study\".vant";
    std::filesystem::copy_file(*study, second, std::filesystem::copy_options::overwrite_existing);
    const std::string titleFile = *folder + "/title.txt";
    setenv("VANTORECAP_TITLE_FILE", titleFile.c_str(), 1);
    w->Review()->SetProgramPath(QString::fromLocal8Bit(program));
    w->Review()->askStudyFile = [&] { return QString::fromStdString(second); };
    w->ToolButton26Click();
    unsetenv("VANTORECAP_TITLE_FILE");

    // This window keeps its study.
    EXPECT_EQ(w->Review()->StudyPath().toStdString(), *study);
    EXPECT_EQ(w->windowTitle().toStdString(), "Vantorecap - " + *study);
    const qint64 pid = w->Review()->LastLaunchedProcess();
    ASSERT_GT(pid, 0);
    // The program itself, no shell in between, the path whole as its one argument.
    EXPECT_EQ(std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe"),
              std::filesystem::canonical(program));
    EXPECT_EQ(CommandLineOf(pid), (std::vector<std::string>{program, second}));
    // Its window shows the second study.
    std::string title;
    ProcessEventsUntil([&] {
        std::ifstream in(titleFile);
        std::getline(in, title);
        return !title.empty();
    });
    EXPECT_EQ(title, "Vantorecap - " + second);
    ::kill(pid_t(pid), SIGTERM);
}

}  // namespace
