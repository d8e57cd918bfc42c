#include "app/TLinePlot.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QLineF>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gui/ColorRef.h"
#include "app/TStripImage.h"
#include "model/StudyData.h"
#include "model/StudyEvent.h"
#include "model/TBreath.h"
#include "model/TDataBuffer.h"
#include "platform/FormatValue.h"

namespace {

constexpr TColor kHighlightColour = 0x8C0032;

QFont ArialFont(int height)
{
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(std::max(1, height));
    font.setWeight(QFont::Normal);
    return font;
}

// Text drawn with its cell's top-left corner at (x, y), as the image canvas places text.
void TextOut(QPainter& p, int x, int y, const QString& text)
{
    p.drawText(x, y + p.fontMetrics().ascent(), text);
}

int TextWidth(const QPainter& p, const QString& text)
{
    return p.fontMetrics().horizontalAdvance(text);
}

// Pixel centres, so that horizontal and vertical lines of the antialiased pass stay one pixel sharp.
QPointF Centre(int x, int y) { return QPointF(x + 0.5, y + 0.5); }

int ClampRow(double y)
{
    return int(std::clamp(y, -1.0e6, 1.0e6));
}

QPen Pen(TColor colour, double width)
{
    QPen pen(FromColorRef(colour));
    pen.setWidth(int(width));
    return pen;
}

// A vertical run of pixels y0..y1 (either order, both included) in column x, pen-wide.
QRect Column(int x, int y0, int y1, int width)
{
    width = std::max(1, width);
    return QRect(x - (width - 1) / 2, std::min(y0, y1), width, std::abs(y1 - y0) + 1);
}

// Collects one pass's curve segments, fill strokes and envelope lines so that each goes out in one
// call. Separate segments, not a polyline: Qt's antialiased polyline dims one-pixel steps.
struct CurveBatch
{
    std::vector<QLineF> segments;
    std::vector<QRect> strokes;
    std::vector<QRect> envelope;
    bool open = false;
    QPointF last;

    void Break() { open = false; }
    void Point(int x, int y)
    {
        const QPointF p = Centre(x, y);
        if (open)
            segments.emplace_back(last, p);
        last = p;
        open = true;
    }
    void Draw(QPainter& p, TColor curve, TColor env, double width) const
    {
        if (!segments.empty()) {
            p.setPen(Pen(curve, width));
            p.drawLines(segments.data(), int(segments.size()));
        }
        const QColor c = FromColorRef(curve);
        for (const QRect& r : strokes)
            p.fillRect(r, c);
        const QColor e = FromColorRef(env);
        for (const QRect& r : envelope)
            p.fillRect(r, e);
    }
};

// Sample s's row y at column x: a curve point or, in fill mode, a stroke to the base row; with the
// rows of the other samples of that pixel, [from, to), also their envelope.
template <class RowOf>
void AddColumn(CurveBatch& batch, int x, int y, bool fill, int base, int width, int64_t from, int64_t to, RowOf row)
{
    if (fill)
        batch.strokes.push_back(Column(x, base, y, width));
    else
        batch.Point(x, y);
    int lo = y, hi = y;
    for (int64_t i = from; i < to; ++i) {
        const int r = row(i);
        lo = std::min(lo, r);
        hi = std::max(hi, r);
    }
    if (hi - lo > 1)
        batch.envelope.push_back(Column(x, lo, hi, width));
}

}  // namespace

TLinePlot::TLinePlot(TStripImage* image_, const StudyData* eventList_,
                     const QString& title_, TColor curveColour_, int tickSpacing_, int tickStep_,
                     double signalScale_, int leftMargin_, double zeroFraction_, int timeAxisStrip_,
                     int fillToZeroLine_, int shortTick_, int longTick_, TColor axisColour_,
                     int cursorFontHeight_, TColor cursorTextColour_, TColor cursorLineColour_,
                     const StudyData* breathList_, TDataBuffer* source_)
    : leftMargin(leftMargin_), zeroFraction(zeroFraction_), fillToZeroLine(fillToZeroLine_),
      tickStep(tickStep_), tickSpacing(tickSpacing_), signalScale(signalScale_), title(title_),
      curveColour(curveColour_), image(image_), source(source_), activeCursor(&cursorA),
      timeAxisStrip(timeAxisStrip_), shortTick(shortTick_), longTick(longTick_),
      axisColour(axisColour_), cursorFontHeight(cursorFontHeight_),
      cursorTextColour(cursorTextColour_), cursorLineColour(cursorLineColour_),
      breathList(breathList_), eventList(eventList_), loadingBandPosition(leftMargin_)
{
    if (!(signalScale > 0.0))
        signalScale = 1.0;
    pixelsPerCount = double(tickSpacing) / (double(std::max(1, tickStep)) * signalScale);
    UpdateSampleCount();
}

// ---- geometry and samples ----

