#pragma once

#include "MemData.h"
#include "RingJournal.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class TAppData;
class TNvDBGrid;
struct TCellParams;

// "Журнал вызовов": the user's own call requests of a period, newest first. The window opens
// at once; the rows are read off its thread and shown when they come, and a server that
// cannot be reached is said in the window.
class TFormRingHist : public QDialog
{
    Q_OBJECT
public:
    explicit TFormRingHist(TAppData& appData, QWidget* parent = nullptr);

    // Asks for the period's rows; the list is filled when they come.
    void BtnDtClick();
    // A read asked for has not come back yet.
    bool Reading() const { return m_reading; }
    // The line above the list: what is being done, or why the list is empty.
    QLabel* StateLabel() const { return m_state; }
    TMemData& MemHist() { return m_memHist; }
    QLineEdit* EditDT1() const { return m_editDT1; }
    QLineEdit* EditDt2() const { return m_editDt2; }
    TNvDBGrid* Grid() const { return m_grid; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void GridTelGetCellParams(TCellParams& params);
    void ShowRows(const RingJournal::Answer& answer);

    TAppData& m_appData;
    TMemData m_memHist;
    QPushButton* m_btnDt;
    QLineEdit* m_editDT1;
    QLineEdit* m_editDt2;
    TNvDBGrid* m_grid;
    QLabel* m_state;
    bool m_reading = false;
    int m_readSerial = 0; // only the answer to the last request is shown
};
