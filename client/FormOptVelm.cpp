#include "FormOptVelm.h"

#include "LocalCopy.h"

#include "DbJob.h"
#include "DialRulesDialog.h"
#include "EnterAsTab.h"
#include "Prompts.h"
#include "SharingDialog.h"
#include "TAppData.h"

#include <QAction>
#include <QFileInfo>
#include <QAction>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>

#include <iterator>

namespace {
const QString kNoAnswer = QStringLiteral("Сервер БД не отвечает: ");
const QString kNoConnection = QStringLiteral("Нет связи с сервером БД: ");

// The options the dialog edits, in the order they are written.
constexpr int kNumbers[] = {1, 2, 3, 4, 6};

QWidget* WithPicker(QLineEdit* edit, QWidget* parent, const std::function<void()>& pick)
{
    auto* box = new QWidget(parent);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    auto* button = new QToolButton(box);
    button->setText(QStringLiteral("..."));
    QObject::connect(button, &QToolButton::clicked, box, pick);
    row->addWidget(edit, 1);
    row->addWidget(button);
    return box;
}
} // namespace

TFormOptVelm::TFormOptVelm(TAppData& appData, QWidget* parent)
    : QDialog(parent), m_appData(appData), m_job(new TDbJob(this))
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

    auto* periods = new QGroupBox(QStringLiteral("Периоды обновления (секунд)"), this);
    auto* p = new QGridLayout(periods);
    p->addWidget(new QLabel(QStringLiteral("Cправочник"), periods), 0, 0); // Latin C, as ever
    p->addWidget(m_editTimeout1, 0, 1);
    p->addWidget(new QLabel(QStringLiteral("Статусы абонентов"), periods), 1, 0);
    p->addWidget(m_editTimeout2, 1, 1);
    auto* outside = new QGroupBox(QStringLiteral("Выход \"в город\""), this);
    auto* o = new QGridLayout(outside);
    o->addWidget(new QLabel(QStringLiteral("Префикс"), outside), 0, 0);
    o->addWidget(m_editPrefix, 0, 1);
    // The switch against the desks' copies of the directory lives in the dialog's context menu
    // (right click, or the menu key), as in velmadm's options: the dialog keeps its look and
    // its Tab order.
    m_noCopies = new QAction(QStringLiteral("запретить копии справочника на рабочих местах"), this);
    m_noCopies->setCheckable(true);
    addAction(m_noCopies);
    setContextMenuPolicy(Qt::ActionsContextMenu);

    m_btnOk = new QPushButton(QStringLiteral("OK"), this);
    QFont bold = m_btnOk->font();
    bold.setBold(true);
    m_btnOk->setFont(bold);
    m_btnOk->setDefault(true);
    m_btnCancel = new QPushButton(QStringLiteral("Отмена"), this);
    m_btnCancel->setToolTip(QStringLiteral("Закрыть"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_btnOk);
    buttons->addWidget(m_btnCancel);
    // Above the buttons: what the dialog waits for, or what went wrong. The line keeps its
    // room (two lines of text, the dialog's width) so that the dialog never changes its size.
    m_busy = new QProgressBar(this);
    m_busy->setObjectName(QStringLiteral("Busy"));
    m_busy->setRange(0, 0); // runs without an end
    m_busy->setTextVisible(false);
    m_busy->setFixedWidth(48);
    QSizePolicy keepPlace = m_busy->sizePolicy();
    keepPlace.setRetainSizeWhenHidden(true);
    m_busy->setSizePolicy(keepPlace);
    m_busy->hide();
    m_lState = new QLabel(this);
    m_lState->setObjectName(QStringLiteral("LState"));
    m_lState->setTextFormat(Qt::PlainText);
    m_lState->setWordWrap(true);
    m_lState->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_lState->setFixedHeight(2 * m_lState->fontMetrics().lineSpacing());
    auto* state = new QHBoxLayout;
    state->addWidget(m_busy, 0, Qt::AlignTop);
    state->addWidget(m_lState, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(periods);
    layout->addWidget(new QLabel(QStringLiteral("XLS-файл для загрузки в справочник:"), this));
    QWidget* filename = WithPicker(m_filenameEdit, this, [this] { FilenameEditButtonClick(); });
    layout->addWidget(filename);
    layout->addWidget(new QLabel(QStringLiteral("Каталог вызова:"), this));
    QWidget* directory = WithPicker(m_directoryRing, this, [this] { DirectoryRingButtonClick(); });
    layout->addWidget(directory);
    layout->addWidget(outside);
    layout->addLayout(state);
    layout->addLayout(buttons);

    // The dialling rules that shape the city numbers, from the dialog's context menu (right
    // click, or the menu key) and Ctrl+D, as in velmadm's options: the dialog keeps its look
    // and its Tab order.
    m_dialRules = new QAction(QStringLiteral("правила набора..."), this);
    m_dialRules->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
    m_dialRules->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(m_dialRules);
    connect(m_dialRules, &QAction::triggered, this, [this] {
        TDialRulesDialog rules(m_appData, this);
        rules.EditPrefix()->setText(m_editPrefix->text());
        if (rules.exec() == QDialog::Accepted)
            m_editPrefix->setText(rules.EditPrefix()->text());
    });

    connect(m_btnOk, &QPushButton::clicked, this, &TFormOptVelm::BtnOkClick);
    connect(m_btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    new TEnterAsTab(this); // Enter in an edit moves to the next field
    layout->setSizeConstraint(QLayout::SetFixedSize);

    m_inputs = {periods, filename, directory, outside, m_btnOk};
    // The shared options on taking the directory out stay off the dialog's face: its context
    // menu and Ctrl+E open them.
    auto* sharing = new QAction(QStringLiteral("экспорт и печать..."), this);
    sharing->setObjectName(QStringLiteral("ItemSharing"));
    sharing->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    sharing->setShortcutContext(Qt::WindowShortcut);
    addAction(sharing);
    setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(sharing, &QAction::triggered, this, [this] {
        if (Busy())
            return;
        TSharingDialog dialog(m_appData, this);
        dialog.exec();
    });
    FormCreate();
}

void TFormOptVelm::FormCreate()
{
    // The options table exists from now on; a missing option shows empty.
    ShowWork(QStringLiteral("Чтение настроек из БД..."));
    disconnect(m_job, &TDbJob::Finished, this, nullptr);
    connect(m_job, &TDbJob::Finished, this, [this](const TDbJob::TResult& result) {
        ShowWork(QString());
        m_directoryRing->setFocus();
        if (!result.Answered) {
            // The fields stay empty and take input: what is typed is written at OK.
            m_lState->setText((result.Refused ? kNoConnection : kNoAnswer) +
                              QStringLiteral("настройки не прочитаны."));
            m_lState->setToolTip(Qt::convertFromPlainText(result.Error)); // the server's words
            return;
        }
        const QStringList values = result.Value.toStringList();
        QLineEdit* const edits[] = {m_editTimeout1, m_editTimeout2, m_filenameEdit,
                                    m_directoryRing, m_editPrefix};
        for (int i = 0; i < values.size() && i < int(std::size(edits)); ++i)
            edits[i]->setText(values[i]);
        m_noCopiesRead = values.value(int(std::size(edits)));
        m_noCopies->setChecked(m_noCopiesRead == QStringLiteral("1"));
    });
    m_job->Start(m_appData, [](TAppData& app) {
        app.CreateVELM_Options();
        QStringList values;
        for (int num : kNumbers)
            values << app.GetOption(num);
        values << app.GetOption(LocalCopy::kForbidOption);
        return QVariant(values);
    });
}

bool TFormOptVelm::Busy() const
{
    return m_job->Busy();
}

void TFormOptVelm::ShowWork(const QString& text)
{
    const bool working = !text.isEmpty();
    for (QWidget* input : m_inputs)
        input->setEnabled(!working);
    m_busy->setVisible(working);
    m_lState->setText(text);
    m_lState->setToolTip(QString());
    if (working)
        setCursor(Qt::BusyCursor);
    else
        unsetCursor();
}

void TFormOptVelm::BtnOkClick()
{
    if (Busy())
        return;
    QList<std::pair<int, QString>> values;
    QLineEdit* const edits[] = {m_editTimeout1, m_editTimeout2, m_filenameEdit, m_directoryRing,
                                m_editPrefix};
    for (int i = 0; i < int(std::size(edits)); ++i)
        if (!edits[i]->text().isEmpty())
            values.append({kNumbers[i], edits[i]->text()});
    // A switch has no empty state: the option is written when the switch says otherwise than what
    // was read (an option never read is written only when ticked).
    const QString noCopies = m_noCopies->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
    if (noCopies != (m_noCopiesRead == QStringLiteral("1") ? QStringLiteral("1") : QStringLiteral("0")))
        values.append({LocalCopy::kForbidOption, noCopies});
    if (values.isEmpty()) {
        accept(); // an empty field leaves its option as it is
        return;
    }
    QWidget* focused = focusWidget();
    ShowWork(QStringLiteral("Сохранение настроек в БД..."));
    disconnect(m_job, &TDbJob::Finished, this, nullptr);
    connect(m_job, &TDbJob::Finished, this, [this, focused](const TDbJob::TResult& result) {
        ShowWork(QString());
        if (result.Answered && result.Error.isEmpty()) {
            accept();
            return;
        }
        if (focused)
            focused->setFocus();
        // The dialog stays open with what was typed; values written before the failing one
        // stay written.
        if (result.Refused)
            prompts().Error(m_appData.AccessRefusedText(result.Error));
        else if (!result.Answered)
            prompts().Error(kNoAnswer + QStringLiteral("настройки не сохранены."));
        else
            prompts().Error(result.Error);
    });
    m_job->Start(m_appData, [values](TAppData& app) {
        for (const auto& [num, text] : values)
            app.GetOption(num, text);
        return QVariant();
    });
}

void TFormOptVelm::reject()
{
    m_job->Cancel();
    QDialog::reject();
}

void TFormOptVelm::FilenameEditButtonClick()
{
    const QString file = prompts().OpenFileName(QStringLiteral("Файл для загрузки в справочник"),
                                                QFileInfo(m_filenameEdit->text()).absolutePath(),
                                                QStringLiteral("Excel (*.xls);;* (*)"));
    if (!file.isEmpty() && QFileInfo(file).isFile())
        m_filenameEdit->setText(file);
}

void TFormOptVelm::DirectoryRingButtonClick()
{
    const QString dir = prompts().ExistingDirectory(QStringLiteral("Каталог вызова:"),
                                                    m_directoryRing->text());
    if (!dir.isEmpty())
        m_directoryRing->setText(dir);
}

void TFormOptVelm::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        m_btnCancel->click();
        return;
    }
    QDialog::keyPressEvent(event);
}