int TLinePlot::Width() const { return image->Image().width(); }
int TLinePlot::Height() const { return image->Image().height(); }

int64_t TLinePlot::FirstStored() const { return source ? int64_t(source->Offset()) : 0; }

int64_t TLinePlot::EndStored() const
{
    if (!source)
        return 0;
    return std::min<int64_t>(sampleCount, source->GetCount());
}

bool TLinePlot::Stored(int64_t s) const { return s >= FirstStored() && s < EndStored(); }

double TLinePlot::Value(int64_t s) const
{
    return Stored(s) ? double(source->GetAt(uint32_t(s))) : 0.0;
}

int TLinePlot::ZeroRow() const { return int(Height() * zeroFraction + verticalOffset); }

int TLinePlot::SampleToPixelY(double rawValue) const
{
    return ClampRow(ZeroRow() - rawValue * pixelsPerCount / gainDivisor);
}

int TLinePlot::Row(int64_t s) const { return SampleToPixelY(Value(s)); }

TColor TLinePlot::EnvelopeColour() const
{
    const auto part = [this](int shift) { return TColor(int(((curveColour >> shift) & 0xFF) * 0.75)) << shift; };
    return part(0) | part(8) | part(16);
}

uint32_t TLinePlot::GetVisibleSampleCount() const
{
    return uint32_t(std::max(0, Width() - leftMargin)) * uint32_t(samplesPerPixel);
}

uint32_t TLinePlot::PixelToSample(int x) const
{
    if (x < 0)
        return 0;
    const int64_t spp = samplesPerPixel;
    if (x < sweepX)
        return uint32_t(std::max<int64_t>(0, int64_t(sweepStart) + (x - leftMargin) * spp));
    if (x < sweepX + kGap)
        return 0;
    const int64_t back = int64_t(Width() - x) * spp;
    if (back >= int64_t(sweepStart))
        return 0;
    return uint32_t(int64_t(sweepStart) - back);
}

double TLinePlot::ValueAtPixel(int x) const
{
    if (displayMode == 2)
        return Value(WindowPixelToSample(x));
    if (x < 0 || (x >= sweepX && x < sweepX + kGap))
        return 0.0;
    // Columns of the older sweep before the first sample hold no value.
    if (x >= sweepX + kGap && int64_t(Width() - x) * samplesPerPixel >= int64_t(sweepStart))
        return 0.0;
    return Value(PixelToSample(x));
}

uint32_t TLinePlot::WindowPixelToSample(int x) const
{
    return uint32_t(std::max<int64_t>(0, int64_t(x - leftMargin) * samplesPerPixel + windowStart));
}

int TLinePlot::WindowSampleToPixel(uint32_t s) const
{
    if (s < windowStart)
        return leftMargin;
    return int((s - windowStart) / uint32_t(samplesPerPixel)) + leftMargin;
}

uint32_t TLinePlot::XToSample(int x) const
{
    return displayMode == 2 ? WindowPixelToSample(x) : PixelToSample(x);
}

// ---- simple setters ----

void TLinePlot::Reset()
{
    leftMargin = 40;
    sweepX = 0;
    sweepStart = 0;
    sampleCount = 0;
}

void TLinePlot::ResetScale()
{
    verticalOffset = 0;
    gainDivisor = 4.0;
}

void TLinePlot::SetSignalScale(int countsPerUnit)
{
    // A monitor that announces no scale must not turn the plot into a division by zero.
    signalScale = std::max(1, countsPerUnit);
    pixelsPerCount = double(tickSpacing) / (double(std::max(1, tickStep)) * signalScale);
}

void TLinePlot::UpdateSampleCount() { sampleCount = source ? source->GetCount() : 0; }

void TLinePlot::SetOffset(int pixels)
{
    verticalOffset = pixels;
    DrawYAxis();
}

void TLinePlot::SetSweepStart(uint32_t sample)
{
    sweepStart = sample;
    Redraw();
}

void TLinePlot::SetGainIndex(int n)
{
    if (n >= 1)
        gainDivisor = n / 4.0;
}

int TLinePlot::GetGainIndex() const { return int(gainDivisor * 4); }

void TLinePlot::SetTimeScale(int index)
{
    if (index >= 0)
        samplesPerPixel = 1 << std::min(index, 20);
}

void TLinePlot::SubtractFromLast(int value, int n)
{
    if (source && n > 0)
        source->SubtractFromLast(value, uint32_t(n));
}

void TLinePlot::SetViewOptions(TPlotViewOptions* options) { view = options ? options : &ownView; }

// ---- curve pass ----

void TLinePlot::BeginPass(QPainter& p) const
{
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Pen(curveColour, penWidth));
}

void TLinePlot::FillCurveArea(QPainter& p, int a, int b) const
{
    if (b > a)
        p.fillRect(QRect(a, 0, b - a, Height()), Qt::black);
}

