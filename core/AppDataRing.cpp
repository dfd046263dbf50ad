// The call exchange: requests in the journal (VELM_JOURNAL), request files for the call module
// in the call directory, and starting and stopping the module.

#include "ConsoleText.h"
#include "Cp1251.h"
#include "DialRules.h"
#include "DbError.h"
#include "FileError.h"
#include "Platform.h"
#include "Prompts.h"
#include "TAppData.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryFile>
#include <QThread>

namespace {
const QString kIn = QStringLiteral("IN");
const QString kOut = QStringLiteral("OUT");
// Requests are written here and renamed into "IN", so the module never meets half a file.
// It lies beside "IN" so that the rename stays on one volume.
const QString kTempFolder = QStringLiteral("IN.tmp");

// Each of the three parts of a request file's name is cut to this many bytes of UTF-8, so
// that the name stays within the 255 bytes a file name may have.
constexpr qsizetype kNamePartBytes = 80;

// A number as a part of a file name: numbers come from the journal's rows, and nothing in
// them may lead out of "IN" or make a name the file system refuses or stores under another
// name: separators and the characters Windows forbids, control characters and halves of a
// broken UTF-16 pair become '-'; a very long value is cut.
QString NamePart(const QString& text)
{
    static const QString forbidden = QStringLiteral("/\\:*?\"<>|");
    QString part;
    qsizetype bytes = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const bool pair =
            c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
        const bool refused =
            !pair && (c.isSurrogate() || c.unicode() < 0x20 || forbidden.contains(c));
        qsizetype width = 3; // bytes of UTF-8
        if (pair)
            width = 4;
        else if (refused || c.unicode() < 0x80)
            width = 1;
        else if (c.unicode() < 0x800)
            width = 2;
        if (bytes + width > kNamePartBytes)
            break;
        bytes += width;
        if (refused) {
            part += QLatin1Char('-');
        } else {
            part += c;
            if (pair)
                part += text[++i];
        }
    }
    return part;
}

// A number as a line of the request: a line break inside it would shift the lines the module
// reads.
QByteArray LinePart(const QString& text)
{
    QString line = text;
    for (QChar& c : line)
        if (c.unicode() < 0x20)
            c = QLatin1Char(' ');
    return Cp1251::Encode(line) + "\r\n";
}

QString OrBlank(const QString& number)
{
    return number.isEmpty() ? QStringLiteral(" ") : number;
}

const QString& MissingModuleText()
{
    static const QString text = QStringLiteral(
        "Внимание! Модуль управления звонками \"DialvoW.exe\" не найден. Работа будет "
        "продолжена в ограниченном режиме.");
    return text;
}
} // namespace

// --- Journal -----------------------------------------------------------------------------------

QString TAppData::CallerNumber() const
{
    return UserTelIn.isNull() ? QString::fromLatin1("") : UserTelIn;
}

bool TAppData::MayPlaceCalls() const
{
    return IdentKind == 2 && !UserTelIn.trimmed().isEmpty();
}

namespace {
// Deadlock (1213) and lock wait timeout (1205): the server took the statement (for a deadlock
// the whole transaction) back, and the same work may simply be done again.
bool IsLockConflict(const DbError& e)
{
    return e.Code() == QLatin1String("1213") || e.Code() == QLatin1String("1205");
}

// Runs work, again after a short pause when it met a lock conflict; after the last try, and
// for a server that went away, the error says so in words a caller understands instead of the
// server's own.
template <class Work>
auto Retrying(Work work)
{
    constexpr int kTries = 4;
    for (int attempt = 1;; ++attempt) {
        try {
            return work();
        } catch (const DbError& e) {
            if (TAppData::IsServerLost(e.Code()))
                throw DbError(TAppData::kServerLostText, e.Code());
            if (!IsLockConflict(e))
                throw;
            if (attempt == kTries)
                throw DbError(QStringLiteral("Журнал вызовов занят другим рабочим местом, и "
                                             "запрос не удалось записать. Повторите попытку."),
                              e.Code());
            // Spread out, so that the two sides do not meet again at once.
            QThread::msleep(20 * attempt + QRandomGenerator::global()->bounded(20));
        }
    }
}

// The state of the journal row id; -1 when there is no such row. Raises DbError.
int RingState(TAppData& app, int id)
{
    QSqlQuery row = app.Select(QStringLiteral("SELECT ST FROM ") + TAppData::kJournal +
                                   QStringLiteral(" WHERE ID = ?"),
                               {id});
    if (row.lastError().isValid())
        throw DbError::From(row.lastError());
    return row.next() ? row.value(0).toInt() : -1;
}
} // namespace

