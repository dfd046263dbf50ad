#include "FormOption.h"

#include "FileError.h"
#include "Platform.h"
#include "Prompts.h"
#include "TAppData.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QToolButton>

#include <algorithm>

namespace {
const QString kToolName = QStringLiteral("VELMOPTION.EXE");
const QString kFileNames[] = {QStringLiteral("Velm.config"), QStringLiteral("VelmAdm.config")};
} // namespace

TForm1::TForm1(const QString& exePath, QWidget* parent) : QWidget(parent), m_exePath(exePath)
{
    CreateControls();
}

void TForm1::CreateControls()
{
    setObjectName(QStringLiteral("TForm1"));
    setWindowTitle(kCaption);
    // A fixed dialog frame: a caption and a close box, no resizing.
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                   Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    Label1 = new QLabel(QStringLiteral("Модуль"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    ComboModule = new QComboBox(this);
    ComboModule->setObjectName(QStringLiteral("ComboModule"));
    ComboModule->addItems({QStringLiteral("Velm"), QStringLiteral("VelmAdm")});
    ComboModule->setCurrentIndex(0);
    Label1->setBuddy(ComboModule);

    auto labeledEdit = [this](const char* name, const QString& caption, const QString& text) {
        auto* edit = new QLineEdit(text, this);
        edit->setObjectName(QString::fromLatin1(name));
        auto* label = new QLabel(caption, this);
        label->setBuddy(edit);
        return std::pair{label, edit};
    };
    const auto [labelServer, editServer] =
        labeledEdit("EditServer", QStringLiteral("Адрес сервера MySQL"), QStringLiteral("server"));
    const auto [labelUser, editUser] =
        labeledEdit("EditUserName", QStringLiteral("Имя пользователя"), QStringLiteral("user"));
    const auto [labelPSW, editPSW] = labeledEdit("EditPSW", QStringLiteral("Пароль"), QString());
    EditServer = editServer;
    EditUserName = editUser;
    EditPSW = editPSW;
    EditPSW->setEchoMode(QLineEdit::Password);
    EditPSW->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));

    BtnOK = new QPushButton(QStringLiteral("Сохранить"), this);
    BtnOK->setObjectName(QStringLiteral("BtnOK"));
    BtnEsc = new QPushButton(QStringLiteral("Отмена"), this);
    BtnEsc->setObjectName(QStringLiteral("BtnEsc"));
    // Enter presses the focused button, as on the platform the tool was made for.
    BtnOK->setAutoDefault(true);
    BtnEsc->setAutoDefault(true);

    // Captions above their fields; the buttons side by side under them.
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(12, 10, 12, 12);
    grid->setVerticalSpacing(2);
    int row = 0;
    for (const auto& [label, field] : {std::pair<QLabel*, QWidget*>{Label1, ComboModule},
                                       {labelServer, EditServer},
                                       {labelUser, EditUserName},
                                       {labelPSW, EditPSW}}) {
        if (row > 0)
            grid->setRowMinimumHeight(row++, 6);
        grid->addWidget(label, row++, 0, 1, 2);
        grid->addWidget(field, row++, 0, 1, 2);
    }
    grid->setRowMinimumHeight(row++, 12);
    grid->addWidget(BtnOK, row, 0);
    grid->addWidget(BtnEsc, row++, 1);
    EditServer->setMinimumWidth(260);

    // Under the buttons, hidden for Velm: the window keeps its look and its Tab order, and
    // the directory server's settings come after them.
    CreateLdapControls();
    grid->addWidget(BtnLdap, row++, 0, 1, 2);
    grid->addWidget(GroupLdap, row++, 0, 1, 2);

    setTabOrder(ComboModule, EditServer);
    setTabOrder(EditServer, EditUserName);
    setTabOrder(EditUserName, EditPSW);
    setTabOrder(EditPSW, BtnOK);
    setTabOrder(BtnOK, BtnEsc);
    setTabOrder(BtnEsc, BtnLdap);
    setTabOrder(BtnLdap, EditLdapUrl);
    setTabOrder(EditLdapUrl, EditLdapUser);
    setTabOrder(EditLdapUser, EditLdapPSW);
    setTabOrder(EditLdapPSW, ComboLdapMap);
    setTabOrder(ComboLdapMap, EditLdapCa);
    ComboModule->setFocus();

    ShowLdap();
    connect(ComboModule, &QComboBox::currentIndexChanged, this, [this] { ShowLdap(); });
    connect(BtnLdap, &QToolButton::toggled, this, [this] { ShowLdap(); });

    connect(BtnOK, &QPushButton::clicked, this, [this] { ShowErrors([this] { BtnOKClick(); }); });
    connect(BtnEsc, &QPushButton::clicked, this, &TForm1::BtnEscClick);
}

