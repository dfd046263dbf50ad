#pragma once

#include <QDialog>
#include <QTimer>

#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;
class TAppData;

// "Вызов абонента ...": writes the call request and shows its progress while the request
// waits for the exchange (TAppData::kRingWaitMs); "  Отменить" withdraws it. Asked first (a
// link's number), it shows whom it would call and writes the request only at "Позвонить".
class TFormRingVelm : public QDialog
{
    Q_OBJECT
public:
    static constexpr int RingStepLimit = 10;

    // Writes the request for number (digits only), unless askFirst; raises DbError. The
    // dialog shows the number exactly as the exchange gets it, under who is called and what
    // to dial after the answer (note: "доб. 1234"), where the caller knows them.
    TFormRingVelm(TAppData& appData, const QString& number, QWidget* parent = nullptr,
                  const QString& who = QString(), const QString& note = QString(),
                  bool askFirst = false);

    void Timer1Timer();
    void BtnEscClick();
    // "Позвонить", shown when the dialog asks first: writes the request and starts waiting.
    void BtnCallClick();
    // The journal row of the request; 0 while none was written.
    int RequestId() const { return m_requestId; }
    // Whether "  Отменить" was pressed.
    bool Cancelled() const { return m_cancelled; }
    // The request's state after the cancel (see TAppData::WithdrawRing); none when the
    // dialog closed by itself or the cancel could not be written.
    std::optional<int> Outcome() const { return m_outcome; }
    QProgressBar* Indicator() const { return m_indicator; }
    QPushButton* BtnEsc() const { return m_btnEsc; }
    QPushButton* BtnCall() const { return m_btnCall; } // null when the dialog does not ask
    QLabel* LNumber() const { return m_lNumber; }
    QTimer& Timer1() { return m_timer1; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Writes the request and starts the bar; raises DbError.
    void StartRequest();

    TAppData& m_appData;
    QString m_number;
    int m_requestId = 0;
    bool m_cancelled = false;
    std::optional<int> m_outcome;
    QProgressBar* m_indicator;
    QPushButton* m_btnEsc;
    QPushButton* m_btnCall = nullptr;
    int m_callingHeight = 0; // the dialog's height while a request waits
    QLabel* m_lNumber;
    QTimer m_timer1;
};
