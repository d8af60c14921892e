#include "progressform.h"

#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>

TOrvantTex_LoadForm::TOrvantTex_LoadForm(QWidget *owner)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("ProgressForm"));
    setWindowTitle(QStringLiteral("Загрузка данных ..."));
    setFixedSize(320, 50);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(7, 4, 7, 4);
    StateLabel = new QLabel(this);
    StateLabel->setObjectName(QStringLiteral("StateLabel"));
    StateLabel->setFixedWidth(305);
    layout->addWidget(StateLabel);
    PB1 = new QProgressBar(this);
    PB1->setObjectName(QStringLiteral("PB1"));
    PB1->setRange(0, 10);
    PB1->setTextVisible(false);
    layout->addWidget(PB1);
}

void TOrvantTex_LoadForm::setStep(int position, const QString &text) {
    PB1->setValue(position);
    StateLabel->setText(text);
    if (isVisible()) {
        repaint();
    }
}

void TOrvantTex_LoadForm::showNow() {
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        move(screen->availableGeometry().center() - rect().center());
    }
    show();
    repaint();
}

QString TOrvantTex_LoadForm::stateText() const {
    return StateLabel->text();
}

int TOrvantTex_LoadForm::position() const {
    return PB1->value();
}
