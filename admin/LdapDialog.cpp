/*
 * Lets an administrator enter directory server settings, preview the people found there and load
 * them through TAdminPanel. Check() and Load() both go through Read(), which runs Ldap::Read on a
 * second thread while a local event loop keeps the dialog responsive. The worker reports progress
 * and completion by queued calls, and touches no widget itself. m_reading marks the time of a
 * read, when the inputs are disabled and closing means cancelling; m_cancel carries that request
 * to the worker. Only a load that found people reaches the panel and stores the settings back in
 * TAppData.
 */
#include "LdapDialog.h"

#include "AdminPanel.h"
#include "Prompts.h"
#include "TAppData.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <thread>

namespace {
// The preview's columns: field in the workbook's order, caption.
const std::pair<int, const char*> kPreviewColumns[] = {
    {1, "ФИО"}, {11, "АТС"}, {0, "Должность"}, {2, "Отдел"}, {7, "ГТС"}, {6, "E-mail"}};
} // namespace

// The fields start from the TAppData settings. FormCreate-style setup is not needed afterwards:
// the dialog is ready when the constructor returns, and nothing is read from the server until a
// button is clicked.
TLdapDialog::TLdapDialog(TAdminPanel& panel, TAppData& appData, QWidget* parent)
    : QDialog(parent), m_panel(panel), m_app(appData)
{
    setObjectName(QStringLiteral("TLdapDialog"));
    setWindowTitle(QStringLiteral("Загрузка справочника из LDAP"));

    m_editUrl = new QLineEdit(appData.LdapUrl, this);
    m_editUrl->setPlaceholderText(QStringLiteral("ldaps://сервер/ou=Staff,dc=example,dc=org"));
    m_editUrl->setMinimumWidth(420);
    m_editUser = new QLineEdit(appData.LdapUser, this);
    m_editUser->setPlaceholderText(QStringLiteral("пусто: анонимно"));
    m_editPassword = new QLineEdit(appData.LdapPassword, this);
    m_editPassword->setEchoMode(QLineEdit::Password);
    m_comboMap = new QComboBox(this);
    m_comboMap->setEditable(true);
    m_comboMap->addItems({QStringLiteral("auto"), QStringLiteral("AD"), QStringLiteral("inetOrgPerson")});
    // Set after addItems(), which would otherwise put its first entry into the empty box. An
    // edited mapping such as "AD,dept3=" is shown as it is, though the list has no such entry.
    m_comboMap->setEditText(appData.LdapMap.isEmpty() ? QStringLiteral("auto") : appData.LdapMap);
    m_comboMap->setToolTip(QStringLiteral(
        "auto: Active Directory для записей класса user, inetOrgPerson для остальных.\n"
        "Поля можно задать после набора: AD,tel_in=ipPhone/ext:telephoneNumber,dept3=\n"
        "disabled=load загружает и отключенные учетные записи."));
    m_editCaFile = new QLineEdit(appData.LdapCaFile, this);
    m_editCaFile->setPlaceholderText(QStringLiteral("пусто: системные удостоверяющие центры"));
    m_btnCaFile = new QPushButton(QStringLiteral("..."), this);
    m_btnCaFile->setFixedWidth(28);

    m_btnCheck = new QPushButton(QStringLiteral("Проверить"), this);
    m_btnCheck->setToolTip(QStringLiteral("Прочитать каталог и показать первых сотрудников"));
    m_btnLoad = new QPushButton(QStringLiteral("Загрузить"), this);
    m_btnLoad->setToolTip(QStringLiteral("Загрузить справочник из каталога в буфер памяти"));
    m_btnClose = new QPushButton(QStringLiteral("Закрыть"), this);
    m_btnCancel = new QPushButton(QStringLiteral("Отмена"), this);
    m_btnCancel->hide();
    // In a QDialog push buttons are auto-default, so Enter in a text field would otherwise press
    // one of them and start a read or close the dialog.
    m_btnCheck->setAutoDefault(false);
    m_btnLoad->setAutoDefault(false);
    m_btnClose->setAutoDefault(false);

    m_preview = new QTableWidget(0, int(std::size(kPreviewColumns)), this);
    QStringList captions;
    for (const auto& [field, caption] : kPreviewColumns)
        captions << QString::fromUtf8(caption);
    m_preview->setHorizontalHeaderLabels(captions);
    m_preview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_preview->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_preview->verticalHeader()->hide();
    m_preview->horizontalHeader()->setStretchLastSection(true);
    m_preview->setMinimumHeight(220);
    m_summary = new QLabel(this);
    // The directory server's words and the people it passed over, as they are written.
    m_summary->setTextFormat(Qt::PlainText);
    m_summary->setWordWrap(true);
    m_summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_summary->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The count, and what is left out or cut, without the dialog changing its size.
    m_summary->setMinimumHeight(m_summary->fontMetrics().lineSpacing() * 4);
    m_progress = new QProgressBar(this);
    m_progress->setRange(0, 0); // the count is not known before the last page
    m_progress->setMaximumHeight(12);
    m_progress->setTextVisible(false);
    m_progress->hide();

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Адрес каталога:"), m_editUrl);
    form->addRow(QStringLiteral("Учетная запись:"), m_editUser);
    form->addRow(QStringLiteral("Пароль:"), m_editPassword);
    form->addRow(QStringLiteral("Сопоставление:"), m_comboMap);
    auto* caRow = new QHBoxLayout;
    caRow->addWidget(m_editCaFile, 1);
    caRow->addWidget(m_btnCaFile);
    form->addRow(QStringLiteral("Сертификат УЦ:"), caRow);

    auto* actions = new QHBoxLayout;
    actions->addWidget(m_btnCheck);
    actions->addWidget(m_btnLoad);
    actions->addStretch(1);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_progress, 1);
    bottom->addWidget(m_btnCancel);
    bottom->addStretch(0);
    bottom->addWidget(m_btnClose);

    auto* page = new QVBoxLayout(this);
    page->addLayout(form);
    page->addLayout(actions);
    page->addWidget(m_preview, 1);
    page->addWidget(m_summary);
    page->addLayout(bottom);
    resize(700, 560);

    connect(m_btnCheck, &QPushButton::clicked, this, &TLdapDialog::Check);
    connect(m_btnLoad, &QPushButton::clicked, this, &TLdapDialog::Load);
    connect(m_btnCancel, &QPushButton::clicked, this, &TLdapDialog::Cancel);
    connect(m_btnClose, &QPushButton::clicked, this, &TLdapDialog::reject);
    connect(m_btnCaFile, &QPushButton::clicked, this, [this] {
        const QString file = prompts().OpenFileName(
            QStringLiteral("Сертификат удостоверяющего центра"), m_editCaFile->text(),
            QStringLiteral("сертификаты (*.pem *.crt *.cer);;все файлы (*)"));
        if (!file.isEmpty())
            m_editCaFile->setText(file);
    });
}

