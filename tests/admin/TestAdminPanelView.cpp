// The administration panel's controls in both of their hosts, velmadm's window and the
// client's "Администратор" page: the order in which the keyboard walks them, with each host's
// own controls in their places, and where the keyboard can go before anyone has connected.

#include "AdminPage.h"
#include "AdminPanelView.h"
#include "Directory.h"
#include "FormMainAdm.h"
#include "MemData.h"
#include "NvDBGrid.h"
#include "TAppData.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

namespace {
// A host of the panel, shown, with its controls known by their names (the controls carry no
// object names of their own: they are named as the windows' accessors name them).
struct Host
{
    std::unique_ptr<TAppData> app;
    TMemData memTel;
    std::unique_ptr<QWidget> window;
    QHash<const QWidget*, QString> names;

    explicit Host(const QString& which)
    {
        const TAdminPanelView* view = nullptr;
        if (which == "velmadm") {
            app = std::make_unique<TAppData>(TAppData::Variant::Admin);
            auto* w = new VelmAdm::TFormMain(*app);
            window.reset(w);
            view = &w->View();
            names.insert(w->BtnVelmGrid(), "BtnVelmGrid");
        } else {
            app = std::make_unique<TAppData>(TAppData::Variant::Client);
            memTel.SetFields(Directory::Fields());
            auto* page = new TAdminPage(*app, memTel);
            window.reset(page);
            view = &page->View();
            names.insert(page->FilenameEdit(), "FilenameEdit");
            names.insert(page->BtnBrowse(), "BtnBrowse");
        }
        const std::pair<const QWidget*, const char*> common[] = {
            {view->BtnImport(), "BtnImport"},         {view->BtnDel(), "BtnDel"},
            {view->GridXLS(), "GridXLS"},             {view->GridSQL(), "GridSQL"},
            {view->EditUserName(), "EditUserName"},   {view->EditPSW(), "EditPSW"},
            {view->BtnUserOk(), "BtnUserOk"},         {view->BtnUserDel(), "BtnUserDel"},
            {view->EditServerAdr(), "EditServerAdr"}, {view->EditUserRoot(), "EditUserRoot"},
            {view->EditUserPSW(), "EditUserPSW"},     {view->BtnConnect(), "BtnConnect"},
            {view->CBoxRing(), "CBoxRing"},           {view->BtnCreateVELM(), "BtnCreateVELM"},
            {view->BtnDelVELM(), "BtnDelVELM"},       {view->BtnSaveVELM(), "BtnSaveVELM"},
            {view->BtnTruncTableBook(), "BtnTruncTableBook"},
            {view->BtnTimeOption(), "BtnTimeOption"}};
        for (const auto& [widget, name] : common)
            names.insert(widget, QString::fromLatin1(name));
    }

    // The named control w belongs to; a control nobody named by its class, so that it shows.
    QString Name(const QWidget* w) const
    {
        for (const QWidget* at = w; at; at = at->parentWidget())
            if (names.contains(at))
                return names.value(at);
        return QStringLiteral("unnamed ") +
               QString::fromLatin1(w ? w->metaObject()->className() : "none");
    }
};
} // namespace

class TestAdminPanelView : public QObject
{
    Q_OBJECT
private slots:
    void tabOrder_data();
    void tabOrder();
};

void TestAdminPanelView::tabOrder_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QStringList>("order");          // every control Tab may stop at
    QTest::addColumn<QStringList>("reachedAtStart"); // enabled and shown before connecting

    const QStringList rest{"GridSQL",     "EditUserName",      "EditPSW",      "BtnUserOk",
                           "BtnUserDel",  "EditServerAdr",     "EditUserRoot", "EditUserPSW",
                           "BtnConnect",  "CBoxRing",          "BtnCreateVELM", "BtnDelVELM",
                           "BtnSaveVELM", "BtnTruncTableBook", "BtnTimeOption"};
    const QStringList fieldsAndConnect{"GridSQL",       "EditUserName", "EditPSW",
                                       "EditServerAdr", "EditUserRoot", "EditUserPSW",
                                       "BtnConnect"};
    // velmadm: the search-and-order button between the grids; its import waits for a connection.
    QTest::addRow("velmadm") << "velmadm"
                             << QStringList{"BtnImport", "BtnDel", "GridXLS", "BtnVelmGrid"} + rest
                             << QStringList{"GridXLS"} + fieldsAndConnect;
    // The client: the workbook's path and its "..." between the import and "X", always on.
    const QStringList importRow{"BtnImport", "FilenameEdit", "BtnBrowse", "BtnDel", "GridXLS"};
    QTest::addRow("client page") << "client" << importRow + rest << importRow + fieldsAndConnect;
}

void TestAdminPanelView::tabOrder()
{
    QFETCH(QString, host);
    QFETCH(QStringList, order);
    QFETCH(QStringList, reachedAtStart);
    Host h(host);
    QWidget* window = h.window.get();

    // The focus chain, whatever is enabled now.
    QStringList chain;
    for (QWidget* w = window->nextInFocusChain(); w != window; w = w->nextInFocusChain())
        if ((w->focusPolicy() & Qt::TabFocus) && !w->focusProxy())
            chain << h.Name(w);
    QCOMPARE(chain, order);

    // The keys themselves, from the control the window starts in, round to it again.
    window->show();
    QVERIFY(QTest::qWaitForWindowActive(window));
    QStringList reached{h.Name(QApplication::focusWidget())};
    for (qsizetype i = 0; i < reachedAtStart.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        reached << h.Name(QApplication::focusWidget());
    }
    QCOMPARE(reached, reachedAtStart + reachedAtStart.mid(0, 1));
}

QTEST_MAIN(TestAdminPanelView)
#include "TestAdminPanelView.moc"
