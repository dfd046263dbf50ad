// VelmOption's window: the proposed file, the lines it writes and their reading by the data
// module, cancel, overwrite (keeping the lines it does not write), the written file's rights
// and a file that cannot be written.

#include "FormOption.h"
#include "ScriptedPrompts.h"
#include "TAppData.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QTemporaryDir>
#include <QtTest>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

using Variant = TAppData::Variant;
Q_DECLARE_METATYPE(TAppData::Variant)

namespace {
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Types text into an edit as a user would: focus, select all, keys.
void Type(QLineEdit* edit, const QString& text)
{
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    // Key by key with the character as the key's text, so Cyrillic types as well as Latin.
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// Picks the module with the keyboard: Down moves a closed combo box to the next item.
void ChooseModule(TForm1& form, int index)
{
    form.ComboModule->setFocus();
    QTest::keyClick(form.ComboModule, Qt::Key_Home);
    for (int i = 0; i < index; ++i)
        QTest::keyClick(form.ComboModule, Qt::Key_Down);
}

void PressSave(TForm1& form)
{
    form.BtnOK->setFocus();
    QTest::keyClick(form.BtnOK, Qt::Key_Return);
}
} // namespace

class TestFormOption : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void windowAsOpened();
    void tabOrder();
    void proposedFile_data();
    void proposedFile();
    void writesThreeLinesReadBackByTheDataModule_data();
    void writesThreeLinesReadBackByTheDataModule();
    void cancelWritesNothing();
    void overwriteKeepsTheLinesItDoesNotWrite_data();
    void overwriteKeepsTheLinesItDoesNotWrite();
    void emptyPasswordLeavesTheInstallationDefault_data();
    void emptyPasswordLeavesTheInstallationDefault();
    void writtenFileRights_data();
    void writtenFileRights();
    void unwritableFileIsShownAndWindowStays_data();
    void unwritableFileIsShownAndWindowStays();
    void btnEscClosesWithoutWriting();
    void ldapSettingsOpenForVelmAdmOnly();
    void writesLdapLinesReadBackByVelmAdm_data();
    void writesLdapLinesReadBackByVelmAdm();
    void installedLayoutWritesThroughTheLinks();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ScriptedPrompts> m_prompts;
    std::unique_ptr<TForm1> m_form;
    QString Path(const QString& name) const { return m_dir->filePath(name); }
};

void TestFormOption::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_prompts = std::make_unique<ScriptedPrompts>();
    m_form = std::make_unique<TForm1>(Path(QStringLiteral("velmoption")));
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
}

void TestFormOption::cleanup()
{
    m_form.reset();
    m_prompts.reset();
    m_dir.reset();
}

void TestFormOption::windowAsOpened()
{
    TForm1& f = *m_form;
    QCOMPARE(f.windowTitle(), QStringLiteral("ВЕЛМ. Формирование config - файла"));
    QCOMPARE(f.Label1->text(), QStringLiteral("Модуль"));
    QCOMPARE(f.ComboModule->count(), 2);
    QCOMPARE(f.ComboModule->itemText(0), QStringLiteral("Velm"));
    QCOMPARE(f.ComboModule->itemText(1), QStringLiteral("VelmAdm"));
    QCOMPARE(f.ComboModule->currentIndex(), 0);
    QVERIFY(!f.ComboModule->isEditable());
    QCOMPARE(f.EditServer->text(), QStringLiteral("server"));
    QCOMPARE(f.EditUserName->text(), QStringLiteral("user"));
    QCOMPARE(f.EditPSW->text(), QString());
    QCOMPARE(f.EditPSW->echoMode(), QLineEdit::Password);
    QCOMPARE(f.BtnOK->text(), QStringLiteral("Сохранить"));
    QCOMPARE(f.BtnEsc->text(), QStringLiteral("Отмена"));
    // Each edit's caption names it (the label's buddy).
    const QMap<QString, QLineEdit*> captions = {{"Адрес сервера MySQL", f.EditServer},
                                                {"Имя пользователя", f.EditUserName},
                                                {"Пароль", f.EditPSW}};
    for (auto it = captions.cbegin(); it != captions.cend(); ++it) {
        bool found = false;
        for (QLabel* label : f.findChildren<QLabel*>())
            found = found || (label->text() == it.key() && label->buddy() == it.value());
        QVERIFY2(found, qPrintable(it.key()));
    }
    // A fixed frame.
    QCOMPARE(f.minimumSize(), f.maximumSize());
    // The directory server's settings are VelmAdm's, behind a button: not for Velm.
    QVERIFY(!f.BtnLdap->isVisible() && !f.GroupLdap->isVisible());
}

