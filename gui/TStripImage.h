#pragma once
#include <QImage>
#include <QRegion>
#include <QWidget>

// The picture of one signal strip: the plot draws into the image, the widget shows it as it is.
// Mouse events are passed on with the x in image pixels.
class TStripImage : public QWidget
{
    Q_OBJECT
public:
    explicit TStripImage(QWidget* parent = nullptr);

    QImage& Image() { return image; }
    const QImage& Image() const { return image; }
    // Resizes the picture without a layout (tests, benchmarks); a resize of the widget does it too.
    void SetImageSize(int width, int height);
    void ClearPicture();
    // Counts the times the picture was cleared or replaced by a new one: a painter that knows what
    // it left on the picture sees from it that nothing of that is there any more.
    unsigned Generation() const { return generation; }
    void ShowImage();
    // Only these parts of the picture changed.
    void ShowImage(const QRegion& changed);
    void HideImage();

Q_SIGNALS:
    void MouseMoved(int x, Qt::KeyboardModifiers modifiers);
    void MousePressed(int x, Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
    void MouseReleased(int x, Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
    void Resized();
    void Entered();
    void Left();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QImage image;
    unsigned generation = 0;
};
