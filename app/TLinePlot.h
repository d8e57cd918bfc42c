#pragma once
#include <QImage>
#include <QString>
#include <cstdint>

#include "app/TPlotCursor.h"
#include "app/TPlotViewOptions.h"

class QPainter;
class StudyData;
class TDataBuffer;
class TStripImage;

using TColor = uint32_t;  // 0x00BBGGRR

// One signal strip: a sweeping curve of one channel with its y axis, time axis and cursors.
// GUI thread only; it takes no lock and reads its source through GetCount and GetAt.
class TLinePlot
{
public:
    static constexpr int kGap = 50;  // blank columns between the current and the previous sweep

    TLinePlot(TStripImage* image, const StudyData* eventList, const QString& title,
              TColor curveColour, int tickSpacing, int tickStep, double signalScale, int leftMargin,
              double zeroFraction, int timeAxisStrip, int fillToZeroLine, int shortTick, int longTick,
              TColor axisColour, int cursorFontHeight, TColor cursorTextColour,
              TColor cursorLineColour, const StudyData* breathList, TDataBuffer* source);
    TLinePlot(const TLinePlot&) = delete;
    TLinePlot& operator=(const TLinePlot&) = delete;

    void Reset();
    void ResetScale();
    void SetSignalScale(int countsPerUnit);
    void UpdateSampleCount();
    void SetPenWidth(double width) { penWidth = width; }
    void Redraw();
    void SetOffset(int pixels);
    int GetOffset() const { return verticalOffset; }
    void UpdatePlot();
    void DrawYAxis();
    void SetDisplayMode(int mode) { displayMode = mode; }
    int GetDisplayMode() const { return displayMode; }
    void SetSweepStart(uint32_t sample);
    uint32_t GetSweepStart() const { return sweepStart; }
    void DrawLoadingBand();
    void SetGainIndex(int n);
    int GetGainIndex() const;
    void SetTimeScale(int index);
    void SubtractFromLast(int value, int n);
    void SetFillMode(int mode) { fillMode = mode; }
    void SetVisible(bool visible) { shown = visible; }
    bool IsVisible() const { return shown; }
    void SetTitleFontHeight(int h) { titleFontHeight = h; }
    void SetNumberFontHeight(int h) { numberFontHeight = h; }
    void SetLeftMargin(int margin) { leftMargin = margin; }
    int GetLeftMargin() const { return leftMargin; }
    uint32_t GetVisibleSampleCount() const;
    void SetTimeAxisStrip(bool on) { timeAxisStrip = on ? 1 : 0; }
    bool IsTimeAxisStrip() const { return timeAxisStrip != 0; }
    void SetTimeFormatHms(bool on) { timeFormatHms = on; }
    void SetViewOptions(TPlotViewOptions* options);
    void AutoScale();

    // Sweep-mode mapping of columns to samples.
    uint32_t PixelToSample(int x) const;
    double ValueAtPixel(int x) const;
    int SampleToPixelY(double rawValue) const;
    int ZeroRow() const;

    // Window mode (review).
    void SetWindowStart(uint32_t sample) { windowStart = sample; }
    uint32_t GetWindowStart() const { return windowStart; }
    uint32_t WindowPixelToSample(int x) const;
    int WindowSampleToPixel(uint32_t s) const;
    void PaintBreathBands(QPainter& p) const;
    void DrawEventLabels();
    void SelectBreathAtMouse();
    void ToggleBreathMarkAtMouse();
    void MoveCursorBySamples(int delta, bool rightmost);

    // Cursors.
    void CursorMouseDown(int x, bool ctrlHeld);
    void CursorMouseMove(int x, bool ctrlHeld);
    void CursorMouseUp();
    void ClearCursor(TPlotCursor& cursor);
    void ClearCursors();
    bool DrawCursor(TPlotCursor& cursor);
    bool IsNearOtherCursor(const TPlotCursor& cursor) const;
    void DrawCursorDelta();
    static QString FormatSeconds(double seconds);

    TPlotCursor& CursorA() { return cursorA; }
    TPlotCursor& CursorB() { return cursorB; }
    bool HoverA() const { return hoverA; }
    bool HoverB() const { return hoverB; }

