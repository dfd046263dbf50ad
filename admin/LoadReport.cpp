/*
 * Turns the figures and notes gathered by a load into Russian text. Lines() builds the whole
 * summary and ends it with RemarkLines(), which lists only what was left out, cut or refused.
 * Text() and RemarksText() join those same lines with line feeds. The report is only read here, so
 * a summary can be taken before a save as well as after it.
 */
#include "LoadReport.h"

#include <QStringList>

namespace {
// A list longer than this is cut, with the number of the rows not shown.
constexpr int kListedNotes = 40;

// An empty list adds nothing, not even its head, so a load without remarks yields no remark lines.
// With 45 notes the head says 45, the first 40 follow, and the last line counts the other 5.
void AddNotes(QStringList& lines, const QString& head, const QList<TLoadReport::Note>& notes)
{
    if (notes.isEmpty())
        return;
    lines << head.arg(notes.size());
    for (qsizetype i = 0; i < notes.size() && i < kListedNotes; ++i) {
        const TLoadReport::Note& n = notes[i];
        // The note's text goes in last: a "%1" inside it is then not taken for a place to fill.
        lines << (n.Row > 0 ? QStringLiteral("  строка %1: %2").arg(n.Row).arg(n.Text)
                            : QStringLiteral("  ") + n.Text);
    }
    if (notes.size() > kListedNotes)
        lines << QStringLiteral("  ... и еще %1").arg(notes.size() - kListedNotes);
}
} // namespace

QString TLoadReport::RemarksText() const
{
    return RemarkLines().join(QLatin1Char('\n'));
}

QStringList TLoadReport::RemarkLines() const
{
    QStringList lines;
    // A directory server's people are entries, a workbook's rows.
    AddNotes(lines, Server.isEmpty() ? QStringLiteral("Пропущено строк: %1")
                                     : QStringLiteral("Пропущено записей: %1"),
             PassedOver);
    AddNotes(lines, QStringLiteral("Обрезано значений: %1"), Cut);
    AddNotes(lines, QStringLiteral("Отклонено учетных записей: %1"), AccountsRefused);
    return lines;
}

QString TLoadReport::SourceText() const
{
    // A server takes precedence over a file here, whereas Lines() names both when both are set.
    if (!Server.isEmpty())
        return QStringLiteral("каталоге LDAP «%1»").arg(Server);
    return QStringLiteral("файле «%1»").arg(File);
}

QString TLoadReport::Text() const
{
    return Lines().join(QLatin1Char('\n'));
}

QStringList TLoadReport::Lines() const
{
    QStringList lines;
    if (!File.isEmpty())
        lines << QStringLiteral("Файл: ") + File +
                     (Sheet.isEmpty() ? QString() : QStringLiteral(" (лист «%1»)").arg(Sheet));
    if (!Server.isEmpty())
        lines << QStringLiteral("Каталог LDAP: ") + Server;
    lines << QStringLiteral("Прочитано сотрудников: %1").arg(People);
    if (Disabled > 0)
        lines << QStringLiteral("Отключенные учетные записи не загружены: %1").arg(Disabled);
    // Zero is a real result and is printed; only a negative Stored means that no save took place.
    // Likewise Kept = 0 still reports a save that added, to 0 earlier rows.
    if (Stored >= 0)
        lines << (Kept >= 0 ? QStringLiteral("Сохранено в справочник: %1 (добавлены к %2 прежним)")
                                  .arg(Stored)
                                  .arg(Kept)
                            : QStringLiteral("Сохранено в справочник: %1").arg(Stored));
    // Refusals alone are enough to print this line, even with no account read.
    if (AccountsRead > 0 || !AccountsRefused.isEmpty())
        lines << QStringLiteral("Учетные записи: прочитано %1, добавлено %2, изменено %3, "
                                "отклонено %4")
                     .arg(AccountsRead)
                     .arg(AccountsAdded)
                     .arg(AccountsChanged)
                     .arg(AccountsRefused.size());
    lines << RemarkLines();
    return lines;
}
