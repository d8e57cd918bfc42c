/*
 * Connects each strip's six panel buttons to handlers that move, scale, autoscale or reset its
 * line plot. It also keeps each panel's button grid in as many rows as the panel's height allows.
 * The constructor wires every button through a table of member functions and attaches a
 * PanelArranger to each panel, which lays the grid out again on resize. Bulk autoscale and reset
 * walk the strips in tool-bar order and act only on strips whose menu item is checked. The mouse
 * wheel steps the hovered strips unless drawing is suspended.
 */
#include "app/StripControls.h"

#include <QAction>
#include <QEvent>
#include <QGridLayout>
#include <QToolButton>
#include <cstdlib>

#include "app/DrawPacer.h"
#include "app/StripButtonLayout.h"
#include "app/StripGrid.h"
#include "app/TLinePlot.h"

namespace {

// What Reset Scale gives each strip.
struct StripReset
{
    // When true, offset, keepOffset and gainIndex are ignored and the plot's ResetScale decides.
    bool resetScale; // ResetScale instead of the two values
    int offset;
    // When true the offset stays as it is and only the gain index is set.
    bool keepOffset;
    int gainIndex;
};
// Indexed by StripIndex, so the rows must follow that enumeration's order.
constexpr StripReset kResets[kStripCount] = {
    {false, 0, false, 11}, // Flow
    {false, -8, false, 7}, // Volume
    {false, 9, false, 21}, // Paw
    {true, 0, false, 16},  // Pes
    {true, 0, false, 16},  // Ptransp
    {true, 0, false, 16},  // Pga
    {true, 0, false, 16},  // Pdi
    {false, 0, true, 9},   // CO2
};
// The tool bar goes over the strips in this order.
constexpr StripIndex kToolbarOrder[kStripCount] = {kVolume, kFlow, kPaw, kPes, kPtransp, kPga, kPdi, kCO2};

// Lays a strip panel's six buttons out anew whenever its height asks for other rows: the strips
// share the window's height, and at its least a strip is too low for three rows of buttons.
class PanelArranger : public QObject
{
public:
    PanelArranger(QWidget* panel_, const std::array<QToolButton*, StripButtonLayout::kButtons>& buttons_)
        : QObject(panel_), panel(panel_), buttons(buttons_)
    {
        // The filter sees the panel's resizes. The arranger is a child QObject of the panel, so it
        // lives as long as the panel does.
        panel->installEventFilter(this);
        // Arranged once here so the grid fits the panel's height before any resize arrives.
        Arrange();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == panel && event->type() == QEvent::Resize)
            Arrange();
        // The event is never consumed, so the panel still handles its own resize.
        return QObject::eventFilter(watched, event);
    }

private:
    void Arrange()
    {
        auto* grid = qobject_cast<QGridLayout*>(panel->layout());
        // A panel without a grid layout is left untouched.
        if (!grid)
            return;
        // A glyph's line and a pixel of the button's frame above and below it.
        const int buttonHeight = buttons[0]->fontMetrics().height() + 2;
        const StripButtonLayout layout = StripButtonLayout::For(panel->height(), buttonHeight);
        // arranged starts at the designed three rows, so the first call lays the buttons out again
        // only when the height asks for fewer rows; later resizes that keep the same shape are
        // skipped.
        if (layout == arranged)
            return;
        arranged = layout;
        // Every button is removed before any is added back, so no cell briefly holds two buttons.
        for (QToolButton* b : buttons)
            grid->removeWidget(b);
        for (int b = 0; b < StripButtonLayout::kButtons; ++b) {
            const StripButtonLayout::Cell c = layout.CellOf(b);
            grid->addWidget(buttons[size_t(b)], c.row, c.column);
        }
    }

    QWidget* panel;
    std::array<QToolButton*, StripButtonLayout::kButtons> buttons;
    StripButtonLayout arranged;
};

} // namespace