void TestFormOption::tabOrder()
{
    TForm1& f = *m_form;
    const QList<QWidget*> order = {f.ComboModule, f.EditServer, f.EditUserName,
                                   f.EditPSW,     f.BtnOK,      f.BtnEsc};
    order.first()->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), order.first());
    for (qsizetype i = 1; i <= order.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), order[i % order.size()]);
    }
}

void TestFormOption::proposedFile_data()
{
    QTest::addColumn<QString>("exe");
    QTest::addColumn<int>("module");
    QTest::addColumn<QString>("expected");

    QTest::addRow("velmoption, Velm") << "velmoption" << 0 << "Velm.config";
    QTest::addRow("velmoption, VelmAdm") << "velmoption" << 1 << "VelmAdm.config";
    QTest::addRow("VelmOption.exe, VelmAdm") << "VelmOption.exe" << 1 << "VelmAdm.config";
    // A renamed tool proposes the file its renamed program would read.
    QTest::addRow("xvelmoption, Velm") << "xvelmoption" << 0 << "XVelm.config";
    // Another name: never the tool's own path.
    QTest::addRow("other name, Velm") << "option-tool" << 0 << "Velm.config";
    QTest::addRow("other name, VelmAdm") << "velmoption.bin" << 1 << "VelmAdm.config";
}

void TestFormOption::proposedFile()
{
    QFETCH(QString, exe);
    QFETCH(int, module);
    QFETCH(QString, expected);

    TForm1 form(Path(exe));
    form.show();
    ChooseModule(form, module);
    QCOMPARE(form.ComboModule->currentIndex(), module);
    PressSave(form); // cancelled: the script has no file name
    QCOMPARE(m_prompts->asked.size(), 1);
    QCOMPARE(m_prompts->asked[0].caption, QStringLiteral("Сохранить файл конфигурации"));
    QCOMPARE(m_prompts->fileDialogDirs, QStringList{Path(expected)});

    // Velm, and VelmAdm as the other program, find the proposed file by their own rules.
    if (exe == QStringLiteral("velmoption")) {
        QFile(Path(expected)).open(QIODevice::WriteOnly);
        TAppData reader(module == 0 ? Variant::Client : Variant::Admin);
        reader.ExePath = Path(module == 0 ? QStringLiteral("velm") : QStringLiteral("velmadm"));
        QCOMPARE(reader.ConfigFilePath(), Path(expected));
    }
}

void TestFormOption::writesThreeLinesReadBackByTheDataModule_data()
{
    QTest::addColumn<int>("module");
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QByteArray>("passwordBytes"); // as written after "password="

    QTest::addRow("Velm") << 0 << "db.example.org" << "VELM_V2" << "abc" << QByteArray("\x9E\x9D\x9C");
    QTest::addRow("VelmAdm") << 1 << "10.0.0.5" << "velm" << "s3cret pw" << TAppData::EnDeCrypt("s3cret pw");
    QTest::addRow("blanks inside and around the password")
        << 0 << "db" << "velm" << " a b " << TAppData::EnDeCrypt(" a b ");
    QTest::addRow("Cyrillic password") << 1 << "db" << "velm" << "пароль" << TAppData::EnDeCrypt(QString("пароль").toUtf8());
    QTest::addRow("empty server") << 0 << "" << "velm" << "x" << TAppData::EnDeCrypt("x");
}

