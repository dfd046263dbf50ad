/*
 * Runs a private slapd for a test program and generates the entries it serves. Entry lists from
 * TestDirectory pass through Ldif into one byte array, which Start writes to a file and hands to
 * the start script along with the two ports. The server is known afterwards only through its
 * directory: Pid reads the pid file there, and both Stop and Pause depend on it. The entry
 * generators use no randomness, so a test can work out the expected values from an entry's number
 * alone.
 */
#include "TestLdap.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>
#include <QFile>
#include <QProcess>
#include <QTcpServer>

#include <memory>

namespace {
// Two loopback ports nobody listens on right now.
std::pair<int, int> FreePorts()
{
    // Both sockets listen at the same time, so the two ports must differ; they are released when
    // the function returns.
    QTcpServer a, b;
    if (!a.listen(QHostAddress::LocalHost) || !b.listen(QHostAddress::LocalHost))
        return {0, 0};
    return {a.serverPort(), b.serverPort()};
}

// A value LDIF may hold as it stands (RFC 2849's SAFE-STRING); others go in base64.
bool Safe(const QByteArray& value)
{
    // Must come first: front() and back() need at least one byte.
    if (value.isEmpty())
        return true;
    const char first = value.front();
    // After "name:" a second colon announces base64 and "<" a URL, while a leading space would be
    // taken as part of the separator.
    if (first == ' ' || first == ':' || first == '<' || value.back() == ' ')
        return false;
    for (char c : value) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x80 || u == '\n' || u == '\r' || u == 0)
            return false;
    }
    return true;
}

// Appends one LDIF line, with a double colon when the value is encoded: "cn: reader" stays
// readable, while any Cyrillic value has bytes from 0x80 up and goes out as "cn:: " and base64.
void Line(QByteArray& out, const QByteArray& name, const QString& value)
{
    const QByteArray bytes = value.toUtf8();
    if (Safe(bytes))
        out += name + ": " + bytes + "\n";
    else
        out += name + ":: " + bytes.toBase64() + "\n";
}

const char* const kSurnames[] = {"Иванов", "Петров", "Смирнов", "Кузнецов", "Попов", "Соколов",
                                 "Лебедев", "Козлов", "Новиков", "Морозов", "Волков", "Соловьев",
                                 "Васильев", "Зайцев", "Павлов", "Семенов", "Голубев", "Виноградов"};
const char* const kNames[] = {"Александр", "Сергей", "Дмитрий", "Андрей", "Алексей", "Максим",
                              "Евгений", "Иван", "Михаил", "Николай"};
const char* const kPatronymics[] = {"Иванович", "Петрович", "Сергеевич", "Андреевич",
                                    "Николаевич", "Владимирович", "Юрьевич"};
const char* const kTitles[] = {"Инженер", "Ведущий инженер", "Бухгалтер", "Экономист",
                               "Начальник отдела", "Специалист", "Юрисконсульт"};
const char* const kDepartments[] = {"Бухгалтерия", "Отдел кадров", "Планово-экономический отдел",
                                    "Служба ИТ", "Юридический отдел", "Отдел снабжения"};
// Departments and divisions are picked by the same number, and 3 divides 6, so a department keeps
// one division: numbers 1 and 7 both give department 1 and division 1.
const char* const kDivisions[] = {"Управление", "Производство", "Администрация"};

template <size_t N>
QString Pick(const char* const (&list)[N], int i)
{
    return QString::fromUtf8(list[size_t(i) % N]);
}

// The three parts advance at different rates so that neighbours differ in more than the surname.
// For i = 20 the indexes are 20 % 18 = 2, 20 / 3 = 6 and 20 / 7 = 2: "Смирнов Евгений Сергеевич".
// The combination repeats after 4410 numbers, so a name is no key.
QString FullName(int i)
{
    return Pick(kSurnames, i) + QLatin1Char(' ') + Pick(kNames, i / 3) + QLatin1Char(' ') +
           Pick(kPatronymics, i / 7);
}
} // namespace

TTestLdap::TTestLdap()
{
    // Needs a live QCoreApplication. The program's name keeps test programs in the same build
    // directory apart.
    m_dir = QDir(QCoreApplication::applicationDirPath())
                .filePath(QStringLiteral("ldap-") + QCoreApplication::applicationName());
    bool ok = false;
    const int port = qEnvironmentVariableIntValue("VELM_TEST_LDAP_PORT", &ok);
    // Otherwise both ports stay 0, which tells Start to choose them.
    if (ok && port > 0) {
        m_port = port;
        m_tlsPort = port + 1;
    }
}