void TLinePlot::DrawTimeAxis(QPainter& p, int a, int b) const
{
    const int w = Width();
    const int z = ZeroRow();
    const QColor colour = FromColorRef(axisColour);
    const int thick = std::max(1, int(penWidth));
    const int x0 = std::max(leftMargin, a);
    const int x1 = std::min(w, b);
    if (x1 > x0)
        p.fillRect(QRect(x0, z - (thick - 1) / 2, x1 - x0, thick), colour);
    // One tick per second of signal; a time scale beyond 256 samples per pixel still gets a step.
    const int step = std::max(1, 256 / samplesPerPixel);
    int k = a > leftMargin ? (a - leftMargin + step - 1) / step : 0;
    for (int x = leftMargin + k * step; x < w && x <= b; x += step, ++k) {
        const int len = k % 5 == 0 ? longTick : shortTick;
        p.fillRect(QRect(x - (thick - 1) / 2, z, thick, len), colour);
    }
}

// Draws samples s, s + spp, ... from column x + 1 on while columns stay below limit.
// Returns the last column reached; a column beyond the image wraps the sweep.
int TLinePlot::DrawNewPart(QPainter& p, int x, int64_t s, int limit)
{
    const int w = Width();
    const int spp = samplesPerPixel;
    const bool fill = fillMode == 1;
    const int base = fillToZeroLine ? ZeroRow() : Height();
    const int64_t end = EndStored();
    const auto row = [this](int64_t i) { return Row(i); };
    const bool envelope = spp > 15;
    CurveBatch batch;
    if (Stored(s))
        AddColumn(batch, x, Row(s), fill, base, int(penWidth), 0, 0, row);
    int last = x;
    while (s < end && x < limit) {
        if (x + 1 > w) {
            // In window mode too: a full window is then redrawn whole, with its breath bands.
            sweepStart = uint32_t(s);
            fullRedrawPending = 1;
            break;
        }
        ++x;
        last = x;
        if (Stored(s))
            AddColumn(batch, x, Row(s), fill, base, int(penWidth), s + 1, envelope ? std::min(s + spp, end) : 0, row);
        else
            batch.Break();
        s += spp;
    }
    batch.Draw(p, curveColour, EnvelopeColour(), penWidth);
    return last;
}

// The previous sweep, right to left from column x (sample s at the start) down to lowColumn.
void TLinePlot::DrawOlderSweep(QPainter& p, int x, int64_t s, int lowColumn) const
{
    const int spp = samplesPerPixel;
    const bool fill = fillMode == 1;
    const int base = fillToZeroLine ? ZeroRow() : Height();
    const int64_t first = FirstStored();
    const auto row = [this](int64_t i) { return Row(i); };
    const bool envelope = spp > 15;
    CurveBatch batch;
    if (Stored(s))
        AddColumn(batch, x, Row(s), fill, base, int(penWidth), 0, 0, row);
    while (x > lowColumn) {
        s -= spp;
        if (s < first)
            break;
        if (Stored(s))
            AddColumn(batch, x, Row(s), fill, base, int(penWidth), envelope ? std::max(s - spp + 1, first) : 0,
                      envelope ? s : 0, row);
        else
            batch.Break();
        --x;
    }
    batch.Draw(p, curveColour, EnvelopeColour(), penWidth);
}

void TLinePlot::DrawCurve(QPainter& p)
{
    const int w = Width();
    if (displayMode == 2) {
        DrawNewPart(p, leftMargin + 1, windowStart, w + 1);
        return;
    }
    sweepX = DrawNewPart(p, leftMargin + 1, sweepStart, w + 1);
    if (sweepX + kGap < w)
        DrawOlderSweep(p, w, sweepStart, sweepX + kGap);
}

void TLinePlot::DrawCurveColumns(QPainter& p, int a, int b)
{
    const int64_t spp = samplesPerPixel;
    // Nothing of the curve lies left of the curve area.
    const int c = std::max(a - 1, leftMargin + 1);
    if (displayMode == 2) {
        DrawNewPart(p, c, int64_t(windowStart) + spp * (c - leftMargin - 1), b);
        return;
    }
    if (sweepX >= c)
        sweepX = std::max(sweepX, DrawNewPart(p, c, int64_t(sweepStart) + spp * (c - leftMargin - 1), b));
    if (sweepX + kGap < b)
        DrawOlderSweep(p, b - 1, int64_t(sweepStart) - spp * (Width() - b + 1), std::max(c, sweepX + kGap));
}

void TLinePlot::RedrawColumns(QPainter& p, int a, int b)
{
    if (!shown) {
        image->HideImage();
        return;
    }
    if (a < 1)
        a = 0;
    if (b >= Width())
        b = Width();
    FillCurveArea(p, a, b);
    DrawTimeAxis(p, a - 1, b + 1);
    DrawCurveColumns(p, a - 1, b + 2);
    image->ShowImage();
}

