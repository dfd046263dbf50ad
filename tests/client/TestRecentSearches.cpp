// The find box's recent searches against the private MariaDB: which texts are kept and when,
// the drop-down under the box and its keys, clearing, and keeping them between runs.

#include "Directory.h"
#include "FormMain.h"
#include "FormRingVelm.h"
#include "NvDBGrid.h"
#include "ScriptedPrompts.h"
#include "SettingsStore.h"
#include "ClientWindowTests.h"
#include "TestDb.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

namespace {
struct Person
{
    int id;
    QString title, name, telIn, dept2;
};

const QList<Person> kPeople = {
    {1, "Инженер", "Петров Пётр", "123", "Сектор 2"},
    {2, "Начальник отдела", "Иванова Анна", "456", "Отдел кадров"},
    {3, "Бухгалтер", "Сидоров Иван", "789", "Бухгалтерия"},
    {4, "Водитель", "Абрамов Олег", "1230", "Сектор 2"},
};

const QString kForm = QStringLiteral("TFormMain");



QStringList Captions(const QMenu* menu)
{
    QStringList captions;
    for (const QAction* a : menu->actions())
        captions << a->text();
    return captions;
}

QAction* ItemNamed(const QMenu* menu, const QString& caption)
{
    for (QAction* a : menu->actions())
        if (a->text() == caption)
            return a;
    return nullptr;
}

// The find box's context menu, opened as a right click opens it.
QMenu* OpenContextMenu(TFormMain& w)
{
    QLineEdit* box = w.EditFind();
    const QPoint pos(5, 5);
    QContextMenuEvent event(QContextMenuEvent::Mouse, pos, box->mapToGlobal(pos));
    QApplication::sendEvent(box, &event);
    // A menu closed before goes only later (deleted on close): the open one.
    for (QMenu* menu : box->findChildren<QMenu*>("EditFindMenu"))
        if (menu->isVisible())
            return menu;
    return nullptr;
}
} // namespace

class TestRecentSearches : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void keptWhenTheSearchIsUsed_data();
    void keptWhenTheSearchIsUsed();
    void newestFirstAtMost15AndKeptBetweenRuns();
    void dropDownKeys_data();
    void dropDownKeys();
    void choosingSearchesAgain();
    void clearingForgetsEverywhere_data();
    void clearingForgetsEverywhere();

private:
    // The window shown and active, so that the focus moves as a user moves it.
    std::unique_ptr<TFormMain> Start();

    std::unique_ptr<TAppData> m_root;
    std::unique_ptr<TAppData> m_app;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<SettingsStore> m_settings;
    std::unique_ptr<ScriptedPrompts> m_prompts;
};

void TestRecentSearches::initTestCase()
{
    VELM_REQUIRE_DB();
    m_root = TestDb::ConnectRoot();
}

void TestRecentSearches::init()
{
    TestDb::CreateFullDatabase(*m_root);
    for (const Person& p : kPeople)
        m_root->Exec("INSERT INTO VELM_V2.VELM_BOOK (ID, TITLE, NAME, TEL_IN, DEPT2, DATEOP) "
                     "VALUES (?, ?, ?, ?, ?, NOW())",
                     {p.id, p.title, p.name, p.telIn, p.dept2});
    TestDb::LogInDesk(m_dir, m_settings, m_prompts, m_app, "Петров Пётр", "123");
}

void TestRecentSearches::cleanup()
{
    m_app.reset();
    m_prompts.reset();
}

std::unique_ptr<TFormMain> TestRecentSearches::Start()
{
    auto w = std::make_unique<TFormMain>(*m_app, *m_settings);
    w->FormCreate();
    if (!QTest::qWaitFor([&w] { return w->RefreshIdle(); }, 15000))
        qWarning("the start's status refresh did not come back");
    w->show();
    w->activateWindow();
    if (!QTest::qWaitForWindowActive(w.get()))
        qWarning("the window did not become active");
    w->EditFind()->setFocus();
    return w;
}

// --- Which texts are kept ---------------------------------------------------------------------

