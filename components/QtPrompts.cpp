/*
 * Puts messages, questions, text input and file choices on screen as Qt dialogs and turns the
 * outcome into an Answer, an optional string or a path. Show() and Notify() both build a message
 * box with IconOf() and plain text; Show() blocks in exec() and maps the button pressed, while
 * Notify() returns at once. Each call looks up its parent window afresh.
 */
#include "QtPrompts.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

namespace {
QWidget* Parent()
{
    // Null when no window of the application is active; the dialog then has no parent.
    return QApplication::activeWindow();
}

// The programs' texts carry directory data (names, departments, numbers) and the server's
// words: never markup. A message box would take a text that looks like HTML for HTML.
constexpr Qt::TextFormat kTextFormat = Qt::PlainText;

QMessageBox::Icon IconOf(Prompts::Kind kind)
{
    switch (kind) {
    case Prompts::Kind::Warning:
        return QMessageBox::Warning;
    case Prompts::Kind::Error:
        return QMessageBox::Critical;
    case Prompts::Kind::Question:
        return QMessageBox::Question;
    case Prompts::Kind::Information:
        break;
    }
    return QMessageBox::Information;
}

// The programs speak Russian whatever Qt translations are installed, so the buttons are
// captioned here rather than by the toolkit.
void AddButton(QMessageBox& box, QMessageBox::StandardButton button)
{
    // Added first, because button() below finds it by its standard value and would return null
    // before that.
    box.addButton(button);
    QString text;
    switch (button) {
    case QMessageBox::Ok:
        text = QStringLiteral("OK");
        break;
    case QMessageBox::Cancel:
        text = QStringLiteral("Отмена");
        break;
    case QMessageBox::Yes:
        text = QStringLiteral("Да");
        break;
    case QMessageBox::No:
        text = QStringLiteral("Нет");
        break;
    default:
        return;
    }
    box.button(button)->setText(text);
}
} // namespace

void QtPrompts::Notify(Kind kind, const QString& text)
{
    // On the heap because the box outlives this call: show() does not wait, and WA_DeleteOnClose
    // frees the box once it is closed. The modality is set before show(), as changing it on a
    // visible window has no effect.
    auto* box = new QMessageBox(IconOf(kind), Caption(), text, QMessageBox::Ok, Parent());
    box->setTextFormat(kTextFormat);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->show();
}

Prompts::Answer QtPrompts::Show(Kind kind, const QString& caption, const QString& text,
                                Buttons buttons)
{
    QMessageBox box(IconOf(kind), caption, text, QMessageBox::NoButton, Parent());
    box.setTextFormat(kTextFormat);
    switch (buttons) {
    case Buttons::Ok:
        AddButton(box, QMessageBox::Ok);
        // Esc and the close box count as the escape button: here they give Answer::Ok, for YesNo
        // Answer::No, and for the two sets with a Cancel button Answer::Cancel.
        box.setEscapeButton(QMessageBox::Ok);
        break;
    case Buttons::OkCancel:
        AddButton(box, QMessageBox::Ok);
        AddButton(box, QMessageBox::Cancel);
        box.setEscapeButton(QMessageBox::Cancel);
        break;
    case Buttons::YesNo:
        AddButton(box, QMessageBox::Yes);
        AddButton(box, QMessageBox::No);
        box.setEscapeButton(QMessageBox::No);
        break;
    case Buttons::YesNoCancel:
        AddButton(box, QMessageBox::Yes);
        AddButton(box, QMessageBox::No);
        AddButton(box, QMessageBox::Cancel);
        box.setEscapeButton(QMessageBox::Cancel);
        break;
    }
    switch (box.exec()) {
    case QMessageBox::Ok:
        return Answer::Ok;
    case QMessageBox::Yes:
        return Answer::Yes;
    case QMessageBox::No:
        return Answer::No;
    default:
        return Answer::Cancel;
    }
}

std::optional<QString> QtPrompts::InputText(const QString& caption, const QString& label,
                                            const QString& value, bool secret)
{
    QInputDialog dialog(Parent());
    dialog.setWindowTitle(caption);
    dialog.setLabelText(label);
    // Runs after setLabelText(), so that the label exists and can be found.
    for (QLabel* shown : dialog.findChildren<QLabel*>())
        shown->setTextFormat(kTextFormat);
    dialog.setTextValue(value);
    dialog.setTextEchoMode(secret ? QLineEdit::Password : QLineEdit::Normal);
    dialog.setOkButtonText(QStringLiteral("OK"));
    dialog.setCancelButtonText(QStringLiteral("Отмена"));
    // Cancelling gives nullopt, accepting an empty field an empty string, so a caller can tell
    // them apart.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.textValue();
}

QString QtPrompts::OpenFileName(const QString& caption, const QString& dir, const QString& filter)
{
    // A cancelled dialog gives a null string, as in the two methods below.
    return QFileDialog::getOpenFileName(Parent(), caption, dir, filter);
}

QString QtPrompts::SaveFileName(const QString& caption, const QString& dir, const QString& filter)
{
    return QFileDialog::getSaveFileName(Parent(), caption, dir, filter);
}

QString QtPrompts::ExistingDirectory(const QString& caption, const QString& dir)
{
    return QFileDialog::getExistingDirectory(Parent(), caption, dir);
}
