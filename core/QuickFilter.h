#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <string>
#include <vector>

class TMemData;

// Finding people in the in-memory directory. A row matches a search text when any of the
// text's words (split at "," "/" "\", not trimmed) occurs anywhere in the row's searched
// fields, upper-cased, with Ё read as Е on both sides; after those rows come the rows that
// what a text of Latin letters may mean finds (the keys on the Russian layout, the Latin
// spellings of Cyrillic names). Matching rows are marked: the directory's flag field reads "+" and
// id_filtr their ordinal.
//
// Cost: each row's searched text is upper-cased once, into one contiguous single-byte
// (cp1251) buffer that is rebuilt only when the rows change (TMemData::Version()); a search is
// one pass per word over that buffer (for a large directory two threads, each over half), and
// a text that only grew inside its last word searches only the rows the previous text
// matched. Fields whose texts repeat over many rows (positions, departments) are not copied
// into the buffer: each of their distinct texts is searched once and the rows holding a
// matching one are found through a table of text numbers. Characters without a cp1251 form
// share one byte; words holding one are confirmed on the text itself. Marks are written
// quietly and only the rows marked before are cleared, so a keystroke costs no per-row work
// beyond the matches.
class TQuickFilter
{
public:
    // Installs the values of directory's flag and id_filtr fields.
    explicit TQuickFilter(TMemData& directory);
    ~TQuickFilter();
    TQuickFilter(const TQuickFilter&) = delete;
    TQuickFilter& operator=(const TQuickFilter&) = delete;

    struct Word
    {
        QByteArray bytes; // upper-cased (Ё as Е), one byte per character
        QString exact;    // set when some character has no cp1251 form; upper-cased likewise
        // A Latin spelling read as Cyrillic: the bytes each character may be, one class a
        // character (bytes then holds each class's first); empty for a word matched as typed.
        QList<QByteArray> classes;
        bool operator==(const Word& o) const
        {
            return bytes == o.bytes && exact == o.exact && classes == o.classes;
        }
    };
    // Builds the rows' searched texts now (after a load), so that the first keystroke does
    // not wait for them; later calls cost nothing until the rows change.
    void Prepare() { Refresh(); }

    // A text as searches compare it: upper-cased, Ё read as Е.
    static QString Folded(const QString& text);

    // The words of a search text; empty for separators only.
    static QList<Word> Words(const QString& text);
    // What else a text with Latin letters may mean: each word as the same keys give it on the
    // Russian layout, and a word of Latin letters in every usual Cyrillic spelling of it
    // (LatinForms). Empty for a text without Latin letters. Rows these find come after the
    // rows the words themselves find.
    static QList<Word> Alternatives(const QString& text);
    // Words and Alternatives together, for matching one row at a time (the step search).
    static QList<Word> SearchWords(const QString& text) { return Words(text) + Alternatives(text); }

    // Marks every matching row with ordinals 1, 2, ... in row order; returns the count.
    // The rows marked before stay marked (clear first for a fresh filter).
    int MarkAll(const QString& text);
    // Matches one row (storage index) and marks it as the step search does (ordinal 0 keeps
    // an existing mark unchanged). Returns whether the row matches.
    bool InTel(int row, const QList<Word>& words, int ordinal);
    // Empties the flags of all marked rows.
    void ClearMarks();
    // Rows marked since the last clearing (the number shown as "+N").
    int MarkedCount() const { return int(m_marked.size()); }
    // The marked rows in storage order: the rows the directory's record filter lets through.
    std::vector<int> MarkedRows() const;

    // The searched texts of a directory's rows. Building them takes a while for a large
    // directory, so the thread that loads new rows builds them too and hands them over with
    // the rows: Adopt() right after TMemData::AdoptRows(), before anything reorders the rows.
    class Index;
    static std::shared_ptr<Index> BuildIndex(const TMemData& rows);
    // Takes the index of the rows the directory holds now in place of building it; an index
    // of another number of rows is ignored (built anew when next needed).
    void Adopt(std::shared_ptr<Index> index);

private:
    // Texts one after the other, upper-cased, each followed by a line feed: text i spans
    // [offsets[i], offsets[i + 1] - 1).
    struct Texts
    {
        std::string bytes;
        std::vector<int> offsets{0};
        void Add(const QString& text);
        int Count() const { return int(offsets.size()) - 1; }
        // Sets found[i] for every text i in [from, to) holding the word's bytes; confirm(i)
        // decides those whose word has characters without a cp1251 form.
        template <typename Confirm>
        void FindAll(const Word& word, Confirm confirm, std::vector<char>& found, int from,
                     int to) const;
        bool Holds(int i, const Word& word) const;
    };
    // A searched field whose texts repeat: its distinct texts and each row's text number.
    struct SharedField
    {
        Texts texts;
        QStringList originals; // the distinct texts as stored, for words Texts cannot decide
        std::vector<int> ids;  // row -> text number
    };

    void Refresh(); // rebuilds the row texts when the directory's rows changed
    void Install(std::shared_ptr<Index> index);
    // Sets hit[row] for the rows holding the word in their own or in their shared fields.
    void FindInRows(const Word& word, std::vector<char>& hit) const;
    void FindInSharedFields(const Word& word, std::vector<char>& hit) const;
    bool RowContains(int row, const Word& word) const;
    bool ExactlyContains(int row, const QString& word) const;
    QString RowText(int row) const;
    void Mark(int row, int ordinal);

    TMemData& m_data;
    quint64 m_version = ~0ULL;
    std::shared_ptr<Index> m_index;
    std::vector<int> m_marked;   // rows whose flag is "+", in the order they were marked

    // The last MarkAll(): its text and the rows it matched, for the growing-text shortcut.
    QString m_lastText;
    std::vector<int> m_lastHits;
};

class TQuickFilter::Index
{
    friend class TQuickFilter;
    int m_count = 0;                    // rows
    Texts m_rows;                       // each row's fields that are not shared, joined by ","
    std::vector<SharedField> m_shared;
};