int TAppData::AddRingRequest(const QString& number)
{
    QString digits;
    for (QChar c : number)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits += c;
    if (digits.isEmpty())
        return 0;
    digits = digits.right(20);
    RingSt(3); // an older request of this caller still waiting is given up
    return Retrying([&] {
        const QSqlQuery insert =
            RunOrRaise(QStringLiteral("INSERT INTO ") + kJournal +
                           QStringLiteral(" (TEL_1, TEL_2, DATEOP) VALUES (?, ?, NOW())"),
                       {CallerNumber(), digits}, false);
        return insert.lastInsertId().toInt();
    });
}

int TAppData::RingSt(int State)
{
    // The waiting rows are read without locks and then changed by their key, one by one: the
    // exchange marks rows by key too, so both take the rows' locks in the same order. A
    // statement that picked the rows through the ST index would lock that index first and the
    // row second, the exchange the other way round, and the two could deadlock.
    QList<int> waiting;
    Retrying([&] {
        waiting.clear();
        QSqlQuery rows = Select(QStringLiteral("SELECT ID FROM ") + kJournal +
                                    QStringLiteral(" WHERE ST = 0 AND TEL_1 = ?"),
                                {CallerNumber()});
        while (rows.next())
            waiting.append(rows.value(0).toInt());
        if (rows.lastError().isValid())
            throw DbError::From(rows.lastError());
    });
    int withdrawn = 0;
    for (int id : waiting)
        withdrawn += WithdrawRing(id, State) == State ? 1 : 0;
    return withdrawn;
}

int TAppData::WithdrawRing(int id, int State)
{
    return Retrying([&] {
        // Only a request that still waits; the exchange's claim holds the row while it writes
        // the file, so this waits for it and then finds the request handed over.
        if (Exec(QStringLiteral("UPDATE ") + kJournal +
                     QStringLiteral(" SET ST = ? WHERE ID = ? AND ST = 0"),
                 {State, id}) == 1)
            return State;
        return RingState(*this, id);
    });
}

QString TAppData::WaitingRingStatement()
{
    // The stamp in the server's own text form: times are never formed on this side.
    return QStringLiteral("SELECT ID, TEL_1, TEL_2, DATE_FORMAT(DATEOP, '%Y-%m-%d %H:%i:%s') FROM ") +
           kJournal + QStringLiteral(" WHERE ST = 0");
}

bool TAppData::HandOver(int id, const QString& caller, const QString& called,
                        const QString& stamp)
{
    const QString file = QDir(InFolder()).filePath(RingRequestName(caller, called, stamp));
    Exec(QStringLiteral("START TRANSACTION"));
    try {
        // The claim: the row is the exchange's only while it still waits, and stays locked
        // until the file is there.
        if (Exec(QStringLiteral("UPDATE ") + kJournal +
                     QStringLiteral(" SET ST = 1 WHERE ID = ? AND ST = 0"),
                 {id}) != 1) {
            Exec(QStringLiteral("ROLLBACK"));
            return false;
        }
        CreateFileRing(caller, called, stamp);
    } catch (...) {
        try {
            Exec(QStringLiteral("ROLLBACK"));
        } catch (const DbError&) {
            // A connection that went takes the transaction with it.
        }
        throw;
    }
    try {
        Exec(QStringLiteral("COMMIT"));
    } catch (const DbError& e) {
        if (!IsServerLost(e.Code())) {
            QFile::remove(file); // the claim is undone: its request must not be dialled
            throw;
        }
        // Whether the server committed before the connection went is not known: the file
        // stays (the module may have it already), and the next pass settles the row.
        m_uncertainHandOvers.append({id, file});
        throw;
    }
    return true;
}

