// Plain headers first: some of them use "signals" and "slots" as names, which Qt defines as macros.
#include "model/StudyData.h"
#include "model/StudySignals.h"
#include "platform/IniFile.h"

#include "app/StripGrid.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>
#include <QGridLayout>
#include <QMenu>
#include <QSpinBox>
#include <QWidget>
#include <algorithm>
#include <vector>

#include "app/DrawPacer.h"
#include "app/TLinePlot.h"
#include "gui/TStripImage.h"

namespace {

// The stretch of a shown row of the grid; a hidden row has none.
constexpr int kShownRowStretch = 1;

// Hands on every press and release of the Ctrl key, whichever widget has the focus; a program that
// loses the focus sees no release, so it counts as one.
class CtrlKeyWatch : public QObject
{
public:
    // Holds the callback and at once starts watching, so the watch is live for as long as the
    // object exists.
    explicit CtrlKeyWatch(std::function<void(bool)> changed_) : changed(std::move(changed_))
    {
        // A filter on the application object sees the events sent to every object before they
        // arrive, which is how a Ctrl press is caught whichever widget has the focus.
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        // Only the Control key counts; the callback gets true on a press and false on a release,
        // and every other key passes by unreported.
        if ((type == QEvent::KeyPress || type == QEvent::KeyRelease) &&
            static_cast<QKeyEvent*>(event)->key() == Qt::Key_Control)
            changed(type == QEvent::KeyPress);
        else if (type == QEvent::ApplicationDeactivate)
            changed(false);
        // The base filter returns false, so every event still reaches its target; this filter only
        // watches and never swallows a key.
        return QObject::eventFilter(watched, event);
    }

private:
    // Called on the GUI thread from inside event delivery; for the grid it is CtrlKey.
    std::function<void(bool)> changed;
};

} // namespace

// Each row is first set to no strip, then the strips claim their rows, so only rows named by a
// strip definition get an index. The Ctrl watch is made last, after the menu and the picture
// connections are in place.
TStripGrid::TStripGrid(const Widgets& w, TIniFile& settings_, StudyData& study_, RedrawRequests& requests_)
    : rows(w.rows), grid(w.grid), hmsFormat(w.hmsFormat), pesPae(w.pesPae), deltas(w.deltas),
      signalUnits(w.signalUnits), settings(settings_), study(study_), requests(requests_)
{
    // Every row starts with the shown stretch; ToggleSignalStrip sets a row's stretch to zero when
    // it hides the row.
    for (int n = 0; n < kStripNumbers; ++n) {
        rows[size_t(n)].strip = -1;
        grid->setRowStretch(n, kShownRowStretch);
    }
    // Each strip index is written into the row its definition names, using CO2 unit 0.
    // StripByNumber reads this mapping back.
    for (int i = 0; i < kStripCount; ++i)
        rows[size_t(MainSettings::StripFor(StripIndex(i), 0).number)].strip = i;
    // All three options start on; ApplyStartupView turns off the ones the settings have off.
    viewOptions.units = viewOptions.baydurQuotient = viewOptions.deltas = true;
    BuildSignalsMenu(w);
    ConnectImages();
    // Destroying this object with the grid also ends the watch, because Qt drops a deleted object
    // from the filter list.
    ctrlWatch = std::make_unique<CtrlKeyWatch>([this](bool held) { CtrlKey(held); });
}

// Defined here rather than in the header because the plots and the Ctrl watch must be complete
// types when their unique_ptrs are destroyed.
TStripGrid::~TStripGrid() = default;

namespace {

// One item of the strip menu's columns: the action's text and check mark, and a click that runs it
// and closes the menu.
QToolButton* MenuColumnItem(QAction* action, QMenu* menu)
{
    // The button has no parent until the layout that it is added to gives it one.
    auto* button = new QToolButton;
    // The button shows the icon text, which drops a trailing blank the item's caption has.
    action->setIconText(action->text());
    // With a default action, the button shows the action's text and check state and triggers the
    // action when clicked.
    button->setDefaultAction(action);
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A click on a widget placed inside a menu does not close the menu by itself, so the action's
    // trigger closes it.
    QObject::connect(action, &QAction::triggered, menu, &QMenu::close);
    return button;
}

} // namespace