void TestRecentSearches::keptWhenTheSearchIsUsed_data()
{
    // Steps: "=text" empties the box and types text, "+text" types on, "enter", "leave" (the
    // focus to the grid), "back" (the focus to the box), "drag" (the first row dragged out),
    // "call" (the first row called with the call button, the call dialog cancelled).
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("recent");

    QTest::addRow("typing alone keeps nothing") << QStringList{"=иван"} << QStringList{};
    QTest::addRow("Enter keeps the final text, not its prefixes")
        << QStringList{"=иван", "enter"} << QStringList{"иван"};
    QTest::addRow("leaving the box keeps it") << QStringList{"=сидор", "leave"} << QStringList{"сидор"};
    QTest::addRow("dragging a person out keeps it") << QStringList{"=олег", "drag"} << QStringList{"олег"};
    QTest::addRow("calling the person found keeps it") << QStringList{"=олег", "call"} << QStringList{"олег"};
    QTest::addRow("a text that found nobody") << QStringList{"=xyz", "enter", "leave"} << QStringList{};
    QTest::addRow("found, then typed on to nobody")
        << QStringList{"=иван", "+q", "leave"} << QStringList{};
    QTest::addRow("typed back to a text that finds")
        << QStringList{"=иванq", "leave", "back", "=иван", "leave"} << QStringList{"иван"};
    QTest::addRow("one character") << QStringList{"=5", "enter", "leave"} << QStringList{};
    QTest::addRow("blanks only") << QStringList{"=   ", "enter"} << QStringList{};
    QTest::addRow("emptied box") << QStringList{"=иван", "=", "leave"} << QStringList{};
    QTest::addRow("a repeated text moves to the top")
        << QStringList{"=иван", "enter", "=петров", "enter", "=иван", "enter"}
        << QStringList{"иван", "петров"};
    QTest::addRow("Enter twice, one entry") << QStringList{"=иван", "enter", "enter", "leave"}
                                            << QStringList{"иван"};
    QTest::addRow("the same search in capitals takes the place")
        << QStringList{"=иван", "enter", "=петров", "enter", "=ИВАН", "enter"}
        << QStringList{"ИВАН", "петров"};
    QTest::addRow("Ё and Е are the same search")
        << QStringList{"=пётр", "enter", "=петр", "leave"} << QStringList{"петр"};
    // The words are not trimmed: " иван" finds only a name with a blank before it.
    QTest::addRow("a leading blank is another search")
        << QStringList{"=иван", "enter", "= иван", "enter"} << QStringList{" иван", "иван"};
}

void TestRecentSearches::keptWhenTheSearchIsUsed()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, recent);
    auto w = Start();
    QVERIFY(w->EditFind()->hasFocus());
    for (const QString& step : steps) {
        if (step.startsWith('=')) {
            w->EditFind()->clear();
            w->EditFindChange();
            Type(w->EditFind(), step.mid(1));
        } else if (step.startsWith('+')) {
            Type(w->EditFind(), step.mid(1));
        } else if (step == "enter") {
            QTest::keyClick(w->EditFind(), Qt::Key_Return);
        } else if (step == "leave") {
            w->GridTel()->setFocus();
            QVERIFY(w->GridTel()->hasFocus());
        } else if (step == "back") {
            w->EditFind()->setFocus();
        } else if (step == "drag") {
            QVERIFY(w->MemTel().RecordCount() > 0);
            delete w->PersonDragData(0);
        } else if (step == "call") {
            m_root->Exec("INSERT INTO VELM_V2.VELM_OPTIONS (NUM, NAME) VALUES (5, '1')");
            QVERIFY(w->MemTel().RecordCount() > 0);
            w->MemTel().First();
            bool dialog = false;
            QTimer::singleShot(0, [&dialog] {
                QTRY_VERIFY(QApplication::activeModalWidget() != nullptr);
                dialog = true;
                static_cast<TFormRingVelm*>(QApplication::activeModalWidget())->BtnEsc()->click();
            });
            w->BtnRing()->click();
            QVERIFY(dialog);
        }
    }
    QCOMPARE(w->RecentSearches(), recent);
    // Written for the next run as soon as kept.
    QCOMPARE(SettingsStore(m_dir->filePath("settings.ini")).Texts(kForm, TFormMain::kRecentKey),
             recent);
}

