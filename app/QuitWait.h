#pragma once
#include <QObject>
#include <functional>

class QMessageBox;
class QTimer;
class QWidget;
class StudyFileWriter;

// A quit while the study file still has something to write: the program waits for it, and says so
// in a box that follows what is left. Once all is written, done runs (the quit goes on). "Quit now"
// ends the program at once, leaving unwritten what is held.
class TQuitWait : public QObject
{
public:
    TQuitWait(QWidget* window, const StudyFileWriter& writer, std::function<void()> done);
    ~TQuitWait() override;

private:
    void Look();

    QWidget* window;
    const StudyFileWriter& writer;
    std::function<void()> done;
    QMessageBox* box = nullptr;
    QTimer* timer = nullptr;
};