void TStripGrid::BuildSignalsMenu(const Widgets& w)
{
    // Parented to the grid panel, so the panel deletes it.
    signalsMenu = new QMenu(w.gridPanel);
    signalsMenu->setObjectName(QStringLiteral("PopupMenuSignals"));
    // Two columns, the second from "Volume" on: a menu of actions has no column break, so the
    // columns are a widget of their own that shows and runs the same actions.
    auto* columns = new QWidget;
    auto* layout = new QHBoxLayout(columns);
    layout->setContentsMargins(2, 2, 2, 2);
    auto* first = new QVBoxLayout;
    auto* second = new QVBoxLayout;
    layout->addLayout(first);
    layout->addLayout(second);
    first->addWidget(MenuColumnItem(w.all, signalsMenu));
    first->addStretch();
    // Rows 3 to 10 are the strip rows; all of them go in the second column.
    for (int n = 3; n <= 10; ++n)
        second->addWidget(MenuColumnItem(rows[size_t(n)].item, signalsMenu));
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    second->addWidget(line);
    // The view options sit below a separator line, in the same column as the strip rows.
    for (QAction* a : {hmsFormat, pesPae, deltas, signalUnits})
        second->addWidget(MenuColumnItem(a, signalsMenu));
    // The menu owns this action, and the action takes the columns widget as its default widget.
    auto* columnsAction = new QWidgetAction(signalsMenu);
    columnsAction->setDefaultWidget(columns);
    signalsMenu->addAction(columnsAction);
    // The rows without a strip keep items of their own, never shown.
    for (int n = 0; n <= 2; ++n)
        rows[size_t(n)].item->setVisible(false);
    // A right click anywhere on the grid opens the menu: on a strip's picture, which asks for it
    // itself, and on the rest of the panel (strip buttons, gaps).
    std::vector<QWidget*> askers{w.gridPanel};
    // Every row's picture is included, including those of rows 0, 1, 2 and 11.
    for (const Row& r : rows)
        askers.push_back(r.image);
    for (QWidget* asker : askers) {
        asker->setContextMenuPolicy(Qt::CustomContextMenu);
        // The connection uses the asker as its context, so it ends when the asker is destroyed.
        // mapToGlobal turns the widget-local point into the screen position that popup needs.
        QObject::connect(asker, &QWidget::customContextMenuRequested, asker,
                         [this, asker](const QPoint& p) { signalsMenu->popup(asker->mapToGlobal(p)); });
    }
}

void TStripGrid::ConnectImages()
{
    // All twelve rows are wired, including those that have no strip.
    for (int n = 0; n < kStripNumbers; ++n) {
        TStripImage* image = rows[size_t(n)].image;
        QObject::connect(image, &TStripImage::MouseMoved, image,
                         [this](int x, Qt::KeyboardModifiers mods) { MouseMove(x, mods); });
        QObject::connect(image, &TStripImage::MousePressed, image,
                         [this](int x, Qt::MouseButton button, Qt::KeyboardModifiers mods) {
                             // Only the left button drives the cursors; the right button opens the
                             // menu instead.
                             if (button == Qt::LeftButton)
                                 MouseDown(x, mods);
                         });
        QObject::connect(image, &TStripImage::MouseReleased, image,
                         [this, n](int, Qt::MouseButton button, Qt::KeyboardModifiers mods) {
                             if (button != Qt::LeftButton)
                                 return;
                             // The cursors are released before stripClicked runs, so the handler
                             // sees them settled.
                             MouseUp();
                             // stripClicked may be empty, because only the review program sets it.
                             if (stripClicked)
                                 stripClicked(n, mods.testFlag(Qt::ControlModifier));
                         });
        // These flags are kept per row and are read back through IsHovered.
        QObject::connect(image, &TStripImage::Entered, image, [this, n] { hover[size_t(n)] = true; });
        QObject::connect(image, &TStripImage::Left, image, [this, n] {
            hover[size_t(n)] = false;
            PointerLeft();
        });
        // A new picture size needs the whole strip and its axis again.
        QObject::connect(image, &TStripImage::Resized, image, [this] { requests.RequestBoth(); });
    }
}

