#pragma once

#include <functional>

class QLineEdit;
class QPushButton;
class QWidget;
class TAccountEditor;

// Ties the account editor to a window's four controls: the fields show the selected account,
// only typing (not the editor's own filling of the fields) enables "Применить", the buttons
// apply and delete through run, the window's way of showing a handler's errors.
void BindAccountEditor(TAccountEditor& editor, QWidget* window, QLineEdit* editUserName,
                       QLineEdit* editPSW, QPushButton* btnUserOk, QPushButton* btnUserDel,
                       const std::function<void(const std::function<void()>&)>& run);
