/*
 * Connects a ChestWallCompliance value to its label and its two step buttons. Button clicks and
 * the ticks of a held button's timer go through UpClick and DownClick to the model. A label click
 * goes through the event filter to LabelClick, which offers the current text in the Ask box and
 * lets the model judge the answer. Whenever the model reports a change, Changed shows the new
 * value and passes it to sync, while Set, for values from the other window, only updates the model
 * and the label.
 */
#include "analysis/qt/ChestWallComplianceControls.h"

#include <QCoreApplication>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QTimer>
#include <QToolButton>

ChestWallComplianceControls::ChestWallComplianceControls(ChestWallCompliance& compliance_, QLabel* value_,
                                                         QToolButton* up, QToolButton* down,
                                                         std::function<void(int16_t)> sync_, const Ask& ask_,
                                                         const ShowError& showError_, QLabel* caption_)
    : QObject(value_), compliance(compliance_), value(value_), caption(caption_), sync(std::move(sync_)), ask(ask_),
      showError(showError_), upTimer(new QTimer(this)), downTimer(new QTimer(this))
{
    for (QTimer* t : {upTimer, downTimer})
        t->setInterval(100);
    connect(upTimer, &QTimer::timeout, this, &ChestWallComplianceControls::UpClick);
    connect(downTimer, &QTimer::timeout, this, &ChestWallComplianceControls::DownClick);
    connect(up, &QToolButton::clicked, this, &ChestWallComplianceControls::UpClick);
    connect(down, &QToolButton::clicked, this, &ChestWallComplianceControls::DownClick);
    // Pressed starts the repeat and released stops it, while clicked still adds its own step on
    // release: held for 350 ms, a button steps at 100, 200 and 300 ms and once more on release,
    // four steps in all. qOverload<> picks the start() that keeps the interval set above.
    connect(up, &QToolButton::pressed, upTimer, qOverload<>(&QTimer::start));
    connect(up, &QToolButton::released, upTimer, &QTimer::stop);
    connect(down, &QToolButton::pressed, downTimer, qOverload<>(&QTimer::start));
    connect(down, &QToolButton::released, downTimer, &QTimer::stop);
    for (QLabel* l : {value, caption})
        if (l)
            l->installEventFilter(this);
    value->setText(QString::number(compliance.Get()));
}

void ChestWallComplianceControls::Set(int16_t ccw)
{
    compliance.Set(ccw);
    value->setText(QString::number(ccw));
}

void ChestWallComplianceControls::UpClick()
{
    if (compliance.UpClick())
        Changed();
}

void ChestWallComplianceControls::DownClick()
{
    if (compliance.DownClick())
        Changed();
}

void ChestWallComplianceControls::LabelClick()
{
    if (!ask)
        return;
    // The present label text is the box's starting answer; an empty optional means Cancel and
    // leaves everything as it was.
    const std::optional<QString> answer = ask(value->text());
    if (!answer)
        return;
    switch (compliance.AcceptText(answer->toStdString())) {
    case ChestWallCompliance::Answer::Accepted:
        Changed();
        break;
    case ChestWallCompliance::Answer::NotAnInteger:
        if (showError)
            showError(QStringLiteral("'%1' is not a valid integer value").arg(*answer));
        break;
    case ChestWallCompliance::Answer::TooLarge:
        if (showError)
            showError(QStringLiteral("'%1' is out of range: the chest wall compliance can be 1 to %2")
                          .arg(answer->trimmed())
                          .arg(ChestWallCompliance::kLargest));
        break;
    // No message is shown here, and Changed is not called.
    case ChestWallCompliance::Answer::NotPositive:
        break;
    }
}

void ChestWallComplianceControls::Changed()
{
    const int ccw = compliance.Get();
    value->setText(QString::number(ccw));
    // The model's int is cast back to int16_t for sync.
    if (sync)
        sync(static_cast<int16_t>(ccw));
}

bool ChestWallComplianceControls::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == value || (caption && watched == caption)) && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        LabelClick();
        // Consumed, so the label itself gets no left-button release; other events and other
        // buttons pass on to the base filter.
        return true;
    }
    return QObject::eventFilter(watched, event);
}

ChestWallComplianceControls::Ask ChestWallComplianceControls::InputBox(QWidget* parent, const QString& caption)
{
    // parent and caption are captured by value, so the returned box keeps its caption after
    // InputBox returns.
    return [parent, caption](const QString& current) -> std::optional<QString> {
        bool ok = false;
        const QString answer =
            QInputDialog::getText(parent, caption, QStringLiteral("Prompt"), QLineEdit::Normal, current, &ok);
        if (!ok)
            return std::nullopt;
        return answer;
    };
}

ChestWallComplianceControls::ShowError ChestWallComplianceControls::ErrorBox(QWidget* parent)
{
    return [parent](const QString& text) { QMessageBox::critical(parent, QCoreApplication::applicationName(), text); };
}
