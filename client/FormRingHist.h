#pragma once

#include "MemData.h"

#include <QDialog>

class QLineEdit;
class QPushButton;
class TAppData;
class TNvDBGrid;
struct TCellParams;

// "Журнал вызовов": the user's own call requests of a period, newest first.
class TFormRingHist : public QDialog
{
    Q_OBJECT
public:
    explicit TFormRingHist(TAppData& appData, QWidget* parent = nullptr);

    void BtnDtClick();
    TMemData& MemHist() { return m_memHist; }
    QLineEdit* EditDT1() const { return m_editDT1; }
    QLineEdit* EditDt2() const { return m_editDt2; }
    TNvDBGrid* Grid() const { return m_grid; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void GridTelGetCellParams(TCellParams& params);

    TAppData& m_appData;
    TMemData m_memHist;
    QPushButton* m_btnDt;
    QLineEdit* m_editDT1;
    QLineEdit* m_editDt2;
    TNvDBGrid* m_grid;
};
