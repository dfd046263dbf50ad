// The exchange desk's live view of the call journal against the private MariaDB: requests
// placed by a caller, handed over by the exchange's scan and given up, each seen in the view
// with the names the directory gives the numbers; the read itself; a lost server.

#include "AdminPage.h"
#include "CallDesk.h"
#include "FormCallDesk.h"
#include "LoopWatch.h"
#include "MemData.h"
#include "TestDb.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Long enough for a read every two seconds on a loaded machine: a few periods.
constexpr int kSeen = 4 * TFormCallDesk::kPeriodMs + 2000;

// The view's rows as "caller name|number|called name|number|state", top first.
QStringList Shown(TFormCallDesk& desk)
{
    TMemData& m = desk.MemCalls();
    QStringList rows;
    for (int i = 0; i < m.RecordCount(); ++i) {
        QStringList cells;
        for (const char* field : {"caller_name", "tel_1", "called_name", "tel_2", "st_text"})
            cells << m.ValueAt(i, m.FieldByName(QLatin1String(field))).toString();
        rows << cells.join(u'|');
    }
    return rows;
}
} // namespace

class TestCallDesk : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void namesOfNumbers_data();
    void namesOfNumbers();
    void newestBoundedRows();
    void requestLivesInView();
    void lostServerKeepsLastRows();
    void pageOpensViewByShortcut();

private:
    // A request as the journal stores it; a null number is stored as NULL.
    int AddJournalRow(const QVariant& tel1, const QVariant& tel2, int st);
    std::unique_ptr<TAppData> m_root;
    std::unique_ptr<TAppData> m_caller; // the user's client
    std::unique_ptr<TAppData> m_desk;   // the administration-mode client at the exchange
    std::unique_ptr<QTemporaryDir> m_tmp;
};

void TestCallDesk::initTestCase()
{
    VELM_REQUIRE_DB();
    m_root = TestDb::ConnectRoot();
}

void TestCallDesk::init()
{
    TestDb::CreateFullDatabase(*m_root);
    // Two people share 300 (a room's telephone); Орлов has no number at all.
    m_root->Exec("INSERT INTO VELM_V2.VELM_BOOK (NAME, TEL_IN, DATEOP) VALUES "
                 "('Петров Пётр', '123', NOW()), ('Иванова Анна', '456', NOW()), "
                 "('Сидоров Иван', '789', NOW()), ('Антонов Лев', '300', NOW()), "
                 "('Яковлева Ольга', '300', NOW()), ('Орлов Иван', '', NOW()), "
                 "('Белов Игорь', NULL, NOW())");
    m_caller = TestDb::ConnectDirectory();
    m_caller->UserTelIn = "123";
    // The exchange desk works under the administrator's own account.
    m_desk = TestDb::ConnectRoot(TAppData::Variant::Client);
    m_tmp = std::make_unique<QTemporaryDir>();
    QVERIFY(m_tmp->isValid());
    m_desk->GetOption(4, m_tmp->filePath("calls"));
    QVERIFY(m_desk->PrepareCallDirectory());
}

void TestCallDesk::cleanup()
{
    m_caller.reset();
    m_desk.reset();
}

int TestCallDesk::AddJournalRow(const QVariant& tel1, const QVariant& tel2, int st)
{
    m_root->Exec("INSERT INTO VELM_V2.VELM_JOURNAL (TEL_1, TEL_2, ST, DATEOP) VALUES (?, ?, ?, NOW())",
                 {tel1, tel2, st});
    return m_root->GetMySQLQ1("SELECT MAX(ID) FROM VELM_V2.VELM_JOURNAL").toInt();
}