TLdapDialog::~TLdapDialog() = default;

// Blocks until the dialog closes. The result is true only after a completed load; a check alone
// does not count.
bool TLdapDialog::Open(TAdminPanel& panel, TAppData& appData, QWidget* parent)
{
    TLdapDialog dialog(panel, appData, parent);
    dialog.exec();
    return dialog.Loaded();
}

// Starts from the configured settings so that values without a field in this dialog are kept, then
// overlays the five edited ones. The password is not trimmed, since spaces may belong to it.
Ldap::TSettings TLdapDialog::Settings() const
{
    Ldap::TSettings s = Ldap::SettingsOf(m_app);
    s.Url = m_editUrl->text().trimmed();
    s.User = m_editUser->text().trimmed();
    s.Password = m_editPassword->text();
    s.Map = m_comboMap->currentText().trimmed();
    s.CaFile = m_editCaFile->text().trimmed();
    return s;
}

// Switches the whole dialog between input and reading. The cancel button is enabled again each
// time, because Cancel() disables it.
void TLdapDialog::SetReading(bool on)
{
    m_reading = on;
    for (QWidget* w : std::initializer_list<QWidget*>{m_editUrl, m_editUser, m_editPassword, m_comboMap,
                                                      m_editCaFile, m_btnCaFile, m_btnCheck, m_btnLoad,
                                                      m_btnClose})
        w->setEnabled(!on);
    m_progress->setVisible(on);
    m_btnCancel->setVisible(on);
    if (on) {
        m_btnCancel->setEnabled(true);
        m_btnCancel->setFocus();
        m_summary->setText(QStringLiteral("Чтение каталога..."));
    }
}