void TAppData::RefuseRing(int id, const QString& why)
{
    if (Exec(QStringLiteral("UPDATE ") + kJournal + QStringLiteral(" SET ST = 3 WHERE ID = ? AND ST = 0"),
             {id}) == 1)
        std::fprintf(stderr, "velm: %s: запрос вызова %d не передан на АТС: %s\n",
                     qPrintable(QDateTime::currentDateTime().toString(Qt::ISODate)), id,
                     why.toLocal8Bit().constData());
}

void TAppData::SettleUncertainHandOvers()
{
    while (!m_uncertainHandOvers.isEmpty()) {
        const UncertainHandOver h = m_uncertainHandOvers.first();
        // Its file was written: a row still waiting is the exchange's now.
        const int state = Exec(QStringLiteral("UPDATE ") + kJournal +
                                   QStringLiteral(" SET ST = 1 WHERE ID = ? AND ST = 0"),
                               {h.Id}) == 1
                              ? 1
                              : RingState(*this, h.Id);
        // Withdrawn by the caller meanwhile: its request goes, unless the module took it.
        if (state != 1 && !QFile::remove(h.File))
            ConsoleText::PrintLine(
                stderr, QStringLiteral("velm: %1: call request %2 was withdrawn while its "
                                       "hand-over was uncertain; the call module had taken it "
                                       "already")
                            .arg(QDateTime::currentDateTime().toString(Qt::ISODate))
                            .arg(h.Id));
        m_uncertainHandOvers.removeFirst();
    }
}

void TAppData::ScanRing()
{
    struct Waiting
    {
        int id;
        QString caller, called, stamp;
    };
    Retrying([&] {
        SettleUncertainHandOvers();
        // A request older than its caller's wait and one more scan was given up by the caller
        // (or the caller could not say so while the server was away): it ends as "ошибка",
        // never as a telephone ringing long after the caller was told the call failed.
        // Read without locks, then claimed by key, as every change of the journal is.
        QList<int> expired;
        {
            QSqlQuery rows = Select(QStringLiteral("SELECT ID FROM ") + kJournal +
                                        QStringLiteral(" WHERE ST = 0 AND DATEOP < NOW() - INTERVAL ? SECOND"),
                                    {kRingExpirySeconds});
            while (rows.next())
                expired.append(rows.value(0).toInt());
        }
        for (int id : expired)
            Exec(QStringLiteral("UPDATE ") + kJournal + QStringLiteral(" SET ST = 3 WHERE ID = ? AND ST = 0"),
                 {id});
        QList<Waiting> waiting;
        {
            QSqlQuery rows = Select(WaitingRingStatement());
            while (rows.next())
                waiting.append({rows.value(0).toInt(), rows.value(1).toString(),
                                rows.value(2).toString(), rows.value(3).toString()});
            if (rows.lastError().isValid())
                throw DbError::From(rows.lastError());
        }
        // Each caller has one request waiting at most, its newest: a desk never writes more
        // (a new request gives up the older one), and a flood of rows written by hand takes
        // one place in the exchange's queue, not all of them.
        QHash<QString, int> newest;
        for (const Waiting& w : waiting)
            newest[w.caller] = std::max(newest.value(w.caller), w.id);
        // A conflict reads the journal again: the rows handed over meanwhile wait no longer.
        for (const Waiting& w : waiting) {
            QString refusal = TDialRules::HandOverRefusal(w.caller, w.called);
            if (refusal.isEmpty() && newest.value(w.caller) != w.id)
                refusal = QStringLiteral("у того же абонента есть более новый запрос");
            if (refusal.isEmpty())
                HandOver(w.id, w.caller, w.called, w.stamp);
            else
                RefuseRing(w.id, refusal);
        }
    });
}

// --- Request files -------------------------------------------------------------------------------

QString TAppData::InFolder() const
{
    return QDir(CallDirectory).filePath(kIn);
}

