/*
 * Makes up a directory of fictional people and puts it either into an in-memory table or into the
 * database. Generate draws each person from the word lists with a seeded generator, so the same
 * seed and count give the same people on a repeat run. Fill and Store then walk one shared table,
 * kParts, that ties each member of a person to its field and its column. Store sends the rows in
 * batches inside one transaction.
 */
#include "DemoDirectory.h"

#include "DbError.h"
#include "Directory.h"
#include "MemData.h"
#include "TAppData.h"

#include <QRandomGenerator>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace {
using L = QStringList;

// Masculine forms; Generate adds "а" for a woman, so a new surname must be one that takes it, as
// those in -ов, -ев and -ин do. Changing the length or order of any list here also changes the
// people a seed produces.
const L kSurnames = {
    u"Иванов"_s, u"Петров"_s, u"Сидоров"_s, u"Смирнов"_s, u"Кузнецов"_s, u"Попов"_s,
    u"Васильев"_s, u"Соколов"_s, u"Михайлов"_s, u"Новиков"_s, u"Фёдоров"_s, u"Морозов"_s,
    u"Волков"_s, u"Алексеев"_s, u"Лебедев"_s, u"Семёнов"_s, u"Егоров"_s, u"Павлов"_s,
    u"Козлов"_s, u"Степанов"_s, u"Николаев"_s, u"Орлов"_s, u"Андреев"_s, u"Макаров"_s,
    u"Никитин"_s, u"Захаров"_s, u"Зайцев"_s, u"Соловьёв"_s, u"Борисов"_s, u"Яковлев"_s,
    u"Григорьев"_s, u"Романов"_s, u"Воробьёв"_s, u"Сергеев"_s, u"Кузьмин"_s, u"Фролов"_s,
    u"Александров"_s, u"Дмитриев"_s, u"Королёв"_s, u"Гусев"_s, u"Киселёв"_s, u"Ильин"_s,
    u"Максимов"_s, u"Поляков"_s, u"Сорокин"_s, u"Виноградов"_s, u"Ковалёв"_s, u"Белов"_s,
    u"Медведев"_s, u"Антонов"_s, u"Тарасов"_s, u"Жуков"_s, u"Баранов"_s, u"Филиппов"_s,
    u"Комаров"_s, u"Давыдов"_s, u"Беляев"_s, u"Герасимов"_s, u"Богданов"_s, u"Осипов"_s};
const L kMaleNames = {u"Александр"_s, u"Алексей"_s, u"Андрей"_s, u"Борис"_s, u"Вадим"_s,
                      u"Виктор"_s, u"Владимир"_s, u"Геннадий"_s, u"Дмитрий"_s, u"Евгений"_s,
                      u"Игорь"_s, u"Константин"_s, u"Михаил"_s, u"Николай"_s, u"Олег"_s,
                      u"Павел"_s, u"Роман"_s, u"Сергей"_s, u"Юрий"_s, u"Пётр"_s};
const L kFemaleNames = {u"Анна"_s, u"Елена"_s, u"Ольга"_s, u"Татьяна"_s, u"Наталья"_s,
                        u"Ирина"_s, u"Светлана"_s, u"Мария"_s, u"Екатерина"_s, u"Юлия"_s,
                        u"Людмила"_s, u"Галина"_s, u"Марина"_s, u"Дарья"_s, u"Алёна"_s};
// Patronymic stems, not names: "Петров" becomes "Петрович" or "Петровна". A father's name whose
// two forms do not share such a stem cannot be added.
const L kFathers = {u"Александров"_s, u"Алексеев"_s, u"Андреев"_s, u"Борисов"_s,
                    u"Викторов"_s, u"Владимиров"_s, u"Дмитриев"_s, u"Евгеньев"_s,
                    u"Игорев"_s, u"Михайлов"_s, u"Николаев"_s, u"Олегов"_s, u"Павлов"_s,
                    u"Сергеев"_s, u"Юрьев"_s, u"Петров"_s};
const L kTitles = {u"Начальник отдела"_s, u"Заместитель начальника отдела"_s,
                   u"Главный специалист"_s, u"Ведущий специалист"_s, u"Специалист"_s,
                   u"Инженер"_s, u"Ведущий инженер"_s, u"Инженер-программист"_s,
                   u"Бухгалтер"_s, u"Главный бухгалтер"_s, u"Экономист"_s, u"Юрисконсульт"_s,
                   u"Секретарь"_s, u"Референт"_s, u"Аналитик"_s, u"Системный администратор"_s,
                   u"Менеджер"_s, u"Консультант"_s, u"Архивариус"_s, u"Водитель"_s};