// The seventeen searches of a busy day, the last one left by closing the window.
void TestRecentSearches::newestFirstAtMost15AndKeptBetweenRuns()
{
    const QStringList texts{"петров", "пётр",     "иванова",   "анна",     "сидоров", "иван",
                            "абрамов", "олег",    "инженер",   "начальник", "бухгалтер",
                            "водитель", "123",    "456",       "789",       "1230",    "сектор"};
    QStringList newest = texts;
    std::reverse(newest.begin(), newest.end());
    newest = newest.mid(0, TFormMain::kRecentMax);
    {
        auto w = Start();
        for (const QString& text : texts) {
            w->EditFind()->clear();
            Type(w->EditFind(), text);
            QVERIFY2(w->FoundCount() > 0, qPrintable(text));
            if (text != texts.last())
                QTest::keyClick(w->EditFind(), Qt::Key_Return);
        }
        w->close();
        QCOMPARE(w->RecentSearches(), newest);
    }
    auto w = Start();
    QCOMPARE(w->RecentSearches(), newest);
    // The page looks as it always did: nothing open, the run's history empty and its button
    // hidden, the whole directory shown.
    QVERIFY(!w->PopupRecent()->isVisible());
    QVERIFY(w->BtnHist()->isHidden());
    QCOMPARE(w->PopupHist()->actions().size(), 2);
    QVERIFY(w->EditFind()->text().isEmpty());
    QCOMPARE(w->MemTel().RecordCount(), kPeople.size());
    w.reset();

    // A settings file edited by hand: blanks and repeats are dropped, the first of each kept.
    m_settings->SetTexts(kForm, TFormMain::kRecentKey,
                         {"иван", "  ", "петров", "ИВАН", "", "пётр", "петр"});
    auto again = Start();
    QCOMPARE(again->RecentSearches(), (QStringList{"иван", "петров", "пётр"}));
}

// --- The drop-down ----------------------------------------------------------------------------

void TestRecentSearches::dropDownKeys_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<bool>("stored"); // recent searches stored before the start
    QTest::addColumn<bool>("opens");

    const auto none = Qt::KeyboardModifiers(Qt::NoModifier);
    const auto alt = Qt::KeyboardModifiers(Qt::AltModifier);
    QTest::addRow("Alt+Down, filled box") << "иван" << int(Qt::Key_Down) << alt << true << true;
    QTest::addRow("Alt+Down, empty box") << "" << int(Qt::Key_Down) << alt << true << true;
    QTest::addRow("Down, empty box") << "" << int(Qt::Key_Down) << none << true << true;
    QTest::addRow("Up, empty box") << "" << int(Qt::Key_Up) << none << true << true;
    // In a filled box the arrows do what they always did.
    QTest::addRow("Down, filled box") << "иван" << int(Qt::Key_Down) << none << true << false;
    QTest::addRow("Up, filled box") << "иван" << int(Qt::Key_Up) << none << true << false;
    QTest::addRow("Alt+Up, empty box") << "" << int(Qt::Key_Up) << alt << true << false;
    QTest::addRow("Shift+Down, empty box")
        << "" << int(Qt::Key_Down) << Qt::KeyboardModifiers(Qt::ShiftModifier) << true << false;
    // Nothing to offer: nothing opens.
    QTest::addRow("Alt+Down, nothing stored") << "иван" << int(Qt::Key_Down) << alt << false << false;
    QTest::addRow("Down, nothing stored") << "" << int(Qt::Key_Down) << none << false << false;
}

void TestRecentSearches::dropDownKeys()
{
    QFETCH(QString, box);
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(bool, stored);
    QFETCH(bool, opens);
    if (stored)
        m_settings->SetTexts(kForm, TFormMain::kRecentKey, {"петров", "иван & ко"});
    auto w = Start();
    Type(w->EditFind(), box);
    w->EditFind()->setCursorPosition(box.size() / 2);
    w->MemTel().SetRecNo(w->MemTel().RecordCount() - 1);
    const int row = w->MemTel().RecNo();
    const QStringList shown = Names(w->MemTel());

    QTest::keyClick(w->EditFind(), Qt::Key(key), modifiers);
    QCOMPARE(w->PopupRecent()->isVisible(), opens);
    // Opening or not, the box, the list and the current row stay as they were.
    QCOMPARE(w->EditFind()->text(), box);
    QCOMPARE(w->EditFind()->cursorPosition(), box.size() / 2);
    QCOMPARE(Names(w->MemTel()), shown);
    QCOMPARE(w->MemTel().RecNo(), row);
    if (!opens) {
        QVERIFY(w->EditFind()->hasFocus());
        return;
    }
    QMenu* menu = w->PopupRecent();
    // The newest first, shown as typed, and the way to forget them.
    QCOMPARE(Captions(menu), (QStringList{"петров", "иван && ко", "", "Очистить историю"}));
    QCOMPARE(menu->activeAction(), menu->actions().first());
    // Under the box, as wide as it at least.
    const QPoint boxBottom = w->EditFind()->mapToGlobal(QPoint(0, w->EditFind()->height()));
    QCOMPARE(menu->geometry().topLeft(), boxBottom);
    QVERIFY(menu->width() >= w->EditFind()->width());
    QTest::keyClick(menu, Qt::Key_Escape);
    QVERIFY(!menu->isVisible());
    QCOMPARE(w->EditFind()->text(), box);
}

