#include "propertypanel.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

constexpr int kRowHeight = 30;
constexpr int kCaptionPadding = 12;
const QColor kShadedRow(220, 217, 209);
const QColor kUnknownText(150, 60, 60);
// Item data of an entry that shows a value the list does not offer: the value itself.
constexpr int kUnknownValueRole = Qt::UserRole + 1;

class WheelGuard : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override {
        auto *control = static_cast<QWidget *>(watched);
        if (event->type() != QEvent::Wheel || control->hasFocus()) {
            return false;
        }
        // What holds the control (a panel, a grid) scrolls instead.
        if (QWidget *parent = control->parentWidget()) {
            QCoreApplication::sendEvent(parent, event);
        }
        return true;
    }
};

void removeUnknownEntries(QComboBox *list) {
    for (int i = list->count() - 1; i >= 0; --i) {
        if (list->itemData(i, kUnknownValueRole).isValid()) {
            list->removeItem(i);
        }
    }
}

}  // namespace

void ignoreWheelUnlessFocused(QWidget *control) {
    control->setFocusPolicy(Qt::StrongFocus);  // the wheel alone does not give it the focus
    static WheelGuard guard;
    control->installEventFilter(&guard);
}

PropertyPanel::PropertyPanel(const char *name, std::span<const Row> rows, QWidget *parent)
    : QScrollArea(parent) {
    setObjectName(QLatin1String(name));
    setWidgetResizable(true);
    auto *content = new QWidget(this);
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row &row = rows[i];
        auto *strip = new QWidget(content);
        strip->setFixedHeight(kRowHeight);
        if (i % 2 == 1) {
            strip->setAutoFillBackground(true);
            QPalette shaded = strip->palette();
            shaded.setColor(QPalette::Window, kShadedRow);
            strip->setPalette(shaded);
        }
        auto *stripLayout = new QHBoxLayout(strip);
        stripLayout->setContentsMargins(0, 2, 4, 2);
        auto *caption = new QLabel(QString::fromUtf8(row.caption), strip);
        stripLayout->addWidget(caption);
        QWidget *control = nullptr;
        const int index = int(i);
        if (row.control == Control::Edit) {
            auto *edit = new QLineEdit(strip);
            edit->setMaxLength(row.maxLength);
            connect(edit, &QLineEdit::textEdited, this, [this, index] { userChanged(index); });
            control = edit;
        } else {
            auto *list = new QComboBox(strip);
            ignoreWheelUnlessFocused(list);
            if (row.control == Control::NoYes) {
                list->addItems({QStringLiteral("Нет"), QStringLiteral("Да")});
            }
            if (row.control == Control::EditableList) {
                list->setEditable(true);
                list->setInsertPolicy(QComboBox::NoInsert);
                if (row.maxLength > 0) {
                    list->lineEdit()->setMaxLength(row.maxLength);
                }
                connect(list->lineEdit(), &QLineEdit::textEdited, this,
                        [this, index] { userChanged(index); });
            }
            connect(list, &QComboBox::activated, this, [this, index] { userChanged(index); });
            control = list;
        }
        control->setObjectName(QLatin1String(row.name));
        stripLayout->addWidget(control, 1);
        layout->addWidget(strip);
        m_rows.push_back({row.control, row.maxLength, caption, strip, control, {}});
    }
    layout->addStretch();
    setWidget(content);
    setCaptionWidth(captionWidthHint());
}

QComboBox *PropertyPanel::list(int row) const {
    return qobject_cast<QComboBox *>(control(row));
}

void PropertyPanel::setRowVisible(int row, bool visible) {
    m_rows[size_t(row)].strip->setVisible(visible);
}

void PropertyPanel::setItems(int row, const QStringList &items) {
    QComboBox *box = list(row);
    RowWidgets &widgets = m_rows[size_t(row)];
    if (items == widgets.items) {
        return;  // the choices of the record shown before: only an unknown entry may differ
    }
    widgets.items = items;
    const QSignalBlocker blocker(box);
    const QString text = box->isEditable() ? box->currentText() : QString();
    box->clear();
    box->addItems(items);
    box->setCurrentIndex(-1);
    if (box->isEditable()) {
        box->setEditText(text);
    }
}

int PropertyPanel::captionWidthHint() const {
    int width = 0;
    for (const RowWidgets &row : m_rows) {
        width = std::max(width, row.caption->fontMetrics().horizontalAdvance(row.caption->text()));
    }
    return width + kCaptionPadding;
}

void PropertyPanel::setCaptionWidth(int width) {
    for (const RowWidgets &row : m_rows) {
        row.caption->setFixedWidth(width);
    }
}

void PropertyPanel::selectValue(QComboBox *box, const QString &value) {
    removeUnknownEntries(box);
    int found = -1;
    for (int i = 0; i < box->count(); ++i) {
        if (box->itemText(i).compare(value, Qt::CaseInsensitive) == 0) {
            found = i;
            break;
        }
    }
    if (found < 0 && !value.isEmpty()) {
        if (box->isEditable()) {
            box->setCurrentIndex(-1);
            box->setEditText(value);
            return;
        }
        box->addItem(value + QString::fromUtf8(kUnknownMark));
        found = box->count() - 1;
        box->setItemData(found, value, kUnknownValueRole);
        box->setItemData(found, kUnknownText, Qt::ForegroundRole);
        box->setItemData(found, QStringLiteral("Значение отсутствует в списке и сохраняется как есть"),
                         Qt::ToolTipRole);
    }
    box->setCurrentIndex(found);
    if (box->isEditable() && found < 0) {
        box->setEditText(QString());
    }
}

void PropertyPanel::setValue(int row, const QString &value) {
    RowWidgets &widgets = m_rows[size_t(row)];
    const QSignalBlocker blocker(widgets.control);
    switch (widgets.kind) {
        case Control::Edit: {
            auto *edit = static_cast<QLineEdit *>(widgets.control);
            // A longer stored text is shown whole; typing stays within the limit.
            edit->setMaxLength(std::max(widgets.maxLength, int(value.size())));
            edit->setText(value);
            break;
        }
        case Control::NoYes: {
            bool number = false;
            const int flag = value.toInt(&number);
            list(row)->setCurrentIndex(number && (flag == 0 || flag == 1) ? flag : -1);
            break;
        }
        case Control::List:
        case Control::EditableList:
            selectValue(list(row), value);
            break;
    }
}

void PropertyPanel::showValues(const QStringList &values) {
    for (int row = 0; row < rowCount(); ++row) {
        setValue(row, values.value(row));
        m_rows[size_t(row)].changed = false;
    }
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
}

QString PropertyPanel::value(int row) const {
    const RowWidgets &widgets = m_rows[size_t(row)];
    switch (widgets.kind) {
        case Control::Edit:
            return static_cast<QLineEdit *>(widgets.control)->text();
        case Control::NoYes:
            return QString::number(list(row)->currentIndex());
        case Control::List:
        case Control::EditableList: {
            const QComboBox *box = list(row);
            const QVariant unknown = box->currentData(kUnknownValueRole);
            return unknown.isValid() ? unknown.toString() : box->currentText();
        }
    }
    return QString();
}

void PropertyPanel::userChanged(int row) {
    m_rows[size_t(row)].changed = true;
    Q_EMIT edited(row);
}