void TLinePlot::Redraw()
{
    if (!shown) {
        image->HideImage();
        return;
    }
    {
        QPainter p(&image->Image());
        BeginPass(p);
        if (displayMode == 2)
            PaintBreathBands(p);
        else
            FillCurveArea(p, leftMargin + 1, Width());
        DrawTimeAxis(p, leftMargin, Width());
        DrawCurve(p);
    }
    DrawCursor(cursorA);
    DrawCursor(cursorB);
    DrawCursorDelta();
    if (displayMode == 2)
        DrawEventLabels();
    image->ShowImage();
}

void TLinePlot::EraseMovedCursor(QPainter& p, int which)
{
    TPlotCursor& c = which == 0 ? cursorA : cursorB;
    if (!c.dragging)
        return;
    const int lo = std::min(currentX[which], lastDrawnX[which]);
    const int hi = std::max(currentX[which], lastDrawnX[which]);
    if (lo > leftMargin + 1) {
        const CursorTexts& t = texts[which];
        const int left = view->units ? std::max(t.titleWidth + 5, t.unitWidth + 5) : 0;
        int right;
        if (title == QLatin1String("Volume"))
            right = 300;
        else if (title == QLatin1String("Pesoph") && view->baydurQuotient)
            right = 400;
        else if (labelsLow)
            right = 200;
        else if (t.rightHand && view->deltas)
            right = (timeAxisStrip ? timeDeltaExtent : t.deltaExtent) + 30;
        else
            right = t.valueWidth + 30;
        if (timeAxisStrip)
            right += t.timeWidth + 5;
        RedrawColumns(p, lo - left - 1, hi + right + 2);
    }
    lastDrawnX[which] = currentX[which];
}

void TLinePlot::DrawCursorsAndDelta()
{
    const bool lowA = DrawCursor(cursorA);
    const bool lowB = DrawCursor(cursorB);
    labelsLow = lowA || lowB;
    DrawCursorDelta();
}

void TLinePlot::UpdatePlot()
{
    if (!shown)
        return;
    if (fullRedrawPending) {
        fullRedrawPending = 0;
        Redraw();
    } else {
        const int x1 = sweepX;
        const int64_t x2 = (int64_t(sampleCount) - int64_t(sweepStart)) / samplesPerPixel + leftMargin + kGap;
        {
            QPainter p(&image->Image());
            BeginPass(p);
            RedrawColumns(p, x1, int(std::clamp<int64_t>(x2, -1, Width())));
            EraseMovedCursor(p, 0);
            EraseMovedCursor(p, 1);
        }
        DrawCursorsAndDelta();
        if (displayMode == 2)
            DrawEventLabels();
    }
    if (lastDrawnX[1] == currentX[1])
        DrawYAxis();
}

// ---- y axis ----

// The axis is redrawn on nearly every tick but changes rarely: it is painted once into a picture of
// its own and copied while nothing it depends on has changed.
void TLinePlot::DrawYAxis()
{
    QImage& target = image->Image();
    const int h = Height();
    const int w = std::min(leftMargin + 1, Width());
    if (w < 1)
        return;
    const AxisKey key{w, h, leftMargin, verticalOffset, titleFontHeight, numberFontHeight, zeroFraction,
                      gainDivisor, penWidth, tickSpacing, tickStep, shortTick, axisColour, curveColour, title};
    if (!(key == axisKey) || axisPicture.isNull()) {
        axisPicture = QImage(w, h, target.format());
        PaintYAxis(axisPicture);
        axisKey = key;
    }
    const qsizetype bytes = qsizetype(w) * 4;
    for (int y = 0; y < h; ++y)
        std::memcpy(target.scanLine(y), axisPicture.constScanLine(y), size_t(bytes));
}

