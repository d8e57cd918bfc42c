// Plain headers before Qt's: the lung fixture has a member named "slots", a Qt macro.
#include "tools/sim/SyntheticLung.h"
#include "tools/sim/TestFrameBuilder.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sys/stat.h>

#include "analysis/CampbellAnalysis.h"
#include "analysis/PtpAnalysis.h"
#include "analysis/qt/TFormCampbell.h"
#include "analysis/qt/TFormPtp.h"
#include "analysis/CapnographyAnalysis.h"
#include "analysis/TrendsAnalysis.h"
#include "analysis/qt/TFormParameters.h"
#include "app/AnalysisWindows.h"
#include "app/Screenshots.h"
#include "app/TFormSaveStudy.h"
#include "gui/ColorRef.h"
#include "app/SDIAppForm.h"
#include "app/StatusPanels.h"
#include "app/TAboutBox.h"
#include "app/TUpdateRequest.h"
#include "gui/AnalysisWindow.h"
#include "app/TLinePlot.h"
#include "gui/TStripImage.h"
#include "model/StudyData.h"
#include "model/StudySignals.h"
#include "tests/app/LoopbackHttpsServer.h"
#include "tests/app/ProductPage.h"
#include "tests/app/QtTestApplication.h"
#include "tests/app/StripMouse.h"
#include "tests/fixtures/FileContents.h"
#include "tests/fixtures/LoopbackTlsIdentities.h"

namespace {

// The channel a strip shows.
TDataBuffer* ChannelOf(StudySignals& signals, StripIndex strip)
{
    switch (strip) {
    case kFlow: return signals.GetFlowBuffer();
    case kVolume: return signals.GetVolumeBuffer();
    case kPaw: return signals.GetPawBuffer();
    case kPes: return signals.GetPesBuffer();
    case kPtransp: return signals.GetPtranspBuffer();
    case kPga: return signals.GetPgaBuffer();
    case kPdi: return signals.GetPdiBuffer();
    default: return signals.GetCO2Buffer();
    }
}

class MainWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QtTestApplication();
        std::remove(MainSettings::SettingsFileName(false).c_str());
    }

    void WriteSettings(const std::string& text)
    {
        MainSettings::PrepareSettingsFile(false);
        std::ofstream(MainSettings::SettingsFileName(false)) << text;
    }

    std::unique_ptr<TSDIAppForm> Open()
    {
        auto w = std::make_unique<TSDIAppForm>(ProgramKind::Acquisition, QStringList{QStringLiteral("vantoria"), QStringLiteral("study.vant")});
        w->DrawTimer()->stop();  // the tests tick by hand
        return w;
    }

    // The window on screen, laid out at the given size.
    std::unique_ptr<TSDIAppForm> OpenShown(int width, int height)
    {
        auto w = Open();
        w->resize(width, height);
        w->show();
        QCoreApplication::processEvents();
        return w;
    }

    static QString Text(TSDIAppForm& w, const char* label) { return w.findChild<QLabel*>(label)->text(); }
};

TEST_F(MainWindowTest, StartsWithTheAcquisitionWindow)
{
    auto w = Open();
    EXPECT_EQ(w->windowTitle(), "Vantoria");
    EXPECT_EQ(w->DrawTimer()->interval(), 10);
    for (const char* waiting : {"ToolButton8", "ToolButton10", "ToolButton1"})
        EXPECT_FALSE(w->ToolButton(waiting)->isEnabled()) << waiting;
    for (const char* shown : {"ToolButton8", "ToolButton10", "ToolButton1", "ToolButton3", "ToolButton24", "ToolButton29",
                              "ToolButton27", "ToolButton25"})
        EXPECT_TRUE(w->ToolButton(shown)->isVisible()) << shown;
    for (const char* hidden : {"ToolButton26", "ToolButton34"})
        EXPECT_FALSE(w->ToolButton(hidden)->isVisible()) << hidden;
    EXPECT_EQ(w->ToolButton("ToolButton25")->toolTip(), "Screenshoot");
    EXPECT_TRUE(w->findChild<QScrollBar*>("ReviewSrcollBar")->isHidden());
    EXPECT_EQ(w->Strips().GetVisibleStripCount(), 8);
    for (int n : {0, 1, 2, 11})
        EXPECT_FALSE(w->StripMenuItem(n)->isChecked()) << n;
    for (int n = 3; n <= 10; ++n)
        EXPECT_TRUE(w->StripMenuItem(n)->isChecked()) << n;
    EXPECT_EQ(w->StatusText(2), "32p/s");
    EXPECT_EQ(Text(*w, "Label1"), "RR");
    EXPECT_EQ(Text(*w, "Label3"), "VT");
    EXPECT_EQ(Text(*w, "Label5"), "PIP");
    EXPECT_EQ(Text(*w, "Label7"), "RSBI");
    EXPECT_EQ(w->Plot(kCO2)->GetSignalScale(), 100.0);
    EXPECT_EQ(w->Plot(kPaw)->GetGainIndex(), 21);
    EXPECT_EQ(w->Plot(kPga)->GetGainIndex(), 16);
    EXPECT_EQ(w->Plot(kFlow)->GetSamplesPerPixel(), 8);
    EXPECT_EQ(w->Strips().GetTimeAxisStrip(), kCO2);
    EXPECT_EQ(w->CommandLineArgument(), "study.vant");
    EXPECT_NE(w->Study(), nullptr);
    EXPECT_NE(w->Processor(), nullptr);
    EXPECT_EQ(w->ReplayEncoder(), nullptr);
    EXPECT_TRUE(w->Requests().IsFullRedrawRequested());
    EXPECT_TRUE(w->Requests().IsAxesRedrawRequested());
}

