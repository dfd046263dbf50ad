// Browsing by department and taking the list along: the department tree panel, export,
// print and the one-person copies of the grid's context menu.

#include "FormMain.h"

#include "DbError.h"
#include "DeptTree.h"
#include "Directory.h"
#include "ExportDialog.h"
#include "ExportList.h"
#include "FileError.h"
#include "NvDBGrid.h"
#include "PrintList.h"
#include "Prompts.h"
#include "SettingsStore.h"
#include "SharingOption.h"
#include "TAppData.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLineEdit>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTextBlock>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QSplitter>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>

namespace {
const QString kForm = QStringLiteral("TFormMain");

// A line edit on Linux reads Ctrl+E (end of line) and Ctrl+D (delete) as its own keys: in the
// find box and the tree's search box the window's export, print and tree keys win.
class TWindowKeys : public QObject
{
public:
    explicit TWindowKeys(QWidget* edit) : QObject(edit) { edit->installEventFilter(this); }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::ShortcutOverride)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->modifiers() != Qt::ControlModifier ||
            (key->key() != Qt::Key_E && key->key() != Qt::Key_D && key->key() != Qt::Key_P))
            return false;
        event->ignore(); // not the edit's: the shortcut goes on to the window
        return true;
    }
};

// The detail memo's department lines as links while the tree is shown: a click on one chooses
// its department in the tree, and the pointer says so over them. The memo keeps its look.
class TDeptLinks : public QObject
{
public:
    TDeptLinks(QPlainTextEdit* memo, std::function<QStringList(const QString& line)> pathOf,
               std::function<void(const QStringList&)> choose)
        : QObject(memo), m_memo(memo), m_pathOf(std::move(pathOf)), m_choose(std::move(choose))
    {
        memo->viewport()->installEventFilter(this);
        memo->viewport()->setMouseTracking(true);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::MouseMove && event->type() != QEvent::MouseButtonRelease)
            return false;
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QStringList path =
            m_pathOf(m_memo->cursorForPosition(mouse->position().toPoint()).block().text());
        if (event->type() == QEvent::MouseMove) {
            m_memo->viewport()->setCursor(path.isEmpty() ? Qt::IBeamCursor : Qt::PointingHandCursor);
        } else if (!path.isEmpty() && mouse->button() == Qt::LeftButton &&
                   !m_memo->textCursor().hasSelection()) {
            m_choose(path);
        }
        return false;
    }

private:
    QPlainTextEdit* m_memo;
    std::function<QStringList(const QString&)> m_pathOf;
    std::function<void(const QStringList&)> m_choose;
};

// The first separator of menu, where items of a group go in front of the rest.
QAction* FirstSeparator(QMenu* menu)
{
    for (QAction* a : menu->actions())
        if (a->isSeparator())
            return a;
    return nullptr;
}
} // namespace