// The i-th buffer goes to strip index i, so the buffer list must follow the StripIndex order.
void TStripGrid::CreateStrips(const MainSettings& config, int co2Unit)
{
    viewOptions.co2Unit = co2Unit;
    StudySignals* shown = study.GetShownSignals();
    TDataBuffer* sources[kStripCount] = {shown->GetFlowBuffer(), shown->GetVolumeBuffer(), shown->GetPawBuffer(),
                                         shown->GetPesBuffer(), shown->GetPtranspBuffer(), shown->GetPgaBuffer(),
                                         shown->GetPdiBuffer(), shown->GetCO2Buffer()};
    for (int i = 0; i < kStripCount; ++i) {
        const StripDefinition d = MainSettings::StripFor(StripIndex(i), co2Unit);
        const Row& row = rows[size_t(d.number)];
        // Each plot draws into the picture of the row its definition names, and it keeps pointers
        // into the study and its buffer.
        plots[size_t(i)] = std::make_unique<TLinePlot>(
            row.image, &study, StripIndex(i), QString::fromStdString(config.titles[size_t(i)]), config.colours[size_t(i)],
            d.tickSpacing, d.tickStep, d.countsPerUnit, 40, d.zeroFraction, d.timeAxisStrip ? 1 : 0,
            d.fillToZeroLine ? 1 : 0, config.markSize, config.markSizeBig, config.colorAxis, config.fontSizeCursor,
            config.colorCursor, config.colorCursorPlace, &study, sources[i]);
        TLinePlot& plot = *plots[size_t(i)];
        plot.SetViewOptions(&viewOptions);
        plot.SetTimeScale(timeScaleIndex);
        // The Pga and Pdi strips start at their up-downs' positions.
        plot.SetGainIndex(d.number == 8 || d.number == 9 ? row.upDown->value() : d.gainIndex);
    }
    // This starting value holds only until the first ToggleSignalStrip recomputes which strip
    // draws the time texts.
    timeAxisStrip = kCO2;
}

void TStripGrid::ApplyStartupView(const MainSettings& config)
{
    // visibleStripCount starts at kStripNumbers, so the four rows that have no strip count as
    // shown. Each toggle of a checked row hides that row and lowers the count by one.
    plots[kPdi]->SetTimeAxisStrip(false);
    // Rows 0 to 2 lost their menu items in BuildSignalsMenu; row 11 loses its item here.
    rows[11].item->setVisible(false);
    for (int n : {11, 0, 1, 2})
        ToggleStripRow(n);
    // Clears every row's picture, including the rows just hidden.
    ClearPictures(true);
    // The count-above-one guard in ToggleSignalStrip keeps one strip shown even if the settings
    // turn every row off.
    for (int n = 3; n <= 10; ++n)
        if (!config.signalShown[size_t(n)])
            ToggleStripRow(n);
    if (!config.baydurQuotient)
        TogglePesPae();
    if (!config.deltas)
        ToggleDeltas();
    if (!config.units)
        ToggleSignalUnits();
}

// ---- strip visibility ----

void TStripGrid::ToggleSignalStrip(QAction* item, TLinePlot* strip, QWidget* panel, QWidget* upDown, int number)
{
    // The row is found by its menu item; it stays -1 if no row owns the item.
    int row = -1;
    for (int n = 0; n < kStripNumbers; ++n)
        if (rows[size_t(n)].item == item)
            row = n;
    // An unchecked item means the row is hidden, so the toggle shows it.
    if (!item->isChecked()) {
        // The strip joins at the sweep position of the others.
        uint32_t sweepStart = 0;
        // The joining plot is not visible yet, so the first visible plot in this order supplies
        // the sweep start. If none is visible, the start stays 0.
        for (StripIndex s : {kPes, kVolume, kFlow, kPaw, kPtransp, kPga, kPdi, kCO2})
            if (plots[s]->IsVisible()) {
                sweepStart = plots[s]->GetSweepStart();
                break;
            }
        item->setChecked(true);
        // Every shown row has the same stretch, so the shown strips share the grid's height alike.
        grid->setRowStretch(number, kShownRowStretch);
        if (row >= 0)
            rows[size_t(row)].image->setVisible(true);
        panel->setVisible(true);
        upDown->setVisible(true);
        ++visibleStripCount;
        if (strip) {
            strip->SetVisible(true);
            strip->SetSweepStart(sweepStart);
        }
    } else if (visibleStripCount > 1) {
        item->setChecked(false);
        --visibleStripCount;
        upDown->setVisible(false);
        panel->setVisible(false);
        grid->setRowStretch(number, 0);
        // A row with a plot leaves its picture to the plot's SetVisible; a row without a plot
        // hides its picture here.
        if (strip)
            strip->SetVisible(false);
        else if (row >= 0)
            rows[size_t(row)].image->setVisible(false);
    }
    // The state is saved under "Signal" plus the row number, for example "Signal5", even when
    // nothing changed.
    settings.WriteBool("View", "Signal" + std::to_string(number), item->isChecked());

    // The lowest shown strip draws the time texts.
    ForEachPlot([](TLinePlot& p) { p.SetTimeAxisStrip(false); });
    // The order runs from the bottom of the grid up. With only Flow and Paw shown, Paw comes first
    // and gets the time texts. kVolume is the fallback because it is not in the list.
    timeAxisStrip = kVolume;
    for (StripIndex s : {kCO2, kPdi, kPga, kPtransp, kPes, kPaw, kFlow})
        if (plots[s]->IsVisible()) {
            timeAxisStrip = s;
            break;
        }
    plots[size_t(timeAxisStrip)]->SetTimeAxisStrip(true);

    ClearPictures(true);
    requests.RequestBoth();
}