// Returns the people read, or nothing after a failure or cancellation, which has by then been
// shown in the summary. It returns only when the worker has ended, yet user events are handled
// meanwhile.
std::optional<Ldap::TResult> TLdapDialog::Read()
{
    // Taken before the thread starts: widgets may be read only on the GUI thread. The flag is
    // cleared next, or an earlier cancellation would stop this read too.
    const Ldap::TSettings settings = Settings();
    m_cancel = false;
    SetReading(true);
    std::optional<Ldap::TResult> result;
    std::optional<Ldap::TLdapError> error;
    QString unexpected;
    QEventLoop wait;
    // The lambda captures locals by reference, so they must outlive the thread. Exceptions are
    // caught inside and carried out in error or unexpected, because one escaping a std::thread
    // would terminate the program.
    std::thread reader([&] {
        try {
            result = Ldap::Read(settings, [this](int entries) {
                QMetaObject::invokeMethod(this, [this, entries] {
                    m_summary->setText(QStringLiteral("Прочитано записей: %1").arg(entries));
                    emit Progressed(entries);
                }, Qt::QueuedConnection);
            }, &m_cancel);
        } catch (const Ldap::TLdapError& e) {
            error = e;
        } catch (const std::exception& e) {
            unexpected = QString::fromUtf8(e.what());
        }
        // Queued to the GUI thread, so a read that finishes before wait.exec() starts is not
        // missed: the call waits in the queue and ends the loop once it runs.
        QMetaObject::invokeMethod(&wait, &QEventLoop::quit, Qt::QueuedConnection);
    });
    wait.exec();
    // After join() the worker can no longer write result, error or unexpected, so they are read
    // without a lock.
    reader.join();
    // The progress the reader queued last is shown before the outcome.
    QCoreApplication::sendPostedEvents(this);
    SetReading(false);
    if (error) {
        m_summary->setText(error->Text());
        // Someone who pressed cancel needs no warning box; the summary line is enough.
        if (error->Kind() != Ldap::TFailure::Cancelled)
            prompts().Warning(error->Text());
        return std::nullopt;
    }
    if (!unexpected.isEmpty()) {
        m_summary->setText(unexpected);
        prompts().Error(unexpected);
        return std::nullopt;
    }
    return result;
}

// Shows at most kPreviewRows people, while the counts in the summary cover the whole result.
void TLdapDialog::ShowPreview(const Ldap::TResult& r)
{
    const int rows = int(std::min<size_t>(r.People.size(), kPreviewRows));
    m_preview->setRowCount(rows);
    // The table takes ownership of each item. The preview column is mapped to a workbook field:
    // column 1, "АТС", takes Cells[11].
    for (int row = 0; row < rows; ++row)
        for (int c = 0; c < int(std::size(kPreviewColumns)); ++c)
            m_preview->setItem(row, c, new QTableWidgetItem(r.People[size_t(row)].Cells[kPreviewColumns[c].first]));
    m_preview->resizeColumnsToContents();
    QString text = QStringLiteral("Будет загружено сотрудников: %1 (записей в каталоге: %2)")
                       .arg(r.People.size())
                       .arg(r.Entries);
    // With exactly kPreviewRows people all are visible, so the remark appears only from one more.
    if (r.People.size() > size_t(kPreviewRows))
        text += QStringLiteral("; показаны первые %1").arg(kPreviewRows);
    text += QLatin1Char('.');
    if (r.Disabled > 0)
        text += QStringLiteral(" Отключенные учетные записи не загружаются: %1.").arg(r.Disabled);
    // A report is filled only to borrow its wording for those passed over and the values cut;
    // nothing is loaded here.
    TLoadReport remarks;
    remarks.Server = r.Url;
    remarks.PassedOver = r.PassedOver;
    remarks.Cut = r.Cut;
    if (remarks.HasRemarks())
        text += QLatin1Char('\n') + remarks.RemarksText();
    m_summary->setText(text);
}

// Read() handles events while it waits, so a second call could arrive in the middle; m_reading
// turns it away. The old preview is cleared first and stays empty if the read fails.
void TLdapDialog::Check()
{
    if (m_reading)
        return;
    m_preview->setRowCount(0);
    if (const auto result = Read())
        ShowPreview(*result);
}

// Reads the directory anew, even right after Check(), so what is loaded may differ from the
// preview if the directory has changed.
void TLdapDialog::Load()
{
    if (m_reading)
        return;
    const auto result = Read();
    if (!result)
        return;
    // An empty directory is not passed to the panel. The dialog stays open with the counts shown,
    // and the stored settings remain as they were.
    if (result->People.empty()) {
        ShowPreview(*result);
        prompts().Warning(QStringLiteral("В каталоге LDAP «%1» нет ни одного сотрудника (записи с "
                                         "ФИО или номером АТС): загружать нечего.")
                              .arg(result->Url));
        return;
    }
    m_panel.TakeLdap(*result);
    m_loaded = true;
    // The settings that worked are proposed again for the rest of the run.
    const Ldap::TSettings s = Settings();
    m_app.LdapUrl = s.Url;
    m_app.LdapUser = s.User;
    m_app.LdapPassword = s.Password;
    m_app.LdapMap = s.Map;
    m_app.LdapCaFile = s.CaFile;
    accept();
}

// Only raises the flag and does not wait. The dialog remains in its reading state until the worker
// ends and Read() restores it.
void TLdapDialog::Cancel()
{
    m_cancel = true;
    m_btnCancel->setEnabled(false);
}

// The first Esc during a read cancels it and leaves the dialog open; closing takes another once
// the read has ended. Read() is still waiting on the stack at that moment.
void TLdapDialog::reject()
{
    // Esc or the close box while reading cancels the read first.
    if (m_reading) {
        Cancel();
        return;
    }
    QDialog::reject();
}
