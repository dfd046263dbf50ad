#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <vector>

// A pull reader for large, plain XML in UTF-8, such as the worksheet of a workbook: elements,
// attributes, text with the predefined entities and character references, CDATA; comments,
// processing instructions and a DOCTYPE are passed over. Names come without their namespace
// prefix. It checks that tags nest and that the document does not stop inside an element.
//
// It exists for speed: on a sheet of 100 000 rows by 15 columns it is several times faster
// than QXmlStreamReader, which dominated the time to open such a book.
class FastXmlReader
{
public:
    enum Token { StartElement, EndElement, Characters, EndDocument, Invalid };

    explicit FastXmlReader(QByteArrayView xml) : m_pos(xml.begin()), m_end(xml.end()) {}

    Token Next();

    // Of the current StartElement or EndElement.
    QByteArrayView Name() const { return m_name; }
    // A StartElement written as <name/>: no EndElement follows.
    bool IsSelfClosing() const { return m_selfClosing; }
    // Raw value of the current StartElement's attribute; empty when absent.
    QByteArrayView Attribute(QByteArrayView localName) const;
    // Appends the decoded text of the current Characters token (or of a raw attribute
    // value) to out as UTF-8; false on an unknown entity.
    bool AppendText(QByteArray& out) const;
    static bool AppendDecoded(QByteArrayView raw, QByteArray& out);

    const QString& ErrorText() const { return m_error; }

private:
    Token Fail(const QString& text);
    Token ReadStartTag(const char* open);

    struct Attr {
        QByteArrayView name;
        QByteArrayView value;
    };

    const char* m_pos;
    const char* m_end;
    QByteArrayView m_name;
    QByteArrayView m_text;
    bool m_cdata = false;
    bool m_selfClosing = false;
    std::vector<Attr> m_attrs;
    std::vector<QByteArrayView> m_open; // qualified names of the open elements
    QString m_error;
};