const L kDept1 = {u"Дирекция"_s, u"Финансовый департамент"_s, u"Департамент информационных технологий"_s,
                  u"Юридический департамент"_s, u"Департамент кадров"_s,
                  u"Производственный департамент"_s, u"Административно-хозяйственный департамент"_s,
                  u"Департамент продаж"_s};
const L kDept2 = {u"Управление планирования"_s, u"Управление учёта"_s, u"Управление разработки"_s,
                  u"Управление эксплуатации"_s, u"Управление договоров"_s,
                  u"Управление снабжения"_s, u"Управление контроля"_s};
const L kDept3 = {u"Отдел отчётности"_s, u"Отдел сопровождения"_s, u"Отдел закупок"_s,
                  u"Отдел связи"_s, u"Отдел документооборота"_s, u"Сектор анализа"_s,
                  u"Группа поддержки"_s, u"Канцелярия"_s, u""_s};
const L kStreets = {u"ул. Ленина, д. 1"_s, u"ул. Садовая, д. 15"_s, u"пр. Мира, д. 42"_s,
                    u"ул. Заводская, д. 7, корп. 2"_s};

// Transliterates for e-mail addresses: "Жуков" becomes "zhukov". Characters outside the alphabet
// are kept, in lower case.
QString Latin(const QString& text)
{
    // The two tables are parallel, 33 letters and 33 spellings; a letter's position in the first
    // is the index into the second.
    static const QString from = u"абвгдеёжзийклмнопрстуфхцчшщъыьэюя"_s;
    static const QStringList to = {u"a"_s, u"b"_s, u"v"_s, u"g"_s, u"d"_s, u"e"_s,
                                   u"e"_s, u"zh"_s, u"z"_s, u"i"_s, u"y"_s, u"k"_s,
                                   u"l"_s, u"m"_s, u"n"_s, u"o"_s, u"p"_s, u"r"_s,
                                   u"s"_s, u"t"_s, u"u"_s, u"f"_s, u"kh"_s, u"ts"_s,
                                   u"ch"_s, u"sh"_s, u"sch"_s, u""_s, u"y"_s, u""_s,
                                   u"e"_s, u"yu"_s, u"ya"_s};
    QString out;
    for (QChar c : text.toLower()) {
        const qsizetype i = from.indexOf(c);
        out += i >= 0 ? to[i] : QString(c);
    }
    return out;
}

// Builds text and not a number, so leading zeros survive. Each digit takes a draw from the
// caller's generator and so shifts what is drawn after it.
QString Digits(QRandomGenerator& rnd, int count)
{
    QString s;
    for (int i = 0; i < count; ++i)
        s += QChar(u'0' + rnd.bounded(10));
    return s;
}
} // namespace

