#pragma once

#include <QDialog>
#include <QStringList>

#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QMenu;
class QPushButton;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

// The server-list dialog: for each of the five applications either its own list of
// application servers or the common list, with entries added and edited in the connection
// editor, deleted and reordered. The registry is written only by "Применить" and by the Yes
// answer of the save question that comes before another application is shown or the dialog is
// closed with "Закрыть".
class TfrmSelectSP : public QDialog {
    Q_OBJECT
public:
    static constexpr int kHelpContext = 10013;

    explicit TfrmSelectSP(QWidget *owner = nullptr);

    // The application shown (index into RegSPList::kApplications).
    int currentApplication() const { return m_current; }
    // Shows the list of application `index`, after offering to save the shown one; when the
    // user cancels that question the previous application stays.
    void AppChange(int index);
    // May the shown list be left: asks whether to save unsaved changes. Cancel answers false.
    bool QueryClose();
    // Replaces the entries by one per line; each shows its "DisplayName" or else the line.
    void LoadServerListNew(const QStringList &lines);
    // Writes the shown entries as the list of application `index`: the common list when
    // `common` is set (deleting the application's own list), else its own. A write that fails
    // is reported in an error box and answers false.
    bool SaveListNew(int index, bool common);
    // Moves the selected entry by `offset` positions, held within the list.
    void MoveNew(int offset);

    bool FGetChanged() const { return m_changed; }
    void FSetChanged(bool changed);

    // The shown entries: their connection strings (the caption where an entry has none).
    QStringList entries() const;
    QStringList captions() const;
    int selectedRow() const;
    void selectRow(int row);

    void acNewExecute();
    void acEditExecute();
    void acDelExecute();
    void btnApplyClick();
    void btnCloseClick();
    void btnHelpClick();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void createControls();
    void lvServersSelectItem();
    void updateItemActions();
    QTreeWidgetItem *selectedItem() const;
    void setEntry(QTreeWidgetItem *item, const QString &caption, const QString &connection);

    QComboBox *cbeApp = nullptr;
    QCheckBox *chkCommonOptions = nullptr;
    QTreeWidget *lvServers = nullptr;
    QAction *acNew = nullptr;
    QAction *acEdit = nullptr;
    QAction *acDel = nullptr;
    QToolButton *sbtUp = nullptr;
    QToolButton *sbtDown = nullptr;
    QMenu *ppmAddConnection = nullptr;
    QPushButton *btnApply = nullptr;
    QPushButton *btnClose = nullptr;
    QPushButton *btnHelp = nullptr;
    int m_current = 0;
    bool m_changed = false;
};

namespace RegSPList {

// The dialog, centred on the screen, with its texts and help context; null when it cannot be
// made.
std::unique_ptr<TfrmSelectSP> CreateForm();
// Shows the server-list dialog modally; returns when it is closed.
void EditServers();
// Makes the list's only column as wide as the list less 30 pixels.
void SetColWidth(QTreeWidget *list);

}  // namespace RegSPList