void TForm1::CreateLdapControls()
{
    BtnLdap = new QToolButton(this);
    BtnLdap->setObjectName(QStringLiteral("BtnLdap"));
    BtnLdap->setText(QStringLiteral("Каталог LDAP"));
    BtnLdap->setToolTip(QStringLiteral("Загрузка справочника из LDAP или Active Directory"));
    BtnLdap->setCheckable(true);
    BtnLdap->setAutoRaise(true);
    BtnLdap->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    BtnLdap->setArrowType(Qt::RightArrow);

    GroupLdap = new QGroupBox(this);
    GroupLdap->setObjectName(QStringLiteral("GroupLdap"));
    auto edit = [this](const char* name) {
        auto* e = new QLineEdit(GroupLdap);
        e->setObjectName(QString::fromLatin1(name));
        return e;
    };
    EditLdapUrl = edit("EditLdapUrl");
    EditLdapUrl->setPlaceholderText(QStringLiteral("ldaps://сервер/ou=Staff,dc=example,dc=org"));
    EditLdapUser = edit("EditLdapUser");
    EditLdapUser->setPlaceholderText(QStringLiteral("пусто: анонимно"));
    EditLdapPSW = edit("EditLdapPSW");
    EditLdapPSW->setEchoMode(QLineEdit::Password);
    EditLdapPSW->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
    ComboLdapMap = new QComboBox(GroupLdap);
    ComboLdapMap->setObjectName(QStringLiteral("ComboLdapMap"));
    ComboLdapMap->setEditable(true);
    ComboLdapMap->addItems({QString(), QStringLiteral("auto"), QStringLiteral("AD"),
                            QStringLiteral("inetOrgPerson")});
    ComboLdapMap->setToolTip(QStringLiteral("auto (пусто), AD или inetOrgPerson, затем поля: "
                                            "AD,tel_in=ipPhone,dept3="));
    EditLdapCa = edit("EditLdapCa");
    EditLdapCa->setPlaceholderText(QStringLiteral("пусто: системные"));

    auto* form = new QFormLayout(GroupLdap);
    form->setContentsMargins(6, 6, 6, 6);
    form->addRow(QStringLiteral("Адрес (LDAP=)"), EditLdapUrl);
    form->addRow(QStringLiteral("Учетная запись"), EditLdapUser);
    form->addRow(QStringLiteral("Пароль"), EditLdapPSW);
    form->addRow(QStringLiteral("Сопоставление"), ComboLdapMap);
    form->addRow(QStringLiteral("Сертификат УЦ"), EditLdapCa);
}

void TForm1::ShowLdap()
{
    const bool admin = ComboModule->currentIndex() == 1;
    const bool open = admin && BtnLdap->isChecked();
    BtnLdap->setVisible(admin);
    BtnLdap->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
    GroupLdap->setVisible(open);
    // The frame stays fixed, at the size of what shows.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    layout()->activate();
    setFixedSize(sizeHint());
}

QString TForm1::ProposedPath() const
{
    const QString fileName = kFileNames[ComboModule->currentIndex() == 1 ? 1 : 0];
    // The name as the other programs take theirs, so a renamed pair (xvelm, xvelmoption)
    // still meets at one file. A name without the tool's own in it would leave the tool's
    // path as the proposal, and a confirmed dialog would overwrite the program: such a name
    // gets the plain file name instead.
    QString name = TAppData::ExeNameAsExe(m_exePath);
    if (name.contains(kToolName))
        name.replace(kToolName, fileName);
    else
        name = fileName;
    // In the tool's own folder, where the programs lie, also when it was started through a
    // link on PATH.
    return QDir(Platform::ProgramFolder(m_exePath)).filePath(name);
}