TEST_F(MainWindowTest, MissingSettingsFileGivesTheDefaultsAndHiddenRowsAreWritten)
{
    auto w = Open();
    const MainSettings& s = w->StartupSettings();
    EXPECT_EQ(s.co2Unit, 0);
    EXPECT_EQ(s.autoStart, 0);
    EXPECT_EQ(s.titles[kPaw], "Pairway");
    EXPECT_EQ(s.colours[kFlow], 0x00FF00u);
    EXPECT_EQ(s.markSize, 5);
    EXPECT_EQ(s.fontSizeCursor, 16);
    EXPECT_EQ(s.colorAxis, 0x666666u);
    EXPECT_EQ((std::array<int, 4>{w->PanelParameterId(0), w->PanelParameterId(1), w->PanelParameterId(2),
                                  w->PanelParameterId(3)}),
              (std::array<int, 4>{5, 8, 17, 6}));
    EXPECT_FALSE(w->Strips().IsHmsTimeFormat());
    EXPECT_TRUE(w->Strips().ViewOptions().deltas && w->Strips().ViewOptions().units && w->Strips().ViewOptions().baydurQuotient);
    TIniFile& ini = w->Settings();
    for (int n : {0, 1, 2, 11}) {
        EXPECT_TRUE(ini.ValueExists("View", "Signal" + std::to_string(n)));
        EXPECT_FALSE(ini.ReadBool("View", "Signal" + std::to_string(n), true));
    }
}

TEST_F(MainWindowTest, HandEditedValuesAreUsedOrFallBack)
{
    WriteSettings("[Config]\r\nCO2unit=7\r\nautoStart=1\r\n"
                  "[Plot]\r\nplotColorF=255\r\nplotTitleV=Vol\r\n"
                  "[Parameters]\r\nparameter0idx=500\r\nparameter1idx=-9\r\nparameter2idx=7\r\nparameter3idx=122\r\n"
                  "[View]\r\nSignal4=0\r\ndeltas=0\r\nhmsTimeFormat=1\r\n");
    auto w = Open();
    EXPECT_EQ(w->GetCo2Unit(), 7);
    EXPECT_EQ(w->Plot(kCO2)->GetSignalScale(), 100.0);
    EXPECT_EQ(w->GetAutoStart(), 1);
    EXPECT_EQ(w->PanelParameterId(0), 5);
    EXPECT_EQ(w->PanelParameterId(1), 8);
    EXPECT_EQ(w->PanelParameterId(2), 7);
    EXPECT_EQ(w->PanelParameterId(3), 122);
    EXPECT_EQ(w->findChild<QLabel*>("Label5")->styleSheet(), "color: #ff00ff;");
    EXPECT_EQ(w->Plot(kVolume)->Title(), "Vol");
    EXPECT_FALSE(w->StripMenuItem(4)->isChecked());
    EXPECT_FALSE(w->Plot(kFlow)->IsVisible());
    EXPECT_EQ(w->Strips().GetVisibleStripCount(), 7);
    EXPECT_FALSE(w->Settings().ReadBool("View", "Signal4", true));
    EXPECT_FALSE(w->Strips().ViewOptions().deltas);
    EXPECT_TRUE(w->Strips().IsHmsTimeFormat());

    // The flow curve is red now.
    w->Flow1Click();
    TDataBuffer* flow = w->Study()->GetLiveSignals()->GetFlowBuffer();
    for (int i = 0; i < 400; ++i)
        flow->Add(50);
    w->resize(1000, 700);
    w->show();
    QCoreApplication::processEvents();
    w->AdvancePlots();
    w->DrawTimerTimer();
    const QImage& picture = w->StripImage(4)->Image();
    const int row = w->Plot(kFlow)->SampleToPixelY(50);
    EXPECT_EQ(picture.pixelColor(w->Plot(kFlow)->GetLeftMargin() + 20, row), FromColorRef(0x0000FF));
}