void TLinePlot::PaintYAxis(QImage& picture) const
{
    const int h = picture.height();
    QPainter p(&picture);
    p.fillRect(QRect(0, 0, leftMargin + 1, h), Qt::black);
    p.setPen(Pen(axisColour, penWidth));

    p.save();
    p.setFont(ArialFont(titleFontHeight));
    p.setPen(FromColorRef(curveColour));
    const auto rotated = [&p](const QString& text, int x, int y, const QRect& clip) {
        p.save();
        p.setClipRect(clip);
        p.translate(x, y);
        p.rotate(-90);
        TextOut(p, 0, 0, text);
        p.restore();
    };
    const int blank = title.indexOf(QLatin1Char(' '));
    if (title.size() <= 9 || blank < 0) {
        const int w = TextWidth(p, title);
        rotated(title, leftMargin / 5, (w + h) / 2, QRect(QPoint(0, (h - w) / 2), QPoint(leftMargin - 10, h)));
    } else {
        const QString first = title.left(blank);
        const QString rest = title.mid(blank);
        const int w1 = TextWidth(p, first);
        const int w2 = TextWidth(p, rest);
        const int mid = leftMargin / 2 - 10;
        rotated(first, leftMargin / 10, (w1 + h) / 2, QRect(QPoint(0, (h - w1) / 2), QPoint(mid, h)));
        rotated(rest, mid, (w2 + h) / 2, QRect(QPoint(mid, (h - w2) / 2), QPoint(leftMargin, h)));
    }
    p.restore();

    p.drawLine(leftMargin, 0, leftMargin, h);

    p.setFont(ArialFont(numberFontHeight));
    const int spacing = std::max(1, int(tickSpacing / gainDivisor));
    const int z = int(h * zeroFraction) + verticalOffset;
    const int labelRight = leftMargin - shortTick;
    const auto tick = [&](int y, int value, bool label) {
        p.drawLine(leftMargin, y, leftMargin - shortTick, y);
        if (label) {
            const QString text = QString::number(value);
            TextOut(p, labelRight - TextWidth(p, text), y - 5, text);
        }
    };
    tick(z, 0, true);
    int last = z;
    int gap = 14;
    int value = 0;
    for (int y = z + spacing; y < h; y += spacing) {
        value -= tickStep;
        const bool label = y - last >= gap;
        tick(y, value, label);
        if (label) {
            last = y;
            gap = 20;
        }
    }
    last = z;
    gap = 14;
    value = 0;
    for (int y = z - spacing; y > 0; y -= spacing) {
        value += tickStep;
        const bool label = last - y >= gap;
        tick(y, value, label);
        if (label) {
            last = y;
            gap = 20;
        }
    }
}

// ---- loading animation ----

void TLinePlot::DrawLoadingBand()
{
    DrawYAxis();
    image->ShowImage();
    const int w = Width();
    const int h = Height();
    QPainter p(&image->Image());
    BeginPass(p);
    p.fillRect(QRect(QPoint(leftMargin - 20, 0), QPoint(w - 1, h - 1)), Qt::black);
    const int pos = loadingBandPosition;
    const int r = h / 2 - 2;
    for (int x = std::max(pos - 240, leftMargin - 10); x < pos; ++x) {
        const int c = int((x - (pos - 240)) / 240.0 * 80);
        p.fillRect(QRect(x, r, 1, 5), QColor(c, c, c));
    }
    loadingBandPosition = pos + 5;
    if (w < pos - 235)
        loadingBandPosition = leftMargin - 120;
}

// ---- autoscale ----

double TLinePlot::PixelSpan(uint32_t s1, uint32_t s2, double d) const
{
    return std::fabs(Value(s1) * pixelsPerCount / d - Value(s2) * pixelsPerCount / d);
}

double TLinePlot::FindGainDivisor(uint32_t s1, uint32_t s2, int h, int limit) const
{
    int i = int(gainDivisor * 4);
    double d = gainDivisor;
    double span;
    do {
        d = i / 4.0;
        span = PixelSpan(s1, s2, d);
        --i;
    } while (span < h && i > 0);
    ++i;
    do {
        d = i / 4.0;
        span = PixelSpan(s1, s2, d);
        ++i;
    } while (span > h && i < limit);
    return d;
}

void TLinePlot::FitOffset(uint32_t s1, uint32_t s2, double d, int limit)
{
    const int h = Height();
    const auto row = [&](uint32_t s) { return int(h * zeroFraction + verticalOffset) - Value(s) * pixelsPerCount / d; };
    do {
        ++verticalOffset;
    } while (row(s1) < 0 && verticalOffset < limit);
    do {
        --verticalOffset;
    } while (row(s2) >= h && verticalOffset > -limit);
}

void TLinePlot::AutoScale()
{
    const int h = Height();
    const int z = int(h * zeroFraction + verticalOffset);
    const int64_t visible = std::max<int64_t>(1, GetVisibleSampleCount());
    const int64_t n = std::min<int64_t>(source ? source->GetCount() : 0, visible);
    int64_t lo;
    int64_t hi;
    if (displayMode == 2) {
        lo = windowStart;
        hi = int64_t(windowStart) + n;
    } else {
        const int64_t start = sweepStart;
        const int64_t k = start / visible;
        lo = start - ((k + 1) * visible - start);
        hi = start + n;
    }
    lo = std::max(lo, FirstStored());
    hi = std::min(hi, EndStored());

    double prevMin = 32768.0;
    double prevMax = -32768.0;
    for (int pass = 0; pass < 474; ++pass) {
        double mn = 32768.0;
        double mx = -32768.0;
        for (int64_t s = lo; s < hi; s += samplesPerPixel) {
            const double y = std::trunc(z - Value(s) * pixelsPerCount / gainDivisor);
            if (y < mn) {
                mn = y;
                autoscaleTop = uint32_t(s);
            }
            if (y > mx) {
                mx = y;
                autoscaleBottom = uint32_t(s);
            }
        }
        const double d = FindGainDivisor(autoscaleTop, autoscaleBottom, h, 70);
        FitOffset(autoscaleTop, autoscaleBottom, d, 200);
        gainDivisor = d;
        if (mn == prevMin && mx == prevMax)
            break;
        prevMin = mn;
        prevMax = mx;
    }
}