// StripByNumber gives null for a row without a plot, and ToggleSignalStrip handles that case.
void TStripGrid::ToggleStripRow(int number)
{
    const Row& r = rows[size_t(number)];
    ToggleSignalStrip(r.item, StripByNumber(number), r.panel, r.upDown, number);
}

void TStripGrid::ShowAllStrips()
{
    // Only hidden rows are toggled, so rows already shown stay shown; rows 0 to 2 and 11 are never
    // touched.
    for (int n = 3; n <= 10; ++n)
        if (!rows[size_t(n)].item->isChecked())
            ToggleStripRow(n);
    requests.RequestFullRedraw();
}

// ---- view options ----

void TStripGrid::ToggleViewOption(bool TPlotViewOptions::*option, QAction* item, const char* key)
{
    // The member pointer picks one of the three flags. The check mark, the redraw and the saved
    // key all follow the new value.
    viewOptions.*option = !(viewOptions.*option);
    item->setChecked(viewOptions.*option);
    requests.RequestFullRedraw();
    settings.WriteBool("View", key, viewOptions.*option);
}

void TStripGrid::TogglePesPae() { ToggleViewOption(&TPlotViewOptions::baydurQuotient, pesPae, "baydurQuotient"); }
void TStripGrid::ToggleDeltas() { ToggleViewOption(&TPlotViewOptions::deltas, deltas, "deltas"); }
void TStripGrid::ToggleSignalUnits() { ToggleViewOption(&TPlotViewOptions::units, signalUnits, "units"); }

bool TStripGrid::IsHmsTimeFormat() const { return hmsFormat->isChecked(); }

void TStripGrid::SetTimeFormat(bool hms)
{
    hmsFormat->setChecked(hms);
    ForEachPlot([hms](TLinePlot& p) { p.SetTimeFormatHms(hms); });
    requests.RequestFullRedraw();
}

void TStripGrid::ToggleHmsFormat()
{
    // Only a toggle saves the format; LoadTimeFormatSetting applies the stored value without
    // writing it back.
    const bool on = !IsHmsTimeFormat();
    SetTimeFormat(on);
    settings.WriteBool("View", "hmsTimeFormat", on);
}

// The setting falls back to false, the plain format, when the key is missing.
void TStripGrid::LoadTimeFormatSetting() { SetTimeFormat(settings.ReadBool("View", "hmsTimeFormat", false)); }

// ---- time scale, line style, scales ----

void TStripGrid::StepTimeScale(int step)
{
    // The index is clamped to 0..7, so stepping past either end stays there. With the default 3,
    // PixelsPerSecond is 256 >> 3 = 32; at 7 it is 2.
    timeScaleIndex = std::clamp(timeScaleIndex + step, 0, kTimeScaleCount - 1);
    ForEachPlot([this](TLinePlot& p) { p.SetTimeScale(timeScaleIndex); });
    requests.RequestFullRedraw();
}

void TStripGrid::SetLineStyle(double penWidth, int fillMode)
{
    // The new style is only stored; nothing is redrawn until a redraw is requested elsewhere.
    ForEachPlot([&](TLinePlot& p) {
        p.SetPenWidth(penWidth);
        p.SetFillMode(fillMode);
    });
}

void TStripGrid::ClearCursors()
{
    ForEachPlot([](TLinePlot& p) { p.ClearCursors(); });
    requests.RequestFullRedraw();
}

void TStripGrid::SetSignalScales(int flow, int pressure)
{
    // The flow scale goes to Flow alone and the pressure scale to the five pressure strips; Volume
    // and CO2 keep their scales.
    plots[kFlow]->SetSignalScale(flow);
    for (StripIndex s : {kPaw, kPes, kPtransp, kPga, kPdi})
        plots[s]->SetSignalScale(pressure);
    requests.RequestBoth();
}

void TStripGrid::SetWindowMode()
{
    ForEachPlot([](TLinePlot& p) { p.SetDisplayMode(PlotDisplayMode::Window); });
}

void TStripGrid::ScrollTo(uint32_t start)
{
    ForEachPlot([start](TLinePlot& p) { p.SetWindowStart(start); });
}

// ---- drawing ----

void TStripGrid::UpdateSampleCounts()
{
    ForEachPlot([](TLinePlot& p) { p.UpdateSampleCount(); });
}

void TStripGrid::RedrawAll()
{
    ForEachPlot([](TLinePlot& p) { p.Redraw(); });
}