bool TTestLdap::Start(const QByteArray& ldif, int maxPage)
{
    if (m_port == 0) // a restart keeps the ports
        std::tie(m_port, m_tlsPort) = FreePorts();
    QDir().mkpath(m_dir);
    const QString file = QDir(m_dir).filePath(QStringLiteral("directory.ldif"));
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(ldif) != ldif.size()) {
        m_error = QStringLiteral("cannot write ") + file;
        return false;
    }
    // Flushes the buffered bytes before the script opens the file by its path.
    out.close();
    QProcess script;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VELM_LDAP_MAX_PAGE"), QString::number(maxPage));
    script.setProcessEnvironment(env);
    script.start(QStringLiteral(VELM_SOURCE_ROOT "/scripts/ldap-start.sh"),
                 {m_dir, QString::number(m_port), QString::number(m_tlsPort), file});
    // The wait also fails when the script could not be launched. One still running after two
    // minutes is killed when the local QProcess is destroyed.
    if (!script.waitForFinished(120000) || script.exitStatus() != QProcess::NormalExit ||
        script.exitCode() != 0) {
        m_error = QString::fromLocal8Bit(script.readAllStandardError() + script.readAllStandardOutput());
        return false;
    }
    return true;
}

void TTestLdap::Stop()
{
    // No pid file means nothing to stop, so the destructor may call this after an explicit Stop or
    // without any Start.
    if (Pid() <= 0)
        return;
    QProcess::execute(QStringLiteral(VELM_SOURCE_ROOT "/scripts/ldap-stop.sh"), {m_dir});
}

QString TTestLdap::Url(const QString& base) const
{
    // base is appended as given; a DN with characters reserved in URLs has to arrive already
    // escaped.
    return QStringLiteral("ldap://127.0.0.1:%1/").arg(m_port) + base;
}

QString TTestLdap::LdapsUrl(const QString& base) const
{
    return QStringLiteral("ldaps://127.0.0.1:%1/").arg(m_tlsPort) + base;
}

QString TTestLdap::CaFile() const
{
    return QDir(m_dir).filePath(QStringLiteral("ca.pem"));
}

QString TTestLdap::OtherCaFile() const
{
    return QDir(m_dir).filePath(QStringLiteral("other-ca.pem"));
}

// Gives 0 both when the pid file cannot be opened and when it holds no number.
qint64 TTestLdap::Pid() const
{
    QFile file(QDir(m_dir).filePath(QStringLiteral("slapd.pid")));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return file.readAll().trimmed().toLongLong();
}

// SIGSTOP takes effect on each thread in its own time, so the states under /proc are polled every
// 5 ms until no thread is seen running. After 2 seconds the wait ends and the pause is returned
// regardless.
std::unique_ptr<TestDb::PausedServer> TTestLdap::Pause() const
{
    const qint64 pid = Pid();
    auto paused = std::make_unique<TestDb::PausedServer>(pid);
    QElapsedTimer waited;
    waited.start();
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    while (waited.elapsed() < 2000) {
        bool running = false;
        for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile stat(tasks.filePath(task + "/stat"));
            // A thread may end between the listing and this open; it no longer counts as running.
            if (!stat.open(QIODevice::ReadOnly))
                continue;
            // "pid (comm) S ...": the state follows the command's closing bracket.
            const QByteArray text = stat.readAll();
            // The command name may contain brackets itself, hence the last one. In "812 (slapd) S
            // 1" it is at index 10 and the state at 12; "T" is stopped, "t" stopped under tracing.
            const qsizetype close = text.lastIndexOf(')');
            running = running || (close > 0 && text.mid(close + 2, 1) != "T" && text.mid(close + 2, 1) != "t");
        }
        if (!running)
            break;
        QThread::msleep(5);
    }
    return paused;
}

