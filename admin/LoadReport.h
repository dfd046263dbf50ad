#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// What a directory load did: people read and stored, and every row that was left out or
// changed on the way, with its workbook row (or its entry of the directory server) and the
// reason. The unattended load prints it; the windows show it when something was left out.
// Nothing a load drops goes unsaid.
struct TLoadReport
{
    struct Note
    {
        int Row = 0; // the workbook's row, 0 when the note is about no one row
        QString Text;
    };

    QString File;
    QString Sheet;
    QString Server;   // the directory server's URL, when the people came from one
    int People = 0;   // directory rows taken into the buffer
    int Disabled = 0; // disabled accounts of the directory server, left out as asked
    int Stored = -1;  // rows written to VELM_BOOK by the save; -1 before a save
    int Kept = -1;    // a save that added: the rows that were there already
    QList<Note> PassedOver;     // rows with data but no person in them
    QList<Note> Cut;            // values longer than their column, cut to it
    int AccountsRead = 0;
    int AccountsAdded = 0;
    int AccountsChanged = 0;
    QList<Note> AccountsRefused;

    // Whether anything was left out or cut, which the administrator must hear of.
    bool HasRemarks() const
    {
        return !PassedOver.isEmpty() || !Cut.isEmpty() || !AccountsRefused.isEmpty();
    }
    // Where the people came from, as the messages name it: "файле «...»" or
    // "каталоге LDAP «...»".
    QString SourceText() const;
    // The summary as lines of Russian text; the lists are cut after a screenful of rows.
    QString Text() const;
    // The same, a line each, for printing line by line (a value's own line break stays
    // inside its line).
    QStringList Lines() const;
    // Only the remarks, for a window's message after an import or a save.
    QString RemarksText() const;
    QStringList RemarkLines() const;
};
