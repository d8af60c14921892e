/*
 * Builds a dialog with one row for each entry of proc.MissingNames, showing its kind, its name,
 * where it is used and an editable combo box for the replacement. Each box offers an empty answer,
 * the suggestions, the drop answer and every known name of the row's kind. checkAnswers runs on
 * every text change: it marks answers that are not among the known names, and enables Apply only
 * when every answer is valid and at least one is non-empty. map() turns the answers into NameMap
 * entries.
 */
#include "namemapdialog.h"

#include "control/namemap/namemap.h"

#include <QComboBox>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QString kindCaption(MissingName::Kind kind) {
    return kind == MissingName::Kind::Link ? QStringLiteral("связь") : QStringLiteral("тип");
}

// "Page: 3 (A / B, C)" a use, one line each.
QString usesText(const MissingName &missing) {
    QStringList lines;
    for (const MissingName::Use &use : missing.uses) {
        // For example, "Kits: 3 (A, B)"; the parentheses are omitted when a use has no examples.
        QString line = QStringLiteral("%1: %2").arg(use.page).arg(use.count);
        if (!use.examples.isEmpty()) {
            line += QStringLiteral(" (") + use.examples.join(QStringLiteral(", ")) + u')';
        }
        lines.append(line);
    }
    return lines.join(u'\n');
}

}  // namespace

NameMapDialog::NameMapDialog(const TCommonProc &proc, QWidget *owner) : QDialog(owner) {
    setObjectName(QStringLiteral("NameMapDialog"));
    setWindowTitle(QStringLiteral("Сопоставление имён"));
    auto *layout = new QVBoxLayout(this);
    auto *intro = new QLabel(
        QStringLiteral("Настройки используют имена, которых нет в базе данных ОРВАНТ \"%1\". "
                       "Выберите для каждого имя, которое его заменяет, или «%2»; "
                       "пустая замена оставляет имя как есть. Настройки будут загружены заново "
                       "с заменёнными именами; в базу данных они попадут только при сохранении.")
            .arg(proc.CurrentDB, removeNameText()),
        this);
    intro->setWordWrap(true);
    layout->addWidget(intro);

    // Indexed by the Kind's int value and filled before the rows, since each box and checkAnswers
    // look names up here; knownNames sorts them, as binary_search needs.
    m_known[int(MissingName::Kind::Type)] = knownNames(proc, MissingName::Kind::Type);
    m_known[int(MissingName::Kind::Link)] = knownNames(proc, MissingName::Kind::Link);
    m_table = new QTableWidget(int(proc.MissingNames.size()), 4, this);
    m_table->setObjectName(QStringLiteral("NameMapTable"));
    m_table->setHorizontalHeaderLabels({QStringLiteral("Вид"), QStringLiteral("Имя в настройках"),
                                        QStringLiteral("Где используется"),
                                        QStringLiteral("Заменить на")});
    m_table->verticalHeader()->hide();
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    // The table cells are read-only; only the combo boxes in column 3 take input.
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    int row = 0;
    for (const MissingName &missing : proc.MissingNames) {
        const QStringList &known = m_known[int(missing.kind)];
        m_table->setItem(row, 0, new QTableWidgetItem(kindCaption(missing.kind)));
        m_table->setItem(row, 1, new QTableWidgetItem(missing.name));
        auto *uses = new QTableWidgetItem(usesText(missing));
        uses->setToolTip(uses->text());
        m_table->setItem(row, 2, uses);

        auto *box = new QComboBox(m_table);
        box->setEditable(true);
        // Typed text is not added to the list; checkAnswers validates it instead.
        box->setInsertPolicy(QComboBox::NoInsert);
        box->setMaxVisibleItems(20);
        const QStringList suggestions = suggestedReplacements(missing.name, known);
        // The empty first item, selected below, means "leave the name as is".
        box->addItem(QString());
        box->addItems(suggestions);
        box->insertSeparator(box->count());
        box->addItem(removeNameText());
        box->insertSeparator(box->count());
        box->addItems(known);
        box->setCurrentIndex(0);
        // The placeholder tells, while the answer is empty, whether similar names were found.
        box->lineEdit()->setPlaceholderText(suggestions.isEmpty()
                                                ? QStringLiteral("не менять")
                                                : QStringLiteral("не менять (есть похожие)"));
        // Completes over all known names of the kind, matching any part of a name regardless of
        // letter case.
        auto *completer = new QCompleter(known, box);
        completer->setCaseSensitivity(Qt::CaseInsensitive);
        completer->setFilterMode(Qt::MatchContains);
        box->setCompleter(completer);
        connect(box, &QComboBox::currentTextChanged, this, &NameMapDialog::checkAnswers);
        m_table->setCellWidget(row, 3, box);
        // m_rows keeps each row's kind, name and box in table order, for checkAnswers, map and
        // replacementBox.
        m_rows.append({missing.kind, missing.name, box});
        ++row;
    }
    // A use a line, cut at the column's end (the tooltip holds them whole): a row is as high as
    // its uses are many.
    m_table->setWordWrap(false);
    m_table->resizeColumnsToContents();
    m_table->resizeRowsToContents();
    // The uses column takes the spare width, and the answer column is set to 260 pixels.
    m_table->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    m_table->setColumnWidth(3, 260);
    layout->addWidget(m_table);

    m_problem = new QLabel(this);
    m_problem->setObjectName(QStringLiteral("NameMapProblem"));
    m_problem->setWordWrap(true);
    layout->addWidget(m_problem);

    auto *buttons = new QDialogButtonBox(this);
    m_apply = buttons->addButton(QStringLiteral("Применить"), QDialogButtonBox::AcceptRole);
    m_apply->setObjectName(QStringLiteral("ApplyButton"));
    QPushButton *cancel = buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("CancelButton"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(1100, 480);
    // At the start every answer is empty, so Apply begins disabled.
    checkAnswers();
}

QComboBox *NameMapDialog::replacementBox(int row) const {
    return m_rows.value(row).replacement;
}

int NameMapDialog::rowCount() const {
    return int(m_rows.size());
}

void NameMapDialog::checkAnswers() {
    QStringList wrong;
    bool answered = false;
    for (const Row &row : std::as_const(m_rows)) {
        const QString text = row.replacement->currentText();
        // Valid answers are empty, the drop text, or a known name matched exactly, including
        // letter case; a lower-case spelling of a known name is flagged.
        const bool valid = text.isEmpty() || text == removeNameText() ||
                           std::binary_search(m_known[int(row.kind)].cbegin(),
                                              m_known[int(row.kind)].cend(), text);
        // Apply needs at least one answer that actually replaces or drops a name.
        answered = answered || (valid && !text.isEmpty());
        row.replacement->setStyleSheet(valid ? QString()
                                             : QStringLiteral("QComboBox { color: #b00000; }"));
        if (!valid) {
            wrong.append(QStringLiteral("«%1»").arg(text));
        }
    }
    m_problem->setText(wrong.isEmpty()
                           ? QString()
                           : QStringLiteral("Нет в базе данных: ") + wrong.join(QStringLiteral(", ")));
    // One invalid answer blocks Apply, however many are valid.
    m_apply->setEnabled(answered && wrong.isEmpty());
}

NameMap NameMapDialog::map() const {
    NameMap map;
    for (const Row &row : m_rows) {
        const QString text = row.replacement->currentText();
        if (text == removeNameText()) {
            // The drop answer maps the name to nullopt.
            map.replacements.insert({row.kind, row.name}, std::nullopt);
        } else if (!text.isEmpty()) {
            map.replacements.insert({row.kind, row.name}, text);
        }
    }
    return map;
}