void TFormMain::BuildSharing(QMenu* file)
{
    // Export and print before "Выход", shortcuts in the whole window.
    QAction* exitSeparator = file->actions().value(file->actions().size() - 2);
    auto fileItem = [&](const QString& text, const QKeySequence& key, void (TFormMain::*handler)()) {
        auto* item = new QAction(text, this);
        if (!key.isEmpty())
            item->setShortcut(key);
        file->insertAction(exitSeparator, item);
        connect(item, &QAction::triggered, this, handler);
        addAction(item);
        return item;
    };
    fileItem(QStringLiteral("&Экспорт..."), QKeySequence(Qt::CTRL | Qt::Key_E), &TFormMain::ItemExportClick)
        ->setObjectName(QStringLiteral("ItemExport"));
    fileItem(QStringLiteral("&Печать..."), QKeySequence(Qt::CTRL | Qt::Key_P), &TFormMain::ItemPrintClick)
        ->setObjectName(QStringLiteral("ItemPrint"));
    fileItem(QStringLiteral("Сохранить как PDF..."), {}, &TFormMain::ItemSavePdfClick)
        ->setObjectName(QStringLiteral("ItemSavePdf"));

    // One person from the grid's context menu.
    auto* separator = new QAction(m_gridTel);
    separator->setSeparator(true);
    m_gridTel->addAction(separator);
    auto gridItem = [this](const QString& text, void (TFormMain::*handler)()) {
        auto* item = new QAction(text, m_gridTel);
        connect(item, &QAction::triggered, this, handler);
        m_gridTel->addAction(item);
    };
    gridItem(QStringLiteral("Копировать"), &TFormMain::CopyDetail);
    gridItem(QStringLiteral("Копировать как vCard"), &TFormMain::CopyVCard);
    // A row dragged out is the same person for a mail program, an editor or a file manager.
    m_gridTel->OnDragRow = [this](int row) { return PersonDragData(row); };

    // The tree is hidden until asked for: the page looks as it always has.
    m_deptTree = new TDeptTree(m_memTel, m_treeSplitter);
    m_deptTree->hide();
    m_treeSplitter->insertWidget(0, m_deptTree);
    m_treeSplitter->setStretchFactor(0, 0);
    m_treeSplitter->setStretchFactor(1, 1);
    connect(m_deptTree, &TDeptTree::BranchChanged, this, [this] {
        // The memo and footer follow the cursor's new row (AfterScroll); a footer also when
        // the branch shows nobody.
        if (m_memTel.StorageCount() > 0)
            WriteFooter();
    });

    new TDeptLinks(
        m_telMemo,
        [this](const QString& line) {
            // The memo writes each department on a line of its own, ending with a full stop.
            if (!m_deptTree->isVisible() || m_memTel.IsEmpty())
                return QStringList();
            QStringList path;
            for (int f : {Directory::Dept1, Directory::Dept2, Directory::Dept3}) {
                const QString dept = m_memTel.AsString(f).trimmed();
                if (dept.isEmpty())
                    continue;
                path << dept;
                if (line.trimmed() == dept + u'.')
                    return path;
            }
            return QStringList();
        },
        [this](const QStringList& path) { m_deptTree->SelectPath(path); });

    new TWindowKeys(m_editFind);
    new TWindowKeys(m_deptTree->SearchBox());

    m_itemDeptTree = new QAction(QStringLiteral("Структура"), this);
    m_itemDeptTree->setCheckable(true);
    m_itemDeptTree->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
    m_itemDeptTree->setToolTip(QStringLiteral("Подразделения деревом (Ctrl+D)"));
    m_mService->insertAction(FirstSeparator(m_mService), m_itemDeptTree);
    connect(m_itemDeptTree, &QAction::toggled, this, &TFormMain::ShowDeptTree);
    // The shortcut works also where the menu bar is out of reach (the administration program
    // hides the menu).
    addAction(m_itemDeptTree);
}

void TFormMain::ShowDeptTree(bool on)
{
    if (m_itemDeptTree->isChecked() != on) {
        m_itemDeptTree->setChecked(on); // comes back here through toggled
        return;
    }
    m_deptTree->setVisible(on);
    m_deptTree->SetActive(on);
    if (on && m_treeSplitter->sizes().value(0) < 120) {
        const int width = std::max(120, m_settings.Number(kForm, QStringLiteral("DeptTree.Width"), 200));
        const int total = std::max(width + 200, m_treeSplitter->width());
        m_treeSplitter->setSizes({width, total - width});
    }
    // Keyboard first: the shown panel takes the keys (its search box, then Tab to the tree);
    // hidden, it gives them back to the grid.
    if (on && isVisible() && DirectoryPageShown())
        m_deptTree->SearchBox()->setFocus();
    if (!on && m_deptTree->isAncestorOf(focusWidget()))
        m_gridTel->setFocus();
    if (m_memTel.StorageCount() > 0)
        WriteFooter();
}

void TFormMain::RestoreSharing()
{
    ShowDeptTree(m_settings.Flag(kForm, QStringLiteral("DeptTree.Visible"), false));
}

void TFormMain::SaveSharing()
{
    m_settings.SetFlag(kForm, QStringLiteral("DeptTree.Visible"), m_itemDeptTree->isChecked());
    if (m_deptTree->isVisible())
        m_settings.SetNumber(kForm, QStringLiteral("DeptTree.Width"), m_deptTree->width());
}