void TestFormOption::writesThreeLinesReadBackByTheDataModule()
{
    QFETCH(int, module);
    QFETCH(QString, server);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QByteArray, passwordBytes);

    TForm1& f = *m_form;
    ChooseModule(f, module);
    Type(f.EditServer, server);
    Type(f.EditUserName, user);
    Type(f.EditPSW, password);
    const QString file = Path(module == 0 ? "Velm.config" : "VelmAdm.config");
    m_prompts->fileNames.enqueue(file);
    PressSave(f);

    QCOMPARE(m_prompts->Texts(), QStringList{QString()}); // the dialog, and no message
    QCOMPARE(ReadAll(file), "server=" + server.toUtf8() + "\r\nuser=" + user.toUtf8() +
                                "\r\npassword=" + passwordBytes + "\r\n");
    QVERIFY(!f.isVisible()); // written: the window closes, which ends the program

    // The program the file is for reads it by its own location rules.
    TAppData reader(module == 0 ? Variant::Client : Variant::Admin);
    const QString exe = Path(module == 0 ? "velm" : "velmadm");
    if (module == 0) {
        reader.ExePath = exe;
        reader.GetFromConfigFile();
    } else {
        reader.DataModuleCreate(exe);
    }
    QCOMPARE(reader.ServerAddress, server);
    QCOMPARE(reader.DbUserName, user);
    QCOMPARE(reader.DbPassword, password);
}

