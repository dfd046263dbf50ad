// The client's main window against the private MariaDB: start modes, the directory view,
// statuses, sorting, searching and filtering, calls, the journal and the options dialog.

#include "DbError.h"
#include "Directory.h"
#include "FormMain.h"
#include "FormOptVelm.h"
#include "FormRingHist.h"
#include "FormRingVelm.h"
#include "GridLayout.h"
#include "LoopWatch.h"
#include "AdminPage.h"
#include "AdminPanelView.h"
#include "NvDBGrid.h"
#include "Refresher.h"
#include "ScriptedPrompts.h"
#include "SettingsStore.h"
#include "ClientWindowTests.h"
#include "TestDb.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabBar>
#include <QTabWidget>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <optional>

namespace {
struct Person
{
    int id;
    QString title, name, telIn, telG, dept2;
};

const QList<Person> kPeople = {
    {1, "Инженер", "Петров Пётр", "123", "45-67-89", "Сектор 2"},
    {2, "Начальник отдела", "Иванова Анна", "456", "(495) 111-22-33", "Отдел кадров"},
    {3, "Бухгалтер", "Сидоров Иван", "789", "", "Бухгалтерия"},
    {4, "Водитель", "Абрамов Олег", "1230", "", "Сектор 2"},
};




// Runs body once the next modal dialog is up.
void OnModal(std::function<void(QWidget*)> body)
{
    QTimer::singleShot(0, [body] {
        QTRY_VERIFY(QApplication::activeModalWidget() != nullptr);
        body(QApplication::activeModalWidget());
    });
}
} // namespace

class TestFormMain : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void ordinaryStart();
    void startWithoutServerAddressLoadsAtOnce();
    void activeElsewhereIsAnnounced();
    void ownPreviousSessionIsNobodyElsewhere();
    void startModes_data();
    void startModes();
    void callsOnlyWithACaller_data();
    void callsOnlyWithACaller();
    void detailMemoAndFooter();
    void footerCountsWhatIsShown_data();
    void footerCountsWhatIsShown();
    void storedColumnWidthsBounded_data();
    void storedColumnWidthsBounded();
    void statusColourLastsOneTick();
    void refreshTimersRunTogether();
    void pausedServerKeepsWindowTurning();
    void silentServerSaidWithinSeconds();
    void closingWithStalledServer_data();
    void closingWithStalledServer();
    void unreachableServerKeepsWindowTurning();
    void refusedAccountAtStartIsSaidOnce();
    void accountRefusedWhileRunningIsNoLostServer();
    void titleClickSortsAndFlagRestoresLoadOrder();
    void reloadKeepsOrderAndPerson();
    void ownRowIsBoldAndBossesGrey();

    void restoreSettingsFromDefaultsFile();
    void closingLoginWithoutPassword();
    void aboutBox();

    void typingFiltersAndKeepsOneHistoryEntry();
    void shortTextsStayOutOfHistory();
    void blanksOnlyGiveEmptyFilteredList();
    void clearingShowsAllRowsAndKeepsText();
    void everyWayBackToFullDirectory_data();
    void everyWayBackToFullDirectory();
    void stepSearchWrapsAround();
    void departmentMenuFollowsTheDirectory();
    void gridKeysGoToFindBox();
    void gridKeysInTheWindow_data();
    void gridKeysInTheWindow();
    void findBoxReadsYoAsYe();
    void hiddenPageOutOfReach();

    void callsSwitchedOff();
    void callingOwnNumber();
    void callGivenUpIsSaid();
    void undiallableCityNumberIsRefused_data();
    void undiallableCityNumberIsRefused();
    void cityCallBehindPrefix();
    void telLinkCallsWithTheName_data();
    void telLinkCallsWithTheName();
    void telLinkNotConfirmedWritesNothing();
    void telLinkRefusals();
    void idleMinutesKeptPerUser();
    void cancelAtOnceShowsCancelledInJournal();
    void requestHandedOverDuringDialogStaysOne();
    void cancelAfterHandOverSaysPlaced();
    void requestJustAfterScanIsPlaced();
    void lostServerIsNoCallsSwitchedOff_data();
    void lostServerIsNoCallsSwitchedOff();
    void journalNeverWaitsOnWindow_data();
    void journalNeverWaitsOnWindow();
    void errorsInCallHandlersReachErrorDisplay();
    void callOutcomeUnknownWithServerLost();
    void callScanFailureShownOnce();
    void callScanOnLostServerSaysNoMore();
    void serverRestartUnderRunningWindow();
    void administrationPageImportsIntoTheDirectory();
    void optionsDialog();
    void optionsDialogWithSilentServer_data();
    void optionsDialogWithSilentServer();

private:
    std::unique_ptr<TFormMain> Start(const std::function<void(TAppData&)>& setup = {});
    int JournalState(const QString& tel2);
    int PromptsOfKind(Prompts::Kind kind) const;

    std::unique_ptr<TAppData> m_root;
    std::unique_ptr<TAppData> m_app;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<SettingsStore> m_settings;
    std::unique_ptr<ScriptedPrompts> m_prompts;
};

void TestFormMain::initTestCase()
{
    VELM_REQUIRE_DB();
    m_root = TestDb::ConnectRoot();
}

void TestFormMain::init()
{
    TestDb::CreateFullDatabase(*m_root);
    for (const Person& p : kPeople)
        m_root->Exec("INSERT INTO VELM_V2.VELM_BOOK (ID, TITLE, NAME, TEL_IN, TEL_G, DEPT2, DATEOP) "
                     "VALUES (?, ?, ?, ?, ?, ?, NOW())",
                     {p.id, p.title, p.name, p.telIn, p.telG, p.dept2});
    TestDb::LogInDesk(m_dir, m_settings, m_prompts, m_app, "Петров Пётр", "123");
}

void TestFormMain::cleanup()
{
    m_app.reset();
    m_prompts.reset();
}

std::unique_ptr<TFormMain> TestFormMain::Start(const std::function<void(TAppData&)>& setup)
{
    if (setup)
        setup(*m_app);
    auto window = std::make_unique<TFormMain>(*m_app, *m_settings);
    window->FormCreate();
    if (!Settled(*window))
        qWarning("the start's status refresh did not come back");
    return window;
}

int TestFormMain::PromptsOfKind(Prompts::Kind kind) const
{
    int n = 0;
    for (const auto& a : m_prompts->asked)
        n += a.kind == kind;
    return n;
}

int TestFormMain::JournalState(const QString& tel2)
{
    const QString st = m_root->GetMySQLQ1("SELECT ST FROM VELM_V2.VELM_JOURNAL WHERE TEL_2 = ? ORDER BY ID DESC", {tel2});
    return st.isEmpty() ? -1 : st.toInt();
}

// --- Start and directory view -------------------------------------------------------------

void TestFormMain::ordinaryStart()
{
    auto w = Start();
    QCOMPARE(w->PgCtrl()->currentIndex(), 0);
    QVERIFY(!w->PgCtrl()->tabBar()->isVisible());
    QCOMPARE(w->MemTel().RecordCount(), kPeople.size());
    QCOMPARE(w->FoundCount(), kPeople.size());
    QVERIFY(w->Timer1().isActive());
    QVERIFY(w->Timer2().isActive());
    QCOMPARE(w->Timer2().interval(), m_app->StatusPeriod * 1000);
    QCOMPARE(m_app->OwnStatus, 1);
    // The start wrote the own status: the user's row is online now.
    QCOMPARE(m_root->GetMySQLQ1("SELECT ST FROM VELM_V2.VELM_BOOK WHERE ID = 1"), QStringLiteral("1"));
    QCOMPARE(w->MemTel().RecNo(), 0);
    // A person can type a name at once: the find box has the focus.
    w->show();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    QCOMPARE(QApplication::focusWidget(), w->EditFind());
}

void TestFormMain::activeElsewhereIsAnnounced()
{
    // Another workstation reported for the user's row a moment ago.
    m_root->Exec("UPDATE VELM_V2.VELM_BOOK SET ST = 1, DATEOP1 = NOW() WHERE ID = 1");
    auto w = Start();
    QCOMPARE(m_prompts->Texts(),
             QStringList{"Внимание!\nУчетная запись Петров Пётр (user1) - активна на другом рабочем месте."});
    m_prompts->Clear();
    // An old report is nobody working there now.
    m_root->Exec("UPDATE VELM_V2.VELM_BOOK SET DATEOP1 = NOW() - INTERVAL 1 HOUR WHERE ID = 1");
    auto again = Start();
    QVERIFY(m_prompts->asked.isEmpty());
}

// A quick restart finds the report the previous run made seconds ago, fresh still: this
// workstation's own, which it remembers, is nobody working elsewhere. A report made after it
// under the same identity is.
void TestFormMain::ownPreviousSessionIsNobodyElsewhere()
{
    auto first = Start();
    QVERIFY(m_settings->Text("TFormMain", "BtnStatus.LastReport").contains(";123;"));
    first.reset();
    auto again = Start();
    QVERIFY2(m_prompts->asked.isEmpty(), qPrintable(m_prompts->Texts().join('|')));
    again.reset();

    // Another workstation of the same person, one second later.
    QTest::qWait(1100);
    m_root->Exec("UPDATE VELM_V2.VELM_BOOK SET ST = 1, DATEOP1 = NOW() WHERE TEL_IN = '123'");
    auto third = Start();
    QCOMPARE(m_prompts->Texts(),
             QStringList{"Внимание!\nУчетная запись Петров Пётр (user1) - активна на другом рабочем месте."});
}

void TestFormMain::startWithoutServerAddressLoadsAtOnce()
{
    // The connection made at start (here: the test server) serves without a SERVER= line.
    auto w = Start([](TAppData& a) { a.ServerAddress.clear(); });
    QCOMPARE(w->MemTel().RecordCount(), kPeople.size());
    QVERIFY(m_prompts->asked.isEmpty());
}

void TestFormMain::startModes_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addRow("administration program") << "admin";
    QTest::addRow("ADMIN+") << "adminplus";
    QTest::addRow("workbook without server") << "xls";
}

void TestFormMain::startModes()
{
    QFETCH(QString, mode);
    auto w = Start([&](TAppData& a) {
        a.ServerAddress = mode == "xls" ? QString() : TestDb::Server();
        a.IsAdminProgram = mode == "admin";
        a.AdminPlusMark = mode == "adminplus";
        if (mode == "xls")
            a.XlsFileName = "/nowhere/book.xls";
    });
    QVERIFY(!w->Timer1().isActive());
    QVERIFY(!w->Timer2().isActive());
    if (mode == "admin") {
        QCOMPARE(w->PgCtrl()->currentIndex(), 1);
        QVERIFY(w->windowTitle().endsWith(QStringLiteral(" (администрирование)")));
        QVERIFY(w->MemTel().IsEmpty());
    } else if (mode == "adminplus") {
        QVERIFY(!w->PgCtrl()->tabBar()->isHidden());
        QVERIFY(w->MemTel().IsEmpty());
    } else {
        QVERIFY(!m_app->DatabaseMode);
        QCOMPARE(w->PgCtrl()->currentIndex(), 0);
    }
}

