#pragma once

// A small directory for the grid tests: the fields the client's directory grid shows.

#include "MemData.h"

#include <QApplication>
#include <QDate>
#include <QKeyEvent>
#include <QWidget>

namespace GridTestData {

struct Person
{
    int id;
    QString name;
    QString title;
    QString telIn;
    QDate date;
};

inline QList<Person> People()
{
    return {
        {1, "Петров Пётр", "Инженер", "123", QDate(2007, 5, 10)},
        {2, "иванов Иван", "Начальник отдела", "124", QDate(2007, 5, 12)},
        {3, "Иваненко Ольга", "Бухгалтер", "210", QDate(2007, 5, 12)},
        {4, "ИВАНОВА Анна", "Секретарь", "211", QDate(2008, 1, 1)},
        {5, "Сидоров Семён", "Водитель", "300", QDate(2007, 5, 12)},
        {6, "Smith John", "Консультант", "301", QDate(2009, 3, 3)},
    };
}

inline void Fill(TMemData& data, const QList<Person>& people = People())
{
    data.SetFields({{"id", FieldType::Integer, 0, "Код"},
                    {"flag", FieldType::String, 1, "*"},
                    {"title", FieldType::String, 100, "Должность"},
                    {"name", FieldType::String, 100, "ФИО"},
                    {"tel_in", FieldType::String, 10, "АТС"},
                    {"dt", FieldType::Date, 0, "Дата"}});
    data.DisableControls();
    for (const Person& p : people) {
        data.Append();
        data.SetValue("id", p.id);
        data.SetValue("flag", p.id % 2 ? "+" : "");
        data.SetValue("title", p.title);
        data.SetValue("name", p.name);
        data.SetValue("tel_in", p.telIn);
        data.SetValue("dt", p.date);
        data.Post();
    }
    data.EnableControls();
    data.First();
}

// Types text into w as the keyboard would, one character at a time (QTest::keyClicks only
// knows Latin-1).
inline void Type(QWidget* w, const QString& text, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    for (const QChar c : text) {
        const int key = c.toUpper().unicode();
        QKeyEvent press(QEvent::KeyPress, key, mods, QString(c));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, key, mods, QString(c));
        QApplication::sendEvent(w, &release);
    }
}

// Types text where the keyboard focus is, so that the keys after the first follow the focus as
// the user's keys do.
inline void Keyboard(const QString& text)
{
    for (const QChar c : text)
        Type(QApplication::focusWidget(), QString(c));
}

} // namespace GridTestData