// ---- cursors ----

void TLinePlot::CursorMouseDown(int x, bool ctrlHeld)
{
    if (ctrlHeld) {
        if (cursorA.x >= 0 && (cursorB.x < 0 || std::abs(x - cursorB.x) >= std::abs(x - cursorA.x)))
            cursorA.highlighted = !cursorA.highlighted;
        else
            cursorB.highlighted = !cursorB.highlighted;
        return;
    }
    cursorA.highlighted = false;
    cursorB.highlighted = false;
    TPlotCursor* chosen;
    if (cursorA.x <= 0)
        chosen = &cursorA;
    else if (cursorB.x <= 0)
        chosen = &cursorB;
    else if (x < leftMargin)
        return;
    else
        chosen = std::abs(x - cursorA.x) < std::abs(x - cursorB.x) ? &cursorA : &cursorB;
    activeCursor = chosen;
    chosen->dragging = 1;
    chosen->sampleIndex = int(XToSample(x));
    chosen->sampleIndexValid = true;
}

void TLinePlot::CursorMouseMove(int x, bool ctrlHeld)
{
    lastMouseX = x;
    hoverA = ctrlHeld && cursorA.x >= leftMargin && std::abs(x - cursorA.x) < 5;
    hoverB = ctrlHeld && cursorB.x >= leftMargin && std::abs(x - cursorB.x) < 5;
    if (activeCursor->dragging) {
        activeCursor->x = x;
        currentX[activeCursor == &cursorB ? 1 : 0] = x;
        if (displayMode == 2) {
            activeCursor->sampleIndex = int(WindowPixelToSample(x));
            activeCursor->sampleIndexValid = true;
        }
    }
}

void TLinePlot::CursorMouseUp()
{
    activeCursor->dragging = 0;
    if (activeCursor->x < leftMargin) {
        activeCursor->x = -1;
        if (displayMode == 2) {
            activeCursor->sampleIndex = -1;
            activeCursor->sampleIndexValid = false;
        }
    } else {
        activeCursor->sampleIndex = int(XToSample(activeCursor->x));
        activeCursor->sampleIndexValid = true;
    }
}

void TLinePlot::ClearCursor(TPlotCursor& cursor)
{
    cursor.x = -1;
    if (displayMode == 2) {
        cursor.sampleIndex = -1;
        cursor.sampleIndexValid = false;
    }
}

void TLinePlot::ClearCursors()
{
    ClearCursor(cursorA);
    ClearCursor(cursorB);
}

bool TLinePlot::IsNearOtherCursor(const TPlotCursor& c) const
{
    if (cursorA.x < 0 || cursorB.x < 0)
        return false;
    if (&c == &cursorA)
        return cursorA.x >= cursorB.x && cursorA.x - cursorB.x < 50;
    return cursorB.x > cursorA.x && cursorB.x - cursorA.x < 50;
}

uint32_t TLinePlot::CursorSample(const TPlotCursor& c) const
{
    if (displayMode == 2 && c.sampleIndexValid && c.sampleIndex >= 0)
        return uint32_t(c.sampleIndex);
    return XToSample(c.x);
}

QString TLinePlot::FormatSeconds(double seconds)
{
    if (seconds < 0)
        seconds = 0;
    const long a = long(std::floor(seconds * 100));
    char text[48];
    std::snprintf(text, sizeof text, "%ld.%02ld", a / 100, a % 100);
    return QString::fromLatin1(text);
}