// A call goes out under the caller's internal number: only a login by an account that carries
// one has a caller. Without one the call button is hidden, and every other way to a call (the
// city number, a link) says why nothing is called.
void TestFormMain::callsOnlyWithACaller_data()
{
    QTest::addColumn<QString>("login");
    QTest::addColumn<int>("identKind");
    QTest::addColumn<QString>("telIn");
    QTest::addColumn<bool>("caller");
    QTest::addRow("account with an internal number") << "user1" << 2 << "123" << true;
    QTest::addRow("account named by digits") << "0" << 2 << "123" << true;
    // No account, no password asked: anyone may type a colleague's number.
    QTest::addRow("internal number") << "123" << 1 << "123" << false;
    // The directory account's own name, linked to no person.
    QTest::addRow("guest") << "VELM_V2" << 1 << "" << false;
    QTest::addRow("account without an internal number") << "user2" << 2 << "" << false;
    QTest::addRow("no login (started with parameters)") << "" << 1 << "" << false;
}

void TestFormMain::callsOnlyWithACaller()
{
    QFETCH(QString, login);
    QFETCH(int, identKind);
    QFETCH(QString, telIn);
    QFETCH(bool, caller);
    m_root->Exec("INSERT INTO VELM_V2.VELM_OPTIONS (NUM, NAME) VALUES (5, '1'), (6, '9')");
    auto w = Start([&](TAppData& a) {
        a.LoginName = login;
        a.IdentKind = identKind;
        a.UserTelIn = telIn;
    });
    QCOMPARE(!w->BtnRing()->isHidden(), caller);
    if (caller)
        return; // the calls themselves: the tests below
    w->MemTel().Locate("id", 2);
    w->BtnRing()->click();
    w->BtnRing()->menu()->actions().first()->trigger(); // "городской"
    w->CallLink("+74951112233");
    const QString said = "Вызов невозможен: звонить можно, только войдя под своей учетной записью, "
                         "за которой записан внутренний номер.";
    QCOMPARE(m_prompts->Texts(), (QStringList{said, said, said}));
    QCOMPARE(m_root->GetMySQLQ1("SELECT COUNT(*) FROM VELM_V2.VELM_JOURNAL"), QStringLiteral("0"));
}

void TestFormMain::detailMemoAndFooter()
{
    auto w = Start();
    w->MemTel().Locate("id", 1);
    // The second department keeps its line break without a first one; the presence of the
    // person (here the user, whose own report the start read) closes the memo.
    QCOMPARE(w->TelMemo()->toPlainText(),
             QStringLiteral("Инженер: Петров Пётр.\nТелефон АТС, ГТС: 123 ,  45-67-89\n\n\nСектор 2."
                            "\n\nСтатус: в сети"));
    QCOMPARE(w->MemTelFoot()->text(), QStringLiteral(" 4/4"));
    // While a timer's work runs the memo stays as it was.
    w->RunTimer(false);
    w->MemTel().Locate("id", 3);
    QVERIFY(w->TelMemo()->toPlainText().startsWith(QStringLiteral("Инженер")));
}

void TestFormMain::footerCountsWhatIsShown_data()
{
    QTest::addColumn<QString>("typed");      // into the find box
    QTest::addColumn<QString>("expression"); // the grid's filter dialog's
    QTest::addColumn<QString>("footer");
    QTest::addColumn<QString>("dropped");    // the footer once the expression is dropped

    QTest::addRow("whole directory") << "" << "" << " 4/4" << " 4/4";
    QTest::addRow("expression alone") << "" << "title = 'Инженер' or tel_in = '789'" << " 2/4" << " 4/4";
    QTest::addRow("expression that no row meets") << "" << "name = 'Никто'" << " 0/4" << " 4/4";
    QTest::addRow("quick filter alone") << "иван" << "" << "Фильтр: 1/2" << "Фильтр: 1/2";
    // Сидоров is the third of the four matches of "ов", and the only row shown.
    QTest::addRow("expression narrows the quick filter")
        << "ов" << "tel_in = '789'" << "Фильтр: 1/1" << "Фильтр: 3/4";
    QTest::addRow("quick filter finds nothing") << "xyz" << "" << "Фильтр: 0/0" << "Фильтр: 0/0";
    QTest::addRow("quick filter and expression leave nothing")
        << "иван" << "name = 'Никто'" << "Фильтр: 0/0" << "Фильтр: 1/2";
}

// The footer counts the rows the grid shows, whichever filter narrowed them, when the find
// box changes and when the grid's filter dialog sets or drops its expression.
void TestFormMain::footerCountsWhatIsShown()
{
    QFETCH(QString, typed);
    QFETCH(QString, expression);
    QFETCH(QString, footer);
    QFETCH(QString, dropped);
    auto w = Start();
    w->show();
    TMemData& tel = w->MemTel();
    // As the filter dialog's "ОК" does.
    auto filterBy = [&](const QString& text) {
        tel.SetExpressionFiltered(true);
        tel.SetFilter(text);
    };
    filterBy(expression);
    if (!typed.isEmpty())
        Type(w->EditFind(), typed);
    QCOMPARE(w->MemTelFoot()->text(), footer);
    tel.SetExpressionFiltered(false);
    QCOMPARE(w->MemTelFoot()->text(), dropped);
    filterBy(expression); // set after the quick filter
    QCOMPARE(w->MemTelFoot()->text(), footer);
}

void TestFormMain::storedColumnWidthsBounded_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("width");
    QTest::addRow("ordinary") << "250" << 250;
    QTest::addRow("largest integer") << "2147483647" << GridLayout::MaxWidth;
    QTest::addRow("beyond integers") << "99999999999" << 190; // not a number: as designed
    QTest::addRow("not a number") << "wide" << 190;
    QTest::addRow("negative") << "-2147483648" << 4;
}

// No stored width makes the directory grid unusable: a column as wide as the largest integer
// overflowed the grid's width and pushed the search line and footers out of sight.
void TestFormMain::storedColumnWidthsBounded()
{
    QFETCH(QString, stored);
    QFETCH(int, width);
    m_settings->SetText("TFormMain", "GridTel.Columns",
                        "flag:11:1|title:140:1|name:" + stored + ":1|tel_in:41:1|tel_g:135:1");
    auto w = Start();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    TNvDBGrid* grid = w->GridTel();
    QCOMPARE(grid->Columns()[2].FieldName(), QStringLiteral("name"));
    QCOMPARE(grid->Columns()[2].Width(), width);
    // The column on screen is as wide as the column (and its grid line, as its neighbour's),
    // so the search line's slots under it are drawn where the column is.
    QCOMPARE(grid->columnWidth(2) - grid->Columns()[2].Width(),
             grid->columnWidth(1) - grid->Columns()[1].Width());
    QCOMPARE(grid->SearchSlotRect(2).right() + 1 - grid->SearchSlotRect(2).left(), width);
}

void TestFormMain::statusColourLastsOneTick()
{
    auto w = Start();
    TNvDBGrid* grid = w->GridTel();
    auto flagBackground = [&](int id) {
        const int row = w->MemTel().VisibleIndexOf([&] {
            for (int r = 0; r < w->MemTel().StorageCount(); ++r)
                if (w->MemTel().StorageValue(r, Directory::Id).toInt() == id)
                    return r;
            return -1;
        }());
        TCellParams p{grid->Columns()[0], 0, row, nullptr, false, grid->font(), Qt::white, Qt::black};
        grid->OnGetCellParams(p);
        return p.Background;
    };
    m_root->Exec("UPDATE VELM_V2.VELM_BOOK SET ST = 2, DATEOP1 = NOW() - INTERVAL 1 SECOND WHERE ID = 3");
    w->Timer2Timer();
    QVERIFY(Settled(*w));
    QCOMPARE(flagBackground(3), QColor(255, 255, 0));
    QCOMPARE(flagBackground(1), QColor(0, 255, 0)); // the user's own heartbeat
    m_root->Exec("UPDATE VELM_V2.VELM_BOOK SET DATEOP1 = NOW() - INTERVAL 1 DAY WHERE ID = 3");
    w->Timer2Timer();
    QVERIFY(Settled(*w));
    QCOMPARE(flagBackground(3), QColor(Qt::white));
    // A tick that reads no status at all (the own row gone, nobody else reporting) still
    // tells the grid, or the last colours would stay on screen.
    m_root->Exec("DELETE FROM VELM_V2.VELM_BOOK WHERE ID = 1");
    QSignalSpy repaints(&w->MemTel(), &TMemData::ValuesChanged);
    w->Timer2Timer();
    QVERIFY(Settled(*w));
    QCOMPARE(repaints.count(), 1);
    QCOMPARE(flagBackground(1), QColor(Qt::white));
    // Without "Подсветка" no status colour is drawn.
    w->CBoxColor()->setChecked(false);
    QCOMPARE(flagBackground(1), QColor(Qt::white));
}

void TestFormMain::titleClickSortsAndFlagRestoresLoadOrder()
{
    auto w = Start();
    auto& columns = w->GridTel()->Columns();
    const int nameCol = columns.IndexOfField("name");
    w->MemTel().Locate("id", 3);
    w->GridTelTitleBtnClick(nameCol);
    QCOMPARE(Names(w->MemTel()),
             (QStringList{"Абрамов Олег", "Иванова Анна", "Петров Пётр", "Сидоров Иван"}));
    QCOMPARE(columns[nameCol].Title().Color(), TFormMain::AltColor);
    QCOMPARE(w->MemTel().AsInteger("id"), 3); // the selected row stays selected
    w->GridTelTitleBtnClick(columns.IndexOfField("flag"));
    QCOMPARE(Names(w->MemTel()),
             (QStringList{"Петров Пётр", "Иванова Анна", "Сидоров Иван", "Абрамов Олег"}));
    QVERIFY(columns[nameCol].Title().Color() != TFormMain::AltColor);
}

// The background reload keeps the order a title click chose, and the person selected, also
// when a save gave everyone a new id; so does the load the window runs itself.
void TestFormMain::reloadKeepsOrderAndPerson()
{
    auto w = Start();
    auto& columns = w->GridTel()->Columns();
    const int nameCol = columns.IndexOfField("name");
    w->GridTelTitleBtnClick(nameCol);
    QVERIFY(w->MemTel().Locate("name", "Сидоров Иван"));
    m_root->Exec("UPDATE VELM_V2.VELM_BOOK SET ID = ID + 100, DATEOP = NOW() + INTERVAL 1 SECOND");
    m_root->Exec("INSERT INTO VELM_V2.VELM_BOOK (ID, NAME, DATEOP) VALUES (200, 'Белова Вера', NOW())");
    w->Timer1Timer();
    QVERIFY(Settled(*w));
    QCOMPARE(w->MemTel().StorageCount(), 5);
    QCOMPARE(Names(w->MemTel()),
             (QStringList{"Абрамов Олег", "Белова Вера", "Иванова Анна", "Петров Пётр", "Сидоров Иван"}));
    QCOMPARE(columns[nameCol].Title().Color(), TFormMain::AltColor);
    QCOMPARE(w->MemTel().AsInteger("id"), 103);

    m_root->Exec("INSERT INTO VELM_V2.VELM_BOOK (ID, NAME, DATEOP) VALUES (201, 'Андреев Юрий', NOW() + INTERVAL 2 SECOND)");
    w->LoadDirectory(true);
    QCOMPARE(Names(w->MemTel()).mid(0, 3), (QStringList{"Абрамов Олег", "Андреев Юрий", "Белова Вера"}));
    QCOMPARE(w->MemTel().AsInteger("id"), 103);

    // Back to load order: it stays too.
    w->GridTelTitleBtnClick(columns.IndexOfField("flag"));
    m_root->Exec("INSERT INTO VELM_V2.VELM_BOOK (ID, NAME, DATEOP) VALUES (202, 'Яковлев Ян', NOW() + INTERVAL 3 SECOND)");
    w->Timer1Timer();
    QVERIFY(Settled(*w));
    QCOMPARE(Names(w->MemTel()),
             (QStringList{"Петров Пётр", "Иванова Анна", "Сидоров Иван", "Абрамов Олег", "Белова Вера",
                          "Андреев Юрий", "Яковлев Ян"}));
    QCOMPARE(w->MemTel().AsInteger("id"), 103);
}

