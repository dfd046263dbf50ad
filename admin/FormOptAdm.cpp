#include "FormOptAdm.h"

#include "DbError.h"
#include "LocalCopy.h"
#include "DialRulesDialog.h"
#include "Prompts.h"
#include "SharingDialog.h"
#include "TAppData.h"

#include <QAction>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace VelmAdm {

TFormOptVelm::TFormOptVelm(TAppData& appData, QWidget* parent) : QDialog(parent), m_appData(appData)
{
    setObjectName(QStringLiteral("TFormOptVelm"));
    setWindowTitle(QStringLiteral("Настройки"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    m_editTimeout1 = new QLineEdit(this);
    m_editTimeout2 = new QLineEdit(this);
    m_filenameEdit = new QLineEdit(this);
    m_directoryRing = new QLineEdit(this);
    m_editPrefix = new QLineEdit(this);
    m_btnOk = new QPushButton(QStringLiteral("OK"), this);
    m_btnEsc = new QPushButton(QStringLiteral("Отмена"), this);
    m_btnEsc->setToolTip(QStringLiteral("Закрыть"));
    m_btnRefresh = new QPushButton(QStringLiteral("обновить структуру"), this);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(6, 4, 6, 6);
    grid->addWidget(new QLabel(QStringLiteral("Периоды обновления (секунд)"), this), 0, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Cправочник"), this), 1, 0); // a Latin "C", as ever
    grid->addWidget(m_editTimeout1, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Статусы абонентов"), this), 2, 0);
    grid->addWidget(m_editTimeout2, 2, 1);
    grid->addWidget(m_btnOk, 3, 0);
    grid->addWidget(m_btnEsc, 3, 1);
    // Present, hidden: written back as loaded.
    const std::pair<const char*, QLineEdit*> hidden[] = {
        {"XLS-файл для загрузки в справочник:", m_filenameEdit},
        {"Каталог вызова:", m_directoryRing},
        {"Префикс", m_editPrefix}};
    for (const auto& [caption, edit] : hidden) {
        auto* label = new QLabel(QString::fromUtf8(caption), this);
        label->hide();
        edit->hide();
    }
    m_btnRefresh->hide();
    // The structure update stays off the dialog's face and is reached through its context
    // menu (right click, or the menu key) and Ctrl+R: the dialog keeps its look.
    auto* refresh = new QAction(QStringLiteral("обновить структуру"), this);
    refresh->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    refresh->setShortcutContext(Qt::WindowShortcut);
    addAction(refresh);
    setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(refresh, &QAction::triggered, m_btnRefresh, &QPushButton::click);
    // So is the switch against the desks' copies of the directory, written with OK.
    m_noCopies = new QAction(QStringLiteral("запретить копии справочника на рабочих местах"), this);
    m_noCopies->setCheckable(true);
    addAction(m_noCopies);
    // So is the directory account's requirement of an encrypted connection, written with OK.
    m_requireTls = new QAction(QStringLiteral("только шифрованные соединения рабочих мест (TLS)"), this);
    m_requireTls->setObjectName(QStringLiteral("RequireTls"));
    m_requireTls->setCheckable(true);
    addAction(m_requireTls);
    connect(m_requireTls, &QAction::triggered, this, &TFormOptVelm::RequireTlsClick);
    // The dialling rules are reached the same way, so the dialog keeps its size and look.
    auto* dialRules = new QAction(QStringLiteral("правила набора..."), this);
    dialRules->setObjectName(QStringLiteral("DialRules"));
    dialRules->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
    dialRules->setShortcutContext(Qt::WindowShortcut);
    addAction(dialRules);
    connect(dialRules, &QAction::triggered, this, [this] {
        TDialRulesDialog rules(m_appData, this);
        if (rules.exec() == QDialog::Accepted)
            m_editPrefix->setText(rules.EditPrefix()->text());
    });
    auto* sharing = new QAction(QStringLiteral("экспорт и печать..."), this);
    sharing->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    sharing->setShortcutContext(Qt::WindowShortcut);
    addAction(sharing);
    connect(sharing, &QAction::triggered, this, [this] {
        TSharingDialog dialog(m_appData, this);
        dialog.exec();
    });
    m_editTimeout1->setFixedWidth(60);
    m_editTimeout2->setFixedWidth(60);
    setFixedSize(197, 116);

    connect(m_btnOk, &QPushButton::clicked, this, [this] { ShowErrors([this] { BtnOkClick(); }); });
    connect(m_btnEsc, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_btnRefresh, &QPushButton::clicked, this,
            [this] { ShowErrors([this] { BtnRefreshClick(); }); });
    FormCreate();
}

void TFormOptVelm::FormCreate()
{
    m_appData.CreateVELM_Options();
    m_editTimeout1->setText(m_appData.GetOption(1));
    m_editTimeout2->setText(m_appData.GetOption(2));
    m_filenameEdit->setText(m_appData.GetOption(3));
    m_directoryRing->setText(m_appData.GetOption(4));
    m_editPrefix->setText(m_appData.GetOption(6));
    m_noCopies->setChecked(m_appData.GetOption(LocalCopy::kForbidOption) == QStringLiteral("1"));
    // An account on no host, or an administrator who may not read the server's accounts:
    // nothing to switch.
    std::optional<bool> required;
    try {
        required = m_appData.GetDirectoryAccountTls();
    } catch (const DbError&) {
    }
    m_requireTlsRead = required.value_or(false);
    m_requireTls->setChecked(m_requireTlsRead);
    m_requireTls->setEnabled(required.has_value());
}

void TFormOptVelm::RequireTlsClick(bool checked)
{
    if (checked && !prompts().AskYesNo(QStringLiteral(
                       "Рабочие места, в файле конфигурации которых нет строки SSLCA= (или "
                       "SSLCERT= и SSLKEY=), перестанут соединяться с сервером БД.\n"
                       "Пускать учетную запись справочника VELM_V2 только по шифрованному "
                       "соединению?")))
        m_requireTls->setChecked(false);
}

void TFormOptVelm::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        m_btnEsc->click(); // swallowed, and a click on "Отмена"
        return;
    }
    QDialog::keyPressEvent(event);
}

void TFormOptVelm::BtnOkClick()
{
    // The requirement first: a server that refuses it (no TLS there) leaves the dialog open
    // and nothing written.
    if (m_requireTls->isEnabled() && m_requireTls->isChecked() != m_requireTlsRead)
        m_appData.SetDirectoryAccountTls(m_requireTls->isChecked());
    // All five, the hidden ones as they were loaded; not validated here.
    const std::pair<int, QLineEdit*> fields[] = {{1, m_editTimeout1}, {2, m_editTimeout2},
                                                 {3, m_filenameEdit}, {4, m_directoryRing},
                                                 {6, m_editPrefix}};
    for (const auto& [num, edit] : fields)
        if (!edit->text().isEmpty())
            m_appData.GetOption(num, edit->text());
    if (m_noCopies->isChecked() !=
        (m_appData.GetOption(LocalCopy::kForbidOption) == QStringLiteral("1")))
        m_appData.GetOption(LocalCopy::kForbidOption,
                            m_noCopies->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    accept();
}

void TFormOptVelm::BtnRefreshClick()
{
    // The whole update, not only the position's width: the password column, the status index
    // and the alphabet of the directory's texts.
    // The reversible passwords go before the tables learn every alphabet: the conversion of a
    // table moves their bytes.
    const TSecurityUpdate security = m_appData.SecureDatabase();
    m_appData.UpdateBookStructure();
    QString text = QStringLiteral("Структура справочника актуализирована.");
    if (security.Said())
        text += QStringLiteral("\n\n") + security.Text();
    prompts().Message(text);
}

} // namespace VelmAdm