void TestFormOption::cancelWritesNothing()
{
    TForm1& f = *m_form;
    Type(f.EditPSW, "pw");
    PressSave(f); // the script's dialog is cancelled
    QCOMPARE(m_prompts->asked.size(), 1);
    QVERIFY(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    QVERIFY(f.isVisible());

    // The window goes on: the next try writes.
    m_prompts->fileNames.enqueue(Path("Velm.config"));
    PressSave(f);
    QVERIFY(ReadAll(Path("Velm.config")).endsWith(QByteArray("password=" + TAppData::EnDeCrypt("pw") + "\r\n")));
}

void TestFormOption::overwriteKeepsTheLinesItDoesNotWrite_data()
{
    QTest::addColumn<int>("module");
    QTest::addColumn<QString>("url"); // the directory server's address typed
    QTest::addColumn<QByteArray>("old");
    QTest::addColumn<QByteArray>("written");

    QTest::addRow("TLS lines, periods, marks and comments stay, before the lines written")
        << 0 << ""
        << QByteArray(";comment\r\nserver=old-host\r\nuser=old\r\npassword=\x90\r\nSSLCA=/etc/velm/ca.pem\r\n"
                      "  sslcert=/etc/velm/desk.pem\r\nSSLKEY=/etc/velm/desk.key\r\nTIMEOUT1=120\r\n"
                      "XLS=c:\\book.xls\r\nADMIN\r\n\r\n")
        << QByteArray(";comment\r\nSSLCA=/etc/velm/ca.pem\r\n  sslcert=/etc/velm/desk.pem\r\n"
                      "SSLKEY=/etc/velm/desk.key\r\nTIMEOUT1=120\r\nXLS=c:\\book.xls\r\nADMIN\r\n\r\n"
                      "server=server\r\nuser=user\r\n");
    // The empty password field writes no password line: the old one goes all the same.
    QTest::addRow("its keys in any case, after blanks, go; a commented one stays")
        << 0 << "" << QByteArray("SERVER=a\r\n  User=b\r\n;password=\x90\r\nPassword=\x91")
        << QByteArray(";password=\x90\r\nserver=server\r\nuser=user\r\n");
    QTest::addRow("a line ended by LF alone, its cp1251 bytes as they were")
        << 0 << "" << QByteArray("server=a\nXLS=\xc4\xe8\xf0.xls\n")
        << QByteArray("XLS=\xc4\xe8\xf0.xls\r\nserver=server\r\nuser=user\r\n");
    QTest::addRow("VelmAdm without a directory server's address keeps its lines")
        << 1 << "" << QByteArray("server=a\r\nLDAP=ldaps://old/\r\nLDAPCA=/old.pem\r\nLDAPTIMEOUT=5\r\n")
        << QByteArray("LDAP=ldaps://old/\r\nLDAPCA=/old.pem\r\nLDAPTIMEOUT=5\r\nserver=server\r\nuser=user\r\n");
    // Written last, the new address is the source read, not the workbook kept before it.
    QTest::addRow("VelmAdm with an address replaces them all")
        << 1 << "ldaps://new/"
        << QByteArray("server=a\r\nXLS=book.xls\r\nLDAP=ldaps://old/\r\nLDAPUSER=old\r\nLDAPCA=/old.pem\r\n"
                      "LDAPTIMEOUT=5\r\n")
        << QByteArray("XLS=book.xls\r\nLDAPTIMEOUT=5\r\nserver=server\r\nuser=user\r\nLDAP=ldaps://new/\r\n");
}

// A file rewritten keeps what the window does not write (the encrypted connection's files,
// periods, marks, comments), in its order and bytes, and what the window writes is in force.
void TestFormOption::overwriteKeepsTheLinesItDoesNotWrite()
{
    QFETCH(int, module);
    QFETCH(QString, url);
    QFETCH(QByteArray, old);
    QFETCH(QByteArray, written);
    TForm1& f = *m_form;
    ChooseModule(f, module);
    if (!url.isEmpty()) {
        QTest::mouseClick(f.BtnLdap, Qt::LeftButton);
        Type(f.EditLdapUrl, url);
    }
    const QString file = Path(module == 0 ? "Velm.config" : "VelmAdm.config");
    {
        QFile existing(file);
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.write(old);
    }
    m_prompts->fileNames.enqueue(file);
    PressSave(f);
    QCOMPARE(ReadAll(file), written);
    QVERIFY(m_prompts->Texts() == QStringList{QString()});

    TAppData reader(module == 0 ? Variant::Client : Variant::Admin);
    for (const QByteArray& line : written.split('\n'))
        reader.GetParamConfig(line.trimmed());
    QCOMPARE(reader.ServerAddress, QStringLiteral("server"));
    if (old.contains("SSLCA="))
        QCOMPARE(reader.SslCaFile, QStringLiteral("/etc/velm/ca.pem"));
    if (!url.isEmpty()) {
        QCOMPARE(reader.LoadSource, TAppData::DirectorySource::Ldap);
        QCOMPARE(reader.LdapUser, QString());
    }
}

void TestFormOption::emptyPasswordLeavesTheInstallationDefault_data()
{
    QTest::addColumn<int>("module");
    QTest::addRow("Velm") << 0;
    QTest::addRow("VelmAdm") << 1;
}

void TestFormOption::emptyPasswordLeavesTheInstallationDefault()
{
    // The workstation's setup as the guide gives it: DefaultDbPassword in velm-install.conf,
    // then the tool with the server and the account, the password left empty. The program
    // then connects with the installation's password, not with an empty one.
    QFETCH(int, module);
    {
        QFile install(Path("velm-install.conf"));
        QVERIFY(install.open(QIODevice::WriteOnly));
        install.write("DefaultDbPassword=installed\n");
    }
    TForm1& f = *m_form;
    ChooseModule(f, module);
    Type(f.EditServer, "127.0.0.1:1");
    Type(f.EditUserName, "VELM_V2");
    const QString file = Path(module == 0 ? "Velm.config" : "VelmAdm.config");
    m_prompts->fileNames.enqueue(file);
    PressSave(f);
    QCOMPARE(ReadAll(file), QByteArray("server=127.0.0.1:1\r\nuser=VELM_V2\r\n"));

    TAppData reader(module == 0 ? Variant::Client : Variant::Admin);
    if (module == 0)
        reader.AppDataCreate(Path("velm"), {}); // nothing listens on port 1: one error box
    else
        reader.DataModuleCreate(Path("velmadm"));
    QCOMPARE(reader.ServerAddress, QStringLiteral("127.0.0.1:1"));
    QCOMPARE(reader.DbPassword, QStringLiteral("installed"));
}

void TestFormOption::writtenFileRights_data()
{
    QTest::addColumn<int>("oldMode"); // of the file replaced; -1: there is none
    QTest::addColumn<bool>("otherGroup"); // the file replaced belongs to another group
    QTest::addColumn<bool>("throughLink"); // written through a link to it, as installed
    QTest::addColumn<int>("mode");
    QTest::addRow("new file") << -1 << false << false << 0600;
    QTest::addRow("replaced 0644") << 0644 << false << false << 0644;
    QTest::addRow("replaced 0640 of the administrators' group") << 0640 << true << false << 0640;
    QTest::addRow("conffile 0640 of the administrators' group through its link")
        << 0640 << true << true << 0640;
}

void TestFormOption::writtenFileRights()
{
    // The file holds a password: a new one is the writer's alone, and one that exists keeps
    // the rights the installation gave it (VelmAdm.config readable by the group velmadm).
#ifndef Q_OS_UNIX
    QSKIP("files carry no owner's group here");
#else
    QFETCH(int, oldMode);
    QFETCH(bool, otherGroup);
    QFETCH(bool, throughLink);
    QFETCH(int, mode);
    // A group this account may give its files: any for root, else one it belongs to.
    gid_t group = ::getegid();
    if (otherGroup) {
        if (::geteuid() == 0) {
            group = 4242;
        } else {
            gid_t groups[64];
            const int n = ::getgroups(64, groups);
            for (int i = 0; i < n && group == ::getegid(); ++i)
                group = groups[i];
            if (group == ::getegid())
                QSKIP("this account belongs to no second group");
        }
    }
    const QString target = Path("VelmAdm.config");
    const QString written = throughLink ? Path("link-VelmAdm.config") : target;
    if (oldMode >= 0) {
        QFile old(target);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("password=\x90\r\n");
        old.close();
        const QByteArray bytes = QFile::encodeName(target);
        QCOMPARE(::chmod(bytes.constData(), mode_t(oldMode)), 0);
        QCOMPARE(::chown(bytes.constData(), uid_t(-1), group), 0);
    }
    if (throughLink)
        QVERIFY(QFile::link(target, written));

    Type(m_form->EditPSW, "secret");
    m_prompts->fileNames.enqueue(written);
    PressSave(*m_form);
    QVERIFY(ReadAll(target).startsWith("server=server\r\n"));
    if (throughLink)
        QVERIFY(QFileInfo(written).isSymLink());
    struct stat st = {};
    QCOMPARE(::stat(QFile::encodeName(target).constData(), &st), 0);
    QCOMPARE(int(st.st_mode & 0777), mode);
    QCOMPARE(st.st_gid, group);
    QCOMPARE(st.st_uid, ::geteuid());
#endif
}

void TestFormOption::unwritableFileIsShownAndWindowStays_data()
{
    QTest::addColumn<QString>("target"); // relative to the temporary folder
    // Under root no access right stops a write, so the faults are of the path itself.
    QTest::addRow("folder is a file") << "plain-file/Velm.config";
    QTest::addRow("folder missing") << "missing/Velm.config";
    QTest::addRow("name is a folder") << "a-folder";
}

void TestFormOption::unwritableFileIsShownAndWindowStays()
{
    QFETCH(QString, target);
    {
        QFile plain(Path("plain-file"));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        QVERIFY(QDir(m_dir->path()).mkdir("a-folder"));
    }
    const QStringList before = QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

    m_prompts->fileNames.enqueue(Path(target));
    PressSave(*m_form);
    QCOMPARE(m_prompts->asked.size(), 2);
    const ScriptedPrompts::Asked& error = m_prompts->asked[1];
    QCOMPARE(error.kind, Prompts::Kind::Error);
    QVERIFY2(error.text.contains(QDir::toNativeSeparators(Path(target))), qPrintable(error.text));
    QVERIFY2(error.text.size() > Path(target).size() + 2, qPrintable(error.text)); // the system's text too
    QVERIFY(m_form->isVisible());
    // Nothing left behind, and the folder "a-folder" is still a folder.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    QVERIFY(QFileInfo(Path("a-folder")).isDir());

    // The user can try again elsewhere.
    m_prompts->fileNames.enqueue(Path("Velm.config"));
    PressSave(*m_form);
    QVERIFY(QFileInfo::exists(Path("Velm.config")));
    QVERIFY(!m_form->isVisible());
}

void TestFormOption::btnEscClosesWithoutWriting()
{
    TForm1& f = *m_form;
    Type(f.EditServer, "db");
    f.BtnEsc->setFocus();
    QTest::keyClick(f.BtnEsc, Qt::Key_Return);
    QVERIFY(!f.isVisible());
    QVERIFY(m_prompts->asked.isEmpty());
    QVERIFY(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

// VelmAdm shows the "Каталог LDAP" button under the buttons; it opens the group, which Tab
// reaches after the window's own fields; Velm brings the window back as it was.
void TestFormOption::ldapSettingsOpenForVelmAdmOnly()
{
    TForm1& f = *m_form;
    const QSize plain = f.size();
    ChooseModule(f, 1);
    QVERIFY(f.BtnLdap->isVisible());
    QVERIFY(!f.GroupLdap->isVisible());
    const QSize withButton = f.size();
    QCOMPARE(withButton.width(), plain.width());
    QVERIFY(withButton.height() > plain.height());
    QTest::mouseClick(f.BtnLdap, Qt::LeftButton);
    QVERIFY(f.GroupLdap->isVisible());
    QVERIFY(f.height() > withButton.height());
    QCOMPARE(f.minimumSize(), f.maximumSize()); // still a fixed frame

    const QList<QWidget*> order = {f.ComboModule, f.EditServer,  f.EditUserName, f.EditPSW,
                                   f.BtnOK,       f.BtnEsc,      f.BtnLdap,      f.EditLdapUrl,
                                   f.EditLdapUser, f.EditLdapPSW, f.ComboLdapMap, f.EditLdapCa};
    order.first()->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), order.first());
    for (qsizetype i = 1; i <= order.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), order[i % order.size()]);
    }

    QTest::mouseClick(f.BtnLdap, Qt::LeftButton);
    QVERIFY(!f.GroupLdap->isVisible());
    QCOMPARE(f.size(), withButton);
    QTest::mouseClick(f.BtnLdap, Qt::LeftButton);
    ChooseModule(f, 0);
    QVERIFY(!f.BtnLdap->isVisible() && !f.GroupLdap->isVisible());
    QCOMPARE(f.size(), plain);
}