namespace DemoDirectory {

QList<DemoPerson> Generate(int count, quint32 seed)
{
    QRandomGenerator rnd(seed);
    auto pick = [&rnd](const L& list) { return list[rnd.bounded(int(list.size()))]; };
    QList<DemoPerson> people;
    people.reserve(count);
    for (int i = 0; i < count; ++i) {
        DemoPerson p;
        // Decides the surname's ending, the list of first names and the patronymic's ending
        // together, so the three agree.
        const bool female = rnd.bounded(2) == 1;
        const QString surname = pick(kSurnames);
        const QString first = female ? pick(kFemaleNames) : pick(kMaleNames);
        const QString father = pick(kFathers) + (female ? u"на"_s : u"ич"_s);
        p.name = (female ? surname + u'а' : surname) + u' ' + first + u' ' + father;
        p.title = pick(kTitles);
        p.dept1 = pick(kDept1);
        p.dept2 = pick(kDept2);
        p.dept3 = pick(kDept3);
        p.address = pick(kStreets);
        p.email = Latin(surname) + u'.' + Latin(first.left(1)) + Latin(father.left(1)) +
                  QString::number(i) + u"@velm.example"_s;
        p.room = QString::number(100 + rnd.bounded(500));
        // Numbers in one list have equal length: four digits, 1000 to 9999, for up to 9000 people,
        // otherwise five digits from 10000. They are unique up to 90000 people; after that i =
        // 90000 gets 10000 again.
        p.tel_in = QString::number(count <= 9000 ? 1000 + i : 10000 + i % 90000);
        p.tel_g = u"(495) "_s + Digits(rnd, 3) + u'-' + Digits(rnd, 2) + u'-' + Digits(rnd, 2);
        // About one person in three has no mobile number.
        p.tel_m = rnd.bounded(3) == 0 ? QString()
                                      : u"+7 9"_s + Digits(rnd, 2) + u' ' + Digits(rnd, 3) +
                                            u'-' + Digits(rnd, 2) + u'-' + Digits(rnd, 2);
        people.append(p);
    }
    return people;
}

// Each value of a person: its directory field and its VELM_BOOK column.
struct Part
{
    // A pointer to member lets the loops below read any value of a person without naming it.
    QString DemoPerson::*member;
    int field;
    const char* column;
};
// A new value needs one row here to reach both Fill and Store. Generate does not set admin, so
// that row passes on whatever DemoPerson starts with.
constexpr Part kParts[] = {
    {&DemoPerson::title, Directory::Title, "TITLE"},   {&DemoPerson::name, Directory::Name, "NAME"},
    {&DemoPerson::dept1, Directory::Dept1, "DEPT1"},   {&DemoPerson::dept2, Directory::Dept2, "DEPT2"},
    {&DemoPerson::dept3, Directory::Dept3, "DEPT3"},   {&DemoPerson::address, Directory::Address, "ADDRESS"},
    {&DemoPerson::email, Directory::Email, "EMAIL"},   {&DemoPerson::room, Directory::Room, "ROOM"},
    {&DemoPerson::tel_m, Directory::TelM, "TEL_M"},    {&DemoPerson::tel_g, Directory::TelG, "TEL_G"},
    {&DemoPerson::tel_in, Directory::TelIn, "TEL_IN"}, {&DemoPerson::admin, Directory::Admin, "ADMIN"},
};

// Adds the people after any rows already in the table, one Append and Post for each, then returns
// to the first row before the controls are enabled again.
void Fill(TMemData& directory, const QList<DemoPerson>& people)
{
    directory.DisableControls();
    for (const DemoPerson& p : people) {
        directory.Append();
        for (const Part& part : kParts)
            directory.SetValue(part.field, p.*part.member);
        directory.Post();
    }
    directory.First();
    directory.EnableControls();
}

// Writes all the people or reports the failure by throwing. An empty list runs only the start and
// the commit.
void Store(TAppData& data, const QList<DemoPerson>& people)
{
    // Columns, placeholders and, further down, the bound values all follow the order of kParts;
    // that is what puts each value in its own column.
    QStringList columns, marks;
    for (const Part& part : kParts) {
        columns << QString::fromLatin1(part.column);
        marks << u"?"_s;
    }
    const QString head = u"INSERT INTO VELM_V2.VELM_BOOK ("_s + columns.join(u", "_s) +
                         u", DATEOP, OWNER) VALUES "_s;
    // One row's placeholders; the server itself fills in the last two columns, the time and the
    // account.
    const QString one = u'(' + marks.join(u',') + u",NOW(),USER())"_s;
    // One transaction spans all batches. The demo tool fills the table only when it is empty, so a
    // partial set left behind would keep the next run from completing it.
    data.Exec(u"START TRANSACTION"_s);
    try {
        // 250 people go out as 100, 100 and 50. A full batch binds 100 × 12 = 1200 values, well
        // below the 65535 placeholders MySQL allows in a statement.
        for (qsizetype start = 0; start < people.size(); start += 100) {
            const qsizetype end = std::min(people.size(), start + 100);
            QStringList rows;
            QVariantList binds;
            for (qsizetype i = start; i < end; ++i) {
                const DemoPerson& p = people[i];
                rows << one;
                for (const Part& part : kParts)
                    binds << p.*part.member;
            }
            data.Exec(head + rows.join(u','), binds);
        }
        data.Exec(u"COMMIT"_s);
    } catch (...) {
        try {
            data.Exec(u"ROLLBACK"_s);
        } catch (const DbError&) {
            // The first error is the one to report; the server drops the transaction anyway.
        }
        // Rethrows the exception that broke the insert, even if the rollback failed with a DbError
        // of its own.
        throw;
    }
}

} // namespace DemoDirectory
