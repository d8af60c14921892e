#include "commonproc.h"

#include "control/connect/remoteconnection.h"

#include <QPainter>

namespace {

// Three plain default icons for types without one of their own: object, document, abstract.
ImageList defaultTypeIcons() {
    ImageList icons;
    const QColor colours[] = {QColor(70, 110, 180), QColor(230, 230, 230), QColor(150, 150, 150)};
    for (const QColor &colour : colours) {
        QImage icon(16, 16, QImage::Format_ARGB32);
        icon.fill(Qt::transparent);
        QPainter painter(&icon);
        painter.setPen(QColor(40, 40, 40));
        painter.setBrush(colour);
        painter.drawRect(2, 2, 11, 11);
        painter.end();
        icons.append(icon);
    }
    return icons;
}

}  // namespace

TCommonProc::TCommonProc() : DefaultOrvantTypesImageList(defaultTypeIcons()) {}

TCommonProc::~TCommonProc() = default;

void TCommonProc::addValidationError(const QString &message) {
    if (!ValidationErrors.contains(message, Qt::CaseInsensitive)) {
        ValidationErrors.append(message);
    }
}

void TCommonProc::hostDiagnostic(const QString &text) const {
    if (HostApp) {
        HostApp->diagnostic(QStringLiteral("OrvantXConfig: ") + text);
    }
}

QWidget *TCommonProc::hostWindow() const {
    return HostApp ? HostApp->mainWindow() : nullptr;
}