void TestFormOption::writesLdapLinesReadBackByVelmAdm_data()
{
    QTest::addColumn<int>("module");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("map");
    QTest::addColumn<QString>("ca");
    QTest::addColumn<QByteArray>("lines"); // after the three lines

    QTest::addRow("all of them")
        << 1 << "ldaps://dc1.corp.example/ou=Staff,dc=corp,dc=example" << "velm-reader@corp.example"
        << "Пароль, 1" << "AD,dept3=" << "/etc/velm/corp-ca.pem"
        << "LDAP=ldaps://dc1.corp.example/ou=Staff,dc=corp,dc=example\r\n"
           "LDAPUSER=velm-reader@corp.example\r\nLDAPPASSWORD=" +
               TAppData::EnDeCrypt(QString("Пароль, 1").toUtf8()) +
               "\r\nLDAPMAP=AD,dept3=\r\nLDAPCA=/etc/velm/corp-ca.pem\r\n";
    QTest::addRow("anonymous, the defaults")
        << 1 << "ldap://ldap.example.org/ou=people,dc=example,dc=org" << "" << "" << "" << ""
        << QByteArray("LDAP=ldap://ldap.example.org/ou=people,dc=example,dc=org\r\n");
    QTest::addRow("no address: no lines") << 1 << "" << "cn=reader" << "x" << "AD" << "" << QByteArray();
    QTest::addRow("Velm's file holds none")
        << 0 << "ldaps://dc1/ou=Staff" << "reader" << "x" << "AD" << "" << QByteArray();
}