// --- The list shown ---------------------------------------------------------------------------

std::vector<int> TFormMain::ShownRows() const
{
    std::vector<int> rows(m_memTel.RecordCount());
    for (int i = 0; i < int(rows.size()); ++i)
        rows[i] = m_memTel.StorageRow(i);
    return rows;
}

std::optional<SharingOption::Who> TFormMain::ReadSharing()
{
    try {
        return SharingOption::Parse(m_appData.ReadOption(SharingOption::WhoNumber));
    } catch (const DbError&) {
        return std::nullopt;
    }
}

void TFormMain::TakeSharing(std::optional<SharingOption::Who> who)
{
    if (!who)
        return;
    m_sharingWho = who;
    if (m_copySharing != who && !m_offline)
        SaveLocalCopy();
}

bool TFormMain::SharingAllowed()
{
    // Read at each use, so that the administrator's change holds at once; an unreadable
    // option keeps what was known last (also from the local copy). Never known means no: a
    // desk without the server must not take the directory out against the administrator.
    TakeSharing(ReadSharing());
    if (!m_sharingWho) {
        prompts().Message(QStringLiteral("Экспорт и печать справочника недоступны: неизвестно, "
                                         "разрешил ли их администратор. Повторите, когда будет "
                                         "связь с сервером БД."));
        return false;
    }
    const auto who = *m_sharingWho;
    // The server is asked who administers only when it matters.
    if (SharingOption::Allowed(who, who == SharingOption::Who::Administrators &&
                                        m_appData.IsAdministrator()))
        return true;
    prompts().Message(who == SharingOption::Who::Administrators
                          ? QStringLiteral("Экспорт и печать справочника разрешены только администраторам.")
                          : QStringLiteral("Экспорт и печать справочника запрещены администратором."));
    return false;
}

namespace {
QString DefaultFileName(const QString& suffix)
{
    return QDir::home().filePath(QStringLiteral("Справочник ") +
                                 QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + u'.' +
                                 suffix);
}

// The file name chosen, with the format's suffix when none was typed.
QString WithSuffix(QString fileName, const QString& suffix)
{
    if (!fileName.isEmpty() && QFileInfo(fileName).suffix().isEmpty())
        fileName += u'.' + suffix;
    return fileName;
}
} // namespace

void TFormMain::ItemExportClick()
{
    if (!SharingAllowed())
        return;
    // The list's own columns: those the grid shows, in its order (the status flag is a mark,
    // no data).
    QList<int> shown;
    const auto& columns = m_gridTel->Columns();
    for (int c = 0; c < columns.Count(); ++c) {
        const int field = m_memTel.FieldIndex(columns[c].FieldName());
        if (columns[c].Visible() && ExportList::ExportableFields().contains(field))
            shown << field;
    }
    TExportDialog dialog(shown, m_memTel.RecordCount(), this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const TExportChoice choice = dialog.Choice();
    static const QString suffixes[] = {QStringLiteral("xlsx"), QStringLiteral("csv"),
                                       QStringLiteral("vcf")};
    static const QString filters[] = {QStringLiteral("Книга Excel (*.xlsx)"),
                                      QStringLiteral("Текст CSV (*.csv)"),
                                      QStringLiteral("vCard (*.vcf)")};
    const int f = int(choice.Format);
    const QString file = WithSuffix(
        prompts().SaveFileName(QStringLiteral("Экспорт"), DefaultFileName(suffixes[f]), filters[f]),
        suffixes[f]);
    if (!file.isEmpty())
        ExportShown(choice, file);
}

bool TFormMain::ExportShown(const TExportChoice& choice, const QString& fileName)
{
    if (!SharingAllowed())
        return false;
    QList<ExportList::TColumn> columns;
    if (choice.ForImport) {
        columns = ExportList::ImportColumns();
    } else {
        const auto& grid = m_gridTel->Columns();
        QList<int> fields;
        for (int c = 0; c < grid.Count(); ++c) {
            const int field = m_memTel.FieldIndex(grid[c].FieldName());
            if (grid[c].Visible() && ExportList::ExportableFields().contains(field)) {
                fields << field;
                columns.append({field, grid[c].Title().Caption()});
            }
        }
        for (int field : choice.Extra)
            if (!fields.contains(field))
                columns.append({field, ExportList::FieldCaption(field)});
    }
    const std::vector<int> rows = ShownRows();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        switch (choice.Format) {
        case ExportList::Format::Xlsx:
            ExportList::WriteXlsx(fileName, m_memTel, rows, columns);
            break;
        case ExportList::Format::Csv:
            ExportList::WriteCsv(fileName, m_memTel, rows, columns, choice.Encoding);
            break;
        case ExportList::Format::Vcf:
            ExportList::WriteVcf(fileName, m_memTel, rows);
            break;
        }
    } catch (const FileError& e) {
        QApplication::restoreOverrideCursor();
        prompts().Error(e.Text());
        return false;
    }
    QApplication::restoreOverrideCursor();
    return true;
}

