#include "acquisition/StudyFileWriter.h"

#include "app/QuitWait.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <cstdlib>

#include "app/ProgramKind.h"
#include "app/StudyFileAlerts.h"

TQuitWait::TQuitWait(QWidget* window_, const StudyFileWriter& writer_, std::function<void()> done_)
    : QObject(window_), window(window_), writer(writer_), done(std::move(done_))
{
    box = new QMessageBox(QMessageBox::Information, QString::fromLatin1(ProgramName(false)), QString(),
                          QMessageBox::NoButton, window);
    box->setObjectName(QStringLiteral("QuitWaitBox"));
    box->setWindowModality(Qt::WindowModal);
    QPushButton* quitNow = box->addButton(QString::fromLatin1(StudyFileAlerts::kQuitNow), QMessageBox::DestructiveRole);
    connect(quitNow, &QAbstractButton::clicked, this, [this] {
        // The study file's thread may be stuck in the disk: nothing waits for it any more. The
        // windows go first, so that none stays on the screen while the system ends the process.
        box->hide();
        window->hide();
        QApplication::processEvents();
        QApplication::sync();
        std::_Exit(0);
    });
    // A box that ends by other means (Escape) leaves the wait as it is.
    box->setEscapeButton(static_cast<QAbstractButton*>(nullptr));
    timer = new QTimer(this);
    timer->setInterval(250);
    connect(timer, &QTimer::timeout, this, [this] { Look(); });
    // The end is seen on the timer's ticks: done never runs inside the constructor.
    box->setText(QString::fromStdString(StudyFileAlerts::QuitWaitText(writer.WhatIsHeld())));
    box->show();
    timer->start();
}

TQuitWait::~TQuitWait() = default;

void TQuitWait::Look()
{
    if (!writer.IsWriting()) {
        timer->stop();
        box->hide();
        if (done)
            done();
        return;
    }
    box->setText(QString::fromStdString(StudyFileAlerts::QuitWaitText(writer.WhatIsHeld())));
}