QByteArray TForm1::KeptLines(const QByteArray& existing) const
{
    // A line goes only where the programs would read it as one of the keys written now, by
    // their rules: not a comment, and the key at the start of the trimmed line in any case.
    QList<QByteArrayView> written = {"SERVER=", "USER=", "PASSWORD="};
    if (ComboModule->currentIndex() == 1 && !EditLdapUrl->text().trimmed().isEmpty())
        written << "LDAP=" << "LDAPUSER=" << "LDAPPASSWORD=" << "LDAPMAP=" << "LDAPCA=";
    auto trimmed = [](QByteArrayView line) {
        while (!line.isEmpty() && static_cast<unsigned char>(line.front()) <= ' ')
            line = line.sliced(1);
        while (!line.isEmpty() && static_cast<unsigned char>(line.back()) <= ' ')
            line.chop(1);
        return line;
    };
    QByteArray kept;
    QList<QByteArray> lines = existing.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast(); // after the last line's end
    for (QByteArray& line : lines) {
        while (line.endsWith('\r'))
            line.chop(1);
        const bool comment = !line.isEmpty() && QByteArrayView("-;\\/").contains(line.front());
        const QByteArray upper = trimmed(line).toByteArray().toUpper();
        const bool replaced =
            !comment && std::any_of(written.cbegin(), written.cend(),
                                    [&upper](QByteArrayView key) { return upper.startsWith(key); });
        if (!replaced)
            kept += line + "\r\n";
    }
    return kept;
}

QByteArray TForm1::ConfigText() const
{
    QByteArray text = "server=" + EditServer->text().toUtf8() + "\r\n" + //
                      "user=" + EditUserName->text().toUtf8() + "\r\n";
    // A "password=" line with nothing after it would mean an empty password, which the
    // directory account never has: without the line the installation's DefaultDbPassword
    // applies, which is what an empty field asks for.
    if (!EditPSW->text().isEmpty())
        text += "password=" + TAppData::EnDeCrypt(EditPSW->text().toUtf8()) + "\r\n";
    // The directory server's lines belong to VelmAdm's unattended load only.
    if (ComboModule->currentIndex() == 1 && !EditLdapUrl->text().trimmed().isEmpty()) {
        auto line = [&text](const char* key, const QByteArray& value) {
            if (!value.isEmpty())
                text += key + value + "\r\n";
        };
        line("LDAP=", EditLdapUrl->text().trimmed().toUtf8());
        line("LDAPUSER=", EditLdapUser->text().trimmed().toUtf8());
        line("LDAPPASSWORD=", TAppData::EnDeCrypt(EditLdapPSW->text().toUtf8()));
        line("LDAPMAP=", ComboLdapMap->currentText().trimmed().toUtf8());
        line("LDAPCA=", EditLdapCa->text().trimmed().toUtf8());
    }
    return text;
}

void TForm1::BtnOKClick()
{
    SaveDialogClose(prompts().SaveFileName(kSaveDialogTitle, ProposedPath(), QString()));
}

void TForm1::SaveDialogClose(const QString& fileName)
{
    if (fileName.isEmpty())
        return;
    // The lines the fields do not write (the encrypted connection's files, periods, marks,
    // comments) stay: before the ones written now, so that what the window sets is in force
    // also where the last of two lines decides (XLS= and LDAP=).
    QByteArray kept;
    if (QFileInfo(fileName).isFile()) {
        QFile old(fileName);
        if (!old.open(QIODevice::ReadOnly))
            throw FileError(old.errorString() + QStringLiteral(": ") +
                            QDir::toNativeSeparators(fileName));
        kept = KeptLines(old.readAll());
    }
    // Written beside the file and then put in its place, so a failure half-way leaves the
    // old file whole. A folder that takes no new files but holds a writable file is written
    // in place.
    // The file holds a password: it gets its rights before the first byte is written.
    QSaveFile file(fileName);
    file.setDirectWriteFallback(true);
    const bool opened = file.open(QIODevice::WriteOnly);
    if (opened)
        Platform::ProtectWrittenFile(file, fileName);
    if (!opened || file.write(kept + ConfigText()) < 0 || !file.commit())
        throw FileError(file.errorString() + QStringLiteral(": ") +
                        QDir::toNativeSeparators(fileName));
    close();
}

void TForm1::BtnEscClick()
{
    close();
}
