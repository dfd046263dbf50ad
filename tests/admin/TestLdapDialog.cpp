// "Загрузить из LDAP…": the dialog against a private slapd, and where both windows open it
// (velmadm's import menu, the client page's import button menu). "Проверить" shows the first
// people as they would be stored with their count and leaves the buffer alone; "Загрузить"
// fills the buffer; an error or a cancel leaves it as it was.

#include "AdminPage.h"
#include "AdminPanel.h"
#include "AdminPanelView.h"
#include "Directory.h"
#include "FormMainAdm.h"
#include "LdapDialog.h"
#include "MemData.h"
#include "ScriptedPrompts.h"
#include "TestDb.h"
#include "TestLdap.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>

using namespace TestDirectory;

namespace {
// Size of the generated staff list. The tests compare it with buffer counts and with the total in
// the summary, so a change here carries through to them.
constexpr int kPeople = 240;
// Branch that holds the generated people alone: a load from here gives kPeople rows, while one
// from dc=example,dc=org adds the enabled AD users.
const QString kPeopleBase = "ou=people,dc=example,dc=org";

// Looks an item up by its exact caption and gives nullptr when there is none, so callers verify
// the result before they trigger it.
QAction* Action(QMenu* menu, const QString& text)
{
    for (QAction* a : menu->actions())
        if (a->text() == text)
            return a;
    return nullptr;
}
} // namespace

// One slapd serves the whole run, while the prompts, the configuration and the panel are rebuilt
// before each test. The tests call Check() and Load() directly, or reach the dialog through a
// window's menu and OnDialog().
class TestLdapDialog : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void checkShowsTheFirstPeople();
    void loadFillsTheBuffer();
    void failureIsSaidAndLoadsNothing_data();
    void failureIsSaidAndLoadsNothing();
    void cancelLoadsNothing();
    void velmadmMenuOpensIt();
    void clientPageMenuOpensIt();

private:
    void Fill(TLdapDialog& dialog, const QString& url, const QString& ca);
    // Runs work on the dialog the window opens next, once it shows.
    void OnDialog(const std::function<void(TLdapDialog&)>& work);

    TTestLdap m_ldap;
    // Collects in "asked" what the program says through message prompts; the tests count these to
    // tell a reported failure from a silent outcome.
    std::unique_ptr<ScriptedPrompts> m_prompts;
    std::unique_ptr<TAppData> m_app;
    TMemData m_memTel, m_memDBTel;
    // Declared last so that it is destroyed first, ahead of the configuration and the two tables
    // it was constructed with.
    std::unique_ptr<TAdminPanel> m_panel;
};

void TestLdapDialog::initTestCase()
{
    // If the server does not start, this failure in initTestCase() keeps Qt Test from running the
    // tests, which all need it.
    QVERIFY2(m_ldap.Start(Ldif(Base() + People(kPeople) + AdUsers(10)), 100), qPrintable(m_ldap.Error()));
}

void TestLdapDialog::cleanupTestCase()
{
    m_ldap.Stop();
}

void TestLdapDialog::init()
{
    m_prompts.reset(); // it hands the prompts back to the one it replaced
    // Assignment alone would construct the new object before destroying the old one, whose
    // destructor would then take the prompts away from the new one.
    m_prompts = std::make_unique<ScriptedPrompts>();
    // The panel was built on the current *m_app, so it goes before the next line destroys that
    // object.
    m_panel.reset();
    m_app = std::make_unique<TAppData>(TAppData::Variant::Admin);
    m_memTel.SetFields(XlsImport::AdminBookFields());
    // The table is a member and outlives a test; without this, rows from one load would break the
    // IsEmpty() checks of the next test.
    m_memTel.EmptyTable();
    m_memDBTel.SetFields(XlsImport::AdminBookFields());
    m_panel = std::make_unique<TAdminPanel>(*m_app, m_memTel, m_memDBTel);
}

// Sets the address and the certificate file only; the attribute map stays as the dialog proposed
// it.
void TestLdapDialog::Fill(TLdapDialog& dialog, const QString& url, const QString& ca)
{
    dialog.EditUrl()->setText(url);
    dialog.EditCaFile()->setText(ca);
}

// Call it before triggering the menu item: trigger() does not return while the modal dialog is
// open, so the zero timer fires inside the dialog's own event loop. A dialog that work leaves open
// is rejected, otherwise trigger() would never return.
void TestLdapDialog::OnDialog(const std::function<void(TLdapDialog&)>& work)
{
    // The function is captured by copy, because the referenced argument may be gone by the time
    // the timer fires.
    QTimer::singleShot(0, this, [work] {
        auto* dialog = qobject_cast<TLdapDialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        work(*dialog);
        if (dialog->isVisible())
            dialog->reject();
    });
}