TEST_F(MainWindowTest, ChangedOptionsAreWrittenBack)
{
    {
        auto w = Open();
        w->Deltas1Click();
        w->SignalUnits1Click();
        w->PesPae1Click();
        w->HMSFormatClick();
        w->Pga1Click();
        w->ToolButton6Click();
        EXPECT_EQ(w->StatusText(2), "16p/s");
    }
    TIniFile ini(MainSettings::SettingsFileName(false));
    EXPECT_FALSE(ini.ReadBool("View", "deltas", true));
    EXPECT_FALSE(ini.ReadBool("View", "units", true));
    EXPECT_FALSE(ini.ReadBool("View", "baydurQuotient", true));
    EXPECT_TRUE(ini.ReadBool("View", "hmsTimeFormat", false));
    EXPECT_FALSE(ini.ReadBool("View", "Signal8", true));
    auto again = Open();
    EXPECT_FALSE(again->Strips().ViewOptions().deltas);
    EXPECT_FALSE(again->Strips().ViewOptions().units);
    EXPECT_FALSE(again->Strips().ViewOptions().baydurQuotient);
    EXPECT_TRUE(again->Strips().IsHmsTimeFormat());
    EXPECT_FALSE(again->Plot(kPga)->IsVisible());
    EXPECT_EQ(again->Strips().GetTimeScaleIndex(), 3);  // the time scale is not kept
}

// A settings file made read-only is read and left as it is, though its folder can be written; what
// is changed during the run holds for that run only.
TEST_F(MainWindowTest, ReadOnlySettingsFileIsReadAndLeftAsItIs)
{
    const std::string file = MainSettings::SettingsFileName(false);
    const std::string before = "[View]\r\nSignal4=0\r\n";
    WriteSettings(before);
    ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
    struct stat st{};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    const ino_t inode = st.st_ino;
    {
        auto w = Open();
        EXPECT_FALSE(w->Plot(kFlow)->IsVisible());
        w->Deltas1Click();
        w->Pga1Click();
        EXPECT_FALSE(w->Strips().ViewOptions().deltas);
        EXPECT_FALSE(w->Plot(kPga)->IsVisible());
    }
    EXPECT_EQ(FileContents(file), before);
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_ino, inode);
    EXPECT_EQ(st.st_mode & 07777, 0444u);
    auto again = Open();
    EXPECT_FALSE(again->Plot(kFlow)->IsVisible());
    EXPECT_TRUE(again->Strips().ViewOptions().deltas);
    EXPECT_TRUE(again->Plot(kPga)->IsVisible());
}

