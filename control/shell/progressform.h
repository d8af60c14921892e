#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class QProgressBar;

// The progress window of a load: a borderless window centred on the desktop with a status
// line and a bar of ten positions, kept above its owner (the host's window). The work between
// steps does not return to the event loop, so each step draws the window at once and lets the
// pending paint and window events run (not the user's input, which must not reach pages that
// are half loaded). While it is shown it is modal: the clicks and keys given to the windows
// behind it meanwhile are dropped when it is finished, not run afterwards.
class TOrvantTex_LoadForm : public QWidget {
    Q_OBJECT
public:
    // `owner` is the window the progress window belongs to; it does not own the object.
    explicit TOrvantTex_LoadForm(QWidget *owner = nullptr);
    ~TOrvantTex_LoadForm() override;

    void setStep(int position, const QString &text);
    // Shows the window centred on the desktop and draws it before returning. It waits (a
    // little) for the window system to map the window: until then nothing drawn is seen. Until
    // finish() it is drawn again while the application server is waited for.
    void showNow();
    // Hides the window, dropping the input that was given to the windows behind it meanwhile.
    void finish();

    QString stateText() const;
    int position() const;

private:
    QLabel *StateLabel = nullptr;
    QProgressBar *PB1 = nullptr;
    QPointer<QWidget> m_owner;
};