bool TLinePlot::DrawCursor(TPlotCursor& c)
{
    const int which = &c == &cursorB ? 1 : 0;
    if (displayMode == 2 && c.sampleIndexValid && c.sampleIndex >= 0)
        c.x = WindowSampleToPixel(uint32_t(c.sampleIndex));
    bool low = false;
    if (c.x >= leftMargin + 1) {
        const int h = Height();
        CursorTexts& t = texts[which];
        QPainter p(&image->Image());
        p.setFont(ArialFont(cursorFontHeight));

        const bool highlighted = c.highlighted || (which == 0 ? hoverA : hoverB);
        p.setPen(Pen(highlighted ? kHighlightColour : cursorLineColour,
                     highlighted ? std::trunc(penWidth * 4) : penWidth));
        p.drawLine(c.x, -1, c.x, h);
        p.setPen(FromColorRef(cursorTextColour));

        low = IsNearOtherCursor(c);
        labelsLow = low;
        const int row = low ? 14 : 0;

        QString unit = QStringLiteral("cmH2O");
        int decimals = 1;
        if (title == QLatin1String("Volume")) {
            unit = QStringLiteral("mL");
            decimals = 0;
        } else if (title == QLatin1String("Flow")) {
            unit = QStringLiteral("L/min");
        } else if (title == QLatin1String("CO2")) {
            unit = view->co2Unit == 0 ? QStringLiteral("mmHg") : view->co2Unit == 1 ? QStringLiteral("kPa") : QString();
        } else if (title == QLatin1String("Impedance")) {
            unit = QStringLiteral("ohm");
        }
        const auto valueText = [decimals](double v) { return QString::fromStdString(FormatValue(v, decimals)); };

        const uint32_t k = CursorSample(c);
        const QString value = valueText(Value(k) / signalScale);
        const auto measure = [&] {
            t.valueWidth = TextWidth(p, value);
            t.titleWidth = TextWidth(p, title);
            t.unitWidth = TextWidth(p, unit);
        };
        measure();

        const bool leftHand = (cursorA.x >= c.x && cursorB.x >= c.x) || cursorA.x < 1 || cursorB.x < 1;
        if (view->units && leftHand) {
            p.setFont(ArialFont(cursorFontHeight - 2));
            measure();
            TextOut(p, c.x - (t.titleWidth + 5), row, title);
            TextOut(p, c.x - (t.unitWidth + 5), row + 14, unit);
            if (timeAxisStrip) {
                const QString timeUnit = timeFormatHms ? QStringLiteral("h:m:s") : QStringLiteral("s");
                const QString time = QStringLiteral("Time");
                TextOut(p, c.x - TextWidth(p, timeUnit) - 5, h + row - 17, timeUnit);
                TextOut(p, c.x - (TextWidth(p, time) + 5), h + row - 28, time);
            }
            p.setFont(ArialFont(cursorFontHeight));
            measure();
        }

        TextOut(p, c.x + 5, row, value);

        t.rightHand = c.x >= 0 && cursorA.x >= 0 && cursorB.x >= 0 && c.x >= cursorA.x && c.x >= cursorB.x;
        if (t.rightHand) {
            const double vA = Value(CursorSample(cursorA));
            const double vB = Value(CursorSample(cursorB));
            double delta = 0.0;
            if (view->deltas) {
                delta = (vA - vB) / signalScale * (cursorB.x < cursorA.x ? 1 : -1);
                const QString text = QStringLiteral("Δ: ") + valueText(delta);
                const int o = low ? t.valueWidth + 10 : 10;
                TextOut(p, c.x + o, row + (low ? 0 : 14), text);
                t.deltaExtent = o + TextWidth(p, text);
            } else {
                t.deltaExtent = t.valueWidth + 10;
            }
            if (view->baydurQuotient && title == QLatin1String("Pairway"))
                view->lastDeltaPaw = delta;
            if (view->baydurQuotient && title == QLatin1String("Pesoph")) {
                QString ratio = QStringLiteral("   ");
                if (view->lastDeltaPaw != 0.0 && delta != 0.0)
                    ratio = QString::fromStdString(FormatValue(delta / view->lastDeltaPaw, 2));
                TextOut(p, c.x + (low ? t.deltaExtent + 5 : 15), low ? 14 : 28, QStringLiteral("ΔPes/ΔPaw: ") + ratio);
            }
        }

        const double seconds = k / 256.0;
        QString time;
        if (timeFormatHms) {
            const int n = int(seconds);
            const int cs = int((seconds - n) * 100);
            const int hh = n / 3600, mm = n % 3600 / 60, ss = n % 60;
            char text[64];
            if (hh >= 1)
                std::snprintf(text, sizeof text, "%d:%02d:%02d.%02d", hh, mm, ss, cs);
            else if (mm >= 1)
                std::snprintf(text, sizeof text, "%d:%02d.%02d", mm, ss, cs);
            else
                std::snprintf(text, sizeof text, "%d.%02d", ss, cs);
            time = QString::fromLatin1(text);
        } else {
            time = FormatSeconds(seconds);
        }
        t.timeWidth = TextWidth(p, time);
        if (timeAxisStrip)
            TextOut(p, c.x + 5, h + row - 31, time);
    }
    if (c.x < 140)
        DrawYAxis();
    return low;
}

void TLinePlot::DrawCursorDelta()
{
    if (!timeAxisStrip || !view->deltas || cursorA.x <= leftMargin || cursorB.x <= leftMargin)
        return;
    QPainter p(&image->Image());
    p.setFont(ArialFont(cursorFontHeight));
    p.setPen(Pen(cursorLineColour, penWidth));
    const int y = Height() - 5;
    const int64_t ka = CursorSample(cursorA);
    const int64_t kb = CursorSample(cursorB);
    const QString text = QStringLiteral("Δ: ") + FormatSeconds(std::llabs(kb - ka) / 256.0);
    const int right = cursorB.x < cursorA.x ? 0 : 1;
    const int o = labelsLow ? texts[right].timeWidth + 10 : 10;
    int x;
    if (right == 0) {
        p.drawLine(cursorA.x - 3, y, cursorB.x + 2, y);
        x = cursorA.x + o;
    } else {
        p.drawLine(cursorA.x + 2, y, cursorB.x - 3, y);
        x = cursorB.x + o;
    }
    p.setPen(FromColorRef(cursorTextColour));
    TextOut(p, x, y - 13, text);
    timeDeltaExtent = TextWidth(p, text) + 10;
}

