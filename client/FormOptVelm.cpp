#include "FormOptVelm.h"

#include "DbError.h"
#include "EnterAsTab.h"
#include "Prompts.h"
#include "TAppData.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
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
    : QDialog(parent), m_appData(appData)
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

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(periods);
    layout->addWidget(new QLabel(QStringLiteral("XLS-файл для загрузки в справочник:"), this));
    layout->addWidget(WithPicker(m_filenameEdit, this, [this] { FilenameEditButtonClick(); }));
    layout->addWidget(new QLabel(QStringLiteral("Каталог вызова:"), this));
    layout->addWidget(WithPicker(m_directoryRing, this, [this] { DirectoryRingButtonClick(); }));
    layout->addWidget(outside);
    layout->addLayout(buttons);

    connect(m_btnOk, &QPushButton::clicked, this, &TFormOptVelm::BtnOkClick);
    connect(m_btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    new TEnterAsTab(this); // Enter in an edit moves to the next field
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // FormCreate: the options table exists from now on; a missing option shows empty.
    m_appData.CreateVELM_Options();
    m_editTimeout1->setText(m_appData.GetOption(1));
    m_editTimeout2->setText(m_appData.GetOption(2));
    m_filenameEdit->setText(m_appData.GetOption(3));
    m_directoryRing->setText(m_appData.GetOption(4));
    m_editPrefix->setText(m_appData.GetOption(6));
    m_directoryRing->setFocus();
}

void TFormOptVelm::BtnOkClick()
{
    const std::pair<int, QLineEdit*> fields[] = {{1, m_editTimeout1}, {2, m_editTimeout2},
                                                 {3, m_filenameEdit}, {4, m_directoryRing},
                                                 {6, m_editPrefix}};
    try {
        for (const auto& [num, edit] : fields)
            if (!edit->text().isEmpty())
                m_appData.GetOption(num, edit->text());
    } catch (const DbError& e) {
        prompts().Error(e.Text()); // the dialog stays open; earlier values stay written
        return;
    }
    accept();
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
