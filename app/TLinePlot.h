#pragma once
#include <QString>
#include <cstdint>

#include "app/TPlotCursor.h"
#include "app/TPlotViewOptions.h"
#include "app/plot/PlotAutoscale.h"
#include "app/plot/PlotCursors.h"
#include "app/plot/PlotGeometry.h"
#include "app/plot/PlotSampleSource.h"
#include "app/plot/StripIndex.h"
#include "app/plot/qt/PlotStyle.h"
#include "app/plot/qt/TPlotCurve.h"
#include "app/plot/qt/TPlotCursorPair.h"
#include "app/plot/qt/TPlotOverlays.h"
#include "app/plot/qt/TPlotReviewLayer.h"
#include "app/plot/qt/TPlotYAxis.h"

class QPainter;
class StudyData;
class TDataBuffer;
class TStripImage;

// One signal strip: a sweeping curve of one channel with its y axis, time axis and cursors, and in
// window mode the breath bands and event texts of a loaded study. It holds its parts and passes the
// main window's calls on to them. GUI thread only; it takes no lock and reads its source through
// GetCount and GetAt.
class TLinePlot
{
public:
    static constexpr int kGap = PlotGeometry::kGap;

    TLinePlot(TStripImage* image, const StudyData* eventList, StripIndex kind, const QString& title,
              TColor curveColour, int tickSpacing, int tickStep, double signalScale, int leftMargin,
              double zeroFraction, int timeAxisStrip, int fillToZeroLine, int shortTick, int longTick,
              TColor axisColour, int cursorFontHeight, TColor cursorTextColour,
              TColor cursorLineColour, const StudyData* breathList, TDataBuffer* source);
    TLinePlot(const TLinePlot&) = delete;
    TLinePlot& operator=(const TLinePlot&) = delete;

    void Reset() { geometry.Reset(); }
    void ResetScale() { geometry.ResetScale(); }
    void SetSignalScale(int countsPerUnit) { geometry.SetSignalScale(countsPerUnit); }
    void UpdateSampleCount() { geometry.UpdateSampleCount(); }
    void SetPenWidth(double width) { style.penWidth = width; }
    void Redraw();
    void SetOffset(int pixels);
    int GetOffset() const { return geometry.verticalOffset; }
    void UpdatePlot();
    void DrawYAxis();
    void SetDisplayMode(PlotDisplayMode mode) { geometry.displayMode = mode; }
    PlotDisplayMode GetDisplayMode() const { return geometry.displayMode; }
    void SetSweepStart(uint32_t sample);
    uint32_t GetSweepStart() const { return geometry.sweepStart; }
    void DrawLoadingBand();
    void SetGainIndex(int n) { geometry.SetGainIndex(n); }
    int GetGainIndex() const { return geometry.GainIndex(); }
    void SetTimeScale(int index) { geometry.SetTimeScale(index); }
    void SubtractFromLast(int value, int n);
    void SetFillMode(int mode) { style.fillMode = mode; }
    void SetVisible(bool visible);
    bool IsVisible() const { return shown; }
    void SetTitleFontHeight(int h) { style.titleFontHeight = h; }
    void SetNumberFontHeight(int h) { style.numberFontHeight = h; }
    void SetLeftMargin(int margin) { geometry.leftMargin = margin; }
    int GetLeftMargin() const { return geometry.leftMargin; }
    uint32_t GetVisibleSampleCount() const { return geometry.VisibleSampleCount(); }
    void SetTimeAxisStrip(bool on) { style.timeAxisStrip = on ? 1 : 0; }
    bool IsTimeAxisStrip() const { return style.timeAxisStrip != 0; }
    void SetTimeFormatHms(bool on) { style.timeFormatHms = on; }
    void SetViewOptions(TPlotViewOptions* options) { cursorPainter.SetViewOptions(options); }
    void AutoScale() { autoscale.AutoScale(); }

    // Sweep-mode mapping of columns to samples.
    uint32_t PixelToSample(int x) const { return geometry.PixelToSample(x); }
    double ValueAtPixel(int x) const { return geometry.ValueAtPixel(x); }
    int SampleToPixelY(double rawValue) const { return geometry.SampleToPixelY(rawValue); }
    int ZeroRow() const { return geometry.ZeroRow(); }

