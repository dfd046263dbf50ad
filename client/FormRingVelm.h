#pragma once

#include <QDialog>
#include <QTimer>

class QProgressBar;
class QPushButton;
class TAppData;

// "Вызов абонента ...": writes the call request and shows its progress for about two
// seconds; "  Отменить" withdraws it.
class TFormRingVelm : public QDialog
{
    Q_OBJECT
public:
    static constexpr int RingStepLimit = 10;

    // Writes the request for number (digits only); raises DbError.
    TFormRingVelm(TAppData& appData, const QString& number, QWidget* parent = nullptr);

    void Timer1Timer();
    void BtnEscClick();
    QProgressBar* Indicator() const { return m_indicator; }
    QPushButton* BtnEsc() const { return m_btnEsc; }
    QTimer& Timer1() { return m_timer1; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    TAppData& m_appData;
    QProgressBar* m_indicator;
    QPushButton* m_btnEsc;
    QTimer m_timer1;
};