    const QString& Title() const { return title; }
    double GetGainDivisor() const { return gainDivisor; }
    double GetPixelsPerCount() const { return pixelsPerCount; }
    double GetSignalScale() const { return signalScale; }
    int GetSamplesPerPixel() const { return samplesPerPixel; }
    int GetSweepX() const { return sweepX; }
    uint32_t GetSampleCount() const { return sampleCount; }
    bool IsFullRedrawPending() const { return fullRedrawPending != 0; }
    void RequestFullRedraw() { fullRedrawPending = 1; }
    uint32_t AutoscaleTopSample() const { return autoscaleTop; }
    uint32_t AutoscaleBottomSample() const { return autoscaleBottom; }

private:
    struct CursorTexts
    {
        int valueWidth = 0;      // value text + 10
        int titleWidth = 0;      // title + 5
        int unitWidth = 0;       // unit text + 5
        int deltaExtent = 0;
        int timeWidth = 0;       // time text + 5
        bool rightHand = false;
    };

    int Width() const;
    int Height() const;
    int64_t FirstStored() const;
    int64_t EndStored() const;
    bool Stored(int64_t s) const;
    double Value(int64_t s) const;
    int Row(int64_t s) const;
    TColor EnvelopeColour() const;

    void BeginPass(QPainter& p) const;
    void FillCurveArea(QPainter& p, int a, int b) const;
    void DrawTimeAxis(QPainter& p, int a, int b) const;
    void DrawCurve(QPainter& p);
    void DrawCurveColumns(QPainter& p, int a, int b);
    int DrawNewPart(QPainter& p, int x, int64_t s, int limit);
    void DrawOlderSweep(QPainter& p, int x, int64_t s, int lowColumn) const;
    void RedrawColumns(QPainter& p, int a, int b);
    void EraseMovedCursor(QPainter& p, int which);
    void DrawCursorsAndDelta();
    uint32_t CursorSample(const TPlotCursor& c) const;
    uint32_t XToSample(int x) const;

    struct AxisKey
    {
        int width, height, leftMargin, offset, titleFont, numberFont;
        double zeroFraction, gainDivisor, penWidth;
        int tickSpacing, tickStep, shortTick;
        TColor axisColour, curveColour;
        QString title;
        bool operator==(const AxisKey&) const = default;
    };
    void PaintYAxis(QImage& picture) const;

    double PixelSpan(uint32_t s1, uint32_t s2, double d) const;
    double FindGainDivisor(uint32_t s1, uint32_t s2, int h, int limit) const;
    void FitOffset(uint32_t s1, uint32_t s2, double d, int limit);

    int leftMargin;
    double zeroFraction;
    uint32_t sweepStart = 0;
    uint32_t sampleCount = 0;
    double pixelsPerCount = 0.0;
    double gainDivisor = 1.0;
    int fillToZeroLine;
    int samplesPerPixel = 4;
    int sweepX = 0;
    int tickStep;
    int tickSpacing;
    double signalScale;
    QString title;
    TColor curveColour;
    TStripImage* image;
    TDataBuffer* source;
    int lastMouseX = 0;
    TPlotCursor cursorA;
    TPlotCursor cursorB;
    TPlotCursor* activeCursor;
    int timeAxisStrip;
    double penWidth = 1.0;
    int fillMode = 0;
    bool shown = true;
    int fullRedrawPending = 1;
    int shortTick;
    int longTick;
    TColor axisColour;
    int cursorFontHeight;
    TColor cursorTextColour;
    TColor cursorLineColour;
    int displayMode = 1;
    uint32_t windowStart = 0;
    const StudyData* breathList;
    int verticalOffset = 0;
    int lastDrawnX[2] = {50, 50};
    int currentX[2] = {50, 50};
    int titleFontHeight = 12;
    int numberFontHeight = 12;
    bool labelsLow = false;
    CursorTexts texts[2];
    int timeDeltaExtent = 0;
    uint32_t autoscaleTop = 0;
    uint32_t autoscaleBottom = 0;
    bool timeFormatHms = false;
    const StudyData* eventList;
    int loadingBandPosition;
    bool hoverA = false;
    bool hoverB = false;
    AxisKey axisKey{};
    QImage axisPicture;
    TPlotViewOptions ownView;
    TPlotViewOptions* view = &ownView;
};
