/*
 * A dialog that runs the given search on the box's text and lists at most kListedHits hits, with a
 * count line below. m_hits keeps the full result, and each row stores its index into m_hits, so
 * hitOf maps an activated row back to its hit. That hit is emitted through hitChosen before the
 * dialog accepts. A non-empty starting text is searched at once.
 */
#include "findallform.h"

#include "control/pages/pagelist.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

FindAllForm::FindAllForm(Search search, const QString &text, QWidget *parent)
    : QDialog(parent), m_search(std::move(search)) {
    setObjectName(QStringLiteral("FindAllForm"));
    setWindowTitle(QStringLiteral("Найти во всех страницах"));
    auto *layout = new QVBoxLayout(this);
    auto *line = new QHBoxLayout;
    line->addWidget(new QLabel(QStringLiteral("Текст:"), this));
    FindText = new QLineEdit(text, this);
    FindText->setObjectName(QStringLiteral("FindText"));
    FindText->setClearButtonEnabled(true);
    FindText->setPlaceholderText(QStringLiteral("Название узла или значение поля"));
    line->addWidget(FindText, 1);
    auto *findButton = new QPushButton(QStringLiteral("Найти"), this);
    findButton->setObjectName(QStringLiteral("FindButton"));
    line->addWidget(findButton);
    layout->addLayout(line);

    FindResults = new QTreeWidget(this);
    FindResults->setObjectName(QStringLiteral("FindResults"));
    FindResults->setRootIsDecorated(false);
    FindResults->setUniformRowHeights(true);
    FindResults->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FindResults->setHeaderLabels({QStringLiteral("Страница"), QStringLiteral("Узел"),
                                  QStringLiteral("Поле"), QStringLiteral("Значение")});
    FindResults->header()->resizeSection(0, 170);
    FindResults->header()->resizeSection(1, 300);
    FindResults->header()->resizeSection(2, 170);
    layout->addWidget(FindResults, 1);
    FoundLabel = new QLabel(this);
    FoundLabel->setObjectName(QStringLiteral("FoundLabel"));
    layout->addWidget(FoundLabel);

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *close =
        buttons->addButton(QStringLiteral("Закрыть"), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("CloseButton"));
    // Without this, a focused close button could take Enter as an auto-default button.
    close->setAutoDefault(false);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // Enter in the box searches; it does not close the window.
    findButton->setDefault(true);
    connect(findButton, &QPushButton::clicked, this, &FindAllForm::find);
    // A receiver connected in the same thread runs before accept() closes the window.
    connect(FindResults, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem *item) {
        Q_EMIT hitChosen(hitOf(item));
        accept();
    });
    resize(900, 480);
    // With an empty starting text, the list and label stay empty until the first search.
    if (!text.isEmpty()) {
        find();
    }
}

void FindAllForm::find() {
    // The old hits are replaced and the rows cleared together, so no row keeps an index from an
    // earlier search.
    m_hits = m_search(FindText->text());
    FindResults->clear();
    const auto pages = pageList();
    QList<QTreeWidgetItem *> items;
    // For example, 7000 hits list 5000 rows, and the label reports both numbers.
    const qsizetype listed = std::min<qsizetype>(m_hits.size(), kListedHits);
    items.reserve(listed);
    for (qsizetype i = 0; i < listed; ++i) {
        const SettingsHit &hit = m_hits[i];
        auto *item = new QTreeWidgetItem(
            {QString::fromUtf8(pages[size_t(hit.page)].caption), hit.path, hit.caption, hit.value});
        // The row stores its index in m_hits, not its position in the tree.
        item->setData(0, Qt::UserRole, int(i));
        items.append(item);
    }
    // The rows are added in one call rather than one by one.
    FindResults->addTopLevelItems(items);
    if (m_hits.isEmpty()) {
        // An empty box with no hits leaves the label blank instead of reporting nothing found.
        FoundLabel->setText(FindText->text().isEmpty() ? QString()
                                                       : QStringLiteral("Ничего не найдено."));
    } else if (listed < m_hits.size()) {
        FoundLabel->setText(QStringLiteral("Найдено: %1, показаны первые %2. Уточните текст.")
                                .arg(m_hits.size())
                                .arg(listed));
    } else {
        FoundLabel->setText(QStringLiteral("Найдено: %1.").arg(m_hits.size()));
    }
}

const SettingsHit &FindAllForm::hitOf(const QTreeWidgetItem *item) const {
    // Valid only for rows of the latest find, since find replaces m_hits and the rows together.
    return m_hits[item->data(0, Qt::UserRole).toInt()];
}