// The check the window makes at start, against a product page over HTTPS from a server whose
// certificate this process trusts as the system's authorities: the status bar tells of a newer
// version whatever the page's length and wherever its tag, and not of the running one.
TEST_F(MainWindowTest, UpdateCheckAtStartTellsOfANewerVersionInTheStatusBar)
{
    LoopbackHttpsServer server(LoopbackTls::kTrustedCertificate, LoopbackTls::kTrustedKey);
    ASSERT_TRUE(server.Start());
    const QSslConfiguration systemTls = QSslConfiguration::defaultConfiguration();
    QSslConfiguration trusting = systemTls;
    trusting.setCaCertificates({QSslCertificate(QByteArray(LoopbackTls::kTrustedCertificate))});
    QSslConfiguration::setDefaultConfiguration(trusting);
    setenv(TAboutBox::kSiteVariable, server.BaseUrl().toUtf8().constData(), 1);

    const ProgramVersion running = ProgramVersion::Running();
    const auto value = [](const ProgramVersion& v) {
        return "Vantoria" + QByteArray::number(v.major) + '.' + QByteArray::number(v.minor) + char('a' + v.release) +
               '_' + QByteArray::number(v.build);
    };
    const QByteArray newer = value({running.major + 1, 0, 0, 0});
    struct Case
    {
        const char* name;
        QByteArray content;
        bool told;
    };
    const Case cases[] = {
        {"20 KB", ProductPage(newer, 200, 20000), true},
        {"300 KB, the tag at 3 KB", ProductPage(newer, 3000, 300000), true},
        {"1.5 MB, the tag at 1 MB", ProductPage(newer, 1000000, 1500000), true},
        {"1.5 MB, the running version at 1 MB", ProductPage(value(running), 1000000, 1500000), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.Route(TAboutBox::kProductPath, {200, c.content, {}});
        const qsizetype asked = server.Requests().size();
        auto w = Open();
        EXPECT_TRUE(ProcessEventsUntil([&] { return !w->AboutBox()->UpdateRequest()->IsRunning(); }));
        EXPECT_EQ(server.Requests().size(), asked + 1);
        EXPECT_EQ(w->StatusText(kNoticePanel), c.told ? QString::fromLatin1(TAboutBox::kStatusNotice) : QString());
    }
    setenv(TAboutBox::kSiteVariable, kNoUpdateSite, 1);
    QSslConfiguration::setDefaultConfiguration(systemTls);
}

TEST_F(MainWindowTest, PanelChoiceIsShownAndWrittenBack)
{
    auto w = Open();
    QMenu* menu = w->ParameterMenu(3);
    ASSERT_EQ(menu->actions().size(), 33);
    QAction* drivingPaw = menu->actions().at(29);
    EXPECT_EQ(drivingPaw->text(), "Driving Paw");
    EXPECT_EQ(w->ParameterMenu(0)->actions().at(29)->text(), "DrivingPaw");
    drivingPaw->trigger();
    EXPECT_EQ(w->PanelParameterId(3), 118);
    EXPECT_EQ(w->Settings().ReadInteger("Parameters", "parameter3idx", 0), 118);
    EXPECT_EQ(w->findChild<QLabel*>("Label7")->styleSheet(), "color: #ff00ff;");
}

TEST_F(MainWindowTest, StripControlsAndTheWheelScaleTheirStrip)
{
    auto w = Open();
    w->StripDownClick(kCO2);
    w->StripDownClick(kFlow);
    w->StripResetClick(kCO2);  // keeps its offset
    w->StripResetClick(kFlow);
    EXPECT_EQ(w->Plot(kCO2)->GetOffset(), 1);
    EXPECT_EQ(w->Plot(kFlow)->GetOffset(), 0);
    w->Pga1Click();  // hidden strips are left out by the tool bar
    w->Plot(kPga)->SetGainIndex(30);
    w->ToolButton45Click();
    EXPECT_EQ(w->Plot(kPes)->GetGainIndex(), 16);
    EXPECT_EQ(w->Plot(kPaw)->GetOffset(), 9);
    EXPECT_EQ(w->Plot(kPga)->GetGainIndex(), 30);
    w->Plot(kFlow)->SetGainIndex(1);
    w->StripPlusClick(kFlow);
    EXPECT_EQ(w->Plot(kFlow)->GetGainIndex(), 1);

    // One notch with Ctrl over the Paw strip is one zoom in there; less than a notch does nothing.
    Q_EMIT w->StripImage(5)->Entered();
    w->StripWheelWindowProc(120, true);
    EXPECT_EQ(w->Plot(kPaw)->GetGainIndex(), 20);
    w->StripWheelWindowProc(100, true);
    EXPECT_EQ(w->Plot(kPaw)->GetGainIndex(), 20);
    w->StripWheelWindowProc(-240, false);
    EXPECT_EQ(w->Plot(kPaw)->GetOffset(), 11);
    Q_EMIT w->StripImage(5)->Left();
    w->StripWheelWindowProc(120, false);
    EXPECT_EQ(w->Plot(kPaw)->GetOffset(), 11);
    EXPECT_EQ(w->Plot(kFlow)->GetOffset(), 0);
}

TEST_F(MainWindowTest, LastVisibleStripStaysAndCarriesTheTimeAxis)
{
    auto w = Open();
    for (auto click : {&TSDIAppForm::CO21Click, &TSDIAppForm::Pdi1Click, &TSDIAppForm::Pga1Click,
                       &TSDIAppForm::Pl1Click, &TSDIAppForm::Pes1Click, &TSDIAppForm::Paw1Click})
        (w.get()->*click)();
    EXPECT_EQ(w->Strips().GetTimeAxisStrip(), kFlow);
    w->Flow1Click();
    EXPECT_EQ(w->Strips().GetTimeAxisStrip(), kVolume);
    w->Volume1Click();  // the last one cannot go
    EXPECT_TRUE(w->StripMenuItem(3)->isChecked());
    EXPECT_EQ(w->Strips().GetVisibleStripCount(), 1);
    w->All1Click();
    EXPECT_EQ(w->Strips().GetVisibleStripCount(), 8);
    EXPECT_EQ(w->Strips().GetTimeAxisStrip(), kCO2);
}

TEST_F(MainWindowTest, DrawTickCountsOnlyTicksWithoutAFullRedrawRequest)
{
    auto w = Open();
    for (int i = 0; i < 3; ++i) {
        w->RequestFullRedraw();
        w->DrawTimerTimer();
    }
    EXPECT_EQ(w->Pacer().GetDrawTickCounter(), 0u);
    EXPECT_FALSE(w->Requests().IsAxesRedrawRequested());
    for (int i = 0; i < 5; ++i)
        w->DrawTimerTimer();
    EXPECT_EQ(w->Pacer().GetDrawTickCounter(), 5u);
    EXPECT_EQ(w->Pacer().GetLoopsTickCounter(), 4u);  // the first counted tick is a full redraw

    // Paused: the strips keep their counts and the display tick count stands still.
    const unsigned ticks = TSDIAppForm::DisplayTickCount();
    w->ToolButton1Click();
    EXPECT_TRUE(w->IsPaused());
    EXPECT_EQ(w->ToolButton("ToolButton8")->toolTip(), "Resume");
    w->Study()->GetLiveSignals()->GetFlowBuffer()->Add(5);
    w->AdvancePlots();
    EXPECT_EQ(TSDIAppForm::DisplayTickCount(), ticks);
    EXPECT_EQ(w->Plot(kFlow)->GetSampleCount(), 0u);
    w->ToolButton1Click();
    w->AdvancePlots();
    EXPECT_EQ(TSDIAppForm::DisplayTickCount(), ticks + 1);
    EXPECT_EQ(w->Plot(kFlow)->GetSampleCount(), 1u);
}

TEST_F(MainWindowTest, AnalysisWindowsRefreshThroughTheDrawTimer)
{
    auto w = Open();
    struct Counting : IAnalysisWindow
    {
        int full = 0, ticks = 0;
        void DrawTick() override { ++ticks; }
        void FullRedraw() override { ++full; }
        void ShowWindow() override {}
    } window, loops;
    w->Pacer().Register(&window);
    w->Pacer().Register(&loops, true);
    for (int i = 0; i < 1 + 256; ++i)  // the requested redraw, then 256 counted ticks
        w->DrawTimerTimer();
    EXPECT_EQ(window.full, 2);
    EXPECT_EQ(window.ticks, 255);
    EXPECT_EQ(loops.full, 2);  // both full redraws
    EXPECT_EQ(loops.ticks, 16); // and every 16th increment
}

TEST_F(MainWindowTest, DrawingSuspendedShowsTheLoadingBandInstead)
{
    auto w = Open();
    w->resize(1000, 700);
    w->show();
    QCoreApplication::processEvents();
    w->SetDrawingSuspended(true);
    w->DrawTimerTimer();
    EXPECT_TRUE(w->Requests().IsFullRedrawRequested());  // kept for the first tick afterwards
    w->SetDrawingSuspended(false);
    w->DrawTimerTimer();
    EXPECT_FALSE(w->Requests().IsFullRedrawRequested());
}

TEST_F(MainWindowTest, FontsAndMarginFollowTheWindowHeight)
{
    auto w = Open();
    w->resize(1000, 900);
    w->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(w->Plot(kFlow)->GetLeftMargin(), w->height() < 551 ? 42 : std::min(w->height() / 46, 17) + 42);
    w->DrawTimerTimer();
    EXPECT_FALSE(w->Requests().IsAxesRedrawRequested());
}

// The live display: synthetic-lung samples pushed into the study are drawn strip by strip.
TEST_F(MainWindowTest, LiveSamplesAreDrawnInTheirStrips)
{
    auto w = Open();
    w->resize(1222, 900);
    w->show();
    QCoreApplication::processEvents();

    SyntheticLungParams params;
    SyntheticLung lung(params);
    StudySignals* live = w->Study()->GetLiveSignals();
    for (const LungSample& s : lung.Generate(6.0))
        live->PushSamples(s.flow, s.volume, s.volume, s.paw, s.pes, s.paw - s.pes, s.pga, s.pga - s.pes, s.co2);
    w->AdvancePlots();    // what a recording's tick does first
    w->DrawTimerTimer();  // redraws the axes and everything
    w->DrawTimerTimer();  // a counted tick: everything again
    w->DrawTimerTimer();  // an increment
    const QImage grab = w->grab().toImage();

    const StripIndex order[] = {kVolume, kFlow, kPaw, kPes, kPtransp, kPga, kPdi, kCO2};
    int lastTop = -1;
    for (StripIndex s : order) {
        TLinePlot& plot = *w->Plot(s);
        TStripImage* image = w->StripImage(MainSettings::StripFor(s, 0).number);
        const QPoint origin = image->mapTo(w.get(), QPoint(0, 0));
        EXPECT_GT(origin.y(), lastTop) << "strips top to bottom in number order";
        lastTop = origin.y();
        const QColor axis = FromColorRef(0x666666);
        const QColor curve = FromColorRef(w->StartupSettings().colours[s]);
        const int margin = plot.GetLeftMargin();
        const int z = plot.ZeroRow();
        const int width = image->Image().width();
        // Zero line right of the drawn sweep, a long tick every 5 s and the y axis line.
        EXPECT_EQ(grab.pixelColor(origin + QPoint(width - 3, z)), axis) << plot.Title().toStdString();
        const int fiveSeconds = margin + 5 * (256 / plot.GetSamplesPerPixel());
        EXPECT_EQ(grab.pixelColor(origin + QPoint(fiveSeconds, z + 3)), axis) << plot.Title().toStdString();
        EXPECT_EQ(grab.pixelColor(origin + QPoint(fiveSeconds + 7, z + 3)), QColor(Qt::black));
        EXPECT_EQ(grab.pixelColor(origin + QPoint(margin, 2)), axis);
        // The curve: where a column shows the same row as the one before, the segment between them
        // is level and its pixel is the curve colour.
        TDataBuffer* source = ChannelOf(*live, s);
        const int spp = plot.GetSamplesPerPixel();
        int probed = 0;
        for (int x = margin + 4; x < plot.GetSweepX() - 1; ++x) {
            const auto rowAt = [&](int column) {
                return plot.SampleToPixelY(source->GetAt(uint32_t((column - margin - 2) * spp)));
            };
            const int y = rowAt(x);
            if (y != rowAt(x - 1) || y == z || y < 0 || y >= image->Image().height())
                continue;
            EXPECT_EQ(grab.pixelColor(origin + QPoint(x, y)), curve) << plot.Title().toStdString() << " x " << x;
            ++probed;
        }
        EXPECT_GT(probed, 5) << plot.Title().toStdString();
    }
}

}  // namespace