void TestFormMain::ownRowIsBoldAndBossesGrey()
{
    auto w = Start();
    TNvDBGrid* grid = w->GridTel();
    auto params = [&](int row, bool highlight) {
        TCellParams p{grid->Columns()[1], 1, row, nullptr, highlight, grid->font(), Qt::white, Qt::black};
        grid->OnGetCellParams(p);
        return p;
    };
    QVERIFY(params(0, false).Font.bold());  // Петров, the user
    QVERIFY(!params(1, false).Font.bold());
    QCOMPARE(params(1, false).Background, w->palette().color(QPalette::Button)); // "Начальник "
    QCOMPARE(params(1, true).Background, QColor(Qt::white));
    // A guest (no login, no name) owns no row.
    m_app->LoginName.clear();
    m_app->UserFullName.clear();
    m_root->Exec("UPDATE VELM_V2.VELM_BOOK SET TEL_IN = NULL, DATEOP = NOW() + INTERVAL 1 SECOND WHERE ID = 3");
    w->LoadDirectory(true);
    for (int r = 0; r < w->MemTel().RecordCount(); ++r)
        QVERIFY(!params(r, false).Font.bold());
}

void TestFormMain::restoreSettingsFromDefaultsFile()
{
    auto w = Start();
    w->ItemRestoreOptionsClick();
    QCOMPARE(m_prompts->Texts().last(),
             QStringLiteral(" Файл \"") + m_dir->filePath("velm.reg") + QStringLiteral("\" не найден."));
    QFile defaults(m_dir->filePath("velm.reg"));
    QVERIFY(defaults.open(QIODevice::WriteOnly));
    defaults.write("[TFormMain]\nCBoxColor.Checked=false\nGridTel.Columns=name:200:1|flag:11:1|title:140:0\n");
    defaults.close();
    m_settings->SetText("TFormLogVelm", "EditUser.Text", "someone");
    w->GridTelTitleBtnClick(w->GridTel()->Columns().IndexOfField("name"));
    w->ItemRestoreOptionsClick();
    QVERIFY(!w->CBoxColor()->isChecked());
    // No title is marked any more, and the rows are in load order, as a reload keeps them.
    QCOMPARE(Names(w->MemTel()), (QStringList{"Петров Пётр", "Иванова Анна", "Сидоров Иван", "Абрамов Олег"}));
    QCOMPARE(w->GridTel()->Columns()[0].FieldName(), QStringLiteral("name"));
    QCOMPARE(w->GridTel()->Columns()[0].Width(), 200);
    QVERIFY(!w->GridTel()->Columns()[2].Visible());
    QVERIFY(!m_settings->Contains("TFormLogVelm", "EditUser.Text")); // the store was emptied first
}

void TestFormMain::closingLoginWithoutPassword()
{
    const QByteArray original = "server=db\r\nPassword=\x9e\x9d\r\nuser=VELM_V2\r\npassword=\x9c\r\n";
    QFile config(m_dir->filePath("VELM.config"));
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.write(original);
    config.close();
    auto w = Start();
    w->ItemNotPswClick();
    QVERIFY(config.open(QIODevice::ReadOnly));
    QCOMPARE(config.readAll(), QByteArray("server=db\r\n-Password=\x9e\x9d\r\nuser=VELM_V2\r\n-password=\x9c\r\n"));
    QVERIFY(!QFile::exists(m_dir->filePath("VELM.config_tmp")));
}

void TestFormMain::aboutBox()
{
    auto w = Start();
    w->ItemAboutClick();
    QCOMPARE(m_prompts->Texts().last(),
             QStringLiteral("Программа \"") + QApplication::applicationName() +
                 QStringLiteral("\"\nВерсия 1.2\n\nВход выполнен под именем: user1 (Петров Пётр)"));
}

// --- Searching and filtering ---------------------------------------------------------------

void TestFormMain::typingFiltersAndKeepsOneHistoryEntry()
{
    auto w = Start();
    w->show();
    Type(w->EditFind(), "иван");
    QCOMPARE(Names(w->MemTel()), (QStringList{"Иванова Анна", "Сидоров Иван"}));
    QCOMPARE(w->FoundCount(), 2);
    QCOMPARE(w->BtnFiltr()->text(), QStringLiteral("+"));
    QCOMPARE(w->FindBoxColor(), TFormMain::AltColor);
    QCOMPARE(w->MemTelFoot()->text(), QStringLiteral("Фильтр: 1/2"));
    const QList<QAction*> history = w->PopupHist()->actions();
    QCOMPARE(history.size(), 3);
    QCOMPARE(history[2]->text(), QStringLiteral("иван"));
    QVERIFY(!w->BtnHist()->isHidden());
    // Nothing found: the box turns red and the list is empty.
    Type(w->EditFind(), "xyz");
    QCOMPARE(w->MemTel().RecordCount(), 0);
    QCOMPARE(w->FindBoxColor(), TFormMain::HighlightColor);
    // "удалить историю" leaves the fixed items and hides the button.
    w->ClickHist(w->PopupHist()->actions().first()); // "удалить историю"
    QCOMPARE(w->PopupHist()->actions().size(), 2);
    QVERIFY(w->BtnHist()->isHidden());
}

void TestFormMain::shortTextsStayOutOfHistory()
{
    auto w = Start();
    Type(w->EditFind(), "ов");
    QCOMPARE(w->MemTel().RecordCount(), 4);
    QCOMPARE(w->PopupHist()->actions().size(), 2);
    // Slash: either name.
    w->EditFind()->setText("петров/абрамов");
    w->EditFindChange();
    QCOMPARE(Names(w->MemTel()), (QStringList{"Петров Пётр", "Абрамов Олег"}));
    // Comma and blank: the second word begins with a blank and no field has it there.
    w->EditFind()->setText("петров, абрамов");
    w->EditFindChange();
    QCOMPARE(Names(w->MemTel()), QStringList{"Петров Пётр"});
}

void TestFormMain::blanksOnlyGiveEmptyFilteredList()
{
    auto w = Start();
    w->EditFind()->setText("   ");
    w->EditFindChange();
    QCOMPARE(w->MemTel().RecordCount(), 0);
    QCOMPARE(w->BtnFiltr()->text(), QStringLiteral("+"));
}

void TestFormMain::clearingShowsAllRowsAndKeepsText()
{
    auto w = Start();
    Type(w->EditFind(), "петр");
    QCOMPARE(w->MemTel().RecordCount(), 1);
    QTest::keyClick(w->EditFind(), Qt::Key_Home, Qt::ControlModifier);
    QCOMPARE(w->MemTel().RecordCount(), 4);
    QCOMPARE(w->EditFind()->text(), QStringLiteral("петр"));
    QCOMPARE(w->BtnFiltr()->text(), QString());
    QCOMPARE(w->FoundCount(), 1); // clearing leaves it
    QCOMPARE(w->MemTel().ValueAt(0, Directory::Flag).toString(), QString());
    // The status refresh that clearing runs comes after typing pauses.
    const int tick = m_app->StatusTick;
    QTRY_COMPARE_WITH_TIMEOUT(m_app->StatusTick, tick + 1, 3000);
}

void TestFormMain::everyWayBackToFullDirectory_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("way");
    const QStringList ways{"Ctrl+Home in the box", "Ctrl+Delete in the grid", "clear button",
                           "service menu", "grid menu"};
    for (const QString state : {"blank typed and deleted", "blanks", "filtered", "searching"})
        for (const QString& way : ways)
            QTest::addRow("%s, %s", qPrintable(state), qPrintable(way)) << state << way;
    QTest::addRow("blank typed and deleted, Enter") << "blank typed and deleted" << "Enter";
    QTest::addRow("blank typed and deleted, F6 in the grid") << "blank typed and deleted" << "F6 in the grid";
}

void TestFormMain::everyWayBackToFullDirectory()
{
    QFETCH(QString, state);
    QFETCH(QString, way);
    auto w = Start();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    if (state == "blank typed and deleted") {
        Type(w->EditFind(), " ");
        QCOMPARE(w->MemTel().RecordCount(), 0);
        QTest::keyClick(w->EditFind(), Qt::Key_Backspace);
        QCOMPARE(w->EditFind()->text(), QString());
        // An empty box is the whole directory already.
        QCOMPARE(w->MemTel().RecordCount(), 4);
        QCOMPARE(w->BtnFiltr()->text(), QString());
    } else if (state == "blanks") {
        Type(w->EditFind(), "  ");
        QCOMPARE(w->MemTel().RecordCount(), 0);
    } else if (state == "filtered") {
        Type(w->EditFind(), "иван");
        QCOMPARE(w->MemTel().RecordCount(), 2);
    } else {
        w->EditFind()->setText("иван");
        w->BtnFindClick();
        QCOMPARE(w->BtnFind()->text(), QStringLiteral("+1"));
    }

    auto action = [](const QList<QAction*>& actions, const QString& text) -> QAction* {
        for (QAction* a : actions)
            if (a->text() == text)
                return a;
        return nullptr;
    };
    if (way == "Ctrl+Home in the box") {
        QTest::keyClick(w->EditFind(), Qt::Key_Home, Qt::ControlModifier);
    } else if (way == "Ctrl+Delete in the grid") {
        QTest::keyClick(w->GridTel(), Qt::Key_Delete, Qt::ControlModifier);
    } else if (way == "clear button") {
        QToolButton* clear = nullptr;
        for (QToolButton* b : w->findChildren<QToolButton*>())
            if (b->toolTip() == QStringLiteral("Полный справочник (Ctrl-Home)"))
                clear = b;
        QVERIFY(clear);
        clear->click();
    } else if (way == "service menu") {
        QAction* item = nullptr;
        for (QMenu* menu : w->findChildren<QMenu*>())
            if (!item && menu->title() == QStringLiteral("Сервис"))
                item = action(menu->actions(), "Очистить фильтр");
        QVERIFY(item);
        item->trigger();
    } else if (way == "grid menu") {
        QAction* item = action(w->GridTel()->actions(), "Очистить фильтр");
        QVERIFY(item);
        item->trigger();
    } else if (way == "Enter") {
        QTest::keyClick(w->EditFind(), Qt::Key_Return);
    } else {
        QTest::keyClick(w->GridTel(), Qt::Key_F6);
    }
    QCOMPARE(w->MemTel().RecordCount(), 4);
    QCOMPARE(w->BtnFiltr()->text(), QString());
    QCOMPARE(w->BtnFind()->text(), QString());
}

void TestFormMain::stepSearchWrapsAround()
{
    auto w = Start();
    w->EditFind()->setText("иван"); // set, not typed: no filter
    w->MemTel().First(); // Петров: no match
    w->BtnFindClick();
    QCOMPARE(w->MemTel().AsInteger("id"), 2);
    QCOMPARE(w->FindBoxColor(), TFormMain::AltColor);
    QCOMPARE(w->BtnFind()->text(), QStringLiteral("+1"));
    w->BtnFindClick();
    QCOMPARE(w->MemTel().AsInteger("id"), 3);
    QCOMPARE(w->BtnFind()->text(), QStringLiteral("+2"));
    w->BtnFindClick(); // past the last match: red, at the end
    QCOMPARE(w->FindBoxColor(), TFormMain::HighlightColor);
    w->BtnFindClick(); // from the top again
    QCOMPARE(w->MemTel().AsInteger("id"), 2);
    QCOMPARE(w->FindBoxColor(), TFormMain::AltColor);
    // Marked rows show the mark icon while no filter is set.
    int icon = -1;
    w->GridTel()->OnGetIconIndex(w->GridTel()->Columns()[0], 1, icon);
    QCOMPARE(icon, 1);
    QCOMPARE(w->MemTel().RecordCount(), 4); // the step search does not narrow
}