    // Window mode (review).
    void SetWindowStart(uint32_t sample) { geometry.windowStart = sample; }
    uint32_t GetWindowStart() const { return geometry.windowStart; }
    uint32_t WindowPixelToSample(int x) const { return geometry.WindowPixelToSample(x); }
    int WindowSampleToPixel(uint32_t s) const { return geometry.WindowSampleToPixel(s); }
    void PaintBreathBands(QPainter& p) const { review.PaintBreathBands(p); }
    void SelectBreathAtMouse() { review.SelectBreathAt(cursors.LastMouseX()); }
    void ToggleBreathMarkAtMouse() { review.ToggleBreathMarkAt(cursors.LastMouseX()); }
    void MoveCursorBySamples(int delta, bool rightmost) { cursors.MoveBySamples(delta, rightmost); }
    // Window column of a cursor on sample s (one before the window stays at the margin + 1).
    int CursorColumn(uint32_t s) const { return cursors.CursorColumn(s); }

    // Cursors. The strip draws them at its next update, or at a full redraw.
    void CursorMouseDown(int x, bool ctrlHeld) { cursors.MouseDown(x, ctrlHeld); }
    // True when the highlight of a cursor came or went.
    bool CursorMouseMove(int x, bool ctrlHeld) { return cursors.MouseMove(x, ctrlHeld); }
    // The pointer and the Ctrl key as they are now, also without a move (a key, the pointer gone):
    // true when the highlight of a cursor came or went.
    bool SetCursorPointer(bool overStrip, int x, bool ctrlHeld) { return cursors.SetPointer(overStrip, x, ctrlHeld); }
    void CursorMouseUp() { cursors.MouseUp(); }
    void ClearCursor(TPlotCursor& cursor) { cursors.Clear(cursor); }
    void ClearCursors() { cursors.ClearBoth(); }
    bool IsNearOtherCursor(const TPlotCursor& cursor) const { return cursors.IsNearOther(cursor); }
    // The texts of the last drawing of cursor A (0) or B (1).
    const TPlotCursorPair::Drawn& DrawnCursorTexts(int which) const { return cursorPainter.DrawnTexts(which); }
    // The letters of the cursors' texts as last drawn, one box each; and the rows of the time axis.
    std::vector<QRect> DrawnCursorTextBoxes() const;
    std::vector<QRect> DrawnEventTextBoxes() const;
    QRect TimeAxisBand() const;
    static QString FormatSeconds(double seconds);

    TPlotCursor& CursorA() { return cursors.A(); }
    TPlotCursor& CursorB() { return cursors.B(); }
    bool HoverA() const { return cursors.HoverA(); }
    bool HoverB() const { return cursors.HoverB(); }

    StripIndex Kind() const { return style.kind; }
    const QString& Title() const { return style.title; }
    double GetGainDivisor() const { return geometry.gainDivisor; }
    double GetPixelsPerCount() const { return geometry.pixelsPerCount; }
    double GetSignalScale() const { return geometry.signalScale; }
    int GetSamplesPerPixel() const { return geometry.samplesPerPixel; }
    int GetSweepX() const { return geometry.sweepX; }
    uint32_t GetSampleCount() const { return geometry.sampleCount; }
    bool IsFullRedrawPending() const { return geometry.fullRedrawPending; }
    void RequestFullRedraw() { geometry.fullRedrawPending = true; }
    uint32_t AutoscaleTopSample() const { return autoscale.TopSample(); }
    uint32_t AutoscaleBottomSample() const { return autoscale.BottomSample(); }

private:
    // The strip image's size, read at each use.
    struct ImageArea final : PlotArea
    {
        explicit ImageArea(const TStripImage* image) : image(image) {}
        int Width() const override;
        int Height() const override;
        const TStripImage* image;
    };

    // Columns a .. b - 1 painted afresh: background, time axis and curve, nothing outside them.
    void RedrawColumns(QPainter& p, int a, int b);
    // The texts of cursors and events may reach into the axis area, which the axis then covers.
    void DrawYAxisOver(const ColumnRanges& painted);
    // The samples that came since the last drawing, and the gap ahead of them; the columns painted.
    ColumnRanges DrawNewSamples();
    void NoteCurveDrawn();
    int64_t SweepProgress() const;

    TStripImage* image;
    TDataBuffer* source;
    ImageArea area;
    DataBufferSamples samples;
    TPlotStyle style;
    PlotGeometry geometry;
    PlotAutoscale autoscale{geometry};
    TPlotYAxis axis{geometry, style};
    TPlotCurve curve{geometry, style};
    PlotCursors cursors{geometry};
    TPlotCursorPair cursorPainter{geometry, style, cursors};
    TPlotReviewLayer review;
    TPlotOverlays overlays{cursorPainter, review};
    // What the picture shows of the curve: the image generation and the sweep of the last drawing.
    struct DrawnCurve
    {
        unsigned generation = ~0u;
        uint32_t sampleCount = 0;
        uint32_t sweepStart = 0;
        int sweepX = 0;
        int64_t progress = 0;
    } drawnCurve;
    bool shown = true;
    int loadingBandPosition;
};