// ---- review: breath bands, event labels, selection ----

void TLinePlot::PaintBreathBands(QPainter& p) const
{
    const int w = Width();
    const int h = Height();
    FillCurveArea(p, leftMargin + 1, w);
    if (!source || !breathList)
        return;
    const int64_t ws = windowStart;
    const int64_t we = ws + GetVisibleSampleCount();
    const int64_t spp = samplesPerPixel;
    const auto column = [&](int64_t s) { return int(std::clamp<int64_t>((s - ws) / spp + leftMargin, -1, w + 1)); };
    TBreath* b = breathList->GetFirstBreath();
    while (b && b->GetStart() < ws)
        b = b->GetNext();
    if (!b)
        return;
    if (b->GetPrevious())
        b = b->GetPrevious();
    for (TBreath* next; b && (next = b->GetNext()) && b->GetStart() < we; b = next) {
        TColor colour = b->IsSelected() ? 0x555555 : 0x000000;
        if (b->IsMarked())
            colour += 0x200000;
        const int64_t start = b->GetStart();
        const int64_t eoi = b->GetEndOfInspiration();
        int x1;
        int xi;
        if (start >= ws) {
            x1 = column(start);
            xi = int(std::clamp<int64_t>((eoi - start) / spp + x1, -1, w + 1));
        } else {
            x1 = leftMargin;
            xi = eoi >= ws ? column(eoi) : leftMargin;
        }
        const int xn = column(next->GetStart());
        // An end of inspiration outside its breath must not paint over the neighbours.
        xi = std::clamp(xi, x1, std::max(x1, xn));
        if (xn > xi)
            p.fillRect(QRect(xi, 0, xn - xi, h), FromColorRef(colour));
        if (xi > x1)
            p.fillRect(QRect(x1, 0, xi - x1, h), FromColorRef(colour + 0x202020));
    }
}

void TLinePlot::DrawEventLabels()
{
    if (image->y() >= 50 || !source || !eventList)
        return;
    const int64_t ws = windowStart;
    const int64_t we = ws + GetVisibleSampleCount();
    QPainter p(&image->Image());
    p.setFont(ArialFont(cursorFontHeight));
    p.setPen(FromColorRef(0x969696));
    bool past = false;
    eventList->ForEachEvent([&](const StudyEvent& e) {
        const int64_t pos = e.GetPosition();
        if (past || pos >= we) {
            past = true;
            return;
        }
        if (pos >= ws)
            TextOut(p, int((pos - ws) / samplesPerPixel) + leftMargin, 14, QString::fromStdString(e.ToText()));
    });
}

void TLinePlot::SelectBreathAtMouse()
{
    if (!breathList)
        return;
    const uint32_t s = WindowPixelToSample(lastMouseX);
    for (TBreath* b = breathList->GetFirstBreath(); b; b = b->GetNext()) {
        const TBreath* next = b->GetNext();
        b->SetSelected(next && b->GetStart() <= s && s < next->GetStart());
    }
}

void TLinePlot::ToggleBreathMarkAtMouse()
{
    if (!breathList)
        return;
    const uint32_t s = WindowPixelToSample(lastMouseX);
    for (TBreath* b = breathList->GetFirstBreath(); b; b = b->GetNext()) {
        const TBreath* next = b->GetNext();
        if (next && b->GetStart() <= s && s < next->GetStart()) {
            b->SetMarked(!b->IsMarked());
            return;
        }
    }
}

void TLinePlot::MoveCursorBySamples(int delta, bool rightmost)
{
    const bool placedA = cursorA.x >= leftMargin + 1;
    const bool placedB = cursorB.x >= leftMargin + 1;
    TPlotCursor* c;
    if (placedA && placedB) {
        if (rightmost)
            c = cursorA.x > cursorB.x ? &cursorA : &cursorB;
        else
            c = cursorA.x < cursorB.x ? &cursorA : &cursorB;
    } else if (placedA) {
        c = &cursorA;
    } else if (placedB) {
        c = &cursorB;
    } else {
        return;
    }
    int64_t current = c->sampleIndexValid && c->sampleIndex >= 0 ? c->sampleIndex : int64_t(WindowPixelToSample(c->x));
    const int64_t index = std::clamp<int64_t>(std::max<int64_t>(current, 0) + delta, 0, INT32_MAX);
    c->x = WindowSampleToPixel(uint32_t(index));
    c->sampleIndex = int(index);
    c->sampleIndexValid = true;
}