void TestFormMain::departmentMenuFollowsTheDirectory()
{
    auto w = Start();
    auto captions = [&] {
        QStringList c;
        for (QAction* a : w->PopupDept()->actions())
            c << a->text();
        return c;
    };
    QCOMPARE(captions(), (QStringList{"Сектор 2", "Отдел кадров", "Бухгалтерия"}));
    // A reload while a quick filter is on: new departments still come, and the filter is
    // applied to the new rows.
    Type(w->EditFind(), "иван");
    // A department reading "null" is shown empty, so it is no department either.
    m_root->Exec("INSERT INTO VELM_V2.VELM_BOOK (NAME, DEPT2, DATEOP) VALUES ('Новиков', 'R&D', NOW() + INTERVAL 1 SECOND), ('Орлов Иван', ' Сектор 2 ', NOW()), ('Нулев', 'Null', NOW())");
    w->Timer1Timer();
    QVERIFY(Settled(*w));
    QCOMPARE(w->MemTel().StorageCount(), 7);
    QCOMPARE(Names(w->MemTel()), (QStringList{"Иванова Анна", "Сидоров Иван", "Орлов Иван"}));
    QCOMPARE(captions(), (QStringList{"Сектор 2", "Отдел кадров", "Бухгалтерия", "R&&D"}));
    // "&" is the department's own text, not a menu mnemonic.
    w->ClickDept(w->PopupDept()->actions().last());
    QCOMPARE(w->EditFind()->text(), QStringLiteral("R&D"));
    QCOMPARE(Names(w->MemTel()), QStringList{"Новиков"});
    // A department renamed, and one nobody works in any more, leave the menu with the reload
    // that brings the directory without them.
    m_root->Exec("UPDATE VELM_V2.VELM_BOOK SET DEPT2 = 'Финансы', DATEOP = NOW() + INTERVAL 2 SECOND WHERE DEPT2 = 'Бухгалтерия'");
    m_root->Exec("DELETE FROM VELM_V2.VELM_BOOK WHERE NAME = 'Новиков'");
    w->Timer1Timer();
    QVERIFY(Settled(*w));
    QCOMPARE(captions(), (QStringList{"Сектор 2", "Отдел кадров", "Финансы"}));
    // So does the load the window runs itself (the administration page's).
    m_root->Exec("UPDATE VELM_V2.VELM_BOOK SET DEPT2 = 'Отдел 1', DATEOP = NOW() + INTERVAL 3 SECOND WHERE DEPT2 = 'Отдел кадров'");
    w->LoadDirectory(false);
    QCOMPARE(captions(), (QStringList{"Сектор 2", "Отдел 1", "Финансы"}));
}

void TestFormMain::hiddenPageOutOfReach()
{
    auto w = Start();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    w->EditFind()->setFocus();
    QTest::keyClick(w->EditFind(), Qt::Key_Tab, Qt::ControlModifier);
    QTest::keyClick(w->PgCtrl(), Qt::Key_Tab, Qt::ControlModifier);
    QCOMPARE(w->PgCtrl()->currentIndex(), 0);
}

void TestFormMain::gridKeysGoToFindBox()
{
    auto w = Start();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    w->GridTel()->setFocus();
    QTest::keyClick(w->GridTel(), Qt::Key_4);
    QCOMPARE(w->EditFind()->text(), QStringLiteral("4"));
    QCOMPARE(Names(w->MemTel()), (QStringList{"Петров Пётр", "Иванова Анна"}));
    QTRY_VERIFY(w->EditFind()->hasFocus());
    w->GridTel()->setFocus();
    QTest::keyClick(w->GridTel(), Qt::Key_Home, Qt::ControlModifier);
    QCOMPARE(w->MemTel().RecordCount(), 4);
}

void TestFormMain::gridKeysInTheWindow_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("text");   // what the key types
    QTest::addColumn<QString>("effect"); // where the key went
    QTest::addColumn<QString>("find");   // the find box's text afterwards

    const int ctrl = Qt::ControlModifier;
    const int none = Qt::NoModifier;
    QTest::addRow("Ctrl alone") << int(Qt::Key_Control) << ctrl << "" << "grid" << "";
    QTest::addRow("Shift alone") << int(Qt::Key_Shift) << int(Qt::ShiftModifier) << "" << "grid" << "";
    QTest::addRow("Alt alone") << int(Qt::Key_Alt) << int(Qt::AltModifier) << "" << "grid" << "";
    // The grid's hint offers Ctrl-F for its search line.
    QTest::addRow("Ctrl+F: search line") << int(Qt::Key_F) << ctrl << "\x06" << "search line" << "";
    QTest::addRow("Ctrl+Q: corner menu") << int(Qt::Key_Q) << ctrl << "\x11" << "corner menu" << "";
    QTest::addRow("Ctrl+C: the cell copied") << int(Qt::Key_C) << ctrl << "\x03" << "copied" << "";
    QTest::addRow("letter") << int(Qt::Key_D) << none << "д" << "find box" << "д";
    QTest::addRow("capital letter") << int(Qt::Key_D) << int(Qt::ShiftModifier) << "Д" << "find box" << "Д";
    QTest::addRow("digit starts a number") << int(Qt::Key_4) << none << "4" << "find box" << "4";
    QTest::addRow("F2") << int(Qt::Key_F2) << none << "" << "find box" << "";
}

// Real key presses through the window as the user makes them: a modifier first, then the key
// with it, to whatever widget has the focus.
void TestFormMain::gridKeysInTheWindow()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, text);
    QFETCH(QString, effect);
    QFETCH(QString, find);
    auto w = Start();
    w->show();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    TNvDBGrid* grid = w->GridTel();
    grid->setFocus();
    QTRY_VERIFY(grid->hasFocus());
    grid->setCurrentIndex(grid->model()->index(1, grid->Columns().IndexOfField("name")));
    QApplication::clipboard()->clear();

    QWindow* window = w->windowHandle();
    const auto mods = Qt::KeyboardModifiers(modifiers);
    const int modifierKey = mods & Qt::ControlModifier ? Qt::Key_Control
                            : mods & Qt::ShiftModifier ? Qt::Key_Shift
                            : mods & Qt::AltModifier   ? Qt::Key_Alt
                                                       : 0;
    if (modifierKey && modifierKey != key) {
        QTest::sendKeyEvent(QTest::Press, window, Qt::Key(modifierKey), QString(), mods);
        QCOMPARE(QApplication::focusWidget(), grid); // the modifier alone leaves the focus
    }
    QTest::sendKeyEvent(QTest::Press, window, Qt::Key(key), text, mods);
    // (Alt released alone then goes on to the menu bar, as menu bars do.)
    if (effect == "grid")
        QCOMPARE(QApplication::focusWidget(), grid);
    QTest::sendKeyEvent(QTest::Release, window, Qt::Key(key), text, mods);
    if (modifierKey && modifierKey != key)
        QTest::sendKeyEvent(QTest::Release, window, Qt::Key(modifierKey), QString(), Qt::NoModifier);

    if (effect == "grid") {
        QVERIFY(!w->EditFind()->hasFocus());
    } else if (effect == "search line") {
        QVERIFY(grid->SearchOpen());
        QCOMPARE(QApplication::focusWidget(), grid->SearchEditor());
    } else if (effect == "corner menu") {
        QTRY_VERIFY(grid->CornerMenu()->isVisible());
        grid->CornerMenu()->hide();
    } else if (effect == "copied") {
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("Иванова Анна"));
        QCOMPARE(QApplication::focusWidget(), grid);
    } else {
        QTRY_COMPARE(QApplication::focusWidget(), w->EditFind());
    }
    QCOMPARE(w->EditFind()->text(), find);
}

void TestFormMain::findBoxReadsYoAsYe()
{
    m_root->Exec("INSERT INTO VELM_V2.VELM_BOOK (ID, TITLE, NAME, TEL_IN, DATEOP) "
                 "VALUES (5, 'Секретарь', 'Ёлкина Мария', '555', NOW())");
    auto w = Start();
    w->show();
    // People type Е for Ё: the quick filter...
    Type(w->EditFind(), "елкин");
    QCOMPARE(Names(w->MemTel()), QStringList{"Ёлкина Мария"});
    QCOMPARE(w->FindBoxColor(), TFormMain::AltColor);
    QCOMPARE(w->MemTelFoot()->text(), QStringLiteral("Фильтр: 1/1"));
    // ...and the other way round: Пётр types as Петр in the directory.
    w->EditFind()->setText("пётров");
    w->EditFindChange();
    QCOMPARE(Names(w->MemTel()), QStringList{"Петров Пётр"});
    // The step search over the whole directory.
    QTest::keyClick(w->EditFind(), Qt::Key_Home, Qt::ControlModifier);
    w->EditFind()->setText("елкина мар");
    w->MemTel().First();
    w->BtnFindClick();
    QCOMPARE(w->MemTel().AsInteger("id"), 5);
    QCOMPARE(w->FindBoxColor(), TFormMain::AltColor);
}

// --- Calls, journal, options ------------------------------------------------------------------

void TestFormMain::callsSwitchedOff()
{
    auto w = Start();
    w->MemTel().Locate("id", 2);
    w->BtnRing()->click();
    QCOMPARE(m_prompts->Texts().last(), QStringLiteral("Программные звонки запрещены администратором!"));
    QCOMPARE(m_root->GetMySQLQ1("SELECT COUNT(*) FROM VELM_V2.VELM_JOURNAL"), QStringLiteral("0"));
    QCOMPARE(w->BtnRing()->text(), QStringLiteral("X"));
}

void TestFormMain::callingOwnNumber()
{
    m_root->Exec("INSERT INTO VELM_V2.VELM_OPTIONS (NUM, NAME) VALUES (5, '1')");
    auto w = Start();
    w->MemTel().Locate("id", 1);
    w->BtnRing()->click();
    QCOMPARE(m_prompts->Texts().last(), QStringLiteral("Ошибка! Номера абонентов совпадают."));
    QCOMPARE(m_root->GetMySQLQ1("SELECT COUNT(*) FROM VELM_V2.VELM_JOURNAL"), QStringLiteral("0"));
}

void TestFormMain::callGivenUpIsSaid()
{
    m_root->Exec("INSERT INTO VELM_V2.VELM_OPTIONS (NUM, NAME) VALUES (5, '1'), (8, '7')"); // the dialling rules on
    m_root->Exec("UPDATE VELM_V2.VELM_BOOK SET TEL_G = '+44 20 7946 0958 123' WHERE ID = 3");
    auto w = Start();
    w->MemTel().Locate("id", 3);
    w->BtnRing()->menu()->actions().first()->trigger(); // "городской"; the dialog closes itself
    // Nobody scanned the journal meanwhile: the request is given up, and the caller is told.
    QCOMPARE(JournalState("810442079460958123"), 3);
    QCOMPARE(m_prompts->asked.size(), 1);
    QCOMPARE(m_prompts->asked.last().kind, Prompts::Kind::Warning);
    QCOMPARE(m_prompts->Texts().last(),
             QStringLiteral("Вызов не состоялся: за 4 с запрос не был передан на АТС.\nПроверьте, что "
                            "Велм на рабочем месте АТС запущен и звонки включены, и повторите вызов."));
    QCOMPARE(m_root->GetMySQLQ1("SELECT TEL_1 FROM VELM_V2.VELM_JOURNAL"), QStringLiteral("123"));
}