void TestCallDesk::namesOfNumbers_data()
{
    QTest::addColumn<QVariant>("tel1");
    QTest::addColumn<QVariant>("tel2");
    QTest::addColumn<QString>("callerName");
    QTest::addColumn<QString>("calledName");
    const QVariant null(QMetaType::fromType<QString>());
    QTest::addRow("both internal") << QVariant("123") << QVariant("456") << "Петров Пётр" << "Иванова Анна";
    QTest::addRow("city number names nobody") << QVariant("789") << QVariant("84951234567") << "Сидоров Иван" << "";
    QTest::addRow("number nobody has") << QVariant("555") << QVariant("123") << "" << "Петров Пётр";
    // The login names the same person of a shared number.
    QTest::addRow("shared number") << QVariant("300") << QVariant("300") << "Яковлева Ольга" << "Яковлева Ольга";
    // A caller without a number is not whoever has none in the directory.
    QTest::addRow("empty number") << QVariant("") << QVariant("") << "" << "";
    QTest::addRow("no number") << null << null << "" << "";
    // The number as stored, not as a number: "0123" is nobody's.
    QTest::addRow("leading zero") << QVariant("0123") << QVariant("0456") << "" << "";
}

void TestCallDesk::namesOfNumbers()
{
    QFETCH(QVariant, tel1);
    QFETCH(QVariant, tel2);
    QFETCH(QString, callerName);
    QFETCH(QString, calledName);
    AddJournalRow("456", "123", 1); // an older request must not lend its names
    const int id = AddJournalRow(tel1, tel2, 0);
    const QList<CallDesk::Row> rows = CallDesk::Read(*m_desk, 1);
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].Id, id);
    QCOMPARE(rows[0].CallerName, callerName);
    QCOMPARE(rows[0].CalledName, calledName);
    QCOMPARE(rows[0].Caller, tel1.isNull() ? QString() : tel1.toString());
    QCOMPARE(rows[0].State, QVariant(0));
}

void TestCallDesk::newestBoundedRows()
{
    // More requests than the desk shows, some written with an older stamp after newer ones
    // (the order is the journal's, by id, as the exchange hands them over).
    QString values;
    for (int i = 0; i < CallDesk::kRows + 30; ++i)
        values += QStringLiteral("%1('123', '%2', %3, NOW() - INTERVAL %4 SECOND)")
                      .arg(values.isEmpty() ? "" : ",")
                      .arg(1000 + i)
                      .arg(i % 4)
                      .arg(i % 7);
    m_root->Exec("INSERT INTO VELM_V2.VELM_JOURNAL (TEL_1, TEL_2, ST, DATEOP) VALUES " + values);
    const int maxId = m_root->GetMySQLQ1("SELECT MAX(ID) FROM VELM_V2.VELM_JOURNAL").toInt();
    const QList<CallDesk::Row> rows = CallDesk::Read(*m_desk);
    QCOMPARE(rows.size(), CallDesk::kRows);
    for (int i = 0; i < rows.size(); ++i)
        QCOMPARE(rows[i].Id, maxId - i);
    QCOMPARE(rows.first().Called, QString::number(1000 + CallDesk::kRows + 29));
    QCOMPARE(rows.first().State, QVariant((CallDesk::kRows + 29) % 4));
    QVERIFY(QRegularExpression("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$").match(rows.first().Stamp).hasMatch());
}

