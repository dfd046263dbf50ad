/*
 * Wires one TAccountEditor to a window's widgets in both directions and keeps no state itself.
 * Changed makes the buttons take their flags from State(), and clicks hand over the fields'
 * current text.
 */
#include "AccountEditorView.h"

#include "AccountEditor.h"

#include <QLineEdit>
#include <QPushButton>

void BindAccountEditor(TAccountEditor& editor, QWidget* window, QLineEdit* editUserName,
                       QLineEdit* editPSW, QPushButton* btnUserOk, QPushButton* btnUserDel,
                       const std::function<void(const std::function<void()>&)>& run)
{
    // The window is the context object, so the connections end with it; the editor, held by
    // reference in the lambdas, must live as long.
    QObject::connect(&editor, &TAccountEditor::ShowAccount, window,
                     [editUserName, editPSW](const QString& userName) {
                         editUserName->setText(userName);
                         editPSW->clear();
                     });
    QObject::connect(&editor, &TAccountEditor::Changed, window, [&editor, btnUserOk, btnUserDel] {
        btnUserOk->setEnabled(editor.State().BtnUserOkEnabled);
        btnUserDel->setEnabled(editor.State().BtnUserDelEnabled);
    });
    // textEdited is emitted for the user's edits and not for setText().
    QObject::connect(editUserName, &QLineEdit::textEdited, window,
                     [&editor] { editor.EditUserNameChange(); });
    QObject::connect(editPSW, &QLineEdit::textEdited, window, [&editor] { editor.EditPSWChange(); });
    // run is copied into the lambda because the parameter is gone by the time of a click.
    QObject::connect(btnUserOk, &QPushButton::clicked, window, [&editor, editUserName, editPSW, run] {
        run([&] { editor.BtnUserOkClick(editUserName->text(), editPSW->text()); });
    });
    QObject::connect(btnUserDel, &QPushButton::clicked, window, [&editor, editUserName, run] {
        run([&] { editor.BtnUserDelClick(editUserName->text()); });
    });
}
