#pragma once

#include <QList>
#include <QString>

#include <optional>

class TAppData;

// How a number as the directory holds it ("8 (495) 123-45-67 доб. 1234") becomes the digits
// the exchange dials. People type numbers in every form; the call module takes digits only and
// an exchange dials them as they come, so a number that fits none of the forms below is
// refused instead of being handed over as garbage.
struct TDialRules
{
    // The shared options the rules are kept in (VELM_OPTIONS), beside 6, the outside-line
    // prefix.
    enum Option {
        OptCountry = 8,        // the country code a "+" number of one's own country starts with
        OptTrunk = 9,          // what the exchange dials before a national number ("8")
        OptInternational = 10, // what the exchange dials before a foreign number ("810")
        OptCity = 11,          // the own city code, added to short numbers
        OptLocalShort = 12,    // "1": numbers of the own city are dialled without its code
        OptExtSeparators = 13  // the words that start an extension, separated by spaces
    };
    // Digits of a national number (city code and subscriber number), as in +7 and +1.
    static constexpr int kNationalDigits = 10;
    // The journal keeps at most this many digits of the number to call.
    static constexpr int kMaxDigits = 20;

    // Whether the administrator has set the rules (any of their options stored). Until then a
    // city number is dialled as the directory holds it, its digits behind the outside-line
    // prefix, as the exchanges already in use expect; only its extension is left out.
    bool Enabled = true;
    QString OutsidePrefix;            // option 6, in front of every city number
    QString Country = QStringLiteral("7");
    QString Trunk = QStringLiteral("8");
    QString International = QStringLiteral("810");
    QString City;                     // empty: short numbers are dialled as they are
    bool LocalShort = false;
    QStringList ExtSeparators = DefaultExtSeparators();

    static QStringList DefaultExtSeparators();

    // One number of a cell, as the rules made it.
    struct TNumber
    {
        QString Source;    // the number as the cell gives it, trimmed, without its extension
        QString Dial;      // the digits handed to the call module; empty when not diallable
        QString Extension; // the extension's digits, dialled by the caller after the answer
        QString Error;     // why the number cannot be dialled (Russian, for the caller)
        bool Diallable() const { return !Dial.isEmpty(); }
    };

    // Every number of a directory cell ("123-45-67, 123-45-68" holds two), in their order;
    // empty when the cell holds no digit.
    QList<TNumber> Numbers(const QString& cell) const;
    // The first number of a cell; one with an error when the cell holds none.
    TNumber First(const QString& cell) const;

    // The number of a "tel:" or "callto:" link as a program start receives it
    // ("tel:+7-495-123-45-67;ext=12", "callto://+74951234567", percent-encoded or not), with an
    // extension after "доб."; no value when argument is no such link.
    static std::optional<QString> LinkNumber(const QString& argument);

    // Why the exchange does not hand a journal request over to the call module (Russian, for
    // the exchange's log); empty when it may. The journal is written by every desk under the
    // one account they share, so the exchange takes nothing on trust: a caller must be an
    // internal number and the number to call digits, as the desks write them; a service code
    // of the exchange ("*72#...": forwarding) is never dialled.
    static QString HandOverRefusal(const QString& caller, const QString& called);

    // The rules as the shared options keep them; a missing option keeps its default, and with
    // none of them stored the rules are off (Enabled false). Reads
    // through GetOption (an unreadable option reads as missing).
    static TDialRules Read(TAppData& app);
    // Writes every rule into its option (the outside-line prefix too); raises DbError.
    void Write(TAppData& app) const;

private:
    TNumber Make(const QString& text) const;
};