void TestFormMain::undiallableCityNumberIsRefused_data()
{
    QTest::addColumn<QString>("cell");
    QTest::addColumn<QString>("said"); // empty: nothing asked
    // Once digits were run together and the last twenty sent: an exchange dialled garbage.
    QTest::addRow("more digits than any number")
        << "12345-67890-12345-67890-12345"
        << "Номер «12345-67890-12345-67890-12345» нельзя набрать: 25 цифр — это не городской, "
           "не междугородный и не мобильный номер.";
    QTest::addRow("a digit short") << "(495) 111-22-3"
                                   << "Номер «(495) 111-22-3» нельзя набрать: 9 цифр — это не "
                                      "городской, не междугородный и не мобильный номер.";
    QTest::addRow("no number in the cell") << "нет" << "";
}

void TestFormMain::undiallableCityNumberIsRefused()
{
    QFETCH(QString, cell);
    QFETCH(QString, said);
    m_root->Exec("INSERT INTO VELM_V2.VELM_OPTIONS (NUM, NAME) VALUES (5, '1'), (8, '7')"); // the dialling rules on
    m_root->Exec("UPDATE VELM_V2.VELM_BOOK SET TEL_G = ? WHERE ID = 3", {cell});
    auto w = Start();
    w->MemTel().Locate("id", 3);
    w->BtnRing()->menu()->actions().first()->trigger(); // "городской"
    QCOMPARE(m_prompts->Texts(), said.isEmpty() ? QStringList() : QStringList{said});
    if (!said.isEmpty())
        QCOMPARE(m_prompts->asked.last().kind, Prompts::Kind::Warning);
    QCOMPARE(m_root->GetMySQLQ1("SELECT COUNT(*) FROM VELM_V2.VELM_JOURNAL"), QStringLiteral("0"));
}

void TestFormMain::cityCallBehindPrefix()
{
    // Without rules of the administrator "(495) 111-22-33" goes out as before, its digits
    // behind the outside line, only the extension left for the caller; the dialog shows
    // exactly that, under the name.
    m_root->Exec("INSERT INTO VELM_V2.VELM_OPTIONS (NUM, NAME) VALUES (5, '1'), (6, '9')");
    m_root->Exec("UPDATE VELM_V2.VELM_BOOK SET TEL_G = '(495) 111-22-33 доб. 12, 111-22-34' WHERE ID = 2");
    auto w = Start();
    w->MemTel().Locate("id", 2);
    QString shown;
    OnModal([&shown](QWidget* dialog) {
        auto* ring = static_cast<TFormRingVelm*>(dialog);
        shown = ring->LNumber()->text();
        ring->BtnEscClick();
    });
    const QList<QAction*> items = w->BtnRing()->menu()->actions();
    items.first()->trigger(); // "городской"
    QCOMPARE(JournalState("94951112233"), 2);
    QCOMPARE(shown, QStringLiteral("Иванова Анна<br><b>94951112233</b><br>затем доб. 12<br>"
                                   "другой номер: 111-22-34"));

    // The administrator's rules: the own city without its code.
    m_root->Exec("INSERT INTO VELM_V2.VELM_OPTIONS (NUM, NAME) VALUES (11, '495'), (12, '1')");
    OnModal([&shown](QWidget* dialog) {
        auto* ring = static_cast<TFormRingVelm*>(dialog);
        shown = ring->LNumber()->text();
        ring->BtnEscClick();
    });
    items.first()->trigger();
    QCOMPARE(JournalState("91112233"), 2);
    QVERIFY2(shown.contains("<b>91112233</b>"), qPrintable(shown));
}

void TestFormMain::telLinkCallsWithTheName_data()
{
    QTest::addColumn<QString>("number"); // as a "tel:" link hands it over
    QTest::addColumn<QString>("dialled");
    QTest::addColumn<QString>("shown");
    QTest::addRow("city number of a colleague, written otherwise")
        << "+7-495-111-22-33" << "984951112233" << "Иванова Анна<br><b>984951112233</b>";
    QTest::addRow("internal number") << "456" << "456" << "Иванова Анна<br><b>456</b>";
    QTest::addRow("nobody's number") << "+7 812 000-00-00" << "988120000000"
                                     << "нет в справочнике: +7 812 000-00-00<br><b>988120000000</b>";
    QTest::addRow("extension") << "+74951112233 доб. 7" << "984951112233"
                               << "Иванова Анна<br><b>984951112233</b><br>затем доб. 7";
}

void TestFormMain::telLinkCallsWithTheName()
{
    QFETCH(QString, number);
    QFETCH(QString, dialled);
    QFETCH(QString, shown);
    // The administrator's rules on (the country code stored), the rest their defaults.
    m_root->Exec("INSERT INTO VELM_V2.VELM_OPTIONS (NUM, NAME) VALUES (5, '1'), (6, '9'), (8, '7')");
    auto w = Start();
    w->MemTel().Locate("id", 1); // the link calls its own number, whoever is selected
    QString label;
    QString before;
    OnModal([this, &label, &before](QWidget* dialog) {
        auto* ring = static_cast<TFormRingVelm*>(dialog);
        auto close = qScopeGuard([ring] { ring->BtnEscClick(); });
        label = ring->LNumber()->text();
        // The dialog asks first: nothing reached the journal yet.
        before = m_root->GetMySQLQ1("SELECT COUNT(*) FROM VELM_V2.VELM_JOURNAL");
        auto* call = ring->findChild<QPushButton*>("BtnCall");
        QVERIFY(call);
        QCOMPARE(call->text(), QStringLiteral("Позвонить"));
        call->click();
    });
    w->CallLink(number);
    QCOMPARE(label, shown);
    QCOMPARE(before, QStringLiteral("0"));
    QCOMPARE(JournalState(dialled), 2);
    QCOMPARE(m_root->GetMySQLQ1("SELECT TEL_1 FROM VELM_V2.VELM_JOURNAL"), QStringLiteral("123"));
    QVERIFY(m_prompts->asked.isEmpty());
}

// A link is anyone's to make (a page, a mail, a start of the program): until the user presses
// "Позвонить" the exchange is asked nothing, and "  Отменить" or Esc leave it so.
void TestFormMain::telLinkNotConfirmedWritesNothing()
{
    m_root->Exec("INSERT INTO VELM_V2.VELM_OPTIONS (NUM, NAME) VALUES (5, '1'), (6, '9')");
    auto w = Start();
    for (const bool byEsc : {false, true}) {
        bool asked = false;
        OnModal([&asked, byEsc](QWidget* dialog) {
            auto* ring = static_cast<TFormRingVelm*>(dialog);
            auto close = qScopeGuard([ring] { ring->reject(); });
            asked = ring->findChild<QPushButton*>("BtnCall") != nullptr;
            if (byEsc)
                QTest::keyClick(ring, Qt::Key_Escape);
            else
                ring->BtnEsc()->click();
            QVERIFY(!ring->isVisible());
        });
        w->CallLink("456");
        QVERIFY(asked);
    }
    QCOMPARE(m_root->GetMySQLQ1("SELECT COUNT(*) FROM VELM_V2.VELM_JOURNAL"), QStringLiteral("0"));
    QVERIFY(m_prompts->asked.isEmpty()); // nothing was called: nothing to say
}

void TestFormMain::telLinkRefusals()
{
    // A number the rules cannot dial, and calls switched off, are said; nothing is written.
    m_root->Exec("INSERT INTO VELM_V2.VELM_OPTIONS (NUM, NAME) VALUES (5, '1')");
    auto w = Start();
    w->CallLink("ivanov.petr");
    QCOMPARE(m_prompts->Texts().value(0), "Номер «ivanov.petr» нельзя набрать: в нём нет цифр.");
    w->CallLink("123"); // the user's own
    QCOMPARE(m_prompts->Texts().value(1), "Ошибка! Номера абонентов совпадают.");
    m_root->Exec("UPDATE VELM_V2.VELM_OPTIONS SET NAME = '0' WHERE NUM = 5");
    w->CallLink("+74951112233");
    QCOMPARE(m_prompts->Texts().value(2), "Программные звонки запрещены администратором!");
    QCOMPARE(m_root->GetMySQLQ1("SELECT COUNT(*) FROM VELM_V2.VELM_JOURNAL"), QStringLiteral("0"));
}

// "Сервис" → "Настройки...": the minutes until away, kept for the user on this workstation.
void TestFormMain::idleMinutesKeptPerUser()
{
    {
        auto w = Start();
        QCOMPARE(w->IdleAway().Minutes(), 10);
        QVERIFY(w->IdleTimer().isActive());
        m_prompts->inputs.enqueue(QString("десять"));
        w->ItemSettingsClick();
        QCOMPARE(m_prompts->Texts().last(), "Укажите число минут: 0 или больше.");
        QCOMPARE(w->IdleAway().Minutes(), 10);
        m_prompts->inputs.enqueue(QString("-1"));
        w->ItemSettingsClick();
        QCOMPARE(w->IdleAway().Minutes(), 10);
        m_prompts->inputs.enqueue(QString(" 0 "));
        w->ItemSettingsClick();
        QCOMPARE(w->IdleAway().Minutes(), 0);
        m_prompts->inputs.enqueue(std::nullopt); // cancelled: as it was
        w->ItemSettingsClick();
        QCOMPARE(w->IdleAway().Minutes(), 0);
    }
    auto again = Start(); // the next start on this workstation
    QCOMPARE(again->IdleAway().Minutes(), 0);
}

void TestFormMain::cancelAtOnceShowsCancelledInJournal()
{
    m_root->Exec("INSERT INTO VELM_V2.VELM_OPTIONS (NUM, NAME) VALUES (5, '1')");
    auto w = Start();
    w->MemTel().Locate("id", 2);
    OnModal([](QWidget* dialog) {
        auto* ring = static_cast<TFormRingVelm*>(dialog);
        QCOMPARE(ring->windowTitle(), QStringLiteral("Вызов абонента ..."));
        QTest::keyClick(ring, Qt::Key_Escape); // Esc does not cancel a call
        QVERIFY(ring->isVisible());
        ring->BtnEsc()->click();
    });
    w->BtnRing()->click();
    QCOMPARE(JournalState("456"), 2);
    QVERIFY(m_prompts->asked.isEmpty()); // cancelled as asked: nothing to say

    TFormRingHist journal(*m_app);
    QTRY_VERIFY(!journal.Reading());
    QVERIFY(journal.StateLabel()->isHidden());
    QCOMPARE(journal.MemHist().RecordCount(), 1);
    QCOMPARE(journal.MemHist().AsString("tel_2"), QStringLiteral("456"));
    QCOMPARE(journal.MemHist().AsString("st_text"), QStringLiteral("отменен"));
    // A period without calls shows an empty list.
    journal.EditDT1()->setText("01.01.2001");
    journal.EditDt2()->setText("31.12.2001");
    journal.BtnDtClick();
    QTRY_VERIFY(!journal.Reading());
    QVERIFY(journal.MemHist().IsEmpty());
    QVERIFY(journal.StateLabel()->isHidden());
}

