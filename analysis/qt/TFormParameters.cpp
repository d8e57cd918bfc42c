/*
 * Builds the parameters window from a table of 31 parameter looks: caption, value and unit labels
 * found by name, with fonts and colours. It then fills the values after each completed breath.
 * Refresh sets every value text through the parameter catalogue. It then appends the plateau
 * breath's time to the timed units, but only when that breath is older than the newest complete
 * one. Rows are looked up by id with a linear search.
 */
#include "analysis/qt/TFormParameters.h"

#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <cstdint>

#include "gui/ColorRef.h"
#include "gui/ProgramLogo.h"
#include "gui/WidgetStyle.h"
#include "model/ParameterCatalogue.h"
#include "model/StudyData.h"
#include "model/TBreath.h"
#include "ui_FormParameters.h"

namespace {

using namespace NamedColour;
// A colour outside the named set, used by the last three rows of the table.
constexpr uint32_t kLightYellow = 0x80FFFF;

constexpr const char* kFont = "Tahoma";
// Ids looked up by name elsewhere in the file: the SpO2 row for ShowSpO2 and the EtCO2 row for its
// unit text.
constexpr int kSpO2Id = 30;
constexpr int kEtCO2Id = 109;

// One row of the table: the parameter id, the names of its value and unit labels, its colour, and
// whether its unit is timed.
struct Look
{
    int id;
    const char* value;
    const char* unit; // null: Unit<id>; empty: no unit label
    uint32_t colour;
    // Every timed row names its unit label explicitly, since SetTimeCaptions writes into it.
    bool timed;
};

// Captions are Caption<id>; in the order of the window's columns.
constexpr Look kLooks[] = {
    {5, "Label2", nullptr, kWhite, false},       {9, "Label5", nullptr, kWhite, false},
    {10, "Label7", nullptr, kWhite, false},      {11, "Label9", nullptr, kWhite, false},
    {20, "Label11", nullptr, kWhite, false},     {8, "Label13", nullptr, kLime, false},
    {18, "Label15", nullptr, kLime, false},      {19, "Label17", nullptr, kLime, false},
    {12, "Label19", nullptr, kLime, false},      {6, "Label3", "", kLime, false},
    {115, "Label48", nullptr, kLime, false},     {108, "Label58", nullptr, kBlue, false},
    {103, "Label64", nullptr, kTeal, false},     {117, "Label21", "Label81", kFuchsia, true},
    {17, "Label23", nullptr, kFuchsia, false},   {25, "Label25", nullptr, kFuchsia, false},
    {13, "Label27", nullptr, kFuchsia, false},   {22, "Label35", nullptr, kFuchsia, false},
    {14, "Label29", nullptr, kFuchsia, false},   {118, "Label49", "Label90", kFuchsia, true},
    {102, "Label68", nullptr, kTeal, false},     {16, "Label31", nullptr, kAqua, false},
    {15, "Label33", nullptr, kAqua, false},      {21, "Label37", nullptr, kAppWorkspace, false},
    {120, "Label39", "Label99", kAppWorkspace, true}, {122, "Label41", "Label100", kAppWorkspace, true},
    {109, "Label69", "Label96", kRed, false},    {30, "Label59", nullptr, kYellow, false},
    {121, "Label45", "Label88", kLightYellow, true}, {101, "Label43", nullptr, kLightYellow, false},
    {119, "Label66", "Label93", kLightYellow, true},
};

} // namespace

// The same 31 ids as the look table, in a different order; the static list is built on the first
// call.
const std::vector<int>& TFormParameters::RefreshedIds()
{
    static const std::vector<int> ids = {5,   9,   10,  20,  11,  8,   18,  19,  12,  6,  115,
                                         117, 17,  25,  13,  22,  14,  118, 15,  16,  21, 120,
                                         122, 101, 121, 119, 108, 103, 102, 30,  109};
    return ids;
}

TFormParameters::TFormParameters(QWidget* owner, int co2Unit)
    : QWidget(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::FormParameters>())
{
    ui->setupUi(this);
    // Locks the window at its designed size.
    setFixedSize(size());
    SetBlackBackground(this);
    // The logo on black; without it the place stays black like the window.
    QImage logo(ui->Image1->size(), QImage::Format_RGB32);
    logo.fill(Qt::black);
    QPainter g(&logo);
    DrawProgramLogo(g, QPoint(0, 0));
    g.end();
    ui->Image1->setPixmap(QPixmap::fromImage(logo));

    // findChild yields null for a name the form lacks; only the unit may be null by design.
    const auto label = [this](const QString& name) { return findChild<QLabel*>(name); };
    for (const Look& look : kLooks) {
        const QString id = QString::number(look.id);
        Row row{look.id, label(QStringLiteral("Caption") + id), label(QString::fromLatin1(look.value)), nullptr,
                look.timed};
        // A null unit name means Unit<id>, a non-empty one names the label, and an empty one
        // leaves the row without a unit label.
        if (!look.unit)
            row.unit = label(QStringLiteral("Unit") + id);
        else if (*look.unit)
            row.unit = label(QString::fromLatin1(look.unit));
        SetFont(row.caption, kFont, 16);
        SetFont(row.value, kFont, 32);
        for (QLabel* l : {row.caption, row.value, row.unit})
            if (l)
                SetTextColour(l, look.colour);
        if (row.unit)
            SetFont(row.unit, kFont, look.timed ? 11 : 12);
        rows.push_back(row);
    }
    // Runs after the loop, since Find needs the filled rows. The EtCO2 unit follows the CO2-unit
    // setting, while the other units keep the form's texts.
    Find(kEtCO2Id)->unit->setText(QString::fromStdString(ParameterCatalogue::ParameterUnitText(kEtCO2Id, co2Unit)));
}

TFormParameters::~TFormParameters() = default;

const TFormParameters::Row* TFormParameters::Find(int id) const
{
    // Returns the first row with the id, or null when the window does not show it.
    for (const Row& row : rows)
        if (row.id == id)
            return &row;
    return nullptr;
}

void TFormParameters::SetValueText(int id, const std::string& text)
{
    if (const Row* row = Find(id))
        row->value->setText(QString::fromStdString(text));
}

void TFormParameters::SetTimeCaptions(unsigned sampleIndex)
{
    // With index 0 the suffix is empty, so the timed units fall back to their bare unit text.
    const std::string time = sampleIndex != 0 ? ParameterCatalogue::StartTimeSuffix(sampleIndex) : std::string();
    for (const Row& row : rows)
        if (row.timed)
            row.unit->setText(QString::fromStdString(ParameterCatalogue::ParameterUnitText(row.id, 0) + time));
}

void TFormParameters::ShowSpO2(bool show)
{
    const Row* row = Find(kSpO2Id);
    // Only the caption and the value are hidden; the Unit30 label keeps its visibility.
    row->caption->setVisible(show);
    row->value->setVisible(show);
}

void TFormParameters::Refresh(const StudyData& study)
{
    for (int id : RefreshedIds())
        SetValueText(id, ParameterCatalogue::ParameterValueText(study, id));
    TBreath* newest = ParameterCatalogue::NewestCompleteBreath(study);
    const TBreath* plateau = newest ? newest->LastWithPlateau() : nullptr;
    // A newest breath that has a plateau itself, or no plateau breath at all, gives 0, so no time
    // is shown.
    SetTimeCaptions(plateau && plateau != newest ? plateau->GetStart() : 0);
}