void TestFormOption::writesLdapLinesReadBackByVelmAdm()
{
    QFETCH(int, module);
    QFETCH(QString, url);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, map);
    QFETCH(QString, ca);
    QFETCH(QByteArray, lines);

    TForm1& f = *m_form;
    ChooseModule(f, 1);
    QTest::mouseClick(f.BtnLdap, Qt::LeftButton);
    Type(f.EditServer, "db");
    Type(f.EditUserName, "velmadmin");
    Type(f.EditPSW, "p");
    Type(f.EditLdapUrl, url);
    Type(f.EditLdapUser, user);
    Type(f.EditLdapPSW, password);
    f.ComboLdapMap->setEditText(map);
    Type(f.EditLdapCa, ca);
    ChooseModule(f, module);
    const QString file = Path(module == 0 ? "Velm.config" : "VelmAdm.config");
    m_prompts->fileNames.enqueue(file);
    PressSave(f);
    QCOMPARE(ReadAll(file), "server=db\r\nuser=velmadmin\r\npassword=" + TAppData::EnDeCrypt("p") +
                                "\r\n" + lines);
    if (module == 0 || url.isEmpty())
        return;
    TAppData reader(Variant::Admin);
    reader.DataModuleCreate(Path("velmadm"));
    QCOMPARE(reader.LdapUrl, url);
    QCOMPARE(reader.LdapUser, user);
    QCOMPARE(reader.LdapPassword, password);
    QCOMPARE(reader.LdapMap, map);
    QCOMPARE(reader.LdapCaFile, ca);
    QCOMPARE(reader.LoadSource, TAppData::DirectorySource::Ldap);
}