void TestFormMain::requestHandedOverDuringDialogStaysOne()
{
    m_root->Exec("INSERT INTO VELM_V2.VELM_OPTIONS (NUM, NAME) VALUES (5, '1')");
    auto w = Start();
    w->MemTel().Locate("id", 4);
    OnModal([this](QWidget*) {
        // The scanning instance hands the request to the call module.
        m_root->Exec("UPDATE VELM_V2.VELM_JOURNAL SET ST = 1 WHERE TEL_2 = '1230'");
    });
    w->BtnRing()->click();
    QCOMPARE(JournalState("1230"), 1);
    QVERIFY(m_prompts->asked.isEmpty()); // placed: nothing to say
    TFormRingHist journal(*m_app);
    QTRY_VERIFY(!journal.Reading());
    QCOMPARE(journal.MemHist().AsString("st_text"), QStringLiteral("выполнен"));
}

void TestFormMain::cancelAfterHandOverSaysPlaced()
{
    m_root->Exec("INSERT INTO VELM_V2.VELM_OPTIONS (NUM, NAME) VALUES (5, '1')");
    auto w = Start();
    w->MemTel().Locate("id", 2);
    OnModal([this](QWidget* dialog) {
        // The exchange took the request a moment before the user pressed "  Отменить".
        m_root->Exec("UPDATE VELM_V2.VELM_JOURNAL SET ST = 1 WHERE TEL_2 = '456'");
        static_cast<TFormRingVelm*>(dialog)->BtnEsc()->click();
    });
    w->BtnRing()->click();
    QCOMPARE(JournalState("456"), 1);
    QCOMPARE(m_prompts->Texts(), QStringList{"Вызов уже передан на АТС, отменить его не удалось."});
}

void TestFormMain::requestJustAfterScanIsPlaced()
{
    // The exchange, another workstation: its data module scans the journal at the exchange's
    // period (as its Timer3 asks), with the stand-in call module in its call directory.
    m_root->Exec("INSERT INTO VELM_V2.VELM_OPTIONS (NUM, NAME) VALUES (5, '1')");
    QTemporaryDir calls;
    QVERIFY(QDir(calls.path()).mkpath("IN"));
    QProcess module;
    module.setWorkingDirectory(calls.path());
    module.setProcessChannelMode(QProcess::ForwardedChannels);
    module.start(VELM_DIALVO_EXE, QStringList());
    QVERIFY2(module.waitForStarted(15000), qPrintable(module.errorString()));
    auto exchangeApp = TestDb::ConnectDirectory();
    exchangeApp->CallDirectory = calls.path();
    TRefresher exchange(*exchangeApp);
    QTimer timer3;
    timer3.setInterval(TAppData::kRingScanPeriodMs);
    connect(&timer3, &QTimer::timeout, &exchange, [&] { exchange.RequestScan(calls.path()); });
    timer3.start();

    auto w = Start();
    w->MemTel().Locate("id", 2);
    // Asked for right after a pass: the request has to wait a whole period for the next one.
    QSignalSpy scans(&exchange, &TRefresher::ScanDone);
    QVERIFY(scans.wait(3 * TAppData::kRingScanPeriodMs));
    w->BtnRing()->click(); // the dialog runs its course
    QCOMPARE(JournalState("456"), 1);
    QCOMPARE(m_prompts->Texts(), QStringList());
    const QString log = QDir(calls.path()).filePath("OUT/calls.log");
    auto dialled = [&log] {
        QFile f(log);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };
    QTRY_VERIFY_WITH_TIMEOUT(dialled().contains("dialled 456 for 123"), 15000);
    QCOMPARE(dialled().count("dialled"), 1);
    exchangeApp->CreateFileRingEnd();
    QVERIFY(module.waitForFinished(15000));
}

void TestFormMain::lostServerIsNoCallsSwitchedOff_data()
{
    QTest::addColumn<bool>("known");
    QTest::addColumn<bool>("city");
    // The window has not noticed yet: the click meets the paused server itself.
    QTest::addRow("server paused, internal call") << false << false;
    QTest::addRow("server paused, city call") << false << true;
    // The background refresh found it gone already: the click fails at once.
    QTest::addRow("server known lost, internal call") << true << false;
    QTest::addRow("server known lost, city call") << true << true;
}

void TestFormMain::lostServerIsNoCallsSwitchedOff()
{
    QFETCH(bool, known);
    QFETCH(bool, city);
    m_root->Exec("INSERT INTO VELM_V2.VELM_OPTIONS (NUM, NAME) VALUES (5, '1')");
    m_app->SetTimeouts(1);
    auto w = Start();
    w->MemTel().Locate("id", 2);
    const QString caption = w->BtnRing()->text();
    auto click = [&w, city] {
        if (city)
            w->BtnRing()->menu()->actions().first()->trigger();
        else
            w->BtnRing()->click();
    };
    if (known) {
        m_app->HoldReconnect(true);
        m_app->CloseConnection();
        click();
    } else {
        TestDb::PausedServer paused(TestDb::ServerPid(*m_root));
        click();
    }
    QCOMPARE(m_prompts->Texts(), QStringList{TAppData::kServerLostText});
    QCOMPARE(m_prompts->asked.first().kind, Prompts::Kind::Error);
    QCOMPARE(w->BtnRing()->text(), caption); // no "X": nobody switched calls off
    m_app->HoldReconnect(false);
    QCOMPARE(m_root->GetMySQLQ1("SELECT COUNT(*) FROM VELM_V2.VELM_JOURNAL"), QStringLiteral("0"));
}

void TestFormMain::journalNeverWaitsOnWindow_data()
{
    QTest::addColumn<bool>("known");
    QTest::addRow("server paused") << false;
    QTest::addRow("server known lost") << true;
}

