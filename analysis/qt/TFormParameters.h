#pragma once
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "gui/AnalysisWindow.h"

class QLabel;
class StudyData;

namespace Ui {
class FormParameters;
}

// The "Parameters" window: the latest value of 31 breath parameters in large coloured digits, each
// with its caption and unit; the values taken from the last breath with a plateau carry that
// breath's time in their units. GUI thread only.
class TFormParameters : public QWidget, public IAnalysisWindow
{
    Q_OBJECT

public:
    // The parameter ids in the order the refresh after each breath sets them.
    static const std::vector<int>& RefreshedIds();

    // co2Unit: the main window's CO2-unit setting (0 mmHg, 1 kPa, 2 %), for the EtCO2 unit.
    TFormParameters(QWidget* owner, int co2Unit);
    ~TFormParameters() override;

    // The value label of a parameter id; an id the window does not show changes nothing.
    void SetValueText(int id, const std::string& text);
    // The start index of the last breath with a plateau, 0 when there is none: its time " mm:ss"
    // follows the units of the six plateau-referred values.
    void SetTimeCaptions(unsigned sampleIndex);
    void ShowSpO2(bool show);

    // After each completed breath: every value from the newest complete breath of the study, then
    // the time of the breath the plateau-referred values come from when that is an earlier one.
    void Refresh(const StudyData& study);

    // IAnalysisWindow: the labels keep the last texts until the next breath, whatever happens.
    void ShowWindow() override
    {
        show();
        raise();
    }

private:
    struct Row
    {
        int id;
        QLabel* caption;
        QLabel* value;
        QLabel* unit; // null: none
        bool timed;   // the unit carries the plateau breath's time
    };
    const Row* Find(int id) const;

    std::unique_ptr<Ui::FormParameters> ui;
    std::vector<Row> rows;
};