void TAppData::WriteRequestFile(const QString& name, const QByteArray& content)
{
    // Without a call directory the path would be relative to whatever folder the program
    // happens to run in.
    if (CallDirectory.isEmpty())
        throw FileError(QStringLiteral("Каталог вызова не задан."));
    const QDir callDir(CallDirectory);
    const QString target = QDir(InFolder()).filePath(name);
    if (callDir.mkdir(kTempFolder)) // an existing one is fine; a failure shows at the open below
        Platform::MakePrivateFolder(callDir.filePath(kTempFolder));

    QTemporaryFile file(QDir(callDir.filePath(kTempFolder)).filePath(QStringLiteral("request-XXXXXX")));
    if (!file.open() || file.write(content) != content.size() || !file.flush())
        throw FileError(QDir::toNativeSeparators(target) + QStringLiteral(": ") + file.errorString());
    // A temporary file is private to its owner, and so the request stays: it says who calls
    // whom.
    file.close();
    QString error;
    if (!Platform::MoveOver(file.fileName(), target, &error))
        throw FileError(QDir::toNativeSeparators(target) + QStringLiteral(": ") + error);
    file.setAutoRemove(false); // it is the request now
}

QString TAppData::RingRequestName(const QString& Caller, const QString& Called,
                                  const QString& Stamp)
{
    QString stamp = Stamp;
    stamp.replace(QLatin1Char(':'), QLatin1Char('-')).replace(QLatin1Char(' '), QLatin1Char('_'));
    return NamePart(OrBlank(Caller)) + QLatin1Char('_') + NamePart(OrBlank(Called)) +
           QLatin1Char('_') + NamePart(stamp);
}

void TAppData::CreateFileRing(const QString& Caller, const QString& Called, const QString& Stamp)
{
    WriteRequestFile(RingRequestName(Caller, Called, Stamp),
                     LinePart(OrBlank(Caller)) + LinePart(OrBlank(Called)));
}

void TAppData::CreateFileRingEnd()
{
    // Caller "0", no called number: one line, and the name keeps both underscores.
    WriteRequestFile(kStopRequest, LinePart(QStringLiteral("0")));
}

void TAppData::ClearFileRingEnd()
{
    // The same name the stop request was written under; the module may have taken it already.
    if (!CallDirectory.isEmpty())
        QFile::remove(QDir(InFolder()).filePath(kStopRequest));
}

// --- The call module -----------------------------------------------------------------------------

QString TAppData::ConfiguredCallDirectory()
{
    return CallDirectoryConfig.isEmpty() ? GetOption(4) : CallDirectoryConfig;
}

bool TAppData::IsRequestFileName(const QString& name)
{
    // caller_called_YYYY-MM-DD_HH-MM-SS, the numbers as digits (or the blank of an empty
    // one), as RingRequestName names what the exchange hands over.
    static const QRegularExpression request(
        QStringLiteral("^( |[0-9]{1,20})_( |[0-9]{1,20})_[0-9]{4}-[0-9]{2}-[0-9]{2}_[0-9]{2}-[0-9]{2}-[0-9]{2}$"));
    return name == kStopRequest || request.match(name).hasMatch();
}

void TAppData::DeleteInCall()
{
    if (CallDirectory.isEmpty())
        return;
    const QFileInfoList entries = QDir(InFolder()).entryInfoList(
        QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries)
        if (entry.size() != 0 && !entry.isSymLink() && IsRequestFileName(entry.fileName()) &&
            Platform::OwnedByCurrentUser(entry.filePath()))
            QFile::remove(entry.filePath()); // a file the module still holds stays; no matter
}

void TAppData::RunDialvo()
{
    CallDirectory = ConfiguredCallDirectory();
    QString module;
    if (!CallDirectory.isEmpty())
        module = Platform::FindFileIgnoringCase(CallDirectory, kDialvo);
    if (module.isEmpty()) {
        // Nothing to start, and a folder without the module is nobody's call directory: its
        // files stay.
        prompts().Error(MissingModuleText());
        return;
    }
    DeleteInCall();
    QProcess::startDetached(module, {}, CallDirectory);
}

bool TAppData::PrepareCallDirectory()
{
    CallDirectory = ConfiguredCallDirectory();
    if (CallDirectory.isEmpty())
        return true;
    QDir dir;
    const QDir call(CallDirectory);
    // Each mkpath is true also when the folder is already there.
    if (!dir.mkpath(CallDirectory) || !dir.mkpath(call.filePath(kIn)) ||
        !dir.mkpath(call.filePath(kOut)))
        return false;
    // Who calls whom is nobody else's business: the call module runs as this user.
    for (const QString& folder : {CallDirectory, call.filePath(kIn), call.filePath(kOut)})
        Platform::MakePrivateFolder(folder);
    return true;
}