namespace TestDirectory {

QString Entry::Value(const QByteArray& attribute) const
{
    // The first match wins for a repeated name: the suffix entry in Base gives "dcObject" for
    // "objectclass". A missing attribute gives a null string.
    for (const auto& [name, value] : Attributes)
        if (name.compare(attribute, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

// Keeps the order of the list, so parents such as the units from Base belong before their
// children. The blank line ends each record.
QByteArray Ldif(const QList<Entry>& entries)
{
    QByteArray out;
    for (const Entry& e : entries) {
        Line(out, "dn", e.Dn);
        for (const auto& [name, value] : e.Attributes)
            Line(out, name, value);
        out += "\n";
    }
    return out;
}

QList<Entry> Base()
{
    auto unit = [](const char* ou) {
        return Entry{QStringLiteral("ou=%1,dc=example,dc=org").arg(QLatin1String(ou)),
                     {{"objectClass", "organizationalUnit"}, {"ou", QString::fromLatin1(ou)}}};
    };
    return {Entry{"dc=example,dc=org",
                  {{"objectClass", "dcObject"}, {"objectClass", "organization"}, {"dc", "example"},
                   {"o", "Пример"}}},
            unit("people"),
            unit("ad"),
            unit("nobody"),
            Entry{"cn=reader,dc=example,dc=org",
                  {{"objectClass", "person"},
                   {"cn", "reader"},
                   {"sn", "reader"},
                   {"userPassword", QString::fromUtf8(kReaderPassword)}}}};
}

QList<Entry> People(int count)
{
    QList<Entry> people;
    people.reserve(count);
    for (int i = 1; i <= count; ++i) {
        // Padded to six digits: the first person is p000001.
        const QString uid = QStringLiteral("p%1").arg(i, 6, 10, QLatin1Char('0'));
        const QString name = FullName(i);
        // The last six digits of the telephone number and the extension both carry i: 12345 gives
        // "+7 495 501-23-45 доб. 22345".
        Entry e{QStringLiteral("uid=%1,ou=people,dc=example,dc=org").arg(uid),
                {{"objectClass", "inetOrgPerson"},
                 {"uid", uid},
                 {"cn", name},
                 {"sn", name.section(QLatin1Char(' '), 0, 0)},
                 {"title", Pick(kTitles, i)},
                 {"departmentNumber", Pick(kDepartments, i)},
                 {"ou", Pick(kDivisions, i)},
                 {"physicalDeliveryOfficeName", QStringLiteral("ул. Ленина, %1").arg(i % 40 + 1)},
                 {"roomNumber", QString::number(100 + i % 400)},
                 {"mail", uid + QStringLiteral("@example.org")},
                 {"mobile", QStringLiteral("+7 916 %1").arg(1000000 + i)},
                 {"telephoneNumber", QStringLiteral("+7 495 5%1-%2-%3 доб. %4")
                                         .arg(i / 10000 % 100, 2, 10, QLatin1Char('0'))
                                         .arg(i / 100 % 100, 2, 10, QLatin1Char('0'))
                                         .arg(i % 100, 2, 10, QLatin1Char('0'))
                                         .arg(10000 + i)}}};
        people << e;
    }
    return people;
}

// Shared by AdUsers and EnabledAdUsers, so the expected count follows any change of the rule.
static bool Disabled(int i)
{
    return i % 5 == 0;
}

QList<Entry> AdUsers(int count)
{
    QList<Entry> users;
    for (int i = 1; i <= count; ++i) {
        // The offset gives user i a different surname from person i in People.
        const QString name = FullName(i + 1000);
        const QString login = QStringLiteral("user%1").arg(i);
        // Disabled users alternate between two values: 5 gets 514 and 10 gets 66050. Both have bit
        // 2 set, which 512 lacks, so a filter must test the bit and not compare with 514.
        Entry e{QStringLiteral("cn=%1,ou=ad,dc=example,dc=org").arg(login),
                {{"objectClass", "user"},
                 {"cn", login},
                 {"sn", name.section(QLatin1Char(' '), 0, 0)},
                 {"displayName", name},
                 {"sAMAccountName", login},
                 {"title", Pick(kTitles, i)},
                 {"department", Pick(kDepartments, i)},
                 {"division", Pick(kDivisions, i)},
                 {"company", QStringLiteral("АО «Пример»")},
                 {"streetAddress", QStringLiteral("ул. Садовая, %1").arg(i)},
                 {"mail", login + QStringLiteral("@example.org")},
                 {"telephoneNumber", QStringLiteral("+7 (495) 600-%1").arg(1000 + i)},
                 {"ipPhone", QString::number(2000 + i)},
                 {"userAccountControl", Disabled(i) ? (i % 2 ? QStringLiteral("514") : QStringLiteral("66050"))
                                                    : QStringLiteral("512")}}};
        users << e;
    }
    // Makes the list one longer than count. It has cn and sn like the users, so the object class
    // is what sets it apart.
    users << Entry{"cn=WS001,ou=ad,dc=example,dc=org",
                   {{"objectClass", "computer"}, {"cn", "WS001"}, {"sn", "WS001"},
                    {"dNSHostName", "ws001.example.org"}, {"userAccountControl", "4096"}}};
    return users;
}

// Leaves out the computer: for count = 10, AdUsers returns 11 entries and this returns 8.
int EnabledAdUsers(int count)
{
    int n = 0;
    for (int i = 1; i <= count; ++i)
        n += Disabled(i) ? 0 : 1;
    return n;
}

} // namespace TestDirectory