// --- Print ------------------------------------------------------------------------------------

namespace {
PrintList::TPage PageOf(TAppData& app)
{
    return {app.GetOption(SharingOption::TitleNumber), QDate::currentDate()};
}
} // namespace

void TFormMain::ItemPrintClick()
{
    if (!SharingAllowed())
        return;
    const std::vector<int> rows = ShownRows();
    const PrintList::TPage page = PageOf(m_appData);
    QPrinter printer(QPrinter::HighResolution);
    QPrintPreviewDialog preview(&printer, this);
    preview.setWindowTitle(QStringLiteral("Печать справочника"));
    connect(&preview, &QPrintPreviewDialog::paintRequested, this, [&](QPrinter* p) {
        PrintList::Paint(*p, m_memTel, rows, page);
    });
    RunModal(preview);
}

void TFormMain::ItemSavePdfClick()
{
    if (!SharingAllowed())
        return;
    const QString file = WithSuffix(prompts().SaveFileName(QStringLiteral("Сохранить как PDF"),
                                                           DefaultFileName(QStringLiteral("pdf")),
                                                           QStringLiteral("PDF (*.pdf)")),
                                    QStringLiteral("pdf"));
    if (!file.isEmpty())
        SavePdfShown(file);
}

int TFormMain::SavePdfShown(const QString& fileName)
{
    if (!SharingAllowed())
        return 0;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        const int pages = PrintList::SavePdf(fileName, m_memTel, ShownRows(), PageOf(m_appData));
        QApplication::restoreOverrideCursor();
        return pages;
    } catch (const FileError& e) {
        QApplication::restoreOverrideCursor();
        prompts().Error(e.Text());
        return 0;
    }
}

// --- One person -------------------------------------------------------------------------------

void TFormMain::CopyDetail()
{
    if (m_memTel.IsEmpty())
        return;
    QApplication::clipboard()->setText(Directory::DetailText(m_memTel, m_cBoxPrivate->isChecked()));
}

void TFormMain::CopyVCard()
{
    if (m_memTel.IsEmpty())
        return;
    const QString card = ExportList::VCard(m_memTel, m_memTel.StorageRow(m_memTel.RecNo()));
    // As text, for any program, and as a vCard, for those that take contacts.
    auto* mime = new QMimeData;
    mime->setText(card);
    mime->setData(QStringLiteral("text/vcard"), card.toUtf8());
    QApplication::clipboard()->setMimeData(mime);
}

QMimeData* TFormMain::PersonDragData(int row)
{
    if (row < 0 || row >= m_memTel.RecordCount())
        return nullptr;
    // The press that began the drag made the row current already; the detail is the current
    // person's.
    if (m_memTel.RecNo() != row)
        m_memTel.SetRecNo(row);
    // The search that found the person did its work.
    KeepRecent();
    // A file manager copies the file at the drop, so one folder for the run is enough; it
    // goes with the window.
    if (!m_dragDir)
        m_dragDir = std::make_unique<QTemporaryDir>();
    return ExportList::PersonMimeData(m_memTel, m_memTel.StorageRow(row),
                                      Directory::DetailText(m_memTel, m_cBoxPrivate->isChecked()),
                                      m_dragDir->isValid() ? m_dragDir->path() : QString());
}
