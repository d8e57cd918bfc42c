#pragma once
#include <QString>
#include <Qt>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "app/MainSettings.h"
#include "app/TPlotViewOptions.h"

class QAction;
class QGridLayout;
class QMenu;
class QObject;
class QSpinBox;
class QWidget;
class RedrawRequests;
class StudyData;
class TIniFile;
class TLinePlot;
class TStripImage;

// The grid of signal strips: twelve rows by strip number (3..10 hold a strip, 0, 1, 2 and 11 none),
// the eight curve plots, which rows are shown, the time-axis strip, the time scale, the line style,
// the view options, the hover flags and the cursor mouse routing. GUI thread only.
class TStripGrid
{
public:
    static constexpr int kStripNumbers = 12;
    static constexpr int kTimeScaleCount = 8;

    struct Row
    {
        TStripImage* image = nullptr;
        QWidget* panel = nullptr;
        QSpinBox* upDown = nullptr;
        QAction* item = nullptr;
        int strip = -1; // StripIndex, -1 for rows without a strip
    };

    struct Widgets
    {
        std::array<Row, kStripNumbers> rows;
        QGridLayout* grid;
        QWidget* gridPanel; // carries the strip menu
        // The strip menu's items besides the rows': "All" and the four view options.
        QAction* all;
        QAction* hmsFormat;
        QAction* pesPae;
        QAction* deltas;
        QAction* signalUnits;
    };

    TStripGrid(const Widgets& widgets, TIniFile& settings, StudyData& study, RedrawRequests& requests);
    ~TStripGrid();
    TStripGrid(const TStripGrid&) = delete;
    TStripGrid& operator=(const TStripGrid&) = delete;

    // The eight plots on the shown signals, with the settings' looks and the CO2 unit's scale.
    void CreateStrips(const MainSettings& config, int co2Unit);
    // The start-up state: rows 0, 1, 2 and 11 hidden, then the rows and view options the settings
    // turned off.
    void ApplyStartupView(const MainSettings& config);

    // Strip visibility.
    void ToggleSignalStrip(QAction* item, TLinePlot* strip, QWidget* panel, QWidget* upDown, int number);
    void ToggleStripRow(int number);
    void ShowAllStrips();

    // View options (the strip menu's check items).
    void TogglePesPae();
    void ToggleDeltas();
    void ToggleSignalUnits();
    void ToggleHmsFormat();
    void LoadTimeFormatSetting();
    bool IsHmsTimeFormat() const;
    const TPlotViewOptions& ViewOptions() const { return viewOptions; }

    // Time scale: index 0..7, samples per pixel 2^index.
    void StepTimeScale(int step);
    int GetTimeScaleIndex() const { return timeScaleIndex; }
    int PixelsPerSecond() const { return 256 >> timeScaleIndex; }

    void SetLineStyle(double penWidth, int fillMode);
    void ClearCursors();
    // Counts per l/min and per cmH2O of the flow and pressure strips.
    void SetSignalScales(int flow, int pressure);
    // Review program: every strip shows a window of the study from sample `start` on.
    void SetWindowMode();
    void ScrollTo(uint32_t start);

    // Drawing, on the draw timer's behalf.
    void UpdateSampleCounts();
    void RedrawAll();
    void DrawIncrement();
    void RedrawAxes();
    void ShowLoadingBand();
    void ClearPictures(bool allRows);
    // Fonts and margin by the main window's client height.
    void ApplyWindowHeight(int height);

    // Cursor mouse routing: every strip places and drags its cursors at the same column.
    void MouseMove(int x, Qt::KeyboardModifiers modifiers);
    void MouseDown(int x, Qt::KeyboardModifiers modifiers);
    void MouseUp();
    // The cursors' highlight follows the pointer and the Ctrl key as they are now: the pointer has
    // left the strips, or Ctrl went down or up (any window's key).
    void PointerLeft();
    void CtrlKey(bool held);
    // A left click released on row `number` (the review program selects the breath there).
    std::function<void(int number, bool ctrlHeld)> stripClicked;

    bool IsHovered(int number) const { return hover[size_t(number)]; }
    void ForEachPlot(const std::function<void(TLinePlot&)>& f) const;

    TLinePlot* Plot(StripIndex strip) const { return plots[size_t(strip)].get(); }
    TLinePlot* StripByNumber(int number) const;
    const Row& RowAt(int number) const { return rows[size_t(number)]; }
    TStripImage* Image(int number) const { return rows[size_t(number)].image; }
    QAction* MenuItem(int number) const { return rows[size_t(number)].item; }
    QMenu* SignalsMenu() const { return signalsMenu; }
    int GetVisibleStripCount() const { return visibleStripCount; }
    int GetTimeAxisStrip() const { return timeAxisStrip; }

private:
    void BuildSignalsMenu(const Widgets& w);
    void ConnectImages();
    void SetTimeFormat(bool hms);
    void ToggleViewOption(bool TPlotViewOptions::*option, QAction* item, const char* key);
    void SetPointer(bool overStrip, int x, bool ctrlHeld);

    std::array<Row, kStripNumbers> rows;
    QGridLayout* grid;
    QAction* hmsFormat;
    QAction* pesPae;
    QAction* deltas;
    QAction* signalUnits;
    QMenu* signalsMenu = nullptr;
    TIniFile& settings;
    StudyData& study;
    RedrawRequests& requests;
    std::array<std::unique_ptr<TLinePlot>, kStripCount> plots;
    // Sees the Ctrl key go down and up wherever the focus is.
    std::unique_ptr<QObject> ctrlWatch;
    bool pointerOverStrip = false;
    int pointerX = 0;
    bool ctrlHeld = false;
    TPlotViewOptions viewOptions;
    int timeScaleIndex = 3;
    int visibleStripCount = kStripNumbers;
    int timeAxisStrip = -1; // StripIndex of the strip with the time texts
    std::array<bool, kStripNumbers> hover{};
};