void TestFormMain::journalNeverWaitsOnWindow()
{
    QFETCH(bool, known);
    m_root->Exec("INSERT INTO VELM_V2.VELM_JOURNAL (TEL_1, TEL_2, ST, DATEOP) VALUES ('123', '456', 1, NOW())");
    m_app->SetTimeouts(1);
    LoopWatch watch;
    QElapsedTimer clock;
    {
        TestDb::PausedServer paused(TestDb::ServerPid(*m_root));
        if (known) {
            m_app->HoldReconnect(true);
            m_app->CloseConnection();
        }
        clock.start();
        TFormRingHist journal(*m_app);
        journal.show();
        QVERIFY2(clock.elapsed() < 150, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(QTest::qWaitForWindowExposed(&journal));
        QTRY_VERIFY_WITH_TIMEOUT(!journal.Reading(), 15000);
        // Said in the window, in words: the empty list is no empty period.
        QVERIFY(journal.MemHist().IsEmpty());
        QVERIFY(journal.StateLabel()->isVisible());
        QVERIFY2(journal.StateLabel()->text().startsWith(QStringLiteral("Нет связи с сервером БД")),
                 qPrintable(journal.StateLabel()->text()));
        QVERIFY2(watch.Worst() < 200, qPrintable(QString::number(watch.Worst())));
    }
    // The server is back: "Период:" reads the journal again.
    m_app->HoldReconnect(false);
    TFormRingHist journal(*m_app);
    QTRY_VERIFY_WITH_TIMEOUT(!journal.Reading(), 15000);
    QCOMPARE(journal.MemHist().RecordCount(), 1);
    QVERIFY(journal.StateLabel()->isHidden());
}

void TestFormMain::optionsDialog()
{
    // The dialog is reached from the administration page, where the administrator is connected.
    m_root->Exec("DROP TABLE VELM_V2.VELM_OPTIONS");
    auto admin = TestDb::ConnectRoot(TAppData::Variant::Client);
    // The options are read and written off the dialog's thread: each step waits for its end.
    {
        TFormOptVelm dialog(*admin);
        QTRY_VERIFY(!dialog.Busy());
        QVERIFY(dialog.LState()->text().isEmpty());
        QVERIFY(dialog.EditTimeout1()->text().isEmpty());
        dialog.EditTimeout1()->setText("120");
        dialog.DirectoryRing()->setText("\\\\server\\calls\\velm\\");
        dialog.BtnOkClick();
        QTRY_VERIFY(!dialog.Busy());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }
    QCOMPARE(m_app->GetOption(1), QStringLiteral("120"));
    QCOMPARE(m_app->GetOption(4), QStringLiteral("\\\\server\\calls\\velm\\"));
    {
        TFormOptVelm dialog(*admin);
        QTRY_VERIFY(!dialog.Busy());
        QCOMPARE(dialog.DirectoryRing()->text(), QStringLiteral("\\\\server\\calls\\velm\\"));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        dialog.EditTimeout1()->clear(); // an emptied field keeps its option
        dialog.EditPrefix()->setText("8");
        // Enter moves on to the next field; it does not press OK.
        dialog.EditTimeout1()->setFocus();
        QTest::keyClick(dialog.EditTimeout1(), Qt::Key_Return);
        QVERIFY(dialog.isVisible());
        QCOMPARE(m_app->GetOption(6), QString());
        dialog.BtnOkClick();
        QTRY_VERIFY(!dialog.Busy());
        QVERIFY(!dialog.isVisible());
    }
    QCOMPARE(m_app->GetOption(1), QStringLiteral("120"));
    QCOMPARE(m_app->GetOption(6), QStringLiteral("8"));
}

void TestFormMain::optionsDialogWithSilentServer_data()
{
    QTest::addColumn<bool>("beforeOpening");
    QTest::addRow("server paused before opening") << true;
    QTest::addRow("server paused before saving") << false;
}

void TestFormMain::optionsDialogWithSilentServer()
{
    // velm ADMIN+ has no background refresh: the options dialog of its page reads and writes
    // the options for itself, and a server that does not answer must not hold the window.
    QFETCH(bool, beforeOpening);
    m_root->Exec("INSERT INTO VELM_V2.VELM_OPTIONS (NUM, NAME, DATEOP) VALUES (1, '90', NOW())");
    auto w = Start([](TAppData& a) { a.AdminPlusMark = true; });
    w->show();
    QPushButton* button = w->AdminPage()->View().BtnTimeOption();
    QVERIFY(button->isEnabled());
    const qint64 pid = TestDb::ServerPid(*m_root);
    std::optional<TestDb::PausedServer> paused;
    if (beforeOpening)
        paused.emplace(pid);
    m_prompts->Clear();
    LoopWatch watch;
    QElapsedTimer clock;
    qint64 opened = -1, said = -1;
    QString state;
    OnModal([&](QWidget* modal) {
        opened = clock.elapsed();
        [&] {
            auto* dialog = qobject_cast<TFormOptVelm*>(modal);
            QVERIFY(dialog);
            if (beforeOpening) {
                auto* label = dialog->findChild<QLabel*>("LState");
                QVERIFY(label);
                QTRY_VERIFY_WITH_TIMEOUT(label->text().contains("не отвечает"), 15000);
                said = clock.elapsed() - opened;
                state = label->text();
                QVERIFY(dialog->EditTimeout1()->text().isEmpty());
            } else {
                QTRY_COMPARE_WITH_TIMEOUT(dialog->EditTimeout1()->text(), QStringLiteral("90"), 5000);
                paused.emplace(pid);
                dialog->EditTimeout1()->setText("120");
                const qint64 pressed = clock.elapsed();
                dialog->BtnOkClick();
                QTRY_VERIFY_WITH_TIMEOUT(!m_prompts->asked.isEmpty(), 15000);
                said = clock.elapsed() - pressed;
                QCOMPARE(m_prompts->asked.last().kind, Prompts::Kind::Error);
                state = m_prompts->asked.last().text;
                QVERIFY(dialog->isVisible()); // the values stay for another try
                QCOMPARE(dialog->EditTimeout1()->text(), QStringLiteral("120"));
            }
        }();
        modal->close(); // Отмена: the dialog gives its work up at once
    });
    clock.start();
    button->click();
    const qint64 closed = clock.elapsed();
    qInfo("%s: the dialog up after %lld ms, the silence said after %lld ms, closed after "
          "%lld ms; the event loop stalled %lld ms at most",
          beforeOpening ? "opening" : "saving", opened, said, closed, watch.Worst());
    QVERIFY2(opened < 500, qPrintable(QString::number(opened)));
    QVERIFY2(watch.Worst() < 200, qPrintable(QString::number(watch.Worst())));
    QCOMPARE(state, beforeOpening
                        ? QStringLiteral("Сервер БД не отвечает: настройки не прочитаны.")
                        : QStringLiteral("Сервер БД не отвечает: настройки не сохранены."));
    QVERIFY2(said < 8000, qPrintable(QString::number(said)));
}

// --- Refresh timers and a server that goes away -----------------------------------------------

void TestFormMain::refreshTimersRunTogether()
{
    auto w = Start();
    QSignalSpy directories(&w->Refresher(), &TRefresher::DirectoryRead);
    QSignalSpy statuses(&w->Refresher(), &TRefresher::StatusRead);
    w->Timer1().setInterval(600);
    w->Timer2().setInterval(100);
    QTest::qWait(1000);
    m_root->Exec("INSERT INTO VELM_V2.VELM_BOOK (NAME, DATEOP) VALUES ('Новикова Мария', NOW() + INTERVAL 1 SECOND)");
    QTest::qWait(2000);
    // Each timer keeps its own rhythm: the status tick does not hold the directory's back.
    QVERIFY2(directories.count() >= 3, qPrintable(QString::number(directories.count())));
    QVERIFY2(statuses.count() >= 15, qPrintable(QString::number(statuses.count())));
    QVERIFY(Names(w->MemTel()).contains("Новикова Мария"));
}

void TestFormMain::pausedServerKeepsWindowTurning()
{
    m_app->SetTimeouts(1);
    auto w = Start();
    w->show();
    w->Timer1().setInterval(300);
    w->Timer2().setInterval(100);
    auto warnings = [this] {
        int n = 0;
        for (const auto& a : m_prompts->asked)
            n += a.kind == Prompts::Kind::Warning;
        return n;
    };
    LoopWatch watch;
    {
        TestDb::PausedServer paused(TestDb::ServerPid(*m_root));
        // The lost server is announced once, however many ticks fail.
        QTRY_COMPARE_WITH_TIMEOUT(warnings(), 1, 15000);
        QTest::qWait(2500);
        QCOMPARE(warnings(), 1);
        QVERIFY(m_prompts->Texts().last().startsWith(QStringLiteral("Потеряна связь с сервером БД")));
        QCOMPARE(w->MemTel().RecordCount(), 4); // the last good directory stays
        // The window's own statements fail at once instead of waiting for the server.
        QElapsedTimer clock;
        clock.start();
        QVERIFY_EXCEPTION_THROWN(m_app->Exec("DO 1"), DbError);
        QVERIFY2(clock.elapsed() < 100, qPrintable(QString::number(clock.elapsed())));
    }
    QVERIFY2(watch.Worst() < 200, qPrintable(QString::number(watch.Worst())));
    // Back within a period: the own presence is written again, the window's statements work.
    m_root->Exec("UPDATE VELM_V2.VELM_BOOK SET DATEOP1 = NULL WHERE ID = 1");
    QTRY_COMPARE_WITH_TIMEOUT(m_root->GetMySQLQ1("SELECT COUNT(*) FROM VELM_V2.VELM_BOOK WHERE ID = 1 AND DATEOP1 IS NOT NULL"), QStringLiteral("1"), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(m_app->GetMySQLQ1("SELECT 1"), QStringLiteral("1"), 2000);
    m_root->Exec("INSERT INTO VELM_V2.VELM_BOOK (NAME, DATEOP) VALUES ('Новикова Мария', NOW() + INTERVAL 1 SECOND)");
    QTRY_VERIFY_WITH_TIMEOUT(Names(w->MemTel()).contains("Новикова Мария"), 5000);
    QCOMPARE(warnings(), 1);
}

void TestFormMain::unreachableServerKeepsWindowTurning()
{
    // An address that takes connections and never answers: a dropped VPN looks the same.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    const QString address = "127.0.0.1:" + QString::number(silent.serverPort());
    TAppData app(TAppData::Variant::Client);
    app.SetTimeouts(1);
    app.ServerAddress = address;
    app.DoMySQLConnect("VELM_V2", TestDb::DirectoryPassword(), address);
    app.LoginName = "user1";
    app.IdentKind = 1;
    TFormMain w(app, *m_settings);
    w.FormCreate(); // the start's own connection fails after its timeout, with its message
    QCOMPARE(m_prompts->Texts().first(), QStringLiteral("Неверно указаны параметры доступа к БД!"));
    w.show();
    w.Timer1().setInterval(300);
    w.Timer2().setInterval(100);
    LoopWatch watch;
    QTest::qWait(3500);
    QVERIFY2(watch.Worst() < 200, qPrintable(QString::number(watch.Worst())));
    int warnings = 0;
    for (const auto& a : m_prompts->asked)
        warnings += a.kind == Prompts::Kind::Warning;
    QCOMPARE(warnings, 1);
    QElapsedTimer clock;
    clock.start();
    QVERIFY(app.GetMySQLQ1("SELECT 1").isEmpty());
    QVERIFY2(clock.elapsed() < 100, qPrintable(QString::number(clock.elapsed())));
}

void TestFormMain::silentServerSaidWithinSeconds()
{
    // The client's own timeouts (5 s a statement, 5 s a connection): the user hears of a
    // server that stopped answering within seconds of the status tick that meets it, not
    // once every statement and reconnection of that tick has waited out its timeout.
    auto w = Start();
    w->show();
    w->Timer2().setInterval(1000);
    auto warnings = [this] {
        int n = 0;
        for (const auto& a : m_prompts->asked)
            n += a.kind == Prompts::Kind::Warning;
        return n;
    };
    LoopWatch watch;
    QElapsedTimer clock;
    TestDb::PausedServer paused(TestDb::ServerPid(*m_root));
    clock.start();
    QTRY_VERIFY_WITH_TIMEOUT(warnings() == 1, 30000);
    const qint64 said = clock.elapsed();
    qInfo("server paused: lost connection said after %lld ms, the event loop stalled %lld ms "
          "at most", said, watch.Worst());
    QVERIFY2(said < 5000, qPrintable(QString::number(said)));
    QVERIFY2(watch.Worst() < 200, qPrintable(QString::number(watch.Worst())));
    QVERIFY(m_prompts->Texts().last().startsWith(QStringLiteral("Потеряна связь с сервером БД")));
}

void TestFormMain::closingWithStalledServer_data()
{
    QTest::addColumn<QString>("stall");
    // The status tick's statement waits for a paused server.
    QTest::addRow("statement in hand") << "paused";
    // The tick's connection is being made to an address that never answers.
    QTest::addRow("connection being made") << "silent";
}

void TestFormMain::closingWithStalledServer()
{
    QFETCH(QString, stall);
    QTcpServer silent;
    std::optional<TestDb::PausedServer> paused;
    std::unique_ptr<TFormMain> w;
    if (stall == "paused") {
        w = Start();
        w->show();
        QVERIFY(Settled(*w)); // a tick the showing began is over before the pause
        paused.emplace(TestDb::ServerPid(*m_root));
    } else {
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        const QString address = "127.0.0.1:" + QString::number(silent.serverPort());
        m_app = std::make_unique<TAppData>(TAppData::Variant::Client);
        m_app->ServerAddress = address;
        m_app->DoMySQLConnect("VELM_V2", TestDb::DirectoryPassword(), address);
        m_app->LoginName = "user1";
        w = std::make_unique<TFormMain>(*m_app, *m_settings);
        w->FormCreate(); // the start's own connection gives up after its timeout
        w->show();
    }
    w->Timer2Timer();
    QTest::qWait(300);
    QVERIFY(!w->RefreshIdle()); // the tick waits for the server
    QElapsedTimer clock;
    clock.start();
    w->close();
    const qint64 closed = clock.elapsed();
    w.reset();
    const qint64 ended = clock.elapsed();
    qInfo("%s: the window closed after %lld ms, gone with its refresh after %lld ms",
          qPrintable(stall), closed, ended);
    QVERIFY2(closed < 200, qPrintable(QString::number(closed)));
    QVERIFY2(ended < 1000, qPrintable(QString::number(ended)));
}

void TestFormMain::refusedAccountAtStartIsSaidOnce()
{
    // A workstation whose configuration gives the directory account a wrong password: the
    // server is there and turns the account down, which no waiting mends.
    {
        QFile config(m_dir->filePath("Velm.config"));
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write("server=" + TestDb::Server().toUtf8() + "\r\nuser=VELM_V2\r\npassword=" +
                     TAppData::EnDeCrypt("wrong") + "\r\n");
    }
    TAppData app(TAppData::Variant::Client);
    app.AppDataCreate(m_dir->filePath("velm"), {});
    QVERIFY(!app.IsConnected());
    QCOMPARE(m_prompts->asked.size(), 1);
    const QString said = m_prompts->asked.first().text;
    QCOMPARE(m_prompts->asked.first().kind, Prompts::Kind::Error);
    QVERIFY2(said.startsWith("Сервер БД отказал во входе учетной записи «VELM_V2» (сервер " +
                             TestDb::Server() + ").\nПроверьте имя и пароль в файле конфигурации " +
                             QDir::toNativeSeparators(m_dir->filePath("Velm.config"))),
             qPrintable(said));
    QVERIFY2(said.contains("\n\nОтвет сервера: Access denied for user 'VELM_V2'"), qPrintable(said));

    TFormMain w(app, *m_settings);
    w.FormCreate();
    w.show();
    w.Timer1().setInterval(200);
    w.Timer2().setInterval(100);
    QSignalSpy states(&w.Refresher(), &TRefresher::ServerState);
    QTRY_VERIFY_WITH_TIMEOUT(states.count() >= 5, 10000);
    for (const QList<QVariant>& state : states) {
        QVERIFY(!state.at(0).toBool());
        QVERIFY(state.at(2).toBool()); // refused, not lost
    }
    // Said once, at the start: neither the wrong-parameters box nor a lost server after it.
    QCOMPARE(m_prompts->Texts(), QStringList{said});
}

void TestFormMain::accountRefusedWhileRunningIsNoLostServer()
{
    auto w = Start();
    w->show();
    w->Timer1().setInterval(300);
    w->Timer2().setInterval(100);
    QSignalSpy states(&w->Refresher(), &TRefresher::ServerState);
    // Another password for the account, and its connections cut: the next opening is refused.
    auto setPassword = [this](const QString& password) {
        for (const char* host : {"localhost", "%"})
            m_root->Exec(QStringLiteral("ALTER USER 'VELM_V2'@'%1' IDENTIFIED BY %2")
                             .arg(host, m_root->QuoteLiteral(password)));
    };
    setPassword("changed");
    QSqlQuery sessions = m_root->Select("SELECT ID FROM information_schema.PROCESSLIST WHERE USER = 'VELM_V2'");
    while (sessions.next())
        m_root->Exec("KILL CONNECTION " + QString::number(sessions.value(0).toLongLong()));
    auto refusals = [&states] {
        int n = 0;
        for (const QList<QVariant>& state : states)
            n += state.at(2).toBool();
        return n;
    };
    QTRY_VERIFY_WITH_TIMEOUT(refusals() >= 3, 10000);
    QCOMPARE(m_prompts->asked.size(), 1);
    QCOMPARE(m_prompts->asked.first().kind, Prompts::Kind::Error);
    QVERIFY2(m_prompts->Texts().first().startsWith("Сервер БД отказал во входе учетной записи «VELM_V2»"),
             qPrintable(m_prompts->Texts().first()));
    // The window's own statements are not held back as for a lost server: they meet the
    // server's refusal at once.
    QVERIFY(!m_app->ReconnectHeld());

    // Mended on the server: the client works again without a word.
    setPassword(TestDb::DirectoryPassword());
    states.clear();
    QTRY_VERIFY_WITH_TIMEOUT(!states.isEmpty() && states.last().at(0).toBool(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(m_app->GetMySQLQ1("SELECT 1"), QStringLiteral("1"), 2000);
    QCOMPARE(m_prompts->asked.size(), 1);
}

// --- Errors of handlers -------------------------------------------------------------------------

void TestFormMain::errorsInCallHandlersReachErrorDisplay()
{
    m_root->Exec("INSERT INTO VELM_V2.VELM_OPTIONS (NUM, NAME) VALUES (5, '1')");
    auto w = Start();
    w->MemTel().Locate("id", 2);
    OnModal([this](QWidget* dialog) {
        m_root->Exec("DROP TABLE VELM_V2.VELM_JOURNAL");
        static_cast<TFormRingVelm*>(dialog)->BtnEsc()->click(); // the cancel cannot be written
    });
    w->BtnRing()->click();
    int errors = 0;
    for (const auto& a : m_prompts->asked)
        if (a.kind == Prompts::Kind::Error && a.text.contains("VELM_JOURNAL"))
            ++errors;
    QCOMPARE(errors, 2); // the cancel, then giving the request up
}

// The exchange takes the request, then the server stops answering before the caller learns it:
// the caller hears that the outcome is unknown, not the bare lost server, nor that it failed.
void TestFormMain::callOutcomeUnknownWithServerLost()
{
    m_root->Exec("INSERT INTO VELM_V2.VELM_OPTIONS (NUM, NAME) VALUES (5, '1')");
    m_app->SetTimeouts(1);
    auto w = Start();
    w->MemTel().Locate("id", 2);
    std::optional<TestDb::PausedServer> paused;
    OnModal([this, &paused](QWidget*) {
        m_root->Exec("UPDATE VELM_V2.VELM_JOURNAL SET ST = 1 WHERE ST = 0"); // the exchange
        paused.emplace(TestDb::ServerPid(*m_root));
    });
    w->BtnRing()->click();
    paused.reset();
    QCOMPARE(m_prompts->Texts(),
             QStringList{"Нет связи с сервером БД: неизвестно, передан ли вызов на АТС."});
    QCOMPARE(JournalState("456"), 1);
}

void TestFormMain::callScanFailureShownOnce()
{
    m_root->Exec("INSERT INTO VELM_V2.VELM_JOURNAL (TEL_1, TEL_2, ST, DATEOP) VALUES ('123', '456', 0, NOW())");
    auto w = Start();
    m_prompts->Clear();
    QTemporaryDir calls;
    auto pass = [&w](const QString& callDir) {
        QVERIFY(w->Refresher().RequestScan(callDir));
        QVERIFY(Settled(*w));
    };
    // An unattended exchange whose scan fails every two seconds, for different reasons, until
    // it is mended: said once, in words, with the reason.
    for (int i = 0; i < 3; ++i)
        pass(QString()); // no call directory
    pass(calls.path());  // no "IN" in it
    pass(QString());
    const QString said = QStringLiteral(
        "Вызовы не передаются на АТС:\nКаталог вызова не задан.\n\nЗапросы ждут в журнале; "
        "передача возобновится сама, как только причина будет устранена.");
    QCOMPARE(m_prompts->Texts(), QStringList{said});
    QCOMPARE(m_prompts->asked.first().kind, Prompts::Kind::Error);
    // The scan goes on: once the directory is there, the waiting request is handed over.
    QVERIFY(QDir(calls.path()).mkpath("IN"));
    pass(calls.path());
    QCOMPARE(JournalState("456"), 1);
    QCOMPARE(m_prompts->Texts().size(), 1);
    // A new outage is said anew.
    m_root->Exec("INSERT INTO VELM_V2.VELM_JOURNAL (TEL_1, TEL_2, ST, DATEOP) VALUES ('123', '789', 0, NOW())");
    pass(QString());
    pass(QString());
    QCOMPARE(m_prompts->Texts(), (QStringList{said, said}));
}

void TestFormMain::callScanOnLostServerSaysNoMore()
{
    // A lost server is said once by the window; the scans failing meanwhile add no box.
    QTemporaryDir calls;
    QVERIFY(QDir(calls.path()).mkpath("IN"));
    m_app->SetTimeouts(1);
    auto w = Start();
    m_prompts->Clear();
    {
        TestDb::PausedServer paused(TestDb::ServerPid(*m_root));
        for (int i = 0; i < 3; ++i) {
            QVERIFY(w->Refresher().RequestScan(calls.path()));
            QVERIFY(Settled(*w));
        }
    }
    QCOMPARE(PromptsOfKind(Prompts::Kind::Warning), 1);
    QVERIFY(m_prompts->Texts().first().startsWith(QStringLiteral("Потеряна связь с сервером БД")));
    QCOMPARE(PromptsOfKind(Prompts::Kind::Error), 0);
    QCOMPARE(m_prompts->asked.size(), 1);
}

void TestFormMain::serverRestartUnderRunningWindow()
{
    // The server shut down and started again under a window whose timers run: the presence,
    // the directory check, and the journal scan that Timer3 asks for in the administration
    // modes (asked here by a timer of the test, as Timer3 does on the shown page).
    QTemporaryDir calls;
    QVERIFY(QDir(calls.path()).mkpath("IN"));
    m_app->SetTimeouts(1);
    auto w = Start();
    w->show();
    w->Timer1().setInterval(300);
    w->Timer2().setInterval(100);
    QTimer timer3;
    connect(&timer3, &QTimer::timeout, w.get(), [&] { w->Refresher().RequestScan(calls.path()); });
    timer3.start(200);
    // Each from a caller of its own: the exchange dials a caller's newest request only.
    auto request = [this](const QString& called) {
        m_root->Exec("INSERT INTO VELM_V2.VELM_JOURNAL (TEL_1, TEL_2, ST, DATEOP) VALUES (?, ?, 0, NOW())",
                     {QString::number(called.toInt() - 300), called});
    };
    auto handedOver = [&calls] { return QDir(calls.filePath("IN")).entryList(QDir::Files).size(); };
    auto warnings = [this] {
        int n = 0;
        for (const auto& a : m_prompts->asked)
            n += a.kind == Prompts::Kind::Warning;
        return n;
    };
    request("501");
    request("502");
    QTRY_COMPARE_WITH_TIMEOUT(handedOver(), 2, 5000);
    m_prompts->Clear();

    LoopWatch watch;
    {
        TestDb::StoppedServer stopped(TestDb::ServerPid(*m_root));
        QTRY_COMPARE_WITH_TIMEOUT(warnings(), 1, 10000);
        QTest::qWait(1500); // ticks go on failing, silently
        QCOMPARE(warnings(), 1);
        QCOMPARE(w->MemTel().RecordCount(), kPeople.size()); // the directory stays on screen
        QCOMPARE(w->FoundCount(), kPeople.size());
        QVERIFY(stopped.Start());
    }
    QVERIFY2(watch.Worst() < 200, qPrintable(QString::number(watch.Worst())));
    m_root = TestDb::ConnectRoot(); // the test's own connection went with the server

    // Within a period of the return: presence written, the directory checked and reloaded,
    // waiting requests handed over, each once.
    m_root->Exec("UPDATE VELM_V2.VELM_BOOK SET DATEOP1 = NULL WHERE ID = 1");
    request("503");
    request("504");
    QTRY_COMPARE_WITH_TIMEOUT(m_root->GetMySQLQ1("SELECT COUNT(*) FROM VELM_V2.VELM_BOOK WHERE ID = 1 AND DATEOP1 IS NOT NULL"),
                              QStringLiteral("1"), 5000);
    m_root->Exec("INSERT INTO VELM_V2.VELM_BOOK (NAME, DATEOP) VALUES ('Новикова Мария', NOW() + INTERVAL 1 SECOND)");
    QTRY_VERIFY_WITH_TIMEOUT(Names(w->MemTel()).contains("Новикова Мария"), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(handedOver(), 4, 5000);
    QTest::qWait(600); // a few more scans hand nothing over twice
    QCOMPARE(handedOver(), 4);
    QCOMPARE(m_root->GetMySQLQ1("SELECT COUNT(*) FROM VELM_V2.VELM_JOURNAL WHERE ST = 1"), QStringLiteral("4"));
    QCOMPARE(warnings(), 1);
}

void TestFormMain::administrationPageImportsIntoTheDirectory()
{
    // ADMIN+: both pages; the administrator connects on the page and imports a workbook
    // straight into the directory the other page shows.
    auto w = Start([](TAppData& a) { a.AdminPlusMark = true; });
    TAdminPage* page = w->AdminPage();
    TAdminPanelView& view = page->View();
    QVERIFY(view.BtnConnect()->isVisibleTo(page));
    QVERIFY(!view.BtnCreateVELM()->isEnabled());
    view.EditServerAdr()->setText(TestDb::Server());
    view.EditUserRoot()->setText("VELM_V2");
    view.EditUserPSW()->setText(TestDb::DirectoryPassword());
    view.BtnConnect()->click();
    QVERIFY(!view.BtnConnect()->isVisibleTo(page));
    QVERIFY(view.TextConnect()->isVisibleTo(page));
    QVERIFY(view.CBoxRing()->isVisibleTo(page));
    QVERIFY(view.BtnDelVELM()->isEnabled()); // the database is there
    QCOMPARE(view.LMemDBTelCnt()->text(), QString::number(kPeople.size()));

    QTemporaryDir dir;
    const QString book = dir.filePath("book.csv");
    QFile file(book);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral("Должность;ФАМИЛИЯ\r\nИнженер;Новикова Мария\r\n;\r\nВодитель;Орлов Иван\r\n").toUtf8());
    file.close();
    page->FilenameEdit()->setEditText(book);
    view.BtnImport()->click();
    QCOMPARE(view.LMemTelCnt()->text(), QStringLiteral("2"));
    QVERIFY(view.BtnSaveVELM()->isEnabled());
    // The directory page finds the imported people at once.
    Type(w->EditFind(), "орлов");
    QCOMPARE(Names(w->MemTel()), QStringList{"Орлов Иван"});
    QCOMPARE(w->MemTel().AsInteger("id"), 4); // the workbook's row number

    // A workbook that cannot be read: one error naming the file; the directory stays.
    QFile junk(dir.filePath("junk.xlsx"));
    QVERIFY(junk.open(QIODevice::WriteOnly));
    junk.write("PK\x03\x04 not really a zip", 22);
    junk.close();
    m_prompts->Clear();
    page->FilenameEdit()->setEditText(junk.fileName());
    view.BtnImport()->click();
    QCOMPARE(m_prompts->asked.size(), 1);
    QCOMPARE(m_prompts->asked.first().kind, Prompts::Kind::Error);
    QVERIFY(m_prompts->asked.first().text.contains(junk.fileName()));
    QCOMPARE(w->MemTel().StorageCount(), 2);
}

QTEST_MAIN(TestFormMain)
#include "TestFormMain.moc"