void TStripGrid::DrawIncrement()
{
    ForEachPlot([](TLinePlot& p) { p.UpdatePlot(); });
}

void TStripGrid::RedrawAxes()
{
    ForEachPlot([](TLinePlot& p) { p.DrawYAxis(); });
}

void TStripGrid::ShowLoadingBand()
{
    // Rows 0 to 2 keep their pictures; every other row is cleared before the band is drawn.
    ClearPictures(false);
    ForEachPlot([](TLinePlot& p) { p.DrawLoadingBand(); });
}

void TStripGrid::ClearPictures(bool allRows)
{
    // With allRows false, rows 0 to 2 are skipped. Every row is still asked to repaint.
    for (int n = 0; n < kStripNumbers; ++n)
        if (allRows || n >= 3)
            rows[size_t(n)].image->ClearPicture();
    for (const Row& r : rows)
        r.image->update();
}

void TStripGrid::ApplyWindowHeight(int h)
{
    ClearPictures(false);
    int a;
    int b;
    int m;
    // Below 551 the fonts scale freely and the margin is fixed, so h=500 gives 12, 9 and 42. Above
    // that the fonts are capped, so h=800 gives 17, 14 and 59. At h=551 the values are 11, 10 and
    // 53.
    if (h < 551) {
        a = h / 40;
        b = h / 51;
        m = 42;
    } else {
        a = std::min(h / 46, 17);
        b = std::min(h / 54, 14);
        m = a + 42;
    }
    ForEachPlot([&](TLinePlot& p) {
        p.SetTitleFontHeight(a);
        p.SetNumberFontHeight(b);
        p.SetLeftMargin(m);
    });
}

// ---- cursors ----

void TStripGrid::MouseMove(int x, Qt::KeyboardModifiers modifiers)
{
    // The pointer state is stored so that MouseUp, PointerLeft and CtrlKey can re-run the
    // highlight with it.
    pointerOverStrip = true;
    pointerX = x;
    ctrlHeld = modifiers.testFlag(Qt::ControlModifier);
    bool highlightChanged = false;
    // The call comes before ||, so every plot gets the move even after one has reported a change.
    ForEachPlot([&](TLinePlot& p) { highlightChanged = p.CursorMouseMove(x, ctrlHeld) || highlightChanged; });
    // A thick cursor line that turns thin again leaves its edges until the whole strip is redrawn.
    if (highlightChanged)
        requests.RequestFullRedraw();
}

void TStripGrid::MouseDown(int x, Qt::KeyboardModifiers modifiers)
{
    // SetPointer stores ctrlHeld first, and CursorMouseDown then reads the stored value.
    SetPointer(true, x, modifiers.testFlag(Qt::ControlModifier));
    ForEachPlot([&](TLinePlot& p) { p.CursorMouseDown(x, ctrlHeld); });
}

void TStripGrid::MouseUp()
{
    // Every plot releases its cursor before the highlight is worked out again from the stored
    // pointer state.
    ForEachPlot([](TLinePlot& p) { p.CursorMouseUp(); });
    // A cursor let go left of the margin is gone, and its highlight with it.
    SetPointer(pointerOverStrip, pointerX, ctrlHeld);
}

// Only the over-strip flag changes; the last column and the Ctrl state are kept.
void TStripGrid::PointerLeft() { SetPointer(false, pointerX, ctrlHeld); }

void TStripGrid::CtrlKey(bool held) { SetPointer(pointerOverStrip, pointerX, held); }

void TStripGrid::SetPointer(bool overStrip, int x, bool ctrl)
{
    pointerOverStrip = overStrip;
    pointerX = x;
    ctrlHeld = ctrl;
    bool highlightChanged = false;
    // As in MouseMove, each plot is called whatever the others return, and any change triggers a
    // full redraw.
    ForEachPlot([&](TLinePlot& p) { highlightChanged = p.SetCursorPointer(overStrip, x, ctrl) || highlightChanged; });
    if (highlightChanged)
        requests.RequestFullRedraw();
}

// ---- lookups ----

void TStripGrid::ForEachPlot(const std::function<void(TLinePlot&)>& f) const
{
    // Every plot is dereferenced, so CreateStrips must have run first.
    for (const auto& p : plots)
        f(*p);
}

TLinePlot* TStripGrid::StripByNumber(int number) const
{
    // Returns null for an out-of-range number and for a row without a strip, such as 0 or 11.
    if (number < 0 || number >= kStripNumbers || rows[size_t(number)].strip < 0)
        return nullptr;
    return plots[size_t(rows[size_t(number)].strip)].get();
}
