#pragma once

#include <QDialog>
#include <QString>
#include <QVariant>

class QLabel;
class QListWidget;
class QPushButton;

// A chooser between two lists: entries move from one list to the other (buttons, double
// click) and the first list can be put in order. Each entry carries a value besides its text.
// The lists are not sorted.
class TDualListDialog : public QDialog
{
    Q_OBJECT
public:
    struct Entry
    {
        QString Text;
        QVariant Value;
    };

    explicit TDualListDialog(QWidget* parent = nullptr);

    void SetTitle(const QString& title) { setWindowTitle(title); }
    void SetLabel1Caption(const QString& caption);
    void SetLabel2Caption(const QString& caption);
    QString Label1Caption() const;
    QString Label2Caption() const;

    void SetList1(const QList<Entry>& entries);
    void SetList2(const QList<Entry>& entries);
    QList<Entry> List1() const;
    QList<Entry> List2() const;
    QListWidget* ListWidget1() const { return m_list1; }
    QListWidget* ListWidget2() const { return m_list2; }

    // Moves the entry at row of one list to the end of the other.
    void MoveToList2(int row);
    void MoveToList1(int row);
    // Moves the entry of the first list at row to position to.
    void MoveInList1(int row, int to);

    // Modal; true on OK.
    bool Execute();

private:
    void BtnIncludeClick();
    void BtnIncludeAllClick();
    void BtnExcludeClick();
    void BtnExcludeAllClick();
    void BtnUpClick();
    void BtnDownClick();
    void UpdateButtons();

    QLabel* m_label1;
    QLabel* m_label2;
    QListWidget* m_list1;
    QListWidget* m_list2;
    QPushButton* m_btnExclude;
    QPushButton* m_btnExcludeAll;
    QPushButton* m_btnInclude;
    QPushButton* m_btnIncludeAll;
    QPushButton* m_btnUp;
    QPushButton* m_btnDown;
};