void TestLdapDialog::checkShowsTheFirstPeople()
{
    m_app->LdapUrl = m_ldap.Url(kPeopleBase);
    m_app->LdapCaFile = m_ldap.CaFile();
    m_app->LdapMap = "inetOrgPerson";
    TLdapDialog dialog(*m_panel, *m_app);
    // Proposed from the configuration.
    QCOMPARE(dialog.EditUrl()->text(), m_ldap.Url(kPeopleBase));
    QCOMPARE(dialog.ComboMap()->currentText(), "inetOrgPerson");
    QCOMPARE(dialog.EditCaFile()->text(), m_ldap.CaFile());
    dialog.show();
    dialog.Check();

    QTableWidget* preview = dialog.Preview();
    QCOMPARE(preview->rowCount(), TLdapDialog::kPreviewRows);
    // The generator gives the same leading entries for a smaller count, so this short list matches
    // the start of the kPeople entries on the server.
    const QList<Entry> people = People(TLdapDialog::kPreviewRows);
    for (int row = 0; row < preview->rowCount(); ++row) {
        QCOMPARE(preview->item(row, 0)->text(), people[row].Value("cn"));
        QCOMPARE(preview->item(row, 1)->text(), QString::number(10001 + row)); // the extension
        QCOMPARE(preview->item(row, 2)->text(), people[row].Value("title"));
    }
    // The summary counts everybody found, 240, not just the rows in the preview.
    QVERIFY2(dialog.Summary()->text().contains(QStringLiteral("Будет загружено сотрудников: %1").arg(kPeople)),
             qPrintable(dialog.Summary()->text()));
    QVERIFY(m_memTel.IsEmpty());
    QVERIFY(!dialog.Loaded());
    QVERIFY(m_prompts->asked.isEmpty());
    QVERIFY(dialog.BtnCheck()->isEnabled() && dialog.BtnLoad()->isEnabled());
    QVERIFY(!dialog.BtnCancel()->isVisible());
}

// The wider base takes in both kinds of entries. Of the 10 AD users the enabled ones join the 240
// people, and the rest appear only in the report's Disabled count.
void TestLdapDialog::loadFillsTheBuffer()
{
    TLdapDialog dialog(*m_panel, *m_app);
    Fill(dialog, m_ldap.Url("dc=example,dc=org"), m_ldap.CaFile());
    dialog.show();
    dialog.Load();
    QVERIFY(dialog.Loaded());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    // The people and the enabled AD users; the disabled ones are said in the summary.
    QCOMPARE(m_memTel.StorageCount(), kPeople + EnabledAdUsers(10));
    QCOMPARE(m_panel->Report().People, kPeople + EnabledAdUsers(10));
    QCOMPARE(m_panel->Report().Disabled, 10 - EnabledAdUsers(10));
    QVERIFY(m_panel->Report().Text().contains("Каталог LDAP: " + m_ldap.Url("dc=example,dc=org")));
    // What worked is proposed at the next opening.
    QCOMPARE(m_app->LdapUrl, m_ldap.Url("dc=example,dc=org"));
    QCOMPARE(m_app->LdapCaFile, m_ldap.CaFile());
}

void TestLdapDialog::failureIsSaidAndLoadsNothing_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("ca");
    QTest::addColumn<QString>("said");
    QTest::addRow("certificate that does not verify") << "ldap://HOST/" + kPeopleBase << "OTHER"
                                                      << "не прошел проверку";
    QTest::addRow("no such base") << "ldap://HOST/ou=nowhere,dc=example,dc=org" << "CA" << "нет базы поиска";
    // A search that finds nobody counts as a failure too, with a message different from that of a
    // missing base.
    QTest::addRow("nobody in it") << "ldap://HOST/ou=nobody,dc=example,dc=org" << "CA"
                                  << "нет ни одного сотрудника";
}

void TestLdapDialog::failureIsSaidAndLoadsNothing()
{
    QFETCH(QString, url);
    QFETCH(QString, ca);
    QFETCH(QString, said);
    TLdapDialog dialog(*m_panel, *m_app);
    Fill(dialog, QString(url).replace("HOST", QStringLiteral("127.0.0.1:%1").arg(m_ldap.Port())),
         ca == "CA" ? m_ldap.CaFile() : m_ldap.OtherCaFile());
    dialog.show();
    dialog.Load();
    QVERIFY(!dialog.Loaded());
    // The dialog stays open with its load button enabled, so the input can be corrected and tried
    // again.
    QVERIFY(dialog.isVisible());
    QVERIFY(m_memTel.IsEmpty());
    QCOMPARE(m_prompts->asked.size(), 1);
    QVERIFY2(m_prompts->asked[0].text.contains(said), qPrintable(m_prompts->asked[0].text));
    QVERIFY(dialog.BtnLoad()->isEnabled());
}