namespace {

TEST_F(MainWindowTest, SignalFileHoldsTheShownChannels)
{
    auto w = Open();
    TDataBuffer* flow = w->Study()->GetLiveSignals()->GetFlowBuffer();
    for (int i = 0; i < 10; ++i)
        flow->Add(16 * i);
    const std::string path = ::testing::TempDir() + "signals.txt";
    w->WriteSignalFile(QString::fromStdString(path));
    std::ifstream in(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(path.c_str());
    // Seven header lines, then samples 5..10 (the first sample has index 1): 5/256 s, 4 l/min.
    size_t lines = 0;
    for (char c : text)
        lines += c == '\n';
    EXPECT_EQ(lines, 7u + 6u);
    EXPECT_NE(text.find("\r\n0.01953125\t4.0\t"), std::string::npos);
}

}  // namespace

namespace {

// Monitor frames of a breathing patient reach the pressure-time product and Campbell windows through
// the parser, the per-frame step and the per-breath pass; the draw timer shows the result.
TEST_F(MainWindowTest, BreathsFromTheMonitorReachTheAnalysisWindows)
{
    auto w = Open();
    SyntheticLungParams params;
    params.deviceType = 9;
    params.mode = SyntheticLungParams::Mode::PressureSupport;
    params.muscleAmplitude = 8;
    SyntheticLung lung(params);
    TestFrameBuilder frames(9);
    frames.AnnouncementFrame();
    for (const LungSample& s : lung.Generate(30.0))
        frames.Frame(s.Frame());
    for (uint8_t byte : frames.Bytes())
        w->ParseMonitorByte(byte, 0.0);
    QCoreApplication::processEvents();

    // The parameters window and the trends take each finished breath (queued to this thread).
    EXPECT_NE(w->AnalysisWindows().Parameters()->findChild<QLabel*>("Label2")->text(), "-");
    EXPECT_GT(w->Core().Trends().BreathCount(), 0);
    // Without a CO2 sensor the capnogram has nothing to show.
    EXPECT_TRUE(std::isnan(w->Core().Capnography().GetVDaw()));

    const PtpAnalysis& ptp = w->PtpWindow()->Analysis();
    ASSERT_FALSE(std::isnan(ptp.GetPtpSystem()));
    EXPECT_GT(ptp.GetPtpSystem(), 0.0);
    EXPECT_FALSE(std::isnan(w->CampbellWindow()->Analysis().GetWobInsp()));
    w->ToolButton9Click();
    w->DrawTimerTimer();
    EXPECT_NE(w->PtpWindow()->findChild<QLabel*>("Label14")->text(), "-");

    // The chest-wall compliance set in one window is the other's too.
    w->PtpWindow()->upClick();
    EXPECT_EQ(w->CampbellWindow()->Analysis().GetChestWallCompliance(), ptp.GetChestWallCompliance());
    EXPECT_NE(ptp.GetChestWallCompliance(), 100);
}

}  // namespace

namespace {

// Known channel values, a step at sample 2000: a click on one strip places the cursor on all eight
// at the same column, and each shows its own channel's value there.
TEST_F(MainWindowTest, CursorsStandAtTheSameColumnOnEveryStrip)
{
    auto w = OpenShown(1200, 700);
    StudySignals* live = w->Study()->GetLiveSignals();
    for (int s = 1; s < 3600; ++s) {
        const bool late = s >= 2000;
        live->PushSamples(late ? -20 : 40, late ? 300 : 500, 0, late ? 80 : 160, late ? 40 : 80, late ? 40 : 80,
                          late ? 8 : 24, late ? 40 : 16, late ? 4000 : 3000);
    }
    w->AdvancePlots();
    w->DrawTimerTimer();
    const int m = w->Plot(kFlow)->GetLeftMargin();
    ASSERT_GT(w->Plot(kFlow)->GetSweepX(), m + 300);
    ClickStrip(w->StripImage(4), m + 100);  // on the Flow strip: sample 800
    ClickStrip(w->StripImage(6), m + 300);  // on the Pes strip: sample 2400
    w->RedrawAll();

    struct Expected
    {
        StripIndex strip;
        const char* a;
        const char* b;
        const char* delta;
    };
    const Expected table[] = {
        {kFlow, "20.0", "-10.0", "Δ: -30.0"}, {kVolume, "500", "300", "Δ: -200"}, {kPaw, "20.0", "10.0", "Δ: -10.0"},
        {kPes, "10.0", "5.0", "Δ: -5.0"},     {kPtransp, "10.0", "5.0", "Δ: -5.0"}, {kPga, "3.0", "1.0", "Δ: -2.0"},
        {kPdi, "2.0", "5.0", "Δ: 3.0"},       {kCO2, "30.0", "40.0", "Δ: 10.0"},
    };
    for (const Expected& e : table) {
        TLinePlot& plot = *w->Plot(e.strip);
        EXPECT_EQ(plot.CursorA().x, m + 100) << e.strip;
        EXPECT_EQ(plot.CursorB().x, m + 300) << e.strip;
        EXPECT_EQ(plot.DrawnCursorTexts(0).value, e.a) << e.strip;
        EXPECT_EQ(plot.DrawnCursorTexts(1).value, e.b) << e.strip;
        EXPECT_EQ(plot.DrawnCursorTexts(1).delta, e.delta) << e.strip;
        // The times are the lowest strip's, CO2 here.
        EXPECT_EQ(plot.DrawnCursorTexts(0).time, e.strip == kCO2 ? "3.12" : "") << e.strip;
        EXPECT_EQ(plot.DrawnCursorTexts(1).timeDelta, e.strip == kCO2 ? "Δ: 6.25" : "") << e.strip;
    }
    EXPECT_EQ(w->Plot(kPes)->DrawnCursorTexts(1).ratio, "ΔPes/ΔPaw: 0.50");
    const QImage& volume = w->StripImage(3)->Image();
    EXPECT_EQ(volume.pixelColor(m + 100, volume.height() / 3), QColor(Qt::white));
    EXPECT_EQ(volume.pixelColor(m + 300, volume.height() / 3), QColor(Qt::white));

    // Hidden, the Paw strip hands the Pes strip no difference any more.
    w->Paw1Click();
    w->RedrawAll();
    EXPECT_EQ(w->Plot(kPes)->DrawnCursorTexts(1).ratio, "ΔPes/ΔPaw:    ");

    // Ctrl held next to cursor A highlights it on every strip, redrawn at once.
    w->RedrawAll();
    ClickStrip(w->StripImage(8), m + 102, Qt::ControlModifier);
    EXPECT_TRUE(w->Requests().IsFullRedrawRequested());
    w->DrawTimerTimer();
    w->Strips().ForEachPlot([](TLinePlot& p) {
        EXPECT_TRUE(p.HoverA());
        EXPECT_FALSE(p.HoverB());
    });
    EXPECT_EQ(volume.pixelColor(m + 100, volume.height() / 3), FromColorRef(0x8C0032));
    EXPECT_EQ(volume.pixelColor(m + 300, volume.height() / 3), QColor(Qt::white));
}

}  // namespace

namespace {

// Every strip's six buttons, by the strip: up and down shift by a pixel, plus and minus step the
// gain index, reset gives the strip's own values.
TEST_F(MainWindowTest, EachStripsButtonsScaleAndShiftItsCurve)
{
    auto w = Open();
    struct Reset
    {
        StripIndex strip;
        int offset;  // after a reset from offset 5
        int gainIndex;
    };
    const Reset resets[] = {{kVolume, -8, 7}, {kFlow, 0, 11}, {kPaw, 9, 21}, {kPes, 0, 16},
                            {kPtransp, 0, 16}, {kPga, 0, 16}, {kPdi, 0, 16}, {kCO2, 5, 9}};
    for (const Reset& r : resets) {
        TLinePlot& p = *w->Plot(r.strip);
        p.SetOffset(5);
        p.SetGainIndex(30);
        w->StripUpClick(r.strip);
        EXPECT_EQ(p.GetOffset(), 4) << r.strip;
        w->StripDownClick(r.strip);
        w->StripDownClick(r.strip);
        EXPECT_EQ(p.GetOffset(), 6) << r.strip;
        w->StripUpClick(r.strip);
        w->StripPlusClick(r.strip);
        EXPECT_EQ(p.GetGainIndex(), 29) << r.strip;
        w->StripMinusClick(r.strip);
        w->StripMinusClick(r.strip);
        EXPECT_EQ(p.GetGainIndex(), 31) << r.strip;
        EXPECT_EQ(p.GetGainDivisor(), 31 / 4.0) << r.strip;
        w->StripResetClick(r.strip);
        EXPECT_EQ(p.GetOffset(), r.offset) << r.strip;
        EXPECT_EQ(p.GetGainIndex(), r.gainIndex) << r.strip;
    }
    // Plus stops at the smallest divisor; minus has no limit.
    TLinePlot& flow = *w->Plot(kFlow);
    flow.SetGainIndex(2);
    for (int i = 0; i < 3; ++i)
        w->StripPlusClick(kFlow);
    EXPECT_EQ(flow.GetGainDivisor(), 0.25);
    for (int i = 0; i < 200; ++i)
        w->StripMinusClick(kFlow);
    EXPECT_EQ(flow.GetGainIndex(), 201);
}

// The tool bar's Autoscale fits every shown strip to the samples it shows (the first one, stored
// before the sine, among them): each channel's highest and lowest sample land inside its strip, a
// few rows clear of its edges. A hidden strip keeps its scale.
TEST_F(MainWindowTest, ToolbarAutoscaleFitsEveryShownStrip)
{
    auto w = OpenShown(1200, 700);
    StudySignals* live = w->Study()->GetLiveSignals();
    for (int s = 1; s < 3000; ++s) {
        const double v = std::sin(s / 120.0);
        live->PushSamples(int(900 * v), int(400 * v) + 600, 0, int(300 * v) + 200, int(-500 * v), int(60 * v),
                          int(2000 * v), int(30 * v) - 100, int(4000 * v) + 4500);
    }
    w->AdvancePlots();
    w->DrawTimerTimer();
    w->Pga1Click();
    w->Plot(kPga)->SetGainIndex(30);
    w->ToolButton46Click();
    EXPECT_EQ(w->Plot(kPga)->GetGainIndex(), 30);
    for (StripIndex s : {kFlow, kVolume, kPaw, kPes, kPtransp, kPdi, kCO2}) {
        TLinePlot& p = *w->Plot(s);
        const int height = w->StripImage(MainSettings::StripFor(s, 0).number)->Image().height();
        TDataBuffer* source = ChannelOf(*live, s);
        int top = height;
        int bottom = -1;
        for (uint32_t k = 0; k < 3000; k += uint32_t(p.GetSamplesPerPixel())) {
            top = std::min(top, p.SampleToPixelY(source->GetAt(k)));
            bottom = std::max(bottom, p.SampleToPixelY(source->GetAt(k)));
        }
        EXPECT_GE(top, PlotAutoscale::kEdgeClearance - 1) << s;
        EXPECT_LE(bottom, height - PlotAutoscale::kEdgeClearance) << s;
        EXPECT_GT(bottom - top, height / 3) << s;
        EXPECT_GE(p.GetGainIndex(), 1) << s;
    }
}

}  // namespace

namespace {

// Every analysis window (and the comment window and the About box) opens from its tool button; all
// but the long-pause window ask for a full redraw.
TEST_F(MainWindowTest, EveryAnalysisWindowOpensFromItsButton)
{
    auto w = Open();
    struct Case
    {
        const char* button;
        std::function<QWidget*()> window;
        bool redraw;
    };
    TAnalysisWindows& a = w->AnalysisWindows();
    const Case cases[] = {
        {"ToolButton3", [&] { return (QWidget*)a.Parameters(); }, true},
        {"ToolButton4", [&] { return (QWidget*)a.Trends(); }, true},
        {"ToolButton9", [&] { return (QWidget*)a.Ptp(); }, true},
        {"ToolButton17", [&] { return (QWidget*)a.Campbell(); }, true},
        {"ToolButton20", [&] { return (QWidget*)a.StressIndex(); }, true},
        {"ToolButton42", [&] { return (QWidget*)a.Loops(); }, true},
        {"ToolButton27", [&] { return (QWidget*)a.Capnography(); }, true},
        {"ToolButton48", [&] { return (QWidget*)a.Occlusion(); }, true},
        {"ToolButton47", [&] { return (QWidget*)a.LongPause(); }, false},
        {"ToolButton24", [&] { return (QWidget*)w->CommentForm(); }, true},
        {"ToolButton23", [&] { return (QWidget*)w->AboutBox(); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        w->DrawTimerTimer(); // serves any pending request
        ASSERT_FALSE(c.window()->isVisible());
        w->ToolButton(c.button)->trigger();
        EXPECT_TRUE(c.window()->isVisible());
        EXPECT_EQ(w->Requests().IsFullRedrawRequested(), c.redraw);
        c.window()->hide();
    }
}

}  // namespace

namespace {

// The strip menu: "All" in a column of its own, the strips and the view options in the second;
// an item there runs its command and keeps its check mark in step.
TEST_F(MainWindowTest, StripMenuHasTwoColumns)
{
    auto w = Open();
    QMenu* menu = w->Strips().SignalsMenu();
    ASSERT_EQ(menu->objectName(), "PopupMenuSignals");
    QList<QToolButton*> items = menu->findChildren<QToolButton*>();
    std::vector<std::string> texts;
    for (QToolButton* b : items)
        texts.push_back(b->text().toStdString());
    const std::vector<std::string> expected = {"All", "Volume", "Flow", "Airway Pressure", "Esphageal Pressure",
                                               "Transpulmonary Pressure", "Gastric Pressure",
                                               "Transdiaphragmatic Pressure", "CO2", "Time in H:M:S ",
                                               "ΔPes/ΔPaw", "Deltas", "Signal Name and Units"};
    EXPECT_EQ(texts, expected);
    menu->show();
    QCoreApplication::processEvents();
    ASSERT_EQ(items.size(), 13);
    EXPECT_LT(items[0]->mapTo(menu, QPoint()).x(), items[1]->mapTo(menu, QPoint()).x()) << "two columns";
    items[2]->click(); // Flow
    EXPECT_FALSE(w->Plot(kFlow)->IsVisible());
    EXPECT_FALSE(items[2]->isChecked());
    EXPECT_FALSE(menu->isVisible()) << "the menu closes";
    items[0]->click(); // All
    EXPECT_TRUE(w->Plot(kFlow)->IsVisible());
    EXPECT_TRUE(items[2]->isChecked());
}

}  // namespace

namespace {

// The main window's screenshot: the strip between the tool bar and the status bar, as a bitmap under
// the name the acquisition program proposes before any study.
TEST_F(MainWindowTest, ScreenshootSavesTheWindowBetweenToolBarAndStatusBar)
{
    auto w = Open();
    w->resize(900, 600);
    w->show();
    QCoreApplication::processEvents();
    QTemporaryDir dir;
    QString proposed;
    w->Screenshots().askFileName = [&](const QString& name) {
        proposed = name;
        return dir.filePath(QStringLiteral("shot"));
    };
    w->ToolButton("ToolButton25")->trigger();
    // The save-study dialog's patient name, no study timestamp yet, 0 seconds.
    EXPECT_EQ(proposed, QString::fromStdString(w->SaveStudyDialog()->GetPatientName()) + "____0s");
    const QImage saved(dir.filePath(QStringLiteral("shot.bmp")), "BMP");
    ASSERT_FALSE(saved.isNull());
    EXPECT_EQ(saved.width(), w->width()); // its rows: MainWindowStrips
    EXPECT_TRUE(w->Requests().IsFullRedrawRequested());
}

}  // namespace