TStripControls::TStripControls(TStripGrid& strips_, const RedrawRequests& requests_, const Buttons& buttons)
    : strips(strips_), requests(requests_)
{
    // In the order StripButtonLayout counts buttons (up, plus, down, minus, autoscale, reset), so
    // button b of a panel runs handlers[b].
    void (TStripControls::*handlers[6])(StripIndex) = {
        &TStripControls::StripUpClick,    &TStripControls::StripPlusClick,      &TStripControls::StripDownClick,
        &TStripControls::StripMinusClick, &TStripControls::StripAutoscaleClick, &TStripControls::StripResetClick};
    for (int i = 0; i < kStripCount; ++i) {
        for (int b = 0; b < 6; ++b) {
            const auto handler = handlers[b];
            QToolButton* button = buttons[size_t(i)][size_t(b)];
            // The button is the connection's context, so the connection ends with the button; i
            // and handler are captured by value for each button.
            QObject::connect(button, &QToolButton::clicked, button,
                             [this, i, handler] { (this->*handler)(StripIndex(i)); });
        }
        // Parented to the panel that holds the buttons, so it is deleted with that panel.
        new PanelArranger(buttons[size_t(i)][0]->parentWidget(), buttons[size_t(i)]);
    }
}

void TStripControls::StripUpClick(StripIndex s)
{
    TLinePlot& p = *strips.Plot(s);
    // Up lowers the offset by one and Down raises it; offset changes redraw only the trace.
    p.SetOffset(p.GetOffset() - 1);
    p.Redraw();
}

void TStripControls::StripDownClick(StripIndex s)
{
    TLinePlot& p = *strips.Plot(s);
    p.SetOffset(p.GetOffset() + 1);
    p.Redraw();
}

void TStripControls::StripPlusClick(StripIndex s)
{
    TLinePlot& p = *strips.Plot(s);
    // Plus lowers the gain index and Minus raises it. Gain changes also redraw the y axis, which
    // the offset handlers do not.
    p.SetGainIndex(p.GetGainIndex() - 1);
    p.Redraw();
    p.DrawYAxis();
}

void TStripControls::StripMinusClick(StripIndex s)
{
    TLinePlot& p = *strips.Plot(s);
    p.SetGainIndex(p.GetGainIndex() + 1);
    p.Redraw();
    p.DrawYAxis();
}

void TStripControls::StripAutoscaleClick(StripIndex s)
{
    TLinePlot& p = *strips.Plot(s);
    p.AutoScale();
    p.Redraw();
    p.DrawYAxis();
}

void TStripControls::StripResetClick(StripIndex s)
{
    TLinePlot& p = *strips.Plot(s);
    const StripReset& r = kResets[s];
    if (r.resetScale) {
        p.ResetScale();
    } else {
        // CO2 keeps its offset; Flow, Volume and Paw get the table's offset and gain.
        if (!r.keepOffset)
            p.SetOffset(r.offset);
        p.SetGainIndex(r.gainIndex);
    }
    p.Redraw();
    p.DrawYAxis();
}

template <typename F>
void TStripControls::ForEachShownStrip(F f)
{
    // Tool-bar order, not index order, so Volume is handled before Flow.
    for (StripIndex s : kToolbarOrder)
        if (strips.MenuItem(MainSettings::StripFor(s, 0).number)->isChecked())
            f(s);
}

void TStripControls::AutoscaleShownStrips()
{
    ForEachShownStrip([this](StripIndex s) { StripAutoscaleClick(s); });
}

void TStripControls::ResetShownStrips()
{
    ForEachShownStrip([this](StripIndex s) { StripResetClick(s); });
}

void TStripControls::StripWheelWindowProc(int wheelDelta, bool ctrlHeld)
{
    // While drawing is suspended the wheel changes neither offset nor gain.
    if (requests.IsDrawingSuspended())
        return;
    // One notch is 120 units. Integer division drops partial deltas, so a 60-unit delta does
    // nothing and 240 gives two steps.
    const int steps = wheelDelta / 120;
    for (int n = 0; n < TStripGrid::kStripNumbers; ++n) {
        const int strip = strips.RowAt(n).strip;
        // Each hovered row is stepped; a negative strip marks a row that shows no strip.
        if (!strips.IsHovered(n) || strip < 0)
            continue;
        for (int k = 0; k < std::abs(steps); ++k) {
            // Forward steps run Up, or Plus when Ctrl is held; backward steps run Down, or Minus.
            if (steps > 0)
                ctrlHeld ? StripPlusClick(StripIndex(strip)) : StripUpClick(StripIndex(strip));
            else
                ctrlHeld ? StripMinusClick(StripIndex(strip)) : StripDownClick(StripIndex(strip));
        }
    }
}