void TestCallDesk::requestLivesInView()
{
    TFormCallDesk desk(*m_desk);
    desk.show();
    QVERIFY(QTest::qWaitForWindowExposed(&desk));

    // Placed by the caller: seen waiting, with both names.
    m_caller->AddRingRequest("456");
    QTRY_COMPARE_WITH_TIMEOUT(Shown(desk),
                              QStringList{"Петров Пётр|123|Иванова Анна|456|ожидает"}, kSeen);
    // Handed over by the exchange's scan.
    m_desk->CallDirectory = m_tmp->filePath("calls");
    m_desk->ScanRing();
    QTRY_COMPARE_WITH_TIMEOUT(Shown(desk),
                              QStringList{"Петров Пётр|123|Иванова Анна|456|выполнен"}, kSeen);
    // A new request on top; the caller's dialog gives it up before the exchange takes it.
    m_caller->AddRingRequest("8 (495) 123-45-67");
    QTRY_COMPARE_WITH_TIMEOUT(Shown(desk).value(0), "Петров Пётр|123||84951234567|ожидает", kSeen);
    m_caller->RingSt(3);
    QTRY_COMPARE_WITH_TIMEOUT(Shown(desk),
                              (QStringList{"Петров Пётр|123||84951234567|ошибка",
                                           "Петров Пётр|123|Иванова Анна|456|выполнен"}),
                              kSeen);
    QVERIFY2(desk.StateLabel()->text().contains("Обновлено в"), qPrintable(desk.StateLabel()->text()));

    // Hidden, it leaves the journal alone.
    desk.hide();
    QVERIFY(!desk.Timer().isActive());
}

void TestCallDesk::lostServerKeepsLastRows()
{
    AddJournalRow("123", "789", 1);
    m_desk->SetTimeouts(1);
    TFormCallDesk desk(*m_desk);
    desk.show();
    QTRY_COMPARE_WITH_TIMEOUT(Shown(desk), QStringList{"Петров Пётр|123|Сидоров Иван|789|выполнен"},
                              kSeen);
    {
        LoopWatch watch;
        TestDb::PausedServer paused(TestDb::ServerPid(*m_root));
        // Said in words, while the rows read last stay: an empty view would pass for a quiet
        // exchange. The window answers all the while.
        QTRY_VERIFY_WITH_TIMEOUT(desk.StateLabel()->text().startsWith(TAppData::kServerLostText),
                                 20000);
        QVERIFY2(desk.StateLabel()->text().contains("Показано по чтению в"),
                 qPrintable(desk.StateLabel()->text()));
        QCOMPARE(Shown(desk), QStringList{"Петров Пётр|123|Сидоров Иван|789|выполнен"});
        QVERIFY2(watch.Worst() < 200, qPrintable(QString::number(watch.Worst())));
    }
    // Back: the view catches up by itself.
    AddJournalRow("456", "123", 0);
    QTRY_COMPARE_WITH_TIMEOUT(Shown(desk).value(0), "Иванова Анна|456|Петров Пётр|123|ожидает", 20000);
    QVERIFY(desk.StateLabel()->text().contains("Обновлено в"));
}

void TestCallDesk::pageOpensViewByShortcut()
{
    TMemData memTel;
    TAdminPage page(*m_desk, memTel);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    // Nothing new on the page itself: the view is in the page's context menu and on Ctrl+J.
    QVERIFY(page.findChildren<QPushButton*>(QString(), Qt::FindChildrenRecursively).size() > 0);
    for (QPushButton* button : page.findChildren<QPushButton*>())
        QVERIFY(!button->text().contains(QStringLiteral("Вызовы")));
    QCOMPARE(page.contextMenuPolicy(), Qt::ActionsContextMenu);
    QVERIFY(page.actions().contains(page.ActCalls()));
    QVERIFY(!page.CallDesk());
    page.activateWindow();
    page.FilenameEdit()->setFocus();
    QTRY_VERIFY(page.FilenameEdit()->hasFocus());
    QTest::keyClick(page.FilenameEdit(), Qt::Key_J, Qt::ControlModifier);
    QVERIFY(page.CallDesk() && page.CallDesk()->isVisible());
    QCOMPARE(page.CallDesk()->windowTitle(), QStringLiteral("Вызовы на АТС"));
    // Asked again, the same window comes forward instead of a second reader.
    TFormCallDesk* first = page.CallDesk();
    page.CallDesk()->hide();
    page.ActCalls()->trigger();
    QCOMPARE(page.CallDesk(), first);
    QVERIFY(first->isVisible());
}

QTEST_MAIN(TestCallDesk)
#include "TestCallDesk.moc"