void TestFormOption::installedLayoutWritesThroughTheLinks()
{
#ifndef Q_OS_UNIX
    QSKIP("the Debian package's symbolic links; a Windows shortcut starts the program itself");
#endif
    // As the package installs it: usr/bin/velmoption leads to opt/velm/velmoption, and
    // opt/velm/Velm.config leads to the conffile etc/velm/Velm.config. The tool proposes the
    // file in the programs' folder, writes the conffile through the link and leaves the link,
    // and velm started through usr/bin/velm reads what was written.
    const QDir root(m_dir->path());
    for (const char* folder : {"usr/bin", "opt/velm", "etc/velm"})
        QVERIFY(root.mkpath(folder));
    for (const char* program : {"velmoption", "velm"}) {
        QFile binary(Path(QString("opt/velm/") + program));
        QVERIFY(binary.open(QIODevice::WriteOnly));
        QVERIFY(binary.link(Path(QString("usr/bin/") + program)));
    }
    {
        QFile conffile(Path("etc/velm/Velm.config"));
        QVERIFY(conffile.open(QIODevice::WriteOnly));
        conffile.write(";SERVER=dbhost\n");
    }
    QVERIFY(QFile::link(Path("etc/velm/Velm.config"), Path("opt/velm/Velm.config")));

    TForm1 form(Path("usr/bin/velmoption"));
    form.show();
    Type(form.EditServer, "127.0.0.1:1");
    Type(form.EditUserName, "installed");
    Type(form.EditPSW, "pw");
    m_prompts->fileNames.enqueue(Path("opt/velm/Velm.config"));
    PressSave(form);
    QCOMPARE(m_prompts->fileDialogDirs, QStringList{Path("opt/velm/Velm.config")});
    QVERIFY(QFileInfo(Path("opt/velm/Velm.config")).isSymLink());
    // The conffile's comment is a line the window does not write: it stays.
    QCOMPARE(ReadAll(Path("etc/velm/Velm.config")),
             QByteArray(";SERVER=dbhost\r\nserver=127.0.0.1:1\r\nuser=installed\r\npassword=" +
                        TAppData::EnDeCrypt("pw") + "\r\n"));

    TAppData reader(Variant::Client);
    reader.ExePath = Path("usr/bin/velm");
    reader.GetFromConfigFile();
    QCOMPARE(reader.ServerAddress, QStringLiteral("127.0.0.1:1"));
    QCOMPARE(reader.DbUserName, QStringLiteral("installed"));
    QCOMPARE(reader.DbPassword, QStringLiteral("pw"));
}

QTEST_MAIN(TestFormOption)
#include "TestFormOption.moc"
