#pragma once
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

#include "analysis/ChestWallCompliance.h"

class QLabel;
class QTimer;
class QToolButton;
class QWidget;

// The chest-wall compliance controls of an analysis window: the value label (a click opens the
// input box), and the up and down buttons, which repeat every 100 ms while held. An accepted change
// is shown and forwarded to the other window through the owner. GUI thread only.
class ChestWallComplianceControls : public QObject
{
    Q_OBJECT

public:
    // The input box (the answer, or nothing on Cancel) and the error message.
    using Ask = std::function<std::optional<QString>(const QString& current)>;
    using ShowError = std::function<void(const QString& text)>;

    // ask and showError are the window's own, replaceable by tests; they must outlive the controls.
    // A click on the caption, when given, opens the input box too.
    ChestWallComplianceControls(ChestWallCompliance& compliance, QLabel* value, QToolButton* up, QToolButton* down,
                                std::function<void(int16_t)> sync, const Ask& ask, const ShowError& showError,
                                QLabel* caption = nullptr);

    // From the other window: shown, not sent back.
    void Set(int16_t ccw);
    void UpClick();
    void DownClick();
    void LabelClick();

    // The platform's input box (with its caption) and error message over a window.
    static Ask InputBox(QWidget* parent, const QString& caption = QStringLiteral("Chest wall compliance (CCW)"));
    static ShowError ErrorBox(QWidget* parent);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Changed();

    ChestWallCompliance& compliance;
    QLabel* const value;
    QLabel* const caption;
    const std::function<void(int16_t)> sync;
    const Ask& ask;
    const ShowError& showError;
    QTimer* upTimer;
    QTimer* downTimer;
};
