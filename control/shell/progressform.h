#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;

// The progress window of a load: a borderless window centred on the desktop with a status
// line and a bar of ten positions. It repaints at once whenever its step changes, because the
// work between steps does not return to the event loop.
class TOrvantTex_LoadForm : public QWidget {
    Q_OBJECT
public:
    explicit TOrvantTex_LoadForm(QWidget *owner = nullptr);

    void setStep(int position, const QString &text);
    // Shows the window centred on the desktop and paints it before returning.
    void showNow();

    QString stateText() const;
    int position() const;

private:
    QLabel *StateLabel = nullptr;
    QProgressBar *PB1 = nullptr;
};
