#pragma once

// What a label puts on the screen of its text. Qt takes a text that looks like HTML for HTML
// in a label left to decide (tooltips, message boxes); then only what the markup leaves of
// it is read on the screen.

#include <QLabel>
#include <QTextDocument>

inline QString ShownText(const QLabel& label)
{
    const bool rich = label.textFormat() == Qt::RichText ||
                      (label.textFormat() == Qt::AutoText && Qt::mightBeRichText(label.text()));
    if (!rich)
        return label.text();
    QTextDocument shown;
    shown.setHtml(label.text());
    return shown.toPlainText();
}