// "Отмена" while the server is waited for (it does not answer): the read ends at once,
// nothing is loaded and nothing is said but in the dialog.
void TestLdapDialog::cancelLoadsNothing()
{
    TLdapDialog dialog(*m_panel, *m_app);
    Fill(dialog, m_ldap.Url(kPeopleBase), m_ldap.CaFile());
    dialog.show();
    // Holds the server silent until it is reset, so the read is certain to be still waiting when
    // the timer below fires.
    auto paused = m_ldap.Pause();
    bool cancelShown = false;
    // Fires while Load() is still running, which works only because Load() keeps handling events.
    // The state is stored and verified afterwards, since a QVERIFY here would leave just the
    // lambda.
    QTimer::singleShot(300, &dialog, [&] {
        cancelShown = dialog.Reading() && dialog.BtnCancel()->isVisible() && !dialog.BtnLoad()->isEnabled();
        QTest::mouseClick(dialog.BtnCancel(), Qt::LeftButton);
    });
    QElapsedTimer t;
    t.start();
    dialog.Load();
    QVERIFY2(t.elapsed() < 3000, qPrintable(QString::number(t.elapsed()))); // not the 30 s timeout
    paused.reset();
    QVERIFY(cancelShown);
    QVERIFY(!dialog.Loaded());
    QVERIFY(dialog.isVisible());
    QVERIFY(m_memTel.IsEmpty());
    QVERIFY(m_prompts->asked.isEmpty());
    QVERIFY2(dialog.Summary()->text().contains("отменено"), qPrintable(dialog.Summary()->text()));
    QVERIFY(dialog.BtnLoad()->isEnabled() && !dialog.BtnCancel()->isVisible());
}

void TestLdapDialog::velmadmMenuOpensIt()
{
    TAppData app(TAppData::Variant::Admin);
    app.LdapUrl = m_ldap.LdapsUrl(kPeopleBase);
    app.LdapCaFile = m_ldap.CaFile();
    VelmAdm::TFormMain window(app);
    window.show();
    QAction* item = Action(window.PopupLoadXLS(), "Загрузить из LDAP…");
    QVERIFY(item);
    // The menu keeps its workbook items first.
    QCOMPARE(window.PopupLoadXLS()->actions().first()->text(), "загрузить справочник ВЕЛМ в буфер памяти");
    OnDialog([](TLdapDialog& dialog) { dialog.Load(); });
    // Returns once the dialog has closed, so the counts can be checked straight away.
    item->trigger();
    QCOMPARE(window.MemTel().StorageCount(), kPeople);
    QCOMPARE(window.View().LMemTelCnt()->text(), QString::number(kPeople));
    QVERIFY(window.View().BtnDel()->isEnabled());
}

// Here the load goes straight into the client's directory table. Check and Load both run in the
// first dialog, yet one DirectoryChanged is expected: only the load announces a change.
void TestLdapDialog::clientPageMenuOpensIt()
{
    TAppData app(TAppData::Variant::Client);
    app.LdapUrl = m_ldap.Url(kPeopleBase);
    app.LdapCaFile = m_ldap.CaFile();
    TMemData directory;
    directory.SetFields(Directory::Fields());
    TAdminPage page(app, directory);
    page.show();
    QCOMPARE(page.View().BtnImport()->contextMenuPolicy(), Qt::CustomContextMenu);
    QAction* item = Action(page.PopupImport(), "Загрузить из LDAP…");
    QVERIFY(item);
    QSignalSpy changed(&page, &TAdminPage::DirectoryChanged);
    OnDialog([](TLdapDialog& dialog) {
        dialog.Check();
        dialog.Load();
    });
    item->trigger();
    QCOMPARE(directory.StorageCount(), kPeople);
    QCOMPARE(changed.count(), 1);

    // Closed without loading: the directory stays, nobody is told it changed.
    OnDialog([](TLdapDialog& dialog) { dialog.Check(); });
    // The signal count is cumulative, so it must still be 1 after this second opening, which
    // OnDialog() ends by rejecting the dialog.
    item->trigger();
    QCOMPARE(directory.StorageCount(), kPeople);
    QCOMPARE(changed.count(), 1);
}

QTEST_MAIN(TestLdapDialog)
#include "TestLdapDialog.moc"