void TestRecentSearches::choosingSearchesAgain()
{
    m_settings->SetTexts(kForm, TFormMain::kRecentKey, {"петров", "иван & ко", "иван"});
    auto w = Start();
    QTest::keyClick(w->EditFind(), Qt::Key_Down);
    QMenu* menu = w->PopupRecent();
    QVERIFY(menu->isVisible());
    // The arrows walk the list, Enter takes the entry: into the box, searched at once.
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Down);
    QCOMPARE(menu->activeAction()->text(), QStringLiteral("иван"));
    QTest::keyClick(menu, Qt::Key_Return);
    QTRY_VERIFY(!menu->isVisible());
    QCOMPARE(w->EditFind()->text(), QStringLiteral("иван"));
    QCOMPARE(Names(w->MemTel()), (QStringList{"Иванова Анна", "Сидоров Иван"}));
    QCOMPARE(w->FindBoxColor(), TFormMain::AltColor);
    QCOMPARE(w->MemTelFoot()->text(), QStringLiteral("Фильтр: 1/2"));
    QTRY_VERIFY(w->EditFind()->hasFocus());
    // Chosen again, it is the newest.
    QCOMPARE(w->RecentSearches(), (QStringList{"иван", "петров", "иван & ко"}));
    // An entry with "&" comes back as it was typed.
    w->ShowRecent();
    menu->actions().at(2)->trigger();
    QCOMPARE(w->EditFind()->text(), QStringLiteral("иван & ко"));
    QCOMPARE(w->MemTel().RecordCount(), 0);
    QCOMPARE(w->FindBoxColor(), TFormMain::HighlightColor);
    // Finding nobody now, it is neither moved nor dropped.
    QCOMPARE(w->RecentSearches(), (QStringList{"иван", "петров", "иван & ко"}));
}

// --- Clearing ---------------------------------------------------------------------------------

void TestRecentSearches::clearingForgetsEverywhere_data()
{
    QTest::addColumn<bool>("fromContextMenu"); // else from the drop-down
    QTest::addRow("drop-down") << false;
    QTest::addRow("context menu") << true;
}

void TestRecentSearches::clearingForgetsEverywhere()
{
    QFETCH(bool, fromContextMenu);
    m_settings->SetTexts(kForm, TFormMain::kRecentKey, {"петров"});
    {
        auto w = Start();
        Type(w->EditFind(), "иван");
        QTest::keyClick(w->EditFind(), Qt::Key_Return);
        QCOMPARE(w->RecentSearches(), (QStringList{"иван", "петров"}));
        QVERIFY(!w->BtnHist()->isHidden()); // the run's history has it too
        QMenu* menu = nullptr;
        if (fromContextMenu) {
            menu = OpenContextMenu(*w);
            QVERIFY(menu);
        } else {
            QTest::keyClick(w->EditFind(), Qt::Key_Down, Qt::AltModifier);
            menu = w->PopupRecent();
        }
        QVERIFY(menu->isVisible());
        QAction* clear = ItemNamed(menu, "Очистить историю");
        QVERIFY(clear);
        QVERIFY(clear->isEnabled());
        clear->trigger();
        menu->close();
        QVERIFY(w->RecentSearches().isEmpty());
        QVERIFY(!m_settings->Contains(kForm, TFormMain::kRecentKey));
        QVERIFY(w->BtnHist()->isHidden());
        QCOMPARE(w->PopupHist()->actions().size(), 2);
        // The text still in the box does not come back by leaving the box.
        QCOMPARE(w->EditFind()->text(), QStringLiteral("иван"));
        w->GridTel()->setFocus();
        QVERIFY(w->RecentSearches().isEmpty());
        // Nothing left to clear, nothing to open.
        w->EditFind()->setFocus();
        QMenu* again = OpenContextMenu(*w);
        QVERIFY(again);
        QVERIFY(!ItemNamed(again, "Очистить историю")->isEnabled());
        again->close();
        w->EditFind()->clear();
        QTest::keyClick(w->EditFind(), Qt::Key_Down);
        QVERIFY(!w->PopupRecent()->isVisible());
        w->close();
    }
    auto w = Start();
    QVERIFY(w->RecentSearches().isEmpty());
}

QTEST_MAIN(TestRecentSearches)
#include "TestRecentSearches.moc"
