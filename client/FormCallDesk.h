#pragma once

#include "CallDesk.h"
#include "MemData.h"

#include <QDialog>
#include <QTime>
#include <QTimer>
#include <memory>

class QLabel;
class TAppData;
class TNvDBGrid;
class TRefresher;
struct TCellParams;

// "Вызовы на АТС": the exchange desk's live view of the call journal, opened from the
// "Администратор" page. The newest requests of every caller, newest first, with the names of
// caller and called, and whether each waits, was handed over or failed. While the window is
// shown it reads the journal every two seconds on a thread and connection of its own, so a
// slow or lost server never holds the page; a read that fails leaves the last rows read in
// place and says since when they stand.
class TFormCallDesk : public QDialog
{
    Q_OBJECT
public:
    explicit TFormCallDesk(const TAppData& appData, QWidget* parent = nullptr);
    ~TFormCallDesk() override;

    static constexpr int kPeriodMs = 2000; // as often as the exchange scans the journal

    // Asks for the journal now (a read still in hand is not doubled).
    void Refresh();
    // The rows shown: id, stamp, caller's name and number, called name and number, state.
    TMemData& MemCalls() { return m_memCalls; }
    TNvDBGrid* Grid() const { return m_grid; }
    // What the rows stand for: when they were read, or why they are older.
    QLabel* StateLabel() const { return m_state; }
    QTimer& Timer() { return m_timer; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void ShowAnswer(const CallDesk::Answer& answer);
    void ShowRows(const QList<CallDesk::Row>& rows);
    void GridGetCellParams(TCellParams& params);

    const TAppData& m_appData;
    TMemData m_memCalls;
    TNvDBGrid* m_grid = nullptr;
    QLabel* m_state = nullptr;
    QTimer m_timer;
    std::unique_ptr<TRefresher> m_refresher;
    QList<CallDesk::Row> m_shown; // the rows as last read, to leave an unchanged grid alone
    QTime m_readAt;               // when the rows shown were read; null before the first read
};
